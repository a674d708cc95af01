/*
 * Holds SlimOptional to the behaviour of std::optional, for texts, whole numbers and Date moments.
 * The first test makes a present text in several ways and expects each to stay apart from none,
 * also after a trip back to std::optional. The second uses std::optional itself as the reference
 * and compares both types over the same pairs. The last stores values near the edges of their
 * ranges and checks that reading none throws.
 */
#include "platform/SlimOptional.h"

#include <QString>
#include <gtest/gtest.h>
#include <limits>
#include <optional>

using namespace corbelia;

namespace {

// Every way of making a present text, from a null one included, leaves it
// present: only none is null.
TEST(SlimOptionalTest, APresentEmptyTextStaysApartFromNone)
{
    struct Case {
        const char* what;
        SlimOptional<QString> made;
    };
    SlimOptional<QString> assigned;
    // Assigning a null QString must store a present empty text; it does not clear the optional.
    assigned = QString();
    SlimOptional<QString> emplaced;
    emplaced.emplace();
    const Case cases[] = {
        {"made from a null text", SlimOptional<QString>(QString())},
        {"made from an empty text", SlimOptional<QString>(QStringLiteral(""))},
        {"assigned a null text", assigned},
        {"emplaced with nothing", emplaced},
        {"made from a present null std::optional", SlimOptional<QString>(std::optional<QString>(QString()))},
        {"a copy", SlimOptional<QString>(assigned)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(c.made.has_value());
        EXPECT_TRUE(c.made->isEmpty());
        EXPECT_NE(c.made, SlimOptional<QString>());
        EXPECT_NE(c.made, std::nullopt);
        // The way back matters as much as the way in: a present empty text must not turn into
        // std::nullopt when it leaves as std::optional.
        const std::optional<QString> back = c.made;
        ASSERT_TRUE(back.has_value());
        EXPECT_TRUE(back->isEmpty());
    }
    SlimOptional<QString> gone = QStringLiteral("a");
    // An empty std::optional assigned over a present "a" must clear it, unlike the null text
    // assigned above, which stays present.
    gone = std::optional<QString>();
    EXPECT_FALSE(gone.has_value());
    EXPECT_EQ(gone, std::nullopt);
    EXPECT_EQ(std::optional<QString>(gone), std::nullopt);
}

// Compared and ordered as std::optional compares and orders.
TEST(SlimOptionalTest, ComparesAndOrdersAsStdOptional)
{
    // The second value is a present null text, so the 16 pairs include none against empty, where
    // std::optional says unequal and puts none first.
    const std::optional<QString> values[] = {std::nullopt, QString(), QStringLiteral("a"), QStringLiteral("b")};
    for (const auto& a : values) {
        for (const auto& b : values) {
            const SlimOptional<QString> slimA = a;
            const SlimOptional<QString> slimB = b;
            SCOPED_TRACE(QStringLiteral("%1 against %2")
                             .arg(a ? u'"' + *a + u'"' : QStringLiteral("none"), b ? u'"' + *b + u'"' : QStringLiteral("none"))
                             .toStdString());
            EXPECT_EQ(slimA == slimB, a == b);
            EXPECT_EQ(slimA == b, a == b);
            EXPECT_EQ(b == slimA, a == b);
            EXPECT_EQ(slimA < slimB, a < b);
            EXPECT_EQ(slimA >= slimB, a >= b);
            if (b) {
                // A bare text can only be taken from b when it is present. With a as none, the
                // comparison must be false even against the empty text.
                EXPECT_EQ(slimA == *b, a == *b);
            }
        }
    }
    EXPECT_EQ(SlimOptional<QString>(QStringLiteral("x")), u"x");
    EXPECT_EQ(SlimOptional<QString>(QStringLiteral("x")).value_or(QStringLiteral("y")), QStringLiteral("x"));
    EXPECT_EQ(SlimOptional<QString>().value_or(QStringLiteral("y")), QStringLiteral("y"));
}

// Numbers and moments: zero, negatives and the stand-in date are values;
// none throws where std::optional throws.
TEST(SlimOptionalTest, NumbersAndMomentsKeepEveryStoredValue)
{
    // The list ends one above the lowest qint64, so the test says nothing about storing the lowest
    // one itself.
    for (const qint64 v : {qint64(0), qint64(-1), std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::min() + 1}) {
        const SlimOptional<qint64> slim = v;
        EXPECT_TRUE(slim.has_value()) << v;
        EXPECT_EQ(slim.value(), v);
        EXPECT_EQ(std::optional<qint64>(slim), v);
    }
    // The stored type changes from qint64 to int on the way in, and 4032 fits both.
    SlimOptional<int> width = std::optional<qint64>(4032);
    EXPECT_EQ(width, 4032);
    width.reset();
    EXPECT_FALSE(width.has_value());
    EXPECT_THROW((void)width.value(), std::bad_optional_access);
    EXPECT_EQ(width.value_or(7), 7);

    for (const Date d : {Date{0}, Date{-1.5}, Date::distantPast(), Date{1.7e9}}) {
        const SlimOptional<Date> slim = d;
        EXPECT_TRUE(slim.has_value()) << d.seconds;
        EXPECT_EQ(slim->seconds, d.seconds);
    }
    SlimOptional<Date> deleted;
    EXPECT_FALSE(deleted.has_value());
    EXPECT_THROW((void)deleted.value(), std::bad_optional_access);
    // None sorts before a present moment, as with std::optional.
    EXPECT_TRUE(deleted < SlimOptional<Date>(Date{0}));
}

} // namespace
