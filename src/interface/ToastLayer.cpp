/*
 * Draws the toast cards over a window and turns changes of the shared Toasts model into motion.
 * relayout measures the toasts, gives each card new animation targets and sizes the stack; place
 * then sets the layer's rectangle, reports the stack to the canvas and reshapes the pointer area.
 * Painting, the area's mask and the hit test of actions take a live card's frame from drawnFrame,
 * so they agree in mid-motion. CardArea forwards the pointer in window coordinates, and a release
 * on the action that was pressed ends in runAction. The canvas callbacks and the list of layers
 * are shared by all layers.
 */
#include "interface/ToastLayer.h"

#include "interface/Accessibility.h"
#include "interface/Announcer.h"
#include "interface/BackdropBlur.h"
#include "interface/DisplayTicker.h"
#include "interface/Effects.h"
#include "interface/Glass.h"
#include "interface/WindowServices.h"

#include <algorithm>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>
#include <limits>

namespace corbelia {

namespace {

// Returns a reference, so the same function reads and replaces the callback. It is empty until
// setCanvas has run, and callers test it before they call it.
std::function<std::optional<ToastCanvasChrome>()>& chromeSource()
{
    static std::function<std::optional<ToastCanvasChrome>()> f;
    return f;
}
std::function<void(const QRectF&)>& chromeReport()
{
    static std::function<void(const QRectF&)> f;
    return f;
}
// Weak pointers: a layer adds itself when built and removes itself when destroyed, and
// canvasChanged skips null entries.
QList<QPointer<ToastLayer>>& liveLayers()
{
    static QList<QPointer<ToastLayer>> layers;
    return layers;
}

constexpr double kShadowRoom = 40;  // room around the stack for the cards' shadows

// The cards the stack is made of: those that have arrived, or all of them
// while none has.
std::vector<size_t> stackedCards(const std::vector<ToastStack::Card>& cards)
{
    // Holds indices into cards in their given order, so back() is the newest. Arrived flags of
    // yes, no, yes give {0, 2}; with none arrived all indices count, so a first toast has a place
    // before it arrives.
    std::vector<size_t> counted;
    for (size_t i = 0; i < cards.size(); ++i)
        if (cards[i].arrived) counted.push_back(i);
    if (counted.empty())
        for (size_t i = 0; i < cards.size(); ++i) counted.push_back(i);
    return counted;
}

} // namespace

QSizeF ToastStack::size(const std::vector<Card>& cards, bool expanded, double gap)
{
    const std::vector<size_t> counted = stackedCards(cards);
    if (counted.empty()) return {0, 0};
    // The empty case has returned above; with no cards the unsigned size() - 1 would wrap. Heights
    // 60 and 80, the newest last, with a gap of 15.4 give 155.4 expanded and 95.4 collapsed.
    double w = 0, h = gap * double(counted.size() - 1);
    for (size_t i : counted) w = std::max(w, cards[i].size.width());
    if (expanded)
        for (size_t i : counted) h += cards[i].size.height();
    else h += cards[counted.back()].size.height();
    return {w, h};
}

std::vector<QPointF> ToastStack::place(const std::vector<Card>& cards, bool expanded, double gap, const QRectF& bounds)
{
    std::vector<QPointF> out(cards.size(), bounds.bottomLeft());
    const std::vector<size_t> counted = stackedCards(cards);
    if (counted.empty()) return out;
    const double newest = cards[counted.back()].size.height();
    double bottom = bounds.bottom();
    // Walks from the newest card up to the oldest. The test comes before the decrement, so the
    // unsigned k ends at 0 without wrapping.
    for (size_t k = counted.size(); k-- > 0;) {
        const size_t i = counted[k];
        const double depth = double(counted.size() - 1 - k);
        const double h = cards[i].size.height();
        // With heights 60 and 80 and a gap of 15.4, bounds 155.4 high put the expanded tops at 0
        // and 75.4; bounds 95.4 high put the collapsed tops at 0 and 15.4. Collapsed tops depend
        // on the newest height alone, not on the older cards' own heights.
        const double top = expanded ? bottom - h : bounds.bottom() - newest - gap * depth;
        out[i] = QPointF(bounds.left(), top);
        bottom -= gap + h;
    }
    // Cards on their way in wait at the bottom, unless none has arrived.
    if (counted.size() < cards.size())
        for (size_t i = 0; i < cards.size(); ++i)
            if (!cards[i].arrived) out[i] = QPointF(bounds.left(), bounds.bottom() - cards[i].size.height());
    return out;
}

void ToastLayer::setCanvas(std::function<std::optional<ToastCanvasChrome>()> chrome,
                           std::function<void(const QRectF&)> report)
{
    chromeSource() = std::move(chrome);
    chromeReport() = std::move(report);
    canvasChanged();
}

void ToastLayer::canvasChanged()
{
    for (const QPointer<ToastLayer>& layer : std::as_const(liveLayers()))
        if (layer) layer->liftForCanvas();
}

// Returns how far the stack rises above its usual margin, never below 0. In a window 800 high with
// a dock in reach whose top is at 740, the result is 800 - 740 + 11 - 22 = 49; place also
// subtracts the margin of 22, so the stack ends at 729, 11 above the dock.
double ToastLayer::bottomInset(const std::optional<ToastCanvasChrome>& chrome, double windowHeight)
{
    if (!chrome || chrome->covered) return 0;
    auto dock = chrome->frames.constFind(QStringLiteral("dock"));
    if (dock == chrome->frames.constEnd()) return 0;
    // 22 leading padding + the widest card (396) + 13.2.
    constexpr double reach = 431.2;
    // A dock that begins right of the widest card is no obstacle. Infinity stands for that, so a
    // zoom frame can still win below, and if none does the inset is 0.
    double top = dock->left() >= reach ? std::numeric_limits<double>::infinity() : dock->top();
    auto zoom = chrome->frames.constFind(QStringLiteral("zoom"));
    if (zoom != chrome->frames.constEnd() && zoom->top() < dock->top() - 1 && zoom->left() < reach && zoom->top() < top)
        top = zoom->top();
    if (!std::isfinite(top) || windowHeight <= 0) return 0;
    return std::max(0.0, windowHeight - top + 11 - 22);
}

// Takes the pointer where the cards are (its mask) and hands it to the layer;
// in window coordinates it lies exactly over the layer.
class ToastLayer::CardArea : public QWidget {
public:
    // A child of the window and not of the layer, because a widget that is transparent for mouse
    // events shuts its children out too. Mouse tracking brings moves without a button held, which
    // hovering depends on.
    CardArea(ToastLayer* layer, QWidget* window)
        : QWidget(window)
        , m_layer(layer)
    {
        setObjectName(QStringLiteral("ToastCards"));
        setMouseTracking(true);
    }

protected:
    void mouseMoveEvent(QMouseEvent* e) override { m_layer->pointerMoved(at(e)); }
    void mousePressEvent(QMouseEvent* e) override
    {
        // A press beside an action is ignored, so Qt offers it to the parent widget.
        if (!m_layer->pressed(at(e))) e->ignore();
    }
    void mouseReleaseEvent(QMouseEvent* e) override { m_layer->released(at(e)); }
    void leaveEvent(QEvent*) override { m_layer->pointerLeft(); }

private:
    QPointF at(const QMouseEvent* e) const { return e->position() + QPointF(pos()); }
    ToastLayer* m_layer;
};

ToastLayer::ToastLayer(QWidget* window)
    : QWidget(window)
    , m_window(window)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_area = new CardArea(this, window);
    // The cards speak through the layer's elements; their pointer area is
    // no control of its own.
    installAccessibility();
    Accessibility::hide(m_area);
    // The callback can outlive this layer, so it holds the layer weakly.
    Announcer::setSpeaker([self = QPointer<ToastLayer>(this)](const QString& text) {
        if (self) self->speak(text);
    });
    window->installEventFilter(this);
    // Ghosts are dropped only once nothing moves; until then paintEvent skips the faded ones.
    // shapeCards also runs on the tick that finds motion ended, which leaves the mask on the
    // resting frames. The pump must exist before the first relayout, which pokes it without a
    // test.
    m_pump = new AnimationPump(this, [this] {
        bool running = animating();
        if (!running) m_ghosts.clear();
        shapeCards();
        return running;
    });
    Toasts& model = Toasts::shared();
    connect(&model, &Toasts::itemsChanged, this, [this](const Animation& a) { relayout(a); });
    connect(&model, &Toasts::expandedChanged, this, [this](const Animation& a) { relayout(a); });
    liveLayers().removeAll(nullptr);
    liveLayers().append(this);
    relayout(Animation::none());
}

