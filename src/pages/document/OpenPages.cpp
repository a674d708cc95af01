/*
 * Tracks which editors show each page and keeps them in step with the stored version. Registering
 * an editor records its settings; unregistering the last one takes down the page's undo history
 * and sets its versions aside. A library notice passes through scheduleCheck to one queued check,
 * which runs syncViews on each open page before refreshing its editors. Loops that call into
 * editors work on copies of the lists, so registration can change meanwhile without invalidating
 * the iteration.
 */
#include "pages/document/OpenPages.h"

#include "library/Library.h"
#include "platform/DistributedNotifications.h"
#include "platform/MainThread.h"
#include "platform/UndoManager.h"

#include <QDir>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <tuple>

namespace corbelia {

namespace {

// Without a library (tests of the editor alone) versions live in memory only.
class NoStore : public OpenPages::Store {
public:
    std::optional<QString> pageDoc(const QString&) override { return std::nullopt; }
    std::optional<QString> icon(const QString&) override { return std::nullopt; }
    void setIcon(const QString&, const std::optional<QString>&) override {}
    void revertPage(const QString&, const QString&, const QString&) override {}
    std::vector<OpenPages::PageState> storedStates(const QString&) override { return {}; }
    void write(const QString&, const Write&) override {}
};

} // namespace

OpenPages::Editor::~Editor() = default;
OpenPages::Store::~Store() = default;

OpenPages& OpenPages::shared()
{
    static OpenPages* pages = new OpenPages; // lives for the process
    return *pages;
}

OpenPages::OpenPages() = default;
OpenPages::~OpenPages() = default;

void OpenPages::setStore(std::unique_ptr<Store> store)
{
    m_store = std::move(store);
}

// Fills an empty slot on first use, so there is a store even before setStore. The reference lasts
// only until the next setStore, which destroys the old store.
OpenPages::Store& OpenPages::store()
{
    if (!m_store) m_store = std::make_unique<NoStore>();
    return *m_store;
}

UndoManager& OpenPages::history(const QString& pageID)
{
    CORBELIA_ASSERT_MAIN();
    std::unique_ptr<UndoManager>& slot = m_histories[pageID];
    if (!slot) {
        // The slot is filled before rebuild runs, so a nested history() call for the same page
        // finds this manager instead of making a second one.
        slot = std::make_unique<UndoManager>();
        slot->setLevelsOfUndo(100);
        slot->setGroupsByEvent(true);
        rebuild(pageID, *slot);
    }
    return *slot;
}

UndoManager* OpenPages::undoManager(const QString& pageID) const
{
    const auto found = m_histories.find(pageID);
    return found == m_histories.end() ? nullptr : found->second.get();
}

void OpenPages::remove(const QString& pageID)
{
    const auto found = m_histories.find(pageID);
    if (found == m_histories.end()) return;
    // Out of the map first: an action that runs while the stacks go must not
    // find the history again.
    std::unique_ptr<UndoManager> gone = std::move(found->second);
    m_histories.erase(found);
    gone->removeAllActions();
}

void OpenPages::registerEditor(Editor* editor, const QString& pageID)
{
    CORBELIA_ASSERT_MAIN();
    std::vector<Editor*>& list = m_editors[pageID];
    // Registering twice leaves one entry, moved to the end: with [A, B], registering A again gives
    // [B, A]. The order matters because the first editor is the fallback for merging.
    std::erase(list, editor);
    list.push_back(editor);
    static bool observing = false;
    if (!observing) {
        observing = true;
        DistributedNotifications::shared().observe(QStringLiteral("app.corbelia.library-changed"), this,
                                                   [this](const QString& root) { libraryChanged(root); });
    }
    // Forced, so listeners hear of the page even when its settings equal the recorded ones.
    record(PageSettings(editor->documentAttrs()), pageID, true);
}

void OpenPages::unregisterEditor(Editor* editor, const QString& pageID)
{
    CORBELIA_ASSERT_MAIN();
    const auto found = m_editors.find(pageID);
    if (found == m_editors.end()) return;
    std::erase(found->second, editor);
    if (!found->second.empty()) return;
    // The entry goes before the versions settle, so the page no longer counts as open from here
    // on.
    m_editors.erase(found);
    if (!m_histories.contains(pageID)) return;
    remove(pageID);
    settle(pageID);
    const auto kept = m_versions.find(pageID);
    if (kept == m_versions.end()) return;
    // A single version offers nothing to go back to, so [v1] is dropped while [v1, v2] replaces
    // what m_earlier held for the page.
    if (kept->second.size() > 1) m_earlier[pageID] = std::move(kept->second);
    m_versions.erase(kept);
}

std::vector<OpenPages::Editor*> OpenPages::editors(const QString& pageID) const
{
    const auto found = m_editors.find(pageID);
    return found == m_editors.end() ? std::vector<Editor*>() : found->second;
}

std::vector<QString> OpenPages::openPages() const
{
    std::vector<QString> ids;
    for (const auto& [id, list] : m_editors)
        if (!list.empty()) ids.push_back(id);
    return ids;
}

void OpenPages::flushSaves(const QString& pageID)
{
    for (Editor* e : editors(pageID))
        if (e->savePending()) e->save(true);
}

void OpenPages::holdTypingSaves(const QString& pageID, bool held)
{
    CORBELIA_ASSERT_MAIN();
    if (held) {
        m_heldTypingSaves.insert(pageID);
        return;
    }
    // Only a page that was really held is flushed; releasing one twice does nothing the second
    // time.
    if (m_heldTypingSaves.remove(pageID)) flushSaves(pageID);
}

void OpenPages::flushAllSaves(const std::function<bool(Editor*)>& only)
{
    for (const QString& id : openPages())
        for (Editor* e : editors(id))
            if (e->savePending() && (!only || only(e))) e->save(true);
}

void OpenPages::storeAllNow()
{
    // No savePending test here: storeNow decides for itself, and an override may have work when no
    // save is pending.
    for (const QString& id : openPages())
        for (Editor* e : editors(id)) e->storeNow();
}

void OpenPages::syncViews(const QString& pageID, const Editor* saving)
{
    CORBELIA_ASSERT_MAIN();
    const std::vector<Editor*> list = editors(pageID);
    if (list.empty()) return;
    auto stored = list.front()->storedVersion();
    if (!stored) return;
    auto [json, stamp] = *stored;
    if (std::all_of(list.begin(), list.end(), [&](Editor* e) { return e->savedStamp() == stamp; })) return;
    // Compares text, not stamps, to find a writer whose stamp merely lags. Say X is stored at
    // stamp 7, A saved X at 6 and B saved W at 5: A takes stamp 7, and B reloads X unless it has a
    // save pending.
    const bool oneWroteIt =
        std::any_of(list.begin(), list.end(), [&](Editor* e) { return e->savedJSON() == json; });
    Editor* adopter = nullptr;
    if (!oneWroteIt) {
        const auto pending = std::find_if(list.begin(), list.end(), [](Editor* e) { return e->savePending(); });
        const auto focused = std::find_if(list.begin(), list.end(), [](Editor* e) { return e->focused(); });
        // An editor with unsaved edits comes first, since the others could simply reload but its
        // text has to be merged.
        adopter = pending != list.end() ? *pending : focused != list.end() ? *focused : list.front();
        adopter->adoptStoredVersion(json, stamp, adopter == saving);
        // The adopter may have written the merged text.
        if (auto again = adopter->storedVersion()) std::tie(json, stamp) = *again;
    }
    for (Editor* e : editors(pageID)) {
        if (e == adopter || e->savedStamp() == stamp) continue;
        // An editor passed over because of its pending save keeps its old stamp, so a later sync
        // still sees it as behind.
        if (oneWroteIt && e->savedJSON() == json)
            e->takeStamp(stamp);
        else if (!e->savePending())
            e->reload(json, stamp);
    }
}

OpenPages::Editor* OpenPages::mergingEditor(const QString& pageID) const
{
    const std::vector<Editor*> list = editors(pageID);
    if (list.empty()) return nullptr;
    const auto focused = std::find_if(list.begin(), list.end(), [](Editor* e) { return e->focused(); });
    return focused != list.end() ? *focused : list.front();
}

bool OpenPages::merge(const QString& json, const QString& pageID)
{
    Editor* editor = mergingEditor(pageID);
    if (!editor || !editor->merge(json, false, false)) return false;
    // True means the editor now holds the document and its own save will write it, so the caller
    // must not write it too.
    editor->save(false);
    return true;
}

void OpenPages::libraryChanged(const QString& root)
{
    // Another library's tool server says nothing about these pages.
    const std::optional<QString> ours = store().libraryRoot();
    // An empty root, or a store without a library, lets the notice through. Cleaning makes
    // "/a/lib/" and "/a/./lib" compare equal.
    if (!root.isEmpty() && ours && QDir::cleanPath(root) != QDir::cleanPath(*ours)) return;
    scheduleCheck();
}

void OpenPages::scheduleCheck()
{
    if (m_checkQueued || openPages().empty()) return;
    m_checkQueued = true;
    QTimer::singleShot(0, this, [this] { check(); });
}

void OpenPages::check()
{
    // Cleared before the work, so a notice arriving during the check queues another one.
    m_checkQueued = false;
    for (const QString& id : openPages()) {
        syncViews(id);
        for (Editor* e : editors(id)) e->refreshFromLibrary();
    }
}

} // namespace corbelia
