#pragma once
// Runs part of a test in a child process that has given up root for an unprivileged user, so
// that permissions bind it as they bind every user: run as root (as in CI), a read-only file or
// folder refuses nothing, and the refusal under test would never happen. An ordinary user stays
// who it is in the child; permissions bind it anyway.
#include <functional>
#include <string>

#include <sys/types.h>

// The user and group the child runs as when the test runs as root (nobody, nogroup).
constexpr uid_t OtherUser = 65534;
constexpr gid_t OtherGroup = 65534;

// Gives `path` and everything below it to OtherUser when the test runs as root (so that the child
// may work there as the owner of the folder; the folders above must let others pass); without root
// it does nothing.
void HandOverToOtherUser(const std::string& path);

// Runs `work` in the child and waits for it. True when the work ended without an exception and
// without a new failed expectation; the child's failures are printed as it meets them, and the
// test fails with them (the child's own result cannot reach the parent's test otherwise).
bool AsOtherUser(const std::function<void()>& work);
