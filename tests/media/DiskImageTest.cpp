#include "media/DiskImage.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace corbelia;
using namespace corbelia::test;

namespace {

const QColor placeholderBlue(0, 0, 255);

QString writePicture(const QTemporaryDir& dir, const QString& name, QColor colour)
{
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(colour);
    const QString path = dir.filePath(name);
    EXPECT_TRUE(image.save(path));
    return path;
}

// One painter host: a clock the test moves, a count of the repaints asked for.
struct Host {
    double seconds = 100;
    int changes = 0;
    CardEnv env;
    Host()
    {
        env.clock = [this] { return seconds; };
        env.changed = [this] { ++changes; };
    }
    // Paints into a canvas of `size` and returns the colour at its centre.
    QColor paint(DiskImage& picture, const DiskImage::Input& input, QSizeF size, bool* drawn = nullptr)
    {
        QImage canvas(size.toSize(), QImage::Format_ARGB32);
        canvas.fill(Qt::white);
        QPainter painter(&canvas);
        const bool did = picture.paint(painter, QRectF(QPointF(), size), input, env);
        painter.end();
        if (drawn) *drawn = did;
        return canvas.pixelColor(canvas.width() / 2, canvas.height() / 2);
    }
    bool answered(int before)
    {
        return waitUntil([&] { return changes > before; });
    }
};

DiskImage::Input input(const QString& file, std::optional<QSizeF> box)
{
    DiskImage::Input in;
    in.url = file;
    in.pixels = 40;
    in.box = box;
    in.placeholder = [](QPainter& painter, const QRectF& rect) { painter.fillRect(rect, placeholderBlue); };
    return in;
}

bool mixed(QColor colour)
{
    return colour.red() > 20 && colour.blue() > 20;
}

} // namespace

// A first picture fades in over the placeholder in 0.15 s; the same file at
// another size keeps the old picture until the new one arrives and swaps it
// in without a fade; another file's picture never stands in for it.
TEST(DiskImage, OnlyAFirstPictureFadesIn)
{
    QTemporaryDir dir;
    const QString red = writePicture(dir, QStringLiteral("red.png"), Qt::red);
    const QString green = writePicture(dir, QStringLiteral("green.png"), Qt::green);
    Host host;
    DiskImage picture;
    bool drawn = true;

    int before = host.changes;
    EXPECT_EQ(host.paint(picture, input(red, QSizeF(40, 40)), QSizeF(40, 40), &drawn), placeholderBlue);
    EXPECT_FALSE(drawn);
    ASSERT_TRUE(host.answered(before));
    // The answer came at 100 s: the fade runs from there, whatever the clock
    // of slow motion says.
    host.seconds = 100.02;
    const QColor early = host.paint(picture, input(red, QSizeF(40, 40)), QSizeF(40, 40), &drawn);
    EXPECT_TRUE(drawn);
    EXPECT_TRUE(mixed(early)) << early.name().toStdString();
    host.seconds = 100.1;
    const QColor later = host.paint(picture, input(red, QSizeF(40, 40)), QSizeF(40, 40));
    EXPECT_GT(later.red(), early.red());
    EXPECT_LT(later.blue(), early.blue());
    host.seconds = 100 + DiskImage::fadeSeconds;
    EXPECT_EQ(host.paint(picture, input(red, QSizeF(40, 40)), QSizeF(40, 40)), QColor(Qt::red));
    // The fade asked for its next frame while it ran, and that repaint is
    // still due: let it come first, so that each wait below is for the
    // store's answer (on a busy machine it came during the next wait, which
    // then went on before the picture arrived).
    const int fadeFrames = host.changes;
    ASSERT_TRUE(host.answered(fadeFrames));

    // The same file at a new size: the old picture, scaled, then the new one as it is.
    before = host.changes;
    EXPECT_EQ(host.paint(picture, input(red, QSizeF(80, 80)), QSizeF(80, 80), &drawn), QColor(Qt::red));
    EXPECT_TRUE(drawn);
    ASSERT_TRUE(host.answered(before));
    EXPECT_EQ(host.paint(picture, input(red, QSizeF(80, 80)), QSizeF(80, 80)), QColor(Qt::red));

    // Another file: the placeholder at once, then its picture fades in.
    before = host.changes;
    EXPECT_EQ(host.paint(picture, input(green, QSizeF(80, 80)), QSizeF(80, 80), &drawn), placeholderBlue);
    EXPECT_FALSE(drawn);
    ASSERT_TRUE(host.answered(before));
    host.seconds += 0.02;
    const QColor fading = host.paint(picture, input(green, QSizeF(80, 80)), QSizeF(80, 80));
    EXPECT_TRUE(fading.green() > 20 && fading.blue() > 20) << fading.name().toStdString();

    // Back to the first file, whose picture is cached: at once, no fade.
    EXPECT_EQ(host.paint(picture, input(red, QSizeF(80, 80)), QSizeF(80, 80), &drawn), QColor(Qt::red));
    EXPECT_TRUE(drawn);

    // A host that cannot be asked to paint again gets a first picture whole.
    const QString yellow = writePicture(dir, QStringLiteral("yellow.png"), Qt::yellow);
    DiskImage still;
    CardEnv once;
    once.clock = host.env.clock;
    {
        QImage canvas(40, 40, QImage::Format_ARGB32);
        QPainter painter(&canvas);
        EXPECT_FALSE(still.paint(painter, QRectF(0, 0, 40, 40), input(yellow, QSizeF(40, 40)), once));
    }
    ImageStore& store = ImageStore::shared();
    ASSERT_TRUE(waitUntil(
        [&] { return store.cache().contains(store.cacheKey(*DiskImage::request(input(yellow, QSizeF(40, 40))))); }));
    QCoreApplication::processEvents();
    {
        QImage canvas(40, 40, QImage::Format_ARGB32);
        canvas.fill(Qt::white);
        QPainter painter(&canvas);
        EXPECT_TRUE(still.paint(painter, QRectF(0, 0, 40, 40), input(yellow, QSizeF(40, 40)), once));
        painter.end();
        EXPECT_EQ(canvas.pixelColor(20, 20), QColor(Qt::yellow));
    }

    // No file: nothing kept, the placeholder.
    DiskImage::Input none = input(red, QSizeF(80, 80));
    none.url.reset();
    EXPECT_EQ(host.paint(picture, none, QSizeF(80, 80), &drawn), placeholderBlue);
    EXPECT_FALSE(drawn);
}

