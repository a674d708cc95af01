#include "app/FrontScreenFocus.h"

#include "app/MenuBarKeys.h"

#include "interface/Accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QEvent>
#include <QScopeGuard>
#include <QWidget>
#include <algorithm>
#include <functional>
#include <utility>

namespace corbelia {

namespace {

const QString surfaceName = QStringLiteral("mainSurface");

// The surface as assistive technologies see it: its screens, less the ones
// the front screen covers; or the strip it stands in, less the panes beside
// it while a layer that holds the keyboard covers them.
class SurfaceAccessible : public QAccessibleWidget {
public:
    SurfaceAccessible(QWidget* widget, const FrontScreenFocus* focus)
        : QAccessibleWidget(widget)
        , m_focus(focus)
    {
    }
    int childCount() const override { return int(shown().size()); }
    QAccessibleInterface* child(int index) const override
    {
        const QWidgetList screens = shown();
        return index >= 0 && index < screens.size() ? QAccessible::queryAccessibleInterface(screens[index]) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        if (!child || !child->object() || !child->object()->isWidgetType()) return -1;
        return int(shown().indexOf(static_cast<QWidget*>(child->object())));
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        const QWidgetList screens = shown();
        for (auto it = screens.crbegin(); it != screens.crend(); ++it)
            if ((*it)->isVisible() && QRect((*it)->mapToGlobal(QPoint(0, 0)), (*it)->size()).contains(x, y))
                return QAccessible::queryAccessibleInterface(*it);
        return nullptr;
    }

private:
    QWidgetList shown() const
    {
        QWidgetList screens;
        for (QObject* child : widget()->children()) {
            auto* screen = qobject_cast<QWidget*>(child);
            if (!screen || screen->isWindow()) continue;
            if (m_focus && m_focus->covered(screen)) continue;
            screens.append(screen);
        }
        return screens;
    }

    QPointer<const FrontScreenFocus> m_focus;
};

// A widget that passes its focus on (a screen to the control it opens
// onto, a scroll area's viewport to its area): Qt counts it focused while
// that control is, and a reader would hear a second, empty place focused
// around the control.
class PassingFocusAccessible : public QAccessibleWidget {
public:
    explicit PassingFocusAccessible(QWidget* widget)
        : QAccessibleWidget(widget)
    {
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.focused = QApplication::focusWidget() == widget();
        return s;
    }
};

QAccessibleInterface* surfaceFactory(const QString&, QObject* object)
{
    if (!Accessibility::isWidget(object)) return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    if (object->objectName() == surfaceName)
        if (const FrontScreenFocus* focus = FrontScreenFocus::of(widget)) return new SurfaceAccessible(widget, focus);
    // The strip the surface stands in.
    if (const FrontScreenFocus* focus =
            FrontScreenFocus::of(widget->findChild<QWidget*>(surfaceName, Qt::FindDirectChildrenOnly)))
        return new SurfaceAccessible(widget, focus);
    if (object->objectName() == surfaceName) return nullptr;
    if (!widget->focusProxy()) return nullptr;
    // A screen of the surface, or a plain widget: none that has an element
    // of its own making.
    QWidget* parent = widget->parentWidget();
    const bool screen = parent && parent->objectName() == surfaceName && FrontScreenFocus::of(parent);
    if (screen || qstrcmp(widget->metaObject()->className(), "QWidget") == 0) return new PassingFocusAccessible(widget);
    return nullptr;
}

// Sees every widget of the application show, for the one that owns it.
class ShowWatch : public QObject {
public:
    ShowWatch(QObject* owner, std::function<void(QWidget*)> shown)
        : QObject(owner)
        , m_shown(std::move(shown))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && Accessibility::isWidget(watched)) m_shown(static_cast<QWidget*>(watched));
        return false;
    }

private:
    std::function<void(QWidget*)> m_shown;
};

bool inside(const QWidget* region, const QWidget* widget)
{
    return region && widget && (region == widget || region->isAncestorOf(widget));
}

} // namespace

