// The module that links exiv2, for pictures' Exif facts (PictureExif.h). No
// exception leaves it: each call answers as for a picture without facts.

#include "platform/PictureExif.h"

#include <QFile>
#include <cmath>
#include <exiv2/exiv2.hpp>
#include <memory>

namespace {

using corbelia::PictureExif::Facts;

std::optional<QString> exifString(Exiv2::ExifData& exif, const char* key)
{
    const auto it = exif.findKey(Exiv2::ExifKey(key));
    if (it == exif.end() || it->typeId() != Exiv2::asciiString) return std::nullopt;
    QString text = QString::fromStdString(it->toString());
    // ASCII values may carry their terminating NULs.
    while (text.endsWith(QChar(0))) text.chop(1);
    return text;
}

std::optional<double> exifNumber(Exiv2::ExifData& exif, const char* key)
{
    const auto it = exif.findKey(Exiv2::ExifKey(key));
    if (it == exif.end() || it->count() < 1) return std::nullopt;
    const float value = it->toFloat(0);
    return std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

bool readFacts(const QString& path, Facts& facts)
{
    bool opened = false;
    try {
        std::unique_ptr<Exiv2::Image> image(Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString()).release());
        if (!image) return false;
        image->readMetadata();
        opened = true;
        facts.width = image->pixelWidth();
        facts.height = image->pixelHeight();
        Exiv2::ExifData& exif = image->exifData();
        facts.orientation = exifNumber(exif, "Exif.Image.Orientation");
        facts.make = exifString(exif, "Exif.Image.Make");
        facts.model = exifString(exif, "Exif.Image.Model");
        facts.dateOriginal = exifString(exif, "Exif.Photo.DateTimeOriginal");
        facts.dateTime = exifString(exif, "Exif.Image.DateTime");
        facts.xResolution = exifNumber(exif, "Exif.Image.XResolution");
        facts.resolutionUnit = exifNumber(exif, "Exif.Image.ResolutionUnit");
    } catch (...) {
        // Not a picture the reader knows, or one it stopped in: what was
        // read before stands.
    }
    return opened;
}

// The facts made to fit the drawn picture, which is upright now and may be
// turned in size: orientation 1 and the new pixel sizes.
void upright(Exiv2::ExifData& exif, const QSize& size)
{
    for (const char* key : {"Exif.Image.Orientation", "Exif.Thumbnail.Orientation"})
        if (const auto found = exif.findKey(Exiv2::ExifKey(key)); found != exif.end()) *found = uint16_t(1);
    if (const auto found = exif.findKey(Exiv2::ExifKey("Exif.Photo.PixelXDimension")); found != exif.end())
        *found = uint32_t(size.width());
    if (const auto found = exif.findKey(Exiv2::ExifKey("Exif.Photo.PixelYDimension")); found != exif.end())
        *found = uint32_t(size.height());
}

// The source's facts made to fit the drawn picture; none when it has none or
// they cannot be read.
std::optional<Exiv2::ExifData> uprightExif(const QByteArray& source, bool block, const QSize& size)
{
    try {
        Exiv2::ExifData exif;
        if (block) {
            if (source.isEmpty()) return std::nullopt;
            Exiv2::ExifParser::decode(exif, reinterpret_cast<const Exiv2::byte*>(source.constData()),
                                      uint32_t(source.size()));
        } else {
            std::unique_ptr<Exiv2::Image> from(
                Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(source.constData()), long(source.size()))
                    .release());
            from->readMetadata();
            exif = from->exifData();
        }
        if (exif.empty()) return std::nullopt;
        upright(exif, size);
        return exif;
    } catch (...) {
        return std::nullopt;
    }
}

QByteArray uprightBlock(const QByteArray& source, bool block, QSize size)
{
    const std::optional<Exiv2::ExifData> exif = uprightExif(source, block, size);
    if (!exif) return {};
    try {
        Exiv2::Blob out;
        Exiv2::ExifParser::encode(out, Exiv2::littleEndian, *exif);
        return QByteArray(reinterpret_cast<const char*>(out.data()), qsizetype(out.size()));
    } catch (...) {
        return {};
    }
}

QByteArray withUpright(const QByteArray& drawn, const QByteArray& source, bool block, QSize size)
{
    const std::optional<Exiv2::ExifData> exif = uprightExif(source, block, size);
    if (!exif) return drawn;
    try {
        std::unique_ptr<Exiv2::Image> to(
            Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(drawn.constData()), long(drawn.size()))
                .release());
        to->readMetadata();
        to->setExifData(*exif);
        to->writeMetadata();
        Exiv2::BasicIo& io = to->io();
        io.seek(0, Exiv2::BasicIo::beg);
        const Exiv2::DataBuf bytes = io.read(io.size());
        return QByteArray(reinterpret_cast<const char*>(bytes.pData_), qsizetype(bytes.size_));
    } catch (...) {
        // A picture whose facts cannot be carried over keeps its pixels.
        return drawn;
    }
}

} // namespace

extern "C" __attribute__((visibility("default"))) const corbelia::ExifCalls* corbelia_exiv2_calls()
{
    static const corbelia::ExifCalls calls{&readFacts, &uprightBlock, &withUpright};
    return &calls;
}
