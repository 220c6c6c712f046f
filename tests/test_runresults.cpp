// What a check run records of each row: the result a status gives, the kind of a failure kept
// beside the status the files write, the URL a redirected request ended at, and runs that keep
// their state to themselves. Every peer runs on 127.0.0.1; names go to the test resolver only.
#include "CheckRun.h"
#include "HttpCli.h"
#include "ScriptedHttpServer.h"
#include "TestPki.h"
#include "URLRows.h"
#include "UURLstat.h"

#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTest>

#include <memory>
#include <string>

namespace {

// The table brackets each change of class: 1 to 299 is OK, 300 to 399 Warning, 400 to 499 Broken,
// 500 to 599 Warning again, and 0, -1 and values from 600 up are Broken. A server error is thus
// milder than a client error.
TEST(ResultOfStatus, TheBoundariesOfEachClass) {
    const struct {
        int status;
        TCheckResult result;
    } cases[] = {
        {-1, TCheckResult::Broken},  {0, TCheckResult::Broken},    {1, TCheckResult::OK},
        {100, TCheckResult::OK},     {199, TCheckResult::OK},      {200, TCheckResult::OK},
        {204, TCheckResult::OK},     {299, TCheckResult::OK},      {300, TCheckResult::Warning},
        {301, TCheckResult::Warning}, {304, TCheckResult::Warning}, {399, TCheckResult::Warning},
        {400, TCheckResult::Broken}, {404, TCheckResult::Broken},  {499, TCheckResult::Broken},
        {500, TCheckResult::Warning}, {503, TCheckResult::Warning}, {599, TCheckResult::Warning},
        {600, TCheckResult::Broken}, {999, TCheckResult::Broken},
    };
    for (const auto& c : cases) EXPECT_EQ(ResultOfStatus(c.status), c.result) << c.status;
}

// The verdict of a run's rules over the class a status gave: the window's rules leave it; today's
// break a redirect loop and an answer of 500 or above; --accept makes the codes it names OK and,
// under today's rules, an OK answer of another code broken. A request that got no answer is never
// accepted; a row not checked stays so.
TEST(Verdict, TodaysRulesAndAcceptedCodesOverTheStatusClasses) {
    const TVerdictRules window{false, {}};
    const TVerdictRules todays{true, {}};
    const TVerdictRules windowAccept{false, {{200, 299}, {403, 403}}};
    const TVerdictRules todaysAccept{true, {{200, 299}, {403, 403}}};
    using R = TCheckResult;
    using F = TFailureKind;
    const struct {
        const char* name;
        int status;
        F failure;
        R window, todays, windowAccept, todaysAccept;
    } cases[] = {
        {"200", 200, F::None, R::OK, R::OK, R::OK, R::OK},
        {"204 accepted", 204, F::None, R::OK, R::OK, R::OK, R::OK},
        {"1xx not accepted", 150, F::None, R::OK, R::OK, R::OK, R::Broken},
        {"301", 301, F::None, R::Warning, R::Warning, R::Warning, R::Warning},
        {"a redirect loop", 302, F::TooManyRedirects, R::Warning, R::Broken, R::Warning, R::Broken},
        {"403 accepted", 403, F::None, R::Broken, R::Broken, R::OK, R::OK},
        {"404", 404, F::None, R::Broken, R::Broken, R::Broken, R::Broken},
        {"500", 500, F::None, R::Warning, R::Broken, R::Warning, R::Broken},
        {"503", 503, F::None, R::Warning, R::Broken, R::Warning, R::Broken},
        {"refused (its 404)", 404, F::Refused, R::Broken, R::Broken, R::Broken, R::Broken},
        {"a timeout never accepted", 200, F::Timeout, R::OK, R::OK, R::OK, R::OK},
    };
    for (const auto& c : cases) {
        const R result = ResultOfStatus(c.status);
        EXPECT_EQ(Verdict(result, c.status, c.failure, window), c.window) << c.name;
        EXPECT_EQ(Verdict(result, c.status, c.failure, todays), c.todays) << c.name;
        EXPECT_EQ(Verdict(result, c.status, c.failure, windowAccept), c.windowAccept) << c.name;
        EXPECT_EQ(Verdict(result, c.status, c.failure, todaysAccept), c.todaysAccept) << c.name;
    }
    for (const R stays : {R::Unchecked, R::Checking})
        EXPECT_EQ(Verdict(stays, 503, F::None, todaysAccept), stays) << static_cast<int>(stays);
    EXPECT_FALSE(window.Apply());
    EXPECT_TRUE(todays.Apply());
    EXPECT_TRUE(windowAccept.Apply());
}

// The names of results and failure kinds read back as what they name: the history's checks are
// judged by the same rule as the rows.
TEST(Verdict, NamesOfResultsAndFailuresReadBack) {
    for (const TCheckResult r : {TCheckResult::Unchecked, TCheckResult::OK, TCheckResult::Warning, TCheckResult::Broken})
        EXPECT_EQ(ResultOfName(ResultName(r)), r) << ResultName(r);
    EXPECT_EQ(ResultOfName("checking"), TCheckResult::Unchecked);
    for (int k = static_cast<int>(TFailureKind::None); k <= static_cast<int>(TFailureKind::BadResponse); ++k) {
        const auto kind = static_cast<TFailureKind>(k);
        EXPECT_EQ(FailureOfName(FailureName(kind)), kind) << FailureName(kind);
    }
    EXPECT_EQ(FailureOfName("no such kind"), TFailureKind::None);
}

// A loopback port that nothing listens on.
quint16 ClosedPort() {
    // Listening on port 0 lets the system pick a free port, and closing the probe frees it, so a
    // later connect to it is refused. If listening fails the result is 0, which the caller must
    // rule out before building a URL.
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0)) return 0;
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

