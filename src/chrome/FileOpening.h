#pragma once

#include "interface/MenuEntry.h"
#include "library/Node.h"
#include "library/Provided.h"

#include <QPointF>
#include <QString>
#include <optional>

namespace corbelia {

class Library;

// How the canvas model has a file shown over the canvas, and taken away when
// a folder, page or website takes its place. The file viewer provides it;
// without a provider files simply do not open. Main thread only.
class FileOpening {
public:
    virtual ~FileOpening() = default;
    // `origin` is the point in canvas-view coordinates the file grows from.
    virtual void openFile(const Node& node, std::optional<int> page, const std::optional<QString>& find,
                          const std::optional<QPointF>& origin, bool routed, bool ringsPage) = 0;
    virtual void closeFile() = 0;
    // The file shown now, and whether one closed during this turn of the
    // main queue (the canvas still counts as covered then).
    virtual std::optional<Node> shownFile() const = 0;
    virtual bool justClosed() const = 0;

    static FileOpening* current() { return Provided<FileOpening>::get(); }

    // The same through the provider, doing nothing (or answering none) without one.
    static void open(const Node& node, std::optional<int> page, const std::optional<QString>& find,
                     const std::optional<QPointF>& origin, bool routed, bool ringsPage)
    {
        if (FileOpening* o = current()) o->openFile(node, page, find, origin, routed, ringsPage);
    }
    static void close()
    {
        if (FileOpening* o = current()) o->closeFile();
    }
    static bool showing()
    {
        const FileOpening* o = current();
        return o && o->shownFile();
    }
    static bool closedThisTurn()
    {
        const FileOpening* o = current();
        return o && o->justClosed();
    }
};

// The file viewers' row that takes a file edited through a kept copy back
// to the version in its folder, the same row as the viewer's own menu has,
// for the card menu of that file. The viewers provide it; without a
// provider the card menu has no such row. Main thread only.
class FileVersionRows {
public:
    virtual ~FileVersionRows() = default;
    virtual std::optional<MenuEntry> versionRow(Library& library, const Node& node) = 0;

    static FileVersionRows* current() { return Provided<FileVersionRows>::get(); }
    static std::optional<MenuEntry> row(Library& library, const Node& node)
    {
        FileVersionRows* rows = current();
        return rows ? rows->versionRow(library, node) : std::nullopt;
    }
};

} // namespace corbelia
