// The page text view on a real text storage: typing and its undo steps,
// input methods, Select All, the key commands and list numbering.

#include "pages/PageEditorSupport.h"

#include "pages/document/PageBlockAttachment.h"
#include "pages/document/PreWrapBreaks.h"
#include "pages/editor/PageListNumbers.h"
#include "pages/editor/PageUndoSteps.h"
#include "pages/editor/PageDepths.h"
#include "platform/ProbeTotals.h"
#include "support/PaintRegions.h"

#include <QInputMethodEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextFrame>
#include <gtest/gtest.h>

namespace corbelia::test {
namespace {

// The items must already be joined with commas; with no attrs the list carries no start number of
// its own.
QString ol(const QString& items) {
    return QStringLiteral(R"({"type":"orderedList","content":[)") + items + QStringLiteral("]}");
}

// The children go after the item's paragraph, inside the same content array. The comma is added
// only when there are some, since a trailing one would make the JSON invalid.
QString li(const QString& text, const QString& children = {}) {
    return QStringLiteral(R"({"type":"listItem","content":[)") + para(text) +
           (children.isEmpty() ? QString() : u',' + children) + QStringLiteral("]}");
}

// Sends one key press and release per character, so the view handles the text as separate
// keystrokes and not as one insertion. The coalescing test below depends on that.
void type(EditorFixture& page, const QString& text) {
    for (QChar ch : text)
        QTest::keyClicks(page.view.get(), QString(ch));
}

void press(EditorFixture& page, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(page.view.get(), key, modifiers);
}

TEST(PageTextView, ReturnAfterAFenceMakesACodeBlock) {
    struct Case {
        const char* typed;
        std::optional<QString> language;
    };
    // The bare fence must leave the language unset, and "c++" shows that a language may hold more
    // than letters.
    for (const Case& c : {Case{"```", std::nullopt}, Case{"```js", QStringLiteral("js")},
                          Case{"```c++", QStringLiteral("c++")}}) {
        EditorFixture page(pageOf({para("before")}));
        // "before" has six characters, so 6 is the end of the first paragraph and Return opens an
        // empty paragraph for the fence.
        page.caret(6);
        press(page, Qt::Key_Return);
        type(page, QString::fromUtf8(c.typed));
        press(page, Qt::Key_Return);
        // Two blocks mean the paragraph that held the fence became the code block itself. The
        // check is fatal because the lines after it read block 1.
        ASSERT_EQ(page.doc()->blockCount(), 2) << c.typed;
        EXPECT_EQ(page.kind(1), Block::code) << c.typed;
        EXPECT_EQ(page.paragraph(1).text(), QString()) << c.typed;
        // A missing key gives an invalid QVariant. Mapping that to nullopt keeps "no language"
        // apart from a language that is an empty string.
        const QVariant language = page.paragraphKey(1, PageKey::codeLanguage);
        EXPECT_EQ(language.isValid() ? std::optional<QString>(language.toString()) : std::nullopt,
                  c.language);
        // Typing goes into the code block, Return stays in it.
        type(page, QStringLiteral("x"));
        press(page, Qt::Key_Return);
        type(page, QStringLiteral("y"));
        // The lines of a code block are one text block with line separators between them, so
        // Return must not add a block here.
        EXPECT_EQ(page.paragraph(1).text(), QStringLiteral("x") + QChar(QChar::LineSeparator) + u'y');
        EXPECT_TRUE(page.json().contains(QStringLiteral("codeBlock")));
    }
    // A fence with anything else after it stays text.
    EditorFixture page(pageOf({para("``` js")}));
    // The caret is at the end of the six characters "``` js". The space after the fence is what
    // keeps it text, and Return then splits the paragraph as usual.
    page.caret(6);
    press(page, Qt::Key_Return);
    EXPECT_EQ(page.kind(0), Block::p);
    EXPECT_EQ(page.doc()->blockCount(), 2);
}

TEST(PageTextView, ReturnThreeTimesLeavesACodeBlock) {
    EditorFixture page(
        pageOf({QStringLiteral(R"({"type":"codeBlock","content":[{"type":"text","text":"x"}]})")}));
    page.caret(1);
    press(page, Qt::Key_Return);
    press(page, Qt::Key_Return);
    // The third Return leaves the block and also takes away the blank lines made by the first two:
    // the code reads "x" again, with no separators behind it.
    press(page, Qt::Key_Return);
    ASSERT_EQ(page.doc()->blockCount(), 2);
    EXPECT_EQ(page.paragraph(0).text(), QStringLiteral("x"));
    EXPECT_EQ(page.kind(1), Block::p);
}

TEST(PageTextView, ReturnSplitsContinuesAndEndsBlocks) {
    {
        EditorFixture page(pageOf({QStringLiteral(
            R"({"type":"heading","attrs":{"level":2},"content":[{"type":"text","text":"head"}]})")}));
        // Splits "head" into "he" and "ad". Both halves stay headings, while Return at the end of
        // a heading, tried next, opens a plain paragraph.
        page.caret(2);
        press(page, Qt::Key_Return);
        EXPECT_EQ(page.kind(0), Block::h2);
        EXPECT_EQ(page.kind(1), Block::h2);
        // characterCount() includes the final paragraph separator, so one less is the last
        // position a caret can take.
        page.caret(page.doc()->characterCount() - 1);
        press(page, Qt::Key_Return);
        EXPECT_EQ(page.kind(2), Block::p);
    }
    {
        EditorFixture page(pageOf(
            {QStringLiteral(
                 R"({"type":"taskList","content":[{"type":"taskItem","attrs":{"checked":true},"content":[)") +
             para("done") + QStringLiteral("]}]}")}));
        // Position 4 is the end of "done". The item Return opens must be unchecked, although the
        // one it continues is checked.
        page.caret(4);
        press(page, Qt::Key_Return);
        EXPECT_EQ(page.kind(0), Block::done);
        EXPECT_EQ(page.kind(1), Block::todo);
        // Return on the empty item ends the list.
        press(page, Qt::Key_Return);
        EXPECT_EQ(page.kind(1), Block::p);
        EXPECT_EQ(page.doc()->blockCount(), 2);
    }
    {
        EditorFixture page(pageOf(
            {QStringLiteral(R"({"type":"bulletList","content":[)") +
             li("a", QStringLiteral(R"({"type":"bulletList","content":[)") + li("n") + QStringLiteral("]}")) +
             QStringLiteral("]}")}));
        ASSERT_EQ(page.view->depth(page.paragraph(1).position()), 1);
        // The caret stands after "n", so Backspace deletes the letter and leaves the item's kind
        // and depth alone. Return then meets an empty nested item and moves it out one level,
        // still a bullet; only an empty item at depth 0 ends its list.
        page.caret(page.paragraph(1).position() + 1);
        press(page, Qt::Key_Backspace);
        press(page, Qt::Key_Return);
        EXPECT_EQ(page.view->depth(page.paragraph(1).position()), 0);
        EXPECT_EQ(page.kind(1), Block::ul);
    }
}

TEST(PageTextView, OrderedListsNumberPerDepth) {
    const QString sub = QStringLiteral(R"({"type":"orderedList","content":[)");
    // Three items at each depth 0 to 3, each list nested in the first item
    // of the one above.
    const QString d3 = sub + li("d3a") + u',' + li("d3b") + u',' + li("d3c") + QStringLiteral("]}");
    // The deeper list sits in the first item only, so the second and third items have to pick up
    // their own count after everything nested has been numbered.
    const QString d2 = sub + li("d2a", d3) + u',' + li("d2b") + u',' + li("d2c") + QStringLiteral("]}");
    const QString d1 = sub + li("d1a", d2) + u',' + li("d1b") + u',' + li("d1c") + QStringLiteral("]}");
    EditorFixture page(pageOf({ol(li("d0a", d1) + u',' + li("d0b") + u',' + li("d0c"))}));
    QStringList markers;
    // The number is dereferenced unchecked, which holds because each block on this page is an
    // ordered list item.
    for (QTextBlock b = page.doc()->begin(); b.isValid(); b = b.next())
        markers << PageStyle::listMarker(*page.view->lists().number(b.position()),
                                         page.view->depth(b.position()));
    // In text order: d0a d1a d2a d3a d3b d3c d2b d2c d1b d1c d0b d0c.
    EXPECT_EQ(markers, (QStringList{"1", "a", "i", "1", "2", "3", "ii", "iii", "b", "c", "2", "3"}));
}

TEST(PageTextView, NumberingRestartsAndRelaysOnlyChangedItems) {
    const QString bulletInside =
        QStringLiteral(R"({"type":"bulletList","content":[)") + li("b") + QStringLiteral("]}");
    EditorFixture page(pageOf({ol(li("one", bulletInside) + u',' + li("two")), para("break"), ol(li("again")),
                               QStringLiteral(R"({"type":"orderedList","attrs":{"start":5},"content":[)") +
                                   li("five") + u',' + li("six") + QStringLiteral("]}")}));
    // Collects the numbers in text order, leaving out the positions. The page has seven blocks but
    // gives five numbers, as the bullet and the plain paragraph have none.
    auto numbers = [&] {
        QList<qint64> out;
        for (const auto& [at, n] : page.view->lists().order())
            out << n;
        return out;
    };
    // Brings the numbering up to date with the text before it is read; the same call follows the
    // edits below.
    page.view->lists().renumber(true);
    // A nested bullet does not interrupt; a plain paragraph restarts; a
    // list start counts on the first item. The two last lists are adjacent
    // in the text, so the second continues the first.
    EXPECT_EQ(numbers(), (QList<qint64>{1, 2, 1, 2, 3}));

    // Typing into the last item changes no number: the window is asked to
    // draw only around the typing again, none of the items above.
    page.caret(page.doc()->characterCount() - 1);
    // A hidden widget gets no paint events. The window must be exposed and its first paints worked
    // off before recording starts, or they would count as drawn by the typing.
    page.view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page.view.get()));
    QCoreApplication::processEvents();
    const QTextBlock firstItem = page.doc()->findBlock(page.view->lists().order().front().first);
    // The layout gives document coordinates while the painted region is in viewport coordinates,
    // so the scroll offsets are taken off.
    const QRectF firstItemRect = page.doc()->documentLayout()->blockBoundingRect(firstItem).translated(
        -page.view->horizontalScrollBar()->value(), -page.view->verticalScrollBar()->value());
    {
        PaintRegions painted(page.view->viewport());
        type(page, QStringLiteral("x"));
        // Renumbering comes before the events are processed, so a repaint it asks for is still
        // caught by the recorder.
        page.view->lists().renumber(true);
        QCoreApplication::processEvents();
        // Without this check the next one could pass merely because nothing was painted at all.
        EXPECT_FALSE(painted.region.isEmpty()) << "the typing itself shows";
        EXPECT_FALSE(painted.region.intersects(firstItemRect.toAlignedRect()))
            << "the first item was drawn again for a number that stayed";
    }
    EXPECT_EQ(numbers(), (QList<qint64>{1, 2, 1, 2, 3}));
    // A new item before the first: those after it in its list count on.
    page.caret(0);
    // Return at the start of "one" pushes it down: the new empty item is 1, "one" 2 and "two" 3.
    // The list after "break" keeps 1, 2, 3.
    press(page, Qt::Key_Return);
    page.view->lists().renumber(true);
    EXPECT_EQ(numbers(), (QList<qint64>{1, 2, 3, 1, 2, 3}));
}

