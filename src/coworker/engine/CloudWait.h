#pragma once

#include <QStringList>

namespace corbelia {

// Bringing down files whose content is still in the cloud before the
// coworker's tool server reads them. Blocks the calling thread in short
// sleeps: never the window's main thread.

// Starts the download of every placeholder among `paths` and waits at most
// `limit` seconds (plus one pause) for them; the ones still in the cloud,
// in the given order.
QStringList waitForCloudDownload(const QStringList& paths, double limit);
// Starts the download of a placeholder without waiting; leaves a file on
// disk alone.
void startCloudDownload(const QString& path);
// Reads one byte of the file so that the provider brings it down; errors
// are ignored.
void coordinatedTouch(const QString& path);

} // namespace corbelia
