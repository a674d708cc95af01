#include "platform/FoldedText.h"
#include "platform/Unicode.h"

#include <gtest/gtest.h>

using namespace corbelia;

TEST(UnicodeTest, UlowerComposesThenLowersWithoutALocale)
{
    struct Case {
        QString input;
        QString expected;
    };
    const Case cases[] = {
        {QStringLiteral("ÀBC"), QStringLiteral("àbc")},
        {QStringLiteral("A\u0300BC"), QStringLiteral("\u00E0bc")},       // decomposed input composes
        {QStringLiteral("ΑΘΗΝΑ"), QStringLiteral("αθηνα")},               // Greek
        {QStringLiteral("ПРИВЕТ"), QStringLiteral("привет")},             // Cyrillic
        {QStringLiteral("日本語ABC"), QStringLiteral("日本語abc")},      // scripts without case stay
        {QStringLiteral("Straße"), QStringLiteral("straße")},
        {QStringLiteral("\u0130"), QStringLiteral("i\u0307")},            // full mapping grows the text
        {QStringLiteral("123 4.5"), QStringLiteral("123 4.5")},
        {QString(), QString()},
    };
    for (const Case& c : cases) EXPECT_EQ(ulower(c.input), c.expected) << c.input.toStdString();
}

TEST(UnicodeTest, Properties)
{
    EXPECT_TRUE(isAlphabetic(U'a'));
    EXPECT_TRUE(isAlphabetic(U'\u05D0'));
    EXPECT_FALSE(isAlphabetic(U'7'));
    EXPECT_TRUE(isWhiteSpace(U' '));
    EXPECT_TRUE(isWhiteSpace(U'\u00A0'));
    EXPECT_FALSE(isWhiteSpace(U'x'));
}

// Folded text drops case and diacritics one character at a time, and each
// folded unit names the unit of the text it came from, for plain ASCII as
// for the rest and where the two meet.
TEST(UnicodeTest, FoldedTextKeepsWhereEachUnitCameFrom)
{
    struct Case {
        QString input;
        QString folded;
        std::vector<qsizetype> from;
    };
    const Case cases[] = {
        {QStringLiteral("Garden AZ az@[`{"), QStringLiteral("garden az az@[`{"),
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
        {QStringLiteral("Café"), QStringLiteral("cafe"), {0, 1, 2, 3}},
        {QStringLiteral("Cafe\u0301 X"), QStringLiteral("cafe x"), {0, 1, 2, 3, 5, 6}}, // a mark of its own goes
        {QStringLiteral("STRAßE"), QStringLiteral("straße"), {0, 1, 2, 3, 4, 5}}, // one unit for one
        {QStringLiteral("ÉCOLE"), QStringLiteral("ecole"), {0, 1, 2, 3, 4}},
        {QStringLiteral("a\U0001D400b"), QStringLiteral("a\U0001D400b"), {0, 1, 1, 3}}, // a pair stays whole
        // A syllable decomposes into more units than it had, again and again.
        {QStringLiteral("\uAC00a"), QStringLiteral("\u1100\u1161a"), {0, 0, 1}},
        {QStringLiteral("\uAC00\uAC00\uAC00"), QStringLiteral("\u1100\u1161\u1100\u1161\u1100\u1161"), {0, 0, 1, 1, 2, 2}},
        {QString(), QString(), {}},
    };
    for (const Case& c : cases) {
        const FoldedText folded = foldForSearch(c.input);
        EXPECT_EQ(folded.text, c.folded) << c.input.toStdString();
        EXPECT_EQ(folded.from, c.from) << c.input.toStdString();
    }
    const auto found = findFolded(QStringLiteral("Notes on the ORCHARD’s Harvest"), QStringLiteral("orchard"));
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, std::make_pair(qsizetype(13), qsizetype(7)));
}
