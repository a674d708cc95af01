/*
 * Tests the table planning of documents as arithmetic, without showing a widget. The helpers build
 * cells from a name, and that name serves as the key for made-up sizes and as the label in a
 * one-line text of the placement, so expected results can be written as plain strings. From there
 * the tests go on to column widths out of minimum and maximum sizes, to the measuring of real
 * content with fonts, and last to the row heights that spans share out.
 */
#include "viewers/documents/TablePlan.h"
#include "viewers/documents/TableGridLayout.h"

#include "support/TestSupport.h"

#include <QFontMetricsF>
#include <QHash>
#include <gtest/gtest.h>

using namespace corbelia;

namespace {

// A cell named by its text, with spans.
DocCell cell(const QString& name, qint64 colSpan = 1, qint64 rowSpan = 1) {
    // The name is the single text run of a single paragraph, the place nameOf reads it back from.
    DocCell c;
    c.colSpan = colSpan;
    c.rowSpan = rowSpan;
    c.blocks = {DocBlock::paragraph(0, {DocInline::textInline(name)})};
    return c;
}

// Works only on cells with at least one block holding one inline, as cell builds them: front() on
// an empty list is undefined.
QString nameOf(const TablePlan::Slot& slot) {
    return slot.cell.blocks.front().inlines.front().text;
}

// Measured pairs by cell name, no padding: the width arithmetic alone.
TablePlan plan(const std::vector<DocRow>& rows, const QHash<QString, TablePlan::Measured>& sizes, double width) {
    // The sizes are captured by value, so the measuring function does not depend on the caller's
    // table. A name that is not listed measures as a default Measured.
    return TablePlan(rows, false, width, std::nullopt, [](const TablePlan::Slot&, qint64) { return 0.0; },
                     [sizes](const TablePlan::Slot& slot) { return std::optional(sizes.value(nameOf(slot))); });
}

// Writes each slot as name@row,column/colSpan x rowSpan, with an h for header slots: "B@1,0/1x3h"
// is a header cell B at row 1, column 0, one column wide and three rows tall.
QString placement(const TablePlan& p) {
    QStringList out;
    for (const auto& s : p.slots())
        out << QString("%1@%2,%3/%4x%5%6").arg(nameOf(s)).arg(s.row).arg(s.column).arg(s.colSpan).arg(s.rowSpan).arg(s.head ? "h" : "");
    return out.join(' ');
}

} // namespace

TEST(TablePlanTest, PlacementWithSpans) {
    // In the case with bad spans, B starts at row 1 of 4 and asks for 5 rows, so it gets 3; column
    // spans of 0 and -1 become 1. D sits in a row marked as header but follows a body row, so it
    // has no h and the count stays at 2: only the leading header rows count.
    const struct {
        const char* what;
        std::vector<DocRow> rows;
        const char* placed;
        size_t columns;
        qint64 heads;
    } cases[] = {
        {"empty", {}, "", 0, 0},
        {"row span pushes the next row's cell right",
         {DocRow{false, {cell("A", 1, 2), cell("B")}}, DocRow{false, {cell("C")}}}, "A@0,0/1x2 B@0,1/1x1 C@1,1/1x1", 2, 0},
        {"and a further cell widens the grid",
         {DocRow{false, {cell("A", 1, 2), cell("B")}}, DocRow{false, {cell("C"), cell("D")}}},
         "A@0,0/1x2 B@0,1/1x1 C@1,1/1x1 D@1,2/1x1", 3, 0},
        {"row span cut at the last row, bad spans raised",
         {DocRow{true, {cell("A")}}, DocRow{true, {cell("B", 0, 5)}}, DocRow{false, {cell("C", -1)}}, DocRow{true, {cell("D")}}},
         "A@0,0/1x1h B@1,0/1x3h C@2,1/1x1 D@3,1/1x1", 2, 2},
        {"an empty row keeps its place under a span",
         {DocRow{false, {cell("A", 1, 3), cell("B")}}, DocRow{false, {}}, DocRow{false, {cell("C")}}},
         "A@0,0/1x3 B@0,1/1x1 C@2,1/1x1", 2, 0},
    };
    for (const auto& c : cases) {
        const TablePlan p = plan(c.rows, {}, 1000);
        EXPECT_EQ(placement(p), c.placed) << c.what;
        EXPECT_EQ(p.widths().size(), c.columns) << c.what;
        EXPECT_EQ(p.headCount(), c.heads) << c.what;
        EXPECT_EQ(p.rowCount(), qint64(c.rows.size())) << c.what;
    }
    // Without any body row, all the rows stay headers.
    const std::vector<DocRow> allHeads = {DocRow{true, {cell("A")}}, DocRow{true, {cell("B")}}};
    EXPECT_EQ(plan(allHeads, {}, 100).headCount(), 2);
}

