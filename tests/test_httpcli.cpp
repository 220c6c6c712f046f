// The asynchronous HTTP client: the request on the wire, results, failures, redirects (also
// to https), the proxy (a real tinyproxy with Basic authentication), abort, timeouts, and the
// one completion per request through the event queue. Every peer runs on 127.0.0.1; names
// are resolved only by the test resolver.
#include "HrefscoutVersion.h"
#include "EventWaits.h"
#include "Exception.h"
#include "HttpCli.h"
#include "HttpResponse.h"
#include "NetworkErrorText.h"
#include "Sanitizers.h"
#include "ScriptedHttpServer.h"
#include "TestPki.h"
#include "TinyProxy.h"
#include "UsedUpDescriptors.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QLibraryInfo>
#include <QMetaEnum>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslKey>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

#include <cstring>
#include <functional>
#include <map>
#include <stdexcept>
#include <vector>
#include <memory>
#include <string>

namespace {

const char* const Agent = "Hrefscout/" HREFSCOUT_VERSION;

// ---------------------------------------------------------------------------------------
// The response head parser on its own.

struct THeadCase {
    const char* Name;
    const char* Head;
    int Status;
    const char* Reason;
    int32_t Length;
    const char* LastModified;
    const char* Location;
};

TEST(ParseHttpResponseHead, TableOfHeads) {
    const THeadCase cases[] = {
        {"http10", "HTTP/1.0 200 OK\r\n\r\n", 200, "OK", 0, "", ""},
        {"http11", "HTTP/1.1 404 Not Found\r\n\r\n", 404, "Not Found", 0, "", ""},
        {"reason keeps inner and extra blanks", "HTTP/1.0 500  Internal  Error \r\n\r\n", 500,
         " Internal  Error ", 0, "", ""},
        {"no reason", "HTTP/1.0 204\r\n\r\n", 204, "", 0, "", ""},
        {"other version is no status line", "HTTP/2 200 OK\r\n\r\n", 0, "", 0, "", ""},
        {"lower-case version", "http/1.0 200 OK\r\n\r\n", 0, "", 0, "", ""},
        {"two-digit code", "HTTP/1.0 20 OK\r\n\r\n", 0, "", 0, "", ""},
        {"not a response", "hello\r\n\r\n", 0, "", 0, "", ""},
        {"empty", "", 0, "", 0, "", ""},
        {"bare LF lines", "HTTP/1.0 200 OK\nContent-Length: 7\n\n", 200, "OK", 7, "", ""},
        {"cut short", "HTTP/1.0 301 Moved\r\nLocation: /x", 301, "Moved", 0, "", "/x"},
        {"length", "HTTP/1.0 200 OK\r\nContent-Length: 1234\r\n\r\n", 200, "OK", 1234, "", ""},
        {"length any case, blanks", "HTTP/1.0 200 OK\r\ncontent-LENGTH:  42 \r\n\r\n", 200, "OK",
         42, "", ""},
        {"length int32 max", "HTTP/1.0 200 OK\r\nContent-Length: 2147483647\r\n\r\n", 200, "OK",
         2147483647, "", ""},
        {"length just over", "HTTP/1.0 200 OK\r\nContent-Length: 2147483648\r\n\r\n", 200, "OK", 0,
         "", ""},
        {"length huge", "HTTP/1.0 200 OK\r\nContent-Length: 99999999999999999999999\r\n\r\n", 200,
         "OK", 0, "", ""},
        {"length negative", "HTTP/1.0 200 OK\r\nContent-Length: -5\r\n\r\n", 200, "OK", 0, "", ""},
        {"length with text", "HTTP/1.0 200 OK\r\nContent-Length: 12abc\r\n\r\n", 200, "OK", 0, "",
         ""},
        {"two different lengths are no size", "HTTP/1.0 200 OK\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n",
         200, "OK", 0, "", ""},
        {"different lengths, the last one valid",
         "HTTP/1.0 200 OK\r\nContent-Length: x\r\nContent-Length: 2\r\n\r\n", 200, "OK", 0, "", ""},
        {"three lengths, one different",
         "HTTP/1.0 200 OK\r\nContent-Length: 2\r\nContent-Length: 1\r\ncontent-length: 2\r\n\r\n", 200, "OK",
         0, "", ""},
        {"the same length twice", "HTTP/1.0 200 OK\r\nContent-Length: 7\r\nContent-Length:  7\r\n\r\n", 200,
         "OK", 7, "", ""},
        {"last-modified", "HTTP/1.0 200 OK\r\nLast-Modified: Mon, 15 Mar 1999 00:05:00 GMT\r\n\r\n",
         200, "OK", 0, "Mon, 15 Mar 1999 00:05:00 GMT", ""},
        {"last-modified one blank only", "HTTP/1.0 200 OK\r\nlast-modified:  x \r\n\r\n", 200, "OK",
         0, " x ", ""},
        {"last-modified without blank", "HTTP/1.0 200 OK\r\nLAST-MODIFIED:x\r\n\r\n", 200, "OK", 0,
         "x", ""},
        {"location any case", "HTTP/1.0 302 Found\r\nlocation:  /next \r\n\r\n", 302, "Found", 0,
         "", "/next"},
        {"after the head nothing counts",
         "HTTP/1.0 200 OK\r\n\r\nContent-Length: 5\r\nLocation: /x\r\n", 200, "OK", 0, "", ""},
        {"line without colon skipped", "HTTP/1.0 200 OK\r\nnonsense\r\nContent-Length: 3\r\n\r\n",
         200, "OK", 3, "", ""},
    };
    for (const THeadCase& c : cases) {
        SCOPED_TRACE(c.Name);
        THttpResponseHead h = ParseHttpResponseHead(c.Head);
        EXPECT_EQ(h.StatusCode, c.Status);
        EXPECT_EQ(h.ReasonPhrase, c.Reason);
        EXPECT_EQ(h.ContentLength, c.Length);
        EXPECT_EQ(h.LastModified, c.LastModified);
        EXPECT_EQ(h.Location, c.Location);
    }
}

TEST(ParseHttpResponseHead, ControlCharactersInTheReasonBecomeBlanks) {
    using namespace std::string_literals;
    const struct {
        const char* Name;
        std::string Head;
        std::string Reason;
    } cases[] = {
        {"NUL", "HTTP/1.0 404 Not\0Found\r\n\r\n"s, "Not Found"},
        {"bare CR", "HTTP/1.0 404 Not\rFound\r\n\r\n"s, "Not Found"},
        {"tab, escape, DEL", "HTTP/1.0 500 a\tb\x1b[31mc\x7f\r\n\r\n"s, "a b [31mc "},
        {"every C0 byte", "HTTP/1.0 500 "s + std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x0b\x0c"
                                                          "\x0e\x0f\x10\x11\x12\x13\x14\x15\x16"
                                                          "\x17\x18\x19\x1a\x1c\x1d\x1e\x1f") + "\r\n\r\n",
         std::string(27, ' ')},
        {"bytes above DEL stay", "HTTP/1.0 404 \x8c\xa9\x82\xc2\x82\xa9\x82\xe8\x82\xdc\x82\xb9\x82\xf1\r\n\r\n"s,
         "\x8c\xa9\x82\xc2\x82\xa9\x82\xe8\x82\xdc\x82\xb9\x82\xf1"},
        {"markup is no control character", "HTTP/1.0 404 <b>x</b> &\r\n\r\n"s, "<b>x</b> &"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        THttpResponseHead h = ParseHttpResponseHead(c.Head);
        EXPECT_EQ(h.StatusCode, c.Head[9] == '4' ? 404 : 500);
        EXPECT_EQ(h.ReasonPhrase, c.Reason);
    }
}

TEST(ParseHttpResponseHead, HeadersByName) {
    THttpResponseHead h = ParseHttpResponseHead(
        "HTTP/1.0 429 Too Many Requests\r\nRetry-After:  120 \r\nX-Empty:\r\nno colon\r\n"
        "retry-after: 5\r\nContent-Length: 3\r\n\r\nX-Body: 1\r\n");
    using THeaders = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(h.Headers, (THeaders{{"Retry-After", "120"}, {"X-Empty", ""}, {"retry-after", "5"},
                                   {"Content-Length", "3"}}));
    const std::string* retry = FindHttpHeader(h.Headers, "RETRY-AFTER");
    ASSERT_NE(retry, nullptr);
    EXPECT_EQ(*retry, "5") << "the last one counts";
    ASSERT_NE(FindHttpHeader(h.Headers, "x-empty"), nullptr);
    EXPECT_EQ(*FindHttpHeader(h.Headers, "x-empty"), "");
    EXPECT_EQ(FindHttpHeader(h.Headers, "X-Body"), nullptr) << "after the head nothing counts";
    EXPECT_EQ(FindHttpHeader(h.Headers, "Retry"), nullptr);
    EXPECT_EQ(FindHttpHeader(h.Headers, ""), nullptr);
}

TEST(FindHttpHeadEnd, FindsTheEmptyLine) {
    const std::size_t npos = std::string_view::npos;
    EXPECT_EQ(FindHttpHeadEnd("HTTP/1.0 200 OK\r\n\r\nbody"), 19u);
    EXPECT_EQ(FindHttpHeadEnd("HTTP/1.0 200 OK\n\nbody"), 17u);
    EXPECT_EQ(FindHttpHeadEnd("HTTP/1.0 200 OK\r\nA: b\r\n"), npos);
    EXPECT_EQ(FindHttpHeadEnd("HTTP/1.0 200 OK\r\n\r"), npos);
    EXPECT_EQ(FindHttpHeadEnd(""), npos);
    // Resumed three bytes before the end of the first piece, the end is still found.
    std::string data = "HTTP/1.0 200 OK\r\n\r\n";
    EXPECT_EQ(FindHttpHeadEnd(data, data.size() - 3 - 1), data.size());
}

// ---------------------------------------------------------------------------------------
// Running requests.

struct TOutcome {
    int Calls = 0;
    int Status = -1;
    std::string Reason;
    int32_t Length = -1;
    std::string LastModified;
};

// Starts the request and waits (bounded) for its completion; checks that it did not complete
// inside HeadAsync() and that it completes exactly once.
TOutcome RunRequest(THttpCli& cli, int boundMs = 10000, bool useRequestAsync = false) {
    TOutcome out;
    cli.OnRequestDone = [&out](THttpCli* sender) {
        ++out.Calls;
        out.Status = sender->StatusCode();
        out.Reason = sender->ReasonPhrase();
        out.Length = sender->ContentLength();
        out.LastModified = sender->LastModified();
    };
    if (useRequestAsync)
        cli.RequestAsync();
    else
        cli.HeadAsync();
    EXPECT_EQ(out.Calls, 0) << "completed inside the call that started it";
    EXPECT_TRUE(QTest::qWaitFor([&] { return out.Calls > 0; }, boundMs)) << "no completion";
    EXPECT_TRUE(QueueDrained());  // a second completion would have come by now
    EXPECT_EQ(out.Calls, 1);
    cli.OnRequestDone = nullptr;
    return out;
}

// A port on 127.0.0.1 where nothing listens (it was free a moment ago).
quint16 ClosedPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    quint16 port = probe.serverPort();
    probe.close();
    return port;
}

// Every test runs with a resolver that knows a few names and nothing else, so no test can
// send a name to a DNS server.
class HttpCliTest : public ::testing::Test {
protected:
    void SetUp() override {
        THttpCli::Resolver = [this](const std::string& host) {
            ++ResolverCalls[host];
            auto it = Names.find(host);
            return it == Names.end() ? QList<QHostAddress>{} : QList<QHostAddress>{it->second};
        };
    }
    void TearDown() override { THttpCli::Resolver = nullptr; }

    std::unique_ptr<THttpCli> Client(const std::string& url) {
        auto cli = std::make_unique<THttpCli>();
        cli->URL = url;
        cli->Agent = Agent;
        return cli;
    }

    std::map<std::string, QHostAddress> Names{{"www.example.test", QHostAddress::LocalHost},
                                              {"secure.test", QHostAddress::LocalHost},
                                              {"other.test", QHostAddress::LocalHost}};
    std::map<std::string, int> ResolverCalls;
    ScriptedHttpServer Server;
};

TEST_F(HttpCliTest, DirectRequestOnTheWireIsExactlyHeadWithAgentAndHost) {
    Server.Route("/path", "HTTP/1.0 200 OK\r\nContent-Length: 5\r\n"
                          "Last-Modified: Mon, 15 Mar 1999 00:05:00 GMT\r\n\r\n");
    auto cli = Client(Server.Url("/path"));
    cli->NoCache = true;  // without a proxy no Pragma goes out
    cli->ProxyUsername = "user";  // nor credentials
    cli->ProxyPassword = "pass";
    TOutcome r = RunRequest(*cli);
    ASSERT_EQ(Server.Requests().size(), 1u);
    EXPECT_EQ(Server.Requests()[0], "HEAD /path HTTP/1.0\r\n"
                                    "User-Agent: Hrefscout/" HREFSCOUT_VERSION "\r\n"
                                    "Host: " + Server.HostPort() + "\r\n\r\n");
    EXPECT_EQ(r.Status, 200);
    EXPECT_EQ(r.Reason, "OK");
    EXPECT_EQ(r.Length, 5);
    EXPECT_EQ(r.LastModified, "Mon, 15 Mar 1999 00:05:00 GMT");
    EXPECT_TRUE(ResolverCalls.empty()) << "a literal address needs no resolution";
}

