// Watching (自動チェック) through the real main window: the watch timer with a short interval,
// runs never overlapping, Stop and the settings dialog, the save after each complete run, and
// the desktop notification and task-bar count on a private session bus with a notification
// service of the test's own. Every page is served on 127.0.0.1.
#include "Application.h"
#include "CheckHistory.h"
#include "DesktopNotification.h"
#include "DialogRecorder.h"
#include "MainFormTest.h"
#include "PrivateSessionBus.h"
#include "ScriptedHttpServer.h"
#include "TestFiles.h"
#include "UConfigForm.h"
#include "Watch.h"
#include "main.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QMutex>
#include <QMutexLocker>
#include <QPair>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QVariantMap>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string Ok(int length) {
    return "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n";
}
const std::string NotFound = "HTTP/1.0 404 Not Found\r\n\r\n";

class Watch : public MainFormTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        MainFormTest::SetUp();
        configForm = new TconfigForm(form.get());
        connect(form->Run, &TCheckRun::Done, [this] {
            ++done;
            statusAfterRun.push_back(form->StatusBar1->SimpleText());
            if (onDone) onDone(done);
        });
    }
    void TearDown() override {
        configForm = nullptr;
        MainFormTest::TearDown();
    }
    static void connect(TCheckRun* run, void (TCheckRun::*signal)(), std::function<void()> slot) {
        QObject::connect(run, signal, run, std::move(slot));
    }

    std::string Path(const std::string& name) const { return dir.path().toStdString() + "/" + name; }
    // A source with a link per path, titled as given, opened in the window.
    void Open(const std::vector<std::pair<std::string, std::string>>& links) {
        std::string html;
        for (const auto& [path, title] : links) html += "<a href=\"" + server.Url(path) + "\">" + title + "</a>\n";
        WriteBytes(Path("links.html"), html);
        form->OpenFiles({Path("links.html")});
        ASSERT_EQ(form->Rows.Count(), static_cast<int>(links.size()));
    }
    // The user saves the results as the program's report under this name.
    void ChooseResultFile(const std::string& fileName) {
        dialogs.PushFile(QString::fromStdString(fileName), 3);
        form->SaveButtonClick();
        ASSERT_EQ(form->FResultFileName, fileName);
    }
    void WatchEvery(int ms) {
        form->Watch->WatchIntervalOverrideMs = ms;
        configForm->SwitchBox(&TCheckSettings::AutoCheck)->setChecked(true);
        form->Watch->UpdateWatchTimer();
    }
    // The next run an hour away: what a run left stays for the checks.
    void Pause() {
        form->Watch->WatchIntervalOverrideMs = 3600 * 1000;
        form->Watch->UpdateWatchTimer();
    }
    bool WaitForRuns(int n) { return QTest::qWaitFor([&] { return done >= n; }, 20000); }

    QTemporaryDir dir;
    DialogRecorder dialogs;
    ScriptedHttpServer server;
    int done = 0;
    std::vector<QString> statusAfterRun;
    std::function<void(int)> onDone;
};

}  // namespace

TEST_F(Watch, OffByDefaultNoTimerAndTheWindowSavesOnlyWhenAsked) {
    server.SetDefault(Ok(5));
    Open({{"/a", "A"}});
    ChooseResultFile(Path("result.html"));
    EXPECT_FALSE(configForm->SwitchBox(&TCheckSettings::AutoCheck)->isChecked());
    EXPECT_FALSE(form->Watch->WatchTimer->isActive());
    fs::remove(Path("result.html"));
    const int beeps = Application->BeepCount();
    form->StartButton->click();
    ASSERT_TRUE(WaitForRuns(1));
    EXPECT_FALSE(form->Watch->WatchTimer->isActive());
    EXPECT_FALSE(fs::exists(Path("result.html"))) << "saved only by Save";
    EXPECT_EQ(form->FModified, 1);
    EXPECT_EQ(Application->BeepCount(), beeps + 1);
    EXPECT_EQ(form->StatusBar1->SimpleText(), QStringLiteral("Done"));
}

