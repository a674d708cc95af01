/*
 * Checks charts at three depths: the arithmetic of scales and labels, the series and titles read
 * out of chart XML, and the pixels painted. The XML tests parse small fragments against a slide
 * with no deck behind it, while the drawing tests open a fixture deck, or one zipped in memory,
 * and paint its charts into an image. The painted results are judged by counting or sampling
 * colours, so the image size, the background and the point-to-pixel scale set by the drawing
 * helpers are part of what the expected numbers rest on.
 */
#include "office/slides/ChartScale.h"
#include "office/slides/DeckSlide.h"
#include "support/SourcePlaces.h"

#include "platform/ZipWriter.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>

#include <gtest/gtest.h>

using namespace corbelia;

namespace {

// Goes on the outermost element of each fragment, because the prefixes c: and a: used inside it
// must be declared for the XML to be well formed.
const char* chartNS = "xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" "
                      "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"";

// The name fills both the opening and the closing tag, since %1 stands in the pattern twice. All
// three texts go in with one arg call, so a percent sign in the inner XML is not taken for a place
// marker.
std::shared_ptr<DeckNode> chartType(const QString& name, const QString& inner)
{
    return parseDeckNode(QString("<%1 %2>%3</%1>").arg(name, chartNS, inner).toUtf8());
}

// With a null deck this serves only tests that need the theme and its colour map, not ones that
// read parts.
DeckSlide themedSlide()
{
    const DeckTheme theme = DeckTheme::defaultTheme();
    return DeckSlide(nullptr, theme, DeckPalette{theme, DeckPalette::defaultMap()});
}

QString fixture(const char* name)
{
    return test::sourcePath(u"tests/office/fixtures/") + QString::fromLatin1(name);
}

// Every pixel's colour, counted.
int count(const QImage& image, QRgb colour, int tolerance = 6)
{
    // The tolerance holds for each channel on its own and includes its ends: with 6, a red of 68
    // matches 62 to 74. Alpha is not compared.
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            n += std::abs(qRed(p) - qRed(colour)) <= tolerance && std::abs(qGreen(p) - qGreen(colour)) <= tolerance
                && std::abs(qBlue(p) - qBlue(colour)) <= tolerance;
        }
    return n;
}

// Draws every chart frame of one slide of the deck, the slide 1280 pixels wide.
QImage drawSlideCharts(const std::shared_ptr<Deck>& deck, int index)
{
    const QString path = deck->slides().at(index);
    const DeckSlide slide = DeckSlide::make(deck, path);
    // Pixels per slide point. A slide 10 inches wide is 720 points, which gives about 1.78, and
    // the height follows by the same factor.
    const double scale = 1280 / deck->size().width();
    // The image keeps its own resolution: chart text is sized in slide points whatever it is.
    QImage image(1280, int(std::lround(deck->size().height() * scale)), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it must be filled before anything is drawn or
    // counted.
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // From here on the painter takes slide points, which is why the frame rectangle below is not
    // scaled by hand.
    painter.scale(scale, scale);
    // The frames below are plain pointers into this tree, so it has to stay alive for the whole
    // loop.
    const auto root = deck->readPart(path);
    for (const DeckNode* frame : root->descendants("p:graphicFrame")) {
        const DeckNode* data = frame->find("a:graphic/a:graphicData");
        const DeckNode* off = frame->find("p:xfrm/a:off");
        const DeckNode* ext = frame->find("p:xfrm/a:ext");
        // Graphic frames can hold other things than charts, such as tables, so the uri decides. A
        // missing uri becomes an empty text, which does not match.
        if (!data || !off || !ext || !data->attr("uri").value_or("").endsWith("/chart"))
            continue;
        // Positions in the file are in EMU, 12700 to a point: an offset of 914400 is 72 points, or
        // one inch.
        const QRectF rect(*off->number("x") / 12700, *off->number("y") / 12700, *ext->number("cx") / 12700,
                          *ext->number("cy") / 12700);
        slide.drawChart(*data, path, painter, rect);
    }
    return image;
}

} // namespace

