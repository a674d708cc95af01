// Versions of a page stored elsewhere (the coworker, another view) taken
// into the open text: three-way merges, patches, reloads and the selection
// and scroll place they keep.

#include "pages/PageEditorSupport.h"

#include "pages/document/MentionAttachment.h"
#include "pages/document/PageTextBridge.h"

#include "interface/Toasts.h"
#include "pages/document/OpenPages.h"
#include "pages/editor/PageEditorCoordinator.h"
#include "pages/document/PageJSON.h"
#include "pages/editor/PageLayoutKeeper.h"
#include "pages/editor/PageSaveTrail.h"
#include "pages/editor/PageUndoSteps.h"

#include <QApplication>
#include <QJsonArray>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace corbelia::test {
namespace {

using Coordinator = PageEditorView::Coordinator;

QStringList numbered(int count, int changed = -1, const QString& as = {}) {
    QStringList out;
    for (int i = 0; i < count; ++i) out << para(i == changed ? as : QStringLiteral("line %1").arg(i));
    return out;
}

struct Merging : ::testing::Test {
    MemoryStore* store = new MemoryStore;
    std::unique_ptr<Coordinator> coordinator;
    EditorFixture page;

    void open(const std::optional<QString>& stored) {
        if (stored) {
            store->docs.insert(QStringLiteral("page"), *stored);
            store->stamps.insert(QStringLiteral("page"), 50);
        }
        coordinator = std::make_unique<Coordinator>(QStringLiteral("page"), std::unique_ptr<Coordinator::Store>(store));
        coordinator->attach(page.view.get());
        Toasts::shared().dismiss();
    }
    // Another process writes the page.
    void storeElsewhere(const QString& json) {
        store->docs.insert(QStringLiteral("page"), json);
        store->stamps.insert(QStringLiteral("page"), ++store->clock);
    }
    void type(int at, const QString& text) {
        page.caret(at);
        QTest::keyClicks(page.view.get(), text);
        QApplication::processEvents();
    }
    QStringList lines() const {
        QStringList out;
        for (QTextBlock b = page.doc()->begin(); b.isValid(); b = b.next()) out << b.text();
        return out;
    }
    QString toast() const {
        const auto* t = Toasts::shared().latest();
        return t ? t->title : QString();
    }
};

// The editor's own save timer runs out, as when the person stops typing,
// and the save it starts has run.
void letTheSaveRun(Coordinator& editor) {
    ASSERT_TRUE(editor.pendingSave().isActive());
    QSignalSpy fired(&editor.pendingSave(), &QTimer::timeout);
    ASSERT_TRUE(fired.wait(5000));
}

TEST_F(Merging, DisjointChangesAreBothKeptAndOneUndoTakesTheStoredOneOut) {
    open(pageOf(numbered(12)));
    type(page.paragraph(2).position() + 6, QStringLiteral(" mine"));
    ASSERT_TRUE(coordinator->savePending());
    storeElsewhere(pageOf(numbered(12, 10, QStringLiteral("theirs"))));
    OpenPages::shared().syncViews(QStringLiteral("page"));
    QStringList expected;
    for (int i = 0; i < 12; ++i) expected << QStringLiteral("line %1").arg(i);
    expected[2] = QStringLiteral("line 2 mine");
    expected[10] = QStringLiteral("theirs");
    EXPECT_EQ(lines(), expected);
    EXPECT_EQ(toast(), QString());
    // The merged text was written at once over the stored version.
    EXPECT_TRUE(store->docs.value(QStringLiteral("page")).contains(QStringLiteral("line 2 mine")));
    page.view->undoSteps().undo();
    QApplication::processEvents();
    expected[10] = QStringLiteral("line 10");
    EXPECT_EQ(lines(), expected);
}

TEST_F(Merging, TheSameParagraphChangedOnBothSidesTakesTheStoredOneWithAToast) {
    open(pageOf(numbered(5)));
    type(page.paragraph(2).position() + 6, QStringLiteral(" mine"));
    storeElsewhere(pageOf(numbered(5, 2, QStringLiteral("theirs"))));
    OpenPages::shared().syncViews(QStringLiteral("page"));
    EXPECT_EQ(lines().at(2), QStringLiteral("theirs"));
    EXPECT_EQ(toast(), QStringLiteral("The coworker changed the lines you were writing — Ctrl+Z brings yours back"));
    page.view->undoSteps().undo();
    QApplication::processEvents();
    EXPECT_EQ(lines().at(2), QStringLiteral("line 2 mine"));
}

// After a clash the next keys go on in the line the person was typing in,
// as it now reads, never at the start of the line after it; after the undo
// that brings the person's words back, they go on after those words.
TEST_F(Merging, KeysAfterAClashLandInTheLineThatWasBeingTyped) {
    struct Case {
        QString theirs;
        bool undone; // Ctrl+Z first
        QString after;
    };
    const QList<Case> cases{
        {QStringLiteral("theirs"), false, QStringLiteral("theirsxxx")},
        {QStringLiteral("their much longer line 2"), false, QStringLiteral("their much xxxlonger line 2")},
        {QStringLiteral("theirs"), true, QStringLiteral("line 2 minexxx")},
        {QStringLiteral("their much longer line 2"), true, QStringLiteral("line 2 minexxx")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.theirs.toStdString() + (c.undone ? " undone" : ""));
        if (coordinator) {
            coordinator.reset();
            store = new MemoryStore;
        }
        open(pageOf(numbered(5)));
        type(page.paragraph(2).position() + 6, QStringLiteral(" mine"));
        storeElsewhere(pageOf(numbered(5, 2, c.theirs)));
        OpenPages::shared().syncViews(QStringLiteral("page"));
        ASSERT_EQ(lines().at(2), c.theirs);
        if (c.undone) {
            QTest::keyClick(page.view.get(), Qt::Key_Z, Qt::ControlModifier);
            QApplication::processEvents();
            ASSERT_EQ(lines().at(2), QStringLiteral("line 2 mine"));
        }
        QTest::keyClicks(page.view.get(), QStringLiteral("xxx"));
        QApplication::processEvents();
        EXPECT_EQ(lines().at(2), c.after);
        EXPECT_EQ(lines().at(3), QStringLiteral("line 3"));
    }
}

TEST_F(Merging, AConflictWithTheOtherViewOfThePageIsToldAsSuch) {
    open(pageOf(numbered(5)));
    EditorFixture other;
    Coordinator second(QStringLiteral("page"), std::make_unique<SharedStore>(store));
    second.attach(other.view.get());
    // The other view writes paragraph 2; this one, which has not seen that
    // yet, has its own edit of it.
    other.caret(other.paragraph(2).position() + 6);
    QTest::keyClicks(other.view.get(), QStringLiteral(" other"));
    letTheSaveRun(second);
    ASSERT_TRUE(store->docs.value(QStringLiteral("page")).contains(QStringLiteral("line 2 other")));
    type(page.paragraph(2).position() + 6, QStringLiteral(" mine"));
    Toasts::shared().dismiss();
    letTheSaveRun(*coordinator);
    EXPECT_EQ(lines().at(2), QStringLiteral("line 2 other"));
    EXPECT_EQ(toast(), QStringLiteral("This page’s other view changed the lines you were writing — Ctrl+Z brings yours back"));
    page.view->undoSteps().undo();
    QApplication::processEvents();
    EXPECT_EQ(lines().at(2), QStringLiteral("line 2 mine"));
}

// A version stored elsewhere that no notice told of (the tool server's
// notice was lost) is found by the next save, which merges it before it
// writes: nothing of either side is written over.
TEST_F(Merging, TheSaveMergesAVersionNoNoticeToldOf) {
    struct Case {
        const char* name;
        int theirsAt;      // the paragraph the stored version changed
        QString shown;     // paragraph 2 after the save
        QString told;      // the toast
        QString undone;    // paragraph 2 after one undo
    };
    const QString mine = QStringLiteral("line 2 mine");
    const QString told =
        QStringLiteral("This page’s other view changed the lines you were writing — Ctrl+Z brings yours back");
    const Case cases[] = {
        {"another paragraph", 10, mine, QString(), mine},
        {"the same paragraph", 2, QStringLiteral("theirs"), told, mine},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (coordinator) {
            coordinator.reset();
            store = new MemoryStore;
            page.view->setPageText(PageDocument::attributedText(PageDocument::emptyDocumentJSON(), PageStyle::Look{}));
        }
        open(pageOf(numbered(12)));
        type(page.paragraph(2).position() + 6, QStringLiteral(" mine"));
        storeElsewhere(pageOf(numbered(12, c.theirsAt, QStringLiteral("theirs"))));
        letTheSaveRun(*coordinator);
        EXPECT_EQ(lines().at(2), c.shown);
        EXPECT_EQ(lines().at(c.theirsAt), QStringLiteral("theirs"));
        EXPECT_EQ(toast(), c.told);
        // What is stored holds the stored version's change and, where it
        // touched no line of the person's, the person's too.
        const QString stored = store->docs.value(QStringLiteral("page"));
        EXPECT_TRUE(stored.contains(QStringLiteral("theirs"))) << stored.toStdString();
        EXPECT_EQ(stored.contains(mine), c.shown == mine) << stored.toStdString();
        EXPECT_FALSE(coordinator->savePending());
        page.view->undoSteps().undo();
        QApplication::processEvents();
        EXPECT_EQ(lines().at(2), c.undone);
    }
}

// Another writer stores the page after the save looked at it and before
// its write lands: the write is refused, and the save starts again, merges
// that writer's version and writes both.
TEST_F(Merging, AVersionStoredWhileTheWriteWaitsIsMergedBeforeAnythingIsWritten) {
    open(pageOf(numbered(12)));
    type(page.paragraph(2).position() + 6, QStringLiteral(" mine"));
    store->beforeWrite = [this] { storeElsewhere(pageOf(numbered(12, 10, QStringLiteral("theirs")))); };
    letTheSaveRun(*coordinator);
    ASSERT_TRUE(waitUntil([&] { return !coordinator->savePending(); }));
    const QString stored = store->docs.value(QStringLiteral("page"));
    EXPECT_TRUE(stored.contains(QStringLiteral("line 2 mine"))) << stored.toStdString();
    EXPECT_TRUE(stored.contains(QStringLiteral("theirs"))) << stored.toStdString();
    EXPECT_EQ(lines().at(2), QStringLiteral("line 2 mine"));
    EXPECT_EQ(lines().at(10), QStringLiteral("theirs"));
    EXPECT_EQ(toast(), QString());
}

// The outcome of a write that comes back once its editor has closed: a
// refusal or a failure of the latest version is merged with what the other
// writer stored, in one step. Lines either side changed alone are both
// kept; where both changed the same line the person's stand and the other
// writer's version is kept in the page's history. An earlier version's
// refusal leaves it to the latest, which holds its words. A version sent
// whose answer never came, which the other writer wrote over, is a base
// the merge is made from too.
TEST(ClosedEditorSaves, ARefusedOrFailedWriteIsMergedWithWhatTheOtherWriterStored) {
    using Written = PageEditorStore::Written;
    const QString base = pageOf(numbered(12));
    const QString mine = pageOf(numbered(12, 2, QStringLiteral("line 2 mine")));
    QStringList further = numbered(12, 2, QStringLiteral("line 2 mine"));
    further[4] = para(QStringLiteral("line 4 mine"));
    const struct {
        const char* what;
        int theirs; // the line the other writer changed
        Written result;
        bool latest;         // the write was the last one sent
        bool overUnanswered; // the other writer wrote over `mine`, sent with no answer, and `further` followed it
        QStringList stored;
        bool theirsKept; // in the page's history
    } cases[] = {
        {"other lines", 10, Written::changed, true, false, {QStringLiteral("line 2 mine"), QStringLiteral("theirs")},
         false},
        {"the same line", 2, Written::changed, true, false, {QStringLiteral("line 2 mine")}, true},
        {"an earlier write", 10, Written::changed, false, false, {QStringLiteral("theirs")}, false},
        {"a failed write", 10, Written::failed, true, false, {QStringLiteral("line 2 mine"), QStringLiteral("theirs")},
         false},
        {"over a write with no answer", 10, Written::changed, true, true,
         {QStringLiteral("line 2 mine"), QStringLiteral("line 4 mine"), QStringLiteral("theirs")}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryStore store;
        QStringList theirsLines = c.overUnanswered ? numbered(12, 2, QStringLiteral("line 2 mine")) : numbered(12);
        theirsLines[c.theirs] = para(QStringLiteral("theirs"));
        const QString theirs = pageOf(theirsLines);
        store.docs.insert(QStringLiteral("page"), theirs);
        PageSaveTrail trail;
        trail.confirmed = base;
        const QString written = c.overUnanswered ? pageOf(further) : mine;
        if (c.overUnanswered) trail.sending = {mine, written};
        trail.latest = c.latest ? written : pageOf(numbered(13));
        trail.closedOutcome(store, QStringLiteral("page"), c.result, written);
        const QString stored = store.docs.value(QStringLiteral("page"));
        for (const QString& line : c.stored) EXPECT_TRUE(stored.contains(line)) << stored.toStdString();
        EXPECT_EQ(stored.contains(QStringLiteral("theirs")), c.stored.contains(QStringLiteral("theirs")));
        EXPECT_EQ(store.kept, c.theirsKept ? QStringList{theirs} : QStringList());
    }
}

TEST_F(Merging, APageWithNoBaseMergesWithTheEmptyPage) {
    // Never saved: the user writes, and the coworker writes the page too.
    open(std::nullopt);
    ASSERT_FALSE(store->docs.contains(QStringLiteral("page")));
    type(0, QStringLiteral("my words"));
    storeElsewhere(pageOf({QStringLiteral(R"({"type":"paragraph"})"), para("their words")}));
    OpenPages::shared().syncViews(QStringLiteral("page"));
    EXPECT_EQ(lines().mid(0, 2), (QStringList{QStringLiteral("my words"), QStringLiteral("their words")}));
    EXPECT_EQ(toast(), QString());

    // Both wrote the first line: the stored one wins, told, and undo brings the user's back.
    coordinator.reset();
    store = new MemoryStore;
    page.view->setPageText(PageDocument::attributedText(PageDocument::emptyDocumentJSON(), PageStyle::Look{}));
    open(std::nullopt);
    type(0, QStringLiteral("my words"));
    storeElsewhere(pageOf({para("their words")}));
    OpenPages::shared().syncViews(QStringLiteral("page"));
    EXPECT_EQ(lines().at(0), QStringLiteral("their words"));
    EXPECT_FALSE(toast().isEmpty());
    page.view->undoSteps().undo();
    QApplication::processEvents();
    EXPECT_EQ(lines().at(0), QStringLiteral("my words"));
}

TEST_F(Merging, PatchesKeepTheSelectionAndEndInAPlainParagraph) {
    open(pageOf(numbered(4)));
    // Appending a paragraph leaves the caret where it was.
    page.caret(page.paragraph(1).position() + 3);
    coordinator->merge(pageOf(numbered(5)), false, false);
    EXPECT_EQ(page.view->textCursor().position(), page.paragraph(1).position() + 3);
    EXPECT_EQ(lines().size(), 5);
    // Text inserted before the caret moves it by the inserted length.
    QStringList before = numbered(5);
    before.insert(0, para("new first"));
    coordinator->merge(pageOf(before), false, false);
    EXPECT_EQ(page.view->textCursor().position(), page.paragraph(2).position() + 3);
    // Removing the last blocks leaves a list at the end, and a plain paragraph after it.
    const QString list = QStringLiteral(R"({"type":"bulletList","content":[{"type":"listItem","content":[)") +
                         para("item") + QStringLiteral("]}]}");
    coordinator->merge(pageOf({para("line 0"), list, para("a"), para("b")}), false, false);
    coordinator->merge(pageOf({para("line 0"), list}), false, false);
    EXPECT_EQ(lines(), (QStringList{QStringLiteral("line 0"), QStringLiteral("item"), QString()}));
    EXPECT_EQ(page.kind(1), Block::ul);
    EXPECT_EQ(page.kind(2), Block::p);
    EXPECT_EQ(PageDocument::json(page.view->pageText(), ItemLookup::none()),
              PageDocument::json(PageDocument::attributedText(*PageJSON::parseObject(pageOf({para("line 0"), list})),
                                                              PageStyle::Look{}, true, false),
                                 ItemLookup::none()));
}

TEST_F(Merging, AReloadKeepsTheSelectionAndLeavesNothingToUndo) {
    open(pageOf(numbered(6)));
    page.caret(page.paragraph(4).position() + 2, page.paragraph(1).position() + 1);
    const QString json = pageOf(numbered(6, 3, QStringLiteral("changed three")));
    coordinator->reload(json, 77);
    EXPECT_EQ(lines().at(3), QStringLiteral("changed three"));
    EXPECT_EQ(page.view->textCursor().anchor(), page.paragraph(1).position() + 1);
    EXPECT_EQ(page.view->textCursor().position(), page.paragraph(4).position() + 2);
    EXPECT_FALSE(page.doc()->isUndoAvailable());
    EXPECT_EQ(coordinator->stamp(), 77);
    EXPECT_FALSE(coordinator->savePending());
}

TEST_F(Merging, AWholeReloadKeepsItsChipsDrawn) {
    const QString chip =
        QStringLiteral(R"({"type":"paragraph","content":[{"type":"mention","attrs":{"id":"n1","label":"Item"}}]})");
    open(pageOf({chip}));
    // Another font: the text is made again from the stored version, not patched.
    coordinator->reload(QStringLiteral(R"({"type":"doc","attrs":{"font":"serif"},"content":[)") + chip +
                            QStringLiteral("]}"),
                        78);
    EXPECT_EQ(page.view->look().family, PageSettings::Font::serif);
    QTextCursor c(page.doc());
    c.setPosition(1);
    const auto drawn = std::dynamic_pointer_cast<MentionAttachment>(PageTextBridge::attachment(c.charFormat()));
    ASSERT_TRUE(drawn);
    EXPECT_GT(drawn->bounds().width(), 0);
}

TEST_F(Merging, PageSettingsFollowTheSideThatChangedThem) {
    open(pageOf(numbered(2)));
    const auto withFont = [](const char* font) {
        return QStringLiteral(R"({"type":"doc","attrs":{"font":"%1"},"content":[)").arg(QLatin1String(font)) +
               para("line 0") + u',' + para("line 1") + QStringLiteral("]}");
    };
    coordinator->merge(withFont("serif"), false, false);
    EXPECT_EQ(page.view->look().family, PageSettings::Font::serif);
    // Only this editor changed the font: a stored version without the change leaves it.
    type(0, QStringLiteral("x"));
    coordinator->adoptStoredVersion(withFont("default"), 60, true);
    EXPECT_EQ(page.view->look().family, PageSettings::Font::serif);
    // A stored version that changed the font itself is applied.
    coordinator->merge(withFont("mono"), false, false);
    EXPECT_EQ(page.view->look().family, PageSettings::Font::mono);
}

TEST_F(Merging, TheScrollPlaceHoldsAcrossAMerge) {
    open(pageOf(numbered(200)));
    page.view->resize(640, 300);
    page.view->show();
    QApplication::processEvents();
    QTextCursor c(page.doc());
    c.setPosition(page.paragraph(120).position());
    page.view->verticalScrollBar()->setValue(int(page.view->cursorRect(c).top()) + page.view->verticalScrollBar()->value() - 40);
    QApplication::processEvents();
    const std::optional<PageLayoutKeeper::ScrollAnchor> before = page.view->keeper().scrollAnchor();
    ASSERT_TRUE(before);
    const QString text = page.doc()->findBlock(before->index).text();
    QStringList more = numbered(200);
    for (int i = 0; i < 10; ++i) more.insert(0, para("added above"));
    coordinator->merge(pageOf(more), false, false);
    QApplication::processEvents();
    const std::optional<PageLayoutKeeper::ScrollAnchor> after = page.view->keeper().scrollAnchor();
    ASSERT_TRUE(after);
    EXPECT_EQ(page.doc()->findBlock(after->index).text(), text);
    EXPECT_NEAR(after->offset, before->offset, 1.0);
}

// The blocks of a page document, as the coworker hands them over.
QJsonArray blocks(const QStringList& paragraphs) {
    return PageJSON::parseObject(pageOf(paragraphs))->value(QStringLiteral("content")).toArray();
}

TEST_F(Merging, ReplacingShownBlocksChangesOnlyThemAndCarriesTheCaret) {
    // Each case: the page, the caret (paragraph, offset), the document the
    // change goes to, the lines after and where the caret ends.
    const struct {
        const char* name;
        QStringList page;
        int caretParagraph, caretOffset;
        QStringList next;
        QStringList lines;
        int paragraphAfter, offsetAfter;
    } cases[] = {
        {"a word inside the caret's paragraph, before the caret",
         {para("the cat sat"), para("after")}, 0, 8,
         {para("the big cat sat"), para("after")},
         {"the big cat sat", "after"}, 0, 12},
        {"a word in the paragraph before the caret's",
         {para("line 0"), para("line 1"), para("line 2")}, 2, 3,
         {para("line 0"), para("line number one"), para("line 2")},
         {"line 0", "line number one", "line 2"}, 2, 3},
        {"a word after the caret",
         {para("keep here"), para("the cat sat")}, 0, 4,
         {para("keep here"), para("the dog sat")},
         {"keep here", "the dog sat"}, 0, 4},
        {"a block put before the caret's",
         {para("only")}, 0, 2,
         {para("new first"), para("only")},
         {"new first", "only"}, 1, 2},
        {"the words the caret stood in rewritten",
         {para("abc wxyz abc")}, 0, 6,
         {para("abc 12 abc")},
         {"abc 12 abc"}, 0, 6},
        {"the last block removed",
         {para("one"), para("two")}, 0, 1,
         {para("one")},
         {"one"}, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (coordinator) {
            coordinator.reset();
            store = new MemoryStore;
        }
        page.view->setPageText(PageDocument::attributedText(pageOf(c.page), PageStyle::Look{}));
        open(pageOf(c.page));
        page.caret(page.paragraph(c.caretParagraph).position() + c.caretOffset);
        ASSERT_TRUE(coordinator->replaceShown(blocks(c.page), blocks(c.next)));
        QStringList shown = lines();
        if (shown.size() > c.lines.size() && shown.last().isEmpty()) shown.removeLast();
        EXPECT_EQ(shown, c.lines);
        EXPECT_EQ(page.view->textCursor().position(), page.paragraph(c.paragraphAfter).position() + c.offsetAfter);
        EXPECT_FALSE(page.view->textCursor().hasSelection());
        // The whole change is one step of the text's undo.
        page.view->undoSteps().undo();
        QApplication::processEvents();
        EXPECT_EQ(PageDocument::json(page.view->pageText(), ItemLookup::none()),
                  PageDocument::json(PageDocument::attributedText(pageOf(c.page), PageStyle::Look{}), ItemLookup::none()));
    }
}

TEST_F(Merging, ReplacingShownBlocksLeavesATextThatNoLongerShowsThemAlone) {
    open(pageOf(numbered(3)));
    // Equal documents: nothing is touched and nothing is left to undo.
    EXPECT_TRUE(coordinator->replaceShown(blocks(numbered(3)), blocks(numbered(3))));
    EXPECT_FALSE(page.doc()->isUndoAvailable());
    // The person typed into the text since the coworker read it, even in a
    // paragraph the change keeps: the text stays as they left it.
    type(page.paragraph(2).position() + 6, QStringLiteral(" mine"));
    const QStringList typed = lines();
    EXPECT_FALSE(coordinator->replaceShown(blocks(numbered(3)), blocks(numbered(3, 0, QStringLiteral("theirs")))));
    EXPECT_EQ(lines(), typed);
    // A locked page is changed all the same, and stays locked.
    coordinator.reset();
    store = new MemoryStore;
    open(pageOf(numbered(3)));
    page.view->setReading(true);
    EXPECT_TRUE(coordinator->replaceShown(blocks(numbered(3)), blocks(numbered(3, 1, QStringLiteral("theirs")))));
    EXPECT_EQ(lines().at(1), QStringLiteral("theirs"));
    EXPECT_TRUE(page.view->reading());
}

} // namespace
} // namespace corbelia::test
