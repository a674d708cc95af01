/*
 * Reads and writes single text values by key in the settings table, over the connection the
 * library holds at the moment of each call. Both functions swallow standard exceptions, so a
 * caller cannot tell a failed read from an absent key, nor learn that a write was lost.
 */
#include "library/LibrarySettings.h"

#include "library/Library.h"
#include "library/SQLite.h"

namespace corbelia {

std::optional<QString> LibrarySettings::setting(const Library& library, const QString& key)
{
    SQLite* db = library.db();
    if (!db) return std::nullopt;
    try {
        const std::vector<std::optional<QString>> rows = db->query<std::optional<QString>>(
            QStringLiteral("SELECT value FROM settings WHERE key = ?"), {key},
            [](SQLite::Statement& row) { return row.text(0); });
        if (rows.empty()) return std::nullopt;
        // The value itself may be none, when the column holds NULL.
        return rows.front();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void LibrarySettings::setSetting(Library& library, const QString& key, const std::optional<QString>& value)
{
    SQLite* db = library.db();
    if (!db) return;
    try {
        // An empty string is still a value and is stored; only none deletes the row. Writing an
        // existing key replaces its value in place.
        if (value)
            db->run(QStringLiteral("INSERT INTO settings (key, value) VALUES (?, ?) "
                                     "ON CONFLICT(key) DO UPDATE SET value = excluded.value"),
                      {key, *value});
        else
            db->run(QStringLiteral("DELETE FROM settings WHERE key = ?"), {key});
    } catch (const std::exception&) {
        // A lost answer only means the flow offers its defaults next time.
    }
}

} // namespace corbelia
