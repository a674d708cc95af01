#pragma once

#include "coworker/memory/MemoryEntry.h"

#include <QStringList>

namespace corbelia {

// A text on one line: runs of white space as one space, trimmed, and cut to
// `max` characters with "…" as the last.
QString oneLine(const QString& text, int max);
// "d MMM" for a date in the current year, else "d MMM yyyy", in the user's
// locale.
QString shortDate(const Date& date);

// The digest of memory that goes with every request: the profile, the
// entries that bear on the last questions, then the rest by their titles,
// never more than 24 entries in all.
namespace MemoryPrompt {
QString promptBlock(const QStringList& questions, const MemoryEntries& entries);
// One entry as memory_recall gives it: a line without a query, a block with
// the whole note with one.
QString recallText(const MemoryEntry& entry, bool query);
} // namespace MemoryPrompt

} // namespace corbelia
