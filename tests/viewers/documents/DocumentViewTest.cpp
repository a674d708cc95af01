#include "viewers/documents/DocumentView.h"

#include "interface/Fonts.h"
#include "interface/ZoomControl.h"
#include "office/document/DocPicture.h"
#include "viewers/documents/DocBlockView.h"
#include "interface/FindBar.h"
#include "interface/Presence.h"
#include "viewers/ViewerFoot.h"
#include "viewers/documents/DocFind.h"
#include "viewers/documents/DocFlow.h"
#include "pages/document/AfterNextClick.h"
#include "viewers/documents/DocPictures.h"
#include "viewers/documents/DocSearch.h"
#include "viewers/documents/DocStyle.h"
#include "viewers/documents/DocType.h"
#include "viewers/documents/TableMeasures.h"
#include "support/FocusSteps.h"
#include "support/HeldClock.h"
#include "support/NamedChild.h"
#include "support/Scoped.h"
#include "support/TestSupport.h"
#include "support/TimerWait.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QTest>
#include <QLineEdit>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QImageWriter>
#include <QMouseEvent>
#include <QPointer>
#include <QPainter>
#include <QProcess>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <map>
#include <mutex>
#include <gtest/gtest.h>
#include <algorithm>
#include <set>

using namespace corbelia;

namespace {

DocInline text(const QString& t, DocMarks marks = {}) { return DocInline::textInline(t, marks); }
DocBlock body(const QString& t) { return DocBlock::paragraph(0, {text(t)}); }
DocBlock heading(qint64 level, const QString& t) { return DocBlock::paragraph(level, {text(t)}); }

QByteArray pngOf(QColor color, QSize size)
{
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(color);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return png;
}

void shoot(const QImage& image, const QString& name)
{
    QDir().mkpath(test::buildDir() + "/shots");
    image.save(test::buildDir() + "/shots/" + name + ".png");
}

std::vector<double> gaps(const std::vector<DocBlock>& blocks)
{
    std::vector<double> out;
    for (const DocFlow::Row& row : DocFlow::rows(blocks))
        out.push_back(row.gap);
    return out;
}

} // namespace

