// The check run reading pages by content, against scripted servers on 127.0.0.1: the GET and its
// conditional headers on the wire, the change mark by ETag and by the page's text, what a 304
// keeps, and the hostile answers (a 304 nobody asked for, huge ETags, bodies that never end or
// end too soon, a page that changes on every request).
#include "CheckHistory.h"
#include "CheckRun.h"
#include "HttpCli.h"
#include "PageText.h"
#include "RunHistory.h"
#include "ScriptedHttpServer.h"
#include "UFindURLs.h"
#include "URLRows.h"
#include "USaveList.h"
#include "UURLstat.h"
#include "readFileAll.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

namespace {

class ContentCheck : public ::testing::Test {
protected:
    TURLstat* AddRow(const std::string& path) {
        TURLstat* r = rows.Add();
        r->SetTitle("t");
        r->SetURL(server.Url(path));
        return r;
    }
    // Runs every row to Done with the content switch on (and whatever set adds).
    void Run(void (*set)(TCheckSettings&) = nullptr) {
        TCheckSettings s;
        s.ContentChange = true;
        if (set) set(s);
        run = std::make_unique<TCheckRun>(rows, [s] { return s; });
        run->OnRowChecked = [this](const TURLstat& r, const std::string* text) {
            checked.push_back(r.URL);
            texts.push_back(text ? *text : std::string("<none>"));
        };
        int done = 0;
        QObject::connect(run.get(), &TCheckRun::Done, [&done] { ++done; });
        run->Start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return done > 0; }, 30000)) << "run did not end";
        EXPECT_EQ(done, 1);
    }
    std::string LastRequest() const { return server.Requests().empty() ? "" : server.Requests().back(); }

    TURLRows rows;
    std::unique_ptr<TCheckRun> run;
    ScriptedHttpServer server;
    std::vector<std::string> checked, texts;
};

std::string Page(const std::string& html, const std::string& headers = "") {
    return "HTTP/1.0 200 OK\r\n" + headers + "\r\n" + html;
}

TEST_F(ContentCheck, AGetWithoutValidatorsTheFirstTimeThenConditional) {
    server.Route("/p", Page("<p>hello</p>", "ETag: \"v1\"\r\nLast-Modified: Mon, 15 Mar 1999 00:05:00 GMT\r\n"));
    TURLstat* r = AddRow("/p");
    Run();
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(LastRequest().substr(0, 7), "GET /p ");
    EXPECT_EQ(LastRequest().find("If-"), std::string::npos) << "nothing known yet";
    EXPECT_EQ(r->StatusCode, 200);
    EXPECT_EQ(r->ETag, "\"v1\"");
    EXPECT_EQ(r->ContentDigest, PageTextDigest("<p>hello</p>"));
    EXPECT_FALSE(r->ContentCut);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], "hello");

    // Now the server says nothing changed: all that is known stands, and no change is marked.
    server.Route("/p", "HTTP/1.0 304 Not Modified\r\n\r\n");
    const std::string digest = r->ContentDigest;
    Run();
    EXPECT_NE(LastRequest().find("\r\nIf-None-Match: \"v1\"\r\n"), std::string::npos) << LastRequest();
    EXPECT_NE(LastRequest().find("\r\nIf-Modified-Since: Mon, 15 Mar 1999 00:05:00 GMT\r\n"), std::string::npos);
    EXPECT_EQ(r->StatusCode, 200);
    EXPECT_EQ(r->StatusText, "OK");
    EXPECT_EQ(r->Result, TCheckResult::OK);
    EXPECT_EQ(r->ETag, "\"v1\"");
    EXPECT_EQ(r->ContentDigest, digest);
    EXPECT_EQ(r->Mark, TChangeMark::Unchanged);
    EXPECT_EQ(r->ChangedBy, 0);
}

