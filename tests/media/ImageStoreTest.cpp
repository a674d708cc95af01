/*
 * Checks the image store from its pure arithmetic (size ladder, keys, cache limits) up to its
 * background jobs: pictures cut to a box, file facts, thumbnails and card tops. The tests that use
 * the store share one instance for the whole process, so they work on paths in temporary folders
 * and call forget where a file changed behind the store's back. Work is asked for with a callback
 * that is answered on the main thread. waitForWork therefore only brings the workers to an end,
 * and processEvents or waitUntil is still needed before a queued answer is heard. Between those
 * two calls a test can cancel or replace a request whose answer is already made.
 */
#include "library/PictureStore.h"
#include "library/Provided.h"
#include "library/ThumbnailJPEG.h"
#include "support/Scoped.h"
#include "support/TestSupport.h"
#include "media/DocThumbnail.h"
#include "media/ImageStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <limits>

using namespace corbelia;
using namespace corbelia::test;
using namespace std::chrono_literals;

namespace {

// The suffix of the path chooses the file format. A failed save is recorded as a test failure but
// does not stop the caller, which gets the path back either way.
QString writePicture(const QString& path, int width, int height, QColor colour = Qt::darkCyan)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    EXPECT_TRUE(image.save(path));
    return path;
}

// The box is in points and density is pixels per point, so a box of 100 x 75 at density 2 asks for
// 200 x 150 pixels. Anchor, version and original keep their defaults, and tests that need them set
// them on the result.
ImageStore::Request request(const QString& url, QSizeF box, double density, bool fill = true)
{
    ImageStore::Request r;
    r.url = url;
    r.box = box;
    r.density = density;
    r.fill = fill;
    return r;
}

} // namespace

