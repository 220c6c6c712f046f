// hrefscout-check: reads a source with the window's readers, checks its links with the window's
// check run and writes the results with the window's writers, under QCoreApplication and with
// no display. Errors are exceptions inside and one line on standard error at this edge.
#include "ChangeNotice.h"
#include "CheckHistory.h"
#include "CheckConfig.h"
#include "CheckOptions.h"
#include "CheckResults.h"
#include "CheckRun.h"
#include "Exception.h"
#include "FetchSource.h"
#include "DesktopNotification.h"
#include "HrefscoutVersion.h"
#include "OutputTarget.h"
#include "PreviousResults.h"
#include "ReplaceFile.h"
#include "RunHistory.h"
#include "SessionBus.h"
#include "UFindURLs.h"
#include "URLRows.h"
#include "USaveList.h"
#include "UURLstat.h"
#include "WindowLanguage.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QSocketNotifier>
#include <QTranslator>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <fcntl.h>
#include <glob.h>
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

// The rows of one source begin at First.
struct TRowSource {
    int First = 0;
    std::string Name;
};

std::string SourceName(const std::string& source) { return source == "-" ? "standard input" : source; }

std::string ReadBytes(const std::string& fileName) {
    std::string text;
    if (FILE* f = std::fopen(fileName.c_str(), "rb")) {
        char buffer[65536];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
        std::fclose(f);
    }
    return text;
}

// Standard input is read once, whole, and handed to the HTML reader as a page.
std::string& StandardInputText() {
    static std::string text = [] {
        std::string bytes;
        char buffer[65536];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, stdin)) > 0;) bytes.append(buffer, n);
        if (std::ferror(stdin)) throw EInOutError(errno);
        return bytes;
    }();
    return text;
}

TSkippedLinks ReadStandardInput(TURLRows& rows, const TReaderEvents& events) {
    const std::string& text = StandardInputText();
    QTemporaryDir dir;
    if (!dir.isValid()) throw EInOutError(EIO, dir.errorString().toStdString());
    const std::string page = dir.path().toStdString() + "/standard-input.html";
    ReplaceFileWith(page, text, 0600);
    return FindURLs(page, rows, events);
}

// Arguments with wildcards that name no file are shell globs to expand here (quoted in a
// script, or a shell that left them as they were). A glob that matches nothing is an error.
std::vector<std::string> ExpandSources(const std::vector<std::string>& args) {
    std::vector<std::string> sources;
    for (const std::string& a : args) {
        struct stat st {};
        if (a == "-" || IsURLSource(a) || a.find_first_of("*?[") == std::string::npos || ::stat(a.c_str(), &st) == 0) {
            sources.push_back(a);
            continue;
        }
        glob_t g{};
        const int rc = ::glob(a.c_str(), 0, nullptr, &g);
        if (rc == 0)
            for (size_t i = 0; i < g.gl_pathc; ++i) sources.push_back(g.gl_pathv[i]);
        ::globfree(&g);
        if (rc == GLOB_NOMATCH) throw EInOutError(ENOENT, a + ": no file matches");
        if (rc != 0) throw EInOutError(EIO, a + ": " + std::strerror(errno));
    }
    return sources;
}

std::vector<QRegularExpression> Patterns(const std::vector<std::string>& texts, const char* option) {
    std::vector<QRegularExpression> patterns;
    for (const std::string& text : texts) {
        QRegularExpression re(QString::fromStdString(text));
        if (!re.isValid())
            throw EUsage(std::string(option) + ": '" + text + "' is no regular expression (" +
                         re.errorString().toStdString() + ")");
        re.optimize();
        patterns.push_back(std::move(re));
    }
    return patterns;
}

bool Wanted(const QString& url, const std::vector<QRegularExpression>& excludes,
            const std::vector<QRegularExpression>& includes) {
    bool included = includes.empty();
    for (const QRegularExpression& re : includes)
        if (re.match(url).hasMatch()) {
            included = true;
            break;
        }
    if (!included) return false;
    for (const QRegularExpression& re : excludes)
        if (re.match(url).hasMatch()) return false;
    return true;
}

