// Files and pictures dropped into a page: where they land, what the page
// refuses, pictures kept as image blocks and files added beside the page
// as embeds, each insertion one step to undo.

#include "LibraryFixture.h"
#include "pages/PageInteriorSupport.h"
#include "support/SourcePlaces.h"

#include "interface/Toasts.h"
#include "pages/blocks/BlockGutter.h"
#include "pages/document/PageBlockAttachment.h"
#include "pages/editor/PageDropTarget.h"
#include "pages/editor/PageUndoSteps.h"

#include <QBuffer>
#include <QClipboard>
#include <QGraphicsOpacityEffect>
#include <QScrollBar>
#include <QMimeData>
#include <QTest>
#include <QUrl>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <gtest/gtest.h>

namespace corbelia::test {
namespace {

QByteArray png(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "png");
    return bytes;
}

QJsonArray imageNodes(int n) {
    QJsonArray out;
    for (int i = 0; i < n; ++i)
        out.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("image")},
                               {QStringLiteral("attrs"),
                                QJsonObject{{QStringLiteral("src"), QStringLiteral("data:image/png;base64,") +
                                                                        QString::fromLatin1(png(8, 8).toBase64())},
                                            {QStringLiteral("alt"), QJsonValue::Null},
                                            {QStringLiteral("title"), QJsonValue::Null}}}});
    return out;
}

int attachments(const PageTextView& view) {
    int n = 0;
    for (QTextBlock b = view.document()->begin(); b.isValid(); b = b.next())
        if (view.blockAttachment(b.position())) ++n;
    return n;
}

TEST(PageDrops, BlocksGoWhereTheSpotSaysAsOneStep) {
    // At the end: an empty plain line follows, and the caret lands in it.
    TypedPage end(pageOf({para(QStringLiteral("one"))}));
    ASSERT_TRUE(end.view()->drops().insertBlocks(imageNodes(1), DropSpot{end.page.doc()->characterCount(), std::nullopt, 0}));
    ASSERT_EQ(end.page.doc()->blockCount(), 3);
    EXPECT_TRUE(end.view()->blockAttachment(end.page.paragraph(1).position()));
    EXPECT_EQ(end.kind(2), Block::p);
    EXPECT_EQ(end.caret(), end.page.paragraph(2).position());

    // In the middle: the caret right after the blocks.
    TypedPage middle(pageOf({para(QStringLiteral("one")), para(QStringLiteral("two"))}));
    const int two = middle.page.paragraph(1).position();
    ASSERT_TRUE(middle.view()->drops().insertBlocks(imageNodes(2), DropSpot{two, std::nullopt, 0}));
    EXPECT_EQ(attachments(*middle.view()), 2);
    EXPECT_EQ(middle.text(3), QStringLiteral("two"));
    EXPECT_EQ(middle.caret(), middle.page.paragraph(3).position());

    // In place of an empty line; one undo brings the line back.
    TypedPage blank(pageOf({para(QStringLiteral("one")), QStringLiteral(R"({"type":"paragraph"})"),
                            para(QStringLiteral("two"))}));
    const QString before = blank.page.json();
    const int at = blank.page.paragraph(1).position();
    ASSERT_TRUE(blank.view()->drops().insertBlocks(imageNodes(1), DropSpot{at, std::make_pair(at, 1), 0}));
    EXPECT_EQ(blank.page.doc()->blockCount(), 3);
    EXPECT_TRUE(blank.view()->blockAttachment(at));
    blank.view()->undoSteps().undo();
    QApplication::processEvents();
    EXPECT_EQ(blank.page.json(), before);
}

