// hrefscout-check: reads a source with the window's readers, checks its links with the window's
// check run and writes the results with the window's writers, under QCoreApplication and with
// no display. Errors are exceptions inside and one line on standard error at this edge.
#include "BrowserBookmarks.h"
#include "ChangeNotice.h"
#include "CheckConfig.h"
#include "CheckHistory.h"
#include "CheckOptions.h"
#include "CheckResults.h"
#include "CheckRun.h"
#include "CheckSources.h"
#include "CheckSettings.h"
#include "DesktopNotification.h"
#include "Exception.h"
#include "FetchSource.h"
#include "HrefscoutVersion.h"
#include "HttpCli.h"
#include "LocalChecks.h"
#include "OutputTarget.h"
#include "ReplaceFile.h"
#include "ResultFormats.h"
#include "RunHistory.h"
#include "SessionBus.h"
#include "SiteCrawl.h"
#include "TerminalProgress.h"
#include "URLRows.h"
#include "USaveList.h"
#include "UURLstat.h"
#include "UnixTime.h"
#include "WindowLanguage.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLocale>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>
#include <QSocketNotifier>
#include <QTranslator>

#include <algorithm>
#include <any>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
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

// The end of the program before its work is done: the line to write (none when it is out
// already) and the exit status.
class EExit : public Exception {
public:
    explicit EExit(int code, const std::string& line = {}) : Exception(line), Code(code) {}
    int Code;
};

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

// Everything the run is made of before it reads a source: the options, the settings, the rules
// of the verdict, the link filter, the sources with their globs expanded, the history file.
struct TPlan {
    TCheckOptions Options;
    bool Todays = false;  // today's defaults, not the window's behaviour
    TCheckSettings Settings;
    TVerdictRules Rules;
    TLinkFilter Filter;
    std::vector<QRegularExpression> Scope;  // --scope
    std::vector<std::string> Sources;
    std::string HistoryFile;  // empty: none
    std::string RootDir;      // --root-dir made absolute; empty: none
};

// The window's reader takes a missing file for an empty one; a settings file named on the
// command line that is not there is a mistake to report. Nor is a folder, a FIFO (whose open
// would wait for a writer) or a device.
TCheckSettings ReadSettingsFile(const std::string& fileName) {
    struct stat st {};
    if (::stat(fileName.c_str(), &st) != 0 || ::access(fileName.c_str(), R_OK) != 0)
        throw EExit(ExitUsage, fileName + ": " + std::strerror(errno));
    if (!S_ISREG(st.st_mode))
        throw EExit(ExitUsage, fileName + ": " + (S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : NotARegularFileText));
    try {
        return ReadCheckSettings(fileName);
    } catch (const std::exception& e) {
        throw EExit(ExitUsage, fileName + ": " + e.what());
    }
}

// A result file goes to a folder that must exist; finding out after an hour of checking would
// be late. Whether it takes the file is the writer's to say (it can write a writable file in
// place in a folder that takes no new files).
// A folder the run needs: one that is not there, or is no folder, ends the program before any
// work; said as "label: why".
void RequireFolder(const std::string& folder, const std::string& label) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) throw EExit(ExitUsage, label + ": " + std::strerror(errno));
    if (!S_ISDIR(st.st_mode)) throw EExit(ExitUsage, label + ": " + std::strerror(ENOTDIR));
}

void CheckOutputFolder(const std::string& output) {
    if (output.empty() || output == "-") return;
    RequireFolder(FolderOf(output), output);
}