// The area belongs to the window and keeps a plain pointer to this layer, so it must go with it.
// If the window has already deleted the area, m_area is null and the delete does nothing.
ToastLayer::~ToastLayer()
{
    liveLayers().removeAll(this);
    delete m_area;
}

void ToastLayer::raiseCards()
{
    if (!m_area || !parentWidget()) return;
    // Right above the layer and under whatever lies above it.
    const QObjectList& siblings = parentWidget()->children();
    // The order of children() is the stacking order of siblings, so the first fitting widget after
    // the layer is the one just above it. Child windows are passed over, as they don't stack
    // inside this parent.
    const qsizetype at = siblings.indexOf(this);
    if (at < 0) return;
    QWidget* above = nullptr;
    for (qsizetype i = at + 1; i < siblings.size() && !above; ++i)
        if (auto* w = qobject_cast<QWidget*>(siblings[i]); w && w != m_area && !w->isWindow()) above = w;
    if (above) m_area->stackUnder(above);
    else m_area->raise();
}

void ToastLayer::shapeCards()
{
    if (!m_area) return;
    QRegion shape;
    if (!Toasts::shared().items().empty()) {
        // The whole stack counts, gaps included, so a pointer crossing from one spread card to the
        // next does not leave the area and collapse the stack. The drawn frames add cards still
        // moving outside it. Ghosts add nothing.
        shape = QRegion(m_stack.toAlignedRect());
        for (auto it = m_cards.constBegin(); it != m_cards.constEnd(); ++it)
            if (it->opacity.value() > 0.001) shape += drawnFrame(it.key(), *it).toAlignedRect();
    }
    shape.translate(-pos());
    m_area->setGeometry(geometry());
    // Setting an empty region removes a mask in Qt, which would open the full rectangle to the
    // pointer; the attribute set below covers that case.
    m_area->setMask(shape);
    // The area stays shown and lets the pointer through where there are no
    // cards: each time a widget comes to show readers hear it show, and
    // this one is no element of theirs (it would come before every alert).
    m_area->setAttribute(Qt::WA_TransparentForMouseEvents, isHidden() || shape.isEmpty());
    if (m_area->isHidden()) m_area->show();
}

