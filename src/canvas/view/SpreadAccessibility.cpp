/*
 * Presents the painted fan spread to assistive tools as a pane whose parts, one pill and the
 * spread's cards, are addressed by string keys. The pane lists the keys, finds the key under a
 * point and makes an element for a key; the empty key stands for the pill, any other is a card's
 * node id. An element keeps only the spread and its key, and looks up the card again at each
 * query, so its answers follow the spread as it changes. Text, bounds, state and actions therefore
 * check isValid() first, as an element can outlast its card.
 */
#include "canvas/view/SpreadAccessibility.h"

#include "canvas/model/CanvasMenus.h"
#include "canvas/model/CanvasModel.h"
#include "canvas/view/FanSpreadView.h"

#include <QWindow>
#include <algorithm>

namespace corbelia {

namespace {

std::optional<FanSpreadView::Placed> placedCard(const FanSpreadView& spread, const QString& id)
{
    for (const FanSpreadView::Placed& p : spread.placed())
        if (p.node.id == id) return p;
    return std::nullopt;
}

// The card's scaled rectangle about its centre, leaving its tilt out: a size of 100 by 140 at
// scale 0.5 centred on (200, 300) gives 50 by 70 with its top left at (175, 265).
QRectF upright(const FanSpreadView::Placed& p)
{
    const QSizeF s = p.size * p.scale;
    return QRectF(p.centre - QPointF(s.width() / 2, s.height() / 2), s);
}

} // namespace

// ---- The spread ----

FanSpreadAccessible::FanSpreadAccessible(FanSpreadView* spread)
    : PaintedElementsAccessible(spread, QAccessible::Pane, QStringLiteral("Fan spread"), false)
{
}

FanSpreadView* FanSpreadAccessible::spread() const
{
    return static_cast<FanSpreadView*>(widget());
}

// The pill's empty key comes first, then the cards from the last placed to the first. A hidden
// spread has no parts at all, not even the pill.
QStringList FanSpreadAccessible::partKeys() const
{
    if (!spread()->isVisible()) return {};
    QStringList keys{QString()};
    const QList<FanSpreadView::Placed> cards = spread()->placed();
    for (auto it = cards.crbegin(); it != cards.crend(); ++it) keys.append(it->node.id);
    return keys;
}

QAccessibleInterface* FanSpreadAccessible::makeElement(const QString& key) const
{
    return new SpreadElementAccessible(spread(), key);
}

// Cards are tried before the pill, so a card lying over the pill wins. An empty string is a hit on
// the pill and must not be taken for a miss, which is nullopt.
std::optional<QString> FanSpreadAccessible::partAt(QPoint global) const
{
    if (!spread()->isVisible()) return std::nullopt;
    const QPointF point = spread()->mapFromGlobal(global);
    if (const std::optional<FanSpreadView::Placed> card = spread()->cardAt(point)) return card->node.id;
    if (spread()->pillRect().contains(point)) return QString();
    return std::nullopt; // the backdrop is no element
}

// ---- The pill and the cards ----

SpreadElementAccessible::SpreadElementAccessible(FanSpreadView* spread, QString memberID)
    : m_spread(spread)
    , m_id(std::move(memberID))
{
}

// The pill lasts as long as the spread is visible; a card's element also needs its id to be found
// in the spread still.
bool SpreadElementAccessible::isValid() const
{
    if (!m_spread || !m_spread->isVisible()) return false;
    return isPill() || m_spread->card(m_id) != nullptr;
}

QWindow* SpreadElementAccessible::window() const
{
    return m_spread ? m_spread->window()->windowHandle() : nullptr;
}

QAccessibleInterface* SpreadElementAccessible::parent() const
{
    return m_spread ? QAccessible::queryAccessibleInterface(m_spread.data()) : nullptr;
}

QString SpreadElementAccessible::text(QAccessible::Text t) const
{
    if (!isValid()) return {};
    if (isPill()) {
        switch (t) {
        case QAccessible::Name: return m_spread->pillTitle();
        // The pill's value is the number of cards placed.
        case QAccessible::Value: return QString::number(m_spread->placed().size());
        case QAccessible::Description: return QStringLiteral("Folds the cards back into the fan");
        default: return {};
        }
    }
    if (t != QAccessible::Name) return {};
    const QString& title = m_spread->card(m_id)->place().node.title;
    return title.isEmpty() ? QStringLiteral("Corbelia") : title;
}

QRect SpreadElementAccessible::rect() const
{
    if (!isValid()) return {};
    QRectF local;
    if (isPill()) {
        local = m_spread->pillRect();
    } else if (const std::optional<FanSpreadView::Placed> card = placedCard(*m_spread, m_id)) {
        // The tilted card's bounds.
        QTransform t;
        // The last call acts on points first: the centre goes to the origin, the turn is made
        // there, and the centre goes back. A 100 by 140 card tilted by 90 degrees gets bounds of
        // 140 by 100 about the same centre.
        t.translate(card->centre.x(), card->centre.y());
        t.rotate(card->tilt);
        t.translate(-card->centre.x(), -card->centre.y());
        local = t.mapRect(upright(*card));
    }
    return QRect(m_spread->mapToGlobal(local.topLeft().toPoint()), local.size().toSize());
}

QAccessible::State SpreadElementAccessible::state() const
{
    QAccessible::State state;
    if (!isValid()) {
        state.invalid = true;
        return state;
    }
    state.focusable = true;
    if (!isPill()) {
        const SpreadCard* card = m_spread->card(m_id);
        state.focused = card->focused(m_spread->model().spread().focus);
    }
    return state;
}

QStringList SpreadElementAccessible::actionNames() const
{
    if (isPill()) return {pressAction()};
    return {pressAction(), showMenuAction()};
}

void SpreadElementAccessible::doAction(const QString& actionName)
{
    if (!isValid()) return;
    CanvasModel& model = m_spread->model();
    if (isPill()) {
        if (actionName == pressAction()) model.closeSpread(true);
        return;
    }
    if (actionName == pressAction()) {
        // As a click on a card that is out, without the double-click guard.
        const SpreadCard* card = m_spread->card(m_id);
        // A press does nothing until the card is out and no longer landing.
        if (!card->out() || card->landing()) return;
        const std::optional<FanSpreadView::Placed> shown = placedCard(*m_spread, m_id);
        if (!shown) return;
        model.openFromSpread(shown->node, upright(*shown));
    } else if (actionName == showMenuAction()) {
        const auto frame = model.spread().frames.constFind(m_id);
        if (frame == model.spread().frames.constEnd()) return;
        // The menu is given a rectangle of no size, the top right corner of the card's frame, as
        // its place.
        CanvasMenus::showSpreadCardMenu(model, m_id, QRectF(frame->topRight(), QSizeF(0, 0)));
    }
}

} // namespace corbelia
