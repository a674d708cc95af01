#pragma once

#include "library/LinkItem.h"
#include "library/Node.h"

#include <QList>
#include <QPointF>
#include <optional>

namespace corbelia {

class Library;

// Link items for web addresses in `folder` (none: the top of the space):
// the i-th (from 0) at `at` plus ((i mod 4) × 220, (i div 4) × 260), titled
// with its address's host, the address as given stored on the item and in
// the links table, and its picture asked for. Returns the items made, in order; one
// that could not be made is left out. Main thread only.
QList<Node> makeLinkItems(Library& library, const QList<WebAddress>& addresses, const std::optional<QString>& folder, QPointF at);

} // namespace corbelia
