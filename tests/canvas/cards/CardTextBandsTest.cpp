#include "canvas/cards/BandText.h"
#include "canvas/cards/CardTitle.h"
#include "media/PaintBands.h"
#include "canvas/cards/TextPictures.h"
#include "interface/Fonts.h"
#include "support/TestSupport.h"

#include <QPainter>
#include <QStaticText>
#include <gtest/gtest.h>
#include <atomic>

namespace corbelia {
namespace {

const QRectF kBounds(0, 0, 50, 20); // 100 x 40 pixels at a scale of 2

const TextPictures::Picture* ask(TextPictures& pictures, quint64 text, const QRectF& bounds = kBounds)
{
    return pictures.picture({text, qRgb(0, 0, 0), 2}, bounds, [](QPainter& p) {
        // Ink in two corners: the picture keeps all of its box.
        p.fillRect(QRectF(0, 0, 10, 10), Qt::black);
        p.fillRect(QRectF(48, 18, 2, 2), Qt::black);
    });
}

// In a band a picture is only looked up: a text the main thread would mark
// seen or make a picture of now is a miss and changes nothing, one it would
// draw directly as well (too big for a picture, a part drawn again) is no
// miss, and one found is given as it is.
TEST(TextPicturesInBand, LookUpOnlyAndMissWhatTheMainThreadWouldMake)
{
    TextPictures pictures(1 << 20);
    ask(pictures, 1); // seen once
    ask(pictures, 2);
    const TextPictures::Picture* two = ask(pictures, 2); // made
    ASSERT_NE(two, nullptr);
    const quint64 changes = pictures.changes();
    const QRectF huge(0, 0, 3000, 20); // wider than a picture may be
    struct Case {
        const char* what;
        quint64 text;
        QRectF bounds;
        bool lookUpOnly;
        bool missed;
    };
    const Case cases[] = {
        {"never seen", 3, kBounds, false, true},
        {"seen once", 1, kBounds, false, true},
        {"too big", 4, huge, false, false},
        {"not made while a part is drawn again", 1, kBounds, true, false},
    };
    for (const Case& c : cases) {
        std::optional<TextPictures::LookUpOnly> lookUpOnly;
        if (c.lookUpOnly) lookUpOnly.emplace(pictures);
        PaintBands::takeMissed();
        {
            const PaintBands::InBand band;
            EXPECT_EQ(ask(pictures, c.text, c.bounds), nullptr) << c.what;
            EXPECT_EQ(ask(pictures, 2), two) << c.what;
        }
        EXPECT_EQ(PaintBands::takeMissed(), c.missed) << c.what;
        EXPECT_EQ(pictures.count(), 1) << c.what;
        EXPECT_EQ(pictures.changes(), changes) << c.what;
    }
    // Nothing was noted as seen in the bands: the never seen text still
    // needs its two draws on the main thread, the one seen once its second.
    EXPECT_EQ(ask(pictures, 3), nullptr);
    EXPECT_NE(ask(pictures, 3), nullptr);
    EXPECT_NE(ask(pictures, 1), nullptr);
}

// A picture drawn only in bands counts as drawn in that frame: when room is
// needed it stays, and the picture no frame drew since goes.
TEST(TextPicturesInBand, APictureDrawnInBandsIsKept)
{
    TextPictures pictures(40000); // room for two pictures of 16,000 bytes
    for (quint64 text : {1, 1, 2, 2}) ask(pictures, text);
    ASSERT_EQ(pictures.count(), 2);
    pictures.frameDone();
    pictures.frameDone();
    // A frame drawn in bands, on several threads at once, drawing the
    // second text in every band.
    std::atomic<int> found{0};
    PaintBands::takeMissed();
    PaintBands::run(8, [&](int) {
        const PaintBands::InBand band;
        for (int i = 0; i < 50; ++i)
            if (ask(pictures, 2)) ++found;
    });
    PaintBands::runLater();
    EXPECT_FALSE(PaintBands::takeMissed());
    EXPECT_EQ(found.load(), 8 * 50);
    pictures.frameDone();
    // A new text needs room: the first, undrawn for two frames, goes.
    ask(pictures, 3);
    EXPECT_NE(ask(pictures, 3), nullptr);
    EXPECT_EQ(pictures.count(), 2);
    EXPECT_NE(ask(pictures, 2), nullptr);
    {
        const TextPictures::LookUpOnly lookUpOnly(pictures);
        EXPECT_EQ(ask(pictures, 1), nullptr);
    }
}

// While the text on screen is more than the budget holds, what does not fit
// is drawn directly in every frame: in a band too, without a miss, as long as
// no picture is old enough to make room; with one, the main thread lets it go
// and makes the new one, so the band misses.
TEST(TextPicturesInBand, AFullBudgetIsDrawnDirectlyWithoutAMiss)
{
    TextPictures pictures(40000); // room for two pictures of 16,000 bytes
    for (quint64 text : {1, 1, 2, 2, 3}) ask(pictures, text);
    ASSERT_EQ(pictures.count(), 2);
    EXPECT_EQ(ask(pictures, 3), nullptr); // no room: drawn directly
    const auto bandFrame = [&] {
        pictures.frameDone();
        PaintBands::takeMissed();
        const PaintBands::InBand band;
        EXPECT_NE(ask(pictures, 1), nullptr);
        EXPECT_EQ(ask(pictures, 3), nullptr);
        EXPECT_NE(ask(pictures, 2), nullptr);
        return PaintBands::takeMissed();
    };
    EXPECT_FALSE(bandFrame());
    EXPECT_FALSE(bandFrame());
    EXPECT_EQ(pictures.count(), 2);
    // The second text goes undrawn for two frames: it is old, so room can be
    // made, and a band misses the third.
    pictures.frameDone();
    pictures.frameDone();
    ask(pictures, 1);
    pictures.frameDone();
    PaintBands::takeMissed();
    {
        const PaintBands::InBand band;
        EXPECT_EQ(ask(pictures, 3), nullptr);
    }
    EXPECT_TRUE(PaintBands::takeMissed());
    EXPECT_NE(ask(pictures, 3), nullptr);
    EXPECT_NE(ask(pictures, 1), nullptr);
}

// Draws `paint` into a picture of 2 pixels a point, whole on this thread or
// in bands of rows on several threads at once, each band through its own
// image over all of the picture's bits, clipped to its rows.
QImage drawn(const std::function<void(QPainter&)>& paint, bool inBands)
{
    QImage image(440, 260, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::white);
    if (!inBands) {
        QPainter p(&image);
        paint(p);
        return image;
    }
    uchar* const bits = image.bits();
    const int bands = 7;
    const int rows = (image.height() + bands - 1) / bands;
    PaintBands::run(bands, [&](int k) {
        const PaintBands::InBand band;
        QImage over(bits, image.width(), image.height(), image.bytesPerLine(), image.format());
        over.setDevicePixelRatio(2);
        QPainter p(&over);
        p.setClipRect(QRectF(0, k * rows / 2.0, image.width() / 2.0, rows / 2.0));
        paint(p);
    });
    PaintBands::runLater();
    return image;
}

// Three card texts, named apart by `name` so that each case lays its own out.
QList<CardText> cardTexts(const QString& name)
{
    QList<CardText> texts;
    CardText wrapped = CardText::line(QStringLiteral("Quarterly figures for the northern stores, with notes ") + name,
                                      interFont(13, 600), QColor(0x1C, 0x1C, 0x1E), 13, 1.2);
    wrapped.lines = 3;
    texts << wrapped;
    CardText centred =
        CardText::line(QStringLiteral("Centred line, tracked ") + name, interFont(11, 500), Qt::darkBlue, 11, 1.5);
    centred.alignment = Qt::AlignHCenter;
    centred.tracking = 0.02;
    texts << centred;
    CardText coloured = CardText::line(QStringLiteral("name = value ") + name, interFont(12, 400), Qt::black, 12, 1.4);
    coloured.wrap = false;
    QTextLayout::FormatRange run;
    run.start = 7;
    run.length = 5;
    run.format.setForeground(QColor(0xC0, 0x30, 0x20));
    coloured.colors << run;
    texts << coloured;
    return texts;
}

// Card text drawn in bands on several threads at once gives the pixels the
// main thread gives, whether its picture is copied (a plain scale) or it is
// drawn directly (a scale a picture is not made at), and a text not laid out
// yet is a miss that draws nothing until the main thread has laid it out.
TEST(CardTextInBand, DrawsTheMainThreadsPixels)
{
    const auto paint = [](const QList<CardText>& texts, const QTransform& transform) {
        return [texts, transform](QPainter& p) {
            p.setTransform(transform, true);
            double y = 8;
            for (const CardText& t : texts) y += t.paint(p, QPointF(10.3, y), 180) + 6;
        };
    };
    struct Case {
        const char* what;
        QTransform transform;
    };
    const Case cases[] = {
        {"pictured", QTransform()},
        {"drawn directly", QTransform::fromScale(1, 1.15)},
    };
    for (const Case& c : cases) {
        const QList<CardText> texts = cardTexts(QString::fromLatin1(c.what));
        PaintBands::takeMissed();
        const QImage first = drawn(paint(texts, c.transform), true);
        EXPECT_TRUE(PaintBands::takeMissed()) << c.what << ": laid out in no band";
        EXPECT_TRUE(first == drawn([](QPainter&) {}, false)) << c.what << ": a miss draws nothing";
        // The main thread lays the texts out and makes their pictures.
        drawn(paint(texts, c.transform), false);
        drawn(paint(texts, c.transform), false);
        const QImage whole = drawn(paint(texts, c.transform), false);
        const QImage banded = drawn(paint(texts, c.transform), true);
        EXPECT_FALSE(PaintBands::takeMissed()) << c.what;
        EXPECT_TRUE(banded == whole) << c.what;
        whole.save(test::shotPath(QStringLiteral("card-text-bands-%1").arg(&c - cases)));
    }
}

// A text told the white it lies on keeps its picture laid over that white,
// opaque, and puts it down as a copy: the pixels are those of the clear
// picture blended onto the white card under it, whole or in bands, at the
// screens' scales and at places between pixels. Under a painter's opacity
// the card lets what is below it through, and the text is blended.
TEST(CardTextOnGround, PutsDownThePixelsOfTheBlend)
{
    struct Case {
        const char* what;
        QTransform transform;
        double x;
        double opacity = 1;
    };
    const auto paint = [](const QList<CardText>& texts, const Case& c) {
        return [texts, c](QPainter& p) {
            p.fillRect(QRectF(0, 0, 220, 130), QColor(0x70, 0x80, 0x90));
            p.setTransform(c.transform, true);
            p.setOpacity(c.opacity);
            p.fillRect(QRectF(c.x - 8, 0, 400, 120), Qt::white); // the card, past the unwrapped line's end
            double y = 8.4;
            for (const CardText& t : texts) y += t.paint(p, QPointF(c.x, y), 180) + 6;
        };
    };
    const Case cases[] = {
        {"two pixels a point", QTransform(), 10.3},
        {"one pixel and a tenth a point", QTransform::fromScale(0.55, 0.55), 21.7},
        {"moved by part of a pixel", QTransform::fromTranslate(0.25, 0.75), 10},
        {"half opaque", QTransform(), 10.3, 0.5},
    };
    for (const Case& c : cases) {
        const QList<CardText> plain = cardTexts(QStringLiteral("plain ") + QString::fromLatin1(c.what));
        QList<CardText> grounded = plain;
        for (CardText& t : grounded) t.ground = qRgb(255, 255, 255);
        // The second drawing makes the pictures, the third copies them.
        for (int round = 0; round < 2; ++round) drawn(paint(plain, c), false);
        const QImage blended = drawn(paint(plain, c), false);
        const qsizetype kept = TextPictures::shared().count();
        for (int round = 0; round < 2; ++round) drawn(paint(grounded, c), false);
        if (c.opacity == 1)
            EXPECT_GT(TextPictures::shared().count(), kept) << c.what << ": the grounded texts keep pictures of their own";
        else
            EXPECT_EQ(TextPictures::shared().count(), kept) << c.what << ": the clear pictures are blended";
        const QImage copied = drawn(paint(grounded, c), false);
        EXPECT_FALSE(blended == drawn(paint({}, c), false)) << c.what << ": some text is drawn";
        EXPECT_TRUE(copied == blended) << c.what;
        EXPECT_TRUE(drawn(paint(grounded, c), true) == blended) << c.what << ", in bands";
        EXPECT_FALSE(PaintBands::takeMissed()) << c.what;
    }
}

// A text's pitch asked in a band, as a folder's count line asks it, reads
// the ink heights measured on the main thread; one not measured yet is a
// miss, and is not measured there.
TEST(CardTextInBand, InkHeightsAreOnlyLookedUp)
{
    const CardText measured = CardText::line(QStringLiteral("3 items"), interFont(11, 500), Qt::white, 11, 1.5);
    const double pitch = measured.pitch();
    const CardText unmeasured = CardText::line(QStringLiteral("4 items"), interFont(17.3, 700), Qt::white, 17.3, 1.5);
    QList<double> pitches(6, 0);
    PaintBands::takeMissed();
    PaintBands::run(int(pitches.size()), [&](int k) {
        const PaintBands::InBand band;
        pitches[k] = measured.pitch();
    });
    EXPECT_FALSE(PaintBands::takeMissed());
    EXPECT_EQ(pitches, QList<double>(6, pitch));
    const int measurements = inkHeightMeasurements();
    {
        const PaintBands::InBand band;
        EXPECT_EQ(bandInkHeight(unmeasured.font), 0);
        unmeasured.pitch();
    }
    EXPECT_TRUE(PaintBands::takeMissed());
    EXPECT_EQ(inkHeightMeasurements(), measurements);
    EXPECT_GT(unmeasured.pitch(), pitch);
    EXPECT_EQ(inkHeightMeasurements(), measurements + 2);
}

// A kept static text drawn in bands at once, under the transforms a frame
// draws with, gives the pixels of drawing it on the main thread.
TEST(CardTextInBand, AKeptStaticTextDrawsAsOnTheMainThread)
{
    const QFont font = interFont(14, 600);
    QStaticText text(QStringLiteral("A title cut") + QChar::LineSeparator + QStringLiteral("over two lines…"));
    text.setTextFormat(Qt::PlainText);
    text.setTextWidth(160);
    text.setPerformanceHint(QStaticText::AggressiveCaching);
    text.prepare(QTransform(), font);
    for (const QTransform& transform : {QTransform(), QTransform::fromScale(1.37, 1.37), QTransform().rotate(7)}) {
        const auto paint = [&](QPainter& p) {
            p.setTransform(transform, true);
            p.setFont(font);
            p.setPen(Qt::black);
            for (int i = 0; i < 4; ++i) drawSharedStaticText(p, QPointF(12.25 + 40 * i, 10 + 25 * i), text);
        };
        const QImage whole = drawn(paint, false);
        EXPECT_TRUE(drawn(paint, true) == whole) << transform.m11();
    }
}

// A title kept by its card is read from there while it stays the same, and
// laid out again when its text or room changes: a band reads what the main
// thread kept and misses a title changed since, writing nothing.
TEST(CardTitleKept, FollowsTheTitleAndIsOnlyReadInABand)
{
    const auto titled = [](const QString& text, double room) {
        return CardTitle{text, 15, room, 1, FontWeight::semibold, 2, Qt::black, 1.2, -0.01};
    };
    const QString shortText = QStringLiteral("Kept short");
    const QString longText = QStringLiteral("A kept title long enough to take two lines of the room");
    const double oneLine = titled(shortText, 184).height();
    const double twoLines = titled(longText, 184).height();
    ASSERT_GT(twoLines, oneLine);
    CardTitle::Kept kept;
    struct Step {
        const char* what;
        QString text;
        double room;
        double height;
    };
    const Step steps[] = {
        {"first", shortText, 184, oneLine},
        {"again", shortText, 184, oneLine},
        {"a new text", longText, 184, twoLines},
        {"a copy of the text", QString(longText.constData(), longText.size()), 184, twoLines},
        {"a wider room", longText, 600, oneLine},
        {"back", shortText, 184, oneLine},
    };
    for (const Step& step : steps) {
        const CardTitle title = titled(step.text, step.room);
        EXPECT_DOUBLE_EQ(title.laidOut(kept).height(), step.height) << step.what;
        EXPECT_DOUBLE_EQ(title.laidOut(kept).height(), title.height()) << step.what;
    }
    // In bands, on several threads at once: the kept title is read, without
    // a miss; a title no one laid out yet is a miss, and the kept one stays.
    PaintBands::takeMissed();
    QList<double> heights(6, 0);
    PaintBands::run(int(heights.size()), [&](int k) {
        const PaintBands::InBand band;
        heights[k] = titled(shortText, 184).laidOut(kept).height();
    });
    EXPECT_FALSE(PaintBands::takeMissed());
    EXPECT_EQ(heights, QList<double>(6, oneLine));
    const CardTitle unseen = titled(QStringLiteral("Never laid out before this band"), 184);
    {
        const PaintBands::InBand band;
        EXPECT_EQ(unseen.laidOut(kept).height(), 0);
    }
    EXPECT_TRUE(PaintBands::takeMissed());
    {
        const PaintBands::InBand band;
        EXPECT_DOUBLE_EQ(titled(shortText, 184).laidOut(kept).height(), oneLine);
    }
    EXPECT_FALSE(PaintBands::takeMissed());
}

} // namespace
} // namespace corbelia
