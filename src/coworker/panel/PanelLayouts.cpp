/*
 * Computes frames and sizes for the panel's layouts as plain arithmetic, without touching any
 * widget. Callers pass in sizes and measuring functions and get back rectangles in the order of
 * the input, relative to a top left corner at 0, 0. The structs keep only their spacing and
 * limits, so calls do not depend on one another.
 */
#include "coworker/panel/PanelLayouts.h"

#include "interface/TimingCurves.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace corbelia {

QList<QRectF> TokenFieldLayout::place(const QList<QSizeF>& chips, const Measure& field, double W) const
{
    QList<QRectF> frames;
    double x = 0, y = 0, row = 0;
    for (const QSizeF& chip : chips) {
        // The test on x keeps a chip wider than W on a row of its own instead of wrapping again
        // from an empty row.
        if (x > 0 && x + chip.width() > W) {
            y += row + lineSpacing;
            x = 0;
            row = 0;
        }
        frames.append(QRectF(x, y, chip.width(), chip.height()));
        x += chip.width() + spacing;
        row = std::max(row, chip.height());
    }
    const double room = W - x;
    bool newRow = false;
    // The field leaves the chips' row when less than minLast remains, or when its text would be
    // taller there than on a practically unlimited line. With W 400, a 100 wide chip leaves 293.4
    // and the field may stay; a 250 wide chip leaves 143.4, below 154, and it moves down.
    if (x > 0) newRow = room < minLast || field(room) > field(100000) + 1;
    if (newRow) {
        y += row + lineSpacing;
        x = y > 0 ? fieldIndent : 0;
    } else if (x == 0 && y > 0) {
        x = fieldIndent;
    }
    frames.append(QRectF(x, y, W - x, field(W - x)));
    return frames;
}

QSizeF TokenFieldLayout::sizeThatFits(const QList<QSizeF>& chips, const Measure& field,
                                      std::optional<double> width) const
{
    const double W = width.value_or(400);
    double bottom = 0;
    for (const QRectF& frame : place(chips, field, W)) bottom = std::max(bottom, frame.bottom());
    return {W, bottom};
}

QList<QRectF> BarRow::place(double W, const Measure& first, const QList<QSizeF>& ideal,
                            const std::function<QSizeF(int, double)>& squeeze) const
{
    QList<QSizeF> sizes = ideal;
    // The last child is exempt from the squeeze. With W 600 and ideals 300 and 80, the limit is
    // 216; if squeeze returns that width, the others take 216 + 80 + 2 x 11 = 318 and the first
    // gets 282.
    for (int i = 0; i + 1 < sizes.size(); ++i)
        if (sizes.at(i).width() > 0.36 * W && squeeze) sizes[i] = squeeze(i, 0.36 * W);
    double others = 0;
    for (const QSizeF& size : sizes) others += size.width() + spacing;
    // Held at zero when the others alone overflow; they then run past W.
    const double firstWidth = std::max(0.0, W - others);
    QList<QRectF> frames{QRectF(0, 0, firstWidth, first(firstWidth))};
    double x = firstWidth + spacing;
    for (const QSizeF& size : sizes) {
        frames.append(QRectF(x, 0, size.width(), size.height()));
        x += size.width() + spacing;
    }
    return frames;
}

QList<double> PanelColumn::heights(const QList<double>& natural) const
{
    if (natural.isEmpty() || !room) return natural;
    const double excess = natural.first() - rest;
    // Only growth of the bar beyond `rest` lowers the cap. With room 400 and a bar of 83.8, the
    // excess is 20 and each later row may be up to 380 high.
    const double cap = excess < 0 ? std::max(least, *room) : std::max(least, *room - excess);
    QList<double> out{natural.first()};
    for (qsizetype i = 1; i < natural.size(); ++i) out.append(std::min(natural.at(i), cap));
    return out;
}

QList<QRectF> FlowLayout::place(const QList<QSizeF>& sizes, double B,
                                const std::function<QSizeF(int, double)>& remeasure) const
{
    QList<QList<int>> rows{{}};
    QList<QSizeF> used = sizes;
    double x = 0;
    for (int i = 0; i < sizes.size(); ++i) {
        QSizeF size = sizes.at(i);
        // Squeezing needs a finite positive width; with an unlimited one everything stays on one
        // row.
        if (std::isfinite(B) && B > 0 && B < size.width() && remeasure) size = remeasure(i, B);
        used[i] = size;
        if (x > 0 && B < x + size.width()) {
            rows.append(QList<int>());
            x = 0;
        }
        rows.last().append(i);
        x += size.width() + spacing;
    }
    QList<QRectF> frames(sizes.size());
    double y = 0;
    for (const QList<int>& row : rows) {
        double height = 0;
        for (int i : row) height = std::max(height, used.at(i).height());
        double left = 0;
        for (int i : row) {
            // Frames are stored by original index. In a row 22 high, an item 16 high starts 3
            // below the row's top.
            frames[i] = QRectF(left, y + (height - used.at(i).height()) * 0.5, used.at(i).width(), used.at(i).height());
            left += used.at(i).width() + spacing;
        }
        y += height + lineSpacing;
    }
    return frames;
}

QSizeF FlowLayout::sizeThatFits(const QList<QSizeF>& sizes, std::optional<double> width,
                                const std::function<QSizeF(int, double)>& remeasure) const
{
    const double W = width.value_or(std::numeric_limits<double>::infinity());
    if (sizes.isEmpty()) return {width.value_or(0), 0};
    double x = 0, h = 0, y = 0, widest = 0;
    for (int i = 0; i < sizes.size(); ++i) {
        QSizeF size = sizes.at(i);
        if (W < size.width() && std::isfinite(W) && W > 0 && remeasure) size = remeasure(i, W);
        // The wrapping and squeezing conditions must match those in place(), or the height
        // reported here would not fit the frames drawn there.
        if (x > 0 && W < x + size.width()) {
            y += h + lineSpacing;
            h = 0;
            x = 0;
        }
        x += size.width() + spacing;
        h = std::max(h, size.height());
        // Drops the spacing added after the last item, which would otherwise widen the ideal
        // width.
        widest = std::max(widest, x - spacing);
    }
    return {width.value_or(widest), y + h};
}

double shimmerEase(double x)
{
    return timingCurveAt(x, 0.45, 0, 0.55, 1, 6);
}

} // namespace corbelia
