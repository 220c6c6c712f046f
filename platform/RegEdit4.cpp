#include "RegEdit4.h"

#include "AsciiText.h"

#include <cstdio>

namespace {

const std::string_view Header = "REGEDIT4";

// Only ASCII letters fold: a byte of a multi-byte character never matches another by case.
bool SameName(std::string_view a, std::string_view b) { return EqualsNoCase(a, b); }

// path lies strictly below ancestor
bool IsBelow(std::string_view path, std::string_view ancestor) {
    // The backslash test keeps siblings apart: for the ancestor A\B, the path A\BC has C at index
    // 3 and fails, while A\B\C passes. The size test guards that index and rules out equal paths.
    return path.size() > ancestor.size() && path[ancestor.size()] == '\\' &&
           SameName(path.substr(0, ancestor.size()), ancestor);
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view TrimLeft(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && IsBlank(s[i])) ++i;
    return s.substr(i);
}

std::string_view TrimRight(std::string_view s) {
    std::size_t n = s.size();
    while (n > 0 && IsBlank(s[n - 1])) --n;
    return s.substr(0, n);
}

bool CannotBeQuoted(std::string_view s) {
    for (char c : s)
        if (c == '\r' || c == '\n' || c == '\0') return true;
    return false;
}

// Unquote reverses this: C:\a is written as "C:\\a" and comes back as C:\a.
std::string Quote(std::string_view s) {
    std::string out;
    out.reserve(s.size() + 2);
    out += '"';
    for (char c : s) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

// Reads a quoted text starting at s[0] == '"'; sets end to the position after the closing quote.
// Only \\ and \" are escapes; any other backslash stays as it is, as an import reads it.
std::optional<std::string> Unquote(std::string_view s, std::size_t& end) {
    if (s.empty() || s[0] != '"') return std::nullopt;
    std::string out;
    std::size_t i = 1;
    while (i < s.size()) {
        const char c = s[i];
        if (c == '"') {
            end = i + 1;
            return out;
        }
        // Both characters of an escape are consumed together, so in \\" the second backslash
        // cannot escape the quote, which then closes the text.
        if (c == '\\' && i + 1 < s.size() && (s[i + 1] == '\\' || s[i + 1] == '"')) {
            out += s[i + 1];
            i += 2;
            continue;
        }
        out += c;
        ++i;
    }
    return std::nullopt;  // no closing quote
}

// The bytes of "xx,xx,...", with "\" + line break continuations and blanks between them.
std::optional<std::string> ParseHexBytes(std::string_view s) {
    std::string out;
    std::size_t i = 0;
    // True at the start and after a comma. It refuses 41,,42 and also 414, where the third digit
    // would begin a byte with no comma before it.
    bool expectByte = true;
    while (i < s.size()) {
        const char c = s[i];
        if (IsBlank(c) || c == '\n' || c == '\r') {
            ++i;
        } else if (c == '\\') {
            // a continuation: only blanks may follow up to the line break
            ++i;
            while (i < s.size() && (IsBlank(s[i]) || s[i] == '\r')) ++i;
            // The line break itself is left for the blank branch above to consume; data that ends
            // right after the mark is accepted too.
            if (i < s.size() && s[i] != '\n') return std::nullopt;
        } else if (c == ',') {
            if (expectByte) return std::nullopt;
            expectByte = true;
            ++i;
        } else {
            if (!expectByte) return std::nullopt;
            int value = 0;
            int digits = 0;
            // At most two digits make a byte, and one is enough: 5 gives 5, 3d gives 3 * 16 + 13 =
            // 61.
            while (i < s.size() && digits < 2 && HexDigit(s[i]) >= 0) {
                value = value * 16 + HexDigit(s[i]);
                ++digits;
                ++i;
            }
            if (digits == 0) return std::nullopt;
            out += static_cast<char>(value);
            expectByte = false;
        }
    }
    if (expectByte && !out.empty()) return std::nullopt;  // trailing comma
    return out;
}

// One value line: "name"=data or @=data. The data is everything after "=".
bool ParseValueLine(std::string_view line, std::string& name, std::string& data) {
    std::string_view rest;
    if (!line.empty() && line[0] == '@') {
        name.clear();
        rest = line.substr(1);
    } else {
        std::size_t end = 0;
        auto quoted = Unquote(line, end);
        if (!quoted) return false;
        name = std::move(*quoted);
        rest = line.substr(end);
    }
    rest = TrimLeft(rest);
    // By now name may be filled although the line is no value, as with "a" and no equals sign, so
    // entries must be judged by IsValue and not by Name.
    if (rest.empty() || rest[0] != '=') return false;
    data = std::string(TrimLeft(rest.substr(1)));
    return true;
}

// Data that ends in the continuation mark "\\" takes the next line unless a blank line follows.
bool Dangles(std::string_view data) {
    if (!data.empty() && data[0] == '"') return false;
    const std::string_view end = TrimRight(data);
    return !end.empty() && end.back() == '\\';
}

// Names and paths are written on one line, so a break inside one would be read back as separate
// lines.
void CheckLine(std::string_view text, const char* what) {
    for (char c : text)
        if (c == '\r' || c == '\n') throw ERegEdit4Error(std::string("A registry ") + what + " cannot hold a line break");
}

}  // namespace

TRegEdit4Document TRegEdit4Document::Parse(std::string_view text) {
    std::vector<std::string_view> lines;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t nl = text.find('\n', start);
        if (nl == std::string_view::npos) nl = text.size();
        std::string_view line = text.substr(start, nl - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        start = nl + 1;
    }

    TRegEdit4Document doc;
    std::size_t i = 0;
    while (i < lines.size() && TrimRight(TrimLeft(lines[i])).empty()) ++i;
    if (i == lines.size()) return doc;
    std::string_view first = lines[i];
    // A UTF-8 byte order mark is skipped and not written back by Text. Blanks may follow the
    // header but not precede it.
    if (first.substr(0, 3) == "\xEF\xBB\xBF") first.remove_prefix(3);
    if (TrimRight(first) != Header) throw ERegEdit4Error("The registry file does not begin with \"REGEDIT4\"");
    ++i;

    // Points at the list that takes the next entry. Adding to doc.Keys can move the keys in
    // memory, so the pointer is set again right after each new key.
    std::vector<TRegEdit4Entry>* entries = &doc.Preamble;
    for (; i < lines.size(); ++i) {
        const std::string_view raw = lines[i];
        const std::string_view line = TrimLeft(raw);
        if (TrimRight(line).empty()) continue;
        if (line[0] == '[') {
            // The last bracket closes the path, so [A]B] gives A]B. A line with no closing bracket
            // falls through and is kept raw.
            const std::size_t close = line.rfind(']');
            if (close != std::string_view::npos) {
                doc.Keys.push_back({std::string(line.substr(1, close - 1)), {}});
                entries = &doc.Keys.back().Entries;
                continue;
            }
        }
        TRegEdit4Entry entry;
        if (line[0] != ';' && ParseValueLine(line, entry.Name, entry.Data)) {
            entry.IsValue = true;
            // hex data runs on over lines ending in "\" up to a blank line; a quoted string never does
            if (entry.Data.empty() || entry.Data[0] != '"') {
                // Joined lines keep their own backslash and indentation, so each round tests the
                // end of the newest line. A mark before a blank line or at the end of the text
                // stays in Data.
                while (Dangles(entry.Data) && i + 1 < lines.size() && !TrimRight(TrimLeft(lines[i + 1])).empty()) {
                    ++i;
                    entry.Data += '\n';
                    entry.Data += lines[i];
                }
            }
        } else {
            // The untrimmed line is stored so that Text gives back its leading blanks too.
            entry.Data = std::string(raw);
        }
        entries->push_back(std::move(entry));
    }
    return doc;
}

std::string TRegEdit4Document::Text() const {
    std::string out;
    auto putEntry = [&out](const TRegEdit4Entry& e) {
        if (e.IsValue) {
            out += e.Name.empty() ? std::string("@") : Quote(e.Name);
            out += '=';
            for (char c : e.Data) {
                if (c == '\n') out += '\r';
                out += c;
            }
            // data left hanging on a continuation mark must not take the next line when read back
            if (Dangles(e.Data)) out += "\r\n";
        } else {
            out += e.Data;
        }
        out += "\r\n";
    };
    out += Header;
    out += "\r\n";
    for (const auto& e : Preamble) putEntry(e);
    for (const auto& key : Keys) {
        out += "\r\n[";
        out += key.Path;
        out += "]\r\n";
        for (const auto& e : key.Entries) putEntry(e);
    }
    out += "\r\n";
    return out;
}

bool TRegEdit4Document::KeyExists(std::string_view path) const {
    for (const auto& key : Keys)
        if (SameName(key.Path, path) || IsBelow(key.Path, path)) return true;
    return false;
}

std::size_t TRegEdit4Document::AddKey(std::string_view path) {
    if (path.empty()) throw ERegEdit4Error("A registry key needs a name");
    CheckLine(path, "key name");
    std::optional<std::size_t> own;
    std::optional<std::size_t> firstBelow;
    for (std::size_t i = 0; i < Keys.size(); ++i) {
        if (SameName(Keys[i].Path, path)) own = i;
        else if (!firstBelow && IsBelow(Keys[i].Path, path)) firstBelow = i;
    }
    if (own) return *own;

    std::size_t at = Keys.size();
    if (firstBelow) {
        // the key exists through its subkeys: its own section goes before them
        at = *firstBelow;
    } else {
        // after the subtree of the nearest ancestor that exists
        std::string_view ancestor = path;
        // Goes up one level at a time, so the nearest ancestor with a section or subkey wins. With
        // the keys R\A, R\A\B and R\C, adding R\A\D finds R\A, whose subtree ends at index 1, and
        // inserts at 2, before R\C.
        for (;;) {
            const std::size_t slash = ancestor.rfind('\\');
            if (slash == std::string_view::npos) break;
            ancestor = ancestor.substr(0, slash);
            std::optional<std::size_t> last;
            for (std::size_t i = 0; i < Keys.size(); ++i)
                if (SameName(Keys[i].Path, ancestor) || IsBelow(Keys[i].Path, ancestor)) last = i;
            if (last) {
                at = *last + 1;
                break;
            }
        }
    }
    // Inserting shifts the later keys and may move them all, so indexes and entry pointers taken
    // earlier no longer hold.
    Keys.insert(Keys.begin() + static_cast<std::ptrdiff_t>(at), TRegEdit4Key{std::string(path), {}});
    return at;
}

const TRegEdit4Entry* TRegEdit4Document::FindValue(std::string_view path, std::string_view name) const {
    // The scan covers repeated sections of the same key as well, so it does not stop at a hit. The
    // pointer leads into this document and holds only until its lists change.
    const TRegEdit4Entry* found = nullptr;
    for (const auto& key : Keys) {
        if (!SameName(key.Path, path)) continue;
        for (const auto& e : key.Entries)
            if (e.IsValue && SameName(e.Name, name)) found = &e;
    }
    return found;
}

void TRegEdit4Document::SetValue(std::string_view path, std::string_view name, std::string data) {
    // The name is checked before anything changes, and AddKey checks the path before it inserts,
    // so a refused name or path leaves the document as it was.
    CheckLine(name, "value name");
    // Casting away const is allowed because this method runs on a non-const document that owns the
    // entry. Only the data is replaced, so the name keeps its spelling in the file.
    if (auto* found = const_cast<TRegEdit4Entry*>(FindValue(path, name))) {
        found->Data = std::move(data);
        return;
    }
    const std::size_t at = AddKey(path);
    // a key written out more than once: the value joins its last section, as an import reads it
    std::size_t last = at;
    for (std::size_t i = at; i < Keys.size(); ++i)
        if (SameName(Keys[i].Path, path)) last = i;
    Keys[last].Entries.push_back({true, std::string(name), std::move(data)});
}

std::string RegEdit4StringData(std::string_view value) {
    if (!CannotBeQuoted(value)) return Quote(value);
    static const char Digits[] = "0123456789abcdef";
    std::string out = "hex(1):";
    // The byte is unsigned so that values from 80 hex up still give an index within Digits. The
    // string a, LF, b becomes hex(1):61,0a,62,00.
    auto putByte = [&](unsigned char b, bool comma) {
        if (comma) out += ',';
        out += Digits[b >> 4];
        out += Digits[b & 15];
    };
    for (std::size_t i = 0; i < value.size(); ++i) putByte(static_cast<unsigned char>(value[i]), i > 0);
    putByte(0, !value.empty());
    return out;
}

std::string RegEdit4DwordData(std::uint32_t value) {
    char buf[16];
    // Eight digits and the closing zero take 9 bytes of buf; 1341 gives dword:0000053d.
    std::snprintf(buf, sizeof buf, "%08x", static_cast<unsigned>(value));
    return std::string("dword:") + buf;
}

std::optional<std::string> RegEdit4ParseString(std::string_view data) {
    if (!data.empty() && data[0] == '"') {
        std::size_t end = 0;
        auto text = Unquote(data, end);
        if (!text || !TrimRight(data.substr(end)).empty()) return std::nullopt;
        return text;
    }
    // hex(1) is a string, hex(2) a string with %variables%: both are bytes up to the first zero
    for (std::string_view prefix : {std::string_view("hex(1):"), std::string_view("hex(2):")}) {
        if (!StartsWithNoCase(data, prefix)) continue;
        auto bytes = ParseHexBytes(data.substr(prefix.size()));
        if (!bytes) return std::nullopt;
        // The bytes 61,00,62 give just a; data with no zero is taken whole.
        const std::size_t zero = bytes->find('\0');
        if (zero != std::string::npos) bytes->resize(zero);
        return bytes;
    }
    return std::nullopt;
}

std::optional<std::uint32_t> RegEdit4ParseDword(std::string_view data) {
    if (!StartsWithNoCase(data, "dword:")) return std::nullopt;
    const std::string_view digits = TrimRight(data.substr(6));
    // Eight hex digits fill 32 bits exactly, so the sum below cannot overflow. Fewer are accepted:
    // 53d reads as 1341.
    if (digits.empty() || digits.size() > 8) return std::nullopt;
    std::uint32_t value = 0;
    for (char c : digits) {
        const int d = HexDigit(c);
        if (d < 0) return std::nullopt;
        value = value * 16 + static_cast<std::uint32_t>(d);
    }
    return value;
}
