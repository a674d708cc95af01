#pragma once

#include "canvas/model/CanvasModelGestures.h"
#include "canvas/model/CleanUpLayout.h"
#include "library/NodeKind.h"

namespace corbelia {

// The canvas model's items: new items, the Trash and putting back, the
// clean-up of a folder's cards with its toast, and duplicating cards.
class CanvasModelItems : public CanvasModelGestures {
public:
    // ---- Trash, new items and clean-up ----
    void moveToTrash(const QStringList& keys, bool announce = true);
    void trashFromSpread(const QString& key);
    void putBack(const QStringList& ids);
    // The trash toast's words for the items `ids` moved to the Trash:
    // "“Plan” moved to Trash", "3 items moved to Trash".
    static QString trashedWords(const Library& library, const QStringList& ids);
    void newItem(NodeKind kind, const std::optional<QPointF>& at);
    // The file chooser: folders (to import) or files (to upload), added at `at`.
    void chooseFiles(bool folders, const std::optional<QPointF>& at);
    void cleanUp(CleanUpOrder order, bool recentre);
    // The Undo of the clean-up toast: only while "Clean Up" is on top.
    void undoCleanUp();
    // Any undo-stack change but a closing "Clean Up" step ends the toast.
    void undoStackChanged(bool groupClosed);

    // ---- Duplicating ----
    // Copies beside their sources, in one undo step named "Duplicate";
    // files kept on disk arrive a moment later.
    void duplicate(const QStringList& keys);
    // "Plan" gives "Plan (2)", "Plan (2)" gives "Plan (3)", "" "Corbelia (2)".
    static QString duplicateTitle(const QString& title);
    // "Plan.pdf" gives "Plan copy.pdf", "a.tar.gz" "a.tar copy.gz".
    static QString duplicateFileName(const QString& name);
    std::optional<QString> duplicatePage(const Node& page, const QString& title, const std::optional<QString>& into,
                                         QPointF at, bool keepIcon);
    std::optional<QString> duplicateLink(const Node& link, const std::optional<QString>& into, QPointF at);

protected:
    using CanvasModelGestures::CanvasModelGestures;

private:
    std::optional<QString> m_cleanupToast;
};

} // namespace corbelia
