// Highlighter strokes snapped to the text lines they cover.
#include "sketch/SketchPageView.h"
#include "sketch/TextLines.h"

#include <gtest/gtest.h>
#include <cmath>

using namespace corbelia;

namespace {

// Four 12-point lines, 20 apart from y 100, each of ten 36-wide words every
// 40 from x 50: each line runs from 50 to 446.
QList<TextLines::Word> paragraph()
{
    QList<TextLines::Word> words;
    for (int line = 0; line < 4; ++line)
        for (int w = 0; w < 10; ++w)
            words.append({QRectF(50 + w * 40, 100 + line * 20, 36, 12), QStringLiteral("word"), line});
    return words;
}

QList<QPointF> across(double y, double from, double to, int n = 12)
{
    QList<QPointF> out;
    for (int i = 0; i < n; ++i) out.append({from + (to - from) * i / (n - 1), y});
    return out;
}

QList<QPointF> circle(QPointF centre, double rx, double ry, int n = 24)
{
    QList<QPointF> out;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * M_PI * i / n;
        out.append(centre + QPointF(rx * std::cos(a), ry * std::sin(a)));
    }
    return out;
}

} // namespace

TEST(TextLines, SwipesLoopsAndSweepsSnapToWholeWords)
{
    const QList<TextLines::Word> words = paragraph();
    struct Case {
        const char* name;
        QList<QPointF> points;
        double size;
        QList<QRectF> rects; // empty: none
    };
    const double h = 13.2;
    const QList<Case> cases{
        // Starts inside the second word and ends inside the fourth.
        {"swipe along a line", across(106, 100, 160), 10, {QRectF(90, 106 - h / 2, 76, h)}},
        {"loop around two lines", circle({250, 130}, 60, 22), 4,
         // The ellipse is narrower at the lower line: it starts a word later.
         {QRectF(170, 126 - h / 2, 156, h), QRectF(210, 146 - h / 2, 116, h)}},
        // It ends in the gap after the fifth word: the lines end with it.
        {"narrow sweep down the left", {{60, 104}, {120, 125}, {200, 150}, {208, 166}}, 4,
         {QRectF(50, 106 - h / 2, 156, h), QRectF(50, 126 - h / 2, 156, h), QRectF(50, 146 - h / 2, 156, h),
          QRectF(50, 166 - h / 2, 156, h)}},
        {"wide sweep takes lines whole", {{60, 104}, {200, 125}, {300, 150}, {330, 166}}, 4,
         {QRectF(50, 106 - h / 2, 396, h), QRectF(50, 126 - h / 2, 396, h), QRectF(50, 146 - h / 2, 396, h),
          QRectF(50, 166 - h / 2, 396, h)}},
        {"blank area", across(300, 100, 200), 4, {}},
        {"one point", {{100, 106}}, 4, {}},
    };
    for (const Case& c : cases) {
        const std::optional<QList<QRectF>> got = TextLines::snap(words, c.points, c.size);
        if (c.rects.isEmpty()) {
            EXPECT_EQ(got, std::nullopt) << c.name;
            continue;
        }
        ASSERT_TRUE(got) << c.name;
        ASSERT_EQ(got->size(), c.rects.size()) << c.name;
        for (qsizetype i = 0; i < got->size(); ++i) {
            EXPECT_NEAR((*got)[i].left(), c.rects[i].left(), 0.01) << c.name << " " << i;
            EXPECT_NEAR((*got)[i].right(), c.rects[i].right(), 1.6) << c.name << " " << i;
            EXPECT_NEAR((*got)[i].top(), c.rects[i].top(), 0.01) << c.name << " " << i;
            EXPECT_NEAR((*got)[i].height(), c.rects[i].height(), 0.01) << c.name << " " << i;
        }
    }
}

