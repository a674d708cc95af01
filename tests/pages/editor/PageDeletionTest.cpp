// Deleting next to and over pictures, tables and embeds: blocks go whole,
// a first Delete beside one picks it, and lines never join a block.

#include "pages/PageInteriorSupport.h"

#include "pages/document/PageBlockAttachment.h"
#include "pages/editor/PageDeletion.h"
#include "pages/editor/PageUndoSteps.h"

#include <QClipboard>
#include <QMimeData>
#include <gtest/gtest.h>

namespace corbelia::test {
namespace {

QString picture() {
    return QStringLiteral(R"({"type":"image","attrs":{"src":"data:image/png;base64,iVBORw0KGgo=","alt":null,"title":null}})");
}
QString embed() {
    return QStringLiteral(R"({"type":"embed","attrs":{"id":"e1","kind":"page","label":"E","icon":null,"href":null}})");
}
const QString emptyPara = QStringLiteral(R"({"type":"paragraph"})");

int blocks(const TypedPage& page) {
    int n = 0;
    for (QTextBlock b = page.page.doc()->begin(); b.isValid(); b = b.next())
        if (page.view()->blockAttachment(b.position())) ++n;
    return n;
}

TEST(PageDeletion, BackspaceAfterAPicturePicksItThenDeletesIt) {
    TypedPage page(pageOf({para(QStringLiteral("top")), picture(), emptyPara, para(QStringLiteral("end"))}));
    const int line = page.page.paragraph(2).position();
    page.page.caret(line);
    page.key(Qt::Key_Backspace);
    // The empty line under the picture went; the picture is picked.
    EXPECT_EQ(page.page.doc()->blockCount(), 4 - 1);
    ASSERT_TRUE(page.view()->deletion().picked());
    EXPECT_TRUE(page.view()->deletion().picked()->attachment->selected());
    EXPECT_EQ(blocks(page), 1);
    page.key(Qt::Key_Backspace);
    EXPECT_EQ(blocks(page), 0);
    EXPECT_EQ(page.text(0), QStringLiteral("top"));
    EXPECT_EQ(page.text(1), QStringLiteral("end"));

    // Beside a non-empty line the text stays; typing drops the pick.
    TypedPage text(pageOf({picture(), para(QStringLiteral("words"))}));
    text.page.caret(text.page.paragraph(1).position());
    text.key(Qt::Key_Backspace);
    ASSERT_TRUE(text.view()->deletion().picked());
    EXPECT_EQ(text.text(1), QStringLiteral("words"));
    const std::shared_ptr<PageBlockAttachment> picked = text.view()->deletion().picked()->attachment;
    text.type(QStringLiteral("x"));
    EXPECT_FALSE(text.view()->deletion().picked());
    EXPECT_FALSE(picked->selected());
    EXPECT_EQ(blocks(text), 1);
}

TEST(PageDeletion, TheEmptyLineStaysWhenItIsMoreThanAnEmptyLine) {
    const QString item = QStringLiteral(R"({"type":"bulletList","content":[{"type":"listItem","content":[{"type":"paragraph"}]}]})");
    for (const QString& after : {item, QStringLiteral(R"({"type":"blockquote","content":[{"type":"paragraph"}]})")}) {
        TypedPage page(pageOf({picture(), after, para(QStringLiteral("end"))}));
        const int count = page.page.doc()->blockCount();
        page.page.caret(page.page.paragraph(1).position());
        page.key(Qt::Key_Backspace);
        // The block-start rules run first: the line becomes plain, nothing is picked.
        EXPECT_EQ(page.page.doc()->blockCount(), count);
        EXPECT_EQ(blocks(page), 1);
    }
    // The text's last paragraph stays too.
    TypedPage last(pageOf({picture(), emptyPara}));
    const int count = last.page.doc()->blockCount();
    last.page.caret(last.page.paragraph(count - 1).position());
    last.key(Qt::Key_Backspace);
    EXPECT_EQ(last.page.doc()->blockCount(), count);
    EXPECT_TRUE(last.view()->deletion().picked());
}

TEST(PageDeletion, BlocksUnderTheCaretOrSelectedGoWhole) {
    // The caret just after a picture's character: Backspace deletes it and
    // the caret goes to the end of the line above.
    TypedPage page(pageOf({para(QStringLiteral("above")), picture(), para(QStringLiteral("below"))}));
    page.page.caret(page.page.paragraph(1).position() + 1);
    page.key(Qt::Key_Backspace);
    EXPECT_EQ(blocks(page), 0);
    EXPECT_EQ(page.caret(), 5);
    EXPECT_EQ(page.text(1), QStringLiteral("below"));
    // One undo brings it back.
    page.view()->undoSteps().undo();
    QApplication::processEvents();
    EXPECT_EQ(blocks(page), 1);

    // Selected exactly: Forward Delete and Cut take it, Cut onto the clipboard.
    TypedPage cut(pageOf({para(QStringLiteral("a")), picture(), para(QStringLiteral("b"))}));
    const int at = cut.page.paragraph(1).position();
    cut.page.caret(at + 1, at);
    cut.key(Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(blocks(cut), 0);
    EXPECT_TRUE(QApplication::clipboard()->mimeData()->hasFormat(QStringLiteral("app.corbelia.page-fragment")));
    TypedPage forward(pageOf({para(QStringLiteral("a")), picture(), para(QStringLiteral("b"))}));
    forward.page.caret(at + 2, at);
    forward.key(Qt::Key_Delete);
    EXPECT_EQ(blocks(forward), 0);
    EXPECT_EQ(forward.text(0), QStringLiteral("a"));
    EXPECT_EQ(forward.text(1), QStringLiteral("b"));
}

TEST(PageDeletion, ForwardDeleteBeforeAnEmbedPicksItThenDeletesIt) {
    TypedPage page(pageOf({para(QStringLiteral("text")), embed(), para(QStringLiteral("end"))}));
    page.page.caret(4);
    page.key(Qt::Key_Delete);
    ASSERT_TRUE(page.view()->deletion().picked());
    EXPECT_EQ(page.text(0), QStringLiteral("text"));
    page.key(Qt::Key_Delete);
    EXPECT_EQ(blocks(page), 0);
    EXPECT_EQ(page.text(0), QStringLiteral("text"));
    EXPECT_EQ(page.text(1), QStringLiteral("end"));

    // Control-K at the end of a line's text acts as Forward Delete there.
    TypedPage kill(pageOf({para(QStringLiteral("text")), embed()}));
    kill.page.caret(4);
    kill.view()->deletion().byUnit(false);
    EXPECT_TRUE(kill.view()->deletion().picked());
}

TEST(PageDeletion, LinesNeverJoinABlockAndTheWholeTextLeavesAPlainLine) {
    // Between plain lines Backspace joins as usual.
    TypedPage plain(pageOf({para(QStringLiteral("a")), para(QStringLiteral("b"))}));
    plain.page.caret(2);
    plain.key(Qt::Key_Backspace);
    EXPECT_EQ(plain.text(0), QStringLiteral("ab"));

    TypedPage all(pageOf({R"({"type":"heading","attrs":{"level":2},"content":[{"type":"text","text":"H"}]})",
                          para(QStringLiteral("body")), picture(), para(QStringLiteral("end"))}));
    const QString before = all.page.json();
    all.view()->selectAll();
    all.key(Qt::Key_Backspace);
    EXPECT_EQ(all.page.doc()->blockCount(), 1);
    EXPECT_EQ(all.kind(0), Block::p);
    EXPECT_EQ(all.depth(0), 0);
    // One undo brings everything back, one redo takes it away again.
    all.view()->undoSteps().undo();
    QApplication::processEvents();
    EXPECT_EQ(all.page.json(), before);
    all.view()->undoSteps().redo();
    EXPECT_EQ(all.page.doc()->blockCount(), 1);
    all.view()->undoSteps().undo();
    EXPECT_EQ(all.page.json(), before);
}

} // namespace
} // namespace corbelia::test
