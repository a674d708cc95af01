#include "library/ItemNotes.h"

#include "library/CardNotes.h"
#include "library/Library.h"

namespace corbelia {

std::optional<QString> notesDocument(const QString& id, bool isLink)
{
    return Library::shared().cardNotes().notesDoc(id, isLink);
}

ItemNotes ItemNotes::linkCard(const QString& id)
{
    return {[id] { return notesDocument(id, true); },
            [id](const QString& doc) { return storeNotesDocument(Library::shared(), id, true, doc); },
            QStringLiteral("app.corbelia.link-notes-changed")};
}

ItemNotes ItemNotes::fileCard(const QString& id)
{
    return {[id] { return notesDocument(id, false); },
            [id](const QString& doc) { return storeNotesDocument(Library::shared(), id, false, doc); },
            QStringLiteral("app.corbelia.file-notes-changed")};
}

} // namespace corbelia
