#pragma once

#include "pages/editor/PageEditorStore.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace corbelia {

class ItemLookup;

// What one editor's saves have stored, shared with the outcomes of its
// writes: an outcome that comes back after the editor closed (the page
// closed, the window quitting) still knows the version the person's words
// were made from, so that a write refused because another writer stored the
// page meanwhile is merged with that writer's version and stored all the
// same. Main thread only.
struct PageSaveTrail {
    // The last version known to be stored (read, adopted or written).
    QString confirmed;
    // The last version sent to be written.
    QString latest;
    // The versions sent whose outcome has not come back.
    QStringList sending;

    // `mine`, made from `base`, with what another writer stored since:
    // their changes and `mine`'s, or none where both changed the same lines.
    // A `theirs` that is no page at all gives `mine`.
    static std::optional<QString> merged(const QString& base, const QString& mine, const QString& theirs,
                                         const ItemLookup& items);
    // Writes the latest version in one read-change-write with whatever is
    // stored: over a version of its own, merged with another writer's, or,
    // where both changed the same lines, written with theirs kept in the
    // page's history (a toast says so). A failed write is reported by the
    // store.
    void storeMerged(PageEditorStore& store, const QString& pageID) const;
    // Takes in the outcome of writing `json` once its editor has closed: a
    // refusal or a failure of the latest version stores it merged (an
    // earlier version's words are in the latest, which meets the same
    // stored page).
    void closedOutcome(PageEditorStore& store, const QString& pageID, PageEditorStore::Written result,
                       const QString& json);
};

} // namespace corbelia