FrontScreenFocus::FrontScreenFocus(QWidget* surface)
    : QObject(surface)
    , m_showWatch(new ShowWatch(this, [this](QWidget* shown) { shownUnderHolder(shown); }))
{
    static const bool installed = [] {
        QAccessible::installFactory(surfaceFactory);
        return true;
    }();
    (void)installed;
    surface->setObjectName(surfaceName);
    // An element made before this one was there is the plain one.
    for (QWidget* made : {surface, surface->parentWidget()})
        if (QAccessibleInterface* element = made ? QAccessible::queryAccessibleInterface(made) : nullptr;
            element && !dynamic_cast<SurfaceAccessible*>(element))
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(element));
    surface->installEventFilter(this);
    if (QWidget* beside = strip()) {
        beside->installEventFilter(this);
        for (QObject* child : beside->children())
            if (child != surface) watch(child);
    }
    for (QObject* child : surface->children()) watch(child);
    connect(qApp, &QApplication::focusChanged, this, &FrontScreenFocus::focusChanged);
    m_front = front();
    m_awaitLimit.setSingleShot(true);
    m_awaitLimit.setInterval(awaitLimit);
    connect(&m_awaitLimit, &QTimer::timeout, this, [this] { awaitEnded(false); });
}

FrontScreenFocus::~FrontScreenFocus() = default;

