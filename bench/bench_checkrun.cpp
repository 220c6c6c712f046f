// A check run of 10,000 rows against a local server at concurrency 99. The 200 ms dispatch tick
// bounds the run at rows / 99 * 0.2 s; the run should end close to that bound. Also reports
// the peak memory per row.
#include "Application.h"
#include "HttpCli.h"
#include "ScriptedHttpServer.h"
#include "UConfigForm.h"
#include "UURLstat.h"
#include "main.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QTest>

#include <sys/resource.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

long PeakRssKiB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

void BM_CheckRun(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    for (auto _ : state) {
        ScriptedHttpServer server;
        server.SetRecording(false);
        server.SetDefault("HTTP/1.0 200 OK\r\nContent-Length: 1234\r\nLast-Modified: Sun, 06 Nov 1994 08:49:37 GMT\r\n\r\n");
        auto form = std::make_unique<TForm1>();
        configForm = new TconfigForm(form.get());
        configForm->URLsAtOnce->SetValue(99);
        form->FResultFileName = "/tmp/bench__.html";
        SourceFileName = "/tmp/bench.html";

        const long before = PeakRssKiB();
        form->URLListView->BeginUpdate();
        for (int i = 0; i < rows; ++i) {
            auto* r = Form1->Rows.Add();
            r->SetTitle("Title of link " + std::to_string(i));
            r->SetURL(server.Url("/page/" + std::to_string(i) + ".html"));
        }
        form->URLListView->EndUpdate();

        QElapsedTimer timer;
        timer.start();
        form->StartButtonClick();
        const bool done = QTest::qWaitFor([&] { return RunState == 0; }, 120000);
        const double seconds = timer.elapsed() / 1000.0;
        if (!done || server.RequestCount() != static_cast<size_t>(rows)) state.SkipWithError("run did not complete");
        const long after = PeakRssKiB();
        // Heap bytes of the texts the rows hold (record and row each keep the texts shown).
        double stringBytes = 0;
        auto heap = [](const std::string& t) { return t.capacity() > 15 ? static_cast<double>(t.capacity() + 1) : 0.0; };
        for (int i = 0; i < form->URLListView->Count(); ++i) {
            TListItem* row = form->URLListView->Item(i);
            const TURLstat* r = RecordOf(row);
            stringBytes += heap(r->URL) + heap(r->Title) + heap(r->StatusText) + heap(r->ResultText) + heap(r->SizeText) +
                           heap(r->DateText) + heap(row->Caption());
            for (int k = 0; k < row->SubItemCount(); ++k) stringBytes += heap(row->SubItem(k));
        }

        state.SetIterationTime(seconds);
        const double bound = rows / 99.0 * 0.2;
        state.counters["seconds"] = seconds;
        state.counters["bound_s"] = bound;
        state.counters["over_bound_pct"] = (seconds / bound - 1.0) * 100.0;
        state.counters["peak_bytes_per_row"] = (after - before) * 1024.0 / rows;
        state.counters["peak_bytes_per_row_beyond_strings"] = ((after - before) * 1024.0 - stringBytes) / rows;
        configForm = nullptr;
        form.reset();
    }
}
BENCHMARK(BM_CheckRun)->Arg(10000)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    TApplication app(argc, argv);
    TimeZoneBias = -0.375;
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
