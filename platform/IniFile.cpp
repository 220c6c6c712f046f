#include "IniFile.h"

#include "AsciiText.h"
#include "ReplaceFile.h"
#include "StrToInt.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string_view Trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
    return s.substr(b, e - b);
}

bool SameName(std::string_view a, std::string_view b) { return EqualsNoCase(a, b); }

// The file's lines without their ends; remembers whether the file ends its lines with CR LF.
struct Lines {
    std::vector<std::string> text;
    bool crlf = false;
};

// How reading the whole file went. Only a file that is not there reads as empty; anything
// else that keeps it from being read (permission, I/O error, not a regular file) must not be
// taken as empty, or the next write would replace every key the file holds.
enum class ReadResult { Read, Missing, Failed };

// error: the errno of a failure, 0 for a file that is not a regular file.
ReadResult ReadFile(const std::string& fileName, std::string& bytes, int& error) {
    bytes.clear();
    // O_NONBLOCK: opening a named pipe must not wait for a writer; it is refused below.
    int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error = errno;
        return error == ENOENT ? ReadResult::Missing : ReadResult::Failed;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = S_ISDIR(st.st_mode) ? EISDIR : 0;  // 0: not a regular file
        ::close(fd);
        return ReadResult::Failed;
    }
    char buf[8192];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = errno;
            ::close(fd);
            bytes.clear();
            return ReadResult::Failed;
        }
        if (n == 0) break;
        bytes.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return ReadResult::Read;
}

Lines SplitLines(const std::string& bytes) {
    Lines lines;
    size_t pos = 0;
    bool first = true;
    while (pos < bytes.size()) {
        size_t nl = bytes.find('\n', pos);
        size_t end = nl == std::string::npos ? bytes.size() : nl;
        size_t cut = end;
        if (cut > pos && bytes[cut - 1] == '\r') --cut;
        if (first && nl != std::string::npos) lines.crlf = cut != end;
        first = false;
        lines.text.emplace_back(bytes, pos, cut - pos);
        if (nl == std::string::npos) break;
        pos = nl + 1;
    }
    return lines;
}

