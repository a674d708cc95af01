#pragma once

#include <QString>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace corbelia {

class UndoManager;

// The registry of the pages open now: each page's own undo history, and the
// saves the application asks of the page editors before it quits.
class OpenPages {
public:
    // An open editor of a page, as the registry sees it.
    class Editor {
    public:
        virtual ~Editor();
        virtual const QString& savedJSON() const = 0;
        virtual std::optional<double> savedStamp() const = 0;
        virtual void takeStamp(std::optional<double> stamp) = 0;
        virtual bool savePending() const = 0;
        virtual bool focused() const = 0;
        // The page's stored JSON and stamp, or none when it has no row.
        virtual std::optional<std::pair<QString, std::optional<double>>> storedVersion() = 0;
        virtual void save(bool now) = 0;
        virtual bool merge(const QString& json, bool withEdits, bool fromSave) = 0;
        virtual void adoptStoredVersion(const QString& json, std::optional<double> stamp, bool fromSave) = 0;
        virtual void reload(const QString& json, std::optional<double> stamp) = 0;
    };

    static OpenPages& shared();
    ~OpenPages();

    // The open editors of each page. Main thread only.
    void registerEditor(Editor* editor, const QString& pageID);
    // Drops the editor; the page's history goes with its last editor.
    void unregisterEditor(Editor* editor, const QString& pageID);
    std::vector<Editor*> editors(const QString& pageID) const;
    // Brings every open editor of the page up to its stored version: when
    // one of them wrote it the others reload; otherwise one merges it and
    // the others without unsaved edits reload.
    void refreshEditors(const QString& pageID);
    // Merges the coworker's version into the focused editor of the page
    // (else the first) and saves it; false when the page is not open.
    bool mergeCoworkerChange(const QString& json, const QString& pageID);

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
    std::map<QString, std::vector<Editor*>> m_editors;
};

} // namespace corbelia
