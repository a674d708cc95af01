#pragma once

#include "library/Node.h"

#include <QPointF>
#include <QUrl>
#include <optional>

namespace corbelia {

class Library;

// A link item for a web address in `folder` (none: the top of the space) at
// a canvas point: titled with the address's host (the whole address when it
// has none), the address stored on the item and in the links table, and its
// picture asked for where pictures are taken (an address someone added, so
// one on their own network is theirs to ask for). None when it could not be
// made. Main thread only.
std::optional<Node> addLinkItem(Library& library, const QUrl& url, const std::optional<QString>& folder, QPointF at);

} // namespace corbelia