bool ToastLayer::eventFilter(QObject* watched, QEvent* event)
{
    // The cards hang from the window's bottom, so a resize places them anew without animating
    // their own values. Returning false lets the window handle the event as well.
    if (watched == m_window && event->type() == QEvent::Resize) relayout(Animation::none());
    return false;
}

bool ToastLayer::animating() const
{
    // The inset moves all the cards even when none of their own values runs. For a ghost the
    // opacity is enough, since its offset runs on the same animation.
    if (m_inset.running()) return true;
    for (const CardState& s : m_cards)
        if (s.top.running() || s.offset.running() || s.opacity.running() || s.scale.running() || s.content.running())
            return true;
    for (const Ghost& g : m_ghosts)
        if (g.opacity.running()) return true;
    return false;
}

void ToastLayer::relayout(const Animation& animation)
{
    if (!m_window) return;
    const Toasts& model = Toasts::shared();
    const auto& items = model.items();
    const bool reduce = reduceMotion();
    // Removed toasts leave as ghosts: a fade, and a move of 13.2 down.
    QHash<QString, bool> present;
    for (const auto& t : items) present.insert(t.id, true);
    // Forgetting toasts that have gone keeps the set small, and an id that came back would be
    // raised as a new alert.
    m_heard.removeIf([&](const QString& id) { return !present.contains(id); });
    for (auto it = m_cards.begin(); it != m_cards.end();) {
        if (present.contains(it.key())) {
            ++it;
            continue;
        }
        Ghost g;
        g.toast.id = it.key();
        // Frozen in window coordinates where the card is drawn at this moment, so the ghost leaves
        // from there and no longer follows the stack or the dock.
        g.frame = drawnFrame(it.key(), *it);
        g.scale = it->scale.value();
        const Animation leave = reduce ? Animation::timed(0.15 * slowMotion(), curveA()) : animation;
        g.opacity.set(0, leave);
        if (!reduce) g.offset.set(13.2, leave);
        m_ghosts.push_back(std::move(g));
        it = m_cards.erase(it);
    }

    std::vector<ToastView> views;
    views.reserve(items.size());
    std::vector<const Toasts::Toast*> arrived;
    QSizeF newest;
    for (const auto& t : items) {
        views.emplace_back(t);
        if (!t.arrived) continue;
        arrived.push_back(&t);
        // Overwritten by each arrived toast, so it ends as the size of the last one, the card in
        // front.
        newest = views.back().naturalSize();
    }

    std::vector<ToastStack::Card> cards;
    std::vector<int> depths;
    std::vector<bool> collapsedFlags;
    for (size_t i = 0; i < items.size(); ++i) {
        const auto& t = items[i];
        int depth = 0;
        bool collapsed = false;
        if (t.arrived) {
            int index = 0;
            for (size_t k = 0; k < arrived.size(); ++k)
                if (arrived[k]->id == t.id) index = int(k);
            // Of three arrived toasts the oldest has depth 2 and the newest 0. A toast still on
            // its way in keeps depth 0 and is never collapsed.
            depth = int(arrived.size()) - 1 - index;
            collapsed = depth >= 1 && !model.expanded();
        }
        const QSizeF natural = views[i].naturalSize();
        // Cards behind take the front card's size, so a taller old card does not stick out of the
        // collapsed stack.
        const QSizeF size = (collapsed && newest.height() > 0) ? newest : natural;
        cards.push_back({size, t.arrived});
        depths.push_back(depth);
        collapsedFlags.push_back(collapsed);
    }

    const double H = m_window->height();
    const double inset = bottomInset(chromeSource() ? chromeSource()() : std::nullopt, H);
    // The lift glides at its own pace, whatever the slow-motion factor.
    m_inset.set(inset, reduce ? Animation::none() : Animation::timed(0.2, curveA()));
    const QSizeF stack = ToastStack::size(cards, model.expanded(), gap);
    const QRectF bounds(0, 0, stack.width(), stack.height());
    const std::vector<QPointF> tops = ToastStack::place(cards, model.expanded(), gap, bounds);

    for (size_t i = 0; i < items.size(); ++i) {
        const auto& t = items[i];
        const bool isNew = !m_cards.contains(t.id);
        CardState& s = m_cards[t.id];
        s.size = cards[i].size;
        s.order = int(i);
        s.view = std::move(views[i]);
        const double depth = depths[i];
        const double scale = collapsedFlags[i] ? 1 - 0.05 * depth : 1.0;
        // A card that has not arrived waits its own height lower, which puts its top edge at the
        // stack's bottom. Under reduced motion it has no offset and only fades in.
        const double offset = (t.arrived || reduce) ? 0 : (cards[i].size.height() > 0 ? cards[i].size.height() : 44);
        // Negative, as it is measured up from the stack's bottom: a newest card 80 high gets -80.
        // drawnFrame adds the current bottom, so a new inset needs no new tops.
        const double top = tops[i].y() - stack.height();  // relative to the stack's bottom
        const Animation a = (reduce && t.arrived) ? Animation::timed(0.15 * slowMotion(), curveA()) : animation;
        // A new card has no earlier values to move from, so it jumps to its start. The entrance
        // plays when a later relayout finds the toast arrived.
        if (isNew) {
            s.top.jump(top);
            s.offset.jump(offset);
            s.opacity.jump(t.arrived ? 1 : 0);
            s.scale.jump(scale);
            s.content.jump(collapsedFlags[i] ? 0 : 1);
            continue;
        }
        s.top.set(top, a);
        s.offset.set(offset, a);
        s.opacity.set(t.arrived ? 1 : 0, a);
        s.scale.set(scale, a);
        s.content.set(collapsedFlags[i] ? 0 : 1, a);
    }
    // The top of 0 is provisional; place moves the rectangle to its real bottom.
    m_stack = QRectF(margin, 0, stack.width(), stack.height());
    place();
    m_pump->poke();
}

