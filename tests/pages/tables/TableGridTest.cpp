// Tables shown as live grids in page text: layout for the page width, cell
// editing written back to the page, moving between cells, the sideways
// scroller and what the grid looks like.

#include "pages/PageEditorSupport.h"

#include "library/ItemLookup.h"
#include "pages/tables/LiveTableView.h"
#include "pages/document/PageBlockAttachment.h"
#include "pages/blocks/PageBlockViews.h"
#include "pages/tools/PageFind.h"
#include "pages/document/PagePaste.h"
#include "pages/document/PageTable.h"
#include "pages/document/CellMarkers.h"
#include "pages/editor/PageUndoSteps.h"
#include "pages/document/PageSettings.h"
#include "pages/tables/TableControls.h"
#include "pages/tools/PageSuggest.h"
#include "pages/editor/PageDropTarget.h"
#include "pages/editor/PagePointer.h"
#include "pages/document/PreWrapBreaks.h"
#include "pages/document/PreWrapLayout.h"
#include "platform/ProbeTotals.h"
#include "platform/SpellCheck.h"
#include "interface/MenuEntry.h"
#include "interface/MenuCenter.h"
#include "interface/SmallViews.h"
#include "interface/Symbols.h"
#include "support/NamedChild.h"
#include "support/Scoped.h"

#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QBuffer>
#include <QDir>
#include <QDragEnterEvent>
#include <QImage>
#include <QJsonDocument>
#include <QPainter>
#include <QKeyEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QTest>
#include <QUrl>
#include <QWheelEvent>
#include <QTextLayout>
#include <gtest/gtest.h>
#include <map>

