/*
 * Holds the panel's shared look: colours and fonts, the fill rules of its buttons, the button
 * itself, and helpers for links, scroll areas and fades. A PanelButton's setters store state and
 * ask for a new layout or repaint as needed; sizeF() measures the same symbol, title and hint that
 * paintLabel() later draws. Press, title swap and rotation each have their own animation value,
 * all driven by one pump that is poked after a new target is set. paintEvent() reads those values
 * together with the FillStyle to produce each frame.
 */
#include "coworker/panel/PanelStyles.h"

#include "interface/DisplayTicker.h"
#include "interface/Fonts.h"
#include "interface/Motion.h"
#include "interface/Symbols.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace corbelia {

QColor panelWhite(double opacity)
{
    return QColor::fromRgbF(1, 1, 1, float(opacity));
}

QFont panelFont(double size, int weight)
{
    return interFont(size, weight);
}

QColor panelRed()
{
    return QColor::fromRgbF(1.0f, 0.2706f, 0.2275f);
}

FillStyle FillStyle::hoverFill(bool circle, bool brightens)
{
    FillStyle style;
    style.circle = circle;
    style.brightens = brightens;
    return style;
}

FillStyle FillStyle::softFill(bool circle, double rest, double hover, const QColor& ink, const QColor& hoverInk)
{
    FillStyle style;
    style.kind = Kind::softFill;
    style.circle = circle;
    style.rest = rest;
    style.hover = hover;
    style.ink = ink;
    style.hoverInk = hoverInk;
    return style;
}

double FillStyle::fill(bool enabled, bool pressed, bool hovering) const
{
    // Pressed is tested before hovering, since a pressed button is normally hovered too, and a
    // disabled button stays at its rest level. A soft fill with hover 0.16 goes to 0.22 when
    // pressed.
    if (kind == Kind::hoverFill) return enabled && pressed ? 0.14 : enabled && hovering ? 0.08 : 0;
    return enabled && pressed ? hover + 0.06 : enabled && hovering ? hover : rest;
}

std::optional<QColor> FillStyle::labelInk(bool enabled, bool hovering) const
{
    const bool lit = enabled && hovering;
    if (kind == Kind::softFill) return lit ? hoverInk : ink;
    // No colour here lets paintEvent() use the ink from setLabelInk(), or white at 0.96 if none
    // was set. With the other styles, the style's own ink wins.
    if (!brightens) return std::nullopt;
    return panelWhite(lit ? 0.96 : 0.62);
}

PanelButton::PanelButton(const FillStyle& style, QWidget* parent)
    : QAbstractButton(parent)
    , m_style(style)
    , m_pump(new AnimationPump(this, [this] { return m_scale.running() || m_swap.running() || m_rotation.running(); }))
{
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QAbstractButton::pressed, this, &PanelButton::pressChanged);
    connect(this, &QAbstractButton::released, this, &PanelButton::pressChanged);
}

PanelButton::~PanelButton() = default;

void PanelButton::setStyle(const FillStyle& style)
{
    m_style = style;
    update();
}

void PanelButton::setSymbol(const std::optional<QString>& symbol, double size, int weight, std::optional<double> frame)
{
    m_symbol = symbol;
    m_symbolSize = size;
    m_symbolWeight = weight;
    // Without a given frame the symbol reserves 1.2 times its size, so 12.1 takes 14.52 of the
    // label's width.
    m_symbolFrame = frame.value_or(size * 1.2);
    updateGeometry();
    update();
}

void PanelButton::setLabel(const QString& title, const QFont& font)
{
    if (title == m_title && font == m_font) return;
    // Only a change from one non-empty title to another is animated; the first title, or a new
    // font alone, appears at once.
    if (m_swaps && !m_title.isEmpty() && title != m_title) {
        m_oldTitle = m_title;
        // Jumping to 0 first restarts the swap even if the previous one was still under way.
        m_swap.jump(0);
        m_swap.set(1, reduceMotion() ? Animation::timed(0.2 * slowMotion(), QEasingCurve::Linear)
                                     : Animation::spring(0.2 * slowMotion()));
        m_pump->poke();
    }
    m_title = title;
    m_font = font;
    setAccessibleName(title);
    // The size follows the new title immediately, while the old one is still fading out.
    updateGeometry();
    update();
}

