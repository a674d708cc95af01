// The grey guidance of empty lines and empty pages, and the repair of the
// caret's line after a block is taken out of it.

#include "pages/PageInteriorSupport.h"
#include "pages/tools/PageSlashMenu.h"
#include "pages/editor/PageHints.h"

#include <QDir>
#include <QImage>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace corbelia::test {
namespace {

// Puts the caret on empty lines and pages and checks which hint the view reports, and in places
// that grey text was really painted. The picture helper saves each grab in a shots folder under
// the working directory and returns it, and the ink helper looks for dark pixels in a band of it.
// The page placeholder and the line hint are separate answers, and which one applies depends on
// the page's content, the caret's line, the focus and whether the page is a note. The last test
// removes an image's character behind the view's back and checks that the line left over becomes
// plain.
QImage shot(QWidget* w, const QString& name) {
    QDir().mkpath(QStringLiteral("shots"));
    const QImage image = w->grab().toImage();
    image.save(QStringLiteral("shots/") + name + QStringLiteral(".png"));
    return image;
}

// Whether any pixel in the band is darker than the page's white.
bool inked(const QImage& image, const QRect& band) {
    // The band is clipped to the image, so one that reaches past an edge is read only where pixels
    // exist, and one wholly outside counts as blank. Both ends are inclusive: QRect(60, 0, 300,
    // 60) covers x 60 to 359 and y 0 to 59.
    for (int y = std::max(band.top(), 0); y <= std::min(band.bottom(), image.height() - 1); ++y)
        for (int x = std::max(band.left(), 0); x <= std::min(band.right(), image.width() - 1); ++x)
            if (qGray(image.pixel(x, y)) < 235) return true;
    return false;
}

TEST(PageHints, AnEmptyPageShowsItsPlaceholderUntilTyping) {
    TypedPage page;
    EXPECT_EQ(page.view()->hints().pagePlaceholder(),
              QStringLiteral("Start writing, or type ‘/’ for commands and ‘@’ to mention"));
    EXPECT_FALSE(page.view()->hints().lineHint()) << "never the line hint as well";
    const QImage empty = shot(page.view(), QStringLiteral("page-hint-empty"));
    EXPECT_TRUE(inked(empty, QRect(60, 0, 300, 60)));
    page.type(QStringLiteral("a"));
    EXPECT_FALSE(page.view()->hints().pagePlaceholder());
    // Deleting the one letter empties the page again, and the placeholder must return without a
    // reload.
    page.key(Qt::Key_Backspace);
    EXPECT_TRUE(page.view()->hints().pagePlaceholder());

    TypedPage notes(PageDocument::emptyDocumentJSON(), true);
    EXPECT_EQ(notes.view()->hints().pagePlaceholder(), QStringLiteral("Add a note…"));
}

TEST(PageHints, EmptyLinesSayWhatTheyAre) {
    // A heading with no content array is an empty line that still has its kind and level.
    const QString heading = QStringLiteral(R"({"type":"heading","attrs":{"level":2}})");
    TypedPage page(pageOf({para(QStringLiteral("text")), heading, QStringLiteral(R"({"type":"paragraph"})")}));
    page.page.caret(page.page.paragraph(1).position());
    EXPECT_EQ(page.view()->hints().lineHint(), QStringLiteral("Heading 2"));
    page.page.caret(page.page.paragraph(2).position());
    EXPECT_EQ(page.view()->hints().lineHint(), QStringLiteral("Type ‘/’ for commands, ‘@’ to mention"));
    const QImage focused = shot(page.view(), QStringLiteral("page-hint-line"));
    const QRectF line = page.view()->paragraphFrame(page.page.paragraph(2));
    // The frame's first 60 pixels are left out, so something dark at its left edge, such as a
    // caret, does not pass for the hint.
    EXPECT_TRUE(inked(focused, line.toRect().adjusted(60, 0, 0, 0)));
    // Only the focused view shows a plain line's hint; headings show it anyway.
    page.view()->clearFocus();
    // Without this check a view that had kept the focus would make the next expectations test the
    // wrong state.
    ASSERT_FALSE(page.view()->hasFocus());
    EXPECT_FALSE(page.view()->hints().lineHint());
    page.page.caret(page.page.paragraph(1).position());
    EXPECT_EQ(page.view()->hints().lineHint(), QStringLiteral("Heading 2"));
    page.view()->setFocus();
    ASSERT_TRUE(page.view()->hasFocus());
    // A bare slash on an empty line filters.
    page.page.caret(page.page.paragraph(2).position());
    page.type(QStringLiteral("/"));
    // The typed slash is deleted again and the menu is then opened by a direct call, so the line
    // holds no typed text at that moment.
    page.key(Qt::Key_Backspace);
    page.view()->slash().open();
    EXPECT_EQ(page.view()->hints().lineHint(), QStringLiteral("Type to filter…"));
    page.view()->slash().close();

    // Lists, to-dos, quotes and code name themselves; dividers say nothing.
    struct Case {
        const char* typed;
        std::optional<QString> hint;
    };
    // Each prefix is typed with its closing space on a fresh page, so one conversion cannot
    // influence the next.
    for (const Case& c : {Case{"- ", QStringLiteral("List")}, Case{"[] ", QStringLiteral("To-do")},
                          Case{"> ", QStringLiteral("Quote")}, Case{"``` ", QStringLiteral("Code")}}) {
        // The first paragraph keeps the page from being empty; an empty page would show its
        // placeholder and no line hint.
        TypedPage kind(pageOf({para(QStringLiteral("x")), QStringLiteral(R"({"type":"paragraph"})")}));
        kind.page.caret(kind.page.paragraph(1).position());
        kind.type(QString::fromUtf8(c.typed));
        EXPECT_EQ(kind.view()->hints().lineHint(), c.hint) << c.typed;
    }
    TypedPage notes(pageOf({para(QStringLiteral("x")), QStringLiteral(R"({"type":"paragraph"})")}), true);
    notes.page.caret(notes.page.paragraph(1).position());
    EXPECT_FALSE(notes.view()->hints().lineHint()) << "notes show no plain-line hint";
}

TEST(PageHints, AKeptLineWithoutItsBlockIsPlainAgain) {
    TypedPage page(pageOf({para(QStringLiteral("a")),
                           QStringLiteral(R"({"type":"image","attrs":{"src":"data:image/png;base64,AA==","alt":null,"title":null}})"),
                           para(QStringLiteral("b"))}));
    // Position of the image's paragraph, which holds the single character standing for the image.
    const int at = page.page.paragraph(1).position();
    ASSERT_EQ(page.kind(1), Block::raw);
    // The block's character goes, its paragraph stays.
    QTextCursor c(page.page.doc());
    c.setPosition(at);
    // Selects exactly that one character. The paragraph's end lies outside the selection, so the
    // line survives the removal and index 1 still refers to it.
    c.setPosition(at + 1, QTextCursor::KeepAnchor);
    c.removeSelectedText();
    page.page.caret(at);
    // The cursor changed the document directly, not through typing, so the view is told of the
    // change by hand, with the caret already on the line to be repaired.
    page.view()->didChangeText();
    EXPECT_EQ(page.kind(1), Block::p);
    EXPECT_EQ(page.depth(1), 0);
    // The kind alone is not enough: the key that marked the paragraph as a raw block must be gone
    // too.
    EXPECT_FALSE(page.page.paragraphKey(1, PageKey::raw).isValid());
    page.type(QStringLiteral("x"));
    EXPECT_GT(QFontInfo(page.view()->currentCharFormat().font()).pixelSize(), 4) << "typing uses the body font";
}

} // namespace
} // namespace corbelia::test
