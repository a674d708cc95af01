/*
 * Shows the open fan as an overlay on the canvas: its member cards dealt into slots over a blurred
 * picture of the canvas, with a pill that folds them back. The model holds the state; its signals
 * lead to sync(), which sizes the view, deals the cards, starts their flights and wakes the pump.
 * Painting advances each card, then draws what placed() gives from back to front, and cardAt()
 * walks the same list backwards, so that hits agree with what is seen. Releasing a press can open
 * a card, take it out or fold the spread.
 */
#include "canvas/view/FanSpreadView.h"

#include "canvas/model/CanvasModel.h"
#include "chrome/CanvasPanes.h"
#include "canvas/view/CardLayer.h"
#include "canvas/cards/CardSlot.h"
#include "chrome/FileOpening.h"
#include "canvas/cards/ShadowTiles.h"
#include "interface/DisplayTicker.h"
#include "interface/Effects.h"
#include "interface/Fonts.h"
#include "interface/Glass.h"
#include "interface/Motion.h"
#include "interface/Symbols.h"
#include "interface/TooltipCenter.h"
#include "library/CardGeometry.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSet>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace corbelia {

namespace {

// A clock never started counts as run out long ago, so what it times is at its end.
double elapsed(const QElapsedTimer& clock)
{
    return clock.isValid() ? clock.nsecsElapsed() / 1e9 : 1e9;
}

double clamp01(double v)
{
    return std::clamp(v, 0.0, 1.0);
}

// The veil's blur in points, as the window's veil behind modal surfaces.
constexpr double veilRadius = 3.85;

double foldDuration()
{
    return 0.2 * slowMotion();
}

QSizeF translation(QPointF from, QPointF to)
{
    return QSizeF(to.x() - from.x(), to.y() - from.y());
}

} // namespace

namespace {

// The fold-back pill's button: it takes the pill's presses and hover but
// draws nothing, since the spread's cards lie above the pill; where a card
// covers it, the press goes to the card.
class FoldBackButton final : public QAbstractButton {
public:
    FoldBackButton(FanSpreadView* spread)
        : QAbstractButton(spread)
        , m_spread(spread)
    {
        setObjectName(QStringLiteral("FoldBack"));
        setAccessibleName(QStringLiteral("Fold back"));
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        tooltip(this, QStringLiteral("Fold back"), QStringLiteral("Esc"), TooltipSide::bottom);
    }

protected:
    void paintEvent(QPaintEvent*) override {}
    bool hitButton(const QPoint& pos) const override
    {
        // Matches the painted shape, so the corners outside the rounding don't press. The point is
        // mapped to the spread, whose coordinates cardAt() takes.
        QPainterPath pill;
        pill.addRoundedRect(QRectF(rect()), 22, 22);
        return pill.contains(QPointF(pos)) && !m_spread->cardAt(mapToParent(QPointF(pos)));
    }
    // A card over the pill takes the whole press, as if the pill were not there.
    void mousePressEvent(QMouseEvent* event) override
    {
        QAbstractButton::mousePressEvent(event);
        // The button ignores a press that hitButton() refuses, and any press but the left one;
        // those go on to the spread.
        if (event->isAccepted()) return;
        // Held until the release, so that the spread gets the whole drag even after the pointer
        // leaves the card or the pill.
        m_passing = true;
        forward(event);
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (m_passing || m_spread->cardAt(mapToParent(event->position()))) return forward(event);
        QAbstractButton::mouseMoveEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (!m_passing) return QAbstractButton::mouseReleaseEvent(event);
        m_passing = false;
        forward(event);
    }

private:
    void forward(QMouseEvent* event)
    {
        QMouseEvent passed(event->type(), mapToParent(event->position()), event->scenePosition(),
                           event->globalPosition(), event->button(), event->buttons(), event->modifiers());
        QCoreApplication::sendEvent(m_spread, &passed);
        // An ignored mouse event would go on to the parent, the spread, which would then get it
        // twice.
        event->accept();
    }

    bool m_passing = false;
    FanSpreadView* m_spread;
};

} // namespace