TEST(ImageStoreKeys, LadderDecimalsAndKeys)
{
    struct Step {
        double value;
        double bucket;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    // The ladder climbs in steps of a third of a power of two and rounds up. For 1.5, three times
    // log2 is about 1.75, so it lands on step 2, or 2^(2/3), about 1.59; 2.1 gives about 3.2 and
    // lands on step 4, about 2.52. A value exactly on a step stays there, and zero, negative,
    // infinite and NaN input falls back to 1.
    for (const Step& step : {Step{0, 1}, Step{-3, 1}, Step{inf, 1}, Step{nan, 1}, Step{1, 1},
                             Step{1.5, std::pow(2.0, 2.0 / 3)}, Step{2, 2}, Step{2.1, std::pow(2.0, 4.0 / 3)}})
        EXPECT_NEAR(ImageStore::sizeBucket(step.value), step.bucket, 1e-12) << step.value;

    struct Shown {
        double value;
        const char* text;
    };
    // The text must be stable because it becomes part of keys: at least one decimal, no exponent
    // even for a value the size of a timestamp, and enough digits to tell 0.1 + 0.2 from 0.3.
    for (const Shown& shown : {Shown{2, "2.0"}, Shown{0.5, "0.5"}, Shown{12.5, "12.5"}, Shown{0, "0.0"},
                               Shown{1766800000, "1766800000.0"}, Shown{0.1 + 0.2, "0.30000000000000004"}})
        EXPECT_EQ(ImageStore::decimalText(shown.value), QString::fromLatin1(shown.text));

    ImageStore::Request r = request(QStringLiteral("/a/b.jpg"), QSizeF(120, 90.5), 2);
    r.anchor = QPointF(0.5, 0);
    // The box enters the key in pixels: 120 x 90.5 at density 2 is 240x181. The field before the
    // first bar is the version, which is empty here.
    EXPECT_EQ(r.key(), QStringLiteral("|/a/b.jpg||240x181|2.0|true|0.5,0.0"));
    r.original = ImageStore::Original{ImageStore::Original::Kind::pdf, QStringLiteral("/a/my doc.pdf")};
    // The original goes in as its kind and an encoded file URL, so the same thumbnail asked for
    // with and without an original has two different keys.
    EXPECT_EQ(r.key(), QStringLiteral("|/a/b.jpg|pdf(file:///a/my%20doc.pdf)|240x181|2.0|true|0.5,0.0"));
}

TEST(ImageStoreKeys, CacheKeysCarryTheFilesTimes)
{
    QTemporaryDir dir;
    const QString file = writePicture(dir.filePath(QStringLiteral("b.jpg")), 10, 10);
    ASSERT_TRUE(setModified(file, 12.5));
    ImageStore& store = ImageStore::shared();
    // The time was changed directly on disk, and the store answers from what it remembers about a
    // path, so it has to forget the file before the key is built.
    store.forget(file);
    ImageStore::Request r = request(file, QSizeF(120, 90.5), 2);
    r.anchor = QPointF(0.5, 0);
    // Without a version of its own, the request's key gets the file's time and a bar put in front.
    // The second bar closes the empty version field.
    EXPECT_EQ(store.cacheKey(r), QStringLiteral("12.5||") + file + QStringLiteral("||240x181|2.0|true|0.5,0.0"));
    r.version = QStringLiteral("12.5");
    // A request that brings a version already says which state of the file it means, so nothing is
    // put in front and its key is used as it is.
    EXPECT_EQ(store.cacheKey(r), QStringLiteral("12.5|") + file + QStringLiteral("||240x181|2.0|true|0.5,0.0"));
    const QString missing = dir.filePath(QStringLiteral("gone.jpg"));
    // The times of the file and of its original are joined by a comma, and a missing original
    // counts as 0.0. The key therefore changes once the original appears.
    EXPECT_EQ(store.versionKey(file, ImageStore::Original{ImageStore::Original::Kind::image, missing}),
              QStringLiteral("12.5,0.0"));
}

TEST(PictureCacheTest, LimitsEvictionAndShrinking)
{
    struct Memory {
        qint64 physical;
        qint64 limit;
    };
    // The limit is a 64th of physical memory, held between 96 and 256 MiB. 1 GiB would give 16 MiB
    // and is raised to 96, 8 GiB gives 128, 16 GiB gives exactly 256, and 64 GiB would give 1 GiB
    // and is cut to 256.
    for (const Memory& m : {Memory{1LL << 30, 100'663'296}, Memory{8LL << 30, 134'217'728},
                            Memory{16LL << 30, 268'435'456}, Memory{64LL << 30, 268'435'456}})
        EXPECT_EQ(PictureCache::limitFor(m.physical), m.limit);

    QImage dot(1, 1, QImage::Format_RGB32);
    PictureCache cache(1000);
    // The cost is passed in and not measured, so a one-pixel image can stand for 200. Five of them
    // reach the limit of 1000 exactly, which does not evict yet.
    for (int i = 0; i < 5; ++i) cache.insert(dot, QString::number(i), 200);
    EXPECT_TRUE(cache.image(QStringLiteral("0"))); // a hit is a use: 1 is now the oldest
    cache.insert(dot, QStringLiteral("5"), 200);   // 1200 > 1000: down to 900 at most
    // Dropping 1 leaves 1000, which is still above 900, so 2 goes as well and 800 remain. Going
    // below the limit by a margin keeps the next insert from evicting again.
    EXPECT_LE(cache.total(), 900);
    EXPECT_TRUE(cache.contains(QStringLiteral("0")));
    EXPECT_FALSE(cache.contains(QStringLiteral("1")));
    EXPECT_FALSE(cache.contains(QStringLiteral("2")));
    EXPECT_TRUE(cache.contains(QStringLiteral("5")));

    cache.insert(dot, QStringLiteral("0"), 100); // a replaced entry's cost leaves the total
    // 800 less the old 200 plus the new 100. If the old cost stayed in the total, the cache would
    // slowly fill with costs that belong to no picture.
    EXPECT_EQ(cache.total(), 700);
    cache.shrink(0.5);
    // The factor applies to what the cache holds now and not to its limit: half of 700 is 350,
    // while half of the limit would allow 500.
    EXPECT_LE(cache.total(), 350);
    cache.shrink(0);
    EXPECT_EQ(cache.count(), 0);

    cache.insert(dot, QStringLiteral("small"), 100);
    // The total of 1050 is over the limit. Removing the small picture leaves 950, still above 900,
    // so the one just inserted has to go too.
    cache.insert(dot, QStringLiteral("huge"), 950); // above nine tenths alone: gone again
    EXPECT_EQ(cache.count(), 0);
    EXPECT_EQ(cache.total(), 0);
}

TEST(ImageStoreRequests, HitsJoinsReplacementsAndCancels)
{
    QTemporaryDir dir;
    ImageStore& store = ImageStore::shared();
    const QString a = writePicture(dir.filePath(QStringLiteral("a.png")), 400, 300);
    const QString b = writePicture(dir.filePath(QStringLiteral("b.png")), 300, 400);

    // Two tokens for one key: one job, the same picture for both.
    const ImageStore::Request ra = request(a, QSizeF(100, 75), 1);
    int answered = 0;
    std::optional<QImage> first, second;
    store.requestImage(ra, QUuid::createUuid(), [&](const std::optional<QImage>& image) { first = image, ++answered; });
    store.requestImage(ra, QUuid::createUuid(),
                       [&](const std::optional<QImage>& image) { second = image, ++answered; });
    ASSERT_TRUE(waitUntil([&] { return answered == 2; }));
    ASSERT_TRUE(first && second);
    // QImage gives copies that share pixels the same cache key, while two separate decodes would
    // differ. Equal keys thus show that the file was decoded once for both tokens.
    EXPECT_EQ(first->cacheKey(), second->cacheKey());
    EXPECT_EQ(first->size(), QSize(100, 75));

    // A hit answers before the call returns.
    bool atOnce = false;
    store.requestImage(ra, QUuid::createUuid(), [&](const std::optional<QImage>&) { atOnce = true; });
    EXPECT_TRUE(atOnce);
    EXPECT_TRUE(store.nearestCached(request(a, QSizeF(100, 75), std::pow(2.0, 2.0 / 3))));
    EXPECT_FALSE(store.nearestCached(request(a, QSizeF(100, 75), 0)));

    // One token asking again, for another key or the same one: only the latest answers, once.
    const QUuid token = QUuid::createUuid();
    QStringList calls;
    store.requestImage(request(b, QSizeF(30, 40), 1), token, [&](const std::optional<QImage>&) { calls << "b"; });
    store.requestImage(request(b, QSizeF(60, 80), 1), token, [&](const std::optional<QImage>&) { calls << "b2"; });
    // This has the same key as the request before it and the same token, so it must replace the
    // waiting callback and not join it as a second one.
    store.requestImage(request(b, QSizeF(60, 80), 1), token, [&](const std::optional<QImage>&) { calls << "b3"; });
    store.waitForWork();
    ASSERT_TRUE(waitUntil([&] { return !calls.isEmpty(); }));
    // Gives a wrongly kept answer to "b" or "b2" its chance to arrive before the list is compared.
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, QStringList{"b3"});

    // A cancelled token hears nothing; cancelling a token that waits for nothing changes nothing.
    const QUuid gone = QUuid::createUuid();
    bool heard = false;
    // This box size has not been asked for before. A size already in the cache would answer inside
    // the call, before there was anything to cancel.
    store.requestImage(request(b, QSizeF(33, 44), 1), gone, [&](const std::optional<QImage>&) { heard = true; });
    store.cancelImage(gone);
    store.cancelImage(QUuid::createUuid());
    store.waitForWork();
    QCoreApplication::processEvents();
    EXPECT_FALSE(heard);

    // An answer already made and on its way to the main thread is not heard
    // once its token asked again (here a hit) or was cancelled.
    const QUuid again = QUuid::createUuid();
    QStringList late;
    store.requestImage(request(b, QSizeF(35, 45), 1), again, [&](const std::optional<QImage>&) { late << "made"; });
    // The picture is now made and cached, but its answer is still queued, as no events have been
    // processed. That makes the next request a hit and leaves the queued "made" as the one that
    // must be dropped.
    store.waitForWork();
    store.requestImage(request(b, QSizeF(35, 45), 1), again, [&](const std::optional<QImage>&) { late << "hit"; });
    const QUuid dropped = QUuid::createUuid();
    store.requestImage(request(b, QSizeF(36, 46), 1), dropped,
                       [&](const std::optional<QImage>&) { late << "cancelled"; });
    store.waitForWork();
    store.cancelImage(dropped);
    QCoreApplication::processEvents();
    EXPECT_EQ(late, QStringList{"hit"});

    // A file that cannot be decoded answers none.
    const QString broken = dir.filePath(QStringLiteral("broken.png"));
    // Opening for writing creates an empty file, and the temporary QFile closes it at the end of
    // the statement.
    ASSERT_TRUE(QFile(broken).open(QIODevice::WriteOnly));
    // The outer optional tells whether the callback ran, the inner one what it was given. A single
    // optional could not tell "no answer yet" from "answered with no picture".
    std::optional<std::optional<QImage>> none;
    store.requestImage(request(broken, QSizeF(10, 10), 1), QUuid::createUuid(),
                       [&](const std::optional<QImage>& image) { none = image; });
    ASSERT_TRUE(waitUntil([&] { return none.has_value(); }));
    EXPECT_FALSE(none->has_value());
}

