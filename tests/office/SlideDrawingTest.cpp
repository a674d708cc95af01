/*
 * Checks how slides are read, laid out and drawn, comparing small hand-written decks with results
 * worked out beforehand. Input takes one of two ways: a snippet goes through xml(), which parses
 * it into a node tree for the style and fill readers, or it is put into a SlidePackage, whose
 * open() gives the deck that DeckSlide and Deck::image work on. A package must be filled before it
 * is opened, and a node tree must stay alive while nodes inside it are used. The last tests go
 * past the limits on depth, element count and part size and expect missing results.
 */
#include "office/slides/DeckSlide.h"
#include "office/slides/DeckTable.h"
#include "office/slides/DeckTextLayout.h"

#include "SlidePackage.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <thread>

#include <gtest/gtest.h>

using namespace corbelia;
using namespace corbelia::test;

namespace {

// The snippet is wrapped in an element "r" that declares the namespaces, so callers reach their
// element with child() or children.front(). The returned pointer owns the tree; nodes taken from
// it are plain pointers and end with it.
std::shared_ptr<const DeckNode> xml(const QString& inner)
{
    return parseDeckNode(QStringLiteral("<r %1>%2</r>").arg(SlidePackage::ns(), inner).toUtf8());
}

// The first slide of a package holding the given shape tree.
DeckSlide slideOf(const SlidePackage& package, double scale = 1)
{
    auto deck = package.open();
    EXPECT_TRUE(deck);
    auto s = DeckSlide::read(deck, 0, scale);
    EXPECT_TRUE(s);
    return *s;
}

QColor pixel(const QImage& image, double xPoints, double yPoints, double scale)
{
    return image.pixelColor(static_cast<int>(xPoints * scale), static_cast<int>(yPoints * scale));
}

const QString red = QStringLiteral("<a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill>");

} // namespace

