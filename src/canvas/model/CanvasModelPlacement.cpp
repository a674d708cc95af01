#include "canvas/model/CanvasModel.h"
#include "interface/Animated.h"

#include "canvas/cards/Changed.h"
#include "interface/DisplayTicker.h"
#include "library/CardGeometry.h"
#include "library/Library.h"

#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace corbelia {

// Defined here because the header only forward-declares DisplayTicker, and the unique_ptr that
// owns one needs the complete type to destroy it.
CanvasModelPlacement::~CanvasModelPlacement() = default;

// ---- Placement ----

CanvasModelPlacement::PlacedKey CanvasModelPlacement::placedKey() const
{
    return {m_library.revision(), Fans::shared().revision(), m_folderID, m_library.nodes().size()};
}

const QList<Node>& CanvasModelPlacement::fanProxies()
{
    const PlacedKey key = placedKey();
    if (m_fansCache && m_fansCache->key == key) return m_fansCache->proxies;
    const QList<Fans::Fan> fans = Fans::shared().fans(m_folderID);
    PlacedFans made{key, {}, {}};
    // Members are shown through their fan's card, so placedPointers() leaves these ids out of the
    // folder's own nodes.
    for (const Fans::Fan& fan : fans)
        for (const QString& id : fan.memberIDs) made.members.insert(id);
    QHash<QString, Fans::Fan> byKey;
    for (const Fans::Fan& fan : fans) {
        const Node* first = fan.memberIDs.isEmpty() ? nullptr : m_library.nodePtr(fan.memberIDs.front());
        if (!first) continue;
        // The fan's card shows its first member's look at the fan's place.
        Node proxy = *first;
        // From here on the fan's key takes the place of the member's id, so selection, dragging
        // and lookups can tell the card from the member it was copied from.
        proxy.id = fanKey(fan.id);
        proxy.parentID = fan.parentID;
        proxy.title = fan.title;
        proxy.x = fan.x;
        proxy.y = fan.y;
        proxy.deletedAt.reset();
        byKey.insert(proxy.id, fan);
        made.proxies.append(proxy);
    }
    m_fansCache = std::move(made);
    m_fanByKey = std::move(byKey);
    return m_fansCache->proxies;
}

// Needs fanProxies() to have run first, since it reads m_fansCache without checking it. The result
// holds pointers into the library's table and into the caller's list, so `proxies` must outlive
// it.
QList<const Node*> CanvasModelPlacement::placedPointers(const QList<Node>& proxies)
{
    const QSet<QString>& members = m_fansCache->members;
    const QStringList ids = m_library.children().value(m_folderID.value_or(QString()));
    // One lookup per child is most of a refresh pass, so it goes to the
    // table directly rather than through a call per id.
    const QHash<QString, Node>& nodes = m_library.nodes();
    QList<const Node*> result;
    result.reserve(ids.size() + proxies.size());
    for (const QString& id : ids) {
        const auto node = nodes.constFind(id);
        if (node != nodes.cend() && !node->deletedAt && !members.contains(id)) result.append(&*node);
    }
    for (const Node& proxy : proxies) result.append(&proxy);
    return result;
}

// Tries the full copy, then the count kept by the last pass, and otherwise builds just the pointer
// list. The answer of that last way is not stored, so repeated calls before a pass do the work
// again.
qsizetype CanvasModelPlacement::placedCount()
{
    if (m_placedCache && m_placedCache->key == placedKey()) return m_placedCache->nodes.size();
    if (m_placedCount && m_placedCount->first == placedKey()) return m_placedCount->second;
    const QList<Node> proxies = fanProxies();
    return placedPointers(proxies).size();
}

const QList<Node>& CanvasModelPlacement::placedNodes()
{
    // First, so that the fans by key answer for the same placement.
    const QList<Node> proxies = fanProxies();
    const PlacedKey key = placedKey();
    if (m_placedCache && m_placedCache->key == key) return m_placedCache->nodes;
    // Straight from the library's nodes: each is copied once.
    QList<Node> result;
    const QList<const Node*> placed = placedPointers(proxies);
    result.reserve(placed.size());
    for (const Node* node : placed) result.append(*node);
    m_placedCache = Placed{key, std::move(result)};
    return m_placedCache->nodes;
}

