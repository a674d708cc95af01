/*
 * Checks how DrawingML colour elements become RGBA values, and how a theme part supplies the named
 * ones. Most cases are short XML texts that are parsed, resolved against a palette and compared
 * within a small tolerance, where no colour at all is a result of its own, distinct from black.
 * The palette joins a theme's colour slots with a map from names such as bg1 to those slots, so a
 * scheme colour passes through both.
 */
#include "office/slides/Deck.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <cmath>

using namespace corbelia;

namespace {

const char* drawingNS = "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"";

// Parses one element written without its namespace, which keeps the tables below readable.
std::shared_ptr<DeckNode> element(const QString& xml)
{
    // The namespace goes on the first element written.
    QString text = xml;
    // The first space, slash or closing bracket ends the tag name, so "<a:srgbClr/>" gets the
    // declaration just before its slash. The text must contain one of them.
    const qsizetype at = text.indexOf(QRegularExpression(QStringLiteral("[ />]")));
    text.insert(at, QLatin1Char(' ') + QString::fromLatin1(drawingNS));
    return parseDeckNode(text.toUtf8());
}

// Compares two colours that may be absent; the text names the case in the failure message.
void expectNear(const std::optional<DeckColor>& got, const std::optional<DeckColor>& want, const QString& what)
{
    // Leaves only this helper on a mismatch, before an absent colour is read; the caller's table
    // goes on with its next row.
    ASSERT_EQ(got.has_value(), want.has_value()) << what.toStdString();
    if (!want)
        return;
    // The tolerance is finer than one step of an 8-bit channel, 1 / 255 or about 0.004, so a
    // colour that is off by one step fails.
    EXPECT_NEAR(got->r, want->r, 1e-3) << what.toStdString();
    EXPECT_NEAR(got->g, want->g, 1e-3) << what.toStdString();
    EXPECT_NEAR(got->b, want->b, 1e-3) << what.toStdString();
    EXPECT_NEAR(got->a, want->a, 1e-3) << what.toStdString();
}

DeckPalette defaultPalette()
{
    // The map is left empty, so names such as bg1 have to resolve through the built-in one.
    return DeckPalette{DeckTheme::defaultTheme(), {}};
}

} // namespace

TEST(DeckColorTest, HexParsing)
{
    // Exactly six characters are needed, but a sign may be one of them: "+00001" reads as the
    // number 1, a blue of 1 / 255, and "-00000" as zero. A negative number gives no colour.
    const std::pair<const char*, std::optional<DeckColor>> cases[] = {
        {"ff8800", DeckColor{1, 0x88 / 255.0, 0, 1}},
        {"FFFFFF", DeckColor{1, 1, 1, 1}},
        {"FFF", std::nullopt},
        {"FFFFFFF", std::nullopt},
        {"GG0000", std::nullopt},
        {"+00001", DeckColor{0, 0, 1 / 255.0, 1}},
        {"-00000", DeckColor{0, 0, 0, 1}},
        {"-00001", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, want] : cases)
        expectNear(DeckColor::fromHex(text), want, text);
}

