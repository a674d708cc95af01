// Documents shown through the platform's preview: the zoom levels a room
// allows and the steps between them, the centred page column, and the
// document view's loading picture, zoom, reloads under the old page's
// picture, reading place and the file it cannot show.

#include "viewers/PDFTestSupport.h"
#include "support/Scoped.h"
#include "support/SourcePlaces.h"

#include "interface/ZoomControl.h"
#include "viewers/documents/DocumentView.h"
#include "viewers/documents/QuickLookConversion.h"
#include "viewers/documents/QuickLookDocument.h"
#include "viewers/documents/QuickLookView.h"
#include "viewers/documents/QuickLookZoom.h"
#include "viewers/documents/ReadyQuickLookView.h"
#include "viewers/ZoomKeys.h"
#include "media/DocumentConverter.h"
#include "platform/ConverterProcess.h"
#include "platform/ZipWriter.h"

#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QImage>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <csignal>
#include <gtest/gtest.h>

using namespace corbelia;

TEST(QuickLookZoom, TheRoomGivesTheLevels)
{
    struct Case {
        double room;
        int widest, fit;
    };
    // 1400 still fits at 125: the column is capped at 880 points.
    for (const Case& c : {Case{400, 100, 100}, Case{1000, 150, 125}, Case{1400, 200, 125}, Case{0, 100, 100}}) {
        QuickLookZoom zoom;
        zoom.setRoom(c.room);
        EXPECT_EQ(zoom.widest, c.widest) << c.room;
        EXPECT_EQ(zoom.fit, c.fit) << c.room;
        EXPECT_EQ(zoom.shown(), c.fit) << "no choice follows the fit";
    }
}

TEST(QuickLookZoom, StepsAndTheirEnds)
{
    QuickLookZoom zoom;
    zoom.zoomable = true;
    zoom.setRoom(1000); // widest 150, fit 125
    zoom.actualSize();
    EXPECT_EQ(zoom.chosen, 100);
    zoom.actualSize();
    EXPECT_EQ(zoom.chosen, 100) << "pressed again it stays";
    zoom.zoomOut();
    zoom.zoomOut();
    EXPECT_EQ(zoom.shown(), 50);
    EXPECT_FALSE(zoom.canZoomOut());
    zoom.zoomOut();
    EXPECT_EQ(zoom.shown(), 50);
    // A key step of 0 empties the choice, so shown() is the fit of 125 again and the next step in
    // reaches 150, the widest for this room.
    zoom.keyStep(0);
    EXPECT_FALSE(zoom.chosen) << "the fit key goes back to following the room";
    zoom.zoomIn();
    EXPECT_EQ(zoom.shown(), 150);
    EXPECT_FALSE(zoom.canZoomIn());
    zoom.keyStep(1);
    EXPECT_EQ(zoom.shown(), 150) << "no step past the widest";

    // A choice the room no longer allows shows the widest and comes back.
    zoom.setRoom(1400);
    zoom.zoomIn();
    zoom.zoomIn();
    ASSERT_EQ(zoom.chosen, 200);
    // setRoom leaves the choice alone and shown() holds it to the widest: 200 in a room of 1000
    // shows as 150, and in a room of 1400 as 200 again.
    zoom.setRoom(1000);
    EXPECT_EQ(zoom.shown(), 150);
    zoom.setRoom(1400);
    EXPECT_EQ(zoom.shown(), 200);

    QuickLookZoom fitted;
    fitted.zoomable = true;
    fitted.setRoom(400);
    // Set directly, since the point is what actualSize does with a choice when the fit is 100: it
    // empties it instead of storing 100, so the view goes on following the room.
    fitted.chosen = 75;
    fitted.actualSize();
    EXPECT_FALSE(fitted.chosen) << "at a fit of 100 the actual size is the fit";

    QuickLookZoom fixed;
    fixed.setRoom(1000);
    fixed.zoomOut();
    fixed.zoomIn();
    fixed.actualSize();
    EXPECT_FALSE(fixed.chosen) << "a view that does not zoom takes no steps";
    EXPECT_TRUE(QuickLookZoom::zoomableFile(QStringLiteral("/a/Old.DOC")));
    EXPECT_TRUE(QuickLookZoom::zoomableFile(QStringLiteral("x.dotx")));
    EXPECT_FALSE(QuickLookZoom::zoomableFile(QStringLiteral("x.pdf")));
    EXPECT_FALSE(QuickLookZoom::zoomableFile(QStringLiteral("x.xls")));
}

