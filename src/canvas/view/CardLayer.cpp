#include "canvas/view/CardLayer.h"

#include "canvas/cards/BoxBlur.h"
#include "canvas/model/CanvasModel.h"
#include "canvas/model/CanvasWebsites.h"
#include "canvas/cards/CardFace.h"
#include "canvas/cards/CardFaces.h"
#include "canvas/cards/CardPaint.h"
#include "canvas/cards/CoverMask.h"
#include "canvas/view/DotGrid.h"
#include "canvas/cards/FolderShapes.h"
#include "canvas/model/KeptSlots.h"
#include "canvas/view/OptionsChip.h"
#include "media/PaintBands.h"
#include "canvas/cards/PainterReset.h"
#include "canvas/cards/RoundedUnion.h"
#include "canvas/cards/ShadowTiles.h"
#include "interface/Motion.h"
#include "interface/Theme.h"
#include "library/CardGeometry.h"
#include "platform/Notifications.h"

#include <QPainter>
#include <QtMath>
#include <algorithm>
#include <array>
#include <cmath>

namespace corbelia {

namespace {

constexpr double pi = 3.14159265358979323846;

// The folder's lift shadow follows its outline, tab and all: one blurred
// picture of the back shape made the first time a folder is lifted,
// stretched over every folder card. Null when it could not be made.
const QImage& folderLiftTile()
{
    static const QImage tile = [] {
        QImage canvas(592, 496, QImage::Format_ARGB32_Premultiplied);
        if (canvas.isNull()) return QImage();
        canvas.fill(Qt::transparent);
        {
            QPainter p(&canvas);
            p.setRenderHint(QPainter::Antialiasing);
            p.scale(2, 2);
            p.translate(36, 36); // the margin
            QTransform shape;
            shape.translate(2, 0);
            shape.scale(220.0 / 120, 220.0 / 120);
            QPainterPath outline = shape.map(FolderBackShape::path());
            outline.setFillRule(Qt::WindingFill);
            p.fillPath(outline, QColor::fromRgbF(0, 0, 0, 0.18f));
        }
        // A blur radius of 24 points is a standard deviation of 12, 24 pixels at scale 2.
        std::optional<QImage> blurred = boxBlur(canvas, 24);
        return blurred ? *blurred : QImage();
    }();
    return tile;
}

void paintLiftShadow(QPainter& painter, const CardSlot& slot, const QRectF& r)
{
    if (!slot.isFolderCard()) {
        const BoxShadow shadow{cardCornerRadius(slot.node), 14, 24, 0, 0.18};
        shadow.paint(painter, r);
        return;
    }
    const QImage& tile = folderLiftTile();
    if (tile.isNull()) return;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(r.adjusted(-36, -36, 36, 36).translated(0, 14), tile);
    painter.restore();
}

} // namespace

QList<CardSlot> CardLayer::slots(CanvasModel& model, const std::optional<QString>& openMenu)
{
    KeptSlots made;
    made.update(model, openMenu);
    return made.slots();
}

QPointF CardLayer::centre(const CanvasModel& model, const CardSlot& slot)
{
    return model.shownPosition(slot.node);
}

namespace {

// Draws one slot as paintSlot() does, but leaves what it changes of the
// painter for the caller to put back: the world transform, opacity, render
// hints, pen, brush and font (the faces keep a save() around anything else
// they change).
void drawSlot(QPainter& painter, const CardSlot& slot, bool chip)
{
    if (slot.spread) return; // the open spread shows it; the card stays invisible
    const bool still = reduceMotion();
    // The slot's transforms, outermost first: shrink over a folder, the
    // fan tilt and nudge, the fan target's growth, the drop target's growth.
    if (!still) {
        const double over = slot.overFolderMotion.value_or(slot.overFolder ? 1 : 0);
        const double target = slot.fanTargetMotion.value_or(slot.fanTarget ? 1 : 0);
        const double lead = slot.fanLeadMotion.value_or(slot.fanLead ? 1 : 0);
        if (over != 0) painter.scale(1 - 0.4 * over, 1 - 0.4 * over);
        // A loose card turns away as a target, the lead card of a drag the other way.
        const double degrees = (slot.fan ? 0 : -6 * target) + 6 * lead;
        if (target != 0) painter.translate(slot.fan ? 0 : -18 * target, -6 * target);
        if (degrees != 0) painter.rotate(degrees);
        if (target != 0) painter.scale(1 + 0.03 * target, 1 + 0.03 * target);
        if (slot.dropOpen) painter.scale(1.02, 1.02);
    }
    if (slot.dragging && !slot.fanLead) painter.setOpacity(painter.opacity() * (slot.overFolder ? 0.5 : 0.85));

    const QRectF r(-slot.size.width() / 2, -slot.size.height() / 2, slot.size.width(), slot.size.height());
    if (slot.dragging) paintLiftShadow(painter, slot, r);
    // The ring is drawn over the face as the slot's transforms left the
    // painter, whatever the face changed.
    const bool ringed = slot.ringed && !slot.isFolderCard();
    if (ringed) painter.save();
    painter.translate(r.topLeft());
    CardFaces::shared().face(slot).paint(painter, slot);
    if (chip && OptionsChip::shown(slot)) OptionsChip::paint(painter, slot, slot.chipHover, slot.chipPressed);
    if (!ringed) return;
    painter.restore();
    const double w = ringWidth(slot);
    const double radius = ringRadius(slot);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Theme::accent(), w, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    painter.setBrush(noBrush());
    // The band lies just outside the card; its inner edge follows the corners.
    painter.drawRoundedRect(r.adjusted(-w / 2, -w / 2, w / 2, w / 2), radius + w / 2, radius + w / 2);
}

} // namespace

void CardLayer::paintSlot(QPainter& painter, const CardSlot& slot, bool chip)
{
    if (slot.spread) return;
    painter.save();
    drawSlot(painter, slot, chip);
    painter.restore();
}

namespace {

// Whether a slot is drawn square to the screen at full opacity, so that
// what its face fills solidly hides what lies behind it.
bool drawnPlain(const CardSlot& slot)
{
    return !slot.spread && !slot.dragging && !slot.dropOpen && !CardLayer::turnsOrScales(slot);
}

// How far a slot's drawing reaches beyond its card: the lift shadow, the
// faces' own shadows, the selection ring and the slot's transforms.
constexpr double reach = 64;

// The parts of a rounded box that are wholly inside it, on screen, in whole
// pixels: the two arms of its cross and the square its corner arcs leave.
// One pixel less on every side, for faces that copy their body to the
// nearest whole pixel.
std::array<QRect, 3> solidParts(const QRectF& box, double radius, const QTransform& toScreen)
{
    const double cut = radius * (1 - 1 / std::sqrt(2.0));
    const QRectF parts[3] = {box.adjusted(0, radius, 0, -radius), box.adjusted(radius, 0, -radius, 0),
                             box.adjusted(cut, cut, -cut, -cut)};
    std::array<QRect, 3> out;
    for (int i = 0; i < 3; ++i) {
        const QRectF onScreen = toScreen.mapRect(parts[i]);
        out[static_cast<size_t>(i)] = QRect(QPoint(qCeil(onScreen.left()) + 1, qCeil(onScreen.top()) + 1),
                                            QPoint(qFloor(onScreen.right()) - 2, qFloor(onScreen.bottom()) - 2));
    }
    return out;
}

// Where each slot may draw and what it hides on the screen.
QList<CardLayer::Reach> reaches(const QList<CardSlot>& slots, const QList<QPointF>& centres, const QTransform& toScreen)
{
    QList<CardLayer::Reach> made(slots.size());
    for (qsizetype i = 0; i < slots.size(); ++i) {
        const CardSlot& slot = slots[i];
        CardLayer::Reach& reach = made[i];
        reach.outer = CardLayer::outerRect(slot, centres[i], toScreen);
        if (!drawnPlain(slot)) continue;
        const std::optional<CardFace::Solid> solid = CardFaces::shared().face(slot).solid(slot);
        if (!solid) continue;
        const QPointF corner = centres[i] - QPointF(slot.size.width() / 2, slot.size.height() / 2);
        reach.solid = solidParts(solid->rect.translated(corner), solid->radius, toScreen);
    }
    return made;
}

// The side of the cells the covered parts of the screen are weighed in,
// in points.
constexpr int cell = 8;

// What of each slot shows on `screen`, as shownParts() tells.
QList<QRect> uncovered(const QList<CardLayer::Reach>& reaches, const QRect& screen, CardLayer::Pieces* pieces,
                       std::optional<QList<QRect>>* open)
{
    QList<QRect> shown(reaches.size());
    if (pieces) {
        pieces->rects.clear();
        pieces->places = QList<CardLayer::Pieces::Place>(reaches.size());
    }
    // Front to back: each card keeps what the cards in front of it leave.
    CoverMask covered(screen, cell);
    for (qsizetype i = reaches.size() - 1; i >= 0; --i) {
        const CardLayer::Reach& reach = reaches[i];
        // Most cards reach only some of a band's rows.
        if (!reach.outer.intersects(screen)) continue;
        // The pieces hold the same pixels as the rectangle around them, and
        // together span it: found in the same pass over the cells.
        if (pieces) {
            const qsizetype first = pieces->rects.size();
            shown[i] = covered.uncovered(reach.outer, pieces->rects, 12);
            pieces->places[i] = {first, pieces->rects.size() - first};
        } else {
            shown[i] = covered.uncovered(reach.outer);
        }
        if (shown[i].isEmpty()) continue;
        for (const QRect& part : reach.solid)
            if (part.isValid()) covered.cover(part);
    }
    if (open) {
        open->reset();
        QList<QRect> parts;
        if (covered.uncovered(screen, parts, 256).isEmpty())
            *open = QList<QRect>();
        else if (!parts.isEmpty())
            *open = std::move(parts);
    }
    return shown;
}

// The cells of `screen`'s grid that `part` reaches: cut to them, a part of
// the screen weighs each of its cells as the whole screen does, so that it
// finds no card shown that the whole hides (nor the reverse).
QRect cellsOf(const QRect& screen, const QRect& part)
{
    const QRect r = part & screen;
    if (r.isEmpty()) return {};
    const auto down = [](int at, int from) { return from + (at - from) / cell * cell; };
    const QPoint first(down(r.left(), screen.left()), down(r.top(), screen.top()));
    const QPoint last(std::min(down(r.right(), screen.left()) + cell - 1, screen.right()),
                      std::min(down(r.bottom(), screen.top()) + cell - 1, screen.bottom()));
    return QRect(first, last);
}

} // namespace

QList<QRect> CardLayer::shownParts(const QList<CardSlot>& slots, const QList<QPointF>& centres,
                                   const QTransform& toScreen, const QRect& screen, Pieces* pieces,
                                   std::optional<QList<QRect>>* open)
{
    return uncovered(reaches(slots, centres, toScreen), screen, pieces, open);
}

QRect CardLayer::outerRect(const CardSlot& slot, QPointF centre, const QTransform& toScreen)
{
    const QRectF card(centre - QPointF(slot.size.width() / 2, slot.size.height() / 2), slot.size);
    return toScreen.mapRect(card.adjusted(-reach, -reach, reach, reach)).toAlignedRect();
}

bool CardLayer::turnsOrScales(const CardSlot& slot)
{
    if (slot.spread || reduceMotion()) return false;
    const double over = slot.overFolderMotion.value_or(slot.overFolder ? 1 : 0);
    const double target = slot.fanTargetMotion.value_or(slot.fanTarget ? 1 : 0);
    const double lead = slot.fanLeadMotion.value_or(slot.fanLead ? 1 : 0);
    return over != 0 || target != 0 || lead != 0 || slot.dropOpen;
}

bool CardLayer::timed(const CardSlot& slot)
{
    // The spinner turns under reduced motion too; only the shimmer stands still.
    return slot.loading && !slot.waiting;
}

CardLayer::Plan CardLayer::plan(const QPainter& painter, const CanvasModel& model, const QList<CardSlot>& slots,
                                bool skipCovered, const QList<QPointF>& centres)
{
    Plan made;
    made.skipCovered = skipCovered;
    const Camera& camera = model.camera();
    const QSizeF view = model.viewport();
    const double k = camera.scale();
    made.toScreen.translate(camera.originX(view.width()), camera.originY(view.height()));
    made.toScreen.scale(k, k);
    if (centres.size() == slots.size()) {
        made.centres = centres;
    } else {
        made.centres.reserve(slots.size());
        for (const CardSlot& slot : slots) made.centres.append(centre(model, slot));
    }
    if (!skipCovered) return made;
    // The screen's rectangle, and what lies beyond it is not drawn at all;
    // nor what lies outside the painter's clip (a part drawn again): what
    // shows there depends only on the cards that reach it.
    made.screen = QRectF(QPointF(0, 0), view).toAlignedRect();
    if (painter.hasClipping()) made.screen &= painter.clipBoundingRect().toAlignedRect();
    made.reaches = reaches(slots, made.centres, made.toScreen);
    return made;
}

CardLayer::Shown CardLayer::shownIn(const QPainter& painter, const Plan& plan)
{
    Shown made;
    QRect screen = plan.screen;
    if (painter.hasClipping()) screen = cellsOf(plan.screen, painter.clipBoundingRect().toAlignedRect());
    // On a device of whole pixels a point, the uncovered pieces map to
    // whole device pixels: copies and fills keep to them.
    const QTransform device = painter.deviceTransform();
    const double s = device.m11();
    const bool whole = device.type() <= QTransform::TxScale && device.m22() == s && s >= 1 && s == std::round(s) &&
                       device.dx() == std::round(device.dx()) && device.dy() == std::round(device.dy());
    made.rects = uncovered(plan.reaches, screen, whole ? &made.pieces : nullptr, whole ? &made.open : nullptr);
    const auto onDevice = [&](QList<QRect>& points) {
        for (QRect& piece : points)
            piece = QRect(int(piece.x() * s + device.dx()), int(piece.y() * s + device.dy()), int(piece.width() * s),
                          int(piece.height() * s));
    };
    onDevice(made.pieces.rects);
    if (made.open) onDevice(*made.open);
    return made;
}

namespace {

// The painter's clip, when it is one rectangle of device pixels or none, so
// that a card's clip can replace it: the rectangle the card shows in, cut
// by the painter's own. Replacing gives the clip intersecting would, and
// needs no putting back before the next card.
class CardClips {
public:
    static std::optional<CardClips> of(QPainter& painter)
    {
        // The raster engine cuts rectangles into its clip only while the
        // painter moves and scales; otherwise the cards cut paths.
        if (painter.deviceTransform().type() > QTransform::TxScale) return std::nullopt;
        CardClips made;
        made.m_device = painter.deviceTransform();
        const DevicePixels pixels(painter);
        made.m_pixels = painter.worldTransform();
        if (painter.hasClipping()) {
            const QRegion region = painter.clipRegion();
            if (region.rectCount() != 1) return std::nullopt;
            made.m_clip = region.boundingRect();
        }
        return made;
    }
    // Replaces the clip with `shown` (painter units) inside the painter's
    // own; the world transform is left in device pixels.
    void cut(QPainter& painter, const QRect& shown) const
    {
        QRect onDevice = m_device.mapRect(shown);
        if (m_clip) onDevice &= *m_clip;
        painter.setWorldTransform(m_pixels);
        painter.setClipRect(onDevice, Qt::ReplaceClip);
    }

private:
    CardClips() = default;
    QTransform m_device; // the painter's units to device pixels
    QTransform m_pixels; // the world transform drawing in device pixels
    std::optional<QRect> m_clip;
};

} // namespace

void CardLayer::paint(QPainter& painter, const CanvasModel& model, const QList<CardSlot>& slots, bool skipCovered,
                      const std::function<void(QPainter&)>& under)
{
    paint(painter, plan(painter, model, slots, skipCovered), slots, under);
}

void CardLayer::paint(QPainter& painter, const Plan& plan, const QList<CardSlot>& slots,
                      const std::function<void(QPainter&)>& under)
{
    // Found for the painter's own clip: each band of a picture drawn at once
    // on several threads finds what shows in its rows on its own thread.
    const Shown seen = plan.skipCovered ? shownIn(painter, plan) : Shown();
    if (under) {
        // What the cards hide is filled by their opaque faces over it.
        std::optional<ShownParts> held;
        if (seen.open) held.emplace(painter, *seen.open);
        under(painter);
    }
    // A slot wholly outside the clip (a band of rows) draws nothing.
    const std::optional<QRect> clip =
        painter.hasClipping() ? std::optional(painter.clipBoundingRect().toAlignedRect()) : std::nullopt;
    // One save for all the cards: the painter's clip comes back with it.
    // Between cards what a card changes is put back by hand, and each card's
    // clip replaces the last: a save and restore per card would copy the
    // whole state twice over.
    painter.save();
    {
        PainterReset kept(painter);
        const std::optional<CardClips> clips = plan.skipCovered ? CardClips::of(painter) : std::nullopt;
        for (qsizetype i = 0; i < slots.size(); ++i) {
            const QRect& shown = plan.skipCovered ? seen.rects[i] : QRect();
            if (plan.skipCovered && shown.isEmpty()) continue;
            if (clip &&
                !clip->intersects(plan.skipCovered ? shown : outerRect(slots[i], plan.centres[i], plan.toScreen)))
                continue;
            // A clip of many parts is cut by each card in turn under a save of its own.
            const bool saved = plan.skipCovered && !clips;
            if (saved) painter.save();
            // Back to front, the cards in front paint over the rest of the
            // rectangle: a plain rectangle keeps the painter's fast paths.
            if (saved)
                painter.setClipRect(shown, Qt::IntersectClip);
            else if (clips)
                clips->cut(painter, shown);
            std::optional<ShownParts> held;
            if (const std::span<const QRect> mine = seen.pieces.of(i); !mine.empty()) held.emplace(painter, mine);
            QTransform world = plan.toScreen * kept.world();
            world.translate(plan.centres[i].x(), plan.centres[i].y());
            painter.setWorldTransform(world);
            drawSlot(painter, slots[i], true);
            if (saved)
                painter.restore();
            else
                kept.reset();
        }
    }
    painter.restore();
}

void CardLayer::paintPending(QPainter& painter, const CanvasModel& model)
{
    if (!model.zoomedOut() || model.pending().isEmpty()) return;
    const Camera& camera = model.camera();
    const QSizeF view = model.viewport();
    const double k = camera.scale();
    QPainterPath shapes;
    shapes.setFillRule(Qt::WindingFill);
    for (const QRectF& r : model.pending()) shapes.addRoundedRect(r, 16, 16);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(camera.originX(view.width()), camera.originY(view.height()));
    painter.scale(k, k);
    painter.fillPath(shapes, QColor::fromRgbF(0, 0, 0, 0.06f));
    painter.restore();
}

std::optional<QString> CardLayer::hit(const CanvasModel& model, const QList<CardSlot>& slots, QPointF viewPoint,
                                      bool* onChip)
{
    if (onChip) *onChip = false;
    if (model.overview()) return std::nullopt;
    const QPointF at = model.canvasPoint(viewPoint);
    for (auto it = slots.crbegin(); it != slots.crend(); ++it) {
        if (it->spread) continue;
        const QPointF c = centre(model, *it);
        const QRectF r(c.x() - it->size.width() / 2, c.y() - it->size.height() / 2, it->size.width(),
                       it->size.height());
        // The chip sits in front of its own card and takes presses first.
        if (onChip && OptionsChip::shown(*it) && OptionsChip::rect(*it).translated(r.topLeft()).contains(at)) {
            *onChip = true;
            return it->key();
        }
        if (const std::optional<HitKind> kind = hitKind(*it)) {
            if (cardHitShape(*kind, r).contains(at)) return it->key();
        } else if (r.contains(at)) {
            return it->key();
        }
    }
    return std::nullopt;
}

// ---- Overview ----

QSizeF OverviewPaths::size(const Node& node)
{
    switch (node.kind) {
    case NodeKind::folder: return {224, 176};
    case NodeKind::page: return {176, 224};
    case NodeKind::link: return {240, 150};
    case NodeKind::file: break;
    }
    if (!node.isImage()) return {176, 224};
    if (node.width && node.height && *node.width >= 1 && *node.height >= 1)
        return CardGeometry::size(double(*node.width) / *node.height);
    if (auto it = CardGeometry::measuredSizes().constFind(node.id); it != CardGeometry::measuredSizes().constEnd())
        return *it;
    return {176, 224};
}

QColor OverviewPaths::groupColour(int group)
{
    QColor c;
    switch (group) {
    case int(NodeColor::gray): c = colorFromHex(0x6B6B6B); break;
    case int(NodeColor::brown): c = colorFromHex(0x8E7361); break;
    case int(NodeColor::orange): c = colorFromHex(0xC97956); break;
    case int(NodeColor::yellow): c = colorFromHex(0xC8A766); break;
    case int(NodeColor::green): c = colorFromHex(0x6F8C72); break;
    case int(NodeColor::blue): c = colorFromHex(0x6E83A6); break;
    case int(NodeColor::purple): c = colorFromHex(0x87749B); break;
    case int(NodeColor::pink): c = colorFromHex(0xB48598); break;
    case int(NodeColor::red): c = colorFromHex(0xB56A64); break;
    default: c = colorFromHex(0x6E6E73); break;
    }
    c.setAlphaF(0.9f);
    return c;
}

OverviewPaths::OverviewPaths()
    : m_watch(std::make_unique<QObject>())
{
    Notifications::shared().observe(CardGeometry::shapesMeasured, m_watch.get(),
                                    [this](const QVariant&) { m_stale = true; });
}

const OverviewPaths::Groups& OverviewPaths::paths(const QList<Node>& nodes)
{
    if (!m_stale && nodes == m_nodes) return m_made;
    m_stale = false;
    ++m_builds;
    Groups made;
    for (const Node& n : nodes) {
        const bool fan = n.kind == NodeKind::folder && CanvasModel::fanID(n.id);
        const int group = n.kind == NodeKind::folder && !fan ? int(n.color) : -1;
        const QSizeF s = size(n);
        made[group].append(QRectF(n.x - s.width() / 2, n.y - s.height() / 2, s.width(), s.height()));
    }
    m_nodes = nodes;
    m_made = std::move(made);
    return m_made;
}

namespace {

// How many shapes wholly cover each square cell of a screen, counted up and
// down as shapes come and go.
class CoverCounts {
public:
    // The side of a cell in pixels: a constant, so that the cells are
    // found by shifts.
    static constexpr int cell = 8;

