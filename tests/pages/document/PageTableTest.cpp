/*
 * Checks the table model by writing small tables in a one-line notation, running an operation on
 * them and comparing the resulting rows with a literal in the same notation. cellNode and tableOf
 * turn the notation into JSON nodes for PageTable; label and describe turn rows back, and
 * describePlan shows which cell covers each grid position. Paste tests chain parseGrid, which
 * splits spreadsheet text into fields, with pasteGrid, which puts them into cells. No table is
 * shared between tests.
 */
#include "pages/PageTestSupport.h"

#include "pages/document/PageTable.h"
#include "pages/document/TableEdits.h"
#include "platform/UndoManager.h"

#include <QRegularExpression>
#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace corbelia;
using corbelia::test::object;

namespace {

// Tables written in a short hand: rows split by "|", cells by spaces. A cell
// is its text, "#" first for a header cell, then ":c2" or ":r3" for spans;
// "_" is an empty cell.
QJsonObject cellNode(const QString& spec)
{
    QStringList parts = spec.split(u':');
    QString label = parts.takeFirst();
    const bool header = label.startsWith(u'#');
    if (header) label.remove(0, 1);
    // Both spans start at 1, so a cell without suffixes still stores them; "A:c2" overwrites
    // colspan with 2 and leaves rowspan at 1.
    QJsonObject attrs{{QStringLiteral("colspan"), 1}, {QStringLiteral("rowspan"), 1}};
    for (const QString& part : parts)
        attrs.insert(part.startsWith(u'c') ? QStringLiteral("colspan") : QStringLiteral("rowspan"), part.mid(1).toInt());
    QJsonObject p{{QStringLiteral("type"), QStringLiteral("paragraph")}};
    if (label != u"_")
        p.insert(QStringLiteral("content"),
                 QJsonArray{QJsonObject{{QStringLiteral("type"), QStringLiteral("text")}, {QStringLiteral("text"), label}}});
    return QJsonObject{{QStringLiteral("type"), header ? QStringLiteral("tableHeader") : QStringLiteral("tableCell")},
                       {QStringLiteral("attrs"), attrs},
                       {QStringLiteral("content"), QJsonArray{p}}};
}

// "#H #I|A B" becomes two tableRow nodes of two cells each; the table itself gets no attrs.
QJsonObject tableOf(const QString& spec)
{
    QJsonArray rows;
    for (const QString& row : spec.split(u'|')) {
        QJsonArray cells;
        for (const QString& c : row.split(u' ', Qt::SkipEmptyParts)) cells.append(cellNode(c));
        rows.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("tableRow")}, {QStringLiteral("content"), cells}});
    }
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("table")}, {QStringLiteral("content"), rows}};
}

// Reverses cellNode for one cell. It reads only the first text run of the first block, and the
// cell must hold at least one block because first() needs a non-empty array.
QString label(const PageTable::Cell& cell)
{
    QString text = cell.content.first().toObject().value(QStringLiteral("content")).toArray().first().toObject()
                       .value(QStringLiteral("text")).toString();
    if (text.isEmpty()) text = QStringLiteral("_");
    if (cell.type == u"tableHeader") text.prepend(u'#');
    // The suffix shows the span the model uses, not the stored one: a stored 0 reads as 1 and adds
    // nothing. Columns come before rows, as in "A:c2:r2".
    if (cell.span(QStringLiteral("colspan")) > 1) text += QStringLiteral(":c") + QString::number(cell.span(QStringLiteral("colspan")));
    if (cell.span(QStringLiteral("rowspan")) > 1) text += QStringLiteral(":r") + QString::number(cell.span(QStringLiteral("rowspan")));
    return text;
}

// Lists the cells a row stores, not the positions they cover: "A:r2 B|C" shows one cell in its
// second row although the grid is two wide.
QString describe(const PageTable::Rows& rows)
{
    QStringList out;
    for (const auto& row : rows) {
        QStringList cells;
        for (const PageTable::Cell& cell : row) cells.append(label(cell));
        out.append(cells.join(u' '));
    }
    return out.join(u'|');
}

