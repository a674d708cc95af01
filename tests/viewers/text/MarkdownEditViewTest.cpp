#include "viewers/TextLibrary.h"

#include "pages/editor/PageDocumentHandle.h"
#include "pages/editor/PageTextView.h"
#include "support/TestSupport.h"
#include "viewers/FileEdit.h"
#include "viewers/text/MarkdownEditView.h"
#include "viewers/text/RecoveredNotice.h"
#include "viewers/text/MarkdownPlace.h"

#include <QAccessible>
#include <QDir>
#include <QFileInfo>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <gtest/gtest.h>

using namespace corbelia;
using test::shotPath;
using test::waitUntil;

namespace {

// A file with what real READMEs hold: front matter, a table, an HTML block,
// reference links, Windows line endings and a byte-order mark.
const QByteArray readme = "\xEF\xBB\xBF"
                          "---\r\ntitle: Notes\r\n---\r\n\r\n"
                          "# Project   notes\r\n\r\n"
                          "Some *odd*   spacing and a [link][ref].\r\n\r\n"
                          "| Name | Value |\r\n|:-----|------:|\r\n| a    |     1 |\r\n\r\n"
                          "<div align=\"center\">\r\n  <b>kept</b>\r\n</div>\r\n\r\n"
                          "* one\r\n* two\r\n\r\n"
                          "[ref]: https://example.com  \"Title\"\r\n";

struct MarkdownEditor {
    Node node;
    QString path;
    FileEdit edit;
    std::unique_ptr<MarkdownEditView> view;

    MarkdownEditor(const QString& title, const QByteArray& bytes)
    {
        node = test::addTextFile(title, bytes);
        path = test::textLibrary().root() + u'/' + *node.path;
        edit.useLibrary(test::textLibrary());
    }
    ~MarkdownEditor() { close(); }
    bool open()
    {
        edit.beginEditing();
        view = std::make_unique<MarkdownEditView>(test::textLibrary(), node, path, &edit);
        view->resize(900, 640);
        view->show();
        return waitUntil([this] { return view->ready() || view->failure(); });
    }
    void close()
    {
        view.reset();
        edit.end();
        FileEdit::flushDrafts();
    }
    PageTextView* text() const { return view->handle()->textView; }
    bool draftOnDisk() const
    {
        FileEdit::flushDrafts();
        return QFileInfo::exists(FileEdit::draftURL(test::textLibrary(), node.id));
    }
    std::optional<bool> save()
    {
        std::optional<bool> result;
        edit.saveEdits(node, false, [&](bool ok) { result = ok; });
        EXPECT_TRUE(waitUntil([&] { return result.has_value(); }));
        return result;
    }
    void typeAtStart(const char* keys)
    {
        text()->setFocus();
        text()->setTextCursor(QTextCursor(text()->document()));
        QTest::keyClicks(text(), keys);
    }
    // Where the first block whose text starts with `prefix` begins.
    int blockStarting(const QString& prefix) const
    {
        for (QTextBlock b = text()->document()->begin(); b.isValid(); b = b.next())
            if (b.text().startsWith(prefix)) return b.position();
        return -1;
    }
};

} // namespace

TEST(MarkdownEditView, PicturesAndEmbedsAreFoundAtAnyDepth)
{
    const struct {
        const char* json;
        bool holds;
    } cases[] = {
        {R"({"type":"doc","content":[{"type":"paragraph","content":[{"type":"text","text":"a"}]}]})", false},
        {R"({"type":"doc","content":[{"type":"image","attrs":{"src":"x"}}]})", true},
        {R"({"type":"doc","content":[{"type":"bulletList","content":[{"type":"listItem","content":[{"type":"embed"}]}]}]})",
         true},
        // Only "content" is searched: an image named in attributes is no picture.
        {R"({"type":"doc","attrs":{"type":"image"},"content":[]})", false},
        {R"([{"type":"paragraph"},{"type":"image"}])", true},
        {"not json", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MarkdownEditView::containsPicturesOrEmbeds(QString::fromUtf8(c.json)), c.holds) << c.json;

    // The source editor's draft is offered only when it says something new.
    EXPECT_FALSE(MarkdownEditView::draftPage(FileDraft{1, 0, QStringLiteral("# Same\n"), std::nullopt, 0},
                                             QStringLiteral("# Same\n")));
    const auto page = MarkdownEditView::draftPage(FileDraft{1, 0, QStringLiteral("# New\n"), std::nullopt, 0},
                                                  QStringLiteral("# Same\n"));
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->contains("New"));
}

