#pragma once

#include "library/Node.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <optional>
#include <utility>

namespace corbelia {

class Library;

// The look-through of folders the person picks on a first run: the
// documents worth bringing in, less what the library already holds, laid
// out as one proposed folder per picked folder with its first two levels of
// subfolders and folders by kind for loose files.
//
// On this platform the walk prunes hidden items (so ~/.cache, ~/.local and
// the desktop trash), symbolic links, folders on another file system than
// the picked folder (mounted volumes), the package and build folder names
// below, the library and any other library. Folders named like a document
// package (".pages", ".key", ...) count as one document.
class MacScan {
public:
    struct Proposal {
        struct Folder {
            QString id;
            QString name;
            QStringList files; // absolute paths, sorted by file name
            QList<Folder> subfolders;
            std::optional<QString> into;
        };
        QList<Folder> folders;
        int looked = 0;
        int suggested = 0;
        QStringList cut;
        int already = 0;
    };

    // What the look-through reads of the library, taken on the main thread.
    struct Snapshot {
        QString root;
        QHash<QString, Node> nodes;
        std::optional<QString> spaceID;
        QList<std::pair<QString, QString>> editOriginals; // item id, path
    };
    static Snapshot snapshot(const Library& library);

    static constexpr int limit = 5000;
    static constexpr qint64 smallestPicture = 20000;

    // The whole look-through, on any thread: `stop` is read before each
    // picked folder and each item; `report` gets the count every 250 files.
    static Proposal lookThrough(const QStringList& picked, const Snapshot& library, const std::atomic<bool>& stop,
                                const std::function<void(int)>& report = {});

    // The picked list without repeats and without folders inside another
    // picked folder, in order.
    static QStringList cleaned(const QStringList& picked);
    // The document kind of a file name ("Documents", "Pictures", ...), or
    // none for a file that is not a document.
    static std::optional<QString> kindOf(const QString& name);
    static bool isScreenshot(const QString& name);
    static bool isSkippedFolder(const QString& name);
};

} // namespace corbelia