namespace corbelia::test {
namespace {

// Makes one table cell node by filling a text template. The text goes in as it is, so it must hold
// nothing JSON would have to escape, such as a quote or a backslash. cellJSON("c") gives a
// tableCell with both spans 1 and one paragraph holding the text "c".
QString cellJSON(const QString& text, bool header = false, int colspan = 1, int rowspan = 1)
{
    // Empty text gives a paragraph with no content list at all, not one holding an empty text
    // node.
    QString content = text.isEmpty()
        ? QStringLiteral(R"({"type":"paragraph"})")
        : QStringLiteral(R"({"type":"paragraph","content":[{"type":"text","text":"%1"}]})").arg(text);
    // The content is filled in last. Each arg() call replaces the lowest numbered mark left in the
    // string, so a "%" and digit inside the cell's text would be taken for a mark if the content
    // went in earlier.
    return QStringLiteral(R"({"type":"%1","attrs":{"colspan":%2,"rowspan":%3},"content":[%4]})")
        .arg(header ? QStringLiteral("tableHeader") : QStringLiteral("tableCell"))
        .arg(colspan)
        .arg(rowspan)
        .arg(content);
}

// Wraps lists of ready cell nodes into rows and the rows into one table node. A row lists just the
// cells that begin in it: a place covered by a row span from above is left out, so a row under
// such a cell has fewer entries than the table has columns.
QString tableJSON(const std::vector<QStringList>& rows)
{
    QStringList out;
    for (const QStringList& row : rows)
        out << QStringLiteral(R"({"type":"tableRow","content":[%1]})").arg(row.join(u','));
    return QStringLiteral(R"({"type":"table","content":[%1]})").arg(out.join(u','));
}

// Finds the first table of the page in document order, or null when the page has none. Tests with
// two tables have to walk the blocks themselves to reach the second.
std::shared_ptr<PageBlockAttachment> tableIn(PageTextView& view)
{
    // A block's attachment is looked up at the block's first position, so each paragraph costs one
    // lookup and its text is not searched.
    for (QTextBlock b = view.document()->begin(); b.isValid(); b = b.next())
        if (auto a = view.blockAttachment(b.position()); a && a->kind() == PageBlockAttachment::Kind::table) return a;
    return nullptr;
}

// Follows the chain from table attachment to live model to made view to widget, and gives null as
// soon as a link is missing. The view is made some time after the table enters the page, which is
// why callers assert the result or poll it with waitUntil.
LiveTableView* gridOf(PageTextView& view)
{
    const auto a = tableIn(view);
    if (!a || !a->live() || !a->live()->madeView()) return nullptr;
    return qobject_cast<LiveTableView*>(a->live()->madeView()->widget());
}

// Sends a key press straight to a widget, whichever widget has the focus, and returns after the
// handlers have run. No release follows. The text argument is what gets typed: several tests pass
// 0 as the key code and give just the letter.
void key(QWidget* to, int code, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {})
{
    QKeyEvent press(QEvent::KeyPress, code, mods, text);
    QApplication::sendEvent(to, &press);
}

// The height of a paragraph's first line as the page lays it out.
double lineHeight(const EditorFixture& page, int paragraph)
{
    const QTextLayout* lines = page.paragraph(paragraph).layout();
    // A paragraph that has not been laid out yet has no lines, and asking for its first would be
    // invalid. Zero stands in for its height, so a wait for a taller line simply goes on.
    return lines && lines->lineCount() > 0 ? lines->lineAt(0).height() : 0;
}

// The common setting of most tests here: a shown page with a paragraph, the table, and another
// paragraph. The table is therefore paragraph 1, which tableLine() counts on, and the first
// paragraph's 16 characters put its end at position 16.
struct GridPage {
    EditorFixture page;
    GridPage(const QString& table, int width)
        : page(pageOf({para(QStringLiteral("Above the table.")), table, para(QStringLiteral("Below."))}), width)
    {
        page.view->resize(width, 700);
        page.view->show();
        // Placing the block views and then running the event loop comes after the view has its
        // size and is shown, so that the grid can be asked for as soon as the constructor is done.
        page.view->blockViews()->place();
        QApplication::processEvents();
    }
    LiveTableView* grid() { return gridOf(*page.view); }
    // How tall the page lays out the table's line, the paragraph after the first.
    double tableLine() const { return lineHeight(page, 1); }
    // Saves a picture of the whole page view for a person to look at. The result of the save is
    // not tested, so a picture that could not be written fails nothing.
    void shot(const QString& name)
    {
        // Saving an image does not create folders, so the folder is made first; mkpath does
        // nothing harmful when it is there already.
        QDir().mkpath(buildDir() + QStringLiteral("/shots"));
        QApplication::processEvents();
        page.view->grab().toImage().save(buildDir() + QStringLiteral("/shots/") + name);
    }
};

// A page opened with its settings already applied, as a stored page opens.
void openWith(EditorFixture& page, const QString& json, const PageSettings& settings, int width)
{
    page.view->resize(width, 700);
    // The settings have to go in before the text: the next statement builds the text with
    // view->look(), which must already be the look of these settings. The other order would build
    // the text in the look the view had before.
    page.view->apply(settings);
    page.view->setPageText(PageDocument::attributedText(json, page.view->look()));
    page.view->show();
    page.view->blockViews()->place();
    QApplication::processEvents();
}

} // namespace

// Builds one table with a head row, a row span, a column span and a header cell in the body, then
// compares what the grid worked out (counts, widths, kinds, spans) with values derived by hand.
TEST(TableGrid, ASixByFourTableWithSpansLaysOutForThePage)
{
    // Six rows of four columns, though two rows list three cells. The third row leaves out column
    // 0, which "North" covers from the row above, and the fourth has "Merged quarter" standing for
    // columns 1 and 2.
    const QString table = tableJSON({
        {cellJSON("Region", true), cellJSON("Q1", true), cellJSON("Q2", true), cellJSON("Notes", true)},
        {cellJSON("North", false, 1, 2), cellJSON("12"), cellJSON("14"), cellJSON("Steady growth through spring")},
        {cellJSON("9"), cellJSON("11"), cellJSON("Two stores opened")},
        {cellJSON("South"), cellJSON("Merged quarter", false, 2), cellJSON("")},
        {cellJSON("East"), cellJSON("7"), cellJSON("8"), cellJSON("New team")},
        {cellJSON("Total", true), cellJSON("28"), cellJSON("33"), cellJSON("")},
    });
    GridPage g(table, 760);
    LiveTableView* grid = g.grid();
    ASSERT_TRUE(grid);
    ASSERT_TRUE(waitUntil([&] { return grid->isVisible(); }));
    EXPECT_EQ(grid->headCount(), 1);
    EXPECT_EQ(grid->columnCount(), 4);
    EXPECT_EQ(grid->rowCount(), 6);
    // Fixed columns share the width: (760's text width / 1.1 - 10) / 4 each.
    const double text = grid->width();
    // Widths are in units that are drawn 1.1 times as large. A grid 682 wide gives 682 / 1.1 =
    // 620, less 10 is 610, so each of four columns gets 152.5. Below a grid width of 451 the share
    // would drop under 100 and the minimum holds instead.
    for (const double w : grid->widths()) EXPECT_NEAR(w, std::max((text / 1.1 - 10) / 4, 100.0), 0.5);
    // The block in the page is as tall as the grid.
    EXPECT_NEAR(grid->height(), g.tableLine(), 1);
    // Kinds: the header row is head, a header cell below it a label.
    for (const LiveTableView::Cell& cell : grid->cells()) {
        if (cell.slot.row == 0) EXPECT_EQ(cell.kind, CellStyle::Kind::head);
        else if (cell.slot.row == 5 && cell.slot.column == 0) EXPECT_EQ(cell.kind, CellStyle::Kind::label);
        else EXPECT_EQ(cell.kind, CellStyle::Kind::body);
    }
    // "North" covers two rows; "Merged quarter" two columns.
    const auto& cells = grid->cells();
    // A cell that spans is listed once, under the row and column where it begins, so "North" is
    // found at (1, 0) and has no second entry at (2, 0).
    const auto north = std::find_if(cells.begin(), cells.end(), [](const auto& c) { return c.slot.row == 1 && c.slot.column == 0; });
    ASSERT_NE(north, cells.end());
    EXPECT_EQ(north->slot.rowSpan, 2);
    const auto merged = std::find_if(cells.begin(), cells.end(), [](const auto& c) { return c.slot.row == 3 && c.slot.column == 1; });
    ASSERT_NE(merged, cells.end());
    EXPECT_EQ(merged->slot.colSpan, 2);
    // Only the live editor is a text view; the other cells are drawn.
    EXPECT_EQ(grid->findChildren<QTextEdit*>().size(), 1);
    g.shot(QStringLiteral("table-6x4-spans.png"));
}

// Follows a typed letter from the cell editor to the table's model and on to the page's JSON, then
// walks the keys that leave a cell: Tab, Shift-Tab, Up past the header, and Tab past the last
// cell.
TEST(TableGrid, TypingInACellWritesOneRowBackAndTheKeysMoveBetweenCells)
{
    const QString table = tableJSON({{cellJSON("A", true), cellJSON("B", true)}, {cellJSON("c"), cellJSON("d")}});
    GridPage g(table, 640);
    LiveTableView* grid = g.grid();
    ASSERT_TRUE(grid);
    auto attachment = tableIn(*g.page.view);
    // The model is reached through the attachment, which the test keeps in a shared pointer of its
    // own for as long as it uses this reference.
    PageTable& model = *attachment->live();
    ASSERT_TRUE(model.json()); // written once before, as a save does

    grid->focusCell(1, 0);
    PageCellTextView* editor = grid->editor();
    ASSERT_TRUE(editor->isVisible());
    key(editor, Qt::Key_End);
    key(editor, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    // "c" with the caret moved to its end and an "x" typed makes "cx". The model already counts as
    // edited before the page is asked for its JSON.
    EXPECT_TRUE(model.edited());
    EXPECT_TRUE(g.page.json().contains(QStringLiteral(R"("text":"cx")"))) << g.page.json().toStdString();

    // Tab goes on to the next cell with its text selected; Shift-Tab back.
    key(editor, Qt::Key_Tab);
    // The editor's slot is an index into cells(), not a row or column. One editor widget serves
    // the whole grid, so the pointer taken earlier stays good while its slot changes from cell to
    // cell.
    EXPECT_EQ(grid->cells()[static_cast<size_t>(editor->slot)].slot.column, 1);
    EXPECT_EQ(editor->textCursor().selectedText(), QStringLiteral("d"));
    key(editor, Qt::Key_Backtab);
    EXPECT_EQ(grid->cells()[static_cast<size_t>(editor->slot)].slot.column, 0);
    EXPECT_EQ(editor->textCursor().selectedText(), QStringLiteral("cx"));
    // Shift-Tab left the whole text selected. Home drops that selection and puts the caret on the
    // cell's first line, from which Up has to leave the cell.
    key(editor, Qt::Key_Home);
    // Up from the body row reaches the header; up again leaves the table
    // backwards, to the paragraph above.
    key(editor, Qt::Key_Up);
    EXPECT_EQ(grid->cells()[static_cast<size_t>(editor->slot)].slot.row, 0);
    key(editor, Qt::Key_Up);
    // Three signs of having left the table are accepted, any one of which will do: the page view
    // reports the focus, the application names it as the focus widget, or the page's caret stands
    // before the table.
    EXPECT_TRUE(g.page.view->hasFocus() || QApplication::focusWidget() == g.page.view.get() ||
                g.page.view->textCursor().position() < *g.page.view->location(attachment.get()));

    // Tab in the last cell adds a row, one "Add Row" step of the page.
    grid->focusCell(1, 1);
    // From the last cell, (1, 1), there is nothing to move on to, so a third row is made and the
    // editor goes to row index 2. Undoing that single step brings the model back to two rows.
    key(editor, Qt::Key_Tab);
    EXPECT_EQ(model.rows().size(), 3u);
    EXPECT_EQ(grid->cells()[static_cast<size_t>(editor->slot)].slot.row, 2);
    EXPECT_EQ(g.page.view->undoSteps().actionName(), QStringLiteral("Add Row"));
    g.page.view->undoSteps().undo();
    EXPECT_EQ(model.rows().size(), 2u);
}

// The pasted block is two by two and starts at (0, 1), so it needs columns 1 and 2 and rows 0 and
// 1. The one-row, two-column table has to grow by a row and a column, and "B" is written over by
// "1".
TEST(TableGrid, APastedGridFillsCellsFromTheCaret)
{
    const QString table = tableJSON({{cellJSON("A"), cellJSON("B")}});
    GridPage g(table, 640);
    LiveTableView* grid = g.grid();
    ASSERT_TRUE(grid);
    grid->focusCell(0, 1);
    QMimeData data;
    data.setText(QStringLiteral("1\t2\n3\t4"));
    // The data is handed to the editor directly, so the system clipboard is neither read nor
    // changed.
    grid->editor()->insertFromMimeData(&data);
    PageTable& model = *tableIn(*g.page.view)->live();
    ASSERT_EQ(model.rows().size(), 2u);
    EXPECT_EQ(model.rows()[0].size(), 3u);
    // The new row's first cell is empty, as nothing was pasted at (1, 0). Simplifying the text
    // folds the gaps between cells into single spaces, so that empty cell leaves no trace in the
    // string.
    EXPECT_EQ(PageDocument::text(model.node()).simplified(), QStringLiteral("A 1 2 3 4"));
    // The caret ends in the last pasted cell.
    const LiveTableView::Slot s = grid->cells()[static_cast<size_t>(grid->editor()->slot)].slot;
    EXPECT_EQ(std::pair(s.row, s.column), std::pair(1, 2));
}

// Nine columns at the minimum of 100 units, drawn 1.1 times as large, need about 990 where the
// whole page is 700 wide. The overflow is what gives the grid something to scroll.
TEST(TableGrid, AWideTableScrollsSidewaysAndVerticalWheelsGoToThePage)
{
    QStringList head;
    QStringList body;
    for (int c = 0; c < 9; ++c) {
        head << cellJSON(QStringLiteral("Column %1").arg(c + 1), true);
        body << cellJSON(QStringLiteral("value %1").arg(c * 7));
    }
    GridPage g(tableJSON({head, body, body}), 700);
    LiveTableView* grid = g.grid();
    ASSERT_TRUE(grid);
    // Nine columns of at least 100 units do not fit: the surface is wider.
    EXPECT_GT(grid->surface()->width(), grid->scroller()->viewport()->width());
    EXPECT_TRUE(grid->scrollsSideways());

    // A vertical wheel is left for the page.
    QWheelEvent down(QPointF(50, 20), grid->mapToGlobal(QPointF(50, 20)), QPoint(0, -30), QPoint(0, -120),
                     Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    // The event goes to the scroller's viewport, the widget that gets wheel events in a scroll
    // area. An offset still at 0 shows that the grid did not use a purely vertical turn.
    QApplication::sendEvent(grid->scroller()->viewport(), &down);
    EXPECT_EQ(grid->scrollOffset(), 0);
    // A sideways one scrolls the table.
    QWheelEvent side(QPointF(50, 20), grid->mapToGlobal(QPointF(50, 20)), QPoint(-60, 0), QPoint(-120, 0),
                     Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(grid->scroller()->viewport(), &side);
    EXPECT_GT(grid->scrollOffset(), 0);
    // Starts the next step from a place where the last column is not fully in view: at offset 200
    // a viewport no wider than the page ends by 900, short of the columns' right edge near 990.
    grid->scrollTo(200);
    g.shot(QStringLiteral("table-wide-scrolled.png"));

    // Focusing the last cell brings it into view.
    grid->focusCell(2, 8);
    // The slot's frame is measured on the unscrolled surface, so it is compared with the offset
    // plus the viewport's width. The last cell is in view on the right when that sum reaches the
    // frame's right edge.
    EXPECT_GE(grid->scrollOffset() + grid->scroller()->viewport()->width(),
              grid->frameOfSlot(grid->editor()->slot)->right());
}

namespace {

// Where the lines of a cell after the first start, and those of them that
// follow a space at a place the breaks chosen ahead for its width do not
// allow (a line may end after a space only at one of them).
std::pair<std::vector<int>, std::vector<int>> wrapStarts(const QTextDocument& doc)
{
    std::vector<int> laid, refused;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        // The breaks have to be worked out for the same width the lines were laid out in, which is
        // the document's width less the paragraph's own margins. Any other width could choose
        // different breaks and refuse good lines.
        const double width = doc.textWidth() - b.blockFormat().leftMargin() - b.blockFormat().rightMargin();
        const auto breaks = PreWrapBreaks::breaks(doc, b.position(), b.length(), width);
        // Starts at the second line, since the first begins with the paragraph and follows no
        // break. A paragraph without a layout yet has no lines and adds nothing, so callers also
        // look at whether any wrapped line was found.
        for (int i = 1; i < b.layout()->lineCount(); ++i) {
            // A line's start counts from its paragraph, so the paragraph's position is added to
            // get a place in the document. The test for an allowed break takes the plain start, as
            // it works on the paragraph's text.
            const int start = b.layout()->lineAt(i).textStart();
            laid.push_back(b.position() + start);
            if (!PreWrapLayout::allowsBreak(b.text(), start, breaks)) refused.push_back(b.position() + start);
        }
    }
    return {laid, refused};
}

} // namespace

// Seven columns at the minimum of 100 units need about 770 on a page of 700, so the columns stay
// narrow and their long texts have to wrap. Each cell's lines are then compared with the breaks
// worked out for that cell.
TEST(TableGrid, CellTextWrapsAtTheBreaksChosenAhead)
{
    QStringList head;
    QStringList body;
    for (int c = 0; c < 7; ++c) {
        head << cellJSON(QStringLiteral("Heading of column %1").arg(c + 1), true);
        body << cellJSON(QStringLiteral("the market supply of policies and demand in column %1").arg(c + 1));
    }
    GridPage g(tableJSON({head, body, body}), 700);
    LiveTableView* grid = g.grid();
    ASSERT_TRUE(grid);
    ASSERT_TRUE(grid->scrollsSideways());
    int wrapped = 0;
    for (const LiveTableView::Cell& cell : grid->cells()) {
        ASSERT_TRUE(cell.document);
        // The cast succeeds just when the cell's document has the pre-wrapping layout in place of
        // Qt's standard one, which would pick its own breaks while laying out.
        EXPECT_TRUE(qobject_cast<PreWrapLayout*>(cell.document->documentLayout()));
        const auto [laid, refused] = wrapStarts(*cell.document);
        EXPECT_TRUE(refused.empty()) << cell.document->toPlainText().toStdString();
        if (!laid.empty()) ++wrapped;
    }
    // There are seven cells to a row. More than seven wrapped cells therefore means that the
    // wrapping is not confined to the headings, and that the loop above had real line starts to
    // judge.
    EXPECT_GT(wrapped, 7);

    // Typing in the live editor lays its cell out at the new text's breaks.
    grid->focusCell(1, 2);
    PageCellTextView* editor = grid->editor();
    ASSERT_TRUE(editor->isVisible());
    key(editor, Qt::Key_Home);
    // Every letter is sent under the same key code; the text argument is what tells them apart.
    // The space has its own code, as a space press can have a meaning of its own in a cell.
    for (const QChar c : QStringLiteral("economics of "))
        key(editor, c == u' ' ? Qt::Key_Space : Qt::Key_A, Qt::NoModifier, QString(c));
    // Measured right after the last key, with no turn of the event loop between, so the new breaks
    // have to be in place by the time the key press returns.
    const auto [laid, refused] = wrapStarts(*editor->document());
    EXPECT_FALSE(laid.empty());
    EXPECT_TRUE(refused.empty());
    EXPECT_TRUE(editor->document()->toPlainText().startsWith(QStringLiteral("economics of the market")));
    grid->scrollTo(180);
    g.shot(QStringLiteral("table-wide-prewrapped.png"));
}

// Types into a body cell and adds a line to it, then follows the growth outwards: the row's height
// first, then the page's line for the table, then the grid widget that fills that line.
TEST(TableGrid, ACellInEdit)
{
    const QString table = tableJSON({{cellJSON("Task", true), cellJSON("Owner", true), cellJSON("Due", true)},
                                     {cellJSON("Draft the plan"), cellJSON("Ana"), cellJSON("Friday")},
                                     {cellJSON("Review"), cellJSON("Ben"), cellJSON("")}});
    GridPage g(table, 640);
    LiveTableView* grid = g.grid();
    ASSERT_TRUE(grid);
    grid->focusCell(1, 0);
    PageCellTextView* editor = grid->editor();
    key(editor, Qt::Key_End);
    for (const QChar c : QStringLiteral(" and the budget")) key(editor, 0, Qt::NoModifier, QString(c));
    // A new line in the cell makes the row taller.
    const double before = grid->rowHeights()[1];
    // Both heights are taken before the new line is typed. The row's own height is compared at
    // once afterwards, while the page's line is waited for, as it may follow a little later.
    const double line = g.tableLine();
    key(editor, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    for (const QChar c : QStringLiteral("by Monday")) key(editor, 0, Qt::NoModifier, QString(c));
    EXPECT_GT(grid->rowHeights()[1], before + 10);
    // The page makes room for the taller table, and the grid fills it.
    EXPECT_TRUE(waitUntil([&] { return g.tableLine() > line + 10 && std::abs(grid->height() - g.tableLine()) < 1; }))
        << line << " then " << g.tableLine() << " for a grid of " << grid->height();
    g.shot(QStringLiteral("table-cell-in-edit.png"));
    EXPECT_TRUE(g.page.json().contains(QStringLiteral("Draft the plan and the budget")));
}

} // namespace corbelia::test

namespace corbelia::test {

// Drives the hover controls by telling them where the pointer is, with no real mouse, and makes
// the edits through the same object. Each edit is read back from the model, from the name of the
// page's undo step and from the cell that got the editor.
TEST(TableGrid, HoverControlsFollowThePointerAndEditTheTable)
{
    const QString table = tableJSON({{cellJSON("Name", true), cellJSON("Role", true), cellJSON("Since", true)},
                                     {cellJSON("Ana"), cellJSON("Design"), cellJSON("2021")},
                                     {cellJSON("Ben"), cellJSON("Build"), cellJSON("2023")}});
    GridPage g(table, 640);
    LiveTableView* grid = g.grid();
    ASSERT_TRUE(grid);
    TableControls& controls = TableControls::of(*g.page.view);
    // The grid's geometry is in its parent's coordinates, the same as the points given to
    // pointerMoved. It is read once, and the later points reuse it although rows come and go.
    const QRectF r = grid->geometry();
    // In the margin above the table only the add strips show.
    controls.pointerMoved(QPointF(r.center().x(), r.top() - 8));
    EXPECT_TRUE(namedChild<TableAddStrip>(*g.page.view->viewport(), QStringLiteral("Add row"))->isVisible());
    EXPECT_TRUE(namedChild<TableAddStrip>(*g.page.view->viewport(), QStringLiteral("Add column"))->isVisible());
    EXPECT_FALSE(namedChild<TableGrip>(*g.page.view->viewport(), QStringLiteral("Open row menu"))->isVisible());
    // Over the second row and the first column both grips join them.
    const auto rows = grid->rowFrames();
    // A row frame is a pair of the row's top within the grid and its height. A row starting at 30
    // with a height of 40 puts the pointer 50 below the grid's top, in the row's middle; 40 from
    // the left is still in the first column.
    const QPointF over(r.left() + 40, r.top() + rows[1].first + rows[1].second / 2);
    controls.pointerMoved(over);
    ASSERT_TRUE(namedChild<TableGrip>(*g.page.view->viewport(), QStringLiteral("Open row menu"))->isVisible());
    ASSERT_TRUE(namedChild<TableGrip>(*g.page.view->viewport(), QStringLiteral("Open column menu"))->isVisible());
    // The row grip is centred on the table's left edge at the middle of the row, and the column
    // grip has its centre on the top edge. The tolerance of 1.5 leaves room for whole-pixel
    // placement.
    EXPECT_NEAR(
        namedChild<TableGrip>(*g.page.view->viewport(), QStringLiteral("Open row menu"))->geometry().center().y(),
        over.y(), 1.5);
    EXPECT_NEAR(
        namedChild<TableGrip>(*g.page.view->viewport(), QStringLiteral("Open row menu"))->geometry().center().x(),
        r.left(), 1.5);
    EXPECT_NEAR(
        namedChild<TableGrip>(*g.page.view->viewport(), QStringLiteral("Open column menu"))->geometry().center().y(),
        r.top(), 1.5);
    // Back into the margin: the grips stay where they were.
    controls.pointerMoved(QPointF(r.left() - 8, over.y()));
    EXPECT_TRUE(namedChild<TableGrip>(*g.page.view->viewport(), QStringLiteral("Open row menu"))->isVisible());
    g.shot(QStringLiteral("table-hover-controls.png"));

    // The row menu of row 1: delete it, one "Delete Row" step, the focus
    // on the row that took its place.
    controls.pointerMoved(over);
    // True asks for the row's edits. They are made for the row the pointer is over, so the pointer
    // goes back over row 1 before they are asked for. The list has four entries and the third
    // deletes.
    const std::vector<TableEdit> edits = controls.menuEdits(true);
    ASSERT_EQ(edits.size(), 4u);
    PageTable& model = *tableIn(*g.page.view)->live();
    // Three rows become two, and "Ben" moves up from index 2 to index 1. The editor is put at (1,
    // 0), on the row that now has the deleted row's index.
    controls.choose(edits[2]);
    EXPECT_EQ(model.rows().size(), 2u);
    EXPECT_EQ(g.page.view->undoSteps().actionName(), QStringLiteral("Delete Row"));
    const LiveTableView::Slot s = grid->cells()[static_cast<size_t>(grid->editor()->slot)].slot;
    EXPECT_EQ(std::pair(s.row, s.column), std::pair(1, 0));
    g.page.view->undoSteps().undo();
    EXPECT_EQ(model.rows().size(), 3u);

    // The add-column strip appends a column and focuses its top cell.
    controls.pointerMoved(over);
    // False adds a column, to the right of the existing three, so the new one has index 3 and the
    // editor goes to (0, 3). The strips hide after the edit and need another pointer move to come
    // back.
    controls.add(false);
    EXPECT_EQ(model.plan().columns, 4);
    EXPECT_EQ(g.page.view->undoSteps().actionName(), QStringLiteral("Add Column"));
    EXPECT_FALSE(namedChild<TableAddStrip>(*g.page.view->viewport(), QStringLiteral("Add row"))->isVisible());
    const LiveTableView::Slot top = grid->cells()[static_cast<size_t>(grid->editor()->slot)].slot;
    EXPECT_EQ(std::pair(top.row, top.column), std::pair(0, 3));

    // A read-only page shows nothing.
    g.page.view->setReadOnly(true);
    // The read-only state is set on the page, and the controls are told to look again. Moving the
    // pointer over the table afterwards shows that they stay hidden even where they would normally
    // appear.
    controls.refresh();
    controls.pointerMoved(over);
    EXPECT_FALSE(namedChild<TableAddStrip>(*g.page.view->viewport(), QStringLiteral("Add row"))->isVisible());
}

} // namespace corbelia::test

namespace corbelia::test {

// Types a marker and some words into the same body cell for each case, and reads from the
// paragraph which kind it became, what text is left and which list start was stored.
TEST(TableGrid, MarkdownMarkersInACellBecomeListsAndHeadings)
{
    const QString table = tableJSON({{cellJSON("Plan", true), cellJSON("Notes", true)}, {cellJSON(""), cellJSON("")}});
    GridPage g(table, 640);
    LiveTableView* grid = g.grid();
    ASSERT_TRUE(grid);
    // No list start means that the paragraph must not carry the property at all, which is
    // different from carrying 0.
    struct Case {
        QString typed;
        Block kind;
        QString text;
        std::optional<qint64> listStart = std::nullopt;
    };
    // A marker counts only at the start of the line, so "a # b" stays a paragraph with its text
    // whole. A number other than 1 is stored as the list's start, with leading zeros dropped:
    // "007." gives 7. "1." stores nothing, since a list begins at 1 anyway.
    const Case cases[] = {
        {QStringLiteral("- milk"), Block::ul, QStringLiteral("milk")},
        {QStringLiteral("[] call Ana"), Block::todo, QStringLiteral("call Ana")},
        {QStringLiteral("12. twelve"), Block::ol, QStringLiteral("twelve"), 12},
        {QStringLiteral("1. one"), Block::ol, QStringLiteral("one")},
        {QStringLiteral("0. zero"), Block::ol, QStringLiteral("zero"), 0},
        {QStringLiteral("007. bond"), Block::ol, QStringLiteral("bond"), 7},
        {QStringLiteral("## Part"), Block::h2, QStringLiteral("Part")},
        {QStringLiteral("a # b"), Block::p, QStringLiteral("a # b")},
    };
    for (const Case& c : cases) {
        grid->focusCell(1, 0);
        PageCellTextView* editor = grid->editor();
        // The cell is used again by the next case. Deleting the text leaves the paragraph's format
        // behind, so the kind from the case before has to be put back to a plain paragraph by
        // hand.
        editor->selectAll();
        key(editor, Qt::Key_Delete);
        // The block format is copied, changed in one property and set again. What else the
        // paragraph carries is kept by this.
        QTextBlockFormat plain = editor->textCursor().blockFormat();
        plain.setProperty(PageTextBridge::property(PageKey::block), QStringLiteral("p"));
        editor->textCursor().setBlockFormat(plain);
        for (const QChar ch : c.typed) key(editor, ch == u' ' ? Qt::Key_Space : 0, Qt::NoModifier, QString(ch));
        const QTextBlock block = editor->document()->firstBlock();
        EXPECT_EQ(PageStyle::block(block), c.kind) << c.typed.toStdString();
        EXPECT_EQ(block.text(), c.text) << c.typed.toStdString();
        const QVariant start = block.blockFormat().property(PageTextBridge::property(PageKey::listStart));
        // An absent property would also read as 0 through toLongLong, so validity is asked first.
        // Without that, "0. zero" could not be told from a list with no stored start.
        EXPECT_EQ(start.isValid() ? std::optional<qint64>(start.toLongLong()) : std::nullopt, c.listStart)
            << c.typed.toStdString();
    }
    // The last list kinds written back: a to-do item ticks on a click on its box.
    grid->focusCell(1, 1);
    PageCellTextView* editor = grid->editor();
    for (const QChar ch : QStringLiteral("[] ship it")) key(editor, ch == u' ' ? Qt::Key_Space : 0, Qt::NoModifier, QString(ch));
    g.shot(QStringLiteral("table-cell-markers.png"));
    // A to-do line leaves room below for its box.
    const LiveTableView::Cell& cell = grid->cells()[static_cast<size_t>(editor->slot)];
    // The fitted height has to exceed one line of this cell's kind by more than 5, which a single
    // line of plain text would not reach. The paragraph's bottom margin is printed on a failure.
    EXPECT_GT(cell.fitted, CellStyle::lineHeight(cell.kind, {}) + 5) << cell.document->firstBlock().blockFormat().bottomMargin();
    const QTextBlock todo = editor->document()->firstBlock();
    const QTextLine line = todo.layout()->lineAt(0);
    // Works out a point on the box from the laid-out line: 17.4 to the left of where the text
    // starts (9 less 26.4) and 9 below the line's top. A press there is enough to tick the item;
    // no release is sent.
    const QPointF box(todo.layout()->position().x() + line.x() - 26.4 + 9, todo.layout()->position().y() + line.y() + 9);
    QMouseEvent click(QEvent::MouseButtonPress, box, editor->viewport()->mapToGlobal(box), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(editor->viewport(), &click);
    EXPECT_EQ(PageStyle::block(editor->document()->firstBlock()), Block::done);
    EXPECT_TRUE(g.page.json().contains(QStringLiteral(R"("checked":true)"))) << g.page.json().toStdString();
}

} // namespace corbelia::test

namespace corbelia::test {

// Runs the cell menu's entries through their actions as a click would. The menu is built from the
// state at the moment it is asked for, so it is fetched anew after an edit before its marks or
// actions are used.
TEST(TableGrid, TheCellMenuTurnsParagraphsAndEditsRowsAndColumns)
{
    const QString table = tableJSON({{cellJSON("A", true), cellJSON("B", true)},
                                     {cellJSON("c"), cellJSON("d")},
                                     {cellJSON("e"), cellJSON("f")}});
    GridPage g(table, 640);
    LiveTableView* grid = g.grid();
    ASSERT_TRUE(grid);
    grid->focusCell(1, 1);
    PageCellTextView* editor = grid->editor();
    // Looks for a title among the items and one level down in their submenus. The pointer it
    // returns points into the list given to it, so a list made on the spot serves for that one
    // statement, and a longer use needs the list kept in a variable.
    const auto find = [](const std::vector<MenuEntry>& entries, const QString& title) -> const MenuItem* {
        for (const MenuEntry& e : entries) {
            if (e.kind == MenuEntry::Kind::item && e.item.title == title) return &e.item;
            if (e.item.submenu)
                for (const MenuEntry& s : *e.item.submenu)
                    if (s.item.title == title) return &s.item;
        }
        return nullptr;
    };
    std::vector<MenuEntry> entries = editor->menuEntries();
    ASSERT_TRUE(find(entries, QStringLiteral("Cut")));
    EXPECT_TRUE(find(entries, QStringLiteral("Cut"))->disabled); // nothing selected
    ASSERT_TRUE(find(entries, QStringLiteral("Text")));
    // An untouched cell holds a plain paragraph, so "Text" is the kind that carries the check mark
    // at first.
    EXPECT_EQ(find(entries, QStringLiteral("Text"))->checked, true);
    // Turn into a to-do item.
    find(entries, QStringLiteral("To-do list"))->action();
    EXPECT_EQ(PageStyle::block(editor->document()->firstBlock()), Block::todo);
    EXPECT_EQ(find(editor->menuEntries(), QStringLiteral("To-do list"))->checked, true);
    // Row below, then delete the row: named steps, the focus where the menu says.
    entries = editor->menuEntries();
    // Run from (1, 1), this puts a new row at index 2 and takes the editor to (2, 1), the same
    // column one row down. The table goes from three rows to four.
    find(entries, QStringLiteral("Row below"))->action();
    PageTable& model = *tableIn(*g.page.view)->live();
    EXPECT_EQ(model.rows().size(), 4u);
    EXPECT_EQ(g.page.view->undoSteps().actionName(), QStringLiteral("Insert Row"));
    LiveTableView::Slot s = grid->cells()[static_cast<size_t>(editor->slot)].slot;
    EXPECT_EQ(std::pair(s.row, s.column), std::pair(2, 1));
    entries = editor->menuEntries();
    // With two columns one remains, and the entry is then shown disabled, as a table keeps its
    // last column. Undoing the step brings the second column back.
    find(entries, QStringLiteral("Delete column"))->action();
    EXPECT_EQ(model.plan().columns, 1);
    EXPECT_EQ(g.page.view->undoSteps().actionName(), QStringLiteral("Delete Column"));
    EXPECT_TRUE(find(editor->menuEntries(), QStringLiteral("Delete column"))->disabled);
    g.page.view->undoSteps().undo();
    EXPECT_EQ(model.plan().columns, 2);
    // A read-only table keeps only the clipboard entries.
    g.page.view->setReadOnly(true);
    // The page and the table's model are both set read-only here. The entries that turn paragraphs
    // or delete rows are then left out of the menu, while Paste stays in it, disabled.
    model.setEditable(false);
    grid->focusCell(0, 0);
    entries = editor->menuEntries();
    EXPECT_FALSE(find(entries, QStringLiteral("Turn into")));
    EXPECT_FALSE(find(entries, QStringLiteral("Delete row")));
    EXPECT_TRUE(find(entries, QStringLiteral("Paste"))->disabled);
}

} // namespace corbelia::test

namespace corbelia::test {

// Follows the slash list from opening to choosing: the slash opens it at a line's start, the
// letters typed narrow it, Return takes the row left, and the typed query is removed from the
// text.
TEST(TableGrid, ASlashAtALineStartOffersTheCellKinds)
{
    const QString table = tableJSON({{cellJSON("A"), cellJSON("B")}});
    GridPage g(table, 640);
    LiveTableView* grid = g.grid();
    ASSERT_TRUE(grid);
    grid->focusCell(0, 1);
    PageCellTextView* editor = grid->editor();
    // The list is one object shared by all editors, so each question to it names both the kind of
    // list and the editor it should be showing for.
    PageSuggest& suggest = PageSuggest::shared();
    // After a word the slash opens nothing.
    key(editor, Qt::Key_End);
    key(editor, Qt::Key_Slash, Qt::NoModifier, QStringLiteral("/"));
    EXPECT_FALSE(suggest.isShowing(PageSuggest::Kind::slash, editor));
    key(editor, Qt::Key_Backspace);
    // The line start is what matters, not an empty line: here the slash goes in front of the "B"
    // that is already in the cell.
    key(editor, Qt::Key_Home);
    key(editor, Qt::Key_Slash, Qt::NoModifier, QStringLiteral("/"));
    ASSERT_TRUE(suggest.isShowing(PageSuggest::Kind::slash, editor));
    // "num" leaves a single row. The letters are really typed into the cell, which reads "/numB"
    // at this point, and the list follows them.
    for (const QChar ch : QStringLiteral("num")) key(editor, 0, Qt::NoModifier, QString(ch));
    ASSERT_TRUE(suggest.isShowing(PageSuggest::Kind::slash, editor));
    ASSERT_EQ(suggest.rows().size(), 1);
    EXPECT_EQ(suggest.rows().front().title, QStringLiteral("Numbered list"));
    // The page's own kinds that cells cannot hold are not offered.
    for (const QChar ch : QStringLiteral("x")) key(editor, 0, Qt::NoModifier, QString(ch));
    key(editor, Qt::Key_Backspace);
    // The "x" and its Backspace leave the query at "num" again. With the list showing, Return
    // chooses its row and adds no line: the paragraph becomes a numbered item and "/num" goes,
    // leaving "B".
    key(editor, Qt::Key_Return);
    EXPECT_EQ(PageStyle::block(editor->document()->firstBlock()), Block::ol);
    EXPECT_EQ(editor->document()->firstBlock().text(), QStringLiteral("B"));
    // One undo brings the slash and the letters back.
    editor->undo();
    // Turning the line into a list and removing the query make up a single undo step, so both are
    // taken back together.
    EXPECT_EQ(editor->document()->firstBlock().text(), QStringLiteral("/numB"));
    // A slash query with a space closes the list.
    editor->undo();
    editor->selectAll();
    key(editor, Qt::Key_Delete);
    key(editor, Qt::Key_Slash, Qt::NoModifier, QStringLiteral("/"));
    // The list is opened again in the emptied cell first, so that it is the space that has to
    // close it.
    key(editor, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    EXPECT_FALSE(suggest.isShowing(PageSuggest::Kind::slash, editor));
}

} // namespace corbelia::test

namespace corbelia::test {

// Checks each way in from the page's own text. The way in decides the cell and the caret: coming
// from above gives a start, coming from below gives an end.
TEST(TableGrid, ArrowsStepFromThePageIntoTheTable)
{
    const QString table = tableJSON({{cellJSON("A"), cellJSON("B")}, {cellJSON("C"), cellJSON("D")}});
    GridPage g(table, 640);
    LiveTableView* grid = g.grid();
    ASSERT_TRUE(grid);
    // Down from the paragraph above: the first cell, caret at its start.
    g.page.caret(3);
    key(g.page.view.get(), Qt::Key_Down);
    // The slot is turned into an unsigned index just below, where a negative value would point far
    // outside the list of cells, so the test stops here if no cell was entered.
    ASSERT_GE(grid->editor()->slot, 0);
    LiveTableView::Slot s = grid->cells()[static_cast<size_t>(grid->editor()->slot)].slot;
    EXPECT_EQ(std::pair(s.row, s.column), std::pair(0, 0));
    EXPECT_EQ(grid->editor()->textCursor().position(), 0);
    // Up from the paragraph below: the first cell of the last row, at its end.
    const int below = g.page.doc()->findBlock(*g.page.view->location(tableIn(*g.page.view).get())).next().position() + 2;
    // Two characters into "Below.", so Up is pressed in the middle of the line. It enters the
    // first cell of the last row, and the caret goes after its one letter, at 1.
    g.page.caret(below);
    key(g.page.view.get(), Qt::Key_Up);
    s = grid->cells()[static_cast<size_t>(grid->editor()->slot)].slot;
    EXPECT_EQ(std::pair(s.row, s.column), std::pair(1, 0));
    EXPECT_EQ(grid->editor()->textCursor().position(), 1);
    // Right at the end of the line above: the first cell at its start; Left
    // at the start of the line below: the last cell at its end.
    g.page.view->setFocus();
    // "Above the table." has 16 characters, so 16 is the end of that line and Right has nowhere to
    // go but the table. The page takes the focus back first, because the step before left it in a
    // cell.
    g.page.caret(16);
    key(g.page.view.get(), Qt::Key_Right);
    s = grid->cells()[static_cast<size_t>(grid->editor()->slot)].slot;
    EXPECT_EQ(std::pair(s.row, s.column), std::pair(0, 0));
    EXPECT_EQ(grid->editor()->textCursor().position(), 0);
    EXPECT_TRUE(grid->editor()->hasFocus());
    g.page.view->setFocus();
    // Taking the two characters off again gives the very start of the line below. Left from there
    // goes to the last cell, (1, 1), behind its letter, where Up went to the first cell of that
    // row.
    g.page.caret(below - 2);
    key(g.page.view.get(), Qt::Key_Left);
    s = grid->cells()[static_cast<size_t>(grid->editor()->slot)].slot;
    EXPECT_EQ(std::pair(s.row, s.column), std::pair(1, 1));
    EXPECT_EQ(grid->editor()->textCursor().position(), 1);
    // Anywhere else Left and Right stay in the text.
    g.page.view->setFocus();
    g.page.caret(3);
    key(g.page.view.get(), Qt::Key_Right);
    // Away from a line's edge the arrow moves by one character, from 3 to 4, and the page keeps
    // the focus.
    EXPECT_EQ(g.page.view->textCursor().position(), 4);
    EXPECT_TRUE(g.page.view->hasFocus());
}

} // namespace corbelia::test

namespace corbelia::test {

namespace {

// Text that is not valid JSON comes out as an empty array and not as an error. A slip in a case's
// string would therefore look like a case with no nodes.
QJsonArray parsed(const char* json)
{
    return QJsonDocument::fromJson(QByteArray(json)).array();
}

// A clipboard holding a page fragment of these nodes.
std::unique_ptr<QMimeData> fragment(const char* nodes, bool wholeLines)
{
    // The nodes are wrapped in a "doc" node, as the fragment type expects. The mark for whole
    // lines is put in only when it is wanted and is otherwise absent, not false.
    QJsonObject doc{{QStringLiteral("type"), QStringLiteral("doc")}, {QStringLiteral("content"), parsed(nodes)}};
    if (wholeLines) doc.insert(PagePaste::wholeLinesKey, true);
    auto data = std::make_unique<QMimeData>();
    data->setData(PagePaste::pageFragmentType, QJsonDocument(doc).toJson(QJsonDocument::Compact));
    // The plain text beside the fragment has a tab in it on purpose for the tests: read as text it
    // would be a grid of two cells, so a table that keeps its shape shows that the fragment was
    // used.
    data->setText(QStringLiteral("as\ttext"));
    return data;
}

// Flattens a document to pairs of text and kind, a pair per paragraph, so that a whole cell can be
// compared at once. Depth is not part of it; cellLines adds that.
std::vector<std::pair<QString, Block>> lines(const QTextDocument& doc)
{
    std::vector<std::pair<QString, Block>> out;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) out.emplace_back(b.text(), PageStyle::block(b));
    return out;
}

} // namespace

// Runs the conversion alone, with no page or grid: nodes as the page has them go in, and the nodes
// a cell may hold come out.
TEST(CellClipboard, PastedPageContentIsCutDownToWhatACellHolds)
{
    struct Case {
        const char* name;
        const char* from;
        const char* cell;
    };
    // In these raw strings "\n" is an escape that JSON reads, so the code "a\n\nb" has three lines
    // and gives three paragraphs, the middle one empty. Content that cannot be kept is either
    // unwrapped, as a quote is, or dropped, as a rule is.
    const std::vector<Case> cases = {
        {"paragraphs and headings stay", R"([{"type":"heading","attrs":{"level":2},"content":[{"type":"text","text":"H"}]},{"type":"paragraph"}])",
         R"([{"type":"heading","attrs":{"level":2},"content":[{"type":"text","text":"H"}]},{"type":"paragraph"}])"},
        {"a quote gives its content", R"([{"type":"blockquote","content":[{"type":"paragraph","content":[{"type":"text","text":"q"}]}]}])",
         R"([{"type":"paragraph","content":[{"type":"text","text":"q"}]}])"},
        {"code gives code lines", R"([{"type":"codeBlock","content":[{"type":"text","text":"a\n\nb"}]}])",
         R"([{"type":"paragraph","content":[{"type":"text","text":"a","marks":[{"type":"code"}]}]},{"type":"paragraph"},)"
         R"({"type":"paragraph","content":[{"type":"text","text":"b","marks":[{"type":"code"}]}]}])"},
        {"a table gives a line per row", R"([{"type":"table","content":[{"type":"tableRow","content":[{"type":"tableCell","content":[{"type":"paragraph","content":[{"type":"text","text":"x"}]}]}]},{"type":"tableRow","content":[]}]}])",
         R"([{"type":"paragraph","content":[{"type":"text","text":"x"}]}])"},
        {"rules, pictures and embeds go", R"([{"type":"horizontalRule"},{"type":"image","attrs":{"src":"data:,"}},{"type":"embed","attrs":{"id":"e"}}])",
         "[]"},
        {"a list item keeps one paragraph and its nested lists",
         R"([{"type":"bulletList","content":[{"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"i"}]},)"
         R"({"type":"codeBlock","content":[{"type":"text","text":"c"}]},{"type":"bulletList","content":[{"type":"listItem","content":[{"type":"paragraph"}]}]}]}]}])",
         R"([{"type":"bulletList","content":[{"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"i"},{"type":"hardBreak"},)"
         R"({"type":"text","text":"c","marks":[{"type":"code"}]}]},{"type":"bulletList","content":[{"type":"listItem","content":[{"type":"paragraph"}]}]}]}]}])"},
        {"a list item without a paragraph gets one", R"([{"type":"taskList","content":[{"type":"taskItem","attrs":{"checked":true},"content":[{"type":"blockquote","content":[{"type":"paragraph","content":[{"type":"text","text":"t"}]}]}]}]}])",
         R"([{"type":"taskList","content":[{"type":"taskItem","attrs":{"checked":true},"content":[{"type":"paragraph","content":[{"type":"text","text":"t"}]}]}]}])"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Compared as parsed JSON: the order of keys within a node makes no difference, the order
        // of the nodes does.
        EXPECT_EQ(CellStyle::cellNodes(parsed(c.from)), parsed(c.cell));
    }
}