// The plan as the label of each position's cell, "." for a hole.
QString describePlan(const PageTable::Rows& rows)
{
    const PageTable::Plan plan = PageTable::plan(rows);
    QStringList out;
    for (const auto& line : plan.grid) {
        QStringList cells;
        for (const PageTable::PlanEntry& e : line) {
            if (e.free) {
                cells.append(QStringLiteral("."));
                continue;
            }
            // row and index point into the stored rows, not the grid. Cutting at the first colon
            // makes "A:c2" print as "A A", one label for each position it covers.
            cells.append(label(rows[static_cast<size_t>(e.row)][static_cast<size_t>(e.index)]).section(u':', 0, 0));
        }
        out.append(cells.join(u' '));
    }
    return out.join(u'|');
}

} // namespace

TEST(PageTableModel, ReadsRowsAndWritesBackOnlyWhatChanged)
{
    PageTable table(object(R"({"type":"table","attrs":{"w":"a/b"},"content":[
        {"type":"tableRow","content":[{"type":"tableHeader","content":[]},{"type":"paragraph","attrs":{}}]},
        {"type":"paragraph"},
        {"type":"tableRow","content":[{"type":"tableCell","attrs":{"colspan":0,"rowspan":2.5}}]},
        {"type":"tableRow"}]})"));
    ASSERT_EQ(table.rows().size(), 3u); // the paragraph is no row
    EXPECT_EQ(table.rows()[0].size(), 2u);
    EXPECT_EQ(table.rows()[0][1].type, QStringLiteral("paragraph"));
    EXPECT_EQ(table.rows()[2].size(), 0u);
    // Empty content reads as one paragraph; odd spans read as 1 but stay stored.
    EXPECT_EQ(table.rows()[0][0].content, test::array(R"([{"type":"paragraph"}])"));
    EXPECT_EQ(table.rows()[1][0].span(QStringLiteral("colspan")), 1);
    EXPECT_EQ(table.rows()[1][0].span(QStringLiteral("rowspan")), 1);
    // Missing and empty attrs stay distinct: this cell had none and is written without the key,
    // while its neighbour had {} and is written with it.
    EXPECT_FALSE(table.rows()[0][0].attrs.has_value());
    EXPECT_NE(table.rows()[0][0].id, table.rows()[0][1].id);
    EXPECT_FALSE(table.edited());

    const QString first = table.json().value();
    // The outer object puts content last, while rows and cells have their keys in the sorted order
    // of QJsonObject. The slash in a/b is escaped, the stray paragraph between the rows is gone,
    // and the row without content gains an empty array.
    EXPECT_EQ(first, QStringLiteral(R"({"attrs":{"w":"a\/b"},"type":"table","content":[)"
                                    R"({"content":[{"content":[{"type":"paragraph"}],"type":"tableHeader"},{"attrs":{},"content":[{"type":"paragraph"}],"type":"paragraph"}],"type":"tableRow"},)"
                                    R"({"content":[{"attrs":{"colspan":0,"rowspan":2.5},"content":[{"type":"paragraph"}],"type":"tableCell"}],"type":"tableRow"},)"
                                    R"({"content":[],"type":"tableRow"}]})"));

    // A keystroke in row 1 is written; the other rows stay as they were.
    table.setCell(1, 0, test::array(R"([{"type":"paragraph","content":[{"type":"text","text":"x"}]}])"), false);
    EXPECT_TRUE(table.edited());
    const QString second = table.json().value();
    EXPECT_TRUE(second.contains(QStringLiteral(R"("text":"x")")));
    EXPECT_TRUE(second.contains(QStringLiteral(R"({"content":[],"type":"tableRow"}]})")));
    // Row 0 begins with a cell without attrs, so this finds the start of row 1. The text to its
    // left, the table's head and row 0, must be repeated character for character after the edit.
    const qsizetype rowOne = first.indexOf(QStringLiteral(R"({"content":[{"attrs":{"colspan")"));
    ASSERT_GT(rowOne, 0);
    EXPECT_TRUE(second.startsWith(first.left(rowOne))) << second.toStdString();
    EXPECT_EQ(table.node().value(QStringLiteral("content")).toArray().size(), 3);

    // Indices out of range change nothing and call nothing.
    int calls = 0;
    table.changed = [&](bool) { ++calls; };
    table.setCell(3, 0, {}, false);
    table.setCell(2, 0, {}, false);
    table.setCell(-1, 0, {}, false);
    EXPECT_EQ(calls, 0);
    // Empty blocks become one paragraph.
    table.setCell(0, 0, {}, false);
    // The cell already held a single empty paragraph, so a valid setCell is announced even when
    // the content ends as it began.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(table.rows()[0][0].content, test::array(R"([{"type":"paragraph"}])"));
}