TEST(PageDrops, TheSpotFollowsThePointer) {
    TypedPage page(pageOf({para(QStringLiteral("first line")), para(QStringLiteral("second line")),
                           QStringLiteral(R"({"type":"paragraph"})"), para(QStringLiteral("last"))}));
    const QRectF first = page.view()->paragraphFrame(page.page.paragraph(0));
    const QRectF second = page.view()->paragraphFrame(page.page.paragraph(1));
    const DropSpot lower = page.view()->drops().dropSpot(QPointF(10, second.bottom() - 2));
    EXPECT_EQ(lower.index, page.page.paragraph(2).position()) << "the lower half: after the block";
    const DropSpot upper = page.view()->drops().dropSpot(QPointF(10, second.top() + 2));
    EXPECT_EQ(upper.index, page.page.paragraph(1).position()) << "the upper half: before it";
    // The line lies halfway between the two blocks' frames, their spacing
    // included; above the first block, a little above it.
    BlockGutter& gutter = page.view()->blockGutter();
    const auto frameOf = [&](int paragraph) {
        const QTextBlock b = page.page.paragraph(paragraph);
        return gutter.blockFrame({b.position(), b.length()}).value_or(QRectF());
    };
    EXPECT_DOUBLE_EQ(upper.y, (frameOf(0).bottom() + frameOf(1).top()) / 2);
    EXPECT_GT(upper.y, first.top());
    EXPECT_LT(upper.y, second.bottom());
    const DropSpot top = page.view()->drops().dropSpot(QPointF(10, first.top() + 1));
    EXPECT_DOUBLE_EQ(top.y, frameOf(0).top() - 4.4);
    const QRectF empty = page.view()->paragraphFrame(page.page.paragraph(2));
    const DropSpot blank = page.view()->drops().dropSpot(QPointF(10, empty.center().y()));
    ASSERT_TRUE(blank.replacing);
    EXPECT_EQ(blank.replacing->first, page.page.paragraph(2).position());

    // At the caret: the start of a block inserts before it, elsewhere after.
    page.page.caret(page.page.paragraph(1).position());
    EXPECT_EQ(page.view()->drops().dropSpotAtCaret().index, page.page.paragraph(1).position());
    page.page.caret(page.page.paragraph(1).position() + 3);
    EXPECT_EQ(page.view()->drops().dropSpotAtCaret().index, page.page.paragraph(2).position());
    // A spot from before an edit moves to the start of its paragraph.
    const DropSpot moved = page.view()->drops().reanchoredSpot(DropSpot{page.page.paragraph(1).position() + 3, std::make_pair(0, 1), 5});
    EXPECT_EQ(moved, (DropSpot{page.page.paragraph(1).position(), std::nullopt, 0}));
}

// A drop snaps to whole blocks: it never lands between the items of a list
// or the lines of a quote, from the pointer or from the caret.
TEST(PageDrops, ADropLandsBesideAWholeListOrQuoteNeverInsideIt) {
    const auto item = [](const QString& text) {
        return QStringLiteral(R"({"type":"listItem","content":[)") + para(text) + QStringLiteral("]}");
    };
    const QString list = QStringLiteral(R"({"type":"bulletList","content":[)") + item(QStringLiteral("one")) + u',' +
                         item(QStringLiteral("two")) + u',' + item(QStringLiteral("three")) + QStringLiteral("]}");
    const QString quote = QStringLiteral(R"({"type":"blockquote","content":[)") + para(QStringLiteral("said")) + u',' +
                          para(QStringLiteral("and more")) + QStringLiteral("]}");
    TypedPage page(pageOf({para(QStringLiteral("intro")), list, quote, para(QStringLiteral("end"))}));
    ASSERT_EQ(page.page.doc()->blockCount(), 7);
    const auto start = [&](int paragraph) { return page.page.paragraph(paragraph).position(); };
    const auto spotOver = [&](int paragraph, bool lowerHalf) {
        const QRectF line = page.view()->paragraphFrame(page.page.paragraph(paragraph));
        return page.view()->drops().dropSpot(QPointF(10, lowerHalf ? line.bottom() - 2 : line.top() + 2));
    };
    struct Case {
        const char* what;
        int paragraph;
        bool lowerHalf;
        int lands; // the paragraph the drop goes before
    };
    for (const Case& c : {Case{"the lower half of the list's first item", 1, true, 1},
                          Case{"the upper half of the list's last item", 3, false, 4},
                          Case{"the upper half of the list's middle item", 2, false, 1},
                          Case{"the lower half of the list's middle item", 2, true, 4},
                          Case{"the plain paragraph's upper half", 0, false, 0}}) {
        const DropSpot spot = spotOver(c.paragraph, c.lowerHalf);
        EXPECT_EQ(spot.index, start(c.lands)) << c.what;
        EXPECT_FALSE(spot.replacing) << c.what;
    }

    // From the caret: inside the list or the quote, after the whole of it.
    page.page.caret(start(2) + 1);
    EXPECT_EQ(page.view()->drops().dropSpotAtCaret().index, start(4));
    page.page.caret(start(5));
    EXPECT_EQ(page.view()->drops().dropSpotAtCaret().index, start(6));
    page.page.caret(start(1));
    EXPECT_EQ(page.view()->drops().dropSpotAtCaret().index, start(1)) << "at the list's start: before it";

    // A picture dropped into the list's middle lands after the list, which stays one list.
    ASSERT_TRUE(page.view()->drops().insertBlocks(imageNodes(1), spotOver(2, true)));
    EXPECT_EQ(page.page.kind(3), Block::ul);
    EXPECT_TRUE(page.view()->blockAttachment(start(4)));
}

