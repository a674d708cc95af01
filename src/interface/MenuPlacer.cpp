/*
 * Works out where a menu and its submenu go inside a layer, how tall they may grow and which
 * corner they open from. The placing functions reckon from the layer's top left corner and add
 * bounds.topLeft() only on return, so the rectangles passed in must be relative to that corner.
 * The height limit uses the same gap and margin as the placing, so the two must change together.
 */
#include "interface/MenuPlacer.h"

#include <algorithm>
#include <limits>

namespace corbelia {

namespace {
constexpr double kGap = 8.8;      // panel to anchor
constexpr double kMargin = 8;     // to the window's edges, unscaled
constexpr double kKeepOff = 4.4;  // to chrome and the dock band
constexpr double kTopFloor = 70.4;
} // namespace

QPointF MenuPlacer::origin(const MenuCenter::Open& open, const std::vector<QRectF>& foot,
                           const std::vector<QRectF>& rows, const QSizeF& size, const QRectF& bounds)
{
    const double w = size.width(), h = size.height();
    const double W = bounds.width(), H = bounds.height();
    const QRectF& a = open.anchor;
    double x = 0, y = 0;
    switch (open.placement) {
    case MenuPlacement::bottomStart:
    case MenuPlacement::bottomEnd:
        x = open.placement == MenuPlacement::bottomStart ? a.left() : a.right() - 1.1 * open.width;
        y = a.bottom() + kGap;
        // Flips above only when the panel overflows below and fits above; otherwise the final
        // clamp slides it up, perhaps over its anchor. With H 600, an anchor from 500 to 530 and h
        // 200, y starts at 538.8 and flips to 291.2.
        if (y + h > H - kMargin && a.top() - kGap - h >= kMargin) y = a.top() - kGap - h;
        break;
    case MenuPlacement::topStart:
    case MenuPlacement::topEnd:
        x = open.placement == MenuPlacement::topStart ? a.left() : a.right() - 1.1 * open.width;
        y = a.top() - kGap - h;
        if (y < kMargin) y = a.bottom() + kGap;
        break;
    case MenuPlacement::at: {
        const double x0 = a.left(), y0 = a.top();
        x = x0;
        if (x0 + w > W - kMargin) x = std::max(x0 - w, kMargin);
        x = std::min(std::max(x, kMargin), W - kMargin - w);
        double floor = kTopFloor;
        // Needs the settled x: only rows that end above the point and overlap the panel sideways
        // push the floor down.
        for (const QRectF& r : rows)
            if (r.bottom() <= y0 && r.right() > x && r.left() < x + w) floor = std::max(floor, r.bottom() + kKeepOff);
        double ceiling = std::numeric_limits<double>::infinity();
        for (const QRectF& r : foot)
            if (r.right() > x && r.left() < x + w) ceiling = std::min(ceiling, r.top() - kKeepOff);
        if (!std::isfinite(ceiling)) ceiling = H - kMargin;
        // A panel too tall for the space between floor and ceiling ignores both and keeps just the
        // window margins.
        const bool fits = h <= ceiling - floor;
        const double bottomLimit = fits ? ceiling : H - kMargin;
        y = y0;
        if (y0 + h > bottomLimit) y = std::max(y0 - h, fits ? floor : kMargin);
        if (fits) y = std::min(std::max(y, floor), ceiling - h);
        break;
    }
    }
    // The far edge is applied last, so a panel larger than the window gives up its near margin.
    x = std::min(std::max(x, kMargin), W - kMargin - w);
    y = std::min(std::max(y, kMargin), H - kMargin - h);
    return bounds.topLeft() + QPointF(x, y);
}

QPointF SubPlacer::origin(const QRectF& anchor, const QRectF& panel, const QSizeF& size, const QRectF& bounds)
{
    const double w = size.width(), h = size.height();
    const double W = bounds.width(), H = bounds.height();
    // Before the parent panel has a width, the parent row stands in for it.
    const QRectF r = panel.width() > 0 ? panel : anchor;
    double x = r.right() + kKeepOff;
    if (x + w > W - kMargin) {
        x = r.left() - kKeepOff - w;
        if (x < kMargin) x = kMargin;
    } else {
        x = std::max(x, kMargin);
    }
    x = std::min(x, W - kMargin - w);
    double y = std::max(anchor.top() - 6.6, kMargin);
    y = std::min(y, H - kMargin - h);
    return bounds.topLeft() + QPointF(x, y);
}

double menuPanelLimit(const MenuCenter::Open& open, double H)
{
    if (open.placement == MenuPlacement::at) return std::max(H - 16, 132.0);
    const double below = H - kMargin - (open.anchor.bottom() + kGap);
    const double above = open.anchor.top() - kGap - kMargin;
    // The roomier side counts, but never less than 132. With H 600 and an anchor from 500 to 530,
    // below is 53.2 and above 483.2, so the limit is 483.2.
    return std::max({132.0, below, above});
}

std::optional<double> menuMaxHeight(const MenuCenter::Open& open, double H)
{
    if (!open.maxHeight) return std::nullopt;
    return std::min({1.1 * *open.maxHeight, 0.6 * H, menuPanelLimit(open, H)});
}

QPointF menuOpeningAnchor(MenuPlacement placement, const QRectF& anchor, const QRectF& panel)
{
    const bool above = panel.top() < anchor.top();
    const bool left = panel.left() < anchor.left();
    bool trailing = false;
    switch (placement) {
    case MenuPlacement::bottomStart:
    case MenuPlacement::topStart: trailing = false; break;
    case MenuPlacement::bottomEnd:
    case MenuPlacement::topEnd: trailing = true; break;
    case MenuPlacement::at: trailing = left; break;
    }
    // The corner nearest the anchor stays put: a panel above it with trailing alignment gives (1,
    // 1), its bottom right.
    return QPointF(trailing ? 1 : 0, above ? 1 : 0);
}

} // namespace corbelia
