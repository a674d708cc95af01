#pragma once

#include <QString>
#include <optional>

namespace corbelia {

class Library;

// One text value per key of the library's settings table, so answers kept
// there travel with the library. Main thread, on the library's connection.
namespace LibrarySettings {
// None when the library is not open, the read fails or the key was never
// written.
std::optional<QString> setting(const Library& library, const QString& key);
// With none, deletes the key. Does nothing when the library is not open; a
// failing write is dropped.
void setSetting(Library& library, const QString& key, const std::optional<QString>& value);
} // namespace LibrarySettings

} // namespace corbelia
