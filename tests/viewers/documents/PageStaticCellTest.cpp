// Table cells of pages that hold blocks cell text cannot carry, drawn
// read-only by the documents' renderer inside the live grid.

#include "PageEditorSupport.h"

#include "pages/tables/LiveTableView.h"
#include "pages/document/PageBlockAttachment.h"
#include "pages/blocks/PageBlockViews.h"
#include "pages/document/PageDocBlocks.h"
#include "pages/document/PageTable.h"
#include "viewers/documents/DocFlow.h"
#include "viewers/documents/PageStaticCell.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace corbelia::test {
namespace {

DocBlock text(const QString& words)
{
    return DocBlock::paragraph(0, {DocInline::textInline(words)});
}

// Nothing here reports a parse error: malformed JSON, or a document whose top level is not an
// array, gives an empty array. A caller therefore checks the number of blocks it gets before using
// them.
QJsonArray nodes(const char* json)
{
    return QJsonDocument::fromJson(QByteArray(json)).array();
}

// Walks the text blocks in document order and stops at the first table it meets, so on a page with
// two tables the second is not looked at. The result is null when there is no table, when that
// first table has made no view yet, or when its widget is not a LiveTableView.
LiveTableView* gridOf(PageTextView& view)
{
    for (QTextBlock b = view.document()->begin(); b.isValid(); b = b.next())
        if (auto a = view.blockAttachment(b.position()); a && a->kind() == PageBlockAttachment::Kind::table)
            return a->live() && a->live()->madeView() ? qobject_cast<LiveTableView*>(a->live()->madeView()->widget())
                                                      : nullptr;
    return nullptr;
}

} // namespace

TEST(PageStaticCell, StacksTheFlowRowsWithEveryGapAtTheScale)
{
    struct Case {
        const char* name;
        std::vector<DocBlock> blocks;
    };
    const std::vector<Case> cases = {
        {"nothing", {}},
        {"one line", {text("One line")}},
        {"code under a line", {text("Before the code"), DocBlock::code("let x = 1\nlet y = 2")}},
        {"a quote", {DocBlock::quote({text("Quoted words in a cell")})}},
    };
    DocBlockView::Context context;
    context.style = DocStyle::pageCell();
    context.width = 180;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PageStaticCell one(c.blocks, DocStyle::pageCell(), 180, 1);
        const PageStaticCell two(c.blocks, DocStyle::pageCell(), 180, 2);
        // The frame is the width times the scale, whatever the blocks.
        EXPECT_DOUBLE_EQ(one.width(), 180);
        EXPECT_DOUBLE_EQ(two.width(), 360);
        // With no blocks there are no rows and no gaps, so the height is exactly 0. The case ends
        // here because the last check asks for strictly more than 1.8 times the height, which 0
        // against 0 cannot meet.
        if (c.blocks.empty()) {
            EXPECT_EQ(one.height(), 0);
            continue;
        }
        // The first row's gap is kept like every other: the stack is the
        // rows' heights and all their gaps.
        double gaps = 0;
        double rows = 0;
        for (const DocFlow::Row& row : DocFlow::rows(c.blocks)) {
            gaps += row.gap;
            rows += DocBlockView(row.block, context).height();
        }
        EXPECT_NEAR(one.height(), gaps + rows, 0.01);
        // Looser than a doubling, since text laid out at twice the size need not wrap and round to
        // exactly twice the height. A cell 50 high at scale 1 has to pass 90 at scale 2.
        EXPECT_GT(two.height(), one.height() * 1.8);
    }
}

TEST(PageStaticCell, ANestedTableTakesThePageTableLook)
{
    const std::vector<DocBlock> blocks = PageDocBlocks::docBlocks(
        nodes(R"([{"type":"table","content":[{"type":"tableRow","content":[
            {"type":"tableHeader","content":[{"type":"paragraph","content":[{"type":"text","text":"Inner"}]}]}]},
            {"type":"tableRow","content":[
            {"type":"tableCell","content":[{"type":"paragraph","content":[{"type":"text","text":"cell"}]}]}]}]}])"),
        0);
    ASSERT_EQ(blocks.size(), 1u);
    const PageStaticCell cell(blocks, DocStyle::pageCell(), 200, 1.1);
    // The flow gives its gap without the scale, so it is multiplied here, while pageTable takes
    // the scale as an argument and the width 200 stays unscaled in both calls. A gap of 10 would
    // count as 11.
    const double gap = DocFlow::rows(blocks).front().gap * 1.1;
    EXPECT_NEAR(cell.height(), gap + DocBlockView::pageTable(blocks.front().rows, 200, 1.1).height(), 0.01);
}

