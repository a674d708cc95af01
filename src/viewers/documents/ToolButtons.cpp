/*
 * Draws two toolbar buttons by hand, an icon in a circle and a title in a capsule, and passes
 * their clicks to the action given at construction. What is painted follows from a few stored
 * values (active, hover, symbol, title): each setter returns early when nothing changes, otherwise
 * it stores the value and asks for a repaint. The caller owns the active state, so a click runs
 * the action and leaves the light alone until setActive is called. Both paint routines share the
 * capsule, the colours and the pressed shrink.
 */
#include "viewers/documents/ToolButtons.h"

#include "interface/DisplayTicker.h"
#include "interface/Fonts.h"
#include "interface/Motion.h"
#include "interface/Symbols.h"
#include "interface/TooltipCenter.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace corbelia {

namespace {

const QColor ink(0x1C, 0x1C, 0x1E);
const QColor softInk(0x48, 0x48, 0x4A);
const QColor lightFill(0xF2, 0xF2, 0xF7);
const QColor trayFill(0xE5, 0xE5, 0xEA);

// The radius is half the height, so the square box of a ToolIcon comes out as a circle and the
// wide box of a ToolButton as a capsule.
void fillCapsule(QPainter& painter, const QRectF& box, bool onTray)
{
    QPainterPath capsule;
    capsule.addRoundedRect(box, box.height() / 2, box.height() / 2);
    painter.fillPath(capsule, onTray ? trayFill : lightFill);
}

// Shared by sizeHint and paintEvent of ToolButton: the width must be measured in the font that is
// drawn.
QFont titleFont()
{
    return interFont(13.2, 500);
}

// The pressed shrink about the widget's centre.
void pressScale(QPainter& painter, const QAbstractButton& button)
{
    // The transform stays on the painter, so this has to run before the capsule and the symbol are
    // drawn for them to shrink together.
    if (!button.isDown() || !button.isEnabled() || reduceMotion()) return;
    const QPointF centre = QRectF(button.rect()).center();
    painter.translate(centre);
    painter.scale(0.96, 0.96);
    painter.translate(-centre);
}

} // namespace

void OptionalTooltip::apply(QWidget* widget) const
{
    if (!widget || !label) return;
    new TooltipAttachment(widget, *label, std::nullopt, TooltipSide::bottom);
    if (accessibility) widget->setAccessibleName(*label);
}

ToolIcon::ToolIcon(const QString& symbol, const std::optional<QString>& label, bool disabled, bool active,
                   bool onTray, double iconSize, QFont::Weight weight, std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent)
    , m_symbol(symbol)
    , m_active(active)
    , m_onTray(onTray)
    , m_iconSize(iconSize)
    , m_weight(weight)
{
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setEnabled(!disabled);
    // A toggle's check follows the mode its caller keeps; a click does not
    // flip it.
    connect(this, &QAbstractButton::clicked, this, [this, action = std::move(action)] {
        // Qt has already flipped a checkable button when clicked arrives, so the check is put back
        // to m_active before the action runs. If the action changes the mode, its call to
        // setActive moves the check.
        if (isCheckable()) setChecked(m_active);
        if (action) action();
    });
    OptionalTooltip{label, true}.apply(this);
}

void ToolIcon::setToggle(bool toggle)
{
    setCheckable(toggle);
    // Checkable has to be set first, since Qt ignores setChecked on a button that is not
    // checkable.
    setChecked(toggle && m_active);
}

bool ToolIcon::highlighted() const
{
    return m_active || (m_hover && isEnabled());
}

void ToolIcon::setActive(bool active)
{
    if (m_active == active) return;
    m_active = active;
    if (isCheckable()) setChecked(active);
    update();
}

void ToolIcon::setSymbol(const QString& symbol)
{
    if (m_symbol == symbol) return;
    m_symbol = symbol;
    update();
}

QSize ToolIcon::sizeHint() const
{
    // Rounded up so that the circle fits in whole pixels: 30.8 becomes 31.
    return {int(std::ceil(side)), int(std::ceil(side))};
}