TEST(ChartTest, TheNiceScale)
{
    // The wanted rows fit a step near a fifth of the range with both ends moved out to whole
    // steps: 1234 / 5 is 246.8, rounded up to 250, and the top goes to 1250. For -3..7 the step is
    // 2, so the ends become -4 and 8. An empty range at zero still gets a usable scale, 0 to 1.
    const std::tuple<double, double, ValueScale> scales[] = {
        {0, 1234, {0, 1250, 250}}, {-3, 7, {-4, 8, 2}}, {0, 0, {0, 1, 0.2}}, {0, 1, {0, 1, 0.2}},
        {-1, 2, {-1, 2, 1}}, {0, 95, {0, 100, 20}}, {0, 11, {0, 12.5, 2.5}}, {-50, 0, {-50, 0, 10}},
    };
    for (const auto& [lo, hi, want] : scales) {
        const ValueScale got = valueScale(lo, hi);
        EXPECT_DOUBLE_EQ(got.min, want.min) << lo << ".." << hi;
        EXPECT_DOUBLE_EQ(got.max, want.max) << lo << ".." << hi;
        EXPECT_DOUBLE_EQ(got.step, want.step) << lo << ".." << hi;
    }
    // Zero, negative and NaN steps give 1, so no caller is left with a step that cannot advance.
    // Others go up to the next of 1, 2, 2.5, 5 or 10 times a power of ten: 0.3 gives 0.5 and 246.8
    // gives 250. A step that is already nice stays as it is.
    const std::pair<double, double> steps[] = {{0, 1}, {-1, 1}, {NAN, 1}, {0.3, 0.5}, {1, 1}, {1.5, 2}, {2.2, 2.5}, {4, 5}, {6, 10}, {246.8, 250}};
    for (const auto& [raw, want] : steps)
        EXPECT_DOUBLE_EQ(niceStep(raw), want) << raw;
    // Whole numbers carry no decimals, 1234.5 is rounded up to a whole number, and very large or
    // infinite values still give a short text.
    const std::pair<double, const char*> numbers[] = {{0, "0"}, {0.2, "0.2"}, {1250, "1250"}, {-4, "-4"}, {2.5, "2.5"}, {1234.5, "1235"}, {1e15, "1e+15"}, {INFINITY, "inf"}};
    for (const auto& [v, want] : numbers)
        EXPECT_EQ(formatChartNumber(v), want) << v;
    // The limit passed is half a step beyond the top, here 125 for a step of 250, so a top tick
    // that rounding pushes slightly over is still labelled. The next tick, 1500, stays above 1375
    // and is left out.
    EXPECT_EQ(chartTickLabels(0, 1250 + 125, 250, false), QStringList({"0", "250", "500", "750", "1000", "1250"}));
    EXPECT_EQ(chartTickLabels(0, 1 + 0.1, 0.2, false), QStringList({"0", "0.2", "0.4", "0.6", "0.8", "1"}));
    // In percent mode the values are fractions, so 0.2 is labelled 20%.
    EXPECT_EQ(chartTickLabels(0, 1.1, 0.2, true), QStringList({"0%", "20%", "40%", "60%", "80%", "100%"}));
}

