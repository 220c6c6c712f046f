// The [Check] switches at work in the check run, against scripted servers on 127.0.0.1: what
// goes on the wire (method, target, requests per host at one moment, a second request after a
// refused HEAD or a short Retry-After) and what the row shows. With every switch off the run
// is the plain one; its own tests live beside the window's.
#include "RowTexts.h"
#include "CheckHistory.h"
#include "CheckRun.h"
#include "DateTime.h"
#include "DialogRecorder.h"
#include "HttpCli.h"
#include "MainFormTest.h"
#include "ScriptedHttpServer.h"
#include "TestFiles.h"
#include "TestPki.h"
#include "UConfigForm.h"
#include "UFindURLs.h"
#include "UHistoryForm.h"
#include "URLListView.h"
#include "URLRows.h"
#include "USaveList.h"
#include "UURLstat.h"
#include "main.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// A head without a line end comes back whole, since find then gives npos and substr takes
// everything.
std::string RequestLine(const std::string& head) { return head.substr(0, head.find("\r\n")); }

// The lines come in the order the server received the requests, so comparing the whole vector
// checks number, order, method and target together.
std::vector<std::string> RequestLines(const ScriptedHttpServer& server) {
    std::vector<std::string> lines;
    for (const std::string& r : server.Requests()) lines.push_back(RequestLine(r));
    return lines;
}

// Runs TCheckRun directly on rows of its own, without the window. A test adds rows, passes
// settings to Run or builds the run itself when it must look at it halfway, and then compares the
// server's log with the rows. rows is declared before run and so outlives the run that works on
// it.
class Switches : public ::testing::Test {
protected:
    void SetUp() override {
    }

    // The returned row belongs to rows. Tests keep the pointer while adding more rows and read the
    // result through it after the run.
    TURLstat* AddRow(const std::string& url) {
        TURLstat* r = rows.Add();
        r->SetTitle("t");
        r->SetURL(url);
        return r;
    }
    // Runs every row to Done with the settings s.
    void Run(const TCheckSettings& s) {
        // The run gets its settings from a function, here one that returns its own copy of s, so
        // nothing depends on the caller's variable staying alive.
        run = std::make_unique<TCheckRun>(rows, [s] { return s; });
        QObject::connect(run.get(), &TCheckRun::Done, [this] { ++done; });
        run->Start();
        // The wait is for done to rise above 0, so a test that calls this more than once must set
        // done back first or the wait would end at once. The check after it catches a Done that is
        // sent twice.
        ASSERT_TRUE(QTest::qWaitFor([&] { return done > 0; }, 20000)) << "run did not end";
        EXPECT_EQ(done, 1);
        EXPECT_FALSE(run->Running());
    }

    TURLRows rows;
    std::unique_ptr<TCheckRun> run;
    int done = 0;
    ScriptedHttpServer server;
};

// Builds settings from the defaults plus one change. A plain function pointer is enough because
// the lambdas in the table capture nothing, and a null pointer leaves the defaults as they are.
TCheckSettings With(void (*set)(TCheckSettings&)) {
    TCheckSettings s;
    if (set) set(s);
    return s;
}