FanSpreadView::FanSpreadView(CanvasModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("FanSpread"));
    setMouseTracking(true);
    m_foldBack = new FoldBackButton(this);
    // Shown only once placed: at its first place it would take the pointer's
    // hover there, and its tip would open where the pill never is.
    m_foldBack->hide();
    connect(m_foldBack, &QAbstractButton::clicked, this, [this] {
        // A click during the fold or while the spread is leaving does nothing more.
        if (m_model.spread().shown && !m_model.spread().leaving) m_model.closeSpread(true);
    });
    hide();
    m_pump = new AnimationPump(this, [this] { return !settled(); });
    for (auto signal : {&CanvasModel::spreadChanged, &CanvasModel::viewportChanged, &CanvasModel::cameraChanged,
                        &CanvasModel::screensChanged})
        connect(&m_model, signal, this, [this] { sync(); });
    connect(&Fans::shared(), &Fans::revisionChanged, this, [this] { sync(); });
    // Only marks the blurred picture; it is made again at the next painting, so a burst of changes
    // costs one blur.
    for (auto signal : {&CanvasModel::spreadChanged, &CanvasModel::viewportChanged, &CanvasModel::cameraChanged,
                        &CanvasModel::cardsChanged, &CanvasModel::folderChanged, &CanvasModel::drawnZoomChanged})
        connect(&m_model, signal, this, [this] { m_veilStale = true; });
}

FanSpreadView::~FanSpreadView() = default;

// True when the spread is leaving for something that is not, or no longer, there: no page, no link
// and no file showing.
bool FanSpreadView::orphaned() const
{
    if (!m_model.spread().leaving || m_model.openPage() || m_model.openLink()) return false;
    return !FileOpening::showing();
}

void FanSpreadView::sync()
{
    // Without a fan the press, the landing and the cards all go, so the next spread starts afresh.
    // Clearing m_wasShown makes its opening count as a change.
    if (!m_model.spread().fan) {
        m_press.reset();
        m_landing = false;
        m_cards.clear();
        m_wasShown = false;
        hide();
        return;
    }
    const bool shown = m_model.spread().shown;
    // A hidden view counts as changed even if the flag is the same, so the clock and the flights
    // start whenever the overlay appears.
    const bool changed = shown != m_wasShown || isHidden();
    if (changed) m_changed.restart();
    m_wasShown = shown;
    // Before placeFoldBack(), which centres the pill by this view's width.
    if (parentWidget()) setGeometry(parentWidget()->rect());
    setAttribute(Qt::WA_TransparentForMouseEvents, m_model.spread().leaving);
    if (isHidden()) {
        show();
        raise();
    }
    dealCards();
    placeFoldBack();
    if (changed && !m_cards.isEmpty()) {
        const bool still = reduceMotion();
        for (SpreadCard& card : m_cards) {
            if (shown)
                card.flyOut(still);
            else
                card.foldBack(still);
        }
        // A press on a card now folding back must not go on as a drag.
        if (!shown) m_press.reset();
    }
    if (orphaned()) {
        // Nothing opened over the spread it was leaving for: drop it now.
        QPointer<FanSpreadView> self(this);
        // Waits for the next turn of the event loop and asks again, since a page or file may be
        // open by then.
        QTimer::singleShot(0, this, [self] {
            if (self && self->orphaned()) self->m_model.closeSpread(false);
        });
    }
    m_pump->poke();
}

void FanSpreadView::placeFoldBack()
{
    const bool live = m_model.spread().shown && !m_model.spread().leaving;
    // Moved only while live; when the fold begins the button just goes, though the pill is still
    // painted fading out.
    if (live) m_foldBack->setGeometry(pillRect().toAlignedRect());
    m_foldBack->setVisible(live);
}

