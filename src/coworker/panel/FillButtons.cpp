/*
 * Paints the panel's buttons in one shared paintEvent and leaves the two things that differ, the
 * fill's opacity and the label's colour, to the fillOpacity and ink of the subclasses. Hover is
 * kept in m_hover by the enter and leave events and press comes from QAbstractButton. Both are
 * read afresh at each paint, so a new state needs only a repaint.
 */
#include "coworker/panel/FillButtons.h"

#include "interface/SmallViews.h"

#include <QPainter>

namespace corbelia {

namespace {

const QColor primaryWhite(255, 255, 255, int(0.96 * 255));
const QColor secondaryWhite(255, 255, 255, int(0.62 * 255));

} // namespace

FillButton::FillButton(Shape shape, Label label, QWidget* parent)
    : QAbstractButton(parent)
    , m_shape(std::move(shape))
    , m_label(std::move(label))
{
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    handCursor(this, true);
}

void FillButton::setDesignSize(QSizeF size)
{
    // Rounded up to whole pixels: a design size of 30.8 makes a widget of 31, and painting then
    // fills those 31.
    m_size = size;
    setFixedSize(qCeil(size.width()), qCeil(size.height()));
    updateGeometry();
}

QSize FillButton::sizeHint() const
{
    return QSize(qCeil(m_size.width()), qCeil(m_size.height()));
}

QPainterPath FillButton::circle(const QRectF& rect)
{
    QPainterPath path;
    path.addEllipse(rect);
    return path;
}

QPainterPath FillButton::capsule(const QRectF& rect)
{
    QPainterPath path;
    // Half the shorter side: a 60 by 24 box gets round ends of radius 12, and a square becomes a
    // circle.
    const double radius = std::min(rect.width(), rect.height()) / 2.0;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

void FillButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = rect();
    // Shrinks the fill and the label together about the middle; the widget's own rectangle, and so
    // its click area, stays as it is.
    if (isDown()) {
        painter.translate(box.center());
        painter.scale(0.96, 0.96);
        painter.translate(-box.center());
    }
    const double opacity = fillOpacity();
    if (opacity > 0) painter.fillPath(m_shape(box), QColor(255, 255, 255, int(opacity * 255)));
    if (m_label) m_label(painter, box, ink());
}

void FillButton::enterEvent(QEnterEvent* event)
{
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void FillButton::leaveEvent(QEvent* event)
{
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

HoverFill::HoverFill(Shape shape, bool brightens, Label label, QWidget* parent)
    : FillButton(std::move(shape), std::move(label), parent)
    , m_brightens(brightens)
{
}

double HoverFill::fillOpacity() const
{
    return isDown() ? 0.14 : hovered() ? 0.08 : 0.0;
}

QColor HoverFill::ink() const
{
    if (!m_brightens) return primaryWhite;
    return hovered() ? primaryWhite : secondaryWhite;
}

SoftFill::SoftFill(Shape shape, double rest, double hover, QColor ink, QColor hoverInk, Label label, QWidget* parent)
    : FillButton(std::move(shape), std::move(label), parent)
    , m_rest(rest)
    , m_hoverOpacity(hover)
    , m_ink(std::move(ink))
    , m_hoverInk(std::move(hoverInk))
{
}

double SoftFill::fillOpacity() const
{
    const double base = hovered() ? m_hoverOpacity : m_rest;
    // The sum must not pass 1, since paintEvent turns it into an alpha of at most 255.
    return isDown() ? base + 0.06 : base;
}

QColor SoftFill::ink() const
{
    return hovered() ? m_hoverInk : m_ink;
}

} // namespace corbelia
