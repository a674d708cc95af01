#include "pages/blocks/GutterHandle.h"

#include "interface/DisplayTicker.h"
#include "interface/Motion.h"
#include "interface/Symbols.h"
#include "interface/TooltipCenter.h"
#include "interface/WindowServices.h"
#include "pages/blocks/BlockDrag.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace corbelia {

GutterHandle::GutterHandle(Kind kind, QWidget* parent)
    : QWidget(parent)
    , m_kind(kind)
{
    setObjectName(kind == Kind::plus ? QStringLiteral("GutterPlus") : QStringLiteral("GutterGrip"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(label());
    setAccessibleDescription(help());
    setCursor(cursorShape());
    m_pump = new AnimationPump(this, [this] { return m_scale.running(); });
    hide();
}

QString GutterHandle::label() const
{
    return m_kind == Kind::plus ? QStringLiteral("Add below") : QStringLiteral("Open block menu");
}

QString GutterHandle::help() const
{
    return m_kind == Kind::plus ? QStringLiteral("Alt-click adds it above") : QStringLiteral("Drag it to move the block");
}

QString GutterHandle::tipLabel() const
{
    return m_kind == Kind::plus ? QStringLiteral("Add below") : QStringLiteral("Drag to move");
}

QString GutterHandle::tipShortcut() const
{
    return m_kind == Kind::plus ? QStringLiteral("Alt above") : QStringLiteral("Click for menu");
}

Qt::CursorShape GutterHandle::cursorShape() const
{
    if (m_kind == Kind::plus) return Qt::PointingHandCursor;
    return m_pressed || m_dragging ? Qt::ClosedHandCursor : Qt::OpenHandCursor;
}

void GutterHandle::setOpen(bool open)
{
    if (m_open == open) return;
    m_open = open;
    update();
}

void GutterHandle::setPressed(bool pressed)
{
    if (m_pressed == pressed) return;
    m_pressed = pressed;
    setCursor(cursorShape());
    // The press feedback the small controls over a page share.
    if (reduceMotion())
        m_scale.jump(1);
    else
        m_scale.set(pressed ? 0.96 : 1, Animation::timed(0.15 * slowMotion(), QEasingCurve(QEasingCurve::OutQuad)));
    m_pump->poke();
}

void GutterHandle::accessiblePress()
{
    m_option = false;
    if (action) action();
}

void GutterHandle::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    if (window())
        TooltipCenter::shared().show(
            {tipLabel(), tipShortcut(), TooltipSide::top, WindowServices::windowFrame(this), m_tipOwner});
    QWidget::enterEvent(event);
}

void GutterHandle::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    TooltipCenter::shared().leave(m_tipOwner, false);
    QWidget::leaveEvent(event);
}

void GutterHandle::mousePressEvent(QMouseEvent* event)
{
    TooltipCenter::shared().dismiss();
    if (event->button() == Qt::RightButton) {
        // A right-click on the grip opens (or closes) the block menu.
        if (m_kind == Kind::grip && action) action();
        event->accept();
        return;
    }
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    m_option = event->modifiers().testFlag(Qt::AltModifier);
    m_dragging = false;
    setPressed(true);
    if (drag && parentWidget()) drag->pressed(mapToParent(event->position()).y());
    event->accept();
}

void GutterHandle::mouseMoveEvent(QMouseEvent* event)
{
    if (m_pressed && drag && parentWidget() && drag->moved(mapToParent(event->position()).y())) {
        if (!m_dragging) {
            m_dragging = true;
            setCursor(cursorShape());
        }
    }
    QWidget::mouseMoveEvent(event);
}

void GutterHandle::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    setPressed(false);
    if (!m_dragging) {
        // A press that slides off is a cancelled click.
        if (rect().contains(event->position().toPoint()) && action) action();
    } else {
        m_dragging = false;
        setCursor(cursorShape());
        if (drag) drag->end(true);
    }
    event->accept();
}

void GutterHandle::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double s = m_scale.value();
    const QPointF centre = QRectF(rect()).center();
    p.translate(centre);
    p.scale(s, s);
    p.translate(-centre);
    const QRectF box(rect());
    if (m_hovered || m_open || m_pressed) {
        QPainterPath shape;
        shape.addRoundedRect(box, 6.6, 6.6);
        p.fillPath(shape, m_pressed ? QColor(229, 229, 234) : QColor(242, 242, 247));
    }
    const QColor glyph = m_pressed                 ? QColor(72, 72, 74)
                         : (m_hovered || m_open) ? QColor(110, 110, 115)
                                                 : QColor(142, 142, 147);
    if (m_kind == Kind::plus) {
        Symbols::draw(p, box, QStringLiteral("plus"), glyph, 14.432);
        return;
    }
    const double d = 2.3467;
    p.setPen(Qt::NoPen);
    p.setBrush(glyph);
    for (double x : {5.7933, 9.46})
        for (double y : {3.96, 7.6267, 11.2933})
            p.drawEllipse(QRectF(centre.x() - 8.8 + x, centre.y() - 8.8 + y, d, d));
}

} // namespace corbelia
