#pragma once

#include "library/PageHistory.h"
#include "pages/document/PageSettings.h"

#include <QJsonObject>
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace corbelia {

class UndoManager;

// The registry of the pages open now, in any view of the window: each page's
// one undo history shared by all its views, its settings, its recent
// versions (kept in memory and in the stored page history so that undo
// reaches back across reopening), and the saves the application asks of the
// page editors before something else reads the stored page.
// Main thread only; one instance for the process.
class OpenPages : public QObject {
    Q_OBJECT
public:
    // One version of a page: its document and its icon.
    using PageState = PageHistory::Version;

    // An open editor of a page, as the registry sees it.
    class Editor {
    public:
        virtual ~Editor();
        virtual const QString& savedJSON() const = 0;
        virtual std::optional<double> savedStamp() const = 0;
        virtual void takeStamp(std::optional<double> stamp) = 0;
        virtual bool savePending() const = 0;
        // Whether its last save failed, so that its text waits for the next try.
        virtual bool saveFailing() const { return false; }
        // Whether a write of its text is on its way, whose outcome may
        // start the save again (another writer stored the page meanwhile).
        virtual bool writing() const { return false; }
        // At quit, when no outcome of a write comes back any more: writes
        // what waits at once, merged with what another writer stored since.
        virtual void storeNow() {
            if (savePending()) save(true);
        }
        virtual bool focused() const = 0;
        // The page's stored JSON and stamp, or none when it has no row.
        virtual std::optional<std::pair<QString, std::optional<double>>> storedVersion() = 0;
        virtual void save(bool now) = 0;
        virtual bool merge(const QString& json, bool withEdits, bool fromSave) = 0;
        virtual void adoptStoredVersion(const QString& json, std::optional<double> stamp, bool fromSave) = 0;
        virtual void reload(const QString& json, std::optional<double> stamp) = 0;
        // The document's top-level attributes as the view holds them now.
        virtual std::optional<QJsonObject> documentAttrs() const = 0;
        // Applies settings to the view (look, lock, attributes) and schedules
        // the page's save like any edit.
        virtual void applySettings(const PageSettings& settings) = 0;
        // Typing after this starts a new undo step.
        virtual void breakUndoCoalescing() = 0;
        // Mentions and embedded blocks brought up to date with the library.
        virtual void refreshFromLibrary() {}
        // Drops the text's own undo steps: a version put back by the page's
        // history is a step of that history, not of the text.
        virtual void clearTextUndo() {}
    };

    // What the versions read and write outside the registry: the stored page,
    // the page's icon and the stored page history. The library by default.
    class Store {
    public:
        // The stored history operations, queued in the order issued.
        struct Write {
            enum class Kind { append, restart, reset, dropAfter, rewrite };
            Kind kind = Kind::append;
            PageState state;
            std::optional<PageState> base; // restart: the first of the two
            QString to;                    // rewrite: the new document
        };
        virtual ~Store();
        virtual std::optional<QString> pageDoc(const QString& page) = 0;
        virtual std::optional<QString> icon(const QString& page) = 0;
        // Through the library's icon operation (which registers its own undo).
        virtual void setIcon(const QString& page, const std::optional<QString>& icon) = 0;
        // Writes `to` in place of the stored page that was `from`, in one
        // read-change-save: a change another writer stored over `from`
        // meanwhile is carried over onto `to`, and where it touched the same
        // blocks `to` is written and that writer's version is kept in the
        // page's history.
        virtual void revertPage(const QString& page, const QString& from, const QString& to) = 0;
        virtual std::vector<PageState> storedStates(const QString& page) = 0;
        virtual void write(const QString& page, const Write& write) = 0;
        // The root of the library the pages live in; none when they live in
        // no library, where any change notice may concern them.
        virtual std::optional<QString> libraryRoot() { return std::nullopt; }
    };

    static OpenPages& shared();
    ~OpenPages() override;
    // Tests put a store of their own in place; none restores the library's.
    void setStore(std::unique_ptr<Store> store);

    // The open editors of each page, in registration order.
    void registerEditor(Editor* editor, const QString& pageID);
    // Drops the editor; with its last editor the page's history goes, its
    // version position settles, and two or more versions wait under
    // `earlier` for the page to open again in this run.
    void unregisterEditor(Editor* editor, const QString& pageID);
    std::vector<Editor*> editors(const QString& pageID) const;
    std::vector<QString> openPages() const;

    // Writes every pending save of the page at once.
    void flushSaves(const QString& pageID);
    // Keeps the saves that typing in the page starts, and their tries
    // again, waiting (the test driver does, so that another process's
    // change notice comes first); letting go writes what waits at once.
    // Saves asked for otherwise (a merge's, a flush's) still run.
    void holdTypingSaves(const QString& pageID, bool held);
    bool typingSavesHeld(const QString& pageID) const { return m_heldTypingSaves.contains(pageID); }
    // Every pending save, of all pages (or of the given editors only).
    void flushAllSaves(const std::function<bool(Editor*)>& only = {});
    // Every editor's storeNow(), at quit.
    void storeAllNow();
    // Brings every open editor of the page up to its stored version: when
    // one of them wrote it the others reload; otherwise one merges it and
    // the others without unsaved edits reload. `saving`: the editor whose
    // save asks, which found the change itself rather than being told of it.
    void syncViews(const QString& pageID, const Editor* saving = nullptr);
    // Offers a document written outside the editor (the coworker, a revert)
    // to the page's focused editor, else the first, which saves it; false
    // when no open editor took it and the caller writes it itself.
    bool merge(const QString& json, const QString& pageID);
    // A check of every open page against the library, once per burst.
    void scheduleCheck();
    // A change notice for the library at the root (empty: any library);
    // only one for the pages' own library starts a check.
    void libraryChanged(const QString& root);

    // The page's own undo history, made on first use: a hundred levels,
    // grouped by event, with its stored versions rebuilt as undo steps.
    UndoManager& history(const QString& pageID);
    // The page's history when one was made, else none; never makes one.
    UndoManager* undoManager(const QString& pageID) const;
    // Forgets the page's history (its actions go with it), so that the next
    // history(pageID) starts afresh.
    void remove(const QString& pageID);

    // Settings of each page opened in this run (entries stay).
    const std::map<QString, PageSettings>& settings() const { return m_settings; }
    std::optional<PageSettings> settings(const QString& pageID) const;
    // Stores one entry; notifies when it differs (or always, when forced).
    void record(const PageSettings& settings, const QString& pageID, bool force = false);
    // Changes of an open page's settings, applied to all its views, with undo.
    void setSettings(const PageSettings& settings, const QString& pageID);
    void updateSettings(const QString& pageID, const std::function<void(PageSettings&)>& change);
    void setCover(const std::optional<QString>& cover, const QString& pageID);
    void setFont(PageSettings::Font font, const QString& pageID);
    void toggleSmallText(const QString& pageID);
    void toggleFullWidth(const QString& pageID);
    void toggleLocked(const QString& pageID);
    void unlock(const QString& pageID);
    // The undo name of a change of settings.
    static QString settingsActionName(const PageSettings& from, const PageSettings& to);

    // Versions. A changed save, just before the editor writes it.
    void noteSave(const QString& pageID, const QString& doc, const QString& previous);
    // After the library changed a page's icon (and registered its undo).
    void noteIconChange(const QString& pageID, const std::optional<QString>& from, const std::optional<QString>& to);
    // After the page's history performed an undo or a redo in a view.
    void noteUndo(const QString& pageID);
    // Restores state `to` of the page, leaving `from`: every version step.
    void revert(const QString& pageID, const PageState& to, const PageState& from);
    static QString actionName(const PageState& from, const PageState& to);
    // Drops the versions after the shown one.
    void settle(const QString& pageID);
    void settleAll();
    const std::vector<PageState>& versions(const QString& pageID) const;
    const std::vector<PageState>& earlier(const QString& pageID) const;
    std::optional<int> position(const QString& pageID) const;

    // Two documents alike once null attributes and empty "attrs" are set aside.
    static bool equalInContent(const QString& a, const QString& b);
    static std::optional<QByteArray> canonical(const QString& doc);

    static constexpr int versionsPerPage = 40;
    static constexpr qint64 memoryLimit = 25165824; // bytes of versions across pages

Q_SIGNALS:
    void settingsChanged(const QString& pageID);

private:
    OpenPages();
    Store& store();
    void check();
    void changeSettings(const QString& pageID, const std::function<void(PageSettings&)>& change);
    void rebuild(const QString& pageID, UndoManager& history);
    void addVersion(const QString& pageID, const PageState& state, std::vector<PageState> list,
                    const std::optional<PageState>& base);
    void trimMemory();
    std::optional<QString> currentDoc(const QString& pageID);
    void issue(const QString& pageID, Store::Write write);
    // The editor that takes documents written elsewhere: the focused one, else the first.
    Editor* mergingEditor(const QString& pageID) const;

    std::unique_ptr<Store> m_store;
    std::map<QString, PageSettings> m_settings;
    std::map<QString, std::vector<Editor*>> m_editors;
    std::map<QString, std::unique_ptr<UndoManager>> m_histories;
    std::map<QString, std::vector<PageState>> m_versions;
    std::map<QString, std::vector<PageState>> m_earlier;
    QSet<QString> m_undone;
    QSet<QString> m_reverted;
    std::map<QString, PageState> m_reverting;
    bool m_revertingIcon = false;
    std::map<QString, int> m_position;
    QSet<QString> m_rewritten;
    bool m_checkQueued = false;
    QSet<QString> m_heldTypingSaves;
};

} // namespace corbelia
