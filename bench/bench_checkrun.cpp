// A check run of 10,000 rows against a local server at concurrency 99. The 200 ms dispatch tick
// bounds the run at rows / 99 * 0.2 s; the run should end close to that bound. Also reports
// the peak memory per row.
//
// The fast-dispatch case: the same rows with a freed slot refilled at once; in the same run
// ApacheBench (`ab -i -n 10000 -c 99`, HEAD over a new connection each) against the same server
// gives the wall time to compare with.
//
// The server runs in a process of its own (this program started with --serve), so the CPU time
// and the peak memory measured are the window's and the run's alone. Run each case alone
// (--benchmark_filter) to compare peak memory: the peak of a process only grows.
#include "Application.h"
#include "CheckHistory.h"
#include "CheckRun.h"
#include "ScriptedHttpServer.h"
#include "UConfigForm.h"
#include "URLRows.h"
#include "UURLstat.h"
#include "main.h"

#include <benchmark/benchmark.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QEventLoop>
#include <QProcess>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

long PeakRssKiB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

const char* const Answer = "HTTP/1.0 200 OK\r\nContent-Length: 1234\r\nLast-Modified: Sun, 06 Nov 1994 08:49:37 GMT\r\n\r\n";

// A page of a few KiB of text and markup, as the pages a content run reads.
std::string PageAnswer() {
    std::string html = "<html><head><title>A page</title><style>p{margin:0}</style></head><body>\n";
    for (int i = 0; html.size() < 4000; ++i)
        html += "  <p>Paragraph " + std::to_string(i) + " of a page whose words are read for its digest.</p>\n";
    html += "<script>var t = 1;</script></body></html>\n";
    return "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(html.size()) +
           "\r\nLast-Modified: Sun, 06 Nov 1994 08:49:37 GMT\r\n\r\n" + html;
}

// The scripted server in a child process: it prints its port, answers "count" on its input
// with the number of requests it has had, and ends when its input ends. With "--serve-page"
// every path answers PageAnswer(); "/endless" always sends a body that never ends.
int Serve(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ScriptedHttpServer server;
    server.SetRecording(false);
    server.SetDefault(std::strcmp(argv[1], "--serve-page") == 0 ? PageAnswer() : std::string(Answer));
    server.RouteEndless("/endless", "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n");
    std::printf("%u\n", static_cast<unsigned>(server.Port()));
    std::fflush(stdout);
    QSocketNotifier input(0, QSocketNotifier::Read);
    std::string line;
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[256];
        const ssize_t n = ::read(0, buffer, sizeof buffer);
        if (n <= 0) {
            app.quit();
            return;
        }
        line.append(buffer, static_cast<size_t>(n));
        for (size_t eol; (eol = line.find('\n')) != std::string::npos; line.erase(0, eol + 1)) {
            std::printf("%zu\n", server.RequestCount());
            std::fflush(stdout);
        }
    });
    return app.exec();
}

class ServerProcess {
public:
    explicit ServerProcess(const char* mode = "--serve") {
        // Qt's own event loop serves faster than the GLib one, so the server holds back the
        // measured run (and ab) less.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_NO_GLIB", "1");
        FProcess.setProcessEnvironment(environment);
        FProcess.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(mode)});
        if (!FProcess.waitForReadyRead(10000)) throw std::runtime_error("the server process did not start");
        FPort = static_cast<quint16>(FProcess.readLine().trimmed().toUInt());
    }
    ~ServerProcess() {
        FProcess.closeWriteChannel();
        if (!FProcess.waitForFinished(10000)) FProcess.kill();
    }
    quint16 Port() const { return FPort; }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(FPort) + path; }
    size_t RequestCount() {
        FProcess.write("count\n");
        if (!FProcess.waitForReadyRead(10000)) return 0;
        return static_cast<size_t>(FProcess.readLine().trimmed().toULongLong());
    }

private:
    QProcess FProcess;
    quint16 FPort = 0;
};