// The settings step: today's defaults unless the window's behaviour is asked for (--classic, or
// a settings file), the command line over them, and what the command line asks checked before
// any work. Throws EUsage and EExit.
TPlan PlanOf(const TCheckOptions& o) {
    TPlan plan;
    plan.Options = o;
    plan.Todays = !o.Classic && o.SettingsFile.empty();
    const TCheckSettings base = !o.SettingsFile.empty() ? ReadSettingsFile(o.SettingsFile)
                                : plan.Todays           ? TodaysCheckSettings()
                                                        : TCheckSettings();
    plan.Settings = MergeCheckSettings(base, o, std::getenv("HREFSCOUT_PROXY_PASSWORD"));
    // Only the browser reading resolves links against a base URL; the window's scanner would
    // drop them all. A local site's links both readers read.
    if (o.BaseURL && o.RootDir.empty() && !plan.Settings.BrowserHTML)
        throw EUsage("--base-url needs pages read as a browser reads them: add --browser-html");
    plan.Rules = {plan.Todays, o.Accept};
    CheckOutputFolder(o.Output);
    plan.Filter = LinkFilterOf(o.Exclude, o.Include);
    plan.Scope = ScopePatternsOf(o.Scope);
    try {
        plan.Sources = ExpandSources(o.Sources);
    } catch (const std::exception& e) {
        throw EExit(ExitUsage, e.what());
    }
    plan.HistoryFile = HistoryFileOf(o, plan.Settings, TCheckHistory::DefaultPath());
    if (!o.RootDir.empty()) {
        RequireFolder(o.RootDir, "--root-dir " + o.RootDir);
        plan.RootDir = std::filesystem::absolute(o.RootDir).lexically_normal().string();
    }
    return plan;
}

// How the sources are read: the settings, the base URL and the local site.
TSourceReading ReadingOf(const TPlan& plan) {
    const TCheckOptions& o = plan.Options;
    TSourceReading how;
    how.Settings = &plan.Settings;
    how.BaseURL = o.BaseURL.value_or("");
    how.Type = o.SourceType;
    how.RootDir = plan.RootDir;
    // The window skips the relative links of a file; --classic keeps that unless a root is given.
    how.LocalSites = plan.Todays;
    how.Filter = plan.Filter;
    how.KeepTexts = o.Format == TResultFormat::GitHub || o.Format == TResultFormat::Markdown || o.Dump;
    how.KeepTrees = o.Format == TResultFormat::BookmarksTree;
    how.RootNames = CheckRootNames();
    how.Stopped = [] { return SignalSeen != 0; };
    how.Recursive = o.Recursive;
    return how;
}

// --insecure and --cacert: every client of the run (and the fetch of a URL source) takes the
// application's TLS configuration. Throws EExit for a FILE without a certificate.
void ApplyCertificateOptions(const TCheckOptions& o) {
    if (!o.Insecure && o.CaCertFile.empty()) return;
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    if (!o.CaCertFile.empty()) {
        const QList<QSslCertificate> certificates = QSslCertificate::fromPath(QString::fromStdString(o.CaCertFile));
        if (certificates.isEmpty()) throw EExit(ExitUsage, "--cacert " + o.CaCertFile + ": no PEM certificate in the file");
        conf.addCaCertificates(certificates);
    }
    if (o.Insecure) {
        conf.setPeerVerifyMode(QSslSocket::VerifyNone);
        ErrorLine("--insecure: the certificates of https:// servers are not checked");
    }
    QSslConfiguration::setDefaultConfiguration(conf);
}

// The read step: the sources, then the earlier results of --previous. Nothing to check, an
// unreadable source and a signal while reading end the program.
TReadSources ReadStep(const TCheckApplication& app, const TPlan& plan, TURLRows& rows) {
    const TCheckOptions& o = plan.Options;
    const TSourceReading how = ReadingOf(plan);
    try {
        TReadSources read = ReadSources(plan.Sources, how, rows);
        if (rows.Count() == 0)
            throw EExit(ExitUsage, NothingToCheckLine(SkippedText(read.Skipped, read.Excluded, o.BaseURL.has_value()),
                                                      plan.Settings.HttpsLinks));
        if (!o.PreviousFile.empty() && !ReadPrevious(o.PreviousFile, how, rows) && !o.Quiet)
            ErrorLine(o.PreviousFile + ": not there yet; nothing to compare with");
        return read;
    } catch (const ESourceError& e) {
        if (app.FailedInLoop) throw EExit(ExitUsage);  // its line is out
        throw EExit(e.Interrupted ? ExitInterrupted : ExitUsage, e.what());
    }
}

// A robots.txt larger than this is no robots.txt to follow.
constexpr int64_t MaxRobotsBytes = 512 * 1024;
// The longest Crawl-delay a run keeps to.
constexpr double MaxCrawlDelaySeconds = 10;

