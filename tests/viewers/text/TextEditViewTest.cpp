/*
 * Exercises the text editor from the file's bytes to the painted lines: opening, typing, drafts,
 * saving, finding, replacing, colouring and line layout. One fixture opens the editor view
 * directly on a file and saves through the editing session; the other shows the whole viewer in an
 * active window and works it by button clicks and keys. Both put their file in the shared test
 * library, begin editing before the text is checked, and end the session and flush the drafts when
 * they go. The tests of line index, colours, indentation and line height use a bare text view with
 * no file or session. Effects that may arrive later are polled with waitUntil, and the rest are
 * checked at once.
 */
#include "viewers/TextLibrary.h"

#include "support/NamedChild.h"
#include "support/StillShot.h"
#include "support/TestSupport.h"
#include "interface/FindBarChrome.h"
#include "viewers/text/CodeTextView.h"
#include "viewers/FileEdit.h"
#include "viewers/text/RecoveredNotice.h"
#include "viewers/text/TextEditView.h"
#include "viewers/text/TextFind.h"
#include "viewers/screen/ViewerScreen.h"
#include "viewers/screen/UnsavedDialog.h"
#include "viewers/text/TextSizeFoot.h"
#include "interface/ZoomControl.h"
#include "interface/Buttons.h"
#include "sketch/FileSketch.h"
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QAbstractTextDocumentLayout>
#include <QTextDocument>
#include <QTextLayout>
#include <QUuid>

#include <QDir>
#include <QFileInfo>
#include <QTest>
#include <gtest/gtest.h>

using namespace corbelia;
using test::shotPath;
using test::waitUntil;

namespace {

// Holds one library file, its editing session and the editor view over it. The constructor opens
// nothing, so a test can plant a draft or change the file's time before open(). After close() the
// same object can be opened again, which is how the draft tests look at the file a second and
// third time.
struct Editor {
    Node node;
    QString path;
    FileEdit edit;
    std::unique_ptr<TextEditView> view;

    Editor(const QString& title, const QByteArray& bytes)
    {
        node = test::addTextFile(title, bytes);
        // The node's path is relative to the library's root, while the editor and the file checks
        // need the full one.
        path = test::textLibrary().root() + u'/' + *node.path;
        edit.useLibrary(test::textLibrary());
    }
    // The body of a destructor runs before the members are destroyed, so the view has to be reset
    // by hand to be gone before the session it points to ends. This runs after a failed ASSERT
    // too, which keeps one test's session from staying open into the next.
    ~Editor()
    {
        view.reset();
        edit.end();
        FileEdit::flushDrafts();
    }
    // The session begins before the view is built on it. The result tells that loading finished,
    // not that the text can be edited: a binary file also loads, and then failure() holds the
    // reason.
    bool open(QSize size = QSize(820, 420))
    {
        edit.beginEditing();
        view = std::make_unique<TextEditView>(test::textLibrary(), node, path, &edit);
        view->resize(size);
        view->show();
        return waitUntil([this] { return view->loaded(); });
    }
    // Takes the same steps in the same order as the destructor but keeps the node, path and
    // session object for another open(). Flushing the drafts lets a test look for the draft file
    // straight afterwards.
    void close()
    {
        view.reset();
        edit.end();
        FileEdit::flushDrafts();
    }
    // Turns the callback of saveEdits into a return value by waiting for it. If no answer comes in
    // time the wait is recorded as a failure and the result stays empty, so a caller comparing it
    // with true fails as well. A refused save comes back as false.
    std::optional<bool> save()
    {
        std::optional<bool> result;
        edit.saveEdits(node, false, [&](bool ok) { result = ok; });
        EXPECT_TRUE(waitUntil([&] { return result.has_value(); }));
        return result;
    }
};

// A file shown in the viewer as the window shows it, edited through the
// header's buttons and the keyboard.
struct Viewed {
    // The order of the members matters: window is declared after edit and sketch and is therefore
    // destroyed before them. It takes the screen with it, so the screen is gone while the two
    // objects it points to still exist.
    Node node;
    QString path;
    FileEdit edit;
    FileSketch sketch;
    QWidget window;
    ViewerScreen* screen = nullptr;

