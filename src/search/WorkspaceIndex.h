#pragma once

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace corbelia {

class Library;
class SQLite;

// The chunked full-text and vector index of the library's text, kept in the
// library database and fed by triggers on nodes and node_text. Its worker and
// its searches each run on a serial queue of their own with their own
// connection; `counts` is published to the main thread, which alone reads it.
class WorkspaceIndex : public QObject {
    Q_OBJECT
public:
    // One stretch of an item's text between two page, slide or sheet markers.
    struct Segment {
        std::optional<qint64> page;
        QString label;
        QString body;
        bool operator==(const Segment&) const = default;
    };
    // One chunk before it is stored.
    struct Piece {
        std::optional<qint64> page;
        QString body;
        bool operator==(const Piece&) const = default;
    };
    // One queue row's outcome; no pieces when the item leaves the index.
    struct Work {
        qint64 seq = 0;
        QString nodeID;
        std::optional<std::vector<Piece>> pieces;
        QString title;
        bool prose = false;
        qint64 hash = 0;
    };
    // A keyword or meaning hit; two hits of one item on one page share an id.
    struct Hit {
        QString nodeID;
        std::optional<qint64> page;
        QString snippet;
        double score = 0;
        QString id() const { return nodeID + u'#' + QString::number(page.value_or(0)); }
        bool operator==(const Hit&) const = default;
    };
    using Found = Hit;
    using Hits = QList<Hit>;
    struct Counts {
        qint64 items = 0;
        qint64 waiting = 0;
        qint64 chunks = 0;
        qint64 unembedded = 0;
        double seconds = 0;
        qint64 reading = 0;
        qint64 backlog = 0;
        bool operator==(const Counts&) const = default;
    };
    // One row of the literal search's chunk lookup.
    struct KeywordRow {
        QString id;
        std::optional<int> page;
        QString snippet;
    };

    static WorkspaceIndex& shared();

    // Storage (WorkspaceIndex.cpp): tables, queue triggers and the first
    // back-fill; throws SQLite::Failure.
    static void createIndexSchema(SQLite& db);

    // Segments and page text (WorkspaceIndex+Segments.cpp).
    static std::vector<Segment> segments(const QString& text);
    // The item's whole text, or the text of the pages in the closed range;
    // none without a database, a row, any text or a page in the range. Main thread.
    static std::optional<QString> pageText(const QString& id,
                                           const std::optional<std::pair<qint64, qint64>>& pages = std::nullopt);

    // Chunking (WorkspaceIndex+Chunks.cpp).
    static bool isIgnoredPath(const QString& path);
    static std::vector<Piece> pieces(const QString& text);
    static bool isProse(const QString& kind, const QString& ext, const std::optional<QString>& source);
    static QString chunkTitle(const QString& title, const std::optional<QString>& parentTitle);
    // The lower-cased extension of a path's last component; empty without one.
    static QString extensionOf(const QString& path);

    // The chunk store (WorkspaceIndex+Store.cpp).
    static qint64 stableHash(const QString& text);
    static void storeChunks(SQLite& db, const std::vector<Work>& batch);

    // The worker (WorkspaceIndex+Worker.cpp).
    void start(Library& library);
    // Asks for a worker pass about a second later; any thread.
    static void schedule();
    // While held, a pass stops before its next batch; the last release asks
    // for a pass. Any thread.
    static void hold();
    static void release();
    // One batch of at most 64 queue rows; the number handled.
    static int drainQueue(SQLite& db);
    // The counts of the tables on `db`, handed to the main thread.
    static void publishCounts(SQLite& db, double seconds);
    static Counts readCounts(SQLite& db);
    const Counts& counts() const { return m_counts; }

    // Query terms (WorkspaceIndex+Terms.cpp).
    static QStringList words(const QString& text);
    static const QSet<QString>& stopWords();
    static QStringList queryTerms(const QString& query);
    static QString ftsTerm(const QString& term);
    // The quoted words of a query's literal match, one for each word of the
    // query in order, repeats kept; and the match of such words together.
    static QStringList literalPhrases(const QString& query);
    static QString literalMatch(const QStringList& phrases);
    static QString likePattern(const QString& text);
    static bool hasUnspacedScript(const QString& text);
    static bool hasNonASCII(const QString& text);
    // The substring test of node_text's text and its bound value.
    static std::pair<QString, QString> substringCondition(const QString& text);

    // Snippets (WorkspaceIndex+Snippet.cpp).
    static QString snippet(const QString& text, const QStringList& terms, int width);

    // Keyword search over chunks (WorkspaceIndex+Keyword.cpp): called on the
    // main thread, `then` gets the hits there, best first.
    void search(const QString& query, int limit, const std::optional<QSet<QString>>& within,
                std::function<void(const Hits&)> then);
    // The search's work on its queue: ranked over the chunks once the index
    // was filled, else a substring search of the extracted text; trashed
    // items are not yet left out.
    static std::vector<Found> searchRows(SQLite& db, const QString& query, int limit,
                                         const std::optional<QSet<QString>>& scope);
    static QSet<QString> expandScope(const QSet<QString>& scope, const Library& library);
    // The literal search's chunk lookup on the caller's thread and connection;
    // none when the index cannot answer.
    static std::optional<std::vector<KeywordRow>> keywordRows(SQLite& db, const QString& query, int limit, int width,
                                                               const std::optional<QString>& kind,
                                                               const std::optional<std::function<bool(const QString&)>>& accept);

    // Search by meaning (WorkspaceIndex+Meaning.cpp): main thread.
    static void closest(const QString& query, int limit, std::function<void(const Hits&)> then);

    // Page pictures (WorkspaceIndex+PageImage.cpp): a PNG of one page of a
    // file or of a saved website's picture in the pages folder, drawn once
    // while its source stays unchanged; `then` gets its path, or none, on
    // the main thread.
    void pageImage(const QString& id, qint64 page, qint64 size,
                   std::function<void(const std::optional<QString>&)> then);

    // Test verbs (WorkspaceIndex+TestVerbs.cpp).
    void listenForTestVerbs();
    void runTestVerb(const QStringList& words, const QString& log);
    static void appendLine(const QString& line, const QString& log);

    // Hands the library the index services it calls.
    static void registerWithLibrary();

Q_SIGNALS:
    void countsChanged();

private:
    WorkspaceIndex() = default;
    void setCounts(Counts next);

    Counts m_counts;
};

} // namespace corbelia
