// A crawl of a generated site served by a local nginx: hrefscout-check --recursive side by side
// with linkinator 6 (--recurse) in one run, wall time and peak memory of both, at 1,000 and
// 10,000 pages (memory per page), and the broken links each found. The site: every page has 20
// links (pages of the site and files), about 1.2 distinct URLs per page, 50 of them missing,
// a few links to fragments that are not there.
//
// linkinator is installed with npm into a scratch folder of the benchmark at run time; without
// npm or its registry its counters are left out (the line says why).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char** environ;

namespace {

const char* const NginxProgram = "/usr/sbin/nginx";
constexpr int LinksPerPage = 20;
constexpr int BrokenURLs = 50;

struct TChildRun {
    int Status = -1;
    double WallSeconds = 0;
    long PeakKiB = 0;
    std::string Out;
};

// Runs argv with standard output into a file, measuring its wall time and peak resident memory.
TChildRun RunMeasured(const std::vector<std::string>& args, const std::string& outFile) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    TChildRun run;
    QElapsedTimer timer;
    timer.start();
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) return run;
    posix_spawn_file_actions_destroy(&actions);
    rusage usage{};
    int status = 0;
    if (::wait4(pid, &status, 0, &usage) != pid) return run;
    run.WallSeconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.PeakKiB = usage.ru_maxrss;
    std::ifstream in(outFile, std::ios::binary);
    run.Out.assign(std::istreambuf_iterator<char>(in), {});
    return run;
}

// The site under root: pages/p<i>.html and files/f<j>.txt (2 files for each 10 pages), every
// page reachable from index.html in a few links. Returns the paths of the missing URLs.
std::set<std::string> WriteSite(const std::string& root, int pages) {
    QDir().mkpath(QString::fromStdString(root + "/pages"));
    QDir().mkpath(QString::fromStdString(root + "/files"));
    const int files = pages / 5;
    std::set<std::string> missing;
    unsigned seed = 12345;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 8) & 0xFFFFFF; };
    for (int j = 0; j < files; ++j) {
        // The last BrokenURLs files are linked to but never written.
        if (j >= files - BrokenURLs) {
            missing.insert("/files/f" + std::to_string(j) + ".txt");
            continue;
        }
        std::ofstream(root + "/files/f" + std::to_string(j) + ".txt") << "file " << j << "\n";
    }
    for (int i = 0; i < pages; ++i) {
        std::ofstream page(root + (i == 0 ? "/index.html" : "/pages/p" + std::to_string(i) + ".html"));
        page << "<!doctype html>\n<html><head><title>Page " << i << "</title></head><body>\n<h1 id=\"top\">Page " << i
             << "</h1>\n";
        auto pageURL = [](int k) { return k == 0 ? std::string("/index.html") : "/pages/p" + std::to_string(k) + ".html"; };
        std::vector<std::string> links;
        // A tree that reaches every page in few steps, and neighbours.
        for (int k : {2 * i + 1, 2 * i + 2, i + 1, i + 7, i / 2})
            if (k < pages) links.push_back(pageURL(k));
        while (links.size() < 15) links.push_back(pageURL(static_cast<int>(next() % static_cast<unsigned>(pages))));
        while (links.size() < LinksPerPage) {
            const int j = static_cast<int>(next() % static_cast<unsigned>(files));
            links.push_back("/files/f" + std::to_string(j) + ".txt");
        }
        // Every missing file is linked from some page.
        if (i < BrokenURLs) links.back() = "/files/f" + std::to_string(files - BrokenURLs + i) + ".txt";
        // A few links to fragments that no page has.
        if (i % 1000 == 3) links[5] += "#no-such-part";
        for (const std::string& link : links) page << "<p><a href=\"" << link << "\">link to " << link << "</a></p>\n";
        page << "</body></html>\n";
    }
    return missing;
}

quint16 FreePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// nginx in the foreground serving root on 127.0.0.1:port; stopped with the object.
class TSiteServer {
public:
    TSiteServer(const std::string& root, const std::string& work) : FPort(FreePort()) {
        std::ofstream conf(work + "/nginx.conf");
        conf << "daemon off;\nworker_processes 2;\npid " << work << "/nginx.pid;\nerror_log " << work
             << "/error.log;\nevents { worker_connections 4096; }\nhttp {\n  access_log off;\n  include /etc/nginx/mime.types;\n"
             << "  keepalive_requests 100000;\n  client_body_temp_path " << work << ";\n  proxy_temp_path " << work
             << ";\n  fastcgi_temp_path " << work << ";\n  uwsgi_temp_path " << work << ";\n  scgi_temp_path " << work
             << ";\n  server {\n    listen 127.0.0.1:" << FPort << ";\n    root " << root << ";\n  }\n}\n";
        conf.close();
        FProcess.start(NginxProgram, {"-p", QString::fromStdString(work), "-c", QString::fromStdString(work + "/nginx.conf")});
        FProcess.waitForStarted(5000);
        for (int attempt = 0; attempt < 200; ++attempt) {
            QTcpSocket s;
            s.connectToHost(QHostAddress::LocalHost, FPort);
            if (s.waitForConnected(100)) break;
            QThread::msleep(10);
        }
    }
    ~TSiteServer() {
        FProcess.terminate();
        if (!FProcess.waitForFinished(5000)) FProcess.kill();
        FProcess.waitForFinished(5000);
    }
    std::string Origin() const { return "http://127.0.0.1:" + std::to_string(FPort); }

private:
    quint16 FPort;
    QProcess FProcess;
};

