/*
 * Measures and draws a key label as a rounded white cap. The static size and paint serve the
 * widget itself and can also draw a cap with another painter.
 */
#include "app/Keycap.h"

#include "interface/Fonts.h"
#include "interface/Theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace corbelia {

Keycap::Keycap(const QString& text, QWidget* parent)
    : QWidget(parent)
    , m_text(text)
{
    setFixedSize(sizeHint());
}

QSizeF Keycap::size(const QString& text)
{
    // Must be the font paint uses, or the measured width no longer fits the text.
    const QFontMetricsF metrics(interFont(13.75, 500));
    const double padding = text.size() < 3 ? 6.6 : 8.8;
    // One character 10 wide gives 10 + 13.2 = 23.2, raised to 26.4, so short labels stay square.
    return {std::max(26.4, metrics.horizontalAdvance(text) + 2 * padding), 26.4};
}

QSize Keycap::sizeHint() const
{
    const QSizeF s = size(m_text);
    // Rounded up so that nothing is cut off: 26.4 becomes 27.
    return {static_cast<int>(std::ceil(s.width())), static_cast<int>(std::ceil(s.height()))};
}

void Keycap::paint(QPainter& p, const QRectF& rect, const QString& text)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath key;
    // Inset by half the pen's width, which keeps the 1-wide outline inside rect.
    key.addRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), 7.7, 7.7);
    p.fillPath(key, Qt::white);
    p.setPen(QPen(QColor(0, 0, 0, 31), 1));
    p.drawPath(key);
    p.fillRect(QRectF(rect.left() + 3.3, rect.bottom() - 1, rect.width() - 6.6, 1), QColor(0, 0, 0, 31));
    p.setFont(interFont(13.75, 500));
    p.setPen(colorFromHex(0x1C1C1E));
    p.drawText(rect, Qt::AlignCenter, text);
    p.restore();
}

void Keycap::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paint(p, QRectF(rect()), m_text);
}

} // namespace corbelia
