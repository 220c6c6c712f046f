// The headless checker as a user runs it: the real hrefscout-check binary checks a page of
// links against a local server at 99 at once and writes a CSV file. Wall time, CPU time and
// peak memory are the child's own (wait4). Two cases:
//  - 10,000 links in both dispatch modes of the window's behaviour (--classic: the 200 ms tick,
//    and --fast), comparable with the figures from before today's defaults, and under today's
//    defaults;
//  - 10k / 50k / 100k links (load + check + save), whose time per row should stay flat;
//  - 10,000 links under today's defaults, plain and with --exclude (10 patterns that match no
//    link) and --header (3 headers): the options should cost next to nothing;
//  - kept connections against a local nginx, side by side with `ab -k -i -n 10000 -c 99` in the
//    same run: 10,000 links to one host, and 10,000 links spread over 50 ports, each with
//    --keep-alive and with one connection per link (skipped with a message without nginx or ab).
// Peak memory per row is the growth over a run of 10 links, so the fixed cost of Qt and the
// program is not spread over the rows. The CPU time of the checks alone (run_cpu_*) is the run's
// less that of a run on the same page whose links are all ftp:// ones: that run starts the
// program and reads the page as the other does, finds nothing to check and ends there.
#include "ScriptedHttpServer.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <csignal>
#include <fcntl.h>
#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

struct ChildRun {
    int status = -1;
    double wallSeconds = 0, cpuSeconds = 0, userSeconds = 0, systemSeconds = 0;
    long peakKiB = 0;
};

// Runs the checker on a page of `rows` links, origin(i) giving the scheme and authority of
// link i; a local server answers from this process's event loop.
ChildRun RunChecker(int rows, const std::function<std::string(int)>& origin, const std::vector<std::string>& extra,
                    bool quiet = false) {
    QTemporaryDir dir;
    const std::string page = dir.path().toStdString() + "/page.html";
    {
        std::ofstream out(page, std::ios::binary);
        out << "<HTML><BODY>\r\n";
        for (int i = 0; i < rows; ++i)
            out << "<A HREF=\"" << origin(i) << "/page/" << i << ".html\">Title of link " << i << "</A><BR>\r\n";
        out << "</BODY></HTML>\r\n";
    }
    const std::string output = dir.path().toStdString() + "/out.csv";
    std::vector<std::string> args{HREFSCOUT_CHECK_EXE, "-q", "-j", "99", "-o", output, page};
    args.insert(args.begin() + 1, extra.begin(), extra.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // The read-only run's "nothing to check" is expected; the others' lines are wanted.
    if (quiet) posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    ChildRun run;
    QElapsedTimer timer;
    timer.start();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) return run;
    posix_spawn_file_actions_destroy(&actions);
    rusage usage{};
    int status = 0;
    // A plain event loop serves the child without pause (QTest::qWaitFor sleeps between its
    // passes, which would pace the child); a short timer looks for its end.
    bool ended = false;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (wait4(pid, &status, WNOHANG, &usage) == pid) {
            ended = true;
            loop.quit();
        }
    });
    poll.start(2);
    QTimer::singleShot(600000, &loop, &QEventLoop::quit);
    loop.exec();
    if (!ended) {
        kill(pid, SIGKILL);
        wait4(pid, &status, 0, &usage);
        return run;
    }
    run.wallSeconds = static_cast<double>(timer.elapsed()) / 1000.0;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.userSeconds = static_cast<double>(usage.ru_utime.tv_sec) + static_cast<double>(usage.ru_utime.tv_usec) / 1e6;
    run.systemSeconds = static_cast<double>(usage.ru_stime.tv_sec) + static_cast<double>(usage.ru_stime.tv_usec) / 1e6;
    run.cpuSeconds = run.userSeconds + run.systemSeconds;
    run.peakKiB = usage.ru_maxrss;
    return run;
}

ChildRun RunChecker(ScriptedHttpServer& server, int rows, const std::vector<std::string>& extra) {
    const std::string origin = server.Url("");
    return RunChecker(rows, [&](int) { return origin; }, extra);
}