TEST(DeckColorTest, ColourElementsResolve)
{
    // Black is also the fallback for names that cannot be resolved, such as accent7 or an unknown
    // preset. An srgbClr with a missing or malformed value gives no colour instead.
    const DeckColor black{0, 0, 0, 1};
    const DeckColor red{1, 0, 0, 1};
    // Red's opposite, reached in three ways below: half a turn of hue, the complement and the
    // inverse.
    const DeckColor cyan{0, 1, 1, 1};
    struct Case {
        const char* xml;
        std::optional<DeckColor> want;
        // Stands in for phClr where given; without it phClr falls back to black.
        std::optional<DeckColor> placeholder = {};
    };
    // Amounts are in thousandths of a percent, so 50000 is a half, and hues in 60000ths of a
    // degree: -5400000 is -90 degrees, which turns red to 270 degrees, violet. Setting alpha may
    // exceed 1, as the 1.5 shows, while offsetting it stops at 1.
    const Case cases[] = {
        {"<a:srgbClr val=\"FF0000\"/>", red},
        {"<a:srgbClr val=\"FFF\"/>", std::nullopt},
        {"<a:srgbClr/>", std::nullopt},
        {"<a:sysClr val=\"windowText\"/>", black},
        {"<a:sysClr val=\"window\"/>", DeckColor{1, 1, 1, 1}},
        {"<a:sysClr val=\"window\" lastClr=\"FF0000\"/>", red},
        {"<a:schemeClr val=\"bg1\"/>", DeckColor{1, 1, 1, 1}}, // through the built-in map to lt1
        {"<a:schemeClr/>", black},                             // tx1
        {"<a:schemeClr val=\"accent7\"/>", black},
        {"<a:schemeClr val=\"accent1\"/>", DeckColor::fromHex("4472C4")},
        {"<a:schemeClr val=\"phClr\"><a:lumMod val=\"50000\"/></a:schemeClr>", black},
        {"<a:schemeClr val=\"phClr\"/>", red, red},
        {"<a:prstClr val=\"teal\"/>", DeckColor{0, 0.5, 0.5, 1}},
        {"<a:prstClr val=\"Teal\"/>", black},
        {"<a:prstClr val=\"aliceBlue\"/>", black},
        {"<a:scrgbClr r=\"100000\" g=\"0\" b=\"0\"/>", red},
        {"<a:scrgbClr r=\"150000\" g=\"0\" b=\"0\"/>", DeckColor{1.055 * std::pow(1.5, 1 / 2.4) - 0.055, 0, 0, 1}},
        {"<a:scrgbClr r=\"50%\" g=\"0\" b=\"0\"/>", black},
        {"<a:hslClr hue=\"0\" sat=\"100000\" lum=\"50000\"/>", red},
        {"<a:hslClr hue=\"0\" sat=\"0\" lum=\"25000\"/>", DeckColor{0.25, 0.25, 0.25, 1}},
        {"<a:solidFill/>", std::nullopt},
        // Transforms, in document order.
        {"<a:srgbClr val=\"FF0000\"><a:alpha val=\"150000\"/></a:srgbClr>", DeckColor{1, 0, 0, 1.5}},
        {"<a:srgbClr val=\"FF0000\"><a:alphaOff val=\"150000\"/></a:srgbClr>", red},
        {"<a:srgbClr val=\"FF0000\"><a:alpha val=\"50000\"/><a:alphaMod val=\"50000\"/></a:srgbClr>", DeckColor{1, 0, 0, 0.25}},
        {"<a:srgbClr val=\"4472C4\"><a:tint val=\"0\"/></a:srgbClr>", DeckColor{1, 1, 1, 1}},
        {"<a:srgbClr val=\"4472C4\"><a:shade val=\"0\"/></a:srgbClr>", black},
        {"<a:srgbClr val=\"4472C4\"><a:tint val=\"100000\"/></a:srgbClr>", DeckColor::fromHex("4472C4")},
        {"<a:srgbClr val=\"4472C4\"><a:shade val=\"100000\"/></a:srgbClr>", DeckColor::fromHex("4472C4")},
        {"<a:srgbClr val=\"808080\"><a:tint val=\"50000\"/></a:srgbClr>", DeckColor{0.8024, 0.8024, 0.8024, 1}},
        {"<a:srgbClr val=\"FF0000\"><a:hueOff val=\"10800000\"/></a:srgbClr>", cyan},
        {"<a:srgbClr val=\"FF0000\"><a:comp/></a:srgbClr>", cyan},
        {"<a:srgbClr val=\"808080\"><a:comp/></a:srgbClr>", DeckColor{128 / 255.0, 128 / 255.0, 128 / 255.0, 1}},
        {"<a:srgbClr val=\"00FF00\"><a:gray/></a:srgbClr>", DeckColor{0.59, 0.59, 0.59, 1}},
        {"<a:srgbClr val=\"FF0000\"><a:inv/></a:srgbClr>", cyan},
        {"<a:srgbClr val=\"FF0000\"><a:lumMod val=\"50000\"/></a:srgbClr>", DeckColor{0.5, 0, 0, 1}},
        {"<a:srgbClr val=\"FF0000\"><a:lumOff val=\"-100000\"/></a:srgbClr>", black},
        {"<a:srgbClr val=\"FF0000\"><a:sat val=\"0\"/></a:srgbClr>", DeckColor{0.5, 0.5, 0.5, 1}},
        {"<a:srgbClr val=\"FF0000\"><a:hue val=\"7200000\"/></a:srgbClr>", DeckColor{0, 1, 0, 1}},
        {"<a:srgbClr val=\"FF0000\"><a:hueOff val=\"-5400000\"/></a:srgbClr>", DeckColor{0.5, 0, 1, 1}},
        {"<a:srgbClr val=\"000000\"><a:red val=\"100000\"/><a:blue val=\"50000\"/></a:srgbClr>", DeckColor{1, 0, 0.5, 1}},
        {"<a:srgbClr val=\"FFFFFF\"><a:greenMod val=\"0\"/></a:srgbClr>", DeckColor{1, 0, 1, 1}},
        {"<a:srgbClr val=\"FF0000\"><a:gamma/><a:redOff val=\"1\"/></a:srgbClr>", red},
    };
    const DeckPalette palette = defaultPalette();
    for (const Case& c : cases) {
        const auto node = element(c.xml);
        ASSERT_TRUE(node) << c.xml;
        // Tint mixes towards white in linear light, not in the stored values: grey 808080 is
        // 0.2159 linear, half of it plus 0.5 is 0.6079, and back in sRGB that is 0.8024.
        expectNear(palette.color(*node, c.placeholder), c.want, c.xml);
    }
}

