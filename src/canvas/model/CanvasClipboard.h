#pragma once

#include "library/LinkItem.h"

#include <QByteArray>
#include <QList>
#include <QRectF>
#include <QStringList>
#include <QUrl>
#include <optional>

class QMimeData;

namespace corbelia {

// What the canvas reads of and writes to the clipboard, over QMimeData,
// with a change counter of our own: the system clipboard gives none, so
// every change Qt reports raises it. Main thread only.
namespace CanvasClipboard {

// Raised by every change of the system clipboard (counted from the first call).
int changeCount();
// File URLs only: none when any URL is not a local file, or there is none.
std::optional<QStringList> filePaths(const QMimeData& data);
// The first picture in order of preference (PNG, then any other image
// type Qt reads), with whether it is PNG.
std::optional<std::pair<QByteArray, bool>> pictureData(const QMimeData& data);
// Web addresses: http and https URLs, or text that is exactly such
// addresses, each line kept as it was written.
QList<WebAddress> webURLs(const QMimeData& data);
bool canPaste(const QMimeData& data);
// "Screenshot 2026-12-27 at 01.02.03.png" for the moment now.
QString pictureName();

} // namespace CanvasClipboard

} // namespace corbelia
