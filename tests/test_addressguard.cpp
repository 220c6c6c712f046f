// Addresses a run is told to leave alone: decided on the address a name gives before any
// connection, after a redirect too, and the skipped links counted by hrefscout-check. Loopback
// cases run against servers on 127.0.0.1; private and link-local ones only inside a network
// namespace of their own (only loopback up, the addresses put on it there), so nothing can
// leave the machine if the guard fails.
#include "AddressClass.h"
#include "HttpCli.h"
#include "ScriptedHttpServer.h"
#include "TestFiles.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <vector>
#include <memory>
#include <string>

namespace {

struct TOutcome {
    int Status = 0;
    TFailureKind Failure = TFailureKind::None;
    std::string Text;
};

TOutcome Request(const std::string& url, unsigned guard) {
    THttpCli client;
    client.URL = url;
    client.AddressGuard = guard;
    bool done = false;
    client.OnRequestDone = [&](THttpCli*) { done = true; };
    client.HeadAsync();
    EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 10000)) << url;
    return {client.StatusCode(), client.Failure(), client.ReasonPhrase()};
}

struct TRun {
    int exitCode = -1;
    std::string out, err;
};

TRun RunCheck(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(HREFSCOUT_CHECK_EXE), QStringList{"--no-config"} + args);
    EXPECT_TRUE(p.waitForStarted(10000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return p.state() == QProcess::NotRunning; }, 60000));
    return {p.exitCode(), p.readAllStandardOutput().toStdString(), p.readAllStandardError().toStdString()};
}

TEST(AddressGuard, ALoopbackHostIsNeverConnectedToWhenLeftAlone) {
    ScriptedHttpServer server;
    server.Route("/a", "HTTP/1.0 200 OK\r\n\r\n");
    const TOutcome refused = Request(server.Url("/a"), AddressGuard::Loopback);
    EXPECT_EQ(refused.Failure, TFailureKind::ExcludedAddress);
    EXPECT_EQ(refused.Status, 404);
    EXPECT_EQ(refused.Text, "Excluded address: loopback (127.0.0.1)");
    EXPECT_EQ(THttpCli::ExcludedAddressReason(refused.Text), "loopback");
    EXPECT_EQ(THttpCli::ExcludedAddressReason("Connection refused (Error #111)"), "");
    EXPECT_EQ(server.Connections(), 0u);
    // Other kinds leave it be.
    EXPECT_EQ(Request(server.Url("/a"), AddressGuard::Private | AddressGuard::LinkLocal).Status, 200);
    EXPECT_EQ(server.Connections(), 1u);
}

TEST(AddressGuard, TheCheckerSkipsAndCountsTheLinksLeftAlone) {
    ScriptedHttpServer server;
    server.Route("/a", "HTTP/1.0 200 OK\r\n\r\n");
    server.Route("/gone", "HTTP/1.0 404 Not Found\r\n\r\n");
    QTemporaryDir dir;
    const std::string page = dir.path().toStdString() + "/page.html";
    WriteBytes(page, "<a href=\"" + server.Url("/a") + "\">a</a><a href=\"" + server.Url("/gone") + "\">g</a>");
    TRun run = RunCheck({"--exclude-loopback", QString::fromStdString(page)});
    EXPECT_EQ(run.exitCode, 0) << "links left alone are neither broken nor unchecked";
    EXPECT_NE(run.out.find("0 OK, 0 warning, 0 broken"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("2 links skipped: excluded address (loopback 2)"), std::string::npos) << run.out;
    EXPECT_EQ(server.Connections(), 0u);
    run = RunCheck({"--exclude-all-private", "--format", "json", QString::fromStdString(page)});
    EXPECT_EQ(run.out.find(server.Url("/a")), std::string::npos) << "not a row of the results: " << run.out;
    EXPECT_EQ(server.Connections(), 0u);
    run = RunCheck({"--exclude-private", QString::fromStdString(page)});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(server.Connections(), 2u);
}

// The private and link-local cases: this test program again, under unshare -n.
TEST(AddressGuard, PrivateAndLinkLocalAddressesInANetworkNamespaceOfTheirOwn) {
    if (QProcess::execute("unshare", {"-rn", "true"}) != 0)
        GTEST_SKIP() << "unshare -rn is not permitted here: the private-address cases need a network namespace";
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HREFSCOUT_NETNS_CHILD", "1");
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start("unshare", {"-rn", QCoreApplication::applicationFilePath(), "--gtest_filter=AddressGuardNetnsChild.*"});
    ASSERT_TRUE(child.waitForStarted(10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return child.state() == QProcess::NotRunning; }, 120000));
    const std::string out = child.readAll().toStdString();
    EXPECT_EQ(child.exitCode(), 0) << out;
    EXPECT_NE(out.find("[  PASSED  ] 2 tests"), std::string::npos) << out;
}