TEST(PageDrops, DroppedPicturesArePreparedAwayAndLandAsImages) {
    TypedPage page(pageOf({para(QStringLiteral("text"))}));
    page.page.caret(2);
    DropPayload payload;
    payload.pictures << png(40, 30);
    page.view()->drops().dropItems(payload, page.view()->drops().dropSpotAtCaret());
    ASSERT_TRUE(waitUntil([&] { return attachments(*page.view()) == 1; }));
    const std::shared_ptr<PageBlockAttachment> image = page.view()->blockAttachment(page.page.paragraph(1).position());
    ASSERT_TRUE(image);
    EXPECT_EQ(image->kind(), PageBlockAttachment::Kind::image);
    EXPECT_TRUE(image->node().value(QStringLiteral("attrs")).toObject().value(QStringLiteral("src")).toString()
                    .startsWith(QStringLiteral("data:image/png;base64,")));

    // Typing while the pictures are prepared moves them to the paragraph's start.
    TypedPage busy(pageOf({para(QStringLiteral("abc")), para(QStringLiteral("def"))}));
    busy.page.caret(busy.page.paragraph(1).position() + 1);
    const DropSpot spot = busy.view()->drops().dropSpotAtCaret();
    busy.view()->drops().dropItems(payload, spot);
    busy.page.caret(0);
    busy.type(QStringLiteral("xy"));
    ASSERT_TRUE(waitUntil([&] { return attachments(*busy.view()) == 1; }));
    EXPECT_TRUE(busy.view()->blockAttachment(busy.page.paragraph(1).position())) << "before the line it was dropped on";
    EXPECT_EQ(busy.text(2), QStringLiteral("def"));
}

TEST(PageDrops, WhatThePageCannotKeepIsRefusedWithAToast) {
    Toasts::shared().resetForTesting();
    TypedPage page;
    page.view()->takesPictures = false;
    DropPayload payload;
    payload.pictures << png(4, 4);
    payload.files << QDir::tempPath();
    EXPECT_TRUE(page.view()->drops().acceptedDrop(payload).isEmpty());
    page.view()->drops().dropItems(payload, page.view()->drops().dropSpotAtCaret());
    ASSERT_FALSE(Toasts::shared().items().empty());
    EXPECT_EQ(Toasts::shared().items().back().title, QStringLiteral("Pictures and files can’t be kept in a Markdown file"));
    Toasts::shared().resetForTesting();
    DropPayload files;
    files.files << QDir::tempPath();
    TypedPage handle;
    handle.view()->pageID.reset();
    handle.view()->drops().dropItems(files, handle.view()->drops().dropSpotAtCaret());
    ASSERT_FALSE(Toasts::shared().items().empty());
    EXPECT_EQ(Toasts::shared().items().back().title, QStringLiteral("Files can’t be added to a document being edited"));
    Toasts::shared().resetForTesting();
    // A read-only page takes nothing, silently.
    TypedPage locked;
    locked.view()->setReading(true);
    locked.view()->drops().dropItems(files, locked.view()->drops().dropSpotAtCaret());
    EXPECT_TRUE(Toasts::shared().items().empty());
    EXPECT_FALSE(locked.view()->drops().showDropLine(files, QPointF(5, 5)));
}

