#pragma once
// Reads a whole file into one string in a single read and refuses a file that looks binary.
#include "Exception.h"

#include <new>
#include <string>
#include <utility>

// Raised with "it is binary file" when the first bytes hold too many control bytes.
class ENotTextFileError : public Exception {
public:
    using Exception::Exception;
};

// A file that cannot be opened: missing, no permission, or not a regular file (a folder, a
// named pipe, a socket or a device). The message is the system's text; the name is kept.
class EFileOpenError : public EInOutError {
public:
    EFileOpenError(int errorCode, std::string fileName) : EInOutError(errorCode), FFileName(std::move(fileName)) {}
    const std::string& FileName() const { return FFileName; }

private:
    std::string FFileName;
};

// No memory for the whole file (raised once the file is closed again).
class EFileTooLargeError : public std::bad_alloc {};

// The file's bytes with every zero byte turned into a space, so the text never holds a zero.
// Only regular files are read, and nothing waits for a peer. An open failure is EFileOpenError,
// a lack of memory EFileTooLargeError; the other failures of the system (size query, read,
// close) are EInOutError (Exception.h) with the system's text. Text is left as it was on error.
// keepZeroBytes: the zero bytes stay, for a reader that treats them as a browser does
// (ZeroBytesToSpaces then makes the text for the others).
void ReadFileAll(const std::string& FileName, std::string& Text, bool keepZeroBytes = false);

// Every zero byte a space, as a source text holds it.
void ZeroBytesToSpaces(std::string& Bytes);

// Bytes as a source text, as ReadFileAll makes a file's: every zero byte becomes a space, and
// ENotTextFileError is raised when more than a tenth of the first 200 bytes are control bytes
// (1 to 8 and 16 to 31). For bytes that come from elsewhere than a file.
void MakeSourceText(std::string& Bytes, bool keepZeroBytes = false);