// A slow page and a short interval: each run starts only after the one before has ended, and
// the timer is off while one goes. No result file was chosen, so none is written; a watched
// run ends without the beep.
TEST_F(Watch, TheTimerStartsARunAtItsIntervalNeverDuringOne) {
    server.SetDefault(Ok(5), 300);
    Open({{"/slow", "Slow"}});
    int tickedDuringRun = 0;
    QObject::connect(form->Run, &TCheckRun::Progress, form.get(), [&] {
        if (form->Watch->WatchTimer->isActive()) ++tickedDuringRun;
    });
    const int beeps = Application->BeepCount();
    onDone = [&](int n) { if (n == 3) Pause(); };
    EXPECT_FALSE(form->Watch->WatchTimer->isActive()) << "the setting is off";
    WatchEvery(50);
    EXPECT_TRUE(form->Watch->WatchTimer->isActive());
    ASSERT_TRUE(WaitForRuns(3));
    EXPECT_EQ(server.RequestCount(), 3u) << "one request per run: no run started during another";
    EXPECT_LE(server.MaxAnswersPending(), 1);
    EXPECT_EQ(tickedDuringRun, 0);
    EXPECT_EQ(Application->BeepCount(), beeps);
    EXPECT_FALSE(fs::exists(Path("links__.html"))) << "a proposed name is not a chosen file";
    EXPECT_TRUE(dialogs.Messages().empty());
}

TEST_F(Watch, StopEndsTheRunNotTheWatching) {
    server.RouteNever("/hang");
    Open({{"/hang", "Hang"}});
    ChooseResultFile(Path("result.html"));
    fs::remove(Path("result.html"));
    WatchEvery(50);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->RunState == 2; }, 10000));
    form->Watch->WatchIntervalOverrideMs = 3600 * 1000;
    bool aborted = false;
    QObject::connect(form->Run, &TCheckRun::Aborted, form.get(), [&] { aborted = true; });
    form->StopButton->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return aborted; }, 10000));
    EXPECT_TRUE(form->Watch->WatchTimer->isActive()) << "watching goes on";
    EXPECT_EQ(form->Watch->WatchTimer->interval(), 3600 * 1000);
    EXPECT_FALSE(fs::exists(Path("result.html"))) << "a stopped run is not saved";
}

// Changing the setting in the dialog counts when it closes: off stops the timer, a new interval
// starts it over.
TEST_F(Watch, TheDialogsSettingCountsAtOnce) {
    server.SetDefault(Ok(5));
    Open({{"/a", "A"}});
    const auto configure = [&](bool on, int minutes) {
        dialogs.Push([on, minutes](TDialogRequest& request) {
            EXPECT_EQ(request.kind, TDialogRequest::Modal);
            configForm->SwitchBox(&TCheckSettings::AutoCheck)->setChecked(on);
            configForm->NumberField(&TCheckSettings::AutoCheckMinutes)->SetValue(minutes);
            return mrOk;
        });
        form->ConfigButtonClick();
    };
    configure(true, 7);
    EXPECT_TRUE(form->Watch->WatchTimer->isActive());
    EXPECT_EQ(form->Watch->WatchTimer->interval(), 7 * 60 * 1000);
    configure(true, 5);
    EXPECT_EQ(form->Watch->WatchTimer->interval(), 5 * 60 * 1000);
    configure(false, 5);
    EXPECT_FALSE(form->Watch->WatchTimer->isActive());
    configure(true, 1);
    EXPECT_EQ(form->Watch->WatchTimer->interval(), 5 * 60 * 1000) << "five minutes at least";
    form->OpenFiles({Path("links.html")});
    EXPECT_TRUE(form->Watch->WatchTimer->isActive()) << "a new source is watched as well";
}

// A tick while a modal window is open (the settings being edited) starts the run once it has
// closed, not under it.
TEST_F(Watch, ATickUnderAModalWindowWaitsForItToClose) {
    server.SetDefault(Ok(5));
    Open({{"/a", "A"}});
    WatchEvery(3600 * 1000);
    int stateUnderModal = -1;
    dialogs.Push([&](TDialogRequest&) {
        form->Watch->WatchTimerTimer();
        QTest::qWait(0);
        stateUnderModal = form->RunState;
        return mrCancel;
    });
    form->ConfigButtonClick();
    EXPECT_EQ(stateUnderModal, 0);
    ASSERT_TRUE(WaitForRuns(1));
    EXPECT_EQ(server.RequestCount(), 1u);
}