// The product token robots.txt groups are named by: the user agent up to its version.
std::string ProductToken(const TCheckSettings& s) {
    const std::string agent = s.UserAgent.empty() ? std::string(AgentText) : s.UserAgent;
    return agent.substr(0, agent.find_first_of("/ "));
}

// The crawl of a run with --recursive: its scope (the folder of each start page, and --scope),
// the robots.txt of each start page's origin, and the rows of the sources, each URL once.
std::unique_ptr<TSiteCrawl> CrawlStep(const TPlan& plan, TURLRows& rows, const TReadSources& read) {
    const TCheckOptions& o = plan.Options;
    TCrawlBounds bounds;
    bounds.MaxDepth = o.MaxDepth;
    bounds.MaxPages = o.MaxPages;
    bounds.HttpsLinks = plan.Settings.HttpsLinks;
    bounds.KeepQuery = plan.Settings.KeepQuery;
    bounds.Fragments = o.CheckFragments;
    auto crawl = std::make_unique<TSiteCrawl>(rows, bounds);
    for (const QRegularExpression& re : plan.Scope) crawl->AddScopePattern(re);
    if (!plan.Filter.Empty())
        crawl->Wanted = [&filter = plan.Filter](const std::string& url) {
            return filter.Wanted(QString::fromUtf8(url.data(), static_cast<qsizetype>(url.size())));
        };
    std::unordered_set<const TURLstat*> starts(read.StartPages.begin(), read.StartPages.end());
    std::vector<std::string> origins;
    for (const TURLstat* page : read.StartPages) {
        crawl->AddScopeOf(page->URL);
        const std::string origin = OriginOf(page->URL);
        if (std::find(origins.begin(), origins.end(), origin) == origins.end()) origins.push_back(origin);
    }
    if (!o.IgnoreRobots)
        for (const std::string& origin : origins) {
            // No robots.txt, or none to be had, allows everything.
            try {
                const TFetchedSource robots =
                    FetchSource(origin + "/robots.txt", plan.Settings, [] { return SignalSeen != 0; }, MaxRobotsBytes);
                crawl->SetRobots(origin, TRobotsTxt(robots.Bytes, ProductToken(plan.Settings)));
            } catch (const EFetchFailed&) {
                crawl->SetRobots(origin, TRobotsTxt());
            }
        }
    std::vector<bool> startFlags(static_cast<size_t>(rows.Count()));
    for (int i = 0; i < rows.Count(); ++i) startFlags[static_cast<size_t>(i)] = starts.count(rows.Item(i)) != 0;
    crawl->TakeSourceRows(SourcedRows(rows, read), startFlags);
    return crawl;
}

// What the history says of the rows broken after the run.
struct THistoryFacts {
    std::unordered_map<const TURLstat*, int64_t> BrokenSince;  // --since-broken
    std::unordered_map<const TURLstat*, bool> BrokenBefore;    // --notify: the check before this run's
};

// The check step and the history step: the run over the rows, with its progress bar, the check
// history it keeps and the signals that stop it; then what the history says.
class TCheckStep {
public:
    TCheckStep(TCheckApplication& app, const TPlan& plan, TURLRows& rows, TSiteCrawl* crawl);
    // Runs the event loop until the run ends or a signal stopped it. Throws EExit when the loop
    // ended with an error (its line is out).
    void Check();
    // With --check-fragments: the fragments of links into pages on the web, after the run.
    void CheckPageFragments();
    bool Interrupted() const { return FInterrupted; }
    // What a row knew before the run (with --notify); a row the run added (a crawl's) knew nothing.
    TRowBefore RowBefore(const TURLstat& row) const {
        const auto found = FRowsBefore.find(&row);
        return found != FRowsBefore.end() ? found->second : TRowBefore{false, 0};
    }
    // Read once after the run: since when each broken row is broken (--since-broken), and
    // whether the check before this run's was broken too (--notify).
    THistoryFacts HistoryFacts();

private:
    // --cache: the rows whose newest check in the history is OK by the run's rules and younger
    // than --max-cache-age take that check and are not asked again. Returns the rows to ask.
    std::vector<int> RowsToAsk();
    void RowChecked(const TURLstat& record, const std::string* text);
    void FetchRobots(const std::string& origin);
    void SignalArrived();