// Brings m_cards in line with the members. Cards are found by id and stay the same objects, given
// only a new place; those no longer members are dropped at the end, which ends any use of pointers
// or references to them.
void FanSpreadView::dealCards()
{
    const QList<Node> members = m_model.spreadMembers();
    QList<QSizeF> sizes;
    for (const Node& node : members) sizes.append(CardGeometry::size(node));
    const QSizeF view = m_model.viewport();
    const FanSpread::Layout laid = FanSpread::slots(sizes, view);
    QSet<QString> kept;
    const int count = int(members.size());
    for (int i = 0; i < count; ++i) {
        SpreadCard::Place place;
        place.node = members[i];
        place.index = i;
        place.count = count;
        place.size = sizes[i];
        place.k = laid.k;
        // A member beyond the laid slots lies untilted in the middle of the view.
        const bool slotted = i < laid.slots.size();
        place.slot = slotted ? QPointF(laid.slots[i].x, laid.slots[i].y) : QPointF(view.width() / 2, view.height() / 2);
        place.tilt = slotted ? laid.slots[i].tilt : 0;
        // The id is noted before the place is moved away below.
        kept.insert(place.node.id);
        auto found = m_cards.find(place.node.id);
        if (found != m_cards.end()) {
            found->setPlace(std::move(place));
            continue;
        }
        // A card that comes on screen in an open spread flies out by itself.
        SpreadCard& card = *m_cards.insert(place.node.id, SpreadCard(place));
        if (m_model.spread().shown) card.flyOut(reduceMotion());
    }
    for (auto it = m_cards.begin(); it != m_cards.end();)
        it = kept.contains(it.key()) ? std::next(it) : m_cards.erase(it);
}

// Null for an id with no card. The pointer holds only until the cards are next dealt or cleared.
const SpreadCard* FanSpreadView::card(const QString& memberID) const
{
    const auto found = m_cards.constFind(memberID);
    return found == m_cards.constEnd() ? nullptr : &*found;
}

// How far the veil, the white wash and the pill have come in. The opening takes 0.26 s, or 0.15 s
// with reduced motion. The fold starts quick and ends slowly: halfway through, OutQuad gives 0.75,
// so 0.25 is left.
double FanSpreadView::visibleProgress() const
{
    const double t = elapsed(m_changed);
    if (m_model.spread().shown) {
        if (reduceMotion()) return curveA().valueForProgress(clamp01(t / 0.15));
        return timingCurve(0.33, 0, 0.2, 1).valueForProgress(clamp01(t / 0.26));
    }
    return 1 - QEasingCurve(QEasingCurve::OutQuad).valueForProgress(clamp01(t / foldDuration()));
}

bool FanSpreadView::settled() const
{
    // A landing card's take-out still has to run from its timer, so the frames go on until then.
    if (m_landing) return false;
    for (const SpreadCard& card : m_cards)
        if (card.running()) return false;
    // Outlasts the longest fade, with a little over for a last frame at the end value: 0.32 s when
    // slowMotion() is 1, 2.02 s if it were 10.
    return elapsed(m_changed) > std::max(0.3, foldDuration()) + 0.02;
}

FanSpread::Layout FanSpreadView::layout() const
{
    QList<QSizeF> sizes;
    for (const Node& node : m_model.spreadMembers()) sizes.append(CardGeometry::size(node));
    return FanSpread::slots(sizes, m_model.viewport());
}

QList<FanSpreadView::Placed> FanSpreadView::placed() const
{
    const QSizeF view = m_model.viewport();
    const double canvasScale = m_model.camera().scale();
    const QPointF origin = m_model.spread().origin.isNull() ? QPointF(view.width() / 2, view.height() / 2)
                                                           : m_model.spread().origin.center();
    const bool still = reduceMotion();
    const int focus = m_model.spread().focus;
    QList<Placed> out;
    for (const SpreadCard& card : m_cards) {
        const SpreadCard::Place& place = card.place();
        const SpreadCard::Look look = card.look(origin, canvasScale, still);
        Placed p;
        p.node = place.node;
        p.index = place.index;
        p.size = place.size;
        p.centre = look.centre;
        p.scale = look.scale;
        p.tilt = look.tilt;
        p.opacity = look.opacity;
        p.focused = card.focused(focus);
        p.faceZoom = SpreadCard::faceZoom(place.k);
        p.ring = SpreadCard::ringWidth(place.k, p.focused, m_model.spread().byKeys);
        p.caption = look.caption;
        // Earlier members lie above later ones, the focused card above all.
        p.z = focus == place.index ? place.count + 2 : place.count - place.index;
        out.append(p);
    }
    std::stable_sort(out.begin(), out.end(), [](const Placed& a, const Placed& b) {
        return a.z != b.z ? a.z < b.z : a.index > b.index;
    });
    return out;
}