TEST_F(HttpCliTest, RequestTargetAndHostHeaderFromTheUrl) {
    struct {
        std::string Url, RequestLine, Host;
    } cases[] = {
        {"http://www.example.test:" + std::to_string(Server.Port()), "HEAD / HTTP/1.0",
         "www.example.test:" + std::to_string(Server.Port())},
        {"HTTP://www.example.test:" + std::to_string(Server.Port()) + "/a/b.html#top",
         "HEAD /a/b.html HTTP/1.0", "www.example.test:" + std::to_string(Server.Port())},
        {"http://user:pw@www.example.test:" + std::to_string(Server.Port()) + "/cgi?x=1",
         "HEAD /cgi?x=1 HTTP/1.0", "www.example.test:" + std::to_string(Server.Port())},
        // Bytes that cannot stand in a request line go percent-encoded.
        {Server.Url("/a b\r\nX: y/\x93\xfa"), "HEAD /a%20b%0D%0AX:%20y/%93%FA HTTP/1.0",
         Server.HostPort()},
        {Server.Url(std::string("/nul\0byte", 9)), "HEAD /nul%00byte HTTP/1.0", Server.HostPort()},
        // A backslash is a slash, as browsers read http URLs: the host a browser opens is asked.
        {"http://www.example.test:" + std::to_string(Server.Port()) + "\\@other.test/x", "HEAD /@other.test/x HTTP/1.0",
         "www.example.test:" + std::to_string(Server.Port())},
        {"http://www.example.test:" + std::to_string(Server.Port()) + "\\a\\b?q=\\x", "HEAD /a/b?q=\\x HTTP/1.0",
         "www.example.test:" + std::to_string(Server.Port())},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.Url);
        Server.ClearRequests();
        auto cli = Client(c.Url);
        TOutcome r = RunRequest(*cli);
        EXPECT_EQ(r.Status, 404);  // the server's default answer
        EXPECT_EQ(r.Reason, "Not Found");
        ASSERT_EQ(Server.Requests().size(), 1u);
        EXPECT_EQ(Server.Requests()[0], c.RequestLine + "\r\nUser-Agent: Hrefscout/" HREFSCOUT_VERSION "\r\nHost: " +
                                            c.Host + "\r\n\r\n");
    }
}

// An international host name goes out in its ASCII form, in the Host header and in a proxy's
// request line, whether the link came as UTF-8 or as Shift_JIS bytes.
TEST_F(HttpCliTest, InternationalHostsGoOutInTheirAsciiForm) {
    Names["xn--r8jz45g.test"] = QHostAddress::LocalHost;
    ScriptedHttpServer proxy;
    const std::string port = std::to_string(Server.Port());
    const struct {
        const char* Name;
        std::string Url;
        bool ViaProxy;
        std::string Request;
    } cases[] = {
        {"UTF-8", "http://\xe4\xbe\x8b\xe3\x81\x88.test:" + port + "/a", false,
         "HEAD /a HTTP/1.0\r\nUser-Agent: Hrefscout/1.35\r\nHost: xn--r8jz45g.test:" + port + "\r\n\r\n"},
        {"Shift_JIS", "http://\x97\xe1\x82\xa6.test:" + port + "/a", false,
         "HEAD /a HTTP/1.0\r\nUser-Agent: Hrefscout/1.35\r\nHost: xn--r8jz45g.test:" + port + "\r\n\r\n"},
        {"UTF-8 through the proxy", "http://\xe4\xbe\x8b\xe3\x81\x88.test/a", true,
         "HEAD http://xn--r8jz45g.test/a HTTP/1.0\r\nUser-Agent: Hrefscout/1.35\r\nHost: xn--r8jz45g.test\r\n\r\n"},
        {"Shift_JIS through the proxy", "http://\x97\xe1\x82\xa6.test/a", true,
         "HEAD http://xn--r8jz45g.test/a HTTP/1.0\r\nUser-Agent: Hrefscout/1.35\r\nHost: xn--r8jz45g.test\r\n\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Server.ClearRequests();
        proxy.ClearRequests();
        ResolverCalls.clear();
        auto cli = Client(c.Url);
        if (c.ViaProxy) {
            cli->Proxy = "127.0.0.1";
            cli->ProxyPort = std::to_string(proxy.Port());
        }
        RunRequest(*cli);
        const std::vector<std::string> requests = c.ViaProxy ? proxy.Requests() : Server.Requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0], c.Request);
        if (!c.ViaProxy) {
            EXPECT_EQ(ResolverCalls, (std::map<std::string, int>{{"xn--r8jz45g.test", 1}}));
        }
    }
}

TEST_F(HttpCliTest, ResultsOfResponses) {
    struct {
        const char* Response;
        int Status;
        const char* Reason;
        int32_t Length;
        const char* LastModified;
    } cases[] = {
        {"HTTP/1.1 404 Not Found\r\n\r\n", 404, "Not Found", 0, ""},
        {"HTTP/1.0 503 Service Unavailable\r\nContent-Length: 10\r\n\r\n", 503,
         "Service Unavailable", 10, ""},
        {"HTTP/1.0 302 Found\r\n\r\n", 302, "Found", 0, ""},  // no Location: stands
        {"HTTP/1.0 200 OK\r\nContent-Length: 4294967296\r\n\r\n", 200, "OK", 0, ""},
        {"HTTP/1.0 200 OK\r\ncontent-length: 1234\r\nlast-modified: Thu, 01 Jan 2004 00:00:00 GMT\r\n\r\n",
         200, "OK", 1234, "Thu, 01 Jan 2004 00:00:00 GMT"},
        {"not http at all\r\n\r\n", 0, "", 0, ""},
        {"", 0, "", 0, ""},  // closed without a word
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.Response);
        Server.Route("/r", c.Response);
        auto cli = Client(Server.Url("/r"));
        TOutcome r = RunRequest(*cli);
        EXPECT_EQ(r.Status, c.Status);
        EXPECT_EQ(r.Reason, c.Reason);
        EXPECT_EQ(r.Length, c.Length);
        EXPECT_EQ(r.LastModified, c.LastModified);
    }
}

TEST_F(HttpCliTest, ServerClosingAtOnceGivesStatusZero) {
    Server.RouteClose("/drop");
    auto cli = Client(Server.Url("/drop"));
    TOutcome r = RunRequest(*cli);
    EXPECT_EQ(r.Status, 0);
    EXPECT_EQ(r.Reason, "");
}

