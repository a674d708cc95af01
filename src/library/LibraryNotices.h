#pragma once

#include "library/Provided.h"

#include <QString>
#include <functional>
#include <optional>

namespace corbelia {

// The transient notices the library shows (failed edits, skipped undo steps,
// import progress, files deleted in Files). The interface's toast stack
// provides it; without a provider a notice is only logged by its caller.
// Main thread only.
class LibraryNotices {
public:
    struct Action {
        QString label;
        std::function<void()> run;
    };

    virtual ~LibraryNotices() = default;
    // Shows a new notice, or refreshes the one with `id`; returns its id.
    virtual QString show(const QString& title, const std::optional<QString>& description = std::nullopt,
                         const std::optional<QString>& icon = std::nullopt, std::optional<Action> action = std::nullopt,
                         const std::optional<QString>& id = std::nullopt) = 0;
    // Removes the notice with `id`.
    virtual void dismiss(const QString& id) = 0;
    // Whether the notice with `id` still shows.
    virtual bool isShowing(const QString& id) const = 0;
    // Shows `sentence` whole in an alert over the window, which stays until
    // the person dismisses it: for what the person must read to the end,
    // which a notice, leaving by itself and cutting its title short, would
    // lose.
    virtual void alert(const QString& sentence) = 0;

    // The registered provider, or none.
    static LibraryNotices* current() { return Provided<LibraryNotices>::get(); }
};

// The person's motion settings, which decide whether the library's edits
// glide the cards they move. The interface's motion settings provide it;
// without a provider nothing glides. Any thread.
class LibraryMotion {
public:
    virtual ~LibraryMotion() = default;
    virtual bool reduceMotion() const = 0;
    // The factor every duration is stretched by (1 unless slowed for a look).
    virtual double slowMotion() const = 0;

    static LibraryMotion* current() { return Provided<LibraryMotion>::get(); }
};

} // namespace corbelia
