#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace corbelia {

// Writes `bytes` into `folder` under the first free " (drawn)" name for the
// title and type (SketchExport::downloadName), whole or not at all, never
// over a file; its path, or none when it could not be written. Any thread:
// it touches only the disk.
std::optional<QString> writeDrawnCopy(const QString& folder, const QString& title, const QString& mime,
                                      const QByteArray& bytes);

} // namespace corbelia
