#pragma once

#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <optional>
#include <vector>

namespace corbelia {

class Library;
class SQLite;

// The chunked full-text and vector index of the library's text, kept in the
// library database and fed by triggers on nodes and node_text.
class WorkspaceIndex {
public:
    static WorkspaceIndex& shared();

    // Creates the index's tables and queue triggers when missing; throws SQLite::Failure.
    static void createIndexSchema(SQLite& db);
    // True when a component of the path is a vendored or tool folder.
    static bool isVendored(const QString& path);
    // The folders that are never read: the same test.
    static bool isIgnored(const QString& path) { return isVendored(path); }

    // One full-text row: the item, the page of the passage, the passage.
    struct KeywordRow {
        QString id;
        std::optional<int> page;
        QString snippet;
    };
    // The index's own lookup of a normalised query on `db`, on the caller's
    // thread; none when the index declines, and keyword search then scans the
    // extracted text itself. The chunk index does not answer yet, so it
    // always declines.
    static std::optional<std::vector<KeywordRow>> keywordRows(SQLite& db, const QString& query, int limit, int width,
                                                               const std::optional<QString>& kind,
                                                               const std::optional<std::function<bool(const QString&)>>& allow);

    void start(Library& library);
    // Answers the driver's "index palette" lines when a command file drives the app.
    void listenForTestVerbs();
    void runTestVerb(const QStringList& words, const QString& log);
    static void appendLine(const QString& line, const QString& log);
    // Asks for a worker pass; callable from any thread.
    void schedule();
    bool pending() const { return m_pending.load(); }

    // An item's whole extracted text from node_text, page markers and all;
    // none without a database, a row or any text. Main thread.
    static std::optional<QString> pageText(const QString& id);

    // Hands the library the index services it calls.
    static void registerWithLibrary();

private:
    WorkspaceIndex() = default;
    std::atomic<bool> m_pending{false};
    QString m_databasePath;
};

} // namespace corbelia
