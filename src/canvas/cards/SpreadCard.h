#pragma once

#include "interface/Animated.h"
#include "library/Node.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>

namespace corbelia {

// One card of an open fan spread: it flies out of the fan card into its
// slot, one card shortly after the other, rests there tilted at the
// spread's scale, follows a drag (a short one springs back, a long one
// shrinks where it was dropped and leaves the fan) and flies back into the
// fan card when the spread folds. It keeps the card's own state and
// animations; the spread view draws it and turns its answers into the
// canvas model's requests. Positions are in the canvas view's points,
// sizes in canvas points. Main thread only.
class SpreadCard {
public:
    // Where the layout puts the card, given again on every layout pass.
    struct Place {
        Node node;
        int index = 0;
        int count = 1;
        QSizeF size;   // canvas points
        double k = 1.1; // screen points per canvas point at rest
        QPointF slot;  // centre
        double tilt = 0; // degrees, clockwise positive
    };
    // The card as drawn at this moment.
    struct Look {
        QPointF centre;
        double scale = 1;
        double tilt = 0;
        double opacity = 1;
        double caption = 0; // the caption's opacity
    };
    // What a drag's end asks of the spread.
    enum class End { nothing, springBack, takeOut, land, click };
    // The caption under a focused picture, in the view's points.
    struct Caption {
        double width = 0;
        double centreX = 0;
        double top = 0;
    };

    static constexpr double dragStart = 4;
    static constexpr double takeOutDistance = 154;
    static constexpr double landingSeconds = 0.16;

    SpreadCard();
    explicit SpreadCard(Place place);
    void setPlace(Place place) { m_place = std::move(place); }
    const Place& place() const { return m_place; }

    bool out() const { return m_out; }
    // The fly-out's animation has ended with the card out (a card folded
    // back meanwhile never counts as arrived).
    bool arrived() const { return m_out && !m_placed.running(); }
    bool dragging() const { return m_dragging; }
    bool landing() const { return m_landing; }
    QSizeF drag() const { return m_drag; }

    // The spread opened (or the card came on screen in an open spread).
    void flyOut(bool reduce);
    // The spread folded: back into the fan card from whatever state.
    void foldBack(bool reduce);
    // A change of the drag gesture, its translation from the press.
    void dragChanged(QSizeF translation);
    End dragEnded(QSizeF translation, bool reduce);
    // Fades the caption in or out as the focus comes and goes; called
    // before each paint.
    void tick(int spreadFocus);
    bool running() const;

    // `origin`: the fan card's centre; `canvasScale`: 1.1 × the camera zoom.
    Look look(QPointF origin, double canvasScale, bool reduce) const;

    bool focused(int spreadFocus) const { return spreadFocus == m_place.index && !m_dragging && m_out; }
    bool captioned(int spreadFocus) const
    {
        return focused(spreadFocus) && arrived() && m_place.node.isImage();
    }
    // Where the take-out puts the card: its slot moved by the drop.
    QPointF dropTarget(QSizeF translation) const
    {
        return m_place.slot + QPointF(translation.width(), translation.height());
    }

    // The face's detail zoom and the ring's width (card points) at scale k.
    static double faceZoom(double k);
    static double ringWidth(double k, bool focused, bool byKeys);
    // The delay of the fly-out of card `index` of `count`.
    static double flyOutDelay(int index, int count);
    static Caption caption(QSizeF size, double k, QPointF slot, double viewWidth);
    static QString captionText(const Node& node);

private:
    Place m_place;
    bool m_out = false;
    bool m_dragging = false;
    bool m_landing = false;
    QSizeF m_drag;
    // 0 in the fan card, 1 in the slot: position, scale and tilt move apart
    // (a dragged card stands straight, a landing one shrinks where it is).
    Animated m_placed{0};
    Animated m_scaled{0};
    Animated m_tilted{0};
    Animated m_dx{0};
    Animated m_dy{0};
    Animated m_opacity{0}; // with reduced motion the cards only fade
    Animated m_caption{0};
    bool m_captionOn = false;
};

} // namespace corbelia
