#include "viewers/TextLibrary.h"

#include "pages/editor/PageDocumentHandle.h"
#include "pages/editor/PageTextView.h"
#include "interface/Motion.h"
#include "support/HeardByReaders.h"
#include "support/PinnedMotion.h"
#include "support/TestSupport.h"
#include "viewers/text/CodeTextView.h"
#include "viewers/FileEdit.h"
#include "viewers/text/MarkdownEditView.h"
#include "viewers/text/MarkdownKeys.h"
#include "viewers/text/MarkdownPlace.h"
#include "viewers/text/MarkdownRows.h"
#include "viewers/text/TextFileView.h"

#include <QAccessible>
#include <functional>
#include <QApplication>
#include <QDir>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QVariantAnimation>
#include <gtest/gtest.h>

using namespace corbelia;
using test::shotPath;
using test::waitUntil;

namespace {

QByteArray longMarkdown()
{
    QByteArray out = "# Guide\n\nSee [the last part](#the-end) and [a file](other.txt).\n\n";
    for (int i = 1; i <= 80; ++i) {
        out += "## Part " + QByteArray::number(i) + "\n\n";
        out += "Paragraph number " + QByteArray::number(i) + " says *something* about `code`.\n\n";
    }
    out += "## The end\n\nDone.\n";
    return out;
}

struct Rendered {
    Node node;
    QString path;
    FileEdit edit;
    std::unique_ptr<TextFileView> view;
    explicit Rendered(const QByteArray& bytes)
    {
        node = test::addTextFile(QStringLiteral("Guide.md"), bytes);
        path = test::textLibrary().root() + u'/' + *node.path;
        show();
    }
    void show()
    {
        TextFileView::Inputs inputs{path, QStringLiteral("Guide.md"), QStringLiteral("text/markdown"), true, node.id, {}};
        view = std::make_unique<TextFileView>(inputs, &edit);
        view->resize(900, 600);
        view->show();
    }
    bool rendered()
    {
        return waitUntil([this] { return rows() && rows()->isVisible(); });
    }
    MarkdownRows* rows() const { return view->findChild<MarkdownRows*>(); }
    int rowStarting(const QString& prefix) const
    {
        const auto& keys = rows()->keys();
        const QString key = MarkdownKeys::paragraphKey(prefix);
        for (size_t i = 0; i < keys.size(); ++i)
            if (keys[i].startsWith(key)) return int(i);
        return -1;
    }
};

} // namespace

TEST(MarkdownKeys, KeysIgnoreMarkupAndPairInOrderWithinTheirWindow)
{
    EXPECT_EQ(MarkdownKeys::paragraphKey(QStringLiteral("**Hello**, wörld — 42!")), QStringLiteral("hellowörld42"));
    EXPECT_EQ(MarkdownKeys::paragraphKey(QStringLiteral("hello WÖRLD 4 2")), QStringLiteral("hellowörld42"));
    EXPECT_EQ(MarkdownKeys::paragraphKey(QString(200, u'a')).size(), MarkdownKeys::keyLength);

    QTextDocument doc;
    QString text;
    for (int i = 0; i < 100; ++i) text += QStringLiteral("Paragraph %1\n").arg(i);
    doc.setPlainText(text);
    const auto paragraphs = MarkdownKeys::paragraphKeys(doc, 1000);
    ASSERT_EQ(paragraphs.size(), 101u);
    EXPECT_EQ(paragraphs[1].start, QStringLiteral("Paragraph 0\n").size());
    EXPECT_EQ(MarkdownKeys::paragraphKeys(doc, 10).size(), 10u);

    const auto key = [](int i) { return MarkdownKeys::paragraphKey(QStringLiteral("Paragraph %1").arg(i)); };
    // An empty row never pairs; a row 64 or more paragraphs past the last
    // pair stays unpaired, and later rows still pair.
    const std::vector<QString> rows{key(0), QString(), key(2), key(90), key(3)};
    const std::vector<std::pair<int, int>> expected{{0, 0}, {2, 2}, {4, 3}};
    EXPECT_EQ(MarkdownKeys::matchKeys(rows, paragraphs), expected);
}

