/*
 * Turns a drag on the divider between two columns into new widths for that pair. A press records
 * their widths from the last setPass, moves publish live widths through PaneDrag, and the release
 * stores the result in Panes as weights and clears the live ones. A press that never moved hands
 * the divider to the keyboard instead, and a double click also shares the pair equally.
 */
#include "panes/PaneSeparator.h"

#include "interface/Theme.h"
#include "panes/PaneDrag.h"
#include "panes/Panes.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>

namespace corbelia {

PaneSeparator::PaneSeparator(QString before, QString after, QWidget* parent)
    : QWidget(parent)
    , m_before(std::move(before))
    , m_after(std::move(after))
{
    setObjectName(QStringLiteral("PaneSeparator"));
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    setCursor(Qt::SplitHCursor);
    Panes& panes = Panes::shared();
    connect(&panes, &Panes::keyDividerChanged, this, qOverload<>(&QWidget::update));
    connect(&panes, &Panes::dividerKeyedChanged, this, qOverload<>(&QWidget::update));
}

void PaneSeparator::setPass(const QHash<QString, double>& widths, const QStringList& visible)
{
    m_widths = widths;
    m_visible = visible;
}

// The first match wins: a drag under way, then the keyboard's divider, then hover. Transparent
// makes paintEvent draw nothing.
QColor PaneSeparator::lineColor() const
{
    const Panes& panes = Panes::shared();
    if (m_start && m_start->moved) return colorFromHex(0xB0B0B5);
    if (panes.keyDivider() == Panes::Divider{m_before, m_after} && panes.dividerKeyed()) return colorFromHex(0x1C1C1E);
    if (m_hover) return QColor::fromRgbF(0, 0, 0, 0.12f);
    return Qt::transparent;
}

void PaneSeparator::paintEvent(QPaintEvent*)
{
    const QColor color = lineColor();
    if (color.alpha() == 0) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double h = height() * 0.4;
    const QRectF line(grabLeft + 4 - 1, (height() - h) / 2, 2, h);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawRoundedRect(line, 1, 1);
}

void PaneSeparator::enterEvent(QEnterEvent*)
{
    m_hover = true;
    update();
}

void PaneSeparator::leaveEvent(QEvent*)
{
    m_hover = false;
    update();
}

void PaneSeparator::pressAt()
{
    const double left = m_widths.value(m_before, 0);
    // The total stays fixed for the whole drag: columns of 300 and 500 share 800 throughout, so
    // the others keep their widths.
    m_start = Start{left, left + m_widths.value(m_after, 0), false};
}

void PaneSeparator::dragBy(double dx)
{
    if (!m_start) pressAt();
    Panes& panes = Panes::shared();
    if (!m_start->moved) {
        // Less than a pixel still counts as a click. Once moved is set, smaller offsets are
        // followed too, so the divider can return to its start.
        if (std::abs(dx) < 1) return;
        m_start->moved = true;
        panes.setResizing(true);
    }
    // Capping the floor at 45% leaves a narrow pair room to move: with a total of 200 neither side
    // is held above 90.
    const double floor = std::min(m_start->total * 0.45, Panes::minimumColumn);
    const double left = std::clamp(m_start->left + dx, floor, std::max(floor, m_start->total - floor));
    PaneDrag::shared().setWidths({{m_before, left}, {m_after, m_start->total - left}});
    update();
}

// A moved drag is stored even when ended is false; that flag only keeps an interrupted press from
// counting as a click.
void PaneSeparator::finish(bool ended, int clickCount)
{
    Panes& panes = Panes::shared();
    if (m_start && m_start->moved) {
        QHash<QString, double> final = m_widths;
        const QHash<QString, double>& live = PaneDrag::shared().widths();
        // Live widths replace the pass's for the dragged pair, and must be read before setWidths
        // empties them below.
        for (auto it = live.constBegin(); it != live.constEnd(); ++it) final[it.key()] = it.value();
        panes.setWeights(final, m_visible);
        PaneDrag::shared().setWidths({});
        panes.setResizing(false);
    } else if (m_start && ended) {
        panes.beginDividerKeys(m_before, m_after);
        if (clickCount >= 2) panes.setShare(m_before, m_after, 0.5);
    }
    m_start.reset();
    update();
}

void PaneSeparator::cancelPress()
{
    if (!m_pressing) return;
    m_pressing = false;
    m_clicks = 1;
    QPointer<PaneSeparator> self(this);
    // Moves stop at once, but finish, which changes Panes, waits until the hide or window event is
    // over. A new press before then keeps its own start.
    QTimer::singleShot(0, this, [self] {
        if (self && !self->m_pressing) self->finish(false, 1);
    });
}

void PaneSeparator::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return;
    m_pressing = true;
    // Global, because the divider itself may shift under the pointer as the widths change.
    m_pressX = event->globalPosition().x();
    pressAt();
}

void PaneSeparator::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressing || !m_start) return;
    // The button went up where this divider never heard of it.
    if (!(event->buttons() & Qt::LeftButton)) return cancelPress();
    dragBy(event->globalPosition().x() - m_pressX);
}

void PaneSeparator::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return;
    m_pressing = true;
    // Read at release; if the second press turns into a drag, finish stores the widths and ignores
    // the count.
    m_clicks = 2;
    m_pressX = event->globalPosition().x();
    pressAt();
}

void PaneSeparator::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_pressing) return;
    m_pressing = false;
    const int clicks = m_clicks;
    m_clicks = 1;
    finish(true, clicks);
}

void PaneSeparator::hideEvent(QHideEvent*)
{
    // A hidden divider may never get its release, so the press is closed here.
    cancelPress();
}

void PaneSeparator::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::ActivationChange && !isActiveWindow()) cancelPress();
    QWidget::changeEvent(event);
}

} // namespace corbelia
