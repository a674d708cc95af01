// A page with every block kind, drawn at two widths, for a person to look at.

#include "pages/PageEditorSupport.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace corbelia::test {
namespace {

// Draws hand-made page documents in a real editor widget and saves the pictures as PNG files in a
// shots folder of the build directory, with a few checks on what was drawn. Two builders supply
// the JSON: one glues string fragments into a page of many block kinds, the other makes code
// blocks through Qt's JSON classes. Both tests keep the same order: make the folder, build the
// fixture, size and show the view, let pending events run, then grab the image. The checks after
// the grab read the picture or the paragraph layouts, so they depend on that order.
QString everyBlock() {
    // The words go between the quotes unescaped, so they must not hold a double quote, a backslash
    // or a control character, or the JSON no longer parses.
    auto text = [](const char* t) {
        return QStringLiteral(R"({"type":"text","text":")") + QString::fromUtf8(t) + u'"' + u'}';
    };
    // The inner string is already a comma-separated run of inline nodes; no commas are added here.
    auto p = [&](const QString& inner) {
        return QStringLiteral(R"({"type":"paragraph","content":[)") + inner + u']' + u'}';
    };
    // The level is filled in before the title is appended, so a percent sign in a title is not
    // taken for a placeholder.
    auto h = [&](int level, const char* t) {
        return QStringLiteral(R"({"type":"heading","attrs":{"level":%1},"content":[)").arg(level) + text(t) +
               u']' + u'}';
    };
    // A nested list goes into the item's own content, after its paragraph, and the comma is
    // written only when there is one: item("Deeper") holds a paragraph alone, while the "Bullet"
    // item holds a paragraph, a comma and a list.
    auto item = [&](const char* t, const QString& children = {}) {
        return QStringLiteral(R"({"type":"listItem","content":[)") + p(text(t)) +
               (children.isEmpty() ? QString() : u',' + children) + u']' + u'}';
    };
    // The flag is written without quotes, which makes it a JSON boolean and not a string.
    auto task = [&](const char* t, bool checked) {
        return QStringLiteral(R"({"type":"taskItem","attrs":{"checked":%1},"content":[)")
                   .arg(checked ? "true" : "false") +
               p(text(t)) + u']' + u'}';
    };
    // Left open on purpose: the row helper puts the paragraph in and closes the array and the
    // object after it.
    const QString cell = QStringLiteral(R"({"type":"tableCell","content":[)");
    auto row = [&](const char* a, const char* b) {
        return QStringLiteral(R"({"type":"tableRow","content":[)") + cell + p(text(a)) + u']' + u'}' + u',' +
               cell + p(text(b)) + u']' + u'}' + u']' + u'}';
    };
    // The marked runs (bold, italic and so on) end in a comma of their own, while text() ends
    // without one, which is why a comma follows some pieces and not others. A doubled or missing
    // comma breaks the whole document, not just its block.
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
    // Saving an image does not create folders, so this comes first; mkpath also succeeds when the
    // folder is already there.
    QDir().mkpath(buildDir() + QStringLiteral("/shots"));
    for (int width : {420, 820}) {
        EditorFixture page(everyBlock(), width);
        // Guards the hand-glued JSON: a page that came out short stops the test here, and the
        // message prints the JSON to look through.
        ASSERT_GT(page.doc()->blockCount(), 20) << everyBlock().toStdString();
        // A grab paints the widget at its present size, without scrolling, so the view is made
        // tall to get the page into one picture.
        page.view->resize(width, 2300);
        page.view->show();
        QApplication::processEvents();
        // The image is measured in device pixels and the view in logical ones, so the crop and the
        // pixel look-up below multiply by the ratio. At a ratio of 2 the crop starts at y 320
        // instead of 160. Its logical width is 420 for the narrow view and 600 for the wide one.
        const QImage shot = page.view->grab().toImage();
        ASSERT_FALSE(shot.isNull());
        shot.save(buildDir() + QStringLiteral("/shots/page-editor-blocks-%1.png").arg(width));
        // The lists, check boxes, quote and code at full size.
        shot.copy(QRect(QPoint(0, 160) * shot.devicePixelRatio(), QSize(std::min(width, 600), 560) * shot.devicePixelRatio()))
            .save(buildDir() + QStringLiteral("/shots/page-editor-fragments-%1.png").arg(width));
        // The code block's box is drawn behind its text.
        const QTextBlock code = [&] {
            // Takes the first code block in document order. With none found the lambda returns an
            // invalid block, which the assertion after it catches before its position is used.
            for (QTextBlock b = page.doc()->begin(); b.isValid(); b = b.next())
                if (PageStyle::block(b) == Block::code) return b;
            return QTextBlock();
        }();
        ASSERT_TRUE(code.isValid());
        QTextCursor at(page.doc());
        at.setPosition(code.position());
        // Eight pixels left of and above the first character is still inside the box but clear of
        // the letters, so the pixel there should be the plain fill.
        const QPoint inside = page.view->cursorRect(at).topLeft() + QPoint(-8, -8);
        // Both sides are compared as opaque RGB values, so transparency plays no part.
        EXPECT_EQ(shot.pixelColor(inside * shot.devicePixelRatio()).rgb(),
                  PageStyle::standardPalette().code.rgb());
    }
}


