/*
 * Draws the palette's buttons and key-cap hints by hand and feeds their state to menus, tooltips
 * and assistive technologies. Setters, hover events, menu changes and the arrival animation change
 * members or schedule a repaint; paintEvent then reads those members afresh, with fill and
 * textColor choosing the colours. A click on a control never turns its on state over here: the
 * owner listens to `clicked` and calls setOn. The PaletteHint functions measure and paint with the
 * same cap widths and gaps, so a layout made from their widths agrees with what is drawn, and a
 * soft capsule borrows paintCaps for its Return cap.
 */
#include "palette/PaletteControls.h"

#include "interface/Accessibility.h"
#include "interface/Fonts.h"
#include "interface/MenuCenter.h"
#include "interface/Motion.h"
#include "interface/Symbols.h"
#include "interface/TooltipCenter.h"
#include "interface/WindowServices.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace corbelia {

namespace {

QColor white(double alpha)
{
    return QColor::fromRgbF(1, 1, 1, static_cast<float>(alpha));
}

// The look of "on": onColor serves text, symbols and the focus ring, while onFill is 18% opaque,
// so what lies behind a lit capsule still shows through.
const QColor onColor = QColor::fromRgbF(0.5412f, 0.7765f, 1.0f);
const QColor onFill = QColor::fromRgbF(0, 0.4431f, 0.8902f, 0.18f);

// A cap is at least 19.8 wide, which makes it square at its drawn height. A text 9 wide would need
// 17.8 and gets 19.8; one 20 wide gets 28.8. The Return key is drawn as a symbol, not as text, so
// its glyph is not measured.
double capWidth(const QString& key)
{
    if (key == u"↵") return 19.8;
    return std::max(19.8, QFontMetricsF(interFont(12.1, 500)).horizontalAdvance(key) + 8.8);
}

} // namespace

PaletteControl::PaletteControl(Kind kind, QWidget* parent)
    : QAbstractButton(parent)
    , m_kind(kind)
{
    setCursor(Qt::ArrowCursor);
    // Reached from the keyboard only (a click leaves it in the search field):
    // the sheet moves it here with Ctrl+Tab, as plain Tab changes the type.
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    // A filter pill that is on reads as checked to assistive technologies;
    // it never checks itself (nextCheckState does nothing): the filter it
    // shows does. A menu pill switches nothing: it is a button that opens
    // its menu, named by what it shows.
    setCheckable(kind == Kind::pill);
    // Assistive technologies press through click(), so their press reaches the same `clicked`
    // listeners as the mouse and the keyboard.
    const auto press = [this] {
        click();
        return true;
    };
    if (kind == Kind::menuPill) {
        connect(this, &QAbstractButton::clicked, this, [this] { openMenu(); });
        Accessibility::makeMenuButton(this, press, [this] { return menuOpen(); });
        // The signal is about whichever menu is current, so it also comes when another control's
        // menu opens or closes. The repaint is cheap and unconditional, but readers are told only
        // when this pill's own state differs from what they last heard. The two values differ at
        // that point, so flipping m_toldOpen makes it equal to menuOpen().
        connect(&MenuCenter::shared(), &MenuCenter::currentChanged, this, [this] {
            update();
            if (menuOpen() == m_toldOpen) return;
            m_toldOpen = !m_toldOpen;
            Accessibility::openedChanged(this);
        });
    }
    // A round toggle shows or hides a part of the sheet: a toggle, checked
    // while on, which a click turns over through the sheet.
    if (kind == Kind::toggle) Accessibility::makeToggle(this, press, [this] { return m_on; });
}

bool PaletteControl::menuOpen() const
{
    // Before setMenu gives an id, the pill counts as closed.
    return !m_menuID.isEmpty() && MenuCenter::shared().isOpen(m_menuID);
}

void PaletteControl::setOn(bool on)
{
    if (on == m_on) return;
    // m_on changes before readers are notified, because the toggle's accessible state is read back
    // from it.
    m_on = on;
    if (isCheckable()) setChecked(on);
    if (m_kind == Kind::toggle) Accessibility::checkedChanged(this);
    update();
}

void PaletteControl::setLabel(const QString& label)
{
    m_label = label;
    // Readers know the toggle by the part it shows, checked while it shows:
    // the action's words, which turn over with it, only describe it.
    if (accessibleDescription() != label) setAccessibleDescription(label);
}

// The entries function is only stored here; openMenu runs it on each click, so the menu reflects
// the state of that moment.
void PaletteControl::setMenu(const QString& id, std::function<std::vector<MenuEntry>()> entries)
{
    m_menuID = id;
    m_entries = std::move(entries);
}

void PaletteControl::openMenu()
{
    if (!m_entries) return;
    MenuCenter::shared().toggle(m_menuID, WindowServices::windowFrame(this), MenuPlacement::bottomStart, 220,
                                m_entries());
}