void ToastLayer::liftForCanvas()
{
    if (!m_window) return;
    const double inset = bottomInset(chromeSource() ? chromeSource()() : std::nullopt, m_window->height());
    // Compared with the target and not the running value, so repeated reports of the same chrome
    // don't restart a glide under way.
    if (inset == m_inset.target()) return;
    m_inset.set(inset, reduceMotion() ? Animation::none() : Animation::timed(0.2, curveA()));
    place();
    m_pump->poke();
}

void ToastLayer::place()
{
    if (!m_window) return;
    const double H = m_window->height();
    // Uses the inset's target while drawnFrame uses its running value: the layer and the reported
    // frame go to the destination at once and the cards glide there.
    const double bottom = H - margin - m_inset.target();
    m_stack.moveBottom(bottom);
    // With no toast the stack has no size: the canvas keeps nothing clear.
    if (chromeReport()) chromeReport()(Toasts::shared().items().empty() ? QRectF() : m_stack);
    const bool any = !Toasts::shared().items().empty() || !m_ghosts.empty();
    // The layer covers the stack and the room its cards' shadows and moves
    // need; with no toasts it is hidden and never catches the pointer.
    const double reach = std::max(m_stack.height(), 200.0) + kShadowRoom;
    setGeometry(QRect(0, int(std::floor(bottom - reach)), int(std::ceil(margin + 396 + kShadowRoom)),
                      int(std::ceil(H - (bottom - reach)))));
    setVisible(any);
    // The order matters: raiseCards stacks the area by the layer's new position, and shapeCards
    // copies the geometry and visibility set above.
    WindowServices::raiseLayer(this);
    raiseCards();
    shapeCards();
}

