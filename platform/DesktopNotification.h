#pragma once
// A desktop notification: the org.freedesktop.Notifications service on the session bus, which
// every desktop's notification daemon provides. A later notification replaces the one shown
// before, so a program that notifies on every run leaves one bubble, not a pile. Clicking it
// (its default action) is reported by Activated.
#include <QDBusMessage>
#include <QObject>
#include <QString>

class TDesktopNotification : public QObject {
    Q_OBJECT
public:
    // appName names the sender; desktopEntry (without ".desktop") lets the desktop find its icon.
    TDesktopNotification(QString appName, QString desktopEntry, QObject* parent = nullptr);

    // Sends or replaces the notification. The summary and body are plain text: for a service
    // that reads markup in the body (its capability "body-markup") the body's "&", "<" and ">"
    // are sent as references, so that a title such as "<b>" or "R&D" shows as written. An empty
    // actionLabel offers no action. False, with Error() saying why, when there is no session bus
    // or no notification service answered.
    bool Show(const QString& summary, const QString& body, const QString& actionLabel);
    // The same without waiting for the service: false at once (Error() says why) when there is
    // no session bus; otherwise the service's answer comes later, and one that fails or does not
    // come within a few seconds emits Failed. A notification posted while one is on its way
    // follows it (the latest one only), so that it replaces it rather than showing beside it.
    bool Post(const QString& summary, const QString& body, const QString& actionLabel);
    const QString& Error() const { return FError; }

signals:
    void Activated();
    void Failed(const QString& error);

private slots:
    void OnActionInvoked(uint id, const QString& actionKey);

private:
    struct TMessage {
        QString Summary, Body, ActionLabel;
    };
    bool Connect();
    QDBusMessage CapabilitiesCall() const;
    void TakeCapabilities(const QDBusMessage& reply, bool& failed);
    QDBusMessage NotifyCall(const TMessage& m) const;
    void SendPosted();
    void PostedAnswer(const QString& error);

    bool FOnItsWay = false;
    bool FQueued = false;
    TMessage FPosted;
    QString FAppName;
    QString FDesktopEntry;
    uint FId = 0;  // the notification shown, 0 when none
    int FBodyMarkup = -1;  // whether the service reads markup in the body; -1 not asked yet
    bool FListening = false;
    QString FError;
};
