/*
 * A one-line label that measures and paints its text through the same tabular helpers, so the size
 * it asks for matches what it draws.
 */
#include "interface/TabularLabel.h"

#include "interface/Fonts.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace corbelia {

TabularLabel::TabularLabel(QWidget* parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
}

QSize TabularLabel::sizeHint() const
{
    // Width rounds up, so 41.2 becomes 42 and the last digit is not clipped.
    const QMargins margins = contentsMargins();
    return {static_cast<int>(std::ceil(tabularLine(text(), font()).width())) + margins.left() + margins.right(),
            static_cast<int>(std::ceil(QFontMetricsF(font()).height())) + margins.top() + margins.bottom()};
}

QSize TabularLabel::minimumSizeHint() const
{
    return sizeHint();
}

void TabularLabel::paintEvent(QPaintEvent*)
{
    // QLabel's own painting is not called.
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    drawTabular(painter, contentsRect(), alignment(), text(), font());
}

} // namespace corbelia
