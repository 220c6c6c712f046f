#pragma once
// The one-line progress bar of hrefscout-check on a terminal (standard error): done/total,
// percent, rate, elapsed. Off, it shows nothing.
#include <QElapsedTimer>

class TTerminalProgress {
public:
    explicit TTerminalProgress(bool on);
    // Redrawn at most every 100 ms, and at the end; force draws it anyway.
    void Show(int done, int total, bool force = false);
    // In a crawl: the pages read and those found in the scope still to come, shown after the
    // links checked from the next Show on.
    void Pages(int read, int queued) {
        FPagesShown = true;
        FPagesRead = read;
        FPagesQueued = queued;
    }
    // Ends the line once it was shown.
    void End();

private:
    bool FOn;
    bool FShown = false;
    bool FPagesShown = false;
    int FPagesRead = 0, FPagesQueued = 0;
    qint64 FLastShown = -1000;
    QElapsedTimer FClock;
};