// A missing type stays missing, content that is a string counts as no rows, and a cell without
// content gains a paragraph.
TEST(PageTableModel, TableTextOfOddNodes)
{
    struct Case {
        const char* node;
        const char* json;
    };
    const Case cases[] = {
        {R"({"type":"table"})", R"({"type":"table","content":[]})"},
        {R"({"content":[]})", R"({"content":[]})"},
        {R"({"content":"rows"})", R"({"content":[]})"},
        {R"({"type":"table","content":[{"type":"tableRow","content":[{"type":"tableCell"}]}]})",
         R"({"type":"table","content":[{"content":[{"content":[{"type":"paragraph"}],"type":"tableCell"}],"type":"tableRow"}]})"},
    };
    for (const Case& c : cases) {
        PageTable table(object(c.node));
        table.didChangeStructure();
        EXPECT_EQ(table.json().value_or(QString()), QString::fromUtf8(c.json)) << c.node;
    }
}

// tableNode counts the header among the requested rows and gives at least one body row: 4 rows
// mean a header and 3 body rows, while 0, 1 and 2 mean a header and one.
TEST(PageTableModel, Templates)
{
    struct Case {
        int rows, columns, bodyRows;
    };
    for (const Case c : {Case{0, 3, 1}, Case{1, 3, 1}, Case{2, 2, 1}, Case{4, 2, 3}, Case{3, 0, 2}}) {
        PageTable table(PageTable::tableNode(c.rows, c.columns));
        ASSERT_EQ(static_cast<int>(table.rows().size()), c.bodyRows + 1) << c.rows;
        for (size_t r = 0; r < table.rows().size(); ++r) {
            EXPECT_EQ(static_cast<int>(table.rows()[r].size()), c.columns);
            for (const PageTable::Cell& cell : table.rows()[r])
                EXPECT_EQ(cell.type, r == 0 ? QStringLiteral("tableHeader") : QStringLiteral("tableCell"));
        }
    }
    EXPECT_EQ(test::written(PageTable::newCell(QStringLiteral("tableCell"))),
              QStringLiteral(R"({"attrs":{"align":null,"colspan":1,"colwidth":null,"rowspan":1},"content":[{"type":"paragraph"}],"type":"tableCell"})"));
    const PageTable::Cell blank = PageTable::Cell::blank(QStringLiteral("tableHeader"));
    EXPECT_EQ(test::written(blank.node()),
              QStringLiteral(R"({"attrs":{"align":null,"colspan":1,"colwidth":null,"rowspan":1},"content":[{"type":"paragraph"}],"type":"tableHeader"})"));
}

