#pragma once

#include "platform/LanguageRecognizer.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace corbelia {

enum class EmbeddingModel { contextual, sentence, gemma };

// Turns text into unit vectors for search by meaning under a model tag, and
// packs vectors into the index's compact form. The local server is preferred
// when it can run here; otherwise the sentence model of our own
// (platform/SentenceEmbedding) gives English texts their vectors. No
// contextual model exists on this platform, so its instances hold none and
// give no vectors. Type-level; any thread.
class Embedder {
public:
    static const QString gemmaTag;    // "gemma2-text-q4:256"
    static const QString sentenceTag; // "nl-sentence-en-512"
    static const QString contextualPrefix;

    static std::optional<EmbeddingModel> modelFor(const QString& tag);
    static QString preferredTag();
    static bool isUsable(const QString& tag);
    static std::optional<std::vector<float>> embed(const QString& text, const QString& tag,
                                                   const std::optional<QString>& languageOf = std::nullopt);
    // 4 bytes of scale (little-endian float), then one signed byte a component.
    static QByteArray quantize(const std::vector<float>& vector);

    // The integer default that counts failed starts of the server.
    static constexpr int failedStartsLimit = 3;

private:
    explicit Embedder(EmbeddingModel kind);
    static Embedder& instance(EmbeddingModel kind, const QString& tag); // lock held
    std::optional<std::vector<float>> vector(const QString& text, const QString& languageSample);
    static void armIdleWatch(); // lock held

    EmbeddingModel m_kind;
    std::optional<QString> m_tag;
    QDateTime m_made;
    LanguageRecognizer m_language;
    bool m_sentenceModel = false;
};

} // namespace corbelia
