/*
 * Holds the strip of panes beside the main view and decides which are shown, how wide they are and
 * which one is active or focused. Operations copy the pane list, change the copy and store it
 * through setPanes(), then update the active id, the recent ids and full-screen state, each
 * announcing its own change. visible() picks the columns from that state and widths() shares out
 * the room by weight; resizing turns widths back into weights. Unsaved edits, the viewer and the
 * canvas are reached through PaneServices, whose functions may be unset.
 */
#include "panes/Panes.h"

#include "canvas/model/CanvasModel.h"
#include "chrome/CanvasPanes.h"
#include "chrome/CanvasSurfaces.h"
#include "interface/MenuCenter.h"
#include "interface/Toasts.h"
#include "interface/TooltipCenter.h"
#include "library/Library.h"
#include "pages/document/LinkDialog.h"
#include "panes/MoveDialog.h"
#include "panes/PaneDrag.h"
#include "panes/PaneServices.h"
#include "palette/Palette.h"

#include <QApplication>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QUuid>
#include <algorithm>

namespace corbelia {

PaneServices& PaneServices::shared()
{
    static PaneServices services;
    return services;
}

PaneDrag& PaneDrag::shared()
{
    static PaneDrag* drag = new PaneDrag;
    return *drag;
}

Panes& Panes::shared()
{
    // Created on first use and not deleted, so no destructor runs at exit while other objects may
    // still refer to it.
    static Panes* panes = new Panes;
    return *panes;
}

// Observed setters: compare, then notify.

void Panes::setPanes(std::vector<Pane> panes)
{
    // The comparison covers the whole list, so storing an unchanged copy notifies nobody.
    // Replacing the vector invalidates pointers obtained from pane() or find().
    if (m_panes == panes) return;
    m_panes = std::move(panes);
    Q_EMIT panesChanged();
}

void Panes::setActiveID(const QString& id)
{
    if (m_activeID == id) return;
    m_activeID = id;
    Q_EMIT activeIDChanged();
}

void Panes::setRecentIDs(const QStringList& ids)
{
    if (m_recentIDs == ids) return;
    m_recentIDs = ids;
    Q_EMIT recentIDsChanged();
}

void Panes::setFullscreenID(const std::optional<QString>& id)
{
    if (m_fullscreenID == id) return;
    m_fullscreenID = id;
    Q_EMIT fullscreenIDChanged();
}

void Panes::setWeight(const QString& id, double weight)
{
    // A first weight is announced even when it equals the default, because a stored 1.0 differs
    // from a folder's implicit folderWeight.
    const auto it = m_weights.constFind(id);
    if (it != m_weights.constEnd() && *it == weight) return;
    m_weights[id] = weight;
    Q_EMIT weightsChanged();
}

void Panes::setResizing(bool on)
{
    if (m_resizing == on) return;
    m_resizing = on;
    Q_EMIT resizingChanged();
}

void Panes::setKeyDivider(const std::optional<Divider>& divider)
{
    if (m_keyDivider == divider) return;
    m_keyDivider = divider;
    Q_EMIT keyDividerChanged();
}

void Panes::setDividerKeyed(bool keyed)
{
    if (m_dividerKeyed == keyed) return;
    m_dividerKeyed = keyed;
    Q_EMIT dividerKeyedChanged();
}

void Panes::setMainNodeIDs(std::function<QStringList()> ids)
{
    m_mainNodeIDs = std::move(ids);
    // Functions cannot be compared, so each call notifies.
    Q_EMIT mainNodeIDsChanged();
}

void Panes::setFocusID(const QString& id)
{
    if (m_focusID == id) return;
    m_focusID = id;
    Q_EMIT focusChanged();
}

const Panes::Pane* Panes::pane(const QString& id) const
{
    // The pointer leads into m_panes and lasts only until the list is next replaced; keep the id,
    // not the pointer, across a change.
    for (const Pane& p : m_panes)
        if (p.id == id) return &p;
    return nullptr;
}

Panes::Pane* Panes::find(const QString& id)
{
    for (Pane& p : m_panes)
        if (p.id == id) return &p;
    return nullptr;
}

void Panes::noteRecent(const QString& id)
{
    // The main view is not recorded, since it has its place in the strip without competing for
    // one.
    if (id == mainID) return;
    QStringList recent = m_recentIDs;
    // The newest id goes last and two are kept: from [A, B], noting A gives [B, A], and noting C
    // then gives [A, C].
    recent.removeAll(id);
    recent.append(id);
    while (recent.size() > 2) recent.removeFirst();
    setRecentIDs(recent);
}

// Reading the strip.

QStringList Panes::visible(double width) const
{
    // Full screen wins over everything else, whatever the width.
    if (m_fullscreenID) return {*m_fullscreenID};
    if (m_panes.empty()) return {mainID};
    // A narrow window shows one column, the active one, which may be the main view. This also
    // holds for a width of 0, before the first layout.
    if (width < onePaneThreshold) return {m_activeID};
    const qsizetype n = width >= twoPaneThreshold ? 2 : 1;
    // Panes not used lately go first and the recent ones last, so that taking from the end prefers
    // the latest. With panes A, B, C, recent ids [C, A] and room for two, the candidates are B, C,
    // A and the choice is C and A.
    QStringList candidates;
    for (const Pane& pane : m_panes)
        if (!m_recentIDs.contains(pane.id)) candidates.append(pane.id);
    candidates.append(m_recentIDs);
    const QStringList chosen = candidates.mid(std::max<qsizetype>(0, candidates.size() - n));
    // The columns follow the order of the strip, not of use, so activating a pane that is already
    // shown does not make columns swap places: the example above gives main, A, C.
    QStringList result{mainID};
    for (const Pane& pane : m_panes)
        if (chosen.contains(pane.id)) result.append(pane.id);
    return result;
}

QHash<QString, double> Panes::widths(const QStringList& visible, double total) const
{
    QHash<QString, double> result;
    const qsizetype n = visible.size();
    if (n == 0) return result;
    const double available = std::max(0.0, total - dividerGap * static_cast<double>(n - 1));
    // A lone column may be narrower than the minimum, as there is no neighbour to take room from.
    const double minimum = n >= 2 ? minimumColumn : 0;
    std::vector<double> weight(static_cast<size_t>(n));
    for (qsizetype i = 0; i < n; ++i) {
        const QString& id = visible[i];
        // A weight set by resizing comes first; otherwise folders get their own default and
        // everything else, the main view included, counts as 1.
        if (const auto it = m_weights.constFind(id); it != m_weights.constEnd())
            weight[static_cast<size_t>(i)] = *it;
        else if (const Pane* p = pane(id); p && p->kind == NodeKind::folder)
            weight[static_cast<size_t>(i)] = folderWeight;
        else
            weight[static_cast<size_t>(i)] = 1.0;
    }
    std::vector<double> width(static_cast<size_t>(n), 0.0);
    std::vector<bool> pinned(static_cast<size_t>(n), false);
    // Columns that fall below the minimum are pinned to it and the rest is shared out again. With
    // 1000 available, weights 1, 1, 3 and a minimum of 250, the first pass gives 200, 200, 600;
    // two are pinned, and the second pass gives the third 500. Each pass but the last pins at
    // least one column, so n + 1 passes are enough.
    for (qsizetype pass = 0; pass <= n; ++pass) {
        double pinnedSum = 0;
        double freeWeight = 0;
        for (size_t i = 0; i < width.size(); ++i) {
            if (pinned[i])
                pinnedSum += width[i];
            else
                freeWeight += weight[i];
        }
        // This can turn negative when the minimums do not fit. The remaining columns are then
        // pinned too, and the result is wider than the total given.
        const double remaining = available - pinnedSum;
        bool pinnedAny = false;
        for (size_t i = 0; i < width.size(); ++i) {
            if (pinned[i]) continue;
            const double w = freeWeight > 0 ? remaining * weight[i] / freeWeight : 0;
            if (w < minimum) {
                pinned[i] = true;
                width[i] = minimum;
                pinnedAny = true;
            } else {
                width[i] = w;
            }
        }
        if (!pinnedAny) break;
    }
    for (qsizetype i = 0; i < n; ++i)
        result[visible[i]] = pinned[static_cast<size_t>(i)] ? minimum : width[static_cast<size_t>(i)];
    return result;
}

double Panes::mainWidth(std::optional<double> width, double fallback)
{
    // No width means that the main view is hidden.
    const bool shown = width.has_value();
    if (m_mainShown != shown) {
        m_mainShown = shown;
        Q_EMIT mainShownChanged();
    }
    if (width) {
        m_lastMainWidth = width;
        return *width;
    }
    // While hidden, it keeps the last width it was shown at, so its content need not be laid out
    // anew; the fallback serves until it has been shown once.
    return m_lastMainWidth.value_or(fallback);
}

void Panes::useLibrary(const Library& library)
{
    // Only the address is kept, so the library must outlive its use here.
    m_library = &library;
}

QString Panes::title(const Pane& pane) const
{
    if (pane.nodeID) {
        // The node is looked up at each call, so a renamed item shows its new title. A pane
        // without a node bears the name of the space.
        if (const Node* node = m_library ? m_library->nodePtr(*pane.nodeID) : nullptr) return node->title;
        return QStringLiteral("Corbelia");
    }
    if (const std::optional<Space> space = m_library ? m_library->space() : std::nullopt) return space->name;
    return QStringLiteral("My Space");
}

// Changing the strip.

void Panes::open(const std::optional<QString>& nodeID, NodeKind kind, std::optional<int> page)
{
    const PaneServices& services = PaneServices::shared();
    // An item already in the main view gets no second column; the main view is activated instead.
    // Folders are exempt and may stand in both.
    if (nodeID && kind != NodeKind::folder && mainNodeIDs().contains(*nodeID)) {
        const std::optional<QString> viewing = services.viewerNodeID ? services.viewerNodeID() : std::nullopt;
        if (page && viewing == nodeID && services.viewerSetPage) services.viewerSetPage(page);
        // The viewer is showing a different item over the wanted one, so it has to go. With
        // unsaved edits, the edit session is asked to close instead of the viewer being closed
        // directly.
        if (viewing && viewing != nodeID) {
            if (services.fileEditHoldsUnsaved && services.fileEditHoldsUnsaved()) {
                if (services.fileEditRequestClose) services.fileEditRequestClose();
            } else if (services.viewerClose) {
                services.viewerClose();
            }
        }
        activate(mainID);
        return;
    }
    TooltipCenter::shared().dismiss();
    for (size_t i = 0; i < m_panes.size(); ++i) {
        // Two empty ids are equal, so the pane of the space itself is reused like any other.
        if (m_panes[i].nodeID != nodeID) continue;
        const QString id = m_panes[i].id;
        if (nodeID && page) {
            std::vector<Pane> next = m_panes;
            next[i].page = page;
            setPanes(std::move(next));
            // Runs even if the page is the one already stored, in which case setPanes() emitted
            // nothing.
            if (services.viewerAsk) services.viewerAsk(*nodeID);
        }
        setActiveID(id);
        noteRecent(id);
        // Full screen moves to the pane just asked for, which would otherwise stay hidden behind
        // the old one.
        if (m_fullscreenID) setFullscreenID(id);
        keepFocusVisible();
        return;
    }
    // Taken before the strip changes, to find out below which column had to give way.
    const QStringList before = visible(m_layoutWidth);
    // The id belongs to the pane, not its item, so weights, frames and recent use survive when the
    // pane later shows something else.
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    std::vector<Pane> next = m_panes;
    next.push_back({id, nodeID, kind, page, {}});
    setPanes(std::move(next));
    setActiveID(id);
    noteRecent(id);
    setFullscreenID(std::nullopt);
    keepFocusVisible();
    // Before the first layout there is no width to judge by, so nothing can be said to have moved
    // aside.
    if (m_layoutWidth <= 0) return;
    const QStringList now = visible(m_layoutWidth);
    // Reports the first pane that left the screen, and only that one. With A and B shown beside
    // the main view and A used longest ago, opening C makes the recent ids [B, C], and A is named.
    for (const QString& aside : before) {
        if (aside == mainID || now.contains(aside)) continue;
        const Pane* moved = pane(aside);
        if (!moved) break;
        // The toast's button may be pressed much later, so it holds a guarded pointer and the id;
        // the pane pointer would be stale by then.
        QPointer<Panes> self(this);
        const QString movedID = moved->id;
        Toasts::shared().show(QStringLiteral("“") + title(*moved) + QStringLiteral("” moved aside to make room"),
                              QStringLiteral("It’s still open: pick it from the pane’s name or from Browse references."),
                              QStringLiteral("sidebar.right"),
                              Toasts::Action{QStringLiteral("Show"), [self, movedID] {
                                                 if (self) self->activate(movedID);
                                             }});
        break;
    }
}

void Panes::open(const Node& node, std::optional<int> page)
{
    open(node.id, node.kind, page);
}

void Panes::show(const QString& paneID, const Node& node)
{
    Pane* target = find(paneID);
    if (!target) {
        open(node.id, node.kind, std::nullopt);
        return;
    }
    // Moving from folder to folder replaces the content and adds no step for back().
    if (node.kind == NodeKind::folder && target->kind == NodeKind::folder) {
        replace(paneID, node.id, NodeKind::folder);
        return;
    }
    // The target pane itself counts as well, so showing the item it already holds adds no step to
    // its history.
    const bool shownElsewhere = std::any_of(m_panes.cbegin(), m_panes.cend(),
                                            [&](const Pane& p) { return p.nodeID == node.id; });
    if (mainNodeIDs().contains(node.id) || shownElsewhere) {
        open(node.id, node.kind, std::nullopt);
        return;
    }
    TooltipCenter::shared().dismiss();
    std::vector<Pane> next = m_panes;
    for (Pane& p : next) {
        if (p.id != paneID) continue;
        // Remembers what the pane showed, without its page: coming back starts with no page set.
        p.back.push_back({p.nodeID, p.kind});
        p.nodeID = node.id;
        p.kind = node.kind;
        p.page = std::nullopt;
    }
    setPanes(std::move(next));
    setActiveID(paneID);
    noteRecent(paneID);
    if (m_fullscreenID) setFullscreenID(paneID);
    keepFocusVisible();
}

void Panes::replace(const QString& paneID, const std::optional<QString>& nodeID, NodeKind kind)
{
    if (!pane(paneID)) return;
    std::vector<Pane> next = m_panes;
    for (Pane& p : next) {
        if (p.id != paneID) continue;
        // The back list is left as it is, so back() still returns to the spot before this pane's
        // earlier show().
        p.nodeID = nodeID;
        p.kind = kind;
        p.page = std::nullopt;
    }
    setPanes(std::move(next));
    setActiveID(paneID);
    noteRecent(paneID);
}

void Panes::back(const QString& paneID)
{
    const Pane* p = pane(paneID);
    if (!p || p->back.empty()) return;
    std::vector<Pane> next = m_panes;
    for (Pane& q : next) {
        if (q.id != paneID) continue;
        // Steps work as a stack: a folder pane that showed file X holds [folder], and going back
        // restores the folder and leaves the list empty. The spot left is not kept, so there is no
        // way forward.
        const Spot spot = q.back.back();
        q.back.pop_back();
        q.nodeID = spot.nodeID;
        q.kind = spot.kind;
        q.page = std::nullopt;
    }
    setPanes(std::move(next));
    setActiveID(paneID);
    noteRecent(paneID);
    keepFocusVisible();
}

void Panes::activate(const QString& id)
{
    setActiveID(id);
    noteRecent(id);
    // While in full screen, activating another pane swaps it in; activating the main view ends
    // full screen.
    if (m_fullscreenID) setFullscreenID(id == mainID ? std::nullopt : std::optional<QString>(id));
    // The viewer is asked to take the keys again only when the focus really comes from another
    // column.
    if (id == mainID && m_focusID != mainID) {
        setFocusID(mainID);
        if (const auto& refocus = PaneServices::shared().viewerRefocus) refocus();
    }
    keepFocusVisible();
}

void Panes::toggleFullscreen(const QString& paneID)
{
    setActiveID(paneID);
    noteRecent(paneID);
    setFullscreenID(m_fullscreenID == paneID ? std::nullopt : std::optional<QString>(paneID));
    keepFocusVisible();
}

void Panes::returnToMain()
{
    // Does nothing while the main view is on screen, even if a pane beside it is active.
    if (m_mainShown) return;
    setFullscreenID(std::nullopt);
    setActiveID(mainID);
    setFocusID(mainID);
}

void Panes::focusMain()
{
    setFocusID(mainID);
}

void Panes::close(const QString& id)
{
    // A copy: the id given may live in the pane being removed.
    const QString paneID = id;
    std::vector<Pane> next = m_panes;
    std::erase_if(next, [&](const Pane& p) { return p.id == paneID; });
    setPanes(std::move(next));
    if (m_keyDivider && (m_keyDivider->before == paneID || m_keyDivider->after == paneID)) setKeyDivider(std::nullopt);
    // The recent ids must be trimmed before the next active pane is chosen, or the closed pane
    // could be chosen again.
    QStringList recent = m_recentIDs;
    recent.removeAll(paneID);
    setRecentIDs(recent);
    if (m_activeID == paneID) {
        // The most recently used pane takes over, then the last in the strip, then the main view.
        // With recent ids [B, C], closing the active C activates B.
        if (!m_recentIDs.isEmpty())
            setActiveID(m_recentIDs.last());
        else if (!m_panes.empty())
            setActiveID(m_panes.back().id);
        else
            setActiveID(mainID);
    }
    if (m_weights.remove(paneID) > 0) Q_EMIT weightsChanged();
    m_frames.remove(paneID);
    if (m_focusID == paneID) {
        setFocusID(mainID);
        if (const auto& refocus = PaneServices::shared().viewerRefocus) refocus();
    }
    if (m_fullscreenID == paneID) setFullscreenID(std::nullopt);
    // With the last pane gone the main view's weight goes too, so the next pane opened starts from
    // the default proportions.
    if (m_panes.empty() && !m_weights.isEmpty()) {
        m_weights.clear();
        Q_EMIT weightsChanged();
    }
    if (const auto& relief = PaneServices::shared().scheduleMemoryRelief) relief();
}

void Panes::requestClose(const QString& id, std::function<void()> then)
{
    const QString paneID = id;
    const Pane* p = pane(paneID);
    // An unknown pane counts as closed, so a chain of closes is not held up by one that went away
    // in the meantime.
    if (!p) {
        if (then) then();
        return;
    }
    const PaneServices& services = PaneServices::shared();
    if (p->kind == NodeKind::file && p->nodeID && services.paneEditHoldsUnsaved &&
        services.paneEditHoldsUnsaved(*p->nodeID) && services.paneEditRequestClose) {
        // The pane is brought on screen first, so that the question about its edits appears beside
        // what it concerns.
        if (!visible(m_layoutWidth).contains(paneID)) activate(paneID);
        setFocusID(paneID);
        QPointer<Panes> self(this);
        // The pane closes only when the session calls back. If the session stays open, neither the
        // close nor `then` runs.
        services.paneEditRequestClose(*p->nodeID, [self, paneID, then] {
            if (self) self->close(paneID);
            if (then) then();
        });
        return;
    }
    close(paneID);
    if (then) then();
}

void Panes::closeAll()
{
    if (m_panes.empty()) return;
    QPointer<Panes> self(this);
    // Closes the first pane and continues from its callback, so that questions about unsaved edits
    // come one at a time. A pane that stays open ends the chain and leaves those after it
    // untouched.
    requestClose(m_panes.front().id, [self] {
        if (self) self->closeAll();
    });
}

void Panes::pruneGone()
{
    if (!m_library) return;
    const Library& library = *m_library;
    const PaneServices& services = PaneServices::shared();
    // An item in the trash counts as gone, although the library still has its node.
    const auto gone = [&](const QString& id) {
        return !library.nodePtr(id) || Library::isTrashed(id, library.nodes());
    };
    // A file whose unsaved edits are still held, and whose file is missing,
    // stays on screen so that the edits can still be saved somewhere.
    const auto keptForEdits = [&](const QString& id, bool editsHeld) {
        const Node* node = library.nodePtr(id);
        if (!editsHeld || !node) return false;
        const std::optional<QString> url = library.url(*node);
        return !url || !QFileInfo::exists(*url);
    };
    // The loop replaces or removes panes in m_panes, so it walks a copy.
    const std::vector<Pane> snapshot = m_panes;
    for (const Pane& p : snapshot) {
        if (!p.nodeID || !gone(*p.nodeID)) continue;
        if (p.kind == NodeKind::file &&
            keptForEdits(*p.nodeID, services.paneEditHoldsUnsaved && services.paneEditHoldsUnsaved(*p.nodeID)))
            continue;
        std::vector<Spot> back = p.back;
        while (!back.empty() && back.back().nodeID && gone(*back.back().nodeID)) back.pop_back();
        // Goes back to the nearest spot that still exists: with history [F, X, Y] and Y gone, the
        // pane shows X and keeps [F]. The pane is looked up again because signals from earlier
        // steps may have removed it. Unlike back(), this does not activate the pane.
        if (!back.empty() && pane(p.id)) {
            const Spot spot = back.back();
            back.pop_back();
            std::vector<Pane> next = m_panes;
            for (Pane& q : next) {
                if (q.id != p.id) continue;
                q.nodeID = spot.nodeID;
                q.kind = spot.kind;
                q.page = std::nullopt;
                q.back = back;
            }
            setPanes(std::move(next));
        } else {
            close(p.id);
        }
    }
    // The canvas and the viewer hold items of their own outside the strip, so they are checked
    // separately.
    if (CanvasModel* canvas = services.canvas ? services.canvas() : nullptr) {
        if (canvas->openPage() && gone(canvas->openPage()->id)) canvas->setOpenPage(std::nullopt);
        if (canvas->openLink() && gone(canvas->openLink()->id)) canvas->setOpenLink(std::nullopt);
    }
    const std::optional<QString> viewing = services.viewerNodeID ? services.viewerNodeID() : std::nullopt;
    if (viewing && gone(*viewing) &&
        !keptForEdits(*viewing, services.fileEditHoldsUnsaved && services.fileEditHoldsUnsaved()) &&
        services.viewerClose)
        services.viewerClose();
}

bool Panes::overlayOpen() const
{
    const PaneServices& services = PaneServices::shared();
    return Palette::shared().isOpen() || askProvider(&CanvasCoworker::isOpen) ||
           (services.sheetShown && services.sheetShown()) || MoveDialog::shared().isOpen() ||
           LinkDialog::shared().isOpen();
}

void Panes::keepFocusVisible()
{
    const QStringList shown = visible(m_layoutWidth);
    // The focus may not rest on a column that is off screen; it falls to the active one.
    if (!shown.contains(m_focusID)) setFocusID(m_activeID);
    // A text field in an overlay has the keyboard rightly, even if it lies over a hidden column's
    // frame.
    if (overlayOpen()) return;
    QWidget* focused = QApplication::focusWidget();
    if (!focused || !(qobject_cast<QTextEdit*>(focused) || qobject_cast<QPlainTextEdit*>(focused) ||
                      qobject_cast<QLineEdit*>(focused)))
        return;
    QWidget* window = focused->window();
    // The centre of the visible part is used, since a long editor may reach far beyond its column.
    const QRect area = focused->visibleRegion().boundingRect();
    const QPointF centre = QPointF(focused->mapTo(window, area.center()));
    bool inHidden = false;
    bool inShown = false;
    for (auto it = m_frames.constBegin(); it != m_frames.constEnd(); ++it) {
        if (!it.value().contains(centre)) continue;
        if (shown.contains(it.key()))
            inShown = true;
        else
            inHidden = true;
    }
    // Frames of hidden columns may overlap those of shown ones, so a hit in a shown column wins. A
    // field outside every frame keeps the keyboard.
    if (inHidden && !inShown) focused->clearFocus();
}

// Widths.

double Panes::setWeights(const QHash<QString, double>& widths, const QStringList& ids)
{
    double sum = 0;
    int count = 0;
    for (const QString& id : ids)
        if (const auto it = widths.constFind(id); it != widths.constEnd() && *it > 0) {
            sum += *it;
            ++count;
        }
    // Dividing by the mean keeps weights around 1, comparable with the defaults of new panes:
    // widths 300, 600, 900 have the mean 600 and become 0.5, 1 and 1.5. Missing or non-positive
    // widths are left out and keep their old weight.
    const double mean = count > 0 ? sum / count : 1.0;
    for (const QString& id : ids)
        if (const auto it = widths.constFind(id); it != widths.constEnd() && *it > 0) setWeight(id, *it / mean);
    return mean;
}

void Panes::setShare(const QString& before, const QString& after, double share)
{
    const auto b = m_lastLayout.widths.constFind(before);
    const auto a = m_lastLayout.widths.constFind(after);
    // Both columns must be part of the last layout; a share of unknown widths has no meaning.
    if (b == m_lastLayout.widths.constEnd() || a == m_lastLayout.widths.constEnd()) return;
    const double total = *b + *a;
    if (total <= 0) return;
    const double m = minimumColumn / total;
    // In a wide pair either column may shrink to the minimum width. In a narrower pair the fixed
    // limits apply, and widths() lifts a column that ends up below the minimum.
    const double clamped = m < shareLow ? std::clamp(share, m, 1 - m) : std::clamp(share, shareLow, shareHigh);
    // The pair keeps its sum, so the other columns stay put: a share of 0.25 of 800 gives 200 and
    // 600. All columns are weighed again together, as weights from different scales would shift
    // them.
    QHash<QString, double> next = m_lastLayout.widths;
    next[before] = total * clamped;
    next[after] = total * (1 - clamped);
    setWeights(next, m_lastLayout.visible);
}

void Panes::resize(const QString& id, const QString& action, const QStringList& ids,
                   const QHash<QString, double>& widths)
{
    if (action == u"equal") {
        for (const QString& each : ids) setWeight(each, 1.0);
        return;
    }
    // Any action other than "equal" and "wider" narrows the column.
    const double step = action == u"wider" ? resizeStep : -resizeStep;
    // The others share the change evenly, half a step each with three columns. The lower bound of
    // 1 avoids dividing by zero for a single column.
    const double share = step / static_cast<double>(std::max<qsizetype>(ids.size() - 1, 1));
    QHash<QString, double> next;
    for (const QString& each : ids) {
        const double now = widths.value(each, 1.0);
        // A column held at the minimum can make the sum differ from before; that does no harm,
        // because only the proportions are stored.
        next[each] = std::max(minimumColumn, each == id ? now + step : now - share);
    }
    setWeights(next, ids);
}

namespace {

// The shared strip as the canvas asks for it.
class StripForCanvas final : public CanvasPanes {
public:
    void returnToMain() override { Panes::shared().returnToMain(); }
    void focusMain() override { Panes::shared().focusMain(); }
    void open(const QString& id, NodeKind kind) override { Panes::shared().open(id, kind, std::nullopt); }
    bool mainShown() override { return Panes::shared().mainShown(); }
    bool mainFocused() override { return Panes::shared().focusID() == Panes::mainID; }
    // The panes' own divider keys end a resize with Escape; the canvas stands back.
    bool dividerMovedByKeys() override { return Panes::shared().isKeyResizing(); }
    // A key the divider's monitor let pass ends the resize, and does no more.
    bool cancelDividerKeys() override { return Panes::shared().cancelDividerKeys(); }
    bool shows(const QString& nodeID) override
    {
        const auto& panes = Panes::shared().panes();
        return std::any_of(panes.begin(), panes.end(), [&](const Panes::Pane& pane) { return pane.nodeID == nodeID; });
    }
    void closeShowing(const QString& nodeID) override
    {
        // The ids are gathered first, because each close() replaces the list being walked.
        std::vector<QString> showing;
        for (const Panes::Pane& pane : Panes::shared().panes())
            if (pane.nodeID == nodeID) showing.push_back(pane.id);
        for (const QString& id : showing) Panes::shared().close(id);
    }
    bool resizing() override { return Panes::shared().resizing(); }
    QMetaObject::Connection whenResizingChanges(QObject* context, std::function<void()> changed) override
    {
        // The connection is tied to the context object and ends when that is destroyed.
        return QObject::connect(&Panes::shared(), &Panes::resizingChanged, context, std::move(changed));
    }
};

} // namespace

void Panes::registerWithCanvas()
{
    // The canvas is given the address of this object, so it has to live as long as the program; a
    // second call registers the same one.
    static StripForCanvas strip;
    Provided<CanvasPanes>::set(&strip);
}

} // namespace corbelia