// In these cases a list counts as text when its items hold no more than one paragraph plus nested
// lists of the same kind. An image or a second paragraph in an item rules it out, but an empty
// list or item does not.
TEST(PageTableModel, TextBlocks)
{
    struct Case {
        const char* block;
        bool text;
    };
    const Case cases[] = {
        {R"({"type":"paragraph"})", true},
        {R"({"type":"heading","attrs":{"level":2}})", true},
        {R"({"type":"bulletList"})", true},
        {R"({"type":"taskList","content":[{"type":"taskItem"}]})", true},
        {R"({"type":"orderedList","content":[{"type":"listItem","content":[{"type":"paragraph"},{"type":"bulletList","content":[{"type":"listItem","content":[{"type":"paragraph"}]}]}]}]})", true},
        {R"({"type":"bulletList","content":[{"type":"listItem","content":[{"type":"image"}]}]})", false},
        {R"({"type":"bulletList","content":[{"type":"listItem","content":[{"type":"paragraph"},{"type":"paragraph"}]}]})", false},
        {R"({"type":"image"})", false},
        {R"({"type":"codeBlock"})", false},
        {R"({"type":3})", false},
        {R"({})", false},
    };
    for (const Case& c : cases) EXPECT_EQ(PageTable::isTextBlock(object(c.block)), c.text) << c.block;
    EXPECT_EQ(firstMatch(QRegularExpression(QStringLiteral("\\d+")), QStringLiteral("ab12c3")), QStringLiteral("12"));
    EXPECT_FALSE(firstMatch(QRegularExpression(QStringLiteral("\\d+")), QStringLiteral("abc")));
    // A lone "(" is an invalid pattern and gives an empty result, although the searched text holds
    // that very character.
    EXPECT_FALSE(firstMatch(QRegularExpression(QStringLiteral("(")), QStringLiteral("(")));
}

// In "A:r5|B|C" the span is cut to the three rows there are, and the first row has a hole beside A
// because no cell reaches it. In "A:c2|B:r2 C|D" the D lands in column 1, since B still covers
// column 0.
TEST(PageTableStructure, GridPlans)
{
    struct Case {
        const char* table;
        const char* plan;
    };
    const Case cases[] = {
        {"A|B C", "A .|B C"},
        {"A:r5|B|C", "A .|A B|A C"},
        {"A B:c3 C|D", "A B B B C|D . . . ."},
        {"A:c2|B:r2 C|D", "A A|B C|B D"},
        // Overlapping spans: the later cell wins the position it shares.
        {"A:r2 B|C:c2", "A B .|A C C"},
    };
    for (const Case& c : cases) {
        PageTable table(tableOf(QString::fromUtf8(c.table)));
        EXPECT_EQ(describePlan(table.rows()), QString::fromUtf8(c.plan)) << c.table;
    }
    // A cell covering past the last row keeps its stored span.
    PageTable tall(tableOf(QStringLiteral("A:r5|B|C")));
    EXPECT_EQ(tall.rows()[0][0].attrs->value(QStringLiteral("rowspan")).toInt(), 5);
    // The table has three rows, so row 9 lies outside the grid; a lookup there reads like a hole.
    EXPECT_TRUE(PageTable::planEntry(tall.plan(), 9, 0).free);
}

TEST(PageTableStructure, HugeSpansAreReadCappedAndKeptAsStored)
{
    // A million-column span would make a grid plan of gigabytes.
    struct Case {
        // Whole numbers above 1000 read as 1000, so 1000 passes unchanged and 1001 is cut. A
        // fraction, zero, a negative number and a string read as 1, even the string "7".
        QJsonValue stored;
        int read;
    };
    const Case cases[] = {{999999, 1000}, {1000, 1000}, {1001, 1000}, {1e12, 1000}, {2.5, 1}, {0, 1}, {-4, 1},
                          {QStringLiteral("7"), 1}};
    for (const Case& c : cases) {
        QJsonObject attrs{{QStringLiteral("colspan"), c.stored}, {QStringLiteral("rowspan"), c.stored}};
        const QJsonObject cell{{QStringLiteral("type"), QStringLiteral("tableCell")}, {QStringLiteral("attrs"), attrs},
                               {QStringLiteral("content"), QJsonArray{QJsonObject{{QStringLiteral("type"), QStringLiteral("paragraph")}}}}};
        const PageTable::Cell read(cell);
        EXPECT_EQ(read.span(QStringLiteral("colspan")), c.read) << c.stored.toVariant().toString().toStdString();
        EXPECT_EQ(read.span(QStringLiteral("rowspan")), c.read) << c.stored.toVariant().toString().toStdString();
    }
    QJsonObject wide = tableOf(QStringLiteral("A B|C D"));
    // Qt's JSON accessors return copies, so each level is taken out, changed and inserted back
    // from the inside outwards. Leaving out one step would leave the table with its old colspan of
    // 1.
    QJsonArray rows = wide.value(QStringLiteral("content")).toArray();
    QJsonObject row = rows[0].toObject();
    QJsonArray cells = row.value(QStringLiteral("content")).toArray();
    QJsonObject first = cells[0].toObject();
    QJsonObject attrs = first.value(QStringLiteral("attrs")).toObject();
    attrs.insert(QStringLiteral("colspan"), 999999);
    first.insert(QStringLiteral("attrs"), attrs);
    cells[0] = first;
    row.insert(QStringLiteral("content"), cells);
    rows[0] = row;
    wide.insert(QStringLiteral("content"), rows);
    PageTable table(wide);
    // The first cell is read as 1000 wide and B adds one column, so the cap holds for a span and
    // not for the whole grid.
    EXPECT_EQ(table.plan().columns, 1001);
    // Until an edit replaces it, the stored value goes back unchanged.
    EXPECT_EQ(table.node(), wide);
}

