#pragma once

#include <QString>

namespace corbelia {

// Whether an address may travel into or out of page HTML: web and mail
// addresses, item links and relative addresses; never script or other
// schemes, in any letter case and with any white space hidden in the scheme.
bool isSafeLink(const QString& address);
// A picture source: web addresses and pictures held in the page as data.
bool isSafePictureSource(const QString& address);

} // namespace corbelia
