#include "interface/LineHeight.h"

#include "interface/Fonts.h"

#include <cmath>

namespace corbelia {

double LineHeight::spacing(double size, double multiple)
{
    return size * multiple - inkHeight(interFont(size, 400));
}

LineHeightLabel::LineHeightLabel(QWidget* parent)
    : QLabel(parent)
{
    setTextFormat(Qt::RichText);
}

void LineHeightLabel::setText(const QString& text, double size, double multiple)
{
    const double extra = LineHeight::spacing(size, multiple);
    QLabel::setText(QStringLiteral("<div style=\"line-height:%1px; -qt-line-height-type:line-distance\">%2</div>")
                        .arg(extra)
                        .arg(text.toHtmlEscaped()));
    // The text layout puts the spacing after every line, the last one too,
    // so n lines already take n × multiple × size. The text moves down by
    // half the spacing, and the label ends where the layout does. Pulled-in
    // lines start at the top: the widget would cut what reached above it.
    const int half = std::max(0, int(std::lround(extra / 2)));
    const QMargins margins = contentsMargins();
    setContentsMargins(margins.left(), half, margins.right(), margins.bottom());
    m_trim = half;
    updateGeometry();
}

int LineHeightLabel::heightForWidth(int width) const
{
    // A column offers its whole width, but the label is never set wider
    // than its maximum: measured wider, its wrapped lines would be too few.
    return QLabel::heightForWidth(std::min(width, maximumWidth())) - m_trim;
}

QSize LineHeightLabel::sizeHint() const
{
    return QLabel::sizeHint() - QSize(0, m_trim);
}

QSize LineHeightLabel::minimumSizeHint() const
{
    const QSize least = QLabel::minimumSizeHint();
    return least.height() > m_trim ? least - QSize(0, m_trim) : least;
}

} // namespace corbelia
