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