TEST(QuickLookZoom, ThePageStandsInACentredColumn)
{
    using Column = ReadyQuickLookView::Column;
    // The arguments are the level, the width the page was measured in and the room it has now. The
    // result is the left edge, the width and the scale. With 150, 800 and 1300 the width is
    // min(800 * 1.5, 1300) = 1200, the edge (1300 - 1200) / 2 = 50 and the scale 1200 / 800 = 1.5.
    EXPECT_EQ(ReadyQuickLookView::column(100, 800, 800), (Column{0, 800, 1}));
    EXPECT_EQ(ReadyQuickLookView::column(50, 800, 800), (Column{200, 400, 0.5}));
    EXPECT_EQ(ReadyQuickLookView::column(150, 800, 800), (Column{0, 800, 1})) << "never wider than the room";
    EXPECT_EQ(ReadyQuickLookView::column(150, 800, 1300), (Column{50, 1200, 1.5}));
    // 75% of 801 is 600.75, rounded to 601, and the edge is (801 - 601) / 2 = 100. The scale is
    // taken from the rounded width, so it is 601 / 801 and not 0.75.
    EXPECT_EQ(ReadyQuickLookView::column(75, 801, 801), (Column{100, 601, 601.0 / 801})) << "halves round away";
}

namespace {

// A thumbnail file in a colour no PDF page of the fixtures has.
QString writeThumb(const QTemporaryDir& dir)
{
    QImage thumb(300, 400, QImage::Format_RGB32);
    thumb.fill(QColor(30, 160, 90));
    const QString path = dir.filePath(QStringLiteral("thumb.jpg"));
    EXPECT_TRUE(thumb.save(path));
    return path;
}

// Looks at every fourth pixel both ways, which is enough for a patch at least four pixels wide and
// high. JPEG does not keep colours exactly, so each channel may be off by up to 23: a green of 160
// is met by 137 to 183.
bool showsColour(const QImage& picture, QColor colour)
{
    for (int y = 0; y < picture.height(); y += 4)
        for (int x = 0; x < picture.width(); x += 4) {
            const QColor c = picture.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) < 24 && std::abs(c.green() - colour.green()) < 24 &&
                std::abs(c.blue() - colour.blue()) < 24)
                return true;
        }
    return false;
}

struct Shown {
    // Declared before the window and so destroyed after it. The view is the window's child, is
    // given a pointer to these keys and empties their step when it leaves the screen.
    ZoomKeys keys;
    QWidget window;
    std::shared_ptr<DocPlace> place = std::make_shared<DocPlace>();
    DocFind find;
    QuickLookDocument* view = nullptr;

    Shown(const QString& doc, const QString& thumb, QSize size = {1000, 700})
    {
        window.resize(size);
        QuickLookDocument::Inputs inputs;
        inputs.url = doc;
        inputs.version = 1;
        inputs.place = place;
        inputs.find = &find;
        inputs.zoomKeys = &keys;
        inputs.firstPage = thumb;
        view = new QuickLookDocument(inputs, &window);
        view->setGeometry(window.rect());
        window.show();
    }
    // Fetched anew at each call, because the pages exist once the conversion is done; the tests
    // wait for ready() before they use it.
    QWidget* page() const { return view->driver()->preview()->pdfView(); }
};

} // namespace