    Viewed(const QString& title, const QByteArray& bytes, bool embedded = false)
    {
        node = test::addTextFile(title, bytes);
        path = test::textLibrary().root() + u'/' + *node.path;
        edit.useLibrary(test::textLibrary());
        window.resize(1000, 700);
        // The window is the parent and owns the screen; the raw pointer is just for reaching it.
        screen = new ViewerScreen(test::textLibrary(), ViewerScreen::Options{node, embedded, false, std::nullopt},
                                  &edit, &sketch, &window);
        screen->setGeometry(window.rect());
        window.show();
        window.activateWindow();
        // Keys typed into the window reach the focused widget only if the window is active, so
        // this must hold before any test types. EXPECT is used because ASSERT returns from the
        // function, which a constructor does not allow.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    ~Viewed()
    {
        edit.end();
        FileEdit::flushDrafts();
    }
    QAbstractButton* button(const QString& name) const { return test::shownNamed<QAbstractButton>(*screen, name); }
    // Looks the button up again on each poll, so one that appears or becomes enabled a little
    // later is still found, such as Save after the first typed letter. Gives false instead of
    // clicking when the button does not turn up in time.
    bool press(const QString& name)
    {
        QAbstractButton* shown = nullptr;
        if (!waitUntil([&] { return (shown = button(name)) && shown->isVisible() && shown->isEnabled(); }))
            return false;
        QTest::mouseClick(shown, Qt::LeftButton, {}, shown->rect().center());
        return true;
    }
    // Looked up on each call and not stored, because every round of editing may bring another
    // view. Null when the screen holds no editor, so callers that poll test for it first.
    TextEditView* editor() const { return screen->findChild<TextEditView*>(); }
    // Edit pressed: the editor stands with the keyboard in its text.
    bool editing()
    {
        if (!press(QStringLiteral("Edit"))) {
            ADD_FAILURE() << "no Edit to press";
            return false;
        }
        // Focus is the last condition because type() sends its keys to the window, not to the
        // editor: without the focus the letters would go elsewhere.
        const bool ok = waitUntil([&] {
            TextEditView* view = editor();
            return view && view->editor() && view->editor()->isVisible() && view->editor()->hasFocus();
        });
        // A timeout alone would not tell which condition was missing, so the failure lists them:
        // whether there is a view, whether it has a text, why loading was refused and which class
        // of widget has the focus.
        if (!ok) {
            TextEditView* view = editor();
            QWidget* f = QApplication::focusWidget();
            ADD_FAILURE() << "editor " << bool(view) << " text " << bool(view && view->editor()) << " failure "
                          << (view && view->failure() ? view->failure()->toStdString() : "") << " focus "
                          << (f ? f->metaObject()->className() : "none");
        }
        return ok;
    }
    // Sends one key click per char through the window handle, so each takes the route of a real
    // key press to the focused widget. Meant for plain ASCII letters, as a char cannot carry a
    // longer character.
    void type(const char* letters)
    {
        for (const char* c = letters; *c; ++c) QTest::keyClick(window.windowHandle(), *c);
    }
};

} // namespace

// An untouched file is never counted as edited, whatever its characters and
// line endings, and a save writes back only what was typed: every other
// byte stays as the file had it.
TEST(TextEditView, OpeningAFileChangesNothingAndASaveOnlyWhatWasTyped)
{
    // These are characters that a round trip through a text document can lose: QTextDocument's
    // plain text turns a no-break space into a space and U+2028 into a newline. Writing that text
    // back would change bytes nobody touched. In the last row the literal is split before "b",
    // which would otherwise be read as one more hex digit of the escape.
    const struct {
        const char* name;
        const char* title;
        QByteArray bytes;
    } rows[] = {
        {"no-break space", "nbsp.txt", "one\xC2\xA0two\n"},
        {"tab", "tab.py", "def f():\n\treturn 1\n"},
        {"CR LF", "crlf.txt", "one\r\ntwo\r\n"},
        {"a lone CR among CR LF", "mixed.txt", "one\r\ntwo\rthree\r\n"},
        {"form feed", "feed.c", "int a;\n\x0C\nint b;\n"},
        {"byte-order mark", "bom.txt", "\xEF\xBB\xBFmarked\n"},
        {"line and paragraph separators", "separators.txt", "one\xE2\x80\xA8two\xE2\x80\xA9three\n"},
        {"zero-width joiners", "joined.txt", "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB and a\xE2\x80\x8D" "b\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Viewed viewed(QString::fromUtf8(row.title), row.bytes);
        ASSERT_TRUE(viewed.editing());
        // Checked before any key is sent, so a difference here could come only from loading the
        // text and comparing it with the file.
        EXPECT_FALSE(viewed.edit.dirty()) << "counted as edited before anything was typed";
        // Done asks nothing and ends editing.
        ASSERT_TRUE(viewed.press(QStringLiteral("Done")));
        EXPECT_FALSE(viewed.edit.confirm().has_value()) << "Done asked about edits nobody made";
        ASSERT_TRUE(waitUntil([&] { return !viewed.edit.editing(); }));
        EXPECT_EQ(test::readFile(viewed.path), row.bytes);

        // One letter at the start of the text, saved: the file gains that
        // letter and nothing else changes.
        ASSERT_TRUE(viewed.editing());
        // The caret stands at the start of the text after opening, so the letter lands before the
        // first character.
        viewed.type("x");
        ASSERT_TRUE(waitUntil([&] { return viewed.edit.dirty(); }));
        ASSERT_TRUE(viewed.press(QStringLiteral("Save")));
        // A byte-order mark is not part of the text, so the letter goes after its three bytes: EF
        // BB BF "marked" becomes EF BB BF "xmarked". In the other rows the mark is 0 and the file
        // simply begins with "x".
        const qsizetype mark = row.bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
        const QByteArray expected = row.bytes.left(mark) + "x" + row.bytes.mid(mark);
        // The session being clean and the bytes being on disk are awaited together, since either
        // alone could hold before the other. On failure the bytes are printed as hex, because the
        // differences at stake are invisible as text.
        EXPECT_TRUE(waitUntil([&] { return !viewed.edit.dirty() && test::readFile(viewed.path) == expected; }))
            << test::readFile(viewed.path).toHex(' ').toStdString();
        ASSERT_TRUE(viewed.press(QStringLiteral("Done")));
        EXPECT_FALSE(viewed.edit.confirm().has_value());
        ASSERT_TRUE(waitUntil([&] { return !viewed.edit.editing(); }));
        // Draft writes still waiting are carried out first; otherwise a draft written late could
        // escape the check below.
        FileEdit::flushDrafts();
        EXPECT_FALSE(FileEdit::hasDraft(test::textLibrary(), viewed.node.id));
    }
}

// Edits discarded in the question leave no draft behind: the file opens
// again as it is, with no edits to restore.
TEST(TextEditView, DiscardedEditsLeaveNoDraft)
{
    const QByteArray bytes = "Five\xC2\xA0no-break\xC2\xA0spaces\r\nand a\xE2\x80\xA8line.\r\n";
    Viewed viewed(QStringLiteral("Policy.txt"), bytes, true);
    ASSERT_TRUE(viewed.editing());
    viewed.type("typed ");
    // The session has to be dirty before Done is pressed, because Done on a clean one ends editing
    // without a question.
    ASSERT_TRUE(waitUntil([&] { return viewed.edit.dirty(); }));
    ASSERT_TRUE(viewed.press(QStringLiteral("Done")));
    UnsavedDialog* question = nullptr;
    // The assignment inside the condition keeps the dialog found by the last poll, so the click
    // below has a pointer that is set and visible.
    ASSERT_TRUE(waitUntil([&] { return (question = viewed.screen->findChild<UnsavedDialog*>()) && question->isVisible(); }));
    QTest::mouseClick(question->discardButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !viewed.edit.editing(); }));
    FileEdit::flushDrafts();
    // Neither half of the discard may leave a trace: no draft to offer on the next opening, and a
    // file that still has its no-break spaces, its U+2028 and its CR LF endings.
    EXPECT_FALSE(FileEdit::hasDraft(test::textLibrary(), viewed.node.id));
    EXPECT_EQ(test::readFile(viewed.path), bytes);
    // Opened again: nothing to restore, nothing edited.
    ASSERT_TRUE(viewed.editing());
    EXPECT_FALSE(viewed.editor()->recovered().has_value());
    EXPECT_FALSE(viewed.edit.dirty());
}