SpreadCard::Caption FanSpreadView::captionOf(const Placed& p) const
{
    // The slot and scale at rest, not those of the moment, so the text stays put while the card
    // flies or is dragged.
    const SpreadCard* c = card(p.node.id);
    const QPointF slot = c ? c->place().slot : p.centre;
    const double k = c ? c->place().k : p.scale;
    return SpreadCard::caption(p.size, k, slot, m_model.viewport().width());
}

QString FanSpreadView::pillTitle() const
{
    // The fan's current title comes first, and an empty one reads Fan. The title kept with the
    // spread serves when the fan can't be found.
    if (const std::optional<QString>& id = m_model.spread().fan)
        if (const std::optional<Fans::Fan> fan = Fans::shared().fan(*id))
            return fan->title.isEmpty() ? QStringLiteral("Fan") : fan->title;
    return m_model.spread().title;
}

QRectF FanSpreadView::pillRect() const
{
    const QFont title = interFont(15.4, 600);
    const QFont count = interFont(15.4, 500);
    const QString number = QString::number(m_model.spreadMembers().size());
    // Symbol, gap, title, gap and count, with 17.6 of padding each side: a title of 100 and a
    // count of 10 give 141.9 + 35.2 = 177.1. paintPill() lays out with the same measures, so
    // change both together.
    const double content = 14.3 + 8.8 + QFontMetricsF(title).horizontalAdvance(pillTitle()) + 8.8 +
                           tabularLine(number, count).width();
    // A longer title is cut: at 396 it gets 328.9 less the count's width.
    const double w = std::min(396.0, content + 2 * 17.6);
    const double y = FanSpread::pillY(layout());
    return QRectF(width() / 2.0 - w / 2, y - 22, w, 44);
}

void FanSpreadView::paintVeil(QPainter& painter, double visible)
{
    QWidget* canvas = parentWidget();
    if (!canvas || visible <= 0) return;
    const double ratio = devicePixelRatioF();
    // Half the screen's pixels are plenty for a blur this soft.
    const double sampling = 0.5 * ratio;
    // At a ratio of 2, a view 1000 points wide is sampled at 1000 pixels; at 1, at 500. At least
    // one pixel each way, so the image is valid.
    const QSize pixels(std::max(1, int(std::ceil(width() * sampling))), std::max(1, int(std::ceil(height() * sampling))));
    if (m_veilStale || m_veil.size() != pixels) {
        QImage sharp(pixels, QImage::Format_ARGB32_Premultiplied);
        sharp.fill(Qt::white);
        {
            // The canvas's own drawing only: no chrome and not this overlay.
            QPainter p(&sharp);
            p.scale(sampling, sampling);
            // The flag for children is left out: this view is a child of the canvas and would
            // otherwise be painted again inside its own painting.
            canvas->render(&p, QPoint(), QRegion(geometry()), QWidget::DrawWindowBackground);
        }
        // The radius follows the sampling, so the blur has the same size in points on any screen.
        m_veil = Effects::blurred(sharp, veilRadius * sampling);
        m_veilStale = false;
    }
    if (m_veil.isNull()) return;
    painter.save();
    painter.setOpacity(painter.opacity() * visible);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(rect()), m_veil);
    painter.restore();
}

void FanSpreadView::paintPill(QPainter& painter, double visible)
{
    QRectF pill = pillRect();
    // Rises the last 6.6 points as it fades in, and sinks as it folds. The button stays at the
    // resting place.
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
    const double countW = tabularLine(number, countFont).width();
    double x = pill.left() + 17.6;
    Symbols::draw(painter, QRectF(x, pill.top(), 14.3, pill.height()), QStringLiteral("rectangle.stack"), content,
                  14.3);
    x += 14.3 + 8.8;
    const double titleW = pill.right() - 17.6 - countW - 8.8 - x;
    painter.setFont(titleFont);
    painter.setPen(content);
    painter.drawText(QRectF(x, pill.top(), titleW, pill.height()), Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetricsF(titleFont).elidedText(pillTitle(), Qt::ElideRight, titleW));
    painter.setPen(QColor::fromRgbF(1, 1, 1, 0.62f));
    drawTabular(painter, QRectF(pill.right() - 17.6 - countW, pill.top(), countW, pill.height()),
                Qt::AlignVCenter | Qt::AlignLeft, number, countFont);
    painter.restore();
}

