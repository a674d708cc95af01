#include "viewers/pdf/PDFTextPick.h"

#include "support/MiniPDF.h"

#include <poppler-qt6.h>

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

namespace {

std::shared_ptr<PDFDocument> readOf(const test::MiniPDF& pdf)
{
    auto shown = std::make_shared<PDFDocument>();
    shown->document = Poppler::Document::loadFromData(pdf.bytes());
    return shown;
}

test::MiniPDF pagesOf(const std::vector<QStringList>& lines)
{
    test::MiniPDF pdf;
    for (const QStringList& page : lines) pdf.pages.push_back({.lines = page});
    return pdf;
}

QString textOf(const std::vector<Word>& words)
{
    QStringList texts;
    for (const Word& word : words) texts << word.text;
    return texts.join(u' ');
}

} // namespace

// A page's words are listed once for each read of the file: a later press
// on the page picks from the same list, another page and a new read of the
// changed file are listed afresh, and what is no page has no words.
TEST(PDFTextPick, APagesWordsAreListedOncePerReadOfTheFile)
{
    const std::shared_ptr<PDFDocument> first = readOf(pagesOf({{QStringLiteral("alpha one")}, {QStringLiteral("beta two")}}));
    const std::shared_ptr<PDFDocument> changed = readOf(pagesOf({{QStringLiteral("gamma three")}}));
    ASSERT_TRUE(first->document && changed->document);
    PDFTextPick::PageWords words;
    const auto pressed = words.of(first, 0);
    const struct {
        const char* name;
        std::shared_ptr<PDFDocument> document;
        int page;
        QString text;
    } cases[] = {
        {"a page", first, 0, QStringLiteral("alpha one")},
        {"another page", first, 1, QStringLiteral("beta two")},
        {"the changed file", changed, 0, QStringLiteral("gamma three")},
        {"past the last page", changed, 5, QString()},
        {"before the first page", changed, -1, QString()},
        {"no document", nullptr, 0, QString()},
    };
    for (const auto& c : cases) EXPECT_EQ(textOf(*words.of(c.document, c.page)), c.text) << c.name;
    EXPECT_EQ(textOf(*pressed), QStringLiteral("alpha one"));
    // Back on the first read: listed again, as the last read replaced it;
    // twice in a row on one page: the same list.
    const auto again = words.of(first, 0);
    EXPECT_EQ(textOf(*again), QStringLiteral("alpha one"));
    EXPECT_EQ(words.of(first, 0), again);
}
