#include "interface/Buttons.h"

#include "interface/Fonts.h"
#include "interface/SmallViews.h"

#include <QFontMetricsF>
#include <cmath>
#include <QPainter>
#include <QPainterPath>

namespace corbelia {

namespace {

QPainterPath capsule(const QRectF& r)
{
    QPainterPath path;
    path.addRoundedRect(r, r.height() / 2, r.height() / 2);
    return path;
}

QSizeF capsuleSize(const QString& title, bool large)
{
    const double height = large ? 44 : 35.2;
    const double pad = large ? 22 : 17.6;
    return {std::ceil(QFontMetricsF(interFont(15.4, 600)).horizontalAdvance(title)) + 2 * pad, height};
}

void letter(QPainter& p, const QRectF& r, const QString& title, const QColor& color)
{
    p.setFont(interFont(15.4, 600));
    p.setPen(color);
    p.drawText(r, Qt::AlignCenter, title);
}

} // namespace

AccentButton::AccentButton(const QString& title, const QColor& tint, bool large, std::function<void()> action,
                           QWidget* parent)
    : GlassButton(false, capsule, false, parent)
    , m_title(title)
    , m_large(large)
{
    setAccessibleName(title);
    setDesignSize(capsuleSize(title, large));
    setLabelPainter([this, tint](QPainter& p, const QRectF& r) {
        QColor fill = tint;
        if (!isEnabled()) fill.setAlphaF(0.4f);
        else if (isDown()) fill = fill.darker(112);
        else if (hovered()) fill = fill.lighter(108);
        p.fillPath(capsule(r), fill);
        if (m_icon.isEmpty()) {
            letter(p, r, m_title, Qt::white);
            return;
        }
        // The title and its symbol centred together, 6.6 apart.
        const double text = QFontMetricsF(interFont(15.4, 600)).horizontalAdvance(m_title);
        const double icon = 13.2;
        const double left = r.center().x() - (text + 6.6 + icon) / 2;
        const double textLeft = m_trailing ? left : left + icon + 6.6;
        const double iconLeft = m_trailing ? left + text + 6.6 : left;
        letter(p, QRectF(textLeft, r.top(), text, r.height()), m_title, Qt::white);
        drawSymbolOrMark(p, QRectF(iconLeft, r.center().y() - icon / 2, icon, icon), m_icon, Qt::white, icon);
    });
    if (action) connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
}

void AccentButton::setTitle(const QString& title)
{
    if (title == m_title) return;
    m_title = title;
    setAccessibleName(title);
    setDesignSize(capsuleSize(title, m_large) + QSizeF(m_icon.isEmpty() ? 0 : 22, 0));
    update();
}

void AccentButton::setIcon(const QString& symbol, bool trailing)
{
    if (symbol == m_icon && trailing == m_trailing) return;
    m_icon = symbol;
    m_trailing = trailing;
    setDesignSize(capsuleSize(m_title, m_large) + QSizeF(m_icon.isEmpty() ? 0 : 22, 0));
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
    setDesignSize(capsuleSize(title, large));
    setLabelPainter([this, color](QPainter& p, const QRectF& r) {
        const QColor fill = isDown() ? QColor(0, 0, 0, 26) : QColor(0, 0, 0, hovered() ? 18 : 12);
        if (m_icon.isEmpty()) {
            p.fillPath(capsule(r), fill);
            letter(p, r, m_title, color);
            return;
        }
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
    const double side = m_large ? 44 : 35.2;
    setDesignSize(icon.isEmpty() ? capsuleSize(m_title, m_large) : QSizeF(side, side));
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

void GlassAccentButton::refit()
{
    const double label = std::ceil(QFontMetricsF(interFont(14.3, 500)).horizontalAdvance(m_title)) + 2 * 2.2;
    setDesignSize(QSizeF(label + 2 * 11, labelHeight(m_height) + 12));
}

} // namespace corbelia