// A row read from a file has no status, but its ETag or digest came from a page that was there:
// it is asked conditionally, and a 304 is that page still there. A row with a date only is not.
TEST_F(ContentCheck, ARowReadFromAFileIsAskedConditionally) {
    server.Route("/f", "HTTP/1.0 304 Not Modified\r\n\r\n");
    server.Route("/d", "HTTP/1.0 304 Not Modified\r\n\r\n");
    TURLstat* f = AddRow("/f");
    f->ContentDigest = "sha256:known";
    f->SetLastModified(36234.0);  // 1999-03-15
    TURLstat* d = AddRow("/d");
    d->SetLastModified(36234.0);
    Run();
    ASSERT_EQ(server.Requests().size(), 2u);
    for (const std::string& request : server.Requests()) {
        const bool conditional = request.find("If-Modified-Since: Mon, 15 Mar 1999 00:00:00 GMT\r\n") != std::string::npos;
        EXPECT_EQ(conditional, request.rfind("GET /f ", 0) == 0) << request;
    }
    EXPECT_EQ(f->StatusCode, 200);
    EXPECT_EQ(f->Result, TCheckResult::OK);
    EXPECT_EQ(f->ContentDigest, "sha256:known");
    EXPECT_EQ(d->StatusCode, 304);
    EXPECT_EQ(d->Result, TCheckResult::Warning);
}

// The mark by text: a page indented anew or with another script is the same page; a changed word
// is a change. The first digest a page gets is none.
TEST_F(ContentCheck, ChangesByTheTextAndByTheETag) {
    const struct {
        const char* name;
        std::string first, second;
        TChangeMark mark;
        uint8_t by;
    } cases[] = {
        {"same text re-indented", Page("<div>\n  <p>one two</p>\n</div>"), Page("<div><p>one\n\n   two</p></div>"),
         TChangeMark::Unchanged, 0},
        {"one word changed", Page("<p>one two</p>"), Page("<p>one three</p>"), TChangeMark::Changed,
         ChangedBy::Content},
        {"only a script changed", Page("<p>x</p><script>var t=1;</script>"), Page("<p>x</p><script>var t=2;</script>"),
         TChangeMark::Unchanged, 0},
        {"only the ETag changed", Page("<p>x</p>", "ETag: \"a\"\r\n"), Page("<p>x</p>", "ETag: \"b\"\r\n"),
         TChangeMark::Changed, ChangedBy::ETag},
        {"ETag and text", Page("<p>x</p>", "ETag: \"a\"\r\n"), Page("<p>y</p>", "ETag: \"b\"\r\n"),
         TChangeMark::Changed, ChangedBy::ETag | ChangedBy::Content},
        {"date and text", Page("<p>x</p>", "Last-Modified: Mon, 15 Mar 1999 00:05:00 GMT\r\n"),
         Page("<p>y</p>", "Last-Modified: Tue, 16 Mar 1999 00:05:00 GMT\r\n"), TChangeMark::Changed,
         ChangedBy::Date | ChangedBy::Content},
        {"an ETag that goes away keeps the one known", Page("<p>x</p>", "ETag: \"a\"\r\n"), Page("<p>x</p>"),
         TChangeMark::Unchanged, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rows.Clear();
        TURLstat* r = AddRow("/c");
        server.Route("/c", c.first);
        Run();
        EXPECT_EQ(r->ChangedBy & (ChangedBy::ETag | ChangedBy::Content), 0) << "a first digest or ETag is no change";
        server.Route("/c", c.second);
        r->StatusCode = 500;  // so the second request is not conditional and gets the page
        Run();
        EXPECT_EQ(LastRequest().find("If-"), std::string::npos);
        EXPECT_EQ(r->Mark, c.mark);
        EXPECT_EQ(r->ChangedBy, c.by);
        EXPECT_EQ(ChangedByText(r->ChangedBy).empty(), c.by == 0);
    }
}

// A page that changes on every request (a clock) shows as changed each time: that is what it is.
TEST_F(ContentCheck, APageWithAClockChangesEveryTime) {
    server.RouteSequence("/clock", {Page("<p>10:00:01</p>"), Page("<p>10:00:02</p>"), Page("<p>10:00:03</p>")});
    TURLstat* r = AddRow("/clock");
    Run();
    EXPECT_EQ(r->Mark, TChangeMark::Unchanged);
    for (int i = 0; i < 2; ++i) {
        Run();
        EXPECT_EQ(r->Mark, TChangeMark::Changed);
        EXPECT_EQ(ChangedByText(r->ChangedBy), "content");
    }
}

// A 304 although no validators went out is an answer like any other: shown as it is, with
// nothing to compare.
TEST_F(ContentCheck, A304NobodyAskedFor) {
    server.Route("/nm", "HTTP/1.0 304 Not Modified\r\nETag: \"x\"\r\n\r\n");
    TURLstat* r = AddRow("/nm");
    Run();
    EXPECT_EQ(LastRequest().find("If-"), std::string::npos);
    EXPECT_EQ(r->StatusCode, 304);
    EXPECT_EQ(r->Result, TCheckResult::Warning);
    EXPECT_EQ(r->ContentDigest, "");
    EXPECT_EQ(r->ETag, "") << "only a page that is there gives its tag";
    EXPECT_EQ(r->Mark, TChangeMark::Unchanged);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], "<none>");
}

