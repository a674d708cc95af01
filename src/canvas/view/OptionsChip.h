#pragma once

#include "canvas/cards/CardSlot.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>

class QPainter;

namespace corbelia {

class CanvasModel;

// The round ellipsis button a hovered card (and a selected folder) shows,
// which opens the card's menu. Where it sits on the card, how large it is
// at each zoom, how it looks, and what a click on it does. The hover and
// press states are the screen's; everything else comes from the slot.
namespace OptionsChip {

// Folders keep a small chip in their tab row; links, fans and pictures that
// can be shown put it in the top corner; pages and other files at the foot.
enum class Placement { folder, corner, foot };
Placement placement(const Node& node, bool fan);
// The chip's side s in canvas units.
double side(Placement placement);
// The enlargement k that keeps the chip at least 24 points on screen at far
// zoom, between 1 and 2; a folder's chip is never enlarged.
double zoomFactor(Placement placement, double zoom);
// Padding from the card's trailing edge.
double trailingPad(Placement placement);
// The chip's square scaled by k about its anchor, in the card's frame
// (origin at the card's top-left, canvas units). It is also the hit area.
QRectF rect(Placement placement, QSizeF card, double zoom);
QRectF rect(const CardSlot& slot);
// Whether the card shows its chip now.
bool shown(const CardSlot& slot);
// Draws the chip in the card's frame (painter origin at the card's top-left).
void paint(QPainter& painter, const CardSlot& slot, bool hover, bool pressed);
// The window point the menu opens at: the chip's bottom-trailing corner.
QPointF menuAnchor(Placement placement, const QRectF& cardOnScreen, QSizeF card, double zoom, double cameraZoom,
                   const QRectF& frameInWindow);
// The end of a press that began on the chip, released at `cardPoint` (in
// the card's frame): beyond 4 units outside the chip nothing happens; on
// the chip it closes the card's open menu, or selects the card (when it was
// not selected) and opens its menu at the chip.
void release(CanvasModel& model, const CardSlot& slot, QPointF cardPoint);

} // namespace OptionsChip

} // namespace corbelia