// One row per case; the server answers HEAD and GET differently where it matters.
TEST_F(Switches, WhatGoesOnTheWireAndWhatTheRowShows) {
    const std::string ok = "HTTP/1.0 200 OK\r\nContent-Length: 7\r\n\r\n";
    // Each case sets its switches, scripts the server and gives the request lines and the row
    // expected afterwards. Neighbouring cases differ in one thing, so they show which switch or
    // value decides: the same 405 stands or is asked again with GET, and a Retry-After of 1 second
    // is waited out while 61 seconds is not.
    const struct {
        const char* name;
        void (*set)(TCheckSettings&);
        const char* path;  // of the row's URL
        std::vector<std::string> answers;  // to the path, one per request
        std::string getAnswer;             // to GET only, when not empty
        std::vector<std::string> wire;     // request lines, "<port>" standing for the server
        const char* result;                // the result column
        int icon;
        int32_t size;
    } cases[] = {
        {"all off: no query, no fragment", nullptr, "/p?x=1#f", {ok}, "", {"HEAD /p HTTP/1.0"}, "", 1, 7},
        {"query kept", [](TCheckSettings& s) { s.KeepQuery = true; }, "/p?x=1&y=2#f", {ok}, "",
         {"HEAD /p?x=1&y=2 HTTP/1.0"}, "", 1, 7},
        {"query kept, a fragment only", [](TCheckSettings& s) { s.KeepQuery = true; }, "/p#a?b", {ok}, "",
         {"HEAD /p HTTP/1.0"}, "", 1, 7},
        {"405 stands with the switch off", nullptr, "/g", {"HTTP/1.0 405 Method Not Allowed\r\n\r\n"}, ok,
         {"HEAD /g HTTP/1.0"}, "Method Not Allowed", 3, 0},
        {"405 asked again with GET", [](TCheckSettings& s) { s.GetWhenHeadRefused = true; }, "/g",
         {"HTTP/1.0 405 Method Not Allowed\r\n\r\n"}, ok, {"HEAD /g HTTP/1.0", "GET /g HTTP/1.0"}, "", 1, 7},
        {"501 asked again with GET, query kept", [](TCheckSettings& s) { s.GetWhenHeadRefused = s.KeepQuery = true; },
         "/g?q", {"HTTP/1.0 501 Not Implemented\r\n\r\n"}, "HTTP/1.0 404 Not Found\r\n\r\n",
         {"HEAD /g?q HTTP/1.0", "GET /g?q HTTP/1.0"}, "Not Found", 3, 0},
        {"GET refused as well: the GET's answer stands", [](TCheckSettings& s) { s.GetWhenHeadRefused = true; }, "/g",
         {"HTTP/1.0 405 No HEAD\r\n\r\n"}, "HTTP/1.0 405 No GET\r\n\r\n", {"HEAD /g HTTP/1.0", "GET /g HTTP/1.0"},
         "No GET", 3, 0},
        {"429 stands with the switch off", nullptr, "/r",
         {"HTTP/1.0 429 Too Many Requests\r\nRetry-After: 0\r\n\r\n", ok}, "", {"HEAD /r HTTP/1.0"},
         "Too Many Requests", 3, 0},
        {"429 with a short Retry-After: asked again", [](TCheckSettings& s) { s.RetryAfter = true; }, "/r",
         {"HTTP/1.0 429 Too Many Requests\r\nRetry-After: 1\r\n\r\n", ok}, "",
         {"HEAD /r HTTP/1.0", "HEAD /r HTTP/1.0"}, "", 1, 7},
        {"503 with a date past: asked again at once", [](TCheckSettings& s) { s.RetryAfter = true; }, "/r",
         {"HTTP/1.0 503 Service Unavailable\r\nRetry-After: Sun, 06 Nov 1994 08:49:37 GMT\r\n\r\n", ok}, "",
         {"HEAD /r HTTP/1.0", "HEAD /r HTTP/1.0"}, "", 1, 7},
        {"a long Retry-After stands", [](TCheckSettings& s) { s.RetryAfter = true; }, "/r",
         {"HTTP/1.0 429 Too Many Requests\r\nRetry-After: 61\r\n\r\n", ok}, "", {"HEAD /r HTTP/1.0"},
         "Too Many Requests", 3, 0},
        {"no Retry-After: stands", [](TCheckSettings& s) { s.RetryAfter = true; }, "/r",
         {"HTTP/1.0 503 Service Unavailable\r\n\r\n", ok}, "", {"HEAD /r HTTP/1.0"}, "Service Unavailable", 2, 0},
        {"a second 429 stands", [](TCheckSettings& s) { s.RetryAfter = true; }, "/r",
         {"HTTP/1.0 429 Too Many Requests\r\nRetry-After: 0\r\n\r\n", "HTTP/1.0 429 Again\r\nRetry-After: 0\r\n\r\n", ok},
         "", {"HEAD /r HTTP/1.0", "HEAD /r HTTP/1.0"}, "Again", 3, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rows.Clear();
        // A new server for each case keeps the request log free of the lines of earlier cases.
        ScriptedHttpServer s;
        // With a GET answer of its own, the answers given are HEAD's.
        const std::string path(c.path, std::string_view(c.path).find_first_of("?#") == std::string_view::npos
                                           ? std::string_view(c.path).size()
                                           : std::string_view(c.path).find_first_of("?#"));
        // A route with a method in front answers that method alone. That lets HEAD get the refusal
        // while GET gets its own answer.
        s.RouteSequence(c.getAnswer.empty() ? path : "HEAD " + path, c.answers);
        if (!c.getAnswer.empty()) s.Route("GET " + path, c.getAnswer);
        TURLstat* row = AddRow(s.Url(c.path));
        const std::string url = row->URL;
        // The previous run is dropped and the counter cleared, because Run takes a done above 0 as
        // the end of its own run.
        run.reset();
        done = 0;
        Run(With(c.set));
        // The comparison is for the whole list, so a request too many fails just like a wrong one.
        EXPECT_EQ(RequestLines(s), c.wire);
        EXPECT_EQ(ResultTextOf(*row), c.result);
        EXPECT_EQ(ResultIconIndex(row->Result), c.icon);
        EXPECT_EQ(row->Size, c.size);
        EXPECT_EQ(row->URL, url) << "the row keeps its whole URL";
    }
}

// Both switches act on one row here: the 405 changes the method to GET, the 429 then makes it
// wait. The third line must be GET again, which shows that the change of method survives the wait
// and HEAD is not tried anew.
TEST_F(Switches, ARefusedHeadThenAShortWaitKeepsAskingWithGet) {
    server.Route("HEAD /g", "HTTP/1.0 405 Method Not Allowed\r\n\r\n");
    server.RouteSequence("GET /g", {"HTTP/1.0 429 Slow Down\r\nRetry-After: 0\r\n\r\n", "HTTP/1.0 200 OK\r\n\r\n"});
    TURLstat* row = AddRow(server.Url("/g"));
    TCheckSettings s;
    s.GetWhenHeadRefused = s.RetryAfter = true;
    Run(s);
    EXPECT_EQ(RequestLines(server), (std::vector<std::string>{"HEAD /g HTTP/1.0", "GET /g HTTP/1.0", "GET /g HTTP/1.0"}));
    EXPECT_EQ(row->StatusCode, 200);
    EXPECT_EQ(ResultIconIndex(row->Result), 1);
}

// A waiting row holds no slot: with one request at a time, the rows after it go during its wait.
TEST_F(Switches, AWaitingRowHoldsNoSlotAndStopEndsTheWaitAtOnce) {
    // Thirty seconds is short enough to be waited out, yet longer than the waits in this test, so
    // the row is certain to be still waiting when Stop comes.
    server.RouteSequence("/wait", {"HTTP/1.0 429 Too Many Requests\r\nRetry-After: 30\r\n\r\n"});
    server.Route("/other", "HTTP/1.0 200 OK\r\n\r\n");
    TURLstat* waiting = AddRow(server.Url("/wait"));
    TURLstat* a = AddRow(server.Url("/other"));
    TURLstat* b = AddRow(server.Url("/other"));
    TCheckSettings s;
    s.RetryAfter = true;
    // With a single slot the two later rows could never go if the waiting row kept it.
    s.URLsAtOnce = 1;
    run = std::make_unique<TCheckRun>(rows, [s] { return s; });
    int aborted = 0;
    QObject::connect(run.get(), &TCheckRun::Done, [this] { ++done; });
    QObject::connect(run.get(), &TCheckRun::Aborted, [&] { ++aborted; });
    run->Start();
    // A waiting row counts under Waiting and not under Completed, so two completed and one waiting
    // account for the three rows.
    ASSERT_TRUE(QTest::qWaitFor([&] { return run->Completed() == 2 && run->Waiting() == 1; }, 10000));
    EXPECT_EQ(ResultIconIndex(a->Result), 1);
    EXPECT_EQ(ResultIconIndex(b->Result), 1);
    EXPECT_EQ(ResultTextOf(*waiting), "checking");
    // No client exists during the wait, so an empty client list does not mean that the run has
    // ended; Running is what tells.
    EXPECT_TRUE(run->Clients().empty());
    EXPECT_TRUE(run->Running()) << "the run waits for the row";

    // Stop settles the waiting row before it returns: it gets the same text, status and mark as a
    // request aborted in flight. The Aborted signal follows later, through the event loop.
    run->Stop();
    EXPECT_EQ(run->Waiting(), 0);
    EXPECT_EQ(ResultTextOf(*waiting), "Connection aborted on request");
    EXPECT_EQ(waiting->StatusCode, 404);
    EXPECT_EQ(ResultIconIndex(waiting->Result), 3);
    EXPECT_EQ(MarkIconIndex(waiting->Mark), 4);
    ASSERT_TRUE(QTest::qWaitFor([&] { return aborted == 1; }, 5000));
    EXPECT_EQ(server.RequestCount(), 3u) << "the waiting row is never asked again";
}

// Requests in flight per host never pass the limit, while the other host's rows go ahead.
TEST_F(Switches, PerHostLimitHoldsEachHostAndLetsOthersGoAhead) {
    // The limit is tried with and without fast dispatch, since rows are started by ticks in one
    // case and also by completions in the other.
    for (const auto& [limit, fast] : {std::pair{2, false}, std::pair{3, true}, std::pair{1, true}}) {
        SCOPED_TRACE("limit " + std::to_string(limit) + (fast ? " fast" : ""));
        ScriptedHttpServer first, second;
        first.SetDefault("HTTP/1.0 200 OK\r\n\r\n", 50);
        second.SetDefault("HTTP/1.0 200 OK\r\n\r\n", 50);
        // Many rows of the first host before those of the second: without going ahead the
        // second host's rows would wait for all of them.
        rows.Clear();
        // The first host has more rows than the ten slots. With a limit of 2 it may take two of
        // them, and the dispatch must pass over its other ten rows to reach the second host.
        for (int i = 0; i < 12; ++i) AddRow(first.Url("/a" + std::to_string(i)));
        for (int i = 0; i < 6; ++i) AddRow(second.Url("/b" + std::to_string(i)));
        TCheckSettings s;
        s.URLsAtOnce = 10;
        s.PerHostLimit = limit;
        s.FastDispatch = fast;
        run.reset();
        done = 0;
        // The run is built here and not through Run, because the test has to look at it while it
        // is still going.
        run = std::make_unique<TCheckRun>(rows, [s] { return s; });
        QObject::connect(run.get(), &TCheckRun::Done, [this] { ++done; });
        run->Start();
        // While the first host is held at its limit, the second host's rows are in flight too.
        ASSERT_TRUE(QTest::qWaitFor([&] { return second.RequestCount() > 0; }, 10000));
        // Fewer than 12 requests at the first host when the second gets its first one shows that
        // the second did not have to wait for the whole list.
        EXPECT_LT(first.RequestCount(), 12u);
        ASSERT_TRUE(QTest::qWaitFor([&] { return done > 0; }, 20000));
        EXPECT_EQ(first.RequestCount(), 12u);
        EXPECT_EQ(second.RequestCount(), 6u);
        // Equality checks both sides: the limit was never passed, and it was also used to the
        // full.
        EXPECT_EQ(first.MaxAnswersPending(), limit);
        EXPECT_EQ(second.MaxAnswersPending(), limit);
        for (int i = 0; i < rows.Count(); ++i) EXPECT_EQ(ResultIconIndex(rows.Item(i)->Result), 1) << i;
    }
}

TEST_F(Switches, PerHostLimitOfOneAsksEachHostOneAtATimeInListOrder) {
    ScriptedHttpServer other;
    server.SetDefault("HTTP/1.0 200 OK\r\n\r\n", 30);
    other.SetDefault("HTTP/1.0 200 OK\r\n\r\n", 30);
    for (int i = 0; i < 5; ++i) {
        // The hosts alternate in the list, so each host's order has to hold although rows of the
        // other stand in between.
        AddRow(server.Url("/a" + std::to_string(i)));
        AddRow(other.Url("/b" + std::to_string(i)));
    }
    TCheckSettings s;
    // With 99 at once for ten rows, the limit per host is the one thing that holds requests back.
    s.URLsAtOnce = 99;
    s.PerHostLimit = 1;
    Run(s);
    EXPECT_EQ(server.MaxAnswersPending(), 1);
    EXPECT_EQ(other.MaxAnswersPending(), 1);
    std::vector<std::string> a, b;
    for (int i = 0; i < 5; ++i) {
        a.push_back("HEAD /a" + std::to_string(i) + " HTTP/1.0");
        b.push_back("HEAD /b" + std::to_string(i) + " HTTP/1.0");
    }
    // A host with one request at a time receives its rows one by one, so its log must match the
    // list order exactly.
    EXPECT_EQ(RequestLines(server), a);
    EXPECT_EQ(RequestLines(other), b);
}

// Through a proxy the host is still the origin's: the proxy carries one request per origin host
// at a time, two at once for two hosts; the whole URL goes to it with its query.
TEST_F(Switches, ThroughAProxyTheLimitCountsTheOriginHosts) {
    server.SetDefault("HTTP/1.0 200 OK\r\n\r\n", 100);  // the proxy
    // The names need no DNS entry because the connection goes to the proxy. Two.test and
    // two.test:80 are one host, as letter case and the default port make no difference, so the
    // nine rows belong to two hosts.
    for (int i = 0; i < 3; ++i) {
        AddRow("http://one.test/a" + std::to_string(i) + "?q=" + std::to_string(i));
        AddRow("http://Two.test/b" + std::to_string(i));
        AddRow("http://two.test:80/c" + std::to_string(i));
    }
    TCheckSettings s;
    s.Proxy = "127.0.0.1";
    s.ProxyPort = std::to_string(server.Port());
    s.PerHostLimit = 1;
    s.KeepQuery = true;
    Run(s);
    EXPECT_EQ(server.RequestCount(), 9u);
    // Two pending requests are the exact answer: counting the proxy as the host would give 1, and
    // taking the two spellings of two.test for different hosts would give 3.
    EXPECT_EQ(server.MaxAnswersPending(), 2);
    EXPECT_EQ(RequestLine(server.Requests().at(0)), "HEAD http://one.test/a0?q=0 HTTP/1.0");
    for (int i = 0; i < rows.Count(); ++i) EXPECT_EQ(ResultIconIndex(rows.Item(i)->Result), 1) << i;
}

// The 200 ms delay holds the first answer back until the last request has arrived, so the eight
// overlap. This shows that default settings put no limit on a single host.
TEST_F(Switches, WithoutALimitAllRowsOfOneHostGoTogether) {
    server.SetDefault("HTTP/1.0 200 OK\r\n\r\n", 200);
    for (int i = 0; i < 8; ++i) AddRow(server.Url("/a" + std::to_string(i)));
    Run(TCheckSettings());
    EXPECT_EQ(server.MaxAnswersPending(), 8);
}

// The host is the URL's host and port, the host without letter case; a proxy changes nothing.
TEST(HostKey, HostAndPortOfTheOrigin) {
    // The port is always written out, 80 or 443 by scheme when the URL has none, so both spellings
    // give one key. User and password are dropped and IPv6 brackets stay. A backslash ends the
    // host like a slash does, so the '@' after it does not make b.example the host. An empty host
    // still gives a key, ":80".
    const struct {
        const char* url;
        const char* key;
    } cases[] = {
        {"http://Example.COM/a", "example.com:80"},
        {"HTTP://example.com:80/a", "example.com:80"},
        {"http://example.com:8080", "example.com:8080"},
        {"https://example.com/", "example.com:443"},
        {"HTTPS://example.com:443/x?y#z", "example.com:443"},
        {"http://user:pw@Example.com:81/", "example.com:81"},
        {"http://[::1]:8080/", "[::1]:8080"},
        {"http://[::1]/", "[::1]:80"},
        {"http://example.com?q=1", "example.com:80"},
        {"http://a.example\\@b.example/", "a.example:80"},
        {"http://", ":80"},
    };
    for (const auto& c : cases) EXPECT_EQ(HostKeyOf(c.url), c.key) << c.url;
}

TEST(RetryAfter, SecondsAndDates) {
    // The moment is passed in, so the dates in the table give fixed results: 00:00:30 on that day
    // is 30000 ms away.
    const double now = EncodeDateTime(2000, 1, 1, 0, 0, 0);
    // -1 means that the value cannot be used, while 0 means ask again at once, as for a date
    // already past. Blanks around a number are ignored, but a sign, a fraction or a unit makes it
    // unusable. A number too large ends at INT32_MAX instead of overflowing. The three date
    // spellings are those HTTP allows, and the year 00 is read as 2000. 61 seconds is returned as
    // it is, so refusing long waits is not this function's work.
    const struct {
        const char* value;
        int64_t ms;
    } cases[] = {
        {"0", 0},
        {"1", 1000},
        {" 60 ", 60000},
        {"61", 61000},
        {"007", 7000},
        {"99999999999999999999", INT32_MAX},
        {"Sat, 01 Jan 2000 00:00:30 GMT", 30000},
        {"Sat, 01 Jan 2000 00:01:01 GMT", 61000},
        {"Fri, 31 Dec 1999 23:59:00 GMT", 0},
        {"Saturday, 01-Jan-00 00:00:10 GMT", 10000},
        {"Sat Jan  1 00:00:05 2000", 5000},
        {"", -1},
        {"   ", -1},
        {"-1", -1},
        {"1.5", -1},
        {"10s", -1},
        {"soon", -1},
        {"Sat, 32 Jan 2000 00:00:30 GMT", -1},
    };
    for (const auto& c : cases) EXPECT_EQ(RetryAfterDelayMs(c.value, now), c.ms) << "'" << c.value << "'";
}

// The cut is at the '#', so a '?' before it stays and one after it goes: "a#f?x" becomes "a".
TEST(StripFragment, KeepsTheQuery) {
    EXPECT_EQ(StripFragment("http://h/a?x=1#f"), "http://h/a?x=1");
    EXPECT_EQ(StripFragment("http://h/a#f?x"), "http://h/a");
    EXPECT_EQ(StripFragment("http://h/a?x"), "http://h/a?x");
}

// Without fast dispatch a freed slot waits for the next tick; with it, the completion refills it.
// With KeepAlive the rows of one host share HTTP/1.1 connections: never more than the rows in
// flight for that host (its limit, or the number at once), and none left open after the run.
TEST_F(Switches, KeepAliveSharesConnectionsWithinTheLimits) {
    // most is derived from the other fields: the limit per host where there is one, or else the
    // number at once. So 10 at once with 3 per host gives 3, and 4 at once with no limit (0) gives
    // 4.
    const struct {
        int atOnce, perHost;
        bool fast;
        std::size_t most;  // connections to the host
    } cases[] = {{10, 3, true, 3}, {4, 0, false, 4}, {10, 1, true, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.atOnce) + " at once, per host " + std::to_string(c.perHost));
        ScriptedHttpServer host, other;
        for (ScriptedHttpServer* srv : {&host, &other}) {
            // The server has to keep its side of the connection open too, or each request would
            // need a new one whatever the run does.
            srv->SetKeepAlive(true);
            // The length belongs to a HEAD answer and no body follows it. The client must not wait
            // for those four bytes, or the connection could not be used again.
            srv->SetDefault("HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\n", 10);
        }
        rows.Clear();
        for (int i = 0; i < 24; ++i) AddRow(host.Url("/a" + std::to_string(i)));
        for (int i = 0; i < 3; ++i) AddRow(other.Url("/b" + std::to_string(i)));
        TCheckSettings s;
        s.URLsAtOnce = c.atOnce;
        s.PerHostLimit = c.perHost;
        s.FastDispatch = c.fast;
        s.KeepAlive = true;
        run.reset();
        done = 0;
        Run(s);
        EXPECT_EQ(host.RequestCount(), 24u);
        // Connections counts those opened over the whole run and MaxOpenConnections those open
        // together. With 24 requests over at most 4 connections, each one serves six on average.
        EXPECT_LE(host.Connections(), c.most);
        EXPECT_LE(host.MaxOpenConnections(), static_cast<int>(c.most));
        EXPECT_LT(host.Connections(), 24u) << "connections were kept";
        // Keeping connections goes with HTTP/1.1 in the request line, where the other runs send
        // HTTP/1.0.
        EXPECT_EQ(RequestLine(host.Requests()[0]), "HEAD /a0 HTTP/1.1");
        for (int i = 0; i < rows.Count(); ++i) {
            EXPECT_EQ(ResultIconIndex(rows.Item(i)->Result), 1) << i;
            EXPECT_EQ(rows.Item(i)->Size, 4) << i;
        }
        // The idle connections are counted for the class and not for one run, so any left here
        // would carry over into the next case.
        EXPECT_EQ(THttpCli::IdleConnections(), 0u) << "closed at the end of the run";
        // The server learns of the closing through its own sockets, a little later, so this has to
        // be waited for.
        EXPECT_TRUE(QTest::qWaitFor([&] { return host.OpenConnections() == 0 && other.OpenConnections() == 0; }, 5000));
    }
}

