/*
 * Places, sizes, draws and answers the menu button on a canvas card. Everything starts from
 * placement(), which sorts a card into one of three spots; the padding, side and enlargement
 * follow from that spot and meet in rect(). Both paint() and release() take their square from
 * rect(), so the drawn chip and its hit area move together. Nothing is kept between calls: a
 * click's effects go to the model and the menu center.
 */
#include "canvas/view/OptionsChip.h"

#include "canvas/model/CanvasMenus.h"
#include "canvas/model/CanvasModel.h"
#include "canvas/cards/CardPaint.h"
#include "interface/MenuCenter.h"
#include "interface/Motion.h"
#include "interface/Symbols.h"
#include "interface/Theme.h"
#include "library/CardGeometry.h"

#include <QPainter>
#include <algorithm>

namespace corbelia::OptionsChip {

namespace {

// Distances from the card's edges in canvas units; rect() reads `bottom` only at the foot and
// `top` only elsewhere.
struct Pads {
    double top = 0;
    double trailing = 0;
    double bottom = 0;
};

Pads pads(Placement placement)
{
    switch (placement) {
    case Placement::folder: return {52, 16, 0};
    case Placement::corner: return {6, 6, 0};
    case Placement::foot: return {0, 8, 8};
    }
    return {};
}

} // namespace

// The fan test comes first, so a spread whose node is a folder still gets the corner. A picture
// that cannot be read falls through to the foot like other files.
Placement placement(const Node& node, bool fan)
{
    if (node.kind == NodeKind::folder && !fan) return Placement::folder;
    if (fan || node.kind == NodeKind::link) return Placement::corner;
    if (node.kind == NodeKind::file && node.isImage() && !CardGeometry::isUnreadablePicture(node))
        return Placement::corner;
    return Placement::foot;
}

// These sides are also written as numbers in zoomFactor() and menuAnchor(), so a new size must be
// changed there too.
double side(Placement placement)
{
    return placement == Placement::folder ? 24 : 28;
}

double zoomFactor(Placement placement, double zoom)
{
    if (placement == Placement::folder) return 1;
    // At zoom 0.5 the plain chip would be 15.4 points wide, so k is about 1.56; at 0.25 the 3.12
    // is cut to 2, and at 1 the 0.78 is raised to 1. The floor on zoom keeps a zero from dividing.
    const double k = 24 / (std::max(zoom, 1e-6) * 28 * 1.1);
    return std::clamp(k, 1.0, 2.0);
}

double trailingPad(Placement placement)
{
    return pads(placement).trailing;
}

QRectF rect(Placement placement, QSizeF card, double zoom)
{
    const double s = side(placement);
    const double k = zoomFactor(placement, zoom);
    const Pads p = pads(placement);
    const double right = card.width() - p.trailing;
    // Scaled about the anchor: the top-trailing corner, or the
    // bottom-trailing one at the foot.
    if (placement == Placement::foot) {
        const double bottom = card.height() - p.bottom;
        return QRectF(right - s * k, bottom - s * k, s * k, s * k);
    }
    // A corner chip on a card 200 wide at zoom 0.5 runs from about x 150.4 to 194, growing left
    // and down from its fixed corner.
    return QRectF(right - s * k, p.top, s * k, s * k);
}

QRectF rect(const CardSlot& slot)
{
    return rect(placement(slot.node, slot.fan.has_value()), slot.size, slot.zoom);
}

bool shown(const CardSlot& slot)
{
    // An open menu keeps its chip even when the pointer has left or the card is being dragged or
    // renamed.
    if (slot.menuOpen) return true;
    const bool wanted = slot.hover || (slot.isFolderCard() && slot.selected);
    return wanted && !slot.dragging && !slot.renaming && !slot.fanTarget;
}

void paint(QPainter& painter, const CardSlot& slot, bool hover, bool pressed)
{
    const Placement where = placement(slot.node, slot.fan.has_value());
    const bool lit = pressed || slot.menuOpen;
    QRectF box = rect(where, slot.size, slot.zoom);
    if (pressed && !reduceMotion()) {
        const QPointF c = box.center();
        box = QRectF(c.x() - box.width() * 0.48, c.y() - box.height() * 0.48, box.width() * 0.96,
                     box.height() * 0.96);
    }
    const double k = zoomFactor(where, slot.zoom);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(noPen());
    QColor symbol;
    if (where == Placement::folder) {
        const double fill = lit ? 0.22 : hover ? 0.14 : 0;
        if (fill > 0) {
            painter.setBrush(QColor::fromRgbF(1, 1, 1, float(fill)));
            painter.drawEllipse(box);
        }
        symbol = QColor::fromRgbF(1, 1, 1, hover || lit ? 1.f : 0.8f);
    } else {
        // A small soft shadow one unit down (radius 1.5), as rings of falling alpha.
        for (int i = 3; i >= 1; --i) {
            // The widest ring is drawn first, and the smaller ones overlap it, so the shadow
            // darkens towards the chip.
            const double g = 1.5 * k * i / 3;
            painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.2f / 3));
            painter.drawEllipse(box.translated(0, 1 * k).adjusted(-g / 2, -g / 2, g / 2, g / 2));
        }
        painter.setBrush(QColor::fromRgbF(1, 1, 1, hover || lit ? 1.f : 0.9f));
        painter.drawEllipse(box);
        symbol = colorFromHex(0x1C1C1E);
    }
    // Dividing by the unscaled side makes the symbol follow both the enlargement and the press:
    // 12.5 becomes 12 at 96 percent.
    Symbols::draw(painter, box, QStringLiteral("ellipsis"), symbol, 12.5 * box.width() / side(where));
    painter.restore();
}

