/*
 * Exercises an editing session from opening a text file to saving, conflicts, questions on closing
 * or quitting, and the drafts that hold unsaved text. A small fake editor supplies the functions
 * the session calls to fetch, mark, discard and keep its text. The session compares its base, the
 * file's time when it was read, with the time on disk before it writes. Saves end later through a
 * callback, so the tests either wait for it or act in between on purpose. Drafts are queued and
 * must be flushed before the disk is looked at.
 */
#include "library/Library.h"
#include "library/SQLite.h"
#include "platform/SerialQueue.h"
#include "support/TestSupport.h"
#include "TextLibrary.h"
#include "viewers/FileEdit.h"
#include "viewers/text/TextShape.h"
#include "viewers/Viewer.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>
#include <sys/time.h>

using namespace corbelia;
using test::Restore;
using test::waitUntil;
using Kind = FileEdit::SaveState::Kind;

namespace {

Library& library()
{
    return test::textLibrary();
}

// The assertion ends only this helper when it fails. The test is marked as failed but goes on.
void setModified(const QString& path, double seconds)
{
    ASSERT_TRUE(test::setModified(path, seconds));
}

// A text editor as small as the session needs: its text, what is on disk,
// and the functions it installs.
struct FakeEditor {
    QString text;
    QString saved;
    // Remembers how the file on disk spells its text, such as its line ends, so that saving can
    // bring that form back.
    TextShape shape;
    int draftsKept = 0;
    QString nodeID;
    // The file's time this text was read at, stored in drafts. The session holds its own copy for
    // spotting conflicts.
    double base = 0;

    void install(FileEdit& edit)
    {
        // The functions capture this editor's address, so it must not move or go away while the
        // session can still call them. A copied editor needs its own install().
        edit.serialize = [this] { return FileEdit::Serialized{shape.data(text), text}; };
        // Takes the text that was written, not the current one, so anything typed during a save
        // still counts as unsaved.
        edit.markSaved = [this](const QString& written) { saved = written; };
        edit.discard = [this] { text = saved; };
        edit.isDirty = [this] { return text != saved; };
        // Clean text removes the draft instead of storing one. The fixed time 1000.25 lets a test
        // tell this draft from a later one.
        edit.keepDraft = [this] {
            ++draftsKept;
            if (text == saved) FileEdit::removeDraft(library(), nodeID);
            else FileEdit::saveDraft(library(), FileDraft{1, base, text, std::nullopt, 1000.25}, nodeID);
        };
    }
};

class FileEditTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Library& lib = library();
        ASSERT_NE(lib.db(), nullptr);
        edit.useLibrary(lib);
        node = test::addTextFile(QStringLiteral("notes.txt"), "first line\r\nsecond\r\n");
        path = lib.root() + u'/' + *node.path;
        ASSERT_TRUE(lib.node(node.id));
        // Decoding turns the file's CRLF line ends into plain newlines and keeps the difference in
        // the shape. Text and saved text start out equal, so the editor begins clean.
        const TextShape::Decoded decoded = TextShape::decode(test::readFile(path));
        editor.shape = decoded.shape;
        editor.text = editor.saved = decoded.text;
        editor.nodeID = node.id;
    }
    void TearDown() override
    {
        // The order matters: ending the session can queue a draft, the flush gets it to disk, and
        // the last wait lets running file work finish before the next test starts.
        edit.end();
        FileEdit::flushDrafts();
        test::waitUntil([] { return FileEdits::fileTurns().isEmpty(); });
    }

    // Begins editing as an editor does once it has read the file.
    void open()
    {
        edit.beginEditing();
        editor.install(edit);
        // The same time goes to the editor, for its drafts, and to the session, for its check
        // against the disk.
        editor.base = FileEdit::modificationTime(path);
        edit.setBase(editor.base);
    }

    // Turns the callback into a plain result. Empty means that no answer came in time, which
    // differs from false, a save that was refused or failed.
    std::optional<bool> save(bool force = false)
    {
        std::optional<bool> result;
        edit.saveEdits(node, force, [&](bool ok) { result = ok; });
        EXPECT_TRUE(waitUntil([&] { return result.has_value(); }));
        return result;
    }

    Node node;
    QString path;
    FileEdit edit;
    FakeEditor editor;
};

} // namespace