TEST(SlideDrawingTest, IntegersReadTheDeckWay)
{
    // The fraction is cut towards zero (12.9 gives 12, -3.9 gives -3) and an exponent is accepted.
    // Text that is no number, and a number too large, gives nullopt instead of 0, so a caller can
    // tell a missing value from a zero.
    const std::pair<const char*, std::optional<qint64>> cases[] = {
        {"12", 12}, {"+7", 7}, {"-3", -3}, {"12.9", 12}, {"-3.9", -3}, {"1e3", 1000},
        {"9000000000000000", std::nullopt}, {"abc", std::nullopt}, {"", std::nullopt},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(deckInteger(QString::fromLatin1(text)), expected) << text;
}

TEST(SlideDrawingTest, PictureSizesAndRefusals)
{
    SlidePackage package; // 720 x 540 points
    package.slides = {QString()};
    const auto deck = package.open();
    ASSERT_TRUE(deck);
    // Height follows the deck's 540 / 720 = 0.75: width 1000 gives 750. Width 1 would give 0.75
    // and still yields one pixel. An index outside the one slide, or width 0, gives a null image,
    // which reports 0 x 0.
    const std::tuple<int, int, int, int> cases[] = {
        {0, 1024, 1024, 768}, {0, 1000, 1000, 750}, {0, 1, 1, 1},
        {-1, 100, 0, 0}, {1, 100, 0, 0}, {0, 0, 0, 0},
    };
    for (const auto& [index, width, w, h] : cases) {
        const QImage image = deck->image(index, width);
        EXPECT_EQ(image.width(), w) << index << " " << width;
        EXPECT_EQ(image.height(), h) << index << " " << width;
    }
}

TEST(SlideDrawingTest, PlaceholderKindsAndMatching)
{
    // The flag asks for the kind as a master names it. A slide's untyped placeholder is "obj" but
    // looks for the master's "body", and "subTitle" or "pic" also end up there, while "title" and
    // "dt" keep their own name.
    const std::tuple<std::optional<QString>, bool, QString> kinds[] = {
        {std::nullopt, false, "obj"}, {std::nullopt, true, "body"}, {QString("ctrTitle"), false, "title"},
        {QString("title"), true, "title"}, {QString("dt"), true, "dt"}, {QString("subTitle"), false, "subTitle"},
        {QString("subTitle"), true, "body"}, {QString("pic"), true, "body"},
    };
    for (const auto& [type, master, expected] : kinds)
        EXPECT_EQ(DeckSlide::placeholderKind(type, master), expected) << type.value_or("-").toStdString() << master;

    SlidePackage package;
    package.masterTree = shape(xfrm(0, 0, 100, 100), {}, "<p:ph type=\"title\"/>") +
                         shape(xfrm(0, 0, 200, 200), {}, "<p:ph idx=\"1\"/>");
    package.layoutTree = "<p:grpSp><p:nvGrpSpPr><p:cNvPr id=\"9\" name=\"g\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>" +
                         shape(xfrm(1, 1, 1, 1), {}, "<p:ph idx=\"7\"/>") + "</p:grpSp>" +
                         shape({}, {}, "<p:ph type=\"title\"/>") + shape(xfrm(5, 5, 300, 300), {}, "<p:ph idx=\"1\"/>");
    package.slides = {shape({}, {}, "<p:ph idx=\"1\"/>") + shape({}, {}, "<p:ph type=\"ctrTitle\"/>") +
                      shape({}, {}, "<p:ph idx=\"7\"/>")};
    const DeckSlide s = slideOf(package);
    const auto tree = s.slide()->find("p:cSld/p:spTree")->childrenNamed("p:sp");
    ASSERT_EQ(tree.size(), 3u);
    const auto body = s.inherited(*tree[0]);
    ASSERT_EQ(body.size(), 2u); // the layout's idx 1, then the master's body (untyped counts as obj, then body)
    EXPECT_EQ(DeckSlide::frame(body[0]->find("p:spPr/a:xfrm"), {}).width(), 300 / 12700.0);
    EXPECT_EQ(DeckSlide::frame(body[1]->find("p:spPr/a:xfrm"), {}).width(), 200 / 12700.0);
    const auto title = s.inherited(*tree[1]);
    ASSERT_EQ(title.size(), 2u);
    EXPECT_EQ(DeckSlide::placeholder(*title[1])->attr("type"), QString("title"));
    // A placeholder inside a group of the layout is never matched: idx 7
    // falls back to the layout's first untyped placeholder.
    const auto grouped = s.inherited(*tree[2]);
    ASSERT_EQ(grouped.size(), 2u);
    EXPECT_EQ(grouped[0], body[0]);
}

TEST(SlideDrawingTest, GroupTransforms)
{
    // Expected values are scale x, scale y, shift x, shift y. The scale is ext / chExt, 2000000 /
    // 4000000 = 0.5, divided by 12700 to get points; the shift is off minus the scaled chOff,
    // 1000000 - 0. A child extent of 0 cannot be divided by and gives scale 1, so the second case
    // shifts by 127000 - 127000 = 0. Without a transform the placement passed in comes back.
    const std::tuple<const char*, DeckSlide::Placement> cases[] = {
        {"<a:xfrm><a:off x=\"1000000\" y=\"1000000\"/><a:ext cx=\"2000000\" cy=\"1000000\"/>"
         "<a:chOff x=\"0\" y=\"0\"/><a:chExt cx=\"4000000\" cy=\"2000000\"/></a:xfrm>",
         {0.5 / 12700, 0.5 / 12700, 1000000 / 12700.0, 1000000 / 12700.0}},
        {"<a:xfrm><a:off x=\"127000\" y=\"0\"/><a:ext cx=\"127000\" cy=\"127000\"/>"
         "<a:chOff x=\"127000\" y=\"0\"/><a:chExt cx=\"0\" cy=\"0\"/></a:xfrm>",
         {1 / 12700.0, 1 / 12700.0, 0, 0}},
        {"", {}},
    };
    for (const auto& [inner, expected] : cases) {
        const auto node = xml(QStringLiteral("<p:grpSpPr>%1</p:grpSpPr>").arg(QLatin1String(inner)));
        const auto got = DeckSlide::childPlacement(*node->child("p:grpSpPr"), {});
        EXPECT_NEAR(got.sx, expected.sx, 1e-12) << inner;
        EXPECT_NEAR(got.sy, expected.sy, 1e-12) << inner;
        EXPECT_NEAR(got.tx, expected.tx, 1e-9) << inner;
        EXPECT_NEAR(got.ty, expected.ty, 1e-9) << inner;
    }
    // The child of the first case lands at 157.48, 78.74, 78.74 x 78.74 pt.
    const auto node = xml(std::get<0>(cases[0]));
    const auto child = DeckSlide::childPlacement(*xml(QStringLiteral("<p:grpSpPr>%1</p:grpSpPr>")
                                                          .arg(QLatin1String(std::get<0>(cases[0]))))
                                                     ->child("p:grpSpPr"),
                                                 {});
    // In EMU the child's left edge is 2000000 * 0.5 + 1000000 = 2000000, which is 157.48 points,
    // and its width 2000000 * 0.5 = 1000000, which is 78.74.
    const auto frame = DeckSlide::frame(xml(xfrm(2000000, 0, 2000000, 2000000))->child("a:xfrm"), child);
    EXPECT_NEAR(frame.x(), 157.48, 0.01);
    EXPECT_NEAR(frame.y(), 78.74, 0.01);
    EXPECT_NEAR(frame.width(), 78.74, 0.01);
    EXPECT_NEAR(frame.height(), 78.74, 0.01);
}

TEST(SlideDrawingTest, FillChoices)
{
    SlidePackage package;
    package.themeFormat = "<a:fillStyleLst><a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill>"
                          "<a:solidFill><a:srgbClr val=\"00FF00\"/></a:solidFill>"
                          "<a:solidFill><a:srgbClr val=\"0000FF\"/></a:solidFill></a:fillStyleLst>";
    package.slides = {QString()};
    const DeckSlide s = slideOf(package);
    // Unset means that an element says nothing about fill; none means it says there is none, or
    // names a colour that cannot be read, and that ends the search.
    const auto unset = DeckFillChoice::unset();
    auto solid = [](double r, double g, double b) { return DeckFillChoice::of(DeckFill::solid({r, g, b, 1})); };
    // Patterns become one mixed colour: a quarter black on white gives 1 - 0.25 = 0.75, a half
    // gives 0.5, which is also the result for a pattern without preset or colours. A gradient with
    // one readable stop turns solid, with none readable it is none, and stops are sorted by
    // position, so blue at 0 comes first. The angle is in 60000ths of a degree: 5400000 is 90.
    const std::pair<const char*, DeckFillChoice> cases[] = {
        {"<a:pattFill prst=\"pct25\"><a:fgClr><a:srgbClr val=\"000000\"/></a:fgClr><a:bgClr><a:srgbClr val=\"FFFFFF\"/></a:bgClr></a:pattFill>",
         solid(0.75, 0.75, 0.75)},
        {"<a:pattFill prst=\"ltHorz\"><a:fgClr><a:srgbClr val=\"000000\"/></a:fgClr><a:bgClr><a:srgbClr val=\"FFFFFF\"/></a:bgClr></a:pattFill>",
         solid(0.75, 0.75, 0.75)},
        {"<a:pattFill prst=\"dkHorz\"><a:fgClr><a:srgbClr val=\"000000\"/></a:fgClr><a:bgClr><a:srgbClr val=\"FFFFFF\"/></a:bgClr></a:pattFill>",
         solid(0.5, 0.5, 0.5)},
        {"<a:pattFill/>", solid(0.5, 0.5, 0.5)},
        {"<a:solidFill><a:srgbClr val=\"nothex\"/></a:solidFill>", DeckFillChoice::none()},
        {"<a:gradFill><a:gsLst><a:gs pos=\"100000\"><a:srgbClr val=\"FF0000\"/></a:gs></a:gsLst></a:gradFill>", solid(1, 0, 0)},
        {"<a:gradFill><a:gsLst><a:gs pos=\"0\"><a:srgbClr val=\"zz\"/></a:gs></a:gsLst></a:gradFill>", DeckFillChoice::none()},
        {"<a:gradFill><a:gsLst><a:gs pos=\"100000\"><a:srgbClr val=\"FF0000\"/></a:gs><a:gs pos=\"0\"><a:srgbClr val=\"0000FF\"/></a:gs></a:gsLst><a:lin ang=\"5400000\"/></a:gradFill>",
         DeckFillChoice::of(DeckFill::gradient({{0, {0, 0, 1, 1}}, {1, {1, 0, 0, 1}}}, 90, false))},
        {"<a:grpFill/>", DeckFillChoice::none()},
        {"<a:noFill/>", DeckFillChoice::none()},
        {"<a:effectLst/>", unset},
    };
    for (const auto& [element, expected] : cases) {
        const auto node = xml(QString::fromLatin1(element));
        EXPECT_EQ(s.fillChoice(*node->children.front(), std::nullopt, "p", unset), expected) << element;
    }
    // A group's fill is what "a:grpFill" takes inside it.
    const auto grp = xml("<a:grpFill/>");
    EXPECT_EQ(s.fillChoice(*grp->children.front(), std::nullopt, "p", solid(1, 0, 0)), solid(1, 0, 0));

    // Style references count from 1; beyond the list the placeholder colour is used.
    const std::pair<const char*, std::optional<DeckFill>> refs[] = {
        {"<p:style><a:fillRef idx=\"0\"><a:srgbClr val=\"FF0000\"/></a:fillRef></p:style>", std::nullopt},
        {"<p:style><a:fillRef idx=\"1\"><a:srgbClr val=\"FF0000\"/></a:fillRef></p:style>", DeckFill::solid({1, 0, 0, 1})},
        {"<p:style><a:fillRef idx=\"3\"><a:srgbClr val=\"FF0000\"/></a:fillRef></p:style>", DeckFill::solid({0, 0, 1, 1})},
        {"<p:style><a:fillRef idx=\"4\"><a:srgbClr val=\"FF0000\"/></a:fillRef></p:style>", DeckFill::solid({1, 0, 0, 1})},
    };
    for (const auto& [style, expected] : refs) {
        const auto node = xml(QString::fromLatin1(style));
        EXPECT_EQ(s.resolveFill({}, node->child("p:style"), "p", unset), expected) << style;
    }
    // An unresolvable solid fill on the shape ends the search: the layout's fill is not used.
    const auto own = xml("<p:spPr><a:solidFill><a:srgbClr val=\"bad\"/></a:solidFill></p:spPr>");
    const auto layout = xml("<p:spPr>" + red + "</p:spPr>");
    EXPECT_EQ(s.resolveFill({own->child("p:spPr"), layout->child("p:spPr")}, nullptr, "p", unset), std::nullopt);
}

TEST(SlideDrawingTest, OutlinesDashesAndArrowheads)
{
    SlidePackage package;
    package.slides = {QString()};
    const DeckSlide s = slideOf(package, 0.5);
    const auto none = xml("<p:spPr><a:ln w=\"12700\"><a:noFill/></a:ln></p:spPr>");
    EXPECT_EQ(s.resolveLine({none->child("p:spPr")}, nullptr), std::nullopt);
    const auto solid = xml("<p:spPr><a:ln w=\"12700\" cap=\"rnd\">" + red + "<a:prstDash val=\"dashDot\"/>"
                           "<a:tailEnd type=\"triangle\"/></a:ln></p:spPr>");
    const auto line = s.resolveLine({solid->child("p:spPr")}, nullptr);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->width, 1.0);
    EXPECT_EQ(line->cap, DeckLine::Cap::round);
    EXPECT_EQ(line->tail, (DeckLine::End{"triangle", "med", "med"}));
    EXPECT_EQ(DeckLine::dashPattern("dashDot"), (std::vector<double>{4, 3, 1, 3}));
    EXPECT_TRUE(DeckLine::dashPattern("solid").empty());
    // Thinner than a device pixel is widened to one: 0.75 pt at 0.5 px/pt is 2 pt.
    EXPECT_EQ(s.strokeWidth(DeckLine{}), 2.0);
    const std::pair<const char*, double> factors[] = {{"sm", 2}, {"med", 3}, {"lg", 5}, {"", 3}};
    for (const auto& [size, factor] : factors)
        EXPECT_EQ(DeckLine::arrowSizeFactor(size), factor) << size;

    // A triangle at the end of a 1 pt line is 4.5 pt wide and long; "lg" makes it 7.5 pt wide.
    for (const auto& [w, width] : {std::pair<const char*, double>{"med", 4.5}, {"lg", 7.5}}) {
        QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        // The tip lies at (30, 20) and the line comes from (0, 20), so the head points right and
        // its length is measured leftwards from x = 30.
        DeckSlide::drawArrowhead({30, 20}, {0, 20}, {"triangle", w, "med"}, 1, {0, 0, 0, 1}, p);
        p.end();
        // The bounds start inverted, so that the first painted pixel sets them and an empty
        // picture gives a height of -1 - 40 + 1 = -40, which fails.
        int top = 40, bottom = -1, left = 40;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x)
                if (qAlpha(image.pixel(x, y)) > 0) {
                    top = std::min(top, y), bottom = std::max(bottom, y), left = std::min(left, x);
                }
        // A height of 4.5 centred on y = 20 spans 17.75 to 22.25 and can touch rows 17 to 22, six
        // rows or 1.5 too many; hence the tolerance of 1.51.
        EXPECT_NEAR(bottom - top + 1, width, 1.51) << w;
        EXPECT_NEAR(30 - left, 4.5, 1.51) << w;
    }
    // Arrowheads aim along the path's first distinct points.
    QPainterPath closed;
    closed.moveTo(0, 0);
    closed.lineTo(0, 0);
    closed.lineTo(10, 0);
    const auto points = arrowPoints(closed);
    // Searching forward from the start skips points equal to it; searching backward from the end
    // finds the start. Points 0.005 apart, as in the last check, count as the same, and a path
    // with no other point has no direction.
    EXPECT_EQ(firstDistinctPoint(points, 0, false), QPointF(10, 0));
    EXPECT_EQ(firstDistinctPoint(points, points.size() - 1, true), QPointF(0, 0));
    EXPECT_EQ(firstDistinctPoint({QPointF(1, 1), QPointF(1.005, 1)}, 0, false), std::nullopt);
}

