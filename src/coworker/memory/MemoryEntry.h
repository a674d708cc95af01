#pragma once

#include "platform/Date.h"

#include <QList>
#include <QString>
#include <array>
#include <optional>

namespace corbelia {

// What a memory note is about, in the order the panel groups them and the
// save tool lists them.
enum class MemoryKind { profile, topic, area, person, project };

namespace MemoryKinds {
inline constexpr std::array<MemoryKind, 5> all = {MemoryKind::profile, MemoryKind::topic, MemoryKind::area,
                                                  MemoryKind::person, MemoryKind::project};
// "profile", "topic", ...: how a kind is stored and named to the agent.
QString raw(MemoryKind kind);
// Only an exact raw value reads as a kind.
std::optional<MemoryKind> fromRaw(const QString& text);
// "Topic" and "Topics", "Person" and "People".
QString title(MemoryKind kind);
QString sectionTitle(MemoryKind kind);
// The kind's symbol name, as the panel and the kind menu draw it.
QString symbol(MemoryKind kind);
int order(MemoryKind kind);
} // namespace MemoryKinds

// One note of the coworker's memory of the person, a row of coworker_memory.
struct MemoryEntry {
    QString id; // lower-case UUID
    MemoryKind kind = MemoryKind::topic;
    QString title;
    QString summary;
    QString body;
    Date updatedAt;

    bool operator==(const MemoryEntry& other) const
    {
        return id == other.id && kind == other.kind && title == other.title && summary == other.summary &&
               body == other.body && updatedAt.seconds == other.updatedAt.seconds;
    }
};

using MemoryEntries = QList<MemoryEntry>;

// The entries as the panel and its keys walk them: the kinds in order, each
// group as `entries` holds it (newest update first).
MemoryEntries inPanelOrder(const MemoryEntries& entries);

} // namespace corbelia
