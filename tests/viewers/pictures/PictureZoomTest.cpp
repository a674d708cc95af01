/*
 * Exercises the zoom overlay and the drawing of sketch marks into picture files. Marks go from the
 * overlay's sketch through a save that draws them into the encoded bytes and hands the result to
 * the edit's callback, where the tests collect it and probe single pixels. Saves run after the
 * call that starts them, one behind the other, and each builds on the picture the last one
 * produced. The tests therefore wait on the event loop and keep the collecting object alive longer
 * than the overlay.
 */
#include "support/NamedChild.h"
#include "support/TestSupport.h"

#include "interface/Glass.h"
#include "interface/ZoomControl.h"
#include "sketch/FileSketch.h"
#include "sketch/SketchExport.h"
#include "sketch/SketchPageView.h"
#include "viewers/pictures/ImageFileView.h"
#include "viewers/MediaTestSupport.h"
#include "viewers/pictures/PictureZoom.h"
#include "viewers/pictures/ZoomingImage.h"

#include <QBuffer>
#include <QDir>
#include <QImageWriter>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace corbelia;
using namespace corbelia::test;

namespace {

// The folder is made first because saving an image does not create missing folders.
void shoot(QWidget& widget, const QString& name)
{
    QDir().mkpath(buildDir() + QStringLiteral("/shots"));
    widget.grab().toImage().save(buildDir() + QStringLiteral("/shots/") + name + QStringLiteral(".png"));
}

// The squares are pale on purpose for the colour probes: (200, 215, 235) counts as neither reddish
// nor bluish, so a hit can only come from ink.
QImage chart(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(250, 250, 250));
    QPainter p(&image);
    for (int x = 0; x < width; x += 40)
        for (int y = 0; y < height; y += 40)
            if ((x / 40 + y / 40) % 2 == 0) p.fillRect(x, y, 40, 40, QColor(200, 215, 235));
    return image;
}

// The format is passed by name, since a buffer has no file ending to tell it from.
QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format));
    return bytes;
}

// A stroke in picture pixels (zoom 1) from a to b.
SketchStroke line(QPointF a, QPointF b, const QString& color, double size = 12)
{
    // Page and eraser stay at their defaults; tests that need others set them on the result.
    SketchStroke stroke;
    stroke.color = color;
    stroke.size = size;
    stroke.points = {{a.x(), a.y()}, {b.x(), b.y()}};
    return stroke;
}

// Wide limits instead of an exact colour, so that smoothing and colour rounding do not fail a
// probe.
bool reddish(QRgb c)
{
    return qRed(c) > 180 && qGreen(c) < 90 && qBlue(c) < 90;
}
bool bluish(QRgb c)
{
    return qBlue(c) > 180 && qRed(c) < 90 && qGreen(c) < 90;
}

// What the edit's save was handed, in order.
struct Saved {
    // The two lists grow together: the type at an index belongs to the bytes at that index.
    QList<QByteArray> bytes;
    QStringList types;
};

// The callback holds a reference to saved and may run after the overlay is gone, so saved has to
// be declared before the overlay and outlive any running save.
PictureEdit editOf(const QByteArray& data, const QString& mime, Saved& saved)
{
    return PictureEdit{data, mime, [&saved](const QByteArray& bytes, const QString& type) {
                           saved.bytes.append(bytes);
                           saved.types.append(type);
                       }};
}

// Hands the key straight to the overlay, past focus and event delivery, and returns whether the
// overlay took it.
bool sendKey(PictureZoom& zoom, int key, Qt::KeyboardModifiers modifiers, const QString& text)
{
    QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
    return zoom.handleKey(&event);
}

} // namespace

TEST(SketchMarks, ColoursFromHex)
{
    // Hash signs at either end are dropped and a leading plus is accepted. Of eight digits the
    // last six count, so 12345678 gives 34, 56, 78. Text that is no hex number, is empty, or has
    // nine digits and so exceeds 32 bits, gives black.
    const struct {
        const char* hex;
        QRgb rgb;
    } cases[] = {
        {"#FF8000", qRgb(255, 128, 0)}, {"00ff00", qRgb(0, 255, 0)},  {"#12345678", qRgb(0x34, 0x56, 0x78)},
        {"##0000FF#", qRgb(0, 0, 255)}, {"+FF0000", qRgb(255, 0, 0)}, {"#GG0000", qRgb(0, 0, 0)},
        {"", qRgb(0, 0, 0)},            {"#123456789", qRgb(0, 0, 0)},
    };
    for (const auto& c : cases) EXPECT_EQ(sketchColor(QString::fromLatin1(c.hex)).rgb(), c.rgb) << c.hex;
}

