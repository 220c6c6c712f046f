// hrefscout-check: reads a source with the window's readers, checks its links with the window's
// check run and writes the results with the window's writers, under QCoreApplication and with
// no display. Errors are exceptions inside and one line on standard error at this edge.
#include "CheckOptions.h"
#include "CheckResults.h"
#include "CheckRun.h"
#include "Exception.h"
#include "HrefscoutVersion.h"
#include "ReplaceFile.h"
#include "UFindURLs.h"
#include "URLRows.h"
#include "USaveList.h"
#include "UURLstat.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int ExitUsage = 2;
constexpr int ExitInterrupted = 130;
const char* const Name = "hrefscout-check";

void ErrorLine(const std::string& text) { std::fprintf(stderr, "%s: %s\n", Name, text.c_str()); }

int UsageError(const EUsage& e) {
    ErrorLine(e.what());
    std::fprintf(stderr, "Try '%s --help' for more information.\n", Name);
    return ExitUsage;
}

// Exceptions that leave a timer or a completion arrive here through the event loop; the run
// cannot go on sensibly after one, so it ends with the error's line.
class TCheckApplication : public QCoreApplication {
public:
    using QCoreApplication::QCoreApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        try {
            return QCoreApplication::notify(receiver, event);
        } catch (const std::exception& e) {
            Failed(e.what());
        } catch (...) {
            Failed("unknown error");
        }
        return false;
    }
    bool FailedInLoop = false;

private:
    void Failed(const char* what) {
        ErrorLine(what);
        FailedInLoop = true;
        exit(ExitUsage);
    }
};

// SIGINT and SIGTERM: the handler only writes a byte to a pipe; the event loop reads it and
// stops the run there, where stopping is safe.
int SignalPipe[2] = {-1, -1};
volatile sig_atomic_t SignalSeen = 0;

void OnSignal(int) {
    const int saved = errno;
    SignalSeen = 1;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(SignalPipe[1], &byte, 1);
    errno = saved;
}

void InstallSignalHandlers() {
    if (::pipe2(SignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) throw EInOutError(errno);
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGTERM, &sa, nullptr);
    // A parent may start us with these blocked; one that is pending arrives here, handled.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    ::sigprocmask(SIG_UNBLOCK, &stopSignals, nullptr);
}

// The one-line progress bar on a terminal: done/total, percent, rate, elapsed.
class TProgressBar {
public:
    explicit TProgressBar(bool on) : FOn(on) { FClock.start(); }
    void Show(int done, int total, bool force = false) {
        if (!FOn) return;
        const qint64 ms = FClock.elapsed();
        if (!force && ms - FLastShown < 100 && done != total) return;
        FLastShown = ms;
        const int width = 30;
        const int filled = total > 0 ? static_cast<int>(static_cast<long long>(done) * width / total) : width;
        const double percent = total > 0 ? 100.0 * done / total : 100.0;
        const double rate = ms > 0 ? done * 1000.0 / static_cast<double>(ms) : 0.0;
        const long long s = ms / 1000;
        std::string bar(static_cast<size_t>(filled), '#');
        bar.append(static_cast<size_t>(width - filled), '-');
        std::fprintf(stderr, "\r[%s] %d/%d %3.0f%% %.0f/s %lld:%02lld ", bar.c_str(), done, total, percent, rate,
                     s / 60, s % 60);
        std::fflush(stderr);
        FShown = true;
    }
    void End() {
        if (FShown) std::fputc('\n', stderr);
        FShown = false;
    }

private:
    bool FOn;
    bool FShown = false;
    qint64 FLastShown = -1000;
    QElapsedTimer FClock;
};

// Every row's JSON object, one per line.
std::string JsonLines(const TURLRows& rows) {
    std::string out;
    for (int i = 0; i < rows.Count(); ++i) out += JsonLine(*rows.Item(i)) + "\n";
    return out;
}

