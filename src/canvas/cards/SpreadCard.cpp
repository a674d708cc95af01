/*
 * Turns the spread's events into the targets of a few animated factors, from which the card's
 * centre, scale, tilt and opacity are worked out whenever it is drawn. Flying out, folding and
 * dragging only set flags and targets; look() then blends between the fan card and the slot with
 * whatever values the factors have reached. The out flag gates the drag handlers, so a folding
 * card ignores the pointer. tick() has to run before a paint for the caption to follow the focus.
 */
#include "canvas/cards/SpreadCard.h"

#include <algorithm>
#include <cmath>

namespace corbelia {

namespace {

Animation flight()
{
    return Animation::timed(0.24, curveA());
}

Animation fade()
{
    return Animation::timed(0.15, curveA());
}

// Folding back is the one move that slows with the slow-motion factor.
Animation fold()
{
    return Animation::timed(0.2 * slowMotion(), timingCurve(0, 0, 0.58, 1));
}

double length(QSizeF t)
{
    return std::hypot(t.width(), t.height());
}

double lerp(double a, double b, double t)
{
    return a + (b - a) * t;
}

} // namespace

SpreadCard::SpreadCard() = default;

SpreadCard::SpreadCard(Place place)
    : m_place(std::move(place))
{
}

double SpreadCard::faceZoom(double k)
{
    return std::max(k / 1.1, 1.0);
}

// The width is divided by the zoom, so the ring looks equally thick at every scale: k = 2.2 gives
// 1 card point. The floor of 0.01 keeps a zero k from dividing by zero.
double SpreadCard::ringWidth(double k, bool focused, bool byKeys)
{
    return focused && byKeys ? 2 / std::max(k / 1.1, 0.01) : 0;
}

// Two cards start 0.03 s apart; five start 0.015 s apart, the last at 0.06 s. A single card gets
// no delay, which also avoids dividing by count - 1 = 0.
double SpreadCard::flyOutDelay(int index, int count)
{
    // The last card never leaves more than 0.06 s after the first.
    const double step = count >= 2 ? std::min(0.06 / (count - 1), 0.03) : 0;
    return step * index;
}

SpreadCard::Caption SpreadCard::caption(QSizeF size, double k, QPointF slot, double viewWidth)
{
    Caption c;
    c.width = std::clamp(size.width() * k + 88, 220.0, 396.0);
    const double half = c.width / 2 + 17.6;
    // Inside the view's edges, or centred in a view too narrow for that.
    c.centreX = viewWidth <= 2 * half ? viewWidth / 2 : std::min(std::max(slot.x(), half), viewWidth - half);
    c.top = slot.y() + k * size.height() / 2 + 11;
    return c;
}

QString SpreadCard::captionText(const Node& node)
{
    return node.title.isEmpty() ? QStringLiteral("Corbelia") : node.title;
}

void SpreadCard::flyOut(bool reduce)
{
    m_out = true;
    if (reduce) {
        // In place from the start: the card fades in at its slot.
        m_placed.jump(1);
        m_scaled.jump(m_landing ? 0 : 1);
        m_tilted.jump(m_dragging ? 0 : 1);
        m_opacity.set(1, fade());
        return;
    }
    m_opacity.jump(1);
    const double delay = flyOutDelay(m_place.index, m_place.count);
    m_placed.set(1, flight(), delay);
    m_scaled.set(m_landing ? 0 : 1, flight(), delay);
    m_tilted.set(m_dragging ? 0 : 1, flight(), delay);
}

void SpreadCard::foldBack(bool reduce)
{
    m_out = false;
    if (reduce) {
        // Still placed: the card fades out in its slot.
        m_opacity.set(0, fade());
        return;
    }
    m_drag = {};
    m_dragging = false;
    // One animation serves all five factors, so position, scale, tilt and drag offset reach the
    // fan card together.
    const Animation back = fold();
    m_placed.set(0, back);
    m_scaled.set(0, back);
    m_tilted.set(0, back);
    m_dx.set(0, back);
    m_dy.set(0, back);
}

void SpreadCard::dragChanged(QSizeF translation)
{
    if (!m_out) return;
    // The threshold counts only until the drag has begun: a first move of 3 points is ignored, but
    // a drag brought back to 3 points is still followed.
    if (!m_dragging && length(translation) < dragStart) return;
    m_dragging = true;
    m_drag = translation;
    m_dx.jump(translation.width());
    m_dy.jump(translation.height());
    m_tilted.jump(0);
}

SpreadCard::End SpreadCard::dragEnded(QSizeF translation, bool reduce)
{
    if (!m_out || m_landing) return End::nothing;
    if (!m_dragging) return End::click;
    if (length(translation) <= takeOutDistance) {
        const Animation back = reduce ? Animation::none() : Animation::timed(0.22, curveA());
        m_drag = {};
        m_dragging = false;
        m_dx.set(0, back);
        m_dy.set(0, back);
        m_tilted.set(1, back);
        return End::springBack;
    }
    // The dragging flag stays set from here on, which keeps the card upright and its caption
    // hidden while it leaves.
    m_drag = translation;
    if (reduce) return End::takeOut;
    // It shrinks to the canvas's scale where it was dropped, then leaves.
    m_landing = true;
    m_scaled.set(0, Animation::timed(landingSeconds, curveA()));
    return End::land;
}

void SpreadCard::tick(int spreadFocus)
{
    const bool on = captioned(spreadFocus);
    // A fade starts only when the answer changes; otherwise each paint would start it anew.
    if (on != m_captionOn) {
        m_captionOn = on;
        m_caption.set(on ? 1 : 0, Animation::timed(on ? 0.15 : 0.09, curveA()));
    }
}

bool SpreadCard::running() const
{
    for (const Animated* a : {&m_placed, &m_scaled, &m_tilted, &m_dx, &m_dy, &m_opacity, &m_caption})
        if (a->running()) return true;
    return false;
}

SpreadCard::Look SpreadCard::look(QPointF origin, double canvasScale, bool reduce) const
{
    Look l;
    // With reduced motion the card is always in its slot and only fades.
    const double placed = reduce ? 1 : m_placed.value();
    const double scaled = reduce ? (m_landing ? 0 : 1) : m_scaled.value();
    const double tilted = reduce ? (m_dragging ? 0 : 1) : m_tilted.value();
    // The drag offset is added in full after the blend: from origin x 100 to slot x 300, half
    // placed and dragged by 10, the centre is at 210.
    l.centre = QPointF(lerp(origin.x(), m_place.slot.x(), placed), lerp(origin.y(), m_place.slot.y(), placed)) +
               QPointF(m_dx.value(), m_dy.value());
    l.scale = lerp(canvasScale, m_place.k, scaled);
    l.tilt = m_place.tilt * tilted;
    l.opacity = reduce ? m_opacity.value() : 1;
    l.caption = m_caption.value();
    return l;
}

} // namespace corbelia
