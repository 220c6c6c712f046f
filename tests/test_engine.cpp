// The engine alone: a source read into rows, checked against a scripted server on 127.0.0.1 and
// saved, with no window and no widget; then the same run through the main window, whose saves
// must equal the engine's byte for byte.
#include "RowTexts.h"
#include "CheckRun.h"
#include "DialogRecorder.h"
#include "ScriptedHttpServer.h"
#include "TestFiles.h"
#include "UFindURLs.h"
#include "URLRows.h"
#include "USaveList.h"
#include "UURLstat.h"
#include "main.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// Every byte of text with each occurrence of from replaced by to.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    // The search resumes behind the text just put in, so a replacement that itself contains from
    // is not replaced again: "aa" with "a" turned into "ab" gives "abab". from must not be empty,
    // as an empty string is found at every position and the loop would not end.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Each test gets a fresh fixture, so directory, server and routes are not shared between tests.
// SetUp leaves source pointing at a report whose links lead to the scripted server.
class Engine : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // No body follows; the size "10" expected for this row further down is the Content-Length
        // given here.
        server.Route("/a.html",
                     "HTTP/1.0 200 OK\r\nContent-Length: 10\r\nLast-Modified: Sun, 06 Nov 1994 08:49:37 GMT\r\n\r\n");
        // Same size as the report holds, a later date: changed.
        server.Route("/jp.html",
                     "HTTP/1.0 200 OK\r\nContent-Length: 1234\r\nLast-Modified: Mon, 03 Jan 2000 00:00:00 GMT\r\n\r\n");
        // This answer names no length, so the row is expected to keep the size 5 it was read with.
        server.Route("/old", "HTTP/1.0 404 Not Found\r\n\r\n");
        // The program's own report, its links moved to the local server.
        const std::string report = ReadBytes(std::string(TEST_SOURCE_DIR) + "/fixtures/sources/report.html");
        // A fatal failure here keeps the test body from running, so a missing fixture shows up as
        // such and not as a wrong row count later.
        ASSERT_FALSE(report.empty());
        source = Path("links.html");
        WriteBytes(source, Replaced(report, "http://example.com/", server.Url("/")));
    }

    std::string Path(const std::string& name) const { return dir.path().toStdString() + "/" + name; }

    QTemporaryDir dir;
    DialogRecorder dialogs;
    ScriptedHttpServer server;
    std::string source;
};

// Pairs the window's way to a format with the engine's: filterIndex goes into the save dialog,
// save is called directly. Both must mean the same format, or the byte comparison fails for a
// reason that has nothing to do with the rows.
struct SavedFormat {
    const char* name;
    int filterIndex;
    void (*save)(const TURLRows&, const std::string&);
};
// The bookmark file carries the time of saving; the other three depend on the rows alone.
const SavedFormat Formats[] = {
    {"wwwc.WLS", 2, SaveAsWWWCList},
    {"report.html", 3, SaveAsReport},
    {"list.txt", 4, SaveAsCSV},
};

TEST_F(Engine, ReadsChecksAndSavesWithoutAWindowAndSavesWhatTheWindowSaves) {
    // ---- the engine alone
    TURLRows rows;
    std::vector<QString> statuses;
    TReaderEvents events;
    events.Status = [&](const QString& text) { statuses.push_back(text); };
    FindURLs(source, rows, TReadOptions(), events);
    ASSERT_EQ(rows.Count(), 3);
    EXPECT_EQ(statuses.back(), QString::fromUtf8("3個の外部リンクを抜き出しました"));
    EXPECT_EQ(rows.Item(1)->Size, 1234);

    int settingsAsked = 0;
    TCheckRun run(rows, [&] {
        ++settingsAsked;
        TCheckSettings s;
        s.URLsAtOnce = 2;
        return s;
    });
    std::vector<int> progress;
    int done = 0;
    QObject::connect(&run, &TCheckRun::Progress, [&](int completed, int total) {
        EXPECT_EQ(total, 3);
        progress.push_back(completed);
    });
    QObject::connect(&run, &TCheckRun::Done, [&] { ++done; });
    run.Start();
    EXPECT_TRUE(run.Running());
    ASSERT_TRUE(QTest::qWaitFor([&] { return done == 1; }, 10000));
    EXPECT_FALSE(run.Running());
    EXPECT_FALSE(run.CheckTimer->isActive());
    EXPECT_TRUE(run.Clients().empty());
    EXPECT_EQ(progress, (std::vector<int>{1, 2, 3}));
    EXPECT_GE(settingsAsked, 3);
    EXPECT_LE(server.MaxOpenConnections(), 2);
    // No widget was made on the way.
    EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty());

    const struct {
        int icon, mark;
        const char* result;
        const char* size;
    } expected[] = {{1, 5, "", "10"}, {1, 5, "", "1234"}, {3, 4, "Not Found", "5"}};
    for (int i = 0; i < 3; ++i) {
        const TURLstat* r = rows.Item(i);
        EXPECT_EQ(ResultIconIndex(r->Result), expected[i].icon) << i;
        EXPECT_EQ(MarkIconIndex(r->Mark), expected[i].mark) << i;
        EXPECT_EQ(ResultTextOf(*r), expected[i].result) << i;
        EXPECT_EQ(SizeTextOf(*r), expected[i].size) << i;
    }
    for (const SavedFormat& f : Formats) f.save(rows, Path(std::string("engine-") + f.name));

    // ---- the same run through the main window
    server.ClearRequests();
    auto form = std::make_unique<TForm1>();
    form->OpenFiles({source});
    ASSERT_EQ(form->Rows.Count(), 3);
    form->StartButtonClick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->StatusBar1->SimpleText() == QStringLiteral("Done"); }, 10000));
    for (const SavedFormat& f : Formats) {
        form->SaveDialog1.FilterIndex = f.filterIndex;
        form->SaveResults(Path(std::string("window-") + f.name));
        const std::string engine = ReadBytes(Path(std::string("engine-") + f.name));
        EXPECT_FALSE(engine.empty()) << f.name;
        EXPECT_EQ(engine, ReadBytes(Path(std::string("window-") + f.name))) << f.name;
    }
    // The window's list shows what its rows hold.
    for (int i = 0; i < 3; ++i) {
        const TURLstat* r = form->Rows.Item(i);
        EXPECT_EQ(form->URLListModel->ResultIcon(i), ResultIconIndex(r->Result)) << i;
        EXPECT_EQ(form->URLListModel->MarkIcon(i), MarkIconIndex(r->Mark)) << i;
        for (int c = 0; c < 5; ++c) EXPECT_EQ(form->URLListModel->CellText(i, c), ColumnTextOf(*r, c)) << i << "," << c;
    }
}