// The window's dispatch: the 200 ms tick, or --fast.
std::vector<std::string> ClassicArgs(bool fast) {
    return fast ? std::vector<std::string>{"--classic", "--fast"} : std::vector<std::string>{"--classic"};
}

long BaselinePeakKiB(ScriptedHttpServer& server) {
    static long baseline = RunChecker(server, 10, ClassicArgs(false)).peakKiB;
    return baseline;
}

// The CPU seconds of starting the program and reading a page of `rows` links as the run with
// these options reads it, without checking any: the same page with ftp:// links, which no
// option checks (the run ends "nothing to check").
double ReadOnlyCpuSeconds(int rows, const std::function<std::string(int)>& origin, const std::vector<std::string>& extra) {
    const ChildRun run = RunChecker(rows, [&](int i) {
        const std::string o = origin(i);
        return "ftp" + o.substr(o.find(':'));
    }, extra, true);
    return run.status == 2 ? run.cpuSeconds : -1;
}

// The child's times; with readOnlyCpu (>= 0) also the CPU time of the checks alone.
void ReportTimes(benchmark::State& state, const ChildRun& run, int rows, double readOnlyCpu) {
    if (run.status != 0) state.SkipWithError("the checker did not end with status 0");
    state.SetIterationTime(run.wallSeconds);
    state.counters["wall_s"] = run.wallSeconds;
    state.counters["cpu_s"] = run.cpuSeconds;
    state.counters["user_s"] = run.userSeconds;
    state.counters["sys_s"] = run.systemSeconds;
    state.counters["cpu_us_per_link"] = run.cpuSeconds * 1e6 / rows;
    if (readOnlyCpu >= 0) {
        state.counters["read_cpu_s"] = readOnlyCpu;
        state.counters["run_cpu_s"] = run.cpuSeconds - readOnlyCpu;
        state.counters["run_cpu_us_per_link"] = (run.cpuSeconds - readOnlyCpu) * 1e6 / rows;
    }
}

void Report(benchmark::State& state, const ChildRun& run, long baselineKiB, int rows, double readOnlyCpu = -1) {
    ReportTimes(state, run, rows, readOnlyCpu);
    state.counters["peak_MiB"] = static_cast<double>(run.peakKiB) / 1024.0;
    state.counters["peak_bytes_per_row"] = static_cast<double>(run.peakKiB - baselineKiB) * 1024.0 / rows;
    state.counters["us_per_row"] = run.wallSeconds * 1e6 / rows;
}

ChildRun RunAndReadOnly(ScriptedHttpServer& server, int rows, const std::vector<std::string>& extra, double& readOnlyCpu) {
    const std::string origin = server.Url("");
    readOnlyCpu = ReadOnlyCpuSeconds(rows, [&](int) { return origin; }, extra);
    return RunChecker(rows, [&](int) { return origin; }, extra);
}

ScriptedHttpServer& Server() {
    static ScriptedHttpServer* server = [] {
        auto* s = new ScriptedHttpServer;
        s->SetRecording(false);
        s->SetDefault(
            "HTTP/1.0 200 OK\r\nContent-Length: 1234\r\nLast-Modified: Sun, 06 Nov 1994 08:49:37 GMT\r\n\r\n");
        return s;
    }();
    return *server;
}

