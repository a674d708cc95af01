#include "sketch/SketchExport.h"

#include <QBuffer>
#include <QHash>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

namespace corbelia::SketchExport {

std::optional<QByteArray> pictureType(const QString& mime)
{
    static const QHash<QString, QByteArray> table = [] {
        QHash<QString, QByteArray> known{{QStringLiteral("image/png"), "png"},   {QStringLiteral("image/jpeg"), "jpeg"},
                                         {QStringLiteral("image/heic"), "heic"}, {QStringLiteral("image/heif"), "heif"},
                                         {QStringLiteral("image/tiff"), "tiff"}, {QStringLiteral("image/bmp"), "bmp"}};
        const QList<QByteArray> writable = QImageWriter::supportedImageFormats();
        QHash<QString, QByteArray> out;
        for (auto it = known.cbegin(); it != known.cend(); ++it)
            if (writable.contains(it.value())) out.insert(it.key(), it.value());
        return out;
    }();
    const auto found = table.constFind(mime.toLower());
    if (found == table.cend()) return std::nullopt;
    return *found;
}

QByteArray drawIntoPicture(const QByteArray& data, const QString& mime, const QList<SketchStroke>& strokes,
                           const QList<SketchNote>& notes)
{
    QBuffer source;
    source.setData(data);
    QImageReader reader(&source);
    // Marks are placed on the upright picture, as it is shown.
    reader.setAutoTransform(true);
    QImage picture = reader.read();
    if (picture.isNull()) throw Failure("Couldn’t read the file.");
    const std::optional<QByteArray> format = pictureType(mime);
    const QString shortName = mime.section(u'/', 1).toUpper();
    if (!format) throw Failure(QStringLiteral("Couldn’t write the drawings into the %1 file.").arg(shortName).toStdString());
    picture = picture.convertToFormat(picture.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                                : QImage::Format_RGB32);
    {
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        paintMarks(painter, strokes, notes, 0, picture.width());
    }
    QByteArray out;
    QBuffer sink(&out);
    sink.open(QIODevice::WriteOnly);
    QImageWriter writer(&sink, *format);
    if (*format == "jpeg") writer.setQuality(92);
    if (!writer.write(picture) || out.isEmpty())
        throw Failure(QStringLiteral("Couldn’t write the drawings into the %1 file.").arg(shortName).toStdString());
    return out;
}

} // namespace corbelia::SketchExport
