#pragma once

#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QString>
#include <QUrl>
#include <functional>

class QObject;

namespace corbelia {

// Whether an address leads to the public internet rather than to this
// computer or its network: a local name ("localhost", ".local"), a private,
// loopback, link-local, shared, multicast or unusable address, or a name of
// one label are not public. Pure; never fails.
bool isPublicAddress(const QUrl& url);
// The same rule on a host as written (brackets and trailing dots allowed).
bool isPublicHost(const QString& host);
// The rule on an address a name resolved to.
bool isPublicIP(const QHostAddress& address);

// The addresses a name leads to, told to `then` on `context`'s thread (a
// name written as an address is that address). A name is looked up once
// and its answer kept a couple of minutes, so that the check before a
// capture follows a name and the gate its connections pass through agree:
// the connection goes to the addresses that were checked. Any thread.
void lookUp(const QString& host, QObject* context, std::function<void(QList<QHostAddress>)> then);
// Looks the host of `url` up and tells `then`, on `context`'s thread,
// whether every address it leads to is public. A name without addresses
// counts as public, as connecting to it then fails of itself. Nothing is
// told once `context` is gone.
void resolvesPublicly(const QUrl& url, QObject* context, std::function<void(bool)> then);
// The addresses of names as a stand-in gives them, instead of the system's
// resolver (tests: no lookup leaves the computer); `moved`: what a name
// answers from its second lookup on, as a name that is moved does.
void standInHosts(QHash<QString, QList<QHostAddress>> hosts, QHash<QString, QList<QHostAddress>> moved = {});
// Tests: a connection to one address reaches another instead, a stand-in
// for the internet on this computer.
void standInRoutes(QHash<QHostAddress, QHostAddress> routes);
// Where a connection to `address` is made: the address itself, or, while a
// stand-in is in place, where it sends it; none then for anything not on
// this computer, so that tests never reach off it.
std::optional<QHostAddress> wireTo(const QHostAddress& address);

// Whether two addresses name the same host and port (the scheme's port when
// none is written).
bool sameHostAndPort(const QUrl& a, const QUrl& b);

// Whether a capture asked for `asked` may go on to `next` (a redirect, a
// navigation or a resource of the page): anywhere public; a non-public
// host only when the person typed the asked address themselves and `next`
// keeps its host and port.
bool mayFollow(const QUrl& asked, bool typed, const QUrl& next);

} // namespace corbelia
