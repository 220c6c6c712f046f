#pragma once
// The profile functions and TIniFile over them: INI files with the Windows behaviour.
//
// - Section and key names are compared without regard to (ASCII) letter case.
// - Nothing is cached: every read opens and reads the file anew; reading never creates it.
// - A value is read with the blanks around it removed and one pair of enclosing quotes
//   dropped, and cut to its first 1023 bytes (never inside a UTF-8 sequence).
// - A write rewrites an existing key in place, appends a new key after the last line of its
//   section and a new section at the end of the file; every other line stays as it was.
// - Each write replaces the whole file at once (a temporary file renamed over it), under a
//   lock on the folder, so readers and other writers never see half a file and, for each
//   key, the writer that came last wins.
// - Only a missing file reads as empty. A file that is there but cannot be read (permission, an
//   I/O error, not a regular file) gives every read its default and makes every write fail,
//   so that a write never replaces keys it could not see.
// - A section, key or value holding CR or LF is refused: it would end its line early.
// A write that cannot be done throws EIniFileError.
#include "Exception.h"

#include <string>
#include <string_view>

class EIniFileError : public Exception {
public:
    EIniFileError(const std::string& fileName, const std::string& reason)
        : Exception("cannot write " + fileName + ": " + reason), FFileName(fileName) {}
    const std::string& FileName() const { return FFileName; }

private:
    std::string FFileName;
};

// The longest value a read returns, in bytes.
constexpr size_t MaxProfileValue = 1023;

std::string GetPrivateProfileString(std::string_view section, std::string_view key, std::string_view def,
                                    const std::string& fileName);
void WritePrivateProfileString(std::string_view section, std::string_view key, std::string_view value,
                               const std::string& fileName);

// Typed access, one file operation per call. Integers are written in decimal and read in
// decimal or hexadecimal ("0x", "0X", "$"); booleans are written as 1 and 0 and read as
// integers (0 false, any other true). A value not in its form reads as the default.
class TIniFile {
public:
    explicit TIniFile(std::string fileName) : FFileName(std::move(fileName)) {}
    const std::string& FileName() const { return FFileName; }

    std::string ReadString(std::string_view section, std::string_view ident, std::string_view def) const;
    int ReadInteger(std::string_view section, std::string_view ident, int def) const;
    bool ReadBool(std::string_view section, std::string_view ident, bool def) const;
    // Whether the file holds a section of that name (false when it cannot be read).
    bool SectionExists(std::string_view section) const;

    void WriteString(std::string_view section, std::string_view ident, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view ident, int value);
    void WriteBool(std::string_view section, std::string_view ident, bool value);

private:
    std::string FFileName;
};