TEST(SlideDrawingTest, Shadows)
{
    SlidePackage package;
    package.slides = {QString()};
    const DeckSlide s = slideOf(package);
    const auto shadow = xml("<p:spPr><a:effectLst><a:outerShdw dist=\"38100\" dir=\"2700000\" blurRad=\"25400\">"
                            "<a:srgbClr val=\"000000\"><a:alpha val=\"50000\"/></a:srgbClr></a:outerShdw></a:effectLst></p:spPr>");
    // The distance 38100 EMU is 3 points and the direction 2700000 / 60000 = 45 degrees, so each
    // offset is 3 * 0.7071 = 2.12. The blur 25400 / 12700 is 2 points, and alpha 50000 is half of
    // 100000.
    const auto got = s.resolveShadow({shadow->child("p:spPr")});
    ASSERT_TRUE(got);
    EXPECT_NEAR(got->dx, 2.12, 0.01);
    EXPECT_NEAR(got->dy, 2.12, 0.01);
    EXPECT_EQ(got->blur, 2.0);
    EXPECT_NEAR(got->color.a, 0.5, 1e-9);
    // A glow on the shape's own properties hides the layout's shadow.
    const auto glow = xml("<p:spPr><a:effectLst><a:glow rad=\"1\"/></a:effectLst></p:spPr>");
    EXPECT_EQ(s.resolveShadow({glow->child("p:spPr"), shadow->child("p:spPr")}), std::nullopt);
}

