#include "viewers/documents/DocType.h"

#include "office/document/DocPicture.h"
#include "support/TestSupport.h"
#include "viewers/documents/DocBlockView.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <cmath>

#include <QFontMetricsF>
#include <QTextLayout>
#include <QTextLine>
#include <gtest/gtest.h>

using namespace corbelia;
using DocType::Wrap;

namespace {

DocInline text(const QString& t, DocMarks marks = {})
{
    return DocInline::textInline(t, marks);
}

// The advance of a plain run as the measure sees it.
double advance(const QString& t, const DocStyle& style = DocStyle::body())
{
    QTextLayout layout(t, DocType::runFont({}, false, style, 1));
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(1e6);
    layout.endLayout();
    return line.horizontalAdvance();
}

// The lines of `t` cut at `ends`.
QStringList lines(const QString& t, const std::vector<int>& ends)
{
    QStringList out;
    int from = 0;
    for (int end : ends) {
        out << t.mid(from, end - from);
        from = end;
    }
    out << t.mid(from);
    return out;
}

} // namespace

TEST(DocType, NothingToMeasureGivesNoBreaks)
{
    DocType::clearBreakCache();
    const DocStyle& style = DocStyle::body();
    const std::vector<DocInline> words{text(QStringLiteral("several words that would need more than one line"))};
    struct Case {
        const char* name;
        std::vector<DocInline> inlines;
        Wrap wrap;
        double width;
    };
    const std::vector<Case> cases{
        {"pretty", words, Wrap::pretty, 60},
        {"no width", words, Wrap::greedy, 0},
        {"negative width", words, Wrap::balance, -5},
        {"no inlines", {}, Wrap::greedy, 60},
        {"only a picture", {DocInline::pictureInline(std::make_shared<DocPicture>(std::nullopt, std::nullopt, std::nullopt))}, Wrap::greedy, 60},
        {"only empty texts", {text(QString()), text(QString())}, Wrap::greedy, 60},
        {"one line", {text(QStringLiteral("short"))}, Wrap::greedy, 400},
    };
    for (const Case& c : cases) EXPECT_TRUE(DocType::breaks(c.inlines, style, c.wrap, 0, 1, c.width).empty()) << c.name;
    // Neither pretty nor a width of nothing reaches the cache; no inlines
    // and a lone picture measure the same empty text.
    EXPECT_EQ(DocType::cachedBreaks(), 3);
}

TEST(DocType, GreedyLinesTakeWhatFitsAndForcedBreaksAddNoPosition)
{
    const DocStyle& style = DocStyle::body();
    const QString words = QStringLiteral("alpha beta gamma alpha beta gamma alpha");
    const double width = advance(QStringLiteral("alpha beta gamma")) + 2;
    const std::vector<int> ends = DocType::breaks({text(words)}, style, Wrap::greedy, 0, 1, width);
    EXPECT_EQ(lines(words, ends), (QStringList{"alpha beta gamma ", "alpha beta gamma ", "alpha"}));

    // A line break ends a line by itself; the text's end is no position either.
    const std::vector<DocInline> broken{text(QStringLiteral("alpha")), DocInline::lineBreak(),
                                        text(QStringLiteral("beta gamma alpha beta"))};
    const std::vector<int> after = DocType::breaks(broken, style, Wrap::greedy, 0, 1, width);
    const QString measured = DocType::measuring(broken, style, 0, 1).text;
    EXPECT_EQ(measured.at(5), QChar::LineSeparator);
    EXPECT_EQ(lines(measured, after),
              (QStringList{QStringLiteral("alpha") + QChar::LineSeparator + "beta gamma alpha ", "beta"}));

    // Code runs measure with their thin spaces, which the renderer draws too.
    DocMarks code;
    code.code = true;
    EXPECT_EQ(DocType::measuring({text("x", code)}, style, 0, 1).text, QStringLiteral("\u2009x\u2009"));
    EXPECT_EQ(DocType::runText("x", false), "x");
}