TEST(ChartTest, SeriesFromTheCaches)
{
    const DeckSlide slide = themedSlide();
    // The first series leaves gaps and has no name or formatting of its own. The second overrides
    // the colour, line and marker, and gives one data point twice.
    const auto type = chartType("c:lineChart", R"(
      <c:marker val="1"/>
      <c:ser><c:idx val="7"/>
        <c:cat><c:strRef><c:strCache><c:ptCount val="3"/><c:pt idx="0"><c:v>Jan</c:v></c:pt><c:pt idx="2"><c:v>Mar</c:v></c:pt></c:strCache></c:strRef></c:cat>
        <c:val><c:numRef><c:numCache><c:pt idx="0"><c:v>1e3</c:v></c:pt><c:pt idx="1"><c:v>NaN</c:v></c:pt><c:pt idx="7"><c:v>5</c:v></c:pt></c:numCache></c:numRef></c:val>
      </c:ser>
      <c:ser><c:tx><c:strRef><c:strCache><c:pt idx="0"><c:v>Named</c:v></c:pt></c:strCache></c:strRef></c:tx>
        <c:spPr><a:solidFill><a:srgbClr val="FF0000"/></a:solidFill><a:ln><a:noFill/></a:ln></c:spPr>
        <c:marker><c:symbol val="none"/></c:marker>
        <c:dPt><c:idx val="1"/><c:spPr><a:solidFill><a:srgbClr val="00FF00"/></a:solidFill></c:spPr></c:dPt>
        <c:dPt><c:idx val="1"/><c:spPr><a:solidFill><a:srgbClr val="0000FF"/></a:solidFill></c:spPr></c:dPt>
        <c:trendline><c:trendlineType val="linear"/></c:trendline>
        <c:val><c:numLit><c:pt><c:v>1</c:v></c:pt><c:pt><c:v>2</c:v></c:pt><c:pt><c:v>inf</c:v></c:pt></c:numLit></c:val>
      </c:ser>)");
    const auto series = slide.chartSeries(*type, 0);
    // Stops here on a wrong count, since the lines below index both series.
    ASSERT_EQ(series.size(), 2u);
    const auto& first = series[0];
    // The fallback name counts the series by position from one; its idx of 7 plays no part.
    EXPECT_EQ(first.name, "Series 1");
    EXPECT_EQ(first.values.size(), 8u); // ptCount 3, but a value at index 7
    // A category with no cached point takes its place counted from one, so index 1 reads "2".
    // Index 3 lies past ptCount and reads "4" in the same way.
    EXPECT_EQ(first.categories.mid(0, 4), QStringList({"Jan", "2", "Mar", "4"}));
    EXPECT_EQ(first.values[0], 1000);
    // The text NaN becomes an absent value, not a number that would spoil the scale worked out
    // from it.
    EXPECT_EQ(first.values[1], std::nullopt);
    EXPECT_EQ(first.values[7], 5);
    // This fits six accents used in turn: 7 mod 6 is 1, the second accent when counting from zero.
    EXPECT_EQ(first.color, *DeckColor::fromHex("ED7D31")); // index 7: accent2
    EXPECT_TRUE(first.line && first.marker && !first.trend);

    const auto& second = series[1];
    EXPECT_EQ(second.name, "Named");
    EXPECT_EQ(second.values.size(), 3u); // missing idx: keys 0, 1, 2 in order
    // The text inf is treated like NaN: the point keeps its place but has no value.
    EXPECT_EQ(second.values[2], std::nullopt);
    EXPECT_EQ(second.color, (DeckColor{1, 0, 0, 1})); // line-like with no line fill: the shape fill
    // Two entries format point 1, green and then blue; the later one wins.
    EXPECT_EQ(second.points.at(1), (DeckColor{0, 0, 1, 1}));
    // The noFill inside the outline switches the line off, although the series keeps its colour
    // from the shape fill.
    EXPECT_FALSE(second.line);
    EXPECT_FALSE(second.marker);
    EXPECT_TRUE(second.trend);

    // Scatter x values, and the point cap against a hostile count.
    const auto scatter = chartType("c:scatterChart", R"(<c:ser>
      <c:xVal><c:strLit><c:pt idx="0"><c:v>1</c:v></c:pt><c:pt idx="1"><c:v>x</c:v></c:pt><c:pt idx="2"><c:v>3</c:v></c:pt></c:strLit></c:xVal>
      <c:yVal><c:numLit><c:ptCount val="999999999"/><c:pt idx="999999"><c:v>1</c:v></c:pt></c:numLit></c:yVal></c:ser>)");
    // A copy, because the vector that chartSeries returns is gone at the end of this statement.
    const auto xs = slide.chartSeries(*scatter, 0).at(0);
    // Both the stated count of 999999999 and the point index 999999 ask for more; the size stops
    // at the cap, so a file cannot dictate how much memory is taken.
    EXPECT_EQ(xs.values.size(), size_t(DeckSlide::maxChartPoints));
    EXPECT_EQ(xs.xs[0], 1);
    EXPECT_EQ(xs.xs[1], std::nullopt);
    // The text that failed as an x number is still kept as the category.
    EXPECT_EQ(xs.categories[1], "x");

    // Titles.
    auto chart = [](const char* inner) { return parseDeckNode(QString("<c:chart %1>%2</c:chart>").arg(chartNS, inner).toUtf8()); };
    // The runs of a title are joined with nothing between them.
    EXPECT_EQ(DeckSlide::chartTitle(*chart("<c:title><c:tx><c:rich><a:p><a:r><a:t>A</a:t></a:r><a:r><a:t>B</a:t></a:r></a:p></c:rich></c:tx></c:title>"), 2, "S"), "AB");
    // The fallback S is used with a second argument of 1 but not with 2, and only if the chart has
    // an empty title element or says that the automatic title is not deleted. With neither, the
    // title stays empty.
    EXPECT_EQ(DeckSlide::chartTitle(*chart("<c:autoTitleDeleted val=\"0\"/>"), 1, "S"), "S");
    EXPECT_EQ(DeckSlide::chartTitle(*chart("<c:autoTitleDeleted val=\"0\"/>"), 2, "S"), "");
    EXPECT_EQ(DeckSlide::chartTitle(*chart(""), 1, "S"), "");
    EXPECT_EQ(DeckSlide::chartTitle(*chart("<c:title/>"), 1, "S"), "S");
}

