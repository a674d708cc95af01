#pragma once

#include "library/NodeKind.h"
#include "library/Provided.h"
#include "search/Search.h"

#include <QVariantMap>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QKeyEvent;

namespace corbelia {

// When the palette's delayed work runs: the main queue's timers in the
// program, a clock a test moves by hand in its tests. Main thread.
class PaletteClock {
public:
    // Calling it keeps the work from running; calling it twice is harmless.
    using Cancel = std::function<void()>;
    virtual ~PaletteClock() = default;
    virtual Cancel after(double seconds, std::function<void()> work) = 0;
    // The time of day, for the recent items' day groups.
    virtual Date now() const = 0;
    static std::shared_ptr<PaletteClock> system();
};

// One result of the search by meaning: the item, its page (from 1), the
// passage and how close it came.
struct MeaningHit {
    QString nodeID;
    std::optional<int> page;
    QString snippet;
    double score = 0;
    bool operator==(const MeaningHit&) const = default;
};

// The index's progress as the status line reads it.
struct IndexProgress {
    qint64 reading = 0;
    qint64 backlog = 0;
    qint64 unembedded = 0;
};

// What the palette asks the search layer: the literal search (early title
// matches, then the whole list), the search by meaning, recent items, and
// the index's and smart search's state for the status line. Every function
// may be empty: the palette then goes without it.
struct PaletteSources {
    std::function<void(const QString& query, bool titleOnly, std::optional<NodeKind> kind,
                       const std::optional<QString>& within, int limit, Search::Deliver early, Search::Deliver then)>
        find;
    // `then` gets the hits on the main thread.
    std::function<void(const QString& query, int limit, std::function<void(const QList<MeaningHit>&)> then)> closest;
    std::function<QList<Node>(std::optional<NodeKind> kind, const std::optional<QString>& within, int limit)> recents;
    std::function<IndexProgress()> progress;
    std::function<bool()> smartReady;
    std::function<std::optional<QString>()> smartStatusLine;
    // Warms the embedding server up as the palette opens; returns at once.
    std::function<void()> warmUp;

    // Keyword search and recents of the library's own search.
    static PaletteSources of(Search& search);
    // Those, the search by meaning over the workspace index, its counts and
    // smart search's state: what the application's palette uses.
    static PaletteSources withIndex(Search& search);
};

// What the palette needs of the window, which the application provides: the
// rebindable shortcuts, the onboarding flow, the other layers, the panes,
// the canvas, the websites, the coworker and the analytics. Without a
// provider the palette answers as a window with none of them would. Main
// thread.
class PaletteHost {
public:
    virtual ~PaletteHost() = default;
    // The shortcut that toggles the palette (Ctrl+K unless changed).
    virtual bool isSearchShortcut(const QKeyEvent* event) = 0;
    // The open-beside combination (Alt+Return unless changed).
    virtual bool isOpenBeside(const QKeyEvent* event) = 0;
    // The shortcuts sheet is recording a new combination.
    virtual bool recordingShortcut() = 0;
    virtual bool onboarding() = 0;
    virtual void closeTransientLayers() = 0;
    // The main view is among the panes shown.
    virtual bool mainVisible() = 0;
    // A page is open full-window over the canvas.
    virtual bool pageShown() = 0;
    // The web address a typed text reads as, or none.
    virtual std::optional<QString> webURL(const QString& text) = 0;
    // Saves a web address as a website; false without a canvas.
    virtual bool saveWebsite(const QString& url) = 0;
    virtual void askCoworker(const QString& text) = 0;
    virtual void track(const QString& event, const QVariantMap& properties) = 0;

    static PaletteHost* current() { return Provided<PaletteHost>::get(); }
};

} // namespace corbelia
