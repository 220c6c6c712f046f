#include "ReplaceFile.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::atomic<bool> UnnamedAllowed{true};

std::string BaseNameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

mode_t CurrentUmask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// A name for the temporary file beside the target. The target's name is cut to 200 bytes so
// that the longest name that can be saved to still gets its temporary file.
std::string TemporaryName(const std::string& target) {
    unsigned char random[6];
    if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
        const unsigned long long n = static_cast<unsigned long long>(::getpid()) ^ reinterpret_cast<uintptr_t>(&random);
        for (size_t i = 0; i < sizeof random; ++i) random[i] = static_cast<unsigned char>(n >> (i * 8));
    }
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string suffix;
    for (unsigned char c : random) suffix += letters[c % 62];
    return FolderOf(target) + "/." + BaseNameOf(target).substr(0, 200) + "." + suffix;
}

bool CannotMakeFileThere(int err) { return err == EACCES || err == EPERM; }

constexpr size_t TemporarySuffixLength = 6;

bool IsTemporarySuffix(std::string_view suffix) {
    if (suffix.size() != TemporarySuffixLength) return false;
    for (const char c : suffix)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
    return true;
}

// Temporary files of earlier replacements of the target that were killed between giving the
// file its temporary name and renaming it over the target. A replacement holds an exclusive
// lock on its temporary file for as long as the file has a name, so one we can lock belongs
// to a writer that is gone. Only our own regular files are touched; links are not followed.
void RemoveStaleTemporaries(const std::string& target) {
    const std::string folder = FolderOf(target);
    const std::string prefix = "." + BaseNameOf(target).substr(0, 200) + ".";
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    const int dirFd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        if (name.size() != prefix.size() + TemporarySuffixLength || name.substr(0, prefix.size()) != prefix ||
            !IsTemporarySuffix(name.substr(prefix.size())))
            continue;
        const int fd = ::openat(dirFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            // Still the file we locked: the name was not given to another file meanwhile.
            struct stat now {};
            if (::fstatat(dirFd, entry->d_name, &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == st.st_dev &&
                now.st_ino == st.st_ino)
                ::unlinkat(dirFd, entry->d_name, 0);
        }
        ::close(fd);
    }
    ::closedir(dir);
}

}  // namespace

const char* const NotARegularFileText = "Not a regular file";

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

void TReplaceFile::SetUnnamedTemporaryFiles(bool allowed) { UnnamedAllowed = allowed; }