TEST(ImageStoreCuts, CropsOriginalsAndPDFPages)
{
    QTemporaryDir dir;
    ImageStore& store = ImageStore::shared();
    const QString wide = writePicture(dir.filePath(QStringLiteral("wide.png")), 1000, 500);
    const QString thumb = writePicture(dir.filePath(QStringLiteral("thumb.png")), 500, 250);
    const QString near = writePicture(dir.filePath(QStringLiteral("near.png")), 520, 260, Qt::red);
    const QString far = writePicture(dir.filePath(QStringLiteral("far.png")), 600, 300, Qt::blue);

    struct Case {
        const char* name;
        ImageStore::Request request;
        QSize answer;
        QColor colour; // where the picture came from
    };
    // The wish is 600 x 300 pixels, more than the 500 x 250 thumbnail has, so an original is worth
    // a look. The near one is only 1.04 times as wide and the far one 1.2 times. Without a usable
    // original the thumbnail's own size comes back, as pictures are not enlarged.
    ImageStore::Request fromNear = request(thumb, QSizeF(500, 250), 1.2);
    fromNear.original = ImageStore::Original{ImageStore::Original::Kind::image, near};
    ImageStore::Request fromFar = fromNear;
    fromFar.original = ImageStore::Original{ImageStore::Original::Kind::image, far};
    const Case cases[] = {
        {"fill crops the middle", request(wide, QSizeF(100, 100), 2), QSize(200, 200), Qt::darkCyan},
        {"fit keeps the whole", request(wide, QSizeF(100, 100), 2, false), QSize(200, 100), Qt::darkCyan},
        {"an original barely wider is not used", fromNear, QSize(500, 250), Qt::darkCyan},
        {"a wider original is", fromFar, QSize(600, 300), Qt::blue},
    };
    for (const Case& c : cases) {
        const std::optional<QImage> image = store.makeImage(c.request);
        ASSERT_TRUE(image) << c.name;
        EXPECT_EQ(image->size(), c.answer) << c.name;
        // Each candidate file has its own flat colour and PNG keeps it exactly, so the middle
        // pixel shows which file was read.
        EXPECT_EQ(image->pixelColor(image->width() / 2, image->height() / 2), c.colour) << c.name;
    }
    const ImageStore::Request filling = request(wide, QSizeF(100, 100), 2);
    // The scale is in points and leaves density out. To fill, the larger of 100/1000 and 100/500
    // wins, which is 0.2. The box then covers 100 / 0.2 = 500 source pixels each way, and the
    // default anchor centres them, leaving (1000 - 500) / 2 = 250 on the left.
    EXPECT_DOUBLE_EQ(filling.scale(1000, 500), 0.2);
    EXPECT_EQ(filling.visibleRect(1000, 500), QRectF(250, 0, 500, 500));

    // A PDF original renders the visible part of page one; too many pixels fall back to the thumbnail.
    const QString pdf = dir.filePath(QStringLiteral("doc.pdf"));
    {
        // The PDF is complete only once the writer is gone, hence the block around it. The painter
        // is declared after the writer so that it ends first.
        QPdfWriter writer(pdf);
        writer.setPageSize(QPageSize(QPageSize::A4));
        QPainter painter(&writer);
        painter.fillRect(QRect(0, 0, writer.width(), writer.height()), Qt::black);
    }
    // White against the black PDF page, so that brightness alone tells which of the two was used.
    const QString page = writePicture(dir.filePath(QStringLiteral("page.png")), 100, 141, Qt::white);
    ImageStore::Request sharp = request(page, QSizeF(100, 141), 4, false);
    sharp.original = ImageStore::Original{ImageStore::Original::Kind::pdf, pdf};
    const std::optional<QImage> rendered = store.makeImage(sharp);
    ASSERT_TRUE(rendered);
    EXPECT_EQ(rendered->size(), QSize(400, 564));
    EXPECT_LT(rendered->pixelColor(200, 280).lightness(), 30);
    // 100 x 141 points at density 500 would be 50,000 x 70,500 pixels, about 3.5 billion, so the
    // page is not rendered and the thumbnail answers at its own size.
    sharp.density = 500;
    const std::optional<QImage> fallback = store.makeImage(sharp);
    ASSERT_TRUE(fallback);
    EXPECT_EQ(fallback->size(), QSize(100, 141));
}