// A picture that measures itself asks for no size while its size keeps
// changing: the kept picture is drawn scaled, and only the size that rested
// 0.15 s is asked for. A fixed box asks at once.
TEST(DiskImage, ASelfMeasuredPictureAsksOnceItsSizeRests)
{
    QTemporaryDir dir;
    const QString red = writePicture(dir, QStringLiteral("red.png"), Qt::red);
    Host host;
    DiskImage picture;
    ImageStore& store = ImageStore::shared();
    const auto cached = [&](QSizeF size) {
        return store.cache().contains(store.cacheKey(*DiskImage::request(input(red, std::nullopt), size)));
    };

    int before = host.changes;
    host.paint(picture, input(red, std::nullopt), QSizeF(40, 40));
    ASSERT_TRUE(host.answered(before)); // its first size is asked for at once
    host.seconds += 1;
    ASSERT_EQ(host.paint(picture, input(red, std::nullopt), QSizeF(40, 40)), QColor(Qt::red));

    // Two sizes in one go: the first is voided by the second.
    QElapsedTimer rest;
    rest.start();
    bool drawn = false;
    EXPECT_EQ(host.paint(picture, input(red, std::nullopt), QSizeF(50, 30), &drawn), QColor(Qt::red));
    EXPECT_TRUE(drawn);
    EXPECT_EQ(host.paint(picture, input(red, std::nullopt), QSizeF(70, 50), &drawn), QColor(Qt::red));
    EXPECT_TRUE(drawn);
    before = host.changes;
    ASSERT_TRUE(host.answered(before));
    // What woke the host is the rest, not an answer: nothing was asked yet.
    EXPECT_GE(rest.elapsed(), qint64(DiskImage::restSeconds * 1000) - 1);
    EXPECT_FALSE(cached(QSizeF(70, 50)));
    before = host.changes;
    EXPECT_EQ(host.paint(picture, input(red, std::nullopt), QSizeF(70, 50)), QColor(Qt::red));
    ASSERT_TRUE(host.answered(before));
    EXPECT_TRUE(cached(QSizeF(70, 50)));
    EXPECT_FALSE(cached(QSizeF(50, 30)));

    // The same change with a fixed box is asked for at once.
    before = host.changes;
    host.paint(picture, input(red, QSizeF(90, 60)), QSizeF(90, 60));
    ASSERT_TRUE(host.answered(before));
    EXPECT_TRUE(cached(QSizeF(90, 60)));
}