// The window with 99 at once (and fast dispatch when asked) and rows of links to the server;
// peakBefore is the process's peak before the rows were added.
std::unique_ptr<TForm1> WindowWithRows(const ServerProcess& server, int rows, bool fast, long& peakBefore) {
    auto form = std::make_unique<TForm1>();
    configForm = new TconfigForm(form.get());
    configForm->URLsAtOnce->SetValue(99);
    configForm->SwitchBox(&TCheckSettings::FastDispatch)->setChecked(fast);
    form->FResultFileName = "/tmp/bench__.html";
    SourceFileName = "/tmp/bench.html";

    peakBefore = PeakRssKiB();
    form->URLListModel->BeginUpdate();
    for (int i = 0; i < rows; ++i) {
        auto* r = form->Rows.Add();
        r->SetTitle("Title of link " + std::to_string(i));
        r->SetURL(server.Url("/page/" + std::to_string(i) + ".html"));
    }
    form->URLListModel->EndUpdate();
    return form;
}

void BM_CheckRun(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    for (auto _ : state) {
        ServerProcess server;
        long before = 0;
        auto form = WindowWithRows(server, rows, false, before);

        QElapsedTimer timer;
        timer.start();
        form->StartButtonClick();
        const bool done = QTest::qWaitFor([&] { return form->RunState == 0; }, 120000);
        const double seconds = static_cast<double>(timer.elapsed()) / 1000.0;
        if (!done || server.RequestCount() != static_cast<size_t>(rows)) state.SkipWithError("run did not complete");
        const long after = PeakRssKiB();
        // Heap bytes of the texts the records hold (the list makes its texts when it shows them).
        double stringBytes = 0;
        auto heap = [](const std::string& t) { return t.capacity() > 15 ? static_cast<double>(t.capacity() + 1) : 0.0; };
        for (int i = 0; i < form->Rows.Count(); ++i) {
            const TURLstat* r = form->Rows.Item(i);
            stringBytes += heap(r->URL) + heap(r->Title) + heap(r->StatusText) + heap(r->FinalURL);
        }

        state.SetIterationTime(seconds);
        const double bound = rows / 99.0 * 0.2;
        state.counters["seconds"] = seconds;
        state.counters["bound_s"] = bound;
        state.counters["over_bound_pct"] = (seconds / bound - 1.0) * 100.0;
        state.counters["peak_bytes_per_row"] = static_cast<double>(after - before) * 1024.0 / rows;
        state.counters["peak_bytes_per_row_beyond_strings"] = (static_cast<double>(after - before) * 1024.0 - stringBytes) / rows;
        configForm = nullptr;
        form.reset();
    }
}
BENCHMARK(BM_CheckRun)->Arg(10000)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }
// User plus system time; with user only, the user part.
double CpuSeconds(int who, bool userOnly = false) {
    rusage u{};
    getrusage(who, &u);
    return Seconds(u.ru_utime) + (userOnly ? 0.0 : Seconds(u.ru_stime));
}

// Wall seconds of ab against the port, or a negative number when ab is absent or fails.
double AbSeconds(quint16 port, int rows) {
    const QString ab = QStandardPaths::findExecutable("ab");
    if (ab.isEmpty()) {
        std::fprintf(stderr, "ab (ApacheBench, Debian package apache2-utils) not found: no comparison\n");
        return -1;
    }
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer timer;
    timer.start();
    p.start(ab, {"-q", "-i", "-n", QString::number(rows), "-c", "99",
                 QString("http://127.0.0.1:%1/").arg(port)});
    if (!p.waitForFinished(300000) || p.exitCode() != 0) {
        std::fprintf(stderr, "ab failed: %s\n", p.readAll().constData());
        return -1;
    }
    return static_cast<double>(timer.elapsed()) / 1000.0;
}

