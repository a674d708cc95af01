#include "sketch/SketchExport.h"

#include "platform/HeifPicture.h"
#include "sketch/TiffFrames.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <algorithm>
#include <exiv2/exiv2.hpp>

namespace corbelia::SketchExport {

namespace {

// The Exif facts made to fit the drawn picture, which is upright now and
// may be turned in size: orientation 1 and the new pixel sizes.
void upright(Exiv2::ExifData& exif, const QSize& size)
{
    for (const char* key : {"Exif.Image.Orientation", "Exif.Thumbnail.Orientation"})
        if (const auto found = exif.findKey(Exiv2::ExifKey(key)); found != exif.end()) *found = uint16_t(1);
    if (const auto found = exif.findKey(Exiv2::ExifKey("Exif.Photo.PixelXDimension")); found != exif.end())
        *found = uint32_t(size.width());
    if (const auto found = exif.findKey(Exiv2::ExifKey("Exif.Photo.PixelYDimension")); found != exif.end())
        *found = uint32_t(size.height());
}

// The source's Exif facts made to fit the drawn picture, whatever the
// source's type: HEIF keeps them in a block of its own, which exiv2 does not
// read here. None when it has none or they cannot be read.
std::optional<Exiv2::ExifData> exifOf(const QByteArray& source, const QSize& size)
{
    try {
        Exiv2::ExifData exif;
        if (HeifPicture::looksLikeHeif(source)) {
            const QByteArray block = HeifPicture::exif(source);
            if (block.isEmpty()) return std::nullopt;
            Exiv2::ExifParser::decode(exif, reinterpret_cast<const Exiv2::byte*>(block.constData()),
                                      uint32_t(block.size()));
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
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The facts as the TIFF block a HEIF file stores; empty when there are none.
QByteArray exifBlock(const std::optional<Exiv2::ExifData>& exif)
{
    if (!exif) return {};
    try {
        Exiv2::Blob out;
        Exiv2::ExifParser::encode(out, Exiv2::littleEndian, *exif);
        return QByteArray(reinterpret_cast<const char*>(out.data()), qsizetype(out.size()));
    } catch (const std::exception&) {
        return {};
    }
}

// The drawn picture with the facts written into it.
QByteArray withExif(const QByteArray& drawn, const std::optional<Exiv2::ExifData>& exif)
{
    if (!exif) return drawn;
    try {
        std::unique_ptr<Exiv2::Image> to(
            Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(drawn.constData()), long(drawn.size())).release());
        to->readMetadata();
        to->setExifData(*exif);
        to->writeMetadata();
        Exiv2::BasicIo& io = to->io();
        io.seek(0, Exiv2::BasicIo::beg);
        const Exiv2::DataBuf bytes = io.read(io.size());
        return QByteArray(reinterpret_cast<const char*>(bytes.pData_), qsizetype(bytes.size_));
    } catch (const std::exception&) {
        // A picture whose facts cannot be carried over keeps its pixels.
        return drawn;
    }
}

bool heif(const QByteArray& format)
{
    return format == "heic" || format == "heif";
}

// The picture as it is shown: HEIF through libheif, everything else
// through Qt's readers with its Exif orientation applied.
QImage readUpright(const QByteArray& data)
{
    if (HeifPicture::looksLikeHeif(data)) return HeifPicture::decode(data, true);
    QBuffer source;
    source.setData(data);
    QImageReader reader(&source);
    reader.setAutoTransform(true);
    return reader.read();
}

bool deep(const QImage& picture)
{
    switch (picture.format()) {
    case QImage::Format_RGBX64:
    case QImage::Format_RGBA64:
    case QImage::Format_RGBA64_Premultiplied:
        return true;
    default:
        return false;
    }
}

// The bitmap the marks are drawn into: 16 bits a channel for a picture
// that has more than 8, else 8; grey pictures become colour ones.
QImage::Format drawingFormat(const QImage& picture)
{
    if (deep(picture))
        return picture.hasAlphaChannel() ? QImage::Format_RGBA64_Premultiplied : QImage::Format_RGBX64;
    return picture.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
}

} // namespace

std::optional<QByteArray> pictureType(const QString& mime)
{
    static const QHash<QString, QByteArray> table = [] {
        QHash<QString, QByteArray> known{{QStringLiteral("image/png"), "png"},   {QStringLiteral("image/jpeg"), "jpeg"},
                                         {QStringLiteral("image/heic"), "heic"}, {QStringLiteral("image/heif"), "heif"},
                                         {QStringLiteral("image/tiff"), "tiff"}, {QStringLiteral("image/bmp"), "bmp"}};
        const QList<QByteArray> writable = QImageWriter::supportedImageFormats();
        QHash<QString, QByteArray> out;
        for (auto it = known.cbegin(); it != known.cend(); ++it)
            if (heif(it.value()) ? HeifPicture::canEncode() : writable.contains(it.value())) out.insert(it.key(), it.value());
        return out;
    }();
    const auto found = table.constFind(mime.toLower());
    if (found == table.cend()) return std::nullopt;
    return *found;
}

QByteArray drawIntoPicture(const QByteArray& data, const QString& mime, const QList<SketchStroke>& strokes,
                           const QList<SketchNote>& notes)
{
    // Marks are placed on the upright picture, as it is shown.
    QImage picture = readUpright(data);
    if (picture.isNull()) throw Failure("Couldn’t read the file.");
    // A type this system cannot write comes out as a PNG.
    const QByteArray format = pictureType(mime).value_or("png");
    const QString shortName = QString(mime).remove(QStringLiteral("image/")).toUpper();
    picture = picture.convertToFormat(drawingFormat(picture));
    {
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        paintMarks(painter, strokes, notes, 0, picture.size());
    }
    const QString unwritable = QStringLiteral("Couldn’t write the drawings into the %1 file.").arg(shortName);
    QByteArray out;
    const std::optional<Exiv2::ExifData> exif = exifOf(data, picture.size());
    if (heif(format)) {
        // A picture of more than 8 bits a channel is written back as deep
        // as it was (10 bits for one drawn on with 16).
        const int bits = deep(picture) ? std::clamp(HeifPicture::bitDepth(data), 10, 12) : 8;
        const QByteArray facts = exifBlock(exif);
        out = HeifPicture::encode(picture, 92, facts, bits);
        // An encoder built without deep colour still takes the drawings.
        if (out.isEmpty() && bits > 8) out = HeifPicture::encode(picture, 92, facts, 8);
        if (out.isEmpty()) throw Failure(unwritable.toStdString());
        return out;
    }
    QBuffer sink(&out);
    sink.open(QIODevice::WriteOnly);
    QImageWriter writer(&sink, format);
    if (format != "png") writer.setQuality(92);
    if (!writer.write(picture) || out.isEmpty()) throw Failure(unwritable.toStdString());
    out = withExif(out, exif);
    // The drawings go onto the first page of a multi-page TIFF; the other
    // pages follow as they were, so that none is lost.
    if (format == "tiff" && TiffFrames::count(data) > 1) {
        out = TiffFrames::join(out, data);
        if (out.isEmpty()) throw Failure(unwritable.toStdString());
    }
    return out;
}

QString downloadName(const QString& title, const QString& mime, const QString& folder)
{
    QString base = title;
    const qsizetype dot = base.lastIndexOf(u'.');
    if (dot > 0 && !base.mid(dot).contains(u'/')) base.truncate(dot);
    base.replace(u'/', u'-').replace(u':', u'-');
    while (base.startsWith(u'.')) base.remove(0, 1);
    if (QString(base).remove(u' ').remove(u'\t').isEmpty()) base = QStringLiteral("Corbelia");
    const QString extension = mime == u"application/pdf" ? QStringLiteral("pdf")
                              : mime == u"image/jpeg"    ? QStringLiteral("jpg")
                                                         : QStringLiteral("png");
    const QDir dir(folder);
    QString name = base + QStringLiteral(" (drawn).") + extension;
    for (int n = 1; QFileInfo::exists(dir.filePath(name)); ++n)
        name = base + QStringLiteral(" (drawn) (") + QString::number(n) + QStringLiteral(").") + extension;
    return dir.filePath(name);
}

} // namespace corbelia::SketchExport
