// The list tools at size: sorting 10,000 rows by each of the five columns through the header
// click (goal: each sort under 0.5 s, so a click never feels stuck), and the pop-up menu's
// search of a 5 MB source file for a title (goal: under 50 ms, since it runs at every press of
// the right button).
#include "Application.h"
#include "DateTime.h"
#include "UURLstat.h"
#include "main.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

// The results by their icon in the list: not checked, OK, warning, broken.
const TCheckResult Results[] = {TCheckResult::Unchecked, TCheckResult::OK, TCheckResult::Warning, TCheckResult::Broken};


constexpr int Rows = 10000;

// Titles in ASCII and Shift_JIS, every result class, sizes and dates, URLs in both letter cases.
struct List {
    std::unique_ptr<TForm1> form;
    List() {
        form = std::make_unique<TForm1>();
        const char* statuses[] = {"", "OK", "Moved Permanently", "Not Found"};
        form->URLListModel->BeginUpdate();
        for (int i = 0; i < Rows; ++i) {
            auto* r = Form1->Rows.Add();
            const int n = (i * 7919) % Rows;  // rows arrive out of every order
            const int icon = n % 4;
            r->SetTitle(n % 3 == 0 ? "\x93\xfa\x96\x7b\x8c\xea\x82\xcc\x83\x79\x81\x5b\x83\x57 " + std::to_string(n)
                                   : (n % 2 ? "title " : "Title ") + std::to_string(n));
            r->SetURL((n % 2 ? "http://WWW.example.com/" : "http://www.example.com/") + std::to_string(n) + ".html");
            r->StatusText = statuses[icon];
            r->SetSize(n % 5 == 0 ? 0 : 1000 + n);
            r->SetLastModified(n % 7 == 0 ? 0 : EncodeDateTime(2000 + n % 24, 1 + n % 12, 1 + n % 28, n % 24, 0, 0));
            r->SetResult(Results[icon]);
        }
        form->URLListModel->EndUpdate();
    }
};

// Made at first use and freed before the application object goes.
std::unique_ptr<List> TheListObject;

List& TheList() {
    if (!TheListObject) TheListObject = std::make_unique<List>();
    return *TheListObject;
}

void BM_SortByColumn(benchmark::State& state) {
    TForm1* form = TheList().form.get();
    const int column = static_cast<int>(state.range(0));
    for (auto _ : state) form->URLListViewColumnClick(form->URLListView, column);
    state.counters["rows"] = Rows;
}
BENCHMARK(BM_SortByColumn)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LineItemSearch(benchmark::State& state) {
    std::string text;
    while (text.size() < 5 * 1024 * 1024)
        text += "<li><a href=\"http://www.example.com/\">\x83\x8A\x83\x93\x83\x4E " + std::to_string(text.size()) +
                "</a>\r\n";
    text += "<li><a href=\"http://last.example.com/\">The last link</a>\r\n";
    for (auto _ : state) benchmark::DoNotOptimize(LineItemCaptions(text, "The last link"));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_LineItemSearch)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("TZ", "Asia/Tokyo", 1);
    TApplication app(argc, argv);
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    TheListObject.reset();
    return 0;
}