TEST(SketchMarks, DrawnIntoThePictureInItsOwnFormat)
{
    const QImage plain = chart(200, 120);
    const QByteArray png = encoded(plain, "png");

    // The result is an optional format name; types that cannot be written back in their own format
    // give none.
    EXPECT_EQ(SketchExport::pictureType(QStringLiteral("image/png")), QByteArray("png"));
    EXPECT_EQ(SketchExport::pictureType(QStringLiteral("image/jpeg")), QByteArray("jpeg"));
    EXPECT_FALSE(SketchExport::pictureType(QStringLiteral("image/gif")));
    EXPECT_FALSE(SketchExport::pictureType(QStringLiteral("text/plain")));

    // A red line, then an eraser across its middle: the picture shows again there.
    SketchStroke eraser = line({100, 0}, {100, 120}, QStringLiteral("#000000"), 30);
    // With erase set, the stroke's black must not show up in the picture.
    eraser.erase = true;
    SketchNote note;
    note.x = 10;
    note.y = 80;
    note.size = 30;
    note.color = QStringLiteral("#0000FF");
    note.text = QStringLiteral("Hi");
    // The eraser comes after the red line because strokes apply in order and it can only clear ink
    // already laid down.
    const QList<SketchStroke> strokes{line({20, 40}, {180, 40}, QStringLiteral("#FF0000")), eraser};
    const QByteArray drawn = SketchExport::drawIntoPicture(png, QStringLiteral("image/png"), strokes, {note});
    const QImage out = QImage::fromData(drawn, "png");
    ASSERT_FALSE(out.isNull());
    EXPECT_EQ(out.size(), plain.size());
    // (40, 40) is on the red line and well away from the eraser at x = 100. At (100, 40) the two
    // cross, and PNG is lossless, so the original pixel must come back exactly.
    EXPECT_TRUE(reddish(out.pixel(40, 40)));
    EXPECT_EQ(out.pixel(100, 40), plain.pixel(100, 40));
    EXPECT_EQ(out.pixel(100, 10), plain.pixel(100, 10)); // the eraser clears ink, never the picture
    bool noted = false;
    // Looks for any blue pixel in a box from the note's corner, since the exact shape of the
    // letters depends on the machine's fonts.
    for (int x = 10; x < 60 && !noted; ++x)
        for (int y = 80; y < 115 && !noted; ++y) noted = bluish(out.pixel(x, y));
    EXPECT_TRUE(noted);

    // Marks of another page are not this picture's.
    SketchStroke elsewhere = line({20, 40}, {180, 40}, QStringLiteral("#FF0000"));
    // The same red line as above but on page 1, so the pixel that was red there must now match the
    // plain picture.
    elsewhere.page = 1;
    const QImage untouched = QImage::fromData(
        SketchExport::drawIntoPicture(png, QStringLiteral("image/png"), {elsewhere}, {}), "png");
    EXPECT_EQ(untouched.pixel(40, 40), plain.pixel(40, 40));

    // Only SketchExport::Failure counts as a proper refusal; another exception type would escape
    // and fail the test.
    const auto fails = [&](const QByteArray& bytes, const QString& mime) {
        try {
            SketchExport::drawIntoPicture(bytes, mime, strokes, {});
        } catch (const SketchExport::Failure&) {
            return true;
        }
        return false;
    };
    // A PNG's signature and header chunk take 33 bytes, so 40 keep a readable header and lose the
    // pixel data.
    EXPECT_TRUE(fails(png.left(40), QStringLiteral("image/png")));       // truncated
    EXPECT_TRUE(fails(QByteArray("not a picture"), QStringLiteral("image/png")));
    // A type this system cannot write (a GIF: the file itself is never
    // saved into) comes out as a PNG, as its download with drawings does.
    EXPECT_FALSE(QImage::fromData(SketchExport::drawIntoPicture(png, QStringLiteral("image/gif"), strokes, {}), "png")
                     .isNull());
}

