// The headless checker as a user runs it: the real hrefscout-check binary checks a page of
// links against a local server at 99 at once and writes a CSV file. Wall time, CPU time and
// peak memory are the child's own (wait4). Two cases:
//  - 10,000 links in both dispatch modes (the 200 ms tick, and --fast);
//  - 10k / 50k / 100k links (load + check + save), whose time per row should stay flat.
// Peak memory per row is the growth over a run of 10 links, so the fixed cost of Qt and the
// program is not spread over the rows.
#include "ScriptedHttpServer.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <csignal>
#include <fcntl.h>
#include <fstream>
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

// Runs the checker on a page of `rows` links, serving it from this process's event loop.
ChildRun RunChecker(ScriptedHttpServer& server, int rows, bool fast) {
    QTemporaryDir dir;
    const std::string page = dir.path().toStdString() + "/page.html";
    {
        std::ofstream out(page, std::ios::binary);
        out << "<HTML><BODY>\r\n";
        for (int i = 0; i < rows; ++i)
            out << "<A HREF=\"" << server.Url("/page/" + std::to_string(i) + ".html") << "\">Title of link " << i
                << "</A><BR>\r\n";
        out << "</BODY></HTML>\r\n";
    }
    const std::string output = dir.path().toStdString() + "/out.csv";
    std::vector<std::string> args{HREFSCOUT_CHECK_EXE, "-q", "-j", "99", "-o", output, page};
    if (fast) args.insert(args.begin() + 1, "--fast");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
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

long BaselinePeakKiB(ScriptedHttpServer& server) {
    static long baseline = RunChecker(server, 10, false).peakKiB;
    return baseline;
}

void Report(benchmark::State& state, const ChildRun& run, long baselineKiB, int rows) {
    if (run.status != 0) state.SkipWithError("the checker did not end with status 0");
    state.SetIterationTime(run.wallSeconds);
    state.counters["wall_s"] = run.wallSeconds;
    state.counters["cpu_s"] = run.cpuSeconds;
    state.counters["user_s"] = run.userSeconds;
    state.counters["sys_s"] = run.systemSeconds;
    state.counters["peak_MiB"] = static_cast<double>(run.peakKiB) / 1024.0;
    state.counters["peak_bytes_per_row"] = static_cast<double>(run.peakKiB - baselineKiB) * 1024.0 / rows;
    state.counters["us_per_row"] = run.wallSeconds * 1e6 / rows;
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

// Argument 0: the 200 ms tick; 1: --fast (refills a freed slot at once, where the engine has it).
void BM_HeadlessCheck10k(benchmark::State& state) {
    const bool fast = state.range(0) != 0;
    const int rows = 10000;
    for (auto _ : state) {
        const long baseline = BaselinePeakKiB(Server());
        Report(state, RunChecker(Server(), rows, fast), baseline, rows);
    }
}
BENCHMARK(BM_HeadlessCheck10k)->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// Argument: rows; second argument as above.
void BM_HeadlessScale(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    const bool fast = state.range(1) != 0;
    for (auto _ : state) {
        const long baseline = BaselinePeakKiB(Server());
        Report(state, RunChecker(Server(), rows, fast), baseline, rows);
    }
}
BENCHMARK(BM_HeadlessScale)
    ->ArgsProduct({{10000, 50000, 100000}, {0, 1}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