// Selects the first five of "Alpha beta" and looks at what would be put on the clipboard, then
// asks which of several offered types the cell would read.
TEST(CellClipboard, CopiesInThePagesFormatsAndPicksTheReadableType)
{
    const QString table = tableJSON({{cellJSON("Alpha beta"), cellJSON("B")}});
    GridPage g(table, 640);
    LiveTableView* grid = g.grid();
    ASSERT_TRUE(grid);
    grid->focusCell(0, 0);
    PageCellTextView* editor = grid->editor();
    QTextCursor c(editor->document());
    c.setPosition(0);
    c.setPosition(5, QTextCursor::KeepAnchor);
    // A cursor made on the document is separate from the one the editor shows. Its selection
    // counts for copying only after it has been handed to the editor.
    editor->setTextCursor(c);
    // The call gives a new object to its caller, and the unique pointer takes it over, since
    // nothing is put on the clipboard here that would own it.
    const std::unique_ptr<QMimeData> copied(editor->createMimeDataFromSelection());
    EXPECT_TRUE(copied->hasFormat(PagePaste::pageFragmentType));
    EXPECT_TRUE(copied->hasHtml());
    EXPECT_EQ(copied->text(), QStringLiteral("Alpha"));

    using Types = QStringList;
    // HTML wins although plain text is listed first, so the order offered does not decide. A
    // second list limits the choice to the types in it, and a picture type alone gives no result
    // at all.
    EXPECT_EQ(PageCellTextView::preferredType({PagePaste::stringType, PagePaste::htmlType}), PagePaste::htmlType);
    EXPECT_EQ(PageCellTextView::preferredType({PagePaste::stringType, PagePaste::htmlType}, Types{PagePaste::stringType}),
              PagePaste::stringType);
    EXPECT_FALSE(PageCellTextView::preferredType({QStringLiteral("image/png")}));
}