TEST(PageTableStructure, EditsThroughSpans)
{
    enum class Op { insertRow, insertColumn, deleteRow, deleteColumn };
    struct Case {
        const char* table;
        Op op;
        // Counts grid lines, not stored cells. An insert puts the new line at this index, and an
        // index past the end, such as 9 in a table of two rows, appends. A delete outside the grid
        // changes nothing.
        int at;
        const char* after;
    };
    // Deleting the row where a tall cell starts moves the cell down with one row less: in "A:r2 B
    // C:r2|D" A and C come down on either side of D, giving "A D C". A span that merely crosses
    // the deleted row shrinks, as "A:r3" becomes "A:r2".
    const Case cases[] = {
        // Rows: below a header row and above it at the top both give body cells.
        {"#H #I|A B", Op::insertRow, 1, "#H #I|_ _|A B"},
        {"#H #I|A B", Op::insertRow, 0, "_ _|#H #I|A B"},
        {"#H #I|A B", Op::insertRow, 2, "#H #I|A B|_ _"},
        {"#H #I|A B", Op::insertRow, 9, "#H #I|A B|_ _"},
        // Inside a body the new row copies the types of the row above.
        {"#H B|#L C|#M D", Op::insertRow, 2, "#H B|#L C|#_ _|#M D"},
        // A cell spanning the insertion line grows once; cells beside it are new.
        {"A:r2 B|C|D E", Op::insertRow, 1, "A:r3 B|_|C|D E"},
        {"A:c2:r2|B", Op::insertRow, 1, "A:c2:r3|_|B"},
        // Columns: at the right edge of a header row, a header cell up top.
        {"#H #I|A B", Op::insertColumn, 2, "#H #I #_|A B _"},
        {"#H #I|A B", Op::insertColumn, 1, "#H #_ #I|A _ B"},
        {"#H A|#I B", Op::insertColumn, 0, "_ #H A|_ #I B"},
        {"A:c2|B C", Op::insertColumn, 1, "A:c3|B _ C"},
        {"A:c2:r2 B|C", Op::insertColumn, 1, "A:c3:r2 B|C"},
        // Deleting rows.
        {"A:r3 B|C|D", Op::deleteRow, 1, "A:r2 B|D"},
        {"A:r2 B|C", Op::deleteRow, 0, "A C"},
        {"A B:r2 C:r2|D", Op::deleteRow, 0, "D B C"},
        {"A:r2 B C:r2|D", Op::deleteRow, 0, "A D C"},
        {"A|B:r2|C", Op::deleteRow, 2, "A|B"},
        {"A", Op::deleteRow, 0, "A"},
        {"A|B", Op::deleteRow, 2, "A|B"},
        // Deleting columns.
        {"A:c2|B C", Op::deleteColumn, 1, "A|B"},
        {"A B|C", Op::deleteColumn, 0, "B"},
        {"A B:r2|C", Op::deleteColumn, 1, "A|C"},
        {"A", Op::deleteColumn, 0, "A"},
        {"A B", Op::deleteColumn, -1, "A B"},
    };
    for (const Case& c : cases) {
        PageTable table(tableOf(QString::fromUtf8(c.table)));
        int announced = 0;
        // A call with height false adds 100, so a total of 1 proves that there was exactly one
        // announcement and that it was made with true.
        table.changed = [&](bool height) { announced += height ? 1 : 100; };
        const PageTable::Rows before = table.rows();
        ASSERT_TRUE(table.json()); // written once before, as a save does
        switch (c.op) {
        case Op::insertRow: table.insertRow(c.at); break;
        case Op::insertColumn: table.insertColumn(c.at); break;
        case Op::deleteRow: table.deleteRow(c.at); break;
        case Op::deleteColumn: table.deleteColumn(c.at); break;
        }
        const QString after = describe(table.rows());
        EXPECT_EQ(after, QString::fromUtf8(c.after)) << c.table << " op " << int(c.op) << " at " << c.at;
        const bool same = after == QString::fromUtf8(c.table);
        EXPECT_EQ(announced, same ? 0 : 1) << c.table;
        // What is written now is the changed table, nothing of the rows written before.
        const std::optional<QString> written = table.json();
        ASSERT_TRUE(written);
        EXPECT_EQ(describe(PageTable(QJsonDocument::fromJson(written->toUtf8()).object()).rows()), after) << c.table;
    }
}