// A page whose lengths disagree has no body anyone can frame: the row is a failure of its own
// kind, named so in the machine formats and the history, and no digest comes of a part of it.
TEST_F(ContentCheck, LengthsThatDisagreeAreABadResponse) {
    server.Route("/two", "HTTP/1.1 200 OK\r\nContent-Length: 4\r\nContent-Length: 40\r\n\r\n<p>x");
    TURLstat* r = AddRow("/two");
    r->ContentDigest = "sha256:known";
    Run();
    EXPECT_EQ(r->StatusCode, 404);
    EXPECT_EQ(r->Failure, TFailureKind::BadResponse);
    EXPECT_STREQ(FailureName(r->Failure), "bad_response");
    EXPECT_EQ(r->Result, TCheckResult::Broken);
    EXPECT_EQ(r->ContentDigest, "sha256:known");
}

// An ETag of 2 KiB is kept by no one: the text decides. One of 1 MB passes the client's bound on
// a response head and the request fails as such a head does; nothing of it is kept.
TEST_F(ContentCheck, HugeETags) {
    server.Route("/big", Page("<p>x</p>", "ETag: \"" + std::string(2048, 'e') + "\"\r\n"));
    server.Route("/huge", Page("<p>x</p>", "ETag: \"" + std::string(1 << 20, 'e') + "\"\r\n"));
    TURLstat* big = AddRow("/big");
    TURLstat* huge = AddRow("/huge");
    Run();
    EXPECT_EQ(big->StatusCode, 200);
    EXPECT_EQ(big->ETag, "");
    EXPECT_EQ(big->ContentDigest, PageTextDigest("<p>x</p>"));
    EXPECT_EQ(huge->Failure, TFailureKind::HeadTooLarge);
    EXPECT_EQ(huge->ETag, "");
    EXPECT_EQ(huge->Result, TCheckResult::Broken);
}

// A body cut short or one that drips past the bounds has no text: the digest known stands and
// the row is no change by content. The answer itself stands.
TEST_F(ContentCheck, BodiesThatDoNotArriveWhole) {
    server.Route("/cut", "HTTP/1.0 200 OK\r\nContent-Length: 1000\r\n\r\n<p>only part");
    server.RouteDrip("/slow", "HTTP/1.0 200 OK\r\n\r\n" + std::string(100000, 'y'), 1);
    TURLstat* cut = AddRow("/cut");
    TURLstat* slow = AddRow("/slow");
    for (TURLstat* r : {cut, slow}) {
        r->ContentDigest = "sha256:known";
        r->StatusCode = 500;  // no conditional request
    }
    Run([](TCheckSettings& s) { s.TimeoutSeconds = 1; });
    for (TURLstat* r : {cut, slow}) {
        EXPECT_EQ(r->StatusCode, 200);
        EXPECT_EQ(r->Failure, TFailureKind::None);
        EXPECT_EQ(r->Result, TCheckResult::OK);
        EXPECT_EQ(r->ContentDigest, "sha256:known");
        EXPECT_EQ(r->ChangedBy & ChangedBy::Content, 0);
    }
}

// A body that never ends is digested up to the bound, and the row says so.
TEST_F(ContentCheck, AnEndlessBodyIsDigestedUpToTheBound) {
    server.RouteEndless("/endless", "HTTP/1.0 200 OK\r\n\r\n");
    TURLstat* r = AddRow("/endless");
    Run();
    EXPECT_EQ(r->StatusCode, 200);
    EXPECT_TRUE(r->ContentCut);
    EXPECT_EQ(r->ContentDigest, PageTextDigest(std::string(TPageText::MaxBody, 'x')));
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.OpenConnections() == 0; }, 5000));
}

