/*
 * Exercises editing a Word file as a page: the notice about what a save loses, typing, drafts,
 * saving, recovery, failed conversion and the opening place. WordEditor puts a .docx into the test
 * library, starts a FileEdit session and opens a DocxEditView bound to it. Typed text goes from
 * the PageTextView into the session, from there to a draft on disk and, on save, back into the
 * .docx, which the tests read again from disk. The view holds a pointer to the session, so
 * WordEditor begins editing before it builds the view and ends it after the view is gone.
 */
#include "viewers/TextLibrary.h"
#include "support/SourcePlaces.h"

#include "office/word/DocxReader.h"
#include "pages/editor/PageDocumentHandle.h"
#include "pages/editor/PageTextView.h"
#include "platform/ZipArchive.h"
#include "support/TestSupport.h"
#include "viewers/documents/DocumentView.h"
#include "viewers/text/DocxEditView.h"
#include "viewers/text/RecoveredNotice.h"
#include "viewers/FileEdit.h"

#include <QDir>
#include <QFileInfo>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <gtest/gtest.h>

using namespace corbelia;
using test::shotPath;
using test::waitUntil;

namespace {

QByteArray fixture(const char* name)
{
    return test::readFile(test::sourcePath(u"tests/office/fixtures/") + QString::fromLatin1(name));
}

// One library file with its editing session and view. It can be closed and opened again on the
// same node, which is how the draft test plays a second editor coming to the same file.
struct WordEditor {
    Node node;
    QString path;
    FileEdit edit;
    std::unique_ptr<DocxEditView> view;

    WordEditor(const QString& title, const QByteArray& bytes)
    {
        node = test::addTextFile(title, bytes);
        path = test::textLibrary().root() + u'/' + *node.path;
        edit.useLibrary(test::textLibrary());
    }
    ~WordEditor() { close(); }
    // True means the view has come to an end state, either ready or failed; it does not mean the
    // document opened. Tests that need the page check ready() as well, and the broken file passes
    // through here with a failure.
    bool open()
    {
        edit.beginEditing();
        view = std::make_unique<DocxEditView>(test::textLibrary(), node, path, &edit);
        view->resize(900, 640);
        view->show();
        return waitUntil([this] { return view->ready() || view->failure(); });
    }
    // The view goes first because it points at the session. The flush then settles the drafts, so
    // a following open() finds on disk what this session left. The destructor runs this again
    // after an explicit close, so it has to bear being called with no view.
    void close()
    {
        view.reset();
        edit.end();
        FileEdit::flushDrafts();
    }
    PageTextView* text() const { return view->handle()->textView; }
    // Flushes before it looks, so a draft whose write is still queued counts as present and one
    // whose removal is queued counts as gone.
    bool draftOnDisk() const
    {
        FileEdit::flushDrafts();
        return QFileInfo::exists(FileEdit::draftURL(test::textLibrary(), node.id));
    }
    // Turns the session's callback into a return value. An empty result means no answer came in
    // time; it equals neither true nor false, so a comparison with either fails in the caller.
    std::optional<bool> save()
    {
        std::optional<bool> result;
        edit.saveEdits(node, false, [&](bool ok) { result = ok; });
        EXPECT_TRUE(waitUntil([&] { return result.has_value(); }));
        return result;
    }
};

} // namespace

TEST(DocxEditView, TheNoticeSaysWhatTheWordFileWillLose)
{
    EXPECT_EQ(DocxEditView::notice(0, {}, {}, false),
              QStringLiteral("Saved back as a Word document. Layout, fonts and some formatting may be simplified."));
    // The wording follows the counts: two pictures give the plural and "won’t be kept", one gives
    // "One picture". Two losses are joined by "and", while three become "its headers and footers,
    // its comments and its equations". Footnotes come in a list of their own because they survive
    // in another form.
    EXPECT_EQ(DocxEditView::noticeWarnings(2, {"headers and footers", "comments"}, {"footnotes"}, true),
              QStringLiteral("2 pictures in this document can’t be edited here and won’t be kept when you save. Its headers and "
                             "footers and its comments won’t be kept when you save. Its footnotes will be saved as a numbered "
                             "list at the end, not as notes. Its tracked changes are shown accepted, and will be saved that way."));
    EXPECT_EQ(DocxEditView::noticeWarnings(1, {"headers and footers", "comments", "equations"}, {"footnotes", "endnotes"}, false),
              QStringLiteral("One picture in this document can’t be edited here and won’t be kept when you save. Its headers "
                             "and footers, its comments and its equations won’t be kept when you save. Its footnotes and "
                             "endnotes will be saved as a numbered list at the end, not as notes."));
}

