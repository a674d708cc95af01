/*
 * Carries out commands on the canvas's cards: trashing and putting back, making and importing
 * items, cleaning up and stepping the selection with arrow keys. Items change through the library,
 * and the selection, camera or spread is then brought in line. A key can name an item or a fan;
 * moveToTrash expands the latter to its members first. The clean-up toast is shared state: cleanUp
 * shows it, and undoStackChanged takes it away once its step is no longer the next one to undo.
 */
#include "canvas/CanvasModel.h"

#include "canvas/FileOpening.h"
#include "interface/KeyCodes.h"
#include "interface/Toasts.h"
#include "library/CardGeometry.h"
#include "library/Library.h"
#include "library/UndoJournal.h"
#include "platform/UndoManager.h"

#include <QFileDialog>
#include <QUrl>
#include <QPointer>
#include <cmath>

namespace corbelia {

// ---- Moving cards to the Trash ----

void CanvasModel::moveToTrash(const QStringList& keys, bool announce)
{
    const QStringList ids = expandFanKeys(keys);
    const QStringList moved = m_library.moveToTrash(ids);
    QSet<QString> kept = m_selection;
    // The given keys leave the selection, not the expanded ids, because a selected fan is held
    // under its own key.
    for (const QString& key : keys) kept.remove(key);
    setSelection(kept);
    refreshCards();
    if (FileOpening* opening = FileOpening::current())
        if (const std::optional<Node> shown = opening->shownFile(); shown && ids.contains(shown->id))
            opening->closeFile();
    if (!announce || moved.isEmpty()) return;
    QString title;
    // Null for several items, and also when the library cannot find the single one, which then
    // gets the title without a name.
    const Node* one = moved.size() == 1 ? m_library.nodePtr(moved.front()) : nullptr;
    if (one)
        title = u'“' + (one->title.isEmpty() ? QStringLiteral("Corbelia") : one->title) + QStringLiteral("” moved to Trash");
    else if (moved.size() == 1)
        title = QStringLiteral("1 item moved to Trash");
    else
        title = QString::number(moved.size()) + QStringLiteral(" items moved to Trash");
    // The toast can outlive this canvas, so Undo goes through the canvas while it exists and
    // otherwise straight to the library, which has to outlive the toast.
    QPointer<CanvasModel> self(this);
    Library* library = &m_library;
    const QStringList back = moved;
    Toasts::shared().show(title, std::nullopt, QStringLiteral("trash"),
                          Toasts::Action{QStringLiteral("Undo"), [self, library, back] {
                                             if (self)
                                                 self->putBack(back);
                                             else
                                                 library->putBack(back);
                                         }});
}

void CanvasModel::putBack(const QStringList& ids)
{
    m_library.putBack(ids);
    refreshCards();
}

// Trashes one card of the open spread. Without a fan behind the spread this is ordinary trashing
// with its toast; a fan's member goes without one, and the spread stays open as long as the fan
// exists.
void CanvasModel::trashFromSpread(const QString& key)
{
    if (!m_spread.fan) {
        moveToTrash({key}, true);
        return;
    }
    QStringList left;
    for (const Node& member : spreadMembers())
        if (member.id != key) left.append(member.id);
    m_spread.left = left;
    // Copied before the move, so that the lookup below does not depend on m_spread still naming
    // the fan.
    const QString fanID = *m_spread.fan;
    m_library.moveToTrash({key});
    refreshCards();
    if (const std::optional<Fans::Fan> fan = Fans::shared().fan(fanID)) {
        // The focus keeps its index, so the next card slides under it. Trashing the last of three
        // cards at focus 2 leaves last = 1 and moves the focus to 1; the outer max keeps it at 0
        // or above.
        const int last = int(fan->memberIDs.size()) - 1;
        setSpreadFocus(std::max(0, std::min(m_spread.focus, last)), m_spread.byKeys);
    } else {
        closeSpread(true);
    }
}

// ---- New items ----

void CanvasModel::newItem(NodeKind kind, const std::optional<QPointF>& at)
{
    // The camera's centre is also the fallback when all 60 places tried below are taken.
    QPointF point(m_camera.x, m_camera.y);
    if (at) {
        point = *at;
    } else {
        const QList<Node> nodes = folderNodes();
        static constexpr double columns[] = {0, 260, -260};
        for (int i = 0; i < 60; ++i) {
            // Three places to a row, twenty rows: i = 4 gives column 1 of row 1, 260 right of the
            // centre and 250 below it. Both steps exceed the 225 tested below, so an item exactly
            // on one place does not block the next.
            const QPointF candidate(m_camera.x + columns[i % 3], m_camera.y + 250.0 * (i / 3));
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
    const std::optional<QRectF> rect = screenRect(made->id);
    // The whole card must lie within these margins, in view points: a 1000 by 800 viewport leaves
    // x from 24 to 976 and y from 72 to 728. Otherwise the camera centres on the new item at the
    // same zoom.
    const QRectF inside = QRectF(QPointF(0, 0), m_viewport).adjusted(24, 72, -24, -72);
    if (rect && !inside.contains(*rect)) moveCamera({point.x(), point.y(), m_camera.zoom}, true, std::nullopt);
}

void CanvasModel::chooseFiles(bool folders, const std::optional<QPointF>& at)
{
    // The panel is modal to the window but runs no loop of its own: the
    // choice arrives later, and the canvas keeps drawing meanwhile.
    const QString prompt = folders ? QStringLiteral("Import") : QStringLiteral("Upload");
    auto* dialog = new QFileDialog(window(), prompt);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(folders ? QFileDialog::Directory : QFileDialog::ExistingFiles);
    if (folders) dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setLabelText(QFileDialog::Accept, prompt);
    QPointer<CanvasModel> self(this);
    connect(dialog, &QFileDialog::urlsSelected, this, [self, at](const QList<QUrl>& chosen) {
        if (!self) return;
        QStringList paths;
        // Choices that are not local files are dropped, and nothing is added when none remain.
        for (const QUrl& url : chosen)
            if (url.isLocalFile()) paths.append(url.toLocalFile());
        if (!paths.isEmpty()) self->addFiles(paths, at);
    });
    dialog->open();
}

// ---- Clean-up ----

void CanvasModel::cleanUp(CleanUpOrder order, bool recentre)
{
    QList<CleanUpLayout::Card> cards;
    for (const Node& node : placedNodes()) cards.append({node, cardSize(node, &CardGeometry::cardSize)});
    if (cards.isEmpty()) return;
    const CleanUpLayout layout = CleanUpLayout::make(cards, order, m_viewport);
    if (recentre) {
        const double visible = m_viewport.height() / 1.1;
        // A layout too tall for the view is shown from its top, with 90 units of room above it. At
        // a viewport height of 880, visible is 800; a layout taller than 620 puts the camera at
        // top + 310, so the view's upper edge, 400 higher, lies at top - 90.
        const double y = visible - 180 < layout.height ? layout.top + visible / 2 - 90 : layout.centreY;
        moveCamera({layout.centreX, y, 1}, true, std::nullopt);
    }
    if (layout.moves.isEmpty()) return;
    // The earlier toast has to go before the moves are applied: the new undo step has the same
    // name, so undoStackChanged could not tell that the toast belongs to an older one.
    if (m_cleanupToast) {
        Toasts::shared().dismiss(*m_cleanupToast);
        m_cleanupToast.reset();
    }
    const bool saved = applyMoves(layout.moves, QStringLiteral("Clean Up"), true);
    if (!recentre) {
        const Camera fit = fitCamera(folderNodes(), m_viewport);
        const double scale = m_camera.zoom * 1.1;
        // The camera stays unless the fit needs over 2% more zooming out or its centre lies more
        // than a third of the viewport away. At zoom 1 and a width of 900, a shift of 280 units is
        // 308 view points, past the limit of 300, and moves it.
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
    QPointer<CanvasModel> self(this);
    m_cleanupToast = Toasts::shared().show(title, std::nullopt, QStringLiteral("checkmark"),
                                           Toasts::Action{QStringLiteral("Undo"), [self] {
                                               if (self) self->undoCleanUp();
                                           }});
}

void CanvasModel::undoCleanUp()
{
    UndoManager& undo = m_library.undo();
    // Undoes only while the clean-up is on top of the stack, so that a late click cannot undo some
    // other action.
    if (undo.undoActionName() == u"Clean Up") undo.undo();
}

// Keeps the toast only when a closed group leaves a clean-up on top; any other change dismisses
// it. While cleanUp applies its moves no toast is held, so those changes return at the first test.
void CanvasModel::undoStackChanged(bool groupClosed)
{
    if (!m_cleanupToast) return;
    if (groupClosed && m_library.undo().undoActionName() == u"Clean Up") return;
    Toasts::shared().dismiss(*m_cleanupToast);
    m_cleanupToast.reset();
}

// ---- Keeping in step with the library ----

void CanvasModel::leaveVanishedFolder()
{
    // The top level, which has no folder id, cannot vanish.
    if (!m_folderID) return;
    const Node* folder = m_library.nodePtr(*m_folderID);
    if (folder && !m_library.isTrashed(folder->id)) return;
    std::optional<QString> target;
    if (folder) {
        std::optional<QString> parent = folder->parentID;
        // Climbs to the nearest ancestor outside the Trash: with C inside B inside A, and B and C
        // trashed, leaving C leads to A. A gap in the chain, or a folder the library no longer
        // has, leads to the top level.
        while (parent) {
            const Node* node = m_library.nodePtr(*parent);
            if (!node) {
                parent.reset();
                break;
            }
            if (!m_library.isTrashed(node->id)) break;
            parent = node->parentID;
        }
        target = parent;
    }
    const bool cover = FileOpening::showing() || m_openPage || m_openLink || m_showTrash;
    enter(target, cover);
}

// A fan's key counts while the fan exists; an item must sit directly in the shown folder and not
// be deleted. At the top level both ids are empty and compare equal.
bool CanvasModel::isOnCanvas(const QString& key)
{
    if (fanID(key)) return fan(key).has_value();
    const Node* node = m_library.nodePtr(key);
    return node && node->parentID == m_folderID && !node->deletedAt;
}

void CanvasModel::pruneSelection()
{
    QSet<QString> kept;
    for (const QString& key : std::as_const(m_selection))
        if (isOnCanvas(key)) kept.insert(key);
    // Since kept is a subset, a smaller size is enough to show a change, and an unchanged
    // selection is not set again.
    if (kept.size() < m_selection.size()) setSelection(kept);
    if (m_renaming && !isOnCanvas(*m_renaming)) setRenaming(std::nullopt);
}

void CanvasModel::selectAll()
{
    QSet<QString> ids;
    // Members of a fan stand in for their fan's card (the selection's normal form).
    for (const Node& node : folderNodes()) ids.insert(node.id);
    select(ids, true);
}

// ---- Arrow keys ----

std::optional<qsizetype> CanvasModel::arrowStep(const QList<Node>& placed, const Node& from, int keyCode)
{
    std::optional<qsizetype> best;
    double bestScore = 0;
    for (qsizetype i = 0; i < placed.size(); ++i) {
        const Node& node = placed[i];
        if (node.id == from.id) continue;
        const double dx = node.x - from.x;
        const double dy = node.y - from.y;
        double along = 0;
        double across = 0;
        switch (keyCode) {
        case KeyCodes::left:
            along = -dx, across = dy;
            break;
        case KeyCodes::right:
            along = dx, across = dy;
            break;
        case KeyCodes::down:
            along = dy, across = dx;
            break;
        default:
            along = -dy, across = dx;
            break;
        }
        // Drops cards behind, level with or at most one unit ahead of the start, y growing
        // downwards.
        if (along <= 1.0) continue;
        // Sideways distance counts double, so a card straight ahead beats a nearer one off to the
        // side: going right, (300, 0) scores 300 and (100, 150) scores 400. On a tie the earlier
        // card in the list stays.
        const double score = along + 2 * std::abs(across);
        if (!best || score < bestScore) {
            best = i;
            bestScore = score;
        }
    }
    return best;
}

void CanvasModel::moveSelection(int keyCode, bool extend)
{
    // Selected cards that have left the canvas must go first, or the step could start from one of
    // them.
    pruneSelection();
    const QList<Node> placed = placedNodes();
    if (placed.isEmpty()) return;
    const auto byID = [&](const QString& id) -> const Node* {
        for (const Node& node : placed)
            if (node.id == id) return &node;
        return nullptr;
    };
    // The step starts from the focused card if it is selected, else from the first selected card
    // in placed order.
    std::optional<Node> current;
    if (m_focus && m_selection.contains(*m_focus)) current = node(*m_focus);
    if (!current)
        for (const Node& node : placed)
            if (m_selection.contains(node.id)) {
                current = node;
                break;
            }
    // With nothing selected, the first key press only selects the focused card, or the first one
    // placed, and does not step.
    if (!current) {
        const Node* start = m_focus ? byID(*m_focus) : nullptr;
        if (!start) start = &placed.front();
        const QString id = start->id;
        select({id}, true);
        m_focus = id;
        reveal(id);
        return;
    }
    const std::optional<qsizetype> next = arrowStep(placed, *current, keyCode);
    if (!next) return;
    const QString id = placed[*next].id;
    QSet<QString> keys = extend ? m_selection : QSet<QString>();
    keys.insert(id);
    select(keys, true);
    // Set after select, so that the focus ends on the new card and the next press goes on from
    // there, also when extending.
    m_focus = id;
    reveal(id);
}

} // namespace corbelia
