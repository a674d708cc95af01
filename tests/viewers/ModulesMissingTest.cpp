// The features that come with modules of the program's own, on a computer
// where those modules are missing: each answers as for a page or a file it
// cannot show, and the program goes on.
#include "coworker/engine/CoworkerFiles.h"
#include "interface/Toasts.h"
#include "search/PictureText.h"
#include "sketch/SketchExport.h"
#include "support/CapturePages.h"
#include "support/MiniPDF.h"
#include "support/TestSupport.h"
#include "viewers/PDFTestSupport.h"
#include "viewers/pdf/PDFPagesView.h"
#include "viewers/pdf/SavedMarks.h"
#include "viewers/FileEdit.h"
#include "viewers/MediaTestSupport.h"
#include "viewers/OpenWith.h"
#include "viewers/PreviewUnavailable.h"
#include "viewers/ViewerFailures.h"
#include "viewers/TextLibrary.h"
#include "viewers/media/MediaView.h"
#include "viewers/slides/SlidesWebView.h"
#include "viewers/text/HTMLPage.h"
#include "viewers/text/TextFileView.h"
#include "websites/WebShot.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace corbelia;
using test::waitUntil;

namespace {
// The program chooses its media backend before its first thread runs, as
// the test does before its own.
const bool backendChosen = (MediaView::chooseBackend(), true);


// Before anything asks for a module.
const bool modulesMissing = [] {
    qputenv("CORBELIA_MISSING_MODULES", "corbelia_web,corbelia_multimedia,corbelia_exiv2,corbelia_gio,corbelia_qpdf");
    return true;
}();

// A letter page under the program's own ink stamp, as a save on another
// computer leaves it: the stamp's appearance paints the whole page black.
QByteArray stampedPage()
{
    const QByteArray look = "0 0 0 rg 0 0 612 792 re f\n";
    const QList<QByteArray> objects{
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << >> /Contents 4 0 R /Annots [5 0 R] >>",
        "<< /Length 0 >>\nstream\n\nendstream",
        "<< /Type /Annot /Subtype /Stamp /Rect [0 0 612 792] /F 4 /NM (corbelia-ink-1) /AP << /N 6 0 R >> >>",
        "<< /Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << >> /Length " +
            QByteArray::number(look.size()) + " >>\nstream\n" + look + "endstream",
    };
    QByteArray out = "%PDF-1.7\n";
    QList<qsizetype> places;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        places << out.size();
        out += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype table = out.size();
    out += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f\r\n";
    for (qsizetype place : places) out += QByteArray::number(place).rightJustified(10, '0') + " 00000 n\r\n";
    out += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           QByteArray::number(table) + "\n%%EOF\n";
    return out;
}

} // namespace

TEST(WebModuleMissing, EachWebFeatureAnswersAsForAPageItCannotShow)
{
    ASSERT_TRUE(modulesMissing);

    // An HTML file: the viewer's failure panel, no web view.
    FileEdit edit;
    TextFileView view(test::newHTMLFile(), &edit);
    view.resize(760, 460);
    view.show();
    ASSERT_TRUE(waitUntil([&] { return view.failure() == TextFileView::engineFailureMessage(); }));
    EXPECT_TRUE(test::showsUnavailablePanel(view));

    // A page of slides tells its viewer, as of a page process that ended.
    QTemporaryDir dir;
    int failed = 0;
    SlidesWebView::Inputs inputs;
    inputs.page = test::writeSlidesPage(dir);
    ASSERT_FALSE(inputs.page.isEmpty());
    inputs.onFailed = [&] { ++failed; };
    SlidesWebView slides(inputs);
    slides.resize(900, 600);
    slides.show();
    EXPECT_EQ(slides.web(), nullptr);
    EXPECT_TRUE(waitUntil([&] { return failed == 1; }));
    EXPECT_FALSE(slides.coordinator().loaded);

    // A capture of a page that is there to be shown reports one that could
    // not be loaded, as the engine is missing.
    test::CapturePages pages;
    std::optional<WebShot::Result> result;
    WebShot::capture(pages.url(QStringLiteral("/plain")), 30, true,
                     [&](const WebShot::Result& got) { result = got; });
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    ASSERT_TRUE(std::holds_alternative<WebShot::Failure>(*result));
    EXPECT_EQ(std::get<WebShot::Failure>(*result),
              WebShot::Failure::load(QStringLiteral("The page couldn’t be loaded.")));
}

TEST(MediaModuleMissing, APlayableVideoGetsThePanelOfAFormatThatDoesNotPlay)
{
    ASSERT_TRUE(modulesMissing);
    QTemporaryDir dir;
    const QString video = dir.filePath(QStringLiteral("clip.mp4"));
    ASSERT_TRUE(makeMedia(videoOf(1, 320, 180), video));
    QWidget window;
    window.resize(800, 600);
    MediaView view({video, true, false, nullptr}, &window);
    view.setGeometry(window.rect());
    window.show();
    QSignalSpy loaded(&view, &MediaView::loadFinished);
    ASSERT_TRUE(loaded.wait(20000));
    EXPECT_FALSE(view.player());
    EXPECT_TRUE(test::showsUnavailablePanel(view));
}

