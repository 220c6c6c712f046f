// The check run through the real main window against a scripted HTTP server on 127.0.0.1.
#include "HrefscoutVersion.h"
#include "Application.h"
#include "DateTime.h"
#include "DialogRecorder.h"
#include "EventWaits.h"
#include "HttpCli.h"
#include "MainFormTest.h"
#include "ScriptedHttpServer.h"
#include "TestSettings.h"
#include "TestZone.h"
#include "UFindURLs.h"
#include "UConfigForm.h"
#include "UURLstat.h"
#include "main.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QPointer>
#include <QProgressBar>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace {

// These tests drive the real form: each one adds rows, presses Start and reads the outcome from
// the model's cells and icons, the status bar, the titles and the server's request log. In the
// assertions ResultIcon 0 is a row not yet asked, 6 one in flight, 1 a success, 2 and 3 the two
// kinds of failure; MarkIcon 4 is unchanged, 5 changed and -1 no mark.
class CheckRun : public MainFormTest {
protected:
    void SetUp() override {
        MainFormTest::SetUp();
        // The two names differ so that a test can tell them apart: the source name appears in the
        // application title, the result name in the window caption.
        SourceFileName = "/data/links.html";
        form->FResultFileName = "/data/links__.html";
        form->UpdateCaption();
    }

    // size and date are what the row knew before the check, which the run compares with the
    // answer. The date is in GMT: a stored 10:00 shows as 19:00 in the date column.
    TURLstat* AddRow(const std::string& url, int32_t size = 0, double date = 0) {
        auto* r = Form1->Rows.Add();
        r->SetTitle("t");
        r->SetURL(url);
        r->SetSize(size);
        r->SetLastModified(date);
        return r;
    }
    TURLstat* Row(int i) { return form->URLListModel->Record(i); }
    std::string Cell(int row, int column) { return form->URLListModel->CellText(row, column); }
    QString Status() { return form->StatusBar1->SimpleText(); }
    // qWaitFor keeps the event loop turning while it polls, so timers and sockets make progress
    // during the wait. It returns false when the time is up and leaves the failing to the caller.
    bool WaitForStatus(const char* text, int ms = 10000) {
        return QTest::qWaitFor([&] { return Status() == QString::fromUtf8(text); }, ms);
    }
    // A second run in one test may begin with "Done" still showing from the first. That is
    // harmless because the click replaces the status text before it returns. A failed ASSERT here
    // leaves this helper but not the calling test.
    void RunToDone() {
        form->StartButton->click();
        ASSERT_TRUE(WaitForStatus("Done")) << Status().toStdString();
    }

    DialogRecorder dialogs;
    ScriptedHttpServer server;
};