// Pastes as a person makes them: the board on the clipboard, then Ctrl+V.
void pasteBoard(TypedPage& page, const std::function<void(QMimeData&)>& fill) {
    auto* board = new QMimeData;
    fill(*board);
    QApplication::clipboard()->setMimeData(board);
    page.key(Qt::Key_V, Qt::ControlModifier);
}

TEST(PageDrops, PastedTextBesideItsPictureStaysText) {
    // What office suites and browsers put on the board: the selection's
    // text and a rendering of it.
    const QByteArray rendering = png(60, 20);
    struct Case {
        const char* name;
        std::function<void(QMimeData&)> fill;
        QString second; // the second paragraph after the paste
    };
    const std::vector<Case> cases{
        {"HTML", [](QMimeData& b) { b.setHtml(QStringLiteral("<p>Quarterly <b>sales</b> rose</p>")); b.setText(QStringLiteral("Quarterly sales rose")); },
         QStringLiteral("Quarterly sales rose")},
        {"RTF", [](QMimeData& b) { b.setData(QStringLiteral("text/rtf"), "{\\rtf1\\ansi From a letter\\par}"); },
         QStringLiteral("From a letter")},
        {"plain", [](QMimeData& b) { b.setText(QStringLiteral("Plain words")); }, QStringLiteral("Plain words")},
    };
    for (const Case& c : cases) {
        TypedPage page(pageOf({para(QStringLiteral("one")), QStringLiteral(R"({"type":"paragraph"})")}));
        page.page.caret(page.page.paragraph(1).position());
        pasteBoard(page, [&](QMimeData& b) {
            b.setData(QStringLiteral("image/png"), rendering);
            c.fill(b);
        });
        QTest::qWait(50);
        QApplication::processEvents();
        EXPECT_EQ(attachments(*page.view()), 0) << c.name;
        EXPECT_EQ(page.text(1), c.second) << c.name;
        if (c.name == std::string("HTML")) page.view()->grab().save(shotPath(QStringLiteral("paste-text-with-picture")));
    }
    // A picture with only its address beside it is a picture.
    TypedPage picture(pageOf({para(QStringLiteral("one"))}));
    picture.page.caret(3);
    pasteBoard(picture, [&](QMimeData& b) {
        b.setData(QStringLiteral("image/png"), rendering);
        b.setText(QStringLiteral("https://example.com/chart.png"));
    });
    ASSERT_TRUE(waitUntil([&] { return attachments(*picture.view()) == 1; }));
    EXPECT_EQ(picture.text(0), QStringLiteral("one"));
}

