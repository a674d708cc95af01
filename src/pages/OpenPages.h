#pragma once

#include <QString>
#include <map>
#include <memory>

namespace corbelia {

class UndoManager;

// The registry of the pages open now: each page's own undo history, and the
// saves the application asks of the page editors before it quits.
class OpenPages {
public:
    static OpenPages& shared();
    ~OpenPages();

    // The page's own undo history, made on first use: a hundred levels,
    // grouped by event. Page edits, icon changes and settings changes all
    // register their undo actions on it. Main thread only.
    UndoManager& history(const QString& pageID);
    // The page's history when one was made, else none; never makes one.
    UndoManager* undoManager(const QString& pageID) const;
    // Forgets the page's history (its actions go with it), so that the next
    // history(pageID) starts afresh.
    void remove(const QString& pageID);

    void saveAll();
    void recordPendingVersions();

private:
    OpenPages() = default;
    std::map<QString, std::unique_ptr<UndoManager>> m_histories;
};

} // namespace corbelia
