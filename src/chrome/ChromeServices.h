#pragma once

#include "library/Provided.h"

#include <QRectF>
#include <QString>
#include <algorithm>
#include <functional>

class QObject;
class QWidget;

namespace corbelia {

// The window's commands that the buttons and menus of the chrome over the
// canvas, a page and a file reach, which the application provides: the
// palette (and whether it is up, when it takes the keys), the shortcuts
// sheet, onboarding (which closes the transient layers first), feedback and
// the trash screen. Without a provider they do nothing and the palette is
// not up. Main thread.
class ChromeCommands {
public:
    virtual ~ChromeCommands() = default;
    virtual void openPalette() = 0;
    virtual bool paletteOpen() = 0;
    virtual void showShortcuts() = 0;
    virtual void startOnboarding() = 0;
    virtual void sendFeedback() = 0;
    virtual void showTrashScreen() = 0;

    static ChromeCommands* current() { return Provided<ChromeCommands>::get(); }
    // Runs a command through the provider, when there is one.
    static void run(void (ChromeCommands::*command)())
    {
        if (ChromeCommands* commands = current()) (commands->*command)();
    }
};

// The updater as the chrome shows it, which the application provides:
// whether updates are on, whether one is ready or installing, the menu's
// title for it, checking now, the ready version, raising the ready panel,
// and hearing of every change of the updater for as long as `receiver`
// lives. Without a provider updates are off and none is ready. Main thread.
class ChromeUpdates {
public:
    virtual ~ChromeUpdates() = default;
    virtual bool on() = 0;
    virtual bool ready() = 0;
    virtual bool installing() = 0;
    virtual QString entryTitle() = 0;
    virtual void checkNow() = 0;
    virtual QString version() = 0;
    virtual void showReadyPanel() = 0;
    virtual void watch(QObject* receiver, std::function<void()> changed) = 0;

    static ChromeUpdates* current() { return Provided<ChromeUpdates>::get(); }
};

// The references button of the panes beside the canvas, which the
// application provides: a new button that opens its menu under the
// rectangle `anchor` gives, in window coordinates. Without a provider the
// chrome has no references button. Main thread.
class ReferencesButton {
public:
    virtual ~ReferencesButton() = default;
    virtual QWidget* make(std::function<QRectF()> anchor) = 0;

    static ReferencesButton* current() { return Provided<ReferencesButton>::get(); }
};

// Where, in window coordinates, a top row of chrome may begin: right of a
// menu bar drawn in the window's top strip, which the application provides.
// Without a provider a row may begin anywhere. Main thread.
class WindowTopRow {
public:
    virtual ~WindowTopRow() = default;
    // 0: anywhere.
    virtual double start() = 0;
    // Where a row would begin with every menu of the bar shown, however
    // narrow the bar is now.
    virtual double naturalStart() { return start(); }

    static WindowTopRow* current() { return Provided<WindowTopRow>::get(); }
    // How far a row that starts at `x` (window coordinates) must move right
    // to clear that menu bar; with `natural`, the bar with all its menus.
    static double reserve(double x, bool natural = false)
    {
        WindowTopRow* row = current();
        return row ? std::max(0.0, (natural ? row->naturalStart() : row->start()) - x) : 0.0;
    }
};

} // namespace corbelia
