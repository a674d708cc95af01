#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

namespace corbelia {

enum class EmbeddingModel { contextual, sentence, gemma };

// Turns text into unit vectors for search by meaning under a model tag, and
// packs vectors into the index's compact form. Only the local server's model
// gives vectors here: this platform has neither of the system's
// NaturalLanguage models (contextual or sentence), and a stand-in of our own
// that carries no meaning must not pass for one, so their tags give none and
// search goes by words alone. Type-level; any thread.
class Embedder {
public:
    static const QString gemmaTag;    // "gemma2-text-q4:256"
    static const QString sentenceTag; // "nl-sentence-en-512"
    static const QString contextualPrefix;

    static std::optional<EmbeddingModel> modelFor(const QString& tag);
    static QString preferredTag();
    // Whether search by meaning can run here: the local server's model is
    // installed and allowed to start.
    static bool meaningRunsHere();
    static bool isUsable(const QString& tag);
    static std::optional<std::vector<float>> embed(const QString& text, const QString& tag);
    // 4 bytes of scale (little-endian float), then one signed byte a component.
    static QByteArray quantize(const std::vector<float>& vector);

    // The integer default that counts failed starts of the server.
    static constexpr int failedStartsLimit = 3;

    Embedder() = delete;
};

} // namespace corbelia