TEST(PageStaticCell, TheLiveGridDrawsCellsWithOtherBlocksThroughTheRenderer)
{
    PageStaticCell::install();
    ASSERT_TRUE(ReadOnlyBlocks::installed());
    const QString code = QStringLiteral(
        R"({"type":"tableCell","content":[{"type":"paragraph","content":[{"type":"text","text":"Run it:"}]},)"
        R"({"type":"codeBlock","content":[{"type":"text","text":"make all\nmake test"}]}]})");
    const QString quote = QStringLiteral(
        R"({"type":"tableCell","content":[{"type":"blockquote","content":[{"type":"paragraph","content":)"
        R"([{"type":"text","text":"A quoted line"}]}]}]})");
    const QString plain = QStringLiteral(
        R"({"type":"tableCell","content":[{"type":"paragraph","content":[{"type":"text","text":"Plain"}]}]})");
    const QString head = QStringLiteral(
        R"({"type":"tableHeader","content":[{"type":"paragraph","content":[{"type":"text","text":"%1"}]}]})");
    // The four cells go in through a single arg() call, which replaces the markers in one pass, so
    // a percent sign and digit inside a cell would not be taken for a marker.
    const QString table = QStringLiteral(R"({"type":"table","content":[)"
                                         R"({"type":"tableRow","content":[%1,%2]},)"
                                         R"({"type":"tableRow","content":[%3,%4]}]})")
                              .arg(head.arg("Step"), head.arg("How"), plain, code);
    // gridOf returns the first table's grid, so this quote's cell is not among those checked below
    // and does not add to the count of static cells.
    const QString second = QStringLiteral(R"({"type":"table","content":[{"type":"tableRow","content":[%1,%2]}]})")
                               .arg(plain, quote);
    EditorFixture page(pageOf({para(QStringLiteral("Static cells:")), table, second, para(QStringLiteral("End."))}),
                       720);
    page.view->resize(720, 600);
    page.view->show();
    page.view->blockViews()->place();
    QApplication::processEvents();
    LiveTableView* grid = gridOf(*page.view);
    ASSERT_TRUE(grid);
    ASSERT_TRUE(waitUntil([&] { return grid->isVisible() && grid->rowCount() == 2; }));
    int statics = 0;
    for (int i = 0; i < int(grid->cells().size()); ++i) {
        const LiveTableView::Cell& cell = grid->cells()[size_t(i)];
        // A cell the grid can carry as text has one; the others have their blocks drawn. In this
        // table Step, How and Plain hold text, and the code cell is the one left.
        if (cell.text) continue;
        ++statics;
        ASSERT_TRUE(cell.drawn);
        // The cell is as tall as its laid-out blocks, and its row holds it.
        const std::optional<QRectF> frame = grid->frameOfSlot(i);
        ASSERT_TRUE(frame);
        EXPECT_NEAR(frame->height(), cell.drawn->height(), 0.01);
        // At least, not equal: the other cell of the row may ask for more height.
        EXPECT_GE(grid->rowHeights()[size_t(cell.slot.row)], cell.drawn->height());
        // Two lines of code and a line of text need more than one text line.
        EXPECT_GT(cell.drawn->height(), 60);
    }
    // Without this count the loop would pass with no drawn cell at all.
    EXPECT_EQ(statics, 1);
    QDir().mkpath(buildDir() + QStringLiteral("/shots"));
    page.view->grab().toImage().save(buildDir() + QStringLiteral("/shots/table-static-cells.png"));
}

TEST(PageStaticCell, AFilePagesTableTakesTheRenderersColumnPlan)
{
    PageStaticCell::install();
    const QString cell = QStringLiteral(
        R"({"type":"tableCell","content":[{"type":"paragraph","content":[{"type":"text","text":"%1"}]}]})");
    const QString table = QStringLiteral(R"({"type":"table","content":[{"type":"tableRow","content":[%1,%2,%3]}]})")
                              .arg(cell.arg("a"), cell.arg("a much longer line of words in the middle"), cell.arg("end"));
    EditorFixture page(pageOf({table}), 900);
    page.view->filePage = true;
    // The fixture has already loaded the page when filePage is switched on, so the same page is
    // set once more for its table to be made with the switch on.
    page.view->setPageText(PageDocument::attributedText(pageOf({table}), page.view->look()));
    page.view->resize(900, 400);
    page.view->show();
    page.view->blockViews()->place();
    QApplication::processEvents();
    LiveTableView* grid = gridOf(*page.view);
    ASSERT_TRUE(grid);
    ASSERT_TRUE(waitUntil([&] { return grid->isVisible() && grid->columnCount() == 3; }));
    ASSERT_FALSE(grid->table().fixed);
    const std::vector<double>& widths = grid->widths();
    ASSERT_EQ(widths.size(), 3u);
    // The long cell takes the room; the short ones keep to their words.
    EXPECT_GT(widths[1], widths[0] * 2);
    EXPECT_GT(widths[1], widths[2] * 2);
    // The same plan as the renderer makes of those rows.
    const std::vector<DocRow> rows = PageDocBlocks::docRows(QJsonDocument::fromJson(table.toUtf8()).object());
    // The plan is made in unscaled units, so the grid's width is divided by the scale before the
    // 10 comes off. At a scale of 1.25, say, a grid 900 wide would be planned at 900 / 1.25 - 10 =
    // 710.
    const std::vector<double> planned =
        ReadOnlyBlocks::installed()->columnWidths(rows, grid->width() / LiveTableView::scale - 10, {});
    ASSERT_EQ(planned.size(), 3u);
    for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(widths[i], planned[i], 0.5);
}

} // namespace corbelia::test
