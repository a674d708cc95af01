/*
 * Picks a round step for about five intervals, widens the value range to whole multiples of it,
 * and writes the tick texts along that range.
 */
#include "office/slides/ChartScale.h"

#include <cmath>
#include <cstdio>

namespace corbelia {

double niceStep(double x)
{
    if (!(x > 0))
        return 1;
    // Splits x into a power of ten and a factor from 1 up to 10, then rounds the factor up: 37 is
    // 3.7 * 10 and gives 50.
    const double p = std::pow(10.0, std::floor(std::log10(x)));
    const double f = x / p;
    if (f <= 1)
        return p;
    if (f <= 2)
        return 2 * p;
    if (f <= 2.5)
        return 2.5 * p;
    if (f <= 5)
        return 5 * p;
    return 10 * p;
}

ValueScale valueScale(double low, double high)
{
    // A flat range is widened by 1 to get a usable step. For -12 to 87 the step is niceStep(19.8)
    // = 20 and the axis runs from -20 to 100.
    const double hi = high == low ? low + 1 : high;
    const double step = niceStep((hi - low) / 5);
    return {step * std::floor(low / step), step * std::ceil(hi / step), step};
}

QString formatChartNumber(double v)
{
    char buffer[64];
    if (std::isfinite(v) && std::abs(v) < 1e15) {
        const double r = std::round(v);
        // Only small fractions keep decimals: 12.5 stays "12.5", while 1234.5 becomes "1235". The
        // bound above keeps the cast within range.
        if (std::abs(v) < 1000 && v != r) {
            std::snprintf(buffer, sizeof buffer, "%g", v);
            return QString::fromLatin1(buffer);
        }
        return QString::number(qint64(r));
    }
    std::snprintf(buffer, sizeof buffer, "%.3g", v);
    return QString::fromLatin1(buffer);
}

QStringList chartTickLabels(double first, double limit, double step, bool percent)
{
    QStringList out;
    if (!(step > 0))
        return out;
    for (int k = 0; k < 10000; ++k) {
        // Multiplied afresh each time, so rounding errors do not add up along the axis.
        const double value = first + k * step;
        if (value > limit)
            break;
        out.append(percent ? formatChartNumber(std::round(value * 100)) + QLatin1Char('%') : formatChartNumber(value));
    }
    return out;
}

} // namespace corbelia
