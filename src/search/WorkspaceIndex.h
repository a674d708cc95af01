#pragma once

#include <QString>
#include <atomic>
#include <optional>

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

    void start(Library& library);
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