// A later lift gets a higher number and so is drawn higher. With A, B, C drawn in that order and
// the next number 5, lifting C and A gives A 5 and C 6. Keys not drawn now follow in the order
// given. Taking a key out of `left` as it is numbered keeps a repeated key from being numbered
// twice.
void CanvasModelPlacement::lift(const QStringList& keys)
{
    QSet<QString> left(keys.cbegin(), keys.cend());
    // In the order they are drawn now, so that a group keeps its layering.
    for (const DrawnCard& card : std::as_const(m_cards))
        if (left.remove(card.id())) m_lifted.insert(card.id(), m_lifts++);
    for (const QString& key : keys)
        if (left.remove(key)) m_lifted.insert(key, m_lifts++);
}

// A fan's card is measured by its first member as the library holds it now; when the fan or that
// member can't be found, the given node is measured itself.
QSizeF CanvasModelPlacement::cardSize(const Node& node, QSizeF (*sizing)(const Node&))
{
    if (isFanKey(node.id))
        if (const std::optional<Fans::Fan> fan = this->fan(node.id); fan && !fan->memberIDs.isEmpty())
            if (const Node* first = m_library.nodePtr(fan->memberIDs.front())) return sizing(*first);
    return sizing(node);
}

std::optional<Fans::Fan> CanvasModelPlacement::fan(const QString& key)
{
    // Called for its effect: it brings m_fanByKey up to date before the lookup.
    fanProxies();
    auto found = m_fanByKey.constFind(key);
    if (found == m_fanByKey.constEnd()) return std::nullopt;
    return *found;
}

// A plain id is found anywhere in the library, while a fan key is searched among the placed nodes,
// so a fan the shown folder doesn't place gives nothing.
std::optional<Node> CanvasModelPlacement::node(const std::optional<QString>& key)
{
    if (!key) return std::nullopt;
    if (!fanID(*key)) return m_library.node(*key);
    for (const Node& placed : placedNodes())
        if (placed.id == *key) return placed;
    return std::nullopt;
}

// Reads m_fanByKey as it stands, so fanProxies() must have run for the current placement, as it
// has in refreshCards().
DrawnCard CanvasModelPlacement::drawnCard(const Node& node)
{
    DrawnCard card;
    card.node = node;
    card.size = cardSize(node, &CardGeometry::cardSize);
    const bool fanCard = fanID(node.id).has_value();
    if (node.kind == NodeKind::folder && !fanCard) {
        card.count = m_library.childCount(node.id);
        card.peeks = m_library.folderPeeks(node.id);
    }
    if (fanCard) {
        auto fan = m_fanByKey.constFind(node.id);
        if (fan != m_fanByKey.constEnd()) {
            card.fan = *fan;
            // At most the first three members are shown. One the library can't find is skipped in
            // both lists, so members and memberSizes keep matching by index.
            for (const QString& id : fan->memberIDs.mid(0, 3))
                if (const Node* member = m_library.nodePtr(id)) {
                    card.members.append(*member);
                    card.memberSizes.append(CardGeometry::size(*member));
                }
        }
    }
    return card;
}

// ---- The refresh pass ----

