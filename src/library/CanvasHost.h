#pragma once

#include "library/Provided.h"
#include "library/StoredFan.h"

#include <QHash>
#include <QString>
#include <functional>
#include <optional>

namespace corbelia {

// The window's canvas, which the application provides: its cards, their
// glides, the first lines kept for text cards, and the way to the Trash
// screen. Without a provider nothing of it is asked, and a glide's body runs
// as it is. Main thread.
class CanvasHost {
public:
    virtual ~CanvasHost() = default;
    // Makes the current canvas lay out its cards again.
    virtual void refreshCards() = 0;
    // Runs `body` inside one animation transaction of the canvas, so that the
    // cards it places glide on a spring of `springSeconds` (already stretched
    // by the slow-motion factor).
    virtual void animateCards(double springSeconds, const std::function<void()>& body) = 0;
    // Forgets the first lines kept for a text file's card.
    virtual void forgetTextHead(const QString& filePath) = 0;
    // Shows the Trash screen (the "Show" of the notice of items deleted in Files).
    virtual void showTrash() = 0;

    static CanvasHost* current() { return Provided<CanvasHost>::get(); }
};

// The fans store, which the canvas provides. Without a provider there are no
// fans to look at or restore. Main thread.
class FanRecords {
public:
    virtual ~FanRecords() = default;
    // The store's record of a fan now, or none.
    virtual std::optional<StoredFan> stored(const QString& fanID) = 0;
    // Sets each listed fan to its record, removing those given as none.
    virtual void restore(const QHash<QString, std::optional<StoredFan>>& fans) = 0;

    static FanRecords* current() { return Provided<FanRecords>::get(); }
};

} // namespace corbelia
