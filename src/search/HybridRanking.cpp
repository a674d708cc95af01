/*
 * Scores full-text candidates by their keywords and by closeness in meaning, and with the gemma
 * model lets in a few chunks the keywords missed. rank() gathers the query vector and the matrix
 * and hands them to combine(), which needs no database. Similarities are judged by how many
 * standard deviations they stand above the mean of the whole matrix, not by their raw value.
 */
#include "search/HybridRanking.h"

#include "search/Embedder.h"
#include "search/IndexReader.h"
#include "search/VectorMatrix.h"

#include <algorithm>
#include <cmath>

namespace corbelia {

namespace {

constexpr double keywordWeight = 0.7;
constexpr double vectorWeight = 0.3;
// In standard deviations above the mean. With the weight below, a chunk right at the bar scores
// 0.05 * 4.5 = 0.225.
constexpr double additionBar = 4.5;
constexpr double additionWeight = 0.05;
constexpr int mostAdditions = 8;

} // namespace

std::vector<HybridRanking::Ranked> HybridRanking::rank(const Candidates& candidates, const QString& query,
                                                       const std::optional<QSet<QString>>& scope, SQLite& db)
{
    const QString tag = IndexReader::storedModel(db).value_or(Embedder::sentenceTag);
    const std::optional<EmbeddingModel> model = Embedder::modelFor(tag);
    std::optional<std::vector<float>> vector;
    if (model) vector = Embedder::embed(query, tag);
    if (!vector) return combine(candidates, nullptr, {}, false, scope);
    const std::shared_ptr<const Matrix> matrix = IndexReader::matrix(db, Matrix::indexStamp(db), tag, 30);
    if (!matrix || matrix->rows() < 2) return combine(candidates, nullptr, {}, false, scope);
    return combine(candidates, matrix.get(), matrix->scores(*vector), *model == EmbeddingModel::gemma, scope);
}

std::vector<HybridRanking::Ranked> HybridRanking::combine(const Candidates& candidates, const Matrix* matrix,
                                                          const std::vector<float>& s, bool additions,
                                                          const std::optional<QSet<QString>>& scope)
{
    QHash<qint64, double> vectorScores;
    std::vector<Ranked> out;
    double mean = 0, spread = 0.0001;
    if (matrix && !s.empty()) {
        double sum = 0;
        for (float v : s) sum += v;
        mean = sum / double(s.size());
        double squares = 0;
        for (float v : s) squares += (v - mean) * (v - mean);
        // The floor keeps the divisions below from dividing by zero when all rows score alike.
        spread = std::max(std::sqrt(squares / double(s.size())), 0.0001);
        for (auto it = candidates.constBegin(); it != candidates.constEnd(); ++it) {
            const auto row = matrix->rowOf.constFind(it.key());
            if (row == matrix->rowOf.constEnd()) continue;
            const double z = (s[size_t(*row)] - mean) / spread;
            // One deviation above the mean gives 0, 2.5 give 0.5, and 4 or more give 1.
            vectorScores.insert(it.key(), std::clamp((z - 1) / 3, 0.0, 1.0));
        }
        if (additions) {
            std::vector<qsizetype> rows;
            for (qsizetype r = 0; r < matrix->rows(); ++r) {
                if (s[size_t(r)] < mean + additionBar * spread) continue;
                // Candidates are added further down with their own score; here they would appear
                // twice.
                if (candidates.contains(matrix->ids[size_t(r)])) continue;
                if (scope && !scope->contains(matrix->items[matrix->itemOf[size_t(r)]])) continue;
                rows.push_back(r);
            }
            std::stable_sort(rows.begin(), rows.end(), [&](qsizetype a, qsizetype b) { return s[size_t(a)] > s[size_t(b)]; });
            if (rows.size() > size_t(mostAdditions)) rows.resize(mostAdditions);
            for (qsizetype r : rows) {
                const qint32 page = matrix->pageOf[size_t(r)];
                out.push_back({matrix->ids[size_t(r)], matrix->items[matrix->itemOf[size_t(r)]],
                               page < 0 ? std::nullopt : std::optional<qint64>(page),
                               additionWeight * (s[size_t(r)] - mean) / spread});
            }
        }
    }
    // A candidate without a vector gets the mean of the others' vector scores, so it is neither
    // raised nor sunk for lacking one: with keyword 0.8 and m 0.4 it scores 0.56 + 0.12 = 0.68.
    // With no vectors at all m is 0 and the keywords alone decide.
    double m = 0;
    for (double v : vectorScores) m += v;
    if (!vectorScores.isEmpty()) m /= double(vectorScores.size());
    for (auto it = candidates.constBegin(); it != candidates.constEnd(); ++it)
        out.push_back({it.key(), it->nodeID, it->page,
                       keywordWeight * it->keyword + vectorWeight * vectorScores.value(it.key(), m)});
    std::sort(out.begin(), out.end(), [](const Ranked& a, const Ranked& b) {
        if (a.score != b.score) return a.score > b.score;
        // The hash yields its entries in no fixed order, so equal scores need the id to rank the
        // same each time.
        return a.chunk < b.chunk;
    });
    return out;
}

} // namespace corbelia
