/*
 * Splits a width among the items by fraction, then measures and places them by that same split.
 * Every size query goes through size(), which shares widths() with setGeometry(), so reported
 * heights match the columns laid out. The row owns each item from addItem() until takeAt() hands
 * it back.
 */
#include "interface/FractionRow.h"

#include <QWidget>
#include <algorithm>
#include <cmath>

namespace corbelia {

FractionRow::FractionRow(QList<double> fractions, double spacing, QWidget* parent)
    : QLayout(parent)
    , m_fractions(std::move(fractions))
    , m_spacing(spacing)
{
    setContentsMargins(0, 0, 0, 0);
}

FractionRow::~FractionRow()
{
    for (QLayoutItem* item : m_items) delete item;
}

std::vector<double> FractionRow::widths(const QList<double>& fractions, double spacing, int count, double width)
{
    // Only fractions that have a widget enter the sum, so the widgets present share all the free
    // width. Fractions 1 and 2 with spacing 10 in a width of 310 leave 300, split into 100 and
    // 200.
    const qsizetype taken = std::min<qsizetype>(count, fractions.size());
    double sum = 0;
    for (qsizetype i = 0; i < taken; ++i) sum += fractions[i];
    const double free = std::max(0.0, width - spacing * std::max(count - 1, 0));
    std::vector<double> out;
    for (qsizetype i = 0; i < taken; ++i) out.push_back(sum > 0 ? free * fractions[i] / sum : 0);
    return out;
}

QSizeF FractionRow::size(std::optional<double> width) const
{
    const double w = width.value_or(openWidth);
    const std::vector<double> split = widths(m_fractions, m_spacing, count(), w);
    double height = 0;
    for (size_t i = 0; i < split.size() && i < m_items.size(); ++i) {
        QLayoutItem* item = m_items[i];
        // Rounded down, so an item is never measured wider than setGeometry() makes it, and
        // wrapped text isn't given too little height.
        const int wide = int(std::floor(split[i]));
        height = std::max<double>(height,
                                  item->hasHeightForWidth() ? item->heightForWidth(wide) : item->sizeHint().height());
    }
    return {w, height};
}

void FractionRow::addItem(QLayoutItem* item)
{
    m_items.push_back(item);
}

QLayoutItem* FractionRow::itemAt(int index) const
{
    return index >= 0 && index < count() ? m_items[size_t(index)] : nullptr;
}

QLayoutItem* FractionRow::takeAt(int index)
{
    if (index < 0 || index >= count()) return nullptr;
    QLayoutItem* item = m_items[size_t(index)];
    m_items.erase(m_items.begin() + index);
    return item;
}

QSize FractionRow::sizeHint() const
{
    const QSizeF s = size(std::nullopt);
    return {int(s.width()), int(std::ceil(s.height()))};
}

QSize FractionRow::minimumSize() const
{
    // Zero width lets the row shrink freely; the height is the one measured at openWidth.
    return {0, int(std::ceil(size(std::nullopt).height()))};
}

int FractionRow::heightForWidth(int width) const
{
    return int(std::ceil(size(double(width)).height()));
}

void FractionRow::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    const std::vector<double> split = widths(m_fractions, m_spacing, count(), rect.width());
    double x = rect.x();
    for (size_t i = 0; i < m_items.size(); ++i) {
        QLayoutItem* item = m_items[i];
        if (i >= split.size()) {
            // Not placed by the row: kept out of sight.
            if (QWidget* w = item->widget()) w->setGeometry(0, 0, 0, 0);
            continue;
        }
        // Both edges are rounded from the unrounded x, so rounding errors don't add up: three
        // equal shares of 100 without gaps become 33, 34 and 33.
        const int wide = int(std::lround(x + split[i]) - std::lround(x));
        const int tall = item->hasHeightForWidth() ? item->heightForWidth(wide) : item->sizeHint().height();
        item->setGeometry(QRect(int(std::lround(x)), rect.y(), wide, std::max(tall, 0)));
        x += split[i] + m_spacing;
    }
}

} // namespace corbelia