    TCheckApplication& FApp;
    const TPlan& FPlan;
    TURLRows& FRows;
    TSiteCrawl* FCrawl;  // with --recursive
    bool FInterrupted = false;
    TTerminalProgress FProgress;
    TLocalChecks FLocal;
    TCheckRun FRun;
    TRunHistory FHistory;
    // How many checks of each URL this run adds to the history: the one before them is the
    // check of the run before.
    std::unordered_map<std::string, int> FChecksThisRun;
    // Rows keep their places while the run goes: a change counts for the notification only in a
    // value known before.
    std::unordered_map<const TURLstat*, TRowBefore> FRowsBefore;
    QSocketNotifier FSignals;
};

TCheckStep::TCheckStep(TCheckApplication& app, const TPlan& plan, TURLRows& rows, TSiteCrawl* crawl)
    : FApp(app), FPlan(plan), FRows(rows), FCrawl(crawl), FProgress(!plan.Options.Quiet && ::isatty(STDERR_FILENO)),
      FLocal(LocalSiteOf(ReadingOf(plan)), plan.Options.CheckFragments), FRun(rows, [&plan] { return plan.Settings; }),
      FHistory(FRun, [&plan] { return plan.HistoryFile; }),
      FSignals(SignalPipe[0], QSocketNotifier::Read) {
    FHistory.OnError = [](const std::string& message) { ErrorLine(message); };
    // Only the default history is moved aside when damaged: a file named is the user's.
    FHistory.MoveDamagedAside = !plan.Options.HistoryFile;
    if (plan.Options.Notify) {
        FRowsBefore.reserve(static_cast<size_t>(rows.Count()));
        for (int i = 0; i < rows.Count(); ++i) FRowsBefore.emplace(rows.Item(i), RowBeforeRun(*rows.Item(i)));
    }
    FRun.OnRowChecked = [this](const TURLstat& record, const std::string* text) { RowChecked(record, text); };
    if (FCrawl) {
        FRun.ReadsPage = [this](int index) { return FCrawl->ReadsPage(index); };
        if (!plan.Options.IgnoreRobots) FCrawl->FetchRobots = [this](const std::string& origin) { FetchRobots(origin); };
        FRun.ParsePage = [https = plan.Settings.HttpsLinks](const std::string& body, const std::string& finalURL,
                                                            const std::string& contentType) {
            return std::any(TSiteCrawl::LinksOfPage(body, finalURL, CharsetOfContentType(contentType), https));
        };
        // A site's Crawl-delay spaces every request to it, up to MaxCrawlDelaySeconds.
        FRun.HostDelayMs = [this](const std::string& url) -> int64_t {
            const TRobotsTxt* robots = FCrawl->RobotsOf(OriginOf(url));
            return robots ? static_cast<int64_t>(robots->CrawlDelay(MaxCrawlDelaySeconds) * 1000.0) : 0;
        };
        FRun.OnPageRead = [this](int index, const THttpCli& client, const std::string&, std::any& parsed) {
            if (auto* page = std::any_cast<TSiteCrawl::TPageLinks>(&parsed))
                FRun.Append(FCrawl->PageRead(index, std::move(*page), client.FinalURL()));
        };
    }
    // Local files are checked on disk, in the run's order, with no request.
    FRun.CheckAside = [this](TURLstat& record) { return FLocal.CheckRow(record); };
    QObject::connect(&FSignals, &QSocketNotifier::activated, [this] { SignalArrived(); });
    QObject::connect(&FRun, &TCheckRun::Progress, [this](int done, int total) {
        if (FCrawl) FProgress.Pages(FCrawl->PagesRead(), FCrawl->PagesQueued());
        FProgress.Show(done, total);
    });
    QObject::connect(&FRun, &TCheckRun::Done, [this] {
        // After Stop the run may complete every row before the stop tick; wait for Aborted then.
        if (!FInterrupted) FApp.exit(0);
    });
    QObject::connect(&FRun, &TCheckRun::Aborted, [this] { FApp.exit(0); });
}

