// The page look's numbers, fonts and list markers, and restyling the
// editor's text storage from the meaning its paragraphs carry.

#include "pages/PageEditorSupport.h"

#include "interface/Fonts.h"
#include "pages/document/PageStyle.h"

#include <QImage>
#include <QScrollBar>
#include <QGlyphRun>
#include <QTextLayout>
#include "pages/document/PageSettings.h"
#include <gtest/gtest.h>

namespace corbelia::test {
namespace {

TEST(PageStyle, ListMarkersCountByDepth) {
    struct Case {
        qint64 number, depth;
        const char* marker;
    };
    const Case cases[] = {{3, 0, "3"},  {3, 1, "c"},          {3, 2, "iii"},          {3, 3, "3"},
                          {0, 1, "a"},  {26, 1, "z"},         {27, 1, "aa"},          {28, 1, "ab"},
                          {4, 2, "iv"}, {1994, 2, "mcmxciv"}, {4000, 2, "mmmcmxcix"}, {0, 2, "i"},
                          {12, 4, "l"}};
    for (const Case& c : cases)
        EXPECT_EQ(PageStyle::listMarker(c.number, c.depth), QString::fromUtf8(c.marker))
            << c.number << " " << c.depth;
}

TEST(PageStyle, MetricsSpacingAndIndents) {
    const PageStyle::Look page;
    const PageStyle::Look notes{PageSettings::Font::standard, false, false, true};
    const PageStyle::Look small{PageSettings::Font::standard, true, false, false};
    EXPECT_DOUBLE_EQ(PageStyle::metrics(Block::p, page).size, 16.5);
    EXPECT_DOUBLE_EQ(PageStyle::metrics(Block::p, small).size, 15.4);
    EXPECT_NEAR(PageStyle::metrics(Block::p, notes).size, 14.3, 1e-9);
    EXPECT_DOUBLE_EQ(PageStyle::metrics(Block::h1, page).size, 28.6);
    EXPECT_DOUBLE_EQ(PageStyle::lineHeight(Block::p, page), 28); // round(16.5 x 1.7)
    EXPECT_DOUBLE_EQ(PageStyle::lineHeight(Block::h1, page), 36);
    EXPECT_DOUBLE_EQ(PageStyle::spacing(Block::p, notes).padTop, 0);

    // Quotes touch each other; the last keeps its room below.
    EXPECT_EQ(PageStyle::spacing(Block::quote, Block::quote, Block::quote, page),
              (PageStyle::Spacing{0, 0, 0, 0}));
    EXPECT_EQ(PageStyle::spacing(Block::quote, Block::p, std::nullopt, page),
              (PageStyle::Spacing{0, 0, 6.6, 6.6}));

    EXPECT_NEAR(PageStyle::indent(Block::ul, 2), 3 * 26.4, 1e-9);
    EXPECT_NEAR(PageStyle::indent(Block::quote, 0), 20.9, 1e-9);
    EXPECT_NEAR(PageStyle::indent(Block::code, 1), 26.4 + 15.4, 1e-9);
    EXPECT_NEAR(PageStyle::indent(Block::h2, 1), 26.4, 1e-9);
}

TEST(PageStyle, FontsFollowTheRunAndTheLook) {
    const PageStyle::Look page;
    const QFont body = PageStyle::font(Block::p, false, false, false, page);
    const QFont bold = PageStyle::font(Block::p, true, false, false, page);
    EXPECT_GT(bold.weight(), body.weight());
    // Inline code in an h1: 0.86 of its unscaled size, scaled again, in the mono face.
    const QFont code = PageStyle::font(Block::h1, false, false, true, page);
    EXPECT_NEAR(code.pointSizeF(), fontPoints(28.6 / 1.1 * 0.86 * 1.1), 0.01);
    EXPECT_EQ(code.weight(), QFont::Normal);
    EXPECT_EQ(code.family(), monoFont(false, false, 12).family());
    EXPECT_EQ(PageStyle::font(Block::h1, true, false, true, page).weight(), QFont::Bold);
    // A serif page without its display face falls back to the system font
    // of the same size; with it, the face at 1.1 times the size.
    const QFont serif = PageStyle::font(Block::p, false, true, false, {PageSettings::Font::serif});
    EXPECT_NEAR(serif.pointSizeF(), fontPoints(16.5), 0.01);
    EXPECT_TRUE(serif.italic());
}

TEST(PageStyle, LooksAreKeptPerStorageUntilItGoes) {
    auto doc = std::make_unique<QTextDocument>();
    EXPECT_EQ(PageStyle::look(doc.get()), PageStyle::Look{});
    const PageStyle::Look glass{PageSettings::Font::mono, false, true, false};
    PageStyle::registerLook(glass, doc.get());
    EXPECT_EQ(PageStyle::look(doc.get()), glass);
    const QTextDocument* gone = doc.get();
    doc.reset();
    auto other = std::make_unique<QTextDocument>();
    if (other.get() == gone) {
        EXPECT_EQ(PageStyle::look(other.get()), PageStyle::Look{});
    }
}

// The gap between two paragraphs: the lower one's top margin (the text
// system's spacing after the upper one and before the lower one).
double gapAbove(const EditorFixture& page, int n) {
    return page.paragraph(n).blockFormat().topMargin();
}

TEST(PageRestyle, MarginsCollapseBetweenNeighbours) {
    const QString table =
        QStringLiteral(
            R"({"type":"table","content":[{"type":"tableRow","content":[{"type":"tableCell","content":[)") +
        para("a") + QStringLiteral("]}]}]}");
    EditorFixture page(pageOf(
        {para("one"),
         QStringLiteral(
             R"({"type":"heading","attrs":{"level":1},"content":[{"type":"text","text":"Title"}]})"),
         para("two"), QStringLiteral(R"({"type":"codeBlock","content":[{"type":"text","text":"x"}]})"),
         QStringLiteral(R"({"type":"blockquote","content":[)") + para("q1") + u',' + para("q2") + u']' + u'}',
         QStringLiteral(R"({"type":"heading","attrs":{"level":2},"content":[{"type":"text","text":"Sub"}]})"),
         table,
         QStringLiteral(
             R"({"type":"taskList","content":[{"type":"taskItem","attrs":{"checked":false},"content":[)") +
             para("todo") + u']' + u'}' + u']' + u'}'}));
    ASSERT_EQ(page.kind(1), Block::h1);
    // h1 after a paragraph: 30.8 before it, the paragraph's 3.3 after.
    EXPECT_NEAR(gapAbove(page, 1), 30.8 + 3.3, 1e-6);
    // A paragraph after an h1: its pad below the h1's 4.4.
    EXPECT_NEAR(gapAbove(page, 2), 4.4 + 3.3, 1e-6);
    // A quote after a code block: nothing before it (6.6 - 8.8 is negative).
    ASSERT_EQ(page.kind(4), Block::quote);
    EXPECT_NEAR(gapAbove(page, 4), 15.4 + 8.8 + 0, 1e-6);
    // Two quote paragraphs touch.
    ASSERT_EQ(page.kind(5), Block::quote);
    EXPECT_NEAR(gapAbove(page, 5), 0, 1e-6);
    // A table after an h2 (2.2 after it) has 6.6 before it.
    ASSERT_EQ(page.kind(7), Block::raw);
    EXPECT_NEAR(gapAbove(page, 7), 2.2 + 6.6, 1e-6);
    // A to-do row is at least 28.05 high: 0.05 more after it at 28.
    const QTextBlock last = page.paragraph(page.doc()->blockCount() - 1);
    EXPECT_EQ(PageStyle::block(last), Block::todo);
    EXPECT_NEAR(last.blockFormat().bottomMargin(), 1.1 + 0.05, 1e-6);
}

TEST(PageRestyle, RestylingTwiceWritesNothingAndMarksFollowMeaning) {
    EditorFixture page(pageOf({QStringLiteral(
        R"({"type":"taskList","content":[{"type":"taskItem","attrs":{"checked":true},"content":[{"type":"paragraph","content":[{"type":"text","text":"done "},{"type":"text","text":"link","marks":[{"type":"link","attrs":{"href":"https://example.com"}}]}]}]}]})")}));
    ASSERT_EQ(page.kind(0), Block::done);
    const PageStyle::Palette& palette = PageStyle::standardPalette();
    const QTextBlock b = page.paragraph(0);
    auto it = b.begin();
    EXPECT_EQ(it.fragment().charFormat().foreground().color(), palette.fg3);
    ++it;
    EXPECT_EQ(it.fragment().charFormat().foreground().color(), palette.accent);
    // The done line's strike is the page's to draw, across the whole row in
    // the colour of done things, not the text's own in the text's colour.
    EXPECT_FALSE(it.fragment().charFormat().fontStrikeOut());
    page.view->resize(400, 120);
    page.view->show();
    QApplication::processEvents();
    const QImage shot = page.view->viewport()->grab().toImage();
    shot.save(shotPath(QStringLiteral("done-todo-strike")));
    const QTextLayout* layout = b.layout();
    const QRectF row = layout->lineAt(0).rect().translated(layout->position() - QPointF(0, page.view->verticalScrollBar()->value()));
    int struck = 0;
    for (int y = int(row.top()); y < int(row.bottom()); ++y)
        for (int x = int(row.left()); x < int(row.right()); ++x)
            if (QColor(shot.pixel(x, y)).rgb() == palette.fg4.rgb()) ++struck;
    EXPECT_GT(struck, int(layout->lineAt(0).naturalTextWidth() * 0.8)) << "a line in fg4 as long as the text";

    const int steps = page.doc()->availableUndoSteps();
    const qint64 generation = page.view->generation();
    PageStyle::restyle(page.doc(), 0, page.doc()->characterCount(), true);
    EXPECT_EQ(page.view->generation(), generation);
    EXPECT_EQ(page.doc()->availableUndoSteps(), steps);

    // An empty storage restyles without failing.
    QTextDocument empty;
    PageStyle::restyle(&empty, 0, 0, true);
    PageStyle::restyleAround(&empty, 0, 0);
}

TEST(PageRestyle, PageTextSetsNoLigaturesAndKeepsItsSpacing) {
    const QString words = QStringLiteral("fi fl ffi office");
    // The serif face joins these letters where it is left to itself.
    QTextLayout plain(words, PageStyle::serifFont(15, false, false));
    plain.beginLayout();
    plain.createLine();
    plain.endLayout();
    ASSERT_LT(glyphCount(plain), words.size()) << "the serif face has no ligatures to leave out";

    for (const PageSettings::Font family : {PageSettings::Font::serif, PageSettings::Font::standard}) {
        EditorFixture page(pageOf({para(words), QStringLiteral(R"({"type":"heading","attrs":{"level":1},"content":[{"type":"text","text":"fi office"}]})")}));
        PageSettings settings;
        settings.font = family;
        page.view->apply(settings);
        page.view->resize(600, 300);
        page.view->show();
        QApplication::processEvents();
        for (int n = 0; n < 2; ++n) {
            const QTextBlock b = page.paragraph(n);
            ASSERT_TRUE(b.layout() && b.layout()->lineCount() > 0);
            EXPECT_EQ(glyphCount(*b.layout()), b.text().size()) << "paragraph " << n << " of a " << PageSettings::toText(family).toStdString() << " page";
            // Body text keeps the face's own spacing: no letter spacing is added.
            const QTextCharFormat f = b.begin().fragment().charFormat();
            if (n == 0) {
                EXPECT_FALSE(f.hasProperty(QTextFormat::FontLetterSpacing) &&
                             f.fontLetterSpacingType() == QFont::AbsoluteSpacing);
            }
        }
    }
}

} // namespace
} // namespace corbelia::test

namespace corbelia::test {

TEST(PageFragments, MarkersAndQuoteBarsStandWhereTheyShould) {
    // Bullets at depths 0 to 3, a numbered item, and a quote two levels in.
    const auto bullets = QStringLiteral(
        R"({"type":"bulletList","content":[{"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"zero"}]},)"
        R"({"type":"bulletList","content":[{"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"one"}]},)"
        R"({"type":"bulletList","content":[{"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"two"}]},)"
        R"({"type":"bulletList","content":[{"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"three"}]}]}]}]}]}]}]}]}]})");
    const auto numbered = QStringLiteral(
        R"({"type":"orderedList","content":[{"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"first"}]}]}]})");
    EditorFixture page(pageOf({bullets, numbered, para(QStringLiteral("plain"))}), 640);
    page.view->resize(640, 400);
    page.view->show();
    QApplication::processEvents();
    const QImage shot = page.view->viewport()->grab().toImage();
    shot.save(shotPath(QStringLiteral("page-fragments")));
    const int scroll = page.view->verticalScrollBar()->value();
    const auto line = [&](int n) {
        const QTextBlock b = page.paragraph(n);
        const QTextLine l = b.layout()->lineAt(0);
        return QRectF(b.layout()->position() + QPointF(l.x(), l.y() - scroll), QSizeF(l.naturalTextWidth(), l.height()));
    };
    const auto dark = [&](double x, double y) { return qGray(shot.pixel(int(std::lround(x)), int(std::lround(y)))) < 140; };
    // Each bullet is 5.5 wide and ends 10.45 before its text: filled at
    // depths 0 and 3, a ring at 1 (hollow centre), a square at 2.
    for (int depth = 0; depth < 4; ++depth) {
        const QRectF text = line(depth);
        const double centreX = text.left() - 15.95 + 2.75;
        const double centreY = text.center().y();
        EXPECT_EQ(dark(centreX, centreY), depth != 1) << "depth " << depth;
        EXPECT_FALSE(dark(text.left() - 15.95 - 2, centreY)) << "depth " << depth << ": nothing further left";
        EXPECT_FALSE(dark(text.left() - 8, centreY)) << "depth " << depth << ": a gap before the text";
        if (depth > 0) {
            EXPECT_NEAR(text.left() - line(depth - 1).left(), 26.4, 0.6) << "one indent a level";
        }
    }
    // The ordered marker ends 5.5 before the text (its full stop's ink ends
    // a little inside the advance).
    const QRectF first = line(4);
    int rightmost = -1;
    for (int x = int(first.left()) - 30; x < int(first.left()); ++x)
        for (int y = int(first.top()); y < int(first.bottom()); ++y)
            if (dark(x, y)) rightmost = std::max(rightmost, x);
    EXPECT_GE(rightmost + 1, first.left() - 5.5 - 3);
    EXPECT_LE(rightmost + 1, first.left() - 5.5 + 0.5);

    // A quote two levels in draws its bar 52.8 right of the unindented edge.
    const QTextBlock plain = page.paragraph(5);
    const double edge = line(5).left();
    page.view->setBlock(Block::quote, std::pair(plain.position(), plain.length()), false, 2, false);
    page.view->setParagraphKeys(page.paragraph(5), [](QTextBlockFormat& f) {
        f.setProperty(PageTextBridge::property(PageKey::inQuote), true);
    });
    QApplication::processEvents();
    const QImage quoted = page.view->viewport()->grab().toImage();
    quoted.save(shotPath(QStringLiteral("page-fragments-quote")));
    const double y = line(5).center().y();
    int barLeft = -1;
    for (int x = int(edge) + 20; x < int(edge) + 90 && barLeft < 0; ++x)
        if (qGray(quoted.pixel(x, int(y))) < 240) barLeft = x;
    EXPECT_NEAR(barLeft, edge + 52.8, 1.5);
}

} // namespace corbelia::test