// Words are numbered by line in the order the page reads them: each row of
// each column is a line of its own, whichever order the columns come in.
TEST(TextLines, WordsGroupIntoLinesThatStopAtAColumnGap)
{
    auto word = [](double x, double y, double width = 30, double height = 12) {
        return TextLines::Word{QRectF(x, y, width, height), QStringLiteral("w")};
    };
    struct Case {
        const char* name;
        QList<TextLines::Word> words;
        QList<int> lines;
    };
    const QList<Case> cases{
        {"one paragraph", {word(50, 100), word(84, 100), word(118, 100), word(50, 120), word(84, 120)}, {0, 0, 0, 1, 1}},
        // Column by column: the right column's first row sits beside the
        // left column's last.
        {"columns in turn",
         {word(50, 100), word(84, 100), word(50, 120), word(84, 120), word(300, 100), word(334, 100), word(300, 120)},
         {0, 0, 1, 1, 2, 2, 3}},
        // Row by row across both columns: the gutter, 186 wide, parts them.
        {"rows across the columns",
         {word(50, 100), word(84, 100), word(300, 100), word(334, 100), word(50, 120), word(300, 120)},
         {0, 0, 1, 1, 2, 3}},
        // A justified line's wider spaces, a word set lower and smaller (a
        // footnote mark) and a word in a larger size stay on the line.
        {"uneven words of one line",
         {word(50, 100), word(90, 100), word(122, 104, 6, 8), word(130, 98, 40, 16), word(50, 120)},
         {0, 0, 0, 0, 1}},
        // A word that does not follow to the right starts a line, even on the
        // same row (a line read back from its end, or text laid over text).
        {"back to the left on one row", {word(200, 100), word(50, 100), word(84, 100)}, {0, 1, 1}},
        {"no words", {}, {}},
    };
    for (Case c : cases) {
        TextLines::groupLines(c.words);
        QList<int> lines;
        for (const TextLines::Word& w : std::as_const(c.words)) lines.append(w.line);
        EXPECT_EQ(lines, c.lines) << c.name;
    }
}

// Where the page's own layout links each word to the next on its line, the
// links decide, however wide the spaces or narrow the gap between columns;
// the gap rule takes over only after a word without a link.
TEST(TextLines, WordsFollowThePagesOwnLinesWhereItGivesThem)
{
    auto word = [](double x, double y, std::optional<bool> goesOn) {
        return TextLines::Word{QRectF(x, y, 30, 12), QStringLiteral("w"), 0, goesOn};
    };
    struct Case {
        const char* name;
        QList<TextLines::Word> words;
        QList<int> lines;
    };
    const QList<Case> cases{
        // Spaces of 40, over three times the line's height.
        {"a justified line's wide spaces",
         {word(50, 100, true), word(120, 100, true), word(190, 100, false), word(50, 120, false)},
         {0, 0, 0, 1}},
        // Two columns 4 apart, each of one word a row, read row by row.
        {"columns closer than a line is high",
         {word(50, 100, false), word(84, 100, false), word(50, 120, false), word(84, 120, false)},
         {0, 1, 2, 3}},
        // After a word without a link, close words on a row join and the
        // gutter parts them.
        {"links for some words only",
         {word(50, 100, false), word(84, 100, std::nullopt), word(118, 100, std::nullopt), word(300, 100, std::nullopt)},
         {0, 1, 1, 2}},
    };
    for (Case c : cases) {
        TextLines::groupLines(c.words);
        QList<int> lines;
        for (const TextLines::Word& w : std::as_const(c.words)) lines.append(w.line);
        EXPECT_EQ(lines, c.lines) << c.name;
    }
}