// A head that ends before its empty line is no answer, however much of it arrived and
// whether the peer closes or resets: a red failure, never the status it began with.
TEST_F(HttpCliTest, HeadCutOffBeforeItsEmptyLineIsAFailedRequest) {
    const struct {
        const char* Name;
        bool Reset;
        const char* Bytes;
    } cases[] = {
        {"closed inside a header name", false, "HTTP/1.0 200 OK\r\nContent-Le"},
        {"closed after the status line", false, "HTTP/1.0 200 OK\r\n"},
        {"closed after a whole header", false, "HTTP/1.0 200 OK\r\nContent-Length: 9\r\n"},
        {"closed inside the status line", false, "HTTP/1.0 200 O"},
        {"closed after a redirect without its end", false, "HTTP/1.0 302 Found\r\nLocation: /x\r\n"},
        {"closed after text that is no status line", false, "garbage"},
        {"closed after half the empty line", false, "HTTP/1.0 200 OK\r\n\r"},
        {"reset inside a header name", true, "HTTP/1.0 200 OK\r\nContent-Le"},
        {"reset after the status line", true, "HTTP/1.0 200 OK\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.Reset)
            Server.RouteReset("/cut", c.Bytes);
        else
            Server.Route("/cut", c.Bytes);
        Server.Route("/x", "HTTP/1.0 200 OK\r\n\r\n");
        Server.ClearRequests();
        auto cli = Client(Server.Url("/cut"));
        TOutcome r = RunRequest(*cli);
        EXPECT_EQ(r.Status, 404);
        EXPECT_EQ(r.Reason, "Connection closed before the response head ended");
        EXPECT_EQ(r.Length, 0);
        EXPECT_EQ(Server.RequestCount(), 1u) << "a cut-off Location is not followed";
    }
    {
        SCOPED_TRACE("cut off after a redirect");
        Server.Route("/moved", "HTTP/1.0 301 Moved\r\nLocation: /cut\r\n\r\n");
        Server.Route("/cut", "HTTP/1.0 200 OK\r\nContent-Length: 4\r\n");
        auto cli = Client(Server.Url("/moved"));
        TOutcome r = RunRequest(*cli);
        EXPECT_EQ(r.Status, 404);
        EXPECT_EQ(r.Reason, "Connection closed before the response head ended");
    }
    {
        SCOPED_TRACE("proxy cuts off its answer to CONNECT");
        ScriptedHttpServer proxy;
        proxy.SetDefault("HTTP/1.0 200 Connection established\r\n");
        auto cli = Client("https://secure.test:8443/");
        cli->Proxy = "127.0.0.1";
        cli->ProxyPort = std::to_string(proxy.Port());
        TOutcome r = RunRequest(*cli);
        EXPECT_EQ(r.Status, 404);
        EXPECT_EQ(r.Reason, "Connection closed before the response head ended");
    }
}

// A server that keeps every silence short but never finishes still ends at the overall bound,
// counted from the start of the request across redirects.
TEST_F(HttpCliTest, OverallBoundEndsASlowDripAndASlowChain) {
    EXPECT_EQ(THttpCli().OverallTimeoutMs, 120000);
    {
        SCOPED_TRACE("one byte at a time");
        std::string endless = "HTTP/1.0 200 OK\r\n" + std::string(100000, 'X');
        Server.RouteDrip("/drip", endless, 20);
        auto cli = Client(Server.Url("/drip"));
        cli->InactivityTimeoutMs = 2000;
        cli->OverallTimeoutMs = 400;
        TOutcome r = RunRequest(*cli);
        EXPECT_EQ(r.Status, 404);
        EXPECT_EQ(r.Reason, "Connection timed out (Error #110)");
    }
    {
        SCOPED_TRACE("each redirect quick enough, the chain too slow");
        for (int i = 0; i < 10; ++i)
            Server.Route("/hop" + std::to_string(i),
                         "HTTP/1.0 302 Found\r\nLocation: /hop" + std::to_string(i + 1) + "\r\n\r\n", 150);
        Server.Route("/hop10", "HTTP/1.0 200 OK\r\n\r\n");
        Server.ClearRequests();
        auto cli = Client(Server.Url("/hop0"));
        cli->InactivityTimeoutMs = 2000;
        cli->OverallTimeoutMs = 400;
        TOutcome r = RunRequest(*cli);
        EXPECT_EQ(r.Status, 404);
        EXPECT_EQ(r.Reason, "Connection timed out (Error #110)");
        EXPECT_LT(Server.RequestCount(), 11u);
    }
    {
        SCOPED_TRACE("a quick answer is not touched by the bound");
        Server.Route("/quick", "HTTP/1.0 200 OK\r\n\r\n");
        auto cli = Client(Server.Url("/quick"));
        cli->OverallTimeoutMs = 5000;
        TOutcome r = RunRequest(*cli);
        EXPECT_EQ(r.Status, 200);
        EXPECT_TRUE(QueueDrained());
    }
}

TEST_F(HttpCliTest, HeadersOfTheLastResponseByName) {
    Server.Route("/first", "HTTP/1.0 302 Found\r\nLocation: /last\r\nRetry-After: 1\r\nX-First: y\r\n\r\n");
    Server.Route("/last", "HTTP/1.0 429 Too Many Requests\r\nretry-after:  30 \r\n\r\n");
    auto cli = Client(Server.Url("/first"));
    TOutcome r = RunRequest(*cli);
    EXPECT_EQ(r.Status, 429);
    EXPECT_EQ(cli->Header("Retry-After"), "30");
    EXPECT_EQ(cli->Header("RETRY-AFTER"), "30");
    EXPECT_EQ(cli->Header("X-First"), "") << "headers of a redirect are not the answer's";
    EXPECT_EQ(cli->Header("Location"), "");
    // A failure has no headers, even after a response that had them.
    Server.RouteNever("/hang");
    Server.Route("/first", "HTTP/1.0 302 Found\r\nLocation: /hang\r\nRetry-After: 1\r\n\r\n");
    cli->InactivityTimeoutMs = 200;
    TOutcome failed = RunRequest(*cli);
    EXPECT_EQ(failed.Status, 404);
    EXPECT_EQ(cli->Header("Retry-After"), "");
}

TEST_F(HttpCliTest, ControlCharactersOfAReasonPhraseArriveAsBlanks) {
    using namespace std::string_literals;
    Server.Route("/r", "HTTP/1.0 404 Not\0Found\x1b[2J\rX\x7f\r\n\r\n"s);
    auto cli = Client(Server.Url("/r"));
    TOutcome r = RunRequest(*cli);
    EXPECT_EQ(r.Status, 404);
    EXPECT_EQ(r.Reason, "Not Found [2J X ");
}

// The method: HEAD unless GET is asked for; the same headers either way, on every hop and
// through the proxy. CONNECT stays CONNECT.
TEST_F(HttpCliTest, MethodOnTheWire) {
    EXPECT_EQ(THttpCli().Method, THttpCli::TMethod::Head);
    Server.Route("/a", "HTTP/1.0 301 Moved\r\nLocation: /b\r\n\r\n");
    Server.Route("/b", "HTTP/1.0 200 OK\r\nContent-Length: 12\r\n\r\n");
    ScriptedHttpServer proxy;
    proxy.Route("/a", "HTTP/1.0 301 Moved\r\nLocation: /b\r\n\r\n");
    proxy.Route("/b", "HTTP/1.0 200 OK\r\nContent-Length: 12\r\n\r\n");
    using M = THttpCli::TMethod;
    const struct {
        const char* Name;
        M Method;
        bool ViaProxy;
        const char* Word;
    } cases[] = {
        {"HEAD direct", M::Head, false, "HEAD"},
        {"GET direct", M::Get, false, "GET"},
        {"HEAD through the proxy", M::Head, true, "HEAD"},
        {"GET through the proxy", M::Get, true, "GET"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Server.ClearRequests();
        proxy.ClearRequests();
        auto cli = Client(c.ViaProxy ? "http://www.example.test/a" : Server.Url("/a"));
        if (c.ViaProxy) {
            cli->Proxy = "127.0.0.1";
            cli->ProxyPort = std::to_string(proxy.Port());
            cli->NoCache = true;
            cli->ProxyUsername = "user";
            cli->ProxyPassword = "pass";
        }
        cli->Method = c.Method;
        TOutcome r = RunRequest(*cli, 10000, /*useRequestAsync=*/true);
        EXPECT_EQ(r.Status, 200);
        EXPECT_EQ(r.Length, 12);
        const std::string word = c.Word;
        if (c.ViaProxy) {
            const std::string headers = " HTTP/1.0\r\nUser-Agent: Hrefscout/" HREFSCOUT_VERSION "\r\nHost: www.example.test\r\n"
                                        "Pragma: no-cache\r\nProxy-Authorization: Basic dXNlcjpwYXNz\r\n\r\n";
            EXPECT_EQ(proxy.Requests(),
                      (std::vector<std::string>{word + " http://www.example.test/a" + headers,
                                                word + " http://www.example.test/b" + headers}));
        } else {
            const std::string headers = " HTTP/1.0\r\nUser-Agent: Hrefscout/" HREFSCOUT_VERSION "\r\nHost: " + Server.HostPort() + "\r\n\r\n";
            EXPECT_EQ(Server.Requests(), (std::vector<std::string>{word + " /a" + headers, word + " /b" + headers}));
        }
    }
    {
        SCOPED_TRACE("HeadAsync sends HEAD whatever Method held");
        Server.ClearRequests();
        auto cli = Client(Server.Url("/b"));
        cli->Method = M::Get;
        EXPECT_EQ(RunRequest(*cli).Status, 200);
        ASSERT_EQ(Server.Requests().size(), 1u);
        EXPECT_EQ(Server.Requests()[0].substr(0, 5), "HEAD ");
        EXPECT_EQ(cli->Method, M::Head);
    }
}

// A GET reads the head and closes: a body that never ends does not hold it.
TEST_F(HttpCliTest, GetClosesOnceTheHeadIsComplete) {
    Server.RouteEndless("/big", "HTTP/1.0 200 OK\r\nContent-Length: 2000000000\r\n"
                                "Last-Modified: Mon, 15 Mar 1999 00:05:00 GMT\r\n\r\n");
    auto cli = Client(Server.Url("/big"));
    cli->Method = THttpCli::TMethod::Get;
    TOutcome r = RunRequest(*cli, 10000, /*useRequestAsync=*/true);
    EXPECT_EQ(r.Status, 200);
    EXPECT_EQ(r.Reason, "OK");
    EXPECT_EQ(r.Length, 2000000000);
    EXPECT_EQ(r.LastModified, "Mon, 15 Mar 1999 00:05:00 GMT");
    EXPECT_GT(Server.EndlessBytesSent(), 0u) << "the body was on its way";
    EXPECT_TRUE(QTest::qWaitFor([&] { return Server.OpenConnections() == 0; }, 5000))
        << "the client closed the connection";
    ASSERT_EQ(Server.Requests().size(), 1u);
    EXPECT_EQ(Server.Requests()[0].substr(0, 9), "GET /big ");
}

TEST_F(HttpCliTest, RedirectsAreFollowed) {
    const std::string origin = Server.Url("");
    Server.Route("/dir/a", "HTTP/1.0 302 Found\r\nLocation: b?q=1\r\n\r\n");          // relative
    Server.Route("/dir/b?q=1", "HTTP/1.0 301 Moved\r\nlocation: ../c\r\n\r\n");       // lower case
    Server.Route("/c", "HTTP/1.0 302 Found\r\nLOCATION: " + origin + "/d\r\n\r\n");   // absolute
    Server.Route("/d", "HTTP/1.0 303 See Other\r\nLocation: //" + Server.HostPort() + "/e\r\n\r\n");
    Server.Route("/e", "HTTP/1.0 307 Temp\r\nLocation: /f\r\n\r\n");
    Server.Route("/f", "HTTP/1.0 200 OK\r\nContent-Length: 77\r\n\r\n");
    auto cli = Client(Server.Url("/dir/a"));
    TOutcome r = RunRequest(*cli);
    EXPECT_EQ(r.Status, 200);
    EXPECT_EQ(r.Reason, "OK");
    EXPECT_EQ(r.Length, 77);
    std::vector<std::string> lines;
    for (const std::string& req : Server.Requests()) lines.push_back(req.substr(0, req.find("\r\n")));
    EXPECT_EQ(lines, (std::vector<std::string>{"HEAD /dir/a HTTP/1.0", "HEAD /dir/b?q=1 HTTP/1.0",
                                               "HEAD /c HTTP/1.0", "HEAD /d HTTP/1.0",
                                               "HEAD /e HTTP/1.0", "HEAD /f HTTP/1.0"}));
}

// Whether a link moved for good: every redirect on its way was a 301 or a 308.
TEST_F(HttpCliTest, ARedirectChainIsPermanentOnlyWhenEveryStepIs) {
    Server.Route("/p1", "HTTP/1.0 301 Moved\r\nLocation: /p2\r\n\r\n");
    Server.Route("/p2", "HTTP/1.0 308 Permanent\r\nLocation: /end\r\n\r\n");
    Server.Route("/t1", "HTTP/1.0 301 Moved\r\nLocation: /t2\r\n\r\n");
    Server.Route("/t2", "HTTP/1.0 302 Found\r\nLocation: /end\r\n\r\n");
    Server.Route("/end", "HTTP/1.0 200 OK\r\n\r\n");
    const struct {
        const char* path;
        bool permanent;
    } cases[] = {{"/p1", true}, {"/t1", false}, {"/t2", false}, {"/end", false}};
    for (const auto& c : cases) {
        auto cli = Client(Server.Url(c.path));
        EXPECT_EQ(RunRequest(*cli).Status, 200) << c.path;
        EXPECT_EQ(cli->PermanentRedirects(), c.permanent) << c.path;
    }
}

// What a Location names goes on the wire byte for byte as it came, but for what cannot stand in a
// request line (percent-encoded) and the fragment (never sent).
TEST_F(HttpCliTest, RedirectsKeepTheBytesOfTheirLocation) {
    Server.SetDefault("HTTP/1.0 200 OK\r\n\r\n");
    Server.Route("/dir/from?only", "HTTP/1.0 200 OK\r\n\r\n");
    const struct {
        std::string location;
        std::string requestLine;
    } cases[] = {
        {"/p?q={a}|'b'&c=\"d\"<e>", "HEAD /p?q={a}|'b'&c=\"d\"<e> HTTP/1.0"},
        {"/a b/caf\xC3\xA9", "HEAD /a%20b/caf%C3%A9 HTTP/1.0"},
        {"/%7e%2F/%zz", "HEAD /%7e%2F/%zz HTTP/1.0"},
        {"x/../y;p=1?q#frag", "HEAD /dir/y;p=1?q HTTP/1.0"},
        {"\\back\\slash", "HEAD /back/slash HTTP/1.0"},
        {"?only", "HEAD /dir/from?only HTTP/1.0"},
        {Server.Url("/ABS/./x/..?Q"), "HEAD /ABS/?Q HTTP/1.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.location);
        Server.ClearRequests();
        Server.Route("/dir/from", "HTTP/1.0 302 Found\r\nLocation: " + c.location + "\r\n\r\n");
        auto cli = Client(Server.Url("/dir/from"));
        EXPECT_EQ(RunRequest(*cli).Status, 200);
        ASSERT_EQ(Server.Requests().size(), 2u);
        EXPECT_EQ(Server.Requests()[1].substr(0, Server.Requests()[1].find("\r\n")), c.requestLine);
    }
}

TEST_F(HttpCliTest, RedirectToAnotherHostSendsItsHostHeader) {
    Server.Route("/a", "HTTP/1.0 302 Found\r\nLocation: http://www.example.test:" +
                           std::to_string(Server.Port()) + "/b\r\n\r\n");
    Server.Route("/b", "HTTP/1.0 200 OK\r\n\r\n");
    auto cli = Client(Server.Url("/a"));
    EXPECT_EQ(RunRequest(*cli).Status, 200);
    ASSERT_EQ(Server.Requests().size(), 2u);
    EXPECT_EQ(Server.Requests()[1], "HEAD /b HTTP/1.0\r\nUser-Agent: Hrefscout/" HREFSCOUT_VERSION "\r\nHost: "
                                    "www.example.test:" + std::to_string(Server.Port()) + "\r\n\r\n");
}

TEST_F(HttpCliTest, RedirectLoopEndsAtTheBoundWithTheLastResponse) {
    Server.Route("/loop", "HTTP/1.0 302 Found\r\nLocation: /loop\r\nContent-Length: 3\r\n\r\n");
    for (int bound : {10, 2, 0}) {
        SCOPED_TRACE(bound);
        Server.ClearRequests();
        auto cli = Client(Server.Url("/loop"));
        cli->MaxRedirects = bound;
        TOutcome r = RunRequest(*cli);
        EXPECT_EQ(r.Status, 302);
        EXPECT_EQ(r.Reason, "Found");
        EXPECT_EQ(r.Length, 3);
        EXPECT_EQ(Server.RequestCount(), std::size_t(bound + 1));
    }
    EXPECT_EQ(THttpCli().MaxRedirects, 10);
}

TEST_F(HttpCliTest, RedirectThatCannotBeFollowedLeavesItsResponse) {
    Server.Route("/ftp", "HTTP/1.0 301 Moved Permanently\r\nLocation: ftp://www.example.test/\r\n\r\n");
    auto cli = Client(Server.Url("/ftp"));
    TOutcome r = RunRequest(*cli);
    EXPECT_EQ(r.Status, 301);
    EXPECT_EQ(r.Reason, "Moved Permanently");
    EXPECT_EQ(Server.RequestCount(), 1u);
}

TEST_F(HttpCliTest, RedirectToAFailingPeerEndsAsThatFailure) {
    Server.Route("/gone", "HTTP/1.0 302 Found\r\nLocation: http://nowhere.test/\r\nContent-Length: 8\r\n\r\n");
    auto cli = Client(Server.Url("/gone"));
    TOutcome r = RunRequest(*cli);
    EXPECT_EQ(r.Status, 404);
    EXPECT_EQ(r.Reason, "can't resolve hostname to IP address");
    EXPECT_EQ(r.Length, 0);
}

TEST_F(HttpCliTest, ConnectionFailures) {
    {
        SCOPED_TRACE("refused");
        auto cli = Client("http://127.0.0.1:" + std::to_string(ClosedPort()) + "/x");
        TOutcome r = RunRequest(*cli);
        EXPECT_EQ(r.Status, 404);
        EXPECT_EQ(r.Reason, "Connection refused (Error #111)");
    }
    {
        SCOPED_TRACE("unresolvable");
        auto cli = Client("http://nowhere.test/x");
        TOutcome r = RunRequest(*cli);
        EXPECT_EQ(r.Status, 404);
        EXPECT_EQ(r.Reason, "can't resolve hostname to IP address");
        EXPECT_EQ(ResolverCalls["nowhere.test"], 1);
    }
}

TEST_F(HttpCliTest, RequestRefusedBeforeAnyNetworkActivityStillCompletesOnceLater) {
    struct {
        std::string Url;
        const char* Reason;
    } cases[] = {
        {"http:///path", "DNS lookup: invalid host name."},
        {"http://", "DNS lookup: invalid host name."},
        {"http://:80/", "DNS lookup: invalid host name."},
        {"http://bad host/", "DNS lookup: invalid host name."},
        {"http://[::1/", "DNS lookup: invalid host name."},
        {"", "Unsupported URL: only http:// and https:// can be requested"},
        {"ftp://www.example.test/", "Unsupported URL: only http:// and https:// can be requested"},
        {"www.example.test/", "Unsupported URL: only http:// and https:// can be requested"},
        {"http://www.example.test:99999/", "Invalid port number"},
        {"http://www.example.test:x/", "Invalid port number"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.Url);
        auto cli = Client(c.Url);
        TOutcome r = RunRequest(*cli);  // checks: not inside HeadAsync, exactly once
        EXPECT_EQ(r.Status, 404);
        EXPECT_EQ(r.Reason, c.Reason);
    }
    EXPECT_TRUE(ResolverCalls.empty());
    EXPECT_EQ(Server.RequestCount(), 0u);
}

TEST_F(HttpCliTest, AbortCompletesOnceLaterWithItsText) {
    Server.RouteNever("/hang");
    for (bool waitForServer : {true, false}) {
        SCOPED_TRACE(waitForServer);
        auto cli = Client(Server.Url("/hang"));
        int calls = 0;
        cli->OnRequestDone = [&](THttpCli*) { ++calls; };
        std::size_t before = Server.RequestCount();
        cli->HeadAsync();
        if (waitForServer) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return Server.RequestCount() > before; }, 5000));
        }
        cli->Abort();
        EXPECT_EQ(calls, 0) << "completed inside Abort()";
        cli->Abort();  // a second abort changes nothing
        ASSERT_TRUE(QTest::qWaitFor([&] { return calls > 0; }, 5000));
        EXPECT_TRUE(QueueDrained());
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(cli->StatusCode(), 404);
        EXPECT_EQ(cli->ReasonPhrase(), "Connection aborted on request");
        cli->Abort();  // after completion: nothing
        EXPECT_TRUE(QueueDrained());
        EXPECT_EQ(calls, 1);
    }
}

