#include "OutputTarget.h"

#include "Exception.h"

#include <cerrno>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int OwnStreamOf(const std::string& output) {
    if (output.empty() || output == "-" || output == "/dev/stdout") return STDOUT_FILENO;
    if (output == "/dev/stderr") return STDERR_FILENO;
    for (const std::string_view folder : {std::string_view("/dev/fd/"), std::string_view("/proc/self/fd/")}) {
        if (output.size() <= folder.size() || output.compare(0, folder.size(), folder) != 0) continue;
        // A descriptor number: decimal digits, no sign, no leading zero but "0" itself.
        const std::string_view digits = std::string_view(output).substr(folder.size());
        if (digits.size() > 9 || (digits.size() > 1 && digits.front() == '0')) return -1;
        int fd = 0;
        for (const char c : digits) {
            if (c < '0' || c > '9') return -1;
            fd = fd * 10 + (c - '0');
        }
        return fd;
    }
    return -1;
}

TOutputTarget::TOutputTarget(const std::string& output) {
    if (const int fd = OwnStreamOf(output); fd >= 0) {
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags < 0) throw EInOutError(errno);
        if ((flags & O_ACCMODE) == O_RDONLY) throw EInOutError(EBADF);
        FFd = fd;
    } else if (struct stat st {}; ::stat(output.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
        FFd = ::open(output.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (FFd < 0) throw EInOutError(errno);
        FOwned = true;
    }
    FFile = FFd >= 0 ? std::make_unique<TResultFile>(FFd) : std::make_unique<TResultFile>(output);
}

TOutputTarget::~TOutputTarget() {
    FFile.reset();
    if (FOwned) ::close(FFd);
}