TReplaceFile::TReplaceFile(const std::string& fileName, unsigned newFileMode) : FTarget(fileName) {
    struct stat st {};
    if (::lstat(FTarget.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        OpenThroughLink(newFileMode);
        return;
    }
    mode_t mode = static_cast<mode_t>(newFileMode) & 07777 & ~CurrentUmask();
    bool keepOwner = false;
    if (::stat(FTarget.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) throw EInOutError(EISDIR);
        // A device, a FIFO or a socket is no file to put a new one in place of.
        if (!S_ISREG(st.st_mode)) throw EInOutError(EINVAL, NotARegularFileText);
        if (::access(FTarget.c_str(), W_OK) != 0) throw EInOutError(errno);
        FTargetExists = true;
        mode = st.st_mode & 07777;
        keepOwner = st.st_uid != ::geteuid() || st.st_gid != ::getegid();
    } else if (errno != ENOENT) {
        throw EInOutError(errno);
    }

    const std::string folder = FolderOf(FTarget);
    RemoveStaleTemporaries(FTarget);
    int createError = 0;
    if (UnnamedAllowed) {
        FFd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        if (FFd >= 0) {
            // Giving it a name later goes through /proc; without /proc a named file is used.
            char proc[64];
            std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", FFd);
            if (::access(proc, F_OK) == 0) {
                FUnnamed = true;
            } else {
                ::close(FFd);
                FFd = -1;
            }
        } else {
            createError = errno;
        }
    }
    // No unnamed files here (the file system or the kernel lacks them): a named one.
    if (FFd < 0 && !CannotMakeFileThere(createError)) {
        for (int tries = 0; tries < 100 && FFd < 0; ++tries) {
            FTemp = TemporaryName(FTarget);
            FFd = ::open(FTemp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            createError = FFd < 0 ? errno : 0;
            if (FFd >= 0) ::flock(FFd, LOCK_EX);
            if (FFd < 0 && createError != EEXIST) break;
        }
        if (FFd < 0) FTemp.clear();
    }
    if (FFd < 0) {
        if (!(FTargetExists && CannotMakeFileThere(createError))) throw EInOutError(createError);
        // The folder takes no new file, but the file itself may be written: in place.
        FFd = ::open(FTarget.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (FFd < 0) throw EInOutError(errno);
        FInPlace = true;
        return;
    }
    if (keepOwner && ::fchown(FFd, st.st_uid, st.st_gid) != 0) {
        // Not allowed to give the file away: keep at least the group where we belong to it.
        (void)::fchown(FFd, static_cast<uid_t>(-1), st.st_gid);
    }
    // After the owner: a change of owner clears the set-user and set-group bits.
    if (::fchmod(FFd, mode) != 0) Fail(errno);
}

// A link is the kernel's to follow, under its rules (a link planted in a shared folder is not
// followed there): the file it reaches is opened and rewritten in place. Resolving it here and
// renaming a new file over what it named would act on a path the kernel never approved, and on a
// link to a stream (/dev/stdout into a log) would put a new file in place of the log.
void TReplaceFile::OpenThroughLink(unsigned newFileMode) {
    struct stat st {};
    if (::stat(FTarget.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) throw EInOutError(EISDIR);
        if (!S_ISREG(st.st_mode)) throw EInOutError(EINVAL, NotARegularFileText);
    } else if (errno != ENOENT) {
        throw EInOutError(errno);
    }
    // Not blocking: a FIFO put there meanwhile is refused below instead of waiting for a reader.
    FFd = ::open(FTarget.c_str(), O_WRONLY | O_CREAT | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, newFileMode & 07777);
    if (FFd < 0) throw EInOutError(errno);
    FInPlace = true;
    if (::fstat(FFd, &st) != 0) Fail(errno);
    if (!S_ISREG(st.st_mode)) {
        Drop();
        throw EInOutError(EINVAL, NotARegularFileText);
    }
    const int flags = ::fcntl(FFd, F_GETFL);
    if (flags < 0 || ::fcntl(FFd, F_SETFL, flags & ~O_NONBLOCK) != 0) Fail(errno);
    if (::ftruncate(FFd, 0) != 0) Fail(errno);
}

TReplaceFile::~TReplaceFile() { Drop(); }

void TReplaceFile::Drop() {
    if (FFd >= 0) ::close(FFd);
    FFd = -1;
    if (!FTemp.empty()) ::unlink(FTemp.c_str());
    FTemp.clear();
}

void TReplaceFile::Fail(int errorCode) {
    Drop();
    throw EInOutError(errorCode);
}

void TReplaceFile::Write(std::string_view bytes) {
    if (FFd < 0) throw EInOutError(EBADF);
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(FFd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) Fail(errno);
        if (n == 0) Fail(ENOSPC);
        done += static_cast<size_t>(n);
    }
}

// Gives the finished unnamed file its name: directly when the target does not exist (a link
// cannot replace a file), else a temporary name that is then renamed over the target.
void TReplaceFile::LinkUnnamed() {
    char proc[64];
    std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", FFd);
    if (!FTargetExists) {
        if (::linkat(AT_FDCWD, proc, AT_FDCWD, FTarget.c_str(), AT_SYMLINK_FOLLOW) == 0) return;
        if (errno != EEXIST) Fail(errno);
        // made by someone else meanwhile: replace it as any existing file
    }
    // Locked before it gets a name, so that a later replacement never takes it for a leftover.
    if (::flock(FFd, LOCK_EX) != 0) Fail(errno);
    for (int tries = 0;; ++tries) {
        FTemp = TemporaryName(FTarget);
        if (::linkat(AT_FDCWD, proc, AT_FDCWD, FTemp.c_str(), AT_SYMLINK_FOLLOW) == 0) break;
        const int err = errno;
        FTemp.clear();
        if (err != EEXIST || tries >= 100) Fail(err);
    }
    if (::rename(FTemp.c_str(), FTarget.c_str()) != 0) Fail(errno);
    FTemp.clear();
}

void TReplaceFile::Commit() {
    if (FFd < 0) throw EInOutError(EBADF);
    if (::fsync(FFd) != 0) Fail(errno);
    if (FUnnamed) LinkUnnamed();
    // Renamed while still open and locked: a temporary name never exists unlocked.
    if (!FTemp.empty()) {
        if (::rename(FTemp.c_str(), FTarget.c_str()) != 0) Fail(errno);
        FTemp.clear();
    }
    const int fd = FFd;
    FFd = -1;
    if (::close(fd) != 0) Fail(errno);
    if (FInPlace) return;
    // The new name lasts only once the folder is flushed.
    if (const int dfd = ::open(FolderOf(FTarget).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
}

void ReplaceFileWith(const std::string& fileName, std::string_view bytes, unsigned newFileMode) {
    TReplaceFile file(fileName, newFileMode);
    file.Write(bytes);
    file.Commit();
}