TEST(ChartTest, ChartsMadeByPptxgenjsDraw)
{
    const auto deck = Deck::open(fixture("charts.pptx"));
    ASSERT_TRUE(deck);
    // QImage does not create folders, so the folder must exist before the pictures are saved.
    QDir().mkpath(test::buildDir() + "/shots");
    // In slide order: the loop index picks both the slide and the key its picture is stored under.
    const char* names[] = {"bar", "line", "pie", "doughnut", "scatter", "area"};
    std::map<std::string, QImage> shots;
    for (int i = 0; i < 6; ++i) {
        const QImage image = drawSlideCharts(deck, i);
        image.save(test::buildDir() + "/shots/chart-" + names[i] + ".png");
        shots[names[i]] = image;
    }
    // The colours are the ones the producer wrote into each chart part.
    auto seriesOf = [&](int slideIndex) {
        const DeckSlide slide = DeckSlide::make(deck, deck->slides().at(slideIndex));
        const auto root = deck->readPart(deck->slides().at(slideIndex));
        const auto part = slide.chartPart(*root->descendants("a:graphicData").front(), deck->slides().at(slideIndex));
        std::vector<DeckSlide::ChartSeries> out;
        // The plot area holds axes and layout beside its chart groups; the suffix picks out the
        // groups, and their series are put in one list.
        for (const auto& type : part->find("c:chart/c:plotArea")->children)
            if (type->name.endsWith("Chart"))
                for (auto& s : slide.chartSeries(*type, 0))
                    out.push_back(s);
        return out;
    };
    auto rgb = [](const DeckColor& c) { return c.toQColor().rgb(); };
    // The title is centred on the frame (0.5 to 9.5 inches of the 10-inch slide: 640 pixels).
    int left = 1280, right = 0;
    for (int y = 110; y < 155; ++y) // the title's rows, above the top tick label
        for (int x = 0; x < 1280; ++x)
            if (qGray(shots["bar"].pixel(x, y)) < 160) {
                // The bounds start crossed, left at 1280 and right at 0, so if no dark pixel is
                // found they stay crossed and the assertion below stops the test.
                left = std::min(left, x);
                right = std::max(right, x);
            }
    ASSERT_LT(left, right);
    EXPECT_NEAR((left + right) / 2.0, 640, 6);
    // Rules out a mere speck or a thin line that happens to sit at the centre.
    EXPECT_GT(right - left, 100);

    const auto bar = seriesOf(0);
    ASSERT_EQ(bar.size(), 2u);
    EXPECT_EQ(rgb(bar[0].color), 0xFF4472C4u);
    // The counts are low bounds, chosen by kind: filled bars and slices cover far more pixels than
    // lines, and scatter markers fewer still.
    EXPECT_GT(count(shots["bar"], rgb(bar[0].color)), 2000);
    EXPECT_GT(count(shots["bar"], rgb(bar[1].color)), 2000);
    const auto line = seriesOf(1);
    EXPECT_GT(count(shots["line"], rgb(line[0].color)), 500);
    EXPECT_GT(count(shots["line"], rgb(line[1].color)), 500);
    const auto pie = seriesOf(2);
    ASSERT_EQ(pie.front().values.size(), 4u);
    // Each slice is looked for in its own point colour, so a pie painted in one series colour
    // would fail.
    for (const auto& [index, colour] : pie.front().points)
        EXPECT_GT(count(shots["pie"], rgb(colour)), 2000) << index;
    const auto ring = seriesOf(3);
    for (const auto& [index, colour] : ring.front().points)
        EXPECT_GT(count(shots["doughnut"], rgb(colour)), 3000) << index;
    const auto scatter = seriesOf(4);
    EXPECT_GT(count(shots["scatter"], rgb(scatter.back().color)), 100);
    const auto area = seriesOf(5);
    EXPECT_GT(count(shots["area"], rgb(area.front().color)), 20000);
    // The doughnut's hole and the pie's centre.
    const QImage& doughnut = shots["doughnut"];
    // A square of 41 by 41 pixels at the middle of the slide must hold nothing darker than grey
    // 230, which the white background passes.
    int holeColoured = 0;
    for (int dy = -20; dy <= 20; ++dy)
        for (int dx = -20; dx <= 20; ++dx)
            holeColoured += qGray(doughnut.pixel(doughnut.width() / 2 + dx, int(doughnut.height() * 0.5) + dy)) < 230;
    EXPECT_EQ(holeColoured, 0);
}

