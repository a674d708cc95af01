/*
 * Takes what can be pasted out of a QMimeData in three forms: local file paths, the bytes of one
 * picture, and web addresses. canPaste asks the three readers in that order and is true as soon as
 * one of them has something to give. The readers keep no state; only the change counter lives on
 * between calls.
 */
#include "canvas/model/CanvasClipboard.h"

#include <QClipboard>
#include <QDateTime>
#include <QGuiApplication>
#include <QImageReader>
#include <QMimeData>
#include <QRegularExpression>

namespace corbelia::CanvasClipboard {

int changeCount()
{
    static int count = 0;
    // The initialiser of this static connects the counter once, at the first call. Earlier changes
    // are not counted, and with no clipboard at that moment the count stays 0.
    static const bool counting = [] {
        if (QClipboard* clipboard = QGuiApplication::clipboard())
            QObject::connect(clipboard, &QClipboard::dataChanged, [] { ++count; });
        return true;
    }();
    (void)counting;
    return count;
}

std::optional<QStringList> filePaths(const QMimeData& data)
{
    if (!data.hasUrls()) return std::nullopt;
    QStringList paths;
    for (const QUrl& url : data.urls()) {
        if (!url.isLocalFile()) return std::nullopt;
        paths.append(url.toLocalFile());
    }
    if (paths.isEmpty()) return std::nullopt;
    return paths;
}

std::optional<std::pair<QByteArray, bool>> pictureData(const QMimeData& data)
{
    if (data.hasFormat(QStringLiteral("image/png"))) {
        const QByteArray png = data.data(QStringLiteral("image/png"));
        // A format can be on offer and still deliver no bytes; the search then goes on to the
        // other types.
        if (!png.isEmpty()) return std::pair{png, true};
    }
    for (const char* type : {"image/tiff", "image/jpeg", "image/heic", "image/heif", "image/bmp", "image/gif"}) {
        const QString format = QLatin1String(type);
        if (!data.hasFormat(format)) continue;
        const QByteArray bytes = data.data(format);
        if (!bytes.isEmpty()) return std::pair{bytes, false};
    }
    return std::nullopt;
}

namespace {

bool isWebURL(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

} // namespace

QList<WebAddress> webURLs(const QMimeData& data)
{
    QList<WebAddress> out;
    if (data.hasUrls()) {
        for (const QUrl& url : data.urls())
            if (isWebURL(url)) out.append(WebAddress::of(url));
        // Among URLs, those that are not web addresses are just left out, and the text is read
        // only if none remain.
        if (!out.isEmpty()) return out;
    }
    if (!data.hasText()) return out;
    // One address a line; a line with anything else in it makes the text no list of addresses.
    static const QRegularExpression lineBreak(QStringLiteral("\\r\\n|[\\n\\r\\x0B\\x0C\\x{0085}\\x{2028}\\x{2029}]"));
    static const QRegularExpression edges(QStringLiteral("^[\\h]+|[\\h]+$"));
    for (QString line : data.text().split(lineBreak, Qt::SkipEmptyParts)) {
        line.remove(edges);
        if (line.isEmpty()) continue;
        const QUrl url(line, QUrl::StrictMode);
        if (line.contains(u' ') || !isWebURL(url)) return {};
        out.append({line, url});
    }
    return out;
}

bool canPaste(const QMimeData& data)
{
    return filePaths(data) || pictureData(data) || !webURLs(data).isEmpty();
}

QString pictureName()
{
    // Dots part the time because a colon is not allowed in file names on every system.
    return QStringLiteral("Screenshot ") +
           QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd 'at' HH.mm.ss")) + QStringLiteral(".png");
}

} // namespace corbelia::CanvasClipboard
