// The block gutter: what counts as a block, where the handles sit, and what
// the block menu and the handles do to the page text.

#include "pages/PageEditorSupport.h"

#include "interface/MenuCenter.h"
#include "interface/MenuLayer.h"
#include "interface/Motion.h"
#include "pages/blocks/BlockDrag.h"
#include "pages/blocks/BlockGutter.h"
#include "pages/blocks/GutterHandle.h"
#include "pages/tools/PageSuggest.h"
#include "pages/tools/TextBubble.h"
#include "pages/editor/PageUndoSteps.h"
#include "support/PinnedMotion.h"
#include "support/TestSupport.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QDir>
#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>

namespace corbelia::test {
namespace {

// One line of a test page. The text is UTF-8, and an empty one makes a paragraph without a text
// node; the depth counts from 0 at the top level.
struct Line {
    Block kind;
    qint64 depth;
    const char* text;
};

using Ranges = std::vector<std::pair<int, int>>;

// A page of the given lines, shown and holding the keyboard.
struct GutterPage {
    EditorFixture page;
    explicit GutterPage(const std::vector<Line>& lines)
        : page(json(lines))
    {
        // The JSON holds plain paragraphs only, so kind and depth are set afterwards, line by
        // line, over the range a block covers with its line break: position 0, length 2 for the
        // line "a".
        for (size_t i = 0; i < lines.size(); ++i) {
            const QTextBlock b = page.paragraph(int(i));
            page.view->setBlock(lines[i].kind, std::pair(b.position(), b.length()), false, lines[i].depth, false);
            if (lines[i].kind == Block::quote) {
                QTextCursor c(page.doc());
                c.setPosition(b.position());
                // The format is copied, given the quote mark and put back whole, so the properties
                // setBlock stored in it stay.
                QTextBlockFormat f = c.blockFormat();
                f.setProperty(PageTextBridge::property(PageKey::inQuote), true);
                c.setBlockFormat(f);
            }
        }
        // Whatever steps the setup left are dropped, so the first undo in a test takes back the
        // test's own action.
        page.view->undoSteps().clear();
        page.view->resize(640, 480);
        page.view->show();
        page.view->activateWindow();
        page.view->setFocus();
    }
    static QString json(const std::vector<Line>& lines)
    {
        QStringList paras;
        for (const Line& l : lines) paras << (QString::fromUtf8(l.text).isEmpty() ? QStringLiteral(R"({"type":"paragraph"})")
                                                                                 : para(QString::fromUtf8(l.text)));
        return pageOf(paras);
    }
    BlockGutter& gutter() { return page.view->blockGutter(); }
    // A nested item is listed too, its range lying inside its parent's. A place in this list is
    // the item index that moveBlock, turn, siblings and press take.
    Ranges items()
    {
        Ranges out;
        for (const auto& r : gutter().blockItems()) out.emplace_back(r.location, r.length);
        return out;
    }
    // Groups do not overlap. The page called nested has five items but four groups, since "b" is
    // covered by the range of "a".
    Ranges groups()
    {
        Ranges out;
        for (const auto& r : gutter().blockRanges()) out.emplace_back(r.location, r.length);
        return out;
    }
    // Writes each line as its kind, its depth and its text, with no gap between the first two:
    // "h10 item" is an h1 at depth 0, and "p0 " is an empty plain line. A block without a stored
    // depth reads as 0.
    QStringList lines() const
    {
        QStringList out;
        for (QTextBlock b = page.doc()->begin(); b.isValid(); b = b.next())
            out << QStringLiteral("%1%2 %3")
                           .arg(toText(PageStyle::block(b)))
                           .arg(b.blockFormat().property(PageTextBridge::property(PageKey::depth)).toLongLong())
                           .arg(b.text());
        return out;
    }
    int start(int paragraph) const { return page.paragraph(paragraph).position(); }
    // The layout gives places in the document, while the gutter and the drag take heights in the
    // view, so the view's own scroll is taken off.
    double middleOf(int paragraph) const
    {
        const QRectF r = page.doc()->documentLayout()->blockBoundingRect(page.paragraph(paragraph));
        return r.center().y() - page.view->verticalScrollBar()->value();
    }
};

// "- a" (0..2), "  - b" (2..4), "p" (4..6), three quoted lines, "end".
const std::vector<Line> nested = {
    {Block::ul, 0, "a"}, {Block::ul, 1, "b"}, {Block::p, 0, "p"},
    {Block::quote, 0, "q1"}, {Block::quote, 0, "q2"}, {Block::quote, 0, "q3"}, {Block::p, 0, "end"},
};

TEST(BlockGutterBlocks, ItemsNestGroupsTileAndSiblingsShareAParent)
{
    GutterPage page(nested);
    // Items: the list item with its nested line, the nested line, the
    // paragraph, the quote run as one, the last line.
    EXPECT_EQ(page.items(), (Ranges{{0, 4}, {2, 2}, {4, 2}, {6, 9}, {15, 4}}));
    // Groups: the whole list, the paragraph, the quote run, the last line.
    EXPECT_EQ(page.groups(), (Ranges{{0, 4}, {4, 2}, {6, 9}, {15, 4}}));
    // These are item indexes, not line numbers. Item 1 is missing because it is nested, and 3
    // stands for the whole quote run.
    EXPECT_EQ(page.gutter().siblings(0), (std::vector<int>{0, 2, 3, 4}));
    EXPECT_EQ(page.gutter().siblings(1), (std::vector<int>{1})) << "a nested item moves only inside its parent";
    EXPECT_TRUE(page.gutter().siblings(9).empty());

    struct Case {
        int index;
        std::optional<int> item;
    };
    const std::vector<BlockItems::Range> ranges = page.gutter().blockItems();
    // Where ranges overlap the innermost item wins: 3 lies in both (0, 4) and (2, 2) and gives
    // item 1. An index before the text, such as -5, gives the first item, while an empty list
    // gives none.
    for (const Case& c : {Case{0, 0}, Case{3, 1}, Case{5, 2}, Case{12, 3}, Case{18, 4}, Case{-5, 0}})
        EXPECT_EQ(BlockItems::indexContaining(c.index, ranges), c.item) << c.index;
    EXPECT_EQ(BlockItems::indexContaining(3, {}), std::nullopt);

    // A text document keeps one block even with no text in it, so the gutter has to tell this case
    // apart itself.
    EditorFixture empty;
    EXPECT_TRUE(empty.view->blockGutter().blockItems().empty()) << "an empty page has no blocks";
}

TEST(BlockGutterBlocks, AMoveThatWouldDropUncoveredLinesIsRefused)
{
    // Depth jumps by two: "x" and "y" sit under different parents but count
    // as siblings; between them lies "mid", which no sibling covers.
    GutterPage page({{Block::p, 0, "top"}, {Block::ul, 2, "x"}, {Block::ul, 1, "mid"}, {Block::ul, 2, "y"}});
    const QStringList before = page.lines();
    const std::vector<int> sibs = page.gutter().siblings(1);
    ASSERT_EQ(sibs, (std::vector<int>{1, 3}));
    // The 0 and 1 are places in the sibling list, which holds items 1 and 3, so this asks for "x"
    // to change places with "y". Item 0, the line "top", is not among them.
    EXPECT_FALSE(page.gutter().moveBlocks(0, 1, sibs));
    EXPECT_EQ(page.lines(), before) << "no text is lost";
}

TEST(BlockGutterActions, MovingDuplicatingAndDeletingAreOneStepEach)
{
    GutterPage page(nested);
    page.page.caret(page.start(2) + 1); // inside "p"
    // The block before "p" among its siblings is "a" with its nested line, so one move passes both
    // lines. The caret stood one character into "p", at 5, and stands at 0 + 1 afterwards.
    page.gutter().moveBlock(2, -1);
    EXPECT_EQ(page.lines(), (QStringList{"p0 p", "ul0 a", "ul1 b", "quote0 q1", "quote0 q2", "quote0 q3", "p0 end"}));
    EXPECT_EQ(page.page.view->textCursor().position(), 1) << "the caret moves with its block";
    page.page.view->undoSteps().undo();
    EXPECT_EQ(page.lines()[0], QStringLiteral("ul0 a"));

    // No undo follows this call, since it changes nothing; an extra one would reach for some other
    // step.
    page.gutter().moveBlock(4, 1);
    EXPECT_EQ(page.lines().last(), QStringLiteral("p0 end")) << "the last block does not move down";
    // Alt+Down moves the block at the caret.
    page.page.caret(page.start(3));
    // The caret is in "q1" alone, yet all three quoted lines go below "end", because the run is
    // one item.
    QTest::keyClick(page.page.view.get(), Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(page.lines().mid(3), (QStringList{"p0 end", "quote0 q1", "quote0 q2", "quote0 q3"}));
    page.page.view->undoSteps().undo();

    // The copy takes the nested line along and lands after it, not between "a" and "b".
    page.gutter().duplicateBlock(0);
    EXPECT_EQ(page.lines().mid(0, 4), (QStringList{"ul0 a", "ul1 b", "ul0 a", "ul1 b"}));
    page.page.view->undoSteps().undo();

    // A caret after a deleted block moves up by its length; the last block
    // goes with the line break before it.
    page.page.caret(page.start(6) + 2);
    page.gutter().deleteBlock(2);
    EXPECT_EQ(page.lines()[2], QStringLiteral("quote0 q1"));
    EXPECT_EQ(page.page.view->textCursor().position(), page.start(5) + 2);
    // The item count is read again because the deletion above shifted the indexes. Four items are
    // left, so this deletes item 3, and no empty line may remain after "q3".
    page.gutter().deleteBlock(int(page.gutter().blockItems().size()) - 1);
    EXPECT_EQ(page.lines().last(), QStringLiteral("quote0 q3"));
}

TEST(BlockGutterActions, TurningIntoAHeadingBringsNestedLinesOut)
{
    GutterPage page({{Block::ul, 0, "item"}, {Block::ul, 1, "one"}, {Block::ul, 1, "two"}, {Block::p, 0, "after"}});
    const QStringList before = page.lines();
    // The nested lines keep their kind and only lose their depth, from 1 to 0, as the heading does
    // not hold them.
    page.gutter().turn(0, Block::h1);
    EXPECT_EQ(page.lines(), (QStringList{"h10 item", "ul0 one", "ul0 two", "p0 after"}));
    page.page.view->undoSteps().undo();
    EXPECT_EQ(page.lines(), before) << "one undo takes all of it back";
    // The index counts nested items as well, so 3 is the line "after", already a plain paragraph.
    page.gutter().turn(3, Block::p);
    EXPECT_EQ(page.lines(), before) << "the same kind changes nothing";
}

TEST(BlockGutterActions, ThePlusHandleAddsALineAndOpensTheSlashList)
{
    // Here item is the index of the block whose plus is pressed, above stands for Alt held down,
    // and caret is the expected place in the text after the press.
    struct Case {
        const char* name;
        std::vector<Line> lines;
        int item;
        bool above;
        QStringList after;
        int caret;
    };
    // The caret places follow from line lengths, each line break counting as one. In the nested
    // case "a", "b" and "c" take two characters each, so the new line starts at 6. It comes after
    // "c", which belongs to the pressed item "b", and has depth 0 although "b" has depth 1.
    const std::vector<Case> cases = {
        {"an empty plain line is used as it is", {{Block::p, 0, "x"}, {Block::p, 0, ""}}, 1, false, {"p0 x", "p0 "}, 2},
        {"alt adds above", {{Block::p, 0, "x"}, {Block::p, 0, ""}}, 1, true, {"p0 x", "p0 ", "p0 "}, 2},
        {"below an empty heading", {{Block::h2, 0, ""}}, 0, false, {"h20 ", "p0 "}, 1},
        {"below a nested item's lines, at the top level",
         {{Block::ul, 0, "a"}, {Block::ul, 1, "b"}, {Block::ul, 2, "c"}, {Block::p, 0, "z"}}, 1, false,
         {"ul0 a", "ul1 b", "ul2 c", "p0 ", "p0 z"}, 6},
        {"alt above a nested item, at its depth", {{Block::ul, 0, "a"}, {Block::ul, 1, "b"}}, 1, true,
         {"ul0 a", "p1 ", "ul1 b"}, 2},
    };
    for (const Case& c : cases) {
        GutterPage page(c.lines);
        // Activating a window is only a request to the window system, so the focus can arrive
        // later than the constructor returns.
        ASSERT_TRUE(waitUntil([&] { return page.page.view->hasFocus(); })) << c.name;
        page.gutter().placeHandles(std::pair(c.item, 0.0));
        // Only the press carries Alt. The release has no modifier, so the choice between above and
        // below has to be made from the press.
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                          c.above ? Qt::AltModifier : Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        // The events go straight to the handle and are handled before sendEvent returns, so the
        // lines can be checked at once. The slash list may come later and is waited for.
        QApplication::sendEvent(page.gutter().plus(), &press);
        QApplication::sendEvent(page.gutter().plus(), &release);
        EXPECT_EQ(page.lines(), c.after) << c.name;
        EXPECT_EQ(page.page.view->textCursor().position(), c.caret) << c.name;
        ASSERT_TRUE(waitUntil([&] { return PageSuggest::shared().isShowing(PageSuggest::Kind::slash, page.page.view.get()); }))
            << c.name;
        EXPECT_TRUE(page.gutter().handlesSuppressed());
        EXPECT_TRUE(page.gutter().plus()->isVisible()) << "the handles stay at the new line";
        // One suggestion list serves all pages, so it is closed while the page it points at still
        // exists, before the next case builds its own.
        PageSuggest::shared().dismiss();
    }
}

TEST(BlockGutterMenu, RowsCheckTheCurrentKindAndKnowTheSiblings)
{
    GutterPage page({{Block::done, 0, "task"}, {Block::h5, 0, "small"}, {Block::p, 0, "last"}});
    // Flattens the menu into strings so that order and state compare at once: labels in brackets,
    // "--" for a separator, then a tick for checked, "(off)" for disabled and "!" for a dangerous
    // row. A row with no checked value counts as unticked.
    auto rows = [&](int item) {
        QStringList out;
        for (const MenuEntry& e : page.gutter().menuEntries(item)) {
            if (e.kind == MenuEntry::Kind::label) out << QStringLiteral("[") + e.text + QStringLiteral("]");
            if (e.kind == MenuEntry::Kind::separator) out << QStringLiteral("--");
            if (e.kind != MenuEntry::Kind::item) continue;
            QString row = e.item.title;
            if (e.item.checked.value_or(false)) row += QStringLiteral(" ✓");
            if (e.item.disabled) row += QStringLiteral(" (off)");
            if (e.item.danger) row += QStringLiteral(" !");
            out << row;
        }
        return out;
    };
    // A finished task ticks the same row as an open one would, "To-do list". As the first of three
    // siblings it can move down but not up.
    const QStringList first = rows(0);
    EXPECT_EQ(first, (QStringList{"[Turn into]", "Text", "Heading 1", "Heading 2", "Heading 3", "Bulleted list",
                                  "Numbered list", "To-do list ✓", "Quote", "Code", "--", "Move up (off)", "Move down",
                                  "Duplicate", "Delete !"}));
    EXPECT_TRUE(rows(1).contains(QStringLiteral("Text ✓"))) << "small headings count as text";
    EXPECT_TRUE(rows(2).contains(QStringLiteral("Move down (off)")));

    // The menu opens from the grip with its block picked; choosing a row
    // closes it and acts on that block.
    page.gutter().placeHandles(std::pair(2, 0.0));
    // The menu belongs to the item the handles were placed on, here the last line, which is why
    // the picked range has to start there.
    page.gutter().openBlockMenu();
    ASSERT_TRUE(MenuCenter::shared().isOpen(QStringLiteral("block")));
    EXPECT_TRUE(page.gutter().grip()->open());
    ASSERT_TRUE(page.gutter().picked());
    EXPECT_EQ(page.gutter().picked()->location, page.start(2));
    // Saving an image does not create missing folders, so the folder is made first. The pictures
    // are not compared with anything here.
    QDir().mkpath(buildDir() + QStringLiteral("/shots"));
    page.page.view->grab().save(buildDir() + QStringLiteral("/shots/page-picked-block.png"));
    QWidget window;
    window.resize(360, 640);
    // A second panel is built from the same entries just for the picture. The window is its parent
    // and deletes it at the end of the test.
    auto* panel = new MenuPanel(false, &window);
    panel->setMenu(page.gutter().menuEntries(2), 232, std::nullopt, 1000, false, false);
    window.show();
    QApplication::processEvents();
    window.grab().save(buildDir() + QStringLiteral("/shots/page-block-menu.png"));
    MenuCenter::shared().close();
    // Closed: the block is let go and the grip looks as before.
    ASSERT_TRUE(waitUntil([&] { return !page.gutter().picked(); }));
    EXPECT_FALSE(page.gutter().grip()->open());
}

TEST(BlockGutterHandles, FollowThePointerIndentedByDepth)
{
    GutterPage page(nested);
    ASSERT_TRUE(waitUntil([&] { return page.page.view->hasFocus(); }));
    BlockGutter& gutter = page.gutter();
    gutter.hover(page.middleOf(0));
    ASSERT_TRUE(gutter.hovered());
    EXPECT_EQ(gutter.hoveredBlockStart(), 0);
    // The plus at depth 0 is the reference for the distances below. The tolerance of 1 allows for
    // rounding, as widget positions are whole numbers.
    const int left = gutter.plus()->x();
    EXPECT_NEAR(gutter.grip()->x() - left, 26.4, 1);
    gutter.hover(page.middleOf(1));
    EXPECT_EQ(gutter.hoveredBlockStart(), 2);
    EXPECT_NEAR(gutter.plus()->x() - left, 26.4, 1) << "one level deeper, one handle further right";
    gutter.hover(page.middleOf(4));
    EXPECT_EQ(gutter.hoveredBlockStart(), 6) << "any quoted line shows the run's handles";
    QDir().mkpath(buildDir() + QStringLiteral("/shots"));
    page.page.view->grab().save(buildDir() + QStringLiteral("/shots/page-gutter-handles.png"));
    gutter.hover(page.middleOf(6) + 400);
    EXPECT_FALSE(gutter.hovered()) << "far below the text the handles go";
    // While the bubble shows, the handles stay away.
    page.page.caret(page.start(2), page.start(2) + 1);
    // The bubble does not have to appear with the selection at once, so the test waits for it;
    // hovering earlier could still bring the handles up.
    ASSERT_TRUE(waitUntil([&] { return page.page.view->textBubble().isShown(); }));
    gutter.hover(page.middleOf(0));
    EXPECT_FALSE(gutter.hovered());
}

TEST(BlockGutterHandles, APressByIndexPlacesTheHandlesAndRunsTheirAction)
{
    GutterPage page(nested);
    BlockGutter& gutter = page.gutter();
    // Past the items, or before them: nothing.
    for (int index : {-1, 5, 99}) {
        // The second argument picks the handle: true for the grip, false for the plus. The page
        // has items 0 to 4, so 5 is the first index past the end.
        gutter.press(index, true);
        EXPECT_FALSE(gutter.hovered()) << index;
        EXPECT_FALSE(MenuCenter::shared().isOpen(QStringLiteral("block"))) << index;
    }
    // The grip of the nested line: the handles go there and its menu opens.
    gutter.press(1, true);
    EXPECT_EQ(gutter.hoveredBlockStart(), 2);
    ASSERT_TRUE(MenuCenter::shared().isOpen(QStringLiteral("block")));
    ASSERT_TRUE(gutter.picked());
    EXPECT_EQ(gutter.picked()->location, 2);
    MenuCenter::shared().close();
    // The pick is let go some time after the menu closes, and the next press should start without
    // it.
    ASSERT_TRUE(waitUntil([&] { return !gutter.picked(); }));
    // The plus of the last line adds a line below it.
    const qsizetype lines = page.lines().size();
    // Item 4 is "end", the last block, so the new line becomes the last line of the page. It holds
    // text no more than any fresh line does: "p0 ".
    gutter.press(4, false);
    EXPECT_EQ(page.lines().size(), lines + 1);
    EXPECT_EQ(page.lines().last(), QStringLiteral("p0 "));
    PageSuggest::shared().dismiss();
}

TEST(BlockGutterDrag, TheGripDragsPastItsThresholdAndDropsAmongSiblings)
{
    const test::PinnedMotion pinned(true);
    GutterPage page(nested);
    BlockGutter& gutter = page.gutter();
    gutter.hover(page.middleOf(6));
    ASSERT_EQ(gutter.hoveredBlockStart(), 15);
    BlockDrag& drag = gutter.drag();
    // The press only records where the pointer went down. The drag becomes active once the pointer
    // is 4 points away, and upward movement counts as well.
    drag.pressed(page.middleOf(6));
    EXPECT_FALSE(drag.moved(page.middleOf(6) - 3)) << "3 points is still a click";
    EXPECT_TRUE(drag.moved(page.middleOf(6) - 4));
    ASSERT_TRUE(drag.active());
    // Two points above the middle of the first line is in its upper half, so the target is the
    // place before it, 0.
    drag.moved(page.middleOf(0) - 2);
    EXPECT_EQ(drag.target(), 0);
    ASSERT_TRUE(drag.dropLine());
    EXPECT_TRUE(drag.dropLine()->isVisible());
    EXPECT_TRUE(drag.picture());
    QDir().mkpath(buildDir() + QStringLiteral("/shots"));
    page.page.view->grab().save(buildDir() + QStringLiteral("/shots/page-block-drag.png"));
    // Escape cancels: nothing moves and the picture goes.
    QTest::keyClick(page.page.view.get(), Qt::Key_Escape);
    EXPECT_FALSE(drag.active());
    EXPECT_EQ(page.lines().last(), QStringLiteral("p0 end"));
    // A drop moves the block there.
    gutter.hover(page.middleOf(6));
    drag.pressed(page.middleOf(6));
    // One long move is enough: it passes the threshold and sets the target in the same call.
    drag.moved(page.middleOf(0) - 2);
    // With true the block is dropped at the target; with false the drag ends and the order of the
    // lines stays.
    drag.end(true);
    EXPECT_EQ(page.lines().first(), QStringLiteral("p0 end"));
    setReduceMotionOverride(std::nullopt);

    // The step is the distance to scroll in a sixtieth of a second, negative for up. It is 0 in
    // the middle of the view and reaches 18 at the edge; a pointer beyond it, at 700 in a view
    // ending at 600, gets no more than that.
    struct Case {
        double y;
        double step;
    };
    // A 600-high view: 36 inside the bottom band is a quarter of full speed.
    for (const Case& c : {Case{300, 0}, Case{600 - 36, 0.25 * 18}, Case{600, 18}, Case{700, 18}, Case{0, -18}})
        EXPECT_NEAR(BlockDrag::scrollStep(c.y, 0, 600, 1.0 / 60), c.step, 1e-9) << c.y;
}

TEST(BlockGutterMenu, ScrollingThePagesColumnClosesTheMenu)
{
    GutterPage page(std::vector<Line>(40, Line{Block::p, 0, "a line of the page"}));
    PageTextView* view = page.page.view.get();
    PageInColumn shown(view, 300, int(view->document()->size().height()) + 40);
    QScrollBar* bar = shown.column.verticalScrollBar();
    // The column starts away from its top, so the moves to 102 and 105 below are measured from a
    // real scroll position.
    bar->setValue(100);
    BlockGutter& gutter = page.gutter();
    gutter.hover(page.middleOf(6));
    ASSERT_TRUE(gutter.hovered());
    // Opened as a person opens it: a click on the grip.
    QTest::mouseClick(gutter.grip(), Qt::LeftButton, {}, QPoint(gutter.grip()->width() / 2, gutter.grip()->height() / 2));
    ASSERT_TRUE(waitUntil([&] { return MenuCenter::shared().isOpen(QStringLiteral("block")); }));
    bar->setValue(102);
    // A close that is only queued would show up after this, so the check that the menu stays open
    // does not pass too early.
    QApplication::processEvents();
    EXPECT_TRUE(MenuCenter::shared().isOpen(QStringLiteral("block"))) << "2 points keep it";
    bar->setValue(105);
    ASSERT_TRUE(waitUntil([&] { return !MenuCenter::shared().isOpen(QStringLiteral("block")); }));
    // Closing by scroll has to clean up as any other close does, or the block would stay picked
    // with no menu to show for it.
    EXPECT_FALSE(gutter.picked());
    EXPECT_FALSE(gutter.grip()->open());
}

TEST(BlockGutterDrag, NearTheEdgeOfItsColumnTheColumnScrollsThePage)
{
    const test::PinnedMotion pinned(true);
    GutterPage page(std::vector<Line>(40, Line{Block::p, 0, "a line of the page"}));
    PageTextView* view = page.page.view.get();
    // The page at its full height in a column that shows 300 points of it.
    PageInColumn shown(view, 300, int(view->document()->size().height()) + 40);
    QScrollArea& column = shown.column;
    // With its own scroll at 0, the heights from middleOf are places on the whole page, and only
    // the column's bar moves.
    ASSERT_EQ(view->verticalScrollBar()->maximum(), 0) << "the page does not scroll itself";

    BlockGutter& gutter = page.gutter();
    gutter.hover(page.middleOf(1));
    ASSERT_TRUE(gutter.hovered());
    BlockDrag& drag = gutter.drag();
    drag.pressed(page.middleOf(1));
    ASSERT_TRUE(drag.moved(page.middleOf(1) + 10));
    ASSERT_TRUE(drag.active());
    // Kept to show that the target changes later through scrolling alone, without another move of
    // the pointer.
    const int before = drag.target();
    // Held near the bottom of what the column shows: the column scrolls, and
    // the pointer reaches further down the text.
    drag.moved(290);
    // The pointer was reported once, 10 points above the lower edge of the 300 shown, and the
    // column keeps scrolling from that while events are processed.
    ASSERT_TRUE(waitUntil([&] { return column.verticalScrollBar()->value() > 100; }));
    EXPECT_GT(drag.target(), before + 3);
    // For the picture the pointer rests in the middle of what the column
    // shows, where nothing scrolls, at a set place: the same on every run.
    QScrollBar* bar = column.verticalScrollBar();
    // Heights are places on the page, so the middle of the visible part is the scroll value plus
    // 150. The pointer goes there before the bar is set, since near the edge the scrolling would
    // carry the bar away from 120. It is then given again for the new position, as 270.
    drag.moved(bar->value() + 150);
    bar->setValue(120);
    drag.moved(120 + 150);
    QApplication::processEvents();
    EXPECT_EQ(bar->value(), 120) << "nothing scrolls in the middle";
    QDir().mkpath(buildDir() + QStringLiteral("/shots"));
    column.grab().save(buildDir() + QStringLiteral("/shots/page-block-drag-column.png"));
    // Near the bottom again, it scrolls on until the drag ends.
    drag.moved(120 + 290);
    // The visible part now ends at 420 and the pointer is at 410, so it is back in the band that
    // scrolls.
    ASSERT_TRUE(waitUntil([&] { return bar->value() > 130; }));
    drag.end(false);
    // The value is read after the end of the drag; a scroll step still running would change it
    // while the events are processed.
    const int stopped = column.verticalScrollBar()->value();
    QApplication::processEvents();
    EXPECT_EQ(column.verticalScrollBar()->value(), stopped) << "the end of the drag stops the scrolling";
    EXPECT_EQ(page.lines().first(), QStringLiteral("p0 a line of the page"));
}

} // namespace
} // namespace corbelia::test