// Stopping has two stages: Running() turns false at once, while StopTimer stays active until the
// aborted requests are gone and Aborted is emitted.
TEST_F(Engine, StopAbortsTheRequestsInFlightAndReportsAbortedOnceTheyAreGone) {
    for (int i = 0; i < 4; ++i) server.RouteNever("/hang" + std::to_string(i));
    TURLRows rows;
    for (int i = 0; i < 4; ++i) rows.Add()->SetURL(server.Url("/hang" + std::to_string(i)));
    TCheckRun run(rows, nullptr);  // the defaults: 10 at once
    int aborted = 0, done = 0;
    QObject::connect(&run, &TCheckRun::Aborted, [&] { ++aborted; });
    QObject::connect(&run, &TCheckRun::Done, [&] { ++done; });
    run.Start();
    // Stop must meet requests that are really under way. Four rows are below the default limit of
    // ten, so all four connections can be open together, and the server never answers them.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.OpenConnections() == 4; }, 5000));
    run.Stop();
    EXPECT_FALSE(run.Running());
    EXPECT_TRUE(run.StopTimer->isActive());
    ASSERT_TRUE(QTest::qWaitFor([&] { return aborted == 1; }, 5000));
    EXPECT_FALSE(run.StopTimer->isActive());
    EXPECT_TRUE(run.Clients().empty());
    // Every row completed, so the run also counts as done, before the stop tick.
    EXPECT_EQ(done, 1);
    // An aborted request counts as a failed check: the row carries the abort text with the icon
    // and mark that the 404 row has in the test above.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(ResultTextOf(*rows.Item(i)), "Connection aborted on request") << i;
        EXPECT_EQ(ResultIconIndex(rows.Item(i)->Result), 3) << i;
        EXPECT_EQ(MarkIconIndex(rows.Item(i)->Mark), 4) << i;
    }
}