TEST_F(HttpCliTest, AbortAfterTheAnswerArrivedDoesNotCompleteTwice) {
    Server.Route("/a", "HTTP/1.0 200 OK\r\n\r\n");
    auto cli = Client(Server.Url("/a"));
    int calls = 0;
    cli->OnRequestDone = [&](THttpCli*) { ++calls; };
    cli->HeadAsync();
    // Wait until the request has ended but its completion is still in the queue is not
    // observable; abort at every stage instead: here right after the server answered.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Server.RequestCount() == 1; }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return calls == 1; }, 5000));
    cli->Abort();
    EXPECT_TRUE(QueueDrained());
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(cli->StatusCode(), 200);
}

TEST_F(HttpCliTest, ServerThatNeverAnswersTimesOut) {
    Server.RouteNever("/hang");
    auto cli = Client(Server.Url("/hang"));
    cli->InactivityTimeoutMs = 300;
    TOutcome r = RunRequest(*cli);
    EXPECT_EQ(r.Status, 404);
    EXPECT_EQ(r.Reason, "Connection timed out (Error #110)");
    EXPECT_EQ(THttpCli().InactivityTimeoutMs, 30000);
}

TEST_F(HttpCliTest, ResponseHeadSizeIsBounded) {
    std::string line = "X-Filler: " + std::string(1000, 'x') + "\r\n";
    std::string under = "HTTP/1.0 200 OK\r\nContent-Length: 6\r\n", over = under;
    while (under.size() + line.size() + 2 < 60 * 1024) under += line;
    under += "\r\n";
    while (over.size() <= THttpCli::MaxHeadBytes + 4096) over += line;  // never ends
    Server.Route("/under", under);
    Server.Route("/over", over);
    {
        auto cli = Client(Server.Url("/under"));
        TOutcome r = RunRequest(*cli);
        EXPECT_EQ(r.Status, 200);
        EXPECT_EQ(r.Length, 6);
    }
    {
        auto cli = Client(Server.Url("/over"));
        TOutcome r = RunRequest(*cli);
        EXPECT_EQ(r.Status, 404);
        EXPECT_EQ(r.Reason, "Response head larger than 64 KiB") << "no timeout: it says what happened";
        EXPECT_EQ(cli->Failure(), TFailureKind::HeadTooLarge);
    }
    {
        SCOPED_TRACE("interim answers count towards the bound");
        std::string interim = "HTTP/1.1 103 Early Hints\r\n" + line + "\r\n";
        std::string many;
        while (many.size() <= THttpCli::MaxHeadBytes) many += interim;
        Server.Route("/interim", many + "HTTP/1.0 200 OK\r\n\r\n");
        auto cli = Client(Server.Url("/interim"));
        TOutcome r = RunRequest(*cli);
        EXPECT_EQ(r.Status, 404);
        EXPECT_EQ(cli->Failure(), TFailureKind::HeadTooLarge);
    }
}

TEST_F(HttpCliTest, DeletingAClientInFlightIsSafeAndNeverCompletes) {
    Server.RouteNever("/hang");
    Server.Route("/fast", "HTTP/1.0 200 OK\r\n\r\n");
    int calls = 0;
    auto start = [&](const std::string& path) {
        auto* cli = new THttpCli();
        cli->URL = Server.Url(path);
        cli->Agent = Agent;
        cli->OnRequestDone = [&](THttpCli*) { ++calls; };
        cli->HeadAsync();
        return cli;
    };
    // Connected and waiting for the answer.
    THttpCli* waiting = start("/hang");
    ASSERT_TRUE(QTest::qWaitFor([&] { return Server.RequestCount() == 1; }, 5000));
    delete waiting;
    // Just started (connecting).
    delete start("/fast");
    // Ended, with its completion in the queue.
    THttpCli* queued = start("/hang");
    queued->Abort();
    delete queued;
    // Refused at once, completion queued.
    THttpCli* refused = start("http:///");
    delete refused;
    // Owned by a parent that goes first, as the form's clients are.
    {
        QObject owner;
        auto* owned = new THttpCli(&owner);
        owned->URL = Server.Url("/hang");
        owned->OnRequestDone = [&](THttpCli*) { ++calls; };
        owned->HeadAsync();
    }
    EXPECT_TRUE(QueueDrained());
    EXPECT_EQ(calls, 0);
}

TEST_F(HttpCliTest, HandlerMayDeleteItsClient) {
    Server.Route("/a", "HTTP/1.0 200 OK\r\n\r\n");
    int status = 0;
    auto* cli = new THttpCli();
    cli->URL = Server.Url("/a");
    cli->OnRequestDone = [&status](THttpCli* sender) {
        status = sender->StatusCode();
        delete sender;
    };
    cli->HeadAsync();
    ASSERT_TRUE(QTest::qWaitFor([&] { return status != 0; }, 5000));
    EXPECT_EQ(status, 200);
}

TEST_F(HttpCliTest, ManyClientsAtOnce) {
    Server.SetDefault("HTTP/1.0 200 OK\r\nContent-Length: 1\r\n\r\n", 100);
    const int count = 40;
    int done = 0, ok = 0;
    std::vector<std::unique_ptr<THttpCli>> clients;
    for (int i = 0; i < count; ++i) {
        auto cli = Client(Server.Url("/n" + std::to_string(i)));
        cli->Tag = i;
        cli->OnRequestDone = [&](THttpCli* sender) {
            ++done;
            if (sender->StatusCode() == 200) ++ok;
        };
        cli->HeadAsync();
        clients.push_back(std::move(cli));
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return done == count; }, 10000));
    EXPECT_EQ(ok, count);
    EXPECT_GT(Server.MaxOpenConnections(), 1);
    EXPECT_LE(Server.MaxOpenConnections(), count);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Server.OpenConnections() == 0; }, 5000));
}

// A bare server for what the scripted one cannot do: listen on any address, speak before the
// request, read a request head of any size. It answers once the head has come (or at once
// with Eager) and closes.
class BareServer : public QObject {
public:
    BareServer(const QHostAddress& address, std::string answer, bool eager = false)
        : FAnswer(std::move(answer)), FEager(eager) {
        if (!FServer.listen(address, 0)) throw std::runtime_error("cannot listen");
        connect(&FServer, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = FServer.nextPendingConnection()) {
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                if (FEager) Answer(socket);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
                    FRequest += socket->readAll().toStdString();
                    if (!FEager && FRequest.find("\r\n\r\n") != std::string::npos) Answer(socket);
                });
            }
        });
    }
    quint16 Port() const { return FServer.serverPort(); }
    const std::string& Request() const { return FRequest; }

private:
    void Answer(QTcpSocket* socket) {
        socket->write(FAnswer.data(), qint64(FAnswer.size()));
        socket->disconnectFromHost();
    }
    QTcpServer FServer;
    std::string FAnswer;
    bool FEager;
    std::string FRequest;
};

TEST_F(HttpCliTest, ConnectionsOfEveryKindOfPeer) {
    {
        SCOPED_TRACE("IPv6 literal");
        BareServer v6(QHostAddress::LocalHostIPv6, "HTTP/1.0 200 OK\r\nContent-Length: 6\r\n\r\n");
        auto cli = Client("http://[::1]:" + std::to_string(v6.Port()) + "/six");
        TOutcome r = RunRequest(*cli);
        EXPECT_EQ(r.Status, 200);
        EXPECT_EQ(r.Length, 6);
        EXPECT_EQ(v6.Request().rfind("HEAD /six HTTP/1.0\r\n", 0), 0u) << v6.Request();
    }
    {
        SCOPED_TRACE("the first address of the name refuses, the next answers");
        // 127.0.0.2 is on the loopback too, but the server listens on 127.0.0.1 only.
        Names["two.test"] = QHostAddress("127.0.0.2");
        THttpCli::Resolver = [](const std::string&) {
            return QList<QHostAddress>{QHostAddress("127.0.0.2"), QHostAddress::LocalHost};
        };
        Server.Route("/second", "HTTP/1.0 200 OK\r\n\r\n");
        auto cli = Client("http://two.test:" + std::to_string(Server.Port()) + "/second");
        TOutcome r = RunRequest(*cli);
        EXPECT_EQ(r.Status, 200);
        EXPECT_EQ(Server.RequestCount(), 1u);
    }
    {
        SCOPED_TRACE("a peer that answers before it hears the request");
        BareServer eager(QHostAddress::LocalHost, "HTTP/1.0 204 Early\r\n\r\n", true);
        auto cli = Client("http://127.0.0.1:" + std::to_string(eager.Port()) + "/");
        TOutcome r = RunRequest(*cli, 5000);
        EXPECT_EQ(r.Status, 204);
        EXPECT_EQ(r.Reason, "Early");
    }
    {
        SCOPED_TRACE("a request far larger than the socket takes at once");
        BareServer patient(QHostAddress::LocalHost, "HTTP/1.0 200 OK\r\n\r\n");
        const std::string path = "/" + std::string(16 * 1024 * 1024, 'p');
        auto cli = Client("http://127.0.0.1:" + std::to_string(patient.Port()) + path);
        TOutcome r = RunRequest(*cli, 60000);  // 16 MiB through a loaded sanitizer build
        EXPECT_EQ(r.Status, 200);
        EXPECT_EQ(patient.Request().size(), std::string("HEAD  HTTP/1.0\r\nUser-Agent: \r\nHost: 127.0.0.1:\r\n\r\n").size() +
                                                path.size() + std::strlen(Agent) + std::to_string(patient.Port()).size());
    }
}

// Out of descriptors, a request fails at once with the socket layer's text, whether the
// socket or the epoll set behind it could not be made, and the next request goes through.
TEST_F(HttpCliTest, OutOfDescriptorsARequestFailsAndTheNextOneGoesThrough) {
    if (AddressSanitizerOn) GTEST_SKIP() << "the sanitizer's runtime needs descriptors of its own";
    Server.Route("/a", "HTTP/1.0 200 OK\r\n\r\n");
    TUsedUpDescriptors usedUp;
    ASSERT_EQ(usedUp.FillError(), EMFILE);
    for (const int free : {0, 1}) {  // 1: the socket is made, the epoll set is not
        SCOPED_TRACE(free);
        usedUp.Free(free);
        auto cli = Client(Server.Url("/a"));
        TOutcome r = RunRequest(*cli);
        EXPECT_EQ(r.Status, 404);
        EXPECT_EQ(r.Reason, "Too many open files (Error #24)");
    }
    usedUp.Release();
    // A new server: the first one's accept found no descriptor either, and a Qt server then
    // stops taking connections.
    ScriptedHttpServer server;
    server.Route("/a", "HTTP/1.0 200 OK\r\n\r\n");
    auto cli = Client(server.Url("/a"));
    EXPECT_EQ(RunRequest(*cli).Status, 200);
}

// Completions wait in one queue per thread and are delivered in the order the requests ended.
TEST_F(HttpCliTest, QueuedCompletionsComeInOrderAndAHandlerMayDeleteOrWait) {
    std::vector<std::string> log;
    std::vector<THttpCli*> clients;
    for (int i = 0; i < 4; ++i) {
        auto* cli = new THttpCli();
        cli->URL = "http:///" + std::to_string(i);  // refused at once: all four wait in the queue
        cli->Tag = i;
        clients.push_back(cli);
    }
    clients[0]->OnRequestDone = [&](THttpCli* sender) {
        log.push_back("0");
        delete clients[1];  // its completion is waiting behind this one: it never comes
        clients[1] = nullptr;
        delete sender;
    };
    clients[1]->OnRequestDone = [&](THttpCli*) { log.push_back("1"); };
    clients[2]->OnRequestDone = [&](THttpCli* sender) {
        log.push_back("2 begins");
        // A nested event loop: the next completion comes inside it.
        EXPECT_TRUE(QTest::qWaitFor([&] { return log.size() >= 2 && log.back() == "3"; }, 5000));
        log.push_back("2 ends");
        delete sender;
    };
    clients[3]->OnRequestDone = [&](THttpCli* sender) {
        log.push_back("3");
        delete sender;
    };
    for (THttpCli* c : clients) c->HeadAsync();
    EXPECT_TRUE(log.empty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.size() == 4; }, 5000));
    EXPECT_TRUE(QueueDrained());
    EXPECT_EQ(log, (std::vector<std::string>{"0", "2 begins", "3", "2 ends"}));
}

TEST_F(HttpCliTest, StartingTwiceWhileInFlightIsAnError) {
    Server.RouteNever("/hang");
    auto cli = Client(Server.Url("/hang"));
    int calls = 0;
    cli->OnRequestDone = [&](THttpCli*) { ++calls; };
    cli->HeadAsync();
    EXPECT_THROW(cli->HeadAsync(), Exception);
    cli->Abort();
    ASSERT_TRUE(QTest::qWaitFor([&] { return calls == 1; }, 5000));
}

// ---------------------------------------------------------------------------------------
// The proxy: a scripted stand-in shows the exact bytes a proxy receives; a real tinyproxy
// shows that a real proxy accepts them.