void CanvasModelPlacement::refreshCards()
{
    // Stamped even when the pass stops early below, since refreshSoon() spaces passes from this
    // time.
    m_lastSync = Date::now();
    watchModel();
    Q_EMIT refreshed();
    // With no cull rectangle nothing can be drawn. Dropping m_culled as well makes onScreen() fall
    // back to the whole placement.
    if (m_cull.isNull()) {
        if (!m_cards.isEmpty()) {
            m_cards.clear();
            Q_EMIT cardsChanged();
        }
        m_culled.reset();
        return;
    }
    const QSet<QString> dragged = m_drag ? QSet<QString>(m_drag->ids.cbegin(), m_drag->ids.cend()) : QSet<QString>();
    Fans::shared().load();
    if (m_spread.fan && m_spread.shown && !Fans::shared().fan(*m_spread.fan)) model().closeSpread(true);

    // Cards already drawn stay without counting against the budget for new ones below.
    QSet<QString> previous;
    for (const DrawnCard& card : std::as_const(m_cards)) previous.insert(card.id());
    // Each chosen node carries its place in the drawing order (placing order,
    // the lifted cards above it), so that sorting the drawn cards looks
    // nothing up.
    struct Chosen {
        const Node* node;
        int rank;
        bool drawNow;
        double distance;
    };
    QList<Chosen> picked;
    int visibleCount = 0;
    bool leftBehind = false;
    // The pass looks at every placed node but keeps only those it draws, so
    // it reads them where they are rather than copy them all. The proxies'
    // list is held so that drawing, which may refill the cache, leaves it.
    const QList<Node> proxies = fanProxies();
    const QList<const Node*> placed = placedPointers(proxies);
    m_placedCount = std::pair(placedKey(), placed.size());
    // The test in the loop adds widths and heights, so they must not be negative.
    const QRectF cull = m_cull.normalized();
    const QPointF cullCentre = cull.center();
    for (int i = 0; i < placed.size(); ++i) {
        const Node& node = *placed[i];
        // Only a fan card needs the fan looked up for its size.
        const QSizeF size =
            isFanKey(node.id) ? cardSize(node, &CardGeometry::boundingSize) : CardGeometry::boundingSize(node);
        const auto rectAt = [&size](QPointF centre) {
            return QRectF(centre.x() - size.width() / 2, centre.y() - size.height() / 2, size.width(), size.height());
        };
        // QRectF::intersects, inline for the card's size, which is never empty.
        const bool inView = std::abs(node.x - cullCentre.x()) * 2 < size.width() + cull.width() &&
                            std::abs(node.y - cullCentre.y()) * 2 < size.height() + cull.height();
        if (inView) ++visibleCount;
        bool choose = false;
        bool held = false;
        // The card leading a drag is drawn wherever it is, so it can't vanish from under the
        // pointer. The others carried along are judged by their stored place until the drag has
        // moved, and then by their shown place first. Any carried card not chosen sets leftBehind.
        if (m_drag && dragged.contains(node.id)) {
            if (node.id == m_drag->lead) {
                choose = held = true;
            } else if (!m_drag->moved) {
                choose = inView;
                leftBehind = leftBehind || !inView;
            } else if (rectAt(shownPosition(node)).intersects(m_cull)) {
                choose = held = true;
            } else {
                choose = inView;
                leftBehind = leftBehind || !inView;
            }
        } else {
            choose = inView;
        }
        // A card being renamed stays drawn even when it is scrolled out of the cull rectangle.
        if (!choose && m_renaming && node.id == *m_renaming) choose = true;
        if (!choose) continue;
        const auto lifted = m_lifted.constFind(node.id);
        // Adding the number of placed cards puts lifted ones above all others: with 10 placed, an
        // unlifted card ranks 0 to 9 and one with lift number 3 ranks 13.
        const int rank = lifted == m_lifted.cend() ? i : int(placed.size()) + *lifted;
        const bool drawNow = previous.contains(node.id) || (m_renaming && node.id == *m_renaming) || held;
        picked.append({&node, rank, drawNow, std::hypot(node.x - m_camera.x, node.y - m_camera.y)});
    }
    // Must be set before showsOverview() is asked, which decides by this count. It holds the cards
    // in view by stored position, not those chosen because of a drag or a rename.
    m_cullCount = visibleCount;
    m_carriedLeftBehind = leftBehind;
    QList<Node> chosen;
    chosen.reserve(picked.size());
    for (const Chosen& c : std::as_const(picked)) chosen.append(*c.node);
    // The key lets onScreen() use this shorter list for as long as the placement is the same.
    m_culled = Placed{placedKey(), std::move(chosen)};

    if (showsOverview()) {
        m_probe.note([this] {
            return QStringLiteral("sync overview, ") + QString::number(m_cards.size()) + QStringLiteral(" to let go");
        });
        m_mountAllOnScreen = false;
        if (assignChanged(m_overview, true)) Q_EMIT overviewChanged();
        if (!m_pending.isEmpty()) {
            m_pending.clear();
            Q_EMIT pendingChanged();
        }
        // The card views go six per frame, never all at once.
        if (!m_cards.isEmpty()) {
            // Cuts from the end of the drawing order, so the topmost cards go first. From 20 cards
            // the passes leave 14, 8, 2 and then none, each asking for another tick while some
            // remain.
            m_cards.resize(std::max<qsizetype>(0, m_cards.size() - 6));
            Q_EMIT cardsChanged();
            if (!m_cards.isEmpty()) startFrameTicker();
        }
        return;
    }

    // The cards are built only when faces are drawn, not for the overview.
    struct Ranked {
        DrawnCard card;
        int rank;
        double distance;
    };
    QList<Ranked> now;
    QList<Ranked> waiting;
    for (const Chosen& c : std::as_const(picked))
        (c.drawNow ? now : waiting).append({drawnCard(*c.node), c.rank, c.distance});
    QList<QRectF> waitingRects;
    const auto drawnRect = [](const DrawnCard& card) {
        return QRectF(card.node.x - card.size.width() / 2, card.node.y - card.size.height() / 2, card.size.width(),
                      card.size.height());
    };
    // Used up only by a pass with cards to bring and the folder's own
    // camera: a pass that runs before the library has loaded the folder's
    // items, or before its camera stands, would otherwise leave the view to
    // fill at the budget's pace once they come.
    if (m_mountAllOnScreen && !waiting.isEmpty() && !m_needsCamera) {
        // Cards in the visible area skip the budget this once, so an entered folder appears whole;
        // those only in the cull margin still wait their turn.
        m_mountAllOnScreen = false;
        const QRectF visible = visibleArea();
        for (auto it = waiting.begin(); it != waiting.end();) {
            if (drawnRect(it->card).intersects(visible)) {
                now.append(std::move(*it));
                it = waiting.erase(it);
            } else {
                ++it;
            }
        }
    }
    const qsizetype budget = m_zoomedOut ? 6 : 3;
    // The cards nearest the camera come first and the others are handed on as pending rectangles.
    // With 10 waiting and a budget of 3, successive passes bring 3, 3, 3 and 1.
    if (waiting.size() > budget) {
        std::stable_sort(waiting.begin(), waiting.end(),
                         [](const Ranked& a, const Ranked& b) { return a.distance < b.distance; });
        for (qsizetype i = budget; i < waiting.size(); ++i) waitingRects.append(drawnRect(waiting[i].card));
        waiting.resize(budget);
    }
    const qsizetype brought = waiting.size();
    for (Ranked& w : waiting) now.append(std::move(w));
    // Kept cards, new ones and the distance sort have mixed the order, so the drawing order is
    // restored by rank.
    std::stable_sort(now.begin(), now.end(), [](const Ranked& a, const Ranked& b) { return a.rank < b.rank; });
    QList<DrawnCard> drawn;
    drawn.reserve(now.size());
    for (Ranked& r : now) drawn.append(std::move(r.card));
    m_probe.note([&] {
        return QStringLiteral("sync ") + QString::number(drawn.size()) + QStringLiteral(" (+") +
               QString::number(brought) + QStringLiteral(" new, ") + QString::number(waitingRects.size()) +
               QStringLiteral(" waiting)");
    });
    // commitDrawnZoom() leaves m_layerZoom alone during the overview, so it catches up here before
    // the cards are announced.
    if (m_overview) {
        m_overview = false;
        Q_EMIT overviewChanged();
        if (assignChanged(m_layerZoom, m_cardZoom)) Q_EMIT drawnZoomChanged();
    }
    if (assignChanged(m_cards, drawn)) Q_EMIT cardsChanged();
    if (assignChanged(m_pending, waitingRects)) Q_EMIT pendingChanged();
    // Each pass with cards still waiting asks for the next one, until none are left.
    if (!waitingRects.isEmpty()) startFrameTicker();
}

