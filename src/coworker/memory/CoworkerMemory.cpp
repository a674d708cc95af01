/*
 * Holds the memory panel's observed state and opens the store of the current library. Each setter
 * returns early on an equal value and otherwise stores before it signals, so a slot reading back
 * through the getter sees the new value.
 */
#include "coworker/memory/CoworkerMemory.h"

#include "coworker/memory/MemoryPrompt.h"
#include "library/Library.h"

namespace corbelia {

CoworkerMemory& CoworkerMemory::shared()
{
    // Allocated on first use and never deleted here, so no destructor runs for it during static
    // teardown.
    static CoworkerMemory* memory = new CoworkerMemory;
    return *memory;
}

MemoryStore CoworkerMemory::store()
{
    return MemoryStore(Library::shared());
}

QString CoworkerMemory::promptBlock(const QStringList& questions)
{
    return MemoryPrompt::promptBlock(questions, store().load());
}

bool CoworkerMemory::driverRun()
{
    // Read once; changing the variable after the first call has no effect.
    static const bool run = qEnvironmentVariableIsSet("CORBELIA_DRIVER");
    return run;
}

void CoworkerMemory::setEntries(const MemoryEntries& entries)
{
    if (m_entries == entries) return;
    m_entries = entries;
    Q_EMIT entriesChanged();
}

void CoworkerMemory::setEditing(const std::optional<QString>& id)
{
    if (m_editing == id) return;
    m_editing = id;
    Q_EMIT editingChanged();
}

void CoworkerMemory::setHighlight(const std::optional<QString>& id)
{
    if (m_highlight == id) return;
    m_highlight = id;
    Q_EMIT highlightChanged();
}

void CoworkerMemory::setFolding(bool on)
{
    if (m_folding == on) return;
    m_folding = on;
    Q_EMIT foldingChanged();
}

QStringList CoworkerMemory::orderedIDs() const
{
    QStringList ids;
    for (const MemoryEntry& entry : inPanelOrder(m_entries)) ids.append(entry.id);
    return ids;
}

} // namespace corbelia