// The rendered rows, the source and the page editor hand the reader's
// place to each other by content.
TEST(MarkdownRows, ThePlaceCrossesBetweenRenderedSourceAndEditor)
{
    Rendered r(longMarkdown());
    ASSERT_TRUE(r.rendered());
    r.view->grab().toImage().save(shotPath(QStringLiteral("markdown-rendered")));
    const int row = r.rowStarting(QStringLiteral("Paragraph number 40 "));
    ASSERT_GT(row, 0);
    r.rows()->showRow(row, 0);
    EXPECT_EQ(r.rows()->topRow(), row);
    EXPECT_EQ(r.edit.previewTop, r.rows()->top());

    // To the source: its top line is the paragraph's line.
    r.view->toggleSource();
    ASSERT_TRUE(r.edit.markdownSource());
    r.show();
    ASSERT_TRUE(waitUntil([&] { return r.view->loaded() && r.view->source() && r.view->source()->isVisible(); }));
    const auto spot = r.view->topSpot();
    ASSERT_TRUE(spot);
    const QStringList lines = QString::fromUtf8(longMarkdown()).split(u'\n');
    EXPECT_TRUE(lines.at(spot->line - 1).startsWith(QStringLiteral("Paragraph number 40 "))) << spot->line;

    // Back to the rendered rows: the same row is at the top.
    r.view->toggleSource();
    ASSERT_FALSE(r.edit.markdownSource());
    r.show();
    ASSERT_TRUE(r.rendered());
    ASSERT_TRUE(waitUntil([&] { return r.rows()->topRow() == row; }));

    // Into the editor: the paragraph lands just below the top band.
    r.rows()->showRow(row, 0);
    r.view.reset();
    r.edit.beginEditing();
    auto editor = std::make_unique<MarkdownEditView>(test::textLibrary(), r.node, r.path, &r.edit);
    editor->resize(900, 600);
    editor->show();
    ASSERT_TRUE(waitUntil([&] { return editor->ready() && r.edit.editorShown(); }));
    PageTextView* text = editor->handle()->textView;
    const QTextBlock paragraph = [&] {
        for (QTextBlock b = text->document()->begin(); b.isValid(); b = b.next())
            if (b.text().startsWith(QStringLiteral("Paragraph number 40 "))) return b;
        return QTextBlock();
    }();
    ASSERT_TRUE(paragraph.isValid());
    const auto top = MarkdownPlace::blockTop(*text, *editor->scroller(), paragraph.position());
    ASSERT_TRUE(top);
    EXPECT_NEAR(editor->scroller()->verticalScrollBar()->value(), *top - MarkdownPlace::topBand, 2);

    // Out of the editor: the rendered rows open at its top row.
    editor.reset();
    r.edit.end();
    ASSERT_TRUE(r.edit.leftRow);
    r.show();
    ASSERT_TRUE(r.rendered());
    ASSERT_TRUE(waitUntil([&] {
        const auto shown = r.rows()->topRow();
        return shown && std::abs(*shown - row) <= 1;
    }));
}

TEST(MarkdownRows, LinksScrollToTheirHeadingOrAskFirst)
{
    Rendered r(longMarkdown());
    ASSERT_TRUE(r.rendered());
    QSignalSpy asked(r.view.get(), &TextFileView::openRequested);
    std::optional<test::PinnedMotion> pinned(std::in_place, false);
    bool glided = false;
    const auto frame = r.rows()->rowFrame(1);
    ASSERT_TRUE(frame);
    // The links sit on the second row; click along it until each is hit.
    bool scrolled = false;
    for (double x = frame->left() + 1; x < frame->right() && (!scrolled || asked.isEmpty()); x += 4) {
        const QPoint point(int(x), int(frame->center().y() - r.rows()->top()));
        if (r.rows()->top() > 0) {
            // The heading of the anchor is far down: it went there.
            const auto heading = r.rows()->rowFrame(r.rowStarting(QStringLiteral("The end")));
            scrolled = scrolled || (heading && heading->top() >= r.rows()->top() &&
                                    heading->bottom() <= r.rows()->top() + r.rows()->viewport()->height());
            r.rows()->verticalScrollBar()->setValue(0);
            continue;
        }
        QTest::mouseClick(r.rows()->viewport(), Qt::LeftButton, {}, point);
        // An anchor glides to its heading rather than jumping there.
        if (const QVariantAnimation* glide = r.rows()->glide(); glide && glide->state() == QAbstractAnimation::Running) {
            glided = true;
            ASSERT_TRUE(waitUntil([&] { return glide->state() != QAbstractAnimation::Running; }));
        }
    }
    EXPECT_TRUE(scrolled) << "the anchor scrolled to its heading";
    EXPECT_TRUE(glided);
    pinned.reset();
    ASSERT_FALSE(asked.isEmpty());
    EXPECT_TRUE(asked.first().first().toString().endsWith(QStringLiteral("other.txt")));
}

