/*
 * Keeps registry keys and values in one text file and offers them through TRegistry, which itself
 * holds only the wanted access, the open key's path and two flags. Resolve and FullPath turn a
 * caller's key text into the full path used in the file. Reads then call LoadStore without a lock,
 * while creating keys and writing values go through ChangeStore, which locks, loads, edits and
 * saves in that order. Failures below arrive as exceptions: OpenKey and the existence checks turn
 * them into false, while creating, reading and writing throw ERegistryException.
 */
#include "Registry.h"

#include "RegEdit4.h"
#include "ReplaceFile.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const std::string RootName = "HKEY_CURRENT_USER";
const std::string StoreName = "HKEY_CURRENT_USER.reg";
// A writer holds the lock for one read-change-write; waiting longer means something is stuck.
constexpr auto LockPatience = std::chrono::seconds(10);

TRegistry::FaultHook& Hook() {
    static TRegistry::FaultHook hook;
    return hook;
}

bool Injected(const char* operation, const std::string& key, const std::string& value = {}) {
    return Hook() && Hook()(operation, key, value);
}

std::string SystemError(const std::string& what, const std::string& path, int err) {
    return what + " " + path + ": " + std::strerror(err);
}

std::string ConfigHome() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') return xdg;  // the XDG rules ignore a relative path
    const char* home = std::getenv("HOME");
    if (home && home[0]) return std::string(home) + "/.config";
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && pw->pw_dir[0])
        return std::string(pw->pw_dir) + "/.config";
    throw ERegistryException("The user's home folder is unknown");
}

std::string StoreFolder() {
    return ConfigHome() + "/registry";
}

std::string FullPath(const std::string& path) {
    return path.empty() ? RootName : RootName + "\\" + path;
}

// The key text resolved against the open key; nullopt for a name the registry refuses.
std::optional<std::string> Resolve(bool hasCurrent, const std::string& current, const std::string& key) {
    // With Software open, App gives Software\App and \App gives App; an empty text means the open
    // key and a lone backslash the root. With no key open, both forms count from the root.
    const bool relative = key.empty() || key[0] != '\\';
    const std::string rest = relative ? key : key.substr(1);
    if (!rest.empty()) {
        std::size_t start = 0;
        for (;;) {
            const std::size_t slash = rest.find('\\', start);
            const std::size_t end = slash == std::string::npos ? rest.size() : slash;
            if (end == start) return std::nullopt;  // empty name between backslashes
            if (slash == std::string::npos) break;
            start = slash + 1;
        }
        for (char c : rest)
            if (c == '\r' || c == '\n' || c == '\0') return std::nullopt;
    }
    if (relative && hasCurrent && !current.empty()) return rest.empty() ? current : current + "\\" + rest;
    return rest;
}

// Writable in our sense: the permission bits allow writing at all, and we may write.
bool MayWrite(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    // For root, access can grant writing whatever the bits say, so the bits are tested first.
    if ((st.st_mode & 0222) == 0) return false;
    // A folder needs search permission as well, since files are created and renamed inside it.
    return ::access(path.c_str(), S_ISDIR(st.st_mode) ? (W_OK | X_OK) : W_OK) == 0;
}

bool StoreWritable() {
    const std::string folder = StoreFolder();
    const std::string file = folder + "/" + StoreName;
    struct stat st {};
    // An existing store needs a writable folder too, because a save puts a new file in place of
    // the old one.
    if (::stat(file.c_str(), &st) == 0) return MayWrite(file) && MayWrite(folder);
    // no store yet: the nearest folder that exists decides whether it can be made
    std::string dir = folder;
    while (::stat(dir.c_str(), &st) != 0) {
        const std::size_t slash = dir.rfind('/');
        if (slash == std::string::npos || slash == 0) return MayWrite("/");
        dir.resize(slash);
    }
    return MayWrite(dir);
}

TRegEdit4Document LoadStore() {
    const std::string file = StoreFolder() + "/" + StoreName;
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // A missing file is an empty registry and no error; the first change creates it.
        if (errno == ENOENT) return {};
        throw ERegistryException(SystemError("Cannot open", file, errno));
    }
    std::string text;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // Saved at once because close may overwrite errno before the message is built.
            const int err = errno;
            ::close(fd);
            throw ERegistryException(SystemError("Cannot read", file, err));
        }
        if (n == 0) break;
        text.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    try {
        return TRegEdit4Document::Parse(text);
    } catch (const ERegEdit4Error& e) {
        throw ERegistryException(std::string(e.what()) + ": " + file);
    }
}