// Argument 0: --classic, the 200 ms tick; 1: --classic --fast (refills a freed slot at once);
// 2: today's defaults.
void BM_HeadlessCheck10k(benchmark::State& state) {
    const std::vector<std::string> extra = state.range(0) == 2 ? std::vector<std::string>{} : ClassicArgs(state.range(0) != 0);
    const int rows = 10000;
    for (auto _ : state) {
        const long baseline = BaselinePeakKiB(Server());
        double readOnly = -1;
        const ChildRun run = RunAndReadOnly(Server(), rows, extra, readOnly);
        Report(state, run, baseline, rows, readOnly);
    }
}
BENCHMARK(BM_HeadlessCheck10k)->Arg(0)->Arg(1)->Arg(2)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// Argument 0: today's defaults, no options; 1: with 10 --exclude patterns and 3 --header lines.
// The patterns match none of the links, so both runs check all of them.
void BM_HeadlessOptions10k(benchmark::State& state) {
    std::vector<std::string> extra;
    if (state.range(0) != 0) {
        for (const char* pattern : {"^https?://ads\\.", "/private/", "\\.pdf$", "logout", "[?&]session=", "/cgi-bin/",
                                    "example\\.invalid", "\\.zip$", "/wp-admin/", "^http://[^/]*:1/"}) {
            extra.push_back("--exclude");
            extra.push_back(pattern);
        }
        for (const char* header : {"Authorization: Bearer 0123456789abcdef", "X-Run: 42", "Accept-Language: ja"}) {
            extra.push_back("--header");
            extra.push_back(header);
        }
    }
    const int rows = 10000;
    for (auto _ : state) {
        const long baseline = BaselinePeakKiB(Server());
        double readOnly = -1;
        const ChildRun run = RunAndReadOnly(Server(), rows, extra, readOnly);
        Report(state, run, baseline, rows, readOnly);
    }
}
BENCHMARK(BM_HeadlessOptions10k)->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// A server that answers each request after 20 ms, as a site near by does over the network.
ScriptedHttpServer& SlowServer() {
    static ScriptedHttpServer* server = [] {
        auto* s = new ScriptedHttpServer;
        s->SetRecording(false);
        s->SetDefault("HTTP/1.0 200 OK\r\nContent-Length: 1234\r\n\r\n", 20);
        return s;
    }();
    return *server;
}

