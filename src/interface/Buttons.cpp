/*
 * Builds the capsule buttons on top of GlassButton. Each constructor measures the title, sets the
 * design size from it and hands over a painter that reads the title, icon and press state anew at
 * each paint. A setter therefore only changes the member, refits the size and asks for a repaint.
 * Measuring and painting have to use the same font, or the title no longer fits its capsule.
 */
#include "interface/Buttons.h"

#include "interface/DisplayTicker.h"
#include "interface/Fonts.h"
#include "interface/SmallViews.h"
#include "interface/Theme.h"

#include <QFontMetricsF>
#include <cmath>
#include <QPainter>
#include <QPainterPath>

namespace corbelia {

namespace {

// A corner radius of half the height makes the ends full half circles: 35.2 tall gives a radius of
// 17.6. The constructors also pass this function to GlassButton as the button's shape.
QPainterPath capsule(const QRectF& r)
{
    QPainterPath path;
    path.addRoundedRect(r, r.height() / 2, r.height() / 2);
    return path;
}

// The accent title is semibold, the secondary one medium, both at 14.3.
QFont accentFont()
{
    return interFont(14.3, 600);
}

QFont secondaryFont()
{
    return interFont(14.3, 500);
}

// The side padding is half the height, so the title stays clear of the round ends. A small title
// 60.3 wide is rounded up to 61 and gives 61 + 2 * 17.6 = 96.2 by 35.2.
QSizeF capsuleSize(const QString& title, const QFont& font, bool large)
{
    const double height = large ? 44 : 35.2;
    const double pad = large ? 22 : 17.6;
    return {std::ceil(QFontMetricsF(font).horizontalAdvance(title)) + 2 * pad, height};
}

void letter(QPainter& p, const QRectF& r, const QString& title, const QFont& font, const QColor& color)
{
    p.setFont(font);
    p.setPen(color);
    p.drawText(r, Qt::AlignCenter, title);
}

// The title's own line, centred in `r`: the band a swapped title rolls by.
QRectF titleBand(const QRectF& r)
{
    const double tall = QFontMetricsF(accentFont()).height();
    return QRectF(r.left(), r.center().y() - tall / 2, r.width(), tall);
}

} // namespace

AccentButton::AccentButton(const QString& title, const QColor& tint, bool large, std::function<void()> action,
                           QWidget* parent)
    : GlassButton(false, capsule, false, parent)
    , m_title(title)
    , m_large(large)
{
    setAccessibleName(title);
    setDesignSize(capsuleSize(title, accentFont(), large));
    m_face.setText(title);
    m_face.settle();
    m_titlePump = new AnimationPump(this, [this] { return m_face.running(); });
    // `tint` is captured by value and stays fixed for the button's life, while the title, icon and
    // side are read through `this` at each paint.
    setLabelPainter([this, tint](QPainter& p, const QRectF& r) {
        QColor fill = tint;
        // Disabled wins over pressed, and pressed over hovered. The 0.4 replaces the tint's own
        // alpha instead of scaling it.
        if (!isEnabled()) fill.setAlphaF(0.4f);
        else if (isDown()) fill = fill.darker(112);
        else if (hovered()) fill = fill.lighter(108);
        p.fillPath(capsule(r), fill);
        const auto centred = [](QPainter& painter, const QString& text, const QRectF& box, const QColor& color) {
            letter(painter, box, text, accentFont(), color);
        };
        if (m_icon.isEmpty()) {
            m_face.paint(p, titleBand(r), Qt::white, centred);
            return;
        }
        // The title and its symbol centred together, 6.6 apart.
        const double text = QFontMetricsF(accentFont()).horizontalAdvance(m_title);
        const double icon = 13.2;
        // For a title 60 wide in a large button, 126 wide with its symbol, the group takes 60 +
        // 6.6 + 13.2 = 79.8 and starts at 63 - 39.9 = 23.1. A leading symbol sits at 23.1 with the
        // title at 42.9; a trailing one puts the title at 23.1 and the symbol at 89.7.
        const double left = r.center().x() - (text + 6.6 + icon) / 2;
        const double textLeft = m_trailing ? left : left + icon + 6.6;
        const double iconLeft = m_trailing ? left + text + 6.6 : left;
        const QRectF band = titleBand(r);
        m_face.paint(p, QRectF(textLeft, band.top(), text, band.height()), Qt::white, centred);
        drawSymbolOrMark(p, QRectF(iconLeft, r.center().y() - icon / 2, icon, icon), m_icon, Qt::white, icon);
    });
    // An empty action is left unconnected, because calling an empty std::function throws.
    if (action) connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
}

void AccentButton::setTitle(const QString& title)
{
    if (title == m_title) return;
    m_title = title;
    setAccessibleName(title);
    // The extra 22 holds the symbol and its gap (13.2 + 6.6 = 19.8) with 2.2 to spare; setIcon
    // adds the same amount, so the two must change together.
    setDesignSize(capsuleSize(title, accentFont(), m_large) + QSizeF(m_icon.isEmpty() ? 0 : 22, 0));
    // The new title rolls in while the old one rolls out.
    m_face.setText(title);
    m_titlePump->poke();
    update();
}

void AccentButton::setIcon(const QString& symbol, bool trailing)
{
    // The side counts too: the same symbol moved across the title still needs a repaint.
    if (symbol == m_icon && trailing == m_trailing) return;
    m_icon = symbol;
    m_trailing = trailing;
    setDesignSize(capsuleSize(m_title, accentFont(), m_large) + QSizeF(m_icon.isEmpty() ? 0 : 22, 0));
    updateGeometry();
    update();
}

GlassSecondaryButton::GlassSecondaryButton(const QString& title, const QColor& color, bool large,
                                           std::function<void()> action, QWidget* parent)
    : GlassButton(false, capsule, false, parent)
    , m_title(title)
    , m_large(large)
{
    setAccessibleName(title);
    setRingColour(Theme::accent());
    setDesignSize(capsuleSize(title, secondaryFont(), large));
    setLabelPainter([this, color](QPainter& p, const QRectF& r) {
        const QColor fill = isDown() ? QColor(0, 0, 0, 26) : QColor(0, 0, 0, hovered() ? 18 : 12);
        if (m_icon.isEmpty()) {
            p.fillPath(capsule(r), fill);
            letter(p, r, m_title, secondaryFont(), color);
            return;
        }
        // The ellipse is a true circle only because setIconOnly makes the design size square.
        QPainterPath circle;
        circle.addEllipse(r);
        p.fillPath(circle, fill);
        drawSymbolOrMark(p, r, m_icon, color, 13.75);
    });
    if (action) connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
}

void GlassSecondaryButton::setIconOnly(const QString& icon)
{
    if (icon == m_icon) return;
    m_icon = icon;
    // The round form shows the icon alone; its title is its tooltip.
    setToolTip(icon.isEmpty() ? QString() : m_title);
    // The side equals the capsule's height, so switching between the two forms leaves the height
    // alone.
    const double side = m_large ? 44 : 35.2;
    setDesignSize(icon.isEmpty() ? capsuleSize(m_title, secondaryFont(), m_large) : QSizeF(side, side));
    updateGeometry();
    update();
}

GlassAccentButton::GlassAccentButton(const QString& title, bool disabled, std::optional<double> height,
                                     std::function<void()> action, QWidget* parent)
    : GlassButton(false, capsule, false, parent)
    , m_title(title)
    , m_height(height)
{
    setAccessibleName(title);
    setFocusPolicy(Qt::NoFocus);
    setEnabled(!disabled);
    refit();
    setLabelPainter([this](QPainter& p, const QRectF& r) {
        QColor fill = tint();
        if (isDown()) fill = fill.darker(112);
        else if (hovered() && isEnabled()) fill = fill.lighter(108);
        p.fillPath(capsule(r), fill);
        p.setFont(interFont(14.3, 500));
        p.setPen(Qt::white);
        p.drawText(r, Qt::AlignCenter, m_title);
    });
    if (action) connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
}

// Takes off the 12 that refit adds back: a height of 40 gives a label of 28 and a control of 40
// again. A height below 12 gives a label of 0, so the control is never shorter than 12.
double GlassAccentButton::labelHeight(std::optional<double> height)
{
    if (height) return std::max(*height - 12, 0.0);
    return std::ceil(QFontMetricsF(interFont(14.3, 500)).height());
}

void GlassAccentButton::setTitle(const QString& title)
{
    if (title == m_title) return;
    m_title = title;
    setAccessibleName(title);
    refit();
    update();
}

// A title 50.4 wide becomes 51 + 4.4 = 55.4 for the label and 77.4 for the control.
void GlassAccentButton::refit()
{
    const double label = std::ceil(QFontMetricsF(interFont(14.3, 500)).horizontalAdvance(m_title)) + 2 * 2.2;
    setDesignSize(QSizeF(label + 2 * 11, labelHeight(m_height) + 12));
}

} // namespace corbelia
