#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <optional>
#include <vector>

namespace corbelia {

class SQLite;
struct Matrix;

// Mixes the keyword scores of the full-text candidates with how close each
// chunk is in meaning to the query, and adds up to 8 chunks that only the
// vectors find. Falls back to the keyword scores alone whenever vectors
// cannot be had. The search queue.
class HybridRanking {
public:
    struct Candidate {
        QString nodeID;
        std::optional<qint64> page;
        double keyword = 0;
    };
    using Candidates = QHash<qint64, Candidate>;
    struct Ranked {
        qint64 chunk = 0;
        QString nodeID;
        std::optional<qint64> page;
        double score = 0;
        bool operator==(const Ranked&) const = default;
    };

    // Reads the model, the query vector and the matrix, then combine().
    static std::vector<Ranked> rank(const Candidates& candidates, const QString& query,
                                    const std::optional<QSet<QString>>& scope, SQLite& db);
    // The ranking with the similarities of every matrix row to the query, or
    // without vectors when `matrix` is null; `additions` lets chunks found by
    // meaning alone in.
    static std::vector<Ranked> combine(const Candidates& candidates, const Matrix* matrix,
                                       const std::vector<float>& similarities, bool additions,
                                       const std::optional<QSet<QString>>& scope);
};

} // namespace corbelia