TEST(QuickLookDocumentView, TheFirstPageShowsAtOnceThenTheDocumentZooms)
{
    test::FakeConverter converter;
    const QString doc = converter.dir.filePath(QStringLiteral("old.doc"));
    ASSERT_TRUE(test::writeFile(doc, "an old Word file"));
    Shown shown(doc, writeThumb(converter.dir));
    EXPECT_TRUE(shown.view->zoom().zoomable) << "a Word document zooms from the start";
    ASSERT_TRUE(shown.view->zoomControl());
    // No wait stands between show() and this grab, so the thumbnail has to be up without the test
    // giving the event loop another turn.
    QImage first = shown.window.grab().toImage();
    EXPECT_TRUE(showsColour(first, QColor(30, 160, 90))) << "the thumbnail covers the view in its first frame";
    EXPECT_TRUE(bool(shown.keys.step)) << "shown, it holds the zoom keys";
    QDir().mkpath(test::buildDir() + QStringLiteral("/shots"));
    first.save(test::buildDir() + QStringLiteral("/shots/quicklook-document-loading.png"));

    ASSERT_TRUE(test::waitUntil([&] { return shown.view->ready(); }, std::chrono::seconds(30)));
    ASSERT_TRUE(shown.page());
    auto* loading = shown.view->findChild<QWidget*>(QStringLiteral("QuickLookLoading"));
    ASSERT_TRUE(loading);
    EXPECT_TRUE(loading->testAttribute(Qt::WA_TransparentForMouseEvents))
        << "once ready the layer lets the pointer through";
    EXPECT_TRUE(test::waitUntil([&] {
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(loading->graphicsEffect());
        return effect && effect->opacity() == 0;
    })) << "and fades out";
    ASSERT_TRUE(test::waitUntil([&] { return shown.view->zoom().widest == 150; }));
    EXPECT_EQ(shown.view->zoom().fit, 125);
    EXPECT_EQ(shown.page()->width(), 1000) << "at the fit the page takes the room it was first measured in";

    // The keys step through the holder; the page narrows to a centred column.
    shown.page()->setFocus();
    QTest::keyClick(shown.page(), Qt::Key_Minus, Qt::ControlModifier);
    QTest::keyClick(shown.page(), Qt::Key_Minus, Qt::ControlModifier);
    // Two steps down from the fit of 125 pass 100 and reach 75. The page was measured at 1000, so
    // it is now 1000 * 0.75 = 750 wide and starts at (1000 - 750) / 2 = 125.
    EXPECT_EQ(shown.view->zoom().shown(), 75);
    EXPECT_EQ(shown.page()->width(), 750);
    EXPECT_EQ(shown.page()->x(), 125);
    EXPECT_EQ(shown.view->zoomControl()->levelString(), QStringLiteral("75%"));
    QTest::keyClick(shown.page(), Qt::Key_0, Qt::ControlModifier);
    EXPECT_FALSE(shown.view->zoom().chosen);
    shown.view->zoomOut();
    shown.view->zoomOut();
    shown.view->zoomOut();
    // Three steps from 125 give 50, a column from 250 to 750. The wait holds the picture back
    // until the left margin is light and the middle of the page is darker than plain white. Its
    // result is not checked, as just the saved picture depends on it.
    test::waitUntil([&] {
        const QImage picture = shown.window.grab().toImage();
        return qGray(picture.pixel(5, 350)) > 200 && qGray(picture.pixel(500, 350)) < 250;
    });
    shown.window.grab().save(test::buildDir() + QStringLiteral("/shots/quicklook-document-zoomed.png"));

    // Gone from screen, it gives the keys back.
    shown.view->hide();
    EXPECT_FALSE(bool(shown.keys.step));
}