TEST_F(CheckRun, ThreeRowsStartTogetherAndTheTitleCountsWholePercents) {
    // The answers come about 400 ms apart, so the polling below can catch each title before the
    // next completion replaces it. The percentages are cut, not rounded: 1 of 3 gives 33 and 2 of
    // 3 gives 66.
    server.Route("/a", "HTTP/1.0 200 OK\r\n\r\n", 300);
    server.Route("/b", "HTTP/1.0 200 OK\r\n\r\n", 700);
    server.Route("/c", "HTTP/1.0 200 OK\r\n\r\n", 1100);
    for (const char* p : {"/a", "/b", "/c"}) AddRow(server.Url(p));
    // The count runs on for the whole process, so only the difference from this starting value
    // means anything.
    const int beeps = Application->BeepCount();

    // click() runs the handler before it returns and no events are processed until the first wait,
    // so the checks that follow see the state Start itself leaves behind.
    form->StartButton->click();
    EXPECT_EQ(form->RunState, 2);
    EXPECT_EQ(Status(), QString::fromUtf8("チェック中"));
    EXPECT_EQ(Application->Title(), QStringLiteral("0% links.html"));
    EXPECT_EQ(form->windowTitle(), QString::fromUtf8("links__.html(更新) - Hrefscout"));
    EXPECT_EQ(form->FModified, 1);
    EXPECT_FALSE(form->StartButton->isEnabled());
    EXPECT_TRUE(form->StopButton->isEnabled());

    // Nothing goes out before the first tick; that tick starts all three.
    EXPECT_TRUE(form->Run->Clients().empty());
    // The row has been accepted into the run but its request has not gone out, so it still shows
    // the icon of an unasked row.
    EXPECT_EQ(form->URLListModel->ResultIcon(0), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->Run->Clients().empty(); }, 5000));
    // The wait ends as soon as one client exists; finding three at that moment shows that a single
    // tick created them together. NextIndex is then 3, one past the last row started.
    EXPECT_EQ(form->Run->Clients().size(), 3u);
    EXPECT_EQ(form->Run->NextIndex(), 3);
    // A client in the list need not be connected yet, so the server is asked as well. The shortest
    // delay of 300 ms keeps the three connections open long enough to be counted.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.OpenConnections() == 3; }, 5000));
    // The unchanged mark is already set while a row is in flight; a change mark can only come with
    // the answer.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Cell(i, 1), "checking");
        EXPECT_EQ(form->URLListModel->ResultIcon(i), 6);
        EXPECT_EQ(form->URLListModel->MarkIcon(i), 4);
    }
    // The order matters: each wait must see its title before the next one is looked for, so a
    // skipped or repeated percentage fails here.
    for (const char* title : {"33% links.html", "66% links.html", "100% links.html"})
        EXPECT_TRUE(QTest::qWaitFor([&] { return Application->Title() == QString::fromUtf8(title); }, 5000)) << title;
    ASSERT_TRUE(WaitForStatus("Done"));
    EXPECT_EQ(server.MaxOpenConnections(), 3);
    EXPECT_EQ(Application->BeepCount(), beeps + 1);
    // At the end the progress bar goes back to 0, while the title keeps its last percentage, as
    // the final assertion shows.
    EXPECT_EQ(form->ProgressBar->value(), 0);
    EXPECT_EQ(form->RunState, 0);
    EXPECT_FALSE(form->CheckTimer->isActive());
    EXPECT_TRUE(form->StartButton->isEnabled());
    EXPECT_FALSE(form->StopButton->isEnabled());
    EXPECT_TRUE(form->Run->Clients().empty());
    EXPECT_EQ(Application->Title(), QStringLiteral("100% links.html"));
}

// The number at once is left at its default here, which the upper bound takes to be 10. The lower
// bound of 2 keeps the test from passing on a run that asks one row after another.
TEST_F(CheckRun, NeverMoreThanTheLimitInFlight) {
    server.SetDefault("HTTP/1.0 200 OK\r\n\r\n", 50);
    for (int i = 0; i < 25; ++i) AddRow(server.Url("/p" + std::to_string(i)));
    RunToDone();
    EXPECT_EQ(server.RequestCount(), 25u);
    EXPECT_LE(server.MaxOpenConnections(), 10);
    EXPECT_GE(server.MaxOpenConnections(), 2);
}

TEST_F(CheckRun, LimitOneChecksStrictlyOneAfterAnother) {
    // The run takes its number at once from the form that the global configForm points to, so the
    // value set here applies from the next Start.
    auto* config = new TconfigForm(form.get());
    configForm = config;
    config->URLsAtOnce->SetValue(1);
    server.SetDefault("HTTP/1.0 200 OK\r\n\r\n", 30);
    for (int i = 0; i < 4; ++i) AddRow(server.Url("/p" + std::to_string(i)));

    // Watch the rows: never two in flight, and each next one waits for the dispatch tick.
    int maxInFlight = 0;
    // This timer fires inside the event loop that RunToDone turns, sampling the rows every 5 ms.
    // It sees the window's side of the limit, while MaxOpenConnections sees the server's.
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        int inFlight = 0;
        // Icon 6 marks a row in flight; the comparison adds 1 or 0 to the count.
        for (int i = 0; i < form->URLListModel->rowCount(); ++i) inFlight += form->URLListModel->ResultIcon(i) == 6;
        maxInFlight = std::max(maxInFlight, inFlight);
    });
    watch.start();
    QElapsedTimer elapsed;
    elapsed.start();
    RunToDone();
    watch.stop();
    // The global pointer is cleared before the form is deleted, so nothing can follow it to a dead
    // object.
    configForm = nullptr;
    delete config;

    EXPECT_EQ(maxInFlight, 1);
    EXPECT_EQ(server.MaxOpenConnections(), 1);
    EXPECT_EQ(server.RequestCount(), 4u);
    // rfind with position 0 tests for a prefix without searching further. Request i belonging to
    // row i shows that the rows went out in list order.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(server.Requests()[static_cast<size_t>(i)].rfind("HEAD /p" + std::to_string(i), 0), 0u);
    // One request per tick at most: four rows need at least four ticks of 200 ms.
    EXPECT_GE(elapsed.elapsed(), 4 * 200 - 50);
}

