#include "interface/MenuEntry.h"
#include "support/MiniPDF.h"
#include "support/TestSupport.h"
#include "viewers/slides/SlideConversion.h"
#include "viewers/slides/SlidesWebView.h"
#include "viewers/ViewerStandIns.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <gtest/gtest.h>

using namespace corbelia;
using test::waitUntil;
using Nav = SlidesWebView::Navigation;

namespace {

// A PDF of `n` slide-sized pages, each with its number written on it, the
// way the converter leaves a presentation.
QString writeDeckPDF(const QString& path, int n)
{
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QSizeF(720, 405), QPageSize::Point));
    writer.setPageMargins({});
    writer.setResolution(72);
    QPainter painter(&writer);
    for (int i = 0; i < n; ++i) {
        if (i > 0)
            writer.newPage();
        painter.fillRect(QRectF(0, 0, 720, 405), QColor::fromHsv(i * 40 % 360, 90, 240));
        painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 40));
        painter.drawText(QPointF(60, 120), QStringLiteral("Slide %1 <b>&amp;").arg(i + 1));
    }
    painter.end();
    return path;
}

std::optional<QVariant> evaluate(SlidesWebView& view, const QString& script)
{
    std::optional<QVariant> result;
    view.run(script, [&](const QVariant& v) { result = v; });
    if (!waitUntil([&] { return result.has_value(); }, std::chrono::seconds(30)))
        return std::nullopt;
    return result;
}

} // namespace

TEST(SlidesWebView, NavigationStaysInsideTheFolderAndOnlyWebAndMailLeave)
{
    QTemporaryDir dir;
    const QString root = QDir(dir.path()).canonicalPath();
    const QString folder = root + "/deck.qlpreview";
    QDir().mkpath(folder);
    QDir().mkpath(root + "/deck.qlpreview2");
    test::writeFile(folder + "/slide-1.png", "x");
    test::writeFile(root + "/secret.png", "x");
    QFile::link(root + "/secret.png", folder + "/linked.png");
    const QString inside = QUrl::fromLocalFile(folder + "/slide-1.png").toString();
    struct Case {
        QString url;
        bool clicked;
        Nav navigation;
    };
    const std::vector<Case> cases = {
        {"https://example.org/a", true, Nav::openOutside},
        {"http://example.org/a", true, Nav::openOutside},
        {"mailto:someone@example.org", true, Nav::openOutside},
        {"ssh://example.org", true, Nav::refuse},
        {"javascript:alert(1)", true, Nav::refuse},
        {"x-terminal:run", true, Nav::refuse},
        {"https://example.org/a", false, Nav::refuse},
        {inside, true, Nav::allow},
        {inside, false, Nav::allow},
        {QUrl::fromLocalFile(root + "/secret.png").toString(), true, Nav::refuse},
        {QUrl::fromLocalFile(folder + "/linked.png").toString(), false, Nav::refuse},
        {QUrl::fromLocalFile(root + "/deck.qlpreview2/x.png").toString(), false, Nav::refuse},
        {QUrl::fromLocalFile(folder + "/../secret.png").toString(), false, Nav::refuse},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SlidesWebView::navigation(QUrl(c.url), c.clicked, folder), c.navigation) << c.url.toStdString();
    EXPECT_TRUE(SlidesWebView::mayLoad(QUrl("data:image/png;base64,AAAA"), folder));
    EXPECT_TRUE(SlidesWebView::mayLoad(QUrl("qrc:///qtwebchannel/qwebchannel.js"), folder));
    EXPECT_FALSE(SlidesWebView::mayLoad(QUrl("qrc:///other.js"), folder));
    EXPECT_FALSE(SlidesWebView::mayLoad(QUrl("https://example.org/pixel.png"), folder));
    EXPECT_FALSE(SlidesWebView::mayLoad(QUrl(inside), QString()));
}

