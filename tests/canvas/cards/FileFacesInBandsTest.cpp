#include "media/BandReads.h"
#include "canvas/cards/CardFaces.h"
#include "canvas/cards/FaceReads.h"
#include "media/PaintBands.h"
#include "library/CardGeometry.h"
#include "library/LibraryFixture.h"
#include "support/TestSupport.h"
#include "media/ImageStore.h"

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

namespace corbelia {
namespace {

// The website, file and picture faces drawn in a band: they draw what they
// hold, leave what they would change to the main thread, and give the main
// thread's pixels.
class FileFacesInBands : public test::LibraryFixture {
protected:
    using Paint = std::function<void(QPainter&)>;

    void SetUp() override
    {
        LibraryFixture::SetUp();
        CardGeometry::setLibrary(library.get());
        ImageStore::setTopFolder(dir.path() + QStringLiteral("/card-shots"));
        env.library = library.get();
        env.changed = [this] { ++changes; };
        env.clock = [] { return 1000.25; };
        env.fadeIn = false; // the clock stands still: a fade would never end
        PaintBands::takeMissed();
    }
    void TearDown() override
    {
        PaintBands::runLater();
        PaintBands::takeMissed();
        ImageStore::shared().waitForWork();
        QCoreApplication::processEvents();
        ImageStore::setTopFolder(QString());
        CardGeometry::setLibrary(nullptr);
        LibraryFixture::TearDown();
    }

    Node add(NodeKind kind, const QString& title, const std::optional<QString>& path = std::nullopt,
             const std::optional<QString>& mime = std::nullopt)
    {
        const QString id = newNodeID();
        insertNode(id, std::nullopt, kind, title, QStringLiteral("a%1").arg(++order, 4, 10, QLatin1Char('0')), path);
        const std::optional<qint64> size =
            path ? std::optional<qint64>(QFileInfo(root + QLatin1Char('/') + *path).size()) : std::nullopt;
        library->db()->run(QStringLiteral("UPDATE nodes SET mime = ?, byte_size = ? WHERE id = ?"), {mime, size, id});
        refresh();
        return *library->node(id);
    }
    static QImage picture(QSize size)
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(QColor(0x3A, 0x7B, 0xD5));
        QPainter p(&image);
        p.fillRect(QRect(0, 0, size.width() / 2, size.height() / 3), QColor(0x1C, 0x1C, 0x1E));
        return image;
    }
    Node pictureFile(const QString& name, QSize size)
    {
        EXPECT_TRUE(picture(size).save(root + QLatin1Char('/') + name));
        return add(NodeKind::file, name, name, QStringLiteral("image/png"));
    }

    // One draw at two pixels a point, as the canvas draws at zoom 1.
    static QImage draw(const Paint& paint)
    {
        QImage image(QSize(600, 600), QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor(0xF7, 0xF6, 0xF3));
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(2, 2);
        p.translate(20, 20);
        paint(p);
        p.end();
        return image;
    }
    // Draws on the main thread until the face's loads are in.
    QImage settle(const Paint& paint)
    {
        QImage image;
        for (int round = 0; round < 12; ++round) {
            const int before = changes;
            image = draw(paint);
            ImageStore::shared().waitForWork();
            CardGeometry::queue().waitForDone();
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
            if (changes == before && round > 0) break;
        }
        return image;
    }
    static void keep(const QImage& image, const QString& name)
    {
        const QString shots = test::buildDir() + QStringLiteral("/shots");
        QDir().mkpath(shots);
        image.save(shots + QStringLiteral("/file-faces-in-bands-") + name + QStringLiteral(".png"));
    }
    static QImage inBand(const Paint& paint)
    {
        const PaintBands::InBand band;
        return draw(paint);
    }