TEST_F(CheckRun, RowsShowResultIconAndChangeMark) {
    // This is a GMT moment. The table expects it as 19:00 on the same day, so the fixture's zone
    // is nine hours ahead.
    const double known = EncodeDateTime(2001, 5, 1, 10, 0, 0);
    // size and date are the row's values before the check; the fields after them are what the
    // window must show afterwards, with state holding the mark icon.
    struct Case {
        const char* path;
        const char* response;
        int32_t size;
        double date;
        const char* result;
        const char* sizeText;
        const char* dateText;
        int icon;
        int state;
    };
    // An absent or unreadable header keeps the known value and is no change: a row with size 500
    // and no Content-Length still shows 500. A date that moves back counts as a change just like a
    // later one, and header names match in either letter case. A 302 without a Location has
    // nowhere to go and stands as the result. Status 600 and an answer without a status line both
    // get icon 3.
    const Case cases[] = {
        {"/new-size", "HTTP/1.0 200 OK\r\nContent-Length: 1234\r\n\r\n", 0, 0, "", "1234", "", 1, 5},
        {"/same-size", "HTTP/1.0 200 OK\r\nContent-Length: 1234\r\n\r\n", 1234, 0, "", "1234", "", 1, 4},
        {"/kept-size", "HTTP/1.0 200 OK\r\n\r\n", 500, 0, "", "500", "", 1, 4},
        {"/kept-date", "HTTP/1.0 200 OK\r\n\r\n", 0, known, "", "", "2001/05/01 19:00", 1, 4},
        {"/later", "HTTP/1.0 200 OK\r\nLast-Modified: Wed, 02 May 2001 10:00:00 GMT\r\n\r\n", 0, known, "", "",
         "2001/05/02 19:00", 1, 5},
        {"/earlier", "HTTP/1.0 200 OK\r\nlast-modified: Mon, 30 Apr 2001 10:00:00 GMT\r\n\r\n", 0, known, "", "",
         "2001/04/30 19:00", 1, 5},
        {"/same-date", "HTTP/1.0 200 OK\r\nLast-Modified: Tue, 01 May 2001 10:00:00 GMT\r\n\r\n", 0, known, "", "",
         "2001/05/01 19:00", 1, 4},
        {"/bad-date", "HTTP/1.0 200 OK\r\nLast-Modified: yesterday\r\n\r\n", 0, known, "", "", "2001/05/01 19:00", 1,
         4},
        {"/missing", "HTTP/1.0 404 Not Found\r\n\r\n", 0, 0, "Not Found", "", "", 3, 4},
        {"/busy", "HTTP/1.0 503 Service Unavailable\r\n\r\n", 0, 0, "Service Unavailable", "", "", 2, 4},
        {"/moved", "HTTP/1.0 302 Found\r\n\r\n", 0, 0, "Found", "", "", 2, 4},
        {"/created", "HTTP/1.1 201 Created\r\n\r\n", 0, 0, "Created", "", "", 1, 4},
        {"/teapot", "HTTP/1.0 600 Odd\r\n\r\n", 0, 0, "Odd", "", "", 3, 4},
        {"/nostatus", "garbage\r\n\r\n", 0, 0, "", "", "", 3, 4},
    };
    for (const Case& c : cases) {
        server.Route(c.path, c.response);
        AddRow(server.Url(c.path), c.size, c.date);
    }
    RunToDone();
    for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(Cell(i, 1), c.result) << c.path;
        EXPECT_EQ(Cell(i, 2), c.sizeText) << c.path;
        EXPECT_EQ(Cell(i, 3), c.dateText) << c.path;
        EXPECT_EQ(form->URLListModel->ResultIcon(i), c.icon) << c.path;
        EXPECT_EQ(form->URLListModel->MarkIcon(i), c.state) << c.path;
    }

    // Checked again with the same answers nothing has changed.
    RunToDone();
    // The first run stored what the server sent, so the second compares like with like: row 0 went
    // from 0 to 1234 and was marked 5, and now 1234 meets 1234 and gives 4.
    for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) EXPECT_EQ(form->URLListModel->MarkIcon(i), 4) << cases[i].path;
    EXPECT_EQ(Row(0)->Size, 1234);
    EXPECT_EQ(Row(4)->LastModified, EncodeDateTime(2001, 5, 2, 10, 0, 0));
}

