#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace corbelia {

// Texts to vectors through the local server's "/v1/embeddings": queries and
// passages in the forms the model expects, 256 unit-length components each,
// a cache of query vectors, and passages the server turns away retried one
// by one and then shortened. Blocks the calling thread; any thread.
namespace EmbeddingClient {

using Vector = std::vector<float>;
struct Unavailable {};
struct Rejected {};
using Outcome = std::variant<std::vector<Vector>, Unavailable, Rejected>;

Outcome requestEmbeddings(const QStringList& texts);
std::optional<Vector> embedQuery(const QString& query);
// One vector a pair, empty for a passage turned away; none while the server
// cannot be had.
std::optional<std::vector<Vector>> embedPassages(const std::vector<std::pair<QString, QString>>& passages);
// The length of the last answered request in milliseconds, and its texts.
std::pair<qint64, int> lastRequest();

} // namespace EmbeddingClient

} // namespace corbelia
