#pragma once

#include "library/Provided.h"

#include <QStringList>
#include <functional>

class QObject;

namespace corbelia {

// The window's surfaces that cover the canvas or take its keys and pointer
// (menus, the palette, sheets, the link dialog, the update panel) and its
// full-screen state, which the application provides. Without a provider none
// is up and the window is not full screen. Main thread.
class CanvasSurfaces {
public:
    virtual ~CanvasSurfaces() = default;
    virtual bool menuOpen() = 0;
    virtual bool paletteOpen() = 0;
    virtual bool sheetShown() = 0;
    virtual bool linkDialogOpen() = 0;
    virtual bool updatePanelShown() = 0;
    virtual bool fullScreen() = 0;
    // Whether the first-run sheet is up, which the empty canvas's message
    // gives way to, and a call to `changed` on each change of the sheets
    // for as long as `receiver` lives.
    virtual bool onboardingShown() { return false; }
    virtual void watchSheets(QObject* receiver, std::function<void()> changed)
    {
        (void)receiver;
        (void)changed;
    }

    static CanvasSurfaces* current() { return Provided<CanvasSurfaces>::get(); }
};

// The coworker, which provides whether its panel is up (it covers the
// canvas) and keeps the node ids behind the canvas selection for its screen
// context. Without a provider the panel is not up and nothing is kept. Main
// thread.
class CanvasCoworker {
public:
    virtual ~CanvasCoworker() = default;
    virtual bool isOpen() = 0;
    virtual void recordSelection(const QStringList& ids) = 0;

    static CanvasCoworker* current() { return Provided<CanvasCoworker>::get(); }
};

// Whether a file viewer holds the viewer key focus, which keeps the keys from
// the canvas, and its letting go when the canvas takes the keyboard back. The
// viewers provide it; without a provider no viewer holds it. Main thread.
class ViewerKeyFocus {
public:
    virtual ~ViewerKeyFocus() = default;
    virtual bool viewerHasKeys() = 0;
    virtual void releaseKeys() = 0;

    static ViewerKeyFocus* current() { return Provided<ViewerKeyFocus>::get(); }
};

} // namespace corbelia