TEST(TablePlanTest, ColumnWidths) {
    const std::vector<DocRow> two = {DocRow{false, {cell("a"), cell("b")}}};
    // Each pair is minimum, then maximum. The minima add up to 100 and the maxima to 160, so a
    // width of 130 lies halfway, (130 - 100) / 60 = 0.5, and column a gets 40 + 0.5 * 60 = 70.
    const QHash<QString, TablePlan::Measured> sizes = {{"a", {40, 100}}, {"b", {60, 60}}};
    const struct {
        double width;
        std::vector<double> widths;
    } cases[] = {
        {1000, {100, 60}}, // comfortable widths fit: the table does not grow
        {50, {40, 60}},    // not even the minima fit
        {130, {70, 60}},   // between: t = 0.5
    };
    for (const auto& c : cases)
        EXPECT_EQ(plan(two, sizes, c.width).widths(), c.widths) << c.width;

    // A wide cell counts after the single ones and spreads only what its
    // columns lack, in equal shares.
    const std::vector<DocRow> spanned = {DocRow{false, {cell("wide", 3)}}, DocRow{false, {cell("x"), cell("y"), cell("z")}}};
    // The single cells need 10 + 20 + 30 = 60, so the wide one lacks 30 and each column gets 10
    // more.
    TablePlan p = plan(spanned, {{"wide", {0, 90}}, {"x", {0, 10}}, {"y", {0, 20}}, {"z", {0, 30}}}, 1000);
    EXPECT_EQ(p.widths(), std::vector<double>({20, 30, 40}));
    EXPECT_EQ(p.width(p.slots()[0]), 90);
    // Stretching keeps the proportions: from 90 to 180 doubles each column.
    p.stretch(180);
    EXPECT_EQ(p.widths(), std::vector<double>({40, 60, 80}));
    p.stretch(10); // never shrinks
    EXPECT_EQ(p.widths(), std::vector<double>({40, 60, 80}));

    // Default padding: 24 for header slots, 26 for boxed body cells.
    const std::vector<DocRow> padded = {DocRow{true, {cell("h")}}, DocRow{false, {cell("b")}}};
    // With content of no size, the widths that come out are the padding alone.
    const auto zero = [](const TablePlan::Slot&) { return std::optional(TablePlan::Measured{}); };
    // The empty function selects the default padding. Header and body share the one column, so the
    // larger 26 wins; the header row by itself gives 24.
    EXPECT_EQ(TablePlan(padded, true, 1000, std::nullopt, {}, zero).widths(), std::vector<double>({26}));
    EXPECT_EQ(TablePlan({padded[0]}, true, 1000, std::nullopt, {}, zero).widths(), std::vector<double>({24}));
}