TEST(PageTextView, TypingCoalescesIntoOneUndoStepUntilAPause) {
    EditorFixture page;
    type(page, QStringLiteral("abc"));
    // The clock is moved by hand, in seconds, so the test needs no real waiting. A gap of 0.4
    // still joins "de" to "abc"; the 1.2 below does not join "fg".
    page.clock += 0.4;
    type(page, QStringLiteral("de"));
    page.clock += 1.2; // a pause of more than a second starts a new step
    type(page, QStringLiteral("fg"));
    EXPECT_EQ(page.paragraph(0).text(), QStringLiteral("abcdefg"));
    page.view->undoSteps().undo();
    EXPECT_EQ(page.paragraph(0).text(), QStringLiteral("abcde"));
    page.view->undoSteps().undo();
    // The second undo removes all five letters together, which shows that "abc" and "de" were one
    // step.
    EXPECT_EQ(page.paragraph(0).text(), QString());
    page.view->undoSteps().redo();
    EXPECT_EQ(page.paragraph(0).text(), QStringLiteral("abcde"));
}

TEST(PageTextView, SelectAllTakesTheParagraphThenThePage) {
    EditorFixture page(pageOf({para("first"), para("second")}));
    // "first" and its separator take positions 0 to 5, so 8 lies inside "second".
    page.caret(8);
    press(page, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(page.view->textCursor().selectedText(), QStringLiteral("second"));
    // The same key widens the selection because the paragraph is already selected whole.
    press(page, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(page.view->textCursor().selectionStart(), 0);
    EXPECT_EQ(page.view->textCursor().selectionEnd(), page.doc()->characterCount() - 1);
    // A page of one paragraph is selected whole at once.
    EditorFixture one(pageOf({para("only")}));
    one.caret(2);
    QTest::keyClick(one.view.get(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(one.view->textCursor().selectedText(), QStringLiteral("only"));
}

TEST(PageTextView, TypingOverTheWholePageLeavesOnePlainParagraph) {
    EditorFixture page(
        pageOf({QStringLiteral(
                    R"({"type":"heading","attrs":{"level":1},"content":[{"type":"text","text":"Title"}]})"),
                para("body")}));
    // Selects across both blocks, from the end of the text to its start.
    page.caret(page.doc()->characterCount() - 1, 0);
    type(page, QStringLiteral("n"));
    ASSERT_EQ(page.doc()->blockCount(), 1);
    // The heading was the first block of the selection, and its kind must not pass to the
    // paragraph that replaces it.
    EXPECT_EQ(page.kind(0), Block::p);
    EXPECT_EQ(page.paragraph(0).text(), QStringLiteral("n"));
}

TEST(PageTextView, ComposingNeverSavesHalfACharacterNorEntersABlock) {
    const QString table =
        QStringLiteral(
            R"({"type":"table","content":[{"type":"tableRow","content":[{"type":"tableCell","content":[)") +
        para("a") + QStringLiteral("]}]}]}");
    EditorFixture page(pageOf({para("x"), table}));
    const QString before = page.json();
    // The table is a single block of the document, so this one position stands for the whole of
    // it.
    const int tableAt = page.paragraph(1).position();
    page.caret(tableAt);
    ASSERT_TRUE(page.view->blockAttachment(tableAt));
    QSignalSpy edits(page.view.get(), &PageTextView::textEdited);
    {
        // An event with preedit text and no commit string: the input method is still composing and
        // nothing is final.
        QInputMethodEvent pre(QStringLiteral("ka"), {});
        QApplication::sendEvent(page.view.get(), &pre);
    }
    // The composition opened a plain paragraph below the table; its pending
    // text is not in the page.
    ASSERT_EQ(page.doc()->blockCount(), 3);
    EXPECT_EQ(page.kind(2), Block::p);
    EXPECT_EQ(page.paragraph(2).text(), QString());
    EXPECT_TRUE(page.view->composing());
    EXPECT_FALSE(page.json().contains(QStringLiteral("ka")));
    {
        // A commit string with empty preedit text ends the composition and puts the finished
        // character into the page.
        QInputMethodEvent commit;
        commit.setCommitString(QStringLiteral("か"));
        QApplication::sendEvent(page.view.get(), &commit);
    }
    EXPECT_FALSE(page.view->composing());
    EXPECT_EQ(page.paragraph(2).text(), QStringLiteral("か"));
    EXPECT_TRUE(page.json().contains(QStringLiteral("か")));
    EXPECT_NE(page.json(), before);
    EXPECT_GE(edits.count(), 1);
}

TEST(PageTextView, TypingOnABlockOpensAParagraphBelowAndUndoReturnsToIt) {
    const QString image =
        QStringLiteral(R"({"type":"image","attrs":{"src":"x.png","alt":"pic","indent":1}})");
    EditorFixture page(pageOf({para("x"), image}));
    const int at = page.paragraph(1).position();
    page.caret(at);
    type(page, QStringLiteral("z"));
    ASSERT_EQ(page.doc()->blockCount(), 3);
    EXPECT_EQ(page.paragraph(2).text(), QStringLiteral("z"));
    EXPECT_EQ(page.kind(2), Block::p);
    // The image is indented by one, and the new paragraph takes over that depth so that it lines
    // up with the block it was typed on.
    EXPECT_EQ(page.view->depth(page.paragraph(2).position()), page.view->depth(at));
    // Opening the paragraph and typing the letter are separate steps, so it takes two undos to get
    // back to two blocks.
    page.view->undoSteps().undo();
    page.view->undoSteps().undo();
    // The caret may return only after the undo has finished, so the test allows it half a second.
    // The result of the wait is not used; the last check reports a caret that never came back.
    waitUntil([&] { return page.view->textCursor().position() == at; }, std::chrono::milliseconds(500));
    EXPECT_EQ(page.doc()->blockCount(), 2);
    EXPECT_EQ(page.view->textCursor().position(), at);
}

TEST(PageTextView, MarkKeysAndBlockShortcuts) {
    EditorFixture page(pageOf(
        {para("word"), QStringLiteral(R"({"type":"codeBlock","content":[{"type":"text","text":"code"}]})")}));
    // A selection spanning text and code: only the text takes the mark.
    page.caret(page.doc()->characterCount() - 1, 0);
    press(page, Qt::Key_B, Qt::ControlModifier);
    QString json = page.json();
    EXPECT_TRUE(json.contains(QStringLiteral(R"("marks":[{"type":"bold"}],"text":"word")")) ||
                json.contains(QStringLiteral(R"({"marks":[{"type":"bold"}])")))
        << json.toStdString();
    // Exactly one bold mark in the whole page means the code block was left out.
    EXPECT_EQ(json.count(QStringLiteral("bold")), 1);
    // The code in the selection has no mark, yet the second press must remove bold rather than add
    // it: whether the selection counts as bold is decided by its text alone.
    press(page, Qt::Key_B, Qt::ControlModifier);
    EXPECT_FALSE(page.json().contains(QStringLiteral("bold")));

    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        Block kind;
    };
    // Shifted digits arrive as the character they type: on a US keyboard Shift+7 is the ampersand
    // and Shift+9 the left parenthesis. The cases run on the same paragraph, each replacing the
    // kind before, and end on plain.
    const Case cases[] = {{Qt::Key_1, Qt::ControlModifier | Qt::AltModifier, Block::h1},
                          {Qt::Key_5, Qt::ControlModifier | Qt::AltModifier, Block::ul},
                          {Qt::Key_Ampersand, Qt::ControlModifier | Qt::ShiftModifier, Block::ol},
                          {Qt::Key_ParenLeft, Qt::ControlModifier | Qt::ShiftModifier, Block::todo},
                          {Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier, Block::quote},
                          {Qt::Key_0, Qt::ControlModifier | Qt::AltModifier, Block::p}};
    for (const Case& c : cases) {
        page.caret(1);
        press(page, c.key, c.modifiers);
        EXPECT_EQ(page.kind(0), c.kind) << int(c.kind);
    }
    // Notes take only their own kinds.
    page.view->notes = true;
    page.caret(1);
    // The last case left the paragraph plain, so a kind that is still plain shows that the heading
    // key was refused.
    press(page, Qt::Key_1, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(page.kind(0), Block::p);
}

TEST(PageTextView, ChecksToDosAndIndentsWithTab) {
    const QString todo =
        QStringLiteral(
            R"({"type":"taskList","content":[{"type":"taskItem","attrs":{"checked":false},"content":[)") +
        para("a") + QStringLiteral(R"(]},{"type":"taskItem","attrs":{"checked":true},"content":[)") +
        para("b") + QStringLiteral("]}]}");
    EditorFixture page(pageOf({todo}));
    page.caret(page.doc()->characterCount() - 1, 0);
    // The selection holds one open and one checked item. A mixed selection becomes all checked
    // first; only when each item is checked does the key open them again.
    press(page, Qt::Key_U, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(page.kind(0), Block::done);
    EXPECT_EQ(page.kind(1), Block::done);
    press(page, Qt::Key_U, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(page.kind(0), Block::todo);

    // Tab on the first paragraph does nothing; on the second it nests it.
    page.caret(0);
    press(page, Qt::Key_Tab);
    EXPECT_EQ(page.view->depth(0), 0);
    page.caret(page.paragraph(1).position());
    // The second item can nest because the first, at depth 0, becomes its parent. It can go one
    // level below that parent and no further.
    press(page, Qt::Key_Tab);
    EXPECT_EQ(page.view->depth(page.paragraph(1).position()), 1);
    press(page, Qt::Key_Tab); // deeper than its parent allows
    EXPECT_EQ(page.view->depth(page.paragraph(1).position()), 1);
    // Qt reports Shift+Tab as the key Backtab, with the Shift modifier still set.
    press(page, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(page.view->depth(page.paragraph(1).position()), 0);
}

TEST(PageTextView, DepthChangesCarryChildrenAndSkipQuotes) {
    const QString bullets =
        QStringLiteral(R"({"type":"bulletList","content":[)") +
        li("a", QStringLiteral(R"({"type":"bulletList","content":[)") + li("a1") + QStringLiteral("]}")) +
        u',' + li("b") + QStringLiteral("]}");
    EditorFixture page(pageOf(
        {QStringLiteral(R"({"type":"blockquote","content":[)") + para("q") + QStringLiteral("]}"), bullets}));
    const int start = page.paragraph(0).position();
    // The range ends just after "a", so "a1" lies outside it and can only move as the child of
    // "a".
    const int aEnd = page.paragraph(1).position() + 1;
    // Indenting from the quote to "a": the quote stays, "a" and its child move.
    const auto changes = PageDepths::changes(page.doc(), start, aEnd - start, 1);
    // With "q" at 0, "a" at 2, "a1" at 4 and "b" at 7, the changes are position 2 to depth 1 and
    // position 4 to depth 2. Moving "a" without its child would put both at the same depth.
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].start, page.paragraph(1).position());
    EXPECT_EQ(changes[0].depth, 1);
    EXPECT_EQ(changes[1].start, page.paragraph(2).position());
    EXPECT_EQ(changes[1].depth, 2);
    // The group is given as start and length: 2 and 5 here, from "a" up to the start of "b", with
    // the separator after "a1" included.
    EXPECT_EQ(PageDepths::groupRange(page.doc(), page.paragraph(1).position(), 0),
              std::make_pair(page.paragraph(1).position(),
                             page.paragraph(3).position() - page.paragraph(1).position()));
}

TEST(PageTextView, DeleteAtABlockStartTurnsItPlainThenOutdents) {
    const QString bullets =
        QStringLiteral(R"({"type":"bulletList","content":[)") +
        li("a", QStringLiteral(R"({"type":"bulletList","content":[)") + li("b") + QStringLiteral("]}")) +
        QStringLiteral("]}");
    EditorFixture page(pageOf({bullets}));
    const int at = page.paragraph(1).position();
    page.caret(at);
    // At the start of a block the first Backspace removes only the list kind and the second only
    // the depth. Neither joins the paragraph to the one above, so two blocks remain.
    press(page, Qt::Key_Backspace);
    EXPECT_EQ(page.kind(1), Block::p);
    EXPECT_EQ(page.view->depth(at), 1);
    press(page, Qt::Key_Backspace);
    EXPECT_EQ(page.view->depth(at), 0);
    EXPECT_EQ(page.doc()->blockCount(), 2);

    // At the very top the caret leaves for the title, taking an empty first line.
    EditorFixture top(pageOf({para(""), para("x")}));
    bool exited = false;
    top.view->onExitTop = [&] { exited = true; };
    top.caret(0);
    QTest::keyClick(top.view.get(), Qt::Key_Backspace);
    EXPECT_TRUE(exited);
    // The empty first line is gone, and "x" has moved up to be the first block.
    EXPECT_EQ(top.doc()->blockCount(), 1);
    EXPECT_EQ(top.paragraph(0).text(), QStringLiteral("x"));
}

TEST(PageTextView, TheCaretStepsOverDividers) {
    EditorFixture page(
        pageOf({para("above"), QStringLiteral(R"({"type":"horizontalRule"})"), para("below")}));
    const int divider = page.paragraph(1).position();
    // The same target is set twice below, so the side the caret comes from decides where it lands.
    // This places it above the divider first.
    page.caret(0);
    page.caret(divider); // moving down onto it
    // "above" and its separator fill positions 0 to 5, so the divider is at 6. Coming from 0 the
    // caret goes on to 7; from 7 it goes back to 5, the end of "above".
    EXPECT_EQ(page.view->textCursor().position(), divider + 1);
    page.caret(divider); // moving up onto it
    EXPECT_EQ(page.view->textCursor().position(), divider - 1);
}

// With the keystroke probe on, typing adds the page's layout time; off, nothing.
TEST(PageTextView, TheKeystrokeProbeTotalsThePagesLayout) {
    EditorFixture page(pageOf({para(QStringLiteral("Some text"))}));
    page.view->show();
    page.caret(4);
    QHash<QString, double> totals;
    // Sums the seconds by step name, as a step may be reported more than once for a keystroke. The
    // sink refers to a local variable, so it has to be taken out again before the test ends.
    ProbeTotals::setSink([&](const QString& step, double seconds) { totals[step] += seconds; });
    QTest::keyClicks(page.view.get(), QStringLiteral("x"));
    ProbeTotals::setSink({});
    EXPECT_TRUE(totals.contains(QStringLiteral("page.layout")));
    // Emptied so that anything found afterwards can only come from the second keystroke, typed
    // without a sink.
    totals.clear();
    QTest::keyClicks(page.view.get(), QStringLiteral("y"));
    EXPECT_TRUE(totals.isEmpty()) << "nothing is measured with the probe off";
}

// Page lines end after a space only at the breaks the paragraph's greedy
// measuring chose for the width the paragraph has (its own indents taken
// off), plain paragraphs and list items alike, and again after typing.
TEST(PageTextView, LinesEndAtTheBreaksChosenAhead) {
    const QString words = QStringLiteral(
        "economics the market supply of policies demand inflation the market supply of policies demand "
        "inflation economics the market supply of policies demand inflation the market supply of policies");
    // The same words once more as a bullet and as a bullet nested in it, so paragraphs with
    // different indents are checked against the same text.
    const QString bullet = QStringLiteral(R"({"type":"bulletList","content":[{"type":"listItem","content":[)") +
                           para(words) + QStringLiteral(",") +
                           QStringLiteral(R"({"type":"bulletList","content":[{"type":"listItem","content":[)") +
                           para(words) + QStringLiteral("]}]}]}]}");
    EditorFixture page(pageOf({para(words), bullet}), 420);
    page.view->show();
    // Run before and after the typing. A fatal check inside returns from this lambda only, so the
    // test itself goes on.
    const auto check = [&] {
        const QTextFrameFormat root = page.doc()->rootFrame()->frameFormat();
        for (QTextBlock b = page.doc()->begin(); b.isValid(); b = b.next()) {
            // A block without a space has no line that could end after one.
            if (!b.text().contains(u' ')) continue;
            SCOPED_TRACE(b.blockNumber());
            const QTextBlockFormat f = b.blockFormat();
            // The width left for text: the document's width less the root frame's border and
            // padding on both sides, its margins, the block's margins and its indent. With 420
            // across, root margins of 10 on each side and a left margin of 24, 376 would remain. A
            // different width here could give other breaks than the ones on screen.
            const double width = page.doc()->textWidth() - 2 * (root.border() + root.padding()) - root.leftMargin() -
                                 root.rightMargin() - f.leftMargin() - f.rightMargin() -
                                 f.indent() * page.doc()->indentWidth();
            const std::optional<QSet<int>> breaks = PreWrapBreaks::breaks(*page.doc(), b.position(), b.length(), width);
            ASSERT_TRUE(breaks);
            // A paragraph on a single line would skip the loop below and prove nothing.
            ASSERT_GT(b.layout()->lineCount(), 1);
            // Starts at the second line, because the first begins the paragraph and follows no
            // break.
            for (int i = 1; i < b.layout()->lineCount(); ++i) {
                const int start = b.layout()->lineAt(i).textStart();
                // Only lines that follow a space are compared; one broken elsewhere, such as
                // inside a long word, is passed over. The line's start counts from the start of
                // the block, as do the chosen breaks.
                if (b.text().at(start - 1) == u' ') {
                    EXPECT_TRUE(breaks->contains(start)) << "line " << i << " at " << start;
                }
            }
        }
    };
    check();
    // 13 is the end of "economics the", so the typed "x " gives "economics thex" followed by two
    // spaces before "market".
    page.caret(page.paragraph(0).position() + 13);
    // Read after the first check, whose own calls may add to the cache. Changed text has to be
    // measured anew, so the count must grow; if it stayed the same, the old breaks would still be
    // in use.
    const int before = PreWrapBreaks::cached();
    QTest::keyClicks(page.view.get(), QStringLiteral("x "));
    EXPECT_GT(PreWrapBreaks::cached(), before) << "the typed paragraph's breaks are chosen again";
    check();
}

} // namespace
} // namespace corbelia::test
