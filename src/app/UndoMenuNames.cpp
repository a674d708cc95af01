/*
 * Decides which undo history the window's Undo and Redo act on, runs the step, and tells the user
 * about library changes they could not see happen. target() picks the history from the focused
 * pane, viewer, page or canvas, and performUndo() asks it only after focused text, transient
 * layers and viewer sketches have had their turn. For a library step, performUndo() takes a
 * snapshot first and announceLibraryStep() compares it with the library afterwards; the toast's
 * Show button leads to revealStepItems(). The UndoMenuNames object itself only signals when the
 * menu titles may have changed.
 */
#include "app/UndoMenuNames.h"

#include "app/AppModel.h"
#include "app/WindowActions.h"
#include "canvas/model/CanvasModel.h"
#include "interface/Announcer.h"
#include "interface/Toasts.h"
#include "library/Library.h"
#include "library/UndoJournal.h"
#include "pages/document/OpenPages.h"
#include "pages/editor/PageTextView.h"
#include "pages/editor/PageUndoSteps.h"
#include "panes/Panes.h"
#include "platform/UndoManager.h"
#include "viewers/Viewer.h"
#include "viewers/screen/ViewerKeys.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSet>
#include <QTextEdit>
#include <QTimer>
#include <algorithm>

namespace corbelia {

namespace {

// Whether the library's next step on that side changes that item in place
// (a rename, a colour, a file edit, notes), so that Undo over the item's
// screen may take it.
bool nextStepTouches(bool redo, const QString& node)
{
    return UndoJournal::shared().nextStepTouches(redo, node);
}

UndoManager& libraryUndo()
{
    return Library::shared().undo();
}

bool canAct(UndoManager& manager, bool redo)
{
    return redo ? manager.canRedo() : manager.canUndo();
}

// The page's own history goes first. Only when it has nothing on that side is the library's used,
// and then only if its next step touches this page. An empty Target, with a null manager, means
// the command does nothing.
UndoMenuNames::Target pageTarget(const QString& pageID, bool redo)
{
    UndoManager* own = OpenPages::shared().undoManager(pageID);
    if (own && canAct(*own, redo)) return {own, false};
    if (nextStepTouches(redo, pageID)) return {&libraryUndo(), true};
    return {};
}

UndoMenuNames::Target itemTarget(const QString& id, bool redo)
{
    if (nextStepTouches(redo, id)) return {&libraryUndo(), true};
    return {};
}

void textUndo(QWidget* text, bool redo)
{
    // A page keeps steps of its own around the text's: joined steps, the
    // caret a step puts back, the page's history once the text has none.
    if (auto* page = qobject_cast<PageTextView*>(text)) {
        redo ? page->undoSteps().redo() : page->undoSteps().undo();
    } else if (auto* line = qobject_cast<QLineEdit*>(text)) {
        redo ? line->redo() : line->undo();
    } else if (auto* rich = qobject_cast<QTextEdit*>(text)) {
        redo ? rich->redo() : rich->undo();
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(text)) {
        redo ? plain->redo() : plain->undo();
    }
}

} // namespace

UndoMenuNames& UndoMenuNames::shared()
{
    // Allocated once and not deleted, so it is not torn down among the other statics at exit.
    static UndoMenuNames* names = new UndoMenuNames;
    return *names;
}

void UndoMenuNames::raise()
{
    ++m_revision;
    Q_EMIT revisionChanged();
}

void UndoMenuNames::start()
{
    if (m_watching) return;
    m_watching = true;
    UndoManager& undo = libraryUndo();
    // Queued, so raise() runs from the event loop after the undo manager has finished the
    // operation that emitted the signal.
    connect(&undo, &UndoManager::didCloseUndoGroup, this, &UndoMenuNames::raise, Qt::QueuedConnection);
    connect(&undo, &UndoManager::didUndo, this, &UndoMenuNames::raise, Qt::QueuedConnection);
    connect(&undo, &UndoManager::didRedo, this, &UndoMenuNames::raise, Qt::QueuedConnection);
}

void UndoMenuNames::noteMenuOpened()
{
    // start() listens to the library's history alone. A change of focus, screen or page history
    // raises nothing there, so the titles are marked stale again on opening.
    raise();
}

void UndoMenuNames::noteTitles(const QStringList& titles)
{
    // Unchanged titles stop here, so a refresh that reports the same titles again cannot set off
    // another one.
    if (titles == m_shown) return;
    m_shown = titles;
    QTimer::singleShot(0, this, [this] { refreshEditMenu(); });
}

void UndoMenuNames::refreshEditMenu()
{
    Q_EMIT editMenuNeedsUpdate();
}

UndoMenuNames::Target UndoMenuNames::target(bool redo)
{
    Panes& panes = Panes::shared();
    // A focused side pane decides by its own kind: a folder takes any library step, a page or
    // other item only steps that concern it. If the focused id matches no pane, the main canvas
    // rules below apply.
    if (panes.focusID() != QStringLiteral("main")) {
        if (const Panes::Pane* pane = panes.pane(panes.focusID())) {
            if (pane->kind == NodeKind::folder) return {&libraryUndo(), true};
            if (!pane->nodeID) return {};
            if (pane->kind == NodeKind::page) return pageTarget(*pane->nodeID, redo);
            return itemTarget(*pane->nodeID, redo);
        }
    }
    CanvasModel* canvas = AppModel::shared().canvas();
    if (!canvas) return {&libraryUndo(), true};
    // With the trash or a spread fan on show, only trash steps are accepted: a waiting rename
    // gives an empty target. The action names are compared literally, so they must stay equal to
    // the names those steps are registered under.
    if (canvas->showTrash() || canvas->spread().fan) {
        const QString name = redo ? libraryUndo().redoActionName() : libraryUndo().undoActionName();
        if (name == QStringLiteral("Move to Trash") || name == QStringLiteral("Put Back")) return {&libraryUndo(), true};
        return {};
    }
    const Viewer& viewer = Viewer::shared();
    if (!canvas->openPage() && !canvas->openLink() && !viewer.isOpen()) return {&libraryUndo(), true};
    // An open viewer wins over an open page, and a page over a link. The test above guarantees
    // that one of the three is there, so the last line may dereference openLink().
    if (viewer.isOpen()) return itemTarget(viewer.node()->id, redo);
    if (canvas->openPage()) return pageTarget(canvas->openPage()->id, redo);
    return itemTarget(canvas->openLink()->id, redo);
}

void performUndo(bool redo)
{
    // Focused text keeps the command even when it has nothing left to undo; it does not pass on to
    // the library.
    if (QWidget* text = focusedText()) {
        textUndo(text, redo);
        return;
    }
    if (transientLayerShown()) return;
    // Drawings over the viewer's file keep their own steps.
    if (ViewerKeys::shared().undoSketch(redo)) return;
    const UndoMenuNames::Target target = UndoMenuNames::target(redo);
    // A Target may name the library's history without that history having a step on this side, so
    // canAct() is asked again here.
    if (!target.manager || !canAct(*target.manager, redo)) return;
    CanvasModel* canvas = AppModel::shared().canvas();
    if (target.libraryStep && canvas) {
        // The name, nodes and fans are read before the step runs. Afterwards the manager would
        // name the following step, and there would be no earlier state to compare with.
        const QString name = redo ? target.manager->redoActionName() : target.manager->undoActionName();
        const QHash<QString, Node> before = Library::shared().nodes();
        Fans& fans = Fans::shared();
        fans.load();
        const QList<Fans::Fan> fansBefore = fans.fans(canvas->folderID());
        UndoJournal& journal = UndoJournal::shared();
        // Cleared first, so that the flag read after the step speaks of this step alone.
        journal.setSkipped(false);
        redo ? target.manager->redo() : target.manager->undo();
        canvas->refreshCards();
        // A step the journal had to skip was reported by its own toast.
        if (journal.skipped()) return;
        const bool toasted = !canvas->showTrash() && !canvas->spread().fan &&
                             announceLibraryStep(name, redo, before, fansBefore, *canvas);
        // A trash in view comes back (or goes again) with no toast: a reader
        // hears it in the words of the trash toast's own Undo.
        if (!toasted && name == QStringLiteral("Move to Trash")) announceTrashStep(redo, before);
        return;
    }
    // Reached by a page's own step, or by a library step when there is no canvas; neither is
    // announced here.
    redo ? target.manager->redo() : target.manager->undo();
}

void announceTrashStep(bool redo, const QHash<QString, Node>& nodesBefore)
{
    Library& library = Library::shared();
    QStringList turned;
    for (auto it = nodesBefore.constBegin(); it != nodesBefore.constEnd(); ++it) {
        const Node* now = library.nodePtr(it.key());
        // Undo picks items that were trashed and no longer are; Redo picks those that were not and
        // now are. Items missing from the library are passed over.
        if (now && bool(now->deletedAt) == redo && bool(it->deletedAt) != redo) turned.append(it.key());
    }
    if (turned.isEmpty()) return;
    Announcer::announce((redo ? QStringLiteral("Redo: ") : QStringLiteral("Undo: ")) +
                        CanvasModel::trashedWords(library, turned));
}

// Compares the two node tables, returns false as soon as one change turns out to be in view, and
// otherwise words a toast for the whole step. It must run after the step, with `nodesBefore` and
// `fansBefore` taken before it.
bool announceLibraryStep(const QString& name, bool redo, const QHash<QString, Node>& nodesBefore,
                         const QList<Fans::Fan>& fansBefore, CanvasModel& canvas)
{
    Library& library = Library::shared();
    const QHash<QString, Node>& now = library.nodes();

    // Pointers into the two tables, which stay as they are while this runs:
    // sorting them moves no nodes.
    struct Changed {
        const QString* id;
        const Node* node;
        const Node* before;
    };
    // The changed items by id, then the removed ones by id: only the few that
    // changed are sorted, not the whole library.
    std::vector<Changed> changed;
    for (auto it = now.constBegin(); it != now.constEnd(); ++it) {
        const auto old = nodesBefore.constFind(it.key());
        // A new item stands in as its own earlier state, as a removed one does below, so `node`
        // and `before` are never null.
        if (old == nodesBefore.constEnd())
            changed.push_back({&it.key(), &*it, &*it});
        else if (!(*old == *it))
            changed.push_back({&it.key(), &*it, &*old});
    }
    const auto byID = [](const Changed& a, const Changed& b) { return *a.id < *b.id; };
    std::sort(changed.begin(), changed.end(), byID);
    // Kept as a count, not an iterator, because adding the removed items can reallocate the
    // vector.
    const size_t kept = changed.size();
    for (auto it = nodesBefore.constBegin(); it != nodesBefore.constEnd(); ++it)
        if (!now.contains(it.key())) changed.push_back({&it.key(), &*it, &*it});
    std::sort(changed.begin() + static_cast<std::ptrdiff_t>(kept), changed.end(), byID);

    // The top level of the space counts as the folder with the empty id.
    const auto key = [](const std::optional<QString>& id) { return id.value_or(QString()); };
    QSet<QString> shownFolders{key(canvas.folderID())};
    const Panes& panes = Panes::shared();
    if (panes.focusID() != QStringLiteral("main"))
        if (const Panes::Pane* pane = panes.pane(panes.focusID()); pane && pane->kind == NodeKind::folder)
            shownFolders.insert(key(pane->nodeID));
    QSet<QString> shownSet;
    for (const QString& folder : shownFolders) {
        std::optional<QString> id = folder.isEmpty() ? std::nullopt : std::optional<QString>(folder);
        // Collects each shown folder and the folders above it: with B inside A on show, both A and
        // B. The limit of 512 ends the climb should parent links form a loop.
        for (int steps = 0; id && steps < 512; ++steps) {
            shownSet.insert(*id);
            const Node* node = library.nodePtr(*id);
            id = node ? node->parentID : std::nullopt;
        }
    }

    QStringList listed;
    if (changed.empty()) {
        // A step that only moved or changed fans of the shown folder is in view.
        Fans::shared().load();
        // No node changed. Different fans mean the step was visible; equal ones leave `listed`
        // empty, giving a toast without an item title or Show button.
        if (Fans::shared().fans(canvas.folderID()) != fansBefore) return false;
    } else {
        // Both the new and the old parent are checked, so an item moved into or out of a shown
        // folder counts as in view. One such item silences the toast for the whole step.
        for (const Changed& c : changed)
            if (shownSet.contains(c.node->id) || shownFolders.contains(key(c.node->parentID)) ||
                shownFolders.contains(key(c.before->parentID)))
                return false;
        QSet<QString> listedSet;
        for (const Changed& c : changed) {
            if (c.node->parentID && listedSet.contains(*c.node->parentID)) continue;
            listed.append(c.node->id);
            listedSet.insert(c.node->id);
        }
    }

    QString title = (redo ? QStringLiteral("Redid ") : QStringLiteral("Undid ")) +
                    (name.isEmpty() ? QStringLiteral("a step") : name);
    if (listed.size() == 1) {
        // An item the step removed has no entry in `now`, so its title comes from the snapshot.
        const QString itemTitle = now.contains(listed.first()) ? now.value(listed.first()).title
                                                               : nodesBefore.value(listed.first()).title;
        title += QStringLiteral(" “") + (itemTitle.isEmpty() ? QStringLiteral("Corbelia") : itemTitle) +
                 QStringLiteral("”");
    } else if (listed.size() > 1) {
        title += QStringLiteral(" (") + QString::number(listed.size()) + QStringLiteral(" items)");
    }
    std::optional<Toasts::Action> action;
    if (!listed.isEmpty()) {
        // The toast can outlast the canvas, so its action holds the canvas weakly.
        QPointer<CanvasModel> weak(&canvas);
        action = Toasts::Action{QStringLiteral("Show"), [listed, weak] {
                                    if (weak) revealStepItems(listed, *weak);
                                }};
    }
    Toasts::shared().show(title, std::nullopt,
                          redo ? QStringLiteral("arrow.uturn.forward") : QStringLiteral("arrow.uturn.backward"),
                          action, QStringLiteral("library-step"));
    return true;
}

// The first id sets the destination: its folder, or the trash. If that item no longer exists, for
// instance after undoing its creation, nothing happens.
void revealStepItems(const QStringList& ids, CanvasModel& canvas)
{
    Library& library = Library::shared();
    if (ids.isEmpty()) return;
    const std::optional<Node> first = library.node(ids.first());
    if (!first) return;
    closeTransientLayers();
    QPointer<CanvasModel> weak(&canvas);
    // A held-back call is replayed from the start with the ids, so the nodes are looked up afresh
    // after the question is answered.
    if (confirmLeavingEdit([ids, weak] {
            if (weak) revealStepItems(ids, *weak);
        }))
        return;
    if (library.isTrashed(first->id)) {
        openTrash();
        return;
    }
    Panes::shared().returnToMain();
    Viewer::shared().close();
    QStringList keep;
    for (const QString& id : ids) {
        const std::optional<Node> node = library.node(id);
        // The canvas shows one folder, so only items that share the first one's parent and are not
        // trashed are selected.
        if (node && !library.isTrashed(id) && node->parentID == first->parentID) keep.append(id);
    }
    canvas.show(first->parentID);
    canvas.select(QSet<QString>(keep.cbegin(), keep.cend()), false);
    const QString firstID = first->id;
    // Waits one turn of the event loop, so work queued by show() and select() can run before the
    // item is revealed.
    QTimer::singleShot(0, &canvas, [weak, firstID] {
        if (weak) weak->reveal(firstID);
    });
}

} // namespace corbelia
