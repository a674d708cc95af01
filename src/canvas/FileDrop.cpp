/*
 * Names the kinds of things in dragged data, decides whether the canvas can take a drop now, and
 * hands dropped local files to the model. Accepting and performing rest on the same test for local
 * files, so data without one is refused by the first and ignored by the second.
 */
#include "canvas/FileDrop.h"

#include "canvas/CanvasModel.h"
#include "canvas/ChromeServices.h"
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
    // Goes by the file name without reading contents: a picture with no extension counts as a
    // plain file.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(info, QMimeDatabase::MatchExtension);
    if (type.name().startsWith(QLatin1String("image/"))) return QStringLiteral("image");
    return QStringLiteral("file");
}

QStringList FileDrop::kinds(const QMimeData& data)
{
    QStringList kinds;
    // Data holding both addresses and text yields one kind per address and no entry for the text.
    if (data.hasUrls()) {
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
    return std::any_of(urls.cbegin(), urls.cend(), [](const QUrl& url) { return url.isLocalFile(); });
}

bool FileDrop::accepts(const CanvasModel& model, const QMimeData& data)
{
    if (model.openPage() || model.openLink()) return false;
    // An unset viewer check counts as no viewer being open.
    if (const auto& viewer = ChromeServices::shared().viewerOpen; viewer && viewer()) return false;
    if (model.showTrash() || model.spreadFan()) return false;
    // Web addresses and text join once the model can add them.
    return carriesFiles(data);
}

void FileDrop::perform(CanvasModel& model, const QMimeData& data, QPointF viewPoint, const std::optional<QString>& target)
{
    const QPointF at = model.canvasPoint(viewPoint);
    if (carriesFiles(data)) {
        QStringList paths;
        // One local file is enough to get here, so web addresses in a mixed drop are left out.
        for (const QUrl& url : data.urls())
            if (url.isLocalFile()) paths.append(url.toLocalFile());
        if (!paths.isEmpty()) model.addFiles(paths, at, target);
    }
}

} // namespace corbelia
