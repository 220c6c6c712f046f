#pragma once
// Watching (自動チェック): while the [Check] AutoCheck setting is on and a source is loaded, a
// timer starts a check run over the window's list every N minutes; it waits while a run is going
// and starts over when it ends. After a complete run the results are saved to the result file
// the user chose, and what the run found is told on the desktop and counted on the task-bar
// entry. A problem on the way (the save, the check history, the notification service) is one
// line in the status bar, never a message box that would hold the next runs.
//
// It follows the form's run by itself: made after the form has connected its own handlers of
// the run's Done and Aborted, it sees each run's end after the form has shown it.
#include "ChangeNotice.h"

#include <QObject>
#include <QString>

#include <unordered_map>
#include <vector>

class QTimer;
class QWidget;
class TDesktopNotification;
class TForm1;
class TURLstat;

class TWatch : public QObject {
    Q_OBJECT
public:
    explicit TWatch(TForm1& form);

    // Whether watching is on: the setting in force, the window open and a source loaded.
    bool Watching() const;
    // Starts, keeps or stops the watch timer as the setting, the list and the run now ask
    // (restart: its interval starts over).
    void UpdateWatchTimer(bool restart = false);
    // The timer's tick: a run when the window is idle, or once the modal window open now has
    // closed.
    void WatchTimerTimer();
    // A run over these rows (indexes into the form's rows) is about to start: while watching,
    // what they show now is what its news is measured against. No tick during the run.
    void RunStarting(const std::vector<int>& rows);
    // The run going was started by the watch timer.
    bool WatchedRun() const { return FWatchedRun; }
    // What the check history says during a watched run waits for the status line at the run's
    // end; true when it was taken so. Otherwise the window shows it as it always does.
    bool TakeHistoryProblem(const QString& text);
    // The window has closed: the timer stops and starts no run any more.
    void WindowClosed();

    QTimer* WatchTimer;
    // Tells the desktop what a run found; its action brings the window up.
    TDesktopNotification* Notification;
    // test seam: when > 0, the watch interval in milliseconds instead of the setting's minutes.
    int WatchIntervalOverrideMs = 0;

protected:
    // The user looks at the window: what the task-bar entry counted has been seen.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // After a run: a complete one while watching is saved and told; either way the timer starts
    // over.
    void AfterRun(bool completed);
    void SaveWatchedResults(QString& problem);
    void NotifyRun(QString& problem);
    QString NoticeFailureLine(const QString& error);
    void NotificationFailed(const QString& error);
    // The notification's action: the window comes up and the task-bar count goes.
    void NotificationActivated();

    TForm1& FForm;
    QWidget& FWindow;  // the form as a window
    bool FWindowClosed = false;
    bool FWatchedRun = false;
    bool FWatchWaitsForModal = false;
    bool FNoticeFailureShown = false;
    bool FRunProblemShown = false;  // the last watched run's status line tells a problem
    QString FHistoryProblem;        // what the check history said during a watched run
    std::unordered_map<const TURLstat*, TRowBefore> FRowsBefore;  // at the start of a run while watching
};
