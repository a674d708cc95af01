/*
 * Binds one item's notes to closures that load and store them, together with a notification name.
 * Link and file cards share one builder and differ in a flag and that name.
 */
#include "library/ItemNotes.h"

#include "library/CardNotes.h"
#include "library/Library.h"

#include <QPointer>

namespace corbelia {

std::optional<QString> notesDocument(const Library& library, const QString& id, bool isLink)
{
    return library.cardNotes().notesDoc(id, isLink);
}

namespace {

ItemNotes cardNotes(Library& library, const QString& id, bool isLink, QString changed)
{
    // Held weakly, as the closures may outlive the library; reading then gives none and writing
    // gives false.
    const QPointer<Library> items(&library);
    return {[items, id, isLink]() -> std::optional<QString> {
                if (!items) return std::nullopt;
                return notesDocument(*items, id, isLink);
            },
            [items, id, isLink](const QString& doc) { return items && storeNotesDocument(*items, id, isLink, doc); },
            std::move(changed)};
}

} // namespace

ItemNotes ItemNotes::linkCard(Library& library, const QString& id)
{
    return cardNotes(library, id, true, QStringLiteral("app.corbelia.link-notes-changed"));
}

ItemNotes ItemNotes::fileCard(Library& library, const QString& id)
{
    return cardNotes(library, id, false, QStringLiteral("app.corbelia.file-notes-changed"));
}

} // namespace corbelia
