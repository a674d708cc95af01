#pragma once

#include <QList>
#include <QRectF>
#include <QSizeF>
#include <functional>
#include <optional>

namespace corbelia {

// The token field of the ask bar: chips left to right in rows, then the
// text field, which takes the rest of the last row or a row of its own.
struct TokenFieldLayout {
    double minLast = 154;
    double spacing = 6.6;
    double lineSpacing = 4.4;
    double fieldIndent = 0;
    // The field's height when offered a width.
    using Measure = std::function<double(double width)>;
    // One frame per chip, then the field's; `width` open means 400.
    QList<QRectF> place(const QList<QSizeF>& chips, const Measure& field, double width) const;
    QSizeF sizeThatFits(const QList<QSizeF>& chips, const Measure& field, std::optional<double> width) const;
};

// The ask bar's row: every child after the first at its ideal size (a
// middle child at most 36 % of the row), the first takes what is left.
struct BarRow {
    double spacing = 11;
    using Measure = std::function<double(double width)>;
    // `ideal` holds the sizes of the children after the first.
    QList<QRectF> place(double width, const Measure& first, const QList<QSizeF>& ideal,
                        const std::function<QSizeF(int index, double width)>& squeeze) const;
    static constexpr double openWidth = 685.3;
};

// The panel's column: the bar, then the bodies, each later row capped so
// that the column keeps within `room` as the bar grows, down to `least`.
struct PanelColumn {
    std::optional<double> room;
    double rest = 63.8;
    double least = 105.6;
    QList<double> heights(const QList<double>& natural) const;
};

// Words and chips wrapped into lines, centred on their line.
struct FlowLayout {
    double spacing = 0;
    double lineSpacing = 0;
    // `remeasure` gives the size of an item squeezed to a width.
    QList<QRectF> place(const QList<QSizeF>& sizes, double width,
                        const std::function<QSizeF(int index, double width)>& remeasure = {}) const;
    QSizeF sizeThatFits(const QList<QSizeF>& sizes, std::optional<double> width,
                        const std::function<QSizeF(int index, double width)>& remeasure = {}) const;
};

// The sweep of the working status's band of light: the timing curve
// (0.45, 0) (0.55, 1) applied to x.
double shimmerEase(double x);

} // namespace corbelia