TEST(DeckColorTest, OrderOfTransformsAndTheMap)
{
    const DeckPalette palette = defaultPalette();
    // The lightness of 4472C4 is about 0.518. Halving and then adding 0.5 gives 0.759, while
    // adding first and then halving ends near 0.5, so the transforms cannot be sorted or merged.
    const auto one = palette.color(*element("<a:srgbClr val=\"4472C4\"><a:lumMod val=\"50000\"/><a:lumOff val=\"50000\"/></a:srgbClr>"));
    const auto two = palette.color(*element("<a:srgbClr val=\"4472C4\"><a:lumOff val=\"50000\"/><a:lumMod val=\"50000\"/></a:srgbClr>"));
    ASSERT_TRUE(one && two);
    EXPECT_NE(*one, *two);

    DeckPalette mapped = palette;
    // An entry in the palette's own map takes the place of the built-in bg1 to lt1.
    mapped.map = {{"bg1", "dk1"}};
    expectNear(mapped.color(*element("<a:schemeClr val=\"bg1\"/>")), DeckColor{0, 0, 0, 1}, "bg1 -> dk1");

    // The first child is no colour and the second is not six digits, so the search must go on to
    // the third.
    const auto fill = element("<a:solidFill><a:extLst/><a:srgbClr val=\"BAD\"/><a:prstClr val=\"red\"/></a:solidFill>");
    expectNear(palette.firstColor(fill.get()), DeckColor{1, 0, 0, 1}, "first colour child");
}

TEST(DeckColorTest, HSLHelpers)
{
    const HSL hsl = rgbToHSL(1, 0, 0);
    EXPECT_DOUBLE_EQ(hsl.h, 0);
    EXPECT_DOUBLE_EQ(hsl.s, 1);
    EXPECT_DOUBLE_EQ(hsl.l, 0.5);
    // Hue is a fraction of a full turn, so blue at 240 degrees is 2 / 3.
    EXPECT_NEAR(rgbToHSL(0, 0, 1).h, 2.0 / 3, 1e-12);
    // Hues wrap round, so -0.25 and 0.75 are the same.
    EXPECT_DOUBLE_EQ(hueToRGB(0, 1, -0.25), hueToRGB(0, 1, 0.75));
    // This helper holds its result between 0 and 1, whereas the scrgbClr case of 150000 above
    // expects a channel of about 1.19; one cannot simply be replaced by the other.
    EXPECT_DOUBLE_EQ(linearToSRGB(2), 1);
    EXPECT_DOUBLE_EQ(linearToSRGB(-1), 0);
}

TEST(DeckColorTest, ThemesRead)
{
    // With no theme part at all the defaults apply, with all twelve colour slots.
    EXPECT_EQ(Deck::readTheme(nullptr).minorFont, "Calibri");
    EXPECT_EQ(Deck::readTheme(nullptr).colors.size(), 12);

    const auto root = parseDeckNode(R"(<a:theme xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"><a:themeElements>
      <a:clrScheme name="x">
        <a:dk1><a:sysClr val="windowText" lastClr="111111"/></a:dk1>
        <a:lt1><a:sysClr val="window"/></a:lt1>
        <a:accent1><a:srgbClr val="FF0000"/></a:accent1>
        <a:accent1><a:srgbClr val="00FF00"/></a:accent1>
      </a:clrScheme>
      <a:fontScheme><a:majorFont><a:latin typeface="Georgia"/></a:majorFont><a:minorFont><a:latin typeface=""/></a:minorFont></a:fontScheme>
      <a:fmtScheme><a:fillStyleLst><a:solidFill/><a:gradFill/></a:fillStyleLst><a:lnStyleLst><a:ln/></a:lnStyleLst></a:fmtScheme>
    </a:themeElements></a:theme>)");
    const DeckTheme theme = Deck::readTheme(root.get());
    EXPECT_EQ(theme.colors.size(), 2); // lt1 has no colour and is left out
    // The lastClr stored in the file wins over the system colour's name, which would give plain
    // black.
    expectNear(theme.colors.value("dk1"), DeckColor::fromHex("111111"), "dk1");
    expectNear(theme.colors.value("accent1"), DeckColor{0, 1, 0, 1}, "later slot wins");
    EXPECT_EQ(theme.majorFont, "Georgia");
    // An empty typeface counts as none and falls back to the default font.
    EXPECT_EQ(theme.minorFont, "Calibri");
    ASSERT_EQ(theme.fills.size(), 2u);
    // The fill list keeps document order, which matters because entries are picked by position.
    EXPECT_EQ(theme.fills[1]->name, "a:gradFill");
    EXPECT_EQ(theme.lines.size(), 1u);
    EXPECT_TRUE(theme.backgrounds.empty());

    // lt1 is missing, so bg1 falls through to black.
    const DeckPalette palette{theme, DeckPalette::defaultMap()};
    expectNear(palette.color(*element("<a:schemeClr val=\"bg1\"/>")), DeckColor{0, 0, 0, 1}, "missing slot");

    // Without themeElements the whole default theme is used. A colour scheme that is present but
    // incomplete, as above, is not topped up from the defaults.
    const auto noElements = parseDeckNode("<a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"/>");
    EXPECT_EQ(Deck::readTheme(noElements.get()).colors.size(), 12);
}