// ---- Scheduling ----

void CanvasModelPlacement::startFrameTicker()
{
    // One tick is enough for any number of requests. The callback empties m_frameLink before the
    // pass runs, or this test would stop that pass from asking for the following frame.
    if (m_frameLink) return;
    // Without a window there is no display to tick with, so the timed refresh carries the work on.
    if (!m_window) {
        refreshSoon();
        return;
    }
    m_frameLink = std::make_unique<DisplayTicker>([this](double) {
        // Released after this frame's callback has unwound.
        DisplayTicker* ticker = m_frameLink.release();
        ticker->stop();
        ticker->deleteLater();
        frameTick();
    });
    m_frameLink->start(m_window);
}

void CanvasModelPlacement::frameTick()
{
    if (m_frameLink) m_frameLink.reset();
    refreshCards();
}

// Passes asked for this way start at least 1/60 s after the last one. If that was 5 ms ago the
// wait is about 11.7 ms; if it was longer ago than a frame, the delay is 0. Requests made while
// one waits are absorbed by it.
void CanvasModelPlacement::refreshSoon()
{
    if (m_syncWaiting) return;
    m_syncWaiting = true;
    const double delay = std::max(0.0, m_lastSync.seconds - Date::now().seconds + 1.0 / 60);
    later(delay, [this] {
        m_syncWaiting = false;
        refreshCards();
    });
}