QRectF ToastLayer::drawnFrame(const QString&, const CardState& s) const
{
    const double H = m_window ? m_window->height() : 0;
    const double bottom = H - margin - m_inset.value();
    // A card 300 wide at scale 0.95 is drawn 285 wide and starts 7.5 further right.
    const double sc = s.scale.value();
    const double w = s.size.width() * sc, h = s.size.height() * sc;
    const double top = bottom + s.top.value() + s.offset.value();
    // Scaled about its top centre: the top edge stays in place.
    return QRectF(margin + (s.size.width() - w) / 2, top, w, h);
}

QRectF ToastLayer::cardFrame(const QString& id) const
{
    auto it = m_cards.constFind(id);
    return it == m_cards.constEnd() ? QRectF() : drawnFrame(id, *it);
}

double ToastLayer::contentOpacity(const QString& id) const
{
    auto it = m_cards.constFind(id);
    return it == m_cards.constEnd() ? 0 : it->content.value();
}

void ToastLayer::paintEvent(QPaintEvent*)
{
    if (BackdropBlur::capturing()) return;
    QPainter p(this);
    // From here on the painter works in window coordinates, like the card and ghost frames.
    p.translate(-QPointF(pos()));
    const auto& items = Toasts::shared().items();
    for (const Ghost& g : m_ghosts) {
        if (g.opacity.value() <= 0.001) continue;
        p.save();
        p.setOpacity(g.opacity.value());
        GlassBackground::paint(p, this, Effects::continuousRect(g.frame.translated(0, g.offset.value()), ToastView::cornerRadius), true);
        p.restore();
    }
    // Oldest first and after the ghosts, so newer cards cover older ones and live cards cover
    // those leaving.
    for (const auto& t : items) {
        auto it = m_cards.constFind(t.id);
        if (it == m_cards.constEnd() || it->opacity.value() <= 0.001) continue;
        const QRectF frame = drawnFrame(t.id, *it);
        p.save();
        p.setOpacity(it->opacity.value());
        // A card behind the newest is drawn at the newest's size, scaled.
        p.translate(frame.topLeft());
        p.scale(it->scale.value(), it->scale.value());
        const QRectF local(QPointF(0, 0), it->size);
        const bool pressed = m_pressed == t.id;
        // While a press is held and the pointer is over an action, only the pressed card gets the
        // hover look.
        it->view->paint(p, this, local, it->content.value(), m_hoverAction && !m_pressed.isEmpty() ? pressed : m_hoverAction, pressed);
        p.restore();
    }
}