// Saving writes only the edited block anew; every other byte stays, in the
// file's own encoding, mark and line endings.
// A reader hears the edited text by its file's name, not as a bare text.
TEST(MarkdownEditView, TheTextIsNamedByItsFile)
{
    MarkdownEditor e(QStringLiteral("Named notes.md"), "# Notes\n\nWords.\n");
    ASSERT_TRUE(e.open());
    ASSERT_TRUE(e.view->ready());
    QAccessibleInterface* text = QAccessible::queryAccessibleInterface(e.text());
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->role(), QAccessible::EditableText);
    EXPECT_EQ(text->text(QAccessible::Name).toStdString(), "Named notes.md");
}

TEST(MarkdownEditView, ASaveKeepsWhatWasNotTouchedByteForByte)
{
    MarkdownEditor e(QStringLiteral("README.md"), readme);
    ASSERT_TRUE(e.open());
    ASSERT_TRUE(e.view->ready());
    EXPECT_FALSE(e.edit.dirty());
    EXPECT_TRUE(waitUntil([&] { return e.edit.editorShown(); }));
    EXPECT_FALSE(e.text()->takesPictures);
    e.view->grab().toImage().save(shotPath(QStringLiteral("markdown-editor")));

    // Saving with nothing typed writes the file's exact bytes.
    EXPECT_EQ(e.save(), true);
    EXPECT_EQ(test::readFile(e.path), readme);

    const int list = e.blockStarting(QStringLiteral("one"));
    ASSERT_GE(list, 0);
    e.text()->setFocus();
    QTextCursor at(e.text()->document());
    at.setPosition(list);
    e.text()->setTextCursor(at);
    QTest::keyClicks(e.text(), "first ");
    EXPECT_TRUE(e.edit.dirty());
    ASSERT_EQ(e.save(), true);
    QByteArray expected = readme;
    // The list changed, so it alone is written in the canonical form.
    expected.replace("* one\r\n* two\r\n", "- first one\r\n- two\r\n");
    EXPECT_EQ(test::readFile(e.path).toStdString(), expected.toStdString());
    EXPECT_FALSE(e.edit.dirty());
    EXPECT_FALSE(FileEdit::hasDraft(test::textLibrary(), e.node.id));
}

TEST(MarkdownEditView, AFileWithAPictureIsNotSaved)
{
    MarkdownEditor e(QStringLiteral("Pictures.md"), "# Title\n\nText.\n");
    ASSERT_TRUE(e.open());
    e.view->handle()->replaceAll(QStringLiteral(
        R"({"type":"doc","content":[{"type":"paragraph","content":[{"type":"text","text":"Text."}]},)"
        R"({"type":"image","attrs":{"src":"picture.png"}}]})"));
    ASSERT_TRUE(e.view->session()->edits >= 1);
    EXPECT_EQ(e.save(), false);
    EXPECT_EQ(e.edit.save().kind, FileEdit::SaveState::Kind::error);
    EXPECT_EQ(e.edit.save().message, MarkdownEditView::picturesRefusal());
    EXPECT_EQ(test::readFile(e.path), QByteArray("# Title\n\nText.\n"));
    EXPECT_TRUE(e.edit.dirty());
}