TEST(ImageStoreFacts, RememberedUntilForgottenOrRefreshed)
{
    QTemporaryDir dir;
    ImageStore& store = ImageStore::shared();
    const QString later = dir.filePath(QStringLiteral("later.png"));
    EXPECT_EQ(store.facts(later), ImageStore::Facts{});
    writePicture(later, 40, 30);
    EXPECT_EQ(store.facts(later).size, -1); // still remembered as missing
    // Passing true looks at the disk again and replaces the remembered answer, which the next
    // facts call then returns.
    EXPECT_TRUE(store.exists(later, true));
    EXPECT_GT(store.facts(later).size, 0);

    // 100.25 has an exact binary form, so the time read back can be compared for equality.
    ASSERT_TRUE(setModified(later, 100.25));
    EXPECT_NE(store.facts(later).modified, 100.25);
    bool told = false;
    store.setFactsChanged([&] { told = true; });
    store.refreshFacts();
    ASSERT_TRUE(waitUntil([&] { return told; }));
    EXPECT_EQ(store.facts(later).modified, 100.25);
    // The callback holds a reference to a local variable and the store outlives this test, so it
    // has to be taken off before returning.
    store.setFactsChanged(nullptr);

    // Pixel sizes: orientation applied, SVGs reported at least 512 on their longer side.
    const QString svg = dir.filePath(QStringLiteral("small.svg"));
    const QString big = dir.filePath(QStringLiteral("big.svg"));
    writeFile(svg,
              "<svg xmlns='http://www.w3.org/2000/svg' width='100' height='50'><rect width='100' height='50'/></svg>");
    writeFile(big,
              "<svg xmlns='http://www.w3.org/2000/svg' width='1000' height='500'><rect width='10' height='5'/></svg>");
    // 100 x 50 is enlarged by 5.12 to bring its longer side to 512. The 1000 x 500 drawing is past
    // that already and keeps its size.
    EXPECT_EQ(ImageStore::pixelSize(svg), QSizeF(512, 256));
    EXPECT_EQ(ImageStore::pixelSize(big), QSizeF(1000, 500));
    const std::optional<QImage> drawn = ImageStore::downsampledImage(svg, 64);
    ASSERT_TRUE(drawn);
    EXPECT_EQ(drawn->size(), QSize(64, 32));
    // A limit of 0 is taken as 1, so the caller still gets a picture of at least one pixel.
    const std::optional<QImage> dot = ImageStore::downsampledImage(later, 0);
    ASSERT_TRUE(dot);
    EXPECT_EQ(std::max(dot->width(), dot->height()), 1);
}