TEST(SlidesWebView, ConvertedSlidesBecomeAPageOfPicturesWithTheirWords)
{
    QTemporaryDir dir;
    const QString pdf = writeDeckPDF(dir.filePath("talk.pdf"), 3);
    ASSERT_TRUE(SlideConversion::writePreview(pdf, dir.path()));
    const auto page = SlideConversion::previewPage(dir.path());
    ASSERT_TRUE(page);
    EXPECT_EQ(*page, dir.filePath("talk.qlpreview/Preview.html"));
    const QString html = QString::fromUtf8(test::readFile(*page));
    EXPECT_EQ(html.count("<div class=\"slide\""), 3);
    for (int i = 1; i <= 3; ++i)
        EXPECT_TRUE(QFileInfo(dir.filePath(QString("talk.qlpreview/slide-%1.png").arg(i))).size() > 0) << i;
    EXPECT_TRUE(html.contains("width:720.00px;height:405.00px"));
    // The slide's words come as text, escaped, never as markup.
    EXPECT_TRUE(html.contains(">Slide </span>"));
    EXPECT_TRUE(html.contains("&lt;b&gt;&amp;amp;"));
    EXPECT_FALSE(html.contains("<b>"));
    EXPECT_FALSE(SlideConversion::writePreview(dir.filePath("missing.pdf"), dir.path()));
    EXPECT_FALSE(SlideConversion::previewPage(dir.filePath("nowhere")));
}

// The converter may be handed a hostile presentation: a slide it turns into
// endless drawing stops at the render budget and gives no page of slides,
// as one that cannot be drawn, instead of holding the conversion for hours.
TEST(SlidesWebView, AConvertedSlideOfEndlessDrawingGivesNoPageOfSlides)
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath("endless.pdf");
    ASSERT_TRUE(test::writeFile(pdf, test::MiniPDF::endlessDrawing()));
    EXPECT_FALSE(SlideConversion::writePreview(pdf, dir.path()));
    EXPECT_FALSE(SlideConversion::previewPage(dir.path()));
}

