#pragma once
// The REGEDIT4 text form of registry keys and values, held as bytes.
//
//   REGEDIT4
//
//   [HKEY_CURRENT_USER\Software\Example]
//   "Name"="text with \"quotes\" and \\ backslashes"
//   "Count"=dword:0000053d
//
// The document keeps what it does not understand (comments, other value types, keys of other
// roots) line for line and in its order, so rewriting a file that other tools also write loses
// nothing of theirs. Key and value names compare without ASCII case, as registry names do.
#include "Exception.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class ERegEdit4Error : public Exception {
public:
    using Exception::Exception;
};

struct TRegEdit4Entry {
    bool IsValue = false;  // false: a line kept exactly as it was read
    std::string Name;      // value name, unescaped; "" is the key's default value ("@")
    std::string Data;      // value data after "=" (continuation lines joined by "\n"), or the kept line
};

struct TRegEdit4Key {
    std::string Path;  // full path, root included: "HKEY_CURRENT_USER\Software\Example"
    std::vector<TRegEdit4Entry> Entries;
};

class TRegEdit4Document {
public:
    // Throws ERegEdit4Error when the text does not start with the "REGEDIT4" line.
    // An empty text is an empty document.
    static TRegEdit4Document Parse(std::string_view text);
    // The whole file, lines ending in CR LF, a blank line before every key and at the end.
    std::string Text() const;

    // A key exists when it is written out or when a key below it is (its section implies it).
    bool KeyExists(std::string_view path) const;
    // Makes sure the key has its own section: a new one goes after the last key below its
    // nearest existing ancestor, so the file stays in tree order. Returns its index in Keys.
    std::size_t AddKey(std::string_view path);
    // The value's entry (the last one when the name repeats, as an import would leave it).
    const TRegEdit4Entry* FindValue(std::string_view path, std::string_view name) const;
    // Replaces the value's data in place, or appends the value to the key (made if missing).
    void SetValue(std::string_view path, std::string_view name, std::string data);

    std::vector<TRegEdit4Entry> Preamble;  // lines between "REGEDIT4" and the first key
    std::vector<TRegEdit4Key> Keys;
};

// Value data texts. A string goes in double quotes with '\' and '"' escaped; one holding CR, LF
// or NUL, which a quoted line cannot carry, goes as hex(1) bytes with its terminating zero.
std::string RegEdit4StringData(std::string_view value);
std::string RegEdit4DwordData(std::uint32_t value);  // dword:0000053d
// nullopt when the data is not of that type (or is malformed).
std::optional<std::string> RegEdit4ParseString(std::string_view data);
std::optional<std::uint32_t> RegEdit4ParseDword(std::string_view data);
