/*
 * Fills the PaneServices table with functions that reach the viewer, the edit sessions, the
 * sheets, the shortcuts and the canvas. The shared objects are looked up at call time, so nothing
 * here keeps a canvas or an edit session. Unsaved edits have two matching pairs of entries, one
 * for the full-window session and one for the session in a pane: the first of a pair asks whether
 * edits are held, the second raises the close question.
 */
#include "app/PaneWiring.h"

#include "app/AppModel.h"
#include "app/KeyRouting.h"
#include "app/Sheets.h"
#include "app/ShortcutKeys.h"
#include "app/WindowButtonsPill.h"
#include "panes/PaneServices.h"
#include "viewers/FileEdit.h"
#include "viewers/screen/MemoryRelief.h"
#include "viewers/Viewer.h"
#include "viewers/screen/ViewerKeys.h"
#include "websites/LinkScreen.h"
#include "websites/WebsiteMenu.h"

namespace corbelia {

void registerPaneServices()
{
    PaneServices& s = PaneServices::shared();
    s.viewerNodeID = []() -> std::optional<QString> {
        if (const auto& node = Viewer::shared().node()) return node->id;
        return std::nullopt;
    };
    s.viewerSetPage = [](std::optional<int> page) { Viewer::shared().setPage(page); };
    s.viewerAsk = [](const QString& id) { Viewer::shared().bumpAsks(id); };
    s.viewerClose = [] { Viewer::shared().close(); };
    s.viewerRefocus = [] { ViewerKeys::shared().focusFullWindow(); };
    s.fileEditHoldsUnsaved = [] {
        const FileEdit& edit = FileEdit::shared();
        // The isDirty callback may be unset; a session without one counts as having nothing
        // unsaved.
        return edit.editing() && edit.isDirty && edit.isDirty();
    };
    s.fileEditRequestClose = [] { FileEdit::shared().setConfirm(FileEdit::Confirm::close); };
    // A file pane's edit session is the one of the newest pane viewer
    // editing that item, as the viewers' key router knows it.
    s.paneEditHoldsUnsaved = [](const QString& id) {
        const FileEdit* edit = ViewerKeys::shared().paneEdit(id);
        return edit && edit->isDirty && edit->isDirty();
    };
    s.paneEditRequestClose = [](const QString& id, std::function<void()> after) {
        FileEdit* edit = ViewerKeys::shared().paneEdit(id);
        if (!edit) {
            // With no edit session there is nothing to ask, so the continuation runs at once and
            // the caller's close goes on.
            if (after) after();
            return;
        }
        // The question comes up in that viewer, which takes the keys.
        ViewerKeys::shared().focus(edit);
        // Stored before the question is raised, so the continuation is in place whenever the
        // answer comes.
        edit->afterClose = std::move(after);
        edit->setConfirm(FileEdit::Confirm::close);
    };
    s.sheetShown = [] { return Sheets::shared().anyShown(); };
    s.windowFullScreen = [] { return WindowButtonsPill::State::shared().fullScreen(); };
    s.isMainWindowEvent = [](const QKeyEvent* event) { return KeyRouting::isMainWindowEvent(event); };
    s.shortcutMatches = [](const QString& command, const QKeyEvent* event) {
        const auto which = ShortcutKeys::commandFromRawValue(command);
        // An unknown command name matches no key event; in shortcutLabel below it gives an empty
        // label.
        return which && ShortcutKeys::shared().combo(*which).matches(event);
    };
    s.shortcutLabel = [](const QString& command) {
        const auto which = ShortcutKeys::commandFromRawValue(command);
        return which ? ShortcutKeys::shared().label(*which) : QString();
    };
    // Null until the window has set its canvas, so callers must check.
    s.canvas = [] { return AppModel::shared().canvas(); };
    s.scheduleMemoryRelief = scheduleMemoryRelief;
    s.linkScreen = [](Library& library, const Node& node, QWidget* parent) -> QWidget* {
        // Built without an opening origin, and with true for the flag that RootView::mountLink
        // passes as false for the main view.
        return new LinkScreen(library, node, AppModel::shared().canvas(), std::nullopt, true, parent);
    };
    s.websiteMenuEntries = [](const Library& library, const Node& node, const QString& menuID) {
        return websiteMenuEntries(library, node, menuID);
    };
}

} // namespace corbelia