TEST(TablePlanTest, MeasuringContent) {
    const DocStyle& style = DocStyle::tableCell();
    const QFontMetricsF metrics(TablePlan::measuringFont({}, style));
    const auto m = TablePlan::measureInlines(
        {DocInline::textInline("tiny enormousword"), DocInline::lineBreak(), DocInline::textInline("mid")}, style);
    // The minimum is the longest word and the maximum the longest line between breaks, so "mid"
    // after the break affects neither.
    EXPECT_DOUBLE_EQ(m.min, metrics.horizontalAdvance("enormousword"));
    EXPECT_DOUBLE_EQ(m.max, metrics.horizontalAdvance("tiny enormousword"));
    EXPECT_EQ(TablePlan::measureInlines({}, style), TablePlan::Measured());

    // A bold run straight after a plain one is one word.
    DocMarks bold;
    bold.bold = true;
    const auto joined = TablePlan::measureInlines({DocInline::textInline("ab"), DocInline::textInline("cd", bold)}, style);
    EXPECT_DOUBLE_EQ(joined.min, joined.max);

    // A long line of code does not force its full width on the column: the minimum stops at 160
    // while the maximum goes beyond it.
    const QString longCode(200, u'x');
    const auto code = TablePlan::measureBlocks({DocBlock::code(longCode)}, style);
    EXPECT_EQ(code.min, 160);
    EXPECT_GT(code.max, 160);

    std::vector<DocRow> inner = {DocRow{false, {cell("n")}}};
    const auto nested = TablePlan::measureBlocks({DocBlock::table(inner)}, style);
    // One short word cannot wrap, so minimum and maximum agree. The 26 is the padding of a boxed
    // body cell, added to the word's width inside the nested table.
    EXPECT_EQ(nested.min, nested.max);
    EXPECT_DOUBLE_EQ(nested.min, TablePlan::measureInlines({DocInline::textInline("n")}, DocStyle::tableCell()).max + 26 + 12);

    // Level 7 measures like plain text, which gives the heading and the list item below a common
    // base to compare with.
    const auto level7 = TablePlan::measureBlocks({DocBlock::paragraph(7, {DocInline::textInline("word")})}, style);
    EXPECT_DOUBLE_EQ(level7.max, metrics.horizontalAdvance("word"));
    const auto heading = TablePlan::measureBlocks({DocBlock::paragraph(1, {DocInline::textInline("word")})}, style);
    EXPECT_GT(heading.max, level7.max);
    const auto item = TablePlan::measureBlocks({DocBlock::item(false, 1, 1, {DocInline::textInline("word")})}, style);
    EXPECT_DOUBLE_EQ(item.max, level7.max + 48);
}

// Row heights of a grid on worked examples: the tallest single cell of a
// row wins, a span's shortfall goes to its last row, a span past the grid
// is cut at its last row, and a grid of a body starts at its own first row.
TEST(TableGridLayout, RowHeightsHonourSpans)
{
    // Only the row and its span are set, because the heights depend on nothing else in the slot.
    const auto slot = [](qint64 row, qint64 rowSpan) {
        TablePlan::Slot s;
        s.row = row;
        s.rowSpan = rowSpan;
        return s;
    };
    // Named variables because the cases hold pointers to them; they have to outlive the list.
    const TablePlan::Slot a = slot(0, 1), b = slot(0, 1), c = slot(1, 1), tall = slot(0, 2), past = slot(0, 3);
    const TablePlan::Slot bodyA = slot(3, 1), bodySpan = slot(3, 2);
    struct Case {
        const char* name;
        qint64 first, rows;
        std::vector<TableGridLayout::Sized> cells;
        std::vector<double> heights;
    };
    // In the third case the span needs 100 over rows of 30 and 40, so the missing 30 goes to the
    // last row: 70. In the next, 60 is already covered by 70. The span of three rows is cut to
    // two, and 90 - 20 leaves 70 for the second.
    const std::vector<Case> cases{
        {"no cells", 0, 2, {}, {0, 0}},
        {"two in a row", 0, 1, {{&a, 30}, {&b, 50}}, {50}},
        {"a span beside singles", 0, 2, {{&tall, 100}, {&a, 30}, {&c, 40}}, {30, 70}},
        {"a span met already", 0, 2, {{&tall, 60}, {&a, 30}, {&c, 40}}, {30, 40}},
        {"a span past the grid", 0, 2, {{&past, 90}, {&a, 20}, {&c, 20}}, {20, 70}},
        {"a body grid", 3, 2, {{&bodyA, 10}, {&bodySpan, 25}}, {10, 15}},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(TableGridLayout::rowHeights(k.first, k.rows, k.cells), k.heights) << k.name;
        const std::vector<double> tops = TableGridLayout::tops(k.first, k.rows, k.cells);
        // One more entry than there are rows: the last one is the bottom edge, which equals the
        // sum of all heights.
        ASSERT_EQ(tops.size(), k.heights.size() + 1) << k.name;
        double sum = 0;
        for (double h : k.heights) sum += h;
        EXPECT_DOUBLE_EQ(tops.back(), sum) << k.name;
    }
}