TEST_F(CheckRun, ItemListDatesAnsweredUnchangedGetNoChangeMarkInAnyZone) {
    // An item list holds local wall-clock times; a server that answers with the same moment (and
    // size) in its Last-Modified header has changed nothing, whatever the zone and the season.
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const TZoneCase& zone : ZonesToCheck) {
        ScopedZone inZone(zone.zone);
        form->Rows.Clear();
        std::string list;
        int rows = 0;
        for (const int month : {1, 7}) {
            for (int minute = 30; minute < 42; ++minute, ++rows) {
                char local[32];
                std::snprintf(local, sizeof local, "2019/%02d/15 21:%02d", month, minute);
                std::tm t{};
                t.tm_year = 119;
                t.tm_mon = month - 1;
                t.tm_mday = 15;
                t.tm_hour = 21;
                t.tm_min = minute;
                const std::time_t gmt = ::timegm(&t) + static_cast<std::time_t>(zone.biasMinutes) * 60;
                std::tm g{};
                ::gmtime_r(&gmt, &g);
                char header[64];
                std::snprintf(header, sizeof header, "%s, %02d %s %04d %02d:%02d:%02d GMT", days[g.tm_wday], g.tm_mday,
                              months[g.tm_mon], g.tm_year + 1900, g.tm_hour, g.tm_min, g.tm_sec);
                const std::string path = "/z" + std::to_string(rows);
                server.Route(path, "HTTP/1.0 200 OK\r\nContent-Length: 10\r\nLast-Modified: " + std::string(header) +
                                       "\r\n\r\n");
                list += "<NAME>T\r\n<URL>" + server.Url(path) + "\r\n<OPTION>\r\n<TIME>" + local +
                        "\r\n<SIZE>10\r\n<COMMENT>\r\n";
            }
        }
        const QString file = dir.filePath(QStringLiteral("zones.WLS"));
        {
            QFile out(file);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(list.data(), static_cast<qint64>(list.size()));
        }
        form->RunState = 1;
        FindURLs(QFile::encodeName(file).toStdString(), form->Rows, form->ReadOptions(), form->ReaderEvents());
        form->RunState = 0;
        ASSERT_EQ(form->URLListModel->rowCount(), rows) << zone.zone;
        RunToDone();
        for (int i = 0; i < rows; ++i) {
            EXPECT_EQ(form->URLListModel->ResultIcon(i), 1) << zone.zone << " " << i;
            EXPECT_EQ(form->URLListModel->MarkIcon(i), 4) << zone.zone << " " << Cell(i, 3);
        }
    }
}

TEST_F(CheckRun, FailuresAreResultsOfTheirRows) {
    // Listening without a port number lets the system choose a free one. Once the server is closed
    // nobody listens there, so a connection is refused at once and does not time out.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const std::string refusedUrl = "http://127.0.0.1:" + std::to_string(closed.serverPort()) + "/x";
    closed.close();
    server.Route("/ok", "HTTP/1.0 200 OK\r\n\r\n");

    // The .invalid domain is reserved and never resolves, so the lookup has to fail.
    AddRow("http://unknown-host.invalid/x");
    AddRow(refusedUrl);
    AddRow("http:///no-host");
    AddRow(server.Url("/ok"));
    RunToDone();

    EXPECT_EQ(Cell(0, 1), "can't resolve hostname to IP address");
    // A row that got no HTTP answer at all still carries status 404, so the text, not the number,
    // tells the kinds of failure apart.
    EXPECT_EQ(Row(0)->StatusCode, 404);
    // 111 is the number Linux gives to a refused connection.
    EXPECT_EQ(Cell(1, 1), "Connection refused (Error #111)");
    EXPECT_EQ(Row(1)->StatusCode, 404);
    // Refused before any network activity, the row still completes once, with the client's text.
    EXPECT_EQ(Row(2)->StatusCode, 404);
    EXPECT_EQ(Cell(2, 1), "DNS lookup: invalid host name.");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(form->URLListModel->ResultIcon(i), 3);
    EXPECT_EQ(form->URLListModel->ResultIcon(3), 1);
    // The one request is the good row's: the three failures neither reached this server nor kept
    // the run from going on to the last row.
    EXPECT_EQ(server.RequestCount(), 1u);
}