// Goes through one cell with a run of pastes, each starting from what the last one left. The kind
// a pasted line ends up with depends on how many lines come in, whether they are whole, and
// whether the line at the caret is empty.
TEST(CellClipboard, PastesKeepKindsByTheLineRulesAndNeverMakeAGridOfAFragment)
{
    const QString table = tableJSON({{cellJSON("Start"), cellJSON("B")}});
    GridPage g(table, 640);
    LiveTableView* grid = g.grid();
    ASSERT_TRUE(grid);
    grid->focusCell(0, 0);
    PageCellTextView* editor = grid->editor();
    PageTable& model = *tableIn(*g.page.view)->live();
    const auto caretAt = [&](int at) {
        QTextCursor c(editor->document());
        c.setPosition(at);
        editor->setTextCursor(c);
    };
    // The cell's only line made a plain paragraph.
    const auto plainLine = [&] {
        // Removing a cell's text leaves the last paragraph's format in place, so after a list
        // paste an empty cell would still be a list item. Kind and depth are both set back, on the
        // first paragraph, where a new cursor stands.
        QTextCursor c(editor->document());
        QTextBlockFormat format = c.blockFormat();
        format.setProperty(PageTextBridge::property(PageKey::block), toText(Block::p));
        format.setProperty(PageTextBridge::property(PageKey::depth), qint64(0));
        c.setBlockFormat(format);
    };
    const char* twoLines = R"([{"type":"heading","attrs":{"level":1},"content":[{"type":"text","text":"Top"}]},)"
                           R"({"type":"bulletList","content":[{"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"point"}]}]}]}])";
    const char* listLine = R"([{"type":"bulletList","content":[{"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"one"}]}]}]}])";

    // Two lines keep their own kinds; a fragment's tabs never make a grid.
    caretAt(5);
    // Pasted at the end of "Start", the first line joins the line at the caret to make "StartTop",
    // and the second stands on its own as a bullet. Row and cell counts stay at one and two
    // although the text version has a tab.
    EXPECT_TRUE(editor->readCellPaste(*fragment(twoLines, false), PagePaste::pageFragmentType));
    EXPECT_EQ(model.rows().size(), 1u);
    EXPECT_EQ(model.rows()[0].size(), 2u);
    auto now = lines(*editor->document());
    ASSERT_EQ(now.size(), 2u);
    EXPECT_EQ(now[1], std::pair(QStringLiteral("point"), Block::ul));
    EXPECT_EQ(now[0].first, QStringLiteral("StartTop"));

    // One list line pasted into a plain line takes the line's kind...
    editor->selectAll();
    editor->textCursor().removeSelectedText();
    plainLine();
    editor->textCursor().insertText(QStringLiteral("x"));
    caretAt(1);
    // The line already holds "x", so the pasted item is added to it as words and the paragraph
    // stays plain, even though the fragment is marked as whole lines.
    EXPECT_TRUE(editor->readCellPaste(*fragment(listLine, true), PagePaste::pageFragmentType));
    now = lines(*editor->document());
    ASSERT_EQ(now.size(), 1u);
    EXPECT_EQ(now[0], std::pair(QStringLiteral("xone"), Block::p));
    // ...unless a whole list line fills an empty plain line.
    editor->selectAll();
    editor->textCursor().removeSelectedText();
    plainLine();
    // The same fragment again, with nothing on the line this time: now the item brings its own
    // kind, and the cell is a bullet list.
    EXPECT_TRUE(editor->readCellPaste(*fragment(listLine, true), PagePaste::pageFragmentType));
    now = lines(*editor->document());
    ASSERT_EQ(now.size(), 1u);
    EXPECT_EQ(now[0], std::pair(QStringLiteral("one"), Block::ul));
    // The cell is written back as a list.
    EXPECT_EQ(model.rows()[0][0].content[0].toObject().value(QStringLiteral("type")).toString(),
              QStringLiteral("bulletList"));

    // A picture alone inserts nothing.
    const QString before = editor->toPlainText();
    // The picture is dropped on the way into a cell, which leaves nothing to insert. The call
    // answers false and the cell's text is compared to show that it was left alone.
    EXPECT_FALSE(editor->readCellPaste(*fragment(R"([{"type":"image","attrs":{"src":"data:image/png;base64,AA=="}}])", false),
                                       PagePaste::pageFragmentType));
    EXPECT_EQ(editor->toPlainText(), before);

    // Plain text without a tab is text in the cell.
    QMimeData plain;
    plain.setText(QStringLiteral("just words"));
    EXPECT_TRUE(editor->readCellPaste(plain, PagePaste::stringType));
    EXPECT_TRUE(editor->toPlainText().contains(QStringLiteral("just words")));
    EXPECT_EQ(model.rows()[0].size(), 2u);

    // A read-only table reads nothing.
    model.setEditable(false);
    // The model alone is locked here, not the page, and that is enough for the same data to be
    // refused that was taken a moment ago.
    EXPECT_FALSE(editor->readCellPaste(plain, PagePaste::stringType));
}

} // namespace corbelia::test

namespace corbelia::test {

namespace {

// One paragraph of a cell, reduced to what the list rules change. The defaulted comparison lets a
// test compare a whole cell as a vector.
struct CellLine {
    QString text;
    Block kind;
    qint64 depth;
    bool operator==(const CellLine&) const = default;
};

// Reads each paragraph in order. A paragraph that carries no depth counts as depth 0, because an
// absent property converts to 0.
std::vector<CellLine> cellLines(const QTextDocument& doc)
{
    std::vector<CellLine> out;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        out.push_back({b.text(), PageStyle::block(b),
                       b.blockFormat().property(PageTextBridge::property(PageKey::depth)).toLongLong()});
    return out;
}

// GoogleTest finds this by its name and argument type and uses it to print the values when two
// vectors differ; without it a failure would show raw bytes.
void PrintTo(const CellLine& line, std::ostream* os)
{
    *os << "(" << line.text.toStdString() << ", " << toText(line.kind).toStdString() << ", " << line.depth << ")";
}

// Three items, each nested in the one before: "top" at depth 0, an empty one at depth 1 and "deep"
// at depth 2. The tests name them by paragraph number, 0 to 2.
const char* bullets = R"([{"type":"bulletList","content":[{"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"top"}]},)"
                      R"({"type":"bulletList","content":[{"type":"listItem","content":[{"type":"paragraph"},)"
                      R"({"type":"bulletList","content":[{"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"deep"}]}]}]}]}]}]}]}])";

} // namespace

