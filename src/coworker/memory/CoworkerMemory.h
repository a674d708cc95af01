#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace corbelia {

// The coworker's memory of the person, as the tool server offers it: the
// three memory tools and their handler. Until the memory store exists the
// memory is empty: nothing is found, kept or forgotten.
class CoworkerMemory {
public:
    // "memory_recall", "memory_save" and "memory_forget", in that order,
    // each with its name, description and argument schema; made once.
    static const QJsonArray& toolEntries();
    // The reply text of a memory tool, or none for a name that is not one.
    static std::optional<QString> callTool(const QString& name, const QJsonObject& arguments);
};

} // namespace corbelia