void FanSpreadView::paintEvent(QPaintEvent*)
{
    // Nothing is drawn in the time before the timer set in sync() drops the spread.
    if (orphaned()) return;
    // Before placed(), so that this frame shows each card's new state.
    for (SpreadCard& card : m_cards) card.tick(m_model.spread().focus);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double visible = visibleProgress();
    paintVeil(painter, visible);
    // White 0.98 at 30 %, over the canvas's own drawing.
    painter.fillRect(rect(), QColor::fromRgbF(0.98f, 0.98f, 0.98f, float(0.3 * visible)));
    paintPill(painter, visible);
    const QList<Placed> cards = placed();
    const BoxShadow shadow{14, 10, 28, -6, 0.18};
    for (const Placed& p : cards) {
        CardSlot slot;
        slot.node = p.node;
        slot.size = p.size;
        slot.zoom = p.faceZoom;
        slot.hover = p.focused;
        slot.ringed = p.ring > 0;
        slot.ringWidth = p.ring;
        painter.save();
        painter.setOpacity(p.opacity);
        // Moves, turns and scales about the card's centre, so the card and its shadow are drawn at
        // their plain size around (0, 0).
        painter.translate(p.centre);
        painter.rotate(p.tilt);
        painter.scale(p.scale, p.scale);
        const QRectF r(-p.size.width() / 2, -p.size.height() / 2, p.size.width(), p.size.height());
        shadow.paint(painter, r);
        CardLayer::paintSlot(painter, slot, false);
        painter.restore();
        // After the restore, so the card's transform doesn't reach the caption. A card painted
        // later may cover it.
        if (p.caption > 0) paintCaption(painter, p);
    }
    reportFrames(cards);
}

void FanSpreadView::paintCaption(QPainter& painter, const Placed& p)
{
    // Neither scaled nor tilted: a line of text under the resting card.
    const SpreadCard::Caption c = captionOf(p);
    const QFont font = interFont(14.3, 500);
    const QFontMetricsF metrics(font);
    const QRectF box(c.centreX - c.width / 2, c.top, c.width, metrics.height());
    painter.save();
    painter.setOpacity(painter.opacity() * p.caption * p.opacity);
    painter.setFont(font);
    painter.setPen(QColor(72, 72, 74));
    painter.drawText(box, Qt::AlignHCenter | Qt::AlignTop,
                     metrics.elidedText(SpreadCard::captionText(p.node), Qt::ElideMiddle, c.width));
    painter.restore();
}

void FanSpreadView::reportFrames(const QList<Placed>& cards)
{
    QWidget* top = window();
    const QPointF origin = mapTo(top, QPoint(0, 0));
    for (const Placed& p : cards) {
        // The upright box at the drawn scale, without the tilt, moved below into the window's
        // coordinates.
        const QSizeF s = p.size * p.scale;
        const QRectF frame(p.centre - QPointF(s.width() / 2, s.height() / 2), s);
        m_model.setSpreadFrame(p.node.id, frame.translated(origin));
    }
}

std::optional<FanSpreadView::Placed> FanSpreadView::cardAt(QPointF point) const
{
    const QList<Placed> cards = placed();
    for (auto it = cards.crbegin(); it != cards.crend(); ++it) {
        // Into the card's own upright frame.
        QTransform t;
        t.translate(it->centre.x(), it->centre.y());
        t.rotate(it->tilt);
        const QPointF local = t.inverted().map(point);
        // The turn is undone but not the scale, so the sides are scaled instead: a card 100 by 140
        // at 0.5 is hit within 25 and 35 of its centre, edges included.
        const QSizeF s = it->size * it->scale;
        if (std::abs(local.x()) <= s.width() / 2 && std::abs(local.y()) <= s.height() / 2) return *it;
    }
    return std::nullopt;
}