// linkinator 6 in a scratch folder beside this benchmark; empty (and why) when it cannot be had.
std::string Linkinator(std::string& why) {
    const std::string folder = QCoreApplication::applicationDirPath().toStdString() + "/bench-crawl-scratch";
    const std::string program = folder + "/node_modules/.bin/linkinator";
    if (QFile::exists(QString::fromStdString(program))) return program;
    QDir().mkpath(QString::fromStdString(folder));
    QProcess npm;
    npm.setWorkingDirectory(QString::fromStdString(folder));
    npm.start("npm", {"install", "--no-audit", "--no-fund", "--silent", "linkinator@6"});
    if (!npm.waitForStarted(10000)) {
        why = "npm not found";
        return {};
    }
    if (!npm.waitForFinished(300000) || npm.exitCode() != 0 || !QFile::exists(QString::fromStdString(program))) {
        why = "npm install linkinator@6 failed (no registry?)";
        return {};
    }
    return program;
}

int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) ++n;
    return n;
}

// Argument: pages of the site. Counters: wall seconds and peak MiB of both, KiB per page, the
// missing URLs each found (of BrokenURLs).
void BM_CrawlAgainstLinkinator(benchmark::State& state) {
    if (!QFile::exists(NginxProgram)) {
        state.SkipWithError("needs nginx");
        for (auto _ : state) {
        }
        return;
    }
    const int pages = static_cast<int>(state.range(0));
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString() + "/site";
    const std::set<std::string> missing = WriteSite(root, pages);
    TSiteServer server(root, dir.path().toStdString());
    std::string why;
    const std::string linkinator = Linkinator(why);
    for (auto _ : state) {
        const TChildRun ours = RunMeasured({HREFSCOUT_CHECK_EXE, "--no-config", "-q", "-r", "--check-fragments",
                                            "--max-pages", "100000", "-j", "32", "--per-host", "32", "--format", "jsonl",
                                            server.Origin() + "/"},
                                           dir.path().toStdString() + "/ours.jsonl");
        // The same site as files, no server: the folder as the source, its links checked on disk.
        const TChildRun local = RunMeasured({HREFSCOUT_CHECK_EXE, "--no-config", "-q", "-r", "--check-fragments",
                                             "--root-dir", root, "--format", "jsonl", root},
                                            dir.path().toStdString() + "/local.jsonl");
        state.counters["x_local_s"] = local.WallSeconds;
        state.counters["x_local_peak_MiB"] = static_cast<double>(local.PeakKiB) / 1024.0;
        state.counters["x_local_broken"] = Count(local.Out, "\"result\":\"broken\"");
        state.counters["x_ours_missing_fragment"] = Count(ours.Out, "\"error\":\"missing_fragment\"");
        state.SetIterationTime(ours.WallSeconds);
        int found = 0;
        for (const std::string& path : missing)
            if (ours.Out.find("\"url\":\"" + server.Origin() + path + "\",\"status_code\":404") != std::string::npos) ++found;
        state.counters["x_ours_s"] = ours.WallSeconds;
        state.counters["x_ours_peak_MiB"] = static_cast<double>(ours.PeakKiB) / 1024.0;
        state.counters["x_ours_KiB_per_page"] = static_cast<double>(ours.PeakKiB) / static_cast<double>(pages);
        state.counters["x_ours_rows"] = Count(ours.Out, "\n");
        state.counters["x_ours_broken_found"] = found;
        if (linkinator.empty()) continue;
        const TChildRun theirs = RunMeasured({"node", linkinator, server.Origin() + "/", "--recurse", "--concurrency",
                                              "32", "--format", "csv", "--timeout", "30000"},
                                             dir.path().toStdString() + "/theirs.csv");
        int theirFound = 0;
        for (const std::string& path : missing)
            if (theirs.Out.find("\"" + server.Origin() + path + "\",404") != std::string::npos) ++theirFound;
        state.counters["y_linkinator_s"] = theirs.WallSeconds;
        state.counters["y_linkinator_peak_MiB"] = static_cast<double>(theirs.PeakKiB) / 1024.0;
        state.counters["y_linkinator_broken_found"] = theirFound;
        state.counters["z_speedup"] = ours.WallSeconds > 0 ? theirs.WallSeconds / ours.WallSeconds : 0;
        state.counters["z_memory_ratio"] = theirs.PeakKiB > 0 ? static_cast<double>(ours.PeakKiB) / static_cast<double>(theirs.PeakKiB) : 0;
    }
    if (linkinator.empty()) state.SetLabel("linkinator left out: " + why);
}
BENCHMARK(BM_CrawlAgainstLinkinator)->Arg(1000)->Arg(10000)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
