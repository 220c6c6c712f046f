#pragma once
// Progress on the application's task-bar entry, as KDE Plasma's task manager and the GNOME docks
// show it: the com.canonical.Unity.LauncherEntry "Update" signal on the session bus, for the
// entry "application://<desktop id>.desktop". Without a session bus nothing is sent.
#include <QString>
#include <QVariantMap>

class TLauncherEntry {
public:
    explicit TLauncherEntry(QString desktopId) : FAppUri(QStringLiteral("application://") + desktopId + QStringLiteral(".desktop")) {}

    // Shows progress (0 to 1) on the entry. A signal goes out only when the whole percentage
    // changes, so that a long run does not send one per row.
    void SetProgress(double progress);
    // Takes the progress off the entry; nothing is sent when none is shown.
    void Hide();
    // Shows a count on the entry (pages changed, links broken); 0 takes it off.
    void SetCount(int count);

private:
    void Send(double progress, bool visible);
    void SendProperties(const QVariantMap& properties);
    QString FAppUri;
    bool FVisible = false;
    int FPercent = -1;
    int FCount = 0;
};