TEST(SlideDrawingTest, NumberTexts)
{
    // Letters count without a zero digit: 26 is Z, 52 is 1 * 26 + 26 and so AZ, 702 is 26 * 26 +
    // 26 and so ZZ, and 703 starts AAA. Values out of range are clamped: 0 becomes the first
    // letter, and 5000 becomes 3999 in Roman numerals.
    const std::tuple<const char*, qint64, const char*> cases[] = {
        {"arabicPeriod", 3, "3."},     {"alphaLcParenR", 27, "aa)"},   {"romanUcParenBoth", 4, "(IV)"},
        {"arabicPlain", 12, "12"},     {"arabicMinus", 7, "- 7 -"},    {"alphaUcPeriod", 703, "AAA."},
        {"alphaUcPeriod", 27, "AA."},  {"alphaLcPlain", 0, "a"},       {"romanLcPeriod", 5000, "mmmcmxcix."},
        {"alphaUcPlain", 52, "AZ"},    {"alphaUcPlain", 702, "ZZ"},    {"romanUcPlain", 1994, "MCMXCIV"},
    };
    for (const auto& [scheme, value, text] : cases)
        EXPECT_EQ(DeckTextLayout::bulletNumber(value, scheme), QString::fromUtf8(text)) << scheme << value;
}

TEST(SlideDrawingTest, TextStylesInherit)
{
    const DeckTheme theme = DeckTheme::defaultTheme();
    const DeckPalette palette{theme, DeckPalette::defaultMap()};
    const auto p = xml("<a:pPr><a:buAutoNum startAt=\"0\"/><a:buSzPct/><a:buClr><a:srgbClr val=\"bad\"/></a:buClr>"
                       "<a:spcBef/><a:defRPr b=\"0\" sz=\"2400\"/></a:pPr>");
    const DeckParaStyle read = DeckParaStyle::read(p->child("a:pPr"), palette);
    EXPECT_EQ(read.bullet, (DeckParaStyle::Bullet{DeckParaStyle::NumberBullet{"arabicPeriod", 1}}));
    EXPECT_EQ(read.bulletSize, (std::optional<DeckParaStyle::Spacing>{DeckParaStyle::Percent{1.0}}));
    // The colour is an optional inside an optional: the outer one says that the paragraph speaks
    // about bullet colour, the inner one holds the colour. An unreadable colour fills only the
    // outer.
    ASSERT_TRUE(read.bulletColor);
    EXPECT_FALSE(*read.bulletColor); // follows the text
    EXPECT_FALSE(read.before);       // neither percent nor points: inherited
    DeckParaStyle lower;
    lower.run.bold = true;
    lower.before = DeckParaStyle::Points{6};
    lower.bulletColor = std::optional<DeckColor>(DeckColor{1, 0, 0, 1});
    // Overlaying takes over what `read` sets and keeps the rest: bold is false because an explicit
    // "0" beats the inherited true, while the 6 points before stay since `read` left them unset.
    // The bullet's red gives way to following the text.
    lower.overlay(read);
    EXPECT_EQ(lower.run.bold, false);
    EXPECT_EQ(lower.run.size, 24.0);
    EXPECT_EQ(lower.before, (std::optional<DeckParaStyle::Spacing>{DeckParaStyle::Points{6}}));
    EXPECT_FALSE(*lower.bulletColor);

    const auto levels = xml("<a:lstStyle><a:lvl1pPr marL=\"12700\"/><a:lvl10pPr marL=\"1\"/><a:defPPr marL=\"2\"/></a:lstStyle>");
    const auto nine = DeckParaStyle::readLevels(levels->child("a:lstStyle"), palette);
    EXPECT_EQ(nine[0].marL, 1.0);
    for (size_t i = 1; i < 9; ++i)
        EXPECT_EQ(nine[i], DeckParaStyle{}) << i;

    DeckBodyStyle body;
    const auto inherited = xml("<a:bodyPr lIns=\"0\" vert=\"vert\" wrap=\"square\"><a:normAutofit fontScale=\"62500\"/></a:bodyPr>");
    // apply() is called from the farthest source to the shape itself, each call writing over what
    // its element states. "a:spAutoFit" replaces the inherited shrinking altogether, so the 62500
    // / 100000 = 0.625 font scale goes back to 1 as well.
    body.apply(inherited->child("a:bodyPr"));
    EXPECT_EQ(body.left, 0.0);
    EXPECT_TRUE(body.shrink);
    EXPECT_EQ(body.fontScale, 0.625);
    const auto own = xml("<a:bodyPr vert=\"horz\" anchor=\"b\"><a:spAutoFit/></a:bodyPr>");
    body.apply(own->child("a:bodyPr"));
    EXPECT_FALSE(body.vertical);
    EXPECT_FALSE(body.shrink);
    EXPECT_EQ(body.fontScale, 1.0);
    EXPECT_EQ(body.anchor, "b");
    EXPECT_EQ(body.top, 3.6); // what the element does not say stays
}

