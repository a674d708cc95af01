/*
 * Maps a memory kind to its stored word, its titles and its symbol name, reads the stored word
 * back, and groups entries by kind. Reading back tries the words raw gives, so one table serves
 * both directions. The order of MemoryKinds::all decides the grouping.
 */
#include "coworker/memory/MemoryEntry.h"


namespace corbelia {

namespace MemoryKinds {

QString raw(MemoryKind kind)
{
    switch (kind) {
    case MemoryKind::profile: return QStringLiteral("profile");
    case MemoryKind::topic: return QStringLiteral("topic");
    case MemoryKind::area: return QStringLiteral("area");
    case MemoryKind::person: return QStringLiteral("person");
    case MemoryKind::project: return QStringLiteral("project");
    }
    // Reached only by a value outside the enumerators, such as one cast from a number; it is then
    // written as a topic.
    return QStringLiteral("topic");
}

std::optional<MemoryKind> fromRaw(const QString& text)
{
    // The comparison is exact: "Topic" or "topic " gives no kind.
    for (const MemoryKind kind : all)
        if (raw(kind) == text) return kind;
    return std::nullopt;
}

QString title(MemoryKind kind)
{
    switch (kind) {
    case MemoryKind::profile: return QStringLiteral("Profile");
    case MemoryKind::topic: return QStringLiteral("Topic");
    case MemoryKind::area: return QStringLiteral("Area");
    case MemoryKind::person: return QStringLiteral("Person");
    case MemoryKind::project: return QStringLiteral("Project");
    }
    return {};
}

QString sectionTitle(MemoryKind kind)
{
    switch (kind) {
    case MemoryKind::profile: return QStringLiteral("Profile");
    case MemoryKind::topic: return QStringLiteral("Topics");
    case MemoryKind::area: return QStringLiteral("Areas");
    case MemoryKind::person: return QStringLiteral("People");
    case MemoryKind::project: return QStringLiteral("Projects");
    }
    return {};
}

QString symbol(MemoryKind kind)
{
    switch (kind) {
    case MemoryKind::profile: return QStringLiteral("person.crop.circle");
    case MemoryKind::topic: return QStringLiteral("tag");
    case MemoryKind::area: return QStringLiteral("square.grid.2x2");
    case MemoryKind::person: return QStringLiteral("person.2");
    case MemoryKind::project: return QStringLiteral("folder");
    }
    return {};
}

int order(MemoryKind kind)
{
    // The rank is the enumerator's position, profile 0 to project 4, so moving an enumerator
    // changes it.
    return static_cast<int>(kind);
}

} // namespace MemoryKinds

MemoryEntries inPanelOrder(const MemoryEntries& entries)
{
    MemoryEntries ordered;
    ordered.reserve(entries.size());
    // One pass per kind keeps the given order within it: topic A, profile B, topic C comes out as
    // B, A, C.
    for (const MemoryKind kind : MemoryKinds::all)
        for (const MemoryEntry& entry : entries)
            if (entry.kind == kind) ordered.append(entry);
    return ordered;
}

} // namespace corbelia
