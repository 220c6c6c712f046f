#pragma once
// Reads a whole file into one string in a single read and refuses a file that looks binary.
#include "Exception.h"

#include <QString>

#include <functional>
#include <string>

// Raised with "it is binary file" when the first bytes hold too many control bytes.
class ENotTextFileError : public Exception {
public:
    using Exception::Exception;
};

// The file's bytes with every zero byte turned into a space, so the text never holds a zero.
// An open failure (a folder, a named pipe, a socket or a device counts as one: only regular files
// are read, and nothing waits for a peer) shows "ファイルをオープンできません" with the name,
// a lack of memory shows "メモリーを確保できません", through ErrorBox when it is set; either
// error then continues to the caller. Failures of the system (open, size query, read, close)
// are EInOutError (Exception.h) with the system's text.
void ReadFileAll(const std::string& FileName, std::string& Text,
                 const std::function<void(const QString&)>& ErrorBox);