TEST(TextLines, AHighlighterStrokeBecomesStraightHighlightsOfItsLines)
{
    SketchStroke stroke;
    stroke.pen = QStringLiteral("highlighter");
    stroke.size = 8; // drawn at twice the page's size
    stroke.zoom = 2;
    for (const QPointF& p : across(106, 100, 160)) stroke.points.append({p.x() * 2, p.y() * 2 + (int(p.x()) % 3)});
    const std::optional<QList<SketchStroke>> highlights = SketchPageView::snapToText(stroke, paragraph());
    ASSERT_TRUE(highlights);
    ASSERT_EQ(highlights->size(), 1);
    const SketchStroke& line = highlights->front();
    EXPECT_NE(line.id, stroke.id);
    EXPECT_NEAR(line.size, 13.2 * 2, 1e-9);
    EXPECT_NEAR(line.points.front()[1], 106 * 2, 1e-9);
    EXPECT_NEAR(line.points.front()[0], 90 * 2 + 0.35, 1e-9);
    EXPECT_EQ(SketchPageView::snapToText(stroke, {}), std::nullopt) << "a picture has no words";
}

TEST(TextLines, ATurnedPageMapsWhereItIsShownToItsOwnSpace)
{
    // A crop box of 300 × 500, shown turned: its own space is unturned, from
    // its top-left corner, y down.
    struct Case {
        int turns;
        QSizeF shown;
        QPointF display, page;
    };
    const Case cases[] = {
        {0, {300, 500}, {10, 20}, {10, 20}},
        {1, {500, 300}, {10, 20}, {20, 490}},
        {1, {500, 300}, {0, 0}, {0, 500}}, // the shown top-left is the page's bottom-left
        {2, {300, 500}, {10, 20}, {290, 480}},
        {3, {500, 300}, {10, 20}, {280, 10}},
        {-1, {500, 300}, {10, 20}, {280, 10}},
        {5, {500, 300}, {10, 20}, {20, 490}},
    };
    for (const Case& c : cases) {
        const QTransform toPage = TextLines::displayToPage(c.shown, c.turns);
        const QPointF got = toPage.map(c.display);
        EXPECT_NEAR(got.x(), c.page.x(), 1e-9) << c.turns;
        EXPECT_NEAR(got.y(), c.page.y(), 1e-9) << c.turns;
        const QPointF back = toPage.inverted().map(got);
        EXPECT_NEAR(back.x(), c.display.x(), 1e-9) << c.turns;
        EXPECT_NEAR(back.y(), c.display.y(), 1e-9) << c.turns;
    }
}

TEST(TextLines, AHighlighterOnATurnedPageSnapsToTheLinesAsShown)
{
    // The paragraph's words are where a quarter-turned page of 300 × 500
    // shows them; the stroke is kept in the page's own space.
    const QSizeF shown(500, 300);
    const QTransform toPage = TextLines::displayToPage(shown, 1);
    SketchStroke stroke;
    stroke.pen = QStringLiteral("highlighter");
    stroke.size = 8;
    stroke.zoom = 2;
    for (const QPointF& p : across(106, 100, 160)) {
        const QPointF kept = toPage.map(p + QPointF(0, int(p.x()) % 3 / 2.0)) * 2;
        stroke.points.append({kept.x(), kept.y()});
    }
    const std::optional<QList<SketchStroke>> highlights = SketchPageView::snapToText(stroke, paragraph(), toPage);
    ASSERT_TRUE(highlights);
    ASSERT_EQ(highlights->size(), 1);
    const QTransform toShown = toPage.inverted();
    const QList<double>& start = highlights->front().points.front();
    const QPointF first = toShown.map(QPointF(start[0], start[1]) / 2);
    EXPECT_NEAR(first.y(), 106, 1e-9) << "on the shown line";
    EXPECT_NEAR(first.x(), 90 + 0.35 / 2, 1e-9) << "from the whole word's start";
    const QList<double>& end = highlights->front().points.back();
    EXPECT_NEAR(toShown.map(QPointF(end[0], end[1]) / 2).x(), 166 - 0.35 / 2, 1e-9);
    // Read in the page's own space, the same stroke lies across the lines
    // and covers none.
    EXPECT_EQ(SketchPageView::snapToText(stroke, paragraph()), std::nullopt);
}