TEST(SlidesWebView, BringsUpSlidesReportsThemAndKeepsThePlaceAcrossVersions)
{
    QTemporaryDir dir;
    const QString first = dir.filePath("v1");
    QDir().mkpath(first);
    ASSERT_TRUE(SlideConversion::writePreview(writeDeckPDF(first + "/talk.pdf", 9), first));
    const QString pageFile = *SlideConversion::previewPage(first);
    // A picture outside the page's folder and a link to the web.
    test::writeFile(dir.filePath("outside.png"), test::readFile(first + "/talk.qlpreview/slide-1.png"));
    QString html = QString::fromUtf8(test::readFile(pageFile));
    html.replace("</body>", "<img id=\"outside\" src=\"../../outside.png\"><img id=\"inside\" src=\"slide-2.png\">"
                            "<a id=\"web\" href=\"https://example.org/\">web</a></body>");
    ASSERT_TRUE(test::writeFile(pageFile, html.toUtf8()));

    test::StandInReading reading;
    const ScopedProvider<ReadingRecord> guard(&reading);
    const std::vector<std::pair<QString, int>>& recorded = reading.recorded;
    int shown = 0;
    SlidesWebView::Inputs inputs;
    inputs.page = pageFile;
    inputs.deck = dir.filePath("talk.pptx");
    inputs.nodeID = "node";
    inputs.slide = 5;
    inputs.onShown = [&] { ++shown; };
    SlidesWebView view(inputs);
    view.resize(900, 600);
    view.show();
    auto& coordinator = view.coordinator();
    ASSERT_TRUE(waitUntil([&] { return coordinator.loaded; }, std::chrono::seconds(60)));
    EXPECT_EQ(shown, 1);
    // The sixth slide is brought up once the page has loaded, and reported.
    ASSERT_TRUE(waitUntil([&] { return coordinator.slide == 6; }, std::chrono::seconds(30))) << coordinator.slide;
    ASSERT_FALSE(recorded.empty());
    EXPECT_EQ(recorded.back(), (std::pair<QString, int>{"node", 6}));
    // The page is restyled on the grey ground and fitted to the window.
    EXPECT_EQ(evaluate(view, "getComputedStyle(document.body).backgroundColor")->toString(), "rgb(244, 244, 247)");
    const double zoom = evaluate(view, "parseFloat(document.body.style.zoom)")->toDouble();
    EXPECT_NEAR(zoom, std::min((900 - 48) / 720.0, (600 - 48) / 405.0), 0.02);
    // Nothing outside the folder loads; the page's own pictures do.
    EXPECT_TRUE(waitUntil([&] { return evaluate(view, "document.getElementById('inside').naturalWidth")->toInt() > 0; },
                          std::chrono::seconds(30)));
    EXPECT_EQ(evaluate(view, "document.getElementById('outside').naturalWidth")->toInt(), 0);

    // The arrow keys step by slide and stop at the ends.
    const auto key = [&](const char* name) {
        evaluate(view, QString("window.dispatchEvent(new KeyboardEvent('keydown', {key: '%1'})); 1").arg(name));
    };
    key("ArrowRight");
    EXPECT_TRUE(waitUntil([&] { return coordinator.slide == 7; }, std::chrono::seconds(30))) << coordinator.slide;
    key("ArrowLeft");
    EXPECT_TRUE(waitUntil([&] { return coordinator.slide == 6; }, std::chrono::seconds(30))) << coordinator.slide;
    coordinator.go(8);
    EXPECT_TRUE(waitUntil([&] { return coordinator.slide == 9; }, std::chrono::seconds(30)));
    // The view shows the last slide once the engine has drawn the scroll:
    // its colour fills the middle of the view.
    const QColor last = QColor::fromHsv(8 * 40 % 360, 90, 240);
    EXPECT_TRUE(waitUntil(
        [&] {
            const QColor seen = view.grab().toImage().pixelColor(450, 300);
            return std::abs(seen.hue() - last.hue()) <= 3 && std::abs(seen.saturation() - last.saturation()) <= 8;
        },
        std::chrono::seconds(30)));
    QDir().mkpath(test::buildDir() + "/shots");
    view.grab().save(test::buildDir() + "/shots/slides-web.png");
    key("ArrowRight");
    EXPECT_TRUE(evaluate(view, "1")); // the key has been handled
    EXPECT_EQ(coordinator.slide, 9) << "the last slide is a limit";

    // Picked text puts "Copy" first in the menu.
    EXPECT_NE(coordinator.menuEntries().front().item.title, "Copy") << "nothing is picked yet";
    evaluate(view, "var r = document.createRange(); r.selectNodeContents(document.querySelector('div.slide span'));"
                   "getSelection().removeAllRanges(); getSelection().addRange(r); 1");
    ASSERT_TRUE(waitUntil([&] { return coordinator.picked; }, std::chrono::seconds(30)));
    const auto entries = coordinator.menuEntries();
    ASSERT_GE(entries.size(), 3u);
    EXPECT_EQ(entries[0].item.title, "Copy");
    EXPECT_EQ(entries[1].kind, MenuEntry::Kind::separator);
    EXPECT_EQ(entries.back().item.title, "Show in Files");

    // A new version of the page returns to the slide the reader was on.
    coordinator.go(6);
    ASSERT_TRUE(waitUntil([&] { return coordinator.slide == 7; }, std::chrono::seconds(30)));
    const QString second = dir.filePath("v2");
    QDir().mkpath(second);
    ASSERT_TRUE(SlideConversion::writePreview(writeDeckPDF(second + "/talk.pdf", 9), second));
    inputs.page = *SlideConversion::previewPage(second);
    inputs.slide = 6; // the same request as before: it does not move the page
    view.update(inputs);
    ASSERT_TRUE(waitUntil([&] { return shown == 2; }, std::chrono::seconds(60)));
    EXPECT_TRUE(waitUntil([&] { return coordinator.slide == 7 && evaluate(view, "window.scrollY")->toDouble() > 0; },
                          std::chrono::seconds(30)));
}
