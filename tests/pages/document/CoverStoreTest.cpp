// Uploaded covers: what writeCover stores for photos, small pictures, SVGs
// and files that are no pictures, and how stored pictures are read back.

#include "pages/document/CoverStore.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace corbelia {
namespace {

// A JPEG as a camera held on its side writes it: stored wide, with the EXIF
// orientation 6 (turn a quarter clockwise to see it upright).
QByteArray turnedPhoto(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(90, 140, 200));
    // A red block at the stored top-left shows where the turn puts it.
    for (int y = 0; y < height / 4; ++y)
        for (int x = 0; x < width / 4; ++x) image.setPixel(x, y, qRgb(220, 30, 30));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 80);
    // APP1: "Exif\0\0", a big-endian TIFF header, one IFD with Orientation.
    const unsigned char tiff[] = {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, 6, 0, 0,
                                  0,   0,   0, 0,  0, 0};
    QByteArray exif("Exif\0\0", 6);
    exif.append(reinterpret_cast<const char*>(tiff), sizeof tiff);
    QByteArray segment("\xFF\xE1", 2);
    const int length = exif.size() + 2;
    segment.append(char(length >> 8)).append(char(length & 0xFF)).append(exif);
    return jpeg.left(2) + segment + jpeg.mid(2);
}

QString write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

QSize storedSize(const QString& path)
{
    QImageReader reader(path);
    EXPECT_EQ(reader.format(), "jpeg");
    return reader.size();
}

class CoverStoreTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString sources() const { return dir.path(); }
    QString covers() const { return dir.path() + QStringLiteral("/data/covers"); }
    QStringList coverFiles() const
    {
        return QDir(covers()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    }
};

TEST_F(CoverStoreTest, StoresPhotosUprightAndNoWiderThanTheLimit)
{
    const QString photo = write(sources() + QStringLiteral("/photo.jpg"), turnedPhoto(4032, 3024));
    const auto name = CoverStore::writeCover(photo, covers());
    ASSERT_TRUE(name);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^cover-[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\.jpg$"))
                    .match(*name)
                    .hasMatch())
        << name->toStdString();
    EXPECT_EQ(storedSize(covers() + u'/' + *name), QSize(2400, 3200));
    // Upright: the stored top-left block now sits at the top-right.
    const QImage stored(covers() + u'/' + *name);
    EXPECT_GT(qRed(stored.pixel(stored.width() - 20, 20)), 180);
    EXPECT_LT(qRed(stored.pixel(20, 20)), 140);

    QImage small(1200, 300, QImage::Format_ARGB32);
    small.fill(QColor(0, 0, 0, 0));
    small.save(sources() + QStringLiteral("/small.png"));
    const auto smallName = CoverStore::writeCover(sources() + QStringLiteral("/small.png"), covers());
    ASSERT_TRUE(smallName);
    EXPECT_EQ(storedSize(covers() + u'/' + *smallName), QSize(1200, 300));
    // Clear pixels come out white, not black.
    EXPECT_GT(qGray(QImage(covers() + u'/' + *smallName).pixel(10, 10)), 240);
    EXPECT_EQ(coverFiles().size(), 2);
}

TEST_F(CoverStoreTest, DrawsAnSVGWithItsLongerSideAtTheLimit)
{
    const QString svg = write(sources() + QStringLiteral("/shape.svg"),
                              "<svg xmlns='http://www.w3.org/2000/svg' width='100' height='50'>"
                              "<rect width='100' height='50' fill='#3a7'/></svg>");
    const auto name = CoverStore::writeCover(svg, covers());
    ASSERT_TRUE(name);
    EXPECT_EQ(storedSize(covers() + u'/' + *name), QSize(2400, 1200));
}

TEST_F(CoverStoreTest, RefusesWhatIsNoPictureAndLeavesNothingBehind)
{
    const QStringList bad = {
        write(sources() + QStringLiteral("/empty.jpg"), {}),
        write(sources() + QStringLiteral("/notes.png"), "just some words, not a picture\n"),
        write(sources() + QStringLiteral("/cut.jpg"), turnedPhoto(64, 48).left(40)),
        sources() + QStringLiteral("/missing.png"),
    };
    for (const QString& path : bad) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(CoverStore::writeCover(path, covers()), std::nullopt);
    }
    EXPECT_TRUE(coverFiles().isEmpty()) << coverFiles().join(u' ').toStdString();
}

TEST_F(CoverStoreTest, ReadsStoredPicturesOnlyFromTheCoversFolder)
{
    QDir().mkpath(covers());
    // A picture that is not there yet is looked for again next time.
    EXPECT_EQ(CoverStore::coverImage(QStringLiteral("cover-late.jpg"), covers()), std::nullopt);
    QImage picture(40, 20, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    picture.save(covers() + QStringLiteral("/cover-late.jpg"));
    const auto found = CoverStore::coverImage(QStringLiteral("cover-late.jpg"), covers());
    ASSERT_TRUE(found);
    EXPECT_EQ(found->size(), QSize(40, 20));

    // Names that could leave the folder, and links out of it, are never read.
    picture.save(sources() + QStringLiteral("/outside.jpg"));
    QFile::link(sources() + QStringLiteral("/outside.jpg"), covers() + QStringLiteral("/cover-link.jpg"));
    for (const QString& name : {QStringLiteral("../outside.jpg"), QStringLiteral("cover-link.jpg"),
                                QStringLiteral(".."), QString()}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(CoverStore::coverImage(name, covers()), std::nullopt);
    }
}

} // namespace
} // namespace corbelia
