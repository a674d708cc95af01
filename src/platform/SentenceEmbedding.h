#pragma once

#include <QString>
#include <optional>
#include <vector>

namespace corbelia {

// The English sentence embedding the index falls back on when the local
// embedding server cannot run. No trained sentence model ships here, so this
// one is our own and deterministic: each word and each of its letter
// trigrams is hashed into one of 512 signed components, so texts that share
// words or word stems point the same way. It carries no meaning beyond the
// words, which is all the keyword search asks of it. Stateless; any thread.
class SentenceEmbedding {
public:
    static constexpr int dimension = 512;
    // The raw vector of a text (not normalised), or none for a text with no
    // words in it.
    static std::optional<std::vector<double>> vector(const QString& text);
};

} // namespace corbelia