TEST(DocFlow, GapsAreTheLargerOfAfterAndBefore)
{
    const DocBlock blank = DocBlock::paragraph(0, {text(" \t ")});
    struct Case {
        const char* name;
        std::vector<DocBlock> blocks;
        std::vector<double> gaps;
    };
    const std::vector<Case> cases = {
        {"heading first", {heading(1, "T"), body("b")}, {0, 4}},
        {"body then h2", {body("a"), heading(2, "H")}, {0, 24}},
        {"table then h3", {DocBlock::table({}), heading(3, "H")}, {0, 16}},
        {"section mid", {body("a"), DocBlock::section(), body("b")}, {0, 0, 0}},
        {"second section", {body("a"), DocBlock::section(), body("b"), DocBlock::section(), body("c")},
         {0, 0, 0, 36, 0}},
        {"section blank h1", {body("a"), DocBlock::section(), blank, heading(1, "H")}, {0, 0, 0, 28}},
        {"blank between", {DocBlock::table({}), blank, body("b")}, {0, 0, 16}},
        {"level 7 is body", {body("a"), heading(7, "x")}, {0, 0}},
        {"blank first", {blank, heading(2, "H")}, {0, 24}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(gaps(c.blocks), c.gaps) << c.name;
    const auto rows = DocFlow::rows({DocBlock::section(), body("a"), DocBlock::section()});
    EXPECT_FALSE(rows[0].afterSection);
    EXPECT_TRUE(rows[2].afterSection);
    EXPECT_EQ(rows[2].id, 2);
}

TEST(DocFlow, SheetMeasures)
{
    const struct {
        double width, s;
        DocFlow::Sheet sheet;
    } cases[] = {
        {600, 1, {588, 42, 504}},
        {2000, 2, {800, 64, 672}},
        {100, 1, {120, 24, 72}},    // the narrowest column, wider than the view
        {3000, 1, {800, 64, 672}},  // the widest
        {330, 1.1, {288, 24, 240}}, // the margin never below 24
    };
    for (const auto& c : cases) {
        const DocFlow::Sheet got = DocFlow::sheet(c.width, c.s);
        EXPECT_NEAR(got.column, c.sheet.column, 1e-9) << c.width << " at " << c.s;
        EXPECT_NEAR(got.margin, c.sheet.margin, 1e-9) << c.width << " at " << c.s;
        EXPECT_NEAR(got.text, c.sheet.text, 1e-9) << c.width << " at " << c.s;
    }
}

TEST(DocFlow, HeadingKeys)
{
    EXPECT_EQ(DocFlow::headingKey("  2.1   Scope  of Work "), "scope of work");
    EXPECT_EQ(DocFlow::headingKey("IV. Results"), "results");
    EXPECT_EQ(DocFlow::headingKey("2023 Results"), "results");
    EXPECT_EQ(DocFlow::headingKey("Results 2023"), "results 2023");
}

TEST(DocumentView, ZoomStepsStayWithinHalfAndDouble)
{
    EXPECT_EQ(DocumentView::zoomStep(50, -1), 50);
    EXPECT_EQ(DocumentView::zoomStep(175, 2), 200);
    EXPECT_EQ(DocumentView::zoomStep(100, 3), 175);
    EXPECT_EQ(DocumentView::zoomStep(150, 0), 100);
    EXPECT_EQ(DocumentView::loadKey("/a/b.rtf", 12.5), "/a/b.rtf#12.5");
}

TEST(DocumentView, LinksOpenOnlyWebAndMailWithoutAsking)
{
    using A = DocumentView::LinkAction;
    const std::vector<std::pair<QString, A>> cases = {
        {"https://example.org/x", A::open},
        {"http://example.org", A::open},
        {"mailto:someone@example.org", A::open},
        {"HTTPS://EXAMPLE.ORG", A::open},
        {"file:///usr/bin/xterm", A::ask},
        {"javascript:alert(1)", A::ask},
        {"ftp://example.org", A::ask},
        {docAnchorURL("Results"), A::anchor},
        {"just words", A::none},
    };
    for (const auto& [url, action] : cases)
        EXPECT_EQ(DocumentView::linkAction(url), action) << url.toStdString();
}

TEST(DocSearch, AnchorsLandOnHeadings)
{
    EXPECT_EQ(docAnchorTarget(docAnchorURL("Costs & Risks / 50% ?")), QString("Costs & Risks / 50% ?"));
    EXPECT_EQ(docAnchorTarget("https://example.org/?to=x"), std::nullopt);
    DocMarks linked;
    linked.link = "#_Toc1";
    const auto rows = DocFlow::rows({
        DocBlock::paragraph(0, {text("Results\t3", linked)}), // the contents entry itself
        body("Results"),                                      // body text with the same words
        heading(2, "2. Results"),
        body("Appendix"),
    });
    EXPECT_EQ(DocSearch::rowForAnchor("Results\t3", rows), 2);
    EXPECT_EQ(DocSearch::rowForAnchor("results\tiv", rows), 2);
    EXPECT_EQ(DocSearch::rowForAnchor("Appendix", rows), 3);
    EXPECT_EQ(DocSearch::rowForAnchor("Missing", rows), std::nullopt);
    EXPECT_EQ(DocSearch::rowForAnchor(" \t ", rows), std::nullopt);
}

TEST(DocSearch, FindsPhrasesAcrossMarks)
{
    DocMarks bold;
    bold.bold = true;
    DocMarks italic;
    italic.italic = true;
    const auto rows = DocFlow::rows({
        DocBlock::paragraph(0, {text("The quick "), text("brown", bold), text("  fox", italic)}),
        body("Nothing here"),
        DocBlock::table({DocRow{false, {DocCell{1, 1, {body("a brown fox")}}}}}),
        body("the QUICK brown FOX again and the quick brown fox"),
    });
    EXPECT_EQ(DocSearch::matchingRows("quick brown fox", rows), (std::vector<qint64>{0, 3}));
    EXPECT_EQ(DocSearch::matchingRows("brown  fox", rows), (std::vector<qint64>{0, 2, 3}));
    EXPECT_TRUE(DocSearch::matchingRows("zebra", rows).empty());
    EXPECT_TRUE(DocSearch::matchingRows("   ", rows).empty());
    // The first four words stand in when the whole phrase is not there.
    EXPECT_EQ(DocSearch::matchingRows("the quick brown fox jumps", rows), (std::vector<qint64>{0, 3}));
}

namespace {

// A document of every kind, with marks, links and a table.
std::vector<DocBlock> everyKind()
{
    DocMarks bold, italic, code, strike, faint, link, anchor, sup;
    bold.bold = true;
    italic.italic = true;
    code.code = true;
    strike.strike = true;
    faint.faint = true;
    link.link = "https://example.org";
    anchor.link = "#Results";
    sup.sup = true;
    auto shown = std::make_shared<DocPicture>(pngOf(QColor(90, 140, 200), {320, 120}), QString("image/png"),
                                              std::nullopt);
    auto missing = std::make_shared<DocPicture>(QByteArray("EMF"), QString("image/x-emf"), std::nullopt);
    return {
        heading(1, "Quarterly report"),
        DocBlock::paragraph(0, {text("Body text with "), text("bold", bold), text(", "), text("italic", italic),
                                text(", "), text("code", code), text(", "), text("struck", strike), text(", "),
                                text("faint", faint), text(", x"), text("2", sup), text(", a "),
                                text("web link", link), text(" and a link to "), text("Results", anchor),
                                text(". It runs on long enough to wrap onto a second line of the sheet.")}),
        DocBlock::item(false, 0, 1, {text("A bullet item")}),
        DocBlock::item(false, 1, 1, {text("A nested bullet")}),
        DocBlock::item(true, 0, 2, {text("A numbered item")}),
        DocBlock::task(true, 0, {text("A ticked task")}),
        DocBlock::task(false, 0, {text("An open task")}),
        DocBlock::quote({body("A quoted paragraph.")}),
        DocBlock::code("int main() {\n    return 0;\n}"),
        heading(2, "Results"),
        DocBlock::table({DocRow{true, {DocCell{1, 1, {body("Name")}}, DocCell{1, 1, {body("Value")}}}},
                         DocRow{false, {DocCell{1, 1, {body("Alpha")}}, DocCell{1, 1, {body("1.25")}}}},
                         DocRow{false, {DocCell{1, 1, {body("Beta")}}, DocCell{1, 1, {body("2.50")}}}}}),
        DocBlock::paragraph(0, {DocInline::pictureInline(shown)}),
        DocBlock::paragraph(0, {DocInline::pictureInline(missing)}),
        DocBlock::rule(),
        DocBlock::aside("A note under the text."),
        DocBlock::pre("Plain preformatted text\nkeeps its lines."),
    };
}

QImage grab(DocumentView& view)
{
    // The zoom level rolls to its new digits first.
    test::waitUntil([&] { return test::HeldClock().restsNow(*view.zoomControl()); });
    return view.grab().toImage();
}

// How far the picture inside `area` of a view's viewport moved left from
// `before` to `after`, in pixels: the least shift up to `most` under which
// the area shows what lay that far right of it; none when none does.
std::optional<int> movedLeft(const QImage& before, const QImage& after, const QRect& area, int most)
{
    for (int dx = 0; dx <= most; ++dx)
        if (after.copy(area) == before.copy(area.translated(dx, 0))) return dx;
    return std::nullopt;
}

} // namespace

TEST(DocumentView, DrawsEveryKindAtEachZoomAndFollowsAnchors)
{
    DocumentView view({});
    view.resize(820, 1500);
    view.show();
    view.apply(DocFlow::rows(everyKind()));
    ASSERT_TRUE(view.loaded());
    // Pictures come from their background decode before the shots.
    view.grab();
    ASSERT_TRUE(test::waitUntil([] { return DocPictures::decoding() == 0; }, std::chrono::seconds(20)));
    for (int zoom : {50, 100, 200}) {
        view.setZoom(zoom);
        EXPECT_DOUBLE_EQ(view.scale(), zoom * 1.1 / 100);
        shoot(grab(view), QString("doc-kinds-%1").arg(zoom));
    }
    QAbstractButton* zoomIn = test::namedChild<QAbstractButton>(*view.zoomControl(), QStringLiteral("Zoom in"));
    ASSERT_TRUE(zoomIn);
    EXPECT_FALSE(zoomIn->isEnabled());
    view.setZoom(100);
    // The table sits below the heading it follows, and rows never overlap.
    double bottom = 0;
    for (const DocFlow::Row& row : view.rows()) {
        const auto rect = view.rowRect(row.id);
        ASSERT_TRUE(rect);
        EXPECT_GE(rect->top() + 0.001, bottom);
        bottom = rect->bottom();
    }
    view.resize(820, 400);
    QCoreApplication::processEvents();
    ASSERT_GT(view.verticalScrollBar()->maximum(), 0);
    EXPECT_TRUE(view.followAnchor("Results"));
    EXPECT_NEAR(view.verticalScrollBar()->value(), view.rowRect(9)->top(), 1);
    ASSERT_TRUE(view.lit());
    EXPECT_EQ(view.lit()->first, 9);
    EXPECT_EQ(view.lit()->second, "Results");
    shoot(grab(view), "doc-anchor-100");
    view.clearLit();
    EXPECT_FALSE(view.lit());
    EXPECT_FALSE(view.followAnchor("Nowhere"));
    // A failed reload keeps the rows.
    view.apply(std::nullopt);
    EXPECT_TRUE(view.loaded());
    EXPECT_FALSE(view.failed());
}

// A list's numbers have digits of one width: right-aligned, "10." and
// "11." start in the same column, and the numbers of a long list stand in
// columns, also where the system's face has digits of many widths. The
// test runs again in a process of its own whose system face is Inter, one
// such face (fontconfig is read once per process).
TEST(DocumentView, AnOrderedListsNumbersHaveDigitsOfOneWidth)
{
    if (!qEnvironmentVariableIsSet("CORBELIA_TEST_INTER_FACE")) {
        QTemporaryDir dir;
        ASSERT_TRUE(test::writeFile(dir.filePath("fonts.conf"),
                                    "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
                                    "<include ignore_missing=\"yes\">/etc/fonts/fonts.conf</include>\n"
                                    "<match target=\"pattern\"><edit name=\"family\" mode=\"prepend_first\">"
                                    "<string>Inter</string></edit></match>\n</fontconfig>\n"));
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("FONTCONFIG_FILE", dir.filePath("fonts.conf"));
        environment.insert("CORBELIA_TEST_INTER_FACE", "1");
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {"--gtest_filter=DocumentView.AnOrderedListsNumbersHaveDigitsOfOneWidth"});
        ASSERT_TRUE(child.waitForFinished(120000));
        EXPECT_EQ(child.exitCode(), 0) << child.readAll().toStdString();
    } else {
        ASSERT_EQ(QFontInfo(systemFont(15)).family(), "Inter");
    }
    DocBlockView::Context context;
    context.width = 600;
    context.s = 1.1;
    const auto numberStarts = [&](qint64 number) {
        const DocBlockView item(DocBlock::item(true, 0, number, {text(QStringLiteral("Step"))}), context);
        // Drawn 20 in, so that nothing of a wide number is cut off.
        QImage picture(QSize(680, int(std::ceil(item.height()))), QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::white);
        QPainter painter(&picture);
        item.paint(painter, QPointF(20, 0));
        painter.end();
        // The number stands left of the item's text, 24 points in.
        for (int x = 0; x < 20 + int(24 * context.s); ++x)
            for (int y = 0; y < picture.height(); ++y)
                if (qGray(picture.pixel(x, y)) < 200) return x;
        return -1;
    };
    const int ten = numberStarts(10);
    ASSERT_GE(ten, 0);
    EXPECT_EQ(numberStarts(11), ten);

    std::vector<DocBlock> list;
    for (qint64 n = 8; n <= 12; ++n) list.push_back(DocBlock::item(true, 0, n, {text(QStringLiteral("Item %1").arg(n))}));
    DocumentView view({});
    view.resize(500, 400);
    view.show();
    view.apply(DocFlow::rows(list));
    ASSERT_TRUE(view.loaded());
    shoot(grab(view), qEnvironmentVariableIsSet("CORBELIA_TEST_INTER_FACE") ? "doc-list-numbers-inter" : "doc-list-numbers");
}

TEST(DocumentView, ReadsFilesAwayFromTheMainThread)
{
    QTemporaryDir dir;
    const QString rtf = dir.filePath("letter.rtf");
    ASSERT_TRUE(test::writeFile(rtf, "{\\rtf1\\ansi{\\fonttbl{\\f0 Helvetica;}}\\f0\\fs24 Dear reader,\\par "
                                     "This letter was written in {\\b bold} and {\\i italic} RTF.\\par "
                                     "Kind regards\\par}"));
    auto place = std::make_shared<DocPlace>();
    place->pending = 0.5;
    DocumentView view({rtf, 1, place, 0, QString("kind  REGARDS"), {}});
    view.resize(700, 300);
    view.show();
    ASSERT_TRUE(test::waitUntil([&] { return view.loaded(); }, std::chrono::seconds(20)));
    EXPECT_FALSE(DocSearch::matchingRows("italic RTF", view.rows()).empty());
    // Opened at a phrase: its row is highlighted.
    ASSERT_TRUE(view.lit());
    EXPECT_EQ(view.rows()[size_t(view.lit()->first)].block.kind, DocBlock::Kind::pre);
    for (int zoom : {50, 100, 200}) {
        view.setZoom(zoom);
        shoot(grab(view), QString("doc-rtf-%1").arg(zoom));
    }
    // The reading place answers the holder.
    std::optional<double> read;
    bool answered = false;
    place->reading([&](std::optional<double> p) {
        read = p;
        answered = true;
    });
    EXPECT_TRUE(answered);
    EXPECT_EQ(read, view.readingPosition());

    DocumentView broken({dir.filePath("missing.odt"), 1, nullptr, 0, std::nullopt, {}});
    broken.show();
    ASSERT_TRUE(test::waitUntil([&] { return broken.failed(); }, std::chrono::seconds(20)));
    EXPECT_FALSE(broken.loaded());
}

TEST(DocumentView, ShowsAnOpenDocumentMadeByLibreOffice)
{
    const QString soffice = QStandardPaths::findExecutable("soffice");
    if (soffice.isEmpty())
        GTEST_SKIP() << "LibreOffice is missing";
    QTemporaryDir dir;
    const QString html = dir.filePath("notes.html");
    ASSERT_TRUE(test::writeFile(html, "<html><body><h1>Project notes</h1><p>The first paragraph of the notes, "
                                      "long enough to wrap across the sheet at the larger zooms.</p>"
                                      "<p>A second paragraph.</p></body></html>"));
    QProcess convert;
    convert.start(soffice, {"-env:UserInstallation=file://" + dir.filePath("profile"), "--headless",
                            "--infilter=HTML (StarWriter)", "--convert-to", "odt", "--outdir", dir.path(), html});
    ASSERT_TRUE(convert.waitForFinished(90000));
    const QString odt = dir.filePath("notes.odt");
    ASSERT_TRUE(QFile::exists(odt)) << convert.readAllStandardError().toStdString();
    DocumentView view({odt, 1, nullptr, 0, std::nullopt, {}});
    view.resize(700, 500);
    view.show();
    ASSERT_TRUE(test::waitUntil([&] { return view.loaded() || view.failed(); }, std::chrono::seconds(20)));
    ASSERT_TRUE(view.loaded());
    EXPECT_FALSE(DocSearch::matchingRows("second paragraph", view.rows()).empty());
    for (int zoom : {50, 100, 200}) {
        view.setZoom(zoom);
        shoot(grab(view), QString("doc-odt-%1").arg(zoom));
    }
}

TEST(DocumentView, LendsItsRowsToFindInTheDocument)
{
    std::vector<DocBlock> blocks{heading(1, "Field notes")};
    for (int i = 0; i < 40; ++i)
        blocks.push_back(body(i % 10 == 3 ? QString("Row %1 saw a grey   HERON by the water.").arg(i)
                                          : QString("Row %1 is plain text about the river bank.").arg(i)));
    DocFind find;
    DocumentView::Inputs inputs;
    inputs.finder = &find;
    auto view = std::make_unique<DocumentView>(inputs);
    view->resize(800, 500);
    view->show();
    EXPECT_FALSE(find.hasEngine()) << "nothing to search before the document is read";
    view->apply(DocFlow::rows(blocks));
    ASSERT_TRUE(find.hasEngine());
    find.open();
    ASSERT_TRUE(view->findBar());
    find.setQuery("grey heron");
    find.scheduleSearch();
    ASSERT_TRUE(test::waitUntil([&] { return find.finished(); }));
    EXPECT_EQ(find.count(), 4) << "case and runs of white space are ignored";
    ASSERT_TRUE(view->lit());
    EXPECT_EQ(view->lit()->first, 4);
    find.step(-1);
    ASSERT_TRUE(view->lit());
    EXPECT_EQ(view->lit()->first, 34) << "back from the first is the last";
    // The match sits about a third of the way down the view.
    const double top = view->rowRect(34)->center().y() - view->verticalScrollBar()->value();
    EXPECT_NEAR(top, view->viewport()->height() / 3.0, view->rowRect(34)->height());
    const QRect bar = view->findBar()->geometry();
    EXPECT_EQ(bar.top(), 13);
    EXPECT_EQ(view->viewport()->geometry().right() - bar.right(), 13) << "clear of the scroll bar";
    // The bar grows in about its top right corner and fades in.
    auto* presence = view->findBar()->findChild<Presence*>();
    ASSERT_TRUE(presence);
    ASSERT_TRUE(test::waitUntil([&] { return !presence->moving(); }));
    EXPECT_EQ(presence->opacity(), 1);
    EXPECT_EQ(presence->scale(), 1);
    EXPECT_FALSE(view->findBar()->graphicsEffect()) << "a settled bar paints straight";
    // The zoom control sits at the bottom right of the sheet, clear of the
    // scroll bar.
    const QRect zoom = view->zoomControl()->geometry();
    EXPECT_EQ(view->viewport()->geometry().right() - zoom.right(), 13);
    EXPECT_EQ(view->viewport()->geometry().bottom() - zoom.bottom(), 13);
    shoot(grab(*view), "doc-find");
    // A click in the document keeps find's mark; closing takes it away.
    QMouseEvent click(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(view->viewport(), &click);
    EXPECT_TRUE(view->lit());
    const QPointer<FindBar> leaving = view->findBar();
    find.close();
    EXPECT_FALSE(view->lit());
    EXPECT_FALSE(view->findBar());
    // The closed bar sinks and fades out, then goes.
    EXPECT_TRUE(test::waitUntil([&] { return !leaving; }));
    // The preview going away takes its engine with it.
    view.reset();
    EXPECT_FALSE(find.hasEngine());
}

namespace {

// A decoder that holds every decode until the test lets it go, counting
// the decodes it was asked for.
struct HeldDecoder {
    std::mutex lock;
    std::condition_variable changed;
    bool released = false;
    std::atomic<int> entered{0};

    std::function<QImage(const QByteArray&)> decoder()
    {
        return [this](const QByteArray& bytes) {
            ++entered;
            std::unique_lock held(lock);
            // The deadline only keeps a broken test from hanging the run.
            changed.wait_for(held, std::chrono::seconds(30), [this] { return released; });
            return DocPictures::decode(bytes);
        };
    }
    void release()
    {
        {
            std::lock_guard held(lock);
            released = true;
        }
        changed.notify_all();
    }
};

QColor centre(DocumentView& view, const QRectF& rect)
{
    const QImage shot = view.viewport()->grab().toImage();
    const QPointF at = rect.center() - QPointF(0, view.verticalScrollBar()->value());
    return shot.pixelColor(at.toPoint());
}

} // namespace

// Find closing with the keyboard in its bar's field gives the keyboard
// straight back to the document, through no other control on the way.
TEST(DocumentView, ClosingFindGivesTheKeyboardStraightBackToTheDocument)
{
    DocFind find;
    DocumentView::Inputs inputs;
    inputs.finder = &find;
    QWidget window;
    window.resize(800, 500);
    auto* view = new DocumentView(inputs, &window);
    view->setGeometry(window.rect());
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    view->apply(DocFlow::rows({heading(1, "Field notes"), body("A heron by the water.")}));
    ASSERT_TRUE(find.hasEngine());
    find.open();
    ASSERT_TRUE(view->findBar());
    auto* field = view->findBar()->findChild<QLineEdit*>();
    ASSERT_TRUE(field);
    field->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(test::waitUntil([&] { return field->hasFocus(); }));
    const QList<QPointer<QWidget>> steps = test::focusStepsDuring([&] { find.close(); });
    ASSERT_FALSE(steps.isEmpty());
    EXPECT_EQ(steps.front(), view) << test::classOf(steps.front());
    EXPECT_TRUE(view->hasFocus());
}

TEST(DocumentView, DecodesPicturesAwayFromTheMainThread)
{
    HeldDecoder held;
    DocPictures::setDecoderForTesting(held.decoder());
    const test::AtExit unhook([] { DocPictures::setDecoderForTesting({}); });
    const QColor blue(20, 90, 210);
    auto picture = std::make_shared<DocPicture>(pngOf(blue, {401, 157}), QString("image/png"), std::nullopt);
    auto broken = std::make_shared<DocPicture>(pngOf(Qt::red, {403, 151}).left(60), QString("image/png"),
                                               std::nullopt);
    broken->data = broken->raw; // bytes that look like a picture and do not decode
    broken->width = 403, broken->height = 151;
    const std::vector<DocBlock> blocks = {DocBlock::paragraph(0, {DocInline::pictureInline(picture)}),
                                          DocBlock::paragraph(0, {DocInline::pictureInline(broken)})};
    DocumentView view({});
    view.resize(700, 600);
    view.show();
    view.apply(DocFlow::rows(blocks));
    ASSERT_TRUE(view.loaded());
    const QRectF shownRect = *view.rowRect(0);
    // The first paint returns with the grey fill while the decode is held,
    // and the main thread keeps turning: a timer fires meanwhile.
    EXPECT_EQ(centre(view, shownRect), QColor(242, 242, 247));
    ASSERT_TRUE(test::waitUntil([&] { return held.entered == 2; }));
    bool ticked = false;
    QTimer::singleShot(0, [&] { ticked = true; });
    EXPECT_TRUE(test::waitUntil([&] { return ticked; }));
    EXPECT_EQ(DocPictures::decoding(), 2);
    // Painting again while the decode runs starts no second decode.
    view.viewport()->grab();
    EXPECT_EQ(held.entered, 2);
    held.release();
    ASSERT_TRUE(test::waitUntil([&] { return DocPictures::decoding() == 0; }, std::chrono::seconds(20)));
    // The view paints again by itself once the bitmap is in the cache.
    EXPECT_TRUE(test::waitUntil([&] { return centre(view, shownRect) == blue; }));
    EXPECT_EQ(centre(view, *view.rowRect(1)), QColor(242, 242, 247));
    // A second view of the same bytes shows the picture at once; the bytes
    // that did not decode are not tried again.
    DocumentView second({});
    second.resize(700, 600);
    second.show();
    second.apply(DocFlow::rows(blocks));
    EXPECT_EQ(centre(second, *second.rowRect(0)), blue);
    EXPECT_EQ(DocPictures::decoding(), 0);
    EXPECT_EQ(held.entered, 2);
}

TEST(DocPictures, DecodesUprightAndAtMost2800PixelsOnASide)
{
    QImage wide(300, 100, QImage::Format_RGB32);
    wide.fill(Qt::white);
    wide.setPixelColor(0, 0, Qt::black); // marks the top-left corner as stored
    QByteArray turned;
    {
        QBuffer buffer(&turned);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setTransformation(QImageIOHandler::TransformationRotate90);
        ASSERT_TRUE(writer.write(wide));
    }
    struct Case {
        const char* name;
        QByteArray bytes;
        QSize size;
    };
    const std::vector<Case> cases = {
        {"small keeps its size", pngOf(Qt::green, {640, 480}), {640, 480}},
        {"wide is cut to 2800", pngOf(Qt::green, {4200, 1400}), {2800, 933}},
        {"tall is cut to 2800", pngOf(Qt::green, {1000, 5600}), {500, 2800}},
        {"a turned photograph stands upright", turned, {100, 300}},
        {"bytes that are no picture", QByteArray("not a picture"), {0, 0}},
    };
    for (const Case& c : cases) {
        const QImage image = DocPictures::decode(c.bytes);
        EXPECT_EQ(image.size(), c.size) << c.name;
    }
}

TEST(ViewerFoot, LiftsTheControlsOnlyOverADrawingTrayInTheirWay)
{
    struct Case {
        const char* name;
        ViewerFoot::Inputs in;
        ViewerFoot::Layout out;
    };
    const double roomOf300 = 300 - 26.4;
    const std::vector<Case> cases = {
        {"no sketch never lifts, whatever marking says", {false, true, 800, {400, 80}, 300}, {400, 80, false, 13.2}},
        {"not marking", {true, false, 800, {400, 80}, 300}, {400, 80, false, 13.2}},
        {"marking, tray in the way", {true, true, 800, {400, 80}, 300}, {400, 80, true, 80 + 8.8 + 13.2}},
        {"marking, controls clear of the tray", {true, true, 1400, {400, 80}, 120}, {400, 80, false, 13.2}},
        {"a tray wider than the room is scaled down", {true, true, 300, {400, 80}, 100},
         {roomOf300, 80 * roomOf300 / 400, true, 80 * roomOf300 / 400 + 22}},
        {"nothing reported yet", {true, true, 500, {}, 100}, {500 - 26.4, 92.4, true, 92.4 + 22}},
    };
    for (const Case& c : cases) {
        const ViewerFoot::Layout got = ViewerFoot::layout(c.in);
        EXPECT_NEAR(got.trayWidth, c.out.trayWidth, 1e-9) << c.name;
        EXPECT_NEAR(got.trayHeight, c.out.trayHeight, 1e-9) << c.name;
        EXPECT_EQ(got.overlap, c.out.overlap) << c.name;
        EXPECT_NEAR(got.lift, c.out.lift, 1e-9) << c.name;
    }
}

TEST(DocumentView, ATableWiderThanTheSheetScrollsSideways)
{
    std::vector<DocCell> head, body;
    for (int i = 0; i < 9; ++i) {
        head.push_back(DocCell{1, 1, {::body(QString("Heading%1").arg(i))}});
        body.push_back(DocCell{1, 1, {::body(QString("Unbreakablecellvalue%1").arg(i))}});
    }
    const std::vector<DocBlock> blocks = {heading(1, "Wide"), DocBlock::table({DocRow{true, head}, DocRow{false, body}}),
                                          DocBlock::table({DocRow{false, {DocCell{1, 1, {::body("Narrow")}}}}})};
    DocumentView view({});
    view.resize(640, 500);
    view.show();
    view.apply(DocFlow::rows(blocks));
    ASSERT_TRUE(view.loaded());
    const QRectF frame = *view.rowRect(1);
    EXPECT_FALSE(view.scrollSideways(2, 50)) << "a table that fits does not scroll";
    EXPECT_EQ(view.sideways(1), 0);
    // A sideways wheel over the wide table moves it, never past its ends.
    const auto wheel = [&](int dx, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        const QPointF at(frame.center().x(), frame.center().y() - view.verticalScrollBar()->value());
        QWheelEvent event(at, view.viewport()->mapToGlobal(at), QPoint(), QPoint(dx, 0), Qt::NoButton, modifiers,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(view.viewport(), &event);
    };
    wheel(-120);
    EXPECT_NEAR(view.sideways(1), 30, 0.01);
    shoot(grab(view), "doc-wide-table");
    wheel(-120000);
    const double end = view.sideways(1);
    EXPECT_GT(end, 100);
    EXPECT_LT(end, 100000);
    wheel(120000);
    EXPECT_EQ(view.sideways(1), 0);
    EXPECT_EQ(view.verticalScrollBar()->value(), 0) << "the sheet itself did not move";
    // The place survives a zoom, held inside the table's new width.
    view.scrollSideways(1, 1e6);
    view.setZoom(50);
    EXPECT_LT(view.sideways(1), end);
}

// Rows far from the screen wait with an estimated height; a jump far down
// and scrolling back up keep every row stacked and the row on top in place.
TEST(DocumentView, RowsLaidOutLateKeepTheScreenInPlace)
{
    std::vector<DocBlock> blocks;
    for (int i = 0; i < 3000; ++i)
        blocks.push_back(i % 50 == 0 ? heading(2, QString("Part %1").arg(i / 50))
                                     : body(QString("Paragraph %1 of a long report, long enough to wrap onto a second "
                                                    "line at the sheet's width when the text is set at its size.")
                                                .arg(i)));
    DocumentView view({});
    view.resize(700, 500);
    view.show();
    view.apply(DocFlow::rows(blocks));
    // The scroll bar's arrival narrows the sheet once.
    QCoreApplication::processEvents();
    // The rows that have views now, by id.
    const auto laidOut = [&] {
        std::set<qint64> rows;
        for (const DocumentView::ShownElement& shown : view.shownElements()) rows.insert(shown.row);
        return rows;
    };
    // Only the rows near the screen are laid out, a few screens' worth.
    ASSERT_FALSE(laidOut().empty());
    EXPECT_LT(*laidOut().rbegin(), 200) << laidOut().size() << " rows laid out at the top";
    const auto stacked = [&] {
        // Every row below the one before it, by its gap.
        for (size_t i = 1; i < view.rows().size(); ++i)
            if (std::abs(view.rowRect(qint64(i))->top() -
                         (view.rowRect(qint64(i - 1))->bottom() + view.rows()[i].gap * view.scale())) > 0.01)
                return false;
        return true;
    };
    EXPECT_TRUE(stacked());

    // Jumping to a heading far below, as its contents entry does, lays it
    // and its neighbours out and puts it on top, and so do the jump's tries
    // again after 0.15 s and 0.4 s.
    ASSERT_TRUE(view.followAnchor("Part 40"));
    EXPECT_NEAR(view.verticalScrollBar()->value(), view.rowRect(2000)->top(), 1);
    ASSERT_TRUE(test::waitPastTimers(std::chrono::milliseconds(450)));
    EXPECT_NEAR(view.verticalScrollBar()->value(), view.rowRect(2000)->top(), 1);
    EXPECT_TRUE(stacked());
    view.clearLit();
    // Around the heading, and nowhere between it and the top.
    const std::set<qint64> near2000 = laidOut();
    EXPECT_TRUE(near2000.count(2000));
    EXPECT_EQ(std::count_if(near2000.begin(), near2000.end(), [](qint64 row) { return row > 200 && row < 1800; }), 0);

    // Scrolling up a screen at a time: rows above take their real heights
    // and the row on top of the screen stays where it is.
    for (int step = 0; step < 5; ++step) {
        const int value = view.verticalScrollBar()->value();
        qint64 top = -1;
        for (const DocFlow::Row& row : view.rows())
            if (view.rowRect(row.id)->bottom() > value + 250) {
                top = row.id;
                break;
            }
        const double before = view.rowRect(top)->top() - value;
        view.verticalScrollBar()->setValue(value - 400);
        QCoreApplication::processEvents();
        const double after = view.rowRect(top)->top() - view.verticalScrollBar()->value();
        EXPECT_NEAR(after, before + 400, 1) << "step " << step;
    }
    // The rows scrolled onto took their views only then.
    const std::set<qint64> later = laidOut();
    EXPECT_TRUE(std::any_of(later.begin(), later.end(), [&](qint64 row) { return row > 200 && !near2000.count(row); }));
    EXPECT_TRUE(stacked());
    shoot(grab(view), "doc-lazy-rows");
}

TEST(DocumentView, ATableWiderThanItsPlaceInsideABlockScrollsSideways)
{
    std::vector<DocCell> cells;
    for (int i = 0; i < 8; ++i) {
        DocMarks link;
        link.link = QString("https://example.com/%1").arg(i);
        cells.push_back(DocCell{1, 1, {DocBlock::paragraph(0, {text(QString("Unbreakablecellvalue%1").arg(i), link)})}});
    }
    const DocBlock wide = DocBlock::table({DocRow{false, cells}});
    const std::vector<DocBlock> blocks = {heading(1, "Quoted"), DocBlock::quote({body("Before the table."), wide}),
                                          body("After.")};
    DocumentView view({});
    view.resize(640, 600);
    view.show();
    view.apply(DocFlow::rows(blocks));
    ASSERT_TRUE(view.loaded());
    const QRectF row = *view.rowRect(1);
    EXPECT_LE(row.right(), 640) << "the quote stays inside the sheet";
    const auto wheel = [&](int dx) {
        const QPointF at(row.center().x(), row.bottom() - 20 - view.verticalScrollBar()->value());
        QWheelEvent event(at, view.viewport()->mapToGlobal(at), QPoint(), QPoint(dx, 0), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(view.viewport(), &event);
    };
    // A band through the table's cells, clear of the quote's bar and edges.
    const auto port = [&] { return view.viewport()->grab().toImage(); };
    const auto band = [&] {
        const QRectF at = *view.rowRect(1);
        return QRect(int(at.left()) + 60, int(at.bottom()) - 30 - view.verticalScrollBar()->value(),
                     int(at.width()) - 160, 20);
    };
    const QRect inside = band();
    const QImage start = port();
    wheel(-120);
    const QImage stepped = port();
    EXPECT_EQ(movedLeft(start, stepped, inside, 60), 30);
    EXPECT_EQ(view.sideways(1), 0) << "the quote itself does not move";
    wheel(-120000);
    const QImage end = port();
    EXPECT_NE(end.copy(inside), stepped.copy(inside));
    wheel(-120);
    EXPECT_EQ(port().copy(inside), end.copy(inside)) << "held at the table's end";
    shoot(grab(view), "doc-nested-wide-table");
    wheel(120000);
    EXPECT_EQ(port(), start);
    EXPECT_FALSE(view.scrollNested(2, 0, 10)) << "a paragraph holds no table";
    // The place survives a zoom, held inside the table's new width.
    view.scrollNested(1, 0, 1e6);
    view.setZoom(150);
    grab(view);
    const QImage held = port();
    ASSERT_TRUE(view.scrollNested(1, 0, -1e6));
    EXPECT_NE(port().copy(band()), held.copy(band())) << "it was still scrolled";
}

TEST(DocumentView, HighlightsEndAtTheNextClickAnywhere)
{
    QWidget elsewhere;
    elsewhere.resize(50, 50);
    elsewhere.show();
    const auto clickElsewhere = [&] {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::RightButton, Qt::RightButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(&elsewhere, &press);
    };
    // One pending action in the whole application; a new one runs it first.
    std::vector<int> ran;
    afterNextClick([&] { ran.push_back(1); });
    afterNextClick([&] { ran.push_back(2); });
    EXPECT_EQ(ran, (std::vector<int>{1}));
    clickElsewhere();
    clickElsewhere();
    EXPECT_EQ(ran, (std::vector<int>{1, 2})) << "once, at the first click";

    std::vector<DocBlock> blocks{heading(1, "Contents"), heading(2, "Results")};
    for (int i = 0; i < 30; ++i)
        blocks.push_back(body(QString("Line %1 of the findings.").arg(i)));
    DocFind find;
    DocumentView::Inputs inputs;
    inputs.finder = &find;
    inputs.find = QString("line 20");
    DocumentView view(inputs);
    view.resize(700, 300);
    view.show();
    view.apply(DocFlow::rows(blocks));
    ASSERT_TRUE(view.lit());
    EXPECT_EQ(view.lit()->first, 22) << "opened at the phrase";
    clickElsewhere();
    EXPECT_FALSE(view.lit()) << "a click in another view ends it";
    // A heading jumped to stays lit through a click while the find bar is
    // open, and goes at a click once it is closed.
    find.open();
    ASSERT_TRUE(view.followAnchor("Results"));
    clickElsewhere();
    ASSERT_TRUE(view.lit());
    EXPECT_EQ(view.lit()->first, 1);
    find.close();
    ASSERT_TRUE(view.followAnchor("Results"));
    clickElsewhere();
    EXPECT_FALSE(view.lit());
}

// A picture links only to an address with a scheme: the pointer turns to a
// hand over it, and not over one whose link is a bare name.
TEST(DocumentView, OnlyAPictureLinkWithASchemeIsALink)
{
    const QByteArray png = pngOf(QColor(60, 120, 90), {300, 80});
    const std::vector<DocBlock> blocks = {
        DocBlock::paragraph(0, {DocInline::pictureInline(std::make_shared<DocPicture>(
                                   png, QString("image/png"), QString("https://example.com/a")))}),
        DocBlock::paragraph(0, {DocInline::pictureInline(
                                   std::make_shared<DocPicture>(png, QString("image/png"), QString("example.com")))}),
    };
    DocumentView view({});
    view.resize(700, 600);
    view.show();
    view.apply(DocFlow::rows(blocks));
    ASSERT_TRUE(view.loaded());
    const auto cursorOver = [&](int row) {
        const QPointF at = view.rowRect(row)->center() - QPointF(0, view.verticalScrollBar()->value());
        QMouseEvent move(QEvent::MouseMove, at, view.viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(view.viewport(), &move);
        return view.viewport()->cursor().shape();
    };
    EXPECT_EQ(cursorOver(0), Qt::PointingHandCursor);
    EXPECT_EQ(cursorOver(1), Qt::ArrowCursor);
}

// Faint struck text is grey with its strike line in a lighter grey; other
// struck text is struck in its own colour. Between two letters a run of
// spaces holds nothing but the line.
TEST(DocumentView, FaintTextIsStruckInLightGrey)
{
    DocMarks faintStruck;
    faintStruck.faint = true;
    faintStruck.strike = true;
    DocMarks struck;
    struck.strike = true;
    const QString spaced = QStringLiteral("x            x");
    const std::vector<DocBlock> blocks = {DocBlock::paragraph(0, {text(spaced, faintStruck)}),
                                          DocBlock::paragraph(0, {text(spaced, struck)})};
    DocumentView view({});
    view.resize(700, 400);
    view.show();
    view.apply(DocFlow::rows(blocks));
    ASSERT_TRUE(view.loaded());
    const QImage shot = grab(view);
    shoot(shot, "doc-faint-strike");
    // The darkest ink in the middle of the spaces, and of the letters.
    const auto darkest = [&](int row, bool middle) {
        const QRect box = view.rowRect(row)->toAlignedRect().intersected(shot.rect());
        int first = box.right(), last = box.left();
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x)
                if (qGray(shot.pixel(x, y)) < 250) first = std::min(first, x), last = std::max(last, x);
        const int from = middle ? first + (last - first) * 3 / 10 : first;
        const int to = middle ? first + (last - first) * 7 / 10 : last;
        int least = 255;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = from; x <= to; ++x) least = std::min(least, qGray(shot.pixel(x, y)));
        return least;
    };
    EXPECT_LT(darkest(0, true), 250) << "the spaces are struck";
    EXPECT_GE(darkest(0, true), 165) << "in the light grey (176, 176, 181)";
    EXPECT_LT(darkest(0, false), 130) << "while the letters are the darker grey";
    EXPECT_LT(darkest(1, true), 150) << "plain struck text is struck in its own dark colour";
}

// A code block's long lines scroll sideways inside its box, which stays the
// width of the sheet, instead of running past the card.
TEST(DocumentView, ACodeBlockScrollsSidewaysInsideItsBox)
{
    const QString longLine = QStringLiteral("let total = ") + QString("values.map(v => v * 2).filter(Boolean) + ").repeated(6) + "0;";
    const std::vector<DocBlock> blocks = {heading(1, "Code"), DocBlock::code(QStringLiteral("short\n") + longLine),
                                          body("After the code.")};
    DocumentView view({});
    view.resize(700, 600);
    view.show();
    view.apply(DocFlow::rows(blocks));
    ASSERT_TRUE(view.loaded());
    const QRectF row = *view.rowRect(1);
    const QImage before = grab(view);
    shoot(before, "doc-wide-code");
    // Nothing of the code is drawn right of the box: the strip there is as
    // it is beside a code block of short lines.
    DocumentView plain({});
    plain.resize(700, 600);
    plain.show();
    plain.apply(DocFlow::rows({heading(1, "Code"), DocBlock::code(QStringLiteral("short\nshort")), body("After the code.")}));
    ASSERT_EQ(*plain.rowRect(1), row);
    const QRect strip(int(row.right()) + 1, int(row.top()) - view.verticalScrollBar()->value(),
                      view.viewport()->width() - int(row.right()) - 1, int(row.height()));
    EXPECT_EQ(before.copy(strip), grab(plain).copy(strip));
    const auto wheel = [&](int dx) {
        const QPointF at(row.center().x(), row.center().y() - view.verticalScrollBar()->value());
        QWheelEvent event(at, view.viewport()->mapToGlobal(at), QPoint(), QPoint(dx, 0), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(view.viewport(), &event);
    };
    const auto port = [&] { return view.viewport()->grab().toImage(); };
    // A band through the long line, clear of the box's rounded ends.
    const QRect line(int(row.left()) + 30, int(row.center().y()) - view.verticalScrollBar()->value(),
                     int(row.width()) - 120, int(row.height() / 2) - 6);
    const QImage start = port();
    wheel(-120);
    const QImage stepped = port();
    EXPECT_EQ(movedLeft(start, stepped, line, 60), 30);
    EXPECT_EQ(view.sideways(1), 0) << "the box itself stays";
    wheel(-120000);
    EXPECT_FALSE(movedLeft(stepped, port(), line, 200)) << "past 200 points";
    const QImage scrolled = grab(view);
    shoot(scrolled, "doc-wide-code-scrolled");
    EXPECT_NE(scrolled.copy(row.toAlignedRect()), before.copy(row.toAlignedRect()));
    EXPECT_FALSE(view.scrollNested(0, 0, 10)) << "a heading holds nothing to scroll";
}

// Dragging over a paragraph picks its words, drawn on the selection's blue;
// Ctrl+C copies them; a code block's text is picked the same way, its line
// feeds kept; a click elsewhere lets go.
TEST(DocumentView, TextIsPickedWithThePointerAndCopied)
{
    const QString words = QStringLiteral("Pick these words out of the paragraph please");
    const std::vector<DocBlock> blocks = {body(words), DocBlock::code(QStringLiteral("first line\nsecond line"))};
    DocumentView view({});
    view.resize(700, 500);
    view.show();
    view.apply(DocFlow::rows(blocks));
    ASSERT_TRUE(view.loaded());
    QWidget* viewport = view.viewport();
    auto mouse = [&](QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent event(type, at, viewport->mapToGlobal(at), button, held, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &event);
    };
    const auto onScreen = [&](QPointF content) { return content - QPointF(0, view.verticalScrollBar()->value()); };
    const QRectF paragraph = *view.rowRect(0);
    const QFontMetricsF metrics(DocType::runFont({}, false, DocStyle::body(), view.scale()));
    const double y = paragraph.top() + paragraph.height() / 2;
    // From inside "these" to the end of "words".
    const QPointF from = onScreen({paragraph.left() + metrics.horizontalAdvance("Pick "), y});
    const QPointF to = onScreen({paragraph.left() + metrics.horizontalAdvance("Pick these words"), y});
    mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(view.selectedText(), QStringLiteral("these words"));
    const QImage shot = grab(view);
    shoot(shot, "doc-selected-passage");
    const QPoint middle = onScreen({paragraph.left() + metrics.horizontalAdvance("Pick th"), y}).toPoint();
    bool blue = false;
    for (int dy = -6; dy <= 6 && !blue; ++dy)
        blue = shot.pixelColor(middle + QPoint(0, dy)) == QColor(0xB3, 0xD7, 0xFF);
    EXPECT_TRUE(blue) << "the picked words lie on the selection colour";

    QApplication::clipboard()->clear();
    QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier, QStringLiteral("c"));
    QCoreApplication::sendEvent(&view, &copy);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("these words"));

    // The whole code block, dragged from before its start to past its end.
    const QRectF code = *view.rowRect(1);
    mouse(QEvent::MouseButtonPress, onScreen({code.left() + 14 * view.scale() + 1, code.top() + 14 * view.scale() + 4}),
          Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseMove, onScreen({code.right() - 2, code.bottom() + 200}), Qt::NoButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, onScreen({code.right() - 2, code.bottom() + 200}), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(view.selectedText(), QStringLiteral("first line\nsecond line"));

    // A click on no text lets go.
    mouse(QEvent::MouseButtonPress, onScreen({paragraph.left() - 20, paragraph.top() - 10}), Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, onScreen({paragraph.left() - 20, paragraph.top() - 10}), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(view.selectedText(), QString());
}

// Assistive technology reads the words, the pictures by what they show or
// as "Picture", a linked picture as a link, and task boxes as checked or not.
TEST(DocumentView, TellsAssistiveTechnologyWhatItShows)
{
    const QByteArray png = pngOf(QColor(200, 120, 40), {120, 60});
    auto described = std::make_shared<DocPicture>(png, QString("image/png"), std::nullopt);
    described->alt = QStringLiteral("Sales by month");
    auto linked = std::make_shared<DocPicture>(png, QString("image/png"), QString("https://example.com"));
    linked->alt = QString();
    const std::vector<DocBlock> blocks = {
        body(QStringLiteral("Hello there")),
        DocBlock::paragraph(0, {DocInline::pictureInline(described)}),
        DocBlock::paragraph(0, {DocInline::pictureInline(linked)}),
        DocBlock::task(true, 0, {text(QStringLiteral("Done"))}),
        DocBlock::task(false, 0, {text(QStringLiteral("To do"))}),
    };
    DocumentView view({});
    view.resize(700, 700);
    view.show();
    view.apply(DocFlow::rows(blocks));
    ASSERT_TRUE(view.loaded());
    QAccessibleInterface* document = QAccessible::queryAccessibleInterface(&view);
    ASSERT_TRUE(document);
    EXPECT_EQ(document->role(), QAccessible::Document);
    QStringList seen;
    for (int i = 0; i < document->childCount(); ++i) {
        QAccessibleInterface* child = document->child(i);
        ASSERT_TRUE(child && child->isValid());
        const QString role = child->role() == QAccessible::StaticText ? "text"
                             : child->role() == QAccessible::Graphic  ? "picture"
                             : child->role() == QAccessible::Link     ? "link"
                             : child->role() == QAccessible::CheckBox ? (child->state().checked ? "box on" : "box off")
                                                                      : "other";
        seen << role + ": " + child->text(QAccessible::Name);
        EXPECT_FALSE(child->rect().isEmpty()) << seen.back().toStdString();
        EXPECT_EQ(child->parent(), document);
        EXPECT_EQ(document->indexOfChild(child), i);
    }
    for (const char* expected : {"text: Hello there", "picture: Sales by month", "link: Picture", "box on: Checked",
                                 "box off: Unchecked", "text: Done", "text: To do"})
        EXPECT_TRUE(seen.contains(QString::fromUtf8(expected))) << expected << "\n" << seen.join('\n').toStdString();
    const QRect first = document->child(0)->rect();
    EXPECT_EQ(document->childAt(first.center().x(), first.center().y()), document->child(0));
}

namespace {

DocBlockView::Context tableContext(double width, double s, TableMeasures* measures)
{
    DocBlockView::Context context;
    context.width = width;
    context.s = s;
    context.measures = measures;
    return context;
}

} // namespace

// The header rows and the body rows are two grids: a header cell reaching
// into the body ends with the header, and the body row it covered keeps its
// own height below it; a table of header rows alone has no white body.
TEST(DocTable, HeaderAndBodyAreSeparateGrids)
{
    QStringList tall;
    for (int i = 0; i < 8; ++i) tall << QString("line %1").arg(i);
    const DocCell spanning{1, 2, {body(tall.join(' '))}};
    const DocCell single{1, 1, {body(tall.join(' '))}};
    const DocCell name{1, 1, {body("Name")}};
    const DocCell value{1, 1, {body("Value")}};
    const DocBlock spans = DocBlock::table({DocRow{true, {spanning, name}}, DocRow{false, {value}}});
    const DocBlock stops = DocBlock::table({DocRow{true, {single, name}}, DocRow{false, {DocCell{1, 1, {}}, value}}});
    const DocBlockView::Context context = tableContext(160, 1, nullptr);
    const DocBlockView spanView(spans, context), stopView(stops, context);
    // The body row stands below the whole tall header cell in both.
    EXPECT_NEAR(spanView.height(), stopView.height(), 0.01);
    EXPECT_GT(spanView.height(), DocBlockView(DocBlock::table({DocRow{true, {single, name}}}), context).height() + 20);

    QImage shot(QSize(int(spanView.drawnWidth()) + 8, int(spanView.height()) + 8), QImage::Format_ARGB32);
    shot.fill(Qt::white);
    {
        QPainter painter(&shot);
        spanView.paint(painter, QPointF(4, 4));
    }
    shoot(shot, "doc-table-span-into-body");
    // Down the first column, the white body card starts only below the tall
    // header cell, most of the way down the table.
    int firstWhite = -1;
    for (int y = 10; y < shot.height() - 10 && firstWhite < 0; ++y)
        if (shot.pixelColor(20, y) == QColor(Qt::white)) firstWhite = y;
    EXPECT_GT(firstWhite, 4 + spanView.height() * 0.6);

    // Header rows alone: only the panel.
    const DocBlockView headOnly(DocBlock::table({DocRow{true, {name, value}}}), context);
    QImage head(QSize(int(headOnly.drawnWidth()) + 8, int(headOnly.height()) + 8), QImage::Format_ARGB32);
    head.fill(Qt::black);
    {
        QPainter painter(&head);
        headOnly.paint(painter, QPointF(4, 4));
    }
    for (int y = 8; y < head.height() - 8; y += 3)
        EXPECT_NE(head.pixelColor(head.width() - 10, y), QColor(Qt::white)) << y;
}

// A table laid out again at another width or zoom from the widths it kept
// is laid out as a table measured afresh; rows that change in any cell are
// measured again, so a cell that grew widens its column.
TEST(DocTable, KeptMeasuresLayOutAsFreshOnes)
{
    std::vector<DocRow> rows{DocRow{true, {DocCell{1, 1, {body("Name")}}, DocCell{1, 1, {body("Value")}}}},
                             DocRow{false, {DocCell{1, 1, {body("Alpha")}}, DocCell{1, 1, {body("1.25")}}}}};
    TableMeasures measures;
    const auto rects = [](const DocBlockView& view) {
        std::vector<QRectF> out;
        for (const DocBlockView::Element& element : view.elements()) out.push_back(element.rect);
        out.push_back(QRectF(0, 0, view.drawnWidth(), view.height()));
        return out;
    };
    const auto same = [&](double width, double s) {
        const DocBlockView kept(DocBlock::table(rows), tableContext(width, s, &measures));
        const DocBlockView fresh(DocBlock::table(rows), tableContext(width, s, nullptr));
        return rects(kept) == rects(fresh);
    };
    EXPECT_TRUE(same(400, 1));
    EXPECT_TRUE(same(250, 1));
    EXPECT_TRUE(same(250, 1.65)); // the drawn fonts of a new zoom
    EXPECT_TRUE(same(400, 1));
    EXPECT_TRUE(same(300, 1.65));
    const std::vector<QRectF> before = rects(DocBlockView(DocBlock::table(rows), tableContext(300, 1, &measures)));
    rows[1].cells[1].blocks = {body("1.50 and a longer note")};
    EXPECT_TRUE(same(300, 1));
    EXPECT_TRUE(same(300, 1.65));
    EXPECT_NE(rects(DocBlockView(DocBlock::table(rows), tableContext(300, 1, &measures))), before);
    // The widths do come from what was kept: a cell whose kept measure is
    // wider than its text widens its column, at any zoom.
    TableMeasures primed;
    primed.reset(rows);
    TablePlan::Slot wider;
    wider.row = 1;
    wider.column = 0;
    wider.cell = DocCell{1, 1, {body("Alpha, with a note that runs on for a while")}};
    primed.measure(wider, DocStyle::tableCell(), 1);
    // Where the second column starts: the left of the cell that says "1.50…".
    const auto secondColumn = [](const DocBlockView& view) {
        for (const DocBlockView::Element& element : view.elements())
            if (element.name.startsWith(QStringLiteral("1.50"))) return element.rect.left();
        return -1.0;
    };
    for (const double s : {1.0, 1.65}) {
        const DocBlockView kept(DocBlock::table(rows), tableContext(400, s, &primed));
        const DocBlockView fresh(DocBlock::table(rows), tableContext(400, s, nullptr));
        ASSERT_GT(secondColumn(fresh), 0) << "at " << s;
        EXPECT_GT(secondColumn(kept), secondColumn(fresh) + 20 * s) << "at " << s;
    }
    // A picture counts by its size alone, the same rows by their content.
    EXPECT_EQ(TableMeasures::hashRows(rows), TableMeasures::hashRows(std::vector<DocRow>(rows)));
    std::vector<DocRow> spanned = rows;
    spanned[0].cells[0].colSpan = 2;
    EXPECT_NE(TableMeasures::hashRows(rows), TableMeasures::hashRows(spanned));
}
