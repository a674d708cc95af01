#pragma once

// Stand-ins for what the canvas asks of the window around it, for tests that
// register their own with a ScopedProvider and set the answers they need.
// Each one answers as no provider would until a test says otherwise.

#include "chrome/CanvasInput.h"
#include "chrome/CanvasPanes.h"
#include "canvas/model/CanvasProbe.h"
#include "chrome/CanvasSurfaces.h"
#include "canvas/model/CanvasWebsites.h"
#include "chrome/CanvasWindow.h"
#include "chrome/ChromeServices.h"

#include <QPointer>
#include <QSet>
#include <QWidget>
#include <functional>
#include <utility>
#include <vector>

namespace corbelia::test {

class StandInPanes final : public CanvasPanes {
public:
    bool shown = true;
    bool focused = true;
    bool dividerByKeys = false;
    bool dividerCancelled = false; // what ending a divider resize by keys answers
    void returnToMain() override {}
    void focusMain() override {}
    void open(const QString&, NodeKind) override {}
    bool mainShown() override { return shown; }
    bool mainFocused() override { return focused; }
    bool dividerMovedByKeys() override { return dividerByKeys; }
    bool cancelDividerKeys() override { return dividerCancelled; }
    bool shows(const QString&) override { return false; }
    void closeShowing(const QString&) override {}
    bool resizing() override { return false; }
    QMetaObject::Connection whenResizingChanges(QObject*, std::function<void()>) override { return {}; }
};

class StandInMoves final : public CanvasMoves {
public:
    bool up = false;
    void open(Library&, const QStringList&, const std::optional<QString>&) override {}
    bool isOpen() override { return up; }
    void announce(Library&, const QList<Node>&, const std::optional<QString>&) override {}
};

class StandInSurfaces final : public CanvasSurfaces {
public:
    bool menu = false;
    bool palette = false;
    bool sheet = false;
    bool linkDialog = false;
    bool updatePanel = false;
    bool full = false;
    bool menuOpen() override { return menu; }
    bool paletteOpen() override { return palette; }
    bool sheetShown() override { return sheet; }
    bool linkDialogOpen() override { return linkDialog; }
    bool updatePanelShown() override { return updatePanel; }
    bool fullScreen() override { return full; }
};

// An updater whose readiness and version a test sets: `changed` tells every
// watcher, and raising the ready panel puts it up (the window's surfaces
// say so).
class StandInUpdates final : public ChromeUpdates {
public:
    explicit StandInUpdates(StandInSurfaces& surfaces) : m_surfaces(surfaces) {}
    bool on() override { return true; }
    bool ready() override { return isReady; }
    bool installing() override { return false; }
    QString entryTitle() override { return {}; }
    void checkNow() override {}
    QString version() override { return shownVersion; }
    void showReadyPanel() override
    {
        ++raised;
        m_surfaces.updatePanel = true;
        changed();
    }
    void watch(QObject* receiver, std::function<void()> f) override { watchers.append({receiver, std::move(f)}); }
    void changed()
    {
        for (const auto& [receiver, f] : std::as_const(watchers))
            if (receiver) f();
    }
    bool isReady = false;
    QString shownVersion;
    int raised = 0;
    QList<std::pair<QPointer<QObject>, std::function<void()>>> watchers;

private:
    StandInSurfaces& m_surfaces;
};

class StandInCoworker final : public CanvasCoworker {
public:
    bool open = false;
    QStringList heard; // the last selection recorded
    bool isOpen() override { return open; }
    void recordSelection(const QStringList& ids) override { heard = ids; }
};

class StandInKeyboard final : public CanvasKeyboard {
public:
    std::function<bool(QWidget*)> keyWindow; // none: the active window is
    bool textKeys = false;
    bool buttonDown = false;
    bool isKeyWindow(QWidget* window) override { return keyWindow ? keyWindow(window) : window->isActiveWindow(); }
    bool textHasKeys() override { return textKeys; }
    bool mouseButtonDown() override { return buttonDown; }
    QPointer<QObject> takeTextFocus(bool) override { return nullptr; }
    void giveTextFocus(QObject*) override {}
};

// Held still: no modifiers, the mouse far off, no click counted.
class StandInPointer final : public PointerState {
public:
    Qt::KeyboardModifiers held;
    QPointF mouse{-1000, -1000};
    int clicks = 0;
    Qt::KeyboardModifiers modifiers() override { return held; }
    QPointF mouseOnScreen() override { return mouse; }
    int clickCount() override { return clicks; }
};

class StandInWindow final : public CanvasWindow {
public:
    std::function<bool()> back; // none: it cannot go back
    bool goBack() override { return back && back(); }
    bool pasteClipboard() override { return false; }
    void openElsewhere(const Node&) override {}
    QStringList shownInFiles;
    void showInFiles(const QStringList& paths) override { shownInFiles = paths; }
};

class StandInWebsites final : public CanvasWebsites {
public:
    QSet<QString> pendingIDs;
    QSet<QString> capturingIDs;
    std::vector<std::pair<QString, QString>> retaken;
    std::function<void(CanvasModel&, const QRectF&)> field;
    void retakePicture(const QString& id, const QString& url) override { retaken.emplace_back(id, url); }
    bool pending(const QString& id) override { return pendingIDs.contains(id); }
    bool capturing(const QString& id) override { return capturingIDs.contains(id); }
    void openField(CanvasModel& model, const QRectF& anchor) override
    {
        if (field) field(model, anchor);
    }
};

// Takes every provider of the canvas's window away for its lifetime, so that
// a canvas test starts from none whatever ran before it.
class NoCanvasProviders {
private:
    ScopedProvider<CanvasPanes> m_panes{nullptr};
    ScopedProvider<CanvasMoves> m_moves{nullptr};
    ScopedProvider<CanvasSurfaces> m_surfaces{nullptr};
    ScopedProvider<CanvasCoworker> m_coworker{nullptr};
    ScopedProvider<ViewerKeyFocus> m_viewerKeys{nullptr};
    ScopedProvider<CanvasKeyboard> m_keyboard{nullptr};
    ScopedProvider<CanvasShortcuts> m_shortcuts{nullptr};
    ScopedProvider<PointerState> m_pointer{nullptr};
    ScopedProvider<CanvasWindow> m_window{nullptr};
    ScopedProvider<CanvasWebsites> m_websites{nullptr};
    ScopedProvider<CanvasShotTiles> m_tiles{nullptr};
    ScopedProvider<LoopPasses> m_passes{nullptr};
};

} // namespace corbelia::test