// The robots.txt of an origin a --scope pattern brought in, fetched beside the run; its pages
// wait for it. None (a failure, an answer outside 2xx, a body cut short) allows everything.
void TCheckStep::FetchRobots(const std::string& origin) {
    auto* client = new THttpCli(&FRun);
    ApplyRequestSettings(FPlan.Settings, *client);
    auto body = std::make_shared<TStringBodySink>();
    client->Method = THttpCli::TMethod::Get;
    client->BodySink = body.get();
    client->MaxBodyBytes = MaxRobotsBytes;
    client->URL = origin + "/robots.txt";
    client->OnRequestDone = [this, origin, body](THttpCli* c) {
        const bool there = c->Failure() == TFailureKind::None && c->StatusCode() >= 200 && c->StatusCode() <= 299 &&
                           c->BodyEnd() == THttpCli::TBodyEnd::Complete;
        FCrawl->SetRobots(origin, there ? TRobotsTxt(body->Bytes, ProductToken(FPlan.Settings)) : TRobotsTxt());
        c->deleteLater();
    };
    client->RequestAsync();
}

void TCheckStep::RowChecked(const TURLstat& record, const std::string* text) {
    // A link left alone was not checked: the history keeps nothing of it.
    if (!FHistory.Keeping() || record.Failure == TFailureKind::ExcludedAddress) return;
    if (FPlan.Options.Notify) ++FChecksThisRun[record.URL];
    // The history keeps the result the run reports, as --since-broken reads it back.
    THistoryCheck check = HistoryCheckOf(record, static_cast<int64_t>(std::time(nullptr)));
    if (FPlan.Rules.Apply()) check.Result = ResultName(Verdict(record, FPlan.Rules));
    FHistory.Keep(record.URL, std::move(check), text);
}

void TCheckStep::SignalArrived() {
    char buffer[16];
    while (::read(SignalPipe[0], buffer, sizeof buffer) > 0) {
    }
    if (FInterrupted) return;
    FInterrupted = true;
    if (FRun.Running())
        FRun.Stop();  // Aborted follows once the requests in flight are gone
    else
        FApp.exit(0);
}

std::vector<int> TCheckStep::RowsToAsk() {
    std::vector<int> ask;
    ask.reserve(static_cast<size_t>(FRows.Count()));
    if (!FPlan.Options.Cache) {
        for (int i = 0; i < FRows.Count(); ++i) ask.push_back(i);
        return ask;
    }
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    std::vector<bool> cached(static_cast<size_t>(FRows.Count()), false);
    try {
        FHistory.Read([&](const TCheckHistory* h) {
            if (!h) return;
            std::vector<std::string> urls;
            urls.reserve(static_cast<size_t>(FRows.Count()));
            for (int i = 0; i < FRows.Count(); ++i) urls.push_back(FRows.Item(i)->URL);
            const std::vector<std::optional<THistoryCheck>> checks = h->LastChecks(urls);
            for (int i = 0; i < FRows.Count(); ++i) {
                TURLstat& row = *FRows.Item(i);
                const std::optional<THistoryCheck>& last = checks[static_cast<size_t>(i)];
                if (!last || now - last->Time >= FPlan.Options.MaxCacheAge || last->Time > now) continue;
                // Earlier runs may have kept the window's result: judged again by this run's rules.
                if (Verdict(ResultOfName(last->Result), last->StatusCode, FailureOfName(last->Error), FPlan.Rules) !=
                    TCheckResult::OK)
                    continue;
                row.StatusCode = last->StatusCode;
                row.SetSize(last->Size >= 0 && last->Size <= INT32_MAX ? static_cast<int32_t>(last->Size) : 0);
                double date = 0;
                if (last->LastModified == 0 || !TryWideUnixSecondsToDateTime(last->LastModified, date)) date = 0;
                row.SetLastModified(date);
                row.ETag = last->ETag;
                row.ContentDigest = last->Digest;
                row.Cached = true;
                row.SetResult(TCheckResult::OK);
                cached[static_cast<size_t>(i)] = true;
            }
        });
    } catch (const EHistoryDamaged& e) {
        throw EExit(ExitUsage, e.what());
    } catch (const std::exception& e) {
        // Without the history every link is asked, as without the cache.
        ErrorLine(std::string(e.what()) + "; --cache: every link is asked");
    }
    for (int i = 0; i < FRows.Count(); ++i)
        if (!cached[static_cast<size_t>(i)]) ask.push_back(i);
    return ask;
}