TEST(DocxEditView, AWordFileIsEditedAsAPageAndSavedBackAsAWordFile)
{
    WordEditor e(QStringLiteral("Report.docx"), fixture("npm-docx-features.docx"));
    ASSERT_TRUE(e.open());
    ASSERT_TRUE(e.view->ready());
    // The general sentence comes first and the warnings follow it. This fixture yields the
    // footnote and tracked-change warnings and no picture sentence.
    EXPECT_EQ(e.view->noticeText(),
              QStringLiteral("Saved back as a Word document. Layout, fonts and some formatting may be simplified. Its footnotes "
                             "will be saved as a numbered list at the end, not as notes. Its tracked changes are shown accepted, "
                             "and will be saved that way."));
    ASSERT_TRUE(e.text());
    EXPECT_TRUE(e.text()->toPlainText().startsWith("Quarterly Report"));
    EXPECT_FALSE(e.edit.dirty());
    // Typing waits until the drafts object has its clean value, so the edit below is made after
    // that value exists.
    ASSERT_TRUE(waitUntil([&] { return e.view->drafts()->clean.has_value(); }));
    e.view->grab().toImage().save(shotPath(QStringLiteral("docx-editor")));

    // Typing makes the session dirty at once and writes a draft after the pause.
    e.text()->setFocus();
    QTextCursor start(e.text()->document());
    // The caret is put at position 0 explicitly, so that "New " lands in front of "Quarterly
    // Report" whatever place the view chose on opening.
    e.text()->setTextCursor(start);
    QTest::keyClicks(e.text(), "New ");
    EXPECT_TRUE(e.edit.dirty());
    EXPECT_TRUE(waitUntil([&] { return e.draftOnDisk(); }));
    // A page draft carries its content in doc and leaves text empty. The JSON is searched for the
    // joined words, which shows that the typed letters went into the existing heading.
    const auto draft = FileEdit::readDraft(test::textLibrary(), e.node.id);
    ASSERT_TRUE(draft);
    EXPECT_EQ(draft->v, 1);
    EXPECT_FALSE(draft->text);
    EXPECT_TRUE(draft->doc && draft->doc->contains("New Quarterly Report"));

    EXPECT_EQ(e.save(), true);
    EXPECT_FALSE(e.edit.dirty());
    EXPECT_FALSE(FileEdit::hasDraft(test::textLibrary(), e.node.id));
    // The result is checked from the bytes on disk, once as raw package entries and once through
    // DocxReader, so nothing here relies on what the editor still holds in memory.
    const QByteArray written = test::readFile(e.path);
    const auto zip = ZipArchive::open(written);
    ASSERT_TRUE(zip);
    EXPECT_TRUE(QString::fromUtf8(*zip->data("docProps/core.xml")).contains("<cp:lastModifiedBy>Corbelia</cp:lastModifiedBy>"));
    const auto blocks = DocxReader::blocks(e.path);
    ASSERT_TRUE(blocks && !blocks->empty());
    EXPECT_EQ(blocks->front().inlines.at(0).text, "New Quarterly Report");
    // The page setup of the file as it was opened is kept.
    EXPECT_TRUE(QString::fromUtf8(*zip->data("word/document.xml")).contains("w:orient=\"landscape\""));
}

