#pragma once
// A bound for tests that open a named pipe: if the test is not done by the deadline, the guard
// opens the pipe's other end, so that a reader stuck in open() goes on (and its test fails on
// what it then gets) instead of blocking the whole run for good.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

class TFifoGuard {
public:
    explicit TFifoGuard(std::string path, std::chrono::seconds bound = std::chrono::seconds(30))
        : FPath(std::move(path)), FThread([this, bound] { Watch(bound); }) {}
    ~TFifoGuard() {
        {
            std::lock_guard<std::mutex> lock(FMutex);
            FDone = true;
        }
        FWake.notify_all();
        FThread.join();
    }
    TFifoGuard(const TFifoGuard&) = delete;
    TFifoGuard& operator=(const TFifoGuard&) = delete;

    // True when the deadline passed with the test still running: something waited on the pipe.
    bool Fired() {
        std::lock_guard<std::mutex> lock(FMutex);
        return FFired;
    }

private:
    void Watch(std::chrono::seconds bound) {
        std::unique_lock<std::mutex> lock(FMutex);
        if (FWake.wait_for(lock, bound, [this] { return FDone; })) return;
        FFired = true;
        // Read-write never waits for a partner and counts as the writer a blocked reader waits for.
        const int fd = ::open(FPath.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) ::close(fd);
    }

    std::string FPath;
    std::mutex FMutex;
    std::condition_variable FWake;
    bool FDone = false;
    bool FFired = false;
    std::thread FThread;
};