// An error page's body is not read: the link is broken, its text is none of our business.
TEST_F(ContentCheck, OnlyAPageThatIsThereIsRead) {
    server.Route("/gone", "HTTP/1.0 404 Not Found\r\n\r\n<p>sorry</p>");
    TURLstat* r = AddRow("/gone");
    r->ContentDigest = "sha256:known";
    Run();
    EXPECT_EQ(r->StatusCode, 404);
    EXPECT_EQ(r->ContentDigest, "sha256:known");
    EXPECT_EQ(r->Mark, TChangeMark::Unchanged);
}

// With keep-alive, pages read to their end share a connection.
TEST_F(ContentCheck, PagesShareKeptConnections) {
    server.SetKeepAlive(true);
    server.SetDefault("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\n<p>a<\r\n3\r\n/p>\r\n0\r\n\r\n");
    for (int i = 0; i < 5; ++i) AddRow("/k" + std::to_string(i));
    Run([](TCheckSettings& s) { s.KeepAlive = true; s.URLsAtOnce = 1; });
    for (int i = 0; i < 5; ++i) EXPECT_EQ(rows.Item(i)->ContentDigest, PageTextDigest("<p>a</p>"));
    EXPECT_EQ(server.Connections(), 1u);
    THttpCli::CloseIdleConnections();
}

// Many pages at once, their texts made side by side: each row gets the text and digest of its
// own page, and the text handed on with its check is that page's.
TEST_F(ContentCheck, ManyPagesAtOnceEachGetsItsOwnText) {
    const int pages = 300;
    for (int i = 0; i < pages; ++i) {
        const std::string path = "/p" + std::to_string(i);
        server.Route(path, Page("<h1>page " + std::to_string(i) + "</h1><p>" + std::string(static_cast<size_t>(i) * 40, 'w') + "</p>"));
        AddRow(path);
    }
    Run([](TCheckSettings& s) { s.URLsAtOnce = 99; s.FastDispatch = true; });
    ASSERT_EQ(checked.size(), static_cast<size_t>(pages));
    for (int i = 0; i < pages; ++i) {
        SCOPED_TRACE(i);
        const std::string html = "<h1>page " + std::to_string(i) + "</h1><p>" + std::string(static_cast<size_t>(i) * 40, 'w') + "</p>";
        EXPECT_EQ(rows.Item(i)->ContentDigest, PageTextDigest(html));
        EXPECT_EQ(rows.Item(i)->Result, TCheckResult::OK);
    }
    for (size_t k = 0; k < checked.size(); ++k) {
        const int i = std::stoi(checked[k].substr(checked[k].rfind("/p") + 2));
        EXPECT_EQ(texts[k].substr(0, texts[k].find('\n')), "page " + std::to_string(i)) << checked[k];
    }
}

// Requests dropped while pages' texts are still being made (a new source opened mid-run): what
// those workers finish is thrown away, and the next run over the same rows completes every row
// with its own text, once.
TEST_F(ContentCheck, DroppedWhileTextsAreMadeThenRunAgain) {
    const int pages = 200;
    std::string body;
    for (int i = 0; i < 600; ++i) body += "<p>word " + std::to_string(i) + "</p>";  // about two windows of text
    for (int i = 0; i < pages; ++i) {
        const std::string path = "/d" + std::to_string(i);
        server.Route(path, Page("<title>" + std::to_string(i) + "</title>" + body));
        AddRow(path);
    }
    TCheckSettings s;
    s.ContentChange = true;
    s.URLsAtOnce = 99;
    s.FastDispatch = true;
    for (int attempt = 0; attempt < 3; ++attempt) {
        TCheckRun dropped(rows, [s] { return s; });
        dropped.Start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return dropped.Completed() >= 5; }, 30000));
        dropped.DropClients();
        // Whatever a worker posted before the drop arrives now, and must find nothing to do.
        QTest::qWait(50);
        EXPECT_LT(dropped.Completed(), pages);
    }
    Run([](TCheckSettings& t) { t.URLsAtOnce = 99; t.FastDispatch = true; });
    ASSERT_EQ(checked.size(), static_cast<size_t>(pages));
    for (int i = 0; i < pages; ++i)
        EXPECT_EQ(rows.Item(i)->ContentDigest, PageTextDigest("<title>" + std::to_string(i) + "</title>" + body)) << i;
}