// A run over some rows asks only those, counts only those and leaves the others as they were,
// under a per-host limit and a limit of one at once as well as without limits. Indexes given
// twice or out of range count once or not at all.
TEST_F(Engine, ARunOverSomeRowsAsksOnlyThoseAndLeavesTheOthers) {
    server.Route("/ok", "HTTP/1.0 200 OK\r\nContent-Length: 7\r\n\r\n");
    const struct {
        const char* what;
        int atOnce;
        int perHost;
        // Rows run from 0 to 5. In {3, 5, 3, -1, 6} the second 3 is a repeat and -1 and 6 lie
        // outside, which leaves {3, 5} and a total of 2.
        std::vector<int> given;
        // Must be in ascending order, because the requests seen are sorted before they are
        // compared with it.
        std::vector<int> checked;
    } cases[] = {
        {"no limits", 10, 0, {4, 1}, {1, 4}},
        {"one at a time", 1, 0, {0, 2, 5}, {0, 2, 5}},
        {"per-host limit", 10, 1, {3, 5, 3, -1, 6}, {3, 5}},
        {"the last row alone", 10, 0, {5}, {5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // One server serves all the cases, so requests left from the case before would be counted
        // as this one's.
        server.ClearRequests();
        TURLRows rows;
        for (int i = 0; i < 6; ++i) {
            TURLstat* r = rows.Add();
            r->SetTitle("row " + std::to_string(i));
            r->SetURL(server.Url("/ok?row=" + std::to_string(i)));
            // An earlier run's result, which rows left out keep.
            r->StatusCode = 404;
            r->StatusText = "Not Found";
            r->SetResult(TCheckResult::Broken);
            r->SetMark(TChangeMark::Unchanged);
        }
        TCheckRun run(rows, [&c] {
            TCheckSettings s;
            s.URLsAtOnce = c.atOnce;
            s.PerHostLimit = c.perHost;
            // The row number travels in the query and is read back from the request line below;
            // without the query the requests could not be told apart.
            s.KeepQuery = true;
            return s;
        });
        std::vector<std::pair<int, int>> progress;
        int done = 0;
        QObject::connect(&run, &TCheckRun::Progress, [&](int completed, int total) { progress.emplace_back(completed, total); });
        QObject::connect(&run, &TCheckRun::Done, [&] { ++done; });
        run.Start(c.given);
        EXPECT_EQ(run.Total(), static_cast<int>(c.checked.size()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return done == 1; }, 10000));
        EXPECT_FALSE(run.Running());

        std::vector<std::pair<int, int>> counted;
        const int n = static_cast<int>(c.checked.size());
        // Progress must come once per checked row with a fixed total: for two rows (1, 2) and then
        // (2, 2).
        for (int i = 1; i <= n; ++i) counted.emplace_back(i, n);
        EXPECT_EQ(progress, counted);
        std::vector<int> asked;
        for (const std::string& request : server.Requests()) {
            const size_t at = request.find("?row=");
            ASSERT_NE(at, std::string::npos) << request;
            // Reads a single digit, which is enough for rows 0 to 5; ten rows or more would need a
            // real number parse.
            asked.push_back(request[at + 5] - '0');
        }
        std::sort(asked.begin(), asked.end());
        EXPECT_EQ(asked, c.checked);
        for (int i = 0; i < 6; ++i) {
            const TURLstat* r = rows.Item(i);
            const bool checked = std::find(c.checked.begin(), c.checked.end(), i) != c.checked.end();
            EXPECT_EQ(r->Result, checked ? TCheckResult::OK : TCheckResult::Broken) << i;
            EXPECT_EQ(r->Size, checked ? 7 : 0) << i;
            // Checked rows go from size 0 to 7 and so count as changed. The others still show the
            // Broken, size 0 and Unchanged they were given above.
            EXPECT_EQ(r->Mark, checked ? TChangeMark::Changed : TChangeMark::Unchanged) << i;
        }
    }
}

// Listeners rely on the exact sequence of calls, so it is recorded as text and compared as a whole
// at the end.
TEST(URLRows, SortReordersTheRecordsAndTellsTheListener) {
    TURLRows rows;
    std::vector<std::string> told;
    TURLRows::TListener listener;
    listener.Added = [&](const TURLstat& r) { told.push_back("added " + std::to_string(r.Index())); };
    listener.Changed = [&](const TURLstat& r, TRowPart part) {
        // The part is logged as its number; in the expected list SetTitle reports 0 and SetSize
        // reports 2.
        told.push_back("changed " + std::to_string(r.Index()) + " " + std::to_string(static_cast<int>(part)));
    };
    listener.Reordered = [&] { told.push_back("reordered"); };
    listener.Cleared = [&] { told.push_back("cleared"); };
    rows.SetListener(listener);
    for (const char* t : {"b", "a", "c", "a"}) rows.Add()->SetTitle(t);
    rows.Item(3)->SetSize(7);
    // The comparison returns a negative, zero or positive number, not a bool as std::sort would
    // want.
    rows.Sort([](const TURLstat& x, const TURLstat& y) { return x.Title.compare(y.Title); });
    std::vector<std::string> order;
    for (int i = 0; i < rows.Count(); ++i) {
        // Title and size together tell the two "a" rows apart: the one added second has size 0,
        // the one added last has 7. "a0" before "a7" therefore shows that the sort is stable.
        order.push_back(rows.Item(i)->Title + std::to_string(rows.Item(i)->Size));
        EXPECT_EQ(rows.Item(i)->Index(), i);
    }
    // Equal titles keep their order.
    EXPECT_EQ(order, (std::vector<std::string>{"a0", "a7", "b0", "c0"}));
    rows.Clear();
    EXPECT_EQ(rows.Count(), 0);
    // Sorting moves several rows but is told as a single "reordered", with no "changed" per row,
    // and Clear likewise gives one "cleared" for all four.
    EXPECT_EQ(told, (std::vector<std::string>{"added 0", "changed 0 0", "added 1", "changed 1 0", "added 2",
                                              "changed 2 0", "added 3", "changed 3 0", "changed 3 2", "reordered",
                                              "cleared"}));
}

}  // namespace
