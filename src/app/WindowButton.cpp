/*
 * Paints one round window button and its glyph. Entering and leaving set the hover flag and
 * schedule a repaint, which shows or hides the glyph. Clicks arrive through QAbstractButton's own
 * signals; nothing here acts on the window.
 */
#include "app/WindowButton.h"

#include "interface/WindowServices.h"

#include <QPainter>

namespace corbelia {

WindowButton::WindowButton(Role role, QWidget* parent)
    : QAbstractButton(parent)
    , m_role(role)
{
    setFixedSize(sizeHint());
    setCursor(Qt::ArrowCursor);
    // A click leaves the keyboard where it was.
    setFocusPolicy(Qt::NoFocus);
    // Indexed by the role's number, like the colours in paintEvent(), so both tables must keep the
    // order of Role.
    static const char* names[] = {"Close", "Minimize", "Zoom"};
    setAccessibleName(QString::fromLatin1(names[static_cast<int>(role)]));
    // The driver's probes find the window's buttons by their kind.
    WindowServices::setStandardWindowButton(static_cast<int>(role), this);
}

void WindowButton::enterEvent(QEnterEvent*)
{
    m_hover = true;
    update();
}

void WindowButton::leaveEvent(QEvent*)
{
    m_hover = false;
    update();
}

void WindowButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    static const QColor fills[] = {QColor(0xFF, 0x5F, 0x57), QColor(0xFE, 0xBC, 0x2E), QColor(0x28, 0xC8, 0x40)};
    // Inset by a pixel so the outline is not cut at the widget's edge.
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    p.setPen(QPen(QColor(0, 0, 0, 60), 0.5));
    p.setBrush(fills[static_cast<int>(m_role)]);
    p.drawEllipse(r);
    if (!m_hover && !isDown()) return;
    // The glyph that says what the button does, shown under the pointer.
    p.setPen(QPen(QColor(0, 0, 0, 150), 1.2, Qt::SolidLine, Qt::RoundCap));
    const QPointF c = r.center();
    // Half the glyph's reach: a circle 12 wide gives 2.64, and the straight bars run 1.2 times
    // that, about 3.17, from the centre.
    const double a = r.width() * 0.22;
    switch (m_role) {
    case Role::close:
        p.drawLine(c + QPointF(-a, -a), c + QPointF(a, a));
        p.drawLine(c + QPointF(-a, a), c + QPointF(a, -a));
        break;
    case Role::minimize: p.drawLine(c + QPointF(-a * 1.2, 0), c + QPointF(a * 1.2, 0)); break;
    case Role::zoom:
        p.drawLine(c + QPointF(-a * 1.2, 0), c + QPointF(a * 1.2, 0));
        p.drawLine(c + QPointF(0, -a * 1.2), c + QPointF(0, a * 1.2));
        break;
    }
}

} // namespace corbelia