// A result file that cannot be written: one line in the status bar, no message box that would
// hold the next runs, and the next run comes and tries again.
TEST_F(Watch, ASaveThatFailsIsAStatusLineAndTheWatchGoesOn) {
    server.SetDefault(Ok(5));
    Open({{"/a", "A"}});
    fs::create_directories(Path("gone"));
    ChooseResultFile(Path("gone/result.html"));
    fs::remove_all(Path("gone"));
    dialogs.Clear();
    WatchEvery(50);
    ASSERT_TRUE(WaitForRuns(2));
    for (const QString& status : statusAfterRun) {
        EXPECT_TRUE(status.startsWith(QString::fromUtf8("result.html に保存できません: "))) << status.toStdString();
    }
    EXPECT_TRUE(dialogs.Shown().empty());
    EXPECT_EQ(form->FModified, 1) << "the results are still unsaved";
    fs::create_directories(Path("gone"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(Path("gone/result.html")); }, 10000)) << "saved once it can be";
}

// Pages read by content while another program holds the check history: each watched run says
// so in the status bar, not in a message box that would hold the next runs, and a run after the
// history is free again is kept.
TEST_F(Watch, AHistoryInUseIsAStatusLineAndTheWatchGoesOn) {
    const QByteArray oldData = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", dir.path().toUtf8());
    server.SetDefault(Ok(5));
    Open({{"/a", "A"}});
    configForm->SwitchBox(&TCheckSettings::ContentChange)->setChecked(true);
    auto holder = std::make_unique<TCheckHistory>(TCheckHistory::DefaultPath());
    holder->BeginRun();
    dialogs.Clear();
    onDone = [&](int n) {
        if (n == 2) holder.reset();  // the other program ends
        if (n == 3) Pause();
    };
    WatchEvery(50);
    ASSERT_TRUE(WaitForRuns(3));
    ASSERT_GE(statusAfterRun.size(), 3u);
    for (size_t i = 0; i < 2; ++i)
        EXPECT_NE(statusAfterRun[i].indexOf(QStringLiteral("in use by another program")), -1) << statusAfterRun[i].toStdString();
    EXPECT_EQ(statusAfterRun[2], QStringLiteral("Done"));
    EXPECT_TRUE(dialogs.Shown().empty());
    {
        const TCheckHistory history(TCheckHistory::DefaultPath());
        EXPECT_FALSE(history.Checks(server.Url("/a")).empty()) << "the run after the lock was kept";
    }
    if (oldData.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", oldData);
}

// Without a session bus the window says once in the status bar that it cannot notify, with no
// message box; the results are saved all the same.
TEST_F(Watch, WithoutASessionBusOneStatusLine) {
    ASSERT_EQ(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr);
    server.RouteSequence("/a", {NotFound, Ok(5), NotFound});
    Open({{"/a", "A"}});
    ChooseResultFile(Path("result.html"));
    dialogs.Clear();
    onDone = [&](int n) { if (n == 3) Pause(); };
    WatchEvery(50);
    ASSERT_TRUE(WaitForRuns(3));
    ASSERT_EQ(statusAfterRun.size(), 3u);
    EXPECT_EQ(statusAfterRun[0], QString::fromUtf8("デスクトップに通知できません: no session bus"));
    EXPECT_EQ(statusAfterRun[1], QStringLiteral("Done"));
    EXPECT_EQ(statusAfterRun[2], QStringLiteral("Done")) << "said once";
    EXPECT_TRUE(dialogs.Shown().empty());
    EXPECT_NE(ReadBytes(Path("result.html")).find("Not Found"), std::string::npos);
    EXPECT_EQ(form->FModified, 0);
}

namespace {

// The desktop's side on a private bus: a notification service and a task-bar that records the
// count. It runs in a thread of its own, as a real daemon runs in a process of its own, since
// the window waits for the service's answer on its own thread.
class FakeDesktop : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // While holding, Notify records the call and keeps its answer until Release sends it.
    void Hold(bool hold) {
        QMutexLocker lock(&mutex);
        holding = hold;
    }
    int Held() const {
        QMutexLocker lock(&mutex);
        return static_cast<int>(held.size());
    }
    void Release(QDBusConnection& bus) {
        QList<QPair<QDBusMessage, uint>> answers;
        {
            QMutexLocker lock(&mutex);
            answers.swap(held);
        }
        for (const auto& [call, id] : answers) bus.send(call.createReply(id));
    }
    struct Call {
        QString appName, summary, body;
        QStringList actions;
        uint id;
    };
    QList<Call> Calls() const {
        QMutexLocker lock(&mutex);
        return calls;
    }
    QList<qlonglong> Counts() const {
        QMutexLocker lock(&mutex);
        return counts;
    }

public slots:
    // A service that reads markup in the body, as the common desktops' do.
    QStringList GetCapabilities() { return {QStringLiteral("actions"), QStringLiteral("body"), QStringLiteral("body-markup")}; }
    uint Notify(const QString& appName, uint replacesId, const QString& /*icon*/, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& /*hints*/, int /*timeout*/) {
        QMutexLocker lock(&mutex);
        const uint id = replacesId ? replacesId : ++nextId;
        calls.append({appName, summary, body, actions, id});
        if (holding) {
            setDelayedReply(true);
            held.append({message(), id});
        }
        return id;
    }
    void LauncherUpdate(const QString& /*uri*/, const QVariantMap& properties) {
        QMutexLocker lock(&mutex);
        if (properties.contains(QStringLiteral("count"))) counts.append(properties.value(QStringLiteral("count")).toLongLong());
    }

private:
    mutable QMutex mutex;
    QList<Call> calls;
    QList<qlonglong> counts;
    uint nextId = 41;
    bool holding = false;
    QList<QPair<QDBusMessage, uint>> held;
};

// Qt makes a process's session-bus connection once, at its first use, to the bus named then: a
// later case in the same process would still talk to the first case's bus, ended by then. Each
// case therefore has a process of its own: under ctest every case runs alone; run by hand, the
// first case runs here and each later one in a child copy of this program that runs that case
// only, whose verdict is this case's.
class WatchOnABus : public Watch {
protected:
    void SetUp() override {
        static bool busUsedHere = false;
        if (busUsedHere) {
            ranInChild = true;
            RunInChild();
            return;
        }
        busUsedHere = true;
        bus.emplace();
        ASSERT_TRUE(bus->Started()) << "dbus-daemon (package dbus) is needed";
        ::setenv("DBUS_SESSION_BUS_ADDRESS", bus->Address().constData(), 1);
        desktopThread.start();
        desktop = std::make_unique<FakeDesktop>();
        desktop->moveToThread(&desktopThread);
        desktopBus = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QString::fromUtf8(bus->Address()), QStringLiteral("desktop")));
        ASSERT_TRUE(desktopBus->registerObject(QStringLiteral("/org/freedesktop/Notifications"), desktop.get(),
                                               QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(desktopBus->registerService(QStringLiteral("org.freedesktop.Notifications")));
        ASSERT_TRUE(desktopBus->connect(QString(), QStringLiteral("/com/canonical/unity/launcherentry/0"),
                                        QStringLiteral("com.canonical.Unity.LauncherEntry"), QStringLiteral("Update"),
                                        desktop.get(), SLOT(LauncherUpdate(QString, QVariantMap))));
        Watch::SetUp();
    }
    void TearDown() override {
        if (ranInChild) return;
        Watch::TearDown();
        desktopBus.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("desktop"));
        desktopThread.quit();
        desktopThread.wait();
        desktop.reset();
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
    void Click(uint id) {
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                         QStringLiteral("org.freedesktop.Notifications"),
                                                         QStringLiteral("ActionInvoked"));
        signal << id << QStringLiteral("default");
        desktopBus->send(signal);
    }

    // The case ran in a child: its body has nothing left to do here.
    bool RanInChild() const { return ranInChild; }

    std::optional<PrivateSessionBus> bus;
    QThread desktopThread;
    std::unique_ptr<FakeDesktop> desktop;
    std::unique_ptr<QDBusConnection> desktopBus;

private:
    void RunInChild() {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        const QString name = QString::fromUtf8(info->test_suite_name()) + QLatin1Char('.') + QString::fromUtf8(info->name());
        QProcess child;
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + name});
        ASSERT_TRUE(child.waitForStarted(10000));
        const bool ended = child.waitForFinished(240000);
        if (!ended) {
            child.kill();
            child.waitForFinished(10000);
        }
        const QString output = QString::fromUtf8(child.readAll());
        ASSERT_TRUE(ended) << "the child running " << name.toStdString() << " did not end:\n" << output.toStdString();
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
        EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
        EXPECT_TRUE(output.contains(QStringLiteral("[       OK ] ") + name)) << output.toStdString();
    }

    bool ranInChild = false;
};

}  // namespace

