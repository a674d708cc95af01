// Making the editor of a page: page mode from the store or a page rendered
// ahead, handle mode with its document handle, focus and the undo levels.

#include "pages/PageEditorSupport.h"

#include "pages/editor/PageDocumentHandle.h"
#include "pages/editor/PageEditorView.h"
#include "pages/editor/PageUndoSteps.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

namespace corbelia::test {
namespace {

// Builds editor views from an options struct and a store, drives them with key events or direct
// calls, and reads the outcome back from the text document, the store or the document handle. In
// page mode the text comes from the store or from a prepared page, and edits end up in the store.
// In handle mode a shared handle stands between the host and the view, and nothing is written.
// Focus, height reports and saves may arrive after the call that causes them, so the tests poll
// for those with waitUntil. The last test uses the bare fixture and its hand-moved clock to count
// undo steps.
TEST(PageEditorView, PageModeLoadsTheStoredPageAndSaves) {
    // The editor takes ownership through the unique_ptr below; this plain pointer is kept to look
    // inside the store and is good only while the editor lives.
    auto* store = new MemoryStore;
    store->docs.insert(QStringLiteral("p1"), pageOf({para("stored")}));
    store->stamps.insert(QStringLiteral("p1"), 5);
    // Declared before the editor because the height callback holds a reference to it, and locals
    // are destroyed in reverse order.
    QList<double> heights;
    PageEditorView editor({.pageID = QStringLiteral("p1"), .height = [&](double h) { heights << h; }},
                          std::unique_ptr<PageEditorStore>(store));
    PageTextView* view = editor.textView();
    EXPECT_EQ(view->pageID, QStringLiteral("p1"));
    EXPECT_DOUBLE_EQ(view->collapseAbove, 17.6);
    EXPECT_EQ(view->document()->firstBlock().text(), QStringLiteral("stored"));
    // A page-mode editor is listed among the open pages under its ID; handle mode below checks the
    // opposite.
    EXPECT_EQ(OpenPages::shared().editors(QStringLiteral("p1")).size(), 1u);
    view->show();
    // End moves the caret behind "stored", so the typed mark gives "stored!" in the saved JSON.
    QTest::keyClick(view, Qt::Key_End);
    QTest::keyClicks(view, QStringLiteral("!"));
    ASSERT_TRUE(waitUntil([&] { return !heights.isEmpty(); }));
    ASSERT_TRUE(waitUntil([&] { return !store->written.isEmpty(); }));
    EXPECT_TRUE(store->written.back().contains(QStringLiteral("stored!")));
}

TEST(PageEditorView, APagePreparedAheadIsShownAsPrepared) {
    PagePrepared prepared;
    prepared.json = pageOf({para("ahead")});
    prepared.stamp = 9;
    prepared.text = PageDocument::attributedText(prepared.json, PageStyle::Look{});
    // This store stays empty, so the text "ahead" and the stamp 9 can have come only from the
    // prepared page.
    auto* store = new MemoryStore;
    PageEditorView editor({.pageID = QStringLiteral("p2"), .prepared = prepared}, std::unique_ptr<PageEditorStore>(store));
    EXPECT_EQ(editor.textView()->document()->firstBlock().text(), QStringLiteral("ahead"));
    EXPECT_EQ(editor.coordinator().stamp(), 9);
}

TEST(PageEditorView, HandleModeReportsEditsToTheHandleAndSavesNothing) {
    auto handle = std::make_shared<PageDocumentHandle>(pageOf({para("notes text")}));
    int edits = 0;
    handle->onEdit = [&] { ++edits; };
    handle->notes = true;
    // Lives outside the inner scope, and the editor gets only a wrapper around its address, so it
    // can still be inspected once the editor is gone.
    MemoryStore store;
    {
        PageEditorView editor({.pageID = QStringLiteral("n1"), .document = handle}, std::make_unique<SharedStore>(&store));
        PageTextView* view = editor.textView();
        EXPECT_EQ(handle->textView, view);
        // Although an ID was passed in, the view carries none and the editor is not listed among
        // the open pages.
        EXPECT_FALSE(view->pageID.has_value());
        EXPECT_TRUE(view->notes);
        EXPECT_DOUBLE_EQ(view->collapseAbove, 0);
        EXPECT_TRUE(OpenPages::shared().editors(QStringLiteral("n1")).empty());
        view->show();
        QTest::keyClick(view, Qt::Key_End);
        QTest::keyClicks(view, QStringLiteral("ab"));
        ASSERT_TRUE(waitUntil([&] { return edits >= 2; }));
        EXPECT_TRUE(handle->currentJSON().contains(QStringLiteral("notes textab")));
        // A version from elsewhere is turned down in handle mode: merge answers false, and the
        // undo check further down still finds the typed text.
        EXPECT_FALSE(editor.coordinator().merge(pageOf({para("x")}), true, false));
        // A replacement is one step to undo.
        handle->replaceAll(pageOf({para("one"), para("two")}));
        EXPECT_EQ(view->document()->blockCount(), 2);
        EXPECT_EQ(view->document()->lastBlock().text(), QStringLiteral("two"));
        // A single undo has to take out both new paragraphs and bring back the earlier text with
        // the typed letters.
        view->undoSteps().undo();
        QApplication::processEvents();
        EXPECT_EQ(view->document()->firstBlock().text(), QStringLiteral("notes textab"));
        // The new JSON is assigned first and reload then brings it into the view.
        handle->json = pageOf({para("reloaded")});
        handle->reload();
        EXPECT_EQ(view->document()->firstBlock().text(), QStringLiteral("reloaded"));
        // Plain text: paragraphs and the lines of a code block on lines of their own.
        handle->json = pageOf({para("first"), QStringLiteral(R"({"type":"codeBlock","content":[{"type":"text","text":"a\nb"}]})")});
        handle->reload();
        // Two blocks give three lines, because the line break inside the code block counts like
        // the one between blocks.
        EXPECT_EQ(handle->plainText(), QStringLiteral("first\na\nb"));
        handle->json = pageOf({para("reloaded")});
        handle->reload();
    }
    EXPECT_TRUE(store.written.isEmpty());
    // The closing brace above destroyed the editor. The handle then has no view and no plain text,
    // but still gives back the JSON last assigned to it.
    EXPECT_EQ(handle->textView, nullptr);
    EXPECT_EQ(handle->plainText(), QString());
    EXPECT_EQ(handle->currentJSON(), pageOf({para("reloaded")}));
}

TEST(PageEditorView, FocusWhenReadyWaitsForTheWindowAndFocusIfEmpty) {
    // With nothing stored the page is empty, which is the condition focusIfEmpty needs. The test
    // never calls setFocus, so the focus must come from the editor itself.
    auto* store = new MemoryStore;
    PageEditorView editor({.pageID = QStringLiteral("p3"), .focusIfEmpty = true}, std::unique_ptr<PageEditorStore>(store));
    PageTextView* view = editor.textView();
    view->show();
    view->activateWindow();
    ASSERT_TRUE(waitUntil([&] { return view->hasFocus(); }));
    EXPECT_EQ(view->textCursor().position(), 0);
}

TEST(PageEditorView, ANewFirstLineCarriesTheHostsTextAsOneStep) {
    auto* store = new MemoryStore;
    const QString list = QStringLiteral(R"({"type":"bulletList","content":[{"type":"listItem","content":[)") +
                         para("item") + QStringLiteral("]}]}");
    store->docs.insert(QStringLiteral("p4"), pageOf({list}));
    PageEditorView editor({.pageID = QStringLiteral("p4")}, std::unique_ptr<PageEditorStore>(store));
    PageTextView* view = editor.textView();
    view->show();
    editor.newLine(QStringLiteral("carried"));
    ASSERT_TRUE(waitUntil([&] { return view->document()->firstBlock().text() == QStringLiteral("carried"); }));
    // The carried text becomes a plain paragraph of its own and pushes the list item down to block
    // 1, still a list item.
    EXPECT_EQ(PageStyle::block(view->document()->firstBlock()), Block::p);
    EXPECT_EQ(PageStyle::block(view->document()->findBlockByNumber(1)), Block::ul);
    EXPECT_EQ(view->document()->findBlockByNumber(1).text(), QStringLiteral("item"));
    // The caret stands before the carried text, not after it.
    EXPECT_EQ(view->textCursor().position(), 0);
    view->undoSteps().undo();
    QApplication::processEvents();
    EXPECT_EQ(view->document()->firstBlock().text(), QStringLiteral("item"));
    EXPECT_EQ(PageStyle::block(view->document()->firstBlock()), Block::ul);
    // An empty plain first line takes the text itself.
    EditorFixture empty;
    empty.view->insertLineAtStart(QStringLiteral("into it"));
    EXPECT_EQ(empty.doc()->blockCount(), 1);
    EXPECT_EQ(empty.paragraph(0).text(), QStringLiteral("into it"));
    // An empty plain line inside a quote stays the quote's: the text goes above it.
    EditorFixture quoted;
    // The quote mark is a separate paragraph key: the block's kind still reads as plain, so the
    // kind alone cannot tell this line from the empty one above.
    quoted.view->setParagraphKeys(quoted.paragraph(0), [](QTextBlockFormat& f) {
        f.setProperty(PageTextBridge::property(PageKey::inQuote), true);
    });
    ASSERT_EQ(quoted.kind(0), Block::p);
    quoted.view->insertLineAtStart(QStringLiteral("carried"));
    ASSERT_EQ(quoted.doc()->blockCount(), 2);
    EXPECT_EQ(quoted.paragraph(0).text(), QStringLiteral("carried"));
    EXPECT_FALSE(quoted.paragraphKey(0, PageKey::inQuote).toBool());
    EXPECT_TRUE(quoted.paragraphKey(1, PageKey::inQuote).toBool());
}

TEST(PageEditorView, UndoKeepsAHundredLevels) {
    EditorFixture page;
    page.view->show();
    for (int i = 0; i < 120; ++i) {
        page.clock += 2; // each key after a pause: a step of its own
        QTest::keyClick(page.view.get(), Qt::Key_A);
    }
    ASSERT_EQ(page.paragraph(0).text().size(), 120);
    int undone = 0;
    // The assertion inside the loop ends the test should undo keep reporting more steps than there
    // were keys.
    while (page.view->undoSteps().canUndo()) {
        page.view->undoSteps().undo();
        ++undone;
        ASSERT_LE(undone, 120);
    }
    // Of 120 single-key steps the oldest 20 can no longer be undone, so 120 - 100 = 20 letters
    // remain.
    EXPECT_EQ(undone, 100);
    EXPECT_EQ(page.paragraph(0).text().size(), 20);
}

} // namespace
} // namespace corbelia::test
