/*
 * Scores a query against stored chunk vectors by a plain pass over all rows. load fills parallel
 * arrays from the chunks table, one entry per kept row, and scores walks them in the same order,
 * so result r belongs to ids[r]. The model name alone decides the row length, which both the SQL
 * filter and the arithmetic rely on. indexStamp gives a short string that changes as chunks are
 * added at the end or waiting ones gain vectors.
 */
#include "search/VectorMatrix.h"

#include "library/SQLite.h"

#include <QtEndian>
#include <limits>

namespace corbelia {

namespace {

constexpr int mostRows = 200000;

} // namespace

int Matrix::dimensionsOf(const QString& model)
{
    // Any other name, an empty one included, counts as 512.
    return model == u"gemma2-text-q4:256" ? 256 : 512;
}

int Matrix::dimensions() const
{
    return dimensionsOf(model);
}

std::vector<float> Matrix::scores(const std::vector<float>& query) const
{
    const size_t d = size_t(dimensions());
    const size_t n = ids.size();
    std::vector<float> out(n, 0.0f);
    if (query.size() != d) return out;
    std::vector<float> row(d);
    for (size_t r = 0; r < n; ++r) {
        // Row r starts at r * d because load appends exactly d bytes for each row: with 256
        // dimensions, row 3 starts at 768.
        const qint8* v = values.data() + r * d;
        for (size_t i = 0; i < d; ++i) row[i] = float(v[i]);
        float dot = 0;
        for (size_t i = 0; i < d; ++i) dot += row[i] * query[i];
        out[r] = dot * scales[r];
    }
    return out;
}

std::optional<Matrix> Matrix::load(SQLite& db, const QString& stamp, const QString& model)
{
    Matrix m;
    m.stamp = stamp;
    m.model = model;
    m.loaded = QDateTime::currentDateTimeUtc();
    const int d = m.dimensions();
    std::unique_ptr<SQLite::Statement> s;
    try {
        // A stored vector is a four-byte scale followed by one byte a component, so 256 dimensions
        // make a blob of 260 bytes.
        s = db.prepare(QStringLiteral("SELECT id, node_id, page, vec FROM chunks WHERE vec IS NOT NULL AND length(vec) = ") +
                       QString::number(d + 4) + QStringLiteral(" ORDER BY id DESC LIMIT ") + QString::number(mostRows));
    } catch (const SQLite::Failure&) {
        return std::nullopt;
    }
    QHash<QString, qint32> itemIndex;
    try {
        while (s->step()) {
            const std::optional<QByteArray> blob = s->data(3);
            // Skipping before anything is appended keeps the parallel arrays the same length.
            if (!blob || blob->size() != d + 4) continue;
            const QString item = s->string(1);
            auto it = itemIndex.constFind(item);
            if (it == itemIndex.constEnd()) {
                it = itemIndex.insert(item, qint32(m.items.size()));
                m.items << item;
            }
            const qint64 id = s->int_(0);
            m.rowOf.insert(id, qsizetype(m.ids.size()));
            m.ids.push_back(id);
            m.itemOf.push_back(*it);
            const std::optional<qint64> page = s->int64(2);
            // A page beyond 32 bits counts as none.
            m.pageOf.push_back(page && *page >= 0 && *page <= std::numeric_limits<qint32>::max() ? qint32(*page) : -1);
            m.scales.push_back(qFromLittleEndian<float>(blob->constData()));
            const auto* bytes = reinterpret_cast<const qint8*>(blob->constData() + 4);
            m.values.insert(m.values.end(), bytes, bytes + d);
        }
    } catch (const SQLite::Failure&) {
    }
    if (m.ids.empty()) return std::nullopt;
    return m;
}

QString Matrix::indexStamp(SQLite& db)
{
    try {
        // A largest id of 57 with 3 chunks waiting gives 57:3, and storing one of those vectors
        // makes it 57:2. An empty table gives 0:0.
        const auto rows = db.query<QString>(
            QStringLiteral("SELECT (SELECT coalesce(max(id), 0) FROM chunks), (SELECT count(*) FROM chunks WHERE prose = 1 "
                           "AND vec IS NULL)"),
            {}, [](SQLite::Statement& s) { return QString::number(s.int_(0)) + u':' + QString::number(s.int_(1)); });
        return rows.empty() ? QString() : rows.front();
    } catch (const SQLite::Failure&) {
        return {};
    }
}

} // namespace corbelia