TEST(QuickLookDocumentView, AChangedFileShowsAgainUnderTheOldPageAtItsPlace)
{
    test::FakeConverter converter;
    const QString doc = converter.dir.filePath(QStringLiteral("old.doc"));
    ASSERT_TRUE(test::writeFile(doc, "an old Word file"));
    Shown shown(doc, QString(), {700, 500});
    ASSERT_TRUE(test::waitUntil([&] { return shown.view->ready(); }, std::chrono::seconds(30)));
    PDFPagesView* pages = shown.view->driver()->preview()->pdfState()->view();
    ASSERT_TRUE(pages);
    // constrain clamps a far-off origin to the lowest one allowed, so its y is the scrollable
    // height. Once that is past 400, the scroll below is not cut short.
    ASSERT_TRUE(test::waitUntil([&] { return pages->constrain(QPointF(0, 1e9)).y() > 400; }));
    pages->scrollTo(QPointF(pages->origin().x(), 400));
    const double offset = pages->origin().y();

    // Read as a fraction of the scrollable height.
    std::optional<double> place;
    // place is empty until the callback runs, so the assert after it also demands an answer before
    // reading() returns. With 1600 to scroll, 400 would read as 0.25.
    shown.place->reading([&](std::optional<double> value) { place = value; });
    ASSERT_TRUE(place);
    EXPECT_GT(*place, 0);
    EXPECT_LT(*place, 1);

    const int rounds = shown.view->driver()->rounds();
    // Two changes in a row, with no wait between them. The second arrives before the first reload
    // has been waited for, so the offset saved by the first has to last through both; each update
    // still counts as a round.
    shown.view->update(doc, 2);
    shown.view->update(doc, 3);
    auto* standIn = shown.view->findChild<QWidget*>(QStringLiteral("QuickLookStandIn"));
    ASSERT_TRUE(standIn);
    EXPECT_TRUE(standIn->isVisible()) << "the old page covers the view at once";
    EXPECT_EQ(shown.view->driver()->rounds(), rounds + 2);
    ASSERT_TRUE(test::waitUntil([&] { return !shown.view->driver()->loading(); }, std::chrono::seconds(30)));
    ASSERT_TRUE(test::waitUntil([&] { return !standIn->isVisible(); }));
    // Taken from the driver again: a reload may bring a new pages view, and the earlier pointer is
    // not used after it.
    PDFPagesView* fresh = shown.view->driver()->preview()->pdfState()->view();
    ASSERT_TRUE(fresh);
    EXPECT_NEAR(fresh->origin().y(), offset, 1) << "the first reload's offset comes back";

    // A place waiting when a load ends is gone to.
    shown.place->pending = 0;
    // A pending place of 0 is the top of the document, not an empty value. It has to win over the
    // offset the page stood at, which would put it back near 400, and it is used up by the load.
    shown.view->update(doc, 4);
    ASSERT_TRUE(test::waitUntil([&] { return !shown.view->driver()->loading(); }, std::chrono::seconds(30)));
    EXPECT_FALSE(shown.place->pending);
    EXPECT_NEAR(shown.view->driver()->preview()->pdfState()->view()->origin().y(), 0, 1);
}

TEST(QuickLookDocumentView, AFileThePreviewCannotShowLosesTheZoomAndIsReady)
{
    QTemporaryDir empty;
    // PATH names one empty folder, so no converter can be found there; the old value returns at
    // the end of the test.
    const test::ScopedEnvironment path("PATH", empty.path().toUtf8()); // no converter at all
    const QString doc = empty.filePath(QStringLiteral("old.doc"));
    ASSERT_TRUE(test::writeFile(doc, "an old Word file"));
    {
        Shown shown(doc, empty.filePath(QStringLiteral("missing.jpg")));
        EXPECT_TRUE(shown.view->firstPage().isNull()) << "a missing thumbnail shows the label alone";
        // ready() says the wait is over, with or without a page to show.
        ASSERT_TRUE(test::waitUntil([&] { return shown.view->ready(); }));
        EXPECT_FALSE(shown.view->zoom().zoomable);
        EXPECT_FALSE(shown.view->zoomControl()) << "no zoom control for a file without a page";
        EXPECT_TRUE(shown.view->driver()->preview()->unavailable());
        QTest::keyClick(&shown.window, Qt::Key_Minus, Qt::ControlModifier);
        EXPECT_FALSE(shown.view->zoom().chosen);
    }
}

