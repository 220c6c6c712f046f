#include "readFileAll.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace {
[[noreturn]] void RaiseInOut(int code) { throw EInOutError(code); }

// Bytes 1 to 8 and 16 to 31 are what a text file does not hold; tab, line breaks and the
// like (9 to 15) and everything from 32 up are text.
bool IsCountedControl(unsigned char c) { return (c >= 1 && c <= 8) || (c >= 16 && c <= 31); }

// Closes the file on every way out; a failing close is an I/O error when nothing else failed.
class FileHandle {
public:
    explicit FileHandle(int fd) : FFd(fd) {}
    ~FileHandle() {
        if (FFd >= 0) ::close(FFd);
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    int Fd() const { return FFd; }
    void Close() {
        const int fd = FFd;
        FFd = -1;
        if (::close(fd) != 0) RaiseInOut(errno);
    }

private:
    int FFd;
};
}  // namespace

void ZeroBytesToSpaces(std::string& Bytes) {
    for (char& c : Bytes)
        if (c == '\0') c = ' ';
}

void MakeSourceText(std::string& Bytes, bool keepZeroBytes) {
    if (!keepZeroBytes) ZeroBytesToSpaces(Bytes);

    const size_t n = Bytes.size() < 200 ? Bytes.size() : 200;
    size_t counted = 0;
    for (size_t i = 0; i < n; ++i)
        if (IsCountedControl(static_cast<unsigned char>(Bytes[i]))) ++counted;
    if (counted > n / 10) throw ENotTextFileError("it is binary file");
}

void ReadFileAll(const std::string& FileName, std::string& Text, bool keepZeroBytes) {
    // Only a regular file is a text to read. A folder, and a named pipe, socket or device that
    // would block the open until a peer appears (or read without end), fails like any file that
    // cannot be opened. The type is looked at before the open, so that nothing
    // but a regular file is ever opened, and again on what was opened, in case the name was
    // swapped in between; the open itself does not wait.
    struct stat st {};
    int fd = -1;
    int openError = 0;
    if (::stat(FileName.c_str(), &st) != 0) {
        openError = errno;
    } else if (!S_ISREG(st.st_mode)) {
        openError = S_ISDIR(st.st_mode) ? EISDIR : ENXIO;
    } else {
        fd = ::open(FileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (fd < 0) {
            openError = errno;
        } else if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            openError = S_ISDIR(st.st_mode) ? EISDIR : ENXIO;
            ::close(fd);
            fd = -1;
        }
    }
    if (fd < 0) throw EFileOpenError(openError, FileName);

    std::string text;
    try {
        FileHandle file(fd);
        if (::fstat(file.Fd(), &st) != 0) RaiseInOut(errno);
        const auto size = static_cast<unsigned long long>(st.st_size);
        if (size > text.max_size()) throw std::bad_alloc();
        // One allocation for the whole file, then one read (repeated only where the system
        // hands over less than asked, which it may for very large files).
        text.resize(static_cast<size_t>(size));
        size_t done = 0;
        while (done < text.size()) {
            const ssize_t n = ::read(file.Fd(), text.data() + done, text.size() - done);
            if (n < 0) {
                if (errno == EINTR) continue;
                RaiseInOut(errno);
            }
            if (n == 0) RaiseInOut(EIO);  // the file is shorter than its size said
            done += static_cast<size_t>(n);
        }
        file.Close();
    } catch (const std::bad_alloc&) {
        // The buffer is freed and the file closed by now.
        std::string().swap(text);
        throw EFileTooLargeError();
    }

    MakeSourceText(text, keepZeroBytes);
    Text.swap(text);
}