void FanSpreadView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return;
    const std::optional<Placed> card = cardAt(event->position());
    // The id is kept, not the card, since the cards may be dealt again during the press. A press
    // beside the cards is kept with no id, and its release folds the spread.
    m_press = Press{card ? std::optional(card->node.id) : std::nullopt, event->position()};
}

void FanSpreadView::mouseMoveEvent(QMouseEvent* event)
{
    const std::optional<Placed> under = cardAt(event->position());
    // The pointing hand over every card.
    setCursor(under ? Qt::PointingHandCursor : Qt::ArrowCursor);
    if (!m_press) {
        // The pointer's card takes the focus.
        if (under && m_model.spread().shown) m_model.setSpreadFocus(under->index, false);
        return;
    }
    if (!m_press->card) return;
    const auto found = m_cards.find(*m_press->card);
    if (found == m_cards.end()) return;
    found->dragChanged(translation(m_press->start, event->position()));
    // A drag changes only the card here, so the repaint is asked for directly instead of through
    // sync().
    update();
    m_pump->poke();
}

void FanSpreadView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_press) return;
    if (!m_press->card) {
        // Cleared before the model is called, so a sync it sets off finds no press under way.
        m_press.reset();
        // The tail of the double click that opened the spread folds nothing.
        if (!m_model.isSpreadDoubleClick()) m_model.closeSpread(true);
        return;
    }
    endCardPress(event->position(), event->modifiers());
}

// Ends a press that began on a card: needs m_press and its card id set, as mouseReleaseEvent() has
// checked. dragEnded() tells what the drag came to; what follows the switch is for a click only.
void FanSpreadView::endCardPress(QPointF at, Qt::KeyboardModifiers modifiers)
{
    const Press press = *m_press;
    m_press.reset();
    update();
    m_pump->poke();
    const auto found = m_cards.find(*press.card);
    if (found == m_cards.end()) return;
    SpreadCard& card = *found;
    const QSizeF moved = translation(press.start, at);
    // A copy, since calls to the model can lead to a new dealing that erases the card `card`
    // refers to.
    const Node node = card.place().node;
    switch (card.dragEnded(moved, reduceMotion())) {
    case SpreadCard::End::nothing:
    case SpreadCard::End::springBack: return;
    case SpreadCard::End::takeOut: m_model.takeOutOfSpread(node.id, card.dropTarget(moved)); return;
    case SpreadCard::End::land: {
        // The drop's place and the card's id as they were: the take-out runs
        // even if the spread folds meanwhile, and the model decides.
        const QString id = node.id;
        const QPointF target = card.dropTarget(moved);
        m_landing = true;
        QPointer<FanSpreadView> self(this);
        QPointer<CanvasModel> model(&m_model);
        QTimer::singleShot(int(SpreadCard::landingSeconds * 1000), this, [self, model, id, target] {
            if (self) self->m_landing = false;
            if (model) model->takeOutOfSpread(id, target);
        });
        return;
    }
    case SpreadCard::End::click: break;
    }
    // The second click of the double click that opened the spread must not open the card under it.
    if (m_model.isSpreadDoubleClick()) return;
    // Other flags, such as the keypad's, are left out, so the test below means Alt and none of the
    // other three; Alt with Shift opens in the usual way.
    const Qt::KeyboardModifiers held =
        modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const std::optional<Placed> shown = [&]() -> std::optional<Placed> {
        for (const Placed& p : placed())
            if (p.node.id == node.id) return p;
        return std::nullopt;
    }();
    if (held == Qt::AltModifier) {
        // Option-click: beside the main view, and the spread goes at once.
        m_model.closeSpread(false);
        if (CanvasPanes* panes = CanvasPanes::current()) panes->open(node.id, node.kind);
        return;
    }
    const QSizeF s = shown ? shown->size * shown->scale : QSizeF();
    const QPointF centre = shown ? shown->centre : card.place().slot;
    // The upright box in this view's coordinates, not in the window's as in reportFrames().
    m_model.openFromSpread(node, QRectF(centre - QPointF(s.width() / 2, s.height() / 2), s));
}

} // namespace corbelia