// What the readers and the filters left out, and why, for the lines on standard error: "4
// relative links skipped: no base URL; 8 https links skipped: use --https". Empty when nothing
// was left out.
std::string SkippedText(const TSkippedLinks& skipped, int excluded, bool baseURLGiven) {
    std::vector<std::string> parts;
    auto links = [](int n) { return std::to_string(n) + (n == 1 ? " link" : " links"); };
    if (skipped.Relative > 0) {
        const int n = skipped.Relative;
        parts.push_back(std::to_string(n) + (n == 1 ? " relative link" : " relative links") + " skipped" +
                        (baseURLGiven ? "" : ": no base URL (use --base-url)"));
    }
    if (skipped.Https > 0) {
        const int n = skipped.Https;
        parts.push_back(std::to_string(n) + (n == 1 ? " https link" : " https links") + " skipped: use --https");
    }
    int other = 0;
    std::string schemes;
    for (const auto& [scheme, count] : skipped.Schemes) {
        other += count;
        schemes += (schemes.empty() ? "" : ", ") + scheme + " " + std::to_string(count);
    }
    if (other > 0) parts.push_back(links(other) + " of other schemes skipped (" + schemes + ")");
    if (excluded > 0) parts.push_back(links(excluded) + " skipped by --exclude/--include");
    std::string text;
    for (const std::string& part : parts) text += (text.empty() ? "" : "; ") + part;
    return text;
}

std::string NothingToCheckLine(const std::string& skippedText, bool httpsLinks) {
    const std::string line = "nothing to check: ";
    if (!skippedText.empty()) return line + skippedText;
    return line + (httpsLinks ? "no http:// or https:// link found" : "no http:// link found (https links are checked only with --https)");
}

// Today's results: a redirect that never ends in an answer and an answer of 500 or above are
// broken; --accept turns the codes it names OK (and, under today's rules, others it does not
// name broken). Under --classic only --accept changes anything. The result of a completed row
// under those rules.
TCheckResult ResultUnderRules(const TURLstat& r, const std::vector<TCodeRange>& accept, bool todays) {
    if (r.Result == TCheckResult::Unchecked || r.Result == TCheckResult::Checking) return r.Result;
    const bool answered = r.Failure == TFailureKind::None;
    if (answered && !accept.empty() && Accepted(accept, r.StatusCode)) return TCheckResult::OK;
    if (todays) {
        if (r.Failure == TFailureKind::TooManyRedirects || (answered && r.StatusCode >= 500)) return TCheckResult::Broken;
        if (answered && !accept.empty() && r.Result == TCheckResult::OK) return TCheckResult::Broken;
    }
    return r.Result;
}

void ApplyResultRules(TURLRows& rows, const std::vector<TCodeRange>& accept, bool todays) {
    for (int i = 0; i < rows.Count(); ++i) {
        TURLstat& r = *rows.Item(i);
        const TCheckResult result = ResultUnderRules(r, accept, todays);
        if (result != r.Result) r.SetResult(result);
    }
}

std::vector<TSourcedRow> SourcedRows(const TURLRows& rows, const std::vector<TRowSource>& sources,
                                     const std::vector<std::string>& texts) {
    std::vector<TSourcedRow> out(static_cast<size_t>(rows.Count()));
    for (size_t k = 0; k < sources.size(); ++k) {
        const int first = sources[k].First;
        const int end = k + 1 < sources.size() ? sources[k + 1].First : rows.Count();
        std::vector<std::string_view> urls;
        for (int i = first; i < end; ++i) {
            out[static_cast<size_t>(i)] = {rows.Item(i), sources[k].Name, 0};
            urls.push_back(rows.Item(i)->URL);
        }
        if (k < texts.size()) {
            const std::vector<int> lines = LinesOfURLs(texts[k], urls);
            for (int i = first; i < end; ++i) out[static_cast<size_t>(i)].Line = lines[static_cast<size_t>(i - first)];
        }
    }
    return out;
}