TEST(PageDrops, APastedPictureTakesThePlaceOfTheSelection) {
    const QByteArray picture = png(40, 30);
    // A selection within a line goes, and the picture lands after that line.
    TypedPage page(pageOf({para(QStringLiteral("keep gone")), para(QStringLiteral("next"))}));
    page.page.caret(9, 5);
    pasteBoard(page, [&](QMimeData& b) { b.setData(QStringLiteral("image/png"), picture); });
    ASSERT_TRUE(waitUntil([&] { return attachments(*page.view()) == 1; }));
    EXPECT_EQ(page.text(0), QStringLiteral("keep "));
    EXPECT_TRUE(page.view()->blockAttachment(page.page.paragraph(1).position()));
    EXPECT_EQ(page.text(2), QStringLiteral("next"));
    // An address over a selection is a link before it is anything else.
    TypedPage link(pageOf({para(QStringLiteral("see chart"))}));
    link.page.caret(9, 4);
    pasteBoard(link, [&](QMimeData& b) {
        b.setData(QStringLiteral("image/png"), picture);
        b.setText(QStringLiteral("https://example.com/chart.png"));
    });
    QTest::qWait(50);
    QApplication::processEvents();
    EXPECT_EQ(attachments(*link.view()), 0);
    EXPECT_EQ(link.text(0), QStringLiteral("see chart"));
    QTextCursor at(link.page.doc());
    at.setPosition(6);
    EXPECT_EQ(at.charFormat().anchorHref(), QStringLiteral("https://example.com/chart.png"));
    // Files that are gone paste nothing and keep the selection.
    TypedPage gone(pageOf({para(QStringLiteral("stays"))}));
    gone.page.caret(5, 0);
    pasteBoard(gone, [&](QMimeData& b) { b.setUrls({QUrl::fromLocalFile(QStringLiteral("/nonexistent/corbelia.txt"))}); });
    EXPECT_EQ(gone.text(0), QStringLiteral("stays"));
    EXPECT_EQ(gone.view()->textCursor().selectedText(), QStringLiteral("stays"));
}

TEST(PageDrops, APastedPictureArrivesAndThePageScrollsToIt) {
    // A long page in its column, the caret on its last line, out of sight.
    QStringList lines;
    for (int i = 0; i < 40; ++i) lines << para(QStringLiteral("a line of the page"));
    TypedPage page(pageOf(lines));
    PageTextView* view = page.view();
    PageInColumn shown(view, 300, int(view->document()->size().height()) + 400);
    QScrollBar* bar = shown.column.verticalScrollBar();
    page.page.caret(page.page.doc()->characterCount() - 1);
    view->setFocus();
    pasteBoard(page, [](QMimeData& b) { b.setData(QStringLiteral("image/png"), png(120, 80)); });
    ASSERT_TRUE(waitUntil([&] { return attachments(*view) == 1; }));
    std::shared_ptr<PageBlockAttachment> picture;
    for (QTextBlock b = view->document()->begin(); b.isValid() && !picture; b = b.next()) picture = view->blockAttachment(b.position());
    ASSERT_TRUE(picture);
    // Its view fades in as it is first shown.
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<QWidget*>(picture->shown.data()) != nullptr; }));
    QWidget* pictureView = qobject_cast<QWidget*>(picture->shown.data());
    EXPECT_TRUE(qobject_cast<QGraphicsOpacityEffect*>(pictureView->graphicsEffect())) << "arriving";
    EXPECT_FALSE(picture->arriving);
    // The column scrolls until the picture is in view, its bottom 105.6 above the edge.
    const auto pictureShows = [&] {
        // The block's view now: a relayout may have made another.
        QWidget* now = qobject_cast<QWidget*>(picture->shown.data());
        if (!now) return false;
        const QRect frame(now->mapTo(shown.column.viewport(), QPoint(0, 0)), now->size());
        return frame.top() >= 0 && frame.bottom() <= shown.column.viewport()->height();
    };
    ASSERT_TRUE(waitUntil(pictureShows));
    EXPECT_GT(bar->value(), 0);
}

