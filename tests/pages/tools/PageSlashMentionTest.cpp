// The slash menu and the mention picker: what "/" and "@" offer, how
// typing filters them, what a pick puts into the page, and the popover
// that shows them.

#include "pages/PageInteriorSupport.h"

#include "library/Library.h"
#include "pages/tables/CellMention.h"
#include "pages/tables/LiveTableView.h"
#include "pages/document/MentionAttachment.h"
#include "pages/editor/PageChipControl.h"
#include "pages/tools/PageMentionPicker.h"
#include "pages/tools/PageSlashMenu.h"
#include "pages/document/PageBlockAttachment.h"
#include "pages/blocks/PageBlockViews.h"
#include "pages/document/PageTable.h"
#include "pages/editor/PageChips.h"
#include "pages/tools/PageSuggest.h"
#include "pages/document/SlashCommands.h"
#include "pages/tools/SuggestView.h"
#include "pages/editor/PageUndoSteps.h"

#include <QDir>
#include <QImage>
#include <QVBoxLayout>
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace corbelia::test {
namespace {

// Reduces the rows to their titles in order, so one comparison checks both which rows are offered
// and how they are sorted.
QStringList titles(const QList<SlashCommand>& rows) {
    QStringList out;
    for (const SlashCommand& r : rows)
        out << r.title;
    return out;
}

QStringList titles(const QList<Node>& nodes) {
    QStringList out;
    for (const Node& n : nodes)
        out << n.title;
    return out;
}

// Writes a picture below the current working directory, creating the folder if needed. The shots
// are for looking at; no check reads them back.
void saveShot(QWidget* window, const QString& name) {
    QDir().mkpath(QStringLiteral("shots"));
    window->grab().save(QStringLiteral("shots/") + name + QStringLiteral(".png"));
}

TEST(SlashRows, TheQueryFiltersByTitleWordsAndKeywords) {
    // The empty query gives the full list. The menu tests below rely on the same number: 11 rows
    // on opening, and 10 as the last highlight.
    EXPECT_EQ(slashRows(QString()).size(), 11);
    EXPECT_EQ(titles(slashRows(QStringLiteral("head"))), (QStringList{"Heading 1", "Heading 2", "Heading 3"}));
    // No title contains "h2", so this match comes from a keyword.
    EXPECT_EQ(titles(slashRows(QStringLiteral("h2"))), (QStringList{"Heading 2"}));
    EXPECT_EQ(titles(slashRows(QStringLiteral("list"))),
              (QStringList{"Bulleted list", "Numbered list", "To-do list"}));
    EXPECT_EQ(titles(slashRows(QStringLiteral("to do"))), (QStringList{"To-do list"})) << "words split at hyphens";
    EXPECT_TRUE(slashRows(QStringLiteral("zz")).isEmpty());
}

// A page in a window of its own, with items in its folder.
QHash<QString, Node> mentionNodes() {
    // A folder F holds three pages, and one more page lies at the top level. The update times fall
    // from 50 to 20, so the order by age is fixed. The page titled "This page" is the newest of
    // the siblings, so its absence from the offers comes from a rule and not from its rank.
    QHash<QString, Node> nodes;
    const auto add = [&](const char* id, const char* title, std::optional<QString> parent, NodeKind kind,
                         double updated) {
        Node n;
        n.id = QString::fromLatin1(id);
        n.title = QString::fromUtf8(title);
        // No parent means the top level, as for the folder itself and the far page.
        n.parentID = std::move(parent);
        n.kind = kind;
        n.position = n.id;
        n.updatedAt = Date::fromSeconds(updated);
        nodes.insert(n.id, n);
    };
    add("F", "Projects", std::nullopt, NodeKind::folder, 1);
    add("typed", "This page", QStringLiteral("F"), NodeKind::page, 50);
    add("b", "Beta plan", QStringLiteral("F"), NodeKind::page, 40);
    add("a", "Alpha notes", QStringLiteral("F"), NodeKind::page, 30);
    add("far", "Budget far away", std::nullopt, NodeKind::page, 20);
    return nodes;
}

// A windowed page whose library holds the nodes above. The popover is shared between pages, so the
// destructor dismisses it; this runs before the base class is torn down, while the view still
// exists.
struct MentionPage : WindowedPage {
    explicit MentionPage(const QString& json = PageDocument::emptyDocumentJSON()) : WindowedPage(json, mentionNodes()) {}
    ~MentionPage() { PageSuggest::shared().dismiss(); }
};

TEST(SlashMenu, OpensAtALineStartFiltersAndForgivesTwoMistypes) {
    MentionPage page;
    PageSuggest& suggest = PageSuggest::shared();
    page.type(QStringLiteral("a/"));
    EXPECT_FALSE(suggest.isShowing(PageSuggest::Kind::slash, page.view())) << "after a letter";
    // Two Backspaces take out the letter and the slash, so the next part starts on an empty line
    // again.
    page.key(Qt::Key_Backspace);
    page.key(Qt::Key_Backspace);
    page.type(QStringLiteral("(/"));
    EXPECT_TRUE(suggest.isShowing(PageSuggest::Kind::slash, page.view())) << "after a bracket";
    page.key(Qt::Key_Backspace);
    page.key(Qt::Key_Backspace);
    // Lets pending events run before a slash is typed on the empty line.
    QApplication::processEvents();

    page.type(QStringLiteral("/"));
    ASSERT_TRUE(suggest.isShowing(PageSuggest::Kind::slash, page.view()));
    EXPECT_EQ(suggest.rows().size(), 11);
    saveShot(&page.window, QStringLiteral("slash-menu"));
    ASSERT_TRUE(suggest.host());
    EXPECT_TRUE(suggest.host()->isVisible());
    EXPECT_EQ(suggest.host()->width(), int(SuggestView::slashWidth));
    EXPECT_FALSE(suggest.host()->hasFocus());
    EXPECT_TRUE(page.view()->hasFocus()) << "the popover never takes the keyboard";

    page.type(QStringLiteral("head"));
    EXPECT_EQ(suggest.rows().size(), 3);
    saveShot(&page.window, QStringLiteral("slash-menu-head"));
    // With "head" three rows matched; "headz" and "headzz" match none but keep the menu open with
    // its empty text. The next z makes three letters without a match and ends the command.
    page.type(QStringLiteral("zz"));
    EXPECT_TRUE(suggest.isShowing(PageSuggest::Kind::slash, page.view())) << "two letters forgiven";
    EXPECT_TRUE(suggest.rows().isEmpty());
    EXPECT_EQ(suggest.host()->view()->emptyText(), QStringLiteral("No blocks match “headzz”"));
    saveShot(&page.window, QStringLiteral("slash-menu-empty"));
    page.type(QStringLiteral("z"));
    EXPECT_FALSE(suggest.isShowing(PageSuggest::Kind::slash, page.view())) << "the third closes it";
    // The view has forgotten the slash as well, so this is more than a hidden popover.
    EXPECT_FALSE(page.view()->slash().at);
}

TEST(SlashMenu, ASpaceAfterTheSlashOrASelectionEndsTheCommand) {
    PageSuggest& suggest = PageSuggest::shared();
    MentionPage spaced;
    spaced.type(QStringLiteral("/"));
    ASSERT_TRUE(suggest.isShowing(PageSuggest::Kind::slash, spaced.view()));
    // The space comes straight after the slash, before any query.
    spaced.type(QStringLiteral(" "));
    EXPECT_FALSE(suggest.isShowing(PageSuggest::Kind::slash, spaced.view()));
    EXPECT_FALSE(spaced.view()->slash().at);
    // The first page is still alive here. Both use the same popover, which is why isShowing() is
    // asked with the view it should belong to.
    MentionPage selecting;
    selecting.type(QStringLiteral("/ta"));
    ASSERT_TRUE(suggest.isShowing(PageSuggest::Kind::slash, selecting.view()));
    // Shift and Left selects the last letter of the query, and a selection ends the command
    // although the text is unchanged.
    selecting.key(Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_FALSE(suggest.isShowing(PageSuggest::Kind::slash, selecting.view()));
}

// Each block has a page of its own, whose destructor closes the popover before the next one
// starts.
TEST(SlashMenu, PickingARowMakesTheBlock) {
    {
        MentionPage page;
        page.type(QStringLiteral("/h2"));
        page.key(Qt::Key_Return);
        EXPECT_EQ(page.kind(0), Block::h2);
        EXPECT_EQ(page.text(0), QString()) << "the slash and query are gone";
        EXPECT_FALSE(PageSuggest::shared().isShowing(PageSuggest::Kind::slash, page.view()));
    }
    {
        MentionPage page;
        page.type(QStringLiteral("/divi"));
        page.key(Qt::Key_Return);
        // The divider holds no text, so a paragraph comes after it and the page has two blocks.
        ASSERT_EQ(page.page.doc()->blockCount(), 2);
        EXPECT_EQ(page.kind(0), Block::hr);
        EXPECT_EQ(page.kind(1), Block::p);
    }
    {
        MentionPage page;
        page.type(QStringLiteral("/tab"));
        page.key(Qt::Key_Return);
        const std::shared_ptr<PageBlockAttachment> table = page.view()->blockAttachment(0);
        ASSERT_TRUE(table);
        EXPECT_EQ(table->kind(), PageBlockAttachment::Kind::table);
        // The table's content has one entry for each row, so a new table has three rows.
        EXPECT_EQ(table->node().value(QStringLiteral("content")).toArray().size(), 3);
        EXPECT_EQ(page.kind(1), Block::p) << "an empty line follows the table";
    }
    {
        // Arrows move the highlight, wrapping; Return picks the highlighted row.
        MentionPage page;
        page.type(QStringLiteral("/"));
        // From row 0, Up wraps to the last of the 11 rows, index 10. The first Down wraps back to
        // 0 and the second reaches 1, which is Heading 1.
        page.key(Qt::Key_Up);
        EXPECT_EQ(PageSuggest::shared().highlight(), 10);
        page.key(Qt::Key_Down);
        page.key(Qt::Key_Down);
        EXPECT_EQ(PageSuggest::shared().highlight(), 1);
        page.key(Qt::Key_Return);
        EXPECT_EQ(page.kind(0), Block::h1);
    }
}

TEST(MentionPicker, OffersNearItemsFirstAndNeverThePageItself) {
    MentionPage page;
    PageSuggest& suggest = PageSuggest::shared();
    page.type(QStringLiteral("see @"));
    ASSERT_TRUE(suggest.isShowing(PageSuggest::Kind::mention, page.view()));
    // Nothing is typed after the at sign yet, so the key has no query in it and stands for the
    // list of recent items.
    EXPECT_EQ(suggest.key(), QStringLiteral("|recent"));
    const QStringList offered = titles(suggest.nodes());
    // Stops the test here if the list is too short, so that the comparison of the first two titles
    // has something to compare.
    ASSERT_GE(offered.size(), 2);
    EXPECT_EQ(offered.mid(0, 2), (QStringList{"Beta plan", "Alpha notes"})) << "siblings first, newest first";
    EXPECT_FALSE(offered.contains(QStringLiteral("This page")));
    EXPECT_LE(offered.size(), 30);
    saveShot(&page.window, QStringLiteral("mention-picker"));

    page.type(QStringLiteral("b"));
    // Local matches at once, then the library search's answer.
    EXPECT_TRUE(titles(suggest.nodes()).contains(QStringLiteral("Beta plan")));
    // The first answer comes from local titles; the final order can be checked only after the
    // library search has replied.
    ASSERT_TRUE(waitUntil([&] { return !suggest.searching(); }));
    EXPECT_EQ(titles(suggest.nodes()), (QStringList{"Beta plan", "Budget far away"}))
        << "title starts first, near items before far ones";
    saveShot(&page.window, QStringLiteral("mention-picker-b"));

    page.key(Qt::Key_Return);
    // A chip with a space after it, in the line's text.
    const AttributedText t = page.view()->pageText();
    // "see " takes positions 0 to 3, the chip is the single replacement character at 4, and the
    // space at 5 leaves the caret at 6. The typed "@b" is gone.
    ASSERT_EQ(t.string().left(6), QStringLiteral("see ") + objectReplacement + u' ');
    EXPECT_EQ(std::get<QString>(t.attributes(4).value(PageKey::mention)), QStringLiteral("b"));
    EXPECT_EQ(page.caret(), 6);
    EXPECT_FALSE(page.view()->mentions().at);

    // A click on the chip opens its item beside the page; Command opens it in the main view.
    QList<std::pair<QString, bool>> opened;
    // The hook is shared by the process and the lambda below writes to a local list, so the old
    // hook must be back before that list is destroyed.
    Restore keep(PageChips::openMentioned());
    PageChips::openMentioned() = [&](const Node& n, bool beside, PageTextView*) { opened << std::make_pair(n.id, beside); };
    // The chip lies between positions 4 and 5. The click point is halfway between the left edges
    // of the caret at those two places, which falls inside the chip whatever its width.
    QTextCursor before(page.page.doc());
    before.setPosition(4);
    QTextCursor after(page.page.doc());
    after.setPosition(5);
    const QRect a = page.view()->cursorRect(before);
    const QPoint middle((a.left() + page.view()->cursorRect(after).left()) / 2, a.center().y());
    ASSERT_TRUE(page.view()->chips().at(middle));
    QTest::mouseClick(page.view()->viewport(), Qt::LeftButton, Qt::NoModifier, middle);
    // Qt reports the Command key as the control modifier on macOS. This click gives false for
    // opening beside the page, where the plain click gives true.
    QTest::mouseClick(page.view()->viewport(), Qt::LeftButton, Qt::ControlModifier, middle);
    EXPECT_EQ(opened, (QList<std::pair<QString, bool>>{{QStringLiteral("b"), true}, {QStringLiteral("b"), false}}));
    EXPECT_EQ(page.caret(), 6) << "the click did not move the caret";

    // Renaming the item relabels its chip; a chip of an unknown item keeps its label.
    QHash<QString, Node> nodes = Library::shared().nodes();
    nodes[QStringLiteral("b")].title = QStringLiteral("Beta, renamed");
    Library::shared().setNodes(nodes);
    // The result tells whether a label changed. The lookup below that knows no items changes
    // nothing, so it returns false.
    EXPECT_TRUE(PageChips::refreshMentionChips(*page.view(), LibraryItems(&Library::shared())));
    EXPECT_EQ(std::get<QString>(page.view()->pageText().attributes(4).value(PageKey::mentionLabel)),
              QStringLiteral("Beta, renamed"));
    EXPECT_FALSE(PageChips::refreshMentionChips(*page.view(), ItemLookup::none()));
}

TEST(MentionPicker, ClosesOnWhatEndsAMention) {
    MentionPage page;
    // The at sign follows a letter, as in a mail address, so no mention starts.
    page.type(QStringLiteral("mail@"));
    EXPECT_FALSE(page.view()->mentions().at) << "inside a word";
    MentionPage spaced;
    spaced.type(QStringLiteral("@ "));
    EXPECT_FALSE(spaced.view()->mentions().at);
    EXPECT_FALSE(PageSuggest::shared().isShowing(PageSuggest::Kind::mention, spaced.view()));
    MentionPage longer;
    // The limit counts the query without its at sign. Unlike the slash menu, a mention stays open
    // although nothing matches these letters.
    longer.type(QStringLiteral("@") + QString(64, u'q'));
    EXPECT_TRUE(longer.view()->mentions().at) << "64 characters still search";
    longer.type(QStringLiteral("q"));
    EXPECT_FALSE(longer.view()->mentions().at) << "65 close it";
}

TEST(MentionPicker, AMentionAloneOnItsLineBecomesAnEmbed) {
    MentionPage page;
    // The query is the whole line, so Return makes a block of it. In the earlier test "see " stood
    // before the mention, and the same key made a chip.
    page.type(QStringLiteral("@alp"));
    page.key(Qt::Key_Return);
    const std::shared_ptr<PageBlockAttachment> embed = page.view()->blockAttachment(0);
    ASSERT_TRUE(embed);
    EXPECT_EQ(embed->kind(), PageBlockAttachment::Kind::embed);
    // The embed carries the item's id, title and kind in its own attributes.
    const QJsonObject attrs = embed->node().value(QStringLiteral("attrs")).toObject();
    EXPECT_EQ(attrs.value(QStringLiteral("id")).toString(), QStringLiteral("a"));
    EXPECT_EQ(attrs.value(QStringLiteral("label")).toString(), QStringLiteral("Alpha notes"));
    EXPECT_EQ(attrs.value(QStringLiteral("kind")).toString(), QStringLiteral("page"));
    EXPECT_EQ(page.caret(), page.page.paragraph(1).position()) << "on the line after the embed";
    // One undo takes the embed away.
    page.view()->undoSteps().undo();
    QApplication::processEvents();
    EXPECT_FALSE(page.view()->blockAttachment(0));

    // A folder always gets a chip.
    MentionPage folder;
    // This mention is also alone on its line, so it is the folder's kind that makes the
    // difference: the line keeps a chip in its text and no block is made.
    folder.type(QStringLiteral("@proj"));
    folder.key(Qt::Key_Return);
    EXPECT_FALSE(folder.view()->blockAttachment(0));
    EXPECT_EQ(folder.view()->pageText().string().at(0), objectReplacement);
}

TEST(Popover, FollowsItsTriggerWhenTheWindowResizes) {
    PageSuggest& suggest = PageSuggest::shared();
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    // The stretch takes all spare height and the view keeps its 200 pixels at the bottom. At a
    // window height of 500 the view starts at 300, and at 620 it starts at 420.
    layout->addStretch();
    auto* view = new PageTextView;
    view->setFixedHeight(200);
    view->setPlainText(QStringLiteral("abc"));
    layout->addWidget(view);
    window.resize(600, 500);
    window.show();
    QApplication::processEvents();
    const QList<PageSuggest::Row> rows{{QStringLiteral("x"), QStringLiteral("minus"), QStringLiteral("X"), std::nullopt}};
    // Opens the popover directly at position 0 of the text, without typing, so that its place
    // alone is tested.
    suggest.showSlash(rows, QStringLiteral("k"), view, 0, [](const PageSuggest::Row&) {}, [] {});
    ASSERT_TRUE(suggest.host());
    QApplication::processEvents();
    const QPoint before = suggest.host()->pos();
    // The text sits at the window's bottom: a taller window moves it, and the popover with it.
    window.resize(600, 620);
    // The popover may move some events after the resize, so the test waits for a change before it
    // measures the distance.
    EXPECT_TRUE(waitUntil([&] { return suggest.host()->pos() != before; }));
    // The view went down by 420 - 300 = 120 pixels and sideways not at all, and the popover has to
    // do the same.
    EXPECT_EQ(suggest.host()->pos() - before, QPoint(0, 120));
    // No page object closes the shared popover here, so it is dismissed while the view it belongs
    // to is still alive.
    suggest.dismiss();
}

// Walks one popover through a chain of calls, each building on the state the last one left: same
// owner and key, new key, new owner, a trigger without a place, a pick, and an empty list.
TEST(Popover, KeepsOneOwnerAndItsHighlight) {
    PageSuggest& suggest = PageSuggest::shared();
    QWidget window;
    window.resize(600, 400);
    auto* one = new PageTextView(&window);
    auto* two = new PageTextView(&window);
    one->setGeometry(0, 0, 600, 200);
    two->setGeometry(0, 200, 600, 200);
    one->setPlainText(QStringLiteral("abc"));
    two->setPlainText(QStringLiteral("abc"));
    window.show();
    QApplication::processEvents();
    int dismissedOne = 0;
    const QList<PageSuggest::Row> rows{{QStringLiteral("x"), QStringLiteral("minus"), QStringLiteral("X"), std::nullopt},
                                       {QStringLiteral("y"), QStringLiteral("minus"), QStringLiteral("Y"), std::nullopt},
                                       {QStringLiteral("z"), QStringLiteral("minus"), QStringLiteral("Z"), std::nullopt}};
    QStringList picked;
    suggest.showSlash(rows, QStringLiteral("k"), one, 0, [&](const PageSuggest::Row& r) { picked << r.id; },
                      [&] { ++dismissedOne; });
    // Moves off row 0, so that a kept highlight and a reset one can be told apart.
    suggest.moveHighlight(1);
    // The same key keeps the highlight; a new key resets it.
    suggest.showSlash(rows, QStringLiteral("k"), one, 0, [&](const PageSuggest::Row& r) { picked << r.id; },
                      [&] { ++dismissedOne; });
    EXPECT_EQ(suggest.highlight(), 1);
    suggest.showSlash(rows, QStringLiteral("k2"), one, 0, [&](const PageSuggest::Row& r) { picked << r.id; },
                      [&] { ++dismissedOne; });
    EXPECT_EQ(suggest.highlight(), 0);
    EXPECT_EQ(dismissedOne, 0) << "the same owner and kind replace the callback silently";
    // Another owner: the first hears that its popover is gone.
    suggest.showSlash(rows, QStringLiteral("k"), two, 0, [&](const PageSuggest::Row& r) { picked << r.id; }, [] {});
    EXPECT_EQ(dismissedOne, 1);
    EXPECT_FALSE(suggest.isShowing(PageSuggest::Kind::slash, one));
    // A trigger at the very end has no place: the popover stays hidden.
    suggest.showSlash(rows, QStringLiteral("k"), two, 3, [&](const PageSuggest::Row& r) { picked << r.id; }, [] {});
    QApplication::processEvents();
    EXPECT_FALSE(suggest.host()->isVisible());
    // Choosing dismisses before the pick runs.
    suggest.showSlash(rows, QStringLiteral("k"), two, 0, [&](const PageSuggest::Row& r) {
        picked << r.id;
        // The owner is already cleared when the pick runs, so a pick sees no popover that still
        // belongs to the view.
        EXPECT_FALSE(suggest.owner());
    }, [] {});
    // A click names its row directly, so index 2 picks z whatever is highlighted. The list held
    // nothing before, which shows that none of the earlier calls ran a pick.
    suggest.clickRow(2);
    EXPECT_EQ(picked, QStringList{QStringLiteral("z")});
    // An empty list takes no keys.
    suggest.showSlash({}, QStringLiteral("q"), two, 0, [](const PageSuggest::Row&) {}, [] {});
    EXPECT_FALSE(suggest.hasChoices());
    suggest.dismiss();
}

// A page whose only block is a table of two cells, in a window over the
// mention items; the cell editor of the second cell has the focus.
struct CellMentionPage : MentionPage {
    // Stays null if no live table view is found. The helpers below use it unchecked, so each test
    // asserts it first.
    LiveTableView* grid = nullptr;
    CellMentionPage()
        : MentionPage(pageOf({QStringLiteral(
              R"({"type":"table","content":[{"type":"tableRow","content":[)"
              R"({"type":"tableCell","content":[{"type":"paragraph","content":[{"type":"text","text":"Owner"}]}]},)"
              R"({"type":"tableCell","content":[{"type":"paragraph"}]}]}]})")}))
    {
        // The views are placed and events run before the search, because the loop looks for a
        // widget that has already been made.
        view()->blockViews()->place();
        QApplication::processEvents();
        // Goes through the blocks until the first one whose attachment has made a table view. The
        // cast gives null for other widgets, so the loop then simply goes on.
        for (QTextBlock b = page.doc()->begin(); b.isValid() && !grid; b = b.next())
            if (auto a = view()->blockAttachment(b.position()); a && a->live() && a->live()->madeView())
                grid = qobject_cast<LiveTableView*>(a->live()->madeView()->widget());
        if (grid) grid->focusCell(0, 1);
    }
    PageCellTextView* cell() const { return grid->editor(); }
    // Sends the keys to the cell's editor and not to the page, then runs events so that the query
    // is up to date when the test looks.
    void typeInCell(const QString& text)
    {
        QTest::keyClicks(cell(), text);
        QApplication::processEvents();
    }
    // The stored content of the focused cell.
    QJsonArray stored() const
    {
        const auto a = view()->blockAttachment(0);
        return a->table()->rows()[0][1].content;
    }
};

TEST(CellMentions, AnAtOpensAQueryOnlyAtAWordsStart)
{
    struct Case {
        QString before;
        bool opens;
    };
    // An empty cell, a space, an opening bracket and a no-break space all count as the start of a
    // word; a letter before the at sign does not.
    const std::vector<Case> cases = {
        {QString(), true}, {QStringLiteral("see "), true}, {QStringLiteral("("), true},
        {QStringLiteral("a") + QChar(0x00A0), true}, {QStringLiteral("mail"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before.toStdString());
        // A new page for each case, so neither text nor an open popover carries over.
        CellMentionPage page;
        ASSERT_TRUE(page.grid);
        page.typeInCell(c.before + u'@');
        // The cell's own query and the popover are checked separately, as the two have to agree.
        EXPECT_EQ(page.cell()->mention().at().has_value(), c.opens);
        EXPECT_EQ(PageSuggest::shared().isShowing(PageSuggest::Kind::mention, page.cell()), c.opens);
    }
}

TEST(CellMentions, TheQueryListsNearItemsThenSearchesAndAPickPutsAChip)
{
    CellMentionPage page;
    ASSERT_TRUE(page.grid);
    PageSuggest& suggest = PageSuggest::shared();
    page.typeInCell(QStringLiteral("@"));
    ASSERT_TRUE(suggest.isShowing(PageSuggest::Kind::mention, page.cell()));
    EXPECT_EQ(suggest.key(), QStringLiteral("|recent"));
    // The empty query is answered from the items at hand, so no search is running.
    EXPECT_FALSE(suggest.searching());
    const QStringList offered = titles(suggest.nodes());
    EXPECT_EQ(offered.mid(0, 2), (QStringList{"Beta plan", "Alpha notes"}));
    EXPECT_FALSE(offered.contains(QStringLiteral("This page")));

    page.typeInCell(QStringLiteral("b"));
    // Title matches at once; the library's answer after the quiet time.
    EXPECT_TRUE(suggest.searching());
    EXPECT_TRUE(titles(suggest.nodes()).contains(QStringLiteral("Beta plan")));
    ASSERT_TRUE(waitUntil([&] { return !suggest.searching(); }));
    EXPECT_EQ(titles(suggest.nodes()).front(), QStringLiteral("Beta plan")) << "near items first";
    // The answers are kept by query, which is what the next step relies on.
    EXPECT_TRUE(page.cell()->mention().found().contains(QStringLiteral("b")));
    // Back to a query searched before: its answer again, without waiting.
    page.typeInCell(QStringLiteral("u"));
    QTest::keyClick(page.cell(), Qt::Key_Backspace);
    EXPECT_FALSE(suggest.searching());

    // A space after the caret is taken into the pick: one space follows the chip.
    page.typeInCell(QStringLiteral(" done"));
    for (int i = 0; i < 5; ++i) QTest::keyClick(page.cell(), Qt::Key_Left);
    QApplication::processEvents();
    ASSERT_TRUE(page.cell()->mention().at()) << "the caret is back inside the query";
    ASSERT_EQ(titles(suggest.nodes()).front(), QStringLiteral("Beta plan"));
    suggest.choose();
    const QString text = page.cell()->document()->firstBlock().text();
    // The pick replaces "@b" and the blank after it with the chip and one space, so "done" does
    // not end up two spaces away.
    EXPECT_EQ(text, QString(objectReplacement) + QStringLiteral(" done"));
    // The chip takes position 0 and the space position 1, so the caret stands at 2, before "done".
    EXPECT_EQ(page.cell()->textCursor().position(), 2);
    EXPECT_FALSE(suggest.isShowing(PageSuggest::Kind::mention, page.cell()));
    // The cell is written back with the mention.
    const QJsonArray inlines = page.stored()[0].toObject().value(QStringLiteral("content")).toArray();
    ASSERT_FALSE(inlines.isEmpty());
    EXPECT_EQ(inlines[0].toObject().value(QStringLiteral("type")).toString(), QStringLiteral("mention"));
    EXPECT_EQ(inlines[0].toObject().value(QStringLiteral("attrs")).toObject().value(QStringLiteral("id")).toString(),
              QStringLiteral("b"));
    // The chip is laid out on the cell's line as wide as it draws.
    QTextCursor chipAt(page.cell()->document());
    chipAt.setPosition(0);
    QTextCursor after(page.cell()->document());
    after.setPosition(1);
    EXPECT_GT(page.cell()->cursorRect(after).left() - page.cell()->cursorRect(chipAt).left(), 30);
    saveShot(&page.window, QStringLiteral("table-cell-mention"));
}

TEST(CellMentions, ThePickedLabelAndWhatEndsAQuery)
{
    {
        // A file edited as a page takes the title as text; an untitled item is named Corbelia.
        CellMentionPage page;
        ASSERT_TRUE(page.grid);
        // Set before typing, so the pick below already finds the page marked as a file.
        page.view()->filePage = true;
        page.typeInCell(QStringLiteral("@al"));
        // A copy of the library's item, so clearing the title leaves the library as it was.
        Node untitled = Library::shared().node(QStringLiteral("a")).value();
        untitled.title.clear();
        // Inserted directly, because no row in the list has an empty title.
        page.cell()->mention().insert(untitled);
        EXPECT_EQ(page.cell()->document()->firstBlock().text(), QStringLiteral("Corbelia "));
        // The name has 8 letters and a space follows it, so the caret ends at 9. As plain text it
        // takes a position for each letter, where a chip would take one.
        EXPECT_EQ(page.cell()->textCursor().position(), 9);
    }
    struct Case {
        const char* name;
        QString typed;
    };
    // The first two end the query by their typed text alone. The third types a query that stays
    // open and is ended by the key press in the loop.
    const std::vector<Case> closing = {
        {"65 characters", QStringLiteral("@") + QString(65, u'q')},
        {"a space first", QStringLiteral("@ ")},
        {"a line break", QStringLiteral("@be")},
    };
    for (const Case& c : closing) {
        SCOPED_TRACE(c.name);
        CellMentionPage page;
        ASSERT_TRUE(page.grid);
        page.typeInCell(c.typed);
        // Compared as a string, since comparing the two character pointers would not compare their
        // text.
        if (QString(c.name) == "a line break") {
            // The query must be open before the line break, or its absence afterwards would prove
            // nothing.
            ASSERT_TRUE(page.cell()->mention().at());
            QTest::keyClick(page.cell(), Qt::Key_Return, Qt::ShiftModifier);
        }
        EXPECT_FALSE(page.cell()->mention().at());
        EXPECT_FALSE(PageSuggest::shared().isShowing(PageSuggest::Kind::mention, page.cell()));
    }
}

} // namespace
} // namespace corbelia::test
