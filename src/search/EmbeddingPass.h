#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

namespace corbelia {

class SQLite;

// Gives waiting prose chunks their vectors, at most 16 a batch, under the one
// model named in index_meta; switches the model and drops the old vectors
// when the preferred one changes. The index queue, on the worker connection.
class EmbeddingPass {
public:
    // Negative: chunks wait but cannot be embedded now; 0: none wait; else
    // the number handled.
    static int embedPass(SQLite& db);
    // The model tag for this batch, after the one-shot and switch steps.
    static QString settleModel(SQLite& db);
    // White space collapsed, then cut to `limit` characters at a space.
    static QString clipPassage(const QString& body, int limit);
    static int passageLimit(const QString& tag);
};

} // namespace corbelia
