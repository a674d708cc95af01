// A page with every block kind, drawn at two widths, for a person to look at.

#include "PageEditorSupport.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <gtest/gtest.h>

namespace corbelia::test {
namespace {

// Builds the page's JSON by joining strings, innermost pieces first. Each chain has to start with
// a QString: u']' + u'}' by itself would add two character codes into a number instead of making
// text.
QString everyBlock() {
    // The text goes in unescaped, so a double quote or a backslash in it would break the JSON.
    auto text = [](const char* t) {
        return QStringLiteral(R"({"type":"text","text":")") + QString::fromUtf8(t) + u'"' + u'}';
    };
    // Takes finished JSON runs, not plain text, so one paragraph can hold several runs with
    // different marks, separated by commas the caller writes.
    auto p = [&](const QString& inner) {
        return QStringLiteral(R"({"type":"paragraph","content":[)") + inner + u']' + u'}';
    };
    auto h = [&](int level, const char* t) {
        return QStringLiteral(R"({"type":"heading","attrs":{"level":%1},"content":[)").arg(level) + text(t) +
               u']' + u'}';
    };
    // A nested list goes inside the item, after its paragraph. The comma is added only when there
    // are children, as JSON allows none before the closing bracket.
    auto item = [&](const char* t, const QString& children = {}) {
        return QStringLiteral(R"({"type":"listItem","content":[)") + p(text(t)) +
               (children.isEmpty() ? QString() : u',' + children) + u']' + u'}';
    };
    // The state is written as a bare true or false, which makes it a JSON boolean rather than a
    // string.
    auto task = [&](const char* t, bool checked) {
        return QStringLiteral(R"({"type":"taskItem","attrs":{"checked":%1},"content":[)")
                   .arg(checked ? "true" : "false") +
               p(text(t)) + u']' + u'}';
    };
    // Opens a cell and leaves it open: row adds the paragraph and the closing brackets for each of
    // its two cells, then closes itself.
    const QString cell = QStringLiteral(R"({"type":"tableCell","content":[)");
    auto row = [&](const char* a, const char* b) {
        return QStringLiteral(R"({"type":"tableRow","content":[)") + cell + p(text(a)) + u']' + u'}' + u',' +
               cell + p(text(b)) + u']' + u'}' + u']' + u'}';
    };
    // pageOf puts the commas between these entries, so none ends in one. Inside the paragraph they
    // are written by hand: the marked runs carry theirs in the literal, the plain runs get u','
    // after them.
    return pageOf({
        h(1, "A page with every block"),
        p(text("Plain text with ") + u',' +
          QStringLiteral(R"({"type":"text","text":"bold","marks":[{"type":"bold"}]},)") + text(", ") + u',' +
          QStringLiteral(R"({"type":"text","text":"italic","marks":[{"type":"italic"}]},)") + text(", ") +
          u',' + QStringLiteral(R"({"type":"text","text":"code","marks":[{"type":"code"}]},)") + text(", ") +
          u',' + QStringLiteral(R"({"type":"text","text":"struck","marks":[{"type":"strike"}]},)") +
          text(" and a ") + u',' +
          QStringLiteral(
              R"({"type":"text","text":"link","marks":[{"type":"link","attrs":{"href":"https://example.com"}}]},)") +
          text(" in a paragraph long enough to wrap onto a second line at the narrow width.")),
        h(2, "Lists"),
        QStringLiteral(R"({"type":"bulletList","content":[)") +
            item("Bullet", QStringLiteral(R"({"type":"bulletList","content":[)") +
                               item("Nested bullet", QStringLiteral(R"({"type":"bulletList","content":[)") +
                                                         item("Deeper") + u']' + u'}') +
                               u']' + u'}') +
            u',' + item("Second bullet") + u']' + u'}',
        QStringLiteral(R"({"type":"orderedList","content":[)") +
            item("First", QStringLiteral(R"({"type":"orderedList","content":[)") + item("Letter a") + u',' +
                              item("Letter b", QStringLiteral(R"({"type":"orderedList","content":[)") +
                                                   item("Roman i") + u',' + item("Roman ii") + u']' + u'}') +
                              u']' + u'}') +
            u',' + item("Second") + u',' + item("Third") + u']' + u'}',
        QStringLiteral(R"({"type":"taskList","content":[)") + task("An open to-do", false) + u',' +
            task("A done to-do", true) + u']' + u'}',
        h(3, "Quote and code"),
        QStringLiteral(R"({"type":"blockquote","content":[)") + p(text("A quote over")) + u',' +
            p(text("two lines.")) + u']' + u'}',
        QStringLiteral(
            R"({"type":"codeBlock","attrs":{"language":"js"},"content":[{"type":"text","text":"const a = 1;\nconsole.log(a);"}]})"),
        QStringLiteral(R"({"type":"horizontalRule"})"),
        h(4, "Heading four"),
        h(5, "Heading five"),
        h(6, "Heading six"),
        QStringLiteral(R"({"type":"table","content":[)") + row("Name", "Value") + u',' + row("Alpha", "1") +
            u',' + row("Beta", "2") + u']' + u'}',
        QStringLiteral(
            R"({"type":"image","attrs":{"src":"picture.png","alt":"A picture","width":640,"height":200}})"),
        QStringLiteral(R"({"type":"embed","attrs":{"id":"n1","title":"An embedded item"}})"),
        p(text("The end.")),
    });
}

TEST(PageEditorShots, EveryBlockKindAtTwoWidths) {
    // QImage::save does not create folders, so the folder has to be there first.
    QDir().mkpath(buildDir() + QStringLiteral("/shots"));
    for (int width : {420, 820}) {
        EditorFixture page(everyBlock(), width);
        // Stops early if the page did not load in full, and prints the JSON so that a misplaced
        // comma or bracket can be found.
        ASSERT_GT(page.doc()->blockCount(), 20) << everyBlock().toStdString();
        // A grab shows just the widget's own area, and the fixture leaves the view 480 high, which
        // would cut off the later blocks.
        page.view->resize(width, 2300);
        page.view->show();
        // Lets the pending show, resize and layout events run before the picture is taken.
        QApplication::processEvents();
        const QImage shot = page.view->grab().toImage();
        ASSERT_FALSE(shot.isNull());
        // Saved ahead of the colour check, so the picture is there to look at even when that check
        // fails. The width keeps the two names apart, as in page-editor-blocks-420.png.
        shot.save(buildDir() + QStringLiteral("/shots/page-editor-blocks-%1.png").arg(width));
        // The code block's box is drawn behind its text.
        const QTextBlock code = [&] {
            // Takes the first code block in document order. Without one, the invalid block
            // returned below fails the assertion before its position is used.
            for (QTextBlock b = page.doc()->begin(); b.isValid(); b = b.next())
                if (PageStyle::block(b) == Block::code) return b;
            return QTextBlock();
        }();
        ASSERT_TRUE(code.isValid());
        QTextCursor at(page.doc());
        at.setPosition(code.position());
        // Eight pixels up and left of the first character lies in the box's margin, clear of the
        // letters, so the pixel there shows the background alone.
        const QPoint inside = page.view->cursorRect(at).topLeft() + QPoint(-8, -8);
        // The point is in widget units and the picture in device pixels: at a ratio of 2, (20,
        // 900) is read at (40, 1800). rgb() leaves transparency out of the comparison.
        EXPECT_EQ(shot.pixelColor(inside * shot.devicePixelRatio()).rgb(),
                  PageStyle::standardPalette().code.rgb());
    }
}

} // namespace
} // namespace corbelia::test
