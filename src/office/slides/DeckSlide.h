#pragma once

#include "office/slides/Deck.h"
#include "office/slides/DeckPaint.h"
#include "office/slides/DeckTextStyle.h"

#include <QRectF>

#include <map>
#include <memory>
#include <optional>
#include <vector>

class QPainter;
class QPaintDevice;
class QPainterPath;

namespace corbelia {

// One slide ready to draw: its deck, its number, the pixel scale of the
// picture, its part with the layout and master behind it, the theme reached
// through them and the palette of that theme under the slide's colour map.
// Drawing reads these and changes nothing, so one slide may be drawn while
// another of the same deck is drawn on another thread.
class DeckSlide {
public:
    using Fill = DeckFill;
    using FillChoice = DeckFillChoice;
    using Line = DeckLine;
    using Shadow = DeckShadow;

    // How the EMU coordinates of the shape tree being walked map to slide
    // points: x = tx + sx * emu.
    struct Placement {
        double sx = 1.0 / 12700, sy = 1.0 / 12700, tx = 0, ty = 0;
        bool operator==(const Placement&) const = default;
    };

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

    // The slide at a 0-based index of the deck's list, read afresh, with
    // its layout, master and theme; null when the slide part does not read.
    static std::optional<DeckSlide> read(std::shared_ptr<const Deck> deck, int index, double scale);

    const Deck& deck() const { return *m_deck; }
    const DeckTheme& theme() const { return m_theme; }
    const DeckPalette& palette() const { return m_palette; }
    int number() const { return m_number; }
    double scale() const { return m_scale; }
    const QString& slidePath() const { return m_slidePath; }
    const DeckNode* slide() const { return m_slide.get(); }
    const std::optional<QString>& layoutPath() const { return m_layoutPath; }
    const DeckNode* layout() const { return m_layout.get(); }
    const std::optional<QString>& masterPath() const { return m_masterPath; }
    const DeckNode* master() const { return m_master.get(); }

    // Assembly: the whole slide into a painter whose user space is the
    // slide in points, y down.
    void draw(QPainter& painter) const;
    void drawBackground(QPainter& painter) const;

    // Placeholders.
    static const DeckNode* placeholder(const DeckNode& shape);
    std::vector<const DeckNode*> inherited(const DeckNode& shape) const;
    static const DeckNode* findPlaceholder(const DeckNode* root, const std::optional<QString>& type,
                                           const std::optional<QString>& idx, bool master);
    static QString placeholderKind(const std::optional<QString>& type, bool master);
    DeckParaStyle::Levels listStyles(const DeckNode& shape, const std::vector<const DeckNode*>& inherited,
                                     const DeckNode* style, int layer) const;
    static DeckBodyStyle bodyStyle(const DeckNode& shape, const std::vector<const DeckNode*>& inherited);
    static QRectF frame(const DeckNode* xfrm, const Placement& placement);

    // The shape walk.
    void drawShape(const DeckNode& node, const QString& part, int layer, const FillChoice& groupFill,
                   QPainter& painter, const Placement& placement) const;
    void drawSp(const DeckNode& node, const QString& part, int layer, const FillChoice& groupFill,
                QPainter& painter, const Placement& placement) const;
    void drawPicture(const DeckNode& node, const QString& part, int layer, std::optional<QRectF> frame,
                     QPainter& painter, const Placement& placement) const;
    void drawGroup(const DeckNode& node, const QString& part, int layer, const FillChoice& groupFill,
                   QPainter& painter, const Placement& placement) const;
    void drawGraphicFrame(const DeckNode& node, const QString& part, int layer, QPainter& painter,
                          const Placement& placement) const;
    void drawDiagram(const DeckNode& data, const QString& part, QPainter& painter, const QRectF& frame,
                     const Placement& placement) const;
    // A group's children's placement, or the same one when it has no "a:xfrm".
    static Placement childPlacement(const DeckNode& grpSpPr, const Placement& placement);

    // Fills, outlines and effects.
    FillChoice fillChoice(const DeckNode& element, std::optional<DeckColor> placeholderColor, const QString& part,
                          const FillChoice& groupFill) const;
    std::optional<Fill> resolveFill(const std::vector<const DeckNode*>& spPrs, const DeckNode* style,
                                    const QString& part, const FillChoice& groupFill) const;
    void paint(const Fill& fill, const QPainterPath& path, bool evenOdd, QPainter& painter, const QRectF& rect) const;
    void drawBlip(const DeckNode& blipFill, const QString& part, QPainter& painter, const QRectF& rect) const;
    std::optional<Line> resolveLine(const std::vector<const DeckNode*>& spPrs, const DeckNode* style) const;
    void apply(const DeckNode& ln, Line& line, std::optional<DeckColor> placeholderColor) const;
    void stroke(const QPainterPath& path, const Line& line, QPainter& painter) const;
    // Never thinner than one device pixel.
    double strokeWidth(const Line& line) const;
    void drawArrows(const QPainterPath& path, const Line& line, QPainter& painter) const;
    static void drawArrowhead(QPointF tip, QPointF from, const DeckLine::End& end, double lineWidth,
                              const DeckColor& color, QPainter& painter);
    std::optional<Shadow> resolveShadow(const std::vector<const DeckNode*>& spPrs) const;
    // The picture's decode size for a box of `rect` seen through a crop of
    // vw x vh of the picture, in device pixels.
    int blipPixels(const QRectF& rect, double vw, double vh) const;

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
    int m_number = 1;
    double m_scale = 1;
    QString m_slidePath;
    std::shared_ptr<const DeckNode> m_slide;
    std::optional<QString> m_layoutPath;
    std::shared_ptr<const DeckNode> m_layout;
    std::optional<QString> m_masterPath;
    std::shared_ptr<const DeckNode> m_master;
};

using ChartPointCache = std::map<qint64, QString>;
ChartPointCache readPointCache(const DeckNode* element);
double percentTotal(const std::vector<DeckSlide::ChartSeries>& series, size_t index);

} // namespace corbelia