TEST_F(Switches, FastDispatchRefillsAFreedSlotWithoutATick) {
    server.SetDefault("HTTP/1.0 200 OK\r\n\r\n");
    for (int i = 0; i < 4; ++i) AddRow(server.Url("/" + std::to_string(i)));
    for (bool fast : {false, true}) {
        SCOPED_TRACE(fast ? "fast" : "ticks");
        TCheckSettings s;
        s.URLsAtOnce = 1;
        s.FastDispatch = fast;
        run = std::make_unique<TCheckRun>(rows, [s] { return s; });
        done = 0;
        QObject::connect(run.get(), &TCheckRun::Done, [this] { ++done; });
        run->Start();
        // One tick by hand, then no more ticks: only refills can start the rest.
        run->CheckTimer->stop();
        run->CheckTimerTimer();
        ASSERT_TRUE(QTest::qWaitFor([&] { return run->Completed() >= 1; }, 10000));
        if (fast) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return done == 1; }, 10000));
            EXPECT_EQ(run->Completed(), 4);
        } else {
            // Here the wait is expected to run out. Its 300 ms is longer than one 200 ms tick, so
            // a tick still running would have started the second row in that time.
            EXPECT_FALSE(QTest::qWaitFor([&] { return run->Completed() > 1; }, 300));
            EXPECT_EQ(run->Clients().size(), 0u);
            // Without ticks this run would never finish its remaining rows, so it is stopped by
            // hand.
            run->Stop();
        }
        // The run goes before the next pass builds another on the same rows.
        run.reset();
    }
}

