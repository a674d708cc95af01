#include "viewers/documents/DocThumbMode.h"

#include "library/ThumbnailJPEG.h"
#include "platform/AtomicFile.h"
#include "media/DocThumbnail.h"

#include <QDir>

#include <cstdio>

namespace corbelia {

std::optional<int> runDocThumbMode(const QStringList& arguments) {
    const qsizetype at = arguments.indexOf(QStringLiteral("--doc-thumb"));
    if (at < 0 || arguments.size() - at - 1 < 2)
        return std::nullopt;
    const QString document = QDir::current().absoluteFilePath(arguments[at + 1]);
    const QString out = arguments[at + 2];
    bool wrote = false;
    if (const auto picture = DocThumbnail::documentThumbnail(document))
        if (const auto bytes = thumbnailJPEG(*picture))
            // Through a temporary and a rename, so that a reader of the
            // output never sees half a picture.
            wrote = AtomicFile::write(QDir::current().absoluteFilePath(out), *bytes) == 0;
    const QByteArray line = (wrote ? QStringLiteral("wrote ") + out : QStringLiteral("no thumbnail")).toUtf8() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);
    return wrote ? 0 : 1;
}

} // namespace corbelia
