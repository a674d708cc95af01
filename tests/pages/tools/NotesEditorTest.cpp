// The notes editor of file and link items: when its session writes, the one
// undo step per editing stretch, taking over notes changed elsewhere, what
// Escape means inside the notes, and a write that fails.

#include "panes/SharedLibrary.h"

#include "interface/MenuCenter.h"
#include "interface/Toasts.h"
#include "library/UndoJournal.h"
#include "pages/tools/NotesEditor.h"
#include "pages/tools/NotesSession.h"
#include "pages/editor/PageDocumentHandle.h"
#include "pages/tools/PageMentionPicker.h"
#include "pages/editor/PageTextView.h"
#include "platform/Notifications.h"
#include "platform/UndoManager.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QLineEdit>
#include <QTimer>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QVBoxLayout>

namespace corbelia::test {
namespace {

class NotesEditorTest : public SharedLibrary {
protected:
    void SetUp() override
    {
        SharedLibrary::SetUp();
        file = add(NodeKind::file, QStringLiteral("Sunset.jpg"));
        // The file card's own binding, counted, and failing while told to.
        ItemNotes real = ItemNotes::fileCard(library(), file.id);
        notes = real;
        notes.write = [this, write = real.write](const QString& doc) {
            ++writes;
            if (failing > 0) {
                --failing;
                return false;
            }
            return write(doc);
        };
    }
    void TearDown() override
    {
        host.reset();
        SharedLibrary::TearDown();
    }

    // The editor in a window beside a field that can take the keyboard.
    NotesEditor& show()
    {
        host = std::make_unique<QWidget>();
        host->resize(360, 300);
        auto* column = new QVBoxLayout(host.get());
        other = new QLineEdit(host.get());
        column->addWidget(other);
        editor = new NotesEditor(library(), file, notes, host.get());
        column->addWidget(editor);
        column->addStretch(1);
        host->show();
        host->activateWindow();
        EXPECT_TRUE(waitUntil([&] { return editor->textView() != nullptr && host->isActiveWindow(); }));
        return *editor;
    }
    PageTextView& view() { return *editor->textView(); }
    NotesSession& session() { return *editor->session(); }
    void type(const QString& text)
    {
        if (!view().hasFocus()) view().setFocus();
        QTest::keyClicks(&view(), text);
    }
    // The journal's steps that change these notes.
    int notesSteps()
    {
        int n = 0;
        for (const auto& [seq, step] : UndoJournal::shared().steps())
            for (const UndoJournal::Change& change : step.changes)
                if (const auto* edit = std::get_if<UndoJournal::Notes>(&change); edit && edit->id == file.id) ++n;
        return n;
    }
    QString stored() { return library().fileNotes(file.id).value_or(QString()); }

