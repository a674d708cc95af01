#pragma once

#include "canvas/CardSlot.h"
#include "platform/NodeColor.h"

#include <QHash>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <optional>

class QPainter;

namespace corbelia {

class CanvasModel;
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
// Draws the cards, with the painter in the screen's coordinates.
void paint(QPainter& painter, const CanvasModel& model, const QList<CardSlot>& slots);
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

// The far-zoom overview's shapes: one path per colour group (folders by
// their colour, everything else in one group), rebuilt only when the nodes
// changed or card shapes were measured since.
class OverviewPaths {
public:
    using Groups = QHash<int, QPainterPath>; // NodeColor as int, -1 for the plain group
    const Groups& paths(const QList<Node>& nodes);
    void markStale() { m_stale = true; }
    int builds() const { return m_builds; }
    static QColor groupColour(int group);
    static QSizeF size(const Node& node);
    void paint(QPainter& painter, const Camera& camera, QSizeF viewport, const QList<Node>& nodes);

private:
    QList<Node> m_nodes;
    Groups m_made;
    bool m_stale = true;
    int m_builds = 0;
};

} // namespace corbelia
