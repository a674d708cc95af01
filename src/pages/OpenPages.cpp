/*
 * Keeps two maps keyed by page id, one of undo histories and one of open editors, and brings
 * several editors of one page into agreement after the stored page changes. Editors are held as
 * bare pointers the registry doesn't own, so each must unregister before it is destroyed.
 * Histories are owned here, and the last unregistration of a page drops its history too. A refresh
 * compares stamps first, then JSON, to choose between taking a stamp, reloading and merging.
 */
#include "pages/OpenPages.h"

#include "platform/MainThread.h"
#include "platform/UndoManager.h"

#include <algorithm>
#include <tuple>

namespace corbelia {

OpenPages& OpenPages::shared()
{
    static OpenPages pages;
    return pages;
}

OpenPages::~OpenPages() = default;

UndoManager& OpenPages::history(const QString& pageID)
{
    CORBELIA_ASSERT_MAIN();
    // Looking up an unknown id adds an empty slot, which is filled at once. The returned reference
    // holds until remove() erases the page.
    std::unique_ptr<UndoManager>& slot = m_histories[pageID];
    if (!slot) {
        slot = std::make_unique<UndoManager>();
        slot->setLevelsOfUndo(100);
        slot->setGroupsByEvent(true);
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
    found->second->removeAllActions();
    m_histories.erase(found);
}

OpenPages::Editor::~Editor() = default;

void OpenPages::registerEditor(Editor* editor, const QString& pageID)
{
    CORBELIA_ASSERT_MAIN();
    std::vector<Editor*>& list = m_editors[pageID];
    // Registering the same editor twice leaves one entry, so one unregistration is enough.
    if (std::find(list.begin(), list.end(), editor) == list.end()) list.push_back(editor);
}

void OpenPages::unregisterEditor(Editor* editor, const QString& pageID)
{
    CORBELIA_ASSERT_MAIN();
    const auto found = m_editors.find(pageID);
    if (found == m_editors.end()) return;
    std::erase(found->second, editor);
    if (!found->second.empty()) return;
    m_editors.erase(found);
    remove(pageID);
}

std::vector<OpenPages::Editor*> OpenPages::editors(const QString& pageID) const
{
    const auto found = m_editors.find(pageID);
    return found == m_editors.end() ? std::vector<Editor*>() : found->second;
}

void OpenPages::refreshEditors(const QString& pageID)
{
    CORBELIA_ASSERT_MAIN();
    // This is a copy, so a callback that registers or unregisters an editor doesn't disturb the
    // walks over it.
    const std::vector<Editor*> list = editors(pageID);
    if (list.empty()) return;
    auto stored = list.front()->storedVersion();
    if (!stored) return;
    auto [json, stamp] = *stored;
    if (std::all_of(list.begin(), list.end(), [&](Editor* e) { return e->savedStamp() == stamp; })) return;
    // An editor whose last saved JSON equals the stored text is taken as its writer, and then
    // nothing needs merging.
    const bool oneWroteIt =
        std::any_of(list.begin(), list.end(), [&](Editor* e) { return e->savedJSON() == json; });
    Editor* adopter = nullptr;
    if (!oneWroteIt) {
        // Unsaved edits come first in the choice, then focus, then order of registration, because
        // a merge can keep edits that a reload would drop.
        const auto pending = std::find_if(list.begin(), list.end(), [](Editor* e) { return e->savePending(); });
        const auto focused = std::find_if(list.begin(), list.end(), [](Editor* e) { return e->focused(); });
        adopter = pending != list.end() ? *pending : focused != list.end() ? *focused : list.front();
        adopter->adoptStoredVersion(json, stamp, false);
        // The adopter may have written the merged text.
        if (auto again = adopter->storedVersion()) std::tie(json, stamp) = *again;
    }
    // The list is read again, as adoption may have changed it. With the writer at stamp 5 and
    // another editor at 4, the writer is skipped and the other reloads. An editor with the same
    // JSON takes only the stamp, and one with a different JSON and a pending save is left alone.
    for (Editor* e : editors(pageID)) {
        if (e == adopter || e->savedStamp() == stamp) continue;
        if (oneWroteIt && e->savedJSON() == json)
            e->takeStamp(stamp);
        else if (!e->savePending())
            e->reload(json, stamp);
    }
}

bool OpenPages::mergeCoworkerChange(const QString& json, const QString& pageID)
{
    const std::vector<Editor*> list = editors(pageID);
    if (list.empty()) return false;
    const auto focused = std::find_if(list.begin(), list.end(), [](Editor* e) { return e->focused(); });
    Editor* editor = focused != list.end() ? *focused : list.front();
    if (!editor->merge(json, false, false)) return false;
    editor->save(false);
    return true;
}

void OpenPages::saveAll()
{
    // The list is copied because a save may change it while the loop runs.
    for (const auto& [id, list] : m_editors)
        for (Editor* e : std::vector<Editor*>(list))
            if (e->savePending()) e->save(true);
}

void OpenPages::recordPendingVersions() {}

} // namespace corbelia
