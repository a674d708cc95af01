#pragma once

#include <QImage>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

namespace corbelia {

// The uploaded cover pictures of a library: JPEG files named "cover-" + a
// lowercase UUID + ".jpg" in the folder "covers" of its data folder. Nothing
// here deletes one; a removed cover leaves its file.
namespace CoverStore {

// The covers folder of a data folder.
QString folder(const QString& dataDir);

// Decodes the picture (turned upright, an SVG drawn with its longer side at
// 2,400 pixels, anything else at most 2,400 wide and never enlarged) and
// writes it as a JPEG under a new name through a temporary file and a
// rename. The new file name, or none when the picture cannot be used; no
// file is left behind then. Any thread.
std::optional<QString> writeCover(const QString& source, const QString& folder);

// writeCover on a worker; `done` runs on the main thread with its result,
// unless `context` has gone by then.
void storeCover(const QString& source, const QString& folder, QObject* context,
                std::function<void(std::optional<QString>)> done);

// The stored picture of that name, decoded once and kept while 64 MiB of
// decoded pixels allow. None for a name that is no bare file name, a file
// that is gone or no picture, or a link out of the folder; a failed load is
// not remembered, so the next drawing tries again. Main thread only.
std::optional<QImage> coverImage(const QString& name, const QString& folder);

} // namespace CoverStore

} // namespace corbelia