TEST(DocType, BalanceEvensOutTwoToSixLines)
{
    const DocStyle& style = DocStyle::body();
    const QString two = QStringLiteral("Planting notes for the spring garden beds");
    const double width = advance(two) - advance(QStringLiteral("beds")) + 1; // "beds" alone on line two
    const std::vector<int> greedy = DocType::breaks({text(two)}, style, Wrap::greedy, 0, 1, width);
    ASSERT_EQ(lines(two, greedy).size(), 2);
    EXPECT_EQ(lines(two, greedy).last(), "beds");
    const QStringList balanced = lines(two, DocType::breaks({text(two)}, style, Wrap::balance, 0, 1, width));
    ASSERT_EQ(balanced.size(), 2); // never more lines than greedy
    EXPECT_LT(std::abs(advance(balanced[0].trimmed()) - advance(balanced[1])), advance(QStringLiteral("spring garden")));

    // Outside two to six lines, or with a forced break, balance is greedy.
    const QString many = QString(QStringLiteral("word ")).repeated(40).trimmed();
    const double narrow = advance(QStringLiteral("word word word")) + 1;
    const std::vector<DocInline> broken{text(two), DocInline::lineBreak(), text(QStringLiteral("end"))};
    for (const auto& [name, inlines, w] :
         std::vector<std::tuple<const char*, std::vector<DocInline>, double>>{
             {"one line", {text(two)}, 2000}, {"many lines", {text(many)}, narrow}, {"line break", broken, width}}) {
        EXPECT_EQ(DocType::breaks(inlines, style, Wrap::balance, 0, 1, w),
                  DocType::breaks(inlines, style, Wrap::greedy, 0, 1, w))
            << name;
    }
}

TEST(DocType, EditorTextBreaksBeforeAnOverhangingSpace)
{
    DocStyle editor = DocStyle::pageCell();
    editor.editor = true;
    DocStyle plain = editor;
    plain.editor = false;
    const QString words = QStringLiteral("aaaa bbbb cccc");
    // Room for "aaaa bbbb" but not for the space after it.
    const double width = advance(QStringLiteral("aaaa bbbb"), editor) + 0.5;
    EXPECT_EQ(lines(words, DocType::breaks({text(words)}, plain, Wrap::greedy, 0, 1, width)),
              (QStringList{"aaaa bbbb ", "cccc"}));
    EXPECT_EQ(lines(words, DocType::breaks({text(words)}, editor, Wrap::greedy, 0, 1, width)),
              (QStringList{"aaaa ", "bbbb cccc"}));
}

TEST(DocType, CacheKeysFollowTheMarksThatMeasure)
{
    DocType::clearBreakCache();
    const DocStyle& style = DocStyle::body();
    const QString words = QStringLiteral("some words to measure across lines");
    const auto marked = [&](void (*set)(DocMarks&)) {
        DocMarks marks;
        set(marks);
        return std::vector<DocInline>{text(words, marks)};
    };
    (void)DocType::breaks({text(words)}, style, Wrap::greedy, 0, 1, 80);
    ASSERT_EQ(DocType::cachedBreaks(), 1);
    for (auto set : {+[](DocMarks& m) { m.strike = true; }, +[](DocMarks& m) { m.underline = true; },
                     +[](DocMarks& m) { m.faint = true; }, +[](DocMarks& m) { m.link = QStringLiteral("https://a"); }})
        (void)DocType::breaks(marked(set), style, Wrap::greedy, 0, 1, 80);
    EXPECT_EQ(DocType::cachedBreaks(), 1);
    for (auto set : {+[](DocMarks& m) { m.bold = true; }, +[](DocMarks& m) { m.italic = true; },
                     +[](DocMarks& m) { m.code = true; }, +[](DocMarks& m) { m.sup = true; }})
        (void)DocType::breaks(marked(set), style, Wrap::greedy, 0, 1, 80);
    EXPECT_EQ(DocType::cachedBreaks(), 5);
    EXPECT_EQ(DocType::keyText({text("a"), DocInline::checkbox(true), DocInline::lineBreak()}),
              QStringLiteral("\u0001a\u0002\u2611\n"));

    // Full at 4001: the next new result empties it first.
    for (int i = DocType::cachedBreaks(); i < 4001; ++i)
        (void)DocType::breaks({text("w")}, style, Wrap::greedy, 0, 1, 100 + i);
    EXPECT_EQ(DocType::cachedBreaks(), 4001);
    (void)DocType::breaks({text("w")}, style, Wrap::greedy, 0, 1, 1);
    EXPECT_EQ(DocType::cachedBreaks(), 1);
}

