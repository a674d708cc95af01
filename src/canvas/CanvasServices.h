#pragma once

#include "library/Node.h"
#include "library/NodeKind.h"

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QStringList>
#include <functional>
#include <optional>

class QWidget;

namespace corbelia {

class CanvasModel;
struct KeyPress;

// What the canvas model asks of the parts above it (the file viewer comes
// through FileOpening): the panes,
// the palette, the coworker's screen context, sheets and menus, website
// pictures and the move announcement. The application registers each at
// start-up (arrows never point up); an unset service answers "no" or does
// nothing, which is what a canvas alone in a test needs.
struct CanvasServices {
    // The panes beside the canvas.
    std::function<void()> returnToMain;
    std::function<void()> focusMain;
    std::function<void(const QString& id, NodeKind kind)> openPane;
    std::function<bool()> mainShown; // unset: shown
    std::function<bool()> mainFocused; // the panes' keyboard focus is the main pane; unset: yes
    std::function<bool()> dividerMovedByKeys;
    // Ends a divider resize by keys; true when one was under way.
    std::function<bool()> cancelDividerKeys;
    std::function<void(const QStringList& ids, const std::optional<QString>& folder)> openMoveDialog;

    // Surfaces that cover the canvas or take the pointer.
    std::function<bool()> menuOpen;
    std::function<bool()> paletteOpen;
    std::function<bool()> coworkerOpen;
    std::function<bool()> sheetShown;
    std::function<bool()> moveDialogOpen;
    std::function<bool()> fullScreen;
    std::function<bool()> linkDialogOpen;
    std::function<bool()> updatePanelShown;
    std::function<bool()> viewerHasKeys; // a file viewer holds the viewer key focus

    // The keyboard: whether a key is meant for the main window at all, the
    // key window, a text view holding the keys, a mouse button down.
    std::function<bool(const KeyPress& key)> isMainWindowKey;
    std::function<bool(QWidget* window)> isKeyWindow;
    std::function<bool()> textHasKeys;
    std::function<bool()> mouseButtonDown;
    // The changeable shortcuts: whether a key is a command's ("cleanUp",
    // "rename", "openBeside"), and a command's label for the menus.
    std::function<bool(const QString& command, const KeyPress& key)> matchesShortcut;
    std::function<QString(const QString& command)> shortcutLabel;
    // Back in the window's history; true when it went.
    std::function<bool()> goBack;
    // Paste from the system clipboard (the Edit menu's and Command-V's).
    std::function<bool()> pasteClipboard;

    // The file manager, the website capture and the add-website field
    // (opened at `anchor`, a rectangle in window coordinates).
    std::function<void(const QStringList& paths)> showInFiles;
    std::function<void(const QString& id, const QString& url)> retakeLinkPicture;
    // Whether a link's picture is still to come (queued or being taken),
    // and whether it is being taken now.
    std::function<bool(const QString& id)> linkPending;
    std::function<bool(const QString& id)> linkCapturing;
    std::function<void(CanvasModel& model, const QRectF& anchor)> openWebsiteField;

    // The palette's general open action, for items opened from a page.
    std::function<void(const Node& node)> openElsewhere;
    // The coworker's record of the node ids behind the canvas selection.
    std::function<void(const QStringList& ids)> canvasSelection;
    // Cut and cache the tiles of a website's captured picture ahead of need.
    std::function<void(const QString& pictureFile)> prepareShotTiles;
    // The move dialog's announcement of items moved into a folder.
    std::function<void(const QList<Node>& nodes, const std::optional<QString>& folder)> announceMove;

    // The keyboard focus of the canvas window: takes a text editor's focus
    // away and hands back the editor (none when no text view had it, or
    // when it was a one-line field); gives it back later.
    std::function<QPointer<QObject>(bool keepFields)> takeTextFocus;
    std::function<void(QObject* editor)> giveTextFocus;

    // The passes of the main event loop (the handler hears `true` when a
    // pass begins, on waking, and `false` when it ends, before waiting) and
    // the main thread's CPU clock in milliseconds: the automation harness's,
    // for the slow-pass probe. Unset, the probe stays off.
    std::function<void(std::function<void(bool begins)> handler)> observePasses;
    std::function<double()> threadCPU;

    // Input state of the moment; unset, read from the application.
    std::function<Qt::KeyboardModifiers()> modifiers;
    std::function<QPointF()> mouseOnScreen;
    std::function<int()> clickCount;

    static CanvasServices& shared();
};

} // namespace corbelia