void BM_CheckRunFastDispatch(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    for (auto _ : state) {
        ServerProcess server;
        long before = 0;
        auto form = WindowWithRows(server, rows, true, before);

        const double cpuBefore = CpuSeconds(RUSAGE_SELF);
        const double userBefore = CpuSeconds(RUSAGE_SELF, true);
        QElapsedTimer timer;
        timer.start();
        // An event loop that runs until Done: QTest::qWaitFor sleeps 10 ms between its passes,
        // which would stand between a completion and the refill of its slot.
        QEventLoop loop;
        QObject::connect(form->Run, &TCheckRun::Done, &loop, &QEventLoop::quit);
        QTimer::singleShot(120000, &loop, &QEventLoop::quit);
        form->StartButtonClick();
        loop.exec();
        const bool done = form->RunState == 0;
        const double seconds = static_cast<double>(timer.elapsed()) / 1000.0;
        const double cpu = CpuSeconds(RUSAGE_SELF) - cpuBefore;
        const double user = CpuSeconds(RUSAGE_SELF, true) - userBefore;
        if (!done || server.RequestCount() != static_cast<size_t>(rows)) state.SkipWithError("run did not complete");
        const long after = PeakRssKiB();

        const double abSeconds = AbSeconds(server.Port(), rows);
        state.SetIterationTime(seconds);
        state.counters["seconds"] = seconds;
        state.counters["cpu_s"] = cpu;  // the program: the window, the run, the clients
        state.counters["cpu_user_s"] = user;
        state.counters["peak_bytes_per_row"] = static_cast<double>(after - before) * 1024.0 / rows;
        if (abSeconds > 0) {
            state.counters["ab_seconds"] = abSeconds;
            state.counters["ratio_to_ab"] = seconds / abSeconds;
        }
        std::fprintf(stderr, "fast dispatch: %.3f s wall, %.3f s CPU (%.3f user); ab: %.3f s; ratio %.2f\n", seconds,
                     cpu, user, abSeconds, abSeconds > 0 ? seconds / abSeconds : 0.0);
        configForm = nullptr;
        form.reset();
    }
}
BENCHMARK(BM_CheckRunFastDispatch)->Arg(10000)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// The check history's share of a run: one transaction of 10,000 checks into a database that
// already holds state.range(0) earlier runs of the same links. state.range(1): 0, checks alone;
// 1, each with a page's text of 2.5 KiB (prose) that differs from the last run's; 2, the same text as
// the last run's. The time is the run's writing up to its commit (what a run waits for); the
// closing of the file, which copies the log into it on the window's writer thread, is close_ms.
void BM_HistoryRunWrite(benchmark::State& state) {
    QTemporaryDir dir;
    const std::string file = dir.filePath(QStringLiteral("history.sqlite")).toStdString();
    constexpr int rows = 10000;
    std::vector<std::string> urls;
    for (int i = 0; i < rows; ++i) urls.push_back("http://127.0.0.1:8080/page/" + std::to_string(i));
    // Prose packs as a page's words do (about a third); a made-up text would pack far better.
    std::string prose;
    {
        QFile license(QStringLiteral("/usr/share/common-licenses/GPL-3"));
        if (license.open(QIODevice::ReadOnly)) prose = license.readAll().toStdString();
        for (int line = 0; prose.size() < 8000; ++line)
            prose += "Line " + std::to_string(line * 7919 % 10007) + " of a page's words, " + std::to_string(line) + ".\n";
    }
    const auto textOf = [&](int i, int64_t run) {
        const int64_t version = state.range(1) == 1 ? run : 0;
        const size_t at = static_cast<size_t>(i * 997 + version * 131) % (prose.size() - 2600);
        return "Page " + std::to_string(i) + ", version " + std::to_string(version) + "\n" + prose.substr(at, 2500);
    };
    double closeSeconds = 0;
    const auto writeRun = [&](int64_t run, bool timed) {
        auto history = std::make_unique<TCheckHistory>(file);
        std::vector<std::string> texts;
        if (state.range(1) != 0)
            for (int i = 0; i < rows; ++i) texts.push_back(textOf(i, run));
        QElapsedTimer timer;
        timer.start();
        history->BeginRun();
        for (int i = 0; i < rows; ++i) {
            THistoryCheck c;
            c.Time = run;
            c.StatusCode = 200;
            c.Result = "ok";
            c.Size = 4096;
            c.LastModified = 1700000000;
            c.ETag = "\"5f3a-1c\"";
            // The page's digest follows its text.
            c.Digest = "sha256:" + std::to_string(state.range(1) == 1 ? run : 0) + "-" + std::to_string(i);
            history->Add(urls[static_cast<size_t>(i)], c, texts.empty() ? nullptr : &texts[static_cast<size_t>(i)]);
        }
        history->CommitRun();
        const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        timer.restart();
        history.reset();
        if (timed) closeSeconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        return seconds;
    };
    for (int64_t run = 0; run < state.range(0); ++run) writeRun(run, false);
    int64_t run = state.range(0);
    for (auto _ : state) {
        state.SetIterationTime(writeRun(++run, true));
        state.counters["close_ms"] = closeSeconds * 1000.0;
    }
}
BENCHMARK(BM_HistoryRunWrite)
    ->ArgsProduct({{0, 5}, {0, 1, 2}})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// 10,000 rows of pages of a few KiB read by content (GET, each body through the page's text)