TEST(PictureZoomOverlay, InsetsFitKeysAndSteps)
{
    const QImage small = chart(300, 200);
    const QImage large = chart(3000, 2000);
    Saved saved;
    // Without close and edit there are no buttons and less room above.
    PictureZoom bare(small, QSizeF(small.size()), std::nullopt, nullptr);
    bare.resize(1000, 700);
    bare.show();
    // Both arguments were left out, so there is no button row at all.
    EXPECT_FALSE(bare.buttons());
    EXPECT_DOUBLE_EQ(bare.fitted(), 1.0); // never past actual size
    EXPECT_EQ(bare.zoomControl()->levelString(), QStringLiteral("100%"));

    // Set by the overlay's close callback and read at the very end.
    bool closed = false;
    PictureZoom zoom(large, QSizeF(large.size()), editOf(encoded(large, "png"), QStringLiteral("image/png"), saved),
                     [&closed] { closed = true; });
    zoom.resize(1000, 700);
    zoom.show();
    ASSERT_TRUE(zoom.buttons());
    GlassTextButton* sketchButton = namedChild<GlassTextButton>(zoom, QStringLiteral("Sketch"));
    ASSERT_TRUE(sketchButton);
    ASSERT_TRUE(zoom.closeButton());
    // The height decides: 700 - 61.6 - 70.4 leaves 568, and divided by 1.1 and 2000 that is about
    // 0.258, below the 0.287 the width would allow. The room above is 61.6 because of the buttons.
    EXPECT_DOUBLE_EQ(zoom.fitted(), std::min((1000 - 52.8) / 1.1 / 3000, (700 - 61.6 - 70.4) / 1.1 / 2000));
    // Fitted exactly to the room's height: once laid out there are no scroll
    // bars, and it starts below the buttons.
    ASSERT_TRUE(waitUntil([&] {
        return !zoom.surface()->verticalScrollBar()->isVisible() && !zoom.surface()->horizontalScrollBar()->isVisible();
    }));
    EXPECT_NEAR(zoom.surface()->pictureRect().top(), 61.6, 1e-6);
    shoot(zoom, QStringLiteral("picture-zoom-fit"));
    zoom.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return zoom.isActiveWindow(); }));

    // Keys step from the fit; "+" stops at 8 and "-" at 0.05.
    EXPECT_TRUE(sendKey(zoom, Qt::Key_Plus, Qt::NoModifier, QStringLiteral("+")));
    // The first step starts from the fitted scale, not from 1: about 0.258 x 1.25, or 0.323.
    ASSERT_TRUE(zoom.zoom());
    EXPECT_DOUBLE_EQ(*zoom.zoom(), zoom.fitted() * 1.25);
    // The equals key steps in like plus. Fifteen steps would reach 8 from here, and 23 lead from 8
    // down to 0.05, so both loops run well into their limits.
    for (int i = 0; i < 40; ++i) sendKey(zoom, Qt::Key_Equal, Qt::NoModifier, QStringLiteral("="));
    EXPECT_DOUBLE_EQ(*zoom.zoom(), 8.0);
    for (int i = 0; i < 80; ++i) sendKey(zoom, Qt::Key_Minus, Qt::NoModifier, QStringLiteral("-"));
    EXPECT_DOUBLE_EQ(*zoom.zoom(), 0.05);
    EXPECT_EQ(zoom.zoomControl()->levelString(), QStringLiteral("5%"));
    // Shift and Control still let the 0 key through; Alt and Meta make the overlay leave it to
    // others.
    const struct {
        Qt::KeyboardModifiers modifiers;
        bool handled;
    } held[] = {{Qt::ShiftModifier, true}, {Qt::ControlModifier, true}, {Qt::AltModifier, false},
                {Qt::MetaModifier, false}};
    for (const auto& h : held) {
        // Sets a zoom before each case, so that an empty zoom afterwards can only come from the
        // key having gone back to the fit.
        zoom.actualSize();
        EXPECT_EQ(sendKey(zoom, Qt::Key_0, h.modifiers, QStringLiteral("0")), h.handled) << int(h.modifiers);
        EXPECT_EQ(zoom.zoom().has_value(), !h.handled);
    }
    // A double click goes to actual size from the fit, and back.
    zoom.fit();
    zoom.doubleClicked();
    EXPECT_EQ(zoom.zoom(), 1.0);
    zoom.doubleClicked();
    EXPECT_FALSE(zoom.zoom());
    // While drawing, the keys are the drawing's.
    zoom.sketch().setActive(true);
    EXPECT_FALSE(sendKey(zoom, Qt::Key_Plus, Qt::NoModifier, QStringLiteral("+")));
    EXPECT_FALSE(zoom.zoom());
    // Closing while drawing ends drawing first.
    zoom.closeButton()->click();
    EXPECT_FALSE(zoom.sketch().active());
    EXPECT_TRUE(closed);
}

