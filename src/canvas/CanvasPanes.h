#pragma once

#include "library/NodeKind.h"
#include "library/Provided.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace corbelia {

class Library;
struct Node;

// The strip of panes beside the canvas, which the panes provide. Without a
// provider the main view is shown and holds the keys, no divider is being
// moved, and nothing opens beside. Main thread.
class CanvasPanes {
public:
    virtual ~CanvasPanes() = default;
    // Makes the main view the active column again.
    virtual void returnToMain() = 0;
    virtual void focusMain() = 0;
    // Opens an item in a pane beside the main view.
    virtual void open(const QString& id, NodeKind kind) = 0;
    virtual bool mainShown() = 0;
    // Whether the panes' keyboard focus is the main view.
    virtual bool mainFocused() = 0;
    virtual bool dividerMovedByKeys() = 0;
    // Ends a divider resize by keys; true when one was under way.
    virtual bool cancelDividerKeys() = 0;

    static CanvasPanes* current() { return Provided<CanvasPanes>::get(); }
};

// The Move-to dialog, which the panes provide: opening it on items, whether
// it is up (it takes the keys and the pointer), and its announcement of items
// moved into a folder, which a drag onto a folder card makes too. Without a
// provider there is no dialog and no announcement. The items are those of
// the library given. Main thread.
class CanvasMoves {
public:
    virtual ~CanvasMoves() = default;
    virtual void open(Library& library, const QStringList& ids, const std::optional<QString>& folder) = 0;
    virtual bool isOpen() = 0;
    virtual void announce(Library& library, const QList<Node>& nodes, const std::optional<QString>& folder) = 0;

    static CanvasMoves* current() { return Provided<CanvasMoves>::get(); }
};

} // namespace corbelia