// Reading only what is known reads no disk and remembers nothing: a path
// never asked about reads as missing and marks the reader (and the readers
// around it), one known keeps its remembered answer even when the disk has
// changed, and a re-check waits for a plain read.
TEST(ImageStoreFacts, KnownOnlyReadsNoDisk)
{
    QTemporaryDir dir;
    ImageStore& store = ImageStore::shared();
    const QString there = dir.filePath(QStringLiteral("there.png"));
    const QString gone = dir.filePath(QStringLiteral("gone.png"));
    writePicture(there, 40, 30);
    EXPECT_EQ(store.facts(gone).size, -1);
    writePicture(gone, 40, 30); // the store still remembers it missing
    {
        ImageStore::KnownOnly outer;
        {
            ImageStore::KnownOnly known;
            // The remembered path has to be asked about first, because the unknown path below
            // marks the reader and the check in between needs it unmarked.
            EXPECT_FALSE(store.exists(gone, true)) << "no re-check while only known facts count";
            EXPECT_FALSE(known.unknown()) << "a remembered answer is known, if old";
            EXPECT_EQ(store.facts(there), ImageStore::Facts{});
            EXPECT_TRUE(known.unknown());
        }
        // The unknown path was read inside the inner scope, yet the outer reader learns of it too.
        // Code that wraps other readers can thus tell that its own result is incomplete.
        EXPECT_TRUE(outer.unknown());
    }
    const QString later = dir.filePath(QStringLiteral("later.png"));
    writePicture(later, 40, 30);
    EXPECT_GT(store.facts(later).size, 0) << "once the readers end, the disk is read again";
    {
        ImageStore::KnownOnly known;
        EXPECT_EQ(store.facts(there).size, -1) << "nothing was remembered for it";
    }
    EXPECT_GT(store.facts(there).size, 0);

    // The re-check off the main thread: joined per path, told on the main
    // thread, and the remembered answer stands until the new one replaces it.
    QList<bool> heard;
    store.recheckSoon(gone, [&](bool there) { heard.append(there); });
    store.recheckSoon(gone, [&](bool there) { heard.append(there); });
    EXPECT_TRUE(heard.isEmpty());
    store.waitForWork();
    // The worker's new answer is already in the store although the callbacks may still be queued,
    // so plain reads do not depend on the event loop.
    EXPECT_TRUE(store.exists(gone, false));
    ASSERT_TRUE(waitUntil([&] { return heard.size() == 2; }));
    EXPECT_EQ(heard, QList<bool>({true, true}));
    QFile::remove(gone);
    store.recheckSoon(gone, [&](bool there) { heard.append(there); });
    ASSERT_TRUE(waitUntil([&] { return heard.size() == 3; }));
    EXPECT_FALSE(heard.last());
    EXPECT_FALSE(store.exists(gone, false));
    // The store lives on after the temporary folder is gone, so it should not keep facts about
    // these paths.
    store.forget(there);
    store.forget(gone);
}

TEST(ImageStoreFacts, HostilePicturesGiveNothingAndNoCrash)
{
    QTemporaryDir dir;
    // A JPEG cut off halfway, and a PNG whose header declares 100,000 x 100,000 pixels.
    const QString jpeg = dir.filePath(QStringLiteral("whole.jpg"));
    writePicture(jpeg, 400, 300);
    QFile whole(jpeg);
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    const QString truncated = dir.filePath(QStringLiteral("truncated.jpg"));
    writeFile(truncated, bytes.left(bytes.size() / 3));

    const QString png = dir.filePath(QStringLiteral("huge.png"));
    writePicture(png, 4, 4);
    QFile file(png);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray head = file.readAll();
    // Writes a number with its highest byte first, as PNG stores them: 100000 is 0x000186A0 and
    // becomes 00 01 86 A0. Width and height stand at offsets 16 and 20, after the 8-byte signature
    // and the length and type of the first chunk.
    const auto putBig = [&](int at, quint32 value) {
        for (int i = 0; i < 4; ++i) head[at + i] = static_cast<char>((value >> (24 - 8 * i)) & 0xff);
    };
    putBig(16, 100000);
    putBig(20, 100000);
    // readAll left the position at the end, where writing would append a second copy and leave the
    // old header in force.
    file.seek(0);
    file.write(head);
    file.close();

    ImageStore& store = ImageStore::shared();
    for (const QString& path : {truncated, png}) {
        const std::optional<QImage> image = store.makeImage(request(path, QSizeF(200, 200), 2));
        // For the cut-off JPEG both outcomes are accepted, no picture or a partial one, as long as
        // it stays within 200 x 2 = 400 pixels. The huge PNG has to give nothing, which is checked
        // after the loop.
        if (image) {
            EXPECT_LE(std::max(image->width(), image->height()), 400) << path.toStdString();
        }
    }
    EXPECT_FALSE(store.makeImage(request(png, QSizeF(200, 200), 2)));
}