// Writes the results where the options say. Throws what the writers throw.
void WriteResults(const TURLRows& rows, const std::vector<TSourcedRow>& sourced, const TCheckOptions& o,
                  const std::string& summary, const TJsonFields& fields) {
    std::fflush(stdout);
    TOutputTarget target(o.Output);
    TResultFile& f = target.File();
    switch (o.Format) {
    case TOutputFormat::Report: WriteResultFile(rows, f, TResultFormat::Report); return;
    case TOutputFormat::Bookmarks: WriteResultFile(rows, f, TResultFormat::Bookmarks); return;
    case TOutputFormat::WWWC: WriteResultFile(rows, f, TResultFormat::ItemList); return;
    case TOutputFormat::CSV: WriteResultFile(rows, f, TResultFormat::CSV); return;
    case TOutputFormat::JSONL:
        for (const TSourcedRow& row : sourced)
            f.Write(JsonLine(*row.Record, row.Source, fields, row.BrokenSince) + "\n");
        f.Close();
        return;
    case TOutputFormat::JSON:
        f.Write(JsonDocument(sourced, CountResults(rows), fields));
        f.Close();
        return;
    case TOutputFormat::JUnit:
        f.Write(JUnitReport(sourced, CountResults(rows)));
        f.Close();
        return;
    case TOutputFormat::GitHub:
        f.Write(GitHubAnnotations(sourced, CountResults(rows)));
        f.Close();
        return;
    case TOutputFormat::Markdown:
        f.Write(MarkdownReport(sourced, CountResults(rows)));
        f.Close();
        return;
    case TOutputFormat::Human:
        for (const TSourcedRow& row : sourced)
            if (row.Record->Result != TCheckResult::OK)
                f.Write(HumanLine(*row.Record, row.BrokenSince, std::time(nullptr)) + "\n");
        f.Write(summary + "\n");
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

// The notification speaks the desktop's language as the window does.
void InstallNoticeTranslation(QTranslator& translator) {
    if (WindowLanguageFor(QLocale::system()) == TWindowLanguage::English && translator.load(QStringLiteral(":/i18n/hrefscout_en.qm")))
        QCoreApplication::installTranslator(&translator);
}

// The name a notification gives the list: the file name of a single source, the URL of a single
// URL source; none for several sources or standard input.
QString NoticeListName(const std::vector<std::string>& sources) {
    if (sources.size() != 1 || sources.front() == "-") return QString();
    const QString source = QString::fromStdString(sources.front());
    return IsURLSource(sources.front()) ? source : QFileInfo(source).fileName();
}

// --notify: one desktop notification of what changed and broke, when anything did. It changes
// neither the files written nor the exit status: what goes wrong is one line on standard error.
void NotifyOfRun(const TChangeNotice& notice, const QString& listName) {
    if (notice.Empty()) return;
    if (!SessionBusExists()) {
        ErrorLine("--notify: no session bus; nothing sent");
        return;
    }
    TDesktopNotification notification(QStringLiteral("Hrefscout"), QStringLiteral(HREFSCOUT_APP_ID));
    if (!notification.Show(ChangeNoticeSummary(notice, listName), ChangeNoticeBody(notice), QString()))
        ErrorLine("--notify: " + notification.Error().toStdString() + "; nothing sent");
}

int Run(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    TCheckOptions options;
    try {
        options = ParseCheckOptions(ArgumentsWithConfig(args));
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

    // Today's defaults, unless the window's behaviour is asked for.
    const bool todays = !options.Classic && options.SettingsFile.empty();
    TCheckSettings settings = todays ? TodaysCheckSettings() : TCheckSettings();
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
    // Only the browser reading resolves links; the window's scanner would drop them all.
    if (options.BaseURL && !settings.BrowserHTML)
        return UsageError(EUsage("--base-url needs pages read as a browser reads them: add --browser-html"));
    if (!options.Output.empty()) {
        try {
            CheckOutputFolder(options.Output);
        } catch (const std::exception& e) {
            ErrorLine(options.Output + ": " + e.what());
            return ExitUsage;
        }
    }

    std::vector<QRegularExpression> excludes, includes;
    try {
        excludes = Patterns(options.Exclude, "--exclude");
        includes = Patterns(options.Include, "--include");
    } catch (const EUsage& e) {
        return UsageError(e);
    }

    std::vector<std::string> sources;
    try {
        sources = ExpandSources(options.Sources);
    } catch (const std::exception& e) {
        ErrorLine(e.what());
        return ExitUsage;
    }

    TCheckApplication app(argc, argv);
    InstallSignalHandlers();

    TURLRows rows;
    std::vector<TRowSource> rowSources;  // where each source's rows begin
    std::vector<std::string> sourceTexts;  // for the line of each link (github format)
    int excluded = 0;
    TSkippedLinks skipped;
    for (const std::string& source : sources) {
        std::vector<QString> readerErrors;
        TReaderEvents events;
        events.Stopped = [] { return SignalSeen != 0; };
        events.ErrorBox = [&](const QString& text) { readerErrors.push_back(text); };
        events.HttpsLinks = settings.HttpsLinks;
        events.BrowserHTML = settings.BrowserHTML;
        events.BaseURL = options.BaseURL.value_or("");
        const int first = rows.Count();
        std::string fetchedText;  // of a page fetched from the web
        try {
            if (source == "-") {
                skipped += ReadStandardInput(rows, events);
            } else if (IsURLSource(source)) {
                TFetchedSource page = FetchSource(source, settings, [] { return SignalSeen != 0; });
                // Its links are read against the page's own URL, after redirects.
                events.BaseURL = page.FinalURL;
                events.Charset = page.Charset;
                fetchedText = std::move(page.Bytes);
                skipped += FindURLsInText(fetchedText, page.FinalURL, rows, events);
            } else {
                skipped += FindURLs(source, rows, events);
            }
        } catch (const std::exception& e) {
            if (app.FailedInLoop) return ExitUsage;  // its line is out
            if (SignalSeen != 0) {
                ErrorLine(SourceName(source) + ": interrupted while reading; nothing written");
                return ExitInterrupted;
            }
            ErrorLine(SourceName(source) + ": " + e.what());
            return ExitUsage;
        }
        // A format fault ends the reading early. The window still offers the rows read before
        // it; a script would take the shorter list for the whole one, so the source counts as
        // unreadable.
        if (!readerErrors.empty()) {
            ErrorLine(SourceName(source) + ": " + readerErrors.front().simplified().toStdString());
            return ExitUsage;
        }
        // A read cut short by a signal gave only some of the rows: written, they would pass for
        // the whole list (and replace the complete file of an earlier run).
        if (SignalSeen != 0) {
            ErrorLine(SourceName(source) + ": interrupted while reading; nothing written");
            return ExitInterrupted;
        }
        if (!excludes.empty() || !includes.empty()) {
            const int before = rows.Count();
            rows.RemoveIf([&](const TURLstat& r) {
                return r.Index() >= first && !Wanted(QString::fromUtf8(r.URL.data(), static_cast<qsizetype>(r.URL.size())),
                                                     excludes, includes);
            });
            excluded += before - rows.Count();
        }
        rowSources.push_back({first, SourceName(source)});
        if (options.Format == TOutputFormat::GitHub || options.Format == TOutputFormat::Markdown)
            sourceTexts.push_back(source == "-"           ? StandardInputText()
                                  : IsURLSource(source) ? std::move(fetchedText)
                                                        : ReadBytes(source));
    }
    const std::string skippedText = SkippedText(skipped, excluded, options.BaseURL.has_value());
    if (rows.Count() == 0) {
        ErrorLine(NothingToCheckLine(skippedText, settings.HttpsLinks));
        return ExitUsage;
    }

    if (!options.PreviousFile.empty()) {
        TPreviousResults previous;
        try {
            TReaderEvents events;
            events.Stopped = [] { return SignalSeen != 0; };
            events.HttpsLinks = true;
            events.BrowserHTML = settings.BrowserHTML;
            ReadPreviousResults(options.PreviousFile, events, previous);
        } catch (const std::exception& e) {
            if (app.FailedInLoop) return ExitUsage;
            ErrorLine(options.PreviousFile + ": " + e.what());
            return ExitUsage;
        }
        if (SignalSeen != 0) {
            ErrorLine(options.PreviousFile + ": interrupted while reading; nothing written");
            return ExitInterrupted;
        }
        if (previous.Found)
            TakePreviousValues(rows, previous.Rows);
        else if (!options.Quiet)
            ErrorLine(options.PreviousFile + ": not there yet; nothing to compare with");
    }

    const std::string historyFile = HistoryFileOf(options, settings, TCheckHistory::DefaultPath());
    bool interrupted = false;
    const bool showProgress = !options.Quiet && ::isatty(STDERR_FILENO);
    TProgressBar bar(showProgress);
    TCheckRun run(rows, [&settings] { return settings; });
    // The check history: one transaction for the run, written on a thread of its own. One that
    // cannot be had (locked by another program, a folder that cannot be made) is said once; the
    // check goes on without it. The checks made are kept, also those of a run cut short by a
    // signal (the run's end commits them).
    TRunHistory history(run, [&historyFile] { return historyFile; });
    history.OnError = [](const std::string& message) { ErrorLine(message); };
    // Only the default history is moved aside when damaged: a file named is the user's.
    history.MoveDamagedAside = !options.HistoryFile;
    try {
        history.RunStarting();
    } catch (const EHistoryDamaged& e) {
        ErrorLine(e.what());
        return ExitUsage;
    }
    // How many checks of each URL this run adds to the history: the one before them is the
    // check of the run before.
    std::unordered_map<std::string, int> checksThisRun;
    // What each row knew before the run (rows keep their places while it runs): a change counts
    // for the notification only in a value known before.
    std::vector<TRowBefore> rowsBefore;
    if (options.Notify) {
        rowsBefore.reserve(static_cast<size_t>(rows.Count()));
        for (int i = 0; i < rows.Count(); ++i) rowsBefore.push_back(RowBeforeRun(*rows.Item(i)));
    }
    run.OnRowChecked = [&](const TURLstat& record, const std::string* text) {
        if (!history.Keeping()) return;
        if (options.Notify) ++checksThisRun[record.URL];
        // The history keeps the result the run reports, as --since-broken reads it back.
        THistoryCheck check = HistoryCheckOf(record, static_cast<int64_t>(std::time(nullptr)));
        if (todays || !options.Accept.empty()) check.Result = ResultName(ResultUnderRules(record, options.Accept, todays));
        history.Keep(record.URL, std::move(check), text);
    };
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
    if (todays || !options.Accept.empty()) ApplyResultRules(rows, options.Accept, todays);

    // What the history says of the rows broken now, read once: since when (--since-broken), and
    // whether the check before this run's was broken too (--notify).
    const bool historyKept = history.RunKept();
    std::unordered_map<const TURLstat*, int64_t> brokenSince;
    std::unordered_map<const TURLstat*, bool> brokenBefore;
    if (historyKept && (options.SinceBroken || (options.Notify && !interrupted))) {
        try {
            history.Read([&](const TCheckHistory* h) {
                if (!h) return;
                for (int i = 0; i < rows.Count(); ++i) {
                    const TURLstat* row = rows.Item(i);
                    if (options.SinceBroken && row->Result == TCheckResult::Broken)
                        brokenSince[row] = h->BrokenSince(row->URL).value_or(0);
                    // Only a link broken now can have broken.
                    if (!options.Notify || row->Result != TCheckResult::Broken) continue;
                    const auto it = checksThisRun.find(row->URL);
                    const size_t thisRun = it == checksThisRun.end() ? 0 : static_cast<size_t>(it->second);
                    const std::vector<THistoryCheck> checks = h->Checks(row->URL);
                    if (checks.size() <= thisRun) continue;
                    // Earlier runs kept the window's result; today's rules also break these.
                    const THistoryCheck& c = checks[thisRun];
                    brokenBefore[row] = c.Result == "broken" || (todays && (c.StatusCode >= 500 ||
                                                                           c.Error == FailureName(TFailureKind::TooManyRedirects)));
                }
            });
        } catch (const std::exception& e) {
            ErrorLine(e.what());
        }
    }

    std::vector<TSourcedRow> sourced = SourcedRows(rows, rowSources, sourceTexts);
    if (options.SinceBroken && historyKept) {
        for (TSourcedRow& row : sourced) {
            const auto it = brokenSince.find(row.Record);
            if (it != brokenSince.end()) row.BrokenSince = it->second;
        }
    }
    TJsonFields fields;
    fields.Content = settings.ContentChange;
    fields.SinceBroken = options.SinceBroken;
    const TResultCounts counts = CountResults(rows);
    // One line still, with what was left out after the counts.
    const std::string summary = SummaryLine(counts) + (skippedText.empty() ? "" : "; " + skippedText);
    try {
        WriteResults(rows, sourced, options, summary, fields);
    } catch (const std::exception& e) {
        ErrorLine((options.Output.empty() ? std::string("standard output") : options.Output) + ": " + e.what());
        return ExitUsage;
    }
    // The summary for a log, unless the output already ends with it on the same stream.
    if (!options.Quiet && !(options.Format == TOutputFormat::Human && OwnStreamOf(options.Output) == STDOUT_FILENO))
        std::fprintf(stderr, "%s\n", summary.c_str());
    // A run stopped by a signal is left as it is: whoever stopped it is waiting for the end.
    if (options.Notify && !interrupted) {
        // A link broke when the history's check before this run's was not broken; without a
        // history every broken link counts.
        auto wasBroken = [&](const TURLstat& row) {
            const auto it = brokenBefore.find(&row);
            return it != brokenBefore.end() && it->second;
        };
        const TBeforeRun before = [&](const TURLstat& row) {
            TRowBefore b = rowsBefore.at(static_cast<size_t>(row.Index()));
            b.Broken = wasBroken(row);
            return b;
        };
        QTranslator translator;
        InstallNoticeTranslation(translator);
        NotifyOfRun(ChangeNoticeSince(rows, before), NoticeListName(sources));
    }
    if (interrupted) return ExitInterrupted;
    return counts.Warning + counts.Broken + counts.Unchecked > 0 ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) { return Run(argc, argv); }