namespace {

void gather(QAccessibleInterface* at, std::vector<std::pair<QAccessible::Role, QString>>& into, int depth = 0)
{
    if (!at || depth > 12) return;
    into.emplace_back(at->role(), at->text(QAccessible::Name));
    for (int i = 0; i < at->childCount(); ++i) gather(at->child(i), into, depth + 1);
}

} // namespace

// A reader hears the rendered file's words and links through the window's
// tree; Tab goes from link to link, each ringed and heard as focused, and
// Return follows the one the keyboard is on.
TEST(MarkdownRows, ItsTextIsReadAndItsLinksAreReachedByKeys)
{
    Rendered r(longMarkdown());
    ASSERT_TRUE(r.rendered());
    r.view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(r.view.get()));
    QWindow* window = r.view->windowHandle();

    std::vector<std::pair<QAccessible::Role, QString>> heard;
    gather(QAccessible::queryAccessibleInterface(r.view.get()), heard);
    const auto hears = [&](QAccessible::Role role, const QString& name) {
        return std::find(heard.begin(), heard.end(), std::pair(role, name)) != heard.end();
    };
    EXPECT_TRUE(hears(QAccessible::StaticText, QStringLiteral("Guide")));
    EXPECT_TRUE(hears(QAccessible::StaticText, QStringLiteral("See the last part and a file.")));
    EXPECT_TRUE(std::any_of(heard.begin(), heard.end(), [](const auto& one) {
        return one.first == QAccessible::StaticText && one.second.startsWith(QStringLiteral("Paragraph number 80 says"));
    }));
    EXPECT_TRUE(hears(QAccessible::Link, QStringLiteral("the last part")));
    EXPECT_TRUE(hears(QAccessible::Link, QStringLiteral("a file")));

    // Tab comes to the rows on their first link.
    MarkdownRows* rows = r.rows();
    for (int i = 0; i < 20 && !rows->hasFocus(); ++i) QTest::keyClick(window, Qt::Key_Tab);
    ASSERT_TRUE(rows->hasFocus()) << "Tab never reached the rendered file";
    ASSERT_EQ(rows->focusedLink(), std::optional<size_t>(0));
    QAccessibleInterface* seen = QAccessible::queryAccessibleInterface(rows);
    QAccessibleInterface* focused = seen->focusChild();
    ASSERT_TRUE(focused);
    EXPECT_EQ(focused->role(), QAccessible::Link);
    EXPECT_EQ(focused->text(QAccessible::Name), QStringLiteral("the last part"));
    EXPECT_TRUE(focused->state().focused);
    // The ring is drawn around the link's words.
    const QImage shot = rows->viewport()->grab().toImage();
    const QRect link = rows->links()[0].place.rects.front().translated(0, -rows->top()).toAlignedRect();
    int ringed = 0;
    for (int x = link.left(); x <= link.right(); ++x) {
        const QColor above = shot.pixelColor(x, link.top() - 2);
        if (above.blue() > 150 && above.red() < 120) ++ringed;
    }
    EXPECT_GT(ringed, link.width() / 2) << "no focus ring over the link";
    shot.save(shotPath(QStringLiteral("markdown-link-focused")));

    // Return follows it: the anchor glides to its heading.
    QTest::keyClick(window, Qt::Key_Return);
    const int heading = r.rowStarting(QStringLiteral("The end"));
    EXPECT_TRUE(waitUntil([&] {
        const auto frame = rows->rowFrame(heading);
        return frame && rows->top() > 0 && frame->top() >= rows->top() &&
               frame->bottom() <= rows->top() + rows->viewport()->height() &&
               (!rows->glide() || rows->glide()->state() != QAbstractAnimation::Running);
    })) << "Return did not follow the link";

    // Tab goes on to the next link, and Return asks before opening the file.
    QSignalSpy asked(r.view.get(), &TextFileView::openRequested);
    QTest::keyClick(window, Qt::Key_Tab);
    ASSERT_EQ(rows->focusedLink(), std::optional<size_t>(1));
    EXPECT_EQ(seen->focusChild() ? seen->focusChild()->text(QAccessible::Name) : QString(), QStringLiteral("a file"));
    QTest::keyClick(window, Qt::Key_Return);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked.first().first().toString().endsWith(QStringLiteral("other.txt")));

    // Past the last link the keyboard leaves the rows; Shift+Tab comes
    // back onto that link.
    QTest::keyClick(window, Qt::Key_Tab);
    EXPECT_FALSE(rows->hasFocus());
    EXPECT_FALSE(rows->focusedLink());
    QTest::keyClick(window, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(rows->hasFocus());
    EXPECT_EQ(rows->focusedLink(), std::optional<size_t>(1));
}