TEST_F(HttpCliTest, ProxyRequestOnTheWire) {
    ScriptedHttpServer proxy;
    proxy.SetDefault("HTTP/1.0 200 OK\r\nContent-Length: 3\r\n\r\n");
    struct {
        bool NoCache;
        std::string User, Password;
        std::string Extra;
    } cases[] = {
        {false, "", "", ""},
        {true, "", "", "Pragma: no-cache\r\n"},
        {true, "user", "pass", "Pragma: no-cache\r\nProxy-Authorization: Basic dXNlcjpwYXNz\r\n"},
        {false, "Aladdin", "open sesame", "Proxy-Authorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==\r\n"},
        {false, "", "ignored without a user", ""},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.Extra);
        proxy.ClearRequests();
        auto cli = Client("http://www.example.test/a/b.html");
        cli->Proxy = "127.0.0.1";
        cli->ProxyPort = std::to_string(proxy.Port());
        cli->NoCache = c.NoCache;
        cli->ProxyUsername = c.User;
        cli->ProxyPassword = c.Password;
        TOutcome r = RunRequest(*cli);
        EXPECT_EQ(r.Status, 200);
        EXPECT_EQ(r.Length, 3);
        ASSERT_EQ(proxy.Requests().size(), 1u);
        EXPECT_EQ(proxy.Requests()[0], "HEAD http://www.example.test/a/b.html HTTP/1.0\r\n"
                                       "User-Agent: Hrefscout/" HREFSCOUT_VERSION "\r\n"
                                       "Host: www.example.test\r\n" + c.Extra + "\r\n");
    }
    EXPECT_EQ(ResolverCalls.count("www.example.test"), 0u) << "the proxy resolves the URL's host";
}

TEST_F(HttpCliTest, ProxysOwnAnswerStands) {
    ScriptedHttpServer proxy;
    proxy.SetDefault("HTTP/1.0 407 Proxy Authentication Required\r\n"
                     "Proxy-Authenticate: Basic realm=\"x\"\r\n\r\n");
    auto cli = Client("http://www.example.test/");
    cli->Proxy = "127.0.0.1";
    cli->ProxyPort = std::to_string(proxy.Port());
    cli->ProxyUsername = "user";
    cli->ProxyPassword = "wrong";
    TOutcome r = RunRequest(*cli);
    EXPECT_EQ(r.Status, 407);
    EXPECT_EQ(r.Reason, "Proxy Authentication Required");
}

TEST_F(HttpCliTest, ProxyFailures) {
    {
        SCOPED_TRACE("proxy refuses");
        auto cli = Client("http://www.example.test/");
        cli->Proxy = "127.0.0.1";
        cli->ProxyPort = std::to_string(ClosedPort());
        TOutcome r = RunRequest(*cli);
        EXPECT_EQ(r.Status, 404);
        EXPECT_EQ(r.Reason, "Connection refused (Error #111)");
    }
    {
        SCOPED_TRACE("proxy name unresolvable");
        auto cli = Client("http://www.example.test/");
        cli->Proxy = "proxy.nowhere.test";
        TOutcome r = RunRequest(*cli);
        EXPECT_EQ(r.Status, 404);
        EXPECT_EQ(r.Reason, "can't resolve hostname to IP address");
    }
    {
        SCOPED_TRACE("bad proxy port");
        auto cli = Client("http://www.example.test/");
        cli->Proxy = "127.0.0.1";
        cli->ProxyPort = "eighty";
        TOutcome r = RunRequest(*cli);
        EXPECT_EQ(r.Status, 404);
        EXPECT_EQ(r.Reason, "Invalid proxy port number");
    }
}

class TinyProxyTest : public HttpCliTest {
protected:
    void SetUp() override {
        HttpCliTest::SetUp();
        if (!QFile::exists(TinyProxy::Program)) GTEST_SKIP() << "tinyproxy is not installed at /usr/bin/tinyproxy";
        ASSERT_TRUE(Proxy.Start()) << "tinyproxy did not start";
    }
    std::unique_ptr<THttpCli> ProxiedClient(const std::string& url, const std::string& user,
                                            const std::string& password, bool noCache) {
        auto cli = Client(url);
        cli->Proxy = "127.0.0.1";
        cli->ProxyPort = std::to_string(Proxy.Port());
        cli->ProxyUsername = user;
        cli->ProxyPassword = password;
        cli->NoCache = noCache;
        return cli;
    }
    TinyProxy Proxy;
};

TEST_F(TinyProxyTest, AuthenticatedRequestReachesTheServer) {
    Server.Route("/page.html", "HTTP/1.0 200 OK\r\nContent-Length: 321\r\n"
                               "Last-Modified: Mon, 15 Mar 1999 00:05:00 GMT\r\n\r\n");
    for (bool noCache : {true, false}) {
        SCOPED_TRACE(noCache);
        Server.ClearRequests();
        auto cli = ProxiedClient(Server.Url("/page.html"), "user", "pass", noCache);
        TOutcome r = RunRequest(*cli);
        EXPECT_EQ(r.Status, 200);
        EXPECT_EQ(r.Reason, "OK");
        EXPECT_EQ(r.Length, 321);
        EXPECT_EQ(r.LastModified, "Mon, 15 Mar 1999 00:05:00 GMT");
        ASSERT_EQ(Server.Requests().size(), 1u);
        const std::string& req = Server.Requests()[0];
        EXPECT_EQ(req.substr(0, req.find("\r\n")), "HEAD /page.html HTTP/1.0");
        EXPECT_NE(req.find("User-Agent: Hrefscout/" HREFSCOUT_VERSION "\r\n"), std::string::npos) << req;
        EXPECT_EQ(req.find("Proxy-Authorization"), std::string::npos) << "the proxy keeps it";
        EXPECT_EQ(req.find("Pragma: no-cache") != std::string::npos, noCache) << req;
    }
    // The proxy saw the whole URL in the request line.
    EXPECT_NE(Proxy.Log().find("HEAD " + Server.Url("/page.html") + " HTTP/1.0"), std::string::npos)
        << Proxy.Log();
}

TEST_F(TinyProxyTest, RefusedCredentialsGiveTheProxysAnswer) {
    Server.Route("/page.html", "HTTP/1.0 200 OK\r\n\r\n");
    {
        SCOPED_TRACE("no credentials");
        auto cli = ProxiedClient(Server.Url("/page.html"), "", "", false);
        TOutcome r = RunRequest(*cli);
        EXPECT_EQ(r.Status, 407);
        EXPECT_EQ(r.Reason, "Proxy Authentication Required");
    }
    // Wrong credentials: 407 by the rules; tinyproxy before 1.11.2 (Debian 12 ships 1.11.1)
    // answers 401 Unauthorized instead (tinyproxy issue 532). Either way the row gets the
    // proxy's status and reason phrase.
    struct {
        const char* User;
        const char* Password;
    } cases[] = {{"user", "wrong"}, {"nobody", "pass"}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.User);
        auto cli = ProxiedClient(Server.Url("/page.html"), c.User, c.Password, false);
        TOutcome r = RunRequest(*cli);
        if (r.Status == 407)
            EXPECT_EQ(r.Reason, "Proxy Authentication Required");
        else {
            EXPECT_EQ(r.Status, 401);
            EXPECT_EQ(r.Reason, "Unauthorized");
        }
    }
    EXPECT_EQ(Server.RequestCount(), 0u);
}

TEST_F(TinyProxyTest, RedirectThroughTheProxy) {
    Server.Route("/old", "HTTP/1.0 301 Moved\r\nLocation: /new\r\n\r\n");
    Server.Route("/new", "HTTP/1.0 200 OK\r\nContent-Length: 9\r\n\r\n");
    auto cli = ProxiedClient(Server.Url("/old"), "user", "pass", true);
    TOutcome r = RunRequest(*cli);
    EXPECT_EQ(r.Status, 200);
    EXPECT_EQ(r.Length, 9);
    EXPECT_EQ(Server.RequestCount(), 2u);
}

// ---------------------------------------------------------------------------------------
// TLS: a Location to https:// is followed with certificate checks, directly or through the
// proxy's tunnel. Certificates are made at test time.

class TlsTest : public HttpCliTest {
protected:
    static void SetUpTestSuite() { Certificates = new Pki(); }
    static void TearDownTestSuite() {
        delete Certificates;
        Certificates = nullptr;
    }
    void SetUp() override {
        HttpCliTest::SetUp();
        ASSERT_TRUE(QSslSocket::supportsSsl());
        ASSERT_TRUE(Certificates && Certificates->Ok);
        FSavedDefault = QSslConfiguration::defaultConfiguration();
    }
    void TearDown() override {
        QSslConfiguration::setDefaultConfiguration(FSavedDefault);
        HttpCliTest::TearDown();
    }
    // The clients trust our test authority (the application's default TLS configuration).
    void TrustTestCa() {
        QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
        conf.addCaCertificate(Certificates->Ca);
        QSslConfiguration::setDefaultConfiguration(conf);
    }
    // An http page redirecting to `target`.
    std::string RedirectTo(const std::string& target) {
        Server.Route("/to-tls", "HTTP/1.0 302 Found\r\nLocation: " + target + "\r\n\r\n");
        return Server.Url("/to-tls");
    }

    static Pki* Certificates;
    QSslConfiguration FSavedDefault;
};
Pki* TlsTest::Certificates = nullptr;

TEST_F(TlsTest, RedirectToHttpsWithATrustedCertificate) {
    TrustTestCa();
    QSslConfiguration conf = Certificates->ServerConfig(false);
    ScriptedHttpServer tls(&conf);
    tls.Route("/secure", "HTTP/1.0 200 OK\r\nContent-Length: 42\r\n\r\n");
    for (const std::string& host : {std::string("secure.test"), std::string("127.0.0.1")}) {
        SCOPED_TRACE(host);
        tls.ClearRequests();
        auto cli = Client(RedirectTo("https://" + host + ":" + std::to_string(tls.Port()) + "/secure"));
        TOutcome r = RunRequest(*cli);
        EXPECT_EQ(r.Status, 200);
        EXPECT_EQ(r.Reason, "OK");
        EXPECT_EQ(r.Length, 42);
        ASSERT_EQ(tls.Requests().size(), 1u);
        EXPECT_EQ(tls.Requests()[0], "HEAD /secure HTTP/1.0\r\nUser-Agent: Hrefscout/" HREFSCOUT_VERSION "\r\nHost: " +
                                         host + ":" + std::to_string(tls.Port()) + "\r\n\r\n");
    }
}

TEST_F(TlsTest, HttpsUrlGivenDirectly) {
    TrustTestCa();
    QSslConfiguration conf = Certificates->ServerConfig(false);
    ScriptedHttpServer tls(&conf);
    tls.Route("/secure", "HTTP/1.0 200 OK\r\n\r\n");
    auto cli = Client("https://secure.test:" + std::to_string(tls.Port()) + "/secure");
    EXPECT_EQ(RunRequest(*cli).Status, 200);
}

// An https:// URL as the request itself, with either method, directly and through a real
// proxy's CONNECT tunnel: certificates are checked on both roads.
TEST_F(TlsTest, HttpsUrlDirectAndThroughTheProxyWithEitherMethod) {
    TrustTestCa();
    QSslConfiguration good = Certificates->ServerConfig(false), bad = Certificates->ServerConfig(true);
    ScriptedHttpServer tls(&good), selfSigned(&bad);
    tls.Route("/secure", "HTTP/1.0 200 OK\r\nContent-Length: 42\r\nRetry-After: 7\r\n\r\n");
    selfSigned.Route("/secure", "HTTP/1.0 200 OK\r\n\r\n");
    const bool haveProxy = QFile::exists(TinyProxy::Program);
    TinyProxy proxy;
    if (haveProxy) {
        ASSERT_TRUE(proxy.Start());
    }
    using M = THttpCli::TMethod;
    const struct {
        const char* Name;
        bool ViaProxy, SelfSigned;
        M Method;
    } cases[] = {
        {"HEAD direct", false, false, M::Head},
        {"GET direct", false, false, M::Get},
        {"self-signed direct", false, true, M::Head},
        {"HEAD through the proxy", true, false, M::Head},
        {"GET through the proxy", true, false, M::Get},
        {"self-signed through the proxy", true, true, M::Get},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.ViaProxy && !haveProxy) continue;
        ScriptedHttpServer& server = c.SelfSigned ? selfSigned : tls;
        server.ClearRequests();
        // tinyproxy resolves names itself, so through it the tunnel goes to the address.
        const std::string authority = (c.ViaProxy ? "127.0.0.1:" : "secure.test:") + std::to_string(server.Port());
        auto cli = Client("https://" + authority + "/secure");
        if (c.ViaProxy) {
            cli->Proxy = "127.0.0.1";
            cli->ProxyPort = std::to_string(proxy.Port());
            cli->ProxyUsername = "user";
            cli->ProxyPassword = "pass";
        }
        cli->Method = c.Method;
        TOutcome r = RunRequest(*cli, 10000, /*useRequestAsync=*/true);
        if (c.SelfSigned) {
            EXPECT_EQ(r.Status, 404);
            EXPECT_EQ(r.Reason, "The certificate is self-signed, and untrusted (Error #71)");
            EXPECT_EQ(server.RequestCount(), 0u);
            continue;
        }
        EXPECT_EQ(r.Status, 200);
        EXPECT_EQ(r.Reason, "OK");
        EXPECT_EQ(r.Length, 42);
        EXPECT_EQ(cli->Header("retry-after"), "7");
        ASSERT_EQ(server.Requests().size(), 1u);
        EXPECT_EQ(server.Requests()[0], std::string(c.Method == M::Get ? "GET" : "HEAD") +
                                            " /secure HTTP/1.0\r\nUser-Agent: Hrefscout/" HREFSCOUT_VERSION "\r\nHost: " +
                                            authority + "\r\n\r\n");
    }
    if (haveProxy) {
        EXPECT_NE(proxy.Log().find("CONNECT 127.0.0.1:" + std::to_string(tls.Port())), std::string::npos)
            << proxy.Log();
    }
}

