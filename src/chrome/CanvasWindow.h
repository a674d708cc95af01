#pragma once

#include "library/Provided.h"

#include <QStringList>

namespace corbelia {

struct Node;

// What the window around the canvas does for it, which the application
// provides: a step back in the window's history, a paste from the system
// clipboard, the palette's general open action (for items opened from a
// page) and the file manager. Without a provider none of it happens. Main
// thread.
class CanvasWindow {
public:
    virtual ~CanvasWindow() = default;
    // True when it went back.
    virtual bool goBack() = 0;
    // True when something was pasted.
    virtual bool pasteClipboard() = 0;
    virtual void openElsewhere(const Node& node) = 0;
    virtual void showInFiles(const QStringList& paths) = 0;

    static CanvasWindow* current() { return Provided<CanvasWindow>::get(); }
};

} // namespace corbelia