// Without this call m_arrival stays at 1 and the capsule is drawn in place and opaque. Starting
// from 0, the clock drives it to 1, repainting at each step, and deletes itself at the end.
void PaletteControl::arrive()
{
    m_arrival = 0;
    auto* clock = new QVariantAnimation(this);
    clock->setStartValue(0.0);
    clock->setEndValue(1.0);
    clock->setDuration(static_cast<int>(280 * slowMotion()));
    clock->setEasingCurve(timingCurve(0.22, 1, 0.36, 1));
    connect(clock, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_arrival = v.toDouble();
        update();
    });
    clock->start(QAbstractAnimation::DeleteWhenStopped);
}

QSize PaletteControl::sizeHint() const
{
    if (m_kind == Kind::toggle) return {35, 35};
    const QFontMetricsF metrics(interFont(14.3, 400));
    double w = 22 + metrics.horizontalAdvance(text());
    if (m_kind == Kind::pill) w += 13.2 + 6.6;
    if (m_kind == Kind::menuPill) w += 12.65 + 6.6 + 10.45 + 6.6;
    if (m_kind == Kind::soft) {
        // With a cap, the right side holds a gap of 6.6, the cap of 19.8 and a margin of 6.6. A
        // text 50 wide without a symbol gives 76.4, rounded up to 77, or 96.2 with the cap,
        // rounded up to 97.
        w = 13.2 + metrics.horizontalAdvance(text()) + (m_keyCap ? 6.6 + 6.6 + 19.8 : 13.2);
        if (!m_symbol.isEmpty()) w += 13.2 + 6.6;
    }
    return {static_cast<int>(std::ceil(w)), 31};
}

// For both pills "on" wins over hover. A toggle shows "on" through its symbol's colour instead, so
// its fill follows hover alone.
QColor PaletteControl::fill() const
{
    switch (m_kind) {
    case Kind::toggle: return m_hover ? white(0.12) : Qt::transparent;
    case Kind::pill: return m_on ? onFill : (m_hover ? white(0.12) : Qt::transparent);
    case Kind::menuPill:
        if (m_on) return onFill;
        // The pill stays lit while its menu is open, even after the pointer has moved off to the
        // menu.
        return m_hover || menuOpen() ? white(0.12) : Qt::transparent;
    case Kind::clear: return m_hover ? white(0.12) : Qt::transparent;
    case Kind::soft: return m_hover ? white(0.18) : white(0.12);
    }
    return Qt::transparent;
}

QColor PaletteControl::textColor() const
{
    if ((m_kind == Kind::pill || m_kind == Kind::menuPill) && m_on) return onColor;
    if (m_kind == Kind::soft) return white(0.95);
    if (m_kind == Kind::clear) return m_hover ? white(0.95) : white(0.72);
    return m_hover ? white(0.95) : white(0.8);
}

