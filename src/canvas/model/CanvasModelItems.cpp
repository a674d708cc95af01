/*
 * Carries out item commands by changing the library first and then refreshing the cards, so
 * selection, focus and camera work on the new state. Trashing and cleaning up each end in a toast
 * with an Undo button, and the toast has to go once its words stop being true. The trash toast is
 * followed by a small watcher object, while the clean-up toast is kept in m_cleanupToast and ended
 * through undoStackChanged. Toast buttons and the file dialog can answer after the model has gone,
 * so their callbacks hold it weakly.
 */
#include "canvas/model/CanvasModel.h"

#include "chrome/FileOpening.h"
#include "interface/Toasts.h"
#include "library/CardGeometry.h"
#include "library/Library.h"
#include "library/UndoJournal.h"
#include "platform/UndoManager.h"

#include <QAbstractItemView>
#include <QFileDialog>
#include <QUrl>
#include <QPointer>
#include <cmath>

namespace corbelia {

// ---- Moving cards to the Trash ----

void CanvasModelItems::moveToTrash(const QStringList& keys, bool announce)
{
    // The selection is compared by key but the library is given the expanded ids, so both lists
    // are needed. With A and B selected, trashing A keeps B selected and the keyboard stays;
    // trashing both empties the selection and passes the keys on.
    const QStringList ids = expandFanKeys(keys);
    QSet<QString> kept = m_selection;
    for (const QString& key : keys) kept.remove(key);
    // The selection the keys acted on goes with its cards (asked before the
    // library's change prunes it): the keyboard rests on the canvas, and
    // nothing is left for a held key to take next.
    const bool keysGo = !m_selection.isEmpty() && kept.isEmpty();
    const QStringList moved = m_library.moveToTrash(ids);
    setSelection(kept);
    refreshCards();
    if (keysGo) Q_EMIT keysPassedOn();
    if (FileOpening* opening = FileOpening::current())
        if (const std::optional<Node> shown = opening->shownFile(); shown && ids.contains(shown->id))
            opening->closeFile();
    if (!announce || moved.isEmpty()) return;
    const QString title = trashedWords(m_library, moved);
    // The toast can outlive this model. Its Undo goes through the model while that exists, so the
    // cards are refreshed too, and otherwise straight to the library.
    QPointer<CanvasModel> self(&model());
    Library* library = &m_library;
    const QStringList back = moved;
    const QString toast = Toasts::shared().show(title, std::nullopt, QStringLiteral("trash"),
                                                Toasts::Action{QStringLiteral("Undo"), [self, library, back] {
                                                                   if (self)
                                                                       self->putBack(back);
                                                                   else
                                                                       library->putBack(back);
                                                               }});
    // Once the trash is undone, by whichever Undo, the toast's words are no
    // longer true and its Undo has nothing left to do.
    Toasts& toasts = Toasts::shared();
    // Both connections below use this object as their context, so deleting it ends them together.
    // The toasts own it, not the model, so it keeps watching after the model has gone.
    auto* watch = new QObject(&toasts);
    // One item of the batch still in the Trash is enough to keep the toast. An id the library no
    // longer knows counts as out of the Trash.
    QObject::connect(library, &Library::nodesChanged, watch, [library, back, toast, watch] {
        for (const QString& id : back)
            if (library->nodePtr(id) && library->isTrashed(id)) return;
        watch->deleteLater();
        Toasts::shared().dismiss(toast);
    });
    // A toast that goes by itself or is dismissed takes its watcher along; otherwise the watcher
    // would go on checking at each library change.
    QObject::connect(&toasts, &Toasts::itemsChanged, watch, [toast, watch] {
        for (const Toasts::Toast& shown : Toasts::shared().items())
            if (shown.id == toast) return;
        watch->deleteLater();
    });
}

QString CanvasModelItems::trashedWords(const Library& library, const QStringList& ids)
{
    // A single item is named by its title, or as “Corbelia” when the title is empty. If the
    // library has no node for the id, the wording falls back to a count.
    const Node* one = ids.size() == 1 ? library.nodePtr(ids.front()) : nullptr;
    if (one)
        return u'“' + (one->title.isEmpty() ? QStringLiteral("Corbelia") : one->title) +
               QStringLiteral("” moved to Trash");
    if (ids.size() == 1) return QStringLiteral("1 item moved to Trash");
    return QString::number(ids.size()) + QStringLiteral(" items moved to Trash");
}

void CanvasModelItems::putBack(const QStringList& ids)
{
    m_library.putBack(ids);
    refreshCards();
}

void CanvasModelItems::trashFromSpread(const QString& key)
{
    // With no fan spread open this is an ordinary move to the Trash, toast included. The fan
    // branch below calls the library directly and shows no toast.
    if (!m_spread.fan) {
        moveToTrash({key}, true);
        return;
    }
    QStringList left;
    for (const Node& member : spreadMembers())
        if (member.id != key) left.append(member.id);
    // The remaining members are recorded before the library changes, while spreadMembers() still
    // gives the list from before the move.
    m_spread.left = left;
    const QString fanID = *m_spread.fan;
    m_library.moveToTrash({key});
    refreshCards();
    if (const std::optional<Fans::Fan> fan = Fans::shared().fan(fanID)) {
        // The focus stays at its index and is pulled back only past the end: with four members and
        // focus 3, trashing one makes the last index 2, so the focus becomes 2.
        const int last = int(fan->memberIDs.size()) - 1;
        setSpreadFocus(std::max(0, std::min(m_spread.focus, last)), m_spread.byKeys);
    } else {
        closeSpread(true);
    }
}

// ---- New items ----

void CanvasModelItems::newItem(NodeKind kind, const std::optional<QPointF>& at)
{
    QPointF point(m_camera.x, m_camera.y);
    if (at) {
        point = *at;
    } else {
        // Without a given point, up to 60 places are tried: the view's centre, 260 to its right,
        // 260 to its left, then the same three 250 lower, and so on for 20 rows. For i = 4 that is
        // 260 right and 250 down. If all are taken, the item goes to the centre.
        const QList<Node> nodes = folderNodes();
        static constexpr double columns[] = {0, 260, -260};
        for (int i = 0; i < 60; ++i) {
            const QPointF candidate(m_camera.x + columns[i % 3], m_camera.y + 250.0 * (i / 3));
            // A place is taken when a card's centre is closer than 225 on both axes. The column
            // and row steps are larger than that, so a card sitting exactly on one place does not
            // block the next.
            const bool taken = std::any_of(nodes.cbegin(), nodes.cend(), [&](const Node& n) {
                return std::abs(n.x - candidate.x()) < 225 && std::abs(n.y - candidate.y()) < 225;
            });
            if (!taken) {
                point = candidate;
                break;
            }
        }
    }
    const std::optional<Node> made = m_library.newNode(kind, std::nullopt, m_folderID, point);
    if (!made) return; // reported by the library
    refreshCards();
    select({made->id}, false);
    setRenaming(made->id);
    // The view moves only if the new card is not wholly inside the viewport less 24 at the sides
    // and 72 at top and bottom; the zoom is kept.
    const std::optional<QRectF> rect = screenRect(made->id);
    const QRectF inside = QRectF(QPointF(0, 0), m_viewport).adjusted(24, 72, -24, -72);
    if (rect && !inside.contains(*rect)) moveCamera({point.x(), point.y(), m_camera.zoom}, true, std::nullopt);
}

void CanvasModelItems::chooseFiles(bool folders, const std::optional<QPointF>& at)
{
    // The panel is modal to the window but runs no loop of its own: the
    // choice arrives later, and the canvas keeps drawing meanwhile.
    const QString prompt = folders ? QStringLiteral("Import") : QStringLiteral("Upload");
    auto* dialog = new QFileDialog(window(), prompt);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(folders ? QFileDialog::Directory : QFileDialog::ExistingFiles);
    if (folders) {
        dialog->setOption(QFileDialog::ShowDirsOnly);
        // The panel picks one folder unless its own lists take several: the
        // desktop's panels have no way to ask for more than one.
        dialog->setOption(QFileDialog::DontUseNativeDialog);
        // These two names belong to the views of Qt's own dialog, so the native panel has to be
        // switched off before they are looked up.
        for (QAbstractItemView* list : dialog->findChildren<QAbstractItemView*>())
            if (list->objectName() == u"listView" || list->objectName() == u"treeView")
                list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    }
    dialog->setLabelText(QFileDialog::Accept, prompt);
    QPointer<CanvasModel> self(&model());
    // The panel's own lists report files, the desktop's panels addresses:
    // both say so through the chosen paths.
    connect(dialog, &QFileDialog::filesSelected, this, [self, at](const QStringList& chosen) {
        if (!self) return;
        QStringList paths;
        for (const QString& path : chosen)
            if (!path.isEmpty()) paths.append(path);
        if (!paths.isEmpty()) self->addFiles(paths, at);
    });
    dialog->open();
}

// ---- Clean-up ----

void CanvasModelItems::cleanUp(CleanUpOrder order, bool recentre)
{
    QList<CleanUpLayout::Card> cards;
    for (const Node& node : placedNodes()) cards.append({node, cardSize(node, &CardGeometry::cardSize)});
    if (cards.isEmpty()) return;
    const CleanUpLayout layout = CleanUpLayout::make(cards, order, m_viewport);
    if (recentre) {
        // At zoom 1 a canvas unit takes 1.1 view units. A layout too tall for the view less 180 is
        // shown from its top, with 90 units of space above: a viewport 880 high shows 800, so
        // anything taller than 620 puts the camera at top + 310. Shorter layouts are centred.
        const double visible = m_viewport.height() / 1.1;
        const double y = visible - 180 < layout.height ? layout.top + visible / 2 - 90 : layout.centreY;
        moveCamera({layout.centreX, y, 1}, true, std::nullopt);
    }
    if (layout.moves.isEmpty()) return;
    // The earlier clean-up's toast has to go first: the new step bears the same name, so
    // undoStackChanged could not tell the two apart.
    if (m_cleanupToast) {
        Toasts::shared().dismiss(*m_cleanupToast);
        m_cleanupToast.reset();
    }
    const bool saved = applyMoves(layout.moves, QStringLiteral("Clean Up"), true);
    if (!recentre) {
        // The camera is left alone unless showing everything needs a zoom under 98% of the present
        // one, or the fitted centre lies over a third of the viewport away. At zoom 1 and 900
        // wide, that is about 273 canvas units sideways.
        const Camera fit = fitCamera(folderNodes(), m_viewport);
        const double scale = m_camera.zoom * 1.1;
        if (fit.zoom < 0.98 * m_camera.zoom || std::abs(fit.x - m_camera.x) * scale > m_viewport.width() / 3 ||
            std::abs(fit.y - m_camera.y) * scale > m_viewport.height() / 3)
            moveCamera(fit, true, std::nullopt);
    }
    // A failed save was reported where it failed; claiming a clean-up would
    // tell the opposite.
    if (!saved) return;
    const QString title = QStringLiteral("Cleaned up ") +
                          (layout.count == 1 ? QStringLiteral("1 item")
                                             : QString::number(layout.count) + QStringLiteral(" items"));
    QPointer<CanvasModel> self(&model());
    m_cleanupToast = Toasts::shared().show(title, std::nullopt, QStringLiteral("checkmark"),
                                           Toasts::Action{QStringLiteral("Undo"), [self] {
                                               if (self) self->undoCleanUp();
                                           }});
}

void CanvasModelItems::undoCleanUp()
{
    UndoManager& undo = m_library.undo();
    // The name must match the one given to applyMoves in cleanUp. The check keeps a late press of
    // the button from undoing some other, newer step.
    if (undo.undoActionName() == u"Clean Up") undo.undo();
}

void CanvasModelItems::undoStackChanged(bool groupClosed)
{
    if (!m_cleanupToast) return;
    // The name alone is not enough: a change that closes no group ends the toast even if a “Clean
    // Up” step is on top.
    if (groupClosed && m_library.undo().undoActionName() == u"Clean Up") return;
    Toasts::shared().dismiss(*m_cleanupToast);
    m_cleanupToast.reset();
}

} // namespace corbelia