void CanvasModelPlacement::watchModel()
{
    if (m_watching) return;
    m_watching = true;
    // Fires once, on the first change of what the pass read; the next pass
    // arms it again, so a burst of changes costs one pass per 1/60 s.
    const auto fired = [this] {
        for (const QMetaObject::Connection& c : std::as_const(m_watches)) disconnect(c);
        m_watches.clear();
        // Queued so that the pass is scheduled after the code that made the change has returned to
        // the event loop. m_watching stays true until then, so a pass in between doesn't connect
        // again.
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_watching = false;
                refreshSoon();
            },
            Qt::QueuedConnection);
    };
    m_watches = {connect(&m_library, &Library::revisionChanged, this, fired),
                 connect(&m_library, &Library::childrenChanged, this, fired),
                 connect(&m_library, &Library::nodesChanged, this, fired),
                 connect(&Fans::shared(), &Fans::revisionChanged, this, fired)};
}

bool CanvasModelPlacement::showsOverview() const
{
    if (!m_zoomedOut || m_drag || m_renaming) return false;
    // Two limits keep the view from flickering around one number: at 70 cards a running overview
    // stays, but a new one doesn't start until there are more than 80.
    return m_cullCount > (m_overview ? 64 : 80);
}

const QList<double>& CanvasModelPlacement::zoomStops()
{
    // 0.29999999 and 0.69999999 put exactly 0.3 and 0.7 on the next step up.
    static const QList<double> stops{0.2, 0.25, 0.29999999, 0.35, 0.42, 0.5, 0.6,  0.69999999, 0.8,
                                     0.9, 1.0,  1.25,       1.5,  1.75, 2.0, 2.25, 2.5};
    return stops;
}

// Relies on the stops being in ascending order. The result is rounded up, so 0.45 gives 0.5 and
// cards are scaled down rather than up; beyond the last stop it stays at 2.5.
double CanvasModelPlacement::zoomStop(double atLeast)
{
    for (double stop : zoomStops())
        if (stop >= atLeast) return stop;
    return 2.5;
}

QString CanvasModelPlacement::zoomStopText(double stop)
{
    // Trying more digits in turn, 2.25 needs three before it reads back equal, while 1.0 matches
    // at once as 1 and gets its decimal part added below.
    QString text = QString::number(stop, 'g', 17);
    // The shortest form that reads back exactly.
    for (int digits = 1; digits <= 17; ++digits) {
        const QString shorter = QString::number(stop, 'g', digits);
        if (shorter.toDouble() == stop) {
            text = shorter;
            break;
        }
    }
    if (!text.contains(u'.') && !text.contains(u'e')) text += QStringLiteral(".0");
    return text;
}

void CanvasModelPlacement::commitDrawnZoom()
{
    // Makes a commit still waiting from commitDrawnZoomSoon() lapse, as this one has done its
    // work.
    ++m_restTurn;
    m_drawnZoom = m_camera.zoom;
    const double stop = zoomStop(m_camera.zoom);
    bool changed = false;
    if (m_cardZoom != stop) {
        m_probe.note([stop] { return QStringLiteral("cardZoom ") + zoomStopText(stop); });
        m_cardZoom = stop;
        changed = true;
    }
    if (!m_overview && m_layerZoom != stop) {
        m_layerZoom = stop;
        changed = true;
    }
    // Titles follow the camera's exact zoom up to 0.8 and stay there, while cards move between
    // stops.
    const double title = std::min(m_camera.zoom, 0.8);
    if (m_titleZoom != title) {
        m_probe.note(QStringLiteral("titleZoom"));
        m_titleZoom = title;
        changed = true;
    }
    if (changed) Q_EMIT drawnZoomChanged();
}

// Each call outdates the ones before, so during a run of zoom steps only the last one commits,
// 0.12 s after the steps end.
void CanvasModelPlacement::commitDrawnZoomSoon()
{
    const int turn = ++m_restTurn;
    later(0.12, [this, turn] {
        if (m_restTurn == turn) commitDrawnZoom();
    });
}

void CanvasModelPlacement::rehoverIfStill(int turn)
{
    // An unequal turn means the pointer's count has moved on since the request, which then does
    // nothing.
    if (m_pointerTurn == turn) model().updateHover();
}

// ---- Where cards are shown ----