FrontScreenFocus* FrontScreenFocus::of(const QWidget* surface)
{
    return surface ? surface->findChild<FrontScreenFocus*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

void FrontScreenFocus::letGo(QWidget* layer)
{
    if (FrontScreenFocus* focus = layer ? layer->window()->findChild<FrontScreenFocus*>() : nullptr) {
        const auto at = std::find_if(focus->m_holders.cbegin(), focus->m_holders.cend(),
                                     [&](const Holding& h) { return h.layer == layer; });
        const QPointer<QWidget> back = at != focus->m_holders.cend() ? at->back : nullptr;
        focus->setHolder(layer, false);
        // Still on the layer's control, the keyboard goes back at once.
        if (inside(layer, QApplication::focusWidget())) {
            if (back && back->isVisible() && back->isEnabled() && focus->reachable(back)) {
                back->setFocus(Qt::OtherFocusReason);
            } else if (QWidget* screen = focus->holder() ? nullptr : focus->front()) {
                // Where it was has gone behind a screen opened under the
                // layer (the first run's welcome page): that screen takes it
                // now, as it would a turn later.
                if (screen->focusPolicy() & Qt::TabFocus)
                    screen->setFocus(Qt::OtherFocusReason);
                else
                    focus->openOnto(screen);
                // Its control still on its way (a page read on a worker):
                // the keyboard stays on the layer's control, hidden, until
                // that control shows. Cleared, it would be heard once more
                // on the layer's control as it let go.
                if (QWidget* left = QApplication::focusWidget(); focus->m_awaitedIn == screen && inside(layer, left)) {
                    focus->m_kept = left;
                    return;
                }
            }
        }
    }
    // With nowhere to go back to, it must not stay on the controls that hide.
    if (QWidget* left = QApplication::focusWidget(); inside(layer, left)) left->clearFocus();
}

QWidget* FrontScreenFocus::surface() const
{
    return static_cast<QWidget*>(parent());
}

QWidget* FrontScreenFocus::strip() const
{
    return surface()->parentWidget();
}

QWidget* FrontScreenFocus::front() const
{
    const QObjectList& children = surface()->children();
    for (auto it = children.crbegin(); it != children.crend(); ++it) {
        auto* screen = qobject_cast<QWidget*>(*it);
        if (screen && !screen->isWindow() && !screen->isHidden()) return screen;
    }
    return nullptr;
}

QWidget* FrontScreenFocus::holder() const
{
    for (auto it = m_holders.crbegin(); it != m_holders.crend(); ++it)
        if (it->layer) return it->layer;
    return nullptr;
}

bool FrontScreenFocus::covered(const QWidget* widget) const
{
    // A layer that holds the keyboard lies over every screen and every pane
    // beside them (the coworker's panel blurs them all, the front one too).
    QWidget* const holding = holder();
    const QWidget* beside = strip();
    if (holding && !inside(holding, widget) && beside && widget != beside && beside->isAncestorOf(widget)) return true;
    const QWidget* top = front();
    if (!top || widget == surface() || !surface()->isAncestorOf(widget)) return false;
    if (holding && !inside(holding, widget)) return true;
    const QWidget* screen = widget;
    while (screen->parentWidget() != surface()) screen = screen->parentWidget();
    return screen != top;
}

void FrontScreenFocus::setHolder(QWidget* layer, bool holding, bool placesKeys)
{
    const auto at =
        std::find_if(m_holders.begin(), m_holders.end(), [&](const Holding& h) { return h.layer == layer; });
    if (holding == (at != m_holders.end())) return;
    // The screens it covers leave the accessibility tree, or come back.
    frontMayHaveChanged();
    if (holding) {
        QWidget* focus = QApplication::focusWidget();
        // Every widget's show, while the layer covers them.
        if (!holder()) qApp->installEventFilter(m_showWatch);
        // The layer's field may have taken the keyboard already, from where
        // the focus last crossed over.
        QWidget* came = cameFrom(layer);
        if (!came && !inside(layer, m_crossedFrom)) came = m_crossedFrom;
        m_holders.append(Holding{layer, inside(layer, focus) ? came : focus});
        // A turn later, once the layer showed its controls: left where it
        // was, the keyboard would stay on what the layer covers.
        QPointer<QWidget> took(layer);
        if (!placesKeys)
            QMetaObject::invokeMethod(
                this, [this, took] { enterHolder(took); }, Qt::QueuedConnection);
        return;
    }
    const bool top = holder() == layer;
    const QPointer<QWidget> back = at->back;
    m_holders.erase(at);
    m_holders.removeIf([](const Holding& h) { return !h.layer; });
    // A layer under the one that went hands what it kept on to the one
    // above it, which came from there.
    if (!top) return;
    if (!holder()) {
        qApp->removeEventFilter(m_showWatch);
        m_shownUnder.clear();
        tellToldGoneShown();
    }
    // One turn later: what closed the layer may place the keyboard itself
    // (an item opened beside), or take away where it was.
    QPointer<QWidget> left(layer);
    QMetaObject::invokeMethod(
        this,
        [this, left, back] {
            QWidget* now = QApplication::focusWidget();
            // The keyboard Qt passed on from the layer as it hid is still
            // the layer's.
            const bool passed = now && now == m_pushedTo && inside(left, m_pushedFrom);
            // Unless the person went elsewhere on the way out (a click outside).
            if (now && !passed && !inside(left, now)) return;
            if (back && back->isVisible() && back->isEnabled() && reachable(back)) {
                back->setFocus(Qt::OtherFocusReason);
            } else if (QWidget* above = holder()) {
                enterHolder(above);
            } else if (QWidget* screen = front(); screen && (!now || !reachable(now))) {
                // The screen itself, which puts the keyboard where it belongs
                // (a canvas on its card), else what it opens onto.
                if (screen->focusPolicy() & Qt::TabFocus)
                    screen->setFocus(Qt::OtherFocusReason);
                else
                    openOnto(screen);
            }
        },
        Qt::QueuedConnection);
}

void FrontScreenFocus::enterHolder(QWidget* layer, bool waited)
{
    m_entering = nullptr;
    if (!layer || layer != holder() || !layer->isVisible()) return;
    QWidget* focus = QApplication::focusWidget();
    if (inside(layer, focus)) return;
    QWidget* first = firstIn(layer);
    // A layer that comes in as a picture (the update card fades in before
    // its controls show): the keyboard goes to its first control as that
    // shows, straight; a focus cleared on the way would be heard as the
    // control that lost it.
    if (!first && !waited && layer->focusPolicy() == Qt::NoFocus) {
        m_entering = layer;
        QPointer<QWidget> entering(layer);
        QTimer::singleShot(awaitLimit, this, [this, entering] {
            if (entering && m_entering == entering) enterHolder(entering, true);
        });
        return;
    }
    giveFocus(first, layer);
    // A layer with no control to take it: the keys at least leave what it
    // covers, which must not act on them unseen.
    if (QWidget* left = QApplication::focusWidget(); left && covered(left)) left->clearFocus();
}

QWidget* FrontScreenFocus::regionOf(const QWidget* widget) const
{
    if (!widget) return nullptr;
    if (QWidget* holding = holder(); inside(holding, widget)) return holding;
    if (!surface()->isAncestorOf(widget)) return nullptr;
    QWidget* screen = const_cast<QWidget*>(widget);
    while (screen->parentWidget() != surface()) screen = screen->parentWidget();
    return screen;
}

bool FrontScreenFocus::reachable(const QWidget* widget) const
{
    if (covered(widget)) return false;
    QWidget* holding = holder();
    return !holding || inside(holding, widget);
}

bool FrontScreenFocus::takesTab(const QWidget* widget)
{
    return (widget->focusPolicy() & Qt::TabFocus) && widget->isVisible() && widget->isEnabled() &&
           !widget->focusProxy();
}

QWidget* FrontScreenFocus::firstIn(QWidget* region)
{
    QWidget* at = region;
    for (int guard = 0; guard < 100000; ++guard) {
        at = at->nextInFocusChain();
        if (!at || at == region) break;
        if (region->isAncestorOf(at) && takesTab(at)) return at;
    }
    return nullptr;
}

QWidget* FrontScreenFocus::namedIn(QWidget* screen)
{
    QWidget* named = screen->focusProxy();
    while (named && named->focusProxy()) named = named->focusProxy();
    return named && screen->isAncestorOf(named) && named->isEnabled() ? named : nullptr;
}

void FrontScreenFocus::openOnto(QWidget* screen)
{
    stopAwaiting();
    QWidget* named = namedIn(screen);
    if (!named) return giveFocus(firstIn(screen), screen);
    if (named->isVisible()) return named->setFocus(Qt::OtherFocusReason);
    // Still being laid out (a page is read on a worker): the keyboard stays
    // where it was until the control shows, rather than stopping on another
    // control of the screen on the way, for a while only: a control that
    // does not come leaves the screen its first one.
    m_awaited = named;
    m_awaitedIn = screen;
    named->installEventFilter(this);
    m_awaitLimit.start();
}

void FrontScreenFocus::stopAwaiting()
{
    m_awaitLimit.stop();
    if (m_awaited) m_awaited->removeEventFilter(this);
    m_awaited = nullptr;
    m_awaitedIn = nullptr;
}

void FrontScreenFocus::awaitEnded(bool shown)
{
    QWidget* named = m_awaited;
    QWidget* screen = m_awaitedIn;
    stopAwaiting();
    // A layer's control kept for the screen must not keep the keyboard
    // once nothing is awaited.
    const auto dropKept = qScopeGuard([kept = std::exchange(m_kept, nullptr)] {
        if (kept && kept == QApplication::focusWidget() && !kept->isVisible()) kept->clearFocus();
    });
    // Unless the screen has gone, or gone behind another, or the person
    // has gone into it already (a click, Tab).
    if (!screen || screen != front() || screen->isHidden()) return;
    // Nothing under a layer that holds the keyboard takes it; the layer's
    // end gives it back.
    if (holder()) return;
    QWidget* focus = QApplication::focusWidget();
    if (inside(screen, focus) && focus != screen) return;
    // The screen may have changed its mind as the control came.
    if (shown && named && namedIn(screen) == named && named->isVisible() && reachable(named))
        return named->setFocus(Qt::OtherFocusReason);
    giveFocus(firstIn(screen), screen);
}

bool FrontScreenFocus::focusNext(QWidget* window, bool next, QWidget* from) const
{
    QWidget* start = QApplication::focusWidget();
    // The layer's control kept for the screen whose control is on its way:
    // Qt, hiding it, must not pass the keyboard down the Tab order.
    if (start && start == m_kept && m_awaited) return true;
    if (from && from->window() == window && takesTab(from) && reachable(from)) start = from;
    if (!start || start->window() != window) start = window;
    QWidget* at = start;
    for (int guard = 0; guard < 100000; ++guard) {
        at = next ? at->nextInFocusChain() : at->previousInFocusChain();
        if (!at || at == start) break;
        if (at->window() != window || !takesTab(at) || !reachable(at)) continue;
        at->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }
    // The only stop there is keeps the keyboard, and the key is spent:
    // otherwise a field would take Tab as a character to type.
    return start != window && takesTab(start) && reachable(start);
}

bool FrontScreenFocus::eventFilter(QObject* watched, QEvent* event)
{
    if (m_awaited && watched == m_awaited.data()) {
        // Shown is not yet visible to the widget's own checks: a turn later.
        if (event->type() == QEvent::Show)
            QMetaObject::invokeMethod(
                this, [this, named = QPointer<QWidget>(m_awaited)] {
                    if (named && named == m_awaited) awaitEnded(true);
                },
                Qt::QueuedConnection);
        return QObject::eventFilter(watched, event);
    }
    if (watched == surface() || watched == strip()) {
        if (event->type() == QEvent::ChildAdded) watch(static_cast<QChildEvent*>(event)->child());
        if (event->type() == QEvent::ChildAdded || event->type() == QEvent::ChildRemoved) frontMayHaveChanged();
    } else if (event->type() == QEvent::Show || event->type() == QEvent::Hide ||
               event->type() == QEvent::ZOrderChange) {
        if (event->type() == QEvent::Hide && watched->isWidgetType()) frontHiding(static_cast<QWidget*>(watched));
        frontMayHaveChanged();
    }
    return QObject::eventFilter(watched, event);
}

void FrontScreenFocus::shownUnderHolder(QWidget* widget)
{
    // A control of the layer that waits for one to take the keyboard; Qt
    // counts it visible a turn after its show.
    if (m_entering && inside(m_entering, widget) && widget != m_entering)
        QMetaObject::invokeMethod(
            this, [this, layer = m_entering] { enterHolder(layer); }, Qt::QueuedConnection);
    if (!QAccessible::isActive() || widget->isWindow() || !covered(widget)) return;
    // Qt tells of the show after the widget's own event: one turn later.
    if (m_shownUnder.isEmpty())
        QMetaObject::invokeMethod(this, &FrontScreenFocus::tellCoveredShowsGone, Qt::QueuedConnection);
    m_shownUnder.append(widget);
}

void FrontScreenFocus::tellCoveredShowsGone()
{
    const QList<QPointer<QWidget>> shown = std::exchange(m_shownUnder, {});
    for (const QPointer<QWidget>& widget : shown)
        if (widget && widget->isVisible() && covered(widget)) {
            QAccessibleEvent hidden(widget.data(), QAccessible::ObjectHide);
            QAccessible::updateAccessibility(&hidden);
            if (!m_toldGone.contains(widget)) m_toldGone.append(widget);
        }
}

void FrontScreenFocus::tellToldGoneShown()
{
    const QList<QPointer<QWidget>> told = std::exchange(m_toldGone, {});
    if (!QAccessible::isActive()) return;
    for (const QPointer<QWidget>& widget : told)
        if (widget && widget->isVisible() && !covered(widget)) {
            QAccessibleEvent shown(widget.data(), QAccessible::ObjectShow);
            QAccessible::updateAccessibility(&shown);
        }
}

void FrontScreenFocus::watch(QObject* child)
{
    if (child != this && child != surface() && Accessibility::isWidget(child)) child->installEventFilter(this);
}

void FrontScreenFocus::frontMayHaveChanged()
{
    // A screen is made, shown and raised in one go: settle once, after.
    if (m_restackQueued) return;
    m_restackQueued = true;
    QMetaObject::invokeMethod(this, &FrontScreenFocus::restack, Qt::QueuedConnection);
}

void FrontScreenFocus::restack()
{
    m_restackQueued = false;
    QWidget* now = front();
    const QPointer<QWidget> before = m_front;
    // Screens that went leave no way back behind them.
    const QObjectList& children = surface()->children();
    for (auto it = m_returnTo.begin(); it != m_returnTo.end();)
        it = children.contains(it.key()) ? std::next(it) : m_returnTo.erase(it);

    if (QAccessible::isActive()) {
        // The screens, and the panes beside them.
        QObjectList all = children;
        if (QWidget* beside = strip()) all += beside->children();
        QList<QPointer<QWidget>> coveredNow;
        for (QObject* child : std::as_const(all))
            if (auto* screen = qobject_cast<QWidget*>(child); screen && !screen->isWindow() && covered(screen))
                coveredNow.append(screen);
        for (const QPointer<QWidget>& screen : std::as_const(m_coveredNow))
            if (screen && !coveredNow.contains(screen)) {
                QAccessibleEvent shown(screen.data(), QAccessible::ObjectShow);
                QAccessible::updateAccessibility(&shown);
            }
        for (const QPointer<QWidget>& screen : std::as_const(coveredNow))
            if (!m_coveredNow.contains(screen)) {
                QAccessibleEvent hidden(screen.data(), QAccessible::ObjectHide);
                QAccessible::updateAccessibility(&hidden);
            }
        m_coveredNow = coveredNow;
        for (QWidget* changed : {surface(), strip()})
            if (QAccessibleInterface* element = changed ? QAccessible::queryAccessibleInterface(changed) : nullptr) {
                QAccessibleEvent reordered(element, QAccessible::ObjectReorder);
                QAccessible::updateAccessibility(&reordered);
            }
    }

    if (now == before.data()) return;
    m_front = now;
    if (!now || !before) return;
    QWidget* focus = QApplication::focusWidget();
    if (before->isVisible()) {
        // A screen came over the one in front: it takes the keyboard, and
        // keeps where the person was for its leaving.
        // Only a control of the screens that hid counts, while it is there:
        // one gone since (a crumb of the folder shown before), or of a layer
        // over them (the palette's field as it closed), leaves the person
        // where Qt put them.
        const bool pushed = focus && focus == m_pushedTo && m_pushedFrom && surface()->isAncestorOf(m_pushedFrom);
        QWidget* was = pushed ? m_pushedFrom.data() : focus;
        // A command of the menu bar opened it: back to where the bar took
        // the keyboard from, not to the bar.
        if (const auto* keys = was ? was->findChild<MenuBarKeys*>(QString(), Qt::FindDirectChildrenOnly) : nullptr)
            was = keys->before();
        m_returnTo.insert(now, inside(now, focus) ? cameFrom(now) : was);
        if (!inside(now, focus)) openOnto(now);
        return;
    }
    if (giveBack(before.data(), now)) return;
    if (!focus || !reachable(focus) || !focus->isVisible()) openOnto(now);
}

bool FrontScreenFocus::giveBack(QWidget* leaving, QWidget* now)
{
    // Back to where the person was before the screen came.
    QWidget* back = m_returnTo.take(leaving);
    if (back && back->isVisible() && back->isEnabled() && reachable(back)) {
        back->setFocus(Qt::OtherFocusReason);
        return true;
    }
    // The control the person was on is still hidden: the screen itself,
    // which puts the keyboard where it belongs (a canvas on its card).
    if (back && !back->isVisible() && (now->focusPolicy() & Qt::TabFocus)) {
        now->setFocus(Qt::OtherFocusReason);
        return true;
    }
    return false;
}

void FrontScreenFocus::frontHiding(QWidget* leaving)
{
    // Qt passes the keyboard of a widget that hides to the next control in
    // the Tab order right after this, and a reader would hear that control
    // on the way: the keyboard goes back now, straight.
    if (leaving != m_front || !inside(leaving, QApplication::focusWidget())) return;
    QWidget* now = front();
    if (!now || now == leaving) return;
    if (!giveBack(leaving, now)) return;
    m_front = now;
    frontMayHaveChanged();
}

void FrontScreenFocus::focusChanged(QWidget* old, QWidget* now)
{
    if (!now) return;
    if (old && !old->isVisible()) {
        m_pushedFrom = old;
        m_pushedTo = now;
    } else if (now != m_pushedTo) {
        m_pushedFrom = nullptr;
        m_pushedTo = nullptr;
    }
    QWidget* into = regionOf(now);
    if (into == regionOf(old)) return;
    m_crossedFrom = old;
    m_crossedInto = into;
}

QWidget* FrontScreenFocus::cameFrom(QWidget* region) const
{
    return m_crossedInto == region ? m_crossedFrom.data() : nullptr;
}

void FrontScreenFocus::giveFocus(QWidget* to, QWidget* fallback)
{
    if (to)
        to->setFocus(Qt::OtherFocusReason);
    else if (fallback && fallback->focusPolicy() != Qt::NoFocus)
        fallback->setFocus(Qt::OtherFocusReason);
}

} // namespace corbelia