    Node file;
    ItemNotes notes;
    int writes = 0;
    int failing = 0;
    std::unique_ptr<QWidget> host;
    QLineEdit* other = nullptr;
    NotesEditor* editor = nullptr;
};

TEST_F(NotesEditorTest, WritesOncePerPauseAndRecordsOneStepPerStretch)
{
    NotesEditor& notesEditor = show();
    EXPECT_EQ(session().handle()->json, NotesSession::emptyDocument()) << "no notes: one empty paragraph";
    EXPECT_TRUE(session().saved().isEmpty());
    EXPECT_EQ(view().toPlainText().trimmed(), QString());
    EXPECT_GE(notesEditor.height(), 22) << "never shorter than one line";
    EXPECT_EQ(writes, 0) << "nothing is written until the user types";

    // Two edits close together: one write, 0.6 s after the second.
    type(QStringLiteral("a"));
    ASSERT_TRUE(session().pendingSave().isActive());
    EXPECT_EQ(session().pendingSave().interval(), NotesSession::saveDelay);
    type(QStringLiteral("b"));
    EXPECT_GT(session().pendingSave().remainingTime(), NotesSession::saveDelay / 2) << "each edit restarts the delay";
    ASSERT_TRUE(waitUntil([&] { return writes == 1; }));
    EXPECT_EQ(stored(), QStringLiteral("ab"));
    EXPECT_FALSE(session().pendingSave().isActive());

    // Typed back to exactly what is stored: the delay ends writing nothing.
    type(QStringLiteral("c"));
    QTest::keyClick(&view(), Qt::Key_Backspace);
    ASSERT_TRUE(session().typed());
    session().saveNow();
    EXPECT_EQ(writes, 1);

    // Leaving the notes right after typing writes at once and ends the stretch
    // with one step; a stretch that changed nothing records none.
    type(QStringLiteral(" more"));
    other->setFocus();
    EXPECT_EQ(writes, 2);
    EXPECT_EQ(stored(), QStringLiteral("ab more"));
    EXPECT_EQ(notesSteps(), 1);
    ASSERT_TRUE(waitUntil([&] { return library().undo().undoActionName() == QStringLiteral("Edit Notes"); }));
    view().setFocus();
    other->setFocus();
    EXPECT_EQ(notesSteps(), 1);

    // More lines: the editor grows with its text.
    const int oneLine = notesEditor.height();
    type(QStringLiteral("x"));
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(&view(), Qt::Key_Return);
        type(QStringLiteral("line"));
    }
    EXPECT_TRUE(waitUntil([&] { return notesEditor.height() > oneLine + 40; })) << notesEditor.height();
}

// Someone who types without the pause a write waits for still has the notes
// written while they type, not only once they stop.
TEST_F(NotesEditorTest, SteadyTypingIsWrittenThoughItNeverPauses)
{
    show();
    // A key every 0.3 s for well past the longest wait.
    QTimer typing;
    typing.setInterval(300);
    int keys = 0;
    std::optional<int> writtenWhileTyping;
    QObject::connect(&typing, &QTimer::timeout, [&] {
        type(QStringLiteral("k"));
        if (++keys < 14) return;
        writtenWhileTyping = writes;
        typing.stop();
    });
    type(QStringLiteral("k"));
    typing.start();
    ASSERT_TRUE(waitUntil([&] { return writtenWhileTyping.has_value(); }, std::chrono::seconds(30)));
    EXPECT_GT(*writtenWhileTyping, 0) << "nothing was written while " << keys << " keys came 0.3 s apart";
    ASSERT_TRUE(waitUntil([&] { return stored() == QString(keys + 1, u'k'); }));
}

TEST_F(NotesEditorTest, PendingTextIsWrittenWhenTheEditorGoes)
{
    show();
    type(QStringLiteral("switching away"));
    ASSERT_TRUE(session().pendingSave().isActive());
    // The panel shows another item: this editor goes while its save waits.
    host.reset();
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(stored(), QStringLiteral("switching away"));
    EXPECT_EQ(notesSteps(), 1);
}

TEST_F(NotesEditorTest, ChangesMadeElsewhereReplaceTheTextOnlyWhileNotTyping)
{
    library().saveFileNotes(file.id, QStringLiteral("first"));
    show();
    EXPECT_EQ(view().toPlainText().trimmed(), QStringLiteral("first"));

    // Not focused: the stored change shows, and is not the user's edit.
    library().saveFileNotes(file.id, QStringLiteral("from the coworker"));
    EXPECT_EQ(view().toPlainText().trimmed(), QStringLiteral("from the coworker"));
    EXPECT_FALSE(session().pendingSave().isActive()) << "taking over is no edit to save";
    EXPECT_EQ(writes, 0);
    // Nor is it an edit to undo: a visit to the notes that types nothing records no step.
    view().setFocus();
    other->setFocus();
    EXPECT_EQ(notesSteps(), 0);

    // Emptied elsewhere: one empty paragraph.
    library().saveFileNotes(file.id, QString());
    EXPECT_EQ(view().toPlainText().trimmed(), QString());
    EXPECT_EQ(session().handle()->json, NotesSession::emptyDocument());

    // Notifications for another item, or without a text object, are ignored.
    library().saveFileNotes(file.id, QStringLiteral("kept"));
    QTextCursor end(view().document());
    end.movePosition(QTextCursor::End);
    view().setTextCursor(end);
    const QString shown = view().toPlainText();
    Notifications::shared().post(QStringLiteral("app.corbelia.file-notes-changed"), QStringLiteral("other-id"));
    Notifications::shared().post(QStringLiteral("app.corbelia.file-notes-changed"), QVariant(42));
    EXPECT_EQ(view().toPlainText(), shown);

    // While the notes have the keyboard, a change elsewhere is not shown; the
    // session's next write goes over it. Its own write reloads nothing.
    type(QStringLiteral("!"));
    library().saveFileNotes(file.id, QStringLiteral("meanwhile"));
    EXPECT_EQ(view().toPlainText().trimmed(), QStringLiteral("kept!"));
    ASSERT_TRUE(waitUntil([&] { return writes == 1; }));
    EXPECT_EQ(stored(), QStringLiteral("kept!"));
    other->setFocus();
    EXPECT_EQ(view().toPlainText().trimmed(), QStringLiteral("kept!"));
}

TEST_F(NotesEditorTest, AMentionLongerThanTheLineShrinksToFitIt)
{
    const Node page = add(NodeKind::page, QStringLiteral("A page whose title runs on far past what one line of notes can hold"));
    library().saveFileNotes(file.id, QStringLiteral("[@%1](node:%2)").arg(page.title, page.id));
    show();
    QTextDocument* doc = view().document();
    ASSERT_TRUE(waitUntil([&] { return doc->firstBlock().layout()->lineCount() > 0; }));
    const QTextLine line = doc->firstBlock().layout()->lineAt(0);
    EXPECT_LE(line.naturalTextWidth(), doc->textWidth()) << "the chip stays inside the notes";
    EXPECT_GT(line.naturalTextWidth(), doc->textWidth() / 2) << "and still takes the room there is";
    view().grab().save(shotPath(QStringLiteral("notes-long-mention")));
}

TEST_F(NotesEditorTest, EscapeEndsAMentionFirstThenLetsGo)
{
    show();
    type(QStringLiteral("see @"));
    ASSERT_TRUE(view().mentions().at);
    QWindow* window = host->windowHandle();
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_FALSE(view().mentions().at) << "the first Escape ends the mention being typed";
    EXPECT_TRUE(view().hasFocus());
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_FALSE(view().hasFocus()) << "the second gives up the keyboard";
    EXPECT_EQ(writes, 1) << "which saves";
    EXPECT_EQ(notesSteps(), 1) << "and ends the stretch";

    // Escape is left alone where it is not the notes', and while a menu is open.
    struct Case {
        const char* what;
        int key;
        bool focused;
        bool menu;
        bool taken;
    };
    for (const Case& c : {Case{"another key", Qt::Key_A, true, false, false},
                          Case{"notes without the keyboard", Qt::Key_Escape, false, false, false},
                          Case{"a menu is open", Qt::Key_Escape, true, true, false},
                          Case{"the notes' own", Qt::Key_Escape, true, false, true}}) {
        if (c.focused) view().setFocus();
        else other->setFocus();
        if (c.menu)
            MenuCenter::shared().open(QStringLiteral("test"), QRectF(10, 10, 0, 0), MenuPlacement::at, 200,
                                      {MenuEntry::label(QStringLiteral("Row"))});
        QKeyEvent key(QEvent::KeyPress, c.key, Qt::NoModifier);
        EXPECT_EQ(session().handleEscape(&key), c.taken) << c.what;
        if (c.menu) {
            MenuCenter::shared().close();
            ASSERT_TRUE(waitUntil([] { return !MenuCenter::shared().current(); }));
        }
    }
}

TEST_F(NotesEditorTest, AFailedWriteKeepsTheNotesRetriesAndSaysSo)
{
    show();
    failing = 5;
    type(QStringLiteral("not lost"));
    session().flush();
    EXPECT_EQ(writes, 1);
    EXPECT_TRUE(session().saved().isEmpty()) << "nothing counts as saved";
    ASSERT_TRUE(session().typed()) << "the text is still to be written";
    ASSERT_TRUE(Toasts::shared().latest());
    EXPECT_EQ(Toasts::shared().latest()->title, NotesSession::failureMessage());
    ASSERT_TRUE(session().pendingSave().isActive()) << "a retry waits";
    EXPECT_EQ(session().pendingSave().interval(), 2000);

    // Each further failure doubles the wait up to 16 s, and one toast says so.
    for (const int wait : {4000, 8000, 16000, 16000}) {
        session().saveNow();
        EXPECT_EQ(session().pendingSave().interval(), wait);
    }
    EXPECT_EQ(Toasts::shared().items().size(), 1u);

    // Leaving the notes tries again at once; the write goes through.
    other->setFocus();
    EXPECT_EQ(writes, 6);
    EXPECT_EQ(stored(), QStringLiteral("not lost"));
    EXPECT_FALSE(session().typed());
    EXPECT_TRUE(Toasts::shared().items().empty()) << "the toast goes once the notes are saved";
    EXPECT_EQ(notesSteps(), 1);

    // The success started the waits again: the next failure retries after 2 s.
    failing = 1;
    type(QStringLiteral("!"));
    session().saveNow();
    EXPECT_EQ(writes, 7);
    ASSERT_TRUE(session().pendingSave().isActive());
    EXPECT_EQ(session().pendingSave().interval(), 2000);
    other->setFocus();
    EXPECT_TRUE(stored().contains(u'!')) << stored().toStdString();
}

TEST_F(NotesEditorTest, TextAFailedWriteLeftGetsALastTryWhenTheEditorGoes)
{
    show();
    failing = 2;
    type(QStringLiteral("last chance"));
    other->setFocus(); // the stretch ends: its write fails
    host->hide();      // gone from view: the retry at once fails too
    ASSERT_EQ(writes, 2) << "both tries made";
    EXPECT_EQ(stored(), QString());
    // Released before the retry: one last try, so the text is not lost.
    host.reset();
    EXPECT_EQ(writes, 3);
    EXPECT_EQ(stored(), QStringLiteral("last chance"));
}

} // namespace
} // namespace corbelia::test
