#pragma once
// The kinds of address a link checker may be told to leave alone: private networks, link-local
// ones (the cloud metadata addresses among them) and loopback, for IPv4, IPv6 and IPv4 mapped
// into IPv6.
#include <QHostAddress>

enum class TAddressClass { Public, Private, LinkLocal, Loopback };

TAddressClass ClassOfAddress(const QHostAddress& address);

// The classes a run leaves alone, as bits.
namespace AddressGuard {
inline constexpr unsigned Private = 1, LinkLocal = 2, Loopback = 4;
}
// Whether address is one of the classes in guard (AddressGuard bits).
bool AddressGuarded(const QHostAddress& address, unsigned guard);
// "private", "link-local", "loopback" (empty for Public): the reason a skipped link gives.
const char* AddressClassName(TAddressClass kind);
