/*
 * Draws charts that have a value axis into the rectangle left over after title and legend. A first
 * pass over the chart types finds the value range, which becomes a scale and its tick labels;
 * label widths then fix the inner plot area Q that data and labels are placed against. Painting
 * runs back to front: grid and labels, then the data of each chart type in document order, then
 * the zero line. The series passed in are one flat list, so each type's own are read again through
 * chartSeries where grouping matters.
 */
#include "office/slides/DeckSlide.h"

#include "office/slides/ChartScale.h"
#include "office/slides/ChartText.h"
#include "office/slides/DeckFonts.h"

#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace corbelia {

namespace {

// A missing element or value counts as "clustered", which shares the plain, unstacked path with
// other groupings not tested for.
QString grouping(const DeckNode& chartType)
{
    const DeckNode* g = chartType.child(QStringLiteral("c:grouping"));
    return g ? g->attr(QStringLiteral("val")).value_or(QStringLiteral("clustered")) : QStringLiteral("clustered");
}

const QColor gridGrey = QColor::fromRgbF(0.85f, 0.85f, 0.85f);
const QColor zeroGrey = QColor::fromRgbF(0.75f, 0.75f, 0.75f);

} // namespace

// P is the area to fill, B the base text size and C the text colour.
void DeckSlide::drawAxisChart(const std::vector<const DeckNode*>& chartTypes, const std::vector<ChartSeries>& series,
                              QPainter& painter, double B, const DeckColor& C, const QRectF& P) const
{
    if (chartTypes.empty())
        return;
    const double a = 0.9 * B;
    const DeckNode* barDir = chartTypes.front()->child(QStringLiteral("c:barDir"));
    const bool horizontal = barDir && barDir->attr(QStringLiteral("val")) == QStringLiteral("bar");
    // The longest series sets the number of category slots; shorter ones are guarded by index
    // checks where their values are read.
    size_t N = 0;
    for (const auto& s : series)
        N = std::max(N, s.values.size());

    // The value range always holds 0.
    double mn = 0, mx = 0;
    bool percent = false;
    if (N > 0) {
        for (const DeckNode* type : chartTypes) {
            const QString g = grouping(*type);
            const auto group = chartSeries(*type, 0);
            if (g == QLatin1String("percentStacked")) {
                // Shares are fractions of a whole, so the axis must reach 1 whatever the raw
                // values are.
                mx = std::max(mx, 1.0);
                percent = true;
            } else if (g == QLatin1String("stacked")) {
                for (size_t i = 0; i < N; ++i) {
                    // Positive and negative values pile up on opposite sides of zero: 3, -2 and 4
                    // need a range from -2 to 7, not just up to their sum of 5.
                    double up = 0, down = 0;
                    for (const auto& s : group)
                        if (i < s.values.size() && s.values[i])
                            (*s.values[i] > 0 ? up : down) += *s.values[i];
                    mx = std::max(mx, up);
                    mn = std::min(mn, down);
                }
            } else {
                for (const auto& s : group)
                    for (const auto& v : s.values)
                        if (v) {
                            mx = std::max(mx, *v);
                            mn = std::min(mn, *v);
                        }
            }
        }
    }
    const ValueScale scale = valueScale(mn, mx);
    const double step = scale.step, axisMax = scale.max, axisMin = scale.min;
    const double span = axisMax - axisMin;
    // Runs from 0 at the axis bottom to 1 at its top: on an axis from -2 to 8 the value 3 gives
    // 0.5. The span is the divisor, so the scale's top must lie above its bottom.
    auto frac = [&](double v) { return (v - axisMin) / span; };
    const QStringList ticks = chartTickLabels(axisMin, axisMax + step / 2, step, percent);

    // A numeric x axis for scatter charts whose series carry x values.
    std::optional<std::pair<double, double>> xRange;
    double xStep = 1;
    if (chartTypes.front()->name == QLatin1String("c:scatterChart")) {
        std::optional<double> lo, top;
        for (const auto& s : series)
            for (const auto& x : s.xs)
                if (x) {
                    lo = std::min(lo.value_or(*x), *x);
                    top = std::max(top.value_or(*x), *x);
                }
        // With no x values, or a single distinct one, xRange stays empty and scatter points fall
        // back to evenly spaced slots.
        if (lo && top && *top > *lo) {
            // The axis starts at 0 unless some x is negative, and both ends are rounded outward to
            // whole steps: x from 2 to 9 with a step of 2 gives 0 to 10.
            const double from = std::min(*lo, 0.0);
            xStep = niceStep((*top - from) / 5);
            xRange = std::make_pair(xStep * std::floor(from / xStep), xStep * std::ceil(*top / xStep));
        }
    }
    const QStringList categories = series.empty() ? QStringList() : series.front().categories;

    const QFont font = DeckFonts::font(m_theme.minorFont, a, false, false);
    auto text = [&](const QString& t) { return ChartText(t, font, C, painter.device()); };
    // Horizontal bars swap the labels: categories stand at the left and the value ticks run along
    // the bottom.
    const QStringList& leftLabels = horizontal ? categories : ticks;
    double leftWidth = 0;
    for (const double w : labelWidths(leftLabels, a, painter.device()))
        leftWidth = std::max(leftWidth, w);
    leftWidth = leftLabels.isEmpty() ? 0 : leftWidth + 0.8 * a;
    // A tick label rises 0.6 a above its line, so the highest one starts at P.top(). The other 1.8
    // a of the height hold the row of labels below the plot.
    const QRectF Q(P.left() + leftWidth, P.top() + 0.6 * a, P.width() - leftWidth - 0.5 * a, P.height() - 2.4 * a);
    // Leaves before save(), so there is no painter state to restore here.
    if (Q.width() <= 4 || Q.height() <= 4)
        return;

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QPen grid(gridGrey, 0.75);
    for (qsizetype k = 0; k < ticks.size(); ++k) {
        const double f = k * step / span;
        const ChartText t = text(ticks[k]);
        painter.setPen(grid);
        if (!horizontal) {
            const double y = Q.bottom() - f * Q.height();
            painter.drawLine(QPointF(Q.left(), y), QPointF(Q.right(), y));
            t.drawTop(painter, Q.left() - 0.4 * a - t.width(), y - 0.6 * a);
        } else {
            const double x = Q.left() + f * Q.width();
            painter.drawLine(QPointF(x, Q.top()), QPointF(x, Q.bottom()));
            t.drawTop(painter, x - t.width() / 2, Q.bottom() + 0.35 * a);
        }
    }
    if (xRange) {
        const auto [x0, x1] = *xRange;
        // The half step of slack keeps the last line at x1 when rounding puts it slightly over;
        // the next line is a whole step off and cannot slip in.
        for (int k = 0; k < 10000 && x0 + k * xStep <= x1 + xStep / 2; ++k) {
            const double value = x0 + k * xStep;
            const double x = Q.left() + (value - x0) / (x1 - x0) * Q.width();
            painter.setPen(grid);
            painter.drawLine(QPointF(x, Q.top()), QPointF(x, Q.bottom()));
            const ChartText t = text(formatChartNumber(value));
            t.drawTop(painter, x - t.width() / 2, Q.bottom() + 0.35 * a);
        }
    }

    const double slot = (horizontal ? Q.height() : Q.width()) / double(N);
    if (N > 0) {
        double widest = 0;
        for (const double w : labelWidths(categories, a, painter.device()))
            widest = std::max(widest, w);
        const double room = horizontal ? 1.4 * a : a + widest;
        // Labels are thinned out when they would collide. With a = 10 and a widest label of 50 the
        // room is 60, so slots of 25 give an interval of 3, and labels 0, 3, 6 and so on are
        // drawn.
        const qint64 interval = std::max<qint64>(1, qint64(std::ceil(room / std::max(slot, 1.0))));
        // A numeric x axis already has its own labels along the bottom, so the categories are left
        // out.
        const qint64 count = xRange ? 0 : std::min<qint64>(qint64(N), categories.size());
        for (qint64 i = 0; i < count; i += interval) {
            const ChartText t = text(categories[i]);
            if (!horizontal)
                t.drawTop(painter, Q.left() + slot * (i + 0.5) - t.width() / 2, Q.bottom() + 0.35 * a);
            else
                t.drawTop(painter, Q.left() - 0.4 * a - t.width(), Q.bottom() - slot * (i + 0.5) - 0.6 * a);
        }
    }

    // Zero clipped to the axis: 0 when the axis spans it, 2 on an axis from 2 to 10, and -2 on one
    // from -10 to -2. Areas are closed along this value.
    const double base = axisMax <= 0 ? axisMax : std::max(0.0, axisMin);
    const double basePos = horizontal ? Q.left() + frac(base) * Q.width() : Q.bottom() - frac(base) * Q.height();
    auto valuePos = [&](double v) { return horizontal ? Q.left() + frac(v) * Q.width() : Q.bottom() - frac(v) * Q.height(); };

    for (const DeckNode* type : chartTypes) {
        const QString& name = type->name;
        const auto group = chartSeries(*type, 0);
        if (N == 0)
            break;
        if (name == QLatin1String("c:barChart") || name == QLatin1String("c:bar3DChart")) {
            const DeckNode* gapNode = type->child(QStringLiteral("c:gapWidth"));
            // The gap between categories is given in percent of one bar's width, 150 when not
            // stated.
            double gap = 1.5;
            if (gapNode)
                if (const auto v = gapNode->number(QStringLiteral("val")))
                    gap = *v / 100;
            const QString g = grouping(*type);
            const bool percentGroup = g == QLatin1String("percentStacked");
            const bool stacked = percentGroup || g == QLatin1String("stacked");
            const double k = stacked ? 1 : std::max<double>(1, double(group.size()));
            // A slot holds k bars plus the gap, half of it on each side. A slot of 70 with two
            // unstacked series and a gap of 1.5 gives bars 20 wide, starting at 15 and 35 and
            // leaving 15 free at the end.
            const double w = slot / (gap + k);
            const double lead = gap * w / 2;
            for (size_t i = 0; i < N; ++i) {
                const double total = percentGroup ? percentTotal(group, i) : 0;
                double up = 0, down = 0;
                for (size_t j = 0; j < group.size(); ++j) {
                    const ChartSeries& s = group[j];
                    if (i >= s.values.size() || !s.values[i])
                        continue;
                    double v = *s.values[i];
                    // Negative values keep their sign, and a category whose total is zero gets
                    // bars of no length.
                    if (percentGroup)
                        v = total > 0 ? v / total : 0;
                    double from = 0, to = v;
                    double slotIndex = double(j);
                    if (stacked) {
                        // A reference, so that storing the new end moves the pile for the next
                        // series. Values 3, -2 and 4 cover 0 to 3, 0 to -2 and 3 to 7.
                        double& sum = v >= 0 ? up : down;
                        from = sum;
                        to = sum + v;
                        sum = to;
                        slotIndex = 0;
                    }
                    QRectF bar;
                    if (!horizontal) {
                        const double x = Q.left() + slot * double(i) + lead + w * slotIndex;
                        bar = QRectF(QPointF(x, valuePos(from)), QPointF(x + w, valuePos(to))).normalized();
                    } else {
                        // The series index is reversed because y grows downward: the first series
                        // ends up lowest in its slot, in line with categories counting from the
                        // bottom.
                        const double y = Q.bottom() - slot * double(i + 1) + lead + w * (k - 1 - slotIndex);
                        bar = QRectF(QPointF(valuePos(from), y), QPointF(valuePos(to), y + w)).normalized();
                    }
                    const auto point = s.points.find(qint64(i));
                    painter.fillRect(bar, (point != s.points.end() ? point->second : s.color).toQColor());
                }
            }
        } else if (name.startsWith(QLatin1String("c:line")) || name.startsWith(QLatin1String("c:area"))
                   || name == QLatin1String("c:scatterChart")) {
            const bool area = name.startsWith(QLatin1String("c:area"));
            const bool scatter = name == QLatin1String("c:scatterChart");
            const bool numeric = scatter && xRange;
            const DeckNode* style = type->child(QStringLiteral("c:scatterStyle"));
            // Matching "ine" finds the word with a small or a capital L, as in "lineMarker". A
            // scatter chart with no style gets no connecting line.
            const bool scatterLines = style && style->attr(QStringLiteral("val")).value_or(QString()).contains(QLatin1String("ine"));
            for (const ChartSeries& s : group) {
                std::vector<QPointF> pts;
                std::vector<std::pair<double, double>> pairs;
                for (size_t p = 0; p < N && p < s.values.size(); ++p) {
                    // A missing value adds no point, so a line or an area runs straight across
                    // from one neighbour to the other.
                    if (!s.values[p])
                        continue;
                    const double v = *s.values[p];
                    double x;
                    if (numeric) {
                        if (p >= s.xs.size() || !s.xs[p])
                            continue;
                        x = Q.left() + (*s.xs[p] - xRange->first) / (xRange->second - xRange->first) * Q.width();
                        pairs.emplace_back(*s.xs[p], v);
                    } else {
                        x = Q.left() + slot * (double(p) + 0.5);
                    }
                    pts.emplace_back(x, Q.bottom() - frac(v) * Q.height());
                }
                // Fits y = c + m * x by least squares, in data units. The points (1, 2) and (3, 6)
                // give sums 4, 8, 10 and 20, so d = 4, m = 2 and c = 0.
                if (numeric && s.trend && pairs.size() >= 2) {
                    double sx = 0, sy = 0, sxx = 0, sxy = 0;
                    double lo = pairs.front().first, top = lo;
                    for (const auto& [x, y] : pairs) {
                        sx += x;
                        sy += y;
                        sxx += x * x;
                        sxy += x * y;
                        lo = std::min(lo, x);
                        top = std::max(top, x);
                    }
                    const double n = double(pairs.size());
                    const double d = n * sxx - sx * sx;
                    // Zero when the x values are all equal; there is then no slope to compute and
                    // no trend line.
                    if (d != 0) {
                        const double m = (n * sxy - sx * sy) / d, c = (sy - sx * m) / n;
                        auto map = [&](double x) {
                            return QPointF(Q.left() + (x - xRange->first) / (xRange->second - xRange->first) * Q.width(),
                                           Q.bottom() - frac(c + m * x) * Q.height());
                        };
                        painter.save();
                        QPen pen(s.color.toQColor(), 1.5);
                        pen.setCapStyle(Qt::RoundCap);
                        pen.setDashPattern({1.5 / 1.5, 2.5 / 1.5}); // Qt's dashes count in pen widths
                        painter.setPen(pen);
                        painter.drawLine(map(lo), map(top));
                        painter.restore();
                    }
                }
                // Also keeps front() and back() below from being called on an empty list.
                if (pts.empty())
                    continue;
                if (!area) {
                    QPen pen(s.color.toQColor(), 2.25);
                    pen.setJoinStyle(Qt::RoundJoin);
                    pen.setCapStyle(Qt::RoundCap);
                    if (s.line && (!scatter || scatterLines) && pts.size() >= 2) {
                        QPainterPath path;
                        path.moveTo(pts.front());
                        for (size_t i = 1; i < pts.size(); ++i)
                            path.lineTo(pts[i]);
                        painter.strokePath(path, pen);
                    }
                    if (s.marker && pts.size() < 200) {
                        painter.setPen(Qt::NoPen);
                        painter.setBrush(s.color.toQColor());
                        for (const QPointF& q : pts)
                            painter.drawEllipse(q, 2.5, 2.5);
                        painter.setBrush(Qt::NoBrush);
                    }
                } else {
                    QPainterPath path;
                    path.moveTo(pts.front().x(), basePos);
                    for (const QPointF& q : pts)
                        path.lineTo(q);
                    path.lineTo(pts.back().x(), basePos);
                    path.closeSubpath();
                    painter.fillPath(path, s.color.toQColor());
                }
            }
        }
    }

    // Drawn last, or bars and areas would cover it.
    painter.setPen(QPen(zeroGrey, 0.75));
    if (!horizontal)
        painter.drawLine(QPointF(Q.left(), basePos), QPointF(Q.right(), basePos));
    else
        painter.drawLine(QPointF(basePos, Q.top()), QPointF(basePos, Q.bottom()));
    painter.restore();
}

} // namespace corbelia