// Each case on a bus costs a process, so the steps on the bus share few cases. A page that changes
// and a link that breaks between runs: the first run learns the pages, the second finds nothing
// new, the third sends one notification (counts and titles, escaped for a service that reads
// markup), sets the task-bar count and rewrites the result file; the notification's action brings
// the window up and clears the count; a re-check of some rows tells only what it found.
TEST_F(WatchOnABus, AChangedPageAndABrokenLinkAreToldAndSaved) {
    if (RanInChild()) return;
    server.RouteSequence("/page", {Ok(5), Ok(5), Ok(7)});
    server.RouteSequence("/gone", {Ok(3), Ok(3), NotFound});
    server.SetDefault(Ok(1));
    Open({{"/page", "Page"}, {"/calm", "Calm"}, {"/gone", "Gone &amp; lost"}});
    ChooseResultFile(Path("result.html"));
    fs::remove(Path("result.html"));
    onDone = [&](int n) {
        if (n == 3) Pause();  // the checks below read the state the third run left
    };
    WatchEvery(50);

    ASSERT_TRUE(WaitForRuns(1));
    EXPECT_TRUE(fs::exists(Path("result.html"))) << "saved after the run";
    EXPECT_EQ(form->FModified, 0);
    ASSERT_TRUE(WaitForRuns(2));
    EXPECT_TRUE(desktop->Calls().isEmpty()) << "first sizes and unchanged pages are no news";

    ASSERT_TRUE(WaitForRuns(3));
    // The window does not wait for the service's answer: the call arrives soon after the run.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !desktop->Calls().isEmpty(); }, 10000));
    const QList<FakeDesktop::Call> calls = desktop->Calls();
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].appName, QStringLiteral("Hrefscout"));
    EXPECT_EQ(calls[0].summary, QString::fromUtf8("links.html: 更新 1件, リンク切れ 1件"));
    EXPECT_EQ(calls[0].body, QStringLiteral("Page\nGone &amp; lost")) << "the title as written, not as markup";
    EXPECT_EQ(calls[0].actions, (QStringList{QStringLiteral("default"), QString::fromUtf8("表示")}));
    const std::string saved = ReadBytes(Path("result.html"));
    EXPECT_NE(saved.find("Not Found"), std::string::npos) << "the third run's results are in the file";
    EXPECT_EQ(form->FModified, 0);
    EXPECT_EQ(statusAfterRun.back(), QStringLiteral("Done"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !desktop->Counts().isEmpty(); }, 10000));
    EXPECT_EQ(desktop->Counts().last(), 2);

    form->showMinimized();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->isMinimized(); }, 5000));
    Click(calls[0].id + 1);  // another notification's
    Click(calls[0].id);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->isMinimized() && form->isVisible(); }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return desktop->Counts().last() == 0; }, 10000));
    EXPECT_TRUE(dialogs.Messages().empty());

    // A re-check of one calm row: the changed page and the broken link it did not check are no
    // news again.
    ASSERT_EQ(form->Rows.Item(0)->Mark, TChangeMark::Changed);
    form->StartCheck({1});
    ASSERT_TRUE(WaitForRuns(4));
    EXPECT_EQ(desktop->Calls().size(), 1);
}