// B starts in the deleted row but reaches into the next, so it is moved instead of removed. Its id
// and its width of 120 show that it is the same cell, which labels alone could not.
TEST(PageTableStructure, CarriedCellsKeepIdsAndNewCellsCarryEmptyWidths)
{
    PageTable table(tableOf(QStringLiteral("A B:r2|C")));
    const QUuid b = table.rows()[0][1].id;
    table.setCellAttr(0, 1, QStringLiteral("colwidth"), 120);
    table.deleteRow(0);
    ASSERT_EQ(describe(table.rows()), QStringLiteral("C B"));
    EXPECT_EQ(table.rows()[0][1].id, b);
    EXPECT_EQ(describePlan(table.rows()), QStringLiteral("C B"));

    table.insertColumn(1);
    // The inserted cell takes index 1 and carries a null width instead of a neighbour's, while B
    // moves to index 2 and still has its 120.
    EXPECT_EQ(table.rows()[0][1].attrs->value(QStringLiteral("colwidth")), QJsonValue(QJsonValue::Null));
    EXPECT_EQ(table.rows()[0][1].attrs->value(QStringLiteral("align")), QJsonValue(QJsonValue::Null));
    EXPECT_EQ(table.rows()[0][2].attrs->value(QStringLiteral("colwidth")).toInt(), 120);
    // The last row stays; a column of three can go.
    const QString kept = describe(table.rows());
    table.deleteRow(0);
    EXPECT_EQ(describe(table.rows()), kept);
    table.deleteColumn(1);
    EXPECT_EQ(table.plan().columns, 2);
}

// A quote opens a quoted field only as its first character. Inside, tabs and line breaks are plain
// text and a doubled quote stands for one. Text after the closing quote is appended, so "ab"cd
// gives abcd, and an unclosed quote runs to the end.
TEST(PageTablePaste, ParsesSpreadsheetText)
{
    struct Case {
        QString text;
        std::vector<QStringList> rows;
    };
    // LF, CR LF and a lone CR each end a row, and a break at the very end adds none. A blank line
    // is a row of one empty field, but empty text gives no rows.
    const Case cases[] = {
        {QStringLiteral("a\tb"), {{"a", "b"}}},
        {QStringLiteral("a\t"), {{"a", ""}}},
        {QStringLiteral("a\nb\n"), {{"a"}, {"b"}}},
        {QStringLiteral("a\tb\r\nc\td\r\n"), {{"a", "b"}, {"c", "d"}}},
        {QStringLiteral("a\rb"), {{"a"}, {"b"}}},
        {QStringLiteral("\"x\ty\"\tz"), {{"x\ty", "z"}}},
        {QStringLiteral("\"say \"\"hi\"\"\""), {{"say \"hi\""}}},
        {QStringLiteral("ab\"c\td"), {{"ab\"c", "d"}}},
        {QStringLiteral("\"ab\"cd\te"), {{"abcd", "e"}}},
        {QStringLiteral("\"one\ntwo\"\tx"), {{"one\ntwo", "x"}}},
        {QStringLiteral("\"open"), {{"open"}}},
        {QStringLiteral("\n\nx"), {{""}, {""}, {"x"}}},
        {QString(), {}},
    };
    for (const Case& c : cases) EXPECT_EQ(PageTable::parseGrid(c.text), c.rows) << c.text.toStdString();
}

