#pragma once

#include "library/Provided.h"

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QString>

class QWidget;

namespace corbelia {

struct KeyPress;

// The window system's keyboard focus as the canvas needs it, which the
// application provides: the key window, whether a text view holds the keys,
// whether a mouse button is down, and a text editor's focus taken away and
// given back. Without a provider the active window is the key window, no text
// view holds the keys and no focus is taken. Main thread.
class CanvasKeyboard {
public:
    virtual ~CanvasKeyboard() = default;
    virtual bool isKeyWindow(QWidget* window) = 0;
    virtual bool textHasKeys() = 0;
    virtual bool mouseButtonDown() = 0;
    // Takes a text editor's focus away and hands back the editor: none when
    // no text view had it, or when it was a one-line field.
    virtual QPointer<QObject> takeTextFocus(bool keepFields) = 0;
    virtual void giveTextFocus(QObject* editor) = 0;

    static CanvasKeyboard* current() { return Provided<CanvasKeyboard>::get(); }
};

// The changeable shortcuts, which the application provides: whether a key is
// a command's (named as "search", "cleanUp", "rename", "openBeside", ...), and
// a command's label for the menus and buttons, empty when it has no keys.
// Without a provider no key is a command's and no label is shown. Main thread.
class CanvasShortcuts {
public:
    virtual ~CanvasShortcuts() = default;
    virtual bool matches(const QString& command, const KeyPress& key) = 0;
    virtual QString label(const QString& command) = 0;

    static CanvasShortcuts* current() { return Provided<CanvasShortcuts>::get(); }
};

// The pointer and keyboard state of the moment, which the application
// provides with the canvas screen's click count; tests hold it still. Without
// a provider the modifiers and the mouse are read from the application, and
// no click is counted. Main thread.
class PointerState {
public:
    virtual ~PointerState() = default;
    virtual Qt::KeyboardModifiers modifiers() = 0;
    virtual QPointF mouseOnScreen() = 0;
    // The clicks of the press under way: 2 for a double click.
    virtual int clickCount() = 0;

    static PointerState* current() { return Provided<PointerState>::get(); }
    // The provider's answers, or the application's own without one.
    static Qt::KeyboardModifiers modifiersNow();
    static QPointF mouseNow();
    static int clicksNow();
};

} // namespace corbelia
