/*
 * Asks the embedding server on this machine for vectors and sorts what can go wrong into two
 * kinds. Unavailable means no usable answer and makes callers give up; Rejected means the server
 * turned the texts down, which embedPassages() answers by narrowing the batch to find the cause.
 * embedQuery() keeps recent results in a cache. The cache and the figures of the last request are
 * shared between threads, each under its own lock.
 */
#include "search/EmbeddingClient.h"

#include "library/NodeText.h"
#include "search/EmbeddingRuntime.h"
#include "search/PictureLabels.h"
#include "search/SmartSearch.h"

#include "platform/Log.h"

#include <QElapsedTimer>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <cmath>
#include <mutex>

namespace corbelia::EmbeddingClient {

namespace {

constexpr int components = 256;
constexpr int queryLength = 600;
constexpr int shortPassage = 300;
constexpr int cacheLimit = 200;
constexpr double requestTimeout = 120;

std::mutex cacheLock;
QHash<QString, Vector> cache;
std::mutex figuresLock;
qint64 lastMillis = 0;
int lastCount = 0;

QString passageOf(const QString& title, const QString& text)
{
    return QStringLiteral("title: ") + title + QStringLiteral(" | text: ") + text;
}

// Keeps the first 256 components of a vector that may be longer and scales them back to length 1.
// Components 3 and 4 with zeros after them have length 5 and become 0.6 and 0.8.
std::optional<Vector> unitVector(const QJsonArray& embedding)
{
    if (embedding.size() < components) return std::nullopt;
    Vector out(components);
    float squares = 0;
    for (int i = 0; i < components; ++i) {
        if (!embedding[i].isDouble()) return std::nullopt;
        out[size_t(i)] = float(embedding[i].toDouble());
        squares += out[size_t(i)] * out[size_t(i)];
    }
    // Written as a negation so that NaN is turned away along with zero.
    if (!(squares > 0)) return std::nullopt;
    const float length = std::sqrt(squares);
    for (float& v : out) v /= length;
    return out;
}

} // namespace

Outcome requestEmbeddings(const QStringList& texts)
{
    if (!smartSearchInstalled()) return Unavailable{};
    const std::optional<int> port = embeddingServerPort();
    if (!port) return Unavailable{};
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/v1/embeddings").arg(*port)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("input"), QJsonArray::fromStringList(texts)}})
                                .toJson(QJsonDocument::Compact);
    QElapsedTimer clock;
    clock.start();
    const std::optional<HTTPAnswer> answer = performRequest(request, body, requestTimeout);
    if (!answer) return Unavailable{};
    if (answer->status != 200) {
        // A status below 400 or a 503 says nothing about the texts, so it counts as Unavailable.
        // Others, such as 400 or 500, are Rejected and lead embedPassages() to try smaller
        // requests.
        if (answer->status < 400 || answer->status == 503) return Unavailable{};
        return Rejected{};
    }
    const QJsonDocument document = QJsonDocument::fromJson(answer->body);
    if (!document.isObject()) return Unavailable{};
    const QJsonValue data = document.object().value(QStringLiteral("data"));
    if (!data.isArray() || data.toArray().size() != texts.size()) return Unavailable{};
    // Vectors are placed by the index each item carries, not by arrival: an item with index 1 goes
    // to placed[1] even when it comes first.
    std::vector<std::optional<Vector>> placed(size_t(texts.size()));
    for (const QJsonValue& item : data.toArray()) {
        if (!item.isObject()) return Unavailable{};
        const QJsonValue index = item.toObject().value(QStringLiteral("index"));
        // A missing index becomes -1, and 1.5 fails the floor test; either one discards the whole
        // answer.
        const double at = index.toDouble(-1);
        if (!index.isDouble() || at != std::floor(at) || at < 0 || at >= double(texts.size())) return Unavailable{};
        const QJsonValue embedding = item.toObject().value(QStringLiteral("embedding"));
        if (!embedding.isArray()) return Unavailable{};
        std::optional<Vector> vector = unitVector(embedding.toArray());
        if (!vector) return Unavailable{};
        placed[size_t(at)] = std::move(vector);
    }
    {
        // Both figures change under one lock, so lastRequest() never pairs the time of one request
        // with the count of another.
        std::lock_guard held(figuresLock);
        lastMillis = clock.elapsed();
        lastCount = int(texts.size());
    }
    touchEmbeddingServer();
    std::vector<Vector> out;
    for (std::optional<Vector>& vector : placed) {
        // The item count already matches, so a gap here means that some index came twice.
        if (!vector) return Unavailable{};
        out.push_back(std::move(*vector));
    }
    return out;
}

std::optional<Vector> embedQuery(const QString& query)
{
    // The trimmed and shortened text is also the cache key, so " cats " and "cats" share one
    // entry.
    const QString cleaned = firstCharacters(query.trimmed(), queryLength);
    if (cleaned.isEmpty() || !embeddingServerAllowed()) return std::nullopt;
    {
        // The lock is let go before the request, which can take up to 120 s, so other queries can
        // use the cache meanwhile. Two threads may then ask for the same text, and the later
        // insert replaces the earlier.
        std::lock_guard held(cacheLock);
        if (const auto it = cache.constFind(cleaned); it != cache.constEnd()) return *it;
    }
    const Outcome outcome = requestEmbeddings({QStringLiteral("task: search result | query: ") + cleaned});
    const auto* vectors = std::get_if<std::vector<Vector>>(&outcome);
    if (!vectors || vectors->empty()) return std::nullopt;
    std::lock_guard held(cacheLock);
    // The cache may reach 201 entries; the next new query empties it and starts over with one.
    if (cache.size() > cacheLimit) cache.clear();
    cache.insert(cleaned, vectors->front());
    return vectors->front();
}

std::optional<std::vector<Vector>> embedPassages(const std::vector<std::pair<QString, QString>>& pairs)
{
    QStringList whole;
    for (const auto& [title, text] : pairs) whole << passageOf(title, passageText(text));
    // All passages go out in one request first; the loop below is reached only when the server
    // rejects it.
    Outcome outcome = requestEmbeddings(whole);
    if (auto* vectors = std::get_if<std::vector<Vector>>(&outcome)) return std::move(*vectors);
    // One Unavailable gives up the whole batch, here and in the loop, so a caller never gets a
    // partial list.
    if (std::holds_alternative<Unavailable>(outcome)) return std::nullopt;
    if (pairs.empty()) return std::vector<Vector>{};
    std::vector<Vector> out;
    for (size_t i = 0; i < pairs.size(); ++i) {
        // A single passage skips this step, since the request just rejected was that very one.
        if (pairs.size() >= 2) {
            outcome = requestEmbeddings({whole[qsizetype(i)]});
            if (auto* vectors = std::get_if<std::vector<Vector>>(&outcome)) {
                out.push_back(vectors->front());
                continue;
            }
            if (std::holds_alternative<Unavailable>(outcome)) return std::nullopt;
        }
        // Second try with the same title and the text cut to 300 characters, in case the length
        // was the reason.
        outcome = requestEmbeddings(
            {passageOf(pairs[i].first, passageText(firstCharacters(pairs[i].second, shortPassage)))});
        if (auto* vectors = std::get_if<std::vector<Vector>>(&outcome)) {
            out.push_back(vectors->front());
        } else if (std::holds_alternative<Unavailable>(outcome)) {
            return std::nullopt;
        } else {
            log(QStringLiteral("smart search: a passage of \"") + pairs[i].first +
                QStringLiteral("\" was turned away by the server, skipped"));
            // The empty vector holds the place, so that out[i] still belongs to pairs[i].
            out.emplace_back();
        }
    }
    // Passages turned away even when short are kept as such, so that they
    // are stored as having no vector rather than asked for again and again.
    return out;
}

std::pair<qint64, int> lastRequest()
{
    // Gives {0, 0} until a request has brought back usable vectors.
    std::lock_guard held(figuresLock);
    return {lastMillis, lastCount};
}

} // namespace corbelia::EmbeddingClient
