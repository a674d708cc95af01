/*
 * Decides which model tag search should use and turns text into vectors under it. Only the gemma
 * tag leads to the local server through EmbeddingClient; embed() gives none for the others.
 * quantize() stands apart and packs a finished vector into bytes.
 */
#include "search/Embedder.h"

#include "platform/Defaults.h"
#include "search/EmbeddingClient.h"
#include "search/EmbeddingRuntime.h"
#include "search/SmartSearch.h"

#include <QtEndian>
#include <algorithm>
#include <cmath>

namespace corbelia {

const QString Embedder::gemmaTag = QStringLiteral("gemma2-text-q4:256");
const QString Embedder::sentenceTag = QStringLiteral("nl-sentence-en-512");
const QString Embedder::contextualPrefix = QStringLiteral("nl-contextual:");

std::optional<EmbeddingModel> Embedder::modelFor(const QString& tag)
{
    if (tag == gemmaTag) return EmbeddingModel::gemma;
    // The contextual tag is matched by its beginning, so whatever follows the prefix is accepted;
    // the other two must match whole.
    if (tag.startsWith(contextualPrefix)) return EmbeddingModel::contextual;
    if (tag == sentenceTag) return EmbeddingModel::sentence;
    return std::nullopt;
}

QString Embedder::preferredTag()
{
    const int failed = Defaults::shared().value(QStringLiteral("smartSearchFailedStarts"), 0).toInt();
    // With a limit of 3, a count of 0 to 2 still picks the server's model and the third failed
    // start switches to the sentence tag.
    if (serverBuildRunsHere() && smartSearchInstalled() && failed < failedStartsLimit) return gemmaTag;
    // No contextual model here: the sentence model's tag, which gives no
    // vectors either.
    return sentenceTag;
}

bool Embedder::meaningRunsHere()
{
    return preferredTag() == gemmaTag;
}

bool Embedder::isUsable(const QString& tag)
{
    if (tag != gemmaTag || !embeddingServerPort()) return false;
    touchEmbeddingServer();
    return true;
}

std::optional<std::vector<float>> Embedder::embed(const QString& text, const QString& tag)
{
    if (tag == gemmaTag) return EmbeddingClient::embedQuery(text);
    return std::nullopt;
}

QByteArray Embedder::quantize(const std::vector<float>& vector)
{
    float largest = 0;
    for (float v : vector) largest = std::max(largest, std::abs(v));
    // The largest component sets the scale, so it lands on 127 or -127. The floor of 0.000001
    // keeps an all-zero vector from dividing by zero. {0.5, 0.1} has scale 0.5 / 127, is stored as
    // 127 and 25, and takes 4 + 2 = 6 bytes.
    const float scale = vector.empty() ? 1.0f / 127.0f : std::max(largest, 0.000001f) / 127.0f;
    QByteArray out(4 + qsizetype(vector.size()), '\0');
    qToLittleEndian(scale, out.data());
    for (size_t i = 0; i < vector.size(); ++i) {
        // Divided in single precision, as the stored scale is: 0.5 at 1/127 is 63.5 and rounds to 64.
        const float ratio = vector[i] / scale;
        const double q = std::clamp(std::round(double(ratio)), -127.0, 127.0);
        out[qsizetype(4 + i)] = char(qint8(q));
    }
    return out;
}

} // namespace corbelia
