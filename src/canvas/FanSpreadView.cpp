/*
 * Shows a fan's cards spread over the view and handles the pointer on them. sync() follows the
 * model's signals, shows or hides the widget and restarts the clock that the opening and folding
 * progress is read from. placed() works out each card's position for the present moment; painting,
 * hit testing and releases all use it, so the pointer meets the cards where they are drawn. A
 * press is kept until its release, which closes the spread, opens the card, or takes it out after
 * a short landing.
 */
#include "canvas/FanSpreadView.h"

#include "canvas/CanvasModel.h"
#include "canvas/CanvasServices.h"
#include "canvas/CardLayer.h"
#include "canvas/CardSlot.h"
#include "canvas/ChromeServices.h"
#include "canvas/ShadowTiles.h"
#include "interface/DisplayTicker.h"
#include "interface/Fonts.h"
#include "interface/Glass.h"
#include "interface/Motion.h"
#include "interface/Symbols.h"
#include "library/CardGeometry.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace corbelia {

namespace {

constexpr double flyOut = 0.24;  // each card's flight, fixed
constexpr double landing = 0.16; // a dropped card shrinking before it leaves
// A drop at exactly this distance still returns to its slot; only a longer one takes the card out.
constexpr double takeOutDistance = 154;
constexpr double dragStart = 4;

double elapsed(const QElapsedTimer& clock)
{
    // A clock that was never started reads as a huge time, so its animation counts as finished.
    return clock.isValid() ? clock.nsecsElapsed() / 1e9 : 1e9;
}

double clamp01(double v)
{
    return std::clamp(v, 0.0, 1.0);
}

double foldDuration()
{
    return 0.2 * slowMotion();
}

} // namespace

FanSpreadView::FanSpreadView(CanvasModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("FanSpread"));
    setMouseTracking(true);
    hide();
    m_pump = new AnimationPump(this, [this] { return !settled(); });
    // The camera and viewport matter too: cards fly from the camera's scale, and the slots are
    // laid out for the viewport.
    for (auto signal : {&CanvasModel::spreadChanged, &CanvasModel::viewportChanged, &CanvasModel::cameraChanged,
                        &CanvasModel::screensChanged})
        connect(&m_model, signal, this, [this] { sync(); });
    connect(&Fans::shared(), &Fans::revisionChanged, this, [this] { sync(); });
}

FanSpreadView::~FanSpreadView() = default;

// True when the spread is leaving but no page, link or viewer is open for it to leave to. An
// unregistered viewer service counts as not open.
bool FanSpreadView::orphaned() const
{
    if (!m_model.spreadLeaving() || m_model.openPage() || m_model.openLink()) return false;
    const auto& viewer = ChromeServices::shared().viewerOpen;
    return !(viewer && viewer());
}

void FanSpreadView::sync()
{
    if (!m_model.spreadFan()) {
        // Clearing the press and the landing keeps a half-done drag from carrying over into the
        // next spread, and the reset flag makes that spread start its clock.
        m_press.reset();
        m_landing.reset();
        m_wasShown = false;
        hide();
        return;
    }
    const bool shown = m_model.spreadShown();
    // Only a flip between shown and not shown, or a first appearance, restarts the clock. Other
    // signals, such as a camera move, must not replay the animation.
    if (shown != m_wasShown || isHidden()) m_changed.restart();
    m_wasShown = shown;
    if (parentWidget()) setGeometry(parentWidget()->rect());
    // While the spread leaves, clicks go through to what lies beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents, m_model.spreadLeaving());
    if (isHidden()) {
        show();
        raise();
    }
    if (orphaned()) {
        // Nothing opened over the spread it was leaving for: drop it now.
        QPointer<FanSpreadView> self(this);
        // sync() runs inside a model signal, so the close waits for the event loop. The condition
        // is tested again then, since something may have opened in between.
        QTimer::singleShot(0, this, [self] {
            if (self && self->orphaned()) self->m_model.closeSpread(false);
        });
    }
    m_pump->poke();
}

// Progress of the veil and the pill, from 0 to 1 while opening and back to 0 while folding.
double FanSpreadView::visibleProgress() const
{
    const double t = elapsed(m_changed);
    if (m_model.spreadShown()) {
        if (reduceMotion()) return curveA().valueForProgress(clamp01(t / 0.15));
        return timingCurve(0.33, 0, 0.2, 1).valueForProgress(clamp01(t / 0.26));
    }
    return 1 - QEasingCurve(QEasingCurve::OutQuad).valueForProgress(clamp01(t / foldDuration()));
}

