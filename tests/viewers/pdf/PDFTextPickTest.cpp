#include "viewers/pdf/PDFTextPick.h"

#include <gtest/gtest.h>

using namespace corbelia;
using PDFTextPick::Word;

// Two lines of words, as a page gives them in reading order.
TEST(PDFTextPick, ADragTakesTheWordsBetweenItsEnds)
{
    const std::vector<Word> words{
        {QRectF(10, 10, 40, 12), QStringLiteral("Hello"), true},
        {QRectF(55, 10, 40, 12), QStringLiteral("world,"), false},
        {QRectF(10, 30, 30, 12), QStringLiteral("next"), true},
        {QRectF(45, 30, 30, 12), QStringLiteral("line."), false},
    };
    const struct {
        const char* name;
        QPointF from;
        QPointF to;
        QString text; // empty: nothing picked
        size_t boxes;
    } cases[] = {
        {"one word", {20, 15}, {30, 16}, QStringLiteral("Hello"), 1},
        {"along a line", {20, 15}, {70, 15}, QStringLiteral("Hello world,"), 2},
        {"backwards", {70, 15}, {20, 15}, QStringLiteral("Hello world,"), 2},
        {"across lines", {70, 15}, {20, 35}, QStringLiteral("world,\nnext"), 2},
        {"past the end", {20, 15}, {300, 200}, QStringLiteral("Hello world,\nnext line."), 4},
        // A click between words picks nothing; a drag from there picks.
        {"a click off the words", {100, 100}, {100, 100}, QString(), 0},
        {"a drag from off the words", {5, 5}, {60, 12}, QStringLiteral("Hello world,"), 2},
    };
    for (const auto& c : cases) {
        const PDFSelection picked = PDFTextPick::between(3, words, c.from, c.to);
        EXPECT_EQ(picked.text, c.text) << c.name;
        EXPECT_EQ(picked.boxes.size(), c.boxes) << c.name;
        EXPECT_EQ(picked.hasPage(), !c.text.isEmpty()) << c.name;
        if (picked.hasPage()) {
            EXPECT_EQ(picked.page, 3) << c.name;
        }
    }
    EXPECT_FALSE(PDFTextPick::between(0, {}, {1, 1}, {50, 50}).hasPage()) << "a page without words";
}
