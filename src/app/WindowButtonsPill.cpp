/*
 * Paints a translucent capsule unless the process-wide State says the window is in full screen. A
 * change of that flag only calls onChange, so the handler set there has to bring about the
 * repaint.
 */
#include "app/WindowButtonsPill.h"

#include <QPainter>
#include <QPainterPath>

namespace corbelia {

WindowButtonsPill::State& WindowButtonsPill::State::shared()
{
    // Never deleted, so the reference stays good during static destruction.
    static State* state = new State;
    return *state;
}

void WindowButtonsPill::State::setFullScreen(bool on)
{
    if (m_fullScreen == on) return;
    m_fullScreen = on;
    if (onChange) onChange();
}

WindowButtonsPill::WindowButtonsPill(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setGeometry(22, 22, 84, 44);
}

void WindowButtonsPill::paintEvent(QPaintEvent*)
{
    if (State::shared().fullScreen()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the one-pixel rim inside the widget.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath capsule;
    capsule.addRoundedRect(r, r.height() / 2, r.height() / 2);
    // The dark glass of the floating controls: a deep tint with a light rim.
    p.fillPath(capsule, QColor(28, 28, 30, 200));
    p.setPen(QPen(QColor(255, 255, 255, 46), 1));
    p.drawPath(capsule);
}

} // namespace corbelia