QPointF menuAnchor(Placement placement, const QRectF& cardOnScreen, QSizeF card, double zoom, double cameraZoom,
                   const QRectF& frameInWindow)
{
    // Screen points per canvas unit; `d` is the chip's bottom edge below the card's top, and must
    // agree with pads() and rect().
    const double q = cameraZoom * 1.1;
    double d = 0;
    switch (placement) {
    case Placement::folder: d = 52 + 24; break;
    case Placement::corner: d = 28 * zoomFactor(placement, zoom) + 6; break;
    case Placement::foot: d = card.height() - 8; break;
    }
    return QPointF(frameInWindow.left() + cardOnScreen.right() - trailingPad(placement) * q,
                   frameInWindow.top() + cardOnScreen.top() + q * d);
}

void release(CanvasModel& model, const CardSlot& slot, QPointF cardPoint)
{
    const Placement where = placement(slot.node, slot.fan.has_value());
    if (!rect(where, slot.size, slot.zoom).adjusted(-4, -4, 4, 4).contains(cardPoint)) return;
    const QString key = slot.key();
    // Checked before anything else, so a second click only closes the menu and leaves the
    // selection alone.
    if (MenuCenter::shared().isOpen(QStringLiteral("card:") + key)) {
        MenuCenter::shared().close();
        return;
    }
    const std::optional<QRectF> onScreen = model.screenRect(key);
    if (!onScreen) return;
    const double cameraZoom = model.camera().zoom;
    const QPointF at = menuAnchor(where, *onScreen, slot.size, slot.zoom, cameraZoom, model.frameInWindow());
    // A card already among several selected ones keeps that whole selection for the menu.
    if (!model.selection().contains(key)) model.select({key}, false);
    // The chip's side in screen points: the enlargement uses the slot's zoom, the conversion the
    // camera's. The last rectangle passed is the chip itself, reaching up and left from `at`.
    const double r = zoomFactor(where, slot.zoom) * side(where) * cameraZoom * 1.1;
    CanvasMenus::showCardMenu(model, key, QRectF(at, QSizeF(0, 0)), MenuPlacement::at,
                              QRectF(at.x() - r, at.y() - r, r, r));
}

} // namespace corbelia::OptionsChip
