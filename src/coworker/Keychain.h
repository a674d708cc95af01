#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace corbelia {

// The coworker's secrets in the user's keychain (the desktop's Secret
// Service), one item per key name under the application's service; and
// the move of an API key exported in the key file into it. Test runs
// never touch the keychain.
namespace Keychain {
inline const QString service = QStringLiteral("app.corbelia.mac");
inline const QString apiKeyName = QStringLiteral("ANTHROPIC_API_KEY");

// True when CORBELIA_LIBRARY or CORBELIA_DRIVER is in the environment,
// whatever its value.
bool skipped();
// The stored text, or none (skipped, missing, empty or not UTF-8).
std::optional<QString> value(const QString& name);
// Stores the text; false when skipped or the keychain refused.
bool save(const QString& text, const QString& name);
// Deletes the item of that name; nothing when skipped. The outcome is not
// reported: the next read shows whether a value is still stored.
void remove(const QString& name);

// "keys.env" in the folder "Corbelia" of the user's data folder.
QString keyFilePath();

// The key file read for the API key: the lines that stay, and the value of
// the last line that set the key (quotes trimmed), if any.
struct ExportedKey {
    QStringList kept;
    std::optional<QString> value;
};
ExportedKey readExportedKey(const QString& text);

// Moves an API key found in the key file into the keychain and rewrites the
// file without it (removing a file with nothing else left). `save` stands
// in for the keychain in tests.
void migrateExportedKey();
void migrateExportedKey(const QString& keyFile, bool (*save)(const QString& text, const QString& name));
} // namespace Keychain

// The launch step's name.
inline void migrateExportedKey()
{
    Keychain::migrateExportedKey();
}

} // namespace corbelia
