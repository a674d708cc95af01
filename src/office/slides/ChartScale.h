#pragma once

#include <QString>
#include <QStringList>

namespace corbelia {

// The automatic value scale of axis charts: steps of 1, 2, 2.5, 5 or 10
// times a power of ten, and the texts of their ticks.
double niceStep(double raw);

// The axis of a value range that holds 0: whole steps around it.
struct ValueScale {
    double min = 0, max = 1, step = 0.2;
    bool operator==(const ValueScale&) const = default;
};
ValueScale valueScale(double low, double high);
QString formatChartNumber(double v);
QStringList chartTickLabels(double first, double limit, double step, bool percent);

} // namespace corbelia