// A server on an address of the namespace's loopback that answers 200 and counts connections.
class TCountingServer {
public:
    explicit TCountingServer(const char* address) {
        EXPECT_TRUE(FServer.listen(QHostAddress(QString::fromLatin1(address)), 0)) << address;
        QObject::connect(&FServer, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* s = FServer.nextPendingConnection()) {
                ++Connections;
                QObject::connect(s, &QTcpSocket::readyRead, s, [s] {
                    s->readAll();
                    s->write("HTTP/1.0 200 OK\r\n\r\n");
                    s->disconnectFromHost();
                });
                QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
    std::string Url(const char* host) const { return std::string("http://") + host + ":" + std::to_string(FServer.serverPort()) + "/"; }
    int Connections = 0;

private:
    QTcpServer FServer;
};

class AddressGuardNetnsChild : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("HREFSCOUT_NETNS_CHILD")) GTEST_SKIP() << "runs inside the namespace only";
        // Only loopback may be there: anything else and the test would reach a real network.
        // (/proc/self/net is the namespace's own; /sys/class/net would show the mount's.)
        std::vector<std::string> interfaces;
        std::ifstream dev("/proc/self/net/dev");
        std::string line;
        for (int n = 0; std::getline(dev, line); ++n) {
            const size_t colon = line.find(':');
            if (n < 2 || colon == std::string::npos) continue;
            const size_t start = line.find_first_not_of(' ');
            interfaces.push_back(line.substr(start, colon - start));
        }
        ASSERT_EQ(interfaces, std::vector<std::string>{"lo"}) << "not a network namespace of our own";
        for (const char* command : {"ip link set lo up", "ip addr replace 10.1.2.3/32 dev lo",
                                    "ip addr replace 169.254.169.254/32 dev lo", "ip addr replace 192.168.7.7/32 dev lo"})
            ASSERT_EQ(std::system(command), 0) << command;
    }
};

TEST_F(AddressGuardNetnsChild, PrivateAndLinkLocalAddressesDecidedBeforeAnyConnection) {
    TCountingServer priv("10.1.2.3"), metadata("169.254.169.254");
    using namespace AddressGuard;
    const struct {
        std::string url;
        unsigned guard;
        bool excluded;
    } cases[] = {
        {priv.Url("10.1.2.3"), 0, false},
        {priv.Url("10.1.2.3"), Private, true},
        {priv.Url("10.1.2.3"), LinkLocal | Loopback, false},
        {metadata.Url("169.254.169.254"), LinkLocal, true},
        {metadata.Url("169.254.169.254"), Private, false},
    };
    for (const auto& c : cases) {
        const int before = priv.Connections + metadata.Connections;
        const TOutcome o = Request(c.url, c.guard);
        EXPECT_EQ(o.Failure == TFailureKind::ExcludedAddress, c.excluded) << c.url << " " << o.Text;
        EXPECT_EQ(priv.Connections + metadata.Connections - before, c.excluded ? 0 : 1) << c.url;
    }
    // A name is judged by the address it resolves to.
    const THttpCli::TResolver saved = THttpCli::Resolver;
    THttpCli::Resolver = [](const std::string& name) {
        return name == "intranet.test" ? QList<QHostAddress>{QHostAddress("10.1.2.3")} : QList<QHostAddress>{};
    };
    const std::string named = "http://intranet.test" + priv.Url("10.1.2.3").substr(std::string("http://10.1.2.3").size());
    const TOutcome byName = Request(named, Private);
    THttpCli::Resolver = saved;
    EXPECT_EQ(byName.Failure, TFailureKind::ExcludedAddress);
    EXPECT_EQ(byName.Text, "Excluded address: private (10.1.2.3)");
    // After a redirect from an address that is allowed.
    ScriptedHttpServer start;
    start.Route("/r", "HTTP/1.0 302 Found\r\nLocation: " + metadata.Url("169.254.169.254") + "\r\n\r\n");
    const int before = metadata.Connections;
    const TOutcome redirected = Request(start.Url("/r"), LinkLocal);
    EXPECT_EQ(redirected.Failure, TFailureKind::ExcludedAddress) << redirected.Text;
    EXPECT_EQ(metadata.Connections, before);
}

TEST_F(AddressGuardNetnsChild, TheCheckerCountsEachReason) {
    TCountingServer priv("10.1.2.3"), home("192.168.7.7"), metadata("169.254.169.254");
    QTemporaryDir dir;
    const std::string page = dir.path().toStdString() + "/page.html";
    WriteBytes(page, "<a href=\"" + priv.Url("10.1.2.3") + "\">p</a><a href=\"" + home.Url("192.168.7.7") +
                         "\">h</a><a href=\"" + metadata.Url("169.254.169.254") + "latest/meta-data/\">m</a>");
    const TRun run = RunCheck({"--exclude-all-private", QString::fromStdString(page)});
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("3 links skipped: excluded address (link-local 1, private 2)"), std::string::npos) << run.out;
    // Events of the child process's servers: none connected to.
    QTest::qWait(100);
    EXPECT_EQ(priv.Connections + home.Connections + metadata.Connections, 0);
    const TRun allowed = RunCheck({"--exclude-link-local", QString::fromStdString(page)});
    EXPECT_NE(allowed.out.find("2 OK"), std::string::npos) << allowed.out;
    EXPECT_EQ(metadata.Connections, 0);
}

}  // namespace