// Progress of one card's flight. The index matters only for an opening with full motion; on
// folding, all cards move together.
double FanSpreadView::cardProgress(int index, int count) const
{
    const double t = elapsed(m_changed);
    if (!m_model.spreadShown())
        return 1 - QEasingCurve(reduceMotion() ? QEasingCurve::Linear : QEasingCurve::OutQuad)
                       .valueForProgress(clamp01(t / (reduceMotion() ? 0.15 : foldDuration())));
    if (reduceMotion()) return curveA().valueForProgress(clamp01(t / 0.15));
    // Cards leave in order, never more than 0.06 s between the first and the last.
    const double step = count >= 2 ? std::min(0.06 / (count - 1), 0.03) : 0;
    return curveA().valueForProgress(clamp01((t - step * index) / flyOut));
}

bool FanSpreadView::settled() const
{
    if (m_landing) return false;
    // The last card starts at most 0.06 s in and flies 0.24 s, hence 0.3; a fold stretched by
    // slowMotion() can take longer. The extra 0.02 s leaves room for a frame at the end state.
    return elapsed(m_changed) > std::max(0.3, foldDuration()) + 0.02;
}

FanSpread::Layout FanSpreadView::layout() const
{
    // Sizes go in member order, so slot i belongs to member i.
    QList<QSizeF> sizes;
    for (const Node& node : m_model.spreadMembers()) sizes.append(CardGeometry::size(node));
    return FanSpread::slots(sizes, m_model.viewport());
}

// Returns the cards from bottom to top, not in member order; `index` keeps each card's place among
// the members.
QList<FanSpreadView::Placed> FanSpreadView::placed() const
{
    const QList<Node> members = m_model.spreadMembers();
    QList<QSizeF> sizes;
    for (const Node& node : members) sizes.append(CardGeometry::size(node));
    const QSizeF view = m_model.viewport();
    const FanSpread::Layout laid = FanSpread::slots(sizes, view);
    const double canvasScale = m_model.camera().scale();
    // Without a known origin the cards fly from the middle of the view.
    const QPointF origin = m_model.spreadOrigin().isNull() ? QPointF(view.width() / 2, view.height() / 2)
                                                           : m_model.spreadOrigin().center();
    const bool still = reduceMotion();
    const int count = int(members.size());
    QList<Placed> out;
    for (int i = 0; i < count; ++i) {
        Placed p;
        p.node = members[i];
        p.index = i;
        p.size = sizes[i];
        const QPointF slot = i < laid.slots.size() ? QPointF(laid.slots[i].x, laid.slots[i].y)
                                                   : QPointF(view.width() / 2, view.height() / 2);
        const double tilt = i < laid.slots.size() ? laid.slots[i].tilt : 0;
        const double f = cardProgress(i, count);
        const bool dragging = m_press && m_press->dragging && m_press->card == p.node.id;
        // With reduced motion the cards stand in their slots at once and only fade.
        if (still) {
            p.centre = slot;
            p.scale = laid.k;
            p.tilt = tilt;
            p.opacity = f;
        } else {
            // At progress 0 the card lies on the origin at the canvas's scale, at 1 in its slot at
            // the layout's scale. From x 400 to a slot at 200, progress 0.5 gives 300.
            p.centre = origin + (slot - origin) * f;
            p.scale = canvasScale + (laid.k - canvasScale) * f;
            p.tilt = tilt * f;
        }
        if (dragging) {
            p.centre += QPointF(m_press->drag.width(), m_press->drag.height());
            p.tilt = 0;
        }
        // Applied last, so it overrides the slot: the card stays where it was dropped and shrinks
        // from the layout's scale to the canvas's.
        if (m_landing && m_landing->first == p.node.id) {
            const double g = curveA().valueForProgress(clamp01(elapsed(m_landingClock) / landing));
            p.centre = m_landing->second;
            p.scale = laid.k + (canvasScale - laid.k) * g;
            p.tilt = 0;
        }
        p.focused = m_model.spreadFocus() == i && !dragging && m_model.spreadShown();
        // Earlier members lie on top: five cards get 5, 4, 3, 2, 1, and the focused one gets 7,
        // above them all.
        p.z = m_model.spreadFocus() == i ? count + 2 : count - i;
        out.append(p);
    }
    std::stable_sort(out.begin(), out.end(), [](const Placed& a, const Placed& b) { return a.z < b.z; });
    return out;
}

// An untitled fan is called "Fan"; a fan no longer in the store falls back to the title the model
// holds.
QString FanSpreadView::pillTitle() const
{
    if (const std::optional<QString>& id = m_model.spreadFan())
        if (const std::optional<Fans::Fan> fan = Fans::shared().fan(*id))
            return fan->title.isEmpty() ? QStringLiteral("Fan") : fan->title;
    return m_model.spreadTitle();
}

