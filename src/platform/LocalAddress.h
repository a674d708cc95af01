#pragma once

#include <QHostAddress>
#include <QString>
#include <QUrl>

namespace corbelia {

// Whether a web address leads to this computer, its local network, a private
// or special-purpose range, or a name that is no proper internet name: the
// callers refuse such an address. A plain check of the address as written;
// what a name resolves to is checked where a page is fetched. Anything it
// cannot read counts as local.
bool isLocalAddress(const QUrl& url);
// The same rule on a host as written (brackets and trailing dots allowed).
bool isLocalHost(const QString& host);
// The rule on an address a name resolved to.
bool isLocalIP(const QHostAddress& address);

} // namespace corbelia
