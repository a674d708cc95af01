#include "viewers/documents/DocThumbMode.h"

#include "library/ThumbnailJPEG.h"
#include "platform/AtomicFile.h"
#include "media/DocThumbnail.h"

#include <QBuffer>
#include <QDir>

#include <cstdio>

namespace corbelia {

std::optional<int> runDocThumbMode(const QStringList& arguments) {
    const qsizetype at = arguments.indexOf(QStringLiteral("--doc-thumb"));
    if (at < 0 || arguments.size() - at - 1 < 2)
        return std::nullopt;
    const QString document = QDir::current().absoluteFilePath(arguments[at + 1]);
    const QString out = arguments[at + 2];
    // A PNG keeps the picture as drawn, for a program that encodes it
    // itself (the application, whose thumbnails are drawn here apart from
    // it); little compression, since it is read once and removed.
    const bool png = out.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive);
    const auto encoded = [png](const QImage& picture) -> std::optional<QByteArray> {
        if (!png) return thumbnailJPEG(picture);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        if (!buffer.open(QIODevice::WriteOnly) || !picture.save(&buffer, "PNG", 90)) return std::nullopt;
        return bytes;
    };
    bool wrote = false;
    if (const auto picture = DocThumbnail::documentThumbnail(document))
        if (const auto bytes = encoded(*picture))
            // Through a temporary and a rename, so that a reader of the
            // output never sees half a picture.
            wrote = AtomicFile::write(QDir::current().absoluteFilePath(out), *bytes) == 0;
    const QByteArray line = (wrote ? QStringLiteral("wrote ") + out : QStringLiteral("no thumbnail")).toUtf8() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);
    return wrote ? 0 : 1;
}

} // namespace corbelia
