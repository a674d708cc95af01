#pragma once

#include "library/Node.h"
#include "library/Space.h"

#include <QString>
#include <functional>
#include <optional>

namespace corbelia {

class Library;

// The items' files and folders on disk and the stored paths that follow
// them: moving an item's file with its rows, free names in a folder, the
// folder a new item goes into, the space folders that must be there. One
// belongs to each library; main thread only, except the static uniqueName.
// Paths here are absolute file paths.
class ItemPlaces {
public:
    explicit ItemPlaces(Library& library);
    ItemPlaces(const ItemPlaces&) = delete;
    ItemPlaces& operator=(const ItemPlaces&) = delete;

    // Moves the item's file or folder to `destination` and runs `body` in
    // the transaction that rewrites the stored paths; the move is undone
    // when the body throws. Throws FileError or SQLite::Failure.
    void moveOnDisk(const QString& id, const QString& destination, const std::function<void()>& body);
    // An item edit's write: its move on disk with the body when a destination
    // is given, else the body alone in one transaction. A failure is logged
    // with the tag and gives false.
    bool writeEdit(const QString& tag, const QString& id, const std::optional<QString>& destination,
                   const std::function<void()>& body);
    // The rows of the item (and of everything below a folder) from `from` to
    // `to` (throws SQLite::Failure); then the same in memory.
    void rewriteStoredPaths(const QString& id, bool isFolder, const QString& from, const QString& to);
    void applyMovedPaths(const QString& id, bool isFolder, const QString& from, const QString& to);
    // A name for `title` that is free in `folder` ("Name 2.ext" and so on);
    // `except` is a place that counts as free.
    QString uniqueName(const QString& title, const QString& folder,
                       const std::optional<QString>& except = std::nullopt) const;
    // The same off the main thread: `ignoresCase` is the library volume's fact.
    static QString uniqueName(const QString& title, const QString& folder, const std::optional<QString>& except,
                              bool ignoresCase);
    // `folder` + a free name there for the last component of a stored path.
    QString freePlace(const QString& folder, const QString& storedPath) const;
    bool isOnDisk(const Node& node) const;
    // The space whose folder `url` lies in when that folder is gone.
    std::optional<Space> missingSpaceFolder(const QString& url) const;
    // False, with the failure reported, when the space folder of `url` is gone.
    bool checkSpaceFolder(const QString& url);
    // Where items added into `parent` go (the first space's folder for none).
    QString folderURL(const std::optional<QString>& parent);
    std::optional<QString> makeFolderOnDisk(const Node& node);
    // Whether the library's volume ignores letter case (probed once).
    bool volumeIgnoresCase() const;

private:
    Library& m_library;
    mutable std::optional<bool> m_volumeIgnoresCase;
};

} // namespace corbelia