// What a crash leaves behind is the draft on disk; the next editor of the
// same version takes it back, one of an earlier version is only offered.
TEST(DocxEditView, DraftsAreTakenBackOrOffered)
{
    WordEditor e(QStringLiteral("Draft.docx"), fixture("libreoffice-features.docx"));
    ASSERT_TRUE(e.open());
    e.text()->setFocus();
    e.text()->setTextCursor(QTextCursor(e.text()->document()));
    QTest::keyClicks(e.text(), "Kept ");
    ASSERT_TRUE(waitUntil([&] { return e.draftOnDisk(); }));
    // The page's JSON is kept past the view's life; it becomes the body of the outdated draft made
    // further down.
    const QString typed = e.view->handle()->currentJSON();
    e.close();

    // The draft's base still matches the file, since nothing was saved in between. It is therefore
    // applied at once, and the session is dirty before a key is pressed.
    ASSERT_TRUE(e.open());
    ASSERT_TRUE(e.view->recovered());
    EXPECT_TRUE(std::holds_alternative<DocxEditView::Restored>(*e.view->recovered()));
    EXPECT_EQ(e.view->recoveryText(), QStringLiteral("Unsaved edits restored."));
    EXPECT_TRUE(e.text()->toPlainText().startsWith("Kept Quarterly Report"));
    EXPECT_TRUE(e.edit.dirty());
    EXPECT_TRUE(e.view->drafts()->isDirty());
    e.view->grab().toImage().save(shotPath(QStringLiteral("docx-editor-restored")));
    // Discarding shows the file's own page and, after the pause, drops the draft.
    e.view->discardRecovered();
    EXPECT_TRUE(e.text()->toPlainText().startsWith("Quarterly Report"));
    // Both conditions are polled together, because the page changes back at once while the draft
    // file and the dirty state follow later.
    EXPECT_TRUE(waitUntil([&] { return !e.draftOnDisk() && !e.edit.dirty(); }));
    e.close();

    // A draft of an earlier version of the file is offered, never applied.
    FileEdit::saveDraft(test::textLibrary(),
                        FileDraft{1, FileEdit::modificationTime(e.path) - 100, std::nullopt, typed, 5}, e.node.id);
    // The draft just written has a base 100 below the file's modification time, so it no longer
    // matches. The page must show the file's own text and the session must stay clean until the
    // reader decides.
    ASSERT_TRUE(e.open());
    ASSERT_TRUE(e.view->recovered());
    EXPECT_EQ(e.view->recoveryText(), QStringLiteral("You have unsaved edits from an earlier version of this document."));
    EXPECT_TRUE(e.text()->toPlainText().startsWith("Quarterly Report"));
    EXPECT_FALSE(e.edit.dirty());
    e.view->grab().toImage().save(shotPath(QStringLiteral("docx-editor-stale")));
    const auto* notice = e.view->findChild<RecoveredNotice*>();
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->text(), e.view->recoveryText());
    EXPECT_TRUE(test::buttonNamed(*notice, QStringLiteral("Restore them")));
    EXPECT_TRUE(test::buttonNamed(*notice, QStringLiteral("Discard")));
    e.close();
    EXPECT_TRUE(e.draftOnDisk()); // closing untouched keeps it

    ASSERT_TRUE(e.open());
    // Accepting the offer puts the draft's page into the editor: the text changes, the offer
    // disappears and the session becomes dirty, as if the words had been typed here.
    e.view->restoreStale();
    EXPECT_TRUE(e.text()->toPlainText().startsWith("Kept Quarterly Report"));
    EXPECT_FALSE(e.view->recovered());
    EXPECT_TRUE(e.edit.dirty());
    // The restored edits are written again as a draft of this version.
    EXPECT_TRUE(waitUntil([&] {
        // Checking that a draft exists would prove nothing, as the outdated one was already there.
        // Its base has to have moved up to the file's present modification time.
        const auto d = FileEdit::readDraft(test::textLibrary(), e.node.id);
        return d && d->base == FileEdit::modificationTime(e.path);
    }));
    e.view->discardRecovered();
    e.edit.discard();
    // There is no wait before this check, so discard() must have removed the draft by the time it
    // returns.
    EXPECT_FALSE(FileEdit::hasDraft(test::textLibrary(), e.node.id));
}

TEST(DocxEditView, AFileThatCannotBeConvertedShowsWhy)
{
    // These bytes are not a zip archive, so the conversion fails and failure() is what ends the
    // wait in open().
    WordEditor e(QStringLiteral("Broken.docx"), "not a package");
    ASSERT_TRUE(e.open());
    EXPECT_FALSE(e.view->ready());
    EXPECT_EQ(e.view->failure(),
              QStringLiteral("This document couldn’t be opened for editing. It may be damaged, password protected, or use "
                             "features this editor can’t keep. Open it in its app to edit it."));
    EXPECT_EQ(test::readFile(e.path), QByteArray("not a package"));
}