// Loads a small piece of list or heading into the cell editor, sets the caret, presses one key and
// compares every paragraph with what the rules give, so a change to a neighbouring item is noticed
// too.
TEST(CellEditor, ReturnAndBackspaceFollowTheListRules)
{
    struct Case {
        const char* name;
        const char* content;
        int caretLine;
        int caretOffset;
        int key;
        std::vector<CellLine> after;
    };
    const char* done = R"([{"type":"taskList","content":[{"type":"taskItem","attrs":{"checked":true},"content":[{"type":"paragraph","content":[{"type":"text","text":"did"}]}]}]}])";
    const char* heading = R"([{"type":"heading","attrs":{"level":2},"content":[{"type":"text","text":"Title"}]}])";
    // Two items at the top level, both without text, the second with a child "kid". Paragraph 1 is
    // thus an empty item with something below it to take care of.
    const char* empty = R"([{"type":"bulletList","content":[{"type":"listItem","content":[{"type":"paragraph"}]},)"
                        R"({"type":"listItem","content":[{"type":"paragraph"},{"type":"bulletList","content":[{"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"kid"}]}]}]}]}]}])";
    // An item that moves out takes its children one level with it: when the empty item goes from
    // depth 1 to 0, "deep" goes from 2 to 1. An empty item already at depth 0 turns into a plain
    // paragraph, and its child moves up to 0.
    const std::vector<Case> cases = {
        {"Return in an empty nested item moves it out with its children", bullets, 1, 0, Qt::Key_Return,
         {{"top", Block::ul, 0}, {"", Block::ul, 0}, {"deep", Block::ul, 1}}},
        {"Return in an empty top item ends the list and its children move out", empty, 1, 0, Qt::Key_Return,
         {{"", Block::ul, 0}, {"", Block::p, 0}, {"kid", Block::ul, 0}}},
        {"Return after a done item makes a to-do", done, 0, 3, Qt::Key_Return, {{"did", Block::done, 0}, {"", Block::todo, 0}}},
        {"Return after a heading makes a paragraph", heading, 0, 5, Qt::Key_Return, {{"Title", Block::h2, 0}, {"", Block::p, 0}}},
        {"Return at an item's start puts an empty item above", bullets, 0, 0, Qt::Key_Return,
         {{"", Block::ul, 0}, {"top", Block::ul, 0}, {"", Block::ul, 1}, {"deep", Block::ul, 2}}},
        {"Backspace at a heading's start makes it plain", heading, 0, 0, Qt::Key_Backspace, {{"Title", Block::p, 0}}},
        {"Backspace at a nested item's start moves it out", bullets, 2, 0, Qt::Key_Backspace,
         {{"top", Block::ul, 0}, {"", Block::ul, 1}, {"deep", Block::ul, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new page for each case, so neither text nor undo steps are carried over from the one
        // before.
        GridPage g(tableJSON({{cellJSON("A"), cellJSON("B")}}), 640);
        LiveTableView* grid = g.grid();
        ASSERT_TRUE(grid);
        grid->focusCell(0, 1);
        PageCellTextView* editor = grid->editor();
        // The nodes go straight into the live editor's document, in place of the "B" the table was
        // made with.
        CellStyle::load(*editor->document(), parsed(c.content), CellStyle::Kind::body, {}, ItemLookup::none());
        // The cursor starts at the paragraph's first position, and the offset is added to that. In
        // the three nested bullets, paragraph 2 starts at 5: "top" and its end take 4, the empty
        // paragraph 1 more.
        QTextCursor at(editor->document()->findBlockByNumber(c.caretLine));
        at.setPosition(at.position() + c.caretOffset);
        editor->setTextCursor(at);
        key(editor, c.key, Qt::NoModifier, c.key == Qt::Key_Return ? QStringLiteral("\r") : QStringLiteral("\b"));
        EXPECT_EQ(cellLines(*editor->document()), c.after);
    }
}

// First types addresses and looks at the format of the letters, then sets and removes a link by
// call and looks at the text runs written to the model.
TEST(CellEditor, TypedAddressesBecomeLinksAndTheBubbleSetsThem)
{
    struct Case {
        const char* typed;
        bool code;
        std::optional<QString> href;
    };
    const std::vector<Case> cases = {
        {"example.org", false, QStringLiteral("http://example.org")},
        {"a.b", false, std::nullopt},     // shorter than four
        {"example", false, std::nullopt}, // no dot
        {"ftp://files.example.org", false, std::nullopt},
        {"example.org", true, std::nullopt}, // code text
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        GridPage g(tableJSON({{cellJSON(""), cellJSON("B")}}), 640);
        LiveTableView* grid = g.grid();
        ASSERT_TRUE(grid);
        grid->focusCell(0, 0);
        PageCellTextView* editor = grid->editor();
        // Turns on code before anything is typed, so the address is typed as code text and must
        // not become a link.
        if (c.code) key(editor, Qt::Key_E, Qt::ControlModifier);
        for (const QChar ch : QString::fromUtf8(c.typed)) key(editor, 0, Qt::NoModifier, QString(ch));
        // The space that ends the word is what makes the address a link; up to then it is ordinary
        // text.
        key(editor, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        QTextCursor first(editor->document());
        // A cursor reports the format of the character before it, so position 1 reads the first
        // letter. At 0 there would be no letter before it to read.
        first.setPosition(1);
        const QVariant link = first.charFormat().property(PageTextBridge::property(PageKey::link));
        EXPECT_EQ(link.isValid() ? std::optional<QString>(link.toString()) : std::nullopt, c.href);
        // What follows the link is plain.
        key(editor, 0, Qt::NoModifier, QStringLiteral("x"));
        QTextCursor last(editor->document());
        // The count includes the end of the last paragraph, so one less is the place behind the
        // last letter, and the format read there is that of the "x". With "example.org x" the
        // count is 14 and the place is 13.
        last.setPosition(editor->document()->characterCount() - 1);
        EXPECT_FALSE(last.charFormat().hasProperty(PageTextBridge::property(PageKey::link)));
    }

    // Code text is never linked; the bubble's link goes on and comes off.
    GridPage g(tableJSON({{cellJSON("A"), cellJSON("see the docs")}}), 640);
    LiveTableView* grid = g.grid();
    ASSERT_TRUE(grid);
    grid->focusCell(0, 1);
    PageCellTextView* editor = grid->editor();
    QTextCursor word(editor->document());
    // In "see the docs" the last word runs from 8 to 12.
    word.setPosition(8);
    word.setPosition(12, QTextCursor::KeepAnchor);
    editor->setTextCursor(word);
    static_cast<MarkEditing*>(editor)->setLink(QStringLiteral("https://docs.example.org"));
    const QJsonArray runs = tableIn(*g.page.view)->live()->rows()[0][1].content[0].toObject()
                                .value(QStringLiteral("content")).toArray();
    // The link splits the paragraph into "see the " and "docs", and the second run carries the
    // mark.
    ASSERT_EQ(runs.size(), 2);
    EXPECT_EQ(runs[1].toObject().value(QStringLiteral("marks")).toArray()[0].toObject().value(QStringLiteral("type")),
              QStringLiteral("link"));
    QTextCursor inside(editor->document());
    // Only a caret inside the word, nothing selected. Taking the link off there has to reach the
    // whole linked word, and the two runs, alike again, are written back as one.
    inside.setPosition(10);
    editor->setTextCursor(inside);
    editor->setLink(std::nullopt);
    EXPECT_EQ(tableIn(*g.page.view)->live()->rows()[0][1].content[0].toObject().value(QStringLiteral("content"))
                  .toArray().size(), 1);
}

} // namespace corbelia::test

namespace corbelia::test {

// Sends drag events to the grid's surface by hand: words first, which belong to a cell, then a
// picture, which belongs to the page.
TEST(TableGrid, DragsOverTheTableGoToThePageOrToTheCellUnderThePointer)
{
    GridPage g(tableJSON({{cellJSON("A"), cellJSON("B")}}), 640);
    LiveTableView* grid = g.grid();
    ASSERT_TRUE(grid);
    grid->focusCell(0, 0);
    const int first = grid->editor()->slot;
    int second = -1;
    // The index of a cell in cells() is not assumed from its place; the cell in column 1 is
    // searched for through the grid's order. The table has one row, so one cell matches.
    for (const int i : grid->order())
        if (grid->cells()[size_t(i)].slot.column == 1) second = i;
    ASSERT_GE(second, 0);
    const QPointF over = grid->frameOfSlot(second)->center();

    // Words dragged over a cell bring its editor there, which takes the drag.
    QMimeData words;
    words.setText(QStringLiteral("dragged words"));
    QDragEnterEvent enter(over.toPoint(), Qt::CopyAction | Qt::MoveAction, &words, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(grid->surface(), &enter);
    EXPECT_EQ(enter.dropAction(), Qt::IgnoreAction) << "the page around the table does not take it";
    // Entering is enough to bring the editor under the pointer. The surface itself does not accept
    // the drag; the editor now lying there is to take it.
    EXPECT_EQ(grid->editor()->slot, second);
    EXPECT_NE(first, second);

    // A picture is the page's: its drop line shows where it would land.
    QMimeData picture;
    QImage dot(4, 4, QImage::Format_ARGB32);
    dot.fill(Qt::red);
    QByteArray png;
    QBuffer out(&png);
    // The buffer has to be open before an image can be written into it. The data is thus a real
    // small PNG and not just bytes under that type's name.
    out.open(QIODevice::WriteOnly);
    dot.save(&out, "PNG");
    picture.setData(QStringLiteral("image/png"), png);
    QDragEnterEvent pictureEnter(over.toPoint(), Qt::CopyAction, &picture, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(grid->surface(), &pictureEnter);
    // A drag is an enter followed by moves, and it is the move that has to be accepted and to show
    // the drop line.
    QDragMoveEvent move(over.toPoint(), Qt::CopyAction, &picture, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(grid->surface(), &move);
    EXPECT_TRUE(move.isAccepted());
    EXPECT_TRUE(g.page.view->drops().dropLine()->isVisible());
    QDragLeaveEvent leave;
    QApplication::sendEvent(grid->surface(), &leave);
    // Leaving must take the line away again, as no drop will come to end the drag.
    EXPECT_FALSE(g.page.view->drops().dropLine()->isVisible());
}

} // namespace corbelia::test

namespace corbelia::test {

// Collects the time of each named step through a sink while a letter is typed, the grid is made
// narrower and its surface is drawn. It looks at which steps reported, not at how long they took.
TEST(TableGrid, TheKeystrokeProbeTotalsTheTablesSteps)
{
    QHash<QString, double> totals;
    // Runs on every way out, an early return from a failed ASSERT included. The sink holds a
    // reference to totals, and this object, declared after it, is destroyed before it, so the sink
    // cannot outlive what it writes to.
    const AtExit unhook([] { ProbeTotals::setSink({}); });
    ProbeTotals::setSink([&](const QString& step, double seconds) { totals[step] += seconds; });
    {
        GridPage g(tableJSON({{cellJSON("A"), cellJSON("B")}}), 640);
        LiveTableView* grid = g.grid();
        ASSERT_TRUE(grid);
        // Three causes of work follow: a typed letter changes the cell and the table, a width 40
        // less asks for a new layout, and the grab makes the surface draw at once without waiting
        // for a paint event.
        grid->focusCell(0, 1);
        key(grid->editor(), 0, Qt::NoModifier, QStringLiteral("x"));
        grid->resize(grid->width() - 40, grid->height());
        grid->surface()->grab();
    }
    // The empty sink turns the measuring off, which the last check of the test reads back. The
    // clean-up at the end then does the same again without effect.
    ProbeTotals::setSink({});
    for (const char* step : {"cellChanged", "tableChanged", "table.layout", "grid.draw"})
        EXPECT_TRUE(totals.contains(QString::fromLatin1(step))) << step;
    // Off again: nothing is measured.
    EXPECT_FALSE(ProbeTotals::isOn());
}

} // namespace corbelia::test

namespace corbelia::test {

// The same find covers the page's text and the cells. A match in the text names its text view; a
// match in a cell names the grid and the cell's slot instead, and has no text view.
TEST(TableGrid, FindInPageSearchesTheCellsOfLiveTables)
{
    // The table stands far below the window; the find does not wait for its
    // grid to show.
    QStringList blocks{para(QStringLiteral("An apple above."))};
    // Sixty lines are far more than a window 500 high can show, so the table starts out of sight.
    for (int i = 0; i < 60; ++i) blocks << para(QStringLiteral("Filler line %1.").arg(i + 1));
    blocks << tableJSON({{cellJSON("Apple pie"), cellJSON("Pears")},
                         {cellJSON("Plums"), cellJSON("Green apples and more apples")}})
           << para(QStringLiteral("An apple below."));
    EditorFixture page(pageOf(blocks), 640);
    page.view->resize(640, 500);
    page.view->show();
    page.view->blockViews()->place();
    QApplication::processEvents();
    PageFind& find = PageFind::shared();
    // A word that ends its cell is found like any other.
    find.setQuery(QStringLiteral("plums"));
    find.open(page.view.get());
    EXPECT_EQ(find.count(), 1);
    // False closes the find without selecting the match, unlike the close at the end of the test.
    find.close(false);
    find.setQuery(QStringLiteral("apple"));
    find.open(page.view.get());
    LiveTableView* grid = gridOf(*page.view);
    ASSERT_TRUE(grid);
    // The page before the table, the cells in the grid's order, the rest.
    ASSERT_EQ(find.count(), 5);
    // One "apple" above, one in "Apple pie", two in "Green apples and more apples" and one below
    // make five, with case ignored. This is a reference to the find's own list, which stepping and
    // closing work on too.
    const std::vector<PageFind::Match>& found = find.matches();
    EXPECT_EQ(found[0].text, page.view.get());
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(found[size_t(i)].grid, grid);
        EXPECT_FALSE(found[size_t(i)].text);
    }
    EXPECT_EQ(found[4].text, page.view.get());
    EXPECT_EQ(grid->cells()[size_t(found[1].slot)].document->toPlainText(), QStringLiteral("Apple pie"));
    // Start and length are counted within the cell: "Green apples and more " is 22 characters
    // long, and the second "apple" follows it with 5. The "s" is not part of the match.
    EXPECT_EQ(std::pair(found[3].start, found[3].length), std::pair(22, 5));
    // Stepping to a cell brings the table into the window, the grid with it.
    find.step(1);
    // The current match is counted from 1, while the list is indexed from 0. After opening it is
    // 1, in the paragraph above; one step makes it 2, the first match in a cell.
    EXPECT_EQ(find.current(), 2);
    ASSERT_TRUE(waitUntil([&] { return grid->isVisible(); })) << "the page scrolled to the table";
    // The grid draws every cell match; the current one is marked.
    find.step(1);
    EXPECT_EQ(find.current(), 3);
    // The grid's marks leave out the page's own matches. Match 3 of the whole find is therefore
    // the second of the grid's three marks, at index 1.
    ASSERT_EQ(grid->findMarks().size(), 3u);
    EXPECT_TRUE(grid->findMarks()[1].current);
    QDir().mkpath(buildDir() + QStringLiteral("/shots"));
    page.view->grab().toImage().save(buildDir() + QStringLiteral("/shots/table-find-in-cells.png"));

    // Closing from the bar selects the current match in its cell.
    const int slot = found[2].slot;
    // The page gives up the keyboard first. The slot wanted was copied before closing, since the
    // list of matches belongs to the find.
    page.view->clearFocus();
    find.close(true);
    EXPECT_TRUE(grid->findMarks().empty());
    EXPECT_EQ(grid->editor()->slot, slot);
    const QTextCursor picked = grid->editor()->textCursor();
    // Match 3 is the first "apple" of that cell, within "apples", so five letters are selected and
    // the cell's text is unchanged.
    EXPECT_EQ(picked.selectedText(), QStringLiteral("apple"));
    EXPECT_EQ(grid->editor()->document()->toPlainText(), QStringLiteral("Green apples and more apples"));
}

// A reader meets the grid as a table of rows and columns: each cell says its
// column's header, its row and its column, the cell being edited too. Escape
// ends a cell's editing with the keyboard resting on the table, heard as the
// table, where typing changes nothing and Return goes back into the cell.
TEST(TableGrid, ReadersHearATableWhoseCellsSayTheirHeaderRowAndColumn)
{
    // Reads the grid through Qt's accessibility interfaces, as a screen reader does: first the
    // table, then its cells by row and column, then the live editor, which must say the same as
    // the cell it stands in.
    GridPage g(tableJSON({{cellJSON("Name", true), cellJSON("Role", true)},
                          {cellJSON("Ana"), cellJSON("Design")},
                          {cellJSON("Ben"), cellJSON("")}}),
               640);
    LiveTableView* grid = g.grid();
    ASSERT_TRUE(grid);
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(grid);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->role(), QAccessible::Table);
    EXPECT_EQ(table->text(QAccessible::Name), QStringLiteral("Table"));
    EXPECT_EQ(table->text(QAccessible::Description), QStringLiteral("3 rows, 2 columns"));
    QAccessibleTableInterface* cells = table->tableInterface();
    ASSERT_TRUE(cells);
    EXPECT_EQ(std::pair(cells->rowCount(), cells->columnCount()), std::pair(3, 2));
    // Rows and columns count from 0 here and from 1 in the text that is read out. A body cell's
    // name is the header above it and its value is its own text, so the empty cell still has a
    // name; in the header row both are the same.
    const struct {
        int row, column;
        QAccessible::Role role;
        const char* name;
        const char* place;
        const char* value;
    } expected[] = {
        {0, 0, QAccessible::ColumnHeader, "Name", "Row 1 of 3, column 1 of 2", "Name"},
        {0, 1, QAccessible::ColumnHeader, "Role", "Row 1 of 3, column 2 of 2", "Role"},
        {1, 0, QAccessible::Cell, "Name", "Row 2 of 3, column 1 of 2", "Ana"},
        {1, 1, QAccessible::Cell, "Role", "Row 2 of 3, column 2 of 2", "Design"},
        {2, 1, QAccessible::Cell, "Role", "Row 3 of 3, column 2 of 2", ""},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.place);
        QAccessibleInterface* cell = cells->cellAt(e.row, e.column);
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->role(), e.role);
        EXPECT_EQ(cell->text(QAccessible::Name), QString::fromUtf8(e.name));
        EXPECT_EQ(cell->text(QAccessible::Description), QString::fromUtf8(e.place));
        EXPECT_EQ(cell->text(QAccessible::Value), QString::fromUtf8(e.value));
        // The same interface object has to come back as the parent, not merely an equal one, and
        // the table must also know the cell as its child: a cell it does not know would have index
        // -1.
        EXPECT_EQ(cell->parent(), table);
        EXPECT_GE(table->indexOfChild(cell), 0);
        QAccessibleTableCellInterface* at = cell->tableCellInterface();
        ASSERT_TRUE(at);
        EXPECT_EQ(std::pair(at->rowIndex(), at->columnIndex()), std::pair(e.row, e.column));
        // The header row has no header above it, so the lookup is made for body rows alone. Each
        // gets exactly one header cell, the one whose text is the name.
        if (e.row > 0) {
            ASSERT_EQ(at->columnHeaderCells().size(), 1);
            EXPECT_EQ(at->columnHeaderCells().front()->text(QAccessible::Value), QString::fromUtf8(e.name));
        }
    }

    // The cell being edited is read the same way, wherever the keys take it.
    grid->focusCell(1, 1);
    PageCellTextView* editor = grid->editor();
    ASSERT_TRUE(editor->hasFocus());
    // Asks for the editor's interface each time and reads name and place together, so that one
    // string shows whether both followed the editor to its new cell.
    const auto read = [&] {
        QAccessibleInterface* e = QAccessible::queryAccessibleInterface(editor);
        return e->text(QAccessible::Name) + QStringLiteral(" / ") + e->text(QAccessible::Description);
    };
    EXPECT_EQ(read(), QStringLiteral("Role / Row 2 of 3, column 2 of 2"));
    // From the last column Tab goes on to the first cell of the next row, and what is read changes
    // with it although the editor widget is the same.
    key(editor, Qt::Key_Tab);
    EXPECT_EQ(read(), QStringLiteral("Name / Row 3 of 3, column 1 of 2"));
    EXPECT_EQ(table->focusChild(), QAccessible::queryAccessibleInterface(editor));

    // Escape: the keyboard rests on the table, which says it is focused.
    const QString pageBefore = g.page.view->toPlainText();
    key(editor, Qt::Key_Escape);
    EXPECT_TRUE(grid->hasFocus()) << "the keyboard went nowhere";
    EXPECT_TRUE(table->state().focused);
    EXPECT_TRUE(table->state().focusable);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(QApplication::focusWidget())->text(QAccessible::Name),
              QStringLiteral("Table"));
    // A letter, a space and a Backspace are sent to the grid while it holds the focus. Neither the
    // page's text nor the cell just left may change, and the focus has to stay.
    for (const auto& [code, text] : std::vector<std::pair<int, QString>>{
             {Qt::Key_X, QStringLiteral("x")}, {Qt::Key_Space, QStringLiteral(" ")}, {Qt::Key_Backspace, QString()}})
        key(grid, code, Qt::NoModifier, text);
    EXPECT_EQ(g.page.view->toPlainText(), pageBefore) << "typing on the table edits the page";
    // With two columns, index 4 of the order is row 2, column 0, the cell whose editing was ended.
    EXPECT_EQ(grid->cellText(int(grid->order()[4])), QStringLiteral("Ben"));
    EXPECT_TRUE(grid->hasFocus());
    // Return goes back into the cell whose editing ended.
    key(grid, Qt::Key_Return);
    ASSERT_TRUE(editor->hasFocus());
    EXPECT_EQ(read(), QStringLiteral("Name / Row 3 of 3, column 1 of 2"));
}

} // namespace corbelia::test

namespace corbelia::test {

// Puts the caret into a misspelled word and looks at the head of the cell's menu, then chooses the
// first guess and compares the text. What the dictionary proposes is not fixed: the test uses
// whatever guess comes first.
TEST(TableGrid, TheCellMenuOffersSpellingGuessesFirst)
{
    if (!SpellCheck::shared().available()) GTEST_SKIP() << "no dictionary installed";
    GridPage g(tableJSON({{cellJSON("A"), cellJSON("teh pie")}}), 640);
    LiveTableView* grid = g.grid();
    ASSERT_TRUE(grid);
    grid->focusCell(0, 1);
    PageCellTextView* editor = grid->editor();
    QTextCursor c(editor->document());
    c.setPosition(1);
    editor->setTextCursor(c);
    std::vector<MenuEntry> entries = editor->menuEntries();
    int guesses = 0;
    // Counts the entries at the front that have the spelling icon. The size is tested first, so
    // the loop cannot run past the end, and the count is then the index of the separator that ends
    // the group.
    while (guesses < int(entries.size()) && entries[size_t(guesses)].kind == MenuEntry::Kind::item &&
           entries[size_t(guesses)].item.icon == std::optional<QString>(QStringLiteral("textformat.abc")))
        ++guesses;
    EXPECT_GE(guesses, 1);
    EXPECT_LE(guesses, 3);
    EXPECT_EQ(entries[size_t(guesses)].kind, MenuEntry::Kind::separator);
    // Choosing one replaces the word.
    const QString guess = entries.front().item.title;
    // The title was copied beforehand, as the action changes the text the menu was made for. Just
    // the word is replaced; the space and "pie" stay.
    entries.front().item.action();
    EXPECT_EQ(editor->document()->toPlainText(), guess + QStringLiteral(" pie"));
    // A word spelled right, or a selection, offers none.
    c.setPosition(5);
    // With a guess of three letters the text is "the pie" in shape, and 5 lies inside the second
    // word, which runs from 4 to 7. That word is spelled right, so the menu begins with something
    // else.
    editor->setTextCursor(c);
    EXPECT_NE(editor->menuEntries().front().item.icon, std::optional<QString>(QStringLiteral("textformat.abc")));
}

} // namespace corbelia::test

