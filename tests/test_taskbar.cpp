// The check run's progress on the task-bar entry: the com.canonical.Unity.LauncherEntry signal,
// caught on a private session bus that the test starts.
#include "Application.h"
#include "DialogRecorder.h"
#include "LauncherEntry.h"
#include "MainFormTest.h"
#include "PrivateSessionBus.h"
#include "ScriptedHttpServer.h"
#include "UURLstat.h"
#include "main.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QTest>
#include <QToolButton>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

// Records every Update signal that reaches its connection.
class UpdateCatcher : public QObject {
    Q_OBJECT
public:
    // progress stays -1 when a message does not carry exactly two arguments. With two arguments a
    // missing "progress" reads as 0, so hasProgress is what tells a sent 0 from none.
    struct Update {
        QString appUri;
        double progress = -1;
        bool visible = false;
        bool hasProgress = false;
    };
    std::vector<Update> updates;

public slots:
    // A message of another shape is recorded too, with an empty appUri, so the size checks in the
    // tests still count it.
    void Got(const QDBusMessage& message) {
        const QList<QVariant> args = message.arguments();
        Update u;
        if (args.size() == 2) {
            u.appUri = args[0].toString();
            // The a{sv} map arrives wrapped in a QDBusArgument, which qdbus_cast unpacks.
            const QVariantMap props = qdbus_cast<QVariantMap>(args[1]);
            u.hasProgress = props.contains(QStringLiteral("progress"));
            u.progress = props.value(QStringLiteral("progress")).toDouble();
            u.visible = props.value(QStringLiteral("progress-visible")).toBool();
        }
        updates.push_back(u);
    }
};

namespace {

const char AppUri[] = "application://org.example.Hrefscout.desktop";

// Row i asks for "/p" plus i, so a test can give a single row its own route, as the Stop test does
// with "/p0".
void AddRows(ScriptedHttpServer& server, int rows) {
    // Rows belong to the main window's row list.
    for (int i = 0; i < rows; ++i) {
        auto* r = Form1->Rows.Add();
        r->SetTitle("t");
        r->SetURL(server.Url("/p" + std::to_string(i)));
    }
}

// qWaitFor keeps the event loop turning while it polls, which lets the run proceed. The text must
// match exactly, and after 20 seconds the result is false.
bool WaitForStatus(TForm1* form, const char* text) {
    return QTest::qWaitFor([&] { return form->StatusBar1->SimpleText() == QString::fromLatin1(text); }, 20000);
}

// Declared first: when the whole file runs in one process, this test runs before any bus exists.
class NoSessionBus : public MainFormTest {
protected:
    DialogRecorder dialogs;
    ScriptedHttpServer server;
};

TEST_F(NoSessionBus, TheRunGoesOnAndNothingFails) {
    // The test proves something only without a bus address in the environment. TaskBar sets one
    // for its suite and takes it away again at the end.
    ASSERT_EQ(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr);
    SourceFileName = "/data/links.html";
    form->FResultFileName = "/data/links__.html";
    server.SetDefault("HTTP/1.0 200 OK\r\n\r\n");
    AddRows(server, 3);
    form->StartButton->click();
    ASSERT_TRUE(WaitForStatus(form.get(), "Done"));
    EXPECT_EQ(Application->Title(), QStringLiteral("100% links.html"));
    EXPECT_TRUE(dialogs.Shown().empty());
}

// One private session bus for the suite: the program's connection to the session bus is made
// once per process, at its first signal.
class TaskBar : public MainFormTest {
protected:
    static void SetUpTestSuite() {
        bus = new PrivateSessionBus();
        catcher = new UpdateCatcher();
        if (!bus->Started()) return;
        const QByteArray address = bus->Address();
        ::setenv("DBUS_SESSION_BUS_ADDRESS", address.constData(), 1);
        QDBusConnection watcher = QDBusConnection::connectToBus(QString::fromUtf8(address), QStringLiteral("watcher"));
        watching = watcher.isConnected() &&
                   watcher.connect(QString(), QString(), QStringLiteral("com.canonical.Unity.LauncherEntry"),
                                   QStringLiteral("Update"), catcher, SLOT(Got(QDBusMessage)));
    }
    static void TearDownTestSuite() {
        QDBusConnection::disconnectFromBus(QStringLiteral("watcher"));
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
        delete bus;
        delete catcher;
    }
    void SetUp() override {
        ASSERT_TRUE(watching) << "a private session bus could not be started (dbus-daemon, package dbus)";
        MainFormTest::SetUp();
        SourceFileName = "/data/links.html";
        form->FResultFileName = "/data/links__.html";
        catcher->updates.clear();
    }
    // Lets signals on their way arrive: a round trip through the bus comes back after them.
    void Settle() {
        QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")));
        QDBusConnection(QStringLiteral("watcher")).call(QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")));
        QTest::qWait(0);
    }
    std::vector<UpdateCatcher::Update> UpdatesFor(const char* uri) {
        std::vector<UpdateCatcher::Update> out;
        for (const auto& u : catcher->updates)
            if (u.appUri == QString::fromLatin1(uri)) out.push_back(u);
        return out;
    }

    static inline PrivateSessionBus* bus = nullptr;
    static inline UpdateCatcher* catcher = nullptr;
    static inline bool watching = false;
    DialogRecorder dialogs;
    ScriptedHttpServer server;
};

TEST_F(TaskBar, ARunShowsItsProgressOnTheEntryAndTakesItOffAtTheEnd) {
    server.SetDefault("HTTP/1.0 200 OK\r\n\r\n");
    AddRows(server, 4);
    form->StartButton->click();
    ASSERT_TRUE(WaitForStatus(form.get(), "Done"));
    // The status text changes inside the process while the signal travels over the bus, so "Done"
    // does not yet mean that the last update has arrived.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !catcher->updates.empty() && !catcher->updates.back().visible; }, 10000));
    const auto u = UpdatesFor(AppUri);
    // Equal sizes show that no update came for another entry or in another shape.
    ASSERT_EQ(u.size(), catcher->updates.size());
    // 0 %, then each of four rows, then the progress goes off.
    ASSERT_EQ(u.size(), 6u);
    // Quarters are exact in binary.
    const double expected[] = {0.0, 0.25, 0.5, 0.75, 1.0};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_TRUE(u[i].visible) << i;
        ASSERT_TRUE(u[i].hasProgress) << i;
        EXPECT_DOUBLE_EQ(u[i].progress, expected[i]) << i;
    }
    EXPECT_FALSE(u[5].visible);
    // The icon text keeps its texts.
    EXPECT_EQ(Application->Title(), QStringLiteral("100% links.html"));

