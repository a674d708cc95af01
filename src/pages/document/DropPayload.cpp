#include "pages/document/DropPayload.h"
#include "pages/document/PagePaste.h"

#include <QFileInfo>
#include <QMimeData>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QUrl>

namespace corbelia {

namespace {

// A page fragment, rich text, a plain string that is more than a bare
// address, or HTML with words in it: what an office suite or a browser puts
// beside a rendering of the same selection. The text is what was meant.
bool boardHasText(const QMimeData& board) {
    if (board.hasFormat(PagePaste::rtfType) || board.hasFormat(QStringLiteral("application/rtf"))) return true;
    const QString plain = board.hasText() ? board.text().trimmed() : QString();
    if (!plain.isEmpty()) {
        const bool spaced = plain.contains(QRegularExpression(QStringLiteral("\\s")));
        const QUrl url(plain, QUrl::StrictMode);
        if (spaced || !url.isValid() || url.scheme().isEmpty()) return true;
    }
    if (!board.hasHtml()) return false;
    static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
    static const QRegularExpression entities(QStringLiteral("&[a-z#0-9]+;"));
    QString words = board.html();
    words.remove(tags);
    words.remove(entities);
    return !words.trimmed().isEmpty();
}

} // namespace

std::optional<DropPayload> readDrop(const QMimeData& board) {
    if (board.hasFormat(PagePaste::pageFragmentType)) return std::nullopt;
    QList<QUrl> localFiles;
    if (board.hasUrls()) {
        for (const QUrl& url : board.urls())
            if (url.isLocalFile()) localFiles << url; // web addresses are text
    }
    if (!localFiles.isEmpty()) {
        DropPayload payload;
        static const QMimeDatabase types;
        for (const QUrl& url : localFiles) {
            const QString path = url.toLocalFile();
            const QFileInfo info(path);
            // Nothing on disk, or a plain folder: nothing a page can hold.
            if (!info.exists() || info.isDir()) continue;
            if (types.mimeTypeForFile(path, QMimeDatabase::MatchExtension).name().startsWith(u"image/"))
                payload.pictureFiles << path;
            else
                payload.files << path;
        }
        return payload;
    }
    for (const char* type : {"image/png", "image/jpeg", "image/heic", "image/tiff"}) {
        const QString name = QString::fromLatin1(type);
        if (!board.hasFormat(name)) continue;
        if (boardHasText(board)) return std::nullopt;
        const QByteArray data = board.data(name);
        if (data.isEmpty()) return std::nullopt;
        DropPayload payload;
        payload.pictures << data;
        return payload;
    }
    return std::nullopt;
}

bool isEmptyDrop(const std::optional<DropPayload>& payload) {
    return !payload || payload->isEmpty();
}

} // namespace corbelia