// The resolver is a static hook shared by every client in the process. Here it answers each name
// with an empty address list, so host names fail to resolve without a real lookup; TearDown clears
// it so that later tests don't inherit it.
class RunResults : public ::testing::Test {
protected:
    void SetUp() override {
        THttpCli::Resolver = [](const std::string&) { return QList<QHostAddress>(); };
    }
    void TearDown() override { THttpCli::Resolver = nullptr; }

    // The returned row is read again after the run, so a test can keep the pointer while it adds
    // further rows.
    TURLstat* AddRow(TURLRows& rows, const std::string& url) {
        TURLstat* r = rows.Add();
        r->SetTitle("t");
        r->SetURL(url);
        return r;
    }
    // Runs the rows to Done with the default settings.
    void RunToDone(TURLRows& rows) {
        TCheckRun run(rows, nullptr);
        int done = 0;
        QObject::connect(&run, &TCheckRun::Done, [&] { ++done; });
        // The outcome arrives through Qt's event loop, so the wait below must keep processing
        // events. On a timeout the ASSERT leaves only this helper; the caller's own checks still
        // run.
        run.Start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return done > 0; }, 20000)) << "run did not end";
    }
};

// Several failures are written as status 404, just like a real "Not Found" answer. Only the
// failure kind tells them apart: the real 404 has None, a closed port has Refused, an unknown name
// has Unresolved.
TEST_F(RunResults, EachFailureKeepsItsKindBesideTheStatusTheFilesWrite) {
    ScriptedHttpServer server;
    server.Route("/a", "HTTP/1.0 200 OK\r\n\r\n");
    server.Route("/gone", "HTTP/1.0 404 Not Found\r\n\r\n");
    // An answer that breaks off inside its head is expected as 404 with an explaining text, while
    // a connection closed without an answer leaves status 0 and no text. Both count as CutShort.
    server.RouteReset("/cut", "HTTP/1.0 200 OK\r\n");
    server.RouteClose("/drop");
    // This route redirects to itself, so the client has to give up. The row then keeps the last
    // answer, 302 "Found", and its Warning result, with TooManyRedirects beside them.
    server.Route("/loop", "HTTP/1.0 302 Found\r\nLocation: /loop\r\n\r\n");
    const quint16 closed = ClosedPort();
    ASSERT_NE(closed, 0);
    const struct {
        std::string url;
        int status;
        std::string text;
        TCheckResult result;
        TFailureKind failure;
    } cases[] = {
        {server.Url("/a"), 200, "OK", TCheckResult::OK, TFailureKind::None},
        {server.Url("/gone"), 404, "Not Found", TCheckResult::Broken, TFailureKind::None},
        {"http://127.0.0.1:" + std::to_string(closed) + "/", 404, "Connection refused (Error #111)",
         TCheckResult::Broken, TFailureKind::Refused},
        {"http://nowhere.test/", 404, "can't resolve hostname to IP address", TCheckResult::Broken,
         TFailureKind::Unresolved},
        {"http://127.0.0.1:99999/", 404, "Invalid port number", TCheckResult::Broken, TFailureKind::InvalidURL},
        {"http:///nohost", 404, "DNS lookup: invalid host name.", TCheckResult::Broken, TFailureKind::InvalidURL},
        {server.Url("/cut"), 404, "Connection closed before the response head ended", TCheckResult::Broken,
         TFailureKind::CutShort},
        {server.Url("/drop"), 0, "", TCheckResult::Broken, TFailureKind::CutShort},
        {server.Url("/loop"), 302, "Found", TCheckResult::Warning, TFailureKind::TooManyRedirects},
    };
    TURLRows rows;
    // Rows are added in the order of the table, because the checks below pair row i with case i.
    for (const auto& c : cases) AddRow(rows, c.url);
    RunToDone(rows);
    for (int i = 0; i < rows.Count(); ++i) {
        const auto& c = cases[i];
        const TURLstat& r = *rows.Item(i);
        SCOPED_TRACE(c.url);
        EXPECT_EQ(r.StatusCode, c.status);
        EXPECT_EQ(r.StatusText, c.text);
        EXPECT_EQ(r.Result, c.result);
        EXPECT_EQ(r.Failure, c.failure);
    }
}

