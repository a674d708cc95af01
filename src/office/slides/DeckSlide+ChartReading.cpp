/*
 * Turns the XML of a chart part into the series, colours and title that the drawing and legend
 * code use. chartPart finds the part through the relations of the part that refers to it,
 * chartSeries then reads one ChartSeries for each c:ser, and readPointCache supplies its points
 * keyed by index. Points may be sparse, so a series is expanded to equally long lists of
 * categories, values and x values, where an absent number stays an empty optional.
 */
#include "office/slides/DeckSlide.h"

#include <algorithm>
#include <cmath>

namespace corbelia {

namespace {

// Qt also reads "nan" and "inf" as numbers; they are refused here because one of them would spoil
// the axis range and the totals.
std::optional<double> chartNumber(const QString& text)
{
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

} // namespace

ChartPointCache readPointCache(const DeckNode* element)
{
    ChartPointCache cache;
    if (!element)
        return cache;
    for (const DeckNode* pt : element->descendants(QStringLiteral("c:pt"))) {
        // A point with no index takes the number of points held so far as its key. A repeated key
        // keeps the later text.
        const qint64 key = pt->integer(QStringLiteral("idx")).value_or(qint64(cache.size()));
        const DeckNode* v = pt->child(QStringLiteral("c:v"));
        cache[key] = v ? v->text : QString();
    }
    return cache;
}

// Sums magnitudes, so that 3 and -1 give 4 and the shares come to 0.75 and -0.25.
double percentTotal(const std::vector<DeckSlide::ChartSeries>& series, size_t index)
{
    double total = 0;
    for (const auto& s : series)
        if (index < s.values.size() && s.values[index])
            total += std::abs(*s.values[index]);
    return total;
}

std::optional<DeckColor> DeckSlide::fillColor(const DeckNode* fill) const
{
    return m_palette.firstColor(fill);
}

DeckColor DeckSlide::accentColor(qint64 index) const
{
    // Wraps round the six accents, also for negative indexes, whose remainder C++ leaves negative:
    // 7 gives accent2 and -1 gives accent6.
    const qint64 slot = ((index % 6) + 6) % 6 + 1;
    return m_theme.colors.value(QStringLiteral("accent") + QString::number(slot), DeckColor{0.27, 0.45, 0.77, 1});
}

std::vector<DeckSlide::ChartSeries> DeckSlide::chartSeries(const DeckNode& chartType, int offset) const
{
    std::vector<ChartSeries> out;
    int position = 0;
    for (const DeckNode* ser : chartType.childrenNamed(QStringLiteral("c:ser")))
        out.push_back(readChartSeries(position++, *ser, offset, chartType));
    return out;
}

DeckSlide::ChartSeries DeckSlide::readChartSeries(int position, const DeckNode& ser, int offset,
                                                  const DeckNode& chartType) const
{
    ChartSeries s;
    const DeckNode* idx = ser.child(QStringLiteral("c:idx"));
    qint64 index = offset + position;
    if (idx)
        if (const auto v = idx->integer(QStringLiteral("val")))
            index = *v;

    const DeckNode* val = ser.child(QStringLiteral("c:val"));
    const ChartPointCache values = readPointCache(val ? val : ser.child(QStringLiteral("c:yVal")));
    const DeckNode* cat = ser.child(QStringLiteral("c:cat"));
    const ChartPointCache categories = readPointCache(cat ? cat : ser.child(QStringLiteral("c:xVal")));

    qint64 declared = 0;
    for (const DeckNode* c : ser.descendants(QStringLiteral("c:ptCount")))
        declared = std::max(declared, c->integer(QStringLiteral("val")).value_or(0));
    // Values at keys 0 and 4 alone make a count of 5. The key is capped before 1 is added, so a
    // huge index cannot overflow.
    const qint64 fromKeys = values.empty() ? 0 : std::min(values.rbegin()->first, maxChartPoints) + 1;
    const qint64 count = std::clamp<qint64>(std::max(declared, fromKeys), 0, maxChartPoints);

    const DeckNode* tx = ser.child(QStringLiteral("c:tx"));
    const auto names = tx ? tx->descendants(QStringLiteral("c:v")) : std::vector<const DeckNode*>{};
    s.name = names.empty() ? QStringLiteral("Series ") + QString::number(position + 1) : names.front()->text;

    // An absent category is named by its number, counted from 1. Categories are tried as numbers
    // too, which gives scatter charts their x values.
    for (qint64 i = 0; i < count; ++i) {
        const auto c = categories.find(i);
        s.categories.append(c != categories.end() ? c->second : QString::number(i + 1));
        const auto v = values.find(i);
        s.values.push_back(v != values.end() ? chartNumber(v->second) : std::nullopt);
        s.xs.push_back(c != categories.end() ? chartNumber(c->second) : std::nullopt);
    }

    const DeckNode* spPr = ser.child(QStringLiteral("c:spPr"));
    const bool lineLike = chartType.name.startsWith(QLatin1String("c:line")) || chartType.name == QLatin1String("c:scatterChart");
    std::optional<DeckColor> color;
    if (spPr) {
        // Line and scatter series take the colour of their stroke first; the shape fill, the
        // marker fill and the accent follow in turn.
        color = fillColor(spPr->find(lineLike ? QStringLiteral("a:ln/a:solidFill") : QStringLiteral("a:solidFill")));
        if (!color)
            color = fillColor(spPr->child(QStringLiteral("a:solidFill")));
    }
    if (!color)
        color = fillColor(ser.find(QStringLiteral("c:marker/c:spPr/a:solidFill")));
    s.color = color.value_or(accentColor(index));

    for (const DeckNode* dPt : ser.childrenNamed(QStringLiteral("c:dPt"))) {
        const DeckNode* pointIdx = dPt->child(QStringLiteral("c:idx"));
        if (!pointIdx)
            continue;
        const auto at = pointIdx->integer(QStringLiteral("val"));
        if (!at)
            continue;
        if (const auto c = fillColor(dPt->find(QStringLiteral("c:spPr/a:solidFill"))))
            s.points[*at] = *c;
    }

    s.line = !(spPr && spPr->find(QStringLiteral("a:ln/a:noFill")));
    const DeckNode* symbol = ser.find(QStringLiteral("c:marker/c:symbol"));
    // A symbol of "none" on the series wins over the chart type's setting, where only an explicit
    // "0" turns markers off.
    if (symbol && symbol->attr(QStringLiteral("val")) == QStringLiteral("none")) {
        s.marker = false;
    } else {
        const DeckNode* marker = chartType.child(QStringLiteral("c:marker"));
        s.marker = !marker || marker->attr(QStringLiteral("val")).value_or(QString()) != QStringLiteral("0");
    }
    const DeckNode* trendType = ser.find(QStringLiteral("c:trendline/c:trendlineType"));
    s.trend = trendType && trendType->attr(QStringLiteral("val")) == QStringLiteral("linear");
    return s;
}

// Returns null when the id, its relation, the part or its plot area is missing; drawChart relies
// on this for its unchecked child lookups.
std::shared_ptr<const DeckNode> DeckSlide::chartPart(const DeckNode& graphicData, const QString& part) const
{
    const DeckNode* chart = graphicData.child(QStringLiteral("c:chart"));
    const auto rid = chart ? chart->attr(QStringLiteral("r:id")) : std::nullopt;
    if (!rid)
        return nullptr;
    const Deck::Relations relations = m_deck->relations(part);
    const auto found = relations.constFind(*rid);
    if (found == relations.constEnd())
        return nullptr;
    auto root = m_deck->part(found->target);
    if (!root || !root->find(QStringLiteral("c:chart/c:plotArea")))
        return nullptr;
    return root;
}

QString DeckSlide::chartTitle(const DeckNode& chart, size_t seriesCount, const QString& onlyName)
{
    const DeckNode* title = chart.child(QStringLiteral("c:title"));
    QString text;
    if (title)
        for (const DeckNode* t : title->descendants(QStringLiteral("a:t")))
            text += t->text;
    if (!text.isEmpty())
        return text;
    const DeckNode* deleted = chart.child(QStringLiteral("c:autoTitleDeleted"));
    // A missing element counts as deleted, and so does one without a value. A single series then
    // lends its name only if a title element is present but holds no text.
    const bool autoDeleted = !deleted || deleted->attr(QStringLiteral("val")).value_or(QStringLiteral("1")) != QStringLiteral("0");
    if (seriesCount == 1 && (title || !autoDeleted))
        return onlyName;
    return {};
}

} // namespace corbelia