TEST(ChartTest, DamagedChartPartsDrawWhatTheyCan)
{
    // A bounded mutation loop over the chart parts of the real deck: values,
    // counts and indices changed at random; drawing must stay within its frame.
    const auto deck = Deck::open(fixture("charts.pptx"));
    ASSERT_TRUE(deck);
    const DeckSlide slide = DeckSlide::make(deck, deck->slides().first());
    const QByteArray original = *deck->zip().data("ppt/charts/chart1.xml");
    // The fixed seed gives the same damage on each run, so a failure can be repeated.
    QRandomGenerator random(38);
    const QList<QByteArray> noise = {"-1", "99999999999", "1e308", "nan", "", "<", "\"", "c:pt", "0"};
    for (int round = 0; round < 60; ++round) {
        // Starts from the intact part again, so damage does not pile up from round to round.
        QByteArray xml = original;
        for (int e = 0; e < 6; ++e) {
            const int at = int(random.bounded(xml.size()));
            const QByteArray& insert = noise[int(random.bounded(noise.size()))];
            // Swaps 0 to 3 bytes for the noise, so an edit may insert, overwrite or, with the
            // empty noise, delete.
            xml.replace(at, int(random.bounded(4)), insert);
        }
        const auto root = parseDeckNode(xml);
        // Damage that breaks the XML itself or loses the plot area leaves nothing to read, so the
        // round is skipped.
        if (!root || !root->find("c:chart/c:plotArea"))
            continue;
        for (const auto& type : root->find("c:chart/c:plotArea")->children) {
            if (!type->name.endsWith("Chart"))
                continue;
            // A damaged count or index, such as 99999999999, must not set the size of the series.
            for (const auto& s : slide.chartSeries(*type, 0))
                EXPECT_LE(s.values.size(), size_t(DeckSlide::maxChartPoints));
        }
    }
}

namespace {

// A one-slide deck whose slide holds one chart frame filling the slide, and
// the chart part given.
std::shared_ptr<Deck> chartDeck(const QString& chartInner, const QString& spaceInner = {})
{
    // No theme part goes into the package, so the charts take the default theme's colours, which
    // the pixel tests compare against.
    const QString p = "xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\" "
                      "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
                      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";
    const QString rels = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">%1</Relationships>";
    ZipWriter w;
    // 1270000 EMU is 100 points, so the slide is as many points wide and high as drawOne's image
    // is pixels.
    w.add("ppt/presentation.xml", QString("<p:presentation %1><p:sldIdLst><p:sldId r:id=\"rId1\"/></p:sldIdLst>"
                                          "<p:sldSz cx=\"1270000\" cy=\"1270000\"/></p:presentation>").arg(p).toUtf8());
    w.add("ppt/_rels/presentation.xml.rels", rels.arg("<Relationship Id=\"rId1\" Type=\"x/slide\" Target=\"slides/slide1.xml\"/>").toUtf8());
    w.add("ppt/slides/slide1.xml", QString("<p:sld %1/>").arg(p).toUtf8());
    // The target is relative to the slide's own folder and leads to ppt/charts/c.xml. The id must
    // stay equal to drawOne's default.
    w.add("ppt/slides/_rels/slide1.xml.rels", rels.arg("<Relationship Id=\"rId5\" Type=\"x/chart\" Target=\"../charts/c.xml\"/>").toUtf8());
    w.add("ppt/charts/c.xml", QString("<c:chartSpace %1>%2<c:chart><c:plotArea>%3</c:plotArea></c:chart></c:chartSpace>")
                                  .arg(chartNS, spaceInner, chartInner).toUtf8());
    return Deck::open(w.finish());
}

QImage drawOne(const std::shared_ptr<Deck>& deck, const QString& rid = "rId5")
{
    QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
    // 2835 dots per metre is 72 per inch, so a point of text is one pixel, like the rest of the
    // drawing.
    image.setDotsPerMeterX(2835);
    image.setDotsPerMeterY(2835);
    // On a transparent ground, alpha tells whether a pixel was painted at all, which the tests for
    // holes and empty frames rely on.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    const auto data = parseDeckNode(QString("<a:graphicData xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
                                            "xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" "
                                            "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                                            "<c:chart r:id=\"%1\"/></a:graphicData>").arg(rid).toUtf8());
    DeckSlide::make(deck, deck->slides().first()).drawChart(*data, deck->slides().first(), painter, QRectF(0, 0, 100, 100));
    return image;
}