// The fast dispatch sends the first requests from Start itself, not one tick (200 ms) later.
TEST_F(Switches, FastDispatchStartsTheFirstRequestsAtOnce) {
    server.SetDefault("HTTP/1.0 200 OK\r\n\r\n");
    for (int i = 0; i < 5; ++i) AddRow(server.Url("/" + std::to_string(i)));
    for (bool fast : {false, true}) {
        SCOPED_TRACE(fast ? "fast" : "ticks");
        TCheckSettings s;
        s.URLsAtOnce = 3;
        s.FastDispatch = fast;
        run = std::make_unique<TCheckRun>(rows, [s] { return s; });
        run->Start();
        // No event has been processed since Start, so the clients counted were made inside it:
        // three of the five rows, as many as may go at once, or none when the first tick has to do
        // it.
        EXPECT_EQ(run->Clients().size(), fast ? 3u : 0u);
        run->Stop();
        run.reset();
    }
}

// Repeats of a failed request wait 0.5 s, then twice as long each time, never past 30 s.
TEST(RetryBackoff, DoublesFromHalfASecondUpToThirtySeconds) {
    // The wait is 500 ms doubled n - 1 times: 1 gives 500 and 6 gives 16000. For 7 it would be
    // 32000 and is held at 30000. 0 means no wait, and 1000 checks that the doubling cannot
    // overflow before the ceiling applies.
    const std::pair<int, int64_t> cases[] = {{0, 0},     {1, 500},    {2, 1000},   {3, 2000},  {4, 4000},
                                             {6, 16000}, {7, 30000}, {10, 30000}, {1000, 30000}};
    for (const auto& [n, ms] : cases) EXPECT_EQ(RetryBackoffMs(n), ms) << n;
}

