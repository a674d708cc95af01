#pragma once

#include "library/NodeKind.h"
#include "library/Provided.h"

#include <QList>
#include <QMetaObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QObject;

namespace corbelia {

class Library;
struct Node;

// The strip of panes beside the canvas, which the panes provide; the canvas
// and the viewers ask it. Without a provider the main view is shown and holds
// the keys, no divider is being moved, no pane shows an item, and nothing
// opens beside. Main thread.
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
    // Whether a pane shows the item.
    virtual bool shows(const QString& nodeID) = 0;
    // Closes the panes that show the item.
    virtual void closeShowing(const QString& nodeID) = 0;
    // Whether a divider is being dragged, and a call in `context`'s lifetime
    // each time that starts or ends, until the connection given back is cut.
    virtual bool resizing() = 0;
    virtual QMetaObject::Connection whenResizingChanges(QObject* context, std::function<void()> changed) = 0;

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
