#pragma once

#include "interface/MenuEntry.h"
#include "library/Node.h"

#include <QString>
#include <functional>
#include <optional>
#include <vector>

class QKeyEvent;
class QWidget;

namespace corbelia {

class CanvasModel;
class Library;

// What the panes ask of the parts above them: the full-window viewer and
// its key router, file edit sessions, sheets, the key-routing rule, the
// user's shortcuts and the window's canvas model. The application registers
// each at start-up (arrows never point up); an unset service answers "no"
// or does nothing, which is what a model alone in a test needs.
struct PaneServices {
    // The full-window viewer.
    std::function<std::optional<QString>()> viewerNodeID;
    std::function<void(std::optional<int> page)> viewerSetPage;
    std::function<void(const QString& itemID)> viewerAsk;
    std::function<void()> viewerClose;
    // The viewer's key router gives the keys back to the full-window viewer.
    std::function<void()> viewerRefocus;

    // The shared file edit session of the full-window viewer.
    std::function<bool()> fileEditHoldsUnsaved;
    std::function<void()> fileEditRequestClose;
    // The edit session of a pane showing the item: whether it is editing
    // with unsaved edits; and handing it the close of its pane, which asks
    // about the edits first and runs `afterClose` once the session closed.
    std::function<bool(const QString& itemID)> paneEditHoldsUnsaved;
    std::function<void(const QString& itemID, std::function<void()> afterClose)> paneEditRequestClose;

    std::function<bool()> sheetShown;
    std::function<bool()> windowFullScreen;
    std::function<bool(const QKeyEvent* event)> isMainWindowEvent; // unset: true
    // The user's current combination of a rebindable command, by its raw
    // name ("openBeside", "rename"), and its label.
    std::function<bool(const QString& command, const QKeyEvent* event)> shortcutMatches;
    std::function<QString(const QString& command)> shortcutLabel;

    // The canvas model the root view registered, or none.
    std::function<CanvasModel*()> canvas;
    std::function<void()> scheduleMemoryRelief;
    // A saved website's screen, as a pane holds it, and its options menu;
    // the website is an item of the library given.
    std::function<QWidget*(Library& library, const Node& node, QWidget* parent)> linkScreen;
    std::function<std::vector<MenuEntry>(const Library& library, const Node& node, const QString& menuID)>
        websiteMenuEntries;

    static PaneServices& shared();
};

} // namespace corbelia