// A row that goes to wait out a Retry-After frees its slot at once too.
TEST_F(Switches, FastDispatchRefillsTheSlotOfARowGoneToWait) {
    server.RouteSequence("/wait", {"HTTP/1.0 503 Busy\r\nRetry-After: 30\r\n\r\n"});
    server.SetDefault("HTTP/1.0 200 OK\r\n\r\n");
    AddRow(server.Url("/wait"));
    AddRow(server.Url("/1"));
    AddRow(server.Url("/2"));
    TCheckSettings s;
    s.URLsAtOnce = 1;
    // One slot and both switches: the 503 sends the first row off to wait, and that has to start
    // /1, whose completion has to start /2.
    s.FastDispatch = s.RetryAfter = true;
    run = std::make_unique<TCheckRun>(rows, [s] { return s; });
    run->Start();
    run->CheckTimer->stop();
    run->CheckTimerTimer();
    // The timer is stopped, so both completions are owed to refills. The first of them comes from
    // a row that did not complete but went to wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return run->Completed() == 2; }, 10000));
    EXPECT_EQ(run->Waiting(), 1);
    run->Stop();
    // Stop completes the waiting row on the spot, which brings the count from 2 to 3 without a
    // turn of the event loop.
    EXPECT_EQ(run->Completed(), 3);
    EXPECT_EQ(ResultTextOf(*rows.Item(0)), "Connection aborted on request");
}