// The editor's status bar keeps the text-size control the viewer shows, on
// screen and drawn, and counts lines with the thousands grouped.
TEST(TextEditView, TheEditorShowsItsTextSizeAndGroupsItsLineCount)
{
    QByteArray bytes;
    // 1234 newlines make 1235 lines, because the empty line after the last newline counts too. The
    // number is above 999 so that the thousands separator shows.
    for (int i = 0; i < 1234; ++i) bytes += "line\n";
    Viewed viewed(QStringLiteral("Long notes.txt"), bytes);
    ASSERT_TRUE(viewed.editing());
    TextEditView* view = viewed.editor();
    ASSERT_TRUE(view->sizeFoot());
    ZoomControl* control = view->sizeFoot()->control();
    ASSERT_TRUE(waitUntil([&] { return control->isVisible() && control->width() > 0; }))
        << "the text-size control is not shown";
    EXPECT_TRUE(view->rect().contains(control->geometry())) << "it lies outside the editor";
    // Drawn: its part of the window is not the bare text ground.
    const QImage shot = viewed.window.grab().toImage();
    // The control's corner is mapped to the window because the picture is of the window, not of
    // the editor.
    const QRect area(control->mapTo(&viewed.window, QPoint(0, 0)), control->size());
    int inked = 0;
    // The background colour is read 30 pixels to the left of the control at half its height, where
    // the bar is expected to be empty.
    const QRgb ground = shot.pixel(area.left() - 30, area.center().y());
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (shot.pixel(x, y) != ground) ++inked;
    // More than a twentieth of the pixels must differ from the background: for a control of 100 by
    // 20 pixels that is more than 100 of 2000. A stray line or a single glyph's edge is not meant
    // to be enough.
    EXPECT_GT(inked, area.width() * area.height() / 20) << "the control's place is blank";
    shot.save(shotPath(QStringLiteral("text-editor-size-foot")));
    EXPECT_EQ(view->linesText(), QStringLiteral("1,235 lines"));
}

TEST(TextEditView, OpensAFileInItsOwnFormAndSavesItBack)
{
    // The file is built byte by byte as UTF-16 with the low byte first, after the mark FF FE: "d",
    // U+0064, becomes 64 00. Shape, line endings and text can then each be checked against a known
    // source.
    QByteArray bytes = QByteArrayLiteral("\xFF\xFE");
    const QString text = QStringLiteral("def greet(name):\r\n    # say hello\r\n    print(\"hi\", name)\r\n");
    for (const QChar c : text) {
        bytes += char(c.unicode() & 0xFF);
        bytes += char(c.unicode() >> 8);
    }
    Editor e(QStringLiteral("greet.py"), bytes);
    ASSERT_TRUE(e.open());
    ASSERT_TRUE(e.view->editor());
    // In the editor each CR LF is a single newline; the CR LF form is kept apart in the model's
    // shape and comes back on saving.
    EXPECT_EQ(e.view->editor()->toPlainText(), QStringLiteral("def greet(name):\n    # say hello\n    print(\"hi\", name)\n"));
    EXPECT_EQ(e.view->model()->shape.label(), QStringLiteral("UTF-16 LE · CRLF"));
    EXPECT_EQ(e.view->caretText(), QStringLiteral("Ln 1, Col 1"));
    // Three line breaks make four lines, the last one empty. The typing below goes into that line.
    EXPECT_EQ(e.view->linesText(), QStringLiteral("4 lines"));
    EXPECT_TRUE(e.view->showsShapeLabel());
    EXPECT_FALSE(e.view->editor()->colours().empty());
    EXPECT_TRUE(e.edit.editorShown());
    e.view->grab().toImage().save(shotPath(QStringLiteral("text-editor")));

    // Typing: the session turns dirty at once, the draft follows the pause.
    QTextCursor end(e.view->editor()->document());
    end.movePosition(QTextCursor::End);
    e.view->editor()->setTextCursor(end);
    QTest::keyClicks(e.view->editor(), "greet(\"you\")");
    EXPECT_TRUE(e.edit.dirty());
    // Columns count from 1 and the caret stands after the last letter: greet("you") has 12
    // characters, which gives column 13.
    EXPECT_EQ(e.view->caretText(), QStringLiteral("Ln 4, Col 13"));
    // Flushing is repeated inside the poll, so the draft is seen as soon as the session has one to
    // write, however long the pause before it.
    EXPECT_TRUE(waitUntil([&] {
        FileEdit::flushDrafts();
        return QFileInfo::exists(FileEdit::draftURL(test::textLibrary(), e.node.id));
    }));
    EXPECT_EQ(e.save(), true);
    const QString saved = text + QStringLiteral("greet(\"you\")");
    // The expected file keeps the mark, the byte order and the CR LF endings, and gains no newline
    // after the typed line.
    QByteArray expected = QByteArrayLiteral("\xFF\xFE");
    for (const QChar c : saved) {
        expected += char(c.unicode() & 0xFF);
        expected += char(c.unicode() >> 8);
    }
    EXPECT_EQ(test::readFile(e.path), expected);
    EXPECT_FALSE(e.edit.dirty());
    // A successful save also removes the draft that was on disk a moment ago; left there, it would
    // be offered on the next opening.
    EXPECT_FALSE(FileEdit::hasDraft(test::textLibrary(), e.node.id));

    // A narrow bar leaves the encoding out.
    e.view->resize(400, 300);
    // The label was shown at the first width of 820, so its absence here comes from the resize to
    // 400.
    EXPECT_FALSE(e.view->showsShapeLabel());
}