// Typing and undoing back to the file makes the page clean again once the
// check has run, and the draft goes with it.
TEST(MarkdownEditView, UndoingBackToTheFileDropsTheDraft)
{
    MarkdownEditor e(QStringLiteral("Undo.md"), "# Title\n\nSome text.\n");
    ASSERT_TRUE(e.open());
    e.typeAtStart("New ");
    EXPECT_TRUE(e.edit.dirty());
    ASSERT_TRUE(waitUntil([&] { return e.draftOnDisk(); }));
    const auto draft = FileEdit::readDraft(test::textLibrary(), e.node.id);
    ASSERT_TRUE(draft);
    EXPECT_FALSE(draft->text);
    EXPECT_TRUE(draft->doc && draft->doc->contains("New Title"));
    e.text()->undo();
    EXPECT_TRUE(waitUntil([&] { return !e.edit.dirty() && !e.draftOnDisk(); }));
    EXPECT_FALSE(e.view->session()->isDirty());
}

// What a crash leaves is the draft; the next editor of the same version
// takes it back, one of an earlier version is only offered.
TEST(MarkdownEditView, DraftsAreTakenBackOrOffered)
{
    MarkdownEditor e(QStringLiteral("Draft.md"), "# Title\n\nBody.\n");
    ASSERT_TRUE(e.open());
    e.typeAtStart("Kept ");
    ASSERT_TRUE(waitUntil([&] { return e.draftOnDisk(); }));
    const QString typed = e.view->handle()->currentJSON();
    e.close();

    ASSERT_TRUE(e.open());
    ASSERT_TRUE(e.view->recovered());
    EXPECT_TRUE(std::holds_alternative<MarkdownEditView::Restored>(*e.view->recovered()));
    EXPECT_EQ(e.view->recoveryText(), QStringLiteral("Unsaved edits restored."));
    EXPECT_TRUE(e.text()->toPlainText().startsWith("Kept Title"));
    EXPECT_TRUE(e.edit.dirty());
    e.view->grab().toImage().save(shotPath(QStringLiteral("markdown-editor-restored")));
    e.view->discardRecovered();
    EXPECT_TRUE(e.text()->toPlainText().startsWith("Title"));
    EXPECT_TRUE(waitUntil([&] { return !e.draftOnDisk() && !e.edit.dirty(); }));
    e.close();

    FileEdit::saveDraft(test::textLibrary(),
                        FileDraft{1, FileEdit::modificationTime(e.path) - 100, std::nullopt, typed, 5}, e.node.id);
    ASSERT_TRUE(e.open());
    ASSERT_TRUE(e.view->recovered());
    EXPECT_EQ(e.view->recoveryText(), QStringLiteral("You have unsaved edits from an earlier version of this file."));
    EXPECT_TRUE(e.text()->toPlainText().startsWith("Title"));
    EXPECT_FALSE(e.edit.dirty());
    e.view->grab().toImage().save(shotPath(QStringLiteral("markdown-editor-stale")));
    // The editors share one notice: its sentence, "Restore them" · "Discard".
    const auto* notice = e.view->findChild<RecoveredNotice*>();
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->text(), e.view->recoveryText());
    EXPECT_TRUE(test::buttonNamed(*notice, QStringLiteral("Restore them")));
    EXPECT_TRUE(test::buttonNamed(*notice, QStringLiteral("Discard")));
    e.close();
    EXPECT_TRUE(e.draftOnDisk()); // closing untouched keeps it

    ASSERT_TRUE(e.open());
    e.view->restoreStaleDraft();
    EXPECT_TRUE(e.text()->toPlainText().startsWith("Kept Title"));
    EXPECT_TRUE(e.edit.dirty());
    // The restored edits become a draft of this version.
    EXPECT_TRUE(waitUntil([&] {
        const auto d = FileEdit::readDraft(test::textLibrary(), e.node.id);
        return d && d->base == FileEdit::modificationTime(e.path);
    }));
    ASSERT_EQ(e.save(), true);
    EXPECT_EQ(test::readFile(e.path), QByteArray("# Kept Title\n\nBody.\n"));
    EXPECT_FALSE(e.view->recovered());
    EXPECT_FALSE(FileEdit::hasDraft(test::textLibrary(), e.node.id));
}