// Where the results go: standard output ("-" or no -o); a regular file, or a name not yet
// taken, is replaced whole; anything else that is there (a device such as /dev/null, a FIFO,
// /dev/stdout on a pipe) is written into as it is, as any Unix tool does.
class TOutputTarget {
public:
    explicit TOutputTarget(const std::string& output) {
        struct stat st {};
        if (output.empty() || output == "-") {
            FFd = STDOUT_FILENO;
        } else if (::stat(output.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
            FFd = ::open(output.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
            if (FFd < 0) throw EInOutError(errno);
            FOwned = true;
        }
        FFile = FFd >= 0 ? std::make_unique<TResultFile>(FFd) : std::make_unique<TResultFile>(output);
    }
    ~TOutputTarget() {
        if (FOwned) ::close(FFd);
    }
    TOutputTarget(const TOutputTarget&) = delete;
    TOutputTarget& operator=(const TOutputTarget&) = delete;
    TResultFile& File() { return *FFile; }

private:
    int FFd = -1;
    bool FOwned = false;
    std::unique_ptr<TResultFile> FFile;
};

// Writes the results where the options say. Throws what the writers throw.
void WriteResults(const TURLRows& rows, const TCheckOptions& o) {
    std::fflush(stdout);
    TOutputTarget target(o.Output);
    TResultFile& f = target.File();
    switch (o.Format) {
    case TOutputFormat::Report: WriteReport(rows, f); return;
    case TOutputFormat::Bookmarks: WriteBookmarks(rows, f); return;
    case TOutputFormat::WWWC: WriteWWWCList(rows, f); return;
    case TOutputFormat::CSV: WriteCSV(rows, f); return;
    case TOutputFormat::JSONL:
        f.Write(JsonLines(rows));
        f.Close();
        return;
    case TOutputFormat::Human:
        for (int i = 0; i < rows.Count(); ++i)
            if (rows.Item(i)->Result != TCheckResult::OK) f.Write(HumanLine(*rows.Item(i)) + "\n");
        f.Write(SummaryLine(CountResults(rows)) + "\n");
        f.Close();
        return;
    }
}

// A result file goes to a folder that must exist; finding out after an hour of checking would
// be late. Whether it takes the file is the writer's to say (it can write a writable file in
// place in a folder that takes no new files).
void CheckOutputFolder(const std::string& output) {
    if (output == "-") return;
    struct stat st {};
    if (::stat(FolderOf(output).c_str(), &st) != 0) throw EInOutError(errno);
    if (!S_ISDIR(st.st_mode)) throw EInOutError(ENOTDIR);
}

int Run(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    TCheckOptions options;
    try {
        options = ParseCheckOptions(args);
    } catch (const EUsage& e) {
        return UsageError(e);
    }
    if (options.Help) {
        std::fputs(CheckUsageText, stdout);
        return 0;
    }
    if (options.Version) {
        std::printf("%s (Hrefscout) %s\n", Name, HREFSCOUT_VERSION);
        return 0;
    }

    TCheckSettings settings;
    if (!options.SettingsFile.empty()) {
        // The window's reader takes a missing file for an empty one; a settings file named on
        // the command line that is not there is a mistake to report.
        // Nor is a folder, a FIFO (whose open would wait for a writer) or a device.
        struct stat st {};
        if (::stat(options.SettingsFile.c_str(), &st) != 0 || ::access(options.SettingsFile.c_str(), R_OK) != 0) {
            ErrorLine(options.SettingsFile + ": " + std::strerror(errno));
            return ExitUsage;
        }
        if (!S_ISREG(st.st_mode)) {
            ErrorLine(options.SettingsFile + ": " + (S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : NotARegularFileText));
            return ExitUsage;
        }
        try {
            settings = ReadCheckSettings(options.SettingsFile);
        } catch (const std::exception& e) {
            ErrorLine(options.SettingsFile + ": " + e.what());
            return ExitUsage;
        }
    }
    try {
        settings = MergeCheckSettings(settings, options, std::getenv("HREFSCOUT_PROXY_PASSWORD"));
    } catch (const EUsage& e) {
        return UsageError(e);
    }
    if (!options.Output.empty()) {
        try {
            CheckOutputFolder(options.Output);
        } catch (const std::exception& e) {
            ErrorLine(options.Output + ": " + e.what());
            return ExitUsage;
        }
    }

    TCheckApplication app(argc, argv);
    InstallSignalHandlers();

    TURLRows rows;
    std::vector<QString> readerErrors;
    TReaderEvents events;
    events.Stopped = [] { return SignalSeen != 0; };
    events.ErrorBox = [&](const QString& text) { readerErrors.push_back(text); };
    events.HttpsLinks = settings.HttpsLinks;
    try {
        FindURLs(options.Source, rows, events);
    } catch (const std::exception& e) {
        ErrorLine(options.Source + ": " + e.what());
        return ExitUsage;
    }
    // A format fault ends the reading early. The window still offers the rows read before it;
    // a script would take the shorter list for the whole one, so the source counts as unreadable.
    if (!readerErrors.empty()) {
        ErrorLine(options.Source + ": " + readerErrors.front().simplified().toStdString());
        return ExitUsage;
    }

    // A read cut short by a signal gave only some of the rows: written, they would pass for the
    // whole list (and replace the complete file of an earlier run).
    if (SignalSeen != 0) {
        ErrorLine(options.Source + ": interrupted while reading; nothing written");
        return ExitInterrupted;
    }
    bool interrupted = false;
    const bool showProgress = !options.Quiet && ::isatty(STDERR_FILENO);
    TProgressBar bar(showProgress);
    TCheckRun run(rows, [&settings] { return settings; });
    QSocketNotifier signalNotifier(SignalPipe[0], QSocketNotifier::Read);
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, [&] {
        char buffer[16];
        while (::read(SignalPipe[0], buffer, sizeof buffer) > 0) {
        }
        if (interrupted) return;
        interrupted = true;
        if (run.Running())
            run.Stop();  // Aborted follows once the requests in flight are gone
        else
            app.exit(0);
    });
    QObject::connect(&run, &TCheckRun::Progress, [&](int done, int total) { bar.Show(done, total); });
    QObject::connect(&run, &TCheckRun::Done, [&] {
        // After Stop the run may complete every row before the stop tick; wait for Aborted then.
        if (!interrupted) app.exit(0);
    });
    QObject::connect(&run, &TCheckRun::Aborted, [&] { app.exit(0); });

    if (!interrupted && rows.Count() > 0) {
        bar.Show(0, rows.Count(), true);
        run.Start();
        const int code = app.exec();
        bar.End();
        if (code != 0 || app.FailedInLoop) return ExitUsage;
    }
    run.DropClients();

    try {
        WriteResults(rows, options);
    } catch (const std::exception& e) {
        ErrorLine((options.Output.empty() ? std::string("standard output") : options.Output) + ": " + e.what());
        return ExitUsage;
    }
    if (interrupted) return ExitInterrupted;
    const TResultCounts counts = CountResults(rows);
    return counts.Warning + counts.Broken + counts.Unchecked > 0 ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) { return Run(argc, argv); }