// A heading drawn by the document renderer keeps the greedy line count but
// evens its lines; body text wraps as the layout does. Shot: a heading and
// a paragraph at a narrow width, side by side with the same text greedy.
TEST(DocType, HeadingsAreDrawnBalanced)
{
    const QString words = QStringLiteral("Notes on the planting of the spring beds");
    const DocBlock heading = DocBlock::paragraph(2, {text(words)});
    const auto [style, tracking] = DocStyle::heading(2, DocStyle::body());
    // Room for all but the last word: greedy leaves "beds" alone below.
    const double room = advance(words.left(words.lastIndexOf(u' ')), style) + 2;
    const auto context = [room](bool markdown) {
        DocBlockView::Context made;
        made.width = room;
        made.s = 1;
        made.style.markdown = markdown; // Markdown headings wrap greedily
        return made;
    };
    const DocBlockView even(heading, context(false)), plain(heading, context(true));
    const double line = style.size * style.line;
    EXPECT_NEAR(even.height(), plain.height(), line / 2); // the same lines
    EXPECT_GT(even.height(), line * 1.5);                   // and more than one

    QImage shot(QSize(int(2 * room) + 60, int(std::ceil(even.height())) + 40), QImage::Format_ARGB32_Premultiplied);
    shot.fill(Qt::white);
    {
        QPainter p(&shot);
        p.setRenderHint(QPainter::Antialiasing);
        even.paint(p, QPointF(20, 20));
        plain.paint(p, QPointF(40 + room, 20));
    }
    QDir().mkpath(test::buildDir() + "/shots");
    shot.save(test::buildDir() + "/shots/doc-heading-balanced.png");

    // Where the lines end: the inked width of each line's band, per view.
    const auto widths = [&](double left) {
        std::vector<int> out;
        for (int band = 0; band * line < even.height() - line / 2; ++band) {
            int right = -1;
            for (int y = int(20 + band * line); y < int(20 + (band + 1) * line) && y < shot.height(); ++y)
                for (int x = int(left); x < int(left + room); ++x)
                    if (qGray(shot.pixel(x, y)) < 160) right = std::max(right, x - int(left));
            out.push_back(right);
        }
        return out;
    };
    const std::vector<int> balanced = widths(20), greedy = widths(40 + room);
    ASSERT_EQ(balanced.size(), 2u);
    ASSERT_EQ(greedy.size(), 2u);
    EXPECT_LT(greedy[1], greedy[0] / 3) << "greedy leaves the last word alone";
    EXPECT_GT(balanced[1], balanced[0] / 2) << "balanced evens the two lines out";
    EXPECT_LT(balanced[0], greedy[0]) << "so its first line breaks earlier";
}

// A quote's blocks stand 16 × s in from its bar and 19 points narrower; a
// continuation line in Markdown gets 3 × s above and below, none in a quote.
TEST(DocBlockView, QuotesAndContinuationsSitWhereTheyShould)
{
    const double s = 2;
    DocBlockView::Context context;
    context.width = 300;
    context.s = s;
    const DocBlock quote = DocBlock::quote({DocBlock::paragraph(0, {text(QStringLiteral("Indeed"))})});
    const DocBlockView quoted(quote, context);
    QImage shot(QSize(int(quoted.width()), int(std::ceil(quoted.height()))), QImage::Format_ARGB32_Premultiplied);
    shot.fill(Qt::white);
    {
        QPainter p(&shot);
        quoted.paint(p, QPointF(0, 0));
    }
    int bar = -1, words = shot.width();
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (x < 3 * s && qGray(shot.pixel(x, y)) < 245) bar = std::max(bar, x); // black at 0.12
            else if (x >= 3 * s && qGray(shot.pixel(x, y)) < 200) words = std::min(words, x);
    EXPECT_GE(bar, 0) << "the bar";
    EXPECT_GE(words, int(16 * s));
    EXPECT_LT(words, int(16 * s) + 6) << "the words start 16 × s in, not 19";

    DocBlockView::Context markdown = context;
    markdown.style.markdown = true;
    DocBlockView::Context inQuote = markdown;
    inQuote.style.quoted = true;
    const DocBlock more = DocBlock::continuation(0, {text(QStringLiteral("more of the item"))});
    EXPECT_NEAR(DocBlockView(more, markdown).height() - DocBlockView(more, inQuote).height(), 6 * s, 0.01);
}