namespace corbelia::test {

TEST(CellEditor, ACtrlClickOpensALinkOfTheFourSchemesAndEscapeEndsEditing)
{
    struct Case {
        const char* href;
        bool opens;
    };
    // Two addresses that must open and two that must not. The scheme in capitals shows that it is
    // compared without regard to case. All four are links in the text; the difference lies in what
    // a click does.
    const std::vector<Case> cases = {
        {"HTTPS://example.org/", true}, {"mailto:a@example.org", true},
        {"file:///etc/passwd", false},  {"javascript:alert(1)", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.href);
        GridPage g(tableJSON({{cellJSON("A"), cellJSON("see the docs")}}), 640);
        LiveTableView* grid = g.grid();
        ASSERT_TRUE(grid);
        grid->focusCell(0, 1);
        PageCellTextView* editor = grid->editor();
        editor->selectAll();
        editor->setLink(QString::fromUtf8(c.href));
        std::vector<QUrl> opened;
        // The opener is shared by all pages, so the one in place is kept and put back at the end
        // of each round. Between the two there are only EXPECT checks, which carry on after a
        // failure, so the last line of the loop is reached.
        const auto keep = PagePointer::linkOpener();
        PagePointer::linkOpener() = [&](const QUrl& url) { opened.push_back(url); };
        QTextCursor at(editor->document());
        at.setPosition(2);
        // The caret's rectangle at position 2 gives a point that is surely on the text, in the
        // viewport's coordinates, whatever the font.
        const QPoint middle = editor->cursorRect(at).center();
        EXPECT_TRUE(editor->linkAt(middle));
        EXPECT_TRUE(editor->clickable(middle));
        // A plain click only places the caret.
        QTest::mouseClick(editor->viewport(), Qt::LeftButton, Qt::NoModifier, middle);
        EXPECT_TRUE(opened.empty());
        QTest::mouseClick(editor->viewport(), Qt::LeftButton, Qt::ControlModifier, middle);
        EXPECT_EQ(opened.size(), c.opens ? 1u : 0u);
        PagePointer::linkOpener() = keep;
    }

    GridPage g(tableJSON({{cellJSON("A"), cellJSON("B")}}), 640);
    LiveTableView* grid = g.grid();
    ASSERT_TRUE(grid);
    // A widget gets the keyboard only in an active window, and activation may take a moment, so
    // the focus is waited for. Without that wait the check after Escape could pass for the wrong
    // reason.
    g.page.view->window()->activateWindow();
    grid->focusCell(0, 1);
    ASSERT_TRUE(waitUntil([&] { return grid->editor()->hasFocus(); }));
    key(grid->editor(), Qt::Key_Escape);
    EXPECT_FALSE(grid->editor()->hasFocus());
}


// A table put in from the page takes the keyboard in its first cell, with
// the caret at its start, once its grid is on screen.
TEST(TableGrid, ANewTableTakesTheKeyboardInItsFirstCell)
{
    // The second paragraph is empty and has the caret, and the table is put in there through the
    // page's own call and not by JSON.
    EditorFixture page(pageOf({para(QStringLiteral("Above.")), para(QString())}), 640);
    page.view->resize(640, 700);
    page.view->show();
    page.view->window()->activateWindow();
    page.view->setFocus();
    QTextCursor caret(page.doc());
    caret.setPosition(page.doc()->findBlockByNumber(1).position());
    page.view->setTextCursor(caret);
    page.view->insertTable();
    LiveTableView* grid = nullptr;
    // The wait also stores the grid it finds, so the pointer is ready when the wait ends. Grid and
    // focus are waited for one after the other because the editor cannot be asked before there is
    // a grid.
    ASSERT_TRUE(waitUntil([&] { return (grid = gridOf(*page.view)) != nullptr; }));
    ASSERT_TRUE(waitUntil([&] { return grid->editor() && grid->editor()->hasFocus(); }));
    EXPECT_EQ(grid->editor()->slot, grid->order().front());
    EXPECT_EQ(grid->editor()->textCursor().position(), 0);
}

} // namespace corbelia::test

namespace corbelia::test {

// The header row sits on the outer card; only the body rows lie on the
// white body card, whose rounded corners show the outer card around them.
TEST(TableGrid, TheHeaderRowSitsOnTheOuterCardAndTheBodyOnTheWhiteCard)
{
    // Apart from the first header all cells are empty, so the points looked at below show the
    // cards' colours and no letters.
    const QString table = tableJSON({{cellJSON("Task", true), cellJSON("", true), cellJSON("", true)},
                                     {cellJSON(""), cellJSON(""), cellJSON("")},
                                     {cellJSON(""), cellJSON(""), cellJSON("")}});
    GridPage g(table, 640);
    LiveTableView* grid = g.grid();
    ASSERT_TRUE(grid);
    ASSERT_TRUE(waitUntil([&] { return grid->isVisible() && grid->rowHeights().size() == 3; }));
    const QImage shot = grid->grab().toImage();
    const PageStyle::Palette& palette = PageStyle::standardPalette();
    const QWidget* surface = grid->surface();
    // Takes a point on the grid's surface and gives the colour there in the picture. The point is
    // moved to the grid's coordinates and then scaled: on a display with ratio 2, (10, 5) is pixel
    // (20, 10).
    const auto at = [&](double x, double y) {
        const QPoint p = surface->mapTo(grid, QPointF(x, y).toPoint());
        return shot.pixelColor(p * shot.devicePixelRatio()).rgb();
    };
    double tw = 0;
    // Column widths are in the grid's units, and drawing makes them 1.1 times as large; row
    // heights are used without that factor.
    for (const double w : grid->widths()) tw += w * 1.1;
    const double head = grid->rowHeights()[0];
    const double bottom = head + grid->rowHeights()[1] + grid->rowHeights()[2];
    struct Case {
        const char* where;
        double x, y;
        QColor colour;
    };
    // The first two points lie in the header row, in its middle and 4 short of the columns' right
    // end, and must show the outer card. The last is 1.5 in from the lower left, within the corner
    // that the rounding cuts off.
    const Case cases[] = {
        {"an empty header cell", tw / 2, head / 2, palette.shell},
        {"the header right of the last column", tw - 4, head / 2, palette.shell},
        {"a body cell", tw / 2, head + grid->rowHeights()[1] / 2, palette.card},
        {"outside the body card's lower left corner", 1.5, bottom - 1.5, palette.shell},
    };
    for (const Case& c : cases) EXPECT_EQ(at(c.x, c.y), c.colour.rgb()) << c.where;
    g.shot(QStringLiteral("table-header-on-card.png"));
}

} // namespace corbelia::test

namespace corbelia::test {
namespace {

// Clicks a cell as a person would and types a letter into it.
void typeIntoCell(LiveTableView& grid, int slot, const QString& letter)
{
    // A failed ASSERT in a helper leaves the helper only, and the calling test goes on to its own
    // checks.
    const std::optional<QRectF> frame = grid.frameOfSlot(slot);
    ASSERT_TRUE(frame);
    // The click has to go to the widget that really lies at the point, with the point in that
    // widget's own coordinates. Where no child is found, the grid itself gets it.
    QWidget* surface = grid.childAt(frame->center().toPoint());
    QTest::mouseClick(surface ? surface : &grid, Qt::LeftButton, {},
                      (surface ? surface->mapFrom(&grid, frame->center().toPoint()) : frame->center().toPoint()));
    QApplication::processEvents();
    // A click puts the caret near the pointer, so End makes the result certain: "y" into "ship"
    // gives "shipy" wherever the click fell. The keys are sent to the editor directly, and a
    // read-only editor is expected to ignore the letter.
    QTest::keyClick(grid.editor(), Qt::Key_End);
    QTest::keyClicks(grid.editor(), letter);
    QApplication::processEvents();
}

} // namespace

// Changes the look of an open page, opens the same content afresh in that look, and compares the
// two cell by cell. The fresh page supplies the expected values, so no font size or height is
// written down here.
TEST(TableGrid, ALookChangeRestylesTheCellsAsReopeningThePageWould)
{
    const QString table = tableJSON({{cellJSON("Plan", true), cellJSON("Owner", true)},
                                     {cellJSON("ship the first figures of the spring survey to the board"), cellJSON("ana")},
                                     {cellJSON("fill the office"), cellJSON("li")}});
    // Must match what GridPage builds from the same table, paragraph for paragraph, since
    // positions and paragraph numbers of one page are used in the other below.
    const QString json = pageOf({para(QStringLiteral("Above the table.")), table, para(QStringLiteral("Below."))});
    PageSettings look;
    look.font = PageSettings::Font::serif;
    look.smallText = true;
    GridPage g(table, 640);
    LiveTableView* grid = g.grid();
    ASSERT_TRUE(grid);
    const double before = g.tableLine();
    g.page.view->apply(look);
    QApplication::processEvents();

    EditorFixture fresh;
    openWith(fresh, json, look, 640);
    LiveTableView* reopened = gridOf(*fresh.view);
    ASSERT_TRUE(reopened);

    // Small text sets shorter lines: the grid and the page's block shrink.
    EXPECT_LT(g.tableLine(), before - 1);
    EXPECT_NEAR(g.tableLine(), lineHeight(fresh, 1), 0.5);
    const std::optional<int> at = g.page.view->location(tableIn(*g.page.view).get());
    ASSERT_TRUE(at);
    const QRectF block = g.page.doc()->documentLayout()->blockBoundingRect(g.page.doc()->findBlock(*at));
    // The table's position was found in the first page and is used in this one too, which holds as
    // both have the same text in front of the table.
    const QRectF freshBlock = fresh.doc()->documentLayout()->blockBoundingRect(fresh.doc()->findBlock(*at));
    EXPECT_NEAR(block.height(), freshBlock.height(), 0.5);
    // Every cell that holds a document writes in the new face and size.
    ASSERT_EQ(grid->cells().size(), reopened->cells().size());
    for (size_t i = 0; i < grid->cells().size(); ++i) {
        const auto& cell = grid->cells()[i];
        const auto& other = reopened->cells()[i];
        if (!cell.document || !other.document) continue;
        // Takes the font of the first run of the first paragraph. All six cells have text, so
        // there is such a run; an empty cell would have none to ask.
        const QFont font = cell.document->begin().begin().fragment().charFormat().font();
        const QFont want = other.document->begin().begin().fragment().charFormat().font();
        EXPECT_EQ(font.family(), want.family()) << i;
        EXPECT_NEAR(font.pointSizeF(), want.pointSizeF(), 0.01) << i;
    }
    g.shot(QStringLiteral("table-after-look-change.png"));
}

// A serif page's cells join no letters, as its body does not: "fi" stays
// two glyphs in a header cell, a body cell and in text typed into a cell.
TEST(TableGrid, CellsJoinNoLettersAsThePageTextDoesNot)
{
    // Words full of letter pairs that many serif fonts join. The header and one body cell are
    // given them; the last cell is empty and is typed into, which takes the other way text gets
    // into a cell.
    const QString words = QStringLiteral("fi fl ffi office");
    const QString table = tableJSON({{cellJSON(words, true)}, {cellJSON(words)}, {cellJSON(QString())}});
    PageSettings look;
    look.font = PageSettings::Font::serif;
    EditorFixture page;
    openWith(page, pageOf({para(QStringLiteral("Above.")), table}), look, 640);
    LiveTableView* grid = gridOf(*page.view);
    ASSERT_TRUE(grid);
    grid->focusCell(2, 0);
    ASSERT_TRUE(grid->editor());
    QTest::keyClicks(grid->editor(), QStringLiteral("fit"));
    QApplication::processEvents();
    int checked = 0;
    for (const auto& cell : grid->cells()) {
        if (!cell.document) continue;
        cell.document->documentLayout()->documentSize(); // lays every line out
        const QTextBlock b = cell.document->begin();
        ASSERT_TRUE(b.layout() && b.layout()->lineCount() > 0);
        // One glyph for each character means that nothing was joined: the sixteen characters of
        // "fi fl ffi office" need sixteen glyphs, and a joined "fi" would make it fewer.
        EXPECT_EQ(glyphCount(*b.layout()), b.text().size()) << b.text().toStdString();
        ++checked;
    }
    // Cells without a document are skipped above, so the count makes sure that all three were
    // looked at.
    EXPECT_EQ(checked, 3);
}

// Both orders are tried, locking an open page and opening a locked one, because the table learns
// of the lock in different ways: from new settings in one and while it is being made in the other.
TEST(TableGrid, LockingThePageLocksItsTablesAndUnlockingFreesThem)
{
    const QString table = tableJSON({{cellJSON("Plan", true), cellJSON("Owner", true)}, {cellJSON("ship"), cellJSON("ana")}});
    const QString json = pageOf({para(QStringLiteral("Above the table.")), table, para(QStringLiteral("Below."))});
    PageSettings locked;
    locked.locked = true;
    {
        // Locked after it opened.
        GridPage g(table, 640);
        LiveTableView* grid = g.grid();
        ASSERT_TRUE(grid);
        g.page.view->apply(locked);
        // Index 2 of the order is the first body cell, "ship", after the two headers; index 3,
        // used further down, is "ana".
        typeIntoCell(*grid, grid->order().at(2), QStringLiteral("x"));
        EXPECT_TRUE(grid->editor()->isReadOnly());
        EXPECT_FALSE(g.page.json().contains(QStringLiteral("shipx")));
        g.shot(QStringLiteral("locked-page-with-table.png"));
        g.page.view->apply(PageSettings{});
        // Another letter than before, so that "shipy" also shows the earlier "x" did not get in:
        // had it been kept, the text would read "shipxy".
        typeIntoCell(*grid, grid->order().at(2), QStringLiteral("y"));
        EXPECT_TRUE(g.page.json().contains(QStringLiteral("shipy"))) << g.page.json().toStdString();
    }
    {
        // Opened locked, then unlocked.
        EditorFixture page;
        openWith(page, json, locked, 640);
        LiveTableView* grid = gridOf(*page.view);
        ASSERT_TRUE(grid);
        typeIntoCell(*grid, grid->order().at(3), QStringLiteral("x"));
        EXPECT_FALSE(page.json().contains(QStringLiteral("anax")));
        // Default settings are unlocked ones. The same cell that refused a letter now has to take
        // it, without the page being opened again.
        page.view->apply(PageSettings{});
        typeIntoCell(*grid, grid->order().at(3), QStringLiteral("z"));
        EXPECT_TRUE(page.json().contains(QStringLiteral("anaz"))) << page.json().toStdString();
    }
}

} // namespace corbelia::test

