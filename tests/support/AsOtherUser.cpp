/*
 * Runs work in a forked child that drops root, and passes the outcome back as an exit status: 0
 * for success, anything else or a signal for failure.
 */
#include "AsOtherUser.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <system_error>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

void HandOverToOtherUser(const std::string& path) {
    if (::geteuid() != 0) return;
    // lchown changes a symbolic link itself, so a link in the tree never hands over its target.
    ASSERT_EQ(::lchown(path.c_str(), OtherUser, OtherGroup), 0) << path;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(path, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        ASSERT_EQ(::lchown(it->path().c_str(), OtherUser, OtherGroup), 0) << it->path();
    ASSERT_FALSE(ec) << path << ": " << ec.message();
}

bool AsOtherUser(const std::function<void()>& work) {
    // Output still buffered here would be copied into the child and printed twice.
    std::fflush(nullptr);
    const bool failedBefore = ::testing::Test::HasFailure();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Groups go first, because after setuid the process may no longer change them.
        if (::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(OtherGroup) != 0 || ::setuid(OtherUser) != 0))
            ::_exit(3);
        int code = 0;
        try {
            work();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "child: %s\n", e.what());
            code = 1;
        }
        if (::testing::Test::HasFailure() && !failedBefore) code = 2;
        // _exit does not flush stdio.
        std::fflush(nullptr);
        ::_exit(code);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
