/*
 * Runs a table of names through headingLevel: digits alone after "heading." give a level, so
 * "heading.12" gives 12, while an empty, signed, dotted or mixed ending gives nullopt.
 */
#include "interface/SmallViews.h"

#include <gtest/gtest.h>

using namespace corbelia;

TEST(SymbolOrMarkTest, OnlyHeadingAndAWholeNumberMakeAMark)
{
    const struct {
        const char* name;
        std::optional<int> level;
    } cases[] = {
        {"heading.3", 3}, {"heading.12", 12}, {"heading.", std::nullopt}, {"heading.x", std::nullopt},
        {"heading.3a", std::nullopt}, {"heading.-1", std::nullopt}, {"heading.1.5", std::nullopt},
        {"doc.text", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(headingLevel(QString::fromLatin1(c.name)), c.level) << c.name;
}