void PanelButton::setHint(const std::optional<QString>& hint, const QFont& font)
{
    m_hint = hint;
    m_hintFont = font;
    updateGeometry();
}

void PanelButton::setLabelInk(const QColor& ink)
{
    m_ink = ink;
    update();
}

void PanelButton::setPadding(double leading, double trailing)
{
    m_leading = leading;
    m_trailing = trailing;
    updateGeometry();
}

void PanelButton::setHeightF(double height)
{
    m_height = height;
    updateGeometry();
}

void PanelButton::setSquare(double side)
{
    // From here on sizeF() returns this side for both dimensions, whatever the label, the padding
    // or a later setHeightF().
    m_square = side;
    m_height = side;
    updateGeometry();
}

void PanelButton::setRotation(double radians, bool animated)
{
    // Compares with the target, not the current angle, so asking again for the same angle during a
    // turn does not restart it.
    if (m_rotation.target() == radians) return;
    if (animated) {
        m_rotation.set(radians, Animation::timed(0.18, timingCurve(0.22, 1, 0.36, 1)));
        m_pump->poke();
    } else {
        m_rotation.jump(radians);
    }
    update();
}

void PanelButton::setTabStop(bool on)
{
    // Tab only: a click leaves the keyboard where the panel puts it.
    setFocusPolicy(on ? Qt::TabFocus : Qt::NoFocus);
}

void PanelButton::focusInEvent(QFocusEvent* event)
{
    QAbstractButton::focusInEvent(event);
    update();
    Q_EMIT keyboardArrived();
}

void PanelButton::focusOutEvent(QFocusEvent* event)
{
    QAbstractButton::focusOutEvent(event);
    update();
}

