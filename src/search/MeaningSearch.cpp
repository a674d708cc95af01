/*
 * Finds the chunks whose vectors score unusually high against a query. run() embeds the query with
 * the model the index names, scores the matrix, lets select() keep the rows that stand out, then
 * reads their bodies for snippets and moves rows with a matching picture label to the front. A
 * missing model tag, embedding or matrix gives an empty result, whereas a failed body read costs
 * only the snippet.
 */
#include "search/MeaningSearch.h"

#include "library/NodeText.h"
#include "search/Embedder.h"
#include "search/Graphemes.h"
#include "search/IndexReader.h"
#include "search/Search.h"
#include "search/VectorMatrix.h"

#include "library/SQLite.h"

#include <QSet>
#include <algorithm>
#include <cmath>

namespace corbelia {

namespace {

constexpr double madScale = 1.4826;
constexpr double smallestSpread = 0.0001;
constexpr double slack = 0.7;
constexpr double floorBelowBest = 0.07;
constexpr int extraRows = 6;
constexpr int snippetLength = 240;
// Must stay the same text as the marker in PictureLabels.cpp and the one
// PictureText::pictureText() writes, or label lines are no longer found.
const QString labelMarker = QStringLiteral(" · shows ");

// Takes a copy because nth_element reorders it, while the caller's scores must stay in matrix row
// order. Of four values it returns the third smallest; the input must not be empty.
float upperMedian(std::vector<float> values)
{
    const size_t middle = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + qsizetype(middle), values.end());
    return values[middle];
}

} // namespace

float MeaningSearch::margin(qsizetype rows, const QString& query)
{
    // Grows with the row count, since more rows give more chance high scores: about 1.23 for 8
    // rows or fewer, about 5.02 for 10,000.
    float k = float(std::log(double(std::max<qsizetype>(rows, 8))) * 0.531 + 0.125);
    int longWords = 0;
    qsizetype run = 0;
    const auto endWord = [&] {
        if (run >= 3) ++longWords;
        run = 0;
    };
    const Graphemes g(query);
    for (qsizetype i = 0; i < g.count(); ++i) {
        const QStringView c = QStringView(query).mid(g.offset(i), g.offset(i + 1) - g.offset(i));
        const QChar first = c.front();
        // An apostrophe continues a word, so "don't" is one run of five here, whereas termsOf()
        // splits it.
        if (first.isLetterOrNumber() || c == u"'")
            ++run;
        else
            endWord();
    }
    endWord();
    if (longWords >= 2 && g.count() >= 10) k = std::min(k, 4.0f);
    return k;
}

std::vector<MeaningSearch::Row> MeaningSearch::select(const Matrix& matrix, const std::vector<float>& s,
                                                      const QString& query, int cap)
{
    const size_t n = s.size();
    if (n < 2) return {};
    const float m = upperMedian(s);
    std::vector<float> deviations(n);
    for (size_t i = 0; i < n; ++i) deviations[i] = std::abs(s[i] - m);
    // The lower bound keeps sigma above zero when over half the scores are equal; the row score
    // divides by it.
    const double sigma = std::max(double(upperMedian(deviations)) * madScale, smallestSpread);
    const float k = margin(qsizetype(n), query);
    std::vector<size_t> candidates;
    // Followers may lie 0.7 sigma below the bar that the best row must clear. With median 0.30,
    // sigma 0.02 and k 4, candidates start at 0.366 but the best needs 0.38.
    for (size_t i = 0; i < n; ++i)
        if (s[i] >= m + sigma * (k - slack)) candidates.push_back(i);
    std::stable_sort(candidates.begin(), candidates.end(), [&](size_t a, size_t b) { return s[a] > s[b]; });
    if (candidates.empty()) return {};
    const float top = s[candidates.front()];
    if (!(top >= m + sigma * k) || !(top - m >= floorBelowBest)) return {};
    std::vector<Row> out;
    QSet<QString> seen;
    for (size_t r : candidates) {
        // A second limit relative to the best: with a top of 0.45, rows under 0.38 are dropped
        // even if they cleared the candidate bar.
        if (s[r] < top - floorBelowBest) continue;
        const QString& item = matrix.items[matrix.itemOf[r]];
        // Candidates run best first, so the row kept for an item is its highest scoring one.
        if (seen.contains(item)) continue;
        seen.insert(item);
        const qint32 page = matrix.pageOf[r];
        out.push_back({qsizetype(r), item, page < 0 ? std::nullopt : std::optional<qint64>(page),
                       double(float((s[r] - m) / sigma)), QString()});
        if (out.size() >= size_t(cap)) break;
    }
    return out;
}

