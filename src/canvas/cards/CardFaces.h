#pragma once

#include "canvas/cards/FanCardView.h"
#include "canvas/cards/FileCardView.h"
#include "canvas/cards/FolderCardView.h"
#include "canvas/cards/ImageCardView.h"
#include "canvas/cards/LinkCardView.h"
#include "canvas/cards/PageCardView.h"
#include "library/Node.h"

#include <QRectF>
#include <QSizeF>

namespace corbelia {

// The faces of cards, one painter per kind. Each is laid out in card points
// at zoom 1 and paints into the painter's current coordinates, which map
// the card's box (its natural size at the given rectangle's top left) to
// wherever the host draws it; `zoom` is the canvas zoom the card is seen at
// (small print, pixel budgets). Faces keep the little state their loads
// need between paints and never write to the library (the page excerpts
// fill the library's in-memory excerpt caches only). Each kind's painters
// have a header of their own; this one gathers them for the hosts.

// Where a card's inline rename field stands (card points), its font size
// at a title zoom and its letter spacing (a multiple of that size, as the
// card's own title has it); a fan's field stands under its card.
struct RenameLook {
    QRectF rect;
    double size = 13;
    double tracking = 0;
};
RenameLook renameLook(const Node& node, const QSizeF& size, double titleZoom, bool fan);

// The radius the canvas rounds a node's card with.
double cardCornerRadius(const Node& node);

} // namespace corbelia
