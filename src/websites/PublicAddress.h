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

// Looks the host of `url` up and tells `then`, on the main thread, whether
// every address it leads to is public. A host written as an address is
// told at once; a name without addresses counts as public, as connecting
// to it then fails of itself. Nothing is told once `context` is gone.
void resolvesPublicly(const QUrl& url, QObject* context, std::function<void(bool)> then);
// The addresses of names as a stand-in gives them, instead of the system's
// resolver (tests: no lookup leaves the computer).
void standInHosts(QHash<QString, QList<QHostAddress>> hosts);

// Whether two addresses name the same host and port (the scheme's port when
// none is written).
bool sameHostAndPort(const QUrl& a, const QUrl& b);

// Whether a capture asked for `asked` may go on to `next` (a redirect, a
// navigation or a resource of the page): anywhere public; a non-public
// host only when the person typed the asked address themselves and `next`
// keeps its host and port.
bool mayFollow(const QUrl& asked, bool typed, const QUrl& next);

} // namespace corbelia
