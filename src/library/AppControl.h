#pragma once

#include "library/Provided.h"

#include <QString>
#include <optional>

namespace corbelia {

// What the panel that asks where a missing linked item is now shows.
struct LocateRequest {
    QString message;
    QString prompt;
    QString directory; // shown first
    bool files = false;
    bool folders = false;
};

// The running application, which provides the way to quit and its modal
// panels. Without a provider the event loop is told to quit, and nothing is
// asked. Main thread.
class AppControl {
public:
    virtual ~AppControl() = default;
    // The request to quit, which may ask about unsaved work first.
    virtual void requestTerminate() = 0;
    // The Locate panel: the chosen path, or none when it was cancelled. Modal.
    virtual std::optional<QString> locateItem(const LocateRequest& request) = 0;

    static AppControl* current() { return Provided<AppControl>::get(); }
};

// The coworker: its working folder and the undo of its turns. Without a
// provider there is no folder to tidy, and no turn can be undone. Main thread.
class CoworkerTurns {
public:
    virtual ~CoworkerTurns() = default;
    // The coworker's working folder, made when missing.
    virtual QString folder() = 0;
    // Whether the turn exists, is done, is not undone yet and still has its undo log.
    virtual bool canUndo(const QString& turnID) = 0;
    // Undoes the turn.
    virtual void undo(const QString& turnID) = 0;

    static CoworkerTurns* current() { return Provided<CoworkerTurns>::get(); }
};

} // namespace corbelia