TEST(SlideDrawingTest, TextLayout)
{
    const DeckTheme theme = DeckTheme::defaultTheme();
    const DeckPalette palette{theme, DeckPalette::defaultMap()};
    DeckParaStyle::Levels levels;
    auto layOut = [&](const QString& paragraphs, const DeckBodyStyle& style = {}, double width = 400) {
        const auto body = xml("<p:txBody>" + paragraphs + "</p:txBody>");
        // The node tree ends with this lambda while the layout is returned, so a layout must not
        // point into the nodes it was made from. 7 is the slide number that a field shows.
        return DeckTextLayout::layOut(*body->child("p:txBody"), levels, style, theme, palette, 7, width);
    };
    const QString run = "<a:r><a:rPr sz=\"2000\"/><a:t>Text</a:t></a:r>";
    // Points of line spacing make every line that high; the first space
    // before and the last space after are not applied.
    const auto points = layOut("<a:p><a:pPr><a:lnSpc><a:spcPts val=\"3000\"/></a:lnSpc><a:spcBef><a:spcPts val=\"1000\"/></a:spcBef>"
                               "<a:spcAft><a:spcPts val=\"500\"/></a:spcAft></a:pPr>" + run + "</a:p>"
                               "<a:p><a:pPr><a:lnSpc><a:spcPts val=\"3000\"/></a:lnSpc><a:spcBef><a:spcPts val=\"1000\"/></a:spcBef>"
                               "<a:spcAft><a:spcPts val=\"500\"/></a:spcAft></a:pPr>" + run + "</a:p>");
    // The gap between the paragraphs is the first one's 5 after plus the second one's 10 before;
    // they add up and do not collapse into the larger. The total is 75.
    EXPECT_NEAR(points.height, 30 + 5 + 10 + 30, 1e-9);
    ASSERT_EQ(points.lines.size(), 2u);
    // An empty paragraph takes one line of its end size and shows nothing.
    const auto empty = layOut("<a:p>" + run + "</a:p><a:p><a:endParaRPr sz=\"4000\"/></a:p><a:p>" + run + "</a:p>");
    // The empty paragraph leaves no entry in `lines`, only height: taking two single paragraphs
    // from the total leaves its own line, which at 40 points must exceed 46.
    EXPECT_EQ(empty.lines.size(), 2u);
    const double one = layOut("<a:p>" + run + "</a:p>").height;
    EXPECT_GT(empty.height - 2 * one, 40 * 1.15);
    // A field shows the slide's number; wrapping off keeps one line.
    const auto field = layOut("<a:p><a:fld type=\"slidenum\"><a:t>‹#›</a:t></a:fld></a:p>");
    ASSERT_EQ(field.lines.size(), 1u);
    EXPECT_EQ(field.lines[0].text(), "7");
    const QString longText = "<a:p><a:r><a:t>" + QString("word ").repeated(60) + "</a:t></a:r></a:p>";
    EXPECT_GT(layOut(longText, {}, 200).lines.size(), 3u);
    DeckBodyStyle noWrap;
    noWrap.wrap = false;
    EXPECT_EQ(layOut(longText, noWrap, 200).lines.size(), 1u);

    // Numbering continues over deeper levels and character bullets, and restarts after "a:buNone".
    const QString num = "<a:pPr><a:buAutoNum type=\"arabicPeriod\"/></a:pPr>";
    const QString deeper = "<a:pPr lvl=\"1\"><a:buAutoNum type=\"alphaLcParenR\"/></a:pPr>";
    const QString chars = "<a:pPr><a:buChar char=\"-\"/></a:pPr>";
    const QString off = "<a:pPr><a:buNone/></a:pPr>";
    auto p = [&](const QString& pPr) { return "<a:p>" + pPr + run + "</a:p>"; };
    const auto list = layOut(p(num) + p(num) + p(deeper) + p(num) + p(chars) + p(num) + p(off) + p(num) +
                             p("<a:pPr><a:buAutoNum type=\"arabicPeriod\" startAt=\"5\"/></a:pPr>"));
    QStringList bullets;
    for (const auto& b : list.bullets)
        bullets << b.text();
    // Nine paragraphs give eight bullets, as "a:buNone" shows none. A number is the start value
    // plus the paragraph's place in its run. After the interruption the run begins again at 1, and
    // the last paragraph is second in it, so its start of 5 gives 5 + 1 = 6.
    EXPECT_EQ(bullets, (QStringList{"1.", "2.", "a)", "3.", "-", "4.", "1.", "6."})) << bullets.join(' ').toStdString();

    // Caps reach the bullet; a centred paragraph keeps its bullet just left of its text.
    const auto caps = layOut("<a:p><a:pPr algn=\"ctr\"><a:buAutoNum type=\"alphaLcPeriod\"/></a:pPr>"
                             "<a:r><a:rPr sz=\"2000\" cap=\"all\"/><a:t>x</a:t></a:r></a:p>");
    ASSERT_EQ(caps.bullets.size(), 1u);
    EXPECT_EQ(caps.bullets[0].text(), "A.");
    EXPECT_NEAR(caps.lines[0].x - caps.bullets[0].x - caps.bullets[0].width(), 5, 0.5);
    EXPECT_GT(caps.lines[0].x, 150);
}