    // Idle, nothing more is sent.
    form->UpdateButtons();
    form->UpdateCaption();
    // Without this round trip the count could be read before a surplus signal arrives, and the
    // check would pass wrongly.
    Settle();
    EXPECT_EQ(catcher->updates.size(), 6u);
}

TEST_F(TaskBar, StopTakesTheProgressOffOnceTheRequestsAreGone) {
    server.RouteNever("/p0");
    AddRows(server, 1);
    form->StartButton->click();
    // Stop is clicked once the progress is known to be shown; otherwise there would be nothing to
    // take off.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !catcher->updates.empty(); }, 10000));
    EXPECT_TRUE(catcher->updates.back().visible);
    form->StopButton->click();
    ASSERT_TRUE(WaitForStatus(form.get(), "Aborted"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !catcher->updates.back().visible; }, 10000));
    EXPECT_EQ(catcher->updates.back().appUri, QString::fromLatin1(AppUri));
}

TEST_F(TaskBar, OneSignalPerWholePercentAndNoneToHideWhatIsNotShown) {
    const char uri[] = "application://org.example.Test.desktop";
    // An entry with its own name, so that its signals can be told from those of the program's
    // entry.
    TLauncherEntry entry(QStringLiteral("org.example.Test"));
    entry.Hide();
    Settle();
    EXPECT_TRUE(UpdatesFor(uri).empty());

    // 1001 calls make 101 signals: 0 sends 0 %, 0.001 to 0.009 send nothing new, and the next
    // comes at about 0.01.
    for (int i = 0; i <= 1000; ++i) entry.SetProgress(i / 1000.0);
    // 7 is held to 1.0, and as 100 % has already been sent, no signal follows.
    entry.SetProgress(7);  // more than done is done
    entry.Hide();
    entry.Hide();
    Settle();
    const auto u = UpdatesFor(uri);
    ASSERT_EQ(u.size(), 102u);  // 0 % to 100 %, then off once
    for (size_t k = 0; k <= 100; ++k) {
        EXPECT_TRUE(u[k].visible) << k;
        // Steps are 0.001 apart. Where rounding puts a product such as 0.29 * 100 just below 29,
        // the signal may come one step later, at 0.291, which 0.0015 still allows.
        EXPECT_NEAR(u[k].progress, static_cast<double>(k) / 100.0, 0.0015) << k;  // the first step of each percent
    }
    EXPECT_FALSE(u[101].visible);
}

}  // namespace

#include "test_taskbar.moc"
