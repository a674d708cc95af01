/*
 * Cuts generated pictures into tiles and checks the tiles' sizes, their byte cost, the offsets
 * they are laid out at and how often a file is cut. The pictures are written to a temporary
 * directory, because cutting and caching both go by file name.
 */
#include "support/TestSupport.h"

#include "websites/ShotTiles.h"
#include "websites/TallImage.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace corbelia;

namespace {

// Each row's colour carries its row number, red the low byte and green the next: row 2049 gets red
// 1 and green 8. PNG is lossless, so a tile's pixel still tells its row.
QString pictureFile(const QTemporaryDir& dir, const QString& name, int width, int height)
{
    QImage picture(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
        std::fill(row, row + width, qRgb(y % 256, (y / 256) % 256, 90));
    }
    const QString file = dir.filePath(name);
    EXPECT_TRUE(picture.save(file, "PNG"));
    return file;
}

} // namespace

TEST(ShotTiles, TallPicturesAreCutIntoStripsOf2048Rows)
{
    QTemporaryDir dir;
    struct Case {
        int height;
        std::vector<int> rows;
    };
    const Case cases[] = {{5000, {2048, 2048, 904}}, {2048, {2048}}, {2049, {2048, 1}}, {10, {10}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        const auto [tiles, cost] = ShotTiles::cut(pictureFile(dir, QStringLiteral("p%1.png").arg(c.height), 300, c.height));
        ASSERT_EQ(size_t(tiles.size()), c.rows.size());
        qint64 bytes = 0;
        for (size_t i = 0; i < c.rows.size(); ++i) {
            EXPECT_EQ(tiles[int(i)].size(), QSize(300, c.rows[i]));
            bytes += qint64(c.rows[i]) * tiles[int(i)].bytesPerLine();
        }
        EXPECT_EQ(cost, bytes);
        // Each tile starts at the row its number says.
        if (tiles.size() > 1) {
            EXPECT_EQ(qRed(tiles[1].pixel(0, 0)), 2048 % 256);
        }
    }
    // A file that does not decode gives an empty list of tiles.
    QFile junk(dir.filePath(QStringLiteral("junk.png")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a picture");
    junk.close();
    EXPECT_TRUE(ShotTiles::cut(junk.fileName()).first.isEmpty());
}

TEST(ShotTiles, SlotsFallOnDevicePixels)
{
    // Offsets are tile edges scaled to the drawn width: 150 of 300 halves 2048, 4096 and 5000. At
    // a third, 682.67 rounds to 683, where the one-row tile also ends.
    EXPECT_EQ(TallImage::offsets(150, QSizeF(300, 5000), 2), (std::vector<double>{0, 1024, 2048, 2500}));
    EXPECT_EQ(TallImage::offsets(300, QSizeF(300, 0), 1), (std::vector<double>{0, 0}));
    EXPECT_EQ(TallImage::offsets(100, QSizeF(300, 2049), 1), (std::vector<double>{0, 683, 683}));
}

TEST(ShotTiles, LoadsJoinOneCutAndTheCacheAnswersAtOnce)
{
    QTemporaryDir dir;
    ShotTiles tiles;
    const QString file = pictureFile(dir, QStringLiteral("shot.png"), 200, 3000);
    EXPECT_FALSE(tiles.cached(file));
    std::vector<int> counts;
    tiles.tiles(file, [&](const ShotTiles::Tiles& got) { counts.push_back(int(got.size())); });
    tiles.tiles(file, [&](const ShotTiles::Tiles& got) { counts.push_back(int(got.size())); });
    ASSERT_TRUE(test::waitUntil([&] { return counts.size() == 2; }));
    EXPECT_EQ(counts, (std::vector<int>{2, 2}));
    EXPECT_EQ(tiles.cuts(), 1);
    bool atOnce = false;
    // No events run between this call and the check, so a late answer would fail.
    tiles.tiles(file, [&](const ShotTiles::Tiles&) { atOnce = true; });
    EXPECT_TRUE(atOnce) << "cached tiles answer inside the call";
    tiles.prepare(file);
    EXPECT_EQ(tiles.cuts(), 1);
}
