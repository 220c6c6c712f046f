/*
 * Splits command lines, starts programs without a shell and tells whether a program is the running
 * one. WinExec passes its line through SplitCommandLine to SpawnProgram and maps the errno it gets
 * back to its own codes. QuoteArgument is the inverse of SplitCommandLine, so a change to the
 * quote or backslash rules of one must be matched in the other.
 */
#include "WinExec.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

// Each outer round builds one argument, and the inner loop ends at a blank outside quotes or at
// the end of the line. An unclosed quote therefore runs to the end, and a bare pair of quotes
// still yields an empty argument.
std::vector<std::string> SplitCommandLine(const std::string& commandLine) {
    std::vector<std::string> args;
    const std::string& s = commandLine;
    const size_t n = s.size();
    size_t pos = 0;
    for (;;) {
        while (pos < n && (s[pos] == ' ' || s[pos] == '\t')) ++pos;
        if (pos >= n) break;
        std::string arg;
        bool inQuotes = false;
        while (pos < n) {
            const char c = s[pos];
            if (!inQuotes && (c == ' ' || c == '\t')) break;
            if (c == '\\') {
                size_t run = 0;
                while (pos < n && s[pos] == '\\') {
                    ++run;
                    ++pos;
                }
                // Three backslashes and a quote give one backslash and a literal quote; two give
                // one backslash, and the quote then opens or closes a quoted part.
                if (pos < n && s[pos] == '"') {
                    arg.append(run / 2, '\\');
                    if (run % 2 == 1) {
                        arg += '"';
                        ++pos;
                    }
                    // An even run leaves the quote to the next round, where it groups.
                } else {
                    arg.append(run, '\\');
                }
            } else if (c == '"') {
                // The quoted part stays open after the pair, so "a""b" is the single argument a"b.
                if (inQuotes && pos + 1 < n && s[pos + 1] == '"') {
                    arg += '"';
                    pos += 2;
                } else {
                    inQuotes = !inQuotes;
                    ++pos;
                }
            } else {
                arg += c;
                ++pos;
            }
        }
        args.push_back(std::move(arg));
    }
    return args;
}

std::string QuoteArgument(const std::string& argument, bool alwaysQuote) {
    // Backslashes alone need no quoting, because a run with no quote after it is read literally.
    if (!alwaysQuote && !argument.empty() && argument.find_first_of(" \t\"") == std::string::npos)
        return argument;
    std::string out = "\"";
    size_t run = 0;  // backslashes waiting for what follows them
    for (const char c : argument) {
        if (c == '\\') {
            ++run;
            continue;
        }
        if (c == '"') {
            // The run is doubled because a quote follows it: a\"b is written "a\\""b", where the
            // two backslashes read back as one and the pair of quotes as one.
            out.append(run * 2, '\\');
            out += "\"\"";
        } else {
            out.append(run, '\\');
            out += c;
        }
        run = 0;
    }
    // Backslashes before the closing quote are doubled so that the quote still closes.
    out.append(run * 2, '\\');
    out += '"';
    return out;
}

std::string NotAnOption(const std::string& argument) {
    if (!argument.empty() && argument[0] == '-') return "./" + argument;
    return argument;
}

int SpawnProgram(const std::vector<std::string>& argv) {
    // A line holding just a pair of quotes gets past the empty check in WinExec and ends here, so
    // it too reports 2.
    if (argv.empty() || argv[0].empty()) return ENOENT;
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    // The pointers borrow the strings of argv, which stay alive until the spawn call has returned.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    posix_spawnattr_t attr;
    if (posix_spawnattr_init(&attr) != 0) return ENOMEM;
    sigset_t none;
    // The child would otherwise inherit the signals that the calling thread has blocked.
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    // Its own session: a browser started from here must not share our terminal's signals.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = 0;
    // The error comes back as the return value, not through errno.
    const int rc = posix_spawnp(&pid, args[0], nullptr, &attr, args.data(), environ);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) return rc;
    // Nobody waits for the program; a small thread reaps it so that no zombie stays behind.
    std::thread([pid] {
        int status = 0;
        // Waiting goes on when a signal interrupts it; any other failure ends the thread.
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return 0;
}

unsigned WinExec(const char* commandLine, unsigned /*showCommand*/) {
    const std::vector<std::string> argv = SplitCommandLine(commandLine ? commandLine : "");
    if (argv.empty()) return 2;
    switch (SpawnProgram(argv)) {
    case 0: return 33;
    case ENOENT: return 2;
    case ENOTDIR: return 3;
    case EACCES:
    case EPERM: return 5;
    case ENOEXEC: return 11;
    default: return 0;
    }
}

// Compares device and inode rather than names, so a symbolic link to the running file matches too.
// If either stat fails, the answer is false.
bool IsThisProgram(const std::string& program) {
    if (program.empty()) return false;
    std::string path = program;
    if (program.find('/') == std::string::npos) {
        const char* pathVariable = std::getenv("PATH");
        const std::string folders = pathVariable ? pathVariable : "";
        path.clear();
        // Tries the folders in order and stops at the first executable match. An empty entry means
        // the current folder: "/bin::/opt" tries /bin, then ".", then /opt. An unset PATH is one
        // empty entry.
        for (size_t start = 0;;) {
            const size_t end = folders.find(':', start);
            const std::string dir = folders.substr(start, end == std::string::npos ? std::string::npos : end - start);
            const std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + program;
            if (::access(candidate.c_str(), X_OK) == 0) {
                path = candidate;
                break;
            }
            if (end == std::string::npos) return false;
            start = end + 1;
        }
    }
    struct stat self {}, other {};
    return ::stat("/proc/self/exe", &self) == 0 && ::stat(path.c_str(), &other) == 0 && self.st_dev == other.st_dev &&
           self.st_ino == other.st_ino;
}
