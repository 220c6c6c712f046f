// Watching: the timer that starts the runs, and what a watched run does at its end.
#include "Watch.h"

#include "Application.h"
#include "DesktopNotification.h"
#include "Dialogs.h"
#include "LauncherEntry.h"
#include "StatusBar.h"
#include "UConfigForm.h"
#include "main.h"

#include <QEvent>
#include <QTimer>

#include <exception>

TWatch::TWatch(TForm1& form) : QObject(&form), FForm(form), FWindow(form) {
    WatchTimer = new QTimer(this);
    WatchTimer->setObjectName(QStringLiteral("WatchTimer"));
    connect(WatchTimer, &QTimer::timeout, this, [this] { Guarded([this] { WatchTimerTimer(); }); });
    Notification = new TDesktopNotification(QStringLiteral("Hrefscout"), QStringLiteral(HREFSCOUT_APP_ID), this);
    connect(Notification, &TDesktopNotification::Activated, this, [this] { Guarded([this] { NotificationActivated(); }); });
    connect(Notification, &TDesktopNotification::Failed, this,
            [this](const QString& error) { Guarded([this, error] { NotificationFailed(error); }); });
    connect(form.Run, &TCheckRun::Done, this, [this] { Guarded([this] { AfterRun(true); }); });
    connect(form.Run, &TCheckRun::Aborted, this, [this] { Guarded([this] { AfterRun(false); }); });
    form.installEventFilter(this);
}

bool TWatch::eventFilter(QObject* watched, QEvent* event) {
    // Through the window alone: while it is being taken down the form is no longer one to ask.
    if (watched == &FWindow && event->type() == QEvent::ActivationChange && FWindow.isActiveWindow())
        RunProgressEntry().SetCount(0);
    return false;
}

bool TWatch::Watching() const {
    return !FWindowClosed && CheckSettingsInForce().AutoCheck && !SourceFileName.empty() && FForm.Rows.Count() > 0;
}

void TWatch::WindowClosed() {
    FWindowClosed = true;
    WatchTimer->stop();
}

void TWatch::UpdateWatchTimer(bool restart) {
    if (!Watching() || FForm.RunState != 0) {
        WatchTimer->stop();
        return;
    }
    const int interval =
        WatchIntervalOverrideMs > 0 ? WatchIntervalOverrideMs : CheckSettingsInForce().AutoCheckMinutes * 60 * 1000;
    if (restart || !WatchTimer->isActive() || WatchTimer->interval() != interval) WatchTimer->start(interval);
}

void TWatch::WatchTimerTimer() {
    // A run or an extraction going, or aborted requests still finishing: the timer starts over
    // when they end.
    if (!Watching() || FForm.RunState != 0 || !FForm.Run->Clients().empty()) return;
    // A run started under a modal window would change the list it works on (a save being
    // confirmed, the settings being edited): the run waits until it has closed.
    if (ModalOpen()) {
        if (!FWatchWaitsForModal) {
            FWatchWaitsForModal = true;
            AfterModal(this, [this] {
                FWatchWaitsForModal = false;
                if (WatchTimer->isActive()) Guarded([this] { WatchTimerTimer(); });
            });
        }
        return;
    }
    FWatchedRun = true;
    FForm.StartButtonClick();
    if (FForm.RunState != 2) FWatchedRun = false;
}

void TWatch::RunStarting(const std::vector<int>& rows) {
    // What the rows of the run were before it: a link broken again, or a page's first size, is
    // no news.
    FRowsBefore.clear();
    if (Watching())
        for (const int i : rows) FRowsBefore.emplace(FForm.Rows.Item(i), RowBeforeRun(*FForm.Rows.Item(i)));
    UpdateWatchTimer();
}

bool TWatch::TakeHistoryProblem(const QString& text) {
    if (!FWatchedRun) return false;
    FHistoryProblem = text;
    return true;
}

void TWatch::AfterRun(bool completed) {
    const bool watching = Watching();
    if (watching && completed) {
        // One line in the status bar says what went wrong; a message box would stop the next runs
        // until someone closes it.
        QString problem;
        SaveWatchedResults(problem);
        if (problem.isEmpty()) problem = FHistoryProblem;
        NotifyRun(problem);
        FRunProblemShown = !problem.isEmpty();
        if (FRunProblemShown) FForm.StatusBar1->SetSimpleText(problem);
    }
    FWatchedRun = false;
    FHistoryProblem.clear();
    FRowsBefore.clear();
    UpdateWatchTimer(true);
}

void TWatch::SaveWatchedResults(QString& problem) {
    if (!FForm.FResultFileChosen || FForm.FResultFileName.empty()) return;
    try {
        FForm.SaveResults(FForm.FResultFileName);
    } catch (const std::exception& e) {
        // The results stay unsaved ("(更新)" in the title) and the next run tries again.
        problem = tr("%1 に保存できません: %2").arg(FileNamePart(FForm.FResultFileName), QString::fromLocal8Bit(e.what()));
    }
}

void TWatch::NotifyRun(QString& problem) {
    const TChangeNotice notice = ChangeNoticeSince(FForm.Rows, [this](const TURLstat& row) {
        const auto it = FRowsBefore.find(&row);
        if (it != FRowsBefore.end()) return it->second;
        // A row the run did not check (a re-check of some rows) keeps what it showed: no news.
        TRowBefore untouched;
        untouched.Broken = true;
        untouched.Known = 0;
        return untouched;
    });
    // Nothing to count, or the user is looking at the window already.
    RunProgressEntry().SetCount(FWindow.isActiveWindow() ? 0 : notice.Count());
    if (notice.Empty()) return;
    // The service's answer is not waited for: a daemon that hangs must not hold the window.
    if (Notification->Post(ChangeNoticeSummary(notice, FileNamePart(SourceFileName)), ChangeNoticeBody(notice),
                           tr("表示")))
        return;
    if (!problem.isEmpty()) return;
    problem = NoticeFailureLine(Notification->Error());
}

// Without a session bus or a notification service the window still shows the results; it says
// so once, and never in place of a failed save. Empty when it need not say it.
QString TWatch::NoticeFailureLine(const QString& error) {
    if (FNoticeFailureShown) return QString();
    FNoticeFailureShown = true;
    return tr("デスクトップに通知できません: %1").arg(error);
}

// A notification the service refused or did not answer, after the run that sent it.
void TWatch::NotificationFailed(const QString& error) {
    if (FRunProblemShown) return;
    const QString line = NoticeFailureLine(error);
    if (!line.isEmpty()) FForm.StatusBar1->SetSimpleText(line);
}

void TWatch::NotificationActivated() {
    // Up from the task bar as it was (a maximized window stays maximized), in front, with the focus.
    FWindow.setWindowState((FWindow.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    FWindow.show();
    FWindow.raise();
    FWindow.activateWindow();
    RunProgressEntry().SetCount(0);
}
