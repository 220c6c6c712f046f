#pragma once
// Whether a session bus can be reached at all: an address in the environment, or the user's
// bus socket in the runtime folder. Without either, the bus library would try to start a bus
// through X11, so callers ask this first.
#include <QFileInfo>
#include <QString>

inline bool SessionBusExists() {
    return !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") ||
           QFileInfo::exists(qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/bus"));
}