TEST(TextEditView, AFreshDraftIsRestoredAndAStaleOneOffered)
{
    Editor e(QStringLiteral("notes.txt"), "on disk\n");
    // A draft remembers the modification time of the file it was based on. Equal to the file's
    // present time, the draft is fresh and is restored on opening; different, it is stale and only
    // offered.
    const double base = FileEdit::modificationTime(e.path);
    FileEdit::saveDraft(test::textLibrary(), FileDraft{1, base, QStringLiteral("draft text\n"), std::nullopt, 5},
                        e.node.id);
    ASSERT_TRUE(e.open());
    EXPECT_EQ(e.view->editor()->toPlainText(), QStringLiteral("draft text\n"));
    // Dirty without a key pressed, because the restored text differs from the file's.
    EXPECT_TRUE(e.edit.dirty());
    EXPECT_EQ(e.view->noticeText(), QStringLiteral("Unsaved edits restored."));
    e.view->grab().toImage().save(shotPath(QStringLiteral("text-editor-restored")));
    e.close();

    // The file changed since: the draft is stale, the file's text shows, and
    // closing without typing keeps the draft.
    ASSERT_TRUE(test::setModified(e.path, base + 10));
    // The file's time is now 10 seconds past the one in the draft. The draft itself has not
    // changed, yet it is treated as stale.
    ASSERT_TRUE(e.open());
    EXPECT_EQ(e.view->editor()->toPlainText(), QStringLiteral("on disk\n"));
    EXPECT_FALSE(e.edit.dirty());
    EXPECT_EQ(e.view->noticeText(), QStringLiteral("You have unsaved edits from an earlier version of this file."));
    e.view->grab().toImage().save(shotPath(QStringLiteral("text-editor-stale")));
    e.close();
    EXPECT_TRUE(QFileInfo::exists(FileEdit::draftURL(test::textLibrary(), e.node.id)));

    // Restoring is one undoable step that makes the session dirty.
    ASSERT_TRUE(e.open());
    // Takes the stale draft into the text as an edit on top of the file's text, which is why one
    // undo below brings "on disk" back.
    e.view->restoreStale();
    EXPECT_EQ(e.view->editor()->toPlainText(), QStringLiteral("draft text\n"));
    EXPECT_EQ(e.view->noticeText(), QStringLiteral("Unsaved edits restored."));
    EXPECT_TRUE(e.edit.dirty());
    e.view->editor()->undo();
    EXPECT_EQ(e.view->editor()->toPlainText(), QStringLiteral("on disk\n"));
    // The text is already the file's own after the undo, so what discarding still has to remove is
    // the notice and the draft.
    e.view->discardRecovered();
    EXPECT_TRUE(e.view->noticeText().isEmpty());
    EXPECT_FALSE(FileEdit::hasDraft(test::textLibrary(), e.node.id));
}

TEST(TextEditView, TheNoticeCutsItsSentenceBeforeItsLinksAndTheLinksAnswer)
{
    Editor e(QStringLiteral("notes.txt"), "on disk\n");
    // Here the draft is made stale from the other side: its base time lies 50 seconds before the
    // file's, and the file is left alone.
    FileEdit::saveDraft(
        test::textLibrary(),
        FileDraft{1, FileEdit::modificationTime(e.path) - 50, QStringLiteral("older draft\n"), std::nullopt, 5},
        e.node.id);
    ASSERT_TRUE(e.open(QSize(520, 300)));
    auto* notice = e.view->findChild<RecoveredNotice*>();
    ASSERT_TRUE(notice);
    // Narrow, the sentence is cut and tells itself in a tooltip; the links
    // keep their whole width.
    QApplication::processEvents();
    QAbstractButton* restore = test::buttonNamed(*notice, QStringLiteral("Restore them"));
    QAbstractButton* discard = test::buttonNamed(*notice, QStringLiteral("Discard"));
    ASSERT_TRUE(restore && discard);
    // At 520 pixels the sentence and both links do not fit in full. The sentence must give way,
    // and the links keep the width their size hint asks for, so their titles stay readable.
    EXPECT_TRUE(notice->sentence()->isCut());
    EXPECT_EQ(notice->sentence()->toolTip(), notice->text());
    EXPECT_EQ(restore->width(), restore->sizeHint().width());
    EXPECT_EQ(discard->width(), discard->sizeHint().width());
    e.view->grab().toImage().save(shotPath(QStringLiteral("text-editor-stale-narrow")));

    // "Restore them" takes the draft back and the notice says so.
    QTest::mouseClick(restore, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return e.view->editor()->toPlainText() == QStringLiteral("older draft\n"); }));
    EXPECT_TRUE(e.edit.dirty());
    // The notice is looked up again on each poll, since restoring may put another widget in its
    // place. For the same reason the pointer taken before the click is not used from here on.
    ASSERT_TRUE(waitUntil([&] {
        const auto* now = e.view->findChild<RecoveredNotice*>();
        return now && now->isVisible() && !now->stale();
    }));
    e.view->resize(900, 300);
    // The resize reaches the layout through events, so they are run before the sentence is
    // measured again.
    QApplication::processEvents();
    auto* restored = e.view->findChild<RecoveredNotice*>();
    EXPECT_FALSE(restored->sentence()->isCut());
    EXPECT_TRUE(restored->sentence()->toolTip().isEmpty());
    QAbstractButton* discardRestored = test::buttonNamed(*restored, QStringLiteral("Discard"));
    ASSERT_TRUE(discardRestored);
    QTest::mouseClick(discardRestored, Qt::LeftButton);
    // Discarding a restored draft has to put the file's text back as well, because the draft's
    // text is what the editor is showing.
    ASSERT_TRUE(waitUntil([&] { return e.view->editor()->toPlainText() == QStringLiteral("on disk\n"); }));
    EXPECT_TRUE(e.view->noticeText().isEmpty());
    EXPECT_FALSE(FileEdit::hasDraft(test::textLibrary(), e.node.id));
}

