/*
 * Records each place the window shows on two stacks and brings places back from them. Signals of
 * the canvas model and the viewer lead to noteChange() on the next turn of the event loop, which
 * compares the place now with m_current and files the old one. Going back or forward runs through
 * move(), step() and restore(); restoring sets off the same signals, so m_restoring tells
 * noteChange() to accept the result and not record it as a new visit. Keys, mouse buttons and
 * swipes arrive through an event monitor in handle(). Nothing is recorded or restored until
 * attach() has been given a model.
 */
#include "app/NavHistory.h"

#include "interface/EventMonitor.h"
#include "app/KeyEvents.h"
#include "app/KeyRouting.h"
#include "app/Sheets.h"
#include "app/ShortcutKeys.h"
#include "app/WindowActions.h"
#include "canvas/model/CanvasModel.h"
#include "coworker/Coworker.h"
#include "coworker/ScreenContext.h"
#include "interface/MenuCenter.h"
#include "library/Library.h"
#include "pages/document/LinkDialog.h"
#include "panes/MoveDialog.h"
#include "palette/Palette.h"
#include "viewers/Viewer.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QTimer>

namespace corbelia {

QString NavHistory::Place::description() const
{
    switch (kind) {
    case Kind::folder: return id ? QStringLiteral("folder ") + *id : QStringLiteral("folder (top)");
    case Kind::page: return QStringLiteral("page ") + id.value_or(QString());
    case Kind::link: return QStringLiteral("link ") + id.value_or(QString());
    case Kind::file:
        return QStringLiteral("file ") + id.value_or(QString()) + (routed ? QStringLiteral(" routed") : QString());
    case Kind::trash: return QStringLiteral("trash");
    }
    return {};
}

NavHistory& NavHistory::shared()
{
    // Created on first use and never deleted, so it takes no part in the order of destruction at
    // exit.
    static NavHistory* history = new NavHistory;
    return *history;
}

CanvasModel* NavHistory::model() const
{
    return m_model.data();
}

NavHistory::Place NavHistory::currentPlace(const CanvasModel& model)
{
    const Viewer& viewer = Viewer::shared();
    // Asked in order of what covers what: a file can be open in the viewer while a page is still
    // open in the model, and then the file is the place. The canvas folder is what remains when
    // nothing else is open.
    if (viewer.node()) return Place::file(viewer.node()->id, viewer.routed());
    if (model.openLink()) return Place::link(model.openLink()->id);
    if (model.openPage()) return Place::page(model.openPage()->id);
    if (model.showTrash()) return Place::trash();
    return Place::folder(model.folderID());
}

bool NavHistory::isLive(const Place& place)
{
    // The trash and the top folder stand for no item, so they cannot go missing. Any other place
    // needs its item in the library and out of the trash.
    if (place.kind == Place::Kind::trash || !place.id) return true;
    Library& library = Library::shared();
    return library.node(*place.id).has_value() && !library.isTrashed(*place.id);
}

void NavHistory::attach(CanvasModel* model)
{
    // Attaching the same model again keeps the history; a different one starts with empty stacks.
    if (m_model == model) return;
    // The viewer is shared and does not go away with the old model, so its connections must be cut
    // by hand or each change would be heard twice.
    for (const auto& c : m_watches) disconnect(c);
    m_watches.clear();
    m_model = model;
    m_backStack.clear();
    m_forwardStack.clear();
    // A step still waiting to be noted belonged to the model that went: left
    // set, it would take the new model's first visit for its own and lose it.
    m_restoring = false;
    m_pending = false;
    m_current = model ? std::optional<Place>(currentPlace(*model)) : std::nullopt;
    Q_EMIT stacksChanged();
    // Does its work only while m_watches is empty, hence the clear above, and connects nothing for
    // a null model.
    watch();
    installMonitor();
}

void NavHistory::watch()
{
    if (!m_model || !m_watches.empty()) return;
    const auto changed = [this] {
        // The whole change is read on the next turn, once it is complete.
        if (m_pending) return;
        // The first signal of a turn sets the timer and later ones return early, so a command that
        // sends three signals still makes one entry.
        m_pending = true;
        QTimer::singleShot(0, this, [this] {
            m_pending = false;
            noteChange();
        });
    };
    CanvasModel* model = m_model.data();
    m_watches.push_back(connect(model, &CanvasModel::folderChanged, this, changed));
    m_watches.push_back(connect(model, &CanvasModel::screensChanged, this, changed));
    m_watches.push_back(connect(model, &CanvasModel::showTrashChanged, this, changed));
    m_watches.push_back(connect(&Viewer::shared(), &Viewer::nodeChanged, this, changed));
    // The place of an open item records whether it was routed.
    m_watches.push_back(connect(&Viewer::shared(), &Viewer::routedChanged, this, changed));
}

void NavHistory::noteChange()
{
    if (!m_model) return;
    const Place now = currentPlace(*m_model);
    // The change came from step(), which has already moved the stacks. The place is read afresh,
    // since restoring may have ended somewhere other than its target.
    if (m_restoring) {
        m_restoring = false;
        m_current = now;
        return;
    }
    // A signal that leaves the place as it was must not reach the lines below, which would empty
    // the forward stack.
    if (m_current && *m_current == now) return;
    if (m_current) {
        // Only the newest entries stay: with a limit of 100 and 101 entries, the first alone is
        // erased.
        m_backStack.push_back(*m_current);
        if (m_backStack.size() > static_cast<size_t>(limit))
            m_backStack.erase(m_backStack.begin(), m_backStack.end() - limit);
    }
    // A new visit starts a new branch, so the places that lay ahead are dropped.
    m_forwardStack.clear();
    m_current = now;
    Q_EMIT stacksChanged();
}

bool NavHistory::hasLive(const std::vector<Place>& stack)
{
    return std::any_of(stack.begin(), stack.end(), [](const Place& p) { return isLive(p); });
}

bool NavHistory::back()
{
    return move(true);
}

bool NavHistory::forward()
{
    return move(false);
}

bool NavHistory::move(bool backwards)
{
    std::vector<Place>& from = backwards ? m_backStack : m_forwardStack;
    std::vector<Place>& to = backwards ? m_forwardStack : m_backStack;
    // The stack is checked first so that nobody is asked about an edit when there is nowhere to
    // go. When confirmLeavingEdit() returns true, no step is taken here; its callback comes in
    // through move() again and picks the stacks anew. True can therefore mean that the move is
    // still waiting.
    if (hasLive(from) && confirmLeavingEdit([this, backwards] { move(backwards); })) return true;
    return step(from, to);
}

bool NavHistory::step(std::vector<Place>& from, std::vector<Place>& to)
{
    if (!m_model) return false;
    const Place now = currentPlace(*m_model);
    std::optional<Place> target;
    // Entries passed over are gone for good. With A, B, C on the stack, C in the trash and B on
    // screen, C and B are dropped, A becomes the target and the stack is left empty.
    while (!from.empty()) {
        Place candidate = from.back();
        from.pop_back();
        if (!isLive(candidate) || candidate == now) continue;
        target = candidate;
        break;
    }
    if (!target) {
        // Sent even without a target, because the loop may have emptied the stack.
        Q_EMIT stacksChanged();
        return false;
    }
    to.push_back(now);
    // Set before restore(), whose signals lead to noteChange(); without it the step would be
    // recorded as a new visit and clear the forward stack.
    m_restoring = true;
    m_current = target;
    Q_EMIT stacksChanged();
    restore(*target, *m_model);
    return true;
}

void NavHistory::restore(const Place& place, CanvasModel& model)
{
    MenuCenter::shared().close();
    Library& library = Library::shared();
    switch (place.kind) {
    case Place::Kind::folder:
        // A file left open would still count as the current place, whatever folder lies under it.
        Viewer::shared().close();
        model.show(place.id);
        break;
    case Place::Kind::page:
    case Place::Kind::link:
        if (const auto node = library.node(place.id)) model.open(*node, std::nullopt, std::nullopt, false, true);
        break;
    case Place::Kind::file:
        if (const auto node = library.node(place.id)) {
            std::optional<int> page;
            const QHash<QString, int>& pages = ScreenContext::shared().pageByItem;
            // The remembered page is lowered by one for the model: 5 is passed on as 4, and 0 is
            // held at 0 rather than becoming -1.
            if (pages.contains(node->id)) page = std::max(0, pages.value(node->id) - 1);
            if (model.openPage())
                model.openFile(*node, page, std::nullopt, place.routed, false);
            else
                model.open(*node, page, std::nullopt, place.routed, false);
        }
        break;
    case Place::Kind::trash:
        // currentPlace() asks for the trash after the viewer, link and page, so all three are
        // closed for the trash to count as the place.
        Viewer::shared().close();
        model.setOpenPage(std::nullopt);
        model.setOpenLink(std::nullopt);
        model.setShowTrash(true);
        break;
    }
}

bool NavHistory::isBlocked() const
{
    // While one of these is up, handle() leaves the event to it. back() and forward() do not ask
    // this themselves.
    return Palette::shared().isOpen() || Coworker::shared().isOpen() || Sheets::shared().anyShown() ||
           MenuCenter::shared().current().has_value() || MoveDialog::shared().isOpen() ||
           LinkDialog::shared().isOpen();
}

QString NavHistory::summary() const
{
    return QStringLiteral("current ") + (m_current ? m_current->description() : QStringLiteral("none")) +
           QStringLiteral(" back ") + QString::number(m_backStack.size()) + QStringLiteral(" forward ") +
           QString::number(m_forwardStack.size());
}

void NavHistory::installMonitor()
{
    // The monitor belongs to the history, not to the model, so one serves every later attach().
    if (m_monitor) return;
    m_monitor = new EventMonitor({QEvent::KeyPress, QEvent::MouseButtonPress, QEvent::NativeGesture},
                                 [this](QEvent* event) {
                                     // Only keys are checked for their window here; mouse presses
                                     // and gestures go straight to handle().
                                     if (event->type() == QEvent::KeyPress &&
                                         !KeyRouting::isMainWindowEvent(static_cast<QKeyEvent*>(event)))
                                         return false;
                                     return handle(event);
                                 },
                                 this);
}

bool NavHistory::handle(QEvent* event)
{
    if (isBlocked()) return false;
    switch (event->type()) {
    case QEvent::NativeGesture: {
        const auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() != Qt::SwipeNativeGesture) return false;
        // The sign alone decides: positive goes back, negative forward. A swipe with no sideways
        // part is passed on.
        const double dx = gesture->delta().x();
        if (dx > 0) {
            back();
            return true;
        }
        if (dx < 0) {
            forward();
            return true;
        }
        return false;
    }
    case QEvent::MouseButtonPress: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::BackButton) {
            // The result is ignored here and in the other cases, so the event is consumed even
            // when there is nowhere to go.
            back();
            return true;
        }
        if (mouse->button() == Qt::ForwardButton) {
            forward();
            return true;
        }
        return false;
    }
    case QEvent::KeyPress: {
        const auto* key = static_cast<QKeyEvent*>(event);
        ShortcutKeys& keys = ShortcutKeys::shared();
        // While a shortcut is being recorded, the keys must reach the recorder, even the ones that
        // now mean back.
        if (keys.recording()) return false;
        if (keys.combo(ShortcutKeys::Command::back).matches(key)) {
            back();
            return true;
        }
        // Back is looked up in ShortcutKeys, while forward is fixed: the bracket with the first
        // modifier flag set and the other three clear.
        const KeyEvents::Modifiers mods = KeyEvents::modifiers(key->modifiers());
        if (mods == KeyEvents::Modifiers{true, false, false, false} &&
            KeyEvents::keyIgnoringModifiers(key) == QStringLiteral("]")) {
            forward();
            return true;
        }
        return false;
    }
    default: return false;
    }
}

} // namespace corbelia
