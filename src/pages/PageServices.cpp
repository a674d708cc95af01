/*
 * Fills the library's service hooks with page functions, so registration has to run before the
 * library relies on them.
 */
#include "pages/PageServices.h"

#include "library/Library.h"
#include "library/LibraryServices.h"
#include "pages/NotesText.h"
#include "pages/OpenPages.h"
#include "pages/PageDocument.h"

namespace corbelia {

void PageServices::registerWithLibrary()
{
    LibraryServices& services = LibraryServices::shared();
    services.pageExcerpt = [](const QString& json, int limit) { return PageDocument::excerptLines(json, limit); };
    services.notesDoc = [](const QString& text, const QStringList& keeping, const Library& library) {
        // The lookup borrows the caller's library by reference, so it must not outlive this call.
        return NotesText::doc(text, keeping, [&library](const QString& id) { return library.node(id); });
    };
    services.notesText = [](const QString& doc, bool coworker) { return NotesText::plain(doc, coworker); };
    services.pageHistory = [](const QString& pageID) { return &OpenPages::shared().history(pageID); };
}

} // namespace corbelia