// ---------------------------------------------------------------------------------------
// https links from every source, read with the switch on and off; a report of https rows
// reads back; such a row is checked over TLS.

class HttpsSources : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
    }
    std::string Path(const std::string& name) const { return dir.path().toStdString() + "/" + name; }
    std::vector<std::string> Read(const std::string& name, const std::string& text, bool https) {
        WriteBytes(Path(name), text);
        TURLRows rows;
        TReadOptions o;
        o.HttpsLinks = https;
        FindURLs(Path(name), rows, o);
        std::vector<std::string> urls;
        for (int i = 0; i < rows.Count(); ++i) urls.push_back(rows.Item(i)->URL);
        return urls;
    }
    QTemporaryDir dir;
    DialogRecorder dialogs;
};

TEST_F(HttpsSources, EachSourceKindWithTheSwitchOnAndOff) {
    using V = std::vector<std::string>;
    const std::string page =
        "<html><body><A HREF=\"http://a.example/1\">1</A> <a href=\"https://b.example/2?q#f\">2</a>\n"
        "<A HREF=HTTPS://C.example/3>3</A> <a href=\"httpss://d.example/\">x</a> <a href=\"https:/e\">x</a>\n"
        "<a href=\"ftp://f.example/\">x</a> <a href=\"Https://g.example/\">g</a></body></html>";
    const std::string bookmarks =
        "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n<DT><A HREF=\"https://b.example/\" ADD_DATE=\"1\">b</A>\n"
        "<DT><A HREF=\"http://a.example/\" ADD_DATE=\"1\">a</A>\n</DL><p>\n";
    const std::string wls = "<NAME>one\r\n<URL>https://b.example/\r\n<TIME>\r\n<SIZE>\r\n"
                            "<NAME>two\r\n<URL>http://a.example/\r\n<TIME>\r\n<SIZE>\r\n"
                            "<NAME>three\r\n<URL>HTTPS://C.example/\r\n<TIME>\r\n<SIZE>\r\n";
    // text is a reference to one of the strings above, which therefore have to stay alive as long
    // as the table. The expected URLs keep their spelling, query and fragment, and rows kept with
    // the switch off stand in the same order as with it on.
    const struct {
        const char* name;
        const std::string& text;
        V off, on;
    } cases[] = {
        {"page.html", page, V{"http://a.example/1"},
         V{"http://a.example/1", "https://b.example/2?q#f", "HTTPS://C.example/3", "Https://g.example/"}},
        {"bookmark.htm", bookmarks, V{"http://a.example/"}, V{"https://b.example/", "http://a.example/"}},
        {"list.WLS", wls, V{"http://a.example/"}, V{"https://b.example/", "http://a.example/", "HTTPS://C.example/"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Read(c.name, c.text, false), c.off);
        EXPECT_EQ(Read(c.name, c.text, true), c.on);
    }
    // Links left out because the switch is off are passed over silently, without a message.
    EXPECT_TRUE(dialogs.Shown().empty());
}

TEST_F(HttpsSources, AReportWithHttpsRowsReadsBack) {
    TURLRows rows;
    for (const char* url : {"https://b.example/x?y", "http://a.example/", "HTTPS://c.example/"}) {
        TURLstat* r = rows.Add();
        r->SetTitle("title");
        r->SetURL(url);
        r->SetSize(1234);
        r->SetLastModified(EncodeDateTime(1999, 3, 15, 0, 5, 0));
    }
    SaveAsReport(rows, Path("report.html"));
    for (bool https : {false, true}) {
        TURLRows back;
        TReadOptions o;
        o.HttpsLinks = https;
        FindURLs(Path("report.html"), back, o);
        std::vector<std::string> urls;
        for (int i = 0; i < back.Count(); ++i) {
            urls.push_back(back.Item(i)->URL);
            EXPECT_EQ(back.Item(i)->Size, 1234);
            EXPECT_EQ(back.Item(i)->LastModified, rows.Item(0)->LastModified);
        }
        const std::vector<std::string> expected =
            https ? std::vector<std::string>{"https://b.example/x?y", "http://a.example/", "HTTPS://c.example/"}
                  : std::vector<std::string>{"http://a.example/"};
        EXPECT_EQ(urls, expected);
    }
}

// Adds to Switches a certificate authority that the client side accepts, so that runs against
// local TLS servers can check certificates for real.
class HttpsRows : public Switches {
protected:
    // The certificates are made once for the whole suite and shared through the static pointer;
    // each test only reads them.
    static void SetUpTestSuite() { Certificates = new Pki(); }
    static void TearDownTestSuite() {
        delete Certificates;
        Certificates = nullptr;
    }
    void SetUp() override {
        Switches::SetUp();
        ASSERT_TRUE(Certificates && Certificates->Ok);
        // The default TLS configuration belongs to the whole process. It is saved here and put
        // back in TearDown, so the test authority is not accepted by tests that run later.
        saved = QSslConfiguration::defaultConfiguration();
        QSslConfiguration conf = saved;
        // The test's authority is added to the ones already known and does not replace them.
        conf.addCaCertificate(Certificates->Ca);
        QSslConfiguration::setDefaultConfiguration(conf);
    }
    void TearDown() override {
        QSslConfiguration::setDefaultConfiguration(saved);
        Switches::TearDown();
    }
    static Pki* Certificates;
    QSslConfiguration saved;
};
Pki* HttpsRows::Certificates = nullptr;

TEST_F(HttpsRows, AnHttpsRowIsCheckedOverTlsWithItsCertificateChecked) {
    // The two servers answer alike and differ in their TLS configuration, so a different outcome
    // for the rows must come from the certificate check.
    QSslConfiguration good = Certificates->ServerConfig(false), bad = Certificates->ServerConfig(true);
    ScriptedHttpServer tls(&good), untrusted(&bad);
    tls.Route("/s", "HTTP/1.0 200 OK\r\nContent-Length: 3\r\n\r\n");
    untrusted.Route("/s", "HTTP/1.0 200 OK\r\n\r\n");
    TURLstat* ok = AddRow(tls.Url("/s?k=1"));
    TURLstat* refused = AddRow(untrusted.Url("/s"));
    TCheckSettings s;
    s.HttpsLinks = s.KeepQuery = true;
    // The servers have different ports and so count as two hosts; the limit of one does not make
    // one row wait for the other.
    s.PerHostLimit = 1;
    Run(s);
    // Inside TLS the request is the ordinary one, with the query kept by its switch.
    EXPECT_EQ(RequestLines(tls), std::vector<std::string>{"HEAD /s?k=1 HTTP/1.0"});
    EXPECT_EQ(ResultTextOf(*ok), "");
    EXPECT_EQ(ok->Size, 3);
    EXPECT_EQ(ResultIconIndex(ok->Result), 1);
    // A failed handshake is reported like a failed connection: status 404, icon 3 and a text with
    // an error number. The number itself is left open, and just its "(Error #" form is checked.
    EXPECT_EQ(refused->StatusCode, 404);
    EXPECT_EQ(ResultIconIndex(refused->Result), 3);
    EXPECT_NE(ResultTextOf(*refused).find("(Error #"), std::string::npos) << ResultTextOf(*refused);
}

// ---------------------------------------------------------------------------------------
// Through the window: the dialog's check page switched on, then Open and Start.

class WindowRoute : public MainFormTest {
protected:
    void TearDown() override {
        // The pointer is cleared before the base class takes the window down, so nothing running
        // in that teardown can still reach the settings form through it.
        configForm = nullptr;
        MainFormTest::TearDown();
    }
    DialogRecorder dialogs;
    ScriptedHttpServer server;
};

TEST_F(WindowRoute, TheCheckPageSwitchesActOnOpenAndStart) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string source = dir.path().toStdString() + "/links.html";
    // An https link to a port where nothing listens: the row fails at once, as any other row.
    auto gone = std::make_unique<ScriptedHttpServer>();
    const std::string https = "https://" + gone->HostPort() + "/s";
    gone.reset();
    WriteBytes(source, "<a href=\"" + server.Url("/p?x=1#f") + "\">p</a><a href=\"" + https + "\">s</a>");
    server.Route("HEAD /p", "HTTP/1.0 405 Method Not Allowed\r\n\r\n");
    server.Route("GET /p", "HTTP/1.0 200 OK\r\nContent-Length: 9\r\n\r\n");

    auto* config = new TconfigForm(form.get());
    configForm = config;
    // Off: the https link is no row, the query is dropped and the 405 stands.
    form->OpenFiles({source});
    ASSERT_EQ(form->Rows.Count(), 1);
    form->StartButton->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->StatusBar1->SimpleText() == "Done"; }, 10000));
    EXPECT_EQ(form->URLListModel->CellText(0, 1), "Method Not Allowed");

    config->SwitchBox(&TCheckSettings::HttpsLinks)->setChecked(true);
    config->SwitchBox(&TCheckSettings::KeepQuery)->setChecked(true);
    config->SwitchBox(&TCheckSettings::GetWhenHeadRefused)->setChecked(true);
    config->SwitchBox(&TCheckSettings::FastDispatch)->setChecked(true);
    config->NumberField(&TCheckSettings::PerHostLimit)->SetValue(1);
    server.ClearRequests();
    form->OpenFiles({source});
    ASSERT_EQ(form->Rows.Count(), 2);
    EXPECT_EQ(form->Rows.Item(1)->URL, https);
    form->StartButton->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->StatusBar1->SimpleText() == "Done"; }, 10000));
    const std::vector<std::string> wire = RequestLines(server);
    ASSERT_GE(wire.size(), 2u);
    EXPECT_EQ(wire[0], "HEAD /p?x=1 HTTP/1.0");
    EXPECT_EQ(wire[1], "GET /p?x=1 HTTP/1.0");
    EXPECT_EQ(form->URLListModel->CellText(0, 1), "");
    EXPECT_EQ(form->URLListModel->CellText(0, 2), "9");
    EXPECT_EQ(form->URLListModel->CellText(1, 1), "Connection refused (Error #111)");
    EXPECT_EQ(form->Rows.Item(1)->StatusCode, 404);
    EXPECT_EQ(ResultIconIndex(form->Rows.Item(1)->Result), 3);
}