void ToolIcon::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(isEnabled() ? 1.0 : 0.4);
    pressScale(painter, *this);
    // Keeps the circle its own size in the middle of a larger widget: at a width of 40 it starts
    // at 4.6.
    const QRectF box((width() - side) / 2, (height() - side) / 2, side, side);
    if (highlighted()) fillCapsule(painter, box, m_onTray);
    // The icon face has one weight, so the weight asked for changes nothing drawn.
    Symbols::draw(painter, box, m_symbol, highlighted() ? ink : softInk, m_iconSize * 1.1);
}

void ToolIcon::enterEvent(QEnterEvent* event)
{
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void ToolIcon::leaveEvent(QEvent* event)
{
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void ToolIcon::changeEvent(QEvent* event)
{
    // A button disabled under the pointer drops its light at once.
    if (event->type() == QEvent::EnabledChange) update();
    QAbstractButton::changeEvent(event);
}

ToolButton::ToolButton(const QString& title, const std::optional<QString>& symbol, bool active, bool onTray,
                       std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent)
    , m_symbol(symbol)
    , m_active(active)
    , m_onTray(onTray)
{
    m_title.setText(title);
    // Settled at once, so that the first title does not fade in; the symbol below is treated the
    // same way.
    m_title.settle();
    if (symbol) {
        m_icon.setSymbol(*symbol);
        m_icon.settle();
    }
    // The pump asks this whether either face is still fading; setTitle and setSymbol poke it after
    // a change.
    m_pump = new AnimationPump(this, [this] { return m_title.running() || m_icon.running(); });
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(title);
    // It only acts: its light while active is no state of its own.
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
        if (action) action();
    });
}

void ToolButton::setActive(bool active)
{
    if (m_active == active) return;
    m_active = active;
    update();
}

void ToolButton::setTitle(const QString& title)
{
    if (title == m_title.text()) return;
    m_title.setText(title);
    setAccessibleName(title);
    updateGeometry();
    m_pump->poke();
}

void ToolButton::setSymbol(const std::optional<QString>& symbol)
{
    if (symbol == m_symbol) return;
    const bool had = m_symbol.has_value();
    m_symbol = symbol;
    m_icon.setSymbol(symbol.value_or(QString()));
    // With no earlier symbol there is nothing to fade from. A symbol taken away goes at once too,
    // because paintEvent skips the icon when m_symbol is empty.
    if (!had) m_icon.settle();
    // Swapping one symbol for another keeps the width; only gaining or losing one changes it, by
    // 17.05.
    if (had != symbol.has_value()) updateGeometry();
    m_pump->poke();
}

QSize ToolButton::sizeHint() const
{
    // A title 50 wide needs 11 + 50 + 11 = 72, and with a symbol 72 + 12.65 + 4.4 = 89.05, rounded
    // up to 90.
    double width = padding + QFontMetricsF(titleFont()).horizontalAdvance(m_title.text()) + padding;
    if (m_symbol) width += symbolSize + spacing;
    return {int(std::ceil(width)), int(std::ceil(tall))};
}

void ToolButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) painter.setOpacity(0.4);
    pressScale(painter, *this);
    const QRectF box(0, (height() - tall) / 2, width(), tall);
    if (highlighted()) fillCapsule(painter, box, m_onTray);
    const QColor colour = highlighted() ? ink : softInk;
    // The row is centred when the button is wider than it needs.
    const double needed = sizeHint().width();
    // A button 120 wide that needs 90 starts its row at 11 + 15 = 26. One narrower than it needs
    // starts at the padding, never left of it.
    double x = padding + std::max((width() - needed) / 2, 0.0);
    if (m_symbol) {
        m_icon.paint(painter, QRectF(x, box.top(), symbolSize, tall), colour, symbolSize);
        x += symbolSize + spacing;
    }
    // The title gets what is left before the right padding, not below zero, plus 1 of slack.
    m_title.paint(painter, QRectF(x, box.top(), std::max(width() - x - padding, 0.0) + 1, tall), titleFont(),
                  colour);
}

void ToolButton::enterEvent(QEnterEvent* event)
{
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void ToolButton::leaveEvent(QEvent* event)
{
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

} // namespace corbelia