TEST(MarkdownEditView, AFileThatCannotBeReadShowsWhy)
{
    MarkdownEditor e(QStringLiteral("Binary.md"), QByteArray("a\0b", 3));
    ASSERT_TRUE(e.open());
    EXPECT_FALSE(e.view->ready());
    EXPECT_EQ(e.view->failure(), TextShape::binaryRefusal());
    EXPECT_TRUE(e.edit.editorShown());
    EXPECT_EQ(test::readFile(e.path), QByteArray("a\0b", 3));
}

// The editor opens where the reader was: a block far down is brought just
// below the top band, the caret goes to the first line there, and only then
// is the editor shown.
TEST(MarkdownEditView, TheEditorOpensAtTheReadingPlace)
{
    QByteArray long_;
    for (int i = 1; i <= 120; ++i) long_ += "Paragraph " + QByteArray::number(i) + " of the file.\n\n";
    MarkdownEditor e(QStringLiteral("Long.md"), long_);
    ASSERT_TRUE(e.open());
    ASSERT_TRUE(waitUntil([&] { return e.edit.editorShown(); }));
    QScrollArea* scroll = e.view->scroller();
    ASSERT_TRUE(waitUntil([&] { return scroll->verticalScrollBar()->maximum() > 2000; }));
    EXPECT_EQ(scroll->verticalScrollBar()->value(), 0);

    const int block = e.blockStarting(QStringLiteral("Paragraph 60 "));
    ASSERT_GT(block, 0);
    bool done = false;
    MarkdownPlace::Request request;
    request.handle = e.view->handle();
    request.scroll = scroll;
    request.top = 500;
    request.spot = [block] { return std::optional<FileEdit::Spot>(FileEdit::Spot{block, 10}); };
    request.keys = true;
    request.done = [&] { done = true; };
    MarkdownPlace::restore(request);
    ASSERT_TRUE(waitUntil([&] { return done; }));
    const auto top = MarkdownPlace::blockTop(*e.text(), *scroll, block);
    ASSERT_TRUE(top);
    EXPECT_NEAR(scroll->verticalScrollBar()->value(), *top + 10 - MarkdownPlace::topBand, 1);
    EXPECT_TRUE(e.text()->hasFocus());
    EXPECT_EQ(e.text()->textCursor().position(), e.blockStarting(QStringLiteral("Paragraph 61 ")));

    // A spot past the text falls back to the scroll offset; a caret past the
    // end goes before the last character.
    done = false;
    scroll->verticalScrollBar()->setValue(0);
    request.spot = [] { return std::optional<FileEdit::Spot>(FileEdit::Spot{1000000, 0}); };
    request.caret = 1000000;
    request.keys = false;
    MarkdownPlace::restore(request);
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(scroll->verticalScrollBar()->value(), 500);
    EXPECT_EQ(e.text()->textCursor().position(), e.text()->document()->characterCount() - 2);

    // Near the top with no caret: nothing scrolls and the reveal comes on
    // the next turn.
    done = false;
    request.top = 0.5;
    request.caret.reset();
    MarkdownPlace::restore(request);
    EXPECT_FALSE(done);
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(scroll->verticalScrollBar()->value(), 500);
}

// A view that never reaches a window is given up on after its retries, and
// an overtaken restoration does not show the editor.
TEST(MarkdownEditView, ARestorationAlwaysEndsAndAStaleOneRevealsNothing)
{
    MarkdownEditor e(QStringLiteral("Hidden.md"), "# Title\n\nBody.\n");
    ASSERT_TRUE(e.open());
    e.view->hide();
    bool done = false;
    MarkdownPlace::Request request;
    request.handle = e.view->handle();
    request.scroll = e.view->scroller();
    request.top = 300;
    request.retries = 3;
    request.done = [&] { done = true; };
    MarkdownPlace::restore(request);
    ASSERT_TRUE(waitUntil([&] { return done; }));

    e.edit.setEditorShown(false);
    MarkdownPlace::revealEditor(&e.edit, e.edit.opening() + 1);
    EXPECT_FALSE(e.edit.editorShown());
    MarkdownPlace::revealEditor(&e.edit, e.edit.opening());
    EXPECT_TRUE(e.edit.editorShown());
}