// With the content switch on, the window reads pages with GET and keeps each run in the check
// history; a history another program holds is said in a warning and the run goes on.
TEST_F(WindowRoute, ContentSwitchReadsPagesAndKeepsTheHistory) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray oldData = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", dir.path().toUtf8());
    const std::string source = dir.path().toStdString() + "/links.html";
    WriteBytes(source, "<a href=\"" + server.Url("/p") + "\">p</a>");
    server.RouteSequence("/p", {"HTTP/1.0 200 OK\r\n\r\n", "HTTP/1.0 200 OK\r\n\r\n<p>one</p>",
                               "HTTP/1.0 200 OK\r\n\r\n<p>two</p>"});
    auto* config = new TconfigForm(form.get());
    configForm = config;
    form->OpenFiles({source});
    ASSERT_EQ(form->Rows.Count(), 1);

    form->StartButton->click();  // off: HEAD, no history
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->StatusBar1->SimpleText() == "Done"; }, 10000));
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(TCheckHistory::DefaultPath())));

    config->SwitchBox(&TCheckSettings::ContentChange)->setChecked(true);
    for (int run = 0; run < 2; ++run) {
        form->StartButton->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return form->StatusBar1->SimpleText() == "Done" && !form->Run->Running(); }, 10000));
    }
    EXPECT_EQ(RequestLine(server.Requests().back()), "GET /p HTTP/1.0");
    EXPECT_EQ(form->Rows.Item(0)->Mark, TChangeMark::Changed);
    {
        TCheckHistory history(TCheckHistory::DefaultPath());
        const std::vector<THistoryCheck> checks = history.Checks(server.Url("/p"));
        ASSERT_EQ(checks.size(), 2u);
        EXPECT_EQ(checks[0].ChangedBy, "content");
        EXPECT_EQ(history.Texts(server.Url("/p")).Previous, "one");
        EXPECT_EQ(history.Texts(server.Url("/p")).Last, "two");
    }
    EXPECT_TRUE(dialogs.Shown().empty());

    TCheckHistory holder(TCheckHistory::DefaultPath());
    holder.BeginRun();
    form->StartButton->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->StatusBar1->SimpleText() == "Done" && !form->Run->Running(); }, 10000));
    ASSERT_EQ(dialogs.Shown().size(), 1u);
    EXPECT_NE(dialogs.Shown()[0].text.toStdString().find("in use by another program"), std::string::npos);
    holder.RollbackRun();
    if (oldData.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", oldData);
}

