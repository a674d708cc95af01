#pragma once

#include <QString>
#include <functional>
#include <optional>

namespace corbelia {

class Library;

// How one item's notes are read and written: as page-document JSON, with
// the notification posted after some item's notes were stored. The callers
// capture the item's id in `read` and `write`; both run on the main thread.
struct ItemNotes {
    // The notes document, or none when the item's notes are empty.
    std::function<std::optional<QString>()> read;
    // Stores a document as the notes; false when the write failed, in which
    // case nothing was stored and nothing posted.
    std::function<bool(const QString& document)> write;
    QString changed;

    // The notes of a link card and of a file card of `library`, each under
    // its own notification. Once the library has gone there are no notes,
    // and a write fails.
    static ItemNotes linkCard(Library& library, const QString& id);
    static ItemNotes fileCard(Library& library, const QString& id);
};

// The notes document of an item of `library`, or none.
std::optional<QString> notesDocument(const Library& library, const QString& id, bool isLink);
// Stores an editor's notes document with its plain text, both or neither,
// and posts the item's notes notification; false when the write failed.
bool storeNotesDocument(Library& library, const QString& id, bool isLink, const QString& doc);

} // namespace corbelia
