#pragma once

#include "interface/MenuCenter.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <vector>

namespace corbelia {

// Where the menu panel goes against its anchor, or at a point kept clear of
// the chrome pills above it and the canvas's dock band below it.
namespace MenuPlacer {
// `size` is the panel's measured size; `bounds` the layer's rectangle.
QPointF origin(const MenuCenter::Open& open, const std::vector<QRectF>& foot, const std::vector<QRectF>& rows,
               const QSizeF& size, const QRectF& bounds);
} // namespace MenuPlacer

// Where a submenu panel goes: right of its parent panel, else left of it,
// its top 6.6 above the parent row.
namespace SubPlacer {
QPointF origin(const QRectF& anchor, const QRectF& panel, const QSizeF& size, const QRectF& bounds);
} // namespace SubPlacer

// The greatest height a panel takes without scrolling, in a layer H high.
double menuPanelLimit(const MenuCenter::Open& open, double height);
// The panel's maximum height: none when the menu has none.
std::optional<double> menuMaxHeight(const MenuCenter::Open& open, double height);
// The unit point of the panel that the opening animation scales about.
QPointF menuOpeningAnchor(MenuPlacement placement, const QRectF& anchor, const QRectF& panel);

} // namespace corbelia