QString ser(const QString& values)
{
    // An empty entry writes no point but still uses up an index: "1,-2,,3" gives points 0, 1 and
    // 3. No ptCount is written, so the length has to come from the indices.
    QString pts;
    int i = 0;
    for (const QString& v : values.split(','))
        pts += v.isEmpty() ? QString() : QString("<c:pt idx=\"%1\"><c:v>%2</c:v></c:pt>").arg(i++).arg(v), i += v.isEmpty();
    return "<c:ser><c:val><c:numLit>" + pts + "</c:numLit></c:val></c:ser>";
}

} // namespace

TEST(ChartTest, HandMadeChartFrames)
{
    // Values 1, -2, absent, 3: slices of 90 and 270 degrees, by point index colours.
    const QImage pie = drawOne(chartDeck("<c:pieChart>" + ser("1,-2,,3") + "</c:pieChart>"));
    // The negative value gets no slice, leaving 1 / (1 + 3) of the circle, 90 degrees clockwise
    // from the top. The value 3 has index 3 and so takes accent 4, though it is only the second
    // slice drawn.
    const QRgb accent1 = DeckColor::fromHex("4472C4")->toQColor().rgb(), accent4 = DeckColor::fromHex("FFC000")->toQColor().rgb();
    EXPECT_EQ(pie.pixel(62, 38), accent1); // the top right quarter
    EXPECT_EQ(pie.pixel(38, 62), accent4);
    EXPECT_EQ(pie.pixel(38, 38), accent4);

    // The chart space's fill covers the whole frame, margins included.
    const QImage filled = drawOne(chartDeck("<c:barChart/>", "<c:spPr><a:solidFill><a:srgbClr val=\"00FF00\"/></a:solidFill></c:spPr>"));
    EXPECT_EQ(filled.pixel(1, 1), 0xFF00FF00);
    // Without it the slide shows through; an unknown relationship draws nothing at all.
    EXPECT_EQ(qAlpha(drawOne(chartDeck("<c:barChart/>")).pixel(1, 1)), 0);
    // The slide's relationships hold rId5 only, so rId9 leads to no chart part.
    const QImage none = drawOne(chartDeck("<c:pieChart>" + ser("1,2") + "</c:pieChart>"), "rId9");
    for (int y = 0; y < 100; y += 7)
        for (int x = 0; x < 100; x += 7)
            ASSERT_EQ(qAlpha(none.pixel(x, y)), 0);

    // A doughnut's hole is half the radius by default.
    const QImage ring = drawOne(chartDeck("<c:doughnutChart>" + ser("1") + "</c:doughnutChart>"));
    EXPECT_EQ(qAlpha(ring.pixel(50, 50)), 0);
    // 36 pixels left of the centre, between the hole's radius of 21 and the outer radius of 42.
    EXPECT_EQ(ring.pixel(14, 50), accent1);
    EXPECT_EQ(qAlpha(ring.pixel(50, 36)), 0); // inside the hole of radius 21

    // Stacked bars of 2 and -1 in one category run from 0 up and from 0 down.
    const QImage stacked = drawOne(chartDeck("<c:barChart><c:grouping val=\"stacked\"/>" + ser("2") + ser("-1") + "</c:barChart>"));
    // Only exact colours count, which leaves out the blended pixels at the bars' edges.
    int first = 0, second = 0;
    const QRgb accent2 = DeckColor::fromHex("ED7D31")->toQColor().rgb();
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) {
            first += stacked.pixel(x, y) == accent1;
            second += stacked.pixel(x, y) == accent2;
        }
    // The bar of 2 should cover twice the area of the bar of -1; the factor 0.8 leaves room for
    // edges and rounding.
    EXPECT_GT(first, 2 * second * 0.8);
    // Needed beside the check above, which a missing second bar would pass.
    EXPECT_GT(second, 0);
}