// The editor has a find of its own, on the keys of a text editor: the found
// text is selected, and the count follows typing.
TEST(TextEditView, TheEditorFindsInItsTextOnItsKeys)
{
    Editor e(QStringLiteral("find.txt"), "alpha beta\nGamma ÁLPHA\nbeta alpha\n");
    ASSERT_TRUE(e.open());
    CodeTextView* editor = e.view->editor();
    QTest::keyClick(editor, Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(e.view->findBar());
    // The query is lower case and without accents, yet "ÁLPHA" counts: the find ignores both case
    // and accents, which gives one match per line and three in all.
    e.view->finder().setQuery(QStringLiteral("alpha"));
    ASSERT_TRUE(waitUntil([&] { return e.view->finder().count() == 3; }));
    EXPECT_EQ(e.view->finder().current(), 1);
    EXPECT_EQ(editor->textCursor().selectedText(), QStringLiteral("alpha"));
    EXPECT_EQ(e.view->findMarks(), 3);
    e.view->grab().toImage().save(shotPath(QStringLiteral("text-editor-find")));

    // The steps build on each other from match 1: forward to 2 and 3, past the end round to 1,
    // then backward from 1 round to 3. Reordering the rows changes what each should expect.
    const struct {
        Qt::KeyboardModifiers mods;
        int current;
        const char* selected;
    } steps[] = {
        {Qt::ControlModifier, 2, "ÁLPHA"},
        {Qt::ControlModifier, 3, "alpha"},
        {Qt::ControlModifier, 1, "alpha"},
        {Qt::ControlModifier | Qt::ShiftModifier, 3, "alpha"},
    };
    for (const auto& step : steps) {
        QTest::keyClick(editor, Qt::Key_G, step.mods);
        EXPECT_EQ(e.view->finder().current(), step.current);
        EXPECT_EQ(editor->textCursor().selectedText(), QString::fromUtf8(step.selected));
    }
    // Typing one more match in is counted again.
    QTextCursor end(editor->document());
    // The text goes in through a cursor on the document and not by keys, so the count must follow
    // changes of the document itself. "alphabet" contains "alpha" and is the fourth match.
    end.movePosition(QTextCursor::End);
    end.insertText(QStringLiteral("alphabet"));
    ASSERT_TRUE(waitUntil([&] { return e.view->finder().count() == 4; }));

    // Escape in the field closes the find and gives the editor the keys.
    QTest::keyClick(e.view->findBar()->field(), Qt::Key_Escape);
    EXPECT_FALSE(e.view->finder().isOpen());
    EXPECT_EQ(e.view->findMarks(), 0);
    EXPECT_TRUE(e.edit.editing()) << "Escape in the find does not end editing";
    EXPECT_TRUE(editor->hasFocus());
}

// Ctrl+Alt+F opens the find with its replacement: "Replace" replaces the
// selected match and goes on to the next, "All" replaces every match; each is
// one step of the editor's undo.
TEST(TextEditView, TheEditorFindReplacesOneMatchOrAllOfThem)
{
    // Three matches, since "One" on the second line counts despite its capital.
    Editor e(QStringLiteral("replace.txt"), "one two one\nOne three\n");
    ASSERT_TRUE(e.open());
    CodeTextView* editor = e.view->editor();
    QTest::keyClick(editor, Qt::Key_F, Qt::ControlModifier | Qt::AltModifier);
    TextFind& find = e.view->finder();
    ASSERT_TRUE(e.view->findBar());
    ASSERT_TRUE(find.replacing());
    auto* row = e.view->findBar()->findChild<ReplaceRow*>();
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->isVisible());
    QAbstractButton* replaceOne = test::buttonNamed(*row, QStringLiteral("Replace"));
    QAbstractButton* replaceAll = test::buttonNamed(*row, QStringLiteral("Replace all"));
    ASSERT_TRUE(replaceOne && replaceAll);
    EXPECT_FALSE(replaceOne->isEnabled()) << "nothing to replace before a phrase";
    find.setQuery(QStringLiteral("one"));
    ASSERT_TRUE(waitUntil([&] { return find.count() == 3; }));
    EXPECT_TRUE(replaceOne->isEnabled());
    EXPECT_TRUE(replaceAll->isEnabled());
    // Both capsules keep to the bar's trailing edge, one under the other.
    const QRect findBox = e.view->findBar()->chrome()->geometry();
    const QRect replaceBox = row->geometry();
    EXPECT_EQ(findBox.right(), replaceBox.right());
    // QRect::bottom() is the last row inside the box, so 1 is taken off to get the empty rows
    // between: a bottom of 35 and a top of 45 leave 45 - 35 - 1 = 9.
    EXPECT_EQ(replaceBox.top() - findBox.bottom() - 1, 9);
    EXPECT_EQ(e.view->findBar()->height(), replaceBox.bottom() + 1);

    QTest::keyClicks(row->field(), QStringLiteral("1"));
    EXPECT_EQ(find.replacement(), QStringLiteral("1"));
    // Return in the replacement field replaces the selected match, here the first, and selects the
    // next one. In "1 two one" that match begins at position 6, two places earlier than before
    // because "one" became "1".
    QTest::keyClick(row->field(), Qt::Key_Return);
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("1 two one\nOne three\n"));
    EXPECT_EQ(find.count(), 2);
    EXPECT_EQ(editor->textCursor().selectionStart(), 6) << "the next match is selected";
    EXPECT_TRUE(e.edit.dirty());
    EXPECT_TRUE(test::waitForStill(*e.view)) << "the find bar has arrived";
    e.view->grab().toImage().save(shotPath(QStringLiteral("text-editor-replace")));

    // A selection that is no match is not replaced; the next match is selected.
    QTextCursor caret(editor->document());
    // The caret is placed before "two" with nothing selected, so replace() has no match to act on.
    // It just moves the selection to the following "one"; a second call would be needed to replace
    // it.
    caret.setPosition(2);
    editor->setTextCursor(caret);
    find.replace();
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("1 two one\nOne three\n"));
    EXPECT_EQ(editor->textCursor().selectedText(), QStringLiteral("one"));

    QTest::mouseClick(replaceAll, Qt::LeftButton);
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("1 two 1\n1 three\n"));
    EXPECT_EQ(find.count(), 0);
    EXPECT_FALSE(replaceAll->isEnabled());
    // The first undo takes back both replacements made by "All", and the second takes back the
    // single one before it. If each match were its own step, the texts compared here would be
    // halfway states.
    editor->undo();
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("1 two one\nOne three\n")) << "All is one step";
    editor->undo();
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("one two one\nOne three\n"));

    // Ctrl+F goes back to finding only; a find that cannot replace never shows the field.
    QTest::keyClick(editor, Qt::Key_F, Qt::ControlModifier);
    EXPECT_FALSE(find.replacing());
    EXPECT_FALSE(row->isVisible());
    EXPECT_EQ(e.view->findBar()->height(), findBox.height());
    // A find standing on its own, with no editor behind it: asking for the replacement still opens
    // it, but for finding alone.
    TextFind reading;
    reading.openReplace();
    EXPECT_TRUE(reading.isOpen());
    EXPECT_FALSE(reading.replacing());
}