TEST(PageTablePaste, FillsCellsGrowsTheTableAndUndoesAsOneStep)
{
    PageTable table(tableOf(QStringLiteral("#H #I|A B")));
    UndoManager undo;
    const QString before = describe(table.rows());

    // Three rows of up to three fields start at row 1, column 1, so the table must grow to 1 + 3 =
    // 4 rows and columns. The header row grows by header cells, and positions without a field
    // become blank cells. The returned focus is the cell that took 7.
    auto focus = table.pasteGrid(PageTable::parseGrid(QStringLiteral("1\t2\t3\n4\t5\t6\n7")), 1, 1, &undo);
    EXPECT_EQ(describe(table.rows()), QStringLiteral("#H #I #_ #_|A 1 2 3|_ 4 5 6|_ 7 _ _"));
    ASSERT_TRUE(focus);
    EXPECT_EQ(*focus, (std::pair<int, int>{3, 1}));
    EXPECT_TRUE(table.edited());
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Paste"));

    undo.undo();
    EXPECT_EQ(describe(table.rows()), before);
    EXPECT_EQ(undo.redoActionName(), QStringLiteral("Paste"));
    undo.redo();
    EXPECT_EQ(describe(table.rows()), QStringLiteral("#H #I #_ #_|A 1 2 3|_ 4 5 6|_ 7 _ _"));
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Paste"));

    // A spanned cell takes the first field that lands on it.
    PageTable spanned(tableOf(QStringLiteral("A:c2 B")));
    // x fills A, which also covers column 1, so y has no cell of its own and is dropped; z goes to
    // column 2, which is B. The paste works without an undo manager.
    spanned.pasteGrid(PageTable::parseGrid(QStringLiteral("x\ty\tz")), 0, 0, nullptr);
    EXPECT_EQ(describe(spanned.rows()), QStringLiteral("x:c2 z"));

    // A field with a line feed fills two paragraphs.
    PageTable lines(tableOf(QStringLiteral("A B")));
    // The quoted field holds "one" and a line feed; the empty part after the break becomes a
    // paragraph without a content key.
    lines.pasteGrid(PageTable::parseGrid(QStringLiteral("\"one\n\"\tb")), 0, 0, nullptr);
    EXPECT_EQ(lines.rows()[0][0].content,
              test::array(R"([{"type":"paragraph","content":[{"type":"text","text":"one"}]},{"type":"paragraph"}])"));

    // Not editable: nothing.
    PageTable locked(tableOf(QStringLiteral("A B")));
    locked.setEditable(false);
    EXPECT_FALSE(locked.pasteGrid({{"x", "y"}}, 0, 0, &undo));
    EXPECT_EQ(describe(locked.rows()), QStringLiteral("A B"));
}

TEST(PageTablePaste, CapsAtFiveHundredRowsAndFiftyColumns)
{
    QStringList lines;
    for (int i = 0; i < 600; ++i) lines.append(QString::number(i));
    QStringList wide;
    for (int j = 0; j < 60; ++j) wide.append(QStringLiteral("c") + QString::number(j));
    lines[0] = wide.join(u'\t');
    PageTable table(tableOf(QStringLiteral("A")));
    int changes = 0;
    table.changed = [&](bool) { ++changes; };
    table.pasteGrid(PageTable::parseGrid(lines.join(u'\n')), 0, 0, nullptr);
    const PageTable::Plan plan = table.plan();
    EXPECT_EQ(plan.rows, 500);
    EXPECT_EQ(plan.columns, 50);
    EXPECT_EQ(label(table.rows()[0][49]), QStringLiteral("c49"));
    EXPECT_EQ(label(table.rows()[499][0]), QStringLiteral("499"));
    EXPECT_EQ(changes, 1); // one announcement for the whole paste
}