// Without the metadata reader a camera's photo reads as a picture that
// carries no facts, and its drawn copy is written upright without them, as
// when they cannot be carried over.
TEST(Exiv2ModuleMissing, APhotoReadsAndDrawsAsOneWithoutExif)
{
    ASSERT_TRUE(modulesMissing);
    QTemporaryDir dir;
    const QString jpeg = dir.filePath(QStringLiteral("orchard.jpg"));
    QImage wide(120, 60, QImage::Format_RGB32);
    wide.fill(Qt::white);
    ASSERT_TRUE(wide.save(jpeg, "JPEG"));
    QProcess exiv2;
    exiv2.start(QStringLiteral("exiv2"),
                {QStringLiteral("-M"), QStringLiteral("set Exif.Image.Make Canon"), QStringLiteral("-M"),
                 QStringLiteral("set Exif.Image.Orientation Short 6"), QStringLiteral("-M"),
                 QStringLiteral("set Exif.Photo.DateTimeOriginal 2024:03:05 10:20:30"), jpeg});
    ASSERT_TRUE(exiv2.waitForFinished(60000));
    ASSERT_EQ(exiv2.exitCode(), 0) << exiv2.readAllStandardError().toStdString();
    const QByteArray bytes = test::readFile(jpeg);
    ASSERT_TRUE(bytes.contains(QByteArray("Exif\0\0", 6)));

    const PictureText::Facts facts = PictureText::readFacts(jpeg);
    EXPECT_EQ(facts.width, 120);
    EXPECT_EQ(facts.height, 60);
    EXPECT_EQ(facts.make, QString());
    EXPECT_FALSE(facts.date);
    EXPECT_EQ(PictureText::describePicture(jpeg), QStringLiteral("Picture · orchard · 120×60, landscape"));

    const QByteArray drawn = SketchExport::drawIntoPicture(bytes, QStringLiteral("image/jpeg"), {}, {});
    QImage out;
    ASSERT_TRUE(out.loadFromData(drawn, "JPEG"));
    EXPECT_EQ(out.size(), QSize(60, 120));
    EXPECT_FALSE(drawn.contains(QByteArray("Exif\0\0", 6)));
}

// Without the desktop's records a file offers no other application, and
// opening it with one fails as with one that cannot start.
TEST(GioModuleMissing, OpenWithOffersNoAppAndOpeningWithOneFails)
{
    ASSERT_TRUE(modulesMissing);
    QTemporaryDir dir;
    const QString seen = dir.filePath(QStringLiteral("seen.txt"));
    const QString applications = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/applications");
    QDir().mkpath(applications);
    ASSERT_TRUE(test::writeFile(applications + QStringLiteral("/Recorder.desktop"),
                                "[Desktop Entry]\nType=Application\nName=Recorder\nExec=touch " + seen.toUtf8() +
                                    "\nMimeType=text/plain;\n"));
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    QDir().mkpath(config);
    ASSERT_TRUE(test::writeFile(config + QStringLiteral("/mimeapps.list"),
                                "[Default Applications]\ntext/plain=Recorder.desktop\n"));
    const QString file = dir.filePath(QStringLiteral("notes.txt"));
    ASSERT_TRUE(test::writeFile(file, "hello"));

    OpenWith::forgetDefaults();
    EXPECT_FALSE(OpenWith::defaultApp(file));
    EXPECT_TRUE(OpenWith::menuItems(file).isEmpty());
    EXPECT_TRUE(OpenWith::apps(file, 10).empty());
    EXPECT_FALSE(OpenWith::open(file, OpenWith::App{QStringLiteral("Recorder.desktop"), QStringLiteral("Recorder")}));
    ASSERT_TRUE(Toasts::shared().latest());
    EXPECT_EQ(Toasts::shared().latest()->title, QStringLiteral("Couldn’t open it in Recorder"));
    EXPECT_FALSE(QFile::exists(seen));
}

TEST(QpdfModuleMissing, EachPDFFeatureAnswersAsForAFileItCannotReadOrWrite)
{
    ASSERT_TRUE(modulesMissing);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("stamped.pdf"));
    ASSERT_TRUE(test::writeFile(path, stampedPage()));

    // Drawings are not saved into the file, with the failure of a file that cannot be read.
    SketchStroke stroke;
    stroke.pen = QStringLiteral("pen");
    stroke.color = QStringLiteral("#000000");
    stroke.size = 8;
    stroke.points = {{100, 100}, {300, 100}};
    try {
        SketchExport::pdf(test::MiniPDF::text(1, 0).bytes(), {stroke}, {});
        ADD_FAILURE() << "written without the module";
    } catch (const SketchExport::Failure& failure) {
        EXPECT_STREQ(failure.what(), "Couldn’t read the file.");
    }

    // The coworker finds no pages to tell of, as for a PDF it cannot open.
    EXPECT_EQ(CoworkerFiles::pageCount(path), std::nullopt);
    EXPECT_EQ(CoworkerFiles::drawnNote(QStringLiteral("Stamped"), path, {1}, {},
                                       [](const QImage&, const QString&) { return true; }),
              QString());

    // The saved stamps cannot be lifted out, so the page shows them itself,
    // as any reader does, rather than leaving them to an overlay that has none.
    EXPECT_EQ(SavedMarks::read(path, 10), nullptr);
    test::ShownPDF shown(path, {700, 900}, true);
    ASSERT_TRUE(shown.waitLoaded());
    QWidget* viewport = shown.pages()->viewport();
    EXPECT_TRUE(waitUntil(
        [&] {
            const QImage shot = viewport->grab().toImage();
            return qGray(shot.pixel(shot.width() / 2, shot.height() / 2)) < 60;
        },
        std::chrono::seconds(30)))
        << "the stamp drawn in the page";
}