TEST_F(TlsTest, CertificateFailuresAreFailedConnections) {
    {
        SCOPED_TRACE("self-signed");
        QSslConfiguration conf = Certificates->ServerConfig(true);
        ScriptedHttpServer tls(&conf);
        tls.Route("/secure", "HTTP/1.0 200 OK\r\n\r\n");
        auto cli = Client(RedirectTo("https://secure.test:" + std::to_string(tls.Port()) + "/secure"));
        TOutcome r = RunRequest(*cli);
        EXPECT_EQ(r.Status, 404);
        EXPECT_EQ(r.Reason, "The certificate is self-signed, and untrusted (Error #71)");
        EXPECT_EQ(tls.RequestCount(), 0u);
    }
    {
        SCOPED_TRACE("signed by an authority we do not trust");
        QSslConfiguration conf = Certificates->ServerConfig(false);
        ScriptedHttpServer tls(&conf);
        auto cli = Client(RedirectTo("https://secure.test:" + std::to_string(tls.Port()) + "/"));
        TOutcome r = RunRequest(*cli);
        EXPECT_EQ(r.Status, 404);
        EXPECT_NE(r.Reason.find("(Error #71)"), std::string::npos) << r.Reason;
        EXPECT_EQ(tls.RequestCount(), 0u);
    }
    {
        SCOPED_TRACE("name mismatch");
        TrustTestCa();
        QSslConfiguration conf = Certificates->ServerConfig(false);
        ScriptedHttpServer tls(&conf);
        auto cli = Client(RedirectTo("https://other.test:" + std::to_string(tls.Port()) + "/"));
        TOutcome r = RunRequest(*cli);
        EXPECT_EQ(r.Status, 404);
        EXPECT_EQ(r.Reason, "The host name did not match any of the valid hosts for this certificate (Error #71)");
        EXPECT_EQ(tls.RequestCount(), 0u);
    }
    {
        SCOPED_TRACE("a plain server that waits for a request");
        auto cli = Client(RedirectTo("https://127.0.0.1:" + std::to_string(Server.Port()) + "/"));
        cli->InactivityTimeoutMs = 500;
        TOutcome r = RunRequest(*cli);
        EXPECT_EQ(r.Status, 404);
        EXPECT_EQ(r.Reason, "Connection timed out (Error #110)");
    }
}

// The certificate check's failures read as the program's own English texts, the very words Qt
// gives without a translation, so that a row's text is the same on every desktop.
TEST(TlsErrorText, IsQtsUntranslatedText) {
    ASSERT_TRUE(QCoreApplication::translate("QSslSocket", "The certificate is self-signed, and untrusted") ==
                QStringLiteral("The certificate is self-signed, and untrusted"))
        << "a translator is installed";
    const QMetaEnum errors = QMetaEnum::fromType<QSslError::SslError>();
    for (int i = 0; i < errors.keyCount(); ++i) {
        const auto error = static_cast<QSslError::SslError>(errors.value(i));
        SCOPED_TRACE(errors.key(i));
        EXPECT_EQ(TlsErrorText(error), QSslError(error).errorString().toStdString());
    }
}

// With the window's Japanese translation of Qt installed, a TLS failure still reads in English.
TEST_F(TlsTest, FailureTextsDoNotFollowTheInstalledTranslation) {
    QTranslator japanese;
    ASSERT_TRUE(japanese.load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)));
    ASSERT_TRUE(QCoreApplication::installTranslator(&japanese));
    ASSERT_NE(QSslError(QSslError::SelfSignedCertificate).errorString(),
              QStringLiteral("The certificate is self-signed, and untrusted"))
        << "the translation reaches Qt's own texts";
    const QSslConfiguration selfSigned = Certificates->ServerConfig(true);
    ScriptedHttpServer tls(&selfSigned);
    auto cli = Client("https://secure.test:" + std::to_string(tls.Port()) + "/");
    const TOutcome r = RunRequest(*cli);
    EXPECT_EQ(r.Reason, "The certificate is self-signed, and untrusted (Error #71)");
    EXPECT_EQ(cli->Failure(), TFailureKind::TLS);

    // A peer that speaks no TLS: the handshake's failure, with the TLS library's own words.
    BareServer plain(QHostAddress::LocalHost, "HTTP/1.0 200 OK\r\n\r\n", true);
    auto mute = Client("https://127.0.0.1:" + std::to_string(plain.Port()) + "/");
    const TOutcome m = RunRequest(*mute);
    EXPECT_EQ(m.Status, 404);
    EXPECT_EQ(m.Reason.rfind("Error during SSL handshake", 0), 0u) << m.Reason;
    EXPECT_NE(m.Reason.find("(Error #71)"), std::string::npos) << m.Reason;
    for (unsigned char c : m.Reason) EXPECT_LT(c, 0x80) << m.Reason;
    QCoreApplication::removeTranslator(&japanese);
}

TEST_F(TlsTest, HttpsRequestsKeepTheirOwnConnectionsWithKeepAlive) {
    TrustTestCa();
    QSslConfiguration conf = Certificates->ServerConfig(false);
    ScriptedHttpServer tls(&conf);
    tls.SetKeepAlive(true);
    tls.SetDefault("HTTP/1.1 200 OK\r\n\r\n");
    for (int i = 0; i < 2; ++i) {
        auto cli = Client("https://secure.test:" + std::to_string(tls.Port()) + "/s");
        cli->KeepAlive = true;
        EXPECT_EQ(RunRequest(*cli).Status, 200);
    }
    EXPECT_EQ(tls.Connections(), 2u);
    ASSERT_EQ(tls.Requests().size(), 2u);
    EXPECT_EQ(tls.Requests()[1], "HEAD /s HTTP/1.0\r\nUser-Agent: Hrefscout/1.35\r\nHost: secure.test:" +
                                     std::to_string(tls.Port()) + "\r\n\r\n");
    EXPECT_EQ(THttpCli::IdleConnections(), 0u);
}

TEST_F(TlsTest, RedirectToHttpsThroughTheProxyTunnel) {
    ScriptedHttpServer proxyStandIn;  // a proxy that refuses the tunnel: its answer stands
    proxyStandIn.SetDefault("HTTP/1.0 403 Forbidden\r\n\r\n");
    {
        auto cli = Client("https://secure.test:8443/x");
        cli->Proxy = "127.0.0.1";
        cli->ProxyPort = std::to_string(proxyStandIn.Port());
        cli->ProxyUsername = "user";
        cli->ProxyPassword = "pass";
        cli->NoCache = true;
        cli->ExtraHeaders = {"Authorization: Bearer for-the-origin-only"};  // never in the CONNECT
        TOutcome r = RunRequest(*cli);
        EXPECT_EQ(r.Status, 403);
        EXPECT_EQ(r.Reason, "Forbidden");
        ASSERT_EQ(proxyStandIn.Requests().size(), 1u);
        EXPECT_EQ(proxyStandIn.Requests()[0], "CONNECT secure.test:8443 HTTP/1.0\r\n"
                                              "User-Agent: Hrefscout/" HREFSCOUT_VERSION "\r\n"
                                              "Host: secure.test:8443\r\n"
                                              "Proxy-Authorization: Basic dXNlcjpwYXNz\r\n\r\n");
    }
    if (!QFile::exists(TinyProxy::Program)) GTEST_SKIP() << "tinyproxy is not installed at /usr/bin/tinyproxy";
    TinyProxy proxy;
    ASSERT_TRUE(proxy.Start());
    TrustTestCa();
    QSslConfiguration conf = Certificates->ServerConfig(false);
    ScriptedHttpServer tls(&conf);
    tls.Route("/secure", "HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\n");
    // tinyproxy resolves names itself, so the tunnel goes to the address.
    auto cli = Client(RedirectTo("https://127.0.0.1:" + std::to_string(tls.Port()) + "/secure"));
    cli->Proxy = "127.0.0.1";
    cli->ProxyPort = std::to_string(proxy.Port());
    cli->ProxyUsername = "user";
    cli->ProxyPassword = "pass";
    cli->NoCache = true;
    TOutcome r = RunRequest(*cli);
    EXPECT_EQ(r.Status, 200);
    EXPECT_EQ(r.Length, 5);
    ASSERT_EQ(tls.Requests().size(), 1u);
    EXPECT_EQ(tls.Requests()[0], "HEAD /secure HTTP/1.0\r\nUser-Agent: Hrefscout/" HREFSCOUT_VERSION "\r\nHost: 127.0.0.1:" +
                                     std::to_string(tls.Port()) + "\r\nPragma: no-cache\r\n\r\n");
    {
        SCOPED_TRACE("self-signed through the tunnel");
        QSslConfiguration bad = Certificates->ServerConfig(true);
        ScriptedHttpServer selfSigned(&bad);
        auto cli2 = Client(RedirectTo("https://127.0.0.1:" + std::to_string(selfSigned.Port()) + "/"));
        cli2->Proxy = "127.0.0.1";
        cli2->ProxyPort = std::to_string(proxy.Port());
        cli2->ProxyUsername = "user";
        cli2->ProxyPassword = "pass";
        TOutcome r2 = RunRequest(*cli2);
        EXPECT_EQ(r2.Status, 404);
        EXPECT_EQ(r2.Reason, "The certificate is self-signed, and untrusted (Error #71)");
    }
}


// ---------------------------------------------------------------------------------------
// Kept connections (KeepAlive): plain http:// requests to one host and port share HTTP/1.1
// connections. The server counts the connections it accepted.

class KeepAliveTest : public HttpCliTest {
protected:
    void SetUp() override {
        HttpCliTest::SetUp();
        Server.SetKeepAlive(true);
    }
    void TearDown() override {
        THttpCli::CloseIdleConnections();
        HttpCliTest::TearDown();
    }
    // One request after the other, each with KeepAlive; the outcomes in order.
    std::vector<TOutcome> RunInTurn(const std::vector<std::string>& urls, bool keepAlive = true) {
        std::vector<TOutcome> outcomes;
        for (const std::string& url : urls) {
            auto cli = Client(url);
            cli->KeepAlive = keepAlive;
            outcomes.push_back(RunRequest(*cli));
        }
        return outcomes;
    }
    std::vector<std::string> Paths(int n) {
        std::vector<std::string> urls;
        for (int i = 0; i < n; ++i) urls.push_back(Server.Url("/p" + std::to_string(i)));
        return urls;
    }
};

TEST_F(KeepAliveTest, RequestsToOneHostShareOneConnectionWithHttp11OnTheWire) {
    Server.SetDefault("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nLast-Modified: Mon, 15 Mar 1999 00:05:00 GMT\r\n\r\n");
    for (const TOutcome& r : RunInTurn(Paths(5))) {
        EXPECT_EQ(r.Status, 200);
        EXPECT_EQ(r.Reason, "OK");
        EXPECT_EQ(r.Length, 5);
        EXPECT_EQ(r.LastModified, "Mon, 15 Mar 1999 00:05:00 GMT");
    }
    EXPECT_EQ(Server.Connections(), 1u);
    ASSERT_EQ(Server.Requests().size(), 5u);
    EXPECT_EQ(Server.Requests()[4], "HEAD /p4 HTTP/1.1\r\n"
                                    "User-Agent: Hrefscout/1.35\r\n"
                                    "Host: " + Server.HostPort() + "\r\n\r\n");
    EXPECT_EQ(THttpCli::IdleConnections(), 1u);
    THttpCli::CloseIdleConnections();
    EXPECT_EQ(THttpCli::IdleConnections(), 0u);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Server.OpenConnections() == 0; }, 5000));
}

// However the server ends or refuses keeping the connection, every request is answered; only
// an answer that leaves the connection usable lets the next request reuse it.
TEST_F(KeepAliveTest, AServerThatEndsTheConnectionIsFollowed) {
    const struct {
        const char* name;
        bool serverKeeps;
        std::string answer;
        std::size_t connections;  // for 4 requests
    } cases[] = {
        {"kept", true, "HTTP/1.1 200 OK\r\n\r\n", 1},
        {"keep-alive token among others", true, "HTTP/1.1 200 OK\r\nConnection: keep-alive, Upgrade\r\n\r\n", 1},
        {"HTTP/1.0 answer", true, "HTTP/1.0 200 OK\r\n\r\n", 4},
        {"Connection: close", true, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", 4},
        {"close among other tokens, any case", true, "HTTP/1.1 200 OK\r\nconnection: Upgrade , CLOSE\r\n\r\n", 4},
        {"closed after each answer without a word", false, "HTTP/1.1 200 OK\r\n\r\n", 4},
        {"bytes after the head of a HEAD answer", true, "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabc", 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        THttpCli::CloseIdleConnections();
        Server.ClearRequests();
        Server.SetKeepAlive(c.serverKeeps);
        Server.SetDefault(c.answer);
        for (const TOutcome& r : RunInTurn(Paths(4))) {
            EXPECT_EQ(r.Status, 200);
            EXPECT_EQ(r.Reason, "OK");
        }
        EXPECT_EQ(Server.RequestCount(), 4u);
        EXPECT_EQ(Server.Connections(), c.connections);
    }
}

// The server closed the kept connection while it was idle: the next request goes over a new one.
TEST_F(KeepAliveTest, AnIdleConnectionClosedByTheServerIsReplaced) {
    Server.SetDefault("HTTP/1.1 200 OK\r\n\r\n");
    EXPECT_EQ(RunInTurn(Paths(1))[0].Status, 200);
    Server.CloseIdleConnections();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Server.OpenConnections() == 0; }, 5000));
    const TOutcome r = RunInTurn(Paths(1))[0];
    EXPECT_EQ(r.Status, 200);
    EXPECT_EQ(r.Reason, "OK");
    EXPECT_EQ(Server.Connections(), 2u);
    EXPECT_EQ(Server.RequestCount(), 2u);
}

