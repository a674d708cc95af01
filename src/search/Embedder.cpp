#include "search/Embedder.h"

#include "platform/Defaults.h"
#include "platform/SentenceEmbedding.h"
#include "search/EmbeddingClient.h"
#include "search/EmbeddingRuntime.h"
#include "search/SmartSearch.h"

#include <QCoreApplication>
#include <QTimer>
#include <QtEndian>
#include <algorithm>
#include <cmath>

namespace corbelia {

const QString Embedder::gemmaTag = QStringLiteral("gemma2-text-q4:256");
const QString Embedder::sentenceTag = QStringLiteral("nl-sentence-en-512");
const QString Embedder::contextualPrefix = QStringLiteral("nl-contextual:");

namespace {

constexpr int idleSeconds = 180;
constexpr int retrySeconds = 60;
// Only the start of a text is looked at for its language.
constexpr int languageSampleLength = 400;
// Only a text surely in another language is turned away.
constexpr double foreignCertainty = 0.8;

std::mutex& lock()
{
    static std::mutex made;
    return made;
}

// Guarded by lock().
std::unique_ptr<Embedder>& current()
{
    static std::unique_ptr<Embedder> held;
    return held;
}
QDateTime lastUse;
bool idleWatch = false;

} // namespace

Embedder::Embedder(EmbeddingModel kind) : m_kind(kind), m_made(QDateTime::currentDateTimeUtc())
{
    // No contextual model exists on this platform; the server's model goes
    // through the client and holds nothing here.
    if (kind == EmbeddingModel::sentence && SentenceEmbedding::dimension == 512) {
        m_sentenceModel = true;
        m_tag = sentenceTag;
    }
}

std::optional<EmbeddingModel> Embedder::modelFor(const QString& tag)
{
    if (tag == gemmaTag) return EmbeddingModel::gemma;
    if (tag.startsWith(contextualPrefix)) return EmbeddingModel::contextual;
    if (tag == sentenceTag) return EmbeddingModel::sentence;
    return std::nullopt;
}

QString Embedder::preferredTag()
{
    const int failed = Defaults::shared().value(QStringLiteral("smartSearchFailedStarts"), 0).toInt();
    if (serverBuildRunsHere() && smartSearchInstalled() && failed < failedStartsLimit) return gemmaTag;
    // No contextual model here: the sentence model's tag.
    return sentenceTag;
}

void Embedder::armIdleWatch()
{
    idleWatch = true;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    QMetaObject::invokeMethod(app, [] {
        QTimer::singleShot((idleSeconds + 1) * 1000, QCoreApplication::instance(), [] {
            std::lock_guard held(lock());
            if (lastUse.secsTo(QDateTime::currentDateTimeUtc()) >= idleSeconds) {
                current().reset();
                idleWatch = false;
            } else {
                armIdleWatch();
            }
        });
    });
}

Embedder& Embedder::instance(EmbeddingModel kind, const QString& tag)
{
    lastUse = QDateTime::currentDateTimeUtc();
    std::unique_ptr<Embedder>& held = current();
    if (held && held->m_kind == kind) {
        if (held->m_tag && *held->m_tag == tag) return *held;
        // A model that failed, or whose tag changed, is tried again at most once a minute.
        if (held->m_made.secsTo(lastUse) < retrySeconds) return *held;
    }
    held.reset(new Embedder(kind));
    if (!idleWatch) armIdleWatch();
    return *held;
}

bool Embedder::isUsable(const QString& tag)
{
    if (tag == gemmaTag) {
        if (!embeddingServerPort()) return false;
        touchEmbeddingServer();
        return true;
    }
    const std::optional<EmbeddingModel> kind = modelFor(tag);
    if (!kind) return false;
    std::lock_guard held(lock());
    const Embedder& made = instance(*kind, tag);
    return made.m_tag && *made.m_tag == tag;
}

std::optional<std::vector<float>> Embedder::embed(const QString& text, const QString& tag,
                                                  const std::optional<QString>& languageOf)
{
    if (tag == gemmaTag) return EmbeddingClient::embedQuery(text);
    const std::optional<EmbeddingModel> kind = modelFor(tag);
    if (!kind) return std::nullopt;
    std::lock_guard held(lock());
    Embedder& made = instance(*kind, tag);
    if (!made.m_tag || *made.m_tag != tag) return std::nullopt;
    return made.vector(text, languageOf.value_or(text));
}

std::optional<std::vector<float>> Embedder::vector(const QString& text, const QString& languageSample)
{
    if (text.isEmpty()) return std::nullopt;
    m_language.reset();
    m_language.process(languageSample.left(languageSampleLength));
    if (const std::optional<QString> language = m_language.dominantLanguage(); language && *language != u"en") {
        const std::map<QString, double> odds = m_language.hypotheses(1);
        const auto found = odds.find(*language);
        if (found != odds.end() && found->second > foreignCertainty) return std::nullopt;
    }
    if (!m_sentenceModel) return std::nullopt;
    const std::optional<std::vector<double>> raw = SentenceEmbedding::vector(text);
    if (!raw || raw->size() != size_t(SentenceEmbedding::dimension)) return std::nullopt;
    double length = 0;
    for (double v : *raw) length += v * v;
    length = std::sqrt(length);
    if (!(length > 0)) return std::nullopt;
    std::vector<float> out(raw->size());
    for (size_t i = 0; i < raw->size(); ++i) out[i] = float((*raw)[i] / length);
    return out;
}

QByteArray Embedder::quantize(const std::vector<float>& vector)
{
    float largest = 0;
    for (float v : vector) largest = std::max(largest, std::abs(v));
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