// Ordered items draw their numbers in the gutter left of the text, in
// Markdown files as in Word files; unordered ones a dot.
TEST(DocType, OrderedItemsShowTheirNumbers)
{
    const auto inkLeftOfText = [](const DocBlock& block, bool markdown) {
        DocBlockView::Context context;
        context.width = 400;
        context.style.markdown = markdown;
        const DocBlockView view(block, context);
        QImage shot(QSize(420, int(std::ceil(view.height())) + 4), QImage::Format_ARGB32_Premultiplied);
        shot.fill(Qt::white);
        {
            QPainter p(&shot);
            view.paint(p, QPointF(0, 0));
        }
        int ink = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < 22; ++x) // the gutter of a first-level item (24 points)
                if (qGray(shot.pixel(x, y)) < 160) ++ink;
        return std::make_pair(ink, shot);
    };
    const DocBlock second = DocBlock::item(true, 0, 12, {text(QStringLiteral("The twelfth step"))});
    const DocBlock dot = DocBlock::item(false, 0, 0, {text(QStringLiteral("A loose point"))});
    for (const bool markdown : {false, true}) {
        const auto [numbered, shot] = inkLeftOfText(second, markdown);
        EXPECT_GT(numbered, 20) << (markdown ? "markdown" : "word");
        QDir().mkpath(test::buildDir() + "/shots");
        shot.save(test::buildDir() + (markdown ? "/shots/doc-ordered-markdown.png" : "/shots/doc-ordered-word.png"));
        EXPECT_GT(inkLeftOfText(dot, markdown).first, 0);
        EXPECT_LT(inkLeftOfText(dot, markdown).first, numbered) << "a dot is less ink than \"12.\"";
    }
}

namespace {

std::vector<DocBlockView::Element> elementsOf(const DocBlockView& view, DocBlockView::Element::Kind kind)
{
    std::vector<DocBlockView::Element> out;
    for (const DocBlockView::Element& e : view.elements())
        if (e.kind == kind) out.push_back(e);
    return out;
}

} // namespace

// A picture, and the panel that stands for one this preview cannot draw,
// keep 8 × s of room above and below, clear of the text before them. Shot:
// text, a picture, text, and the panel.
TEST(DocBlockView, PicturesAndTheirPanelKeepRoomAboveAndBelow)
{
    const double s = 2;
    DocBlockView::Context context;
    context.width = 400;
    context.s = s;
    auto shown = std::make_shared<DocPicture>(test::pngOf(320, 120, 0x5A8CC8), QString("image/png"), std::nullopt);
    auto missing = std::make_shared<DocPicture>(QByteArray("EMF"), QString("image/x-emf"), std::nullopt);
    const DocBlockView above(DocBlock::paragraph(0, {text("Above the picture")}), context);
    const double pad = 3 * s; // a body paragraph's own room above and below

    const DocBlockView pictured(
        DocBlock::paragraph(0, {text("Above the picture"), DocInline::pictureInline(shown), text("Below it")}), context);
    const auto pictures = elementsOf(pictured, DocBlockView::Element::Kind::picture);
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_NEAR(pictures[0].rect.top(), above.height() - pad + 8 * s, 0.01);
    const auto texts = elementsOf(pictured, DocBlockView::Element::Kind::text);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_GE(texts[1].rect.top(), pictures[0].rect.bottom() + 8 * s - 0.01) << "the text below stands clear too";

    const DocBlockView panel(DocBlock::paragraph(0, {text("Above the picture"), DocInline::pictureInline(missing)}), context);
    const double panelHeight = 12 * s + 13 * s * 1.4 + 12 * s;
    EXPECT_NEAR(panel.height(), above.height() + 8 * s + panelHeight + 8 * s, 0.01);
    const auto panelTexts = elementsOf(panel, DocBlockView::Element::Kind::text);
    ASSERT_EQ(panelTexts.size(), 2u);
    EXPECT_EQ(panelTexts[1].name, QStringLiteral("This picture is in the original file"));
    EXPECT_GE(panelTexts[1].rect.top(), above.height() - pad + 8 * s + 12 * s - 0.01);

    QImage shot(QSize(int(context.width * s) + 40, int(std::ceil(pictured.height() + panel.height())) + 40),
                QImage::Format_ARGB32_Premultiplied);
    shot.fill(Qt::white);
    {
        QPainter p(&shot);
        p.setRenderHint(QPainter::Antialiasing);
        pictured.paint(p, QPointF(20, 20));
        panel.paint(p, QPointF(20, 20 + pictured.height()));
    }
    QDir().mkpath(test::buildDir() + "/shots");
    shot.save(test::buildDir() + "/shots/doc-picture-room.png");
}