TEST(ImageStoreThumbnails, MarkersJobsAndWaiters)
{
    QTemporaryDir dir;
    ImageStore& store = ImageStore::shared();
    const QString thumbs = dir.filePath(QStringLiteral("thumbs"));
    QDir().mkpath(thumbs);
    EXPECT_EQ(ImageStore::noneMarkerURL(QStringLiteral("/d/thumbs/x.jpg")), QStringLiteral("/d/thumbs/x.none"));

    // The marker against the source's time.
    const QString source = writePicture(dir.filePath(QStringLiteral("s.png")), 10, 10);
    const QString thumb = thumbs + QStringLiteral("/s.jpg");
    writeFile(ImageStore::noneMarkerURL(thumb), "");
    struct Marker {
        double source, marker;
        bool has;
    };
    // A marker counts as long as it is not older than the source, so equal times still count. A
    // source at 150 has changed since its marker at 100 and deserves another try.
    for (const Marker& m : {Marker{50, 100, true}, Marker{100, 100, true}, Marker{150, 100, false}}) {
        ASSERT_TRUE(setModified(source, m.source));
        ASSERT_TRUE(setModified(ImageStore::noneMarkerURL(thumb), m.marker));
        store.forget(source);
        store.forget(ImageStore::noneMarkerURL(thumb));
        EXPECT_EQ(store.hasThumbnail(thumb, source), m.has) << m.source;
    }
    // With no source to compare against, the marker is enough by itself, although the last round
    // left the source newer.
    EXPECT_TRUE(store.hasThumbnail(thumb, std::nullopt));

    // Two asks before the job runs: one job, both told in order; then the file makes it true.
    QFile::remove(ImageStore::noneMarkerURL(thumb));
    // Removing the file is not enough, as the store would go on remembering the marker and its
    // time.
    store.forget(ImageStore::noneMarkerURL(thumb));
    QStringList told;
    store.requestThumbnail(source, thumb, std::nullopt, [&](bool made) { told << (made ? "1made" : "1none"); });
    store.requestThumbnail(source, thumb, QUuid::createUuid(), [&](bool made) { told << (made ? "2made" : "2none"); });
    ASSERT_TRUE(waitUntil([&] { return told.size() == 2; }));
    EXPECT_EQ(told, (QStringList{"1made", "2made"}));
    EXPECT_TRUE(QFile::exists(thumb));
    EXPECT_TRUE(store.hasThumbnail(thumb, source));

    // What no drawer can draw gets an empty marker; a source gone first gets none.
    const QString text = dir.filePath(QStringLiteral("notes.bin"));
    writeFile(text, "not a picture");
    const QString noThumb = thumbs + QStringLiteral("/n.jpg");
    std::optional<bool> result;
    store.requestThumbnail(text, noThumb, std::nullopt, [&](bool made) { result = made; });
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_FALSE(*result);
    EXPECT_TRUE(QFile::exists(ImageStore::noneMarkerURL(noThumb)));
    EXPECT_TRUE(store.hasThumbnail(noThumb, text));
    result.reset();
    const QString goneThumb = thumbs + QStringLiteral("/g.jpg");
    // The caller is still told when the source is missing. A marker would be wrong here, since it
    // records that a file cannot be drawn and this one was never seen.
    store.requestThumbnail(dir.filePath(QStringLiteral("gone.png")), goneThumb, std::nullopt,
                           [&](bool made) { result = made; });
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_FALSE(QFile::exists(ImageStore::noneMarkerURL(goneThumb)));

    // Every waiter cancelled before the job starts: nothing written, no marker, nobody told.
    // Both thumbnail workers are first held reading from pipes that nobody writes to yet.
    std::vector<int> writers;
    for (int i = 0; i < 2; ++i) {
        const QString pipe = dir.filePath(QStringLiteral("pipe%1.png").arg(i));
        ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        store.requestThumbnail(pipe, thumbs + QStringLiteral("/pipe%1.jpg").arg(i), std::nullopt, [](bool) {});
        int writer = -1;
        ASSERT_TRUE(waitUntil([&] {
            // Opening a pipe for writing without blocking fails while nobody reads from it, so
            // success proves that a worker has taken this job and is inside the read.
            writer = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK);
            return writer >= 0; // a worker has the pipe open for reading
        }));
        // The descriptor stays open because closing it would end the worker's read and free it.
        // With both workers held, the request below is sure to be still queued when it is
        // cancelled.
        writers.push_back(writer);
    }
    const QUuid token = QUuid::createUuid();
    const QString cancelled = thumbs + QStringLiteral("/c.jpg");
    bool heard = false;
    store.requestThumbnail(source, cancelled, token, [&](bool) { heard = true; });
    store.cancelThumbnail(token);
    // Closing gives the readers end of file, so both held jobs finish. Without this waitForWork
    // would not return.
    for (const int writer : writers) ::close(writer);
    store.waitForWork();
    QCoreApplication::processEvents();
    EXPECT_FALSE(heard);
    EXPECT_FALSE(QFile::exists(cancelled));
    EXPECT_FALSE(QFile::exists(ImageStore::noneMarkerURL(cancelled)));
}

