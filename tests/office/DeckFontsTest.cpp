/*
 * Checks how font names from Office files turn into installed families, styled fonts and plain
 * bullet characters. A name is resolved to a family, and sometimes a style, before a QFont is made
 * from it, so the results depend on the substitute fonts being installed where the tests run.
 * Bullets written for symbol fonts take another path, where the text itself is replaced.
 */
#include "office/slides/DeckFonts.h"

#include <QFontInfo>

#include <gtest/gtest.h>

using namespace corbelia;

// The families scripts/deps installs: Carlito, Caladea and Liberation.
TEST(DeckFontsTest, OfficeNamesResolveToInstalledOrCompatibleFamilies)
{
    // The style is filled only when the name stands for one face of an installed family. "Segoe UI
    // Semibold" is substituted instead, so its weight does not come back as a style. An empty name
    // still gives a family.
    const std::pair<const char*, DeckFonts::Face> cases[] = {
        {"Calibri", {"Carlito", ""}},
        {"Calibri Light", {"Carlito", ""}},
        {"Aptos", {"Carlito", ""}},
        {"Segoe UI Semibold", {"Carlito", ""}},
        {"Cambria", {"Caladea", ""}},
        {"Georgia Pro", {"Liberation Sans", ""}},
        {"Arial", {"Liberation Sans", ""}},
        {"Helvetica Neue", {"Liberation Sans", ""}},
        {"Times New Roman", {"Liberation Serif", ""}},
        {"Courier New", {"Liberation Mono", ""}},
        {"Consolas", {"Liberation Mono", ""}},
        {"Liberation Mono", {"Liberation Mono", ""}},
        {"carlito", {"Carlito", ""}}, // an installed family, whatever the case
        {"Liberation Sans Bold", {"Liberation Sans", "Bold"}}, // a face by its full name
        {"LiberationSerif-Italic", {"Liberation Serif", "Italic"}}, // and by its PostScript name
        {"", {"Liberation Sans", ""}},
    };
    for (const auto& [name, want] : cases) {
        const DeckFonts::Face got = DeckFonts::face(name);
        EXPECT_EQ(got.family, want.family) << name;
        EXPECT_EQ(got.style, want.style) << name;
    }
    // One resolution for names that differ only in case.
    EXPECT_EQ(DeckFonts::face("CALIBRI"), DeckFonts::face("calibri"));
}

TEST(DeckFontsTest, SubstitutionRulesInOrder)
{
    // Only the head of each list is compared. Near names part ways: "Segoe UI Light" and "Segoe
    // Print" differ, and "Yu Gothic" matches a rule that "YuGothic" without the space does not.
    const std::pair<const char*, const char*> firsts[] = {
        {"Segoe UI Light", "Carlito"},   {"Segoe Print", "Liberation Sans"}, {"Noto Sans Mono", "Carlito"},
        {"Liberation Mono", "Liberation Mono"}, {"Yu Gothic", "Noto Sans CJK JP"}, {"YuGothic", "Liberation Sans"},
        {"Book Antiqua", "Caladea"},    {"Franklin Gothic Book", "Liberation Sans Narrow"}, {"Tinos", "Liberation Serif"},
    };
    for (const auto& [name, first] : firsts)
        EXPECT_EQ(DeckFonts::substitutes(name).value(0), first) << name;
}

TEST(DeckFontsTest, FontsAndTheirStyles)
{
    // The size carries one decimal even when whole, and the flags are bold and then italic.
    EXPECT_EQ(DeckFonts::fontKey("Calibri", 18, false, true), "Calibri|18.0|false|true");
    EXPECT_EQ(DeckFonts::fontKey("Calibri", 10.8, true, false), "Calibri|10.8|true|false");

    const QFont plain = DeckFonts::font("Calibri", 18, false, false);
    // QFontInfo reports the font really matched on this machine, not the one asked for.
    EXPECT_EQ(QFontInfo(plain).family(), "Carlito");
    EXPECT_DOUBLE_EQ(plain.pointSizeF(), 18);
    const QFont bold = DeckFonts::font("Calibri", 18, true, false);
    // A lower bound, as the matched face may report a weight other than exactly bold.
    EXPECT_GE(QFontInfo(bold).weight(), int(QFont::DemiBold));
    const QFont both = DeckFonts::font("Calibri", 18, true, true);
    EXPECT_TRUE(QFontInfo(both).italic());
    EXPECT_EQ(DeckFonts::font("Calibri", 18, false, false), plain); // cached
}

TEST(DeckFontsTest, SymbolFontBullets)
{
    const std::tuple<const char*, std::optional<QString>, const char*> cases[] = {
        {"-", QString("Symbol"), "\u2212"},
        {"-", QString("SYMBOL"), "\u2212"},
        {"-", QString("Symbol MT"), "-"},
        {"-", std::nullopt, "-"},
        {"", QString("Wingdings"), "\u2022"},
        {"\uF0A7", QString("Wingdings"), "\u25AA"},
        {"\u00A7", QString("Wingdings 3"), "\u25AA"},
        {"\u00FCxyz", QString("Webdings"), "\u2713"},
        {"q", QString("Wingdings"), "\u2751"},
        {"Z", QString("Symbol"), "\u2022"},
        {"long text", QString("Arial"), "long text"},
    };
    for (const auto& [text, font, want] : cases)
        EXPECT_EQ(DeckFonts::symbolText(QString::fromUtf8(text), font), QString::fromUtf8(want)) << text;
}