QStringList MeaningSearch::termsOf(const QString& query)
{
    QStringList out;
    QString word;
    const auto endWord = [&] {
        if (Graphemes::countOf(word) >= 3 && !out.contains(word)) out << word;
        word.clear();
    };
    for (const QChar c : query.toLower()) {
        if (c.isLetterOrNumber())
            word += c;
        else
            endWord();
    }
    endWord();
    return out;
}

// Labels that contain a term come first: "Photo · shows cat, sofa" with the term "sofa" gives
// "Shows sofa, cat" and sets labelHit. The match is by substring, so "cat" also hits "cathedral".
QString MeaningSearch::snippetOf(const QString& body, const QStringList& terms, bool& labelHit)
{
    labelHit = false;
    const qsizetype at = body.indexOf(labelMarker);
    if (at < 0) return Search::squeeze(firstCharacters(body, snippetLength));
    const qsizetype from = at + labelMarker.size();
    const qsizetype lineEnd = body.indexOf(u'\n', from);
    const QString line = body.mid(from, lineEnd < 0 ? -1 : lineEnd - from);
    QStringList matching, others;
    for (const QString& piece : line.split(u',', Qt::SkipEmptyParts)) {
        QString label = piece;
        while (!label.isEmpty() && (label.front() == u' ' || label.front() == u'\t')) label.remove(0, 1);
        while (!label.isEmpty() && (label.back() == u' ' || label.back() == u'\t')) label.chop(1);
        const QString lower = label.toLower();
        if (std::any_of(terms.begin(), terms.end(), [&](const QString& t) { return lower.contains(t); }))
            matching << label;
        else
            others << label;
    }
    labelHit = !matching.isEmpty();
    return QStringLiteral("Shows ") + (matching + others).join(QStringLiteral(", "));
}

std::vector<MeaningSearch::Row> MeaningSearch::run(SQLite& db, const QString& query, int limit)
{
    const std::optional<QString> tag = IndexReader::storedModel(db);
    if (!tag || Embedder::modelFor(*tag) != EmbeddingModel::gemma) return {};
    const std::optional<std::vector<float>> vector = Embedder::embed(query, *tag);
    if (!vector) return {};
    const std::shared_ptr<const Matrix> matrix = IndexReader::matrix(db, Matrix::indexStamp(db), *tag, 5);
    if (!matrix || matrix->rows() < 2) return {};
    // The spare rows let label hits just past the limit move forward; the result can therefore
    // hold up to limit + 6 rows.
    std::vector<Row> rows = select(*matrix, matrix->scores(*vector), query, limit + extraRows);
    std::unique_ptr<SQLite::Statement> bodies;
    try {
        bodies = db.prepare(QStringLiteral("SELECT body, title FROM chunks WHERE id = ?"));
    } catch (const SQLite::Failure&) {
    }
    const QStringList terms = termsOf(query);
    std::vector<Row> labelled, plain;
    for (Row& row : rows) {
        bool labelHit = false;
        if (bodies) try {
                bodies->bind({matrix->ids[size_t(row.matrixRow)]});
                if (bodies->step()) row.snippet = snippetOf(bodies->string(0), terms, labelHit);
            } catch (const SQLite::Failure&) {
                row.snippet.clear();
            }
        (labelHit ? labelled : plain).push_back(std::move(row));
    }
    // Both groups keep the score order from select(), so a label hit precedes a plain row that
    // scored higher.
    labelled.insert(labelled.end(), plain.begin(), plain.end());
    return labelled;
}

} // namespace corbelia