// Building the node from JSON objects escapes the line breaks and quotes that the code samples
// contain, which the fragment helpers of everyBlock would not do.
QString codeBlock(const char* language, const char* code) {
    QJsonObject text{{QStringLiteral("type"), QStringLiteral("text")}, {QStringLiteral("text"), QString::fromUtf8(code)}};
    QJsonObject node{{QStringLiteral("type"), QStringLiteral("codeBlock")},
                     {QStringLiteral("attrs"), QJsonObject{{QStringLiteral("language"), QString::fromLatin1(language)}}},
                     {QStringLiteral("content"), QJsonArray{text}}};
    return QString::fromUtf8(QJsonDocument(node).toJson(QJsonDocument::Compact));
}

TEST(PageEditorShots, CodeInEachColouredLanguage) {
    QDir().mkpath(buildDir() + QStringLiteral("/shots"));
    const QString json = pageOf({
        codeBlock("sql", "-- the newest first\nSELECT id, title FROM pages\nWHERE updated_at > 1700000000\nORDER BY updated_at DESC LIMIT 20;"),
        codeBlock("python", "#!/usr/bin/env python3\ndef greet(name):\n    # say hello\n    print(f'hello {name}', 42)\n    return None"),
        codeBlock("ts", "import { open } from './library';\nexport async function load(id: string) {\n  const page = await open(id); // cached\n  return page ?? null;\n}"),
        codeBlock("bash", "#!/bin/bash\nset -e\nfor f in *.md; do\n  echo \"$f\" # each file\ndone"),
        codeBlock("css", ".card {\n  margin: auto; /* centred */\n  color: #333;\n  width: 320px;\n}"),
        para(QStringLiteral("The end.")),
    });
    // The same document is drawn in both looks, with a new fixture for each so that nothing
    // carries over from the first.
    for (bool glass : {false, true}) {
        EditorFixture page(json, 620);
        page.view->setLook(PageStyle::Look{.glass = glass});
        // The glass look gets a dark base colour here, set before the view is shown and grabbed.
        if (glass) {
            QPalette pal = page.view->palette();
            pal.setColor(QPalette::Base, QColor(38, 40, 46));
            page.view->setPalette(pal);
        }
        page.view->resize(620, 1000);
        page.view->show();
        QApplication::processEvents();
        // The colours are looked for in the layouts' extra formats, which lie over the text
        // without being part of the document. They are read after this grab has painted the view.
        const QImage shot = page.view->grab().toImage();
        ASSERT_FALSE(shot.isNull());
        shot.save(buildDir() + QStringLiteral("/shots/page-editor-code-%1.png").arg(glass ? "glass" : "standard"));
        // Every code paragraph was coloured for its drawing.
        for (int n = 0; n < 5; ++n) EXPECT_FALSE(page.paragraph(n).layout()->formats().isEmpty()) << n;
    }
}

} // namespace
} // namespace corbelia::test