TEST_F(RunResults, ARedirectedRowKeepsTheURLItsAnswerCameFrom) {
    ScriptedHttpServer server;
    // The Location is a path without a host, so it must be resolved against the server's address:
    // FinalURL becomes the absolute URL, query included. The request for /new?x=1 is answered by
    // the route /new.
    server.Route("/old", "HTTP/1.0 301 Moved Permanently\r\nLocation: /new?x=1\r\n\r\n");
    server.Route("/new", "HTTP/1.0 200 OK\r\n\r\n");
    TURLRows rows;
    TURLstat* moved = AddRow(rows, server.Url("/old"));
    TURLstat* direct = AddRow(rows, server.Url("/new"));
    RunToDone(rows);
    EXPECT_EQ(moved->StatusCode, 200);
    EXPECT_EQ(moved->FinalURL, server.Url("/new?x=1"));
    EXPECT_EQ(moved->URL, server.Url("/old")) << "the row keeps its own URL";
    EXPECT_EQ(direct->FinalURL, "") << "not redirected";
}

TEST_F(RunResults, StopMarksTheRowsInFlightAborted) {
    ScriptedHttpServer server;
    server.RouteNever("/hang");
    TURLRows rows;
    for (int i = 0; i < 3; ++i) AddRow(rows, server.Url("/hang"));
    TCheckRun run(rows, nullptr);
    int aborted = 0;
    QObject::connect(&run, &TCheckRun::Aborted, [&] { ++aborted; });
    run.Start();
    // Stop must find all three requests in flight, so the test first waits until the server sees
    // three connections; stopping sooner could leave rows that were not started.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.OpenConnections() == 3; }, 5000));
    run.Stop();
    // The Aborted signal is waited for before the rows are read. Although no answer ever came, an
    // aborted row carries status 404 and the result Broken.
    ASSERT_TRUE(QTest::qWaitFor([&] { return aborted == 1; }, 5000));
    for (int i = 0; i < rows.Count(); ++i) {
        EXPECT_EQ(rows.Item(i)->Failure, TFailureKind::Aborted) << i;
        EXPECT_EQ(rows.Item(i)->StatusCode, 404) << i;
        EXPECT_EQ(rows.Item(i)->Result, TCheckResult::Broken) << i;
    }
}

// This test drives THttpCli directly, without a TCheckRun, so that it can set a short inactivity
// timeout; StoreResponse then turns the client's outcome into a row's record.
TEST_F(RunResults, ASilentServerIsATimeoutAndAnUntrustedCertificateATlsFailure) {
    ScriptedHttpServer server;
    server.RouteNever("/hang");
    Pki pki;
    ASSERT_TRUE(pki.Ok);
    // The server below takes this configuration by address, so it is declared first and outlives
    // the server.
    const QSslConfiguration conf = pki.ServerConfig(true);
    ScriptedHttpServer selfSigned(&conf);
    selfSigned.Route("/s", "HTTP/1.0 200 OK\r\n\r\n");
    const struct {
        std::string url;
        TFailureKind failure;
    } cases[] = {
        {server.Url("/hang"), TFailureKind::Timeout},
        {selfSigned.Url("/s"), TFailureKind::TLS},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        THttpCli client;
        client.URL = c.url;
        client.InactivityTimeoutMs = 200;
        bool ended = false;
        client.OnRequestDone = [&](THttpCli*) { ended = true; };
        client.RequestAsync();
        ASSERT_TRUE(QTest::qWaitFor([&] { return ended; }, 10000));
        TURLstat record;
        StoreResponse(&record, &client);
        EXPECT_EQ(record.StatusCode, 404);
        EXPECT_EQ(record.Failure, c.failure);
    }
}