namespace corbelia::test {

// Builds plain documents from paragraph properties alone, with no page or grid, and asks for the
// number of each ordered item.
TEST(CellMarkers, OrderedItemsCountTheirDepthsRunFromItsListStart)
{
    struct Line {
        Block kind;
        qint64 depth;
        std::optional<qint64> start;
    };
    struct Case {
        const char* name;
        std::vector<Line> lines;
        std::vector<qint64> numbers; // for the ordered lines, in order
    };
    // A run goes on past deeper items, so the third line of "a nested item between" is 2, while
    // the nested one counts from 1 for itself. A bullet or paragraph at the same depth ends the
    // run. A stored start is where counting begins: 5 gives 5, 6, 7.
    const std::vector<Case> cases{
        {"three", {{Block::ol, 0, {}}, {Block::ol, 0, {}}, {Block::ol, 0, {}}}, {1, 2, 3}},
        {"from five", {{Block::ol, 0, 5}, {Block::ol, 0, {}}, {Block::ol, 0, {}}}, {5, 6, 7}},
        {"a nested item between", {{Block::ol, 0, {}}, {Block::ol, 1, {}}, {Block::ol, 0, {}}}, {1, 1, 2}},
        {"a bullet restarts", {{Block::ol, 0, {}}, {Block::ol, 0, {}}, {Block::ul, 0, {}}, {Block::ol, 0, {}}}, {1, 2, 1}},
        {"a paragraph restarts", {{Block::ol, 0, 3}, {Block::p, 0, {}}, {Block::ol, 0, {}}}, {3, 1}},
        {"its own start below", {{Block::ol, 0, {}}, {Block::p, 0, {}}, {Block::ol, 0, 9}, {Block::ol, 0, {}}}, {1, 9, 10}},
    };
    for (const Case& c : cases) {
        QTextDocument doc;
        QTextCursor w(&doc);
        for (size_t i = 0; i < c.lines.size(); ++i) {
            // A new document already has one empty paragraph, which takes the first line;
            // inserting for that one too would leave a stray paragraph in front.
            if (i > 0) w.insertBlock();
            // A new format for each line. An inserted paragraph takes over the format of the one
            // before, so a list start would be handed down if it were not replaced as a whole.
            QTextBlockFormat f;
            f.setProperty(PageTextBridge::property(PageKey::block), toText(c.lines[i].kind));
            f.setProperty(PageTextBridge::property(PageKey::depth), c.lines[i].depth);
            if (c.lines[i].start) f.setProperty(PageTextBridge::property(PageKey::listStart), *c.lines[i].start);
            w.setBlockFormat(f);
            w.insertText(QStringLiteral("item"));
        }
        std::vector<qint64> numbers;
        for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
            if (PageStyle::block(b) == Block::ol) numbers.push_back(CellMarkers::itemNumber(b));
        EXPECT_EQ(numbers, c.numbers) << c.name;
    }
}

TEST(TableGrid, CellListsDrawOneDotAndDecimalNumbersAtEveryDepth)
{
    // One cell with three nested bullets, then ordered items "one", "nested" and "deeper" at
    // depths 0 to 2 followed by "two" at depth 0, then an open and a ticked task: nine paragraphs
    // in all.
    const QString lists = QStringLiteral(
        R"({"type":"tableCell","attrs":{"colspan":1,"rowspan":1},"content":[)"
        R"({"type":"bulletList","content":[{"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"top"}]},)"
        R"({"type":"bulletList","content":[{"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"middle"}]},)"
        R"({"type":"bulletList","content":[{"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"deep"}]}]}]}]}]}]}]},)"
        R"({"type":"orderedList","content":[{"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"one"}]},)"
        R"({"type":"orderedList","content":[{"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"nested"}]},)"
        R"({"type":"orderedList","content":[{"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"deeper"}]}]}]}]}]}]},)"
        R"({"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"two"}]}]}]},)"
        R"({"type":"taskList","content":[{"type":"taskItem","attrs":{"checked":false},"content":[{"type":"paragraph","content":[{"type":"text","text":"open"}]}]},)"
        R"({"type":"taskItem","attrs":{"checked":true},"content":[{"type":"paragraph","content":[{"type":"text","text":"shipped"}]}]}]}]})");
    const QString table = tableJSON({{cellJSON("Lists", true)}, {lists}});
    GridPage g(table, 640);
    LiveTableView* grid = g.grid();
    ASSERT_TRUE(grid);
    g.shot(QStringLiteral("table-cell-lists-three-depths.png"));
    const LiveTableView::Cell* cell = nullptr;
    // The header cell is in row 0, so row 1 leaves the one cell with the lists. The pointer goes
    // into the grid's own list of cells, and nothing after this changes the table.
    for (const LiveTableView::Cell& c : grid->cells())
        if (c.slot.row == 1 && c.document) cell = &c;
    ASSERT_TRUE(cell);
    QStringList numbers;
    std::vector<qint64> depths;
    for (QTextBlock b = cell->document->begin(); b.isValid(); b = b.next()) {
        depths.push_back(b.blockFormat().property(PageTextBridge::property(PageKey::depth)).toLongLong());
        if (PageStyle::block(b) == Block::ol) numbers << QString::number(CellMarkers::itemNumber(b));
    }
    // "one", "nested" and "deeper" each start their depth at 1, and "two" goes on from "one" past
    // the items nested between them.
    EXPECT_EQ(numbers, (QStringList{QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("2")}));
    EXPECT_EQ(depths, (std::vector<qint64>{0, 1, 2, 0, 1, 2, 0, 0, 0}));

    // Drawn alone: a bullet is the same filled dot at depths 0, 1 and 2.
    QImage image(400, 400, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        // The painter lives in a block of its own, so it has finished with the image before that
        // is saved and read.
        QPainter p(&image);
        // Drawn 60 from the left, as the marks stand to the left of the text and would fall
        // outside the image at 0. The points read below add the same 60.
        CellMarkers::draw(p, *cell->document, QPointF(60, 0), CellStyle::Kind::body, PageStyle::Look{});
    }
    image.save(shotPath(QStringLiteral("cell-markers-alone")));
    const PageStyle::Palette& palette = PageStyle::standardPalette();
    QTextBlock b = cell->document->begin();
    // The paragraph is declared outside the loop and keeps its place after the three bullets; the
    // loop after this one goes on from the fourth.
    for (int i = 0; i < 3; ++i, b = b.next()) {
        const QTextLine line = b.layout()->lineAt(0);
        // A point 13.2 to the left of the text's start (2.75 less 15.95), halfway down the line.
        // The same offset is used at all three depths, as the line's own start already takes in
        // the indent.
        const QPointF dot(60 + b.layout()->position().x() + line.x() - 15.95 + 2.75,
                          b.layout()->position().y() + line.y() + line.height() / 2);
        EXPECT_EQ(QColor(image.pixel(dot.toPoint())).rgb(), palette.fg.rgb()) << "depth " << i;
    }
    // A ticked box is filled in the colour of done things; an open one is not.
    for (; b.isValid(); b = b.next()) {
        if (PageStyle::block(b) != Block::todo && PageStyle::block(b) != Block::done) continue;
        const QTextLine line = b.layout()->lineAt(0);
        const QPointF centre(60 + b.layout()->position().x() + line.x() - 26.4 + 9.35 - 6,
                             b.layout()->position().y() + line.y() + std::max(line.height(), 28.05) / 2 - 6);
        // White is the colour the image was filled with, so an open box shows that nothing was
        // painted inside it.
        const QRgb inside = image.pixel(centre.toPoint());
        if (PageStyle::block(b) == Block::done) EXPECT_EQ(inside, palette.done.rgb());
        else EXPECT_EQ(inside, QColor(Qt::white).rgb());
    }
}

} // namespace corbelia::test

namespace corbelia::test {

// A page holding `table` between two paragraphs, 2400 tall in a column that
// shows 300 of it, its first cell being edited.
struct TableInShortColumn {
    EditorFixture page;
    // Members are set up in the order they are declared, so the page exists before the column that
    // shows it, and the column goes first at the end. The view gets its full height of 2400 before
    // it is handed to the column.
    PageInColumn shown;
    LiveTableView* grid = nullptr;
    PageCellTextView* editor = nullptr;
    explicit TableInShortColumn(const QString& table)
        : page(pageOf({para(QStringLiteral("Above the table.")), table, para(QStringLiteral("Below."))}), 640)
        , shown((page.view->resize(620, 2400), page.view.get()), 300, 2400)
    {
        page.view->blockViews()->place();
        QApplication::processEvents();
        grid = gridOf(*page.view);
        // Without a grid both pointers stay null, so a test has to assert the grid before it uses
        // the editor.
        if (!grid) return;
        grid->focusCell(0, 0);
        editor = grid->editor();
    }
    // Whether the cell editor's caret is within the column's view.
    bool caretShows() const
    {
        // The caret's middle is carried from the editor's viewport to the column's and compared
        // with that one's height. Just the vertical place is judged.
        const QRect caret = editor->cursorRect();
        const QPoint at = editor->viewport()->mapTo(shown.column.viewport(), caret.center());
        return at.y() >= 0 && at.y() <= shown.column.viewport()->height();
    }
    // How far the column, not the grid, has been scrolled down.
    int scrolled() { return shown.column.verticalScrollBar()->value(); }
};

// Steps through a table taller than the column's 300 and asks after every key whether the caret
// can be seen, so a failure names the first step that lost it.
TEST(TableGrid, TheColumnFollowsTheCaretThroughATallTable)
{
    std::vector<QStringList> rows;
    // Thirty rows of two cells are sixty stops. Forty Tabs from the first cell end at row 20,
    // column 0, so none of them reaches the last cell and adds a row, and twenty Ups lead from
    // there back to row 0.
    for (int r = 0; r < 30; ++r) rows.push_back({cellJSON(QStringLiteral("row %1").arg(r)), cellJSON(QStringLiteral("b"))});
    TableInShortColumn t(tableJSON(rows));
    ASSERT_TRUE(t.grid);
    PageCellTextView* editor = t.editor;
    const auto caretShows = [&] { return t.caretShows(); };
    // Tab through the cells: every cell's caret stays on screen.
    for (int i = 0; i < 40; ++i) {
        QTest::keyClick(editor, Qt::Key_Tab);
        QApplication::processEvents();
        ASSERT_TRUE(caretShows()) << "after " << i + 1 << " tabs";
    }
    // More than one whole view has been scrolled, so the caret did not stay visible merely because
    // everything fitted.
    EXPECT_GT(t.scrolled(), 300);
    // Up through the rows back to the top.
    for (int i = 0; i < 20; ++i) {
        QTest::keyClick(editor, Qt::Key_Up);
        QApplication::processEvents();
        ASSERT_TRUE(caretShows()) << "after " << i + 1 << " ups";
    }
}

} // namespace corbelia::test