TEST_F(CheckRun, RequestsWithoutFragmentAndQueryFollowingRedirects) {
    // The first Location is relative and resolves against /start to /next; the second is absolute
    // and its header name is in lower case. The row must end with the size of /end.
    server.Route("/start", "HTTP/1.0 301 Moved\r\nLocation: next\r\n\r\n");
    server.Route("/next", "HTTP/1.0 302 Found\r\nlocation: " + server.Url("/end") + "\r\n\r\n");
    server.Route("/end", "HTTP/1.0 200 OK\r\nContent-Length: 42\r\n\r\n");
    // The question mark stands after the '#', so it is part of the fragment and goes with it: the
    // target is /start.
    const std::string url = server.Url("/start#top?x=1");
    AddRow(url);
    AddRow(server.Url("/end?q=2"));
    RunToDone();

    // Four requests are the least possible: /start, /next and /end for the first row and /end for
    // the second.
    ASSERT_GE(server.Requests().size(), 4u);
    EXPECT_EQ(server.Requests()[0].rfind("HEAD /start HTTP/1.0\r\n", 0), 0u) << server.Requests()[0];
    // Neither cutting the fragment nor following the redirects touches the row, whose URL column
    // still shows what was added.
    EXPECT_EQ(Cell(0, 4), url);
    EXPECT_EQ(Cell(0, 1), "");
    EXPECT_EQ(Cell(0, 2), "42");
    EXPECT_EQ(form->URLListModel->ResultIcon(0), 1);
    bool sawEndWithoutQuery = false;
    for (const std::string& r : server.Requests()) {
        EXPECT_EQ(r.find('?'), std::string::npos) << r;
        EXPECT_EQ(r.find('#'), std::string::npos) << r;
        if (r.rfind("HEAD /end HTTP/1.0\r\n", 0) == 0) sawEndWithoutQuery = true;
        EXPECT_NE(r.find("User-Agent: Hrefscout/" HREFSCOUT_VERSION "\r\n"), std::string::npos) << r;
        EXPECT_NE(r.find("Host: 127.0.0.1"), std::string::npos) << r;
        EXPECT_EQ(r.find("Pragma"), std::string::npos) << r;
    }
    EXPECT_TRUE(sawEndWithoutQuery);
}

TEST_F(CheckRun, StopAbortsRequestsInFlightAndReportsAborted) {
    // An ordinary run comes first, so that Stop is tried on a window that has already finished
    // one.
    server.Route("/ok", "HTTP/1.0 200 OK\r\nContent-Length: 7\r\n\r\n");
    AddRow(server.Url("/ok"));
    RunToDone();
    ASSERT_EQ(form->URLListModel->ResultIcon(0), 1);

    form->Rows.Clear();
    server.SetDefault("HTTP/1.0 200 OK\r\n\r\n");
    // With 10 at once, twelve rows that never get an answer leave ten in flight and two unasked,
    // and Stop must treat the two groups differently.
    for (int i = 0; i < 12; ++i) {
        server.RouteNever("/hang" + std::to_string(i));
        AddRow(server.Url("/hang" + std::to_string(i)), 0, 0);
    }
    form->StartButton->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.OpenConnections() == 10; }, 5000));
    const int beeps = Application->BeepCount();

    form->StopButton->click();
    EXPECT_EQ(form->RunState, 0);
    // RunState is 0 at once, but the stop is not over: StopTimer stays active until the status
    // reads "Aborted".
    EXPECT_TRUE(form->StopTimer->isActive());
    // Start stays disabled while the aborted clients finish; a Start that still reaches the
    // handler only beeps.
    EXPECT_FALSE(form->StartButton->isEnabled());
    // The handler is called directly because click() does nothing on a disabled button.
    form->StartButtonClick();
    EXPECT_EQ(Application->BeepCount(), beeps + 1);
    EXPECT_EQ(form->RunState, 0);

    ASSERT_TRUE(WaitForStatus("Aborted", 5000));
    EXPECT_TRUE(form->StartButton->isEnabled());
    EXPECT_FALSE(form->StopButton->isEnabled());
    EXPECT_FALSE(form->StopTimer->isActive());
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(Cell(i, 1), "Connection aborted on request") << i;
        EXPECT_EQ(form->URLListModel->ResultIcon(i), 3) << i;
        EXPECT_EQ(form->URLListModel->MarkIcon(i), 4) << i;
    }
    // Rows that were never started keep an empty result and no mark, so they do not look as if
    // they had been checked.
    for (int i = 10; i < 12; ++i) {
        EXPECT_EQ(Cell(i, 1), "") << i;
        EXPECT_EQ(form->URLListModel->ResultIcon(i), 0) << i;
        EXPECT_EQ(form->URLListModel->MarkIcon(i), -1) << i;
    }
    // The progress display keeps where the run stopped.
    EXPECT_EQ(form->ProgressBar->value(), 10);
    // Ten of twelve rows ended, and 10 * 100 / 12 is cut to 83.
    EXPECT_EQ(Application->Title(), QStringLiteral("83% links.html"));
}

