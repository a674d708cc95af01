// Reads any bytes as a chart part and draws its series, as the chart frame does.
#include "office/slides/DeckSlide.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // QGuiApplication keeps referring to argc and argv, so they are static like the application
    // itself, which is built once and serves every input.
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
    using namespace corbelia;
    const auto root = parseDeckNode(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    const DeckNode* plotArea = root ? root->find(QStringLiteral("c:chart/c:plotArea")) : nullptr;
    if (!plotArea)
        return 0;
    const DeckTheme theme = DeckTheme::defaultTheme();
    const DeckSlide slide(nullptr, theme, DeckPalette{theme, DeckPalette::defaultMap()});
    // These pointers borrow nodes from the tree root owns, so root must stay alive until the axis
    // chart is drawn.
    std::vector<const DeckNode*> types;
    std::vector<DeckSlide::ChartSeries> series;
    for (const auto& child : plotArea->children) {
        if (!child->name.endsWith(QLatin1String("Chart")))
            continue;
        types.push_back(child.get());
        // Series of all chart kinds land in one list, so a bar and a line chart in one plot area
        // are drawn together.
        for (auto& s : slide.chartSeries(*child, 0))
            series.push_back(std::move(s));
    }
    QImage image(120, 90, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    // front() needs an element; the axis chart below is drawn even with no series.
    if (!series.empty())
        slide.drawPie(series.front(), painter, 0.5, QRectF(0, 0, 120, 90));
    slide.drawAxisChart(types, series, painter, 12, DeckColor{0.35, 0.35, 0.35, 1}, QRectF(0, 0, 120, 90));
    return 0;
}