    CardEnv env;
    int changes = 0;
    int order = 0;
};

// Drawn whole on the main thread or in bands, a website whose picture was
// missing draws what was last known; the disk is read again off the main
// thread, once however many bands ask, and a picture found asks for the
// next frame, which shows it.
TEST_F(FileFacesInBands, AWebsiteWithoutItsPictureIsLookedForAgainOffTheMainThread)
{
    for (const bool bands : {false, true}) {
        SCOPED_TRACE(bands ? "in bands" : "whole on the main thread");
        const Node site = add(NodeKind::link, QStringLiteral("Garden club"));
        library->cardCaches().addNativeShot(site.id);
        const QString shot = library->shotURL(site.id);
        LinkCardView face;
        const Paint paint = [&](QPainter& p) {
            face.paint(p, QRectF(0, 0, 240, 150), site, 1, false, false, false, env);
        };
        const QImage globe = settle(paint);

        QDir().mkpath(QFileInfo(shot).absolutePath());
        ASSERT_TRUE(picture(QSize(1280, 2000)).save(shot, "JPEG"));
        const int before = changes;
        if (bands) {
            EXPECT_EQ(inBand(paint), globe);
            EXPECT_EQ(inBand(paint), globe) << "a second band of the same frame";
            EXPECT_FALSE(PaintBands::takeMissed());
            ImageStore::shared().waitForWork();
            EXPECT_FALSE(ImageStore::shared().exists(shot, false)) << "the bands read no disk";
            PaintBands::runLater();
        } else {
            EXPECT_EQ(draw(paint), globe);
        }
        ImageStore::shared().waitForWork();
        QCoreApplication::processEvents();
        EXPECT_TRUE(ImageStore::shared().exists(shot, false));
        EXPECT_EQ(changes, before + 1);
        const QImage shown = settle(paint);
        EXPECT_NE(shown, globe);
        const QImage banded = inBand(paint);
        EXPECT_EQ(banded, shown);
        EXPECT_FALSE(PaintBands::takeMissed());
        if (bands) {
            keep(globe, QStringLiteral("website-globe"));
            keep(banded, QStringLiteral("website"));
        }
    }
}

TEST_F(FileFacesInBands, AThumbnailNotMadeOrNotLoadedYetIsAskedForOnTheMainThread)
{
    const Node file = pictureFile(QStringLiteral("plan.png"), QSize(400, 300));
    const QString thumb = library->thumbURL(file.id);
    FileCardView face;
    const Paint paint = [&](QPainter& p) { face.paint(p, QRectF(0, 0, 176, 224), file, 1, false, env); };

    inBand(paint);
    EXPECT_TRUE(PaintBands::takeMissed());
    ImageStore::shared().waitForWork();
    EXPECT_FALSE(QFileInfo::exists(thumb)) << "a band asks for nothing";

    // The main thread asks; once made, the thumbnail is still to be loaded,
    // which the main thread asks for: until it holds it, a band misses.
    draw(paint);
    ImageStore::shared().waitForWork();
    EXPECT_TRUE(QFileInfo::exists(thumb));
    QCoreApplication::processEvents();
    draw(paint);
    inBand(paint);
    EXPECT_TRUE(PaintBands::takeMissed());

    const QImage settled = settle(paint);
    const QImage banded = inBand(paint);
    EXPECT_EQ(banded, settled);
    keep(banded, QStringLiteral("file"));
    EXPECT_FALSE(PaintBands::takeMissed());
}

TEST_F(FileFacesInBands, AnEditedCopysAnswerIsAskedOnTheMainThread)
{
    const Node copy = add(NodeKind::file, QStringLiteral("plan.png"), QStringLiteral(".corbelia/edits/plan.png"),
                          QStringLiteral("image/png"));
    {
        const PaintBands::InBand band;
        FileCardView::isEditedHere(copy, *library);
    }
    EXPECT_TRUE(PaintBands::takeMissed()) << "not known yet";
    FileCardView::isEditedHere(copy, *library);
    {
        const PaintBands::InBand band;
        FileCardView::isEditedHere(copy, *library);
    }
    EXPECT_FALSE(PaintBands::takeMissed()) << "the kept answer is read";
}

// Two threads drawing the same settled card at once each give the main
// thread's pixels, and neither misses.
TEST_F(FileFacesInBands, TwoThreadsDrawingOneCardGiveTheMainThreadsPixels)
{
    const Node site = add(NodeKind::link, QStringLiteral("Garden club"));
    library->cardCaches().addNativeShot(site.id);
    QDir().mkpath(QFileInfo(library->shotURL(site.id)).absolutePath());
    ASSERT_TRUE(picture(QSize(1280, 2000)).save(library->shotURL(site.id), "JPEG"));
    const Node bare = add(NodeKind::link, QStringLiteral("A site without a picture"));
    const Node sheet = pictureFile(QStringLiteral("sheet.png"), QSize(300, 400));
    const Node photo = pictureFile(QStringLiteral("photo.png"), QSize(640, 480));
    CardGeometry::size(photo);
    CardGeometry::queue().waitForDone();
    QCoreApplication::processEvents();
    const QSizeF photoSize = CardGeometry::size(photo);

    LinkCardView siteFace, bareFace;
    FileCardView sheetFace;
    ImageCardView photoFace;
    const struct {
        const char* name;
        Paint paint;
    } cases[] = {
        {"website", [&](QPainter& p) { siteFace.paint(p, QRectF(0, 0, 240, 150), site, 1, false, false, false, env); }},
        {"globe", [&](QPainter& p) { bareFace.paint(p, QRectF(0, 0, 240, 150), bare, 1, false, false, false, env); }},
        {"file", [&](QPainter& p) { sheetFace.paint(p, QRectF(0, 0, 176, 224), sheet, 1, false, env); }},
        {"picture",
         [&](QPainter& p) { photoFace.paint(p, QRectF(QPointF(0, 0), photoSize), photo, photoSize, 1, false, env); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage main = settle(c.paint);
        QImage one, two;
        std::thread first([&] { one = inBand(c.paint); });
        std::thread second([&] { two = inBand(c.paint); });
        first.join();
        second.join();
        EXPECT_FALSE(PaintBands::takeMissed());
        EXPECT_EQ(one, main);
        EXPECT_EQ(two, main);
        keep(one, QStringLiteral("two-threads-") + QLatin1String(c.name));
        PaintBands::runLater();
        ImageStore::shared().waitForWork();
        QCoreApplication::processEvents();
    }
}

// A file card keeps what it reads of the library and the picture store
// between paints: each change it depends on is read on the next paint off a
// band, while a band that finds its kept reads out of date reads afresh and
// keeps nothing.
TEST_F(FileFacesInBands, AFileCardsKeptReadsFollowItsPlaceItsFactsAndItsThumbnail)
{
    ASSERT_TRUE(QDir(root).mkpath(QStringLiteral("notes")));
    const auto write = [&](const QString& name, const QByteArray& bytes, const QDateTime& stamp) {
        QFile file(root + QStringLiteral("/notes/") + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.flush(); // the stamp is set after the last write
        ASSERT_TRUE(file.setFileTime(stamp, QFileDevice::FileModificationTime));
    };
    const QDateTime noon = QDateTime::fromSecsSinceEpoch(1'700'000'000);
    write(QStringLiteral("a.txt"), "first", noon);
    write(QStringLiteral("b.txt"), "second", noon);
    Node node =
        add(NodeKind::file, QStringLiteral("a.txt"), QStringLiteral("notes/a.txt"), QStringLiteral("text/plain"));
    KeptFileReads kept;
    FileReads scratch;
    const FileReads& first = kept.of(node, library.get(), scratch);
    ASSERT_NE(&first, &scratch);
    EXPECT_EQ(first.file, root + QStringLiteral("/notes/a.txt"));
    EXPECT_EQ(first.modified, noon.toSecsSinceEpoch());
    EXPECT_EQ(first.thumb, library->thumbURL(node.id));
    EXPECT_EQ(first.thumbSize, -1);
    EXPECT_EQ(first.mime, QStringLiteral("text/plain"));
    EXPECT_EQ(first.title, displayTitle(node.title));

    const QString thumb = library->thumbURL(node.id);
    const QDateTime later = noon.addSecs(60);
    const struct {
        const char* name;
        std::function<void()> change;
        std::function<void(const FileReads&)> check;
    } cases[] = {
        {"renamed",
         [&] {
             node.path = QStringLiteral("notes/b.txt");
             node.title = QStringLiteral("b.txt");
         },
         [&](const FileReads& reads) {
             EXPECT_EQ(reads.file, root + QStringLiteral("/notes/b.txt"));
             EXPECT_EQ(reads.title, displayTitle(QStringLiteral("b.txt")));
         }},
        {"rewritten",
         [&] {
             write(QStringLiteral("b.txt"), "second, longer", later);
             ImageStore::shared().recheckSoon(root + QStringLiteral("/notes/b.txt"), {});
             ImageStore::shared().waitForWork();
         },
         [&](const FileReads& reads) { EXPECT_EQ(reads.modified, later.toSecsSinceEpoch()); }},
        {"thumbnail made",
         [&] {
             QDir().mkpath(QFileInfo(thumb).absolutePath());
             ASSERT_TRUE(picture(QSize(40, 30)).save(thumb, "JPEG"));
             ImageStore::shared().forget(thumb);
         },
         [&](const FileReads& reads) { EXPECT_GT(reads.thumbSize, 0); }},
        {"typed", [&] { node.mime = QStringLiteral("application/json"); },
         [&](const FileReads& reads) { EXPECT_EQ(reads.mime, QStringLiteral("application/json")); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        {
            const PaintBands::InBand band;
            const BandReads reads;
            EXPECT_EQ(&kept.of(node, library.get(), scratch), &scratch) << "read afresh, not kept";
        }
        {
            const PaintBands::InBand band;
            EXPECT_EQ(&kept.of(node, library.get(), scratch), &scratch) << "a band kept nothing";
        }
        PaintBands::takeMissed();
        const FileReads& now = kept.of(node, library.get(), scratch);
        ASSERT_NE(&now, &scratch);
        c.check(now);
        const PaintBands::InBand band;
        EXPECT_NE(&kept.of(node, library.get(), scratch), &scratch) << "kept again";
    }
}

// A website card keeps its picture's place and whether it and its cut top
// are there, and follows a new shot of another kind, a capture that ended
// and a top that was cut.
TEST_F(FileFacesInBands, AWebsiteCardsKeptReadsFollowANewShotAndItsTop)
{
    const Node site = add(NodeKind::link, QStringLiteral("Garden club"));
    KeptLinkReads kept;
    LinkReads scratch;
    EXPECT_EQ(kept.of(site, library.get(), scratch).picture, library->shotURL(site.id));
    EXPECT_FALSE(kept.of(site, library.get(), scratch).exists);

    library->cardCaches().addNativeShot(site.id);
    const QString shot = library->shotURL(site.id);
    QDir().mkpath(QFileInfo(shot).absolutePath());
    ASSERT_TRUE(picture(QSize(1280, 2000)).save(shot, "JPEG"));
    const LinkReads& native = kept.of(site, library.get(), scratch);
    EXPECT_EQ(native.picture, shot);
    EXPECT_TRUE(native.exists);
    EXPECT_FALSE(native.top);

    bool cut = false;
    ImageStore::shared().cutTop(shot, [&](bool made) { cut = made; });
    ImageStore::shared().waitForWork();
    QCoreApplication::processEvents();
    ASSERT_TRUE(cut);
    EXPECT_EQ(kept.of(site, library.get(), scratch).top, ImageStore::shared().topURL(shot));

    // The capture ends with the shot gone; the face forgets its facts.
    ASSERT_TRUE(QFile::remove(shot));
    ImageStore::shared().forget(shot);
    const LinkReads& gone = kept.of(site, library.get(), scratch);
    EXPECT_FALSE(gone.exists);
    EXPECT_FALSE(gone.top);
}

// A band draws a file card whole under a clip to its rows and skips what
// lies outside it: wherever the band's edges cut the card, the rows the
// bands draw are the rows of the whole draw.
TEST_F(FileFacesInBands, AFileCardDrawnInBandsGivesTheWholeDrawsRowsWhereverTheyAreCut)
{
    ASSERT_TRUE(QDir(root).mkpath(QStringLiteral("notes")));
    {
        QFile text(root + QStringLiteral("/notes/plan.txt"));
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        text.write("Plan\nbeds along the fence\nbeans, peas\n");
    }
    {
        QFile data(root + QStringLiteral("/notes/data.bin"));
        ASSERT_TRUE(data.open(QIODevice::WriteOnly));
        data.write(QByteArray(300, 'x'));
    }
    const Node text =
        add(NodeKind::file, QStringLiteral("plan.txt"), QStringLiteral("notes/plan.txt"), QStringLiteral("text/plain"));
    const Node data = add(NodeKind::file, QStringLiteral("data.bin"), QStringLiteral("notes/data.bin"));
    FileCardView textFace, dataFace, farFace;
    const struct {
        const char* name;
        Paint paint;
    } cases[] = {
        {"text", [&](QPainter& p) { textFace.paint(p, QRectF(0, 0, 176, 224), text, 1, false, env); }},
        {"glyph", [&](QPainter& p) { dataFace.paint(p, QRectF(0, 0, 176, 224), data, 1, false, env); }},
        {"far", [&](QPainter& p) { farFace.paint(p, QRectF(0, 0, 176, 224), text, 0.5, false, env); }},
    };
    // Device rows: the card from 40 to 488, its tile 52 to 320, the title's
    // reach from 324; cuts at, next to and between those edges.
    const int cuts[] = {0, 30, 41, 52, 53, 100, 319, 320, 321, 323, 324, 325, 339, 341, 360, 372, 380, 420, 487, 600};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage whole = settle(c.paint);
        QImage joined(whole.size(), whole.format());
        for (size_t i = 0; i + 1 < std::size(cuts); ++i) {
            const int top = cuts[i], bottom = cuts[i + 1];
            const QImage band = inBand([&](QPainter& p) {
                p.save();
                p.setClipRect(QRectF(-20, top / 2.0 - 20, 300, (bottom - top) / 2.0));
                c.paint(p);
                p.restore();
            });
            for (int y = top; y < bottom; ++y)
                std::memcpy(joined.scanLine(y), band.constScanLine(y), static_cast<size_t>(band.bytesPerLine()));
        }
        PaintBands::takeMissed(); // a text not made a picture of yet is drawn as the main thread draws it
        EXPECT_EQ(joined, whole);
        keep(joined, QStringLiteral("cut-") + QLatin1String(c.name));
    }
}

} // namespace
} // namespace corbelia