TEST_F(FileEditTest, SavingWritesTheFileInItsOwnFormKeepsAVersionAndMovesTheBase)
{
    open();
    editor.text = QStringLiteral("first line\nchanged\n");
    // Changing the editor's text does not change the status by itself; the session has to be told
    // through setDirty().
    EXPECT_EQ(edit.statusText(), QStringLiteral("Editing"));
    edit.setDirty(true);
    EXPECT_EQ(edit.statusText(), QStringLiteral("Unsaved"));
    EXPECT_EQ(save(), true);
    // The editor held plain newlines, and the file gets its CRLF back.
    EXPECT_EQ(test::readFile(path), QByteArray("first line\r\nchanged\r\n"));
    EXPECT_EQ(edit.save().kind, Kind::saved);
    EXPECT_EQ(editor.saved, editor.text);
    ASSERT_TRUE(edit.base());
    // The base follows the write. If it stayed at the old time, the next save would take this one
    // for a change made by someone else.
    EXPECT_EQ(*edit.base(), FileEdit::modificationTime(path));
    const QDir versions(library().dataDir() + QStringLiteral("/versions/") + node.id);
    EXPECT_FALSE(versions.entryList(QDir::Files).isEmpty());
    edit.setDirty(false);
    EXPECT_EQ(edit.statusText(), QStringLiteral("Saved"));
}

TEST_F(FileEditTest, SavesAreRefusedWhileNotEditingOrWhileAnotherRuns)
{
    // Nothing has been opened yet, so the save is turned down.
    EXPECT_EQ(save(), false);
    open();
    editor.text = QStringLiteral("x");
    std::optional<bool> first, second;
    edit.saveEdits(node, false, [&](bool ok) { first = ok; });
    EXPECT_EQ(edit.save().kind, Kind::saving);
    EXPECT_EQ(edit.statusText(), QStringLiteral("Saving…"));
    edit.saveEdits(node, false, [&](bool ok) { second = ok; });
    // The refusal comes at once, inside the call. No events have run since the first save began,
    // so that one is still under way.
    EXPECT_EQ(second, false);
    EXPECT_TRUE(waitUntil([&] { return first.has_value(); }));
    EXPECT_EQ(first, true);
}

TEST_F(FileEditTest, AFileChangedOnDiskIsAConflictAndNeitherTextIsLost)
{
    open();
    editor.text = QStringLiteral("mine\n");
    ASSERT_TRUE(test::writeFile(path, "theirs\n"));
    // The write alone could leave a time too close to the base to be noticed. Five seconds put it
    // well past the tolerance.
    setModified(path, *edit.base() + 5);
    EXPECT_EQ(save(), false);
    EXPECT_EQ(edit.save().kind, Kind::conflict);
    EXPECT_EQ(edit.statusText(), QStringLiteral("Not saved"));
    EXPECT_EQ(test::readFile(path), QByteArray("theirs\n"));
    EXPECT_EQ(editor.text, QStringLiteral("mine\n"));
    EXPECT_TRUE(edit.isDirty());

    // "Save mine anyway" writes over it; theirs is kept as a version.
    EXPECT_EQ(save(true), true);
    // Even a forced save keeps the line ends found when the file was opened, not those of the text
    // it replaces.
    EXPECT_EQ(test::readFile(path), QByteArray("mine\r\n"));
    const QDir versions(library().dataDir() + QStringLiteral("/versions/") + node.id);
    bool theirsKept = false;
    // Goes through the whole folder because other versions of the file may lie there too.
    for (const QString& name : versions.entryList(QDir::Files))
        theirsKept |= test::readFile(versions.filePath(name)) == QByteArray("theirs\n");
    EXPECT_TRUE(theirsKept);
}

TEST_F(FileEditTest, TimesWithinHalfAMillisecondStillSave)
{
    open();
    editor.text = QStringLiteral("near\n");
    setModified(path, *edit.base() + 0.0004);
    // The time is read back first, since the disk may round it. The base is then set 0.4 ms below
    // it, just inside the tolerance.
    edit.setBase(FileEdit::modificationTime(path) - 0.0004);
    EXPECT_EQ(save(), true);
    EXPECT_EQ(edit.save().kind, Kind::saved);
}

