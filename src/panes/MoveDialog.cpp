/*
 * Holds the state of the move dialog, works out the folders it offers, and carries out and
 * announces the move. Opening sets the items and their folder, clears the query and starts
 * watching for Escape; offered then answers from that state, with nearby folders for an empty
 * query and a search otherwise. Choosing a target closes the dialog, runs the move function and
 * announces the ids it reports as moved. The canvas reaches the same shared dialog and the same
 * announcement through a small adapter, so its moves share one toast with the dialog's.
 */
#include "panes/MoveDialog.h"

#include "chrome/CanvasPanes.h"
#include "canvas/cards/Fans.h"
#include "interface/EventMonitor.h"
#include "interface/MenuCenter.h"
#include "interface/Toasts.h"
#include "interface/TooltipCenter.h"
#include "library/Library.h"
#include "library/UndoJournal.h"
#include "panes/PaneServices.h"
#include "platform/NameOrder.h"
#include "platform/UndoManager.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <algorithm>

namespace corbelia {

namespace {

// The toast of the last move, from the dialog or the canvas alike: a new
// move replaces it instead of stacking on it.
std::optional<QString>& lastMoveToast()
{
    static std::optional<QString> id;
    return id;
}

QStringList defaultMove(Library& library, const QStringList& ids, const std::optional<QString>& target)
{
    // Returns the ids the library reports as moved, which may differ from those asked for; the
    // announcement counts these. The fans follow afterwards, when the library has already made the
    // move.
    const QStringList moved = library.move(ids, target);
    Fans::shared().followMovedItems();
    return moved;
}

QString orCorbelia(const QString& title)
{
    return title.isEmpty() ? QStringLiteral("Corbelia") : title;
}

} // namespace

MoveDialog& MoveDialog::shared()
{
    // Allocated once and never deleted, so no destructor runs at exit and the reference stays
    // valid to the end.
    static MoveDialog* dialog = new MoveDialog;
    return *dialog;
}

MoveDialog::MoveDialog(Move move)
    : m_move(std::move(move))
{
    // The default reads m_library when called, so it serves whichever library opened the dialog
    // last. Without one it reports nothing moved, and no announcement follows. It captures this,
    // so the object must stay at its address.
    if (!m_move)
        m_move = [this](const QStringList& ids, const std::optional<QString>& target) {
            return m_library ? defaultMove(*m_library, ids, target) : QStringList();
        };
}

bool MoveDialog::monitorInstalled() const
{
    return m_monitor != nullptr;
}

QWidget* MoveDialog::returnFocus() const
{
    return m_returnFocus;
}

void MoveDialog::setQuery(const QString& query)
{
    if (m_query == query) return;
    m_query = query;
    Q_EMIT queryChanged();
}

void MoveDialog::setOpen(bool open)
{
    if (m_isOpen == open) return;
    m_isOpen = open;
    Q_EMIT isOpenChanged();
}

void MoveDialog::open(Library& library, const QStringList& ids, const std::optional<QString>& parentID)
{
    if (ids.isEmpty()) return;
    m_library = &library;
    TooltipCenter::shared().dismiss();
    MenuCenter::shared().close();
    // Recorded only on the way from closed to open. A second call while open may find the focus in
    // the dialog itself and would lose the editor to return to.
    if (!m_isOpen) {
        QWidget* focused = QApplication::focusWidget();
        // Page and text editors get their caret back; one-line fields do not.
        if (qobject_cast<QTextEdit*>(focused) || qobject_cast<QPlainTextEdit*>(focused)) m_returnFocus = focused;
    }
    if (m_ids != ids) {
        m_ids = ids;
        Q_EMIT idsChanged();
    }
    if (m_parentID != parentID) {
        m_parentID = parentID;
        Q_EMIT parentIDChanged();
    }
    setQuery(QString());
    // Comes after the items, folder and query are set, so that listeners to the open signal read
    // the new state and not the last one's.
    setOpen(true);
    // A call while the dialog is open keeps the monitor it has; a second one would handle each
    // Escape twice.
    if (!m_monitor) {
        QPointer<MoveDialog> self(this);
        m_monitor = new EventMonitor({QEvent::KeyPress}, [self](QEvent* event) {
            return self && self->handleKey(static_cast<QKeyEvent*>(event));
        });
        Q_EMIT monitorChanged();
    }
}

bool MoveDialog::handleKey(const QKeyEvent* event)
{
    if (!m_isOpen || event->key() != Qt::Key_Escape) return false;
    // With no rule set, Escape closes the dialog whichever window it came from; with one, a
    // refused event is left for others.
    const auto& rule = PaneServices::shared().isMainWindowEvent;
    if (rule && !rule(event)) return false;
    close();
    return true;
}

void MoveDialog::close()
{
    setOpen(false);
    if (m_monitor) {
        m_monitor->remove();
        m_monitor = nullptr;
        Q_EMIT monitorChanged();
    }
    if (QWidget* view = m_returnFocus; view && view->window() && view->window()->isVisible()) {
        QWidget* now = view->window()->focusWidget();
        // Focus goes back only if nothing else has claimed it: the window has no focus widget, the
        // window itself holds it, or a one-line field does, such as a search field. Focus the user
        // has put elsewhere stays there.
        if (!now || now == view->window() || qobject_cast<QLineEdit*>(now)) view->setFocus(Qt::OtherFocusReason);
    }
    m_returnFocus = nullptr;
}

void MoveDialog::choose(const std::optional<QString>& target)
{
    // Copied first because close emits signals, and a listener could change the members before the
    // move runs.
    const QStringList ids = m_ids;
    const QPointer<Library> library = m_library;
    close();
    const QStringList moved = m_move(ids, target);
    if (library) announce(*library, moved, target);
}

QString MoveDialog::spaceName(const Library& library)
{
    if (const std::optional<Space> space = library.space()) return space->name;
    return QStringLiteral("My Space");
}

void MoveDialog::announce(Library& library, const QStringList& ids, const std::optional<QString>& target)
{
    // Nothing moved means no toast, and the name of the latest undo step is left as it was.
    if (ids.isEmpty()) return;
    // A target the library can't find is named like the top level, by the space.
    const Node* into = target ? library.nodePtr(*target) : nullptr;
    const QString destination = into ? orCorbelia(into->title) : spaceName(library);
    const QString name = QStringLiteral("Move to ") + destination;
    // The journal keeps the name with the stored step; the undo manager's
    // own step is renamed as well when the journal's step already closed.
    UndoJournal::shared().setActionName(name);
    library.undo().setActionName(name);
    QString title;
    if (ids.size() == 1) {
        const Node* moved = library.nodePtr(ids.first());
        title = QStringLiteral("“") + orCorbelia(moved ? moved->title : QString()) + QStringLiteral("” moved to ") +
                destination;
    } else {
        title = QString::number(ids.size()) + QStringLiteral(" items moved to ") + destination;
    }
    if (lastMoveToast()) Toasts::shared().dismiss(*lastMoveToast());
    lastMoveToast() =
        Toasts::shared().show(title, std::nullopt, QStringLiteral("folder"),
                              Toasts::Action{QStringLiteral("Undo"), [lib = QPointer<Library>(&library), name] {
                                                 if (!lib) return;
                                                 UndoManager& undo = lib->undo();
                                                 // Undoes only while the latest step still bears this
                                                 // move's name. After a move to "Archive" and then
                                                 // some differently named step, the button does
                                                 // nothing, so it can't take back that later step.
                                                 if (undo.undoActionName() == name) undo.undo();
                                             }});
}

std::vector<Node> MoveDialog::foldersHere() const
{
    std::vector<Node> result;
    if (!m_library) return result;
    // Items being moved are left out, since a folder can't go into itself; the rest keep the
    // library's order.
    for (const Node& node : m_library->children(m_parentID))
        if (node.kind == NodeKind::folder && !m_ids.contains(node.id)) result.push_back(node);
    return result;
}

std::vector<Node> MoveDialog::matches(const QString& lowered) const
{
    if (!m_library) return {};
    const Library& library = *m_library;
    const QHash<QString, Node>& nodes = library.nodes();
    // The search stays within the space of the first moved item, or the library's current space if
    // that item can't be found.
    std::optional<QString> space;
    if (!m_ids.isEmpty())
        if (const Node* first = library.nodePtr(m_ids.first())) space = first->spaceID;
    if (!space)
        if (const std::optional<Space> first = library.space()) space = first->id;
    if (!space) return {};
    // Walks from a folder up to the top and refuses it if it or a folder above it is being moved,
    // is deleted or is missing. When A is moved, A › B › C is refused at the third look, as C
    // would otherwise take in its own ancestor. The count keeps a loop of parents from hanging the
    // walk.
    const auto clearPath = [&](const Node& folder) {
        const Node* at = &folder;
        for (int looked = 0; looked < 512; ++looked) {
            if (m_ids.contains(at->id) || at->deletedAt) return false;
            if (!at->parentID) return true;
            const auto parent = nodes.constFind(*at->parentID);
            if (parent == nodes.constEnd()) return false;
            at = &parent.value();
        }
        return true;
    };
    std::vector<Node> kept;
    for (const Node& node : nodes) {
        if (node.kind != NodeKind::folder || node.spaceID != *space) continue;
        // The items are already in this folder, so moving them there would change nothing.
        if (m_parentID && node.id == *m_parentID) continue;
        if (!node.title.toLower().contains(lowered)) continue;
        if (clearPath(node)) kept.push_back(node);
    }
    // Titles that start with the query come first: for "de", "Design" precedes "Code". The id
    // settles equal names, because the hash yields its nodes in no fixed order and the list would
    // otherwise shift between calls.
    std::sort(kept.begin(), kept.end(), [&](const Node& a, const Node& b) {
        const bool aStarts = a.title.toLower().startsWith(lowered);
        const bool bStarts = b.title.toLower().startsWith(lowered);
        if (aStarts != bStarts) return aStarts;
        if (const int c = compareNames(a.title, b.title); c != 0) return c < 0;
        return a.id < b.id;
    });
    return kept;
}

std::optional<QString> MoveDialog::path(const Node& folder) const
{
    if (!m_library) return std::nullopt;
    const Library& library = *m_library;
    QStringList titles;
    std::optional<QString> at = folder.parentID;
    // Climbs from the parent, putting each title in front, so a folder inside Work › Plans gives
    // "Work › Plans". The folder's own title is not included, and one at the top level gives no
    // path. The limit of 64 titles also ends a loop of parents.
    while (at) {
        const Node* node = library.nodePtr(*at);
        if (!node || titles.size() >= 64) break;
        titles.prepend(node->title);
        at = node->parentID;
    }
    if (titles.isEmpty()) return std::nullopt;
    return titles.join(QStringLiteral(" › "));
}

MoveDialog::Offer MoveDialog::offered() const
{
    Offer offer;
    if (!m_library) return offer;
    const Library& library = *m_library;
    offer.spaceName = spaceName(library);
    const QString lowered = m_query.toLower();
    std::vector<Node> folders;
    if (lowered.isEmpty()) {
        folders = foldersHere();
        if (m_parentID) {
            const Node* holder = library.nodePtr(*m_parentID);
            // No target here stands for the top level. From Work › Plans, up is Work and top is
            // true, as the top level is a further choice; from Work, up already is the top level,
            // so it bears the space's name and top is false.
            const std::optional<QString> upTarget = holder ? holder->parentID : std::nullopt;
            offer.up = upTarget;
            const Node* upNode = upTarget ? library.nodePtr(*upTarget) : nullptr;
            offer.upName = upNode ? orCorbelia(upNode->title) : offer.spaceName;
            offer.top = holder && holder->parentID.has_value();
        }
    } else {
        folders = matches(lowered);
    }
    // Counted before the list is cut, so the caller can tell how many folders there are beyond
    // those shown.
    offer.folderCount = static_cast<qsizetype>(folders.size());
    if (folders.size() > static_cast<size_t>(shownFolders)) folders.resize(static_cast<size_t>(shownFolders));
    offer.folders = std::move(folders);
    return offer;
}

QString MoveDialog::subject() const
{
    if (m_ids.size() == 1) {
        if (const Node* node = m_library ? m_library->nodePtr(m_ids.first()) : nullptr)
            return QStringLiteral("“") + orCorbelia(node->title) + QStringLiteral("”");
        // Also used when the single item can no longer be found.
        return QStringLiteral("1 item");
    }
    return QString::number(m_ids.size()) + QStringLiteral(" items");
}

namespace {

// The shared dialog as the canvas asks for it.
class DialogForCanvas final : public CanvasMoves {
public:
    void open(Library& library, const QStringList& ids, const std::optional<QString>& folder) override
    {
        MoveDialog::shared().open(library, ids, folder);
    }
    bool isOpen() override { return MoveDialog::shared().isOpen(); }
    void announce(Library& library, const QList<Node>& nodes, const std::optional<QString>& folder) override
    {
        QStringList ids;
        // Only ids are passed on; announce looks the titles up in the library again.
        for (const Node& node : nodes) ids.append(node.id);
        MoveDialog::announce(library, ids, folder);
    }
};

} // namespace

void MoveDialog::registerWithCanvas()
{
    static DialogForCanvas dialog;
    Provided<CanvasMoves>::set(&dialog);
}

} // namespace corbelia