TEST(CodeTextView, TheFindKeysAreTakenOnlyWhileAHostListens)
{
    using Action = CodeTextView::FinderAction;
    // Modifiers must match exactly: adding Shift turns next into previous, but Ctrl+Shift+F means
    // nothing here and gives no action.
    const struct {
        int key;
        Qt::KeyboardModifiers mods;
        std::optional<Action> action;
    } cases[] = {
        {Qt::Key_F, Qt::ControlModifier, Action::showFind},
        {Qt::Key_F, Qt::ControlModifier | Qt::AltModifier, Action::showReplace},
        {Qt::Key_G, Qt::ControlModifier, Action::next},
        {Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier, Action::previous},
        {Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier, std::nullopt},
        {Qt::Key_G, Qt::NoModifier, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(CodeTextView::finderActionFor(c.key, c.mods), c.action) << c.key;
    // Nobody listening: the key is the text view's own.
    CodeTextView view;
    view.setPlainText(QStringLiteral("text"));
    view.show();
    // The key arrives as ordinary typing at the caret, which stands at position 0 after
    // setPlainText, so the letter goes in front.
    QTest::keyClick(&view, Qt::Key_G);
    EXPECT_EQ(view.toPlainText(), QStringLiteral("gtext"));
}

TEST(TextEditView, AFileThatCannotBeEditedShowsWhy)
{
    // The length is given because the bytes contain a zero, at which a plain C string would end
    // after "bin".
    Editor e(QStringLiteral("data.txt"), QByteArray("bin\0ary", 7));
    ASSERT_TRUE(e.open());
    ASSERT_TRUE(e.view->failure());
    EXPECT_EQ(*e.view->failure(), QStringLiteral("This file contains binary data. Open it in its app to edit it."));
    // A refused file still counts as shown, so whoever waits for the editor to appear is not left
    // waiting.
    EXPECT_TRUE(e.edit.editorShown());
    EXPECT_EQ(e.save(), true); // nothing to write
    EXPECT_EQ(test::readFile(e.path), QByteArray("bin\0ary", 7));
    e.view->grab().toImage().save(shotPath(QStringLiteral("text-editor-refused")));
}

TEST(CodeTextView, TheLineIndexFollowsEdits)
{
    CodeTextView view;
    view.setPlainText(QStringLiteral("a\nbb\nccc"));
    // Each entry is the position of a line's first character: "a" and its newline take 0 and 1, so
    // "bb" starts at 2 and "ccc" at 5.
    EXPECT_EQ(view.lines().starts, (std::vector<int>{0, 2, 5}));
    QTextCursor cursor(view.document());
    cursor.setPosition(2);
    cursor.insertText(QStringLiteral("x\ny\n"));
    // Two lines of two characters each were put in at 2. The starts 2 and 4 are new, and the old 2
    // and 5 move by four to 6 and 9.
    EXPECT_EQ(view.lines().starts, (std::vector<int>{0, 2, 4, 6, 9}));
    cursor.setPosition(0);
    cursor.setPosition(4, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    // The removal joins nothing but drops whole lines, "a" and "x". The index kept up through the
    // edits must equal one built afresh from the text.
    EXPECT_EQ(view.lines().starts, LineIndex::of(view.toPlainText()).starts);
    EXPECT_EQ(view.lines().line(0), 0);
    // A position past the end of the text gives the last line, not one beyond it.
    EXPECT_EQ(view.lines().line(1000), view.lines().count() - 1);
}

// Colours after an edit are painted again only between the spans that came
// out the same before the edit and after it.
TEST(CodeTextView, RecolouringRepaintsOnlyWhatAnEditChanged)
{
    // Each line has a number, a call and a comment, so it carries colours of its own. The 400
    // lines are enough to tell painting one line from painting them all.
    QString text;
    for (int i = 0; i < 400; ++i) text += QStringLiteral("value_%1 = call(%1)  # note\n").arg(i);
    struct Case {
        const char* name;
        int line;
        QString insert;
    };
    const Case cases[] = {
        {"a word in the middle", 200, QStringLiteral("more_")},
        {"a comment at the start", 0, QStringLiteral("# ")},
        {"a string at the end", 399, QStringLiteral("'x' + ")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CodeTextView view;
        view.setLanguage(Highlight::Language::python);
        view.setPlainText(text);
        // How often the layout asks the view to draw lines again while the
        // colours are applied: once for every line coloured again.
        const auto recoloured = [&] {
            int asks = 0;
            QAbstractTextDocumentLayout* layout = view.document()->documentLayout();
            const QMetaObject::Connection block =
                QObject::connect(layout, &QAbstractTextDocumentLayout::updateBlock, [&] { ++asks; });
            const QMetaObject::Connection area =
                QObject::connect(layout, &QAbstractTextDocumentLayout::update, [&] { ++asks; });
            view.recolour();
            // The connected lambdas hold a reference to the local counter, so both are cut off
            // before it goes out of scope. It also keeps the painting caused by the insertions out
            // of the count.
            QObject::disconnect(block);
            QObject::disconnect(area);
            return asks;
        };
        EXPECT_GT(recoloured(), 300) << "the first colouring paints every line";
        QTextCursor cursor(view.document()->findBlockByNumber(c.line));
        cursor.insertText(c.insert);
        EXPECT_LE(recoloured(), 2);
        // Painting less must not mean knowing less: the full list of spans equals one worked out
        // from scratch for the new text.
        EXPECT_EQ(view.colours(), CodeTextView::spans(view.toPlainText(), Highlight::Language::python));
        // What is on screen is the new colouring, the edited line included.
        const QTextBlock edited = view.document()->findBlockByNumber(c.line);
        const QList<QTextLayout::FormatRange> shown = edited.layout()->formats();
        EXPECT_FALSE(shown.isEmpty());
        // Recolouring unchanged text paints nothing again.
        EXPECT_EQ(recoloured(), 0);
    }
}

// Every line of the layout, wrapped ones too, is size x 1.1 x 1.65 tall with
// its glyphs in the middle; the ruler's numbers share their lines' baselines,
// and a click between two lines' glyphs lands in the line it falls in.
TEST(CodeTextView, EveryLineHasTheSameHeight)
{
    // Five blocks: a short line, one of 150 letters that has to wrap, a short one, an empty one
    // and a last one. The empty line has no glyphs and must still be as tall as the others.
    const QString text = QStringLiteral("first\n") + QString(150, u'w') + QStringLiteral("\nthird\n\nfifth");
    for (const double size : {10.0, 13.0, 24.0}) {
        SCOPED_TRACE(size);
        CodeTextView view;
        view.setFontSize(size);
        view.setPlainText(text);
        // The view is narrow so that the long line wraps, and tall so that the lines after it are
        // still on screen for the ruler and the click.
        view.resize(420, 1400);
        view.show();
        ASSERT_TRUE(waitUntil([&] { return view.isVisible(); }));
        // For size 13 this gives 13 x 1.1 x 1.65 = 23.595 pixels, a fraction that is kept and not
        // rounded.
        const double L = size * 1.1 * 1.65;
        EXPECT_DOUBLE_EQ(view.lineHeight(), L);
        std::vector<double> tops;
        std::vector<double> baselines;
        for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next()) {
            const QRectF box = view.blockBoundingGeometry(block).translated(view.contentOffset());
            const QTextLayout* layout = block.layout();
            for (int i = 0; i < layout->lineCount(); ++i) {
                const QTextLine line = layout->lineAt(i);
                EXPECT_NEAR(line.y() - i * L, (L - line.height()) / 2, 0.02) << "centred in its line";
                tops.push_back(box.top() + i * L);
            }
            baselines.push_back(box.top() + layout->lineAt(0).y() + layout->lineAt(0).ascent());
        }
        ASSERT_GT(tops.size(), size_t(view.document()->blockCount())) << "the long line wraps";
        // The steps are measured across wrapped lines and block borders alike, so extra space
        // between blocks would show up here.
        for (size_t i = 1; i < tops.size(); ++i) EXPECT_NEAR(tops[i] - tops[i - 1], L, 0.02) << i;
        const std::vector<LineNumbers::Label> labels = view.ruler()->labels(view.ruler()->rect());
        // One number for each block, standing at its first line; the wrapped continuation of the
        // long line gets none.
        ASSERT_EQ(labels.size(), baselines.size());
        for (size_t i = 0; i < labels.size(); ++i) {
            EXPECT_EQ(labels[i].number, int(i) + 1);
            EXPECT_NEAR(labels[i].baseline, baselines[i], 0.02);
            EXPECT_DOUBLE_EQ(labels[i].right, view.ruler()->width() - 13.2);
        }
        // Just above the glyphs of "third", at its fourth letter.
        const QTextBlock third = view.document()->findBlockByNumber(2);
        const QRectF box = view.blockBoundingGeometry(third).translated(view.contentOffset());
        const QTextLine line = third.layout()->lineAt(0);
        // One pixel right of where the fourth letter begins and one pixel above the glyph line,
        // which is still inside the third block's own height. The click has to count for this line
        // and not for the one above it.
        const QPoint between(int(box.left() + line.cursorToX(3) + 1), int(std::floor(box.top() + line.y() - 1)));
        QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, between);
        EXPECT_EQ(view.textCursor().blockNumber(), 2);
        EXPECT_EQ(view.textCursor().positionInBlock(), 3);
        if (size == 13.0) view.grab().save(shotPath(QStringLiteral("code-view-lines")));
    }
}

TEST(CodeTextView, IndentationFollowsTheFile)
{
    struct Case {
        const char* text;
        const char* unit;
    };
    // The first two rows mix their indentation, and the form that most lines use wins. The third
    // holds depths of two and four, and the smaller step is the unit. Text without indentation
    // falls back to two spaces.
    const std::vector<Case> cases = {
        {"a\n\tb\n\tc\n  d", "\t"},
        {"a\n    b\n    c\n  d", "    "},
        {"a\n  b\n    c", "  "},
        {"plain", "  "},
    };
    for (const Case& c : cases) {
        CodeTextView view;
        view.setPlainText(QString::fromLatin1(c.text));
        EXPECT_EQ(view.indentUnit(), QString::fromLatin1(c.unit)) << c.text;
    }
    CodeTextView view;
    view.setPlainText(QStringLiteral("if x:\n    y\nz"));
    QTextCursor cursor(view.document());
    // Position 11 is right after "y". Return there begins the new line with the four spaces of the
    // line it leaves.
    cursor.setPosition(11);
    view.setTextCursor(cursor);
    QTest::keyClick(&view, Qt::Key_Return);
    EXPECT_EQ(view.toPlainText(), QStringLiteral("if x:\n    y\n    \nz"));
    cursor.setPosition(0);
    // The selection from 0 to 8 ends inside the second line's indentation. Tab still indents both
    // touched lines from their start, by the file's unit of four, and leaves the third line alone.
    cursor.setPosition(8, QTextCursor::KeepAnchor);
    view.setTextCursor(cursor);
    QTest::keyClick(&view, Qt::Key_Tab);
    EXPECT_EQ(view.toPlainText(), QStringLiteral("    if x:\n        y\n    \nz"));
    // No new selection is made, so this relies on Tab having kept the two lines selected. Backtab
    // then takes one unit off each and restores the text.
    QTest::keyClick(&view, Qt::Key_Backtab);
    EXPECT_EQ(view.toPlainText(), QStringLiteral("if x:\n    y\n    \nz"));
}

// A file whose edits stay in the library says "Edited here" beside its facts,
// and tells how to go back to the file outside it.
TEST(ViewerHeader, AFileEditedHereSaysSo)
{
    Library& lib = test::textLibrary();
    Node node;
    node.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    node.spaceID = lib.space()->id;
    node.kind = NodeKind::file;
    node.title = QStringLiteral("Edited.txt");
    // The file lies in a folder named after its node's id, so the id has to be set before the path
    // is built.
    node.path = QStringLiteral(".corbelia/edits/") + node.id + QStringLiteral("/Edited.txt");
    node.position = lib.nextOrderKey(std::nullopt);
    node.createdAt = node.updatedAt = Date::now();
    node.byteSize = 5;
    const QString path = lib.root() + u'/' + *node.path;
    QDir().mkpath(QFileInfo(path).path());
    test::writeFile(path, "text\n");
    // The node and the row naming its original outside the library are written in one transaction,
    // so neither exists without the other. The node goes first because the second row refers to
    // its id.
    lib.db()->transaction([&] {
        Library::insertNodeRows(std::span<const Node>(&node, 1), *lib.db());
        lib.db()->run(QStringLiteral("INSERT INTO edit_originals (node_id, path) VALUES (?, ?)"),
                      {node.id, QStringLiteral("/home/someone/Edited.txt")});
    });
    // The rows went straight into the database, so the library is refreshed before a screen is
    // opened on the node.
    lib.refresh();
    FileEdit edit;
    FileSketch sketch;
    // Declared after edit and sketch, whose addresses it is given, so it is destroyed before them.
    ViewerScreen screen(lib, ViewerScreen::Options{node, false, false, std::nullopt}, &edit, &sketch);
    screen.resize(1000, 700);
    screen.show();
    ASSERT_TRUE(screen.editedHereMark());
    EXPECT_TRUE(screen.editedHereMark()->isVisible());
    EXPECT_EQ(screen.editedHereMark()->toolTip(),
              QStringLiteral("Edits made in Corbelia stay in Corbelia. To go back to the file in Files, choose Use the "
                             "Version in Files in ⋯."));
    screen.grab().toImage().save(test::shotPath(QStringLiteral("viewer-header-edited-here")));
    // The way back is in the viewer's More menu.
    const std::vector<MenuEntry> more = screen.moreMenuEntries();
    // The entry is found by its id, so that its title and icon can be checked separately below.
    // The kind is tested first, because the menu can hold entries that are not items.
    const auto back = std::find_if(more.begin(), more.end(), [](const MenuEntry& entry) {
        return entry.kind == MenuEntry::Kind::item && entry.item.id == u"finder-version";
    });
    ASSERT_NE(back, more.end());
    EXPECT_EQ(back->item.title, QStringLiteral("Use the Version in Files"));
    EXPECT_EQ(back->item.icon, QStringLiteral("arrow.uturn.backward"));
    // While editing, the header shows the edit's state instead.
    edit.beginEditing();
    // The same screen is asked again without being rebuilt: it has to follow the session as soon
    // as editing begins.
    EXPECT_FALSE(screen.editedHereMark()->isVisible());
    edit.end();
}
