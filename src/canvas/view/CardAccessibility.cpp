#include "canvas/view/CardAccessibility.h"

#include "canvas/model/CanvasMenus.h"
#include "canvas/model/CanvasModel.h"
#include "canvas/view/CanvasScreen.h"
#include "canvas/cards/CardSlot.h"
#include "canvas/view/FanSpreadView.h"
#include "canvas/view/SpreadAccessibility.h"

#include <QWidget>
#include <QWindow>

namespace corbelia {

namespace {

QAccessibleInterface* screenFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String("corbelia::CanvasScreen") && object && object->isWidgetType())
        return new CanvasScreenAccessible(static_cast<CanvasScreen*>(object));
    if (className == QLatin1String("corbelia::FanSpreadView") && object && object->isWidgetType())
        return new FanSpreadAccessible(static_cast<FanSpreadView*>(object));
    return nullptr;
}

} // namespace

// ---- The screen ----

CanvasScreenAccessible::CanvasScreenAccessible(CanvasScreen* screen)
    : QAccessibleWidget(screen, QAccessible::Canvas, QStringLiteral("Canvas"))
{
}

CanvasScreenAccessible::~CanvasScreenAccessible()
{
    for (QAccessible::Id id : std::as_const(m_cards)) QAccessible::deleteAccessibleInterface(id);
}

void CanvasScreenAccessible::install()
{
    static bool installed = false;
    if (installed) return;
    installed = true;
    QAccessible::installFactory(screenFactory);
}

CanvasScreen* CanvasScreenAccessible::screen() const
{
    return static_cast<CanvasScreen*>(widget());
}

int CanvasScreenAccessible::childCount() const
{
    return QAccessibleWidget::childCount() + int(screen()->drawnSlots().size());
}

QAccessibleInterface* CanvasScreenAccessible::child(int index) const
{
    const int widgets = QAccessibleWidget::childCount();
    if (index < widgets) return index >= 0 ? QAccessibleWidget::child(index) : nullptr;
    const QList<CardSlot>& slots = screen()->drawnSlots();
    const int at = index - widgets;
    if (at >= slots.size()) return nullptr;
    prune();
    return card(slots[at].key());
}

int CanvasScreenAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    if (const auto* element = dynamic_cast<const CardAccessible*>(child)) {
        const QList<CardSlot>& slots = screen()->drawnSlots();
        for (int i = 0; i < slots.size(); ++i)
            if (slots[i].key() == element->key()) return QAccessibleWidget::childCount() + i;
        return -1;
    }
    return QAccessibleWidget::indexOfChild(child);
}

QAccessibleInterface* CanvasScreenAccessible::childAt(int x, int y) const
{
    // The chrome's widgets lie over the cards.
    if (QAccessibleInterface* over = QAccessibleWidget::childAt(x, y)) return over;
    const QPointF point = screen()->mapFromGlobal(QPoint(x, y));
    const std::optional<QString> key = screen()->cardAt(point);
    return key ? card(*key) : nullptr;
}

QAccessibleInterface* CanvasScreenAccessible::card(const QString& key) const
{
    if (const auto found = m_cards.constFind(key); found != m_cards.constEnd())
        if (QAccessibleInterface* element = QAccessible::accessibleInterface(*found)) return element;
    auto* element = new CardAccessible(screen(), key);
    m_cards.insert(key, QAccessible::registerAccessibleInterface(element));
    return element;
}

void CanvasScreenAccessible::prune() const
{
    QSet<QString> drawn;
    for (const CardSlot& slot : screen()->drawnSlots()) drawn.insert(slot.key());
    for (auto it = m_cards.begin(); it != m_cards.end();) {
        if (drawn.contains(it.key())) {
            ++it;
            continue;
        }
        QAccessible::deleteAccessibleInterface(it.value());
        it = m_cards.erase(it);
    }
}

// ---- One card ----

CardAccessible::CardAccessible(CanvasScreen* screen, QString key)
    : m_screen(screen)
    , m_key(std::move(key))
{
}

const CardSlot* CardAccessible::slot() const
{
    if (!m_screen) return nullptr;
    for (const CardSlot& slot : m_screen->drawnSlots())
        if (slot.key() == m_key) return &slot;
    return nullptr;
}

bool CardAccessible::isValid() const
{
    return slot() != nullptr;
}

QWindow* CardAccessible::window() const
{
    return m_screen ? m_screen->window()->windowHandle() : nullptr;
}

QAccessibleInterface* CardAccessible::parent() const
{
    return m_screen ? QAccessible::queryAccessibleInterface(m_screen.data()) : nullptr;
}

QString CardAccessible::text(QAccessible::Text t) const
{
    const CardSlot* card = slot();
    if (!card) return {};
    switch (t) {
    case QAccessible::Name: return cardLabel(card->node, card->fan.has_value());
    case QAccessible::Value: return cardValue(card->node, card->fan, card->count);
    default: return {};
    }
}

QRect CardAccessible::rect() const
{
    if (!m_screen) return {};
    const std::optional<QRectF> onScreen = m_screen->model().screenRect(m_key);
    if (!onScreen) return {};
    return QRect(m_screen->mapToGlobal(onScreen->topLeft().toPoint()), onScreen->size().toSize());
}

QAccessible::State CardAccessible::state() const
{
    QAccessible::State state;
    const CardSlot* card = slot();
    if (!card) {
        state.invalid = true;
        return state;
    }
    state.focusable = true;
    state.selectable = true;
    state.selected = card->selected;
    return state;
}

QStringList CardAccessible::actionNames() const
{
    return {pressAction(), showMenuAction()};
}

void CardAccessible::doAction(const QString& actionName)
{
    if (!m_screen) return;
    CanvasModel& model = m_screen->model();
    if (actionName == pressAction()) {
        // As a click on the card: it opens, growing from the card.
        if (const std::optional<Node> node = model.node(m_key)) model.open(*node, std::nullopt);
    } else if (actionName == showMenuAction()) {
        const std::optional<QRectF> onScreen = model.screenRect(m_key);
        if (!onScreen) return;
        if (!model.selection().contains(m_key)) model.select({m_key}, false);
        const QRectF frame = model.frameInWindow();
        const QPointF corner(frame.left() + onScreen->right(), frame.top() + onScreen->top());
        CanvasMenus::showCardMenu(model, m_key, QRectF(corner, QSizeF(0, 0)));
    }
}

} // namespace corbelia