// The server closes a kept connection just as the request arrives (its idle time ran out then):
// nothing of an answer came, so the request goes once more over a new connection. Only once:
// a request a new connection cannot answer either ends as it would without keep-alive.
TEST_F(KeepAliveTest, AKeptConnectionDroppedAtTheRequestIsAskedAgainOnceOverANewOne) {
    Server.SetDefault("HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\n");
    Server.SetDropAfterAnswers(1);
    for (const TOutcome& r : RunInTurn(Paths(3))) {
        EXPECT_EQ(r.Status, 200);
        EXPECT_EQ(r.Reason, "OK");
        EXPECT_EQ(r.Length, 9);
    }
    // /p0 on the first; /p1 dropped on it and answered on the second; /p2 likewise on a third.
    EXPECT_EQ(Server.RequestCount(), 5u);
    EXPECT_EQ(Server.Connections(), 3u);

    Server.SetDropAfterAnswers(0);
    Server.ClearRequests();
    Server.RouteClose("/gone");
    const std::vector<TOutcome> r = RunInTurn({Server.Url("/p0"), Server.Url("/gone")});
    EXPECT_EQ(r[0].Status, 200);
    EXPECT_EQ(r[1].Status, 0) << "a peer that closes without a byte, as on a connection of its own";
    EXPECT_EQ(r[1].Reason, "");
    EXPECT_EQ(Server.RequestCount(), 3u) << "/gone asked twice, not more";
}

// A GET is not read to the end of its body: it may take a kept connection, says so, and closes it.
TEST_F(KeepAliveTest, AGetSaysCloseAndItsConnectionIsNotKept) {
    Server.SetDefault("HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabc");
    Server.Route("HEAD /h", "HTTP/1.1 200 OK\r\n\r\n");
    std::vector<TOutcome> r;
    for (THttpCli::TMethod method : {THttpCli::TMethod::Head, THttpCli::TMethod::Get, THttpCli::TMethod::Head}) {
        auto cli = Client(Server.Url("/h"));
        cli->KeepAlive = true;
        cli->Method = method;
        r.push_back(RunRequest(*cli, 10000, /*useRequestAsync=*/true));
    }
    for (const TOutcome& o : r) EXPECT_EQ(o.Status, 200);
    ASSERT_EQ(Server.Requests().size(), 3u);
    EXPECT_EQ(Server.Requests()[1], "GET /h HTTP/1.1\r\n"
                                    "User-Agent: Hrefscout/1.35\r\n"
                                    "Host: " + Server.HostPort() + "\r\n"
                                    "Connection: close\r\n\r\n");
    EXPECT_EQ(Server.Connections(), 2u) << "the GET took the HEAD's connection and closed it";
}

// Each hop of a redirect takes or keeps a connection of its own host and port; a host name and
// the address it stands for are different hosts.
TEST_F(KeepAliveTest, RedirectsAcrossHostsKeepAConnectionPerHost) {
    ScriptedHttpServer other;
    other.SetKeepAlive(true);
    other.SetDefault("HTTP/1.1 200 OK\r\n\r\n");
    Server.Route("/to-other", "HTTP/1.1 302 Found\r\nLocation: " + other.Url("/x") + "\r\n\r\n");
    Server.Route("/to-name", "HTTP/1.1 301 Moved\r\nLocation: http://www.example.test:" +
                                 std::to_string(Server.Port()) + "/y\r\n\r\n");
    Server.SetDefault("HTTP/1.1 200 OK\r\n\r\n");
    for (int round = 0; round < 2; ++round)
        for (const TOutcome& r : RunInTurn({Server.Url("/to-other"), Server.Url("/to-name")})) EXPECT_EQ(r.Status, 200);
    EXPECT_EQ(Server.RequestCount(), 6u);
    EXPECT_EQ(other.RequestCount(), 2u);
    EXPECT_EQ(Server.Connections(), 2u) << "127.0.0.1 and www.example.test";
    EXPECT_EQ(other.Connections(), 1u);
    EXPECT_EQ(Server.Requests()[2], "HEAD /y HTTP/1.1\r\nUser-Agent: Hrefscout/1.35\r\nHost: www.example.test:" +
                                        std::to_string(Server.Port()) + "\r\n\r\n");
    EXPECT_EQ(THttpCli::IdleConnections(), 3u);
}

// Without the switch, and through a proxy, every request has its HTTP/1.0 connection as always.
TEST_F(KeepAliveTest, WithoutTheSwitchOrThroughAProxyEachRequestHasItsOwnConnection) {
    Server.SetDefault("HTTP/1.1 200 OK\r\n\r\n");
    for (const TOutcome& r : RunInTurn(Paths(3), /*keepAlive=*/false)) EXPECT_EQ(r.Status, 200);
    EXPECT_EQ(Server.Connections(), 3u);
    EXPECT_EQ(Server.Requests()[2], "HEAD /p2 HTTP/1.0\r\nUser-Agent: Hrefscout/1.35\r\nHost: " + Server.HostPort() +
                                        "\r\n\r\n");

    Server.ClearRequests();
    for (int i = 0; i < 3; ++i) {
        auto cli = Client("http://www.example.test/a");
        cli->KeepAlive = true;
        cli->Proxy = "127.0.0.1";
        cli->ProxyPort = std::to_string(Server.Port());
        EXPECT_EQ(RunRequest(*cli).Status, 200);
    }
    EXPECT_EQ(Server.Connections(), 3u);
    EXPECT_EQ(Server.Requests()[2], "HEAD http://www.example.test/a HTTP/1.0\r\nUser-Agent: Hrefscout/1.35\r\n"
                                    "Host: www.example.test\r\n\r\n");
    EXPECT_EQ(THttpCli::IdleConnections(), 0u);
}

// Clients at once: each takes a connection no other holds, and every one is answered.
TEST_F(KeepAliveTest, ClientsAtOnceNeverShareAConnectionInUse) {
    Server.SetDefault("HTTP/1.1 200 OK\r\n\r\n", 20);
    const int atOnce = 4, rounds = 3;
    for (int round = 0; round < rounds; ++round) {
        std::vector<std::unique_ptr<THttpCli>> clients;
        int done = 0, ok = 0;
        for (int i = 0; i < atOnce; ++i) {
            clients.push_back(Client(Server.Url("/r" + std::to_string(i))));
            clients.back()->KeepAlive = true;
            clients.back()->OnRequestDone = [&](THttpCli* c) {
                ++done;
                if (c->StatusCode() == 200) ++ok;
            };
            clients.back()->HeadAsync();
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return done == atOnce; }, 10000));
        EXPECT_EQ(ok, atOnce);
    }
    EXPECT_EQ(Server.RequestCount(), std::size_t(atOnce * rounds));
    EXPECT_EQ(Server.Connections(), std::size_t(atOnce));
    EXPECT_EQ(Server.MaxAnswersPending(), atOnce);
}

// Deleting a client that holds a kept connection closes it; the next request takes a new one.
TEST_F(KeepAliveTest, AClientDeletedInFlightTakesItsConnectionAlong) {
    Server.SetDefault("HTTP/1.1 200 OK\r\n\r\n");
    Server.RouteNever("/hang");
    EXPECT_EQ(RunInTurn(Paths(1))[0].Status, 200);
    {
        auto cli = Client(Server.Url("/hang"));
        cli->KeepAlive = true;
        cli->HeadAsync();
        ASSERT_TRUE(QTest::qWaitFor([&] { return Server.RequestCount() == 2; }, 5000));
        EXPECT_EQ(THttpCli::IdleConnections(), 0u) << "the kept connection went to /hang";
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return Server.OpenConnections() == 0; }, 5000));
    EXPECT_EQ(RunInTurn(Paths(1))[0].Status, 200);
    EXPECT_EQ(Server.Connections(), 2u);
}