// Each run has its own state: stopping one leaves the other dispatching to its last row.
TEST_F(RunResults, TwoRunsInOneProcessDoNotTouchEachOther) {
    ScriptedHttpServer server;
    server.RouteNever("/hang");
    server.Route("/slow", "HTTP/1.0 200 OK\r\n\r\n", 20);
    TURLRows stopped, going;
    for (int i = 0; i < 5; ++i) AddRow(stopped, server.Url("/hang"));
    for (int i = 0; i < 20; ++i) AddRow(going, server.Url("/slow"));
    // The second run handles its 20 rows two at a time, so it still has rows to dispatch when the
    // first run is stopped. A run that shared its stop state would never reach its last row.
    TCheckSettings one;
    one.URLsAtOnce = 2;
    TCheckRun first(stopped, nullptr);
    TCheckRun second(going, [one] { return one; });
    int done = 0;
    QObject::connect(&second, &TCheckRun::Done, [&] { ++done; });
    first.Start();
    second.Start();
    // Both runs must be under way before the stop: connections are open, and the second run has
    // already completed a row.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.OpenConnections() >= 5 && second.Completed() > 0; }, 5000));
    first.Stop();
    // Running is already false when Stop returns, with no event processing in between.
    EXPECT_FALSE(first.Running());
    EXPECT_TRUE(second.Running());
    ASSERT_TRUE(QTest::qWaitFor([&] { return done == 1; }, 20000)) << "finished " << second.Completed() << " of 20";
    EXPECT_EQ(second.Completed(), 20);
    for (int i = 0; i < going.Count(); ++i) EXPECT_EQ(going.Item(i)->Result, TCheckResult::OK) << i;
    EXPECT_FALSE(second.Running());
}

// Rows checked aside (local files) complete in the run's order without a request, count in its
// progress like the others, take their result from the status and failure stored, and never
// reach OnRowChecked; the other rows are requested as always.
TEST(CheckAside, RowsTheCallerChecksCompleteWithoutARequest) {
    ScriptedHttpServer server;
    server.Route("/a", "HTTP/1.0 200 OK\r\n\r\n");
    TURLRows rows;
    const char* urls[] = {"file:///there", "/a", "file:///gone", "file:///fragment", "/a"};
    for (const char* url : urls) {
        TURLstat* row = rows.Add();
        row->SetURL(url[0] == '/' ? server.Url(url) : url);
    }
    TCheckRun run(rows, [] {
        TCheckSettings s;
        s.FastDispatch = true;
        return s;
    });
    run.CheckAside = [](TURLstat& row) {
        if (row.URL.rfind("file:", 0) != 0) return false;
        row.StatusCode = row.URL == "file:///gone" ? 404 : 200;
        row.StatusText = row.URL == "file:///gone" ? "File not found" : "OK";
        row.Failure = row.URL == "file:///gone"       ? TFailureKind::MissingFile
                      : row.URL == "file:///fragment" ? TFailureKind::MissingFragment
                                                      : TFailureKind::None;
        return true;
    };
    std::vector<std::string> checked;
    run.OnRowChecked = [&](const TURLstat& row, const std::string*) { checked.push_back(row.URL); };
    std::vector<int> progress;
    QObject::connect(&run, &TCheckRun::Progress, [&](int done, int total) {
        EXPECT_EQ(total, 5);
        progress.push_back(done);
    });
    int done = 0;
    QObject::connect(&run, &TCheckRun::Done, [&] { ++done; });
    run.Start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return done > 0; }, 20000));
    EXPECT_EQ(progress, (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(server.RequestCount(), 2u);
    EXPECT_EQ(checked, (std::vector<std::string>{server.Url("/a"), server.Url("/a")}));
    const TCheckResult results[] = {TCheckResult::OK, TCheckResult::OK, TCheckResult::Broken, TCheckResult::Broken,
                                    TCheckResult::OK};
    for (int i = 0; i < rows.Count(); ++i) EXPECT_EQ(rows.Item(i)->Result, results[i]) << rows.Item(i)->URL;
    EXPECT_EQ(rows.Item(3)->StatusCode, 200) << "a missing fragment keeps its page's status";
}

}  // namespace