TEST(PageTableStructure, GripMenuEditsAndTheirFocus)
{
    struct Case {
        bool row;
        int line, count;
        int entry; // 0 insert before, 1 insert after, 2 delete
        // Row and column to go to after the edit. Inserting after row 3 gives 4, and deleting row
        // 4 of 5 gives 3, the one before. Deleting column 0 of 4 stays at 0, where the next column
        // moves in. A lone line gives -1 and a disabled entry.
        std::pair<int, int> focus;
        bool disabled;
        const char* undo;
    };
    const Case cases[] = {
        {true, 3, 5, 0, {3, 0}, false, "Insert Row"},
        {true, 3, 5, 1, {4, 0}, false, "Insert Row"},
        {true, 4, 5, 2, {3, 0}, false, "Delete Row"},
        {true, 0, 1, 2, {-1, 0}, true, "Delete Row"},
        {false, 2, 4, 1, {0, 3}, false, "Insert Column"},
        {false, 3, 4, 2, {0, 2}, false, "Delete Column"},
        {false, 0, 4, 2, {0, 0}, false, "Delete Column"},
        {false, 0, 1, 2, {0, -1}, true, "Delete Column"},
    };
    for (const Case& c : cases) {
        const std::vector<TableEdit> menu = c.row ? TableEdit::rowMenu(c.line, c.count) : TableEdit::columnMenu(c.line, c.count);
        ASSERT_EQ(menu.size(), 4u);
        const TableEdit& e = menu[static_cast<size_t>(c.entry)];
        EXPECT_EQ(e.focus, c.focus) << c.line << " " << c.entry;
        EXPECT_EQ(e.disabled, c.disabled);
        EXPECT_EQ(e.undoName, QString::fromUtf8(c.undo));
        EXPECT_EQ(menu[3].title, QStringLiteral("Delete table"));
        EXPECT_FALSE(menu[3].undoName);
    }
    // A cell's menu: rows and columns beside its slot, spans counted.
    struct CellCase {
        // Inserting after a cell uses its start plus its span: row 2 over two rows gives 2 + 2 =
        // 4, and column 1 over two columns gives 1 + 2 = 3. Entries 4 and 5 delete the row and the
        // column.
        int r, c, rs, cs, rows, columns, entry, at;
        std::pair<int, int> focus;
    };
    const CellCase cells[] = {
        {2, 1, 1, 1, 4, 3, 0, 2, {2, 1}}, // row above: the new empty row
        {2, 1, 2, 1, 4, 3, 1, 4, {4, 1}}, // row below a cell over rows 2 and 3
        {1, 1, 1, 2, 4, 3, 3, 3, {1, 3}}, // column right of a cell over columns 1 and 2
        {3, 0, 1, 1, 4, 3, 4, 3, {2, 0}}, // deleting the last row of four
        {0, 2, 1, 1, 4, 3, 5, 2, {0, 1}},
    };
    for (const CellCase& c : cells) {
        const TableEdit e = TableEdit::cellMenu(c.r, c.c, c.rs, c.cs, c.rows, c.columns)[static_cast<size_t>(c.entry)];
        EXPECT_EQ(e.at, c.at) << c.entry;
        EXPECT_EQ(e.focus, c.focus) << c.entry;
    }
    EXPECT_TRUE(TableEdit::cellMenu(0, 0, 1, 1, 1, 2)[4].disabled);
    EXPECT_TRUE(TableEdit::cellMenu(0, 0, 1, 1, 2, 1)[5].disabled);

    // The edits run on the model.
    PageTable table(tableOf(QStringLiteral("A B|C D")));
    // The entry gets its line and count when the menu is built, so they must match the table at
    // that time. Column 1 is the last of two, so inserting after it appends.
    TableEdit::columnMenu(1, 2)[1].apply(table);
    EXPECT_EQ(describe(table.rows()), QStringLiteral("A B _|C D _"));
    TableEdit::rowMenu(0, 2)[2].apply(table);
    EXPECT_EQ(describe(table.rows()), QStringLiteral("C D _"));
}
