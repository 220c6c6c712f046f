// Saving 100,000 rows in each of the four result formats (goal: each under 0.5 s). Reports the
// bytes written per second of each format; the file goes to a temporary folder and replaces
// the previous one each time, as a repeated save does.
#include "Application.h"
#include "DateTime.h"
#include "USaveList.h"
#include "UURLstat.h"
#include "main.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <cstdlib>
#include <memory>
#include <string>
#include <sys/stat.h>

namespace {

// The results by their icon in the list: not checked, OK, warning, broken.
const TCheckResult Results[] = {TCheckResult::Unchecked, TCheckResult::OK, TCheckResult::Warning, TCheckResult::Broken};


constexpr int Rows = 100000;

// A checked list: every result class, sizes and dates, titles in ASCII and Shift_JIS.
struct List {
    std::unique_ptr<TForm1> form;
    List() {
        form = std::make_unique<TForm1>();
        const char* statuses[] = {"", "OK", "Moved Permanently", "Not Found"};
        form->URLListModel->BeginUpdate();
        for (int i = 0; i < Rows; ++i) {
            auto* r = Form1->Rows.Add();
            const int icon = i % 4;
            r->SetTitle(i % 3 == 0 ? "\x93\xfa\x96\x7b\x8c\xea\x82\xcc\x83\x79\x81\x5b\x83\x57 " + std::to_string(i)
                                   : "Title of link number " + std::to_string(i));
            r->SetURL("http://www.example.com/section/" + std::to_string(i % 97) + "/page" + std::to_string(i) +
                      ".html");
            r->StatusText = statuses[icon];
            r->SetSize(i % 5 == 0 ? 0 : 1000 + i);
            r->SetLastModified(i % 7 == 0 ? 0 : EncodeDateTime(2000 + i % 24, 1 + i % 12, 1 + i % 28, i % 24, i % 60, i % 60));
            r->SetResult(Results[icon]);
        }
        form->URLListModel->EndUpdate();
    }
};

List& TheList() {
    static List list;
    return list;
}

void SaveBenchmark(benchmark::State& state, void (*save)(const TURLRows&, const std::string&)) {
    TheList();
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/result";
    long long bytes = 0;
    for (auto _ : state) {
        save(TheList().form->Rows, path);
        struct stat st {};
        ::stat(path.c_str(), &st);
        bytes += st.st_size;
    }
    state.SetBytesProcessed(bytes);
    state.counters["rows"] = Rows;
}

void BM_SaveAsReport(benchmark::State& state) { SaveBenchmark(state, SaveAsReport); }
void BM_SaveAsBookmarks(benchmark::State& state) { SaveBenchmark(state, SaveAsBookmarks); }
void BM_SaveAsWWWCList(benchmark::State& state) { SaveBenchmark(state, SaveAsWWWCList); }
void BM_SaveAsCSV(benchmark::State& state) { SaveBenchmark(state, SaveAsCSV); }

BENCHMARK(BM_SaveAsReport)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SaveAsBookmarks)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SaveAsWWWCList)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SaveAsCSV)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("TZ", "Asia/Tokyo", 1);
    TApplication app(argc, argv);
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