// The window's keeping of runs, written on a thread of its own: a read during a run sees every
// check so far, and once the run's end is told its checks and texts are in the file for any
// other reader.
TEST_F(ContentCheck, TheKeptRunIsReadDuringTheRunAndInTheFileAtItsEnd) {
    QTemporaryDir dir;
    const std::string file = dir.filePath("h.sqlite").toStdString();
    const int pages = 20;
    for (int i = 0; i < pages; ++i) {
        server.Route("/h" + std::to_string(i), Page("<p>text " + std::to_string(i) + "</p>"));
        AddRow("/h" + std::to_string(i));
    }
    TCheckSettings s;
    s.ContentChange = true;
    s.URLsAtOnce = 3;
    s.FastDispatch = true;
    TCheckRun kept(rows, [s] { return s; });
    TRunHistory history(kept, [file] { return file; });
    std::vector<std::string> errors;
    history.OnError = [&](const std::string& message) { errors.push_back(message); };
    auto checksIn = [&](const TCheckHistory* h) {
        int n = 0;
        for (int i = 0; i < pages; ++i) n += h && !h->Checks(rows.Item(i)->URL).empty() ? 1 : 0;
        return n;
    };
    int seenMidRun = -1, seenByAnother = -1;
    std::string lastText;
    QObject::connect(&kept, &TCheckRun::Progress, [&](int completed, int) {
        if (completed == 10) history.Read([&](const TCheckHistory* h) { seenMidRun = checksIn(h); });
    });
    bool done = false;
    QObject::connect(&kept, &TCheckRun::Done, [&] {
        const TCheckHistory other(file);
        seenByAnother = checksIn(&other);
        lastText = other.Texts(rows.Item(pages - 1)->URL).Last;
        done = true;
    });
    history.RunStarting();
    kept.Start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 30000));
    EXPECT_EQ(seenMidRun, 10);
    EXPECT_EQ(seenByAnother, pages);
    EXPECT_EQ(lastText, "text " + std::to_string(pages - 1));
    int seenAfter = -1;
    history.Read([&](const TCheckHistory* h) { seenAfter = checksIn(h); });
    EXPECT_EQ(seenAfter, pages);
    EXPECT_TRUE(errors.empty());
}

// The report keeps a page's ETag and digest in its link's tag and reads them back, whatever
// bytes the tag holds; a row without them is written as it always was.
TEST(ContentReport, ETagAndDigestReadBack) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string file = dir.filePath("r.html").toStdString();
    TURLRows rows;
    const struct {
        std::string url, etag, digest;
    } cases[] = {
        {"http://127.0.0.1/a", "\"v1\"", "sha256:" + std::string(64, 'a')},
        {"http://127.0.0.1/b", "W/\"x&amp;<y>\" \"z\"", ""},
        {"http://127.0.0.1/c", "", "sha256:" + std::string(64, 'c')},
        {"http://127.0.0.1/d", "", ""},
    };
    for (const auto& c : cases) {
        TURLstat* r = rows.Add();
        r->SetTitle("t");
        r->SetURL(c.url);
        r->ETag = c.etag;
        r->ContentDigest = c.digest;
    }
    SaveAsReport(rows, file);
    std::string bytes;
    ReadFileAll(file, bytes);
    EXPECT_NE(bytes.find("<A HREF=\"http://127.0.0.1/a\" LAST_MODIFIED=\"0\" CONTENT_LENGTH=\"0\" ETAG=\"&quot;v1&quot;\" "
                         "CONTENT_DIGEST=\"sha256:"),
              std::string::npos);
    EXPECT_NE(bytes.find("<A HREF=\"http://127.0.0.1/d\" LAST_MODIFIED=\"0\" CONTENT_LENGTH=\"0\">t</A>"),
              std::string::npos);
    TURLRows back;
    FindURLs(file, back, TReadOptions());
    ASSERT_EQ(back.Count(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(back.Item(i)->URL, cases[i].url);
        EXPECT_EQ(back.Item(i)->ETag, cases[i].etag) << i;
        EXPECT_EQ(back.Item(i)->ContentDigest, cases[i].digest) << i;
        EXPECT_EQ(back.Item(i)->Title, "t");
    }
}

}  // namespace
