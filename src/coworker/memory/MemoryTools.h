#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace corbelia {

class Library;

// The memory's three tools of the tool server: recall, save and forget,
// answered from the library's memory store. A save or a forget that found
// its entry tells the application, which reloads a memory panel on screen.
namespace MemoryTools {
// "memory_recall", "memory_save" and "memory_forget", in that order, each
// with its name, description and argument schema; made once.
const QJsonArray& tools();
// The reply text of a memory tool, or none for a name that is not one.
// Throws SQLite::Failure when a save could not be written.
std::optional<QString> callTool(Library& library, const QString& name, const QJsonObject& arguments);
} // namespace MemoryTools

} // namespace corbelia