// A link written inside another link's text (a badge that links to its
// page) cannot be held as it was read; a save after an edit elsewhere still
// writes that untouched line byte for byte instead of a changed link.
TEST(MarkdownEditView, AnEditElsewhereKeepsALinkInsideALinkAsItWas)
{
    const QByteArray bytes =
        "# Badges\n\n"
        "[![Build][badge]][ci]  [![npm](https://img.example/npm.svg)](https://npm.example/notes)\n\n"
        "A paragraph.\n\n"
        "[badge]: https://example.com/badge.svg\n";
    MarkdownEditor e(QStringLiteral("badges.md"), bytes);
    ASSERT_TRUE(e.open());
    EXPECT_TRUE(waitUntil([&] { return e.edit.editorShown(); }));
    const int at = e.blockStarting(QStringLiteral("A paragraph"));
    ASSERT_GE(at, 0);
    e.text()->setFocus();
    QTextCursor c(e.text()->document());
    c.setPosition(at);
    e.text()->setTextCursor(c);
    QTest::keyClicks(e.text(), "Now ");
    ASSERT_EQ(e.save(), true);
    QByteArray expected = bytes;
    expected.replace("A paragraph.", "Now A paragraph.");
    EXPECT_EQ(test::readFile(e.path).toStdString(), expected.toStdString());
}

// A block that holds a lone CR, a line or paragraph separator or another
// odd space is not touched by an edit elsewhere: a save writes it as the
// file had it. The edited block itself is written from the page.
TEST(MarkdownEditView, AnEditElsewhereKeepsALoneCRAndALineSeparator)
{
    const struct {
        const char* name;
        QByteArray file;
        const char* edited; // the text of the block typed into
        QByteArray head;    // that block as the file has it
        QByteArray written; // and as the save writes it
    } cases[] = {
        {"lone CR", "# Head\n\nLone\rcr para.\n\nLine\xE2\x80\xA8sep para.\n", "Head", "# Head\n", "# HeadZ\n"},
        {"line separator", "# Head\n\nLine\xE2\x80\xA8sep para.\n", "Head", "# Head\n", "# HeadZ\n"},
        {"paragraph separator", "# Head\n\nPara\xE2\x80\xA9sep para.\n\nend\n", "Head", "# Head\n", "# HeadZ\n"},
        {"CR LF file", "# Head\r\n\r\n- item\xE2\x80\xA8one\r\n- two\r\n\r\nLone\rcr\r\n", "Head", "# Head\r\n",
         "# HeadZ\r\n"},
        {"no-break space", "# Head\n\nno\xC2\xA0" "break  and\ttab\n", "Head", "# Head\n", "# HeadZ\n"},
        {"form feed", "# Head\n\nform\x0C" "feed para.\n", "Head", "# Head\n", "# HeadZ\n"},
        // Typed into, the block with the lone CR is written as the page has it.
        {"edited block", "# Head\n\nLone\rcr para.\n\nLine\xE2\x80\xA8sep para.\n", "Lone", "Lone\rcr para.",
         "ZLone cr para."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MarkdownEditor e(QStringLiteral("breaks.md"), c.file);
        ASSERT_TRUE(e.open());
        ASSERT_TRUE(e.view->ready());
        EXPECT_FALSE(e.edit.dirty());
        const int block = e.blockStarting(QString::fromUtf8(c.edited));
        ASSERT_GE(block, 0);
        e.text()->setFocus();
        QTextCursor at(e.text()->document());
        at.setPosition(QByteArray(c.edited) == "Head" ? block + 4 : block);
        e.text()->setTextCursor(at);
        QTest::keyClicks(e.text(), "Z");
        ASSERT_EQ(e.save(), true);
        QByteArray expected = c.file;
        expected.replace(c.head, c.written);
        EXPECT_EQ(test::readFile(e.path).toStdString(), expected.toStdString());
        // Saved, the page matches the file again.
        EXPECT_TRUE(waitUntil([&] { return !e.edit.dirty(); }));
    }
}