namespace {

// A document drawer whose one drawing is held until the application object
// starts to go, as a slow document's is, and then gives a page large enough
// that writing it takes a while.
class HeldDrawer final : public DocumentThumbnails {
public:
    // A function-local static lives until the process exits and so outlasts the application
    // object, which matters because a worker is still inside it while the application goes.
    static HeldDrawer& shared()
    {
        static HeldDrawer drawer;
        return drawer;
    }
    std::optional<QImage> thumbnail(const QString&) override
    {
        std::unique_lock lock(m_mutex);
        m_drawing = true;
        // Waiting releases the mutex, so drawing() can answer meanwhile. The condition is checked
        // before sleeping, so a letGo that came first is not missed.
        m_wake.wait(lock, [this] { return m_letGo; });
        QImage page(3000, 3000, QImage::Format_RGB32);
        page.fill(Qt::darkCyan);
        return page;
    }
    bool drawing()
    {
        std::lock_guard lock(m_mutex);
        return m_drawing;
    }
    // Static and without arguments, because qAddPostRoutine takes a plain function pointer.
    static void letGo()
    {
        HeldDrawer& drawer = shared();
        {
            // The flag changes under the mutex. Otherwise the worker could check it, find it
            // false, and go to sleep just after the wake-up was sent.
            std::lock_guard lock(drawer.m_mutex);
            drawer.m_letGo = true;
        }
        drawer.m_wake.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_drawing = false;
    bool m_letGo = false;
};

// The name of an environment variable that selects the role: when it holds a folder, the process
// is the child and works there; when it is empty, the process is the parent that starts the child.
const char* const heldDrawingFolder = "CORBELIA_TEST_HELD_DRAWING";

} // namespace

// The application object goes while a thumbnail is being drawn: it waits for
// that drawing to be written, so that no worker is left writing a picture
// while the process takes down the image writers and fonts it uses. Run in a
// process of its own, whose end is the quit.
TEST(ImageStoreThumbnails, TheApplicationGoesOnlyOnceTheThumbnailBeingDrawnIsWritten)
{
    if (const QString folder = qEnvironmentVariable(heldDrawingFolder); !folder.isEmpty()) {
        // The run in the process of its own.
        ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/thumbs")));
        const QString source = folder + QStringLiteral("/held.docx");
        writeFile(source, "a document");
        Provided<DocumentThumbnails>::set(&HeldDrawer::shared());
        // The store has to exist before letGo is registered. Registered later, letGo runs earlier
        // and frees the drawing before the store's own routine waits for it; the other way round
        // that wait would not end.
        ImageStore& store = ImageStore::shared();
        // Routines of the application's going run newest first: this one
        // before the store's own.
        qAddPostRoutine(&HeldDrawer::letGo);
        // The destroyed signal comes from the QObject destructor, after the post routines have
        // run, so it sees what they left. The test body has returned by then, so the finding is
        // printed for the parent to read.
        QObject::connect(QCoreApplication::instance(), &QObject::destroyed, [] {
            std::printf(ImageStore::shared().thumbnailsPending() == 0 ? "drawing ended before the application went\n"
                                                                      : "still drawing as the application went\n");
            std::fflush(stdout);
        });
        store.requestThumbnail(source, folder + QStringLiteral("/thumbs/held.jpg"), std::nullopt, [](bool) {});
        // Returning earlier could let the application go before a worker had taken the job, and
        // the run would then prove nothing.
        ASSERT_TRUE(waitUntil([] { return HeldDrawer::shared().drawing(); }));
        return;
    }
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const ChildRun run = runAgainInAChild(heldDrawingFolder, dir.path());
    ASSERT_TRUE(run.ended) << "the run did not end";
    EXPECT_TRUE(run.passed) << run.said.toStdString();
    EXPECT_TRUE(run.said.contains(QStringLiteral("drawing ended before the application went"))) << run.said.toStdString();
    // Read in the parent once the child has ended. A picture cut short by the quit would be
    // missing or fail to load at this size.
    const QImage written(dir.filePath(QStringLiteral("thumbs/held.jpg")));
    EXPECT_EQ(written.size(), QSize(3000, 3000)) << "the drawing was written whole";
}

// A library's thumbnails folder emptied by hand comes back with the next
// thumbnail; with the data folder itself removed under the open library,
// nothing is written and no part of it comes back.
TEST(ImageStoreThumbnails, AThumbnailIsWrittenOnlyInsideADataFolderThatIsThere)
{
    QTemporaryDir dir;
    ImageStore& store = ImageStore::shared();
    const QString source = writePicture(dir.filePath(QStringLiteral("s.png")), 10, 10);
    const QString data = dir.filePath(QStringLiteral(".corbelia"));
    const struct {
        const char* what;
        bool dataFolderThere;
    } cases[] = {{"thumbs folder removed", true}, {"data folder removed", false}};
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(QDir().mkpath(data + QStringLiteral("/thumbs")));
        ASSERT_TRUE(QDir(c.dataFolderThere ? data + QStringLiteral("/thumbs") : data).removeRecursively());
        // A new name each round, so that nothing remembered about the first thumbnail can answer
        // for the second.
        const QString thumb = data + QStringLiteral("/thumbs/t%1.jpg").arg(++round);
        std::optional<bool> made;
        store.requestThumbnail(source, thumb, std::nullopt, [&](bool m) { made = m; });
        ASSERT_TRUE(waitUntil([&] { return made.has_value(); }));
        EXPECT_EQ(*made, c.dataFolderThere);
        EXPECT_EQ(QFile::exists(thumb), c.dataFolderThere);
        EXPECT_EQ(QFileInfo::exists(data), c.dataFolderThere);
    }
}

