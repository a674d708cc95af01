#pragma once

#include "interface/MenuEntry.h"
#include "library/Node.h"

#include <QString>
#include <vector>

namespace corbelia {

class Library;

// The address a link item of the library is shown and opened by: its final
// address when known, else the saved one, else empty.
QString websiteAddress(const Library& library, const Node& node);
// The address without "http(s)://", a leading "www." and slashes at its ends.
QString shownAddress(const QString& address);

// The entries of a website's options menu: open it in the browser, copy
// its link (the menu stays open and the entry says it was copied), take its
// picture again.
std::vector<MenuEntry> websiteMenuEntries(const Library& library, const Node& node, const QString& menuID,
                                          bool copied = false);
// Opens only a web address with a host; anything else is left alone.
void openInBrowser(const QString& address);
// The address as a link and as plain text on the clipboard; nothing for an
// empty address.
void copyLink(const QString& address);

} // namespace corbelia
