// Loading sources: a bookmark file of 100,000 links (about 20 MB) from OpenFiles to the count in
// the status line, the growth with size (1x, 2x, 4x), and pages with as many comments as anchors.
// The readers alone, the scanner and the browser reading (BrowserHTML), on the same file, with
// the process's peak memory; a 200 MB page through the browser reading; and hostile pages of
// 2.6 MB through it beside an ordinary one; and what the window keeps per row after a load. Peak memory is the
// process's: run one reading per process (--benchmark_filter) to compare them.
#include "Application.h"
#include "UConfigForm.h"
#include "URLRows.h"
#include "UFindURLs.h"
#include "UURLstat.h"
#include "main.h"

#include <benchmark/benchmark.h>

#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

namespace {

QTemporaryDir* Folder = nullptr;

// About 200 bytes per link, as a browser writes them.
std::string BookmarkFile(int links) {
    std::string s = "<!DOCTYPE NETSCAPE-Bookmark-file-1>\r\n<TITLE>Bookmarks</TITLE>\r\n<H1>Bookmarks</H1>\r\n<DL><p>\r\n";
    s.reserve(static_cast<size_t>(links) * 210 + 200);
    for (int i = 0; i < links; ++i) {
        const std::string n = std::to_string(i);
        s += "    <DT><A HREF=\"http://www.example.com/section" + std::to_string(i % 97) + "/page-" + n +
             ".html\" ADD_DATE=\"9" + n + "\" LAST_VISIT=\"10" + n + "\" LAST_MODIFIED=\"" +
             std::to_string(900000000 + i) + "\">Bookmark number " + n + " about something worth keeping</A>\r\n";
    }
    return s + "</DL><p>\r\n";
}

// Anchors with a comment before each one (some comments hold anchors of their own).
std::string CommentedPage(int anchors) {
    std::string s = "<HTML><BODY>\r\n";
    for (int i = 0; i < anchors; ++i) {
        const std::string n = std::to_string(i);
        if (i % 2 == 0)
            s += "<!-- old link: <A HREF=\"http://old.example.com/" + n + "\">gone</A> -->\r\n";
        else
            s += "<!-- section " + n + " -->\r\n";
        s += "<A HREF=\"http://www.example.com/" + n + ".html\">Link " + n + "</A><BR>\r\n";
    }
    return s + "</BODY></HTML>\r\n";
}

std::string WriteFile(const std::string& name, const std::string& bytes) {
    const std::string path = Folder->path().toStdString() + "/" + name;
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    return path;
}

void Open(benchmark::State& state, const std::string& path, size_t bytes, int expectedRows) {
    for (auto _ : state) {
        Form1->OpenFiles({path});
        if (Form1->URLListModel->rowCount() != expectedRows) state.SkipWithError("wrong row count");
        // The count in the status line is where loading ends.
        benchmark::DoNotOptimize(Form1->StatusBar1->SimpleText());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
    state.counters["rows"] = expectedRows;
}

void BM_OpenBookmarkFile(benchmark::State& state) {
    const int links = static_cast<int>(state.range(0));
    const std::string content = BookmarkFile(links);
    const std::string path = WriteFile("bookmarks-" + std::to_string(links) + ".html", content);
    Open(state, path, content.size(), links);
}
BENCHMARK(BM_OpenBookmarkFile)->Arg(25000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OpenCommentedPage(benchmark::State& state) {
    const int anchors = static_cast<int>(state.range(0));
    const std::string content = CommentedPage(anchors);
    const std::string path = WriteFile("commented-" + std::to_string(anchors) + ".html", content);
    Open(state, path, content.size(), anchors);
}
BENCHMARK(BM_OpenCommentedPage)->Arg(10000)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Comment removal alone, without the window.
void BM_RemoveComments(benchmark::State& state) {
    const std::string content = CommentedPage(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::string text = content;
        RemoveHTMLComments(text);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(content.size()));
}
BENCHMARK(BM_RemoveComments)->Arg(10000)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond);

double PeakMiB() {
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// One reading of a file into rows, without the window: state.range(0) links; state.range(1)
// 1 for the browser reading.
void ReadRows(benchmark::State& state, const std::string& path, size_t bytes, int expectedRows, bool browser) {
    TReadOptions read;
    read.BrowserHTML = browser;
    for (auto _ : state) {
        TURLRows rows;
        FindURLs(path, rows, read);
        if (rows.Count() != expectedRows) state.SkipWithError("wrong row count");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
    state.counters["rows"] = expectedRows;
    state.counters["peak_MiB"] = PeakMiB();
}

void BM_ReadBookmarkFile(benchmark::State& state) {
    const int links = static_cast<int>(state.range(0));
    const std::string content = BookmarkFile(links);
    const std::string path = WriteFile("read-" + std::to_string(links) + ".html", content);
    ReadRows(state, path, content.size(), links, state.range(1) != 0);
}
BENCHMARK(BM_ReadBookmarkFile)
    ->ArgNames({"links", "browser"})
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A page of about 200 MB: a long article with a link in every paragraph.
void BM_ReadBigPageAsBrowser(benchmark::State& state) {
    const size_t target = static_cast<size_t>(state.range(0)) << 20;
    std::string s = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Big</title></head><body>\n";
    s.reserve(target + 4096);
    int links = 0;
    while (s.size() < target) {
        const std::string n = std::to_string(links++);
        s += "<p class=\"para\">Paragraph " + n +
             " of a long page, with some words before its link and a few after it, as an archive "
             "page would have them. <a href=\"/archive/" + n + ".html\">Entry " + n +
             "</a> and the rest of the sentence.</p>\n";
    }
    s += "</body></html>\n";
    const std::string path = WriteFile("big.html", s);
    const size_t bytes = s.size();
    std::string().swap(s);
    TReadOptions read;
    read.BrowserHTML = true;
    read.BaseURL = "http://www.example.com/";
    for (auto _ : state) {
        TURLRows rows;
        FindURLs(path, rows, read);
        if (rows.Count() != links) state.SkipWithError("wrong row count");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
    state.counters["rows"] = links;
    state.counters["peak_MiB"] = PeakMiB();
}
BENCHMARK(BM_ReadBigPageAsBrowser)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The process's resident bytes now.
double ResidentBytes() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE));
}

// What the window keeps per row once a bookmark file of 100,000 links is open: the process's
// resident bytes after the load (and a second for pending events) less those before, over the
// rows. state.range(0) 1 with "read HTML as a browser" on. Resident memory is the process's:
// run each reading in a process of its own (--benchmark_filter=...browser:0 and ...browser:1);
// the browser reading is to keep within 1.2x of the other.
void BM_WindowBytesPerRowAfterLoad(benchmark::State& state) {
    const int links = 100000;
    const std::string content = BookmarkFile(links);
    const std::string path = WriteFile("kept-" + std::to_string(links) + ".html", content);
    auto* config = new TconfigForm(Form1);
    configForm = config;
    config->SwitchBox(&TCheckSettings::BrowserHTML)->setChecked(state.range(0) != 0);
    double perRow = 0;
    const std::string empty = WriteFile("empty.html", "<html></html>");
    for (auto _ : state) {
        Form1->OpenFiles({empty});
        Application->ProcessMessages();
        const double before = ResidentBytes();
        Form1->OpenFiles({path});
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 1000) Application->ProcessMessages();
        if (Form1->URLListModel->rowCount() != links) state.SkipWithError("wrong row count");
        perRow = (ResidentBytes() - before) / links;
    }
    Form1->OpenFiles({empty});
    configForm = nullptr;
    delete config;
    state.counters["bytes_per_row"] = perRow;
}
BENCHMARK(BM_WindowBytesPerRowAfterLoad)->ArgName("browser")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

// Pages of about 2.6 MB read as a browser reads them: state.range(0) 0 an ordinary page (a link
// in each paragraph); 1 one tag with 200,000 attributes; 2 elements nested as deep as the page
// is long; 3 a paragraph for each of as many formatting elements left open. Each hostile page
// ends in a link, which must be found; the hostile ones are to read within 3x of the ordinary.
void BM_ReadHostilePageAsBrowser(benchmark::State& state) {
    const size_t target = 2600000;
    const int kind = static_cast<int>(state.range(0));
    std::string s = "<!DOCTYPE html><html><head><title>Page</title></head><body>\n";
    s.reserve(target + 4096);
    int links = 1;
    switch (kind) {
    case 0:
        for (links = 0; s.size() < target; ++links)
            s += "<p>Paragraph " + std::to_string(links) + " with a few words and <a href=\"http://www.example.com/" +
                 std::to_string(links) + ".html\">its link</a>.</p>\n";
        break;
    case 1:
        s += "<div";
        for (int i = 0; s.size() < target; ++i) s += " a" + std::to_string(i) + "=\"x\"";
        s += ">";
        break;
    case 2:
        while (s.size() < target) s += "<div>";
        break;
    default:
        for (int i = 0; s.size() < target; ++i) s += "<p><b id=" + std::to_string(i) + ">t";
        break;
    }
    if (kind != 0) s += "<a href=\"http://www.example.com/after\">after</a>";
    s += "</body></html>\n";
    const std::string path = WriteFile("hostile-" + std::to_string(kind) + ".html", s);
    const size_t bytes = s.size();
    std::string().swap(s);
    ReadRows(state, path, bytes, links, true);
}
BENCHMARK(BM_ReadHostilePageAsBrowser)
    ->ArgName("kind")
    ->DenseRange(0, 3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // A private runtime folder, so that the command socket of the window made here never meets
    // a running program's.
    QTemporaryDir folder;
    Folder = &folder;
    const QByteArray runtime = QDir(folder.path()).absolutePath().toUtf8() + "/runtime";
    QDir().mkpath(QString::fromUtf8(runtime));
    ::setenv("XDG_RUNTIME_DIR", runtime.constData(), 1);
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);

    TApplication app(argc, argv);
    Application->SetTitle(QStringLiteral("Hrefscout"));
    auto form = std::make_unique<TForm1>();
    Application->SetMainForm(form.get());
    form->show();

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Application->SetMainForm(nullptr);
    return 0;
}
