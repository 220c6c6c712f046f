#include "DesktopNotification.h"
#include "SessionBus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QStringList>
#include <QVariantMap>

namespace {
const char Service[] = "org.freedesktop.Notifications";
const char Path[] = "/org/freedesktop/Notifications";
const char Interface[] = "org.freedesktop.Notifications";
const char DefaultAction[] = "default";
}  // namespace

TDesktopNotification::TDesktopNotification(QString appName, QString desktopEntry, QObject* parent)
    : QObject(parent), FAppName(std::move(appName)), FDesktopEntry(std::move(desktopEntry)) {}

bool TDesktopNotification::Show(const QString& summary, const QString& body, const QString& actionLabel) {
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
    if (!FListening) {
        FListening = bus.connect(QString::fromLatin1(Service), QString::fromLatin1(Path), QString::fromLatin1(Interface),
                                 QStringLiteral("ActionInvoked"), this, SLOT(OnActionInvoked(uint, QString)));
    }
    if (FBodyMarkup < 0) {
        // Asked once; a service that cannot say is taken to show the body as it is.
        const QDBusMessage ask = QDBusMessage::createMethodCall(QString::fromLatin1(Service), QString::fromLatin1(Path),
                                                               QString::fromLatin1(Interface),
                                                               QStringLiteral("GetCapabilities"));
        const QDBusReply<QStringList> capabilities = bus.call(ask, QDBus::Block, 5000);
        if (!capabilities.isValid() && capabilities.error().type() != QDBusError::UnknownMethod) {
            FError = capabilities.error().message();
            return false;
        }
        FBodyMarkup = capabilities.isValid() && capabilities.value().contains(QStringLiteral("body-markup")) ? 1 : 0;
    }
    QString shownBody = body;
    if (FBodyMarkup == 1)
        shownBody.replace(QLatin1Char('&'), QStringLiteral("&amp;"))
            .replace(QLatin1Char('<'), QStringLiteral("&lt;"))
            .replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    QStringList actions;
    if (!actionLabel.isEmpty()) actions << QString::fromLatin1(DefaultAction) << actionLabel;
    QVariantMap hints;
    if (!FDesktopEntry.isEmpty()) hints.insert(QStringLiteral("desktop-entry"), FDesktopEntry);
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(Service), QString::fromLatin1(Path),
                                                       QString::fromLatin1(Interface), QStringLiteral("Notify"));
    call << FAppName << FId << FDesktopEntry << summary << shownBody << actions << hints << -1;
    // A daemon that does not answer must not hold the program: a few seconds, then give up.
    const QDBusReply<uint> reply = bus.call(call, QDBus::Block, 5000);
    if (!reply.isValid()) {
        FError = reply.error().message();
        return false;
    }
    FId = reply.value();
    return true;
}

void TDesktopNotification::OnActionInvoked(uint id, const QString& actionKey) {
    if (id != 0 && id == FId && actionKey == QLatin1String(DefaultAction)) emit Activated();
}
