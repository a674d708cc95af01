#include "sketch/SketchExport.h"

#include "platform/HeifPicture.h"
#include "platform/PictureExif.h"
#include "sketch/TiffFrames.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <algorithm>

namespace corbelia::SketchExport {

namespace {

// Where the source's Exif facts lie: HEIF keeps them in a block of its own,
// which the metadata reader does not find in the file here.
PictureExif::Source exifSource(const QByteArray& source)
{
    if (HeifPicture::looksLikeHeif(source)) return {HeifPicture::exif(source), true};
    return {source, false};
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
    const PictureExif::Source exif = exifSource(data);
    if (heif(format)) {
        // A picture of more than 8 bits a channel is written back as deep
        // as it was (10 bits for one drawn on with 16).
        const int bits = deep(picture) ? std::clamp(HeifPicture::bitDepth(data), 10, 12) : 8;
        const QByteArray facts = PictureExif::uprightBlock(exif, picture.size());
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
    // A picture whose facts cannot be carried over keeps its pixels.
    out = PictureExif::withUpright(out, exif, picture.size());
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