void PaletteControl::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double pressed = isDown() ? 0.96 : 1.0;
    const QRectF all = rect();
    // Moving the origin to the centre and back makes the pressed control shrink around its middle
    // rather than towards the top left corner.
    p.translate(all.center());
    p.scale(pressed, pressed);
    p.translate(-all.center());
    const QColor symbolColor = m_on ? onColor : white(0.72);
    // Where the keyboard is, a ring says so.
    const QPen ring = hasFocus() ? QPen(onColor, 1.5) : QPen(Qt::NoPen);
    if (m_kind == Kind::toggle) {
        const QRectF circle(all.center() - QPointF(17.6, 17.6), QSizeF(35.2, 35.2));
        p.setPen(Qt::NoPen);
        p.setBrush(fill());
        p.drawEllipse(circle);
        if (hasFocus()) {
            p.setPen(ring);
            p.setBrush(Qt::NoBrush);
            // The ring is drawn 1 inside the circle, since the circle fills the widget and a 1.5
            // pen on its edge would be cut off.
            p.drawEllipse(circle.adjusted(1, 1, -1, -1));
        }
        Symbols::draw(p, circle, m_symbol, symbolColor, m_baseSize * 1.1);
        return;
    }
    // Halfway through the arrival the capsule sits 3.3 low at half opacity. With reduced motion it
    // fades in without moving.
    if (m_kind == Kind::soft && !reduceMotion()) p.translate(0, 6.6 * (1 - m_arrival));
    if (m_kind == Kind::soft) p.setOpacity(m_arrival);
    const QRectF capsule(0, (height() - 30.8) / 2, width(), 30.8);
    QPainterPath shape;
    shape.addRoundedRect(capsule, 15.4, 15.4);
    p.fillPath(shape, fill());
    if (hasFocus()) p.strokePath(shape, ring);
    const QFont font = interFont(14.3, 400);
    const QFontMetricsF metrics(font);
    double x = capsule.left() + (m_kind == Kind::soft ? 13.2 : 11);
    // Draws at x and then moves x past the symbol and a gap of 6.6, so calls must follow the order
    // from left to right: leading symbol, text, then the chevron or key cap.
    const auto symbol = [&](const QString& name, double size, const QColor& color) {
        Symbols::draw(p, QRectF(x, capsule.top(), size + 2, capsule.height()), name, color, size);
        x += size + 2 + 6.6;
    };
    if (m_kind == Kind::pill && !m_symbol.isEmpty()) symbol(m_symbol, 13.2, symbolColor);
    if (m_kind == Kind::menuPill && !m_symbol.isEmpty()) symbol(m_symbol, 12.65, symbolColor);
    if (m_kind == Kind::soft && !m_symbol.isEmpty()) symbol(m_symbol, 13.2, white(0.8));
    p.setFont(font);
    p.setPen(textColor());
    const double tw = metrics.horizontalAdvance(text());
    p.drawText(QRectF(x, capsule.top(), tw + 1, capsule.height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    x += tw + 6.6;
    if (m_kind == Kind::menuPill) symbol(QStringLiteral("chevron.down"), 10.45, symbolColor);
    if (m_kind == Kind::soft && m_keyCap)
        PaletteHint::paintCaps(p, QPointF(x, capsule.top()), capsule.height(), {QStringLiteral("↵")});
}

void PaletteControl::enterEvent(QEnterEvent* event)
{
    // Set before the repaint, as fill and textColor read it.
    m_hover = true;
    if (m_kind == Kind::toggle && !m_label.isEmpty())
        TooltipCenter::shared().hover({m_label, std::nullopt, TooltipSide::bottom, WindowServices::windowFrame(this),
                                       m_tipOwner});
    update();
    QAbstractButton::enterEvent(event);
}

void PaletteControl::leaveEvent(QEvent* event)
{
    m_hover = false;
    // m_tipOwner is the id given to hover on entering, which ties this leave to the control's own
    // tooltip.
    if (m_kind == Kind::toggle) TooltipCenter::shared().leave(m_tipOwner, false);
    update();
    QAbstractButton::leaveEvent(event);
}

double PaletteHint::capsWidth(const QStringList& keys)
{
    double w = 0;
    for (const QString& key : keys) w += capWidth(key);
    // Gaps stand between caps only: two of the smallest take 19.8 + 19.8 + 2.2 = 41.8. An empty
    // list gives 0, as the signed size keeps the count of gaps from going below zero.
    return w + 2.2 * std::max<qsizetype>(0, keys.size() - 1);
}

double PaletteHint::width(const QStringList& keys, const QString& text)
{
    return capsWidth(keys) + 6.6 + QFontMetricsF(interFont(13.2, 400)).horizontalAdvance(text);
}

// Caps are centred in the given height: in 30.8 they start 5.5 down. Saving and restoring the
// painter leaves the caller's pen, brush and font untouched.
void PaletteHint::paintCaps(QPainter& p, QPointF at, double height, const QStringList& keys)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    double x = at.x();
    for (const QString& key : keys) {
        const double w = capWidth(key);
        const QRectF cap(x, at.y() + (height - 19.8) / 2, w, 19.8);
        p.setPen(QPen(white(0.1), 1));
        p.setBrush(Qt::NoBrush);
        // The half-unit inset keeps the 1-wide outline inside the cap's own width.
        p.drawRoundedRect(cap.adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
        if (key == u"↵") {
            Symbols::draw(p, cap, QStringLiteral("return"), white(0.72), 10.45);
        } else {
            p.setFont(interFont(12.1, 500));
            p.setPen(white(0.72));
            p.drawText(cap, Qt::AlignCenter, key);
        }
        x += w + 2.2;
    }
    p.restore();
}

void PaletteHint::paint(QPainter& p, QPointF at, double height, const QStringList& keys, const QString& text)
{
    paintCaps(p, at, height, keys);
    p.save();
    p.setFont(interFont(13.2, 400));
    p.setPen(white(0.72));
    const double x = at.x() + capsWidth(keys) + 6.6;
    // The box is far wider than a hint, so the text is neither fitted nor elided here; callers
    // reserve room with width().
    p.drawText(QRectF(x, at.y(), 1000, height), Qt::AlignVCenter | Qt::AlignLeft, text);
    p.restore();
}

void PaletteHint::paint(QPainter& p, QPointF at, double height, const QStringList& keys, const SwapTextFace& text)
{
    paintCaps(p, at, height, keys);
    const QFont font = interFont(13.2, 400);
    const double line = QFontMetricsF(font).height();
    const double x = at.x() + capsWidth(keys) + 6.6;
    // The face gets a box exactly one line high, centred by hand: a 16-high line in a height of 30
    // starts 7 down.
    text.paint(p, QRectF(x, at.y() + (height - line) / 2, 1000, line), font, white(0.72));
}

} // namespace corbelia
