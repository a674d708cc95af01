/*
 * Sorts a board's local files into pictures and others by MIME type, then adds at most one block
 * of raw picture data.
 */
#include "pages/DropPayload.h"

#include <QMimeData>
#include <QMimeDatabase>
#include <QUrl>

namespace corbelia {

std::optional<DropPayload> readDrop(const QMimeData& board) {
    DropPayload payload;
    if (board.hasUrls()) {
        static const QMimeDatabase types;
        for (const QUrl& url : board.urls()) {
            if (!url.isLocalFile()) continue; // web addresses are text
            const QString path = url.toLocalFile();
            if (types.mimeTypeForFile(path).name().startsWith(u"image/"))
                payload.pictureFiles << path;
            else
                payload.files << path;
        }
    }
    // Order is preference: with both PNG and JPEG present, only the PNG is read.
    for (const char* type : {"image/png", "image/tiff", "image/jpeg", "image/heic"}) {
        const QString name = QString::fromLatin1(type);
        if (board.hasFormat(name)) {
            const QByteArray data = board.data(name);
            // The search ends at the first format present even if its data is empty, so the
            // payload may still be none.
            if (!data.isEmpty()) payload.pictures << data;
            break; // one picture in the board's best kind
        }
    }
    if (payload.isEmpty()) return std::nullopt;
    return payload;
}

bool isEmptyDrop(const std::optional<DropPayload>& payload) {
    return !payload || payload->isEmpty();
}

} // namespace corbelia