void MakeFolder(const std::string& dir) {
    struct stat st {};
    if (::stat(dir.c_str(), &st) == 0) return;
    const std::size_t slash = dir.rfind('/');
    if (slash != std::string::npos && slash > 0) MakeFolder(dir.substr(0, slash));
    // EEXIST is accepted because another process may have made the folder since the stat above.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        throw ERegistryException(SystemError("Cannot make the folder", dir, errno));
}

// An exclusive flock on the lock file; the kernel drops it when a holder dies.
class StoreLock {
public:
    explicit StoreLock(const std::string& path) {
        // The lock sits on a file of its own because a save renames a new file over the store, and
        // a lock on the replaced file would no longer keep others out. Each object opens the file
        // anew, so threads of one process exclude each other too.
        FFd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (FFd < 0) throw ERegistryException(SystemError("Cannot open the lock file", path, errno));
        const auto deadline = std::chrono::steady_clock::now() + LockPatience;
        // Polling with LOCK_NB and a short sleep lets the deadline apply, which a blocking flock
        // would not.
        while (::flock(FFd, LOCK_EX | LOCK_NB) != 0) {
            if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() > deadline) {
                // A constructor that throws gets no destructor call, so the descriptor has to be
                // closed here.
                const int err = errno;
                ::close(FFd);
                throw ERegistryException(SystemError("Cannot lock", path, err));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    ~StoreLock() {
        ::flock(FFd, LOCK_UN);
        ::close(FFd);
    }
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;

private:
    int FFd = -1;
};

// The whole store anew (TReplaceFile: links followed, mode and owner kept, never half a file).
void SaveStore(const std::string& folder, const TRegEdit4Document& doc) {
    const std::string file = folder + "/" + StoreName;
    try {
        ReplaceFileWith(file, doc.Text(), 0600);
    } catch (const EInOutError& e) {
        throw ERegistryException(SystemError("Cannot write", file, e.ErrorCode));
    }
}

// One change: under the lock, on the store as it is now, written back at once.
template <class Change>
void ChangeStore(Change&& change) {
    const std::string folder = StoreFolder();
    // Tested before MakeFolder so that a refused change leaves no new folder or lock file behind,
    // and again under the lock, since permissions may change during the wait.
    if (!StoreWritable()) throw ERegistryException("The registry store is read-only: " + folder);
    MakeFolder(folder);
    StoreLock lock(folder + "/" + StoreName + ".lock");
    if (!StoreWritable()) throw ERegistryException("The registry store is read-only: " + folder);
    // Loading has to follow locking, or a change saved by another writer during the wait would be
    // lost. If change throws, nothing is saved and the lock is released on the way out. A change
    // must not call ChangeStore itself: it would wait for the lock held here until the deadline
    // and then fail.
    TRegEdit4Document doc = LoadStore();
    change(doc);
    SaveStore(folder, doc);
}

}  // namespace

TRegistry::TRegistry(std::uint32_t access) : Access(access) {}

TRegistry::~TRegistry() {
    CloseKey();
}

std::string TRegistry::StoreFileName() {
    return StoreFolder() + "/" + StoreName;
}

void TRegistry::SetFaultHook(FaultHook hook) {
    Hook() = std::move(hook);
}

bool TRegistry::OpenKey(const std::string& key, bool canCreate) {
    try {
        const auto path = Resolve(FOpen, FPath, key);
        if (!path) return false;
        const std::string full = FullPath(*path);
        // KEY_READ, 0x20019, shares no bit with the mask 0x6 and opens for reading; KEY_WRITE,
        // 0x20006, does and so needs a writable store.
        const bool write = (Access & (KEY_SET_VALUE | KEY_CREATE_SUB_KEY)) != 0;
        if (write && (Injected("open", full) || !StoreWritable())) return false;
        if (!path->empty() && !LoadStore().KeyExists(full)) {
            if (!canCreate || Injected("create", full)) return false;
            // Another writer may have created the key since the check; AddKey then finds it and
            // adds nothing.
            ChangeStore([&](TRegEdit4Document& doc) { doc.AddKey(full); });
        }
        // Closing has to wait until here, because Resolve reads the old FPath for a relative key.
        CloseKey();
        FOpen = true;
        FWritable = write;
        FPath = *path;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool TRegistry::OpenKeyReadOnly(const std::string& key) {
    // Access keeps this value afterwards, so a later OpenKey is for reading too unless the caller
    // sets Access again.
    Access = KEY_READ;
    return OpenKey(key, false);
}

void TRegistry::CloseKey() {
    FOpen = false;
    FWritable = false;
    FPath.clear();
}

bool TRegistry::KeyExists(const std::string& key) {
    try {
        const auto path = Resolve(FOpen, FPath, key);
        if (!path) return false;
        return path->empty() || LoadStore().KeyExists(FullPath(*path));
    } catch (const std::exception&) {
        return false;
    }
}

void TRegistry::CreateKey(const std::string& key) {
    const auto path = Resolve(FOpen, FPath, key);
    if (!path) throw ERegistryException("Failed to create key " + key);
    const std::string full = FullPath(*path);
    // The root cannot be created. A key that exists already is no error, since AddKey just returns
    // its index.
    if (path->empty() || Injected("create", full)) throw ERegistryException("Failed to create key " + key);
    try {
        ChangeStore([&](TRegEdit4Document& doc) { doc.AddKey(full); });
    } catch (const std::exception& e) {
        throw ERegistryException("Failed to create key " + key + ": " + e.what());
    }
}

namespace {

template <class Data>
void WriteValue(bool open, bool writable, const std::string& path, const std::string& name, Data&& data) {
    const std::string failed = "Failed to set data for '" + name + "'";
    if (!open || !writable) throw ERegistryException(failed);
    const std::string full = FullPath(path);
    if (Injected("write", full, name)) throw ERegistryException(failed);
    try {
        // SetValue makes the key again if it has gone from the store since it was opened.
        ChangeStore([&](TRegEdit4Document& doc) { doc.SetValue(full, name, data); });
    } catch (const std::exception& e) {
        throw ERegistryException(failed + ": " + e.what());
    }
}

}  // namespace

void TRegistry::WriteString(const std::string& name, const std::string& value) {
    WriteValue(FOpen, FWritable, FPath, name, RegEdit4StringData(value));
}

void TRegistry::WriteInteger(const std::string& name, std::int32_t value) {
    // Negative numbers keep their bit pattern: -1 is stored as dword:ffffffff, and ReadInteger
    // casts it back to -1.
    WriteValue(FOpen, FWritable, FPath, name, RegEdit4DwordData(static_cast<std::uint32_t>(value)));
}

std::string TRegistry::ReadString(const std::string& name) {
    if (!FOpen) throw ERegistryException("No registry key is open");
    // The entry found below points into doc, so doc must stay alive until the data has been
    // parsed.
    const TRegEdit4Document doc = LoadStore();
    const TRegEdit4Entry* entry = doc.FindValue(FullPath(FPath), name);
    if (!entry) return {};
    auto text = RegEdit4ParseString(entry->Data);
    if (!text) throw ERegistryException("Invalid data type for '" + name + "'");
    return *text;
}

std::int32_t TRegistry::ReadInteger(const std::string& name) {
    if (!FOpen) throw ERegistryException("No registry key is open");
    const TRegEdit4Document doc = LoadStore();
    const TRegEdit4Entry* entry = doc.FindValue(FullPath(FPath), name);
    // A missing value and one of another type end in the same exception, unlike in ReadString,
    // which returns an empty string for a missing one.
    const auto value = entry ? RegEdit4ParseDword(entry->Data) : std::nullopt;
    if (!value) throw ERegistryException("Invalid data type for '" + name + "'");
    return static_cast<std::int32_t>(*value);
}

bool TRegistry::ValueExists(const std::string& name) {
    if (!FOpen) return false;
    try {
        return LoadStore().FindValue(FullPath(FPath), name) != nullptr;
    } catch (const std::exception&) {
        return false;
    }
}