// --cache: today's defaults on 10,000 links twice with one history, the first run asking every
// link (and keeping its checks), the second taking every link from the history; the server's
// count of requests shows the second asked none. Argument 0: the local server answers at once
// (the first run is as fast as it can be); 1: after 20 ms.
void BM_CacheSecondRun10k(benchmark::State& state) {
    const int rows = 10000;
    ScriptedHttpServer& server = state.range(0) == 0 ? Server() : SlowServer();
    for (auto _ : state) {
        QTemporaryDir dir;
        const std::vector<std::string> extra{"--cache", "--history", dir.path().toStdString() + "/history.sqlite"};
        server.ClearRequests();
        const ChildRun first = RunChecker(server, rows, extra);
        const size_t firstRequests = server.RequestCount();
        const ChildRun second = RunChecker(server, rows, extra);
        if (first.status != 0 || second.status != 0) state.SkipWithError("the checker did not end with status 0");
        state.SetIterationTime(second.wallSeconds);
        state.counters["first_s"] = first.wallSeconds;
        state.counters["second_s"] = second.wallSeconds;
        state.counters["second_cpu_s"] = second.cpuSeconds;
        state.counters["ratio"] = second.wallSeconds / first.wallSeconds;
        state.counters["first_requests"] = static_cast<double>(firstRequests);
        state.counters["second_requests"] = static_cast<double>(server.RequestCount() - firstRequests);
    }
}
BENCHMARK(BM_CacheSecondRun10k)->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// Argument: rows; second argument: --classic with the tick (0) or with --fast (1).
void BM_HeadlessScale(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    const bool fast = state.range(1) != 0;
    for (auto _ : state) {
        const long baseline = BaselinePeakKiB(Server());
        Report(state, RunChecker(Server(), rows, ClassicArgs(fast)), baseline, rows);
    }
}
BENCHMARK(BM_HeadlessScale)
    ->ArgsProduct({{10000, 50000, 100000}, {0, 1}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);


// ---------------------------------------------------------------------------------------
// Against a local nginx, with ab's keep-alive run as the yardstick.

const char* const NginxProgram = "/usr/sbin/nginx";
const char* const AbProgram = "/usr/bin/ab";

// n different ports on 127.0.0.1 free a moment ago: each is held until all are chosen, so the
// system cannot hand out one of them twice.
std::vector<quint16> FreePorts(int n) {
    std::vector<std::unique_ptr<QTcpServer>> probes;
    std::vector<quint16> ports;
    for (int i = 0; i < n; ++i) {
        probes.push_back(std::make_unique<QTcpServer>());
        probes.back()->listen(QHostAddress::LocalHost, 0);
        ports.push_back(probes.back()->serverPort());
    }
    return ports;
}

// nginx in the foreground under a folder of its own, answering 200 with no body to any path
// on `ports` of 127.0.0.1, with room for every connection kept; stopped with the object.
class LocalNginx {
public:
    // page: the body every path answers with (none when empty); nginx leaves it out for HEAD.
    explicit LocalNginx(int ports, const std::string& page = std::string()) {
        FPorts = FreePorts(ports);
        const std::string root = FDir.path().toStdString();
        std::ofstream conf(root + "/nginx.conf");
        conf << "daemon off;\nworker_processes 1;\npid " << root << "/nginx.pid;\nerror_log " << root
             << "/error.log;\nevents { worker_connections 4096; }\nhttp {\n  access_log off;\n"
             << "  keepalive_requests 100000;\n  client_body_temp_path " << root << ";\n  proxy_temp_path " << root
             << ";\n  fastcgi_temp_path " << root << ";\n  uwsgi_temp_path " << root << ";\n  scgi_temp_path "
             << root << ";\n  server {\n";
        for (quint16 port : FPorts) conf << "    listen 127.0.0.1:" << port << ";\n";
        if (page.empty()) {
            conf << "    location / { return 200; }\n  }\n}\n";
        } else {
            std::ofstream(root + "/page.html", std::ios::binary) << page;
            conf << "    root " << root << ";\n    location / { default_type text/html; try_files /page.html =404; }\n  }\n}\n";
        }
        conf.close();
        FProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        FProcess.start(NginxProgram, {"-p", QString::fromStdString(root), "-c", QString::fromStdString(root + "/nginx.conf")});
        FProcess.waitForStarted(5000);
        // Ready once every port takes a connection.
        for (int attempt = 0; attempt < 200 && !Ready(); ++attempt) QThread::msleep(10);
    }
    ~LocalNginx() {
        FProcess.terminate();
        if (!FProcess.waitForFinished(5000)) FProcess.kill();
        FProcess.waitForFinished(5000);
    }
    bool Ready() {
        for (quint16 port : FPorts) {
            QTcpSocket s;
            s.connectToHost(QHostAddress::LocalHost, port);
            if (!s.waitForConnected(100)) return false;
        }
        return FProcess.state() == QProcess::Running;
    }
    std::string Origin(int i) const { return "http://127.0.0.1:" + std::to_string(FPorts[static_cast<std::size_t>(i) % FPorts.size()]); }

private:
    QTemporaryDir FDir;
    std::vector<quint16> FPorts;
    QProcess FProcess;
};

// Wall seconds of `ab -k -i -n 10000 -c 99` against the URL, or a negative number when it failed.
double AbSeconds(const std::string& url) {
    QProcess ab;
    QElapsedTimer timer;
    timer.start();
    ab.start(AbProgram, {"-q", "-k", "-i", "-n", "10000", "-c", "99", QString::fromStdString(url)});
    if (!ab.waitForFinished(120000) || ab.exitCode() != 0) return -1;
    const double seconds = static_cast<double>(timer.elapsed()) / 1000.0;
    const QByteArray out = ab.readAllStandardOutput();
    if (!out.contains("Failed requests:        0")) return -1;
    return seconds;
}

constexpr int Pairs = 7;

// Argument 0: hosts (1, or 50 ports); argument 1: --keep-alive (1) or one connection per link (0).
// Counters of the median of Pairs side-by-side pairs; x_ab_k_min and _max the spread.
void BM_AgainstNginx(benchmark::State& state) {
    if (!QFile::exists(NginxProgram) || !QFile::exists(AbProgram)) {
        state.SkipWithError("needs nginx (Debian package nginx-light) and ab (apache2-utils)");
        for (auto _ : state) {
        }
        return;
    }
    const int hosts = static_cast<int>(state.range(0));
    const bool keepAlive = state.range(1) != 0;
    const int rows = 10000;
    for (auto _ : state) {
        LocalNginx nginx(hosts);
        if (!nginx.Ready()) {
            state.SkipWithError("nginx did not start");
            break;
        }
        const std::function<std::string(int)> origin = [&](int i) { return nginx.Origin(i); };
        const std::vector<std::string> extra{"--fast", keepAlive ? "--keep-alive" : "--no-keep-alive"};
        const double readOnly = ReadOnlyCpuSeconds(rows, origin, extra);
        // Single runs of either side vary by a third on a shared machine: pairs, ab and the
        // checker one after the other, and the median pair (by the checker's time over ab's).
        struct TPair {
            double ab;
            ChildRun run;
        };
        std::vector<TPair> pairs;
        for (int i = 0; i < Pairs; ++i) {
            const double ab = AbSeconds(nginx.Origin(0) + "/");
            pairs.push_back({ab, RunChecker(rows, origin, extra)});
        }
        std::sort(pairs.begin(), pairs.end(), [](const TPair& a, const TPair& b) {
            return a.run.wallSeconds / std::max(a.ab, 1e-9) < b.run.wallSeconds / std::max(b.ab, 1e-9);
        });
        const TPair& median = pairs[pairs.size() / 2];
        ReportTimes(state, median.run, rows, readOnly);
        state.counters["ab_k_s"] = median.ab;
        state.counters["x_ab_k"] = median.ab > 0 ? median.run.wallSeconds / median.ab : 0;
        state.counters["x_ab_k_min"] = pairs.front().ab > 0 ? pairs.front().run.wallSeconds / pairs.front().ab : 0;
        state.counters["x_ab_k_max"] = pairs.back().ab > 0 ? pairs.back().run.wallSeconds / pairs.back().ab : 0;
        for (const TPair& p : pairs)
            if (p.ab <= 0 || p.run.status != 0) state.SkipWithError("a run of ab or of the checker failed");
    }
}
BENCHMARK(BM_AgainstNginx)
    ->ArgsProduct({{1, 50}, {1, 0}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// 10,000 pages of about 4 KiB read by content (`--content`, today's defaults: kept connections)
// against a local nginx, beside the HEAD run of the same links: a first run into a new history
// (every text new), a second run (every text as before), and a run without a history.
void BM_ContentAgainstNginx(benchmark::State& state) {
    if (!QFile::exists(NginxProgram)) {
        state.SkipWithError("needs nginx (Debian package nginx-light)");
        for (auto _ : state) {
        }
        return;
    }
    std::string page = "<html><head><title>A page</title><style>p{margin:0}</style></head><body>\n";
    for (int i = 0; page.size() < 4000; ++i)
        page += "  <p>Paragraph " + std::to_string(i) + " of a page whose words are read for its digest.</p>\n";
    page += "<script>var t = 1;</script></body></html>\n";
    const int rows = 10000;
    for (auto _ : state) {
        LocalNginx nginx(1, page);
        if (!nginx.Ready()) {
            state.SkipWithError("nginx did not start");
            break;
        }
        QTemporaryDir data;
        const std::string history = data.filePath(QStringLiteral("history.sqlite")).toStdString();
        const std::function<std::string(int)> origin = [&](int i) { return nginx.Origin(i); };
        const ChildRun head = RunChecker(rows, origin, {"--fast"});
        const ChildRun first = RunChecker(rows, origin, {"--fast", "--content", "--history", history});
        const ChildRun again = RunChecker(rows, origin, {"--fast", "--content", "--history", history});
        const ChildRun none = RunChecker(rows, origin, {"--fast", "--content", "--history", "none"});
        for (const ChildRun* run : {&head, &first, &again, &none})
            if (run->status != 0) state.SkipWithError("the checker did not end with status 0");
        state.SetIterationTime(again.wallSeconds);
        state.counters["head_s"] = head.wallSeconds;
        state.counters["first_s"] = first.wallSeconds;
        state.counters["again_s"] = again.wallSeconds;
        state.counters["no_history_s"] = none.wallSeconds;
        state.counters["first_x_head"] = first.wallSeconds / head.wallSeconds;
        state.counters["again_x_head"] = again.wallSeconds / head.wallSeconds;
        state.counters["no_history_x_head"] = none.wallSeconds / head.wallSeconds;
        state.counters["again_cpu_s"] = again.cpuSeconds;
    }
}
BENCHMARK(BM_ContentAgainstNginx)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