// A page that does not read back as a page is never written over the Word
// file: the save fails, the file keeps its bytes and the edits stay.
TEST(DocxEditView, APageThatDoesNotReadBackIsNeverSavedAsAnEmptyDocument)
{
    const QByteArray original = fixture("npm-docx-features.docx");
    // The four inputs fail at different depths: nothing at all, text that is not JSON, a JSON
    // array, and a JSON string that merely spells "doc". None of them is an object, so each must
    // throw instead of yielding an empty document.
    for (const char* json : {"", "not json", "[1, 2]", "\"doc\""})
        EXPECT_THROW(DocxEditView::serialized(QString::fromLatin1(json), QString(), original, QStringLiteral("T")),
                     Library::SaveError)
            << json;
    // The counterpart: an object of type "doc" without content is a valid empty page and still
    // gives a file.
    EXPECT_FALSE(DocxEditView::serialized(QStringLiteral("{\"type\":\"doc\"}"), QString(), original,
                                          QStringLiteral("T"))
                     .data.isEmpty());

    // Through the session, with the work failing on its worker.
    WordEditor e(QStringLiteral("Kept.docx"), original);
    ASSERT_TRUE(e.open());
    ASSERT_TRUE(e.view->ready());
    e.text()->setFocus();
    QTest::keyClicks(e.text(), "Edit ");
    ASSERT_TRUE(e.edit.dirty());
    // A copy of the view's handler is taken before the member is replaced. The new lambda holds
    // that copy, since calling the member from inside it would call itself.
    const auto editorWork = e.edit.serializeAway;
    ASSERT_TRUE(editorWork);
    e.edit.serializeAway = [editorWork] {
        editorWork(); // the page is taken as a save takes it
        return [] { return DocxEditView::serialized(QStringLiteral("{"), QString(), QByteArray(), QString()); };
    };
    // False is an answer from the session, unlike the empty result of a wait that ran out.
    EXPECT_EQ(e.save(), false);
    EXPECT_EQ(test::readFile(e.path), original);
    EXPECT_TRUE(e.edit.dirty());
    EXPECT_EQ(e.edit.statusText(), QStringLiteral("Not saved"));
    EXPECT_EQ(e.edit.save().kind, FileEdit::SaveState::Kind::error);
}

// The editor opens at the reading place it is handed: scrolled to that share
// of its height once its text is laid out, with the keys and the caret at
// the top of what shows; a place at the very top puts the caret at the start.
TEST(DocxEditView, OpensAtTheReadingPlaceWithTheCaretOnScreen)
{
    const Node node = test::addTextFile(QStringLiteral("Placed.docx"), fixture("npm-docx-features.docx"));
    const QString path = test::textLibrary().root() + u'/' + *node.path;
    // The two shares take the two branches below: 0.6 is a real place, while 0.0005 falls under
    // the 0.001 limit and is treated as the top.
    for (const double fraction : {0.6, 0.0005}) {
        FileEdit edit;
        edit.useLibrary(test::textLibrary());
        edit.beginEditing();
        DocPlace place;
        place.pending = fraction;
        // The place is handed over by pointer and its pending share is cleared once used, so it
        // cannot be applied a second time.
        DocxEditView view(test::textLibrary(), node, path, &edit, &place);
        // The low height makes the document taller than the view; without a scroll range the wait
        // for a bar value above 0 would run out.
        view.resize(900, 260);
        view.show();
        view.activateWindow();
        ASSERT_TRUE(waitUntil([&] { return view.ready(); }));
        EXPECT_FALSE(place.pending) << "taken";
        PageTextView* text = view.handle()->textView;
        ASSERT_TRUE(text);
        QScrollBar* bar = text->verticalScrollBar();
        if (fraction > 0.001) {
            ASSERT_TRUE(waitUntil([&] { return bar->value() > 0; }));
            // With a maximum of 1000, for example, 0.6 asks for 600 and anything from 598 to 602
            // passes, which leaves room for rounding.
            EXPECT_NEAR(bar->value(), bar->maximum() * fraction, 2);
            EXPECT_TRUE(waitUntil([&] { return text->hasFocus(); }));
            // The expected caret is found from the screen: the position at the viewport's top left
            // corner, moved to the start of its line.
            QTextCursor top = text->cursorForPosition(QPoint(0, 0));
            top.movePosition(QTextCursor::StartOfLine);
            EXPECT_EQ(text->textCursor().position(), top.position()) << "the caret starts the first line in view";
            EXPECT_GT(text->textCursor().position(), 0);
        } else {
            EXPECT_TRUE(waitUntil([&] { return text->hasFocus(); }));
            EXPECT_EQ(bar->value(), 0);
            EXPECT_EQ(text->textCursor().position(), 0);
        }
        edit.end();
    }
}
