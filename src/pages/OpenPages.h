#pragma once

#include <QHash>
#include <QPointer>

namespace corbelia {

class UndoManager;

// The registry of the page editors open now: each page's own undo history,
// and the saves the application asks of them before it quits.
class OpenPages {
public:
    static OpenPages& shared();

    // The undo history of the first live editor open on `pageID`, or none.
    UndoManager* undoManager(const QString& pageID) const;
    void add(const QString& pageID, UndoManager* history);
    void remove(const QString& pageID);

    void saveAll();
    void recordPendingVersions();

private:
    OpenPages() = default;
    QHash<QString, QPointer<UndoManager>> m_histories;
};

} // namespace corbelia
