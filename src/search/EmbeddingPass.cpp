/*
 * Gives prose chunks whose vec is NULL their vectors from the local server, a batch a call. The
 * column carries the state: NULL waits, an empty blob is a passage the server turned away,
 * anything longer is a quantized vector. embedPass() decides whether to work at all, lets
 * settleModel() bring index_meta in line with the preferred model, then reads its rows. It reads
 * the stored tag again in the writing transaction, so that vectors of two models don't mix.
 */
#include "search/EmbeddingPass.h"

#include "search/Embedder.h"
#include "search/EmbeddingClient.h"
#include "search/Graphemes.h"
#include "search/SmartSearch.h"

#include "library/SQLite.h"
#include "platform/Log.h"
#include "platform/PowerState.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <thread>

namespace corbelia {

namespace {

constexpr int batchChunks = 16;

struct Waiting {
    qint64 id;
    QString title;
    QString body;
};

bool anyWaiting(SQLite& db)
{
    try {
        return !db.query<int>(QStringLiteral("SELECT 1 FROM chunks WHERE prose = 1 AND vec IS NULL LIMIT 1"), {},
                              [](SQLite::Statement&) { return 1; })
                    .empty();
    } catch (const SQLite::Failure&) {
        return false;
    }
}

std::optional<QString> readModel(SQLite& db)
{
    const std::vector<QString> rows = db.query<QString>(
        QStringLiteral("SELECT value FROM index_meta WHERE key = 'vectors.model'"), {},
        [](SQLite::Statement& s) { return s.string(0); });
    if (rows.empty()) return std::nullopt;
    return rows.front();
}

} // namespace

// Limits are in characters as Graphemes counts them. A tag that names no known model gets the
// smallest, 420.
int EmbeddingPass::passageLimit(const QString& tag)
{
    switch (Embedder::modelFor(tag).value_or(EmbeddingModel::sentence)) {
    case EmbeddingModel::gemma: return 1800;
    case EmbeddingModel::contextual: return 900;
    case EmbeddingModel::sentence: return 420;
    }
    return 420;
}

// The cut falls at the last space within the limit: "alpha beta gamma" at 12 has the head "alpha
// beta g" and gives "alpha beta". A head without a space is returned whole, so a long unbroken
// word is cut inside.
QString EmbeddingPass::clipPassage(const QString& body, int limit)
{
    static const QRegularExpression runs(QStringLiteral("\\s+"));
    QString text = body;
    text.replace(runs, QStringLiteral(" "));
    const Graphemes g(text);
    if (g.count() <= limit) return text;
    // The count is above the limit here, so offset(limit) is a real boundary and no character is
    // split.
    const QString head = text.left(g.offset(limit));
    const qsizetype space = head.lastIndexOf(u' ');
    return space < 0 ? head : head.left(space);
}

namespace {

// Once per library: the vectors that a word-hash stand-in of ours stored
// under the system sentence model's tag carry no meaning and go. No vectors
// are stored under that tag since (Embedder.h).
void dropStandInVectors(SQLite& db)
{
    try {
        const bool done = !db.query<int>(QStringLiteral("SELECT 1 FROM index_meta WHERE key = 'vectors.stand-in'"), {},
                                         [](SQLite::Statement&) { return 1; })
                               .empty();
        if (done) return;
        const std::optional<QString> stored = readModel(db);
        db.transaction([&] {
            if (stored.value_or(Embedder::sentenceTag) == Embedder::sentenceTag) {
                db.run(QStringLiteral("UPDATE chunks SET vec = NULL WHERE length(vec) > 0"));
                log(QStringLiteral("workspace index: dropped the vectors of the word-hash stand-in"));
            }
            db.run(QStringLiteral("INSERT OR REPLACE INTO index_meta (key, value) VALUES ('vectors.stand-in', '1')"));
        });
    } catch (const SQLite::Failure&) {
    }
}

} // namespace

// Two one-time steps, each marked done by a row in index_meta, come before the switch. Database
// failures don't reach the caller and the preferred tag is returned regardless; embedPass()
// compares it with the stored one before it writes.
QString EmbeddingPass::settleModel(SQLite& db)
{
    try {
        const bool done = !db.query<int>(QStringLiteral("SELECT 1 FROM index_meta WHERE key = 'vectors.words'"), {},
                                         [](SQLite::Statement&) { return 1; })
                               .empty();
        if (!done)
            db.transaction([&] {
                // Puts turned-away prose chunks back to waiting. Without the flag set below, each
                // batch would reset them and they would be sent again and again.
                db.run(QStringLiteral("UPDATE chunks SET vec = NULL WHERE prose = 1 AND length(vec) = 0"));
                db.run(QStringLiteral("INSERT OR REPLACE INTO index_meta (key, value) VALUES ('vectors.words', '1')"));
            });
    } catch (const SQLite::Failure&) {
    }
    const QString model = Embedder::preferredTag();
    dropStandInVectors(db);
    std::optional<QString> key;
    try {
        key = readModel(db);
    } catch (const SQLite::Failure&) {
    }
    const QString stored = key.value_or(Embedder::sentenceTag);
    if (model != stored || !key) {
        try {
            db.transaction([&] {
                // Empty blobs go too, since a passage turned away under one model says nothing
                // about the next. When no tag was stored and the preferred model is the default,
                // the vectors stay and the tag is just recorded.
                if (stored != model) db.run(QStringLiteral("UPDATE chunks SET vec = NULL WHERE vec IS NOT NULL"));
                db.run(QStringLiteral("INSERT OR REPLACE INTO index_meta (key, value) VALUES ('vectors.model', ?)"), {model});
            });
            if (stored != model)
                log(QStringLiteral("workspace index: vectors move from ") + stored + QStringLiteral(" to ") + model);
        } catch (const SQLite::Failure& failure) {
            log(QStringLiteral("workspace index vectors: ") + failure.description());
        }
    }
    return model;
}

int EmbeddingPass::embedPass(SQLite& db)
{
    bool pause = lowPowerMode() || runsHot();
    // A broken server pauses the pass only when the index is on the gemma model; under another
    // tag, settleModel() still gets to run.
    if (!pause && embeddingServerBroken()) try {
            pause = readModel(db) == Embedder::gemmaTag;
        } catch (const SQLite::Failure&) {
        }
    if (pause) return anyWaiting(db) ? -1 : 0;
    const QString model = settleModel(db);
    const std::optional<EmbeddingModel> kind = Embedder::modelFor(model);
    if (!kind) return 0;
    std::vector<Waiting> rows;
    try {
        rows = db.query<Waiting>(QStringLiteral("SELECT id, title, body FROM chunks WHERE prose = 1 AND vec IS NULL") +
                                     (*kind == EmbeddingModel::gemma ? QStringLiteral(" ORDER BY id DESC") : QString()) +
                                     QStringLiteral(" LIMIT ") + QString::number(batchChunks),
                                 {}, [](SQLite::Statement& s) { return Waiting{s.int_(0), s.string(1), s.string(2)}; });
    } catch (const SQLite::Failure&) {
    }
    if (rows.empty()) return 0;
    // Asked after the query, so that an index with nothing waiting answers 0 even while the model
    // can't be used.
    if (!Embedder::isUsable(model)) return -1;
    QElapsedTimer clock;
    clock.start();
    const int limit = passageLimit(model);
    // A row left without a blob is skipped when writing and stays NULL, to come up in a later
    // batch.
    std::vector<std::optional<QByteArray>> blobs(rows.size());
    // Only the server's model is usable here (Embedder.h).
    std::vector<std::pair<QString, QString>> pairs;
    for (const Waiting& row : rows) pairs.emplace_back(row.title, clipPassage(row.body, limit));
    const std::optional<std::vector<EmbeddingClient::Vector>> vectors = EmbeddingClient::embedPassages(pairs);
    if (!vectors) return -1;
    for (size_t i = 0; i < rows.size() && i < vectors->size(); ++i)
        blobs[i] = (*vectors)[i].empty() ? QByteArray("") : Embedder::quantize((*vectors)[i]);
    try {
        db.transaction([&] {
            std::optional<QString> current = readModel(db);
            if (current != model) return;
            const std::unique_ptr<SQLite::Statement> update = db.prepare(QStringLiteral("UPDATE chunks SET vec = ? WHERE id = ?"));
            for (size_t i = 0; i < rows.size(); ++i) {
                if (!blobs[i]) continue;
                update->bind({*blobs[i], rows[i].id});
                update->run();
            }
        });
    } catch (const SQLite::Failure& failure) {
        log(QStringLiteral("workspace index vectors: ") + failure.description());
        return -1;
    }
    if (*kind == EmbeddingModel::gemma)
        log(QStringLiteral("smart search: ") + QString::number(rows.size()) + QStringLiteral(" passages in ") +
            QString::number(EmbeddingClient::lastRequest().first) + QStringLiteral(" ms"));
    if (!qEnvironmentVariableIsSet("CORBELIA_FAST_INDEX")) {
        const double elapsed = double(clock.nsecsElapsed()) / 1e9;
        // Rests 1.5 times as long as the batch took, and at least 10 ms: a 2 s batch is followed
        // by 3 s of sleep, so work fills about 40% of the time.
        std::this_thread::sleep_for(std::chrono::duration<double>(std::max(1.5 * elapsed, 0.01)));
    }
    return int(rows.size());
}

} // namespace corbelia
