#include "platform/SentenceEmbedding.h"

#include <QByteArray>
#include <QStringList>
#include <cmath>
#include <cstdint>

namespace corbelia {

namespace {

// A stable hash, the same in every run and on every machine: vectors stored
// in one session are compared with queries of the next.
uint64_t fnv1a(const QByteArray& bytes)
{
    uint64_t hash = 14695981039346656037ull;
    for (char c : bytes) {
        hash ^= uint8_t(c);
        hash *= 1099511628211ull;
    }
    return hash;
}

void add(std::vector<double>& sum, const QString& feature, double weight)
{
    const uint64_t hash = fnv1a(feature.toUtf8());
    const size_t slot = size_t(hash % SentenceEmbedding::dimension);
    sum[slot] += (hash >> 63) ? -weight : weight;
}

QStringList wordsOf(const QString& text)
{
    QStringList words;
    QString word;
    for (QChar c : text.toCaseFolded()) {
        if (c.isLetterOrNumber() || c.category() == QChar::Mark_NonSpacing) {
            word += c;
        } else if (!word.isEmpty()) {
            words << word;
            word.clear();
        }
    }
    if (!word.isEmpty()) words << word;
    return words;
}

} // namespace

std::optional<std::vector<double>> SentenceEmbedding::vector(const QString& text)
{
    const QStringList words = wordsOf(text);
    if (words.isEmpty()) return std::nullopt;
    std::vector<double> sum(dimension, 0.0);
    for (const QString& word : words) {
        add(sum, QStringLiteral("w:") + word, 1.0);
        // Trigrams of the word with its edges marked tie "reports" to "report".
        const QString marked = u'<' + word + u'>';
        for (qsizetype i = 0; i + 3 <= marked.size(); ++i) add(sum, QStringLiteral("t:") + marked.mid(i, 3), 0.35);
    }
    return sum;
}

} // namespace corbelia