void TCheckStep::Check() {
    std::vector<int> ask = RowsToAsk();
    if (ask.empty()) return;  // every link came from the cache: no run, nothing to keep
    // The check history: one transaction for the run, written on a thread of its own. One that
    // cannot be had (locked by another program, a folder that cannot be made) is said once; the
    // check goes on without it. The checks made are kept, also those of a run cut short by a
    // signal (the run's end commits them).
    try {
        FHistory.RunStarting();
    } catch (const EHistoryDamaged& e) {
        throw EExit(ExitUsage, e.what());
    }
    FProgress.Show(0, static_cast<int>(ask.size()), true);
    // From the loop: rows checked on disk can complete the whole run inside Start.
    QTimer::singleShot(0, &FRun, [this, ask = std::move(ask)]() mutable {
        if (static_cast<int>(ask.size()) == FRows.Count())
            FRun.Start();
        else
            FRun.Start(std::move(ask));
    });
    const int code = FApp.exec();
    FProgress.End();
    if (code != 0 || FApp.FailedInLoop) throw EExit(ExitUsage);
    FRun.DropClients();
}

void TCheckStep::CheckPageFragments() {
    if (FInterrupted) return;
    FLocal.CheckPageFragments(FRows, FPlan.Settings, [] { return SignalSeen != 0; });
    if (SignalSeen) FInterrupted = true;
}

THistoryFacts TCheckStep::HistoryFacts() {
    THistoryFacts facts;
    const TCheckOptions& o = FPlan.Options;
    const bool notify = o.Notify && !FInterrupted;
    if (!FHistory.RunKept() || !(o.SinceBroken || notify)) return facts;
    try {
        FHistory.Read([&](const TCheckHistory* h) {
            if (!h) return;
            for (int i = 0; i < FRows.Count(); ++i) {
                const TURLstat* row = FRows.Item(i);
                // Only a link broken now has a broken streak, or can have broken.
                if (row->Result != TCheckResult::Broken) continue;
                if (o.SinceBroken) facts.BrokenSince[row] = h->BrokenSince(row->URL).value_or(0);
                if (!notify) continue;
                const auto it = FChecksThisRun.find(row->URL);
                const size_t thisRun = it == FChecksThisRun.end() ? 0 : static_cast<size_t>(it->second);
                const std::vector<THistoryCheck> checks = h->Checks(row->URL);
                if (checks.size() <= thisRun) continue;
                // Earlier runs may have kept the window's result: judged again by this run's rules.
                const THistoryCheck& c = checks[thisRun];
                facts.BrokenBefore[row] = Verdict(ResultOfName(c.Result), c.StatusCode, FailureOfName(c.Error),
                                                  FPlan.Rules) == TCheckResult::Broken;
            }
        });
    } catch (const std::exception& e) {
        ErrorLine(e.what());
    }
    return facts;
}

// The verdict step: the rows judged by the run's rules.
void ApplyVerdict(TURLRows& rows, const TVerdictRules& rules) {
    if (!rules.Apply()) return;
    for (int i = 0; i < rows.Count(); ++i) {
        TURLstat& r = *rows.Item(i);
        const TCheckResult result = Verdict(r, rules);
        if (result != r.Result) r.SetResult(result);
    }
}

// The links whose host has an address of a kind the run leaves alone (--exclude-private and
// the like) were skipped, not checked: out of the results, counted by their reason.
std::string DropExcludedAddresses(TURLRows& rows, std::vector<TSourcedRow>& sourced) {
    std::map<std::string, int> reasons;
    int total = 0;
    for (int i = 0; i < rows.Count(); ++i) {
        const TURLstat& r = *rows.Item(i);
        if (r.Failure != TFailureKind::ExcludedAddress) continue;
        ++reasons[THttpCli::ExcludedAddressReason(r.StatusText)];
        ++total;
    }
    if (total == 0) return {};
    std::erase_if(sourced, [](const TSourcedRow& row) { return row.Record->Failure == TFailureKind::ExcludedAddress; });
    rows.RemoveIf([](const TURLstat& r) { return r.Failure == TFailureKind::ExcludedAddress; });
    std::string text = std::to_string(total) + (total == 1 ? " link" : " links") + " skipped: excluded address (";
    bool first = true;
    for (const auto& [reason, count] : reasons) {
        text += (first ? "" : ", ") + (reason.empty() ? std::string("other") : reason) + " " + std::to_string(count);
        first = false;
    }
    return text + ")";
}

