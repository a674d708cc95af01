/*
 * Shows a toast whose Restore button puts an item back from the Trash and then opens it. The
 * button may be pressed much later, so its closure holds ids and weak pointers and looks the item
 * up again.
 */
#include "app/TrashedMention.h"

#include "interface/Toasts.h"
#include "library/Library.h"
#include "pages/editor/PageChips.h"
#include "pages/editor/PageTextView.h"

#include <QPointer>

namespace corbelia {

void showTrashedMentionNotice(Library& library, const Node& item, bool beside, PageTextView* from)
{
    // Restoring the item alone would leave it inside a folder still in the
    // Trash: the outermost trashed folder above it comes back with it.
    QString target = item.id;
    // Each trashed ancestor overwrites `target`, so the last one met wins: with A trashed above a
    // trashed B, it ends as A.
    for (std::optional<Node> n = library.node(item.parentID); n; n = library.node(n->parentID))
        if (n->deletedAt) target = n->id;
    const QString title = item.title.isEmpty() ? QStringLiteral("Corbelia") : item.title;
    const QString id = item.id;
    QPointer<PageTextView> origin(from);
    QPointer<Library> lib(&library);
    Toasts::shared().show(QStringLiteral("“") + title + QStringLiteral("” is in the Trash"), std::nullopt,
                          QStringLiteral("trash"),
                          Toasts::Action{QStringLiteral("Restore"), [lib, target, id, beside, origin] {
                              if (!lib) return;
                              lib->putBack({target, id});
                              const std::optional<Node> back = lib->node(id);
                              // Opens nothing if the item is gone or still counts as trashed after
                              // putBack().
                              if (back && !Library::isTrashed(id, lib->nodes()) && PageChips::openMentioned())
                                  PageChips::openMentioned()(*back, beside, origin.data());
                          }});
}

} // namespace corbelia