// One element holds the focus at a time: while the keyboard is on a link,
// the link is focused and heard, and the rendered file around it is not.
TEST(MarkdownRows, ALinkHoldsTheFocusAloneAndIsHeard)
{
    test::HeardByReaders heard;
    Rendered r(longMarkdown());
    ASSERT_TRUE(r.rendered());
    r.view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(r.view.get()));
    QWindow* window = r.view->windowHandle();
    MarkdownRows* rows = r.rows();
    QAccessibleInterface* frame = QAccessible::queryAccessibleInterface(rows);
    ASSERT_TRUE(frame);

    const auto focusedElements = [&] {
        QStringList found;
        const std::function<void(QAccessibleInterface*, int)> walk = [&](QAccessibleInterface* at, int depth) {
            if (!at || depth > 12) return;
            if (at->state().focused) found << at->text(QAccessible::Name);
            for (int i = 0; i < at->childCount(); ++i) walk(at->child(i), depth + 1);
        };
        walk(QAccessible::queryAccessibleInterface(r.view.get()), 0);
        return found;
    };
    const std::vector<std::pair<int, QString>> steps = {{0, QStringLiteral("the last part")},
                                                        {1, QStringLiteral("a file")}};
    for (const auto& [link, name] : steps) {
        SCOPED_TRACE(name.toStdString());
        heard.clear();
        if (link == 0)
            for (int i = 0; i < 20 && !rows->hasFocus(); ++i) QTest::keyClick(window, Qt::Key_Tab);
        else
            QTest::keyClick(window, Qt::Key_Tab);
        ASSERT_EQ(rows->focusedLink(), std::optional<size_t>(size_t(link)));
        EXPECT_FALSE(frame->state().focused);
        EXPECT_EQ(focusedElements(), QStringList{name});
        // The last focus readers hear is the link's.
        EXPECT_TRUE(waitUntil([&] {
            const std::vector<test::HeardByReaders::Event> focus = heard.of(QAccessible::Focus);
            return !focus.empty() && focus.back().role == QAccessible::Link && focus.back().name == name;
        }));
        EXPECT_EQ(heard.of(QAccessible::Focus).back().role, QAccessible::Link);
    }

    // Off the links, with the keyboard still on the rows, the file is focused.
    QTest::keyClick(window, Qt::Key_Tab);
    ASSERT_FALSE(rows->hasFocus());
    rows->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(rows->hasFocus());
    ASSERT_FALSE(rows->focusedLink());
    EXPECT_TRUE(frame->state().focused);
}

TEST(MarkdownRows, FindCountsAndLightsTheRowsThatHoldThePhrase)
{
    Rendered r(longMarkdown());
    ASSERT_TRUE(r.rendered());
    TextFind& find = r.view->finder();
    const auto [count, first] = find.matches(QStringLiteral("number 7"));
    EXPECT_EQ(count, 11); // 7 and 70 to 79
    EXPECT_EQ(first, 1);
    find.reveal(2);
    const int row = r.rowStarting(QStringLiteral("Paragraph number 70 "));
    ASSERT_TRUE(waitUntil([&] { return r.rows()->topRow() && *r.rows()->topRow() <= row; }));
    EXPECT_TRUE(r.rows()->rowFrame(row)->intersects(
        QRectF(0, r.rows()->top(), r.rows()->width(), r.rows()->viewport()->height())));
    r.view->grab().toImage().save(shotPath(QStringLiteral("markdown-rendered-find")));
    // The lit row is placed again while the layout may still settle.
    r.rows()->verticalScrollBar()->setValue(0);
    ASSERT_TRUE(waitUntil([&] { return r.rows()->top() > 0; }));
}