// The section name of a "[name]" line; false for any other line.
bool SectionName(std::string_view line, std::string_view& name) {
    std::string_view t = Trim(line);
    if (t.empty() || t.front() != '[') return false;
    size_t close = t.find(']');
    name = Trim(t.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
    return true;
}

// The key and value of a "key=value" line; false for comments and lines without "=".
bool KeyLine(std::string_view line, std::string_view& key, std::string_view& value) {
    std::string_view t = Trim(line);
    if (t.empty() || t.front() == ';') return false;
    size_t eq = t.find('=');
    if (eq == std::string_view::npos) return false;
    key = Trim(t.substr(0, eq));
    value = Trim(t.substr(eq + 1));
    return true;
}

struct Position {
    long sectionLine = -1;  // the section's header line
    long keyLine = -1;      // the key's line within the first such section
    long lastLine = -1;     // the section's last non-blank line
};

Position Find(const Lines& lines, std::string_view section, std::string_view key) {
    Position p;
    bool inSection = false;
    for (size_t i = 0; i < lines.text.size(); ++i) {
        std::string_view line = lines.text[i];
        std::string_view name;
        if (SectionName(line, name)) {
            if (inSection) break;  // the first section of that name is the one used
            if (SameName(name, section)) {
                inSection = true;
                p.sectionLine = p.lastLine = static_cast<long>(i);
            }
            continue;
        }
        if (!inSection) continue;
        if (!Trim(line).empty()) p.lastLine = static_cast<long>(i);
        std::string_view k, v;
        if (p.keyLine < 0 && KeyLine(line, k, v) && SameName(k, key)) p.keyLine = static_cast<long>(i);
    }
    return p;
}

// Cuts a value to the read limit without splitting a UTF-8 sequence.
std::string CutValue(std::string_view v) {
    if (v.size() <= MaxProfileValue) return std::string(v);
    size_t n = MaxProfileValue;
    // Back over continuation bytes to the lead byte; drop the sequence if it does not fit.
    size_t lead = n;
    while (lead > 0 && n - lead < 3 && (static_cast<unsigned char>(v[lead]) & 0xC0) == 0x80) --lead;
    if ((static_cast<unsigned char>(v[lead]) & 0xC0) != 0xC0) lead = n;  // not inside a UTF-8 sequence
    if (lead < n) n = lead;
    return std::string(v.substr(0, n));
}

// Writers of one settings file take turns by a lock on its folder. A lock that cannot be taken
// is an error of the write: going on without it could lose another writer's key.
class FolderLock {
public:
    FolderLock(const std::string& folder, const std::string& fileName) {
        FFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        int error = FFd < 0 ? errno : 0;
        if (FFd >= 0) {
            int r;
            while ((r = ::flock(FFd, LOCK_EX)) != 0 && errno == EINTR) {
            }
            if (r != 0) error = errno;
        }
        if (error != 0) {
            if (FFd >= 0) ::close(FFd);
            FFd = -1;
            // A folder that is not there is the write's own failure, told as such.
            if (error == ENOENT || error == ENOTDIR) throw EIniFileError(fileName, std::strerror(error));
            throw EIniFileError(fileName, std::string("cannot lock its folder: ") + std::strerror(error));
        }
    }
    ~FolderLock() {
        if (FFd >= 0) ::close(FFd);  // closing releases the lock
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int FFd = -1;
};

// A settings file that is a symbolic link is written through only to a file of the user who
// runs the program (or, for a link to a file not yet there, a link of theirs): a link planted in
// a folder others can write must not make the program append to any file it may write.
void RefuseForeignLinkTarget(const std::string& fileName) {
    struct stat link {};
    if (::lstat(fileName.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return;
    struct stat target {};
    if (::stat(fileName.c_str(), &target) == 0) {
        if (target.st_uid != ::geteuid()) throw EIniFileError(fileName, "a link to a file of another user");
    } else if (link.st_uid != ::geteuid()) {
        throw EIniFileError(fileName, "a link of another user");
    }
}

// The whole file anew (TReplaceFile: links followed, mode and owner kept, never half a file).
void ReplaceFile(const std::string& fileName, const std::string& bytes) {
    try {
        ReplaceFileWith(fileName, bytes);
    } catch (const EInOutError& e) {
        throw EIniFileError(fileName, e.ErrorCode == EISDIR ? "is a folder" : std::strerror(e.ErrorCode));
    }
}

}  // namespace

std::string GetPrivateProfileString(std::string_view section, std::string_view key, std::string_view def,
                                    const std::string& fileName) {
    std::string bytes;
    int error = 0;
    if (ReadFile(fileName, bytes, error) != ReadResult::Read) return CutValue(def);
    Lines lines = SplitLines(bytes);
    Position p = Find(lines, section, key);
    if (p.keyLine < 0) return CutValue(def);
    std::string_view k, v;
    KeyLine(lines.text[static_cast<size_t>(p.keyLine)], k, v);
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    return CutValue(v);
}

void WritePrivateProfileString(std::string_view section, std::string_view key, std::string_view value,
                               const std::string& fileName) {
    // A line break would end the line early: the rest would stand as a key or section of its own.
    for (std::string_view part : {section, key, value})
        if (part.find_first_of("\r\n") != std::string_view::npos)
            throw EIniFileError(fileName, "a name or value holds a line break");

    FolderLock lock(FolderOf(fileName), fileName);
    std::string bytes;
    int error = 0;
    Lines lines;
    switch (ReadFile(fileName, bytes, error)) {
    case ReadResult::Read: lines = SplitLines(bytes); break;
    case ReadResult::Missing: break;
    case ReadResult::Failed:
        throw EIniFileError(fileName, error == 0        ? "not a regular file"
                                      : error == EISDIR ? "is a folder"
                                                        : std::strerror(error));
    }
    RefuseForeignLinkTarget(fileName);
    Position p = Find(lines, section, key);

    auto at = [&](long i) { return lines.text.begin() + i; };
    if (p.keyLine >= 0) {
        std::string_view k, v;
        KeyLine(lines.text[static_cast<size_t>(p.keyLine)], k, v);
        lines.text[static_cast<size_t>(p.keyLine)] = std::string(k) + "=" + std::string(value);
    } else if (p.sectionLine >= 0) {
        lines.text.insert(at(p.lastLine + 1), std::string(key) + "=" + std::string(value));
    } else {
        if (!lines.text.empty() && !Trim(lines.text.back()).empty()) lines.text.emplace_back();
        lines.text.push_back("[" + std::string(section) + "]");
        lines.text.push_back(std::string(key) + "=" + std::string(value));
    }

    const char* eol = lines.crlf ? "\r\n" : "\n";
    std::string out;
    for (const std::string& line : lines.text) {
        out += line;
        out += eol;
    }
    ReplaceFile(fileName, out);
}

std::string TIniFile::ReadString(std::string_view section, std::string_view ident, std::string_view def) const {
    return GetPrivateProfileString(section, ident, def, FFileName);
}

int TIniFile::ReadInteger(std::string_view section, std::string_view ident, int def) const {
    // A missing key reads as an empty text, which is not an integer: the default.
    return StrToIntDef(ReadString(section, ident, ""), def);
}

bool TIniFile::ReadBool(std::string_view section, std::string_view ident, bool def) const {
    return ReadInteger(section, ident, def ? 1 : 0) != 0;
}

bool TIniFile::SectionExists(std::string_view section) const {
    std::string bytes;
    int error = 0;
    if (ReadFile(FFileName, bytes, error) != ReadResult::Read) return false;
    return Find(SplitLines(bytes), section, std::string_view()).sectionLine >= 0;
}

void TIniFile::WriteString(std::string_view section, std::string_view ident, std::string_view value) {
    WritePrivateProfileString(section, ident, value, FFileName);
}

void TIniFile::WriteInteger(std::string_view section, std::string_view ident, int value) {
    WriteString(section, ident, std::to_string(value));
}

void TIniFile::WriteBool(std::string_view section, std::string_view ident, bool value) {
    WriteString(section, ident, value ? "1" : "0");
}
