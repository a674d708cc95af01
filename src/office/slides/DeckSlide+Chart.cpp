/*
 * Draws a chart frame from its chart part: background, title, legend and then the data. The
 * rectangle plot carries the layout: the title cuts a strip off its top, the legend one off its
 * right or bottom, and what is left goes to drawPie or drawAxisChart, so the order of these steps
 * matters. The first chart type in the plot area decides between the two. Text is measured with
 * the same font and device it is drawn with, so the space set aside fits.
 */
#include "office/slides/DeckSlide.h"

#include "office/slides/ChartText.h"
#include "office/slides/DeckFonts.h"

#include <QPainterPath>

#include <cmath>

namespace corbelia {

namespace {

bool isPie(const QString& name)
{
    return name == QLatin1String("c:pieChart") || name == QLatin1String("c:pie3DChart")
        || name == QLatin1String("c:doughnutChart") || name == QLatin1String("c:ofPieChart");
}

} // namespace

// Measures in the font that drawAxisChart draws its labels in; size must be the one used there, or
// the margins will not fit the text.
std::vector<double> DeckSlide::labelWidths(const QStringList& texts, double size, const QPaintDevice* device) const
{
    const QFont font = DeckFonts::font(m_theme.minorFont, size, false, false);
    std::vector<double> out;
    for (const QString& t : texts)
        out.push_back(ChartText(t, font, {}, device).width());
    return out;
}

void DeckSlide::drawChart(const DeckNode& graphicData, const QString& part, QPainter& painter, const QRectF& frame) const
{
    const auto root = chartPart(graphicData, part);
    if (!root)
        return;
    // chartPart hands out a root only when c:chart/c:plotArea is found in it, so neither child is
    // null. The raw node pointers gathered below point into this tree and need root kept alive.
    const DeckNode& chart = *root->child(QStringLiteral("c:chart"));
    const DeckNode& plotArea = *chart.child(QStringLiteral("c:plotArea"));
    painter.save();
    if (const auto background = fillColor(root->find(QStringLiteral("c:spPr/a:solidFill"))))
        painter.fillRect(frame, background->toQColor());
    painter.setClipRect(frame, Qt::IntersectClip);

    const DeckNode* defRPr = root->find(QStringLiteral("c:txPr/a:p/a:pPr/a:defRPr"));
    const auto sz = defRPr ? defRPr->number(QStringLiteral("sz")) : std::nullopt;
    // Sizes are stored in hundredths of a point, so 1200 means 12.
    const double base = sz ? *sz / 100 : 12;
    DeckColor textColor{0.35, 0.35, 0.35, 1};
    if (defRPr)
        if (const auto c = fillColor(defRPr->child(QStringLiteral("a:solidFill"))))
            textColor = *c;

    QRectF plot = frame.adjusted(0.03 * frame.width(), 0.04 * frame.height(), -0.03 * frame.width(),
                                 -0.04 * frame.height());
    std::vector<const DeckNode*> chartTypes;
    std::vector<ChartSeries> series;
    for (const auto& child : plotArea.children) {
        if (!child->name.endsWith(QLatin1String("Chart")))
            continue;
        chartTypes.push_back(child.get());
        for (ChartSeries& s : chartSeries(*child, 0))
            series.push_back(std::move(s));
    }

    const QString title = chartTitle(chart, series.size(), series.empty() ? QString() : series.front().name);
    if (!title.isEmpty()) {
        const DeckNode* titleProps = chart.find(QStringLiteral("c:title/c:tx/c:rich/a:p/a:pPr/a:defRPr"));
        std::optional<double> size = titleProps ? titleProps->number(QStringLiteral("sz")) : std::nullopt;
        if (!size) {
            const auto runs = chart.descendants(QStringLiteral("a:rPr"));
            if (!runs.empty())
                size = runs.front()->number(QStringLiteral("sz"));
        }
        // Without a stated size the title is 1.55 times the base, and 1.6 times is the ceiling:
        // with a base of 12, nothing stated gives 18.6 and a stated 2400 is cut from 24 to 19.2.
        const double t = std::min(size.value_or(155 * base) / 100, 1.6 * base);
        const ChartText line(title, DeckFonts::font(m_theme.minorFont, t, false, false), textColor, painter.device());
        line.drawTop(painter, plot.center().x() - line.width() / 2, plot.top());
        plot.setTop(plot.top() + 1.5 * (line.ascent() + line.descent()));
    }

    const bool pie = !chartTypes.empty() && isPie(chartTypes.front()->name);
    if (chart.child(QStringLiteral("c:legend")))
        plot = drawLegend(chart, pie, series, painter, base, textColor, plot);

    if (pie && !series.empty()) {
        double hole = 0;
        if (chartTypes.front()->name == QLatin1String("c:doughnutChart")) {
            const DeckNode* holeSize = chartTypes.front()->child(QStringLiteral("c:holeSize"));
            double percentOfRadius = 50;
            if (holeSize)
                if (const auto v = holeSize->number(QStringLiteral("val")))
                    percentOfRadius = *v;
            hole = percentOfRadius / 100;
        }
        drawPie(series.front(), painter, hole, plot);
    } else {
        drawAxisChart(chartTypes, series, painter, base, textColor, plot);
    }
    painter.restore();
}

// Returns the plot with the legend's strip taken off. A pie lists the categories of its first
// series, other charts list their series.
QRectF DeckSlide::drawLegend(const DeckNode& chart, bool pie, const std::vector<ChartSeries>& series,
                             QPainter& painter, double base, const DeckColor& textColor, QRectF plot) const
{
    std::vector<ChartLegendEntry> entries;
    if (pie) {
        if (!series.empty()) {
            const ChartSeries& first = series.front();
            for (qsizetype i = 0; i < first.categories.size(); ++i) {
                // The same colour choice as in drawPie, so a swatch matches its slice.
                const auto point = first.points.find(i);
                entries.push_back({first.categories[i], point != first.points.end() ? point->second : accentColor(i)});
            }
        }
    } else {
        for (const ChartSeries& s : series)
            entries.push_back({s.name, s.color});
    }
    const double L = 0.9 * base, s = 0.7 * L;
    const QFont font = DeckFonts::font(m_theme.minorFont, L, false, false);
    const DeckNode* pos = chart.find(QStringLiteral("c:legend/c:legendPos"));
    // A position other than "r", or none at all, puts the legend in a row at the bottom.
    const bool right = pos && pos->attr(QStringLiteral("val")) == QStringLiteral("r");
    painter.save();
    painter.setPen(Qt::NoPen);
    if (right) {
        double widest = 0;
        for (const auto& e : entries)
            widest = std::max(widest, ChartText(e.label, font, textColor, painter.device()).width());
        const double W = widest + 2.2 * s;
        // Rows are 1.5 L apart and centred as a block: four entries with L = 10 take 60 and start
        // 30 above the middle.
        double y = plot.center().y() - double(entries.size()) * 1.5 * L / 2;
        for (const auto& e : entries) {
            painter.fillRect(QRectF(plot.right() - W, y + (1.2 * L - s) / 2, s, s), e.swatch.toQColor());
            ChartText(e.label, font, textColor, painter.device()).drawTop(painter, plot.right() - W + 1.6 * s, y);
            y += 1.5 * L;
        }
        plot.setRight(plot.right() - (W + L));
    } else {
        double total = 0;
        // Must add up the same advance that x makes in the drawing loop, or the row is off centre.
        for (const auto& e : entries)
            total += 1.2 * L + 1.6 * s + ChartText(e.label, font, textColor, painter.device()).width();
        double x = plot.center().x() - total / 2;
        const double y = plot.bottom() - 1.3 * L;
        for (const auto& e : entries) {
            const ChartText label(e.label, font, textColor, painter.device());
            painter.fillRect(QRectF(x, y + (1.2 * L - s) / 2, s, s), e.swatch.toQColor());
            label.drawTop(painter, x + 1.6 * s, y);
            x += 1.2 * L + 1.6 * s + label.width();
        }
        // The row starts 1.3 L above the bottom edge, so this leaves 0.9 L of air between it and
        // the plot.
        plot.setBottom(plot.bottom() - 2.2 * L);
    }
    painter.restore();
    return plot;
}

void DeckSlide::drawPie(const ChartSeries& series, QPainter& painter, double hole, const QRectF& plot) const
{
    std::vector<double> slices;
    double total = 0;
    for (const auto& v : series.values) {
        // Missing, zero and negative values become empty slices instead of being dropped, so i
        // still matches the point and accent indexes.
        slices.push_back(v && *v > 0 ? *v : 0);
        total += slices.back();
    }
    const double r = 0.92 * std::min(plot.width(), plot.height()) / 2;
    // The negated comparisons also turn away NaN.
    if (slices.empty() || !(total > 0) || !(r > 0))
        return;
    const QPointF c = plot.center();
    const double inner = hole * r;
    double angle = -M_PI / 2;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    for (size_t i = 0; i < slices.size(); ++i) {
        if (!(slices[i] > 0))
            continue;
        // Values 1 and 3 give the first slice a quarter turn: from twelve o'clock, where angle
        // starts, to three o'clock, passed to Qt as start 90 and sweep -90.
        const double sweep = 2 * M_PI * slices[i] / total;
        // Qt's arcs run counter-clockwise in degrees; ours clockwise in radians on the y-down slide.
        const double startDeg = -angle * 180 / M_PI, sweepDeg = -sweep * 180 / M_PI;
        QPainterPath path;
        path.moveTo(c + QPointF(r * std::cos(angle), r * std::sin(angle)));
        path.arcTo(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), startDeg, sweepDeg);
        // The inner arc runs backward from the slice's end, and arcTo joins it to the outer arc
        // with a straight edge; closing the path adds the other edge.
        if (hole > 0) {
            path.arcTo(QRectF(c.x() - inner, c.y() - inner, 2 * inner, 2 * inner), startDeg + sweepDeg, -sweepDeg);
        } else {
            path.lineTo(c);
        }
        path.closeSubpath();
        const auto point = series.points.find(qint64(i));
        painter.fillPath(path, (point != series.points.end() ? point->second : accentColor(qint64(i))).toQColor());
        painter.strokePath(path, QPen(Qt::white, 1));
        angle += sweep;
    }
    painter.restore();
}

} // namespace corbelia
