/*
 * Names the kinds of dragged items, decides whether the canvas takes a drag, and carries out the
 * drop. Local files win over everything else in `perform`, then web addresses, then plain text;
 * what fits none of these is reported as a failure. `target` applies to files only, while links
 * and text are given just the drop point.
 */
#include "canvas/model/FileDrop.h"

#include "canvas/model/CanvasClipboard.h"
#include "canvas/model/CanvasModel.h"
#include "chrome/FileOpening.h"
#include "library/Library.h"

#include <QFileInfo>
#include <QMimeData>
#include <QMimeDatabase>

namespace corbelia {

QString FileDrop::kindOf(const QUrl& url)
{
    if (!url.isLocalFile()) return QStringLiteral("link");
    const QFileInfo info(url.toLocalFile());
    // This platform has no bundles: a directory is a folder.
    if (info.isDir()) return QStringLiteral("folder");
    // Matched by file name alone, without reading contents: a picture named photo.txt is a "file".
    const QMimeType type = QMimeDatabase().mimeTypeForFile(info, QMimeDatabase::MatchExtension);
    if (type.name().startsWith(QLatin1String("image/"))) return QStringLiteral("image");
    return QStringLiteral("file");
}

QStringList FileDrop::kinds(const QMimeData& data)
{
    QStringList kinds;
    if (data.hasUrls()) {
        // One entry per URL, repeats included; text carried beside URLs is not listed.
        for (const QUrl& url : data.urls()) kinds.append(kindOf(url));
        return kinds;
    }
    if (data.hasText()) kinds.append(QStringLiteral("text"));
    return kinds;
}

bool FileDrop::carriesFiles(const QMimeData& data)
{
    if (!data.hasUrls()) return false;
    const QList<QUrl> urls = data.urls();
    // A single local file among web addresses is enough to make the whole drop a file drop.
    return std::any_of(urls.cbegin(), urls.cend(), [](const QUrl& url) { return url.isLocalFile(); });
}

bool FileDrop::accepts(const CanvasModel& model, const QMimeData& data)
{
    if (model.openPage() || model.openLink()) return false;
    if (FileOpening::showing()) return false;
    if (model.showTrash() || model.spread().fan) return false;
    if (model.draggingOut()) return false; // our own cards on their way out
    // Tests only that URLs or text are present, so an accepted drag can still end in the failure
    // message of `perform`.
    return data.hasUrls() || data.hasText();
}

void FileDrop::perform(CanvasModel& model, const QMimeData& data, QPointF viewPoint, const std::optional<QString>& target)
{
    const QPointF at = model.canvasPoint(viewPoint);
    model.focusCanvas();
    if (carriesFiles(data)) {
        // Web addresses dragged along with files are left out.
        QStringList paths;
        for (const QUrl& url : data.urls())
            if (url.isLocalFile()) paths.append(QFileInfo(url.toLocalFile()).filePath());
        if (!paths.isEmpty()) model.addFiles(paths, at, target);
        return;
    }
    // URLs when the drag has any, else its text; the web addresses among
    // them become link cards, plain text a page.
    const QList<QUrl> urls = data.hasUrls() ? data.urls() : QList<QUrl>();
    const QString text = urls.isEmpty() && data.hasText() ? data.text() : QString();
    // Holds either the URLs or the text, never both, so text that accompanies a dragged URL is not
    // searched for addresses as well.
    QMimeData board;
    if (!urls.isEmpty())
        board.setUrls(urls);
    else
        board.setText(text);
    const QList<WebAddress> web = CanvasClipboard::webURLs(board);
    if (!web.isEmpty()) {
        model.addLinks(web, at);
    } else if (urls.isEmpty() && !text.trimmed().isEmpty()) {
        // Blank text makes no page and falls through to the failure; other text is passed on
        // untrimmed.
        model.addText(text, at);
    } else {
        model.library().reportFailure(QStringLiteral("Only files, web addresses and text can be added here."));
    }
}

} // namespace corbelia
