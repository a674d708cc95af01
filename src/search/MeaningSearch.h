#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace corbelia {

class SQLite;
struct Matrix;

// Search by meaning over the vector matrix: the chunks that stand out from
// the rest of the library by a robust margin (median and scaled median
// absolute deviation), one row an item, best first, with picture-label
// hits ahead. Only vectors of the local server's model take part. The
// search queue.
class MeaningSearch {
public:
    struct Row {
        qsizetype matrixRow = 0;
        QString nodeID;
        std::optional<qint64> page;
        double score = 0;
        QString snippet;
    };
    // ln(max(n, 8)) × 0.531 + 0.125, capped at 4.0 for a query of two or
    // more words of three characters and ten characters in all.
    static float margin(qsizetype rows, const QString& query);
    // The rows that clear the margin, before snippets: at most `cap`.
    static std::vector<Row> select(const Matrix& matrix, const std::vector<float>& scores, const QString& query, int cap);
    // The whole queue work for a query on `db`.
    static std::vector<Row> run(SQLite& db, const QString& query, int limit);
    // The snippet of a chunk body; `labelHit` tells whether a picture label
    // holds one of the query's words.
    static QString snippetOf(const QString& body, const QStringList& terms, bool& labelHit);
    static QStringList termsOf(const QString& query);
};

} // namespace corbelia