// with the fast dispatch, beside the HEAD run of the same rows against the same server: the
// content run's wall time as a multiple of the HEAD run's (goal: within 2x).
void BM_CheckRunContent(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    for (auto _ : state) {
        ServerProcess server("--serve-page");
        // The content run keeps its checks in the history: a history of its own.
        QTemporaryDir data;
        qputenv("XDG_DATA_HOME", data.path().toUtf8());
        double wall[2] = {0, 0}, mainCpu[2] = {0, 0};
        for (int content = 0; content < 2; ++content) {
            long before = 0;
            auto form = WindowWithRows(server, rows, true, before);
            configForm->SwitchBox(&TCheckSettings::ContentChange)->setChecked(content == 1);
            const size_t requestsBefore = server.RequestCount();
            QElapsedTimer timer;
            timer.start();
            const double cpuBefore = CpuSeconds(RUSAGE_THREAD);
            QEventLoop loop;
            QObject::connect(form->Run, &TCheckRun::Done, &loop, &QEventLoop::quit);
            QTimer::singleShot(300000, &loop, &QEventLoop::quit);
            form->StartButtonClick();
            loop.exec();
            wall[content] = static_cast<double>(timer.elapsed()) / 1000.0;
            mainCpu[content] = CpuSeconds(RUSAGE_THREAD) - cpuBefore;
            if (form->RunState != 0 || server.RequestCount() - requestsBefore != static_cast<size_t>(rows))
                state.SkipWithError("run did not complete");
            if (content == 1 && form->Rows.Item(rows - 1)->ContentDigest.empty()) state.SkipWithError("no digest");
            configForm = nullptr;
            form.reset();
        }
        state.SetIterationTime(wall[1]);
        state.counters["head_seconds"] = wall[0];
        state.counters["content_seconds"] = wall[1];
        state.counters["ratio_to_head"] = wall[1] / wall[0];
        state.counters["head_main_cpu_s"] = mainCpu[0];
        state.counters["content_main_cpu_s"] = mainCpu[1];
        std::fprintf(stderr, "content run: %.3f s (window thread %.3f s CPU), HEAD run: %.3f s (%.3f s CPU), ratio %.2f\n",
                     wall[1], mainCpu[1], wall[0], mainCpu[0], wall[1] / wall[0]);
    }
}
BENCHMARK(BM_CheckRunContent)->Arg(10000)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// One row whose page never ends (100 MiB and more on offer), read by content: the body is
// digested up to its bound and never held, so the peak memory of the process hardly moves
// (goal: under 1 MiB more). Run alone to read the peak (--benchmark_filter=Endless).
void BM_ContentEndlessPagePeak(benchmark::State& state) {
    for (auto _ : state) {
        ServerProcess server("--serve-page");
        TURLRows rows;
        TURLstat* r = rows.Add();
        TCheckSettings s;
        s.ContentChange = true;
        TCheckRun run(rows, [s] { return s; });
        const auto runOnce = [&](const std::string& path) {
            r->SetURL(server.Url(path));
            QEventLoop loop;
            QObject::connect(&run, &TCheckRun::Done, &loop, &QEventLoop::quit);
            QTimer::singleShot(120000, &loop, &QEventLoop::quit);
            run.Start();
            loop.exec();
        };
        // A page first, so that the code, the parser and the socket layer are in memory.
        runOnce("/warm");
        const long before = PeakRssKiB();
        QElapsedTimer timer;
        timer.start();
        runOnce("/endless");
        state.SetIterationTime(static_cast<double>(timer.elapsed()) / 1000.0);
        if (run.Running() || !r->ContentCut) state.SkipWithError("the body was not read to its bound");
        state.counters["peak_growth_KiB"] = static_cast<double>(PeakRssKiB() - before);
        std::fprintf(stderr, "endless page: peak grew by %ld KiB\n", PeakRssKiB() - before);
    }
}
BENCHMARK(BM_ContentEndlessPagePeak)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--serve") == 0 || std::strcmp(argv[1], "--serve-page") == 0))
        return Serve(argc, argv);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("TZ", "Asia/Tokyo", 1);
    TApplication app(argc, argv);
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
