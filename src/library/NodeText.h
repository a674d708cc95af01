#pragma once

#include "platform/Characters.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

class QJsonObject;

namespace corbelia {

class SQLite;

// The indexed text of pages and links (node_text), which literal search and
// the workspace index read. A text row is (node id, text). Any thread.
using NodeTextRow = std::pair<QString, QString>;
QString linkText(const QString& notes, const QString& excerpt, const QString& readable);
QString plainLines(const QString& pageJSON);
QString blockLineText(const QJsonObject& block);
// Writes in batches of 200, each its own transaction; failures are only logged.
void storeNodeTexts(const std::vector<NodeTextRow>& rows, const QString& source, SQLite& db, bool upsert);
// Sets the items' text to none and drops their index chunks; throws SQLite::Failure.
void clearNodeText(const QStringList& ids, SQLite& db);
// The texts that pages and links without one are missing; failures are only logged.
void backfillPageTexts(SQLite& db);
void backfillLinkTexts(SQLite& db);

// The indexer's text-like file extensions (lower case, without the dot).
const QSet<QString>& indexerTextExtensions();

} // namespace corbelia