// Character spacing ("spc", hundredths of a point) sets every character
// cluster of its run that much further from the next: two spacings of one
// run differ in width by their difference times its clusters, whatever the
// text around the run.
TEST(SlideDrawingTest, CharacterSpacingMovesEveryCluster)
{
    const DeckTheme theme = DeckTheme::defaultTheme();
    const DeckPalette palette{theme, DeckPalette::defaultMap()};
    auto width = [&](const QString& runs) {
        const auto body = xml("<p:txBody><a:p>" + runs + "</a:p></p:txBody>");
        const auto layout = DeckTextLayout::layOut(*body->child("p:txBody"), {}, {}, theme, palette, 1, 2000);
        EXPECT_EQ(layout.lines.size(), 1u);
        return layout.lines.empty() ? 0.0 : layout.lines[0].width();
    };
    auto run = [](const QString& text, int spc) {
        return "<a:r><a:rPr sz=\"1800\" spc=\"" + QString::number(spc) + "\"/><a:t>" + text + "</a:t></a:r>";
    };
    const QString plain = "<a:r><a:rPr sz=\"1800\"/><a:t>Plain words </a:t></a:r>";
    const struct {
        QString text;
        int low, high;
        double clusters;
        QString before;
    } cases[] = {
        {"Spaced letters", 50, 800, 14, {}},
        {"Spaced letters", -200, 100, 14, {}},
        {QStringLiteral("Cafe\u0301 au lait"), 100, 300, 12, {}}, // one cluster of two characters
        {"Spaced letters", 100, 600, 14, plain},                  // a plain run before keeps its width
    };
    for (const auto& c : cases) {
        const double low = width(c.before + run(c.text, c.low));
        const double high = width(c.before + run(c.text, c.high));
        // For the first case the difference is 14 * (800 - 50) / 100 = 105 points. Comparing two
        // spacings cancels the glyphs' own widths, so no font metrics need to be known.
        EXPECT_NEAR(high - low, c.clusters * (c.high - c.low) / 100.0, 0.3) << c.text.toStdString() << " " << c.high;
    }
}

TEST(SlideDrawingTest, AutofitShrinksAtMostTenTimes)
{
    SlidePackage package;
    const QString tall = "<a:p><a:r><a:rPr sz=\"4000\"/><a:t>" + QString("many words here ").repeated(200) + "</a:t></a:r></a:p>";
    package.slides = {shape(xfrm(0, 0, 1270000, 127000) + red, tall)};
    const DeckSlide s = slideOf(package);
    const DeckTheme& theme = s.theme();
    DeckBodyStyle style;
    style.shrink = true;
    const auto body = s.slide()->find("p:cSld/p:spTree/p:sp/p:txBody");
    const DeckParaStyle::Levels levels;
    // The shape is 1270000 / 12700 = 100 points wide; less 7.2 points of default inset on each
    // side about 86 remain for text.
    const double full = DeckTextLayout::layOut(*body, levels, style, theme, s.palette(), 1, 86).height;
    DeckBodyStyle tenth = style;
    // Ten steps of a tenth each leave 0.9^10, about 0.35 of the font size, and line spacing loses
    // a fifth. Smaller letters also need fewer lines, so the height must fall below half.
    tenth.fontScale = std::pow(0.9, 10);
    tenth.lineReduction = 0.2;
    const double shrunk = DeckTextLayout::layOut(*body, levels, tenth, theme, s.palette(), 1, 86).height;
    EXPECT_LT(shrunk, full / 2);
    QImage image(100, 100, QImage::Format_RGB32);
    QPainter painter(&image);
    // Even at the smallest scale the text is far taller than 10 points, so the shrinking has to
    // end by its step limit and not by fitting. The check is that the call returns.
    DeckTextLayout::draw(*body, levels, style, theme, s.palette(), 1, painter, QRectF(0, 0, 100, 10)); // does not hang
}

TEST(SlideDrawingTest, SlidesDrawInOrderWithMastersAndBackgrounds)
{
    const double scale = 1;
    // 127000 EMU are 10 points, so the squares are 10 by 10: the master's plain one at (0, 0), its
    // title placeholder at (20, 0), the layout's at (0, 20).
    SlidePackage package;
    package.masterTree = shape(xfrm(0, 0, 127000, 127000) + red) +
                         shape(xfrm(254000, 0, 127000, 127000) + red, {}, "<p:ph type=\"title\"/>");
    package.masterExtra += QString();
    package.layoutTree = shape(xfrm(0, 254000, 127000, 127000) + "<a:solidFill><a:srgbClr val=\"00FF00\"/></a:solidFill>");
    const QString bgRef = "<p:bg><p:bgRef idx=\"0\"><a:srgbClr val=\"0000FF\"/></p:bgRef></p:bg>";
    auto slide = [](const QString& attributes, const QString& bg, const QString& tree) {
        return QStringLiteral("<p:sld %1 %2><p:cSld>%3<p:spTree>%4</p:spTree></p:cSld></p:sld>")
            .arg(SlidePackage::ns(), attributes, bg, tree);
    };
    package.slides = {
        slide({}, bgRef, {}),
        slide("showMasterSp=\"0\"", {}, {}),
        slide("showMasterSp=\"false\"", "<p:bg><p:bgPr><a:effectLst/></p:bgPr></p:bg>", {}),
        slide({}, {}, shape(xfrm(508000, 0, 127000, 127000) + red, {}, {}, {}).replace("name=\"s\"", "name=\"s\" hidden=\"1\"") +
                          shape(xfrm(762000, 0, 127000, 127000) + red).replace("name=\"s\"", "name=\"s\" hidden=\"0\"")),
    };
    const auto deck = package.open();
    ASSERT_TRUE(deck);
    struct Expect {
        int slide;
        double x, y;
        QColor color;
    };
    // On slide 0 the point (25, 5) is blue, since the master's placeholder is not drawn, only its
    // plain shape. On slide 1 showMasterSp="0" takes away master and layout shapes alike; on slide
    // 2 the text "false" leaves them on. A background without a fill stays white. Slide 3 draws
    // the shape at x = 60 but not the hidden one at x = 40.
    const Expect cases[] = {
        {0, 5, 5, Qt::red},     {0, 25, 5, Qt::blue},  {0, 5, 25, Qt::green}, {0, 300, 300, Qt::blue},
        {1, 5, 5, Qt::white},   {1, 5, 25, Qt::white},
        {2, 5, 5, Qt::red},     {2, 300, 300, Qt::white},
        {3, 45, 5, Qt::white},  {3, 65, 5, Qt::red},
    };
    std::map<int, QImage> images;
    for (int i = 0; i < 4; ++i)
        images[i] = deck->image(i, 720);
    for (const auto& e : cases)
        EXPECT_EQ(pixel(images[e.slide], e.x, e.y, scale), e.color) << e.slide << " at " << e.x << "," << e.y;

    // Two threads drawing at once give what one does.
    QImage a, b;
    std::thread t1([&] { a = deck->image(0, 400); });
    std::thread t2([&] { b = deck->image(3, 400); });
    t1.join();
    t2.join();
    EXPECT_EQ(a, deck->image(0, 400));
    EXPECT_EQ(b, deck->image(3, 400));
}

