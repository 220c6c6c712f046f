// The check history's trim on a history of about 1 GB that grew without one: 220 nightly runs of
// a news-like list (5,000 links a night, 1,000 of them new, each link listed for five nights and
// read by content: two texts of 1.6 KB each). At the 220th night the trim keeps the links of the
// last 50 runs or the last 90 days (95,000 of 220,000) and gives the free space back.
//
// Reported: the first trim (trim_s: the removal and the rewriting of the file that gives the
// space back; close_s: the copy of the log into the file as it closes), the file before and
// after, the start of the next run (opening and the check of the whole file before the first
// write: start_s), and the trim after a further night (nightly_trim_ms), which is what every
// run's end costs once the history is steady; then 50 nights more, each trimmed (the slowest of
// their trims, and the file after them).
//
// The file is made in the system's temporary folder; the case is skipped when it has less than
// 4 GB free.
#include "CheckHistory.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStorageInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int64_t Day = 86400;
constexpr int64_t FirstNight = 1700000000;
constexpr int Nights = 220;
constexpr int NewPerNight = 1000;
constexpr int NightsListed = 5;

std::string Prose() {
    // Prose packs as a page's words do; a made-up text would pack far better.
    std::string prose;
    QFile license(QStringLiteral("/usr/share/common-licenses/GPL-3"));
    if (license.open(QIODevice::ReadOnly)) prose = license.readAll().toStdString();
    for (int line = 0; prose.size() < 8000; ++line)
        prose += "Line " + std::to_string(line * 7919 % 10007) + " of a page's words, " + std::to_string(line) + ".\n";
    return prose;
}

std::string URLOf(int link) { return "https://news.example/2027/article-" + std::to_string(link) + ".html"; }

// One night's run: the links listed that night, each read by content; a link's text changes
// once, on its second night.
void Night(TCheckHistory& history, int night, const std::string& prose) {
    history.BeginRun();
    const int first = night * NewPerNight;
    for (int link = first - (NightsListed - 1) * NewPerNight; link < first + NewPerNight; ++link) {
        if (link < 0) continue;
        const int version = night - link / NewPerNight > 0 ? 1 : 0;
        THistoryCheck c;
        c.Time = FirstNight + night * Day;
        c.StatusCode = 200;
        c.Result = "ok";
        c.Size = 40000;
        c.Digest = "sha256:" + std::to_string(link) + "-" + std::to_string(version);
        const size_t at = static_cast<size_t>(link * 997 + version * 131) % (prose.size() - 1700);
        const std::string text = "Article " + std::to_string(link) + ", version " + std::to_string(version) + "\n" +
                                 prose.substr(at, 1600);
        history.Add(URLOf(link), c, &text);
    }
    history.CommitRun();
}

double Seconds(const QElapsedTimer& timer) { return static_cast<double>(timer.nsecsElapsed()) / 1e9; }
double MB(const std::string& path) { return static_cast<double>(std::filesystem::file_size(path)) / 1e6; }

void BM_HistoryTrim(benchmark::State& state) {
    QTemporaryDir dir;
    if (QStorageInfo(dir.path()).bytesAvailable() < int64_t{4} << 30) {
        state.SkipWithError("less than 4 GB free in the temporary folder for a 1 GB history");
        return;
    }
    const std::string path = dir.filePath(QStringLiteral("history.sqlite")).toStdString();
    const std::string prose = Prose();
    QElapsedTimer timer;
    timer.start();
    {
        TCheckHistory history(path);
        for (int night = 0; night < Nights; ++night) Night(history, night, prose);
    }
    state.counters["make_s"] = Seconds(timer);
    state.counters["file_mb_before"] = MB(path);
    const int64_t now = FirstNight + (Nights - 1) * Day;
    for (auto _ : state) {
        auto history = std::make_unique<TCheckHistory>(path);
        timer.restart();
        const int64_t removed = history->Trim(now);
        const double trim = Seconds(timer);
        timer.restart();
        history.reset();
        state.counters["close_s"] = Seconds(timer);
        state.SetIterationTime(trim);
        state.counters["trim_s"] = trim;
        state.counters["links_removed"] = static_cast<double>(removed);
    }
    state.counters["file_mb_after"] = MB(path);
    // The next night: its start, its run and its trim.
    timer.restart();
    TCheckHistory history(path);
    history.BeginRun();
    state.counters["start_s"] = Seconds(timer);
    history.RollbackRun();
    Night(history, Nights, prose);
    timer.restart();
    history.Trim(now + Day);
    state.counters["nightly_trim_ms"] = Seconds(timer) * 1000.0;
    // Fifty nights more, each trimmed: the file stays the size the kept links need.
    double slowest = 0;
    for (int night = Nights + 1; night <= Nights + 50; ++night) {
        Night(history, night, prose);
        timer.restart();
        history.Trim(now + (night - Nights + 1) * Day);
        slowest = std::max(slowest, Seconds(timer));
    }
    state.counters["slowest_nightly_trim_ms"] = slowest * 1000.0;
    state.counters["file_mb_50_nights_later"] = MB(path);
}
BENCHMARK(BM_HistoryTrim)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
