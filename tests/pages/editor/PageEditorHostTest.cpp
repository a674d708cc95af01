// The editor as a host sees it: reported heights and headings, the scroll
// place kept across a resize, the typing rules around block paragraphs,
// link clicks and the warm-up.

#include "pages/PageEditorSupport.h"

#include "pages/tools/PageMentionPicker.h"
#include "pages/tools/PageSlashMenu.h"
#include "pages/tools/PageSuggest.h"
#include "pages/editor/PageEditorCoordinator.h"
#include "pages/document/DropPayload.h"
#include "pages/editor/PageWarmUp.h"
#include "pages/editor/PageLayoutKeeper.h"
#include "pages/editor/PagePasteboard.h"
#include "pages/editor/PagePointer.h"
#include "pages/editor/PageKeyCommands.h"
#include "pages/document/OpenPages.h"
#include "platform/ProbeTotals.h"
#include "interface/WindowFocus.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QMimeData>

#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

namespace corbelia::test {
namespace {

using Coordinator = PageEditorView::Coordinator;

// Opens one page, kept in a memory store under the id "host", through a real coordinator and
// records what it reports. Members are destroyed in reverse order, so the coordinator goes before
// the fixture whose view it is attached to. The callbacks capture this, so a Host must stay where
// it was built.
struct Host {
    EditorFixture page;
    std::unique_ptr<Coordinator> coordinator;
    QList<double> heights;
    QList<QList<PageHeading>> headings;

