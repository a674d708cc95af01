#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace corbelia {

class SQLite;

// The library's chunk vectors in memory, as stored: one signed byte a
// component and one float scale a row, newest chunks first, at most 200000
// rows. A value: a search keeps its copy while the cache is replaced.
struct Matrix {
    std::vector<qint64> ids;
    QHash<qint64, qsizetype> rowOf;
    std::vector<qint32> itemOf;
    QStringList items;
    std::vector<qint32> pageOf; // -1 without a page
    std::vector<float> scales;
    std::vector<qint8> values;
    QString stamp;
    QString model;
    QDateTime loaded;

    int dimensions() const;
    qsizetype rows() const { return qsizetype(ids.size()); }
    // The dot product of the query with each row's vector; zeros when the
    // query's length is not the matrix's.
    std::vector<float> scores(const std::vector<float>& query) const;

    static int dimensionsOf(const QString& model);
    // None when no vector of the model's length is stored or the statement fails.
    static std::optional<Matrix> load(SQLite& db, const QString& stamp, const QString& model);
    // "largest chunk id:prose chunks without a vector"; empty when the query fails.
    static QString indexStamp(SQLite& db);
};

} // namespace corbelia
