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

QRectF upright(const FanSpreadView::Placed& p)
{
    const QSizeF s = p.size * p.scale;
    return QRectF(p.centre - QPointF(s.width() / 2, s.height() / 2), s);
}

} // namespace

// ---- The spread ----

FanSpreadAccessible::FanSpreadAccessible(FanSpreadView* spread)
    : QAccessibleWidget(spread, QAccessible::Pane, QStringLiteral("Fan spread"))
{
}

FanSpreadAccessible::~FanSpreadAccessible()
{
    for (QAccessible::Id id : std::as_const(m_elements)) QAccessible::deleteAccessibleInterface(id);
}

FanSpreadView* FanSpreadAccessible::spread() const
{
    return static_cast<FanSpreadView*>(widget());
}

QStringList FanSpreadAccessible::cardIDs() const
{
    QStringList ids;
    const QList<FanSpreadView::Placed> cards = spread()->placed();
    for (auto it = cards.crbegin(); it != cards.crend(); ++it) ids.append(it->node.id);
    return ids;
}

int FanSpreadAccessible::childCount() const
{
    return spread()->isVisible() ? 1 + int(cardIDs().size()) : 0;
}

QAccessibleInterface* FanSpreadAccessible::child(int index) const
{
    if (index < 0 || index >= childCount()) return nullptr;
    prune();
    return element(index == 0 ? QString() : cardIDs().at(index - 1));
}

int FanSpreadAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    const auto* element = dynamic_cast<const SpreadElementAccessible*>(child);
    if (!element || !element->isValid()) return -1;
    const QString& id = element->memberID();
    if (id.isEmpty()) return 0;
    const qsizetype at = cardIDs().indexOf(id);
    return at < 0 ? -1 : int(at) + 1;
}

QAccessibleInterface* FanSpreadAccessible::childAt(int x, int y) const
{
    if (!spread()->isVisible()) return nullptr;
    const QPointF point = spread()->mapFromGlobal(QPoint(x, y));
    if (const std::optional<FanSpreadView::Placed> card = spread()->cardAt(point)) return element(card->node.id);
    if (spread()->pillRect().contains(point)) return element(QString());
    return nullptr; // the backdrop is no element
}

QAccessibleInterface* FanSpreadAccessible::element(const QString& key) const
{
    if (const auto found = m_elements.constFind(key); found != m_elements.constEnd())
        if (QAccessibleInterface* made = QAccessible::accessibleInterface(*found)) return made;
    auto* made = new SpreadElementAccessible(spread(), key);
    m_elements.insert(key, QAccessible::registerAccessibleInterface(made));
    return made;
}

void FanSpreadAccessible::prune() const
{
    const QStringList shown = cardIDs();
    for (auto it = m_elements.begin(); it != m_elements.end();) {
        if (it.key().isEmpty() || shown.contains(it.key())) {
            ++it;
            continue;
        }
        QAccessible::deleteAccessibleInterface(it.value());
        it = m_elements.erase(it);
    }
}

// ---- The pill and the cards ----

SpreadElementAccessible::SpreadElementAccessible(FanSpreadView* spread, QString memberID)
    : m_spread(spread)
    , m_id(std::move(memberID))
{
}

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
        if (!card->out() || card->landing()) return;
        const std::optional<FanSpreadView::Placed> shown = placedCard(*m_spread, m_id);
        if (!shown) return;
        model.openFromSpread(shown->node, upright(*shown));
    } else if (actionName == showMenuAction()) {
        const auto frame = model.spread().frames.constFind(m_id);
        if (frame == model.spread().frames.constEnd()) return;
        CanvasMenus::showSpreadCardMenu(model, m_id, QRectF(frame->topRight(), QSizeF(0, 0)));
    }
}

} // namespace corbelia