// Searches newest first, so the card drawn in front wins. Cards whose content is hidden or fading
// out behind the stack are passed over; testing the target lets an action answer as soon as the
// stack starts to spread. The pointer returned leads into the model's items and must not be kept
// across a change to them.
const Toasts::Toast* ToastLayer::actionTarget(QPointF p, QRectF* actionRect) const
{
    const auto& items = Toasts::shared().items();
    for (auto t = items.rbegin(); t != items.rend(); ++t) {
        auto it = m_cards.constFind(t->id);
        if (it == m_cards.constEnd() || !t->action || it->content.target() < 1) continue;
        const QRectF frame = drawnFrame(t->id, *it);
        const QRectF a = it->view->actionRect().translated(frame.topLeft());
        if (a.contains(p)) {
            if (actionRect) *actionRect = a;
            return &*t;
        }
    }
    return nullptr;
}

std::optional<QRectF> ToastLayer::actionFrame(const QString& id) const
{
    for (const Toasts::Toast& t : Toasts::shared().items()) {
        if (t.id != id) continue;
        auto it = m_cards.constFind(t.id);
        // The same conditions as in actionTarget, so a frame is given only where a click could
        // press the action.
        if (it == m_cards.constEnd() || !t.action || it->content.target() < 1) return std::nullopt;
        return it->view->actionRect().translated(drawnFrame(t.id, *it).topLeft());
    }
    return std::nullopt;
}

std::optional<QPointF> ToastLayer::actionCentre(const QString& id) const
{
    const std::optional<QRectF> frame = actionFrame(id);
    return frame ? std::optional<QPointF>(frame->center()) : std::nullopt;
}

void ToastLayer::runAction(const QString& id)
{
    const auto& items = Toasts::shared().items();
    const auto t = std::find_if(items.begin(), items.end(), [&](const Toasts::Toast& one) { return one.id == id; });
    // Does nothing for a toast that has gone or has no action, so a late call is harmless. The
    // callback and the words are copied before the run, because the action or the dismissal may
    // remove the toast t refers to.
    if (t == items.end() || !t->action) return;
    // The card catches nothing around the action; the toast goes after it.
    const std::function<void()> run = t->action->run;
    // A reader pressed it on words that now go: they hear what was done,
    // in those words.
    const QString done = t->action->label + QStringLiteral(": ") + t->title;
    if (run) run();
    Toasts::shared().dismiss(id);
    Announcer::announce(done);
}

void ToastLayer::pointerMoved(QPointF p)
{
    const bool over = m_stack.contains(p) && !Toasts::shared().items().empty();
    Toasts::shared().setExpanded(over);
    const bool hover = actionTarget(p, nullptr) != nullptr;
    // Repaints only when the hover changes, not on each move.
    if (hover != m_hoverAction) {
        m_hoverAction = hover;
        update();
    }
    if (hover) m_area->setCursor(Qt::PointingHandCursor);
    else m_area->unsetCursor();
}

void ToastLayer::pointerLeft()
{
    Toasts::shared().setExpanded(false);
    m_hoverAction = false;
    update();
}

bool ToastLayer::pressed(QPointF p)
{
    const Toasts::Toast* t = actionTarget(p, nullptr);
    if (!t) return false;
    m_pressed = t->id;
    update();
    return true;
}

void ToastLayer::released(QPointF p)
{
    // Cleared first, so no return below leaves a card drawn as pressed. A release off the action,
    // or on another toast's, cancels the press.
    const QString pressed = std::exchange(m_pressed, QString());
    update();
    const Toasts::Toast* t = actionTarget(p, nullptr);
    if (!t || t->id != pressed) return;
    // Passes the local copy of the id, since the toast t points to is dismissed during the call.
    runAction(pressed);
}

} // namespace corbelia