// A large picture of one colour in a palette of one bit, as an image editor
// writes it, shows that colour in the page, not black and white dots: pasted
// (and kept at the page's size), and as a page holds it.
TEST(PageDrops, ALargePalettePictureShowsItsColourInThePage) {
    const QByteArray sky = readFile(test::sourcePath(u"tests/canvas/fixtures/palette-4000x3000.png"));
    ASSERT_FALSE(sky.isEmpty());
    const QString held = QStringLiteral(R"({"type":"image","attrs":{"src":"data:image/png;base64,)") +
                         QString::fromLatin1(sky.toBase64()) + QStringLiteral(R"("}})");
    for (const bool pasted : {true, false}) {
        SCOPED_TRACE(pasted ? "pasted" : "held");
        TypedPage page(pageOf(pasted ? QStringList{para(QStringLiteral("text"))}
                                     : QStringList{para(QStringLiteral("text")), held}));
        PageTextView* view = page.view();
        PageInColumn shown(view, 900, 1400);
        if (pasted) {
            page.page.caret(page.page.doc()->characterCount() - 1);
            view->setFocus();
            pasteBoard(page, [&](QMimeData& b) { b.setData(QStringLiteral("image/png"), sky); });
        }
        std::shared_ptr<PageBlockAttachment> picture;
        ASSERT_TRUE(waitUntil([&] {
            for (QTextBlock b = view->document()->begin(); b.isValid() && !picture; b = b.next())
                picture = view->blockAttachment(b.position());
            const auto* on = picture ? qobject_cast<QWidget*>(picture->shown.data()) : nullptr;
            return on && on->isVisible() && on->width() > 200 && !picture->arriving;
        }));
        QWidget* on = qobject_cast<QWidget*>(picture->shown.data());
        // Once it has faded in.
        ASSERT_TRUE(waitUntil([&] { return !qobject_cast<QGraphicsOpacityEffect*>(on->graphicsEffect()); }));
        const QImage face = on->grab().toImage();
        face.save(shotPath(pasted ? QStringLiteral("palette-picture-pasted") : QStringLiteral("palette-picture-held")));
        int off = 0;
        for (double x = 0.2; x < 0.85; x += 0.1)
            for (double y = 0.2; y < 0.85; y += 0.1) {
                const QColor c = face.pixelColor(int(face.width() * x), int(face.height() * y));
                off += std::abs(c.red() - 135) > 10 || std::abs(c.green() - 206) > 10 || std::abs(c.blue() - 235) > 10;
            }
        EXPECT_EQ(off, 0);
    }
}

class PageFileDrops : public LibraryFixture {};

TEST_F(PageFileDrops, FilesGoBesideThePageAndShowAsEmbeds) {
    const Node folder = *library->newNode(NodeKind::folder, QStringLiteral("Work"), std::nullopt, {0, 0});
    const Node pageItem = *library->newNode(NodeKind::page, QStringLiteral("Plan"), folder.id, {10, 20});
    QTemporaryDir outside;
    const QString file = outside.path() + QStringLiteral("/report.txt");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("numbers");
    f.close();
    EditorFixture page(pageOf({para(QStringLiteral("text"))}));
    page.view->pageID = pageItem.id;
    page.view->library = library.get();
    page.view->show();
    DropPayload payload;
    payload.files << file;
    page.view->drops().dropItems(payload, DropSpot{page.doc()->characterCount(), std::nullopt, 0});
    ASSERT_TRUE(waitUntil([&] { return attachments(*page.view) == 1; }, std::chrono::seconds(20)));
    const std::shared_ptr<PageBlockAttachment> embed = page.view->blockAttachment(page.paragraph(1).position());
    ASSERT_TRUE(embed);
    const QJsonObject attrs = embed->node().value(QStringLiteral("attrs")).toObject();
    const std::optional<Node> added = library->node(attrs.value(QStringLiteral("id")).toString());
    ASSERT_TRUE(added);
    EXPECT_EQ(added->parentID, folder.id) << "in the page's own folder";
    EXPECT_EQ(attrs.value(QStringLiteral("label")).toString(), QStringLiteral("report.txt"));
    EXPECT_EQ(attrs.value(QStringLiteral("kind")).toString(), QStringLiteral("file"));
    EXPECT_EQ(attrs.value(QStringLiteral("href")).toString(),
              QStringLiteral("/s/") + library->space()->slug + QStringLiteral("/n/") + added->id);
    // Placed below the lowest card of the folder.
    EXPECT_DOUBLE_EQ(added->y, 20 + 224.0 / 2 + 28 + 132);
}

} // namespace
} // namespace corbelia::test