TEST(SlideDrawingTest, TablesLayOutAndResolveStyles)
{
    SlidePackage package;
    package.slides = {QString()};
    const DeckSlide s = slideOf(package);
    auto cell = [](const QString& attributes, const QString& text = {}) {
        return QStringLiteral("<a:tc %1><a:txBody><a:bodyPr/><a:p>%2</a:p></a:txBody></a:tc>")
            .arg(attributes, text.isEmpty() ? QString() : QStringLiteral("<a:r><a:t>%1</a:t></a:r>").arg(text));
    };
    // The header asks for five of three columns, and merged cells continue a neighbour. The blanks
    // around the style id must be dropped for the style to be found.
    const auto table = xml(
        "<a:tbl><a:tblPr firstRow=\"1\" bandRow=\"1\"><a:tableStyleId> {5C22544A-7EE6-4342-B048-85BDC9FD1C3A}\n</a:tableStyleId></a:tblPr>"
        "<a:tblGrid><a:gridCol w=\"1270000\"/><a:gridCol w=\"1270000\"/><a:gridCol/></a:tblGrid>"
        "<a:tr h=\"127000\">" + cell("gridSpan=\"5\"", "Head") + cell("hMerge=\"1\"") + "</a:tr>"
        "<a:tr>" + cell({}, "one") + cell("rowSpan=\"3\"", "tall") + cell({}) + "</a:tr>"
        "<a:tr>" + cell({}, "two") + cell("vMerge=\"1\"") + "</a:tr>"
        "<a:tr h=\"254000\"></a:tr></a:tbl>");
    const DeckTable t(s, *table->child("a:tbl"), s.slidePath());
    const auto grid = t.layOut(QRectF(10, 20, 0, 0), {});
    // The rectangle gives only the origin; 1270000 EMU are 100 points, and a column without width
    // counts 0, so the last two edges are equal.
    ASSERT_EQ(grid.xs, (std::vector<double>{10, 110, 210, 210}));
    // Cells marked hMerge or vMerge are covered by a neighbour and not listed: 1 + 3 + 1 = 5. The
    // indexes below rely on this order: 0 is "Head", 1 "one", 2 "tall".
    ASSERT_EQ(grid.cells.size(), 5u);
    EXPECT_EQ(grid.cells[0].cs, 3); // reaches only to the last column
    EXPECT_EQ(grid.cells[2].rs, 3); // a span reaches only to the last row
    EXPECT_GT(grid.ys[1] - grid.ys[0], 10.0);   // the header grew to its text
    EXPECT_GT(grid.ys[2] - grid.ys[1], 10.0);   // an unset height grows to one line
    EXPECT_EQ(grid.ys[4] - grid.ys[3], 20.0);   // a row without cells keeps its height

    // Order matters: the whole table comes first and the more special parts later, and the header
    // cell, which lies in both wholeTbl and firstRow, takes the later one's fill.
    QStringList names;
    for (const auto& r : grid.regions)
        names << r.style->name;
    // The built-in accent style has no second band, so those rows show the whole table's part.
    EXPECT_EQ(names, (QStringList{"a:wholeTbl", "a:band1H", "a:band1H", "a:firstRow"}));
    // The header has the full accent fill and a 3 pt bottom line; the first
    // body row the 40 % tint; the second no band part, so the whole table's.
    const DeckColor accent{0x4F / 255.0, 0x81 / 255.0, 0xBD / 255.0, 1};
    EXPECT_EQ(t.cellFill(grid.cells[0], grid.regions), DeckFill::solid(accent));
    const auto band = t.cellFill(grid.cells[1], grid.regions);
    ASSERT_TRUE(band);
    EXPECT_GT(band->color.r, accent.r);
    // Edges go by number: 0 is the left one, 3 the bottom one.
    const auto bottom = t.edgeLine(grid.cells[0], 3, grid.regions);
    ASSERT_TRUE(bottom);
    EXPECT_EQ(bottom->width, 3.0);
    const auto left = t.edgeLine(grid.cells[1], 0, grid.regions);
    ASSERT_TRUE(left);
    EXPECT_EQ(left->width, 1.0);
    const auto header = t.textLevels(*grid.cells[0].node, DeckTable::regions(0, 0, grid.regions));
    EXPECT_EQ(header[0].run.bold, true);
    EXPECT_EQ(header[0].run.color, (DeckColor{1, 1, 1, 1}));
    EXPECT_EQ(header[0].run.font, "+mn-lt");

    // Own cell properties win over the style: no fill, and an own bottom line that hides the style's.
    const auto own = xml("<a:tbl><a:tblPr firstRow=\"1\"><a:tableStyleId>{5C22544A-7EE6-4342-B048-85BDC9FD1C3A}</a:tableStyleId></a:tblPr>"
                         "<a:tblGrid><a:gridCol w=\"12700\"/></a:tblGrid><a:tr><a:tc><a:tcPr><a:lnB><a:noFill/></a:lnB><a:noFill/></a:tcPr></a:tc></a:tr></a:tbl>");
    const DeckTable o(s, *own->child("a:tbl"), s.slidePath());
    const auto g = o.layOut(QRectF(), {});
    ASSERT_EQ(g.cells.size(), 1u);
    EXPECT_EQ(o.cellFill(g.cells[0], g.regions), std::nullopt);
    const auto hidden = o.edgeLine(g.cells[0], 3, g.regions);
    ASSERT_TRUE(hidden);
    // The cell's own "a:noFill" line comes back as a line without colour and not as nullopt, so
    // that it can stand in the way of the style's line.
    EXPECT_FALSE(hidden->color);

    // Nothing to draw without a grid or rows, and an unknown style gives no parts.
    for (const char* bare : {"<a:tbl><a:tr/></a:tbl>", "<a:tbl><a:tblGrid><a:gridCol w=\"1\"/></a:tblGrid></a:tbl>"}) {
        const auto node = xml(bare);
        EXPECT_TRUE(DeckTable(s, *node->child("a:tbl"), "p").layOut({}, {}).cells.empty()) << bare;
    }
    EXPECT_EQ(DeckTable::builtInStyle("{nothing}"), nullptr);
    // This compares pointers: asking twice must give the same object, not an equal copy, as a
    // region refers to its style by pointer.
    EXPECT_EQ(DeckTable::builtInStyle("{5940675A-B579-460E-94D1-54222C63F5DA}"),
              DeckTable::builtInStyle("{5940675A-B579-460E-94D1-54222C63F5DA}"));
}