QStringList CanvasModelPlacement::expandFanKeys(const QStringList& keys)
{
    // Fan keys are replaced by their members in place, so the order of `keys` carries over. A fan
    // key that isn't found is dropped, while other ids pass through unchecked and repeats are
    // kept.
    fanProxies();
    QStringList ids;
    for (const QString& key : keys) {
        if (!fanID(key)) {
            ids.append(key);
            continue;
        }
        auto found = m_fanByKey.constFind(key);
        if (found != m_fanByKey.constEnd()) ids.append(found->memberIDs);
    }
    return ids;
}

QPointF CanvasModelPlacement::shownPosition(const Node& node) const
{
    // A drag wins over a glide, so a carried card follows the pointer even if it was still
    // gliding.
    if (m_drag) {
        auto origin = m_drag->origins.constFind(node.id);
        if (origin != m_drag->origins.constEnd())
            return *origin + QPointF(m_drag->offset.width(), m_drag->offset.height());
    }
    const QPointF at(node.x, node.y);
    if (!m_glides.isEmpty()) {
        auto glide = m_glides.constFind(node.id);
        if (glide != m_glides.constEnd()) {
            const double p = glide->animation.progress(Animated::now() - glide->start);
            // The target is the stored position read now, so a card moved again in mid-glide heads
            // for its new place. Going from x 100 to 300, a progress of 0.25 shows it at 150.
            if (p < 1) return glide->from + (at - glide->from) * p;
        }
    }
    return at;
}

QHash<QString, QPointF> CanvasModelPlacement::shownPositions() const
{
    QHash<QString, QPointF> positions;
    for (const DrawnCard& card : m_cards) positions.insert(card.id(), shownPosition(card.node));
    return positions;
}

void CanvasModelPlacement::glideCards(const QHash<QString, QPointF>& from, double seconds)
{
    const Animation animation = Animation::spring(seconds);
    if (!animation.animates()) return;
    const double start = Animated::now();
    for (auto it = from.cbegin(); it != from.cend(); ++it) m_glides.insert(it.key(), {it.value(), start, animation});
    // The drawn cards themselves are the same; the signal tells listeners that their shown
    // positions now change with time.
    Q_EMIT cardsChanged();
}

bool CanvasModelPlacement::cardsGliding()
{
    const double now = Animated::now();
    m_glides.removeIf([now](const auto& glide) {
        return glide.value().animation.progress(now - glide.value().start) >= 1;
    });
    return !m_glides.isEmpty();
}

QList<const Node*> CanvasModelPlacement::onScreen()
{
    if (m_viewport.width() <= 0) return {};
    const double s = m_camera.scale();
    const double w = m_viewport.width() / s;
    const double h = m_viewport.height() / s;
    // One and a half times the view in both directions, centred on the camera. A view 800 wide at
    // scale 2 shows 400 canvas units, and this reaches 300 to either side, a margin of 100.
    const QRectF test(m_camera.x - w * 0.75, m_camera.y - h * 0.75, w * 1.5, h * 1.5);
    const QList<Node>& candidates = m_culled && m_culled->key == placedKey() ? m_culled->nodes : placedNodes();
    QList<const Node*> result;
    for (const Node& n : candidates) {
        const QSizeF size = cardSize(n, &CardGeometry::boundingSize);
        const QPointF c = shownPosition(n);
        if (QRectF(c.x() - size.width() / 2, c.y() - size.height() / 2, size.width(), size.height()).intersects(test))
            result.append(&n);
    }
    return result;
}

QRectF CanvasModelPlacement::visibleArea() const
{
    if (m_viewport.width() <= 0) return {};
    const double s = m_camera.scale();
    const double w = m_viewport.width() / s;
    const double h = m_viewport.height() / s;
    return {m_camera.x - w / 2, m_camera.y - h / 2, w, h};
}

// Goes through the whole placement by stored position, so cards the budget hasn't brought yet are
// included and drags or glides make no difference.
QStringList CanvasModelPlacement::keysInView()
{
    const QRectF visible = visibleArea();
    if (visible.isEmpty()) return {};
    QStringList keys;
    for (const Node& node : placedNodes()) {
        const QSizeF size = cardSize(node, &CardGeometry::cardSize);
        if (QRectF(node.x - size.width() / 2, node.y - size.height() / 2, size.width(), size.height())
                .intersects(visible))
            keys.append(node.id);
    }
    return keys;
}

// Copies the nodes, so the result stays valid after the placement is rebuilt, unlike the pointers
// from onScreen().
QList<Node> CanvasModelPlacement::onScreenNodes()
{
    QList<Node> nodes;
    for (const Node* n : onScreen()) nodes.append(*n);
    return nodes;
}

} // namespace corbelia
