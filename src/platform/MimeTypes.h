#pragma once

#include <QString>
#include <optional>

namespace corbelia {

// The MIME type of a file from its name: the declared type when it says
// something, else the extension's override, else the system's type database,
// else "application/octet-stream". Callable from any thread.
QString mimeType(const QString& path, const std::optional<QString>& declared = std::nullopt);

} // namespace corbelia
