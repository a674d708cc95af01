#pragma once

#include "coworker/CoworkerThread.h"
#include "coworker/memory/MemoryEntry.h"

#include <QSet>
#include <QStringList>

namespace corbelia {

class MemoryStore;

// The pure steps of folding a conversation into memory: which turns are
// new, the one-shot run's command line and prompt, and applying its reply.
namespace MemoryFolding {
// The 17 arguments of the fold's run: the small model, text out, its own
// system prompt, no tools, no settings, one turn, nothing kept.
QStringList arguments();
const QString& systemPrompt();
// Item links keep their label; longer texts are cut with "…".
QString clipForFold(const QString& text, int limit);
QString foldPrompt(const CoworkerThread& thread, const QList<CoworkerTurn>& turns, const MemoryEntries& entries,
                   const MemoryEntries& shown, const QStringList& forgotten);
// The done turns after the first `folded`, without small talk, failures
// and the driver's simulated turns.
QList<CoworkerTurn> newTurns(const CoworkerThread& thread, int folded);
int doneTurns(const CoworkerThread& thread);
// Saves what the reply's "save" holds (at most six items); the number
// saved, or -1 when the reply cannot be read. An entry the run saw only by
// its summary keeps its note, the new text added after it.
int applyFoldReply(const QString& output, const QSet<QString>& shown, const MemoryStore& store);
} // namespace MemoryFolding

} // namespace corbelia