// What a crawl tells after the counts: the pages read, and those left unread and why.
std::string CrawlText(const TSiteCrawl& crawl, const TCheckOptions& o) {
    std::string text = std::to_string(crawl.PagesRead()) + (crawl.PagesRead() == 1 ? " page read" : " pages read");
    if (crawl.PagesOverLimit() > 0)
        text += "; page limit of " + std::to_string(o.MaxPages) + " reached: " + std::to_string(crawl.PagesOverLimit()) +
                (crawl.PagesOverLimit() == 1 ? " page" : " pages") + " checked, not read (use --max-pages)";
    if (crawl.PagesDisallowed() > 0)
        text += "; " + std::to_string(crawl.PagesDisallowed()) + (crawl.PagesDisallowed() == 1 ? " page" : " pages") +
                " not read: robots.txt (use --ignore-robots)";
    return text;
}

// Writes to the output the options name (standard output when none); a failure to open or
// write it ends the program with the output's name.
void WriteOutput(const std::string& output, const std::function<void(TResultFile& file)>& write) {
    try {
        std::fflush(stdout);
        TOutputTarget target(output);
        write(target.File());
    } catch (const std::exception& e) {
        throw EExit(ExitUsage, (output.empty() ? std::string("standard output") : output) + ": " + e.what());
    }
}

