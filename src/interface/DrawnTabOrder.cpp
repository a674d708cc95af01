/*
 * Works out the Tab order from where controls lie and applies it to the focus chain. `stopsIn`
 * sorts by top edge, cuts that list into lines and sorts each line by left edge; `chain` then
 * links neighbours.
 */
#include "interface/DrawnTabOrder.h"

#include <QRect>
#include <QWidget>
#include <algorithm>

namespace corbelia::DrawnTabOrder {

QList<QWidget*> stopsIn(QWidget* region)
{
    struct Placed {
        QRect rect;
        QWidget* widget;
    };
    QList<Placed> placed;
    for (QWidget* widget : region->findChildren<QWidget*>()) {
        // A widget with a proxy hands its keyboard to the proxy, which is
        // the stop.
        if (!(widget->focusPolicy() & Qt::TabFocus) || widget->focusProxy() || !widget->isEnabled() ||
            !widget->isVisibleTo(region))
            continue;
        placed.append({QRect(widget->mapTo(region, QPoint(0, 0)), widget->size()), widget});
    }
    std::stable_sort(placed.begin(), placed.end(),
                     [](const Placed& a, const Placed& b) { return a.rect.top() < b.rect.top(); });
    QList<QWidget*> stops;
    for (qsizetype start = 0; start < placed.size();) {
        // The line runs on while the next control starts above its bottom.
        int bottom = placed[start].rect.bottom();
        qsizetype end = start + 1;
        // The bottom grows as controls join, so a line can hold two that do not overlap each
        // other: rows 0-29, 20-49 and 45-60 make one line. The bottom row is inclusive: after 0-29
        // a top of 29 joins, 30 starts a new line.
        while (end < placed.size() && placed[end].rect.top() <= bottom) {
            bottom = std::max(bottom, placed[end].rect.bottom());
            ++end;
        }
        std::stable_sort(placed.begin() + start, placed.begin() + end,
                         [](const Placed& a, const Placed& b) { return a.rect.left() < b.rect.left(); });
        for (qsizetype i = start; i < end; ++i) stops.append(placed[i].widget);
        start = end;
    }
    return stops;
}

void chain(const QList<QWidget*>& stops)
{
    // Qt links only widgets of the same window, so pairs that span two are passed over.
    for (qsizetype i = 1; i < stops.size(); ++i)
        if (stops[i - 1]->window() == stops[i]->window()) QWidget::setTabOrder(stops[i - 1], stops[i]);
}

} // namespace corbelia::DrawnTabOrder