TEST(QuickLookDocumentView, ARealOldWordFileConvertsAndShows)
{
    if (QuickLookConversion::converter().isEmpty()) GTEST_SKIP() << "LibreOffice is not installed";
    // LibreOffice makes the old-format file itself, from a text file.
    QTemporaryDir dir;
    const QString text = dir.filePath(QStringLiteral("letter.txt"));
    ASSERT_TRUE(test::writeFile(text, "Dear reader,\nthis letter was written in an old Word format.\n"));
    DocumentConverter::Job job;
    job.path = text;
    job.format = QStringLiteral("doc");
    job.folder = dir.path();
    const std::optional<QString> doc = DocumentConverter::convertNow(job, DocumentConverter::endMs);
    ASSERT_TRUE(doc);
    EXPECT_EQ(*doc, dir.filePath(QStringLiteral("letter.doc")));
    Shown shown(*doc, QString(), {800, 600});
    // ready() also turns true for a file that cannot be shown, so the page is asked for as well.
    // The long limit leaves time for a real LibreOffice to start.
    ASSERT_TRUE(test::waitUntil([&] { return shown.view->ready() && shown.page(); }, std::chrono::seconds(120)));
    EXPECT_TRUE(shown.view->zoom().zoomable);
    EXPECT_FALSE(shown.view->driver()->preview()->unavailable());
}

