/*
 * Stacks items from top to bottom while keeping the running position as a double, so fractional
 * gaps and heights add up instead of being rounded at each row. One walk, place, serves both
 * measuring and moving: the size queries run it without applying, setGeometry runs it with
 * applying. Anything that changes the items or margins must invalidate the layout, so that it is
 * measured again.
 */
#include "coworker/memory/ExactColumn.h"

#include <QWidget>
#include <cmath>

namespace corbelia {

ExactColumn::ExactColumn(QWidget* parent)
    : QLayout(parent)
{
    setContentsMargins(0, 0, 0, 0);
    setSpacing(0);
}

ExactColumn::~ExactColumn()
{
    // Frees only the layout items; the widgets belong to their parent widget.
    for (const Item& item : m_items) delete item.item;
}

void ExactColumn::setMarginsF(const QMarginsF& margins)
{
    m_margins = margins;
    invalidate();
}

void ExactColumn::addWidgetAfter(QWidget* widget, double gap)
{
    addChildWidget(widget);
    m_items.push_back({new QWidgetItem(widget), gap});
    invalidate();
}

void ExactColumn::addItem(QLayoutItem* item)
{
    m_items.push_back({item, 0});
    invalidate();
}

int ExactColumn::count() const
{
    return int(m_items.size());
}

QLayoutItem* ExactColumn::itemAt(int index) const
{
    return index >= 0 && index < count() ? m_items[size_t(index)].item : nullptr;
}

QLayoutItem* ExactColumn::takeAt(int index)
{
    if (index < 0 || index >= count()) return nullptr;
    // The item leaves the column here, so the caller now owns it and must delete it.
    QLayoutItem* item = m_items[size_t(index)].item;
    m_items.erase(m_items.begin() + index);
    invalidate();
    return item;
}

double ExactColumn::place(double left, double top, double width, bool apply) const
{
    double y = top;
    bool first = true;
    for (const Item& entry : m_items) {
        QWidget* widget = entry.item->widget();
        // A hidden widget counts as empty and is skipped along with its gap. The first item shown
        // has no gap above it, whatever gap it was added with.
        if (entry.item->isEmpty()) continue;
        if (!first) y += entry.gap;
        first = false;
        if (const auto* placed = dynamic_cast<const ExactPlaced*>(widget)) {
            const double height = placed->exactHeight();
            if (apply) {
                // The whole pixels around the exact place; the view draws
                // at its exact place inside them.
                const double x0 = std::floor(left), y0 = std::floor(y);
                // With left 10.4, y 20.7, width 100 and height 30.5, the cover is 101 by 32 at
                // (10, 20) and the exact rectangle inside it starts at (0.4, 0.7).
                const QRect cover(int(x0), int(y0), int(std::ceil(left + width) - x0),
                                  int(std::ceil(y + height) - y0));
                widget->setGeometry(cover);
                const_cast<ExactPlaced*>(placed)->setExactRect(QRectF(left - x0, y - y0, width, height));
                // The fraction can change while the whole-pixel cover stays the same, and then
                // setGeometry alone would not repaint.
                widget->update();
            }
            y += height;
            continue;
        }
        const int w = int(std::lround(width));
        const int height = entry.item->hasHeightForWidth() ? entry.item->heightForWidth(w)
                                                           : entry.item->sizeHint().height();
        // The rounding carries on to the items below: at y 20.6 a widget 18 high stands at 21, and
        // the next position is 39.
        const double at = std::round(y);
        if (apply) entry.item->setGeometry(QRect(int(std::lround(left)), int(at), w, height));
        y = at + height;
    }
    return y;
}

double ExactColumn::exactHeight(double width) const
{
    return place(m_margins.left(), m_margins.top(), width - m_margins.left() - m_margins.right(), false) +
           m_margins.bottom();
}

QSize ExactColumn::sizeHint() const
{
    int width = 0;
    for (const Item& entry : m_items)
        if (!entry.item->isEmpty()) width = std::max(width, entry.item->sizeHint().width());
    // Rounded up, so that taking the margins out again leaves at least the widest item's hint.
    width += int(std::ceil(m_margins.left() + m_margins.right()));
    return QSize(width, int(std::ceil(exactHeight(width))));
}

QSize ExactColumn::minimumSize() const
{
    return QSize(0, sizeHint().height());
}

int ExactColumn::heightForWidth(int width) const
{
    return int(std::ceil(exactHeight(width)));
}

void ExactColumn::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    place(rect.x() + m_margins.left(), rect.y() + m_margins.top(),
          rect.width() - m_margins.left() - m_margins.right(), true);
}

} // namespace corbelia