// A server that writes more after its answer to HEAD, in a later write (the last chunk of a
// chunked HEAD answer, the body it should not send): those bytes reach the connection after the
// next request went out on it. They are no answer to that request: it is asked again over a new
// connection, and every row gets its own answer.
TEST_F(KeepAliveTest, BytesAfterAnAnswerAreNeverTheNextRequestsAnswer) {
    const struct {
        const char* name;
        std::string answer, later;
    } cases[] = {
        {"the last chunk of a chunked HEAD answer", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", "0\r\n\r\n"},
        {"the body of a HEAD answer", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\n", "abc"},
        {"a blank line", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\n", "\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        THttpCli::CloseIdleConnections();
        Server.ClearRequests();
        Server.RouteInTwo("/ok", c.answer, c.later, 50);
        Server.Route("/gone", "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
        std::vector<std::string> urls;
        for (int i = 0; i < 4; ++i) urls.insert(urls.end(), {Server.Url("/ok"), Server.Url("/gone")});
        const std::vector<TOutcome> outcomes = RunInTurn(urls);
        for (std::size_t i = 0; i < outcomes.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(outcomes[i].Status, i % 2 == 0 ? 200 : 404);
            EXPECT_EQ(outcomes[i].Reason, i % 2 == 0 ? "OK" : "Not Found");
        }
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Reading a body into a sink.

class BodyTest : public KeepAliveTest {
protected:
    void SetUp() override {
        KeepAliveTest::SetUp();
        Server.SetKeepAlive(false);
    }
    struct TBody {
        TOutcome Result;
        std::string Bytes;
        THttpCli::TBodyEnd End = THttpCli::TBodyEnd::None;
        int64_t Count = -1;
        TFailureKind Failure = TFailureKind::None;
    };
    // A GET with a string sink (bounded by maxBytes when not 0).
    TBody Get(const std::string& url, int64_t maxBytes = 0, bool keepAlive = false,
              const std::function<void(THttpCli&)>& setUp = nullptr) {
        TStringBodySink sink;
        auto cli = Client(url);
        cli->Method = THttpCli::TMethod::Get;
        cli->BodySink = &sink;
        cli->MaxBodyBytes = maxBytes;
        cli->KeepAlive = keepAlive;
        if (setUp) setUp(*cli);
        TBody b;
        b.Result = RunRequest(*cli, 10000, /*useRequestAsync=*/true);
        b.Bytes = sink.Bytes;
        b.End = cli->BodyEnd();
        b.Count = cli->BodyBytes();
        b.Failure = cli->Failure();
        return b;
    }
};

using E = THttpCli::TBodyEnd;

TEST_F(BodyTest, EveryFramingGivesTheBodyWhole) {
    const struct {
        const char* name;
        std::string answer, body;
    } cases[] = {
        {"content-length", "HTTP/1.0 200 OK\r\nContent-Length: 11\r\n\r\nhello world", "hello world"},
        {"up to the close", "HTTP/1.0 200 OK\r\n\r\nhello world", "hello world"},
        {"empty by length", "HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n", ""},
        {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n",
         "hello world"},
        {"chunked with extensions, upper-case hex and a trailer",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip , Chunked\r\n\r\nA;name=v\r\n0123456789\r\n1 \r\n!\r\n0\r\n"
         "X-Trailer: 1\r\n\r\n",
         "0123456789!"},
        {"chunked to an HTTP/1.0 request, bare LF", "HTTP/1.1 200 OK\ntransfer-encoding: chunked\n\n3\nabc\n0\n\n", "abc"},
        {"transfer-encoding wins over content-length",
         "HTTP/1.1 200 OK\r\nContent-Length: 99\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nab\r\n0\r\n\r\n", "ab"},
        {"a length beyond 2 GiB still frames the body", "HTTP/1.0 200 OK\r\nContent-Length: 3000000000\r\n\r\nabc",
         "abc"},
        {"an error page has its body too", "HTTP/1.0 404 Not Found\r\nContent-Length: 4\r\n\r\ngone", "gone"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Server.Route("/b", c.answer);
        const TBody b = Get(Server.Url("/b"));
        EXPECT_EQ(b.Bytes, c.body);
        EXPECT_EQ(b.Count, int64_t(c.body.size()));
        EXPECT_EQ(b.Failure, TFailureKind::None);
        // The length beyond 2 GiB: the connection closing ends the body short of it.
        EXPECT_EQ(b.End, std::string(c.name).find("2 GiB") != std::string::npos ? E::CutShort : E::Complete);
    }
}

// However the bytes are cut on their way, the body is the same.
TEST_F(BodyTest, ABodyArrivingByteByByte) {
    Server.RouteDrip("/d", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nabcd\r\n3;x\r\nefg\r\n0\r\n\r\n", 1);
    const TBody b = Get(Server.Url("/d"));
    EXPECT_EQ(b.Result.Status, 200);
    EXPECT_EQ(b.Bytes, "abcdefg");
    EXPECT_EQ(b.End, E::Complete);
}

TEST_F(BodyTest, EndsShortOfTheBodyAreToldApartFromAWholeBody) {
    const struct {
        const char* name;
        std::string answer;
        E end;
    } cases[] = {
        {"closed before the length", "HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\nshort", E::CutShort},
        {"closed before the last chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n", E::CutShort},
        {"a chunk size that is no number", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nhello\r\n0\r\n\r\n",
         E::CutShort},
        {"a chunk longer than its size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nhello\r\n0\r\n\r\n",
         E::CutShort},
        {"a chunk size beyond any body", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10000000000000000\r\n",
         E::CutShort},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Server.Route("/c", c.answer);
        const TBody b = Get(Server.Url("/c"));
        EXPECT_EQ(b.Result.Status, 200) << "the answer came: the link works";
        EXPECT_EQ(b.Failure, TFailureKind::None);
        EXPECT_EQ(b.End, c.end);
    }
    Server.RouteReset("/reset", "HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\nabc");
    const TBody b = Get(Server.Url("/reset"));
    EXPECT_EQ(b.Result.Status, 200);
    EXPECT_EQ(b.End, E::CutShort);
}

// A body that never ends is read up to the bound and its connection closed there.
TEST_F(BodyTest, AnEndlessBodyStopsAtTheBound) {
    Server.RouteEndless("/endless", "HTTP/1.0 200 OK\r\n\r\n");
    const TBody b = Get(Server.Url("/endless"), 300000);
    EXPECT_EQ(b.Result.Status, 200);
    EXPECT_EQ(b.End, E::Limit);
    EXPECT_EQ(b.Count, 300000);
    EXPECT_EQ(b.Bytes, std::string(300000, 'x'));
    EXPECT_TRUE(QTest::qWaitFor([&] { return Server.OpenConnections() == 0; }, 5000));
}

TEST_F(BodyTest, ASinkThatWantsNoMoreEndsTheBody) {
    Server.RouteEndless("/endless", "HTTP/1.0 200 OK\r\n\r\n");
    struct TFirstOnly final : THttpBodySink {
        int Pieces = 0;
        bool BodyPiece(std::string_view) override { return ++Pieces < 1; }
    } sink;
    auto cli = Client(Server.Url("/endless"));
    cli->Method = THttpCli::TMethod::Get;
    cli->BodySink = &sink;
    EXPECT_EQ(RunRequest(*cli, 10000, true).Status, 200);
    EXPECT_EQ(sink.Pieces, 1);
    EXPECT_EQ(cli->BodyEnd(), E::Stopped);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Server.OpenConnections() == 0; }, 5000));
}

// A body that drips slower than the bounds allow ends the body, not the answer.
TEST_F(BodyTest, ABodyThatNeverEndsSlowlyTimesOutWithItsAnswerStanding) {
    Server.RouteDrip("/slow", "HTTP/1.0 200 OK\r\nContent-Length: 100000\r\n\r\n" + std::string(100000, 'y'), 1);
    const TBody b = Get(Server.Url("/slow"), 0, false, [](THttpCli& c) {
        c.OverallTimeoutMs = 4000;  // the head drips in well inside this, even on a loaded machine
    });
    EXPECT_EQ(b.Result.Status, 200);
    EXPECT_EQ(b.Result.Reason, "OK");
    EXPECT_EQ(b.Failure, TFailureKind::None);
    EXPECT_EQ(b.End, E::TimedOut);
    EXPECT_LT(b.Count, 100000);
}

// No body for HEAD, for answers that have none, nor for a redirect the client follows.
TEST_F(BodyTest, OnlyTheFinalAnswerOfAGetHasABody) {
    Server.Route("/nm", "HTTP/1.0 304 Not Modified\r\nETag: \"a\"\r\n\r\n");
    Server.Route("/nc", "HTTP/1.0 204 No Content\r\n\r\n");
    Server.Route("/moved", "HTTP/1.0 302 Found\r\nLocation: /final\r\nContent-Length: 9\r\n\r\nredirect!");
    Server.Route("/final", "HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nfinal");
    for (const char* path : {"/nm", "/nc"}) {
        SCOPED_TRACE(path);
        const TBody b = Get(Server.Url(path));
        EXPECT_EQ(b.Bytes, "");
        EXPECT_EQ(b.End, E::None);
    }
    const TBody b = Get(Server.Url("/moved"));
    EXPECT_EQ(b.Bytes, "final");
    EXPECT_EQ(b.End, E::Complete);

    Server.Route("/head", "HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nhello");
    TStringBodySink sink;
    auto cli = Client(Server.Url("/head"));
    cli->BodySink = &sink;
    EXPECT_EQ(RunRequest(*cli).Status, 200);
    EXPECT_EQ(sink.Bytes, "");
    EXPECT_EQ(cli->BodyEnd(), E::None);
}

TEST_F(BodyTest, ConditionalRequestOnTheWire) {
    Server.Route("/p", "HTTP/1.0 304 Not Modified\r\n\r\n");
    const TBody b = Get(Server.Url("/p"), 0, false, [](THttpCli& c) {
        c.IfNoneMatch = "\"v1\"";
        c.IfModifiedSince = "Mon, 15 Mar 1999 00:05:00 GMT";
    });
    EXPECT_EQ(b.Result.Status, 304);
    ASSERT_EQ(Server.Requests().size(), 1u);
    EXPECT_EQ(Server.Requests()[0], "GET /p HTTP/1.0\r\n"
                                    "User-Agent: Hrefscout/" HREFSCOUT_VERSION "\r\n"
                                    "Host: " + Server.HostPort() + "\r\n"
                                    "If-None-Match: \"v1\"\r\n"
                                    "If-Modified-Since: Mon, 15 Mar 1999 00:05:00 GMT\r\n\r\n");
    // A value that would split the request is not sent.
    Server.ClearRequests();
    Get(Server.Url("/p"), 0, false, [](THttpCli& c) { c.IfNoneMatch = "\"v1\"\r\nX-Evil: 1"; });
    ASSERT_EQ(Server.Requests().size(), 1u);
    EXPECT_EQ(Server.Requests()[0].find("X-Evil"), std::string::npos);
    EXPECT_EQ(Server.Requests()[0].find("If-None-Match"), std::string::npos);
}

// With keep-alive a GET that reads its body to a framed end leaves its connection for the next.
TEST_F(BodyTest, BodiesReadToTheirEndKeepTheConnection) {
    Server.SetKeepAlive(true);
    Server.Route("/len", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabc");
    Server.Route("/chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\ndef\r\n0\r\n\r\n");
    Server.Route("/nm", "HTTP/1.1 304 Not Modified\r\n\r\n");
    Server.Route("/close", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nup to the close");
    std::vector<std::string> bodies;
    for (const char* path : {"/len", "/chunked", "/nm", "/len", "/close", "/len"}) {
        const TBody b = Get(Server.Url(path), 0, true);
        EXPECT_EQ(b.Result.Status, std::string(path) == "/nm" ? 304 : 200);
        bodies.push_back(b.Bytes);
    }
    EXPECT_EQ(bodies, (std::vector<std::string>{"abc", "def", "", "abc", "up to the close", "abc"}));
    ASSERT_EQ(Server.Requests().size(), 6u);
    EXPECT_EQ(Server.Requests()[1], "GET /chunked HTTP/1.1\r\n"
                                    "User-Agent: Hrefscout/" HREFSCOUT_VERSION "\r\n"
                                    "Host: " + Server.HostPort() + "\r\n\r\n");
    EXPECT_EQ(Server.Connections(), 2u) << "only the body ended by the close needs a new connection";
}

// A bound reached or a body cut short leaves nothing to reuse.
TEST_F(BodyTest, ABodyNotReadToItsEndTakesItsConnectionAlong) {
    Server.SetKeepAlive(true);
    Server.Route("/len", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n0123456789");
    EXPECT_EQ(Get(Server.Url("/len"), 4, true).End, E::Limit);
    EXPECT_EQ(THttpCli::IdleConnections(), 0u);
    EXPECT_EQ(Get(Server.Url("/len"), 0, true).End, E::Complete);
    EXPECT_EQ(THttpCli::IdleConnections(), 1u);
    EXPECT_EQ(Server.Connections(), 2u);
}

// Aborting while the body arrives ends the request as aborted, once.
TEST_F(BodyTest, AbortWhileTheBodyArrives) {
    Server.RouteEndless("/endless", "HTTP/1.0 200 OK\r\n\r\n");
    struct TAborting final : THttpBodySink {
        THttpCli* Client = nullptr;
        bool BodyPiece(std::string_view) override {
            Client->Abort();
            return true;
        }
    } sink;
    auto cli = Client(Server.Url("/endless"));
    cli->Method = THttpCli::TMethod::Get;
    cli->BodySink = &sink;
    sink.Client = cli.get();
    const TOutcome r = RunRequest(*cli, 10000, true);
    EXPECT_EQ(r.Status, 404);
    EXPECT_EQ(r.Reason, "Connection aborted on request");
    EXPECT_EQ(cli->Failure(), TFailureKind::Aborted);
}

// An interim answer (1xx but 101) is followed by the final one, in the same write or a later one:
// the row gets the final one, with HEAD and GET, with or without a body read, kept connections or
// not; the connection then serves the next request as the final answer allows.
TEST_F(BodyTest, InterimAnswersAreSkipped) {
    const std::string interim = "HTTP/1.1 103 Early Hints\r\nLink: </s.css>; rel=preload\r\n\r\n"
                                "HTTP/1.1 100 Continue\r\n\r\n";
    const std::string finalHead = "HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\n";
    enum class M { Head, Get, GetBody };
    for (const bool twoWrites : {false, true})
        for (const bool keepAlive : {false, true})
            for (const M mode : {M::Head, M::Get, M::GetBody}) {
                SCOPED_TRACE(std::string(twoWrites ? "two writes" : "one write") + (keepAlive ? ", kept" : "") +
                             (mode == M::Head ? ", HEAD" : mode == M::Get ? ", GET" : ", GET with a body"));
                THttpCli::CloseIdleConnections();
                Server.ClearRequests();
                Server.SetKeepAlive(keepAlive);
                for (const char* method : {"HEAD", "GET"}) {
                    const std::string key = std::string(method) + " /i";
                    const std::string head = finalHead + (std::string(method) == "GET" ? "gone" : "");
                    if (twoWrites)
                        Server.RouteInTwo(key, interim, head, 30);
                    else
                        Server.Route(key, interim + head);
                }
                Server.Route("/after", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
                TStringBodySink sink;
                auto cli = Client(Server.Url("/i"));
                cli->KeepAlive = keepAlive;
                cli->Method = mode == M::Head ? THttpCli::TMethod::Head : THttpCli::TMethod::Get;
                if (mode == M::GetBody) cli->BodySink = &sink;
                const TOutcome r = RunRequest(*cli, 10000, true);
                EXPECT_EQ(r.Status, 404);
                EXPECT_EQ(r.Reason, "Not Found");
                EXPECT_EQ(r.Length, 4);
                EXPECT_EQ(cli->Failure(), TFailureKind::None);
                EXPECT_EQ(sink.Bytes, mode == M::GetBody ? "gone" : "");
                auto next = Client(Server.Url("/after"));
                next->KeepAlive = keepAlive;
                EXPECT_EQ(RunRequest(*next).Status, 200);
                const bool kept = keepAlive && mode != M::Get;  // a GET without a body says close
                EXPECT_EQ(Server.Connections(), kept ? 1u : 2u);
            }
}

// A 101 nobody asked for is no answer at all: the request fails, whatever the method.
TEST_F(BodyTest, AnUnaskedSwitchOfProtocolsIsAFailedRequest) {
    Server.Route("/ws", "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n\r\n");
    for (const bool body : {false, true}) {
        SCOPED_TRACE(body);
        auto cli = Client(Server.Url("/ws"));
        TStringBodySink sink;
        if (body) {
            cli->Method = THttpCli::TMethod::Get;
            cli->BodySink = &sink;
        }
        const TOutcome r = RunRequest(*cli, 10000, true);
        EXPECT_EQ(r.Status, 404);
        EXPECT_EQ(r.Reason, "Invalid response: a switch of protocols nobody asked for");
        EXPECT_EQ(cli->Failure(), TFailureKind::BadResponse);
    }
}

// Lengths that disagree leave no one knowing where the body ends: the answer is invalid, at once
// (no wait for a close that never comes), and its connection is closed rather than kept. A HEAD
// answer has no body to frame: its lengths only leave the size unknown.
TEST_F(BodyTest, LengthsThatDisagreeAreAnInvalidAnswer) {
    Server.SetKeepAlive(true);
    Server.Route("GET /two", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 50\r\n\r\nhello");
    Server.Route("GET /nan", "HTTP/1.1 200 OK\r\nContent-Length: 5x\r\n\r\nhello");
    Server.Route("HEAD /two", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 50\r\n\r\n");
    for (const char* path : {"/two", "/nan"}) {
        SCOPED_TRACE(path);
        THttpCli::CloseIdleConnections();
        const TBody b = Get(Server.Url(path), 0, true, [](THttpCli& c) { c.InactivityTimeoutMs = 5000; });
        EXPECT_EQ(b.Result.Status, 404);
        EXPECT_EQ(b.Result.Reason, "Invalid response: its Content-Length is no number or given with different values");
        EXPECT_EQ(b.Failure, TFailureKind::BadResponse);
        EXPECT_EQ(b.Bytes, "");
        EXPECT_EQ(THttpCli::IdleConnections(), 0u);
        EXPECT_TRUE(QTest::qWaitFor([&] { return Server.OpenConnections() == 0; }, 5000));
    }
    auto cli = Client(Server.Url("/two"));
    cli->KeepAlive = true;
    const TOutcome r = RunRequest(*cli);
    EXPECT_EQ(r.Status, 200);
    EXPECT_EQ(r.Length, 0);
    EXPECT_EQ(cli->Failure(), TFailureKind::None);
}