TEST(PictureZoomOverlay, InkIsTakenOnlyWhileDrawing)
{
    const QImage picture = chart(600, 400);
    Saved saved;
    PictureZoom zoom(picture, QSizeF(picture.size()), editOf(encoded(picture, "png"), QStringLiteral("image/png"), saved),
                     nullptr);
    zoom.resize(900, 700);
    zoom.show();
    // The ink's place is compared with the picture's, so the layout has to settle first.
    ASSERT_TRUE(waitUntil([&] { return !zoom.surface()->horizontalScrollBar()->isVisible(); }));
    SketchPageView* ink = zoom.surface()->ink();
    ASSERT_TRUE(ink);
    // Until drawing starts, the ink layer lets the mouse through to the surface beneath, although
    // it covers exactly the picture.
    EXPECT_TRUE(ink->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(ink->geometry(), zoom.surface()->pictureRect().toRect());

    GlassTextButton* sketchButton = namedChild<GlassTextButton>(zoom, QStringLiteral("Sketch"));
    ASSERT_TRUE(sketchButton);
    sketchButton->click();
    EXPECT_TRUE(zoom.sketch().active());
    EXPECT_TRUE(sketchButton->active());
    EXPECT_FALSE(ink->testAttribute(Qt::WA_TransparentForMouseEvents));
    // The button is pressed on the ink and moved 18 times, to x = 400, all within the picture's
    // 660 x 440 points.
    QTest::mousePress(ink, Qt::LeftButton, Qt::NoModifier, QPoint(40, 60));
    for (int x = 60; x <= 400; x += 20) QTest::mouseMove(ink, QPoint(x, 60 + x / 4));
    QTest::mouseRelease(ink, Qt::LeftButton, Qt::NoModifier, QPoint(400, 160));
    ASSERT_EQ(zoom.sketch().strokes().size(), 1);
    const SketchStroke& stroke = zoom.sketch().strokes().first();
    // The picture fits at scale 1, so the ink is 600 x 1.1 = 660 wide and the stroke's zoom comes
    // to 660 / 600 / 1.1 = 1.
    EXPECT_NEAR(stroke.zoom, ink->width() / 600.0 / 1.1, 1e-9); // view points per picture pixel, ÷ 1.1
    // A lower bound, not an exact count: it leaves room for moves that are merged or skipped.
    EXPECT_GE(stroke.points.size(), 10);
    EXPECT_TRUE(zoom.sketch().hasAnnotations());
    shoot(zoom, QStringLiteral("picture-zoom-ink"));
}

TEST(PictureZoomOverlay, SavesInOrderAndKeepsWhatWasDrawnMeanwhile)
{
    // A GIF, which the picture writer cannot write: the saves come out as PNG.
    QTemporaryDir dir;
    const QString gif = dir.filePath(QStringLiteral("plain.gif"));
    ASSERT_TRUE(makeMedia({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                           QStringLiteral("color=c=white:s=240x160"), QStringLiteral("-frames:v"), QStringLiteral("1")},
                          gif));
    QFile file(gif);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The edit gets the file's own GIF bytes, while the overlay shows the picture decoded from
    // them.
    const QByteArray bytes = file.readAll();
    const QImage picture = QImage::fromData(bytes);
    ASSERT_EQ(picture.size(), QSize(240, 160));
    // Declared before the overlay, which is held by pointer so that it can be destroyed while a
    // save is still running.
    Saved saved;
    auto zoom = std::make_unique<PictureZoom>(picture, QSizeF(picture.size()),
                                              editOf(bytes, QStringLiteral("image/gif"), saved), nullptr);
    zoom->resize(800, 600);
    zoom->show();
    FileSketch& sketch = zoom->sketch();
    // Attached before the first save can start, so its count covers the whole test.
    QSignalSpy finished(zoom.get(), &PictureZoom::saveFinished);

    // Only blank notes: nothing to save (the file is written twice below).
    sketch.setActive(true);
    SketchNote blank;
    blank.text = QStringLiteral("  \n");
    // The note holds only white space. Ending the editing would normally start a save, but the
    // counts of two below prove that this one started none.
    sketch.commit(std::nullopt, QList<SketchNote>{blank});
    sketch.endTextEditing();
    // Removes the blank note so that it does not linger among the marks of the later saves.
    sketch.clearDrawing();

    // Two saves asked for at once: the second waits and draws on the first's
    // picture; a stroke drawn while they run stays in the sketch.
    sketch.setActive(true);
    const SketchStroke red = line({20, 40}, {220, 40}, QStringLiteral("#FF0000"));
    sketch.add(red);
    // Ending the editing is what asks for a save, with the marks present at that moment.
    sketch.endTextEditing();
    sketch.setActive(true);
    const SketchStroke blue = line({20, 120}, {220, 120}, QStringLiteral("#0000FF"));
    sketch.add(blue);
    sketch.endTextEditing();
    const SketchStroke late = line({120, 0}, {120, 160}, QStringLiteral("#00FF00"));
    // Added after both saves were asked for and before the event loop has run, so it belongs to
    // neither.
    sketch.add(late);
    ASSERT_TRUE(waitUntil([&] { return finished.size() == 2; }, std::chrono::seconds(20)));
    EXPECT_TRUE(finished.at(0).at(0).toBool());
    EXPECT_TRUE(finished.at(1).at(0).toBool());
    ASSERT_EQ(saved.bytes.size(), 2);
    EXPECT_EQ(saved.types, QStringList({QStringLiteral("image/png"), QStringLiteral("image/png")})); // no GIF writer
    const QImage first = QImage::fromData(saved.bytes[0]);
    const QImage second = QImage::fromData(saved.bytes[1]);
    EXPECT_TRUE(reddish(first.pixel(60, 40)));
    // The blue line was drawn after the first save was asked for, so it must be missing from that
    // picture.
    EXPECT_FALSE(bluish(first.pixel(60, 120)));
    // Red shows in the second picture because that save drew onto the first one's result and not
    // onto the original bytes.
    EXPECT_TRUE(reddish(second.pixel(60, 40))); // the first save's marks stay in the picture
    EXPECT_TRUE(bluish(second.pixel(60, 120)));
    ASSERT_EQ(sketch.strokes().size(), 1);
    // Compared by id: the saved strokes have left the sketch and the late one, not a copy, is what
    // remains.
    EXPECT_EQ(sketch.strokes().first().id, late.id);
    ASSERT_TRUE(zoom->saved());
    // saved() gives the latest result; blue is found only in the second picture.
    EXPECT_TRUE(bluish(zoom->saved()->pixel(60, 120)));

    // A save that ends after the overlay has closed still reaches the edit.
    sketch.setActive(true);
    // Starts a third save holding just the late green stroke. The overlay is destroyed before the
    // event loop runs again, and the sketch reference must not be used after that.
    sketch.endTextEditing();
    zoom.reset();
    // Waits on the collected bytes instead of the signal, because the object that sends it no
    // longer exists.
    ASSERT_TRUE(waitUntil([&] { return saved.bytes.size() == 3; }, std::chrono::seconds(20)));
    const QImage third = QImage::fromData(saved.bytes[2]);
    EXPECT_TRUE(reddish(third.pixel(60, 40)));
    EXPECT_TRUE(bluish(third.pixel(60, 120)));
    // (120, 80) lies between the red line at y = 40 and the blue one at y = 120, so only the green
    // stroke reaches it. Together the three probes show that all earlier saves are kept.
    EXPECT_EQ(qGreen(third.pixel(120, 80)) > 180 && qRed(third.pixel(120, 80)) < 90, true);
}

TEST(PictureZoomOverlay, AFailedSaveKeepsTheMarks)
{
    // The overlay shows a valid picture while its edit carries unusable bytes, so opening and
    // drawing work and only the save can fail.
    const QImage picture = chart(120, 80);
    Saved saved;
    // Bytes that are no picture: the save ends with nothing written.
    PictureZoom zoom(picture, QSizeF(picture.size()), editOf(QByteArray("broken"), QStringLiteral("image/png"), saved),
                     nullptr);
    zoom.resize(600, 400);
    zoom.show();
    QSignalSpy finished(&zoom, &PictureZoom::saveFinished);
    zoom.sketch().setActive(true);
    zoom.sketch().add(line({10, 10}, {100, 70}, QStringLiteral("#FF0000")));
    zoom.sketch().endTextEditing();
    ASSERT_TRUE(finished.wait(20000));
    // The signal still comes after a failure, with false as its argument, so a waiting caller is
    // not left hanging.
    EXPECT_FALSE(finished.at(0).at(0).toBool());
    EXPECT_TRUE(saved.bytes.isEmpty());
    // No result is kept and the callback is not called, and the stroke stays in the sketch, so
    // nothing drawn is lost.
    EXPECT_FALSE(zoom.saved());
    EXPECT_EQ(zoom.sketch().strokes().size(), 1);
}