TEST(SlideDrawingTest, HostileDecksDrawNothingAndNeverOverflow)
{
    // 9144000 x 6858000 EMU is 720 x 540 points, the whole slide, so red in the middle pixel (100,
    // 75) of a 200 x 150 picture shows that the slide was drawn.
    const QString box = shape(xfrm(0, 0, 9144000, 6858000) + "<a:prstGeom prst=\"rect\"/>" + red);
    auto groups = [&](int depth) {
        return QStringLiteral("<p:grpSp><p:nvGrpSpPr><p:cNvPr id=\"3\" name=\"g\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>"
                              "<p:grpSpPr/>")
                   .repeated(depth) +
               box + QStringLiteral("</p:grpSp>").repeated(depth);
    };
    // Groups nested as deep as a tree may go still draw what they hold.
    SlidePackage deep;
    deep.slides = {groups(120)};
    const auto readable = deep.open();
    ASSERT_TRUE(readable);
    const QImage drawn = readable->image(0, 200);
    ASSERT_FALSE(drawn.isNull());
    EXPECT_EQ(drawn.pixelColor(100, 75), QColor(Qt::red));
    EXPECT_FALSE(readable->refused());

    // Past the tree's depth, or past what one slide may hold, the slide
    // gives no picture and the deck says it was refused; the other slides
    // still draw.
    struct Case {
        const char* name;
        QString slide;
    };
    // The three cases pass different limits: nested groups and unclosed elements each go one level
    // deeper, while the flood stays flat and holds one element more than a slide may.
    const Case cases[] = {
        {"groups past the depth", groups(5'000)},
        {"bare elements far past the depth", QStringLiteral("<p:sp>").repeated(13'400)},
        {"a flood of empty shapes", QStringLiteral("<p:sp/>").repeated(Deck::slideElements + 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SlidePackage hostile;
        hostile.slides = {c.slide, box};
        const auto deck = hostile.open();
        ASSERT_TRUE(deck);
        EXPECT_TRUE(deck->image(0, 200).isNull());
        EXPECT_TRUE(deck->refused());
        EXPECT_EQ(deck->image(1, 200).pixelColor(100, 75), QColor(Qt::red));
    }

    // A deep presentation part leaves no deck at all.
    SlidePackage envelope;
    envelope.size = QStringLiteral("<p:extLst>").repeated(1'000);
    envelope.slides = {box};
    EXPECT_FALSE(envelope.open());
}

// The slides of one deck share one budget, each slide charged the first
// time it is read: many slides each within their own bound add up past it,
// while one slide drawn again and again costs the deck nothing more.
TEST(SlideDrawingTest, TheSlidesOfADeckAddUpToOneBudget)
{
    // 1000 elements are left free for the slide's own wrapping elements, so a single slide stays
    // within its bound.
    const QString crowded = QStringLiteral("<p:sp/>").repeated(Deck::slideElements - 1000);
    SlidePackage package;
    // The whole number of full slides that fit the budget; the loop's `<=` adds one more. If the
    // budget is exactly `within` full slides, the extra slide goes past it as long as 1000 *
    // (within + 1) is less than slideElements, since each slide is about 1000 short of full.
    const int within = int(Deck::slidesElements / Deck::slideElements);
    for (int i = 0; i <= within; ++i) package.slides << crowded;
    const auto deck = package.open();
    ASSERT_TRUE(deck);
    for (int i = 0; i < within; ++i) EXPECT_TRUE(deck->readPart(deck->slides().at(i))) << i;
    // Counted again, this one read would take the deck past its budget.
    EXPECT_TRUE(deck->readPart(deck->slides().at(0)));
    EXPECT_FALSE(deck->refused());
    // The last slide is within its own bound, so it is the deck's total that refuses it; refused()
    // was false just before.
    EXPECT_FALSE(deck->readPart(deck->slides().at(within)));
    EXPECT_TRUE(deck->refused());
    // What was read within the budget still draws.
    EXPECT_TRUE(deck->readPart(deck->slides().at(0)));
}

TEST(SlideDrawingTest, PartsAndPicturesPastTheCapAreMissing)
{
    // A picture that inflates past the cap is not decoded at all, however
    // well it compresses.
    SlidePackage package;
    package.slides = {QString()};
    package.media["ppt/media/huge.png"] = QByteArray(Deck::partLimit + 1, '\0');
    const auto deck = package.open();
    ASSERT_TRUE(deck);
    // Zero bytes are no PNG, so a null picture alone would not show why it is missing; refused()
    // tells that the size limit stopped it. The data is one byte over the limit.
    EXPECT_TRUE(deck->picture("ppt/media/huge.png", 64).isNull());
    EXPECT_TRUE(deck->refused());
}