    explicit CoverCounts(QRect area)
        : m_area(area)
        , m_columns((area.width() + cell - 1) / cell)
        , m_rows((area.height() + cell - 1) / cell)
        , m_counts(static_cast<size_t>(std::max(m_columns * m_rows, 0)), 0)
    {
    }
    // Counts `rect` in (or out, by a negative `by`) over the cells wholly
    // inside it; cells past the area's ragged edge are never covered.
    void add(const QRect& rect, int by)
    {
        const QRect r = rect.intersected(m_area).translated(-m_area.topLeft());
        if (r.isEmpty()) return;
        const int left = (r.left() + cell - 1) / cell, top = (r.top() + cell - 1) / cell;
        const int right = (r.right() + 1) / cell - 1, bottom = (r.bottom() + 1) / cell - 1;
        for (int row = top; row <= bottom; ++row) {
            int* counts = m_counts.data() + static_cast<size_t>(row) * static_cast<size_t>(m_columns);
            for (int column = left; column <= right; ++column) counts[column] += by;
        }
    }
    // Whether every cell `rect` touches is covered at least once.
    bool covers(const QRect& rect) const
    {
        const QRect r = rect.intersected(m_area).translated(-m_area.topLeft());
        if (r.isEmpty()) return true;
        const int left = r.left() / cell, right = r.right() / cell;
        for (int row = r.top() / cell; row <= r.bottom() / cell; ++row) {
            const int* counts = m_counts.data() + static_cast<size_t>(row) * static_cast<size_t>(m_columns);
            for (int column = left; column <= right; ++column)
                if (counts[column] <= 0) return false;
        }
        return true;
    }

private:
    QRect m_area;
    int m_columns, m_rows;
    std::vector<int> m_counts;
};

} // namespace

QList<QRectF> OverviewPaths::contributing(const QList<QRectF>& outlines, const QTransform& toDevice,
                                          const QRect& screen)
{
    const qsizetype n = outlines.size();
    std::vector<QRect> outer(static_cast<size_t>(n));
    std::vector<std::array<QRect, 3>> middles(static_cast<size_t>(n));
    constexpr int cell = CoverCounts::cell;
    CoverCounts counts(screen);
    for (qsizetype i = 0; i < n; ++i) {
        const size_t k = static_cast<size_t>(i);
        // Two pixels more each way: the edges' antialiasing.
        outer[k] = toDevice.mapRect(outlines[i]).adjusted(-2, -2, 2, 2).toAlignedRect().intersected(screen);
        if (outer[k].isEmpty()) continue;
        const std::array<QRect, 3> solid = solidParts(outlines[i], 16, toDevice);
        // The two arms of its cross, counted as the arm across and the
        // ends of the arm down above and below it: reaching a cell into the
        // arm across, the ends hold every cell the arm down holds, and the
        // middle is counted once.
        const QRect& across = solid[0];
        const QRect& down = solid[1];
        if (across.isValid() && down.isValid()) {
            const QRect above(down.topLeft(), QPoint(down.right(), std::min(across.top() + cell, down.bottom())));
            const QRect below(QPoint(down.left(), std::max(across.bottom() - cell, down.top())), down.bottomRight());
            middles[k] = {across, above, below};
        } else {
            middles[k] = {across, down, QRect()};
        }
        for (const QRect& part : middles[k]) counts.add(part, 1);
    }
    // In order, each outline is weighed against the middles of those kept
    // before it and of all those after it: one wholly inside them adds
    // nothing, as whatever covers it is kept or, in turn, covered by what is
    // kept. Packed outlines thin out to a lattice whose middles overlap.
    QList<QRectF> out;
    for (qsizetype i = 0; i < n; ++i) {
        const size_t k = static_cast<size_t>(i);
        if (outer[k].isEmpty()) continue;
        for (const QRect& part : middles[k]) counts.add(part, -1);
        if (counts.covers(outer[k])) continue;
        for (const QRect& part : middles[k]) counts.add(part, 1);
        out.append(outlines[i]);
    }
    return out;
}

namespace {

// Each group filled tile by tile of the screen's pixels, each tile with
// the outlines that reach it, by the raster engine: for painters that
// turn or skew. Each tile's fill is a round trip through Qt's fill
// threads, and a larger tile crosses more outlines per row: with the
// outlines thinned out, 512 costs least of 256, 512 and 1024.
void fillTiles(QPainter& painter, const OverviewPaths::Groups& groups, const QTransform& toDevice, const QRect& screen)
{
    constexpr int tile = 512;
    const int columns = screen.width() > 0 ? (screen.width() + tile - 1) / tile : 0;
    const int rows = screen.height() > 0 ? (screen.height() + tile - 1) / tile : 0;
    std::vector<QPainterPath> shapes(static_cast<size_t>(columns * rows));
    for (auto it = groups.cbegin(); it != groups.cend(); ++it) {
        for (QPainterPath& shape : shapes) shape = QPainterPath();
        for (const QRectF& r : OverviewPaths::contributing(it.value(), toDevice, screen)) {
            const QRectF onDevice = toDevice.mapRect(r).adjusted(-2, -2, 2, 2).translated(-screen.topLeft());
            const int left = std::max(int(std::floor(onDevice.left() / tile)), 0);
            const int right = std::min(int(std::floor(onDevice.right() / tile)), columns - 1);
            const int top = std::max(int(std::floor(onDevice.top() / tile)), 0);
            const int bottom = std::min(int(std::floor(onDevice.bottom() / tile)), rows - 1);
            for (int row = top; row <= bottom; ++row)
                for (int column = left; column <= right; ++column) {
                    QPainterPath& shape = shapes[static_cast<size_t>(row * columns + column)];
                    if (shape.isEmpty()) shape.setFillRule(Qt::WindingFill);
                    shape.addRoundedRect(r, 16, 16);
                }
        }
        const QColor colour = OverviewPaths::groupColour(it.key());
        for (int row = 0; row < rows; ++row)
            for (int column = 0; column < columns; ++column) {
                const QPainterPath& shape = shapes[static_cast<size_t>(row * columns + column)];
                if (shape.isEmpty()) continue;
                painter.save();
                {
                    // Whole pixels: every pixel is filled by exactly one tile,
                    // with every outline that reaches it.
                    const DevicePixels pixels(painter);
                    painter.setClipRect(QRect(screen.topLeft() + QPoint(column * tile, row * tile), QSize(tile, tile)),
                                        Qt::IntersectClip);
                }
                painter.fillPath(shape, colour);
                painter.restore();
            }
    }
}

// The groups' unions laid by our own rasterizer into `picture`, over
// nothing or over the paper's own pixels, band by band of rows on a few
// threads; each band is copied onto the screen as soon as it is done.
void fillUnions(QPainter& painter, const OverviewPaths::Groups& groups, const QTransform& toDevice, const QRect& screen,
                double scale, const PaperFrame* paper, QImage& picture)
{
    // Each group thinned out on its own, on the helpers too.
    std::vector<RoundedUnion::Group> thinned;
    std::vector<const QList<QRectF>*> outlines;
    for (auto it = groups.cbegin(); it != groups.cend(); ++it) {
        thinned.push_back({{}, OverviewPaths::groupColour(it.key()).rgba64().premultiplied().toArgb32()});
        outlines.push_back(&it.value());
    }
    PaintBands::run(static_cast<int>(outlines.size()), [&](int k) {
        QList<QRectF>& boxes = thinned[static_cast<size_t>(k)].boxes;
        for (const QRectF& r : OverviewPaths::contributing(*outlines[static_cast<size_t>(k)], toDevice, screen))
            boxes.append(toDevice.mapRect(r));
    });
    std::vector<RoundedUnion::Group> unions;
    for (RoundedUnion::Group& group : thinned)
        if (!group.boxes.isEmpty()) unions.push_back(std::move(group));
    if (unions.empty() && !paper) return;
    // Over the paper the picture is opaque, and copied as such.
    const QImage::Format format = paper ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied;
    if (picture.size() != screen.size() || picture.format() != format) picture = QImage(screen.size(), format);
    if (picture.isNull()) {
        if (paper) paper->paint(painter);
        return;
    }
    const DevicePixels pixels(painter);
    // Only the rows the painter's clip lets through.
    QRect shown = screen;
    if (painter.hasClipping()) shown &= painter.clipBoundingRect().toAlignedRect();
    if (shown.isEmpty()) return;
    const RoundedUnion shapes(unions, 16 * scale);
    constexpr int band = 32;
    uchar* const bits = picture.bits();
    const qsizetype line = picture.bytesPerLine();
    const auto rows = [&](int k) {
        const int top = shown.top() + k * band;
        return QRect(screen.left(), top, screen.width(), std::min(band, shown.bottom() + 1 - top));
    };
    PaintBands::run((shown.height() + band - 1) / band,
                    [&](int k) {
                        const QRect these = rows(k);
                        QImage part(bits + (these.top() - screen.top()) * line, these.width(), these.height(), line,
                                    format);
                        if (paper)
                            paper->fill(part, these.topLeft());
                        else
                            part.fill(Qt::transparent);
                        shapes.layOver(part, these.topLeft());
                    },
                    [&](int k) {
                        const QRect these = rows(k) & shown;
                        copyPixels(painter, these.topLeft(), picture, these.translated(-screen.topLeft()));
                    });
}

} // namespace

void OverviewPaths::paint(QPainter& painter, const Camera& camera, QSizeF viewport, const QList<Node>& nodes,
                          const PaperFrame* paper)
{
    const Groups& groups = paths(nodes);
    const double s = camera.scale();
    const QRect screen = painter.deviceTransform().mapRect(QRectF(QPointF(0, 0), viewport)).toAlignedRect();
    const auto onCanvas = [&] {
        painter.translate(viewport.width() / 2 - s * camera.x, viewport.height() / 2 - s * camera.y);
        painter.scale(s, s);
    };
    painter.save();
    onCanvas();
    const QTransform toDevice = painter.deviceTransform();
    painter.restore();
    const std::optional<double> even = evenDeviceScale(toDevice);
    if (paper && !(even && paper->copied() && paper->shown() == screen)) {
        paper->paint(painter);
        paper = nullptr;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    onCanvas();
    if (even)
        fillUnions(painter, groups, toDevice, screen, *even, paper, m_picture);
    else
        fillTiles(painter, groups, toDevice, screen);
    painter.restore();
}

} // namespace corbelia