TEST_F(FileEditTest, AMissingFileIsAnErrorNamingItAndNothingIsCreated)
{
    open();
    editor.text = QStringLiteral("edits\n");
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_EQ(save(), false);
    // The error has to name the file, and the failed save must not bring the file back.
    EXPECT_EQ(edit.save(), FileEdit::SaveState::error(FileEdit::missingMessage(path)));
    EXPECT_TRUE(edit.save().message.startsWith(QStringLiteral("Can’t find “notes.txt”")));
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST_F(FileEditTest, SavingNothingShowsSavedButKeepsAShownFailure)
{
    open();
    // With no edits there is nothing to write, and that counts as success.
    EXPECT_EQ(save(), true);
    EXPECT_EQ(edit.save().kind, Kind::saved);
    editor.text = QStringLiteral("dirty\n");
    setModified(path, *edit.base() + 3);
    EXPECT_EQ(save(), false);
    // Back to the saved text, so the session is clean while the conflict is still showing.
    editor.text = editor.saved;
    EXPECT_EQ(save(), true);
    // The empty save succeeds but must not hide the conflict, because the file on disk is still a
    // different one.
    EXPECT_EQ(edit.save().kind, Kind::conflict);
}

TEST_F(FileEditTest, EndingDuringASaveLeavesStateAloneAndSettlesTheDraft)
{
    open();
    editor.text = QStringLiteral("late\n");
    std::optional<bool> result;
    edit.saveEdits(node, false, [&](bool ok) { result = ok; });
    edit.end(); // keeps a draft of exactly what the save writes
    EXPECT_TRUE(FileEdit::hasDraft(library(), node.id));
    EXPECT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_EQ(result, true);
    // The session ended before the save did, so the late result reaches the callback but no longer
    // changes the session's state.
    EXPECT_EQ(edit.save().kind, Kind::saving);
    EXPECT_EQ(test::readFile(path), QByteArray("late\r\n"));
    // The draft held just what the file now holds, so the finished save drops it.
    EXPECT_FALSE(FileEdit::hasDraft(library(), node.id));
    // The removal is known at once but reaches the disk through the queue.
    FileEdit::flushDrafts();
    EXPECT_FALSE(QFileInfo::exists(FileEdit::draftURL(library(), node.id)));
}

TEST_F(FileEditTest, ANewerDraftSurvivesTheSettlingOfALateSave)
{
    open();
    editor.text = QStringLiteral("saved text\n");
    std::optional<bool> result;
    edit.saveEdits(node, false, [&](bool ok) { result = ok; });
    edit.end();
    // A new session writes a newer draft before the save ends.
    FileEdit::saveDraft(library(), FileDraft{1, editor.base, QStringLiteral("newer\n"), std::nullopt, 2000.5}, node.id);
    EXPECT_TRUE(waitUntil([&] { return result.has_value(); }));
    // The finished save may drop only a draft equal to what it wrote. This one has another text
    // and time, so it stays.
    const std::optional<FileDraft> draft = FileEdit::readDraft(library(), node.id);
    ASSERT_TRUE(draft);
    EXPECT_EQ(draft->text, QStringLiteral("newer\n"));
    EXPECT_EQ(draft->at, 2000.5);
}

TEST_F(FileEditTest, QuestionsAndTheirAnswers)
{
    open();
    editor.text = QStringLiteral("unsaved\n");
    // Unsaved text turns finishing into a question, and the session goes on editing until it is
    // answered.
    edit.finishEditing();
    EXPECT_EQ(edit.confirm(), FileEdit::Confirm::done);
    edit.keepEditing();
    EXPECT_FALSE(edit.confirm());
    EXPECT_TRUE(edit.editing());

    // Save: the question goes once the file holds the edits.
    edit.finishEditing();
    edit.answer(true, node);
    // Answering with Save starts a write that ends later, so editing stops only after that.
    EXPECT_TRUE(waitUntil([&] { return !edit.editing(); }));
    EXPECT_FALSE(edit.confirm());
    EXPECT_EQ(test::readFile(path), QByteArray("unsaved\r\n"));

    // A close guarded through afterClose runs it after Discard.
    open();
    editor.text = QStringLiteral("dropped\n");
    bool ran = false;
    edit.afterClose = [&] { ran = true; };
    edit.setConfirm(FileEdit::Confirm::close);
    // Discard needs no write, so the follow-up and the end of editing have happened when the call
    // returns.
    edit.answer(false, node);
    EXPECT_TRUE(ran);
    EXPECT_FALSE(edit.editing());
    EXPECT_EQ(editor.text, editor.saved);
    // The file still holds the text saved before, not the discarded one.
    EXPECT_EQ(test::readFile(path), QByteArray("unsaved\r\n"));
}

TEST_F(FileEditTest, AnAnswerGivenDuringASaveWaitsForIt)
{
    open();
    editor.text = QStringLiteral("waiting\n");
    edit.setConfirm(FileEdit::Confirm::done);
    std::optional<bool> result;
    edit.saveEdits(node, false, [&](bool ok) { result = ok; });
    edit.answer(false, node); // Discard, while the save runs
    // The question stays up while the save runs. Its answer is kept and carried out when the save
    // ends.
    EXPECT_TRUE(edit.confirm());
    EXPECT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_FALSE(edit.confirm());
    EXPECT_FALSE(edit.editing());
}

// A clean pane's session closes only its own pane, never the shared viewer.
TEST_F(FileEditTest, ACleanPaneSessionClosesOnlyItsPane)
{
    Node shown = node;
    Viewer::shared().open(shown, std::nullopt, std::nullopt, std::nullopt, false, true);
    ASSERT_TRUE(Viewer::shared().node());
    bool paneClosed = false;
    edit.closesViewer = [&] { paneClosed = true; };
    open();
    // There are no edits, so it closes without asking.
    edit.requestClose();
    EXPECT_TRUE(paneClosed);
    EXPECT_FALSE(edit.editing());
    EXPECT_TRUE(Viewer::shared().node());
    // The viewer is shared with other tests and must not keep this node open.
    Viewer::shared().close();
}

TEST_F(FileEditTest, QuittingAsksOnlyTheDirtySessionOnScreen)
{
    // Both hooks are static and are given functions that capture locals here, so the old ones are
    // put back when the test ends.
    Restore showing(FileEdit::isShowing);
    Restore reply(FileEdit::replyToTermination);
    std::vector<bool> replies;
    FileEdit::replyToTermination = [&](bool yes) { replies.push_back(yes); };
    FileEdit hidden;
    hidden.useLibrary(library());
    // Copied before install(), so that the second session's functions point at this copy and its
    // text.
    FakeEditor other = editor;
    hidden.beginEditing();
    other.install(hidden);
    other.text = QStringLiteral("hidden edits\n");
    open();
    editor.text = QStringLiteral("shown edits\n");
    // Sessions are told apart by address, since both work for the same file.
    FileEdit::isShowing = [&](const FileEdit& session) { return &session == &edit; };

    // Later means that the quit waits for the question. The final word goes through
    // replyToTermination.
    EXPECT_EQ(FileEdit::shouldTerminate(), FileEdit::TerminateReply::later);
    EXPECT_EQ(edit.confirm(), FileEdit::Confirm::quit);
    EXPECT_FALSE(hidden.confirm());
    // The hidden session is not asked anything; its edits are kept as a draft instead.
    EXPECT_GE(other.draftsKept, 1);
    // No flush comes before this check, so the drafts have to be on disk when shouldTerminate()
    // returns.
    EXPECT_TRUE(QFileInfo::exists(FileEdit::draftURL(library(), node.id)));
    edit.keepEditing();
    // Keep editing cancels the quit, and Discard on the second try lets it go ahead.
    EXPECT_EQ(replies, std::vector<bool>{false});

    EXPECT_EQ(FileEdit::shouldTerminate(), FileEdit::TerminateReply::later);
    edit.answer(false, node);
    EXPECT_EQ(replies, (std::vector<bool>{false, true}));

    // With no dirty session on screen the quit goes ahead at once.
    FileEdit::isShowing = [](const FileEdit&) { return false; };
    EXPECT_EQ(FileEdit::shouldTerminate(), FileEdit::TerminateReply::now);
    // TearDown ends only the fixture's own session, so this one is ended here while its editor
    // still exists.
    hidden.end();
}

TEST_F(FileEditTest, ReopeningDropsTheEditsAndStartsANewEditor)
{
    open();
    editor.text = QStringLiteral("gone\n");
    edit.setDirty(true);
    const int session = edit.session(), opening = edit.opening();
    edit.reopen(false);
    EXPECT_EQ(editor.text, editor.saved);
    EXPECT_FALSE(edit.dirty());
    // Reopening clears the base, so the next editor has to set its own after reading the file.
    EXPECT_FALSE(edit.base());
    EXPECT_EQ(edit.session(), session + 1);
    EXPECT_EQ(edit.opening(), opening + 1);
    const FileEdit::Reopen taken = edit.takeReopen();
    EXPECT_TRUE(taken.keys);
    EXPECT_FALSE(taken.caret);
}

TEST(FileDrafts, DraftsAreFoundAtOnceAndReadBackExactly)
{
    library();
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // Near this size neighbouring doubles lie about 0.0000002 apart, so the file must keep nearly
    // 17 digits for both times to come back equal.
    const FileDraft draft{1, 1767225600.123456789, QStringLiteral("text \u00e9\n"), std::nullopt, 1767225601.987654321};
    FileEdit::saveDraft(library(), draft, id);
    // Found before the queued write has been flushed.
    EXPECT_TRUE(FileEdit::hasDraft(library(), id));
    const std::optional<FileDraft> back = FileEdit::readDraft(library(), id);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, draft);
    EXPECT_TRUE(FileEdit::draftURL(library(), id)
                    .endsWith(QStringLiteral("/.corbelia/drafts/") + id + QStringLiteral(".json")));
    FileEdit::removeDraft(library(), id);
    EXPECT_FALSE(FileEdit::hasDraft(library(), id));
    FileEdit::flushDrafts();
    EXPECT_FALSE(QFileInfo::exists(FileEdit::draftURL(library(), id)));
}