TEST(ImageStoreThumbnails, PicturesAndPDFsGiveThumbnailsAndOthersNone)
{
    QTemporaryDir dir;
    const QString png = dir.path() + QStringLiteral("/wide.png");
    QImage wide(3000, 1000, QImage::Format_ARGB32);
    wide.fill(Qt::transparent);
    ASSERT_TRUE(wide.save(png));
    ASSERT_TRUE(ImageStore::quickLookThumbnail(png, dir.path() + QStringLiteral("/wide.jpg")));
    const QImage thumb(dir.path() + QStringLiteral("/wide.jpg"));
    // The longer side is brought to 1024, and 1000 x 1024 / 3000 is 341.3, which becomes 341.
    EXPECT_EQ(thumb.size(), QSize(1024, 341));
    // JPEG has no transparency, so the picture must be laid on white first. The margin below 255
    // allows for lossy compression.
    EXPECT_GE(thumb.pixelColor(10, 10).lightness(), 250); // see-through shows white

    const QString pdf = dir.path() + QStringLiteral("/doc.pdf");
    {
        QPdfWriter writer(pdf);
        writer.setPageSize(QPageSize(QPageSize::A4));
        QPainter painter(&writer);
        painter.fillRect(QRect(0, 0, 400, 400), Qt::black);
    }
    const std::optional<QImage> page = DocThumbnail::documentThumbnail(pdf);
    ASSERT_TRUE(page);
    // A4 is taller than 4:5: the page fills the width and loses its foot.
    EXPECT_EQ(page->size(), QSize(1040, 1300));
    const QString written = dir.path() + QStringLiteral("/doc.jpg");
    ASSERT_TRUE(writeThumbnailJPEG(*page, written));
    const QByteArray bytes = readFile(written);
    // The lengths are given because the text contains zero bytes, at which a plain C string would
    // end. The second one is an 8-byte character code followed by the 8 letters of the name.
    EXPECT_TRUE(bytes.contains(QByteArray("Exif\0\0", 6)));
    EXPECT_TRUE(bytes.contains(QByteArray("ASCII\0\0\0Corbelia", 16)));
    EXPECT_EQ(QImage(written).size(), page->size()); // still a JPEG every reader takes

    const QString text = dir.path() + QStringLiteral("/notes.docx");
    writeFile(text, "not really");
    EXPECT_FALSE(DocThumbnail::documentThumbnail(text));
    EXPECT_FALSE(ImageStore::quickLookThumbnail(text, dir.path() + QStringLiteral("/notes.jpg")));
}

TEST(ImageStoreTops, SizesNamesAndPartialFiles)
{
    QTemporaryDir dir;
    ImageStore& store = ImageStore::shared();
    ImageStore::setTopFolder(dir.filePath(QStringLiteral("card-shots")));
    // The top folder is a setting for the whole process. The guard resets it even when an ASSERT
    // leaves the test early.
    const AtExit unpin([] { ImageStore::setTopFolder(QString()); });
    struct Top {
        int width, height;
        QSize top;
    };
    // A top is at most 1440 wide and at most four fifths of its width high. 3000 x 2000 scales to
    // 1440 x 960 and fits whole, 1000 x 4000 is not enlarged and is cut at 800, and 2880 x 5760
    // halves to 1440 x 2880 and is cut at 1152.
    for (const Top& t :
         {Top{3000, 2000, QSize(1440, 960)}, Top{1000, 4000, QSize(1000, 800)}, Top{2880, 5760, QSize(1440, 1152)}}) {
        const QString picture = writePicture(dir.filePath(QStringLiteral("p%1.png").arg(t.width)), t.width, t.height);
        std::optional<bool> made;
        store.cutTop(picture, [&](bool ok) { made = ok; });
        ASSERT_TRUE(waitUntil([&] { return made.has_value(); }, 20s));
        ASSERT_TRUE(*made);
        const std::optional<QString> top = store.existingTop(picture);
        ASSERT_TRUE(top);
        EXPECT_EQ(QImage(*top).size(), t.top) << t.width;
        EXPECT_FALSE(QFile::exists(*top + QStringLiteral(".partial")));
    }
    // Named after the stem, the whole path's hash and the time in milliseconds:
    // two files of one name and one time never share a top.
    const QString one = writePicture(dir.filePath(QStringLiteral("Photo.PNG")), 8, 8);
    QDir().mkpath(dir.filePath(QStringLiteral("other")));
    const QString two = writePicture(dir.filePath(QStringLiteral("other/Photo.PNG")), 8, 8);
    // A quarter of a second gives the 250 at the end of the name. Stem and time are now equal for
    // both files, so only the hash of the path can keep their tops apart.
    ASSERT_TRUE(setModified(one, 0.25));
    ASSERT_TRUE(setModified(two, 0.25));
    store.forget(one);
    store.forget(two);
    const QString name = store.topURL(one).section(u'/', -1);
    EXPECT_TRUE(name.startsWith(QStringLiteral("Photo-"))) << name.toStdString();
    EXPECT_TRUE(name.endsWith(QStringLiteral("-250.jpg"))) << name.toStdString();
    EXPECT_NE(store.topURL(one), store.topURL(two));
}
