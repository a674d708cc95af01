#pragma once

#include "office/slides/Deck.h"

#include <QRectF>

#include <map>
#include <memory>
#include <optional>
#include <vector>

class QPainter;
class QPaintDevice;

namespace corbelia {

// One slide ready to draw: its deck, the theme reached through its layout
// and master, and the palette of that theme under the slide's colour map.
// The chart operations read these and change nothing.
class DeckSlide {
public:
    // One series of a chart, from the values cached in the chart part.
    struct ChartSeries {
        QString name;
        QStringList categories;
        std::vector<std::optional<double>> values;
        std::vector<std::optional<double>> xs;
        DeckColor color;
        std::map<qint64, DeckColor> points;
        bool line = true;
        bool marker = true;
        bool trend = false;
    };
    struct ChartLegendEntry {
        QString label;
        DeckColor swatch;
    };
    static constexpr qint64 maxChartPoints = 50000;

    // The slide at a part path of the deck, with the theme and the colour
    // map of its layout and master (the defaults where a link is missing).
    static DeckSlide make(std::shared_ptr<const Deck> deck, const QString& slidePath);
    DeckSlide(std::shared_ptr<const Deck> deck, DeckTheme theme, DeckPalette palette)
        : m_deck(std::move(deck)), m_theme(std::move(theme)), m_palette(std::move(palette)) {}

    const Deck& deck() const { return *m_deck; }
    const DeckTheme& theme() const { return m_theme; }
    const DeckPalette& palette() const { return m_palette; }

    // Chart reading.
    std::vector<ChartSeries> chartSeries(const DeckNode& chartType, int offset) const;
    ChartSeries readChartSeries(int position, const DeckNode& ser, int offset, const DeckNode& chartType) const;
    DeckColor accentColor(qint64 index) const;
    // The chart part's root behind a frame's graphic data, or null.
    std::shared_ptr<const DeckNode> chartPart(const DeckNode& graphicData, const QString& part) const;
    static QString chartTitle(const DeckNode& chart, size_t seriesCount, const QString& onlyName);

    // Chart drawing, in slide points with y down, inside the frame.
    void drawChart(const DeckNode& graphicData, const QString& part, QPainter& painter, const QRectF& frame) const;
    void drawPie(const ChartSeries& series, QPainter& painter, double hole, const QRectF& plot) const;
    void drawAxisChart(const std::vector<const DeckNode*>& chartTypes, const std::vector<ChartSeries>& series,
                       QPainter& painter, double fontSize, const DeckColor& textColor, const QRectF& plot) const;
    // In the painter's units on `device` (slide points).
    std::vector<double> labelWidths(const QStringList& texts, double size, const QPaintDevice* device) const;

private:
    std::optional<DeckColor> fillColor(const DeckNode* fill) const;
    QRectF drawLegend(const DeckNode& chart, bool pie, const std::vector<ChartSeries>& series, QPainter& painter,
                      double base, const DeckColor& textColor, QRectF plot) const;

    std::shared_ptr<const Deck> m_deck;
    DeckTheme m_theme;
    DeckPalette m_palette;
};

using ChartPointCache = std::map<qint64, QString>;
ChartPointCache readPointCache(const DeckNode* element);
double percentTotal(const std::vector<DeckSlide::ChartSeries>& series, size_t index);

} // namespace corbelia
