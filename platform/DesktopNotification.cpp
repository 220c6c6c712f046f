/*
 * Shows one notification and replaces it on later calls, either waiting for the service (Show) or
 * through the event loop (Post). Both connect first, learn once whether the body is read as
 * markup, then send Notify with the last id and keep the id that comes back. FBodyMarkup, FId and
 * FError are shared by both ways; FPosted, FOnItsWay and FQueued serve Post alone and keep one
 * posted call under way at a time.
 */
#include "DesktopNotification.h"
#include "SessionBus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QStringList>
#include <QVariantMap>

namespace {
const char Service[] = "org.freedesktop.Notifications";
const char Path[] = "/org/freedesktop/Notifications";
const char Interface[] = "org.freedesktop.Notifications";
const char DefaultAction[] = "default";
// How long the service may take to answer.
constexpr int AnswerMs = 5000;
}  // namespace

TDesktopNotification::TDesktopNotification(QString appName, QString desktopEntry, QObject* parent)
    : QObject(parent), FAppName(std::move(appName)), FDesktopEntry(std::move(desktopEntry)) {}

bool TDesktopNotification::Connect() {
    FError.clear();
    if (!SessionBusExists()) {
        FError = QStringLiteral("no session bus");
        return false;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        FError = bus.lastError().message().isEmpty() ? QStringLiteral("no session bus") : bus.lastError().message();
        return false;
    }
    // A failed registration does not stop the notification from being shown; FListening stays
    // false, so the next Connect tries again.
    if (!FListening) {
        FListening = bus.connect(QString::fromLatin1(Service), QString::fromLatin1(Path), QString::fromLatin1(Interface),
                                 QStringLiteral("ActionInvoked"), this, SLOT(OnActionInvoked(uint, QString)));
    }
    return true;
}

QDBusMessage TDesktopNotification::CapabilitiesCall() const {
    return QDBusMessage::createMethodCall(QString::fromLatin1(Service), QString::fromLatin1(Path),
                                          QString::fromLatin1(Interface), QStringLiteral("GetCapabilities"));
}

// Asked once; a service that cannot say is taken to show the body as it is.
void TDesktopNotification::TakeCapabilities(const QDBusMessage& reply, bool& failed) {
    const QDBusReply<QStringList> capabilities(reply);
    // UnknownMethod counts as an answer: the service has no such call, and FBodyMarkup becomes 0.
    // After another error, such as a timeout, it stays -1, so the next notification asks again.
    failed = !capabilities.isValid() && capabilities.error().type() != QDBusError::UnknownMethod;
    if (failed) {
        FError = capabilities.error().message();
        return;
    }
    FBodyMarkup = capabilities.isValid() && capabilities.value().contains(QStringLiteral("body-markup")) ? 1 : 0;
}

QDBusMessage TDesktopNotification::NotifyCall(const TMessage& m) const {
    QString shownBody = m.Body;
    // "&" must be replaced first, or the "&" of a fresh "&lt;" would be replaced too and "<b>"
    // would show as "&lt;b>". The summary is sent unchanged.
    if (FBodyMarkup == 1)
        shownBody.replace(QLatin1Char('&'), QStringLiteral("&amp;"))
            .replace(QLatin1Char('<'), QStringLiteral("&lt;"))
            .replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    QStringList actions;
    // The list holds pairs of key and label; OnActionInvoked compares the key that comes back.
    if (!m.ActionLabel.isEmpty()) actions << QString::fromLatin1(DefaultAction) << m.ActionLabel;
    QVariantMap hints;
    if (!FDesktopEntry.isEmpty()) hints.insert(QStringLiteral("desktop-entry"), FDesktopEntry);
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(Service), QString::fromLatin1(Path),
                                                       QString::fromLatin1(Interface), QStringLiteral("Notify"));
    // Order and types are those of the Notify method. FId names the notification to replace, with
    // 0 asking for a new one; FDesktopEntry also serves as the icon name; -1 leaves the display
    // time to the service.
    call << FAppName << FId << FDesktopEntry << m.Summary << shownBody << actions << hints << -1;
    return call;
}

// The first call may block for up to two answer times, one for the capabilities and one for
// Notify; later calls skip the first once FBodyMarkup is known.
bool TDesktopNotification::Show(const QString& summary, const QString& body, const QString& actionLabel) {
    if (!Connect()) return false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (FBodyMarkup < 0) {
        bool failed = false;
        TakeCapabilities(bus.call(CapabilitiesCall(), QDBus::Block, AnswerMs), failed);
        if (failed) return false;
    }
    // A daemon that does not answer must not hold the program: a few seconds, then give up.
    const QDBusReply<uint> reply = bus.call(NotifyCall({summary, body, actionLabel}), QDBus::Block, AnswerMs);
    if (!reply.isValid()) {
        FError = reply.error().message();
        return false;
    }
    FId = reply.value();
    return true;
}

bool TDesktopNotification::Post(const QString& summary, const QString& body, const QString& actionLabel) {
    if (!Connect()) return false;
    // The text is stored before the test, so a newer one overwrites one that still waits. With A's
    // Notify under way, posting B and then C sends just C after it.
    FPosted = {summary, body, actionLabel};
    if (FOnItsWay) {
        FQueued = true;
        return true;
    }
    SendPosted();
    return true;
}

// While FBodyMarkup is -1 this sends the capabilities question, and its answer calls this method
// again. By then the value is 0 or 1, so the second round sends Notify. It takes FPosted as it
// stands at that moment, which is why FQueued is cleared here: a text posted during the question
// is already included.
void TDesktopNotification::SendPosted() {
    FOnItsWay = true;
    FQueued = false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    const bool ask = FBodyMarkup < 0;
    // The watcher is a child of this object and the handler is bound to it, so no answer reaches a
    // destroyed notification.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(ask ? CapabilitiesCall() : NotifyCall(FPosted), AnswerMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, ask] {
        // Deleted later, since the watcher is still emitting its own signal here.
        watcher->deleteLater();
        if (ask) {
            bool failed = false;
            TakeCapabilities(watcher->reply(), failed);
            if (failed) {
                // The text that prompted the question is given up here; one queued meanwhile is
                // still tried by PostedAnswer, with a new question.
                PostedAnswer(FError);
                return;
            }
            SendPosted();
            return;
        }
        const QDBusReply<uint> reply(watcher->reply());
        if (reply.isValid()) {
            FId = reply.value();
            PostedAnswer(QString());
        } else {
            PostedAnswer(reply.error().message());
        }
    });
}

void TDesktopNotification::PostedAnswer(const QString& error) {
    // Cleared before Failed is emitted, so a slot that posts again starts a send at once. That
    // send clears FQueued, and the last line does not repeat it.
    FOnItsWay = false;
    if (!error.isEmpty()) {
        FError = error;
        emit Failed(error);
    }
    if (FQueued) SendPosted();
}

void TDesktopNotification::OnActionInvoked(uint id, const QString& actionKey) {
    // The signal also arrives for notifications of other programs, hence the comparison of ids.
    // The test for 0 keeps an id of 0 from matching while nothing has been shown.
    if (id != 0 && id == FId && actionKey == QLatin1String(DefaultAction)) emit Activated();
}