TEST(FileDrafts, OnlyUuidShapedIdsNameADraft)
{
    library();
    // The last id starts with a proper UUID and then leaves the folder, so checking only the
    // beginning would not be enough.
    for (const QString& id : {QStringLiteral("../../etc/passwd"), QStringLiteral("a/b"), QString(),
                              QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e/../x")}) {
        // An id that is refused has no path, and saving a draft under it does nothing.
        EXPECT_TRUE(FileEdit::draftURL(library(), id).isEmpty()) << id.toStdString();
        FileEdit::saveDraft(library(), FileDraft{1, 1, QStringLiteral("x"), std::nullopt, 1}, id);
        EXPECT_FALSE(FileEdit::hasDraft(library(), id));
    }
}

TEST(FileDrafts, DecodingNeedsBaseAndAtAndKeepsTheVersion)
{
    struct Case {
        const char* json;
        bool decodes;
    };
    // The order of the keys does not matter and the text may be missing, but text of the wrong
    // type fails the whole draft, as do cut-off input and an array.
    const std::vector<Case> cases = {
        {R"({"v":1,"base":1.5,"text":"a","at":2})", true},
        {R"({"at":2,"doc":"{}","base":1.5,"v":1})", true},
        {R"({"v":2,"base":1.5,"text":"a","at":2})", true},
        {R"({"v":1,"text":"a","at":2})", false},
        {R"({"v":1,"base":1.5,"text":"a"})", false},
        {R"({"v":1,"base":1.5,"text":3,"at":2})", false},
        {R"([1])", false},
        {R"({"v":1,)", false},
    };
    for (const Case& c : cases) EXPECT_EQ(FileDraft::decode(c.json).has_value(), c.decodes) << c.json;
    EXPECT_EQ(FileDraft::decode(R"({"v":2,"base":1,"at":2})")->v, 2);
    const QByteArray written = FileDraft{1, 3, QStringLiteral("t"), std::nullopt, 4}.encoded();
    EXPECT_FALSE(written.contains("doc"));
    // The sample text has no space of its own, so one found here would come from loose formatting.
    EXPECT_FALSE(written.contains(' '));
}

TEST_F(FileEditTest, TheFinderVersionItemIsOnlyForFilesWithAKeptOriginal)
{
    EXPECT_FALSE(FileEdit::finderVersionItem(library(), node));
    Node folder = node;
    folder.kind = NodeKind::folder;
    EXPECT_FALSE(FileEdit::finderVersionItem(library(), folder));
}

TEST(FileEditKinds, EditModesLimitsAndSettings)
{
    Node node;
    node.title = QStringLiteral("Report.docx");
    // A file of exactly the limit may still be edited; one byte more, as tried for the text file
    // below, is too large.
    node.byteSize = FileEdit::wordLimit;
    EXPECT_EQ(FileEdit::editMode(node), FileEdit::EditMode::word);
    EXPECT_FALSE(FileEdit::isTooLarge(node));
    node.title = QStringLiteral("notes.txt");
    node.byteSize = FileEdit::textLimit + 1;
    EXPECT_TRUE(FileEdit::isTooLarge(node));
    node.title = QStringLiteral("paper.pdf");
    EXPECT_EQ(FileEdit::editMode(node), FileEdit::EditMode::none);

    FileEdit edit;
    edit.prepareSettings(QStringLiteral("a"));
    edit.setTextSize(17);
    edit.setWraps(false);
    // Preparing again with the same key keeps the size and wrapping that were set. A new key
    // brings back 13 and wrapping on.
    edit.prepareSettings(QStringLiteral("a"));
    EXPECT_EQ(edit.textSize(), 17);
    edit.prepareSettings(QStringLiteral("b"));
    EXPECT_EQ(edit.textSize(), 13);
    EXPECT_TRUE(edit.wraps());
    EXPECT_FALSE(edit.markdownSource());
}