// While a run is being kept, the row's history is read through the run's own connection: the
// checks of the run so far are there, and no second connection waits for the run's lock.
TEST_F(WindowRoute, TheHistoryItemDuringARunReadsTheRunsOwnChecks) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray oldData = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", dir.path().toUtf8());
    const std::string source = dir.path().toStdString() + "/links.html";
    WriteBytes(source, "<a href=\"" + server.Url("/p") + "\">p</a><a href=\"" + server.Url("/hang") + "\">h</a>");
    server.Route("/p", "HTTP/1.0 200 OK\r\n\r\n<p>one</p>");
    server.RouteNever("/hang");
    auto* config = new TconfigForm(form.get());
    configForm = config;
    config->SwitchBox(&TCheckSettings::ContentChange)->setChecked(true);
    form->OpenFiles({source});
    ASSERT_EQ(form->Rows.Count(), 2);
    const int pRow = form->Rows.Item(0)->URL == server.Url("/p") ? 0 : 1;

    form->StartButton->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->Rows.Item(pRow)->StatusCode == 200; }, 10000));
    ASSERT_TRUE(form->Run->Running());
    SelectRow(form->URLListView, pRow);
    int shownChecks = -1;
    dialogs.Push([&](TDialogRequest& request) {
        if (auto* history = qobject_cast<THistoryForm*>(request.form)) shownChecks = history->ChecksView->topLevelItemCount();
        return static_cast<int>(mrCancel);
    });
    form->historyItem->trigger();
    EXPECT_EQ(shownChecks, 1);
    EXPECT_TRUE(dialogs.Messages().empty());

    form->StopButton->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->StatusBar1->SimpleText() == "Aborted" && !form->Run->Running(); }, 10000));
    {
        TCheckHistory history(TCheckHistory::DefaultPath());
        EXPECT_EQ(history.Checks(server.Url("/p")).size(), 1u);
    }
    EXPECT_TRUE(dialogs.Messages().empty());
    if (oldData.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", oldData);
}

}  // namespace

namespace {

// A new list's first check marks every row whose size the server tells, by the window's own
// rule; with "初めて分かった値は変更にしない" on, only a value known before can change.
TEST_F(WindowRoute, KnownValuesOnlyLeavesFirstKnownValuesUnmarked) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string source = dir.path().toStdString() + "/links.html";
    WriteBytes(source, "<a href=\"" + server.Url("/sized") + "\">s</a>");
    server.Route("/sized", "HTTP/1.0 200 OK\r\nContent-Length: 9\r\n\r\n");
    auto* config = new TconfigForm(form.get());
    configForm = config;
    for (const bool knownOnly : {false, true}) {
        SCOPED_TRACE(knownOnly);
        config->SwitchBox(&TCheckSettings::ChangesOnlyInKnownValues)->setChecked(knownOnly);
        form->OpenFiles({source});
        ASSERT_EQ(form->Rows.Count(), 1);
        form->StartButton->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return form->StatusBar1->SimpleText() == "Done" && !form->Run->Running(); }, 10000));
        EXPECT_EQ(form->Rows.Item(0)->Size, 9);
        EXPECT_EQ(form->Rows.Item(0)->Mark, knownOnly ? TChangeMark::Unchanged : TChangeMark::Changed);
    }
}

}  // namespace

namespace {

// A redirect loop: by the window's own rule its last redirect's answer stands, a warning; with
// "終わらない転送はリンク切れにする" on it is a broken link.
TEST_F(WindowRoute, EndlessRedirectsAreBrokenWithTheirSwitch) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string source = dir.path().toStdString() + "/links.html";
    WriteBytes(source, "<a href=\"" + server.Url("/loop") + "\">loop</a>");
    server.Route("/loop", "HTTP/1.0 302 Found\r\nLocation: /loop\r\n\r\n");
    auto* config = new TconfigForm(form.get());
    configForm = config;
    for (const bool broken : {false, true}) {
        SCOPED_TRACE(broken);
        config->SwitchBox(&TCheckSettings::EndlessRedirectsBroken)->setChecked(broken);
        form->OpenFiles({source});
        ASSERT_EQ(form->Rows.Count(), 1);
        form->StartButton->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return form->StatusBar1->SimpleText() == "Done" && !form->Run->Running(); }, 20000));
        EXPECT_EQ(form->Rows.Item(0)->StatusCode, 302);
        EXPECT_EQ(form->Rows.Item(0)->Failure, TFailureKind::TooManyRedirects);
        EXPECT_EQ(form->Rows.Item(0)->Result, broken ? TCheckResult::Broken : TCheckResult::Warning);
    }
}

}  // namespace
