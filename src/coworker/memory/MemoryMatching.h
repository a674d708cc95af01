#pragma once

#include "coworker/memory/MemoryEntry.h"

#include <QSet>
#include <QStringList>

namespace corbelia {

// The maximal runs of letters and numbers of a text, case kept.
QStringList wordTokens(const QString& text);
// The lower-cased words of three or more characters that are not stop words.
QSet<QString> keywords(const QString& text);
const QSet<QString>& memoryStopWords();

// Memory is looked up by plain words, never by meaning: a query word
// matches a stored word it begins, and a long query word (five or more
// characters) a stored word it begins with ("trips" finds "trip", "cats"
// does not find "cat"). Title matches weigh 4, summary 2, body 1.
namespace MemoryMatching {
// At most `limit` matching entries, best first; equal scores newest first,
// then in the given order.
MemoryEntries matching(const QString& text, const MemoryEntries& entries, int limit);
} // namespace MemoryMatching

} // namespace corbelia