namespace corbelia::test {

// Here the table has one row and the cell itself outgrows the view, so keeping the cell in sight
// is not enough: the column has to follow the caret within it.
TEST(TableGrid, TheColumnFollowsTheCaretDownOneTallCell)
{
    TableInShortColumn t(tableJSON({{cellJSON(QStringLiteral("notes")), cellJSON(QStringLiteral("b"))}}));
    ASSERT_TRUE(t.grid);
    PageCellTextView* editor = t.editor;
    const auto caretShows = [&] { return t.caretShows(); };
    // Line after line in the one cell, as a person types them: the cell
    // grows past the window and its caret stays on screen.
    for (int i = 0; i < 30; ++i) {
        // Ctrl-End goes to the end of the cell's text whatever line the caret is on, so each
        // Return adds its line at the bottom.
        QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(editor, Qt::Key_Return);
        QTest::keyClicks(editor, QStringLiteral("line %1").arg(i));
        QApplication::processEvents();
        ASSERT_TRUE(caretShows()) << "after line " << i + 1;
    }
    EXPECT_GT(t.scrolled(), 300);
    // And back up to the cell's first line.
    for (int i = 0; i < 31; ++i) {
        // The cell has 31 lines by now, its first and the thirty added, so thirty presses reach
        // the first line. What is judged afterwards is where the cell editor's caret stands.
        QTest::keyClick(editor, Qt::Key_Up);
        QApplication::processEvents();
    }
    EXPECT_TRUE(caretShows()) << "back at the first line";
}

// Makes one step in a cell and one in the page's text, then undoes and redoes both. The keys are
// pressed now in the cell and now in the page, and the order of the steps has to be the same from
// either.
TEST(TableGrid, CellTypingIsUndoneInThePagesOneHistory)
{
    const QString table = tableJSON({{cellJSON("A", true), cellJSON("B", true)}, {cellJSON("c"), cellJSON("d")}});
    GridPage g(table, 640);
    LiveTableView* grid = g.grid();
    ASSERT_TRUE(grid);
    PageTextView* page = g.page.view.get();
    // Starts from an empty history, so that the two steps made here are all there is to undo.
    page->undoSteps().clear();
    grid->focusCell(1, 0);
    PageCellTextView* editor = grid->editor();
    key(editor, Qt::Key_End);
    key(editor, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    ASSERT_TRUE(g.page.json().contains(QStringLiteral(R"("text":"cx")")));
    // Then a word in the page text below.
    g.page.clock += 5;
    page->setFocus();
    // The last place of the document, behind "Below.", as the count includes the end of the last
    // paragraph.
    g.page.caret(g.page.doc()->characterCount() - 1);
    QTest::keyClicks(page, QStringLiteral("!"));
    ASSERT_TRUE(g.page.json().contains(QStringLiteral("Below.!")));
    // Undo from the cell takes back the page's last step first, then the cell's.
    editor->setFocus();
    key(editor, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_FALSE(g.page.json().contains(QStringLiteral("Below.!")));
    EXPECT_TRUE(g.page.json().contains(QStringLiteral(R"("text":"cx")")));
    // The page's step is gone by now, so the next undo, sent to the page's text this time, reaches
    // the step made in the cell and takes the keyboard to that cell.
    QTest::keyClick(page, Qt::Key_Z, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_FALSE(g.page.json().contains(QStringLiteral(R"("text":"cx")"))) << g.page.json().toStdString();
    EXPECT_TRUE(editor->hasFocus()) << "the cell undone takes the keyboard";
    // And forward again, in the same order.
    key(editor, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(g.page.json().contains(QStringLiteral(R"("text":"cx")")));
    key(editor, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(g.page.json().contains(QStringLiteral("Below.!")));
}

// Rows added from the table's strip are steps of the page's one history,
// in turn with the page's typing and the cells': undone last first and
// redone in the order they were made.
TEST(TableGrid, AddedRowsTakeTheirTurnInThePagesOneHistory)
{
    // Four steps of three sorts are made in turn: typing in the page, a row from the strip, typing
    // in the new row, typing in the page again. They are then undone one by one and redone one by
    // one, with the state compared after each.
    const QString table = tableJSON({{cellJSON("A", true), cellJSON("B", true)}, {cellJSON("c"), cellJSON("d")}});
    GridPage g(table, 640);
    LiveTableView* grid = g.grid();
    ASSERT_TRUE(grid);
    PageTextView* page = g.page.view.get();
    PageTable& model = *tableIn(*page)->live();
    page->undoSteps().clear();
    // The fixture's clock is moved on by 5 before each piece of typing, and the test counts on
    // each piece being a step of its own.
    const auto typeInPage = [&](const QString& text) {
        g.page.clock += 5;
        page->setFocus();
        g.page.caret(g.page.doc()->characterCount() - 1);
        QTest::keyClicks(page, text);
    };
    typeInPage(QStringLiteral("!"));
    // The add-row strip, pressed as a person presses it.
    TableControls& controls = TableControls::of(*page);
    const QRectF r = grid->geometry();
    // A point 6 below the table is still near enough for the strip to show, and the strip has to
    // be visible to be clicked.
    controls.pointerMoved(QPointF(r.center().x(), r.bottom() + 6));
    ASSERT_TRUE(namedChild<TableAddStrip>(*page->viewport(), QStringLiteral("Add row"))->isVisible());
    QTest::mouseClick(namedChild<TableAddStrip>(*page->viewport(), QStringLiteral("Add row")), Qt::LeftButton,
                      Qt::NoModifier,
                      namedChild<TableAddStrip>(*page->viewport(), QStringLiteral("Add row"))->rect().center());
    ASSERT_EQ(model.rows().size(), 3u);
    g.page.clock += 5;
    // Adding the row moved the editor into it, so the letter goes into an empty cell and is
    // written as a text of exactly "x". That exact form is what the states below look for.
    key(grid->editor(), Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    ASSERT_TRUE(g.page.json().contains(QStringLiteral(R"("text":"x")")));
    typeInPage(QStringLiteral("?"));
    ASSERT_TRUE(g.page.json().contains(QStringLiteral("Below.!?")));

    // What must hold after one step. The longer text "Below.!?" contains "Below.!", so bang is
    // true whenever question is, and it turns false only when the first typing is undone.
    struct State {
        const char* after;
        bool question, x;
        size_t rows;
        bool bang;
    };
    const auto holds = [&](const State& s) {
        SCOPED_TRACE(s.after);
        const QString json = g.page.json();
        EXPECT_EQ(json.contains(QStringLiteral("Below.!?")), s.question) << json.toStdString();
        EXPECT_EQ(json.contains(QStringLiteral(R"("text":"x")")), s.x) << json.toStdString();
        EXPECT_EQ(model.rows().size(), s.rows);
        EXPECT_EQ(json.contains(QStringLiteral("Below.!")), s.bang) << json.toStdString();
    };
    const std::vector<State> back = {
        {"undoing the page's last typing", false, true, 3, true},
        {"undoing the new row's typing", false, false, 3, true},
        {"undoing the added row", false, false, 2, true},
        {"undoing the first typing", false, false, 2, false},
    };
    for (const State& s : back) {
        // The key goes to whatever has the focus at that moment, as a person's would, because
        // undoing can move the focus between the page and a cell. The page is used when nothing
        // has it.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : page, Qt::Key_Z, Qt::ControlModifier);
        QApplication::processEvents();
        holds(s);
    }
    // The same four states in the opposite direction: the first redo brings back the oldest step,
    // and the last leaves everything as it was before the undoing began.
    const std::vector<State> forward = {
        {"redoing the first typing", false, false, 2, true},
        {"redoing the added row", false, false, 3, true},
        {"redoing the new row's typing", false, true, 3, true},
        {"redoing the page's last typing", true, true, 3, true},
    };
    for (const State& s : forward) {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : page, Qt::Key_Z,
                        Qt::ControlModifier | Qt::ShiftModifier);
        QApplication::processEvents();
        holds(s);
    }
}

// The undo is pressed inside the very table it removes, so the widget with the keyboard goes away
// and the page's text has to take the keyboard over.
TEST(TableGrid, UndoingANewTableGivesTheKeyboardBackToThePage)
{
    EditorFixture page(pageOf({para(QStringLiteral("Plan"))}), 640);
    page.view->resize(640, 600);
    page.view->show();
    page.view->activateWindow();
    page.view->setFocus();
    page.caret(4);
    page.view->insertTable();
    page.view->blockViews()->place();
    LiveTableView* grid = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        grid = gridOf(*page.view);
        return grid && grid->editor()->hasFocus();
    }));
    // After this the grid and its editor belong to a table that is no longer on the page, so only
    // the page is asked from here on.
    key(grid->editor(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_FALSE(tableIn(*page.view));
    EXPECT_TRUE(waitUntil([&] { return page.view->hasFocus(); }));
}

} // namespace corbelia::test

namespace corbelia::test {

// Compares pictures of the viewport with and without the grip at two points under it, then draws
// the shadow by itself to see that it is there while the grip is closed and gone once its menu is
// open.
TEST(TableGrid, GripsCastSoftShadowsPastTheirBoundsUnlessOpen)
{
    const QString table = tableJSON({{cellJSON("Name", true), cellJSON("Role", true)}, {cellJSON("Ana"), cellJSON("Design")}});
    GridPage g(table, 640);
    LiveTableView* grid = g.grid();
    ASSERT_TRUE(grid);
    TableControls& controls = TableControls::of(*g.page.view);
    QWidget* viewport = g.page.view->viewport();
    // Taken before the pointer is moved over the table, so no grip or shadow is in it; darkness is
    // measured as the difference from this picture.
    const QImage before = viewport->grab().toImage();
    const QRectF r = grid->geometry();
    const auto rows = grid->rowFrames();
    controls.pointerMoved(QPointF(r.left() + 40, r.top() + rows[1].first + rows[1].second / 2));
    TableGrip* grip = namedChild<TableGrip>(*g.page.view->viewport(), QStringLiteral("Open column menu"));
    ASSERT_TRUE(grip->isVisible());
    const QRect frame = grip->geometry();
    // Three points below the body's lower edge, and six further: the wider
    // shadow falls down, past the grip's own bounds, and fades.
    const QPoint below(frame.center().x(), frame.top() + int(std::ceil(grip->body().bottom())) + 3);
    const QPoint further(below + QPoint(0, 6));
    // The brightness of one point, 0 to 255, with the point scaled to the picture's pixels.
    // Brightness before less brightness after is how much the shadow darkens that place.
    const auto shade = [&](const QImage& image, QPoint at) {
        const qreal ratio = image.devicePixelRatio();
        return qGray(image.pixel(int(at.x() * ratio), int(at.y() * ratio)));
    };
    QApplication::processEvents();
    const QImage shown = viewport->grab().toImage();
    QDir().mkpath(buildDir() + QStringLiteral("/shots"));
    shown.save(buildDir() + QStringLiteral("/shots/table-grip-shadows.png"));
    EXPECT_GE(shade(before, below) - shade(shown, below), 3) << "a soft shadow below the grip";
    // Compares the two drops with each other and not with fixed values, so it holds for any
    // background as long as the shadow grows weaker downwards.
    EXPECT_LT(shade(before, further) - shade(shown, further), shade(before, below) - shade(shown, below))
        << "it fades further down";
    // The shadows take no pointer: what lies under them still gets it.
    EXPECT_NE(viewport->childAt(below), grip->shadows());

    // Its menu open, the grip is blue and casts none.
    const auto cast = [&] {
        // Draws the shadow widget alone on a transparent image and counts the pixels that got any
        // colour. The empty flags leave out the window's background, which would otherwise be
        // counted as shadow.
        QImage drawn(grip->shadows()->size(), QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::transparent);
        grip->shadows()->render(&drawn, QPoint(), QRegion(), QWidget::RenderFlags());
        int inked = 0;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x) inked += qAlpha(drawn.pixel(x, y)) > 0;
        return inked;
    };
    // A count above zero first shows that the measuring works, so the zero after opening the menu
    // means something.
    EXPECT_GT(cast(), 0);
    QTest::mouseClick(grip, Qt::LeftButton, {}, grip->rect().center());
    ASSERT_TRUE(grip->open());
    QApplication::processEvents();
    EXPECT_EQ(cast(), 0);
    // The menu centre is shared, so an open menu would still be there for the next test.
    MenuCenter::shared().close();
}

// Every row of the table's three menus, the row's and the column's grip
// menus and the cell's own, asks for a symbol the symbol table draws,
// submenus included: a name the table lacks draws no icon at all.
TEST(TableGrid, EveryRowOfTheTablesMenusDrawsItsSymbol)
{
    // A misspelled word leads the cell's menu with its guesses, where a
    // dictionary is installed.
    const QString table = tableJSON({{cellJSON("Name", true), cellJSON("Role", true)}, {cellJSON("Ana"), cellJSON("teh pie")}});
    GridPage g(table, 640);
    LiveTableView* grid = g.grid();
    ASSERT_TRUE(grid);
    QStringList missing;
    int asked = 0;
    // A lambda cannot call itself by name, so it is kept in a std::function that it refers to for
    // the submenus. The path of titles grows on the way down and tells in a failure where a
    // missing symbol was asked for.
    std::function<void(const std::vector<MenuEntry>&, const QString&)> walk =
        [&](const std::vector<MenuEntry>& entries, const QString& menu) {
            for (const MenuEntry& e : entries) {
                // Separators have no symbol and are passed over. An item without an icon is not
                // counted, but its submenu is still walked.
                if (e.kind != MenuEntry::Kind::item) continue;
                if (e.item.icon) {
                    ++asked;
                    // The headings' marks are drawn as letters.
                    if (!Symbols::isSymbol(*e.item.icon) && !headingLevel(*e.item.icon))
                        missing << menu + QStringLiteral(" ▸ ") + e.item.title + QStringLiteral(" (") + *e.item.icon +
                                       u')';
                }
                if (e.item.submenu) walk(*e.item.submenu, menu + QStringLiteral(" ▸ ") + e.item.title);
            }
        };
    // The grips' menus, each opened by a click on its grip.
    TableControls& controls = TableControls::of(*g.page.view);
    const QRectF r = grid->geometry();
    const auto rows = grid->rowFrames();
    // One menu is open at a time, so each is closed before the pointer is set again for the next
    // grip.
    for (const QString& name : {QStringLiteral("Open row menu"), QStringLiteral("Open column menu")}) {
        SCOPED_TRACE(name.toStdString());
        controls.pointerMoved(QPointF(r.left() + 40, r.top() + rows[1].first + rows[1].second / 2));
        TableGrip* grip = namedChild<TableGrip>(*g.page.view->viewport(), name);
        ASSERT_TRUE(grip && grip->isVisible());
        QTest::mouseClick(grip, Qt::LeftButton, {}, grip->rect().center());
        ASSERT_TRUE(MenuCenter::shared().current());
        walk(MenuCenter::shared().current()->entries, name);
        MenuCenter::shared().close();
    }
    // The cell's menu, as its context menu event opens it.
    grid->focusCell(1, 1);
    PageCellTextView* editor = grid->editor();
    QTextCursor word(editor->document());
    word.setPosition(1);
    editor->setTextCursor(word);
    QWidget* inside = editor->viewport();
    const QPoint at = editor->cursorRect().center();
    // The caret was put into "teh" and the event is given the caret's place, so the word under the
    // pointer and the word at the caret are the same one.
    QContextMenuEvent menu(QContextMenuEvent::Mouse, at, inside->mapToGlobal(at));
    QApplication::sendEvent(inside, &menu);
    ASSERT_TRUE(MenuCenter::shared().isOpen(QStringLiteral("cell-text")));
    walk(MenuCenter::shared().current()->entries, QStringLiteral("Cell"));
    if (SpellCheck::shared().available()) {
        EXPECT_EQ(MenuCenter::shared().current()->entries.front().item.icon,
                  std::optional<QString>(QStringLiteral("textformat.abc")));
    }
    MenuCenter::shared().close();
    // If the menus came up empty, nothing would be missing either, so a least number of icons
    // asked for guards the check that follows.
    EXPECT_GE(asked, 20) << "the menus' rows were walked";
    EXPECT_EQ(missing, QStringList());
}

// Looks at the controls as a screen reader would, by name, role and press action, and uses that
// press to edit the table. The last part adds a second table and expects the same controls to go
// to it.
TEST(TableGrid, GripsAndAddStripsAreButtonsAndFollowTablesAddedLater)
{
    const QString table = tableJSON({{cellJSON("Name", true), cellJSON("Role", true)}, {cellJSON("Ana"), cellJSON("Design")}});
    GridPage g(table, 640);
    LiveTableView* grid = g.grid();
    ASSERT_TRUE(grid);
    TableControls& controls = TableControls::of(*g.page.view);
    const QRectF r = grid->geometry();
    const auto rows = grid->rowFrames();
    const QPointF over(r.left() + 40, r.top() + rows[1].first + rows[1].second / 2);
    controls.pointerMoved(over);
    ASSERT_TRUE(namedChild<TableGrip>(*g.page.view->viewport(), QStringLiteral("Open row menu"))->isVisible());
    // Screen readers meet four buttons, each named by what it does where it
    // stands: the row's grip beside the row, the column's above the table,
    // the add strips below it and at its right.
    QWidget& viewport = *g.page.view->viewport();
    std::vector<QWidget*> shown;
    for (QWidget* w : viewport.findChildren<TableGrip*>())
        if (w->isVisible()) shown.push_back(w);
    for (QWidget* w : viewport.findChildren<TableAddStrip*>())
        if (w->isVisible()) shown.push_back(w);
    // Names a control's place from the centre of its frame. The order of the questions matters:
    // anything low enough is "below" before its side is looked at, and the row's middle is
    // compared last, within half the row's height.
    const auto placeOf = [&](const QWidget* w) {
        const QPointF c = QRectF(w->geometry()).center();
        if (c.y() > r.bottom() - 2) return QStringLiteral("below");
        if (c.x() > r.right() - 2) return QStringLiteral("right");
        if (std::abs(c.y() - r.top()) < 3) return QStringLiteral("above");
        if (c.x() < r.left() + 30 && std::abs(c.y() - over.y()) < rows[1].second / 2)
            return QStringLiteral("beside row");
        return QStringLiteral("elsewhere");
    };
    // Two controls in the same place would share one entry, and a misplaced one would be filed as
    // "elsewhere", so comparing the whole map also shows that there are four in four different
    // places.
    std::map<QString, QString> named; // where each stands -> what a reader hears
    for (QWidget* w : shown) {
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(w);
        ASSERT_TRUE(element);
        const QString name = element->text(QAccessible::Name);
        EXPECT_EQ(element->role(), QAccessible::Button) << name.toStdString();
        ASSERT_TRUE(element->actionInterface()) << name.toStdString();
        EXPECT_TRUE(element->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()))
            << name.toStdString();
        named[placeOf(w)] = name;
    }
    EXPECT_EQ(named, (std::map<QString, QString>{{QStringLiteral("beside row"), QStringLiteral("Open row menu")},
                                                 {QStringLiteral("above"), QStringLiteral("Open column menu")},
                                                 {QStringLiteral("below"), QStringLiteral("Add row")},
                                                 {QStringLiteral("right"), QStringLiteral("Add column")}}));
    // The strip read as adding a column adds one.
    QAccessible::queryAccessibleInterface(namedChild<TableAddStrip>(viewport, QStringLiteral("Add column")))
        ->actionInterface()
        ->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(tableIn(*g.page.view)->live()->rows()[0].size(), 3u) << "the strip's press added a column";
    // The strips hide after an edit, so the pointer is reported over the table again before the
    // next one is pressed.
    controls.pointerMoved(over);
    QAccessible::queryAccessibleInterface(namedChild<TableAddStrip>(viewport, QStringLiteral("Add row")))
        ->actionInterface()
        ->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(tableIn(*g.page.view)->live()->rows().size(), 3u) << "the strip's press added a row";
    // A press on a grip shrinks it a little while it is held.
    controls.pointerMoved(over);
    TableGrip* grip = namedChild<TableGrip>(*g.page.view->viewport(), QStringLiteral("Open row menu"));
    QTest::mousePress(grip, Qt::LeftButton, {}, grip->rect().center());
    EXPECT_TRUE(grip->pressed());
    // The button is held down, as no release is sent, and the grip shrinks over some time to 0.96
    // of its size, so the value is waited for and compared with a small tolerance.
    ASSERT_TRUE(waitUntil([&] { return std::abs(grip->pressScale() - 0.96) < 1e-6; }));
    MenuCenter::shared().close();

    // A table put into the page later is found too.
    const int end = g.page.doc()->characterCount() - 1;
    // The caret goes to the very end of the page, so the new table comes after the first one in
    // the document.
    g.page.caret(end);
    g.page.view->insertTable();
    g.page.view->blockViews()->place();
    QApplication::processEvents();
    // Keeps overwriting the result as it walks, so the last table of the page is left. tableIn
    // stops at the first, and comparing the two shows that they are different tables.
    std::shared_ptr<PageBlockAttachment> second;
    for (QTextBlock b = g.page.doc()->begin(); b.isValid(); b = b.next())
        if (auto a = g.page.view->blockAttachment(b.position()); a && a->kind() == PageBlockAttachment::Kind::table) second = a;
    ASSERT_TRUE(second && second != tableIn(*g.page.view));
    // The new table's view is made later than the table itself, so it is tested for before its
    // widget is asked anything.
    ASSERT_TRUE(waitUntil([&] { return second->live()->madeView() && second->live()->madeView()->widget()->isVisible(); }));
    const QRectF r2 = second->live()->madeView()->widget()->geometry();
    // Five below the second table's top is inside that table. The column grip then has to sit on
    // this table's top edge, not on that of the first.
    controls.pointerMoved(QPointF(r2.center().x(), r2.top() + 5));
    ASSERT_TRUE(namedChild<TableGrip>(*g.page.view->viewport(), QStringLiteral("Open column menu"))->isVisible());
    EXPECT_NEAR(
        namedChild<TableGrip>(*g.page.view->viewport(), QStringLiteral("Open column menu"))->geometry().center().y(),
        r2.top(), 1.5);
}

} // namespace corbelia::test