// A notification service that holds its answer holds nothing up: the next runs go on while the
// call waits (a blocking call would have held the window until the call timed out); a notice
// posted meanwhile follows the answer and replaces the bubble; an answer that never comes is
// said once in the status bar.
TEST_F(WatchOnABus, AServiceThatDoesNotAnswerHoldsNothingUp) {
    if (RanInChild()) return;
    desktop->Hold(true);
    server.RouteSequence("/page", {Ok(5), Ok(7), Ok(9), Ok(11)});
    Open({{"/page", "Page"}});
    onDone = [&](int n) {
        if (n == 3) Pause();
    };
    WatchEvery(50);
    ASSERT_TRUE(WaitForRuns(3));
    ASSERT_TRUE(QTest::qWaitFor([&] { return desktop->Held() == 1; }, 10000));
    EXPECT_EQ(desktop->Calls().size(), 1) << "run 3's notice waits for run 2's answer";
    EXPECT_EQ(statusAfterRun, (std::vector<QString>{QStringLiteral("Done"), QStringLiteral("Done"), QStringLiteral("Done")}));

    desktop->Release(*desktopBus);
    ASSERT_TRUE(QTest::qWaitFor([&] { return desktop->Calls().size() == 2; }, 10000));
    const QList<FakeDesktop::Call> calls = desktop->Calls();
    EXPECT_EQ(calls[1].id, calls[0].id) << "the later notice replaces the bubble";
    EXPECT_EQ(calls[1].summary, QString::fromUtf8("links.html: 更新 1件"));

    // The second call is held for good: after the answer's time-out, one line says so.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return form->StatusBar1->SimpleText().startsWith(QString::fromUtf8("デスクトップに通知できません: ")); }, 15000));
    EXPECT_TRUE(dialogs.Shown().empty());
}

#include "test_watch.moc"
