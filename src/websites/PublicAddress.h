#pragma once

#include <QHostAddress>
#include <QString>
#include <QUrl>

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

// Whether a capture asked for `asked` may go on to `next` (a redirect, a
// navigation or a resource of the page): anywhere public; a non-public
// host only when the person typed the asked address themselves and `next`
// keeps its host and port.
bool mayFollow(const QUrl& asked, bool typed, const QUrl& next);

} // namespace corbelia