    // The fixture itself starts with an empty page; the JSON reaches the view by way of the store,
    // as a saved page would. Both callbacks are set before attach, because a report made while
    // attaching would otherwise be lost.
    explicit Host(const QString& json, bool notes = false, int width = 640, int height = 480)
        : page(PageDocument::emptyDocumentJSON(), width) {
        // Filled through the raw pointer first; the unique_ptr handed to the coordinator below
        // takes over its ownership.
        auto* store = new MemoryStore;
        store->docs.insert(QStringLiteral("host"), json);
        store->stamps.insert(QStringLiteral("host"), 1);
        page.view->notes = notes;
        page.view->resize(width, height);
        coordinator = std::make_unique<Coordinator>(QStringLiteral("host"), std::unique_ptr<Coordinator::Store>(store));
        coordinator->heightBinding = [this](double h) { heights << h; };
        coordinator->onHeadings = [this](const QList<PageHeading>& h) { headings << h; };
        coordinator->attach(page.view.get());
        page.view->show();
    }
    // Measures the document as it is laid out at this moment, without the allowance. While slices
    // are still pending the result can change, so tests on long pages poll it instead of reading
    // it once.
    double textHeight() const { return Coordinator::usedTextHeight(*page.doc()); }
};

const QString& table() {
    static const QString value =
        QStringLiteral(R"({"type":"table","content":[{"type":"tableRow","content":[{"type":"tableCell","content":[)") +
        para("a") + QStringLiteral("]}]}]}");
    return value;
}

// The text goes into the JSON unescaped, so a caller writes JSON escapes itself: "\\t" in the
// source arrives here as \t and is read by the JSON parser as a tab.
QString heading(int level, const QString& text) {
    return QStringLiteral(R"({"type":"heading","attrs":{"level":%1},"content":[{"type":"text","text":"%2"}]})")
        .arg(level)
        .arg(text);
}

TEST(PageEditorHeight, ReportsTheTextHeightWithItsAllowance) {
    {
        Host host(PageDocument::emptyDocumentJSON());
        ASSERT_TRUE(waitUntil([&] { return !host.heights.isEmpty(); }));
        // The allowance is written out as a number here, while other tests use
        // Coordinator::bottomAllowance, so a change of that constant shows up in this check.
        EXPECT_DOUBLE_EQ(host.heights.back(), host.textHeight() + 220.00000000000003);
        // A new line grows the height.
        const double before = host.heights.back();
        host.page.caret(0);
        QTest::keyClick(host.page.view.get(), Qt::Key_A);
        QTest::keyClick(host.page.view.get(), Qt::Key_Return);
        QTest::keyClick(host.page.view.get(), Qt::Key_B);
        ASSERT_TRUE(waitUntil([&] { return host.heights.back() > before; }));
    }
    {
        // Notes report the bare text height, with no allowance added below it.
        Host notes(PageDocument::emptyDocumentJSON(), true);
        ASSERT_TRUE(waitUntil([&] { return !notes.heights.isEmpty(); }));
        EXPECT_DOUBLE_EQ(notes.heights.back(), notes.textHeight());
    }
    // Changes of half a point or less are not reported.
    Host host(PageDocument::emptyDocumentJSON());
    ASSERT_TRUE(waitUntil([&] { return !host.heights.isEmpty(); }));
    const qsizetype reports = host.heights.size();
    // reportHeight takes the height without the allowance, while height() includes it, so the
    // allowance is taken off first. The steps then run from the same base: 0.4 more is ignored,
    // 0.6 more is reported. Had the ignored 0.4 become the new base, 0.6 would be just 0.2 away
    // from it and would go unreported.
    const double used = host.coordinator->height() - Coordinator::bottomAllowance;
    host.coordinator->reportHeight(used + 0.4, false);
    EXPECT_EQ(host.heights.size(), reports);
    host.coordinator->reportHeight(used + 0.6, false);
    EXPECT_EQ(host.heights.size(), reports + 1);
    // A height that may only grow ignores a smaller one.
    host.coordinator->reportHeight(used - 50, true);
    EXPECT_EQ(host.heights.size(), reports + 1);
}

TEST(PageEditorHeight, HeadingsOfALongPageAndItsFullHeight) {
    QStringList blocks;
    for (int i = 0; i < 400; ++i) {
        if (i % 40 == 0) blocks << heading(1 + (i / 40) % 4, QStringLiteral("Part %1").arg(i / 40));
        blocks << para(QStringLiteral("A line of text number %1 that is long enough to take some room on the page.").arg(i));
    }
    // A heading of nothing but white space. It stays in the list, and its text is reported as
    // "Corbelia heading", the last of the nine entries expected below.
    blocks << heading(2, QStringLiteral("  \\t"));
    Host host(pageOf(blocks));
    // The settle lays the whole page out in slices, then reports once more.
    ASSERT_TRUE(waitUntil([&] { return !host.headings.isEmpty() && !host.coordinator->opening(); },
                          std::chrono::seconds(20)));
    // The end of opening does not by itself prove that the last height has been reported, so this
    // waits until the reported height agrees with the document's own.
    ASSERT_TRUE(waitUntil([&] { return std::abs(host.coordinator->height() - host.textHeight() - 220.00000000000003) < 0.01; },
                          std::chrono::seconds(20)));
    const QList<PageHeading> list = host.headings.back();
    // Levels 1 to 3 only: every fourth part is an h4 and is left out.
    QStringList texts;
    for (const PageHeading& h : list) texts << QStringLiteral("%1 %2").arg(h.level).arg(h.text);
    EXPECT_EQ(texts, (QStringList{QStringLiteral("1 Part 0"), QStringLiteral("2 Part 1"), QStringLiteral("3 Part 2"),
                                  QStringLiteral("1 Part 4"), QStringLiteral("2 Part 5"), QStringLiteral("3 Part 6"),
                                  QStringLiteral("1 Part 8"), QStringLiteral("2 Part 9"),
                                  QStringLiteral("2 Corbelia heading")}));
    // Tops must rise strictly in page order; two equal tops would mean that a heading was reported
    // before its place was laid out.
    for (qsizetype i = 1; i < list.size(); ++i) EXPECT_GT(list[i].top, list[i - 1].top);
    const qsizetype reported = host.headings.size();
    host.coordinator->reportHeadings();
    EXPECT_EQ(host.headings.size(), reported); // an unchanged list is not reported again
}

TEST(PageEditorHeight, HeightAndHeadingsFollowALookRestyledInSlices) {
    // A page much taller than its view: a change of look restyles what is in
    // view at once and the rest in later slices, and only once the slices are
    // done do the height and the headings' places hold for the new look.
    QStringList blocks;
    for (int i = 0; i < 600; ++i) {
        if (i % 100 == 0) blocks << heading(1, QStringLiteral("Part %1").arg(i / 100));
        blocks << para(QStringLiteral("Line %1 of a page long enough that a change of look takes several slices.").arg(i));
    }
    Host host(pageOf(blocks));
    const double allowance = Coordinator::bottomAllowance;
    // The tops from the latest report, or an empty list before the first one, which inStep then
    // rejects by its size.
    const auto reportedTops = [&] {
        QList<double> tops;
        if (!host.headings.isEmpty())
            for (const PageHeading& h : host.headings.back()) tops << h.top;
        return tops;
    };
    const auto inStep = [&] {
        const QList<double> laid = laidOutTops(*host.page.doc(), Block::h1);
        const QList<double> told = reportedTops();
        if (laid.size() != 6 || told.size() != laid.size()) return false;
        for (qsizetype i = 0; i < laid.size(); ++i)
            if (std::abs(laid[i] - told[i]) > 0.5) return false;
        return std::abs(host.coordinator->height() - host.textHeight() - allowance) < 0.01;
    };
    // The first layout has to be finished before the old height and tops are noted, or the
    // comparisons after the toggle would start from half-laid values.
    ASSERT_TRUE(waitUntil(inStep, std::chrono::seconds(30)));
    const double before = host.coordinator->height();
    const QList<double> beforeTops = reportedTops();
    // The toggle names the page by its id, not by its view, so it reaches the view through the
    // shared list of open pages. The look must have changed by the time the call returns; no
    // events are processed before the check below.
    OpenPages::shared().toggleSmallText(QStringLiteral("host"));
    EXPECT_TRUE(host.page.view->look().small);
    // inStep alone could still hold for the old look, before a slice has moved anything. Requiring
    // different tops as well makes sure that the new layout is the one being checked.
    EXPECT_TRUE(waitUntil([&] { return inStep() && reportedTops() != beforeTops; }, std::chrono::seconds(30)))
        << "reported " << host.coordinator->height() << ", laid out " << host.textHeight() + allowance;
    EXPECT_LT(host.coordinator->height(), before);
}

// Asks twice to be told when the whole page is laid out, with an edit in between that interrupts
// the slices. The first request must survive the restart, and neither may be answered twice.
TEST(PageEditorHeight, EditingDuringTheSlicedLayoutStartsItAgainAndFinishesOnce) {
    QStringList blocks;
    for (int i = 0; i < 3000; ++i) blocks << para(QStringLiteral("Paragraph %1 with a few words in it.").arg(i));
    Host host(pageOf(blocks));
    int finished = 0;
    host.coordinator->whenWholeLaidOut([&] { ++finished; });
    host.page.caret(3);
    QTest::keyClick(host.page.view.get(), Qt::Key_X);
    host.coordinator->whenWholeLaidOut([&] { ++finished; });
    ASSERT_TRUE(waitUntil([&] { return finished == 2; }, std::chrono::seconds(30)));
    // The wait above stops as soon as the count reaches 2, so a surplus call would go unseen. One
    // more round of events gives it the chance to raise the count to 3.
    QApplication::processEvents();
    EXPECT_EQ(finished, 2);
}

TEST(PageEditorHeight, TheScrollPlaceHoldsAcrossAResize) {
    QStringList blocks;
    for (int i = 0; i < 120; ++i)
        blocks << para(QStringLiteral("Paragraph %1 is a long paragraph that wraps over several lines when the page is narrow, "
                                      "so that a resize changes the heights of everything above the visible top.").arg(i));
    EditorFixture page(pageOf(blocks), 820);
    page.view->resize(820, 400);
    page.view->show();
    QApplication::processEvents();
    // Not scrolled: nothing to keep.
    EXPECT_FALSE(page.view->keeper().scrollAnchor());
    // Halfway down there is plenty of text above the view. At the narrower width those paragraphs
    // wrap over more lines, so an unchanged scroll value would show a different paragraph.
    page.view->verticalScrollBar()->setValue(page.view->verticalScrollBar()->maximum() / 2);
    QApplication::processEvents();
    const auto before = page.view->keeper().scrollAnchor();
    ASSERT_TRUE(before);
    // The block handle stays valid, since a resize changes the wrapping and not the text. The
    // paragraph and the offset are compared rather than the scroll value, which has to change for
    // the place to hold.
    const QTextBlock was = page.doc()->findBlock(before->index);
    page.view->resize(480, 400);
    QApplication::processEvents();
    const auto after = page.view->keeper().scrollAnchor();
    ASSERT_TRUE(after);
    EXPECT_EQ(page.doc()->findBlock(after->index).blockNumber(), was.blockNumber());
    EXPECT_NEAR(after->offset, before->offset, 1.0);
}

TEST(PageEditorHeight, ADividerDragReWrapsTheTextInStepsAndExactlyAtItsEnd) {
    // The test's report replaces the real window state, and the lambda refers to this local. It is
    // therefore cleared on the test's last line; the checks in between are EXPECTs, so a failed
    // one still gets there.
    WindowFocus::Report report;
    WindowFocus::setReport([&report] { return report; });
    EditorFixture page(pageOf({para(QStringLiteral("A paragraph long enough to wrap over a few lines of the page."))}), 700);
    page.view->resize(700, 400);
    page.view->show();
    QApplication::processEvents();
    const auto wraps = [&] { return page.doc()->textWidth(); };
    const double start = wraps();
    report.resizing = true;
    struct Step {
        int width;
        bool follows; // the text takes the view's width
    };
    // Widths the drag passes through: under 35.2 points from the last wrap
    // the text keeps its width.
    const std::vector<Step> steps{{690, false}, {672, false}, {664, true}, {640, false}, {628, true}, {660, false}};
    // Distances count from the last wrap, not from the last width. From 700, widths 690 and 672
    // are 10 and 28 away and change nothing; 664 is 36 away and is taken. From 664, width 640 is
    // 24 away and is skipped, while 628 is 36 away and is taken, though it lies just 12 from 640.
    // Finally 660 is 32 from 628 and is skipped.
    double last = start;
    for (const Step& s : steps) {
        page.view->resize(s.width, 400);
        QApplication::processEvents();
        const double viewport = page.view->viewport()->width();
        if (s.follows) {
            EXPECT_NEAR(wraps(), viewport, 1) << s.width;
            last = wraps();
        } else {
            EXPECT_NEAR(wraps(), last, 1) << s.width;
        }
    }
    // The drag ends: the text takes the exact width.
    report.resizing = false;
    // The drag stopped at 660 with the text still wrapped for 628. No further resize arrives, so
    // the end of the drag alone must bring the text to the exact width.
    EXPECT_TRUE(waitUntil([&] { return std::abs(wraps() - page.view->viewport()->width()) < 1; }));
    EXPECT_EQ(page.view->lineWrapMode(), QTextEdit::WidgetWidth);
    WindowFocus::setReport({});
}

TEST(PageEditorHeight, ScrollingARangeIntoViewKeepsRoomAboveAndBelow) {
    QStringList blocks;
    for (int i = 0; i < 80; ++i) blocks << para(QStringLiteral("Line %1").arg(i));
    // Below the view the room is the margin plus 44 in either kind of window. Above it the extra
    // depends on inMain: with a margin of 26.4 it comes to 90.2 when set and 48.4 when not.
    struct Case {
        bool inMain;
        double margin;
        bool below; // the range lies below the view, else above it
        double room; // the space kept between the range and that edge
    };
    const std::vector<Case> cases{
        {true, 26.4, true, 26.4 + 44},   {false, 26.4, true, 26.4 + 44},
        {true, 26.4, false, 26.4 + 63.8}, {false, 26.4, false, 26.4 + 22},
        {true, 0, false, 63.8},           {false, 105.6, true, 105.6 + 44},
    };
    for (const Case& c : cases) {
        EditorFixture page(pageOf(blocks), 640);
        page.view->inMain = c.inMain;
        page.view->resize(640, 400);
        page.view->show();
        QApplication::processEvents();
        QScrollBar* bar = page.view->verticalScrollBar();
        // Starting at the top leaves paragraph 40 of 80 below the view; starting at the bottom
        // leaves it above. That decides which edge the range is brought in from.
        bar->setValue(c.below ? 0 : bar->maximum());
        const QTextBlock target = page.paragraph(40);
        // A block's length counts its separator, so one is taken off to cover the text alone.
        ASSERT_TRUE(page.view->keeper().scrollToShow(target.position(), target.length() - 1, c.margin));
        const QRectF frame = page.view->paragraphFrame(target);
        if (c.below)
            EXPECT_NEAR(page.view->viewport()->height() - frame.bottom(), c.room, 2) << c.inMain << " " << c.margin;
        else
            EXPECT_NEAR(frame.top(), c.room, 2) << c.inMain << " " << c.margin;
    }
}

TEST(PageEditorTyping, TypedTextGoesBesideBlocksAndDeletionsKeepTheirBreaks) {
    struct Case {
        const char* name;
        QStringList blocks;
        int paragraph;
        int offset;
        QStringList lines; // paragraph texts after typing "x"; U+FFFC stands for the block
        int caret;         // paragraph of the caret, just after "x"
        // The caret never stays on a rule: its typing is asked of the editor directly.
        bool direct = false;
    };
    const QString obj(objectReplacement);
    const std::vector<Case> cases{
        {"before a table", {para("one"), table(), para("two")}, 1, 0, {"one", "x", obj, "two"}, 1},
        {"after a table", {para("one"), table(), para("two")}, 1, 1, {"one", obj, "x", "two"}, 2},
        {"after a rule", {para("one"), QStringLiteral(R"({"type":"horizontalRule"})"), para("two")}, 1, 0,
         {"one", "", "x", "two"}, 2, true},
    };
    for (const Case& c : cases) {
        Host host(pageOf(c.blocks));
        // A table is a single object character in its own paragraph, so offset 0 is just before it
        // and offset 1 just after it. Typing at 0 puts "x" into a new paragraph 1 and moves the
        // table to 2; typing at 1 leaves the table at 1 and puts "x" into 2.
        const int at = host.page.paragraph(c.paragraph).position() + c.offset;
        if (c.direct) {
            // False means that the plain insertion must not go ahead, because the coordinator has
            // already made its own edit. The checks below find the "x" in place although no key
            // was sent.
            EXPECT_FALSE(host.coordinator->shouldChangeText(at, 0, QStringLiteral("x"))) << c.name;
        } else {
            host.page.caret(at);
            QTest::keyClicks(host.page.view.get(), QStringLiteral("x"));
        }
        QStringList lines;
        for (QTextBlock b = host.page.doc()->begin(); b.isValid(); b = b.next()) lines << b.text();
        lines.removeAll(QString()); // the page's trailing paragraph
        // Empty lines are dropped from both sides, so the list does not show the rule's own empty
        // paragraph. The caret's paragraph number does: "x" in paragraph 2 leaves one paragraph
        // between it and "one".
        QStringList expected = c.lines;
        expected.removeAll(QString());
        EXPECT_EQ(lines, expected) << c.name;
        const QTextBlock typed = host.page.paragraph(c.caret);
        EXPECT_EQ(typed.text(), QStringLiteral("x")) << c.name;
        EXPECT_EQ(PageStyle::block(typed), Block::p) << c.name;
        EXPECT_EQ(host.page.view->textCursor().position(), typed.position() + 1) << c.name;
    }
    // Backspace at the start of the paragraph after a table leaves the table and its break.
    Host host(pageOf({para("one"), table(), para("two")}));
    // Joining "two" to the table's paragraph would lower this count by one, so an unchanged count
    // shows that the break is still there.
    const int blocks = host.page.doc()->blockCount();
    host.page.caret(host.page.paragraph(2).position());
    QTest::keyClick(host.page.view.get(), Qt::Key_Backspace);
    EXPECT_EQ(host.page.doc()->blockCount(), blocks);
    EXPECT_TRUE(Coordinator::isBlockParagraph(host.page.paragraph(1).position(), *host.page.doc()));
    EXPECT_EQ(host.page.paragraph(2).text(), QStringLiteral("two"));
    EXPECT_FALSE(Coordinator::isBlockParagraph(host.page.paragraph(2).position(), *host.page.doc()));
}

TEST(PageEditorTyping, LinksOpenOnlyForSafeSchemesAndOnCommandClick) {
    QList<QUrl> opened;
    // The opener is shared by the whole process, and the replacement refers to a local list, so
    // the previous one is put back at the end of the test.
    auto previous = PagePointer::linkOpener();
    PagePointer::linkOpener() = [&](const QUrl& u) { opened << u; };
    for (const char* link : {"http://a.example", "HTTPS://b.example", "mailto:a@b.example", "tel:+123"})
        EXPECT_TRUE(PagePointer::openLink(QString::fromLatin1(link))) << link;
    for (const char* link : {"file:///etc/passwd", "javascript:alert(1)", "corbelia://x", "smb://host/share"})
        EXPECT_FALSE(PagePointer::openLink(QString::fromLatin1(link))) << link;
    // Four calls for eight links: the refused ones never reached the opener, which the return
    // value alone would not show.
    EXPECT_EQ(opened.size(), 4);
    opened.clear();

    EditorFixture page(pageOf({QStringLiteral(
        R"({"type":"paragraph","content":[{"type":"text","text":"a link here","marks":[{"type":"link","attrs":{"href":"https://example.com"}}]}]})")}));
    page.view->show();
    QApplication::processEvents();
    QTextCursor c(page.doc());
    // Position 3 lies inside the word "link", and the whole paragraph carries the link mark.
    // cursorRect gives viewport coordinates, so the clicks below go to the viewport and not to the
    // view.
    c.setPosition(3);
    const QPoint at = page.view->cursorRect(c).center();
    QTest::mouseClick(page.view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_NEAR(page.view->textCursor().position(), 3, 1); // the click placed the caret
    // Qt reports the Command key as ControlModifier on macOS, so this is the command click there
    // and a Ctrl click elsewhere.
    QTest::mouseClick(page.view->viewport(), Qt::LeftButton, Qt::ControlModifier, at);
    EXPECT_EQ(opened, (QList<QUrl>{QUrl(QStringLiteral("https://example.com"))}));
    PagePointer::linkOpener() = previous;
}

// Types a trigger at the end of a one-paragraph page and checks whether a command has begun. The
// text before the caret decides: a command may start in an empty paragraph, after a space or, for
// a slash, after a parenthesis, but not after a letter and not in code.
TEST(PageEditorTyping, SlashAndMentionBeginOnlyWhereTheyMay) {
    struct Case {
        const char* name;
        QString block;  // the page's one paragraph
        QString typed;
        bool slash;
        bool mention;
    };
    // The code cases type a space before the trigger, so it is the code block that refuses the
    // command and not the letter in front.
    const QString code = QStringLiteral(R"({"type":"codeBlock","content":[{"type":"text","text":"x"}]})");
    const std::vector<Case> cases{
        {"slash first", para(""), QStringLiteral("/"), true, false},
        {"slash after a letter", para("a"), QStringLiteral("/"), false, false},
        {"slash after a space", para("a "), QStringLiteral("/"), true, false},
        {"slash after a parenthesis", para("("), QStringLiteral("/"), true, false},
        {"slash after a no-break space", para("a\u00a0"), QStringLiteral("/"), true, false},
        {"slash in code", code, QStringLiteral(" /"), false, false},
        {"mention first", para(""), QStringLiteral("@"), false, true},
        {"mention after a letter", para("a"), QStringLiteral("@"), false, false},
        {"mention after a space", para("a "), QStringLiteral("@"), false, true},
        {"mention in code", code, QStringLiteral(" @"), false, false},
    };
    for (const Case& c : cases) {
        Host host(pageOf({c.block}));
        QTest::keyClick(host.page.view.get(), Qt::Key_End);
        QTest::keyClicks(host.page.view.get(), c.typed);
        EXPECT_EQ(host.page.view->slash().at.has_value(), c.slash) << c.name;
        EXPECT_EQ(host.page.view->mentions().at.has_value(), c.mention) << c.name;
        if (c.slash || c.mention) {
            // The command remembers the position of its trigger character, one before the caret.
            // After "a " the slash sits at 2 and the caret at 3. The choice reads just the
            // optional that the case expects to be set.
            EXPECT_EQ(c.slash ? *host.page.view->slash().at : *host.page.view->mentions().at,
                      host.page.view->textCursor().position() - 1) << c.name;
        }
    }
}

TEST(PageEditorHeight, TheKeystrokeProbeTotalsMeasuringAndSlices) {
    QHash<QString, double> totals;
    // The sink is shared and writes into a local hash, adding up the seconds under each step's
    // name. The host lives in an inner block, so it is gone before the sink is cleared, and
    // anything it reports while closing still finds the hash alive.
    ProbeTotals::setSink([&](const QString& step, double seconds) { totals[step] += seconds; });
    {
        QStringList lines;
        for (int i = 0; i < 400; ++i) lines << para(QStringLiteral("a line long enough to be a line of a page"));
        Host host(pageOf(lines));
        host.page.caret(0);
        QTest::keyClick(host.page.view.get(), Qt::Key_A);
        EXPECT_TRUE(waitUntil([&] { return totals.contains(QStringLiteral("measureHeight")) && totals.contains(QStringLiteral("slice")); }))
            << totals.keys().join(u' ').toStdString();
    }
    ProbeTotals::setSink({});
}

TEST(PageEditorPaste, FilesAndPicturesOnABoard) {
    QTemporaryDir dir;
    const QString picture = dir.filePath(QStringLiteral("drop.png"));
    const QString sheet = dir.filePath(QStringLiteral("drop.csv"));
    for (const QString& path : {picture, sheet}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Both files hold the same single byte, so drop.png is no real picture. It still has to
        // land among the picture files, which shows that the sorting does not look at the
        // contents.
        f.write("x");
    }
    {
        // Files that are gone and plain folders are skipped.
        QMimeData board;
        board.setUrls({QUrl::fromLocalFile(picture), QUrl::fromLocalFile(dir.filePath(QStringLiteral("gone.txt"))),
                       QUrl::fromLocalFile(dir.path()), QUrl::fromLocalFile(sheet),
                       QUrl(QStringLiteral("https://example.com"))});
        const auto payload = readDrop(board);
        ASSERT_TRUE(payload);
        EXPECT_EQ(payload->pictureFiles, QStringList{picture});
        EXPECT_EQ(payload->files, QStringList{sheet});
        EXPECT_FALSE(isEmptyDrop(payload));
        // Only missing files: a payload with nothing in it.
        board.setUrls({QUrl::fromLocalFile(dir.filePath(QStringLiteral("gone.txt")))});
        // A payload with nothing in it differs from no payload at all: there were files on the
        // board, but none could be used. isEmptyDrop answers true for both, so callers that need
        // the difference must test the optional itself.
        ASSERT_TRUE(readDrop(board));
        EXPECT_TRUE(isEmptyDrop(readDrop(board)));
    }
    {
        // A picture is a picture alone, or beside nothing more than its
        // address; any text beside it is what was meant.
        struct Case {
            const char* name;
            std::function<void(QMimeData&)> fill;
            bool picture;
        };
        // White space around a lone address is ignored, but a space inside it makes the text more
        // than an address. A single word has no space and still counts as text. Markup is judged
        // by the words it would show, so an image tag with a no-break space leaves the picture
        // alone.
        const std::vector<Case> cases{
            {"alone", [](QMimeData&) {}, true},
            {"with its address", [](QMimeData& b) { b.setText(QStringLiteral(" https://example.com/a.png\n")); }, true},
            {"with markup only", [](QMimeData& b) { b.setHtml(QStringLiteral("<img src=\"a.png\">&nbsp;")); }, true},
            {"with words", [](QMimeData& b) { b.setText(QStringLiteral("two words")); }, false},
            {"with a bare word", [](QMimeData& b) { b.setText(QStringLiteral("word")); }, false},
            {"with an address and more",
             [](QMimeData& b) { b.setText(QStringLiteral("https://example.com/a b")); }, false},
            {"with HTML words", [](QMimeData& b) { b.setHtml(QStringLiteral("<p>Quarterly <b>sales</b></p>")); }, false},
            {"with RTF", [](QMimeData& b) { b.setData(QStringLiteral("text/rtf"), "{\\rtf1 hi}"); }, false},
            {"with a page fragment",
             [](QMimeData& b) { b.setData(QStringLiteral("app.corbelia.page-fragment"), "{}"); }, false},
        };
        for (const Case& c : cases) {
            QMimeData board;
            // Four bytes are too few for a whole picture, so readDrop must go by the type on the
            // board and not by decoding the data.
            board.setData(QStringLiteral("image/png"), QByteArray("\x89PNG"));
            c.fill(board);
            const auto payload = readDrop(board);
            EXPECT_EQ(bool(payload), c.picture) << c.name;
            if (payload) {
                EXPECT_EQ(payload->pictures.size(), 1) << c.name;
            }
        }
    }
    {
        // Web addresses and text are no payload.
        QMimeData board;
        board.setUrls({QUrl(QStringLiteral("https://example.com"))});
        board.setText(QStringLiteral("words"));
        EXPECT_FALSE(readDrop(board));
        EXPECT_TRUE(isEmptyDrop(readDrop(board)));
    }
    // Notes cannot hold files: the board's text is pasted instead, and nothing when read-only.
    EditorFixture notes;
    notes.view->notes = true;
    EXPECT_FALSE(notes.view->pasteboard().readableTypes().contains(QStringLiteral("text/uri-list")));
    // The clipboard takes ownership of the data it is given, so each paste needs a new object.
    // paste() is not virtual; through the base pointer it is QTextEdit's own, which hands the
    // clipboard to the virtual hooks a view can override.
    const auto pasteFiles = [&] {
        auto* files = new QMimeData;
        files->setUrls({QUrl::fromLocalFile(sheet)});
        files->setText(QStringLiteral("a file"));
        QApplication::clipboard()->setMimeData(files);
        static_cast<QTextEdit*>(notes.view.get())->paste();
    };
    pasteFiles();
    EXPECT_EQ(notes.paragraph(0).text(), QStringLiteral("a file"));
    // The first paste left "a file" in the paragraph. A second one getting through would double
    // it, so the unchanged text shows that a read-only view refused it.
    notes.view->setReading(true);
    pasteFiles();
    EXPECT_EQ(notes.paragraph(0).text(), QStringLiteral("a file"));
}

TEST(PageEditorTyping, EscapeEndsACommandBeforeItLetsGoOfTheKeys) {
    for (const QString& typed : {QStringLiteral("/"), QStringLiteral("@")}) {
        // The trailing space matters: a slash or an at sign typed straight after a letter would
        // not begin a command.
        Host host(pageOf({para(QStringLiteral("plan "))}));
        PageTextView* view = host.page.view.get();
        // hasFocus is true only in an active window, so both calls are needed for the focus checks
        // below to mean anything.
        view->activateWindow();
        view->setFocus();
        QTest::keyClick(view, Qt::Key_End);
        QTest::keyClicks(view, typed);
        QApplication::processEvents();
        const PageSuggest::Kind kind = typed == u"/" ? PageSuggest::Kind::slash : PageSuggest::Kind::mention;
        ASSERT_TRUE(PageSuggest::shared().isShowing(kind, view)) << typed.toStdString();
        if (kind == PageSuggest::Kind::slash) view->window()->grab().save(shotPath(QStringLiteral("slash-menu-open")));
        QTest::keyClick(view, Qt::Key_Escape);
        QApplication::processEvents();
        EXPECT_FALSE(view->slash().at);
        EXPECT_FALSE(view->mentions().at);
        EXPECT_FALSE(PageSuggest::shared().isShowing(kind, view));
        EXPECT_TRUE(view->hasFocus()) << "the first Escape only closes the popover";
        // Closing the popover cancels the command but keeps what was typed, so the trigger
        // character stays in the text.
        EXPECT_EQ(host.page.paragraph(0).text(), QStringLiteral("plan ") + typed);
        if (kind == PageSuggest::Kind::slash) view->window()->grab().save(shotPath(QStringLiteral("slash-menu-closed")));
        // With no command left to end, the same key now gives up the keyboard focus.
        QTest::keyClick(view, Qt::Key_Escape);
        EXPECT_FALSE(view->hasFocus());
    }
}

TEST(PageWarmUp, DrawsBothPalettesOnceAndYieldsToAnOpenPage) {
    // The first member is asked whether a page is open. When it says yes, nothing is drawn and the
    // count is 0; when it says no, the next call draws once per palette and returns 2.
    EXPECT_EQ(warmUpPageRendering(PageWarmUp{[] { return true; }, {}}), 0);
    bool after = false;
    EXPECT_EQ(warmUpPageRendering(PageWarmUp{[] { return false; }, [&] { after = true; }}), 2);
    // The second member runs when the warm-up is over, which may be after the call has returned,
    // hence the wait.
    ASSERT_TRUE(waitUntil([&] { return after; }));
    // Every block kind of the sample.
    EditorFixture sample(QString::fromUtf8(pageWarmUpSample()));
    QSet<Block> kinds;
    for (QTextBlock b = sample.doc()->begin(); b.isValid(); b = b.next()) kinds.insert(PageStyle::block(b));
    for (Block k : {Block::h1, Block::h2, Block::h3, Block::p, Block::ul, Block::ol, Block::todo, Block::quote, Block::code})
        EXPECT_TRUE(kinds.contains(k)) << int(k);
    // Scheduling is accepted once. The second call brings a new object and is still refused, so
    // the memory of it lies outside the argument, and this check needs that nothing in the process
    // has scheduled a warm-up before it.
    EXPECT_TRUE(schedulePageWarmUp(PageWarmUp{[] { return true; }, {}}));
    EXPECT_FALSE(schedulePageWarmUp(PageWarmUp{[] { return true; }, {}}));
}

} // namespace
} // namespace corbelia::test