// Markdown body lines fall on whole scaled points (28.05 is drawn 28), so a
// long file keeps step with the editor; a table cell's lines are not snapped.
TEST(DocBlockView, MarkdownLinesFallOnWholeScaledPoints)
{
    std::vector<DocInline> runs;
    for (int i = 0; i < 20; ++i) {
        if (i) runs.push_back(DocInline::lineBreak());
        runs.push_back(text(QStringLiteral("Line %1 of the file").arg(i + 1)));
    }
    struct Case {
        const char* name;
        bool markdown, cell;
        double s;
    };
    for (const Case& c : {Case{"markdown at 1.1", true, false, 1.1}, Case{"markdown at 2.2", true, false, 2.2},
                          Case{"markdown in a cell", true, true, 1.1}, Case{"word at 1.1", false, false, 1.1}}) {
        DocBlockView::Context context;
        context.width = 600;
        context.s = c.s;
        context.style.markdown = c.markdown;
        context.style.cell = c.cell;
        const DocBlockView view(DocBlock::paragraph(0, runs), context);
        const double nominal = context.style.size * c.s * context.style.line;
        const double line = c.markdown && !c.cell ? std::round(nominal) : nominal;
        const double pad = c.cell ? 0 : 3 * c.s;
        EXPECT_NEAR(view.height() - 2 * pad, 20 * line, 0.01) << c.name;
    }
}

// An open task's box is outlined in black at 35 %, s / 1.1 wide (at least one
// point); a ticked one is filled blue.
TEST(DocBlockView, AnOpenTaskBoxIsOutlinedFaintly)
{
    const double s = 2;
    DocBlockView::Context context;
    context.width = 300;
    context.s = s;
    const DocBlockView open(DocBlock::task(false, 0, {text("An open task")}), context);
    const auto boxes = elementsOf(open, DocBlockView::Element::Kind::box);
    ASSERT_EQ(boxes.size(), 1u);
    const QRectF box = boxes[0].rect;
    QImage shot(QSize(int(context.width * s), int(std::ceil(open.height()))), QImage::Format_ARGB32_Premultiplied);
    shot.fill(Qt::white);
    {
        QPainter p(&shot);
        open.paint(p, QPointF(0, 0));
    }
    QDir().mkpath(test::buildDir() + "/shots");
    shot.save(test::buildDir() + "/shots/doc-task-open.png");
    // Across the box's left edge at its middle: the ink adds up to the
    // stroke's opacity times its width.
    const int y = int(box.center().y());
    double ink = 0;
    for (int x = std::max(0, int(box.left()) - 4); x < int(box.left()) + 5; ++x) ink += 255 - qGray(shot.pixel(x, y));
    EXPECT_NEAR(ink / 255, 0.35 * std::max(s / 1.1, 1.0), 0.06);
}