QRectF FanSpreadView::pillRect() const
{
    const QFont title = interFont(15.4, 600);
    const QFont count = interFont(15.4, 500);
    const QString number = QString::number(m_model.spreadMembers().size());
    // Icon, gap, title, gap and count, the same measures paintPill() lays out. A title 100 wide
    // and a count 10 wide give 141.9, or 177.1 with the padding on both sides.
    const double content = 14.3 + 8.8 + QFontMetricsF(title).horizontalAdvance(pillTitle()) + 8.8 +
                           QFontMetricsF(count).horizontalAdvance(number);
    const double w = std::min(396.0, content + 2 * 17.6);
    const double y = FanSpread::pillY(layout());
    return QRectF(width() / 2.0 - w / 2, y - 22, w, 44);
}

void FanSpreadView::paintPill(QPainter& painter, double visible)
{
    QRectF pill = pillRect();
    // The pill rises into place: at half progress it still sits 3.3 below its final position.
    if (!reduceMotion()) pill.translate(0, 6.6 * (1 - visible));
    painter.save();
    painter.setOpacity(painter.opacity() * visible);
    QPainterPath shape;
    shape.addRoundedRect(pill, 22, 22);
    GlassBackground::paint(painter, this, shape, false);
    const QColor content = QColor::fromRgbF(1, 1, 1, 0.96f);
    const QFont titleFont = interFont(15.4, 600);
    const QFont countFont = interFont(15.4, 500);
    const QString number = QString::number(m_model.spreadMembers().size());
    const double countW = QFontMetricsF(countFont).horizontalAdvance(number);
    double x = pill.left() + 17.6;
    Symbols::draw(painter, QRectF(x, pill.top(), 14.3, pill.height()), QStringLiteral("rectangle.stack"), content,
                  14.3);
    x += 14.3 + 8.8;
    // What is left between icon and count. It equals the title's full width unless the pill was
    // capped at 396, and only then is the title shortened.
    const double titleW = pill.right() - 17.6 - countW - 8.8 - x;
    painter.setFont(titleFont);
    painter.setPen(content);
    painter.drawText(QRectF(x, pill.top(), titleW, pill.height()), Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetricsF(titleFont).elidedText(pillTitle(), Qt::ElideRight, titleW));
    painter.setFont(countFont);
    painter.setPen(QColor::fromRgbF(1, 1, 1, 0.62f));
    painter.drawText(QRectF(pill.right() - 17.6 - countW, pill.top(), countW, pill.height()),
                     Qt::AlignVCenter | Qt::AlignLeft, number);
    painter.restore();
}

void FanSpreadView::paintEvent(QPaintEvent*)
{
    // Draws nothing from the moment the spread is orphaned, without waiting for the close that
    // sync() deferred.
    if (orphaned()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double visible = visibleProgress();
    // White 0.98 at 30 %, over the canvas's own drawing.
    painter.fillRect(rect(), QColor::fromRgbF(0.98f, 0.98f, 0.98f, float(0.3 * visible)));
    paintPill(painter, visible);
    const QList<Placed> cards = placed();
    const BoxShadow shadow{14, 10, 28, -6, 0.18};
    for (const Placed& p : cards) {
        CardSlot slot;
        slot.node = p.node;
        slot.size = p.size;
        // Never below 1: a scale of 1.65 gives 1.5, and 0.9 gives 1.
        slot.zoom = std::max(p.scale / 1.1, 1.0);
        slot.hover = p.focused;
        slot.selected = slot.ringed = p.focused && m_model.spreadByKeys();
        painter.save();
        painter.setOpacity(p.opacity);
        // Puts the painter's origin at the card's centre in canvas units, as paintSlot() expects.
        painter.translate(p.centre);
        painter.rotate(p.tilt);
        painter.scale(p.scale, p.scale);
        const QRectF r(-p.size.width() / 2, -p.size.height() / 2, p.size.width(), p.size.height());
        shadow.paint(painter, r);
        CardLayer::paintSlot(painter, slot, false);
        painter.restore();
    }
    reportFrames(cards);
}

// Tells the model each card's frame in window coordinates, as last painted. The frames are
// upright: the tilt is left out.
void FanSpreadView::reportFrames(const QList<Placed>& cards)
{
    QWidget* top = window();
    const QPointF origin = mapTo(top, QPoint(0, 0));
    for (const Placed& p : cards) {
        const QSizeF s = p.size * p.scale;
        const QRectF frame(p.centre - QPointF(s.width() / 2, s.height() / 2), s);
        m_model.setSpreadFrame(p.node.id, frame.translated(origin));
    }
}

std::optional<FanSpreadView::Placed> FanSpreadView::cardAt(QPointF point) const
{
    const QList<Placed> cards = placed();
    // Walks from the topmost card down, so where cards overlap the visible one wins.
    for (auto it = cards.crbegin(); it != cards.crend(); ++it) {
        // Into the card's own upright frame.
        QTransform t;
        t.translate(it->centre.x(), it->centre.y());
        t.rotate(it->tilt);
        // The inverse undoes place and tilt but not scale, so the comparison uses the scaled size.
        // For a card tilted 90 degrees, a point 60 below its centre becomes 60 to the right,
        // inside a half width of 70.
        const QPointF local = t.inverted().map(point);
        const QSizeF s = it->size * it->scale;
        if (std::abs(local.x()) <= s.width() / 2 && std::abs(local.y()) <= s.height() / 2) return *it;
    }
    return std::nullopt;
}

void FanSpreadView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return;
    const std::optional<Placed> card = cardAt(event->position());
    // A press beside the cards is kept too, without a card; its release closes the spread.
    m_press = Press{card ? std::optional(card->node.id) : std::nullopt, event->position(), {}, false};
}

