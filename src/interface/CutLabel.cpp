/*
 * Keeps the whole text aside and gives QLabel only the part that fits, cutting it afresh at each
 * resize and font change. The size hints measure the whole text, so a cut never lowers the width
 * asked for.
 */
#include "interface/CutLabel.h"

#include <QEvent>
#include <QFontMetricsF>
#include <cmath>

namespace corbelia {

CutLabel::CutLabel(const QString& text, Qt::TextElideMode mode, QWidget* parent)
    : QLabel(parent)
    , m_whole(text)
    , m_mode(mode)
{
    // Markup in the text is shown as typed, which keeps the measured width true.
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    recut();
}

QSize CutLabel::sizeHint() const
{
    const QMargins margins = contentsMargins();
    const QFontMetricsF metrics(font());
    return {static_cast<int>(std::ceil(metrics.horizontalAdvance(m_whole))) + margins.left() + margins.right(),
            static_cast<int>(std::ceil(metrics.height())) + margins.top() + margins.bottom()};
}

QSize CutLabel::minimumSizeHint() const
{
    return {contentsMargins().left() + contentsMargins().right(), sizeHint().height()};
}

void CutLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    recut();
}

void CutLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        updateGeometry();
        recut();
    }
}

void CutLabel::recut()
{
    const QMargins margins = contentsMargins();
    const double room = width() - margins.left() - margins.right();
    // Before its first layout the label shows everything.
    const QString shown =
        width() <= 0 ? m_whole : QFontMetricsF(font()).elidedText(m_whole, m_mode, std::max(room, 0.0));
    // QLabel::setText can set off a new layout, so unchanged text is not set again. With a width
    // of 100 and side margins of 4, the text gets 92.
    if (shown != text()) QLabel::setText(shown);
}

} // namespace corbelia
