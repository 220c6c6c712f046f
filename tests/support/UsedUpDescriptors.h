#pragma once
// Uses up this process's file descriptors for a test of what happens without one: lowers the
// soft limit to at most 512 and opens /dev/null until no descriptor is left. Free(n) gives n
// back; the destructor closes the rest and restores the limit.
#include <algorithm>
#include <cerrno>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

class TUsedUpDescriptors {
public:
    TUsedUpDescriptors() {
        ::getrlimit(RLIMIT_NOFILE, &FSaved);
        rlimit lowered = FSaved;
        lowered.rlim_cur = std::min<rlim_t>(FSaved.rlim_cur, 512);
        ::setrlimit(RLIMIT_NOFILE, &lowered);
        for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) FTaken.push_back(fd);
        FFillError = errno;
    }
    ~TUsedUpDescriptors() { Release(); }
    TUsedUpDescriptors(const TUsedUpDescriptors&) = delete;
    TUsedUpDescriptors& operator=(const TUsedUpDescriptors&) = delete;

    void Free(int count) {
        for (int i = 0; i < count && !FTaken.empty(); ++i) {
            ::close(FTaken.back());
            FTaken.pop_back();
        }
    }
    // Closes every descriptor taken and restores the limit.
    void Release() {
        for (const int fd : FTaken) ::close(fd);
        FTaken.clear();
        ::setrlimit(RLIMIT_NOFILE, &FSaved);
    }
    int FillError() const { return FFillError; }   // EMFILE when the filling ran out of descriptors
    const rlimit& SavedLimit() const { return FSaved; }

private:
    rlimit FSaved{};
    std::vector<int> FTaken;
    int FFillError = 0;
};