// The write step: the results where the options say, then the summary line for a log unless
// the output already ends with it on the same stream.
void WriteStep(const TURLRows& rows, std::vector<TSourcedRow> sourced, TReadSources& read, const TPlan& plan,
               const THistoryFacts& history, const std::vector<std::string>& extraParts) {
    const TCheckOptions& o = plan.Options;
    TResultRows results(rows);
    results.Sourced = std::move(sourced);
    std::unique_ptr<TBookmarkNode> tree;
    if (o.Format == TResultFormat::BookmarksTree) {
        results.Bookmarks.Names = CheckRootNames();
        tree = RunBookmarkTree(read, results.Sourced, results.Bookmarks.Names);
        results.Bookmarks.Tree = tree.get();
        results.Bookmarks.Cleaning = {o.Broken, o.FollowPermanentRedirects, CheckBrokenFolderTitle()};
        results.Bookmarks.Rules = plan.Rules;
    }
    for (TSourcedRow& row : results.Sourced) {
        const auto it = history.BrokenSince.find(row.Record);
        if (it != history.BrokenSince.end()) row.BrokenSince = it->second;
    }
    results.Fields.Content = plan.Settings.ContentChange;
    results.Fields.SinceBroken = o.SinceBroken;
    // Every row knows where its link stands.
    results.Fields.Line = true;
    results.Fields.Cached = o.Cache;
    // One line still, with what was left out after the counts.
    std::vector<std::string> parts = extraParts;
    if (const std::string skipped = SkippedText(read.Skipped, read.Excluded, o.BaseURL.has_value()); !skipped.empty())
        parts.push_back(skipped);
    results.Summary = SummaryLine(CountResults(rows));
    for (const std::string& part : parts) results.Summary += "; " + part;
    WriteOutput(o.Output, [&](TResultFile& file) { WriteResultFile(results, file, o.Format); });
    if (!o.Quiet && !(o.Format == TResultFormat::Human && OwnStreamOf(o.Output) == STDOUT_FILENO))
        std::fprintf(stderr, "%s\n", results.Summary.c_str());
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

// --dump: the links the run would check, in the format asked for (a person's: a line of URL,
// source and line each), and what was skipped; no request is sent.
void DumpStep(const TURLRows& rows, const TReadSources& read, const TPlan& plan) {
    const TCheckOptions& o = plan.Options;
    TResultRows results(rows);
    results.Sourced = SourcedRows(rows, read);
    results.Fields.Line = true;
    const std::string skipped = SkippedText(read.Skipped, read.Excluded, o.BaseURL.has_value());
    results.Summary = std::to_string(rows.Count()) + (rows.Count() == 1 ? " link" : " links") + " to check" +
                      (skipped.empty() ? "" : "; " + skipped);
    WriteOutput(o.Output, [&](TResultFile& file) {
        if (o.Format == TResultFormat::Human) {
            for (const TSourcedRow& row : results.Sourced) file.Write(DumpLine(row) + "\n");
            file.Close();
        } else {
            WriteResultFile(results, file, o.Format);
        }
    });
    // The list alone on standard output, for the next program of a pipe.
    if (!o.Quiet) std::fprintf(stderr, "%s\n", results.Summary.c_str());
}

// The notify step: a link broke when the history's check before this run's was not broken;
// without a history every broken link counts.
void NotifyStep(const TURLRows& rows, const TCheckStep& check, const THistoryFacts& history, const TPlan& plan) {
    const TBeforeRun before = [&](const TURLstat& row) {
        TRowBefore b = check.RowBefore(row);
        const auto it = history.BrokenBefore.find(&row);
        b.Broken = it != history.BrokenBefore.end() && it->second;
        return b;
    };
    QTranslator translator;
    InstallNoticeTranslation(translator);
    NotifyOfRun(ChangeNoticeSince(rows, before), NoticeListName(plan.Sources));
}

// --list-profiles: the bookmark files of the current user's browser profiles, "label<TAB>file"
// a line; none found is said on standard error, and is no error.
int ListProfiles() {
    const char* home = std::getenv("HOME");
    if (!home || !*home) throw EExit(ExitUsage, "--list-profiles: HOME is not set");
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const std::string configHome = config && *config == '/' ? config : std::string(home) + "/.config";
    const std::vector<TBrowserProfile> profiles = FindBrowserProfiles(home, configHome);
    for (const TBrowserProfile& profile : profiles) std::printf("%s\t%s\n", profile.Label.c_str(), profile.File.c_str());
    if (profiles.empty()) ErrorLine("no browser profile with bookmarks found");
    return 0;
}

int Run(int argc, char** argv) {
    const TCheckOptions options = ParseCheckOptions(ArgumentsWithConfig(std::vector<std::string>(argv + 1, argv + argc)));
    if (options.Help) {
        std::fputs(CheckUsageText, stdout);
        return 0;
    }
    if (options.Version) {
        std::printf("%s (Hrefscout) %s\n", Name, HREFSCOUT_VERSION);
        return 0;
    }
    if (options.ListProfiles) return ListProfiles();
    const TPlan plan = PlanOf(options);
    TCheckApplication app(argc, argv);
    ApplyCertificateOptions(options);
    InstallSignalHandlers();
    TURLRows rows;
    TReadSources read = ReadStep(app, plan, rows);
    if (options.Dump) {
        DumpStep(rows, read, plan);
        return 0;
    }
    const std::unique_ptr<TSiteCrawl> crawl = options.Recursive ? CrawlStep(plan, rows, read) : nullptr;
    TCheckStep check(app, plan, rows, crawl.get());
    check.Check();
    std::vector<std::string> summaryParts;
    if (crawl) {
        // The links of the pages read join those of the sources in the counts of what was left out.
        read.Skipped += crawl->Skipped();
        read.Excluded += crawl->Excluded();
        summaryParts.push_back(CrawlText(*crawl, options));
    }
    std::vector<TSourcedRow> sourced = crawl ? crawl->SourcedRows() : SourcedRows(rows, read);
    if (const std::string excluded = DropExcludedAddresses(rows, sourced); !excluded.empty())
        summaryParts.push_back(excluded);
    ApplyVerdict(rows, plan.Rules);
    check.CheckPageFragments();
    const THistoryFacts history = check.HistoryFacts();
    WriteStep(rows, std::move(sourced), read, plan, history, summaryParts);
    // A run stopped by a signal is left as it is: whoever stopped it is waiting for the end.
    if (options.Notify && !check.Interrupted()) NotifyStep(rows, check, history, plan);
    if (check.Interrupted()) return ExitInterrupted;
    const TResultCounts counts = CountResults(rows);
    return counts.Warning + counts.Broken + counts.Unchecked > 0 ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const EUsage& e) {
        return UsageError(e);
    } catch (const EExit& e) {
        if (*e.what()) ErrorLine(e.what());
        return e.Code;
    } catch (const std::exception& e) {
        ErrorLine(e.what());
        return ExitUsage;
    }
}
