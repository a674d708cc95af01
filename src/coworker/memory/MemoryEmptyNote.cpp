#include "coworker/memory/MemoryEmptyNote.h"

#include "coworker/memory/MemoryLook.h"

#include <QPainter>
#include <QTextLayout>
#include <cmath>

namespace corbelia {

using namespace MemoryLook;

namespace {

QFont noteFont()
{
    return inter(14.85);
}

// The room between lines: each line is its ink high, and half the rest of
// its 22 lies above it, half below.
double gap()
{
    return MemoryEmptyNote::lineHeight - inkHeight(noteFont());
}

} // namespace

MemoryEmptyNote::MemoryEmptyNote(QWidget* parent)
    : QWidget(parent)
{
    setAccessibleName(text());
    // Its height follows its width; before it has one, its hints must not
    // ask for the height of a narrow column.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QString MemoryEmptyNote::text()
{
    return QStringLiteral("Nothing remembered yet. The coworker makes notes as you talk to it: who you are, what you "
                          "work on, the people and projects you mention.");
}

QList<QRectF> MemoryEmptyNote::lineBoxes(double width) const
{
    QTextLayout layout(text(), noteFont());
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    const double lineWidth = std::max(1.0, width - 2 * side);
    QList<QRectF> boxes;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(lineWidth);
        boxes.append(QRectF(side, top + boxes.size() * lineHeight, lineWidth, lineHeight));
    }
    layout.endLayout();
    return boxes;
}

int MemoryEmptyNote::heightForWidth(int width) const
{
    return int(std::ceil(top + lineBoxes(width).size() * lineHeight + bottom));
}

QSize MemoryEmptyNote::sizeHint() const
{
    return QSize(420, heightForWidth(420));
}

QSize MemoryEmptyNote::minimumSizeHint() const
{
    return QSize(0, 0);
}

void MemoryEmptyNote::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QFont font = noteFont();
    QTextLayout layout(text(), font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    const QList<QRectF> boxes = lineBoxes(width());
    // Each line's ink lies in the middle of its box.
    const double above = gap() / 2;
    layout.beginLayout();
    for (const QRectF& box : boxes) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(box.width());
        line.setPosition(QPointF(box.left(), box.top() + above));
    }
    layout.endLayout();
    painter.setPen(secondaryWhite());
    layout.draw(&painter, QPointF(0, 0));
}

} // namespace corbelia