void FanSpreadView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_press) {
        // The pointer's card takes the focus.
        if (const std::optional<Placed> card = cardAt(event->position()); card && m_model.spreadShown())
            m_model.setSpreadFocus(card->index, false);
        return;
    }
    if (!m_press->card || !m_model.spreadShown() || m_landing) return;
    const QPointF d = event->position() - m_press->start;
    // Once begun, a drag stays one even if the pointer returns to its start, so its release never
    // counts as a click.
    if (!m_press->dragging && std::hypot(d.x(), d.y()) < dragStart) return;
    m_press->dragging = true;
    m_press->drag = QSizeF(d.x(), d.y());
    update();
}

void FanSpreadView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_press) return;
    if (!m_press->card) {
        m_press.reset();
        // The tail of the double click that opened the spread folds nothing.
        if (!m_model.isSpreadDoubleClick()) m_model.closeSpread(true);
        return;
    }
    endCardPress(event->position(), event->modifiers());
}

// Requires a press that holds a card, which mouseReleaseEvent() has checked.
void FanSpreadView::endCardPress(QPointF at, Qt::KeyboardModifiers modifiers)
{
    // Copied and cleared before placed() is called, which would otherwise add the drag to the
    // card's centre.
    const Press press = *m_press;
    m_press.reset();
    update();
    if (!m_model.spreadShown() || m_landing) return;
    std::optional<Placed> card;
    for (const Placed& p : placed())
        if (p.node.id == *press.card) card = p;
    // The card may have left the fan while it was pressed.
    if (!card) return;
    if (press.dragging) {
        const QPointF d = at - press.start;
        // A drag of (150, 30) is about 153 long and returns; (150, 40) is about 155 and takes the
        // card out.
        if (std::hypot(d.x(), d.y()) <= takeOutDistance) return; // back to its slot
        const FanSpread::Layout laid = layout();
        const QPointF slot = card->index < laid.slots.size()
                                 ? QPointF(laid.slots[card->index].x, laid.slots[card->index].y)
                                 : QPointF(width() / 2.0, height() / 2.0);
        // The drop point is the slot's centre moved by the drag, so it does not depend on where in
        // the card the pointer took hold.
        const QPointF target = slot + d;
        const QString id = card->node.id;
        if (reduceMotion()) {
            m_model.takeOutOfSpread(id, target);
            return;
        }
        m_landing = std::pair(id, target);
        m_landingClock.restart();
        m_pump->poke();
        QPointer<FanSpreadView> self(this);
        QPointer<CanvasModel> model(&m_model);
        // The landing is cleared before the model is told, so whatever the model signals in reply
        // finds no landing in progress. Until then, new drags and clicks on cards are ignored.
        QTimer::singleShot(int(landing * 1000), this, [self, model, id, target] {
            if (self) self->m_landing.reset();
            if (model) model->takeOutOfSpread(id, target);
        });
        return;
    }
    // The second click of the double click that opened the spread must not open a card.
    if (m_model.isSpreadDoubleClick()) return;
    const Qt::KeyboardModifiers held =
        modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    // Alt must be the only one of the four held: with Shift as well, the click opens the card in
    // the ordinary way.
    if (held == Qt::AltModifier) {
        // Option-click: beside the main view, and the spread folds away.
        m_model.closeSpread(false);
        if (const auto& open = CanvasServices::shared().openPane) open(card->node.id, card->node.kind);
        return;
    }
    // The card's upright frame at its size on screen, in this widget's coordinates: 200 by 100 at
    // scale 1.5 gives 300 by 150 around its centre.
    const QSizeF s = card->size * card->scale;
    m_model.openFromSpread(card->node, QRectF(card->centre - QPointF(s.width() / 2, s.height() / 2), s));
}

} // namespace corbelia