TEST_F(CheckRun, AnswersDeliveredAfterStopNeverSetTheChangeMark) {
    // The answer is complete, but its completion reaches the window only after Stop: it is
    // stored and shown, and the row keeps the unchanged mark although size and date differ.
    const double known = EncodeDateTime(2001, 5, 1, 10, 0, 0);
    server.Route("/late", "HTTP/1.0 200 OK\r\nContent-Length: 99\r\nLast-Modified: Wed, 02 May 2001 10:00:00 GMT\r\n\r\n",
                 300);
    AddRow(server.Url("/late"), 12, known);
    form->StartButton->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->Run->Clients().size() == 1; }, 5000));
    // The 300 ms delay of the answer leaves time to take hold of the client before it completes.
    THttpCli* client = form->Run->Clients()[0];
    // The capture copies the original handler before the assignment replaces it. The wrapper then
    // stops the run first and passes the completion on, which gives the order under test without
    // relying on timing.
    client->OnRequestDone = [this, done = client->OnRequestDone](THttpCli* sender) {
        form->StopButtonClick();
        done(sender);
    };
    ASSERT_TRUE(WaitForStatus("Aborted", 5000)) << Status().toStdString();
    EXPECT_EQ(Row(0)->Size, 99);
    EXPECT_EQ(Row(0)->LastModified, EncodeDateTime(2001, 5, 2, 10, 0, 0));
    EXPECT_EQ(Cell(0, 2), "99");
    EXPECT_EQ(form->URLListModel->ResultIcon(0), 1);
    // In a run that was not stopped, 12 against 99 would give mark 5; the stop is what keeps it at
    // 4.
    EXPECT_EQ(form->URLListModel->MarkIcon(0), 4);
}

TEST_F(CheckRun, ClosingDuringARunDropsTheClientsWithoutCompletingRows) {
    for (int i = 0; i < 3; ++i) {
        server.RouteNever("/hang" + std::to_string(i));
        AddRow(server.Url("/hang" + std::to_string(i)));
    }
    // The old settings file is removed so that the one read below can only come from this close.
    QFile::remove(QString::fromStdString(TestSettingsFile()));
    form->show();
    form->StartButton->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.OpenConnections() == 3; }, 5000));
    form->close();
    // The clients are gone as soon as close() returns, with no event processed in between.
    EXPECT_TRUE(form->Run->Clients().empty());
    // The window state is still stored.
    QFile ini(QString::fromStdString(TestSettingsFile()));
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    EXPECT_TRUE(ini.readAll().startsWith("[WindowState]\nLeft="));
    EXPECT_FALSE(form->CheckTimer->isActive());
    // The dropped requests' connections close; a completion of theirs would have come by the
    // time that close and whatever it queued have been handled.
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.OpenConnections() == 0; }, 5000));
    EXPECT_TRUE(QueueDrained());
    // Rows still showing "checking" are the evidence that no completion handler ran for them: an
    // aborted row would show icon 3 and a text.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Cell(i, 1), "checking");
        EXPECT_EQ(form->URLListModel->ResultIcon(i), 6);
    }
}

// With no rows the handler gives its warning and returns before it changes RunState or starts the
// timer, so there is nothing to stop afterwards.
TEST_F(CheckRun, StartWithoutRowsWarnsAndBeeps) {
    const int beeps = Application->BeepCount();
    form->StartButton->click();
    EXPECT_EQ(Application->BeepCount(), beeps + 1);
    ASSERT_EQ(dialogs.Messages().size(), 1u);
    EXPECT_EQ(dialogs.Messages()[0].text, QString::fromUtf8("チェックするURLがありません"));
    EXPECT_EQ(form->RunState, 0);
    EXPECT_FALSE(form->CheckTimer->isActive());
}

}  // namespace
