#pragma once

#include "canvas/cards/CardSlot.h"
#include "platform/NodeColor.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPainterPath>
#include <QPointF>
#include <QRect>
#include <QTransform>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <span>

class QPainter;

namespace corbelia {

class CanvasModel;
class PaperFrame;
struct Camera;

// The card layer: turns the model's drawn cards into slots (the values
// shared by all cards read once), and draws every slot at its canvas
// point under the camera, with its transforms, lift shadow, face and
// selection ring, in z order. Holds no state: the screen calls it per frame.
namespace CardLayer {

// Slots in drawing order (stable by z, then the model's order).
QList<CardSlot> slots(CanvasModel& model, const std::optional<QString>& openMenu);
// The slot's centre in canvas units (its drag position while dragged).
QPointF centre(const CanvasModel& model, const CardSlot& slot);
// Draws the cards, with the painter in the screen's coordinates; each only
// where the cards in front of it leave it to be seen (or whole, without
// `skipCovered`: the same picture, drawn slower).
// `under` draws what lies under the cards (the paper) first, its copies
// kept to the pixels no card hides.
void paint(QPainter& painter, const CanvasModel& model, const QList<CardSlot>& slots, bool skipCovered = true,
           const std::function<void(QPainter&)>& under = {});
// Every slot's pieces in one list, so that drawing makes no list per card:
// slot i's are rects[places[i].first] and the places[i].count after.
struct Pieces {
    struct Place {
        qsizetype first = 0, count = 0;
    };
    QList<QRect> rects;
    QList<Place> places; // per slot; empty when none were sought
    std::span<const QRect> of(qsizetype slot) const
    {
        if (places.isEmpty()) return {};
        const Place place = places[slot];
        return {rects.constData() + place.first, static_cast<size_t>(place.count)};
    }
};
// Where a slot may draw on the screen and what of it hides what lies
// behind, in the screen's points.
struct Reach {
    QRect outer;                // outerRect()
    std::array<QRect, 3> solid; // filled opaquely; none valid where nothing is
};
// What drawing the cards needs that does not depend on the part of the
// screen drawn: the slots' centres, where each may draw and what it hides.
// Made once a frame on the main thread (it asks the faces what they fill
// solidly), then read by every band of the frame drawn at once on several
// threads, each finding what shows in its own rows (shownIn).
struct Plan {
    QTransform toScreen;    // canvas units to the screen's points
    QList<QPointF> centres; // per slot, canvas units
    bool skipCovered = true;
    QRect screen;         // points; cut to the planning painter's clip
    QList<Reach> reaches; // per slot (with skipCovered)
};
// The plan of drawing `slots` with `painter` (its clip: what lies outside
// it is left out of every draw of the plan).
// `centres`, one per slot, where the caller has them already.
Plan plan(const QPainter& painter, const CanvasModel& model, const QList<CardSlot>& slots, bool skipCovered = true,
          const QList<QPointF>& centres = {});
// What of each slot shows inside a painter's clip, as shownParts() tells,
// with the pieces and the open pixels in device pixels where the device
// has whole pixels a point (none otherwise).
struct Shown {
    QList<QRect> rects;               // per slot, points
    Pieces pieces;                    // per slot, device pixels; none where none
    std::optional<QList<QRect>> open; // device pixels
};
Shown shownIn(const QPainter& painter, const Plan& plan);
// Draws the cards as planned, each only where it shows inside the
// painter's clip; any thread, the painter's own.
void paint(QPainter& painter, const Plan& plan, const QList<CardSlot>& slots,
           const std::function<void(QPainter&)>& under = {});
// Where each slot (at its centre, canvas units) may show on `screen`
// (`toScreen` maps canvas units to it, square to it): a rectangle holding
// every pixel of its card and all it draws around it that the faces in
// front do not fill solidly; empty when nothing shows. Cards moving,
// lifted or faded hide nothing.
// With `pieces`, each rectangle also as the few rectangles apart that hold
// its uncovered pixels (none where it takes many); with `open`, so the
// screen's pixels no card hides (left unset where that takes many).
QList<QRect> shownParts(const QList<CardSlot>& slots, const QList<QPointF>& centres, const QTransform& toScreen,
                        const QRect& screen, Pieces* pieces = nullptr, std::optional<QList<QRect>>* open = nullptr);
// Every pixel a slot (at its centre, canvas units) may draw through
// `toScreen`: its card and all it draws around it (shadows, ring, its
// transforms).
QRect outerRect(const CardSlot& slot, QPointF centre, const QTransform& toScreen);
// Whether a slot's look moves with the clock (the loading look of a website
// being taken), so that it is drawn again every frame.
bool timed(const CardSlot& slot);
// Whether a slot is drawn turned or scaled as a whole (a fan target, a
// drag's lead card, a card over a folder, an open drop target): where a
// clip starts then moves its antialiased edges by a level or so.
bool turnsOrScales(const CardSlot& slot);
// Draws one slot centred on the painter's origin, in canvas units; a card
// of an open spread has no options chip.
void paintSlot(QPainter& painter, const CardSlot& slot, bool chip = true);
// The pending placeholders: one fill of black at 6 %.
void paintPending(QPainter& painter, const CanvasModel& model);
// The card whose outline (or shown options chip) holds a point of the
// screen, top first; `onChip` tells whether the chip took it.
std::optional<QString> hit(const CanvasModel& model, const QList<CardSlot>& slots, QPointF viewPoint,
                           bool* onChip = nullptr);

} // namespace CardLayer

// The far-zoom overview's shapes: one fill per colour group (folders by
// their colour, everything else in one group), so that cards of a group
// overlapping show as one shape; the cards' outlines are gathered again
// only when the nodes changed or card shapes were measured since.
class OverviewPaths {
public:
    // NodeColor as int, -1 for the plain group: the groups' card outlines
    // in canvas units.
    using Groups = QHash<int, QList<QRectF>>;
    // Watches for measured picture shapes, which change cards' sizes
    // without changing their nodes: the next frame gathers the outlines
    // again.
    OverviewPaths();
    OverviewPaths(const OverviewPaths&) = delete;
    OverviewPaths& operator=(const OverviewPaths&) = delete;
    const Groups& paths(const QList<Node>& nodes);
    int builds() const { return m_builds; }
    static QColor groupColour(int group);
    static QSizeF size(const Node& node);
    // Fills each group over what the painter holds or, given the frame's
    // `paper` whose pixels are known, lays the groups straight over its
    // pixels and puts both down in one copy (the paper is drawn first
    // when the frame cannot be laid that way).
    void paint(QPainter& painter, const Camera& camera, QSizeF viewport, const QList<Node>& nodes,
               const PaperFrame* paper = nullptr);
    // The outlines of one group (rounded by 16) that add to its shape on
    // `screen` (device pixels) through `toDevice`: the rest lie off it or
    // wholly inside the solid middles of those kept, so the group's filled
    // union is the same without them.
    static QList<QRectF> contributing(const QList<QRectF>& outlines, const QTransform& toDevice, const QRect& screen);
    // The frame's picture, kept from frame to frame while the overview is
    // shown (a screen's size: megabytes), is let go when it is left.
    void letGoOfPicture() { m_picture = QImage(); }

private:
    QList<Node> m_nodes;
    Groups m_made;
    QImage m_picture; // the last frame's, kept for the next
    std::unique_ptr<QObject> m_watch;
    bool m_stale = true;
    int m_builds = 0;
};

} // namespace corbelia
