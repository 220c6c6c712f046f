#include "AddressClass.h"

TAddressClass ClassOfAddress(const QHostAddress& given) {
    QHostAddress address = given;
    bool mapped = false;
    const quint32 v4 = given.toIPv4Address(&mapped);
    if (mapped) address = QHostAddress(v4);
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        const quint32 a = address.toIPv4Address();
        if ((a >> 24) == 127) return TAddressClass::Loopback;
        if ((a >> 16) == ((169u << 8) | 254u)) return TAddressClass::LinkLocal;  // 169.254.169.254 among them
        if ((a >> 24) == 10 || (a >> 20) == ((172u << 4) | 1u) || (a >> 16) == ((192u << 8) | 168u)) return TAddressClass::Private;
        // 0.0.0.0/8 reaches this machine on Linux, as loopback does.
        if ((a >> 24) == 0) return TAddressClass::Loopback;
        return TAddressClass::Public;
    }
    if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        const Q_IPV6ADDR b = address.toIPv6Address();
        if (address == QHostAddress::LocalHostIPv6) return TAddressClass::Loopback;
        if (address == QHostAddress::AnyIPv6) return TAddressClass::Loopback;
        if (b[0] == 0xFE && (b[1] & 0xC0) == 0x80) return TAddressClass::LinkLocal;  // fe80::/10
        // The metadata service's IPv6 address (fd00:ec2::254) lies in the private range, and
        // counts as link-local too: it is the machine's own service.
        static const QHostAddress metadata(QStringLiteral("fd00:ec2::254"));
        if (address == metadata) return TAddressClass::LinkLocal;
        if ((b[0] & 0xFE) == 0xFC) return TAddressClass::Private;  // fc00::/7
        return TAddressClass::Public;
    }
    return TAddressClass::Public;
}

bool AddressGuarded(const QHostAddress& address, unsigned guard) {
    switch (ClassOfAddress(address)) {
    case TAddressClass::Private: return (guard & AddressGuard::Private) != 0;
    case TAddressClass::LinkLocal: return (guard & AddressGuard::LinkLocal) != 0;
    case TAddressClass::Loopback: return (guard & AddressGuard::Loopback) != 0;
    case TAddressClass::Public: break;
    }
    return false;
}

const char* AddressClassName(TAddressClass kind) {
    switch (kind) {
    case TAddressClass::Private: return "private";
    case TAddressClass::LinkLocal: return "link-local";
    case TAddressClass::Loopback: return "loopback";
    case TAddressClass::Public: break;
    }
    return "";
}