namespace {

// A stand-in for LibreOffice on PATH: it notes its arguments and temporary
// folder, and "converts" by copying a PDF, except for a file named
// hang.doc, for which it starts a helper and never ends, and slow.doc,
// which it converts after a while.
struct StandInConverter {
    QTemporaryDir dir;
    // Built from dir, so it must be declared after it. The bin folder is the whole of PATH, which
    // is why the script calls sleep, cp and basename by their full paths.
    test::ScopedEnvironment path{"PATH", (dir.path() + "/bin").toUtf8()};
    StandInConverter()
    {
        QDir().mkpath(dir.filePath("bin"));
        // The eval line puts the last argument in last: with eight arguments it becomes last=${8},
        // the source file. The shift loop then stops with --outdir as $1, so $2 is the folder and
        // $3 the source. arg() leaves %% alone, as it replaces a percent sign followed by a digit,
        // and the shell's %%.* cuts from the first dot: report.doc gives report.pdf. Arguments are
        // appended, so runs add up until the file is removed.
        const QString script = QStringLiteral(
            "#!/bin/sh\n"
            "for a in \"$@\"; do echo \"$a\" >> '%1/arguments'; done\n"
            "echo \"$TMPDIR\" > '%1/tmpdir'\n"
            "eval last=\\${$#}\n"
            "case \"$last\" in\n"
            "*hang.doc) /bin/sleep 600 & echo $! > '%1/helper'; echo $$ > '%1/converter'; wait ;;\n"
            "*slow.doc) /bin/sleep 2 ;;\n"
            "esac\n"
            "while [ \"$1\" != --outdir ]; do shift; done\n"
            "name=$(/usr/bin/basename \"$3\"); /bin/cp '%2' \"$2/${name%%.*}.pdf\"\n")
                                   .arg(dir.path(), test::sourcePath(u"tests/viewers/fixtures/text.pdf"));
        test::writeFile(dir.filePath("bin/soffice"), script.toUtf8());
        QFile::setPermissions(dir.filePath("bin/soffice"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QString noted(const char* name) const { return QString::fromUtf8(test::readFile(dir.filePath(name))); }
};

bool alive(qint64 pid)
{
    const QByteArray stat = test::readFile(QStringLiteral("/proc/%1/stat").arg(pid));
    // The state letter stands two characters after the bracket that closes the command name. The
    // last bracket is searched for because the name may hold brackets itself. In "1234 (sleep) S
    // 1" the bracket is at 11 and the S at 13. Z is a process that has ended but has not been
    // collected by its parent; it counts as gone, and so does a missing file, where close is -1.
    const qsizetype close = stat.lastIndexOf(')');
    return close >= 0 && stat.mid(close + 2, 1) != "Z";
}

} // namespace

TEST(QuickLookConversionTest, TheConverterRunsPrivatelyAndNeverSeesAHostilePackage)
{
    StandInConverter office;
    ASSERT_EQ(QuickLookConversion::converter(), office.dir.filePath("bin/soffice"));
    QTemporaryDir files;

    // A sound file: converted headless into a folder of the conversion's
    // own, with a profile and a temporary folder that are its own too.
    const QString doc = files.filePath("report.doc");
    ASSERT_TRUE(test::writeFile(doc, "an old Word file"));
    {
        QuickLookConversion conversion;
        QSignalSpy made(&conversion, &QuickLookConversion::madeReady);
        QSignalSpy failed(&conversion, &QuickLookConversion::failed);
        conversion.start(doc);
        ASSERT_TRUE(test::waitUntil([&] { return made.count() + failed.count() > 0; }, std::chrono::seconds(30)));
        ASSERT_EQ(made.count(), 1) << office.noted("arguments").toStdString();
        const QString pdf = made.first().first().toString();
        EXPECT_TRUE(pdf.endsWith("/report.pdf"));
        EXPECT_TRUE(QFileInfo::exists(pdf));
        const QStringList arguments = office.noted("arguments").split('\n', Qt::SkipEmptyParts);
        ASSERT_EQ(arguments.size(), 8);
        const QString out = QFileInfo(pdf).path();
        EXPECT_EQ(arguments[0], "-env:UserInstallation=" + QUrl::fromLocalFile(out + "/.profile").toString());
        EXPECT_EQ(arguments[1], "-env:UNO_SHARED_PACKAGES_CACHE=" + QUrl::fromLocalFile(out + "/.profile/shared").toString());
        EXPECT_EQ(arguments.mid(2), (QStringList{"--headless", "--convert-to", "pdf", "--outdir", out, doc}));
        EXPECT_EQ(office.noted("tmpdir").trimmed(), out + "/.tmp") << "not the system's shared folder";
        EXPECT_FALSE(QFileInfo::exists(out + "/.profile")) << "the profile goes with the run";
    }

    // A package our readers refuse as hostile is failed without a run.
    QFile::remove(office.dir.filePath("arguments"));
    {
        ZipWriter zip;
        zip.add("word/document.xml",
                "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>" +
                    QByteArray("<w:p>").repeated(100'000) + "</w:body></w:document>");
        const QString hostile = files.filePath("deep.docx");
        ASSERT_TRUE(test::writeFile(hostile, zip.finish()));
        QuickLookConversion conversion;
        QSignalSpy failed(&conversion, &QuickLookConversion::failed);
        conversion.start(hostile);
        // The spy's wait() answers for a signal sent while it waits, so the refusal has to come on
        // a later turn and not from inside start().
        ASSERT_TRUE(failed.wait(30'000));
        EXPECT_FALSE(QFileInfo::exists(office.dir.filePath("arguments")));
    }

    // A conversion that never ends is ended with its helpers when its
    // owner goes, and none of them outlives it.
    const QString hang = files.filePath("hang.doc");
    ASSERT_TRUE(test::writeFile(hang, "stuck"));
    qint64 converter = 0, helper = 0;
    {
        QuickLookConversion conversion;
        conversion.start(hang);
        ASSERT_TRUE(test::waitUntil([&] {
            converter = office.noted("converter").trimmed().toLongLong();
            helper = office.noted("helper").trimmed().toLongLong();
            return converter > 0 && helper > 0;
        }, std::chrono::seconds(30)));
        EXPECT_TRUE(conversion.running());
        // Its start is told on a later turn than the one its files were written in.
        EXPECT_TRUE(test::waitUntil([] { return ConverterProcess::running() == 1; }, std::chrono::seconds(30)));
    }
    EXPECT_TRUE(test::waitUntil([&] { return !alive(converter) && !alive(helper); }, std::chrono::seconds(30)));
    EXPECT_TRUE(test::waitUntil([&] { return ConverterProcess::running() == 0; }, std::chrono::seconds(30)));

    // One that outlasts the caller's wait is told as failed, so the viewer
    // shows the failure panel instead of loading for ever, but runs on.
    QFile::remove(office.dir.filePath("converter"));
    // The old numbers must go first, or the waits below would take the last run's processes for
    // the new one's.
    QFile::remove(office.dir.filePath("helper"));
    {
        // The second argument is how long the caller waits and the third the limit of the run,
        // both in milliseconds: failed comes after 0.1 seconds while the converter may run for ten
        // minutes.
        QuickLookConversion waited(nullptr, 100, 600'000);
        QSignalSpy failed(&waited, &QuickLookConversion::failed);
        waited.start(hang);
        ASSERT_TRUE(test::waitUntil([&] {
            converter = office.noted("converter").trimmed().toLongLong();
            helper = office.noted("helper").trimmed().toLongLong();
            return failed.count() > 0 && converter > 0 && helper > 0;
        }, std::chrono::seconds(30)));
        EXPECT_TRUE(waited.running());
        EXPECT_TRUE(alive(converter)) << "the wait's end does not end the converter";
        EXPECT_TRUE(alive(helper));
    }
    EXPECT_TRUE(test::waitUntil([&] { return !alive(converter) && !alive(helper); }, std::chrono::seconds(30)));

    // At its own limit it is ended with all its helpers though its owner
    // stays, and its failure is told once.
    QFile::remove(office.dir.filePath("converter"));
    QFile::remove(office.dir.filePath("helper"));
    // It lives to the end of the test, so its limit of 1.5 seconds is what ends the run, not its
    // destruction.
    QuickLookConversion limited(nullptr, 100, 1500);
    QSignalSpy failed(&limited, &QuickLookConversion::failed);
    QSignalSpy made(&limited, &QuickLookConversion::madeReady);
    limited.start(hang);
    ASSERT_TRUE(test::waitUntil([&] {
        converter = office.noted("converter").trimmed().toLongLong();
        helper = office.noted("helper").trimmed().toLongLong();
        // On a slow machine the limit may pass before the script has written both numbers, so the
        // end of the run also ends this wait.
        return !limited.running() || (converter > 0 && helper > 0);
    }, std::chrono::seconds(30)));
    EXPECT_TRUE(test::waitUntil([&] { return !limited.running(); }, std::chrono::seconds(30)));
    EXPECT_EQ(failed.count(), 1);
    EXPECT_EQ(made.count(), 0);
    EXPECT_TRUE(test::waitUntil([&] { return ConverterProcess::running() == 0; }, std::chrono::seconds(30)));
    // A number of 0 was not read before the run ended, so there is no process to look for.
    EXPECT_TRUE(test::waitUntil([&] { return (converter <= 0 || !alive(converter)) && (helper <= 0 || !alive(helper)); },
                                std::chrono::seconds(30)));

    // One that finishes after the wait but within its limit still gives its
    // document, after the failure.
    const QString slow = files.filePath("slow.doc");
    ASSERT_TRUE(test::writeFile(slow, "slow"));
    // slow.doc takes about 2 seconds, past the wait of 0.1 and well inside the limit of 60, so
    // failed comes first and madeReady after it.
    QuickLookConversion late(nullptr, 100, 60'000);
    QSignalSpy lateFailed(&late, &QuickLookConversion::failed);
    QSignalSpy lateMade(&late, &QuickLookConversion::madeReady);
    late.start(slow);
    ASSERT_TRUE(test::waitUntil([&] { return lateMade.count() > 0; }, std::chrono::seconds(30)));
    EXPECT_EQ(lateFailed.count(), 1);
    EXPECT_TRUE(late.made().endsWith("/slow.pdf"));
}
