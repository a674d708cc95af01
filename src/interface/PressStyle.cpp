/*
 * Turns a button's pressed state into an animated scale that the owner's paint code applies to its
 * painter. Press, release and enabled changes lead to one handler, which starts a new run when the
 * wanted scale differs from the one already aimed at, then pokes the pump and asks for a repaint.
 */
#include "interface/PressStyle.h"

#include "interface/DisplayTicker.h"
#include "interface/SmallViews.h"

#include <QAbstractButton>
#include <QEvent>
#include <QPainter>

namespace corbelia {

PressStyle::PressStyle(QAbstractButton* button)
    : QObject(button)
    , m_button(button)
    , m_watched(button)
{
    handCursor(button, true);
    m_pump = new AnimationPump(button, [this] { return m_scale.running(); });
    m_pump->setParent(this); // it asks this style, so it goes with it
    connect(button, &QAbstractButton::pressed, this, &PressStyle::pressChanged);
    connect(button, &QAbstractButton::released, this, &PressStyle::pressChanged);
    button->installEventFilter(this);
}

double PressStyle::seconds()
{
    return 0.15 * slowMotion();
}

Animation PressStyle::animation()
{
    return Animation::timed(seconds(), QEasingCurve(QEasingCurve::OutQuad));
}

double PressStyle::target() const
{
    return m_button->isDown() && m_button->isEnabled() && !reduceMotion() ? pressedScale : 1.0;
}

void PressStyle::pressChanged()
{
    // Disabling a button that is not held leaves the target at 1.0, so nothing restarts.
    if (m_scale.target() == target()) return;
    m_scale.set(target(), animation());
    m_pump->poke();
    m_button->update();
}

void PressStyle::apply(QPainter& painter) const
{
    const double s = m_scale.value();
    if (s == 1.0) return;
    const QPointF centre = QRectF(m_button->rect()).center();
    // At 0.96 a face 100 wide draws in by 2 on each side.
    painter.translate(centre);
    painter.scale(s, s);
    painter.translate(-centre);
}

bool PressStyle::eventFilter(QObject* watched, QEvent* event)
{
    // A button disabled while held grows back.
    if (event->type() == QEvent::EnabledChange && watched == m_watched) pressChanged();
    return QObject::eventFilter(watched, event);
}

} // namespace corbelia