void PanelButton::keyPressEvent(QKeyEvent* event)
{
    // Space presses it as any button (the base's); Return and Enter as well.
    if (pressesLikeAClick(*event) && isEnabled()) {
        click();
        event->accept();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void PanelButton::setOpacityF(double opacity)
{
    m_opacity = opacity;
    update();
}

double PanelButton::labelWidth(const QString& title) const
{
    double width = 0;
    if (m_symbol) width += m_symbolFrame;
    if (!title.isEmpty()) {
        // Gaps stand only between parts. A 14.52 symbol, a 60 wide title and a 30 wide hint give
        // 104.52 plus two spacings. paintLabel() advances x by the same amounts, so the two must
        // change together.
        if (m_symbol) width += m_spacing;
        width += std::min(m_maxTitle, QFontMetricsF(m_font).horizontalAdvance(title));
    }
    if (m_hint) width += m_spacing + QFontMetricsF(m_hintFont).horizontalAdvance(*m_hint);
    return width;
}

QSizeF PanelButton::sizeF() const
{
    if (m_square) return {*m_square, *m_square};
    // Rounded up so that the label's fractional width always fits in the whole pixels a widget
    // gets.
    return {std::ceil(m_leading + labelWidth(m_title) + m_trailing), m_height};
}

QSize PanelButton::sizeHint() const
{
    const QSizeF size = sizeF();
    return {int(std::ceil(size.width())), int(std::ceil(size.height()))};
}

void PanelButton::pressChanged()
{
    // Serves both signals by reading the present state: on release isDown() is already false, so
    // the scale returns to 1. With reduced motion the target stays 1 throughout.
    const bool pressed = isDown() && isEnabled() && !reduceMotion();
    m_scale.set(pressed ? 0.96 : 1.0, Animation::timed(0.15 * slowMotion(), QEasingCurve::OutCubic));
    m_pump->poke();
    update();
}

void PanelButton::enterEvent(QEnterEvent* event)
{
    // Tracked even while disabled; paintEvent() combines it with isEnabled(), so a button enabled
    // under the pointer lights up without a new enter event.
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void PanelButton::leaveEvent(QEvent* event)
{
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void PanelButton::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange) {
        setCursor(isEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
        update();
    }
    QAbstractButton::changeEvent(event);
}

bool PanelButton::hitButton(const QPoint& pos) const
{
    // The whole rectangle takes clicks, including corners outside the rounded fill, and the shrink
    // while pressed does not reduce it.
    return rect().contains(pos);
}

void PanelButton::paintLabel(QPainter& p, const QRectF& box, const QString& title, const QColor& ink) const
{
    double x = box.left();
    if (m_symbol) {
        const double side = m_symbolFrame;
        p.save();
        // A symbol alone gets the full width of the box; beside words it keeps to its own frame.
        // The choice uses m_title rather than the title passed in, so both passes of a swap place
        // the symbol alike.
        const QRectF symbolBox(x, box.top(), m_title.isEmpty() && !m_hint ? box.width() : side, box.height());
        const double turn = m_rotation.value();
        if (turn != 0) {
            // Moves the origin to the symbol's centre and back so that it turns in place. The
            // angle is kept in radians, but QPainter rotates in degrees.
            p.translate(symbolBox.center());
            p.rotate(turn * 180 / M_PI);
            p.translate(-symbolBox.center());
        }
        Symbols::draw(p, symbolBox, *m_symbol, ink, m_symbolSize);
        p.restore();
        x += side + m_spacing;
    }
    if (!title.isEmpty()) {
        p.setFont(m_font);
        p.setPen(ink);
        const QFontMetricsF metrics(m_font);
        const double width = std::min(m_maxTitle, metrics.horizontalAdvance(title));
        const QString shown = metrics.horizontalAdvance(title) > m_maxTitle
                                  ? metrics.elidedText(title, Qt::ElideRight, m_maxTitle)
                                  : title;
        // The 2 of slack keeps a glyph that slightly exceeds the measured width from being
        // clipped; x below advances without it.
        p.drawText(QRectF(x, box.top(), width + 2, box.height()), Qt::AlignVCenter | Qt::AlignLeft, shown);
        x += width + m_spacing;
    }
    if (m_hint) {
        QColor dim = ink;
        // Scales the ink's own alpha, so an ink at 0.96 gives a hint at 0.672 and the hint
        // brightens along with the label.
        dim.setAlphaF(ink.alphaF() * 0.7f);
        p.setFont(m_hintFont);
        p.setPen(dim);
        p.drawText(QRectF(x, box.top(), box.right() - x + 2, box.height()), Qt::AlignVCenter | Qt::AlignLeft, *m_hint);
    }
}

void PanelButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(m_opacity);
    const QRectF all = QRectF(rect());
    const double s = m_scale.value();
    if (s != 1) {
        // Scales about the centre. Everything drawn afterwards, the fill, ring and label, shrinks
        // together.
        p.translate(all.center());
        p.scale(s, s);
        p.translate(-all.center());
    }
    const bool hover = m_hover && isEnabled();
    const double fill = m_style.fill(isEnabled(), isDown(), hover);
    const auto shapeOf = [this](const QRectF& box) {
        QPainterPath shape;
        if (m_style.circle)
            shape.addEllipse(box);
        else
            shape.addRoundedRect(box, box.height() / 2, box.height() / 2);
        return shape;
    };
    if (fill > 0) p.fillPath(shapeOf(all), panelWhite(fill));
    // The ring of the keyboard's place, on the button's own outline.
    if (hasFocus()) p.strokePath(shapeOf(all.adjusted(1, 1, -1, -1)), focusRingPen());
    const QColor ink = m_style.labelInk(isEnabled(), hover).value_or(m_ink.value_or(panelWhite(0.96)));
    const QRectF box = m_square ? all : all.adjusted(m_leading, 0, -m_trailing, 0);
    const double t = m_swap.value();
    // The old title is kept after a swap, so reaching 1 is what ends the double drawing; an empty
    // old title means that no swap has happened yet.
    if (t >= 1 || m_oldTitle.isEmpty()) {
        paintLabel(p, box, m_title, ink);
        return;
    }
    // The old words leave upwards and fade; the new ones rise from below.
    const double h = all.height();
    p.save();
    // With t at 0.25 and a height of 30.8, the old title is drawn at 0.75 opacity and 7.7 higher,
    // the new one at 0.25 and 23.1 lower.
    p.setOpacity(m_opacity * (1 - t));
    p.translate(0, -t * h);
    paintLabel(p, box, m_oldTitle, ink);
    p.restore();
    p.setOpacity(m_opacity * t);
    p.translate(0, (1 - t) * h);
    paintLabel(p, box, m_title, ink);
}

} // namespace corbelia

namespace corbelia {
bool pressesLikeAClick(const QKeyEvent& event)
{
    // Enter on the number pad carries KeypadModifier, so that one is ignored; Shift, Ctrl or
    // another modifier makes the key no click.
    const bool plain = !(event.modifiers() & ~Qt::KeypadModifier);
    return (event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter) && plain;
}

QPen focusRingPen()
{
    return QPen(panelWhite(0.85), 2);
}

PanelButton* quietLink(const QString& title, const QString& icon, const std::optional<QString>& hint,
                       std::function<void()> action, QWidget* parent)
{
    auto* link = new PanelButton(FillStyle::hoverFill(false, true), parent);
    link->setSymbol(icon, 12.1, 500);
    link->setLabel(title, panelFont(13.75, 400));
    if (hint) link->setHint(hint, panelFont(12.65, 600));
    link->setPadding(11, 11);
    link->setHeightF(30.8);
    link->setTabStop(true);
    // The action is called without a test for emptiness, so it must hold a callable. The link owns
    // it through the connection, which ends with the link.
    QObject::connect(link, &QAbstractButton::clicked, link, [action = std::move(action)] { action(); });
    return link;
}
} // namespace corbelia

#include <QAbstractScrollArea>
#include <QScrollArea>

namespace corbelia {
void clearScrollArea(QAbstractScrollArea* area)
{
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QList<QWidget*> clear{area, area->viewport()};
    // Call this after QScrollArea::setWidget(): a content widget set later is not reached, and
    // setWidget() turns its background filling on.
    if (auto* scroll = qobject_cast<QScrollArea*>(area); scroll && scroll->widget()) clear.append(scroll->widget());
    for (QWidget* widget : clear) {
        widget->setAutoFillBackground(false);
        QPalette palette = widget->palette();
        palette.setColor(QPalette::Window, Qt::transparent);
        // Views that paint their background with Base rather than Window would stay opaque if only
        // Window were cleared.
        palette.setColor(QPalette::Base, Qt::transparent);
        widget->setPalette(palette);
    }
}
} // namespace corbelia

#include <QGraphicsOpacityEffect>
#include <QPointer>
#include <QPropertyAnimation>

namespace corbelia {
void fadeIn(QWidget* view, double seconds)
{
    auto* fade = new QGraphicsOpacityEffect(view);
    fade->setOpacity(0);
    // The view takes ownership of the effect and deletes any effect it had before. Opacity is
    // already 0 here, so the view does not flash at full strength before the first step.
    view->setGraphicsEffect(fade);
    auto* in = new QPropertyAnimation(fade, "opacity", view);
    // Seconds become milliseconds, stretched by slowMotion(): 0.25 gives 250 at a factor of 1.
    in->setDuration(int(seconds * 1000 * slowMotion()));
    in->setEasingCurve(timingCurve(0.22, 1, 0.36, 1));
    in->setStartValue(0.0);
    in->setEndValue(1.0);
    // Guarded pointers, because the effect may be replaced, and so deleted, before the animation
    // finishes.
    QPointer<QWidget> target = view;
    QPointer<QGraphicsOpacityEffect> own = fade;
    // Only its own effect goes at the end: the view may hold another by then.
    QObject::connect(in, &QPropertyAnimation::finished, view, [target, own] {
        if (target && own && target->graphicsEffect() == own) target->setGraphicsEffect(nullptr);
    });
    in->start(QAbstractAnimation::DeleteWhenStopped);
}
} // namespace corbelia
