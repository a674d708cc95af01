/*
 * Reports on background work and the picture cache, and measures the searches against a list of
 * questions. A "searchbench" line starts a SearchBench, which goes from answer to answer by
 * callbacks: next, words, meaning, hybrid, then next again, until finish writes the results as
 * JSON. m_at, m_entry and m_clock belong to the question under way, so only one search of a run
 * may be out at a time.
 */
#include "automation/TestDriver.h"

#include "library/Library.h"
#include "media/ImageStore.h"
#include "platform/MemoryPressure.h"
#include "platform/Log.h"
#include "search/Indexer.h"
#include "search/Search.h"
#include "search/WorkspaceIndex.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSaveFile>
#include <memory>

namespace corbelia {

namespace {

// One "searchbench" run: each question through the keyword search, the
// search by meaning and the index's full-text search, one after another,
// each timed alone; the next question starts when the last search of the
// one before has answered. The results file is written at the end.
class SearchBench : public std::enable_shared_from_this<SearchBench> {
public:
    // The object must be held by a shared_ptr before next() is called, since shared_from_this
    // needs one. After that the copies of `self` in the callbacks keep the run alive, even when
    // the caller has let go of it.
    SearchBench(QStringList questions, QString output)
        : m_questions(std::move(questions))
        , m_output(std::move(output))
    {
    }

    void next()
    {
        // With no questions the first call goes straight to finish, which writes an empty array.
        if (m_at >= m_questions.size()) return finish();
        m_entry = QJsonObject{{QStringLiteral("q"), m_questions[m_at]}};
        m_clock.start();
        auto self = shared_from_this();
        Search::shared().find(m_questions[m_at], false, std::nullopt, std::nullopt, 30, nullptr,
                              [self](const Search::Hits& hits) { self->words(hits); });
    }

private:
    // Gives the whole milliseconds since the last start and starts the clock again for the next
    // search.
    qint64 lap()
    {
        const qint64 ms = m_clock.elapsed();
        m_clock.start();
        return ms;
    }

    void words(const Search::Hits& hits)
    {
        const qint64 ms = lap();
        QJsonArray found;
        // Cut to the number asked for, here and in the two steps below, so that a question has at
        // most 30, 5 and 12 records from the three searches.
        for (const Search::Hit& hit : hits.mid(0, 30)) found.append(TestDriver::hitRecord(hit.id, Library::shared()));
        m_entry[QStringLiteral("words")] = found;
        m_entry[QStringLiteral("wordsMs")] = ms;
        auto self = shared_from_this();
        WorkspaceIndex::closest(m_questions[m_at], 5,
                                [self](const WorkspaceIndex::Hits& hits) { self->meaning(hits); });
    }

    void meaning(const WorkspaceIndex::Hits& hits)
    {
        const qint64 ms = lap();
        QJsonArray found;
        for (const WorkspaceIndex::Hit& hit : hits.mid(0, 5)) {
            QJsonObject record = TestDriver::hitRecord(hit.nodeID, Library::shared());
            record[QStringLiteral("score")] = hit.score;
            found.append(record);
        }
        m_entry[QStringLiteral("meaning")] = found;
        m_entry[QStringLiteral("meaningMs")] = ms;
        auto self = shared_from_this();
        WorkspaceIndex::shared().search(m_questions[m_at], 12, std::nullopt,
                                        [self](const WorkspaceIndex::Hits& hits) { self->hybrid(hits); });
    }

    void hybrid(const WorkspaceIndex::Hits& hits)
    {
        const qint64 ms = lap();
        QJsonArray found;
        for (const WorkspaceIndex::Hit& hit : hits.mid(0, 12))
            found.append(TestDriver::hitRecord(hit.nodeID, Library::shared()));
        m_entry[QStringLiteral("hybrid")] = found;
        m_entry[QStringLiteral("hybridMs")] = ms;
        // The entry goes in only now, with all three answers in it. m_at must move on before
        // next(), which would otherwise ask the same question again.
        m_results.append(m_entry);
        ++m_at;
        next();
    }

    void finish()
    {
        // QSaveFile writes to a temporary file and replaces the target at commit, so a reader does
        // not meet half a file and a failed write leaves older results in place.
        QSaveFile file(m_output);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(QJsonDocument(m_results).toJson(QJsonDocument::Indented));
            file.commit();
        }
        log(QStringLiteral("TestDriver searchbench: ") + QString::number(m_results.size()) +
            QStringLiteral(" questions -> ") + m_output);
    }

    QStringList m_questions;
    QString m_output;
    qsizetype m_at = 0;
    QJsonObject m_entry;
    QJsonArray m_results;
    QElapsedTimer m_clock;
};

// The questions of the file at `path`: a JSON array of strings, else none.
QStringList questionsIn(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    QStringList questions;
    // All or nothing: ["a", 3] gives no questions, not one. Text that is not a JSON array leaves
    // the loop nothing to walk and gives none either.
    for (const QJsonValue& value : document.array()) {
        if (!value.isString()) return {};
        questions << value.toString();
    }
    return questions;
}

} // namespace

// An id the library does not know gives a record with the id alone, so a hit is still counted in
// the results. A node without a known parent gets an empty folder.
QJsonObject TestDriver::hitRecord(const QString& id, const Library& library)
{
    const std::optional<Node> node = library.node(id);
    if (!node) return {{QStringLiteral("id"), id}};
    const std::optional<Node> parent = node->parentID ? library.node(*node->parentID) : std::nullopt;
    return {{QStringLiteral("id"), id},
            {QStringLiteral("title"), node->title},
            {QStringLiteral("folder"), parent ? parent->title : QString()},
            {QStringLiteral("kind"), toText(node->kind)}};
}

bool TestDriver::runSearchVerb(const Line& line)
{
    if (line.words[0] == u"background") {
        // Whether the work that reads the library's files by itself is under
        // way: the text reader's pass and the thumbnails asked for.
        log(QStringLiteral("TestDriver background: text ") +
            (Indexer::shared().running() ? QStringLiteral("reading") : QStringLiteral("idle")) +
            QStringLiteral(", thumbnails ") + QString::number(ImageStore::shared().thumbnailsPending()));
        return true;
    }
    if (line.words[0] == u"memory") {
        // "memory warning" and "memory critical" come as the kernel's events
        // do; either way the reply tells what the picture cache still holds.
        if (line.word(1) == u"warning") MemoryPressure::post(MemoryPressure::Level::warning);
        else if (line.word(1) == u"critical") MemoryPressure::post(MemoryPressure::Level::critical);
        PictureCache& cache = ImageStore::shared().cache();
        log(QStringLiteral("TestDriver memory: ") + QString::number(cache.count()) + QStringLiteral(" pictures, ") +
            QString::number(cache.total()) + QStringLiteral(" bytes"));
        return true;
    }
    // Needs two paths, the questions and then the results. The first is a single word, so it
    // cannot hold a space.
    if (line.words[0] != u"searchbench" || line.count() < 3) return false;
    auto bench = std::make_shared<SearchBench>(questionsIn(line.word(1)), fileURLs({line.word(2)}).value(0));
    bench->next();
    // Holds later lines for 0.1 s only, while the run may go on much longer. A script can tell the
    // end by the "TestDriver searchbench:" line in the log.
    wait(0.1);
    return true;
}

} // namespace corbelia
