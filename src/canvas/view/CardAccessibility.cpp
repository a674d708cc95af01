/*
 * Presents the painted canvas to assistive technologies as a canvas element with one child for
 * each card drawn in the last frame. A factory given to Qt makes the interfaces, and card children
 * are created by key and look their slot up afresh on each question, so they hold no card data of
 * their own. The static functions push news outward: focus moves, arrival in a folder and changed
 * names or descriptions. Changes are found by comparing with the words kept from the previous
 * call. Answers mix the last frame's slots with the live model, which can be a frame ahead.
 */
#include "canvas/view/CardAccessibility.h"

#include "canvas/model/CanvasMenus.h"
#include "canvas/model/CanvasModel.h"
#include "canvas/view/CanvasScreen.h"
#include "canvas/cards/CardSlot.h"
#include "canvas/view/FanSpreadView.h"
#include "canvas/view/SpreadAccessibility.h"
#include "interface/MenuCenter.h"
#include "library/Library.h"

#include <QWidget>
#include <QWindow>
#include <algorithm>

namespace corbelia {

namespace {

// Qt asks with the class name of the object and then of its base classes, so the strings must
// match the meta-object names, namespace included. Returning null lets Qt go on to other
// factories, down to its plain widget interface.
QAccessibleInterface* screenFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String("corbelia::CanvasScreen") && object && object->isWidgetType())
        return new CanvasScreenAccessible(static_cast<CanvasScreen*>(object));
    if (className == QLatin1String("corbelia::FanSpreadView") && object && object->isWidgetType())
        return new FanSpreadAccessible(static_cast<FanSpreadView*>(object));
    return nullptr;
}

// Whether `element` is in the tree a reader walks: a layer over the canvas
// takes it out (its parent no longer lists it), and what it would tell then
// is heard from under the layer, which has the person's attention.
bool inTree(QAccessibleInterface* element)
{
    // The climb is capped at 100 steps so that a parent chain that loops cannot hang it. Running
    // out of steps, like a null element, counts as being in the tree.
    for (int depth = 0; element && depth < 100; ++depth) {
        QAccessibleInterface* parent = element->parent();
        if (!parent || parent->role() == QAccessible::Application) return true;
        // A parent can still be reachable upwards while it has stopped listing this child
        // downwards; that mismatch is the sign of being covered.
        if (parent->indexOfChild(element) < 0) return false;
        element = parent;
    }
    return true;
}

} // namespace

// ---- The screen ----

CanvasScreenAccessible::CanvasScreenAccessible(CanvasScreen* screen)
    : PaintedElementsAccessible(screen, QAccessible::Canvas, QStringLiteral("Canvas"), true)
{
}

// Has to run before Qt is first asked for a screen's interface: Qt keeps the one it made, and the
// casts below rely on it being this class.
void CanvasScreenAccessible::install()
{
    static bool installed = false;
    if (installed) return;
    installed = true;
    QAccessible::installFactory(screenFactory);
}

// The result says whether the card was in the last frame, not whether an event went out. False
// means the card is not drawn yet; true also covers no reader listening and a covered canvas,
// where nothing is left to tell.
bool CanvasScreenAccessible::tellFocus(CanvasScreen* screen, const QString& key)
{
    const QList<CardSlot>& slots = screen->drawnSlots();
    if (std::none_of(slots.cbegin(), slots.cend(), [&](const CardSlot& slot) { return slot.key() == key; }))
        return false;
    if (!QAccessible::isActive()) return true;
    auto* canvas = static_cast<CanvasScreenAccessible*>(QAccessible::queryAccessibleInterface(screen));
    if (!canvas) return true;
    // Drawn only once a screen opened over the canvas (slowly, the page the
    // card opens): told now, the card would be heard after that screen.
    if (!inTree(canvas)) return true;
    QAccessibleEvent event(canvas->element(key), QAccessible::Focus);
    QAccessible::updateAccessibility(&event);
    return true;
}

// The folder's own words go out before the focus, which lands on the keyboard's card if it is
// drawn and otherwise on the canvas itself.
void CanvasScreenAccessible::tellArrival(CanvasScreen* screen)
{
    if (QAccessible::isActive())
        if (auto* canvas = static_cast<CanvasScreenAccessible*>(QAccessible::queryAccessibleInterface(screen)))
            canvas->tellOwnWords();
    // A covered canvas also makes tellFocus return true, so the canvas is not announced in the
    // card's place.
    if (const std::optional<QString> key = screen->model().keyboardCard(); key && tellFocus(screen, *key)) return;
    if (!QAccessible::isActive() || !inTree(QAccessible::queryAccessibleInterface(screen))) return;
    QAccessibleEvent event(screen, QAccessible::Focus);
    QAccessible::updateAccessibility(&event);
}

void CanvasScreenAccessible::tellChangedWords(CanvasScreen* screen)
{
    if (!QAccessible::isActive()) return;
    if (auto* canvas = static_cast<CanvasScreenAccessible*>(QAccessible::queryAccessibleInterface(screen)))
        canvas->tellChangedWords();
}

// The first call only records the words, as there is nothing to compare them with; later calls
// send an event for each of the two that differs.
void CanvasScreenAccessible::tellOwnWords()
{
    Words words{text(QAccessible::Name), text(QAccessible::Description)};
    if (m_own) {
        if (m_own->name != words.name) {
            QAccessibleEvent renamed(screen(), QAccessible::NameChanged);
            QAccessible::updateAccessibility(&renamed);
        }
        if (m_own->description != words.description) {
            QAccessibleEvent described(screen(), QAccessible::DescriptionChanged);
            QAccessible::updateAccessibility(&described);
        }
    }
    m_own = std::move(words);
}

void CanvasScreenAccessible::tellChangedWords()
{
    tellOwnWords();
    const QList<CardSlot>& slots = screen()->drawnSlots();
    // The kept copy shares its buffer with the screen's list, and writing to a shared QList
    // detaches it first. Still sharing therefore proves that nothing changed, and the cards need
    // no comparing.
    if (slots.isSharedWith(m_toldSlots)) return;
    m_toldSlots = slots;
    QHash<QString, Words> now;
    now.reserve(slots.size());
    for (const CardSlot& slot : slots) {
        Words words{cardLabel(slot.node, slot.fan.has_value()), cardValue(slot.node, slot.fan, slot.count)};
        // Only cards known from the previous list are compared. If that held A and B and this one
        // holds B and C, B may be told of, C is recorded silently and A is dropped.
        if (const auto said = m_words.constFind(slot.key()); said != m_words.cend()) {
            if (said->name != words.name) {
                QAccessibleEvent renamed(element(slot.key()), QAccessible::NameChanged);
                QAccessible::updateAccessibility(&renamed);
            }
            if (said->description != words.description) {
                QAccessibleEvent described(element(slot.key()), QAccessible::DescriptionChanged);
                QAccessible::updateAccessibility(&described);
            }
        }
        now.insert(slot.key(), std::move(words));
    }
    // Replacing the whole map forgets cards that left, so one that comes back later counts as new.
    m_words = std::move(now);
}

QAccessibleInterface* CanvasScreenAccessible::focusChild() const
{
    // A widget of the screen with the keyboard (the rename field) first.
    QAccessibleInterface* widgetFocus = QAccessibleWidget::focusChild();
    if (!widgetFocus || widgetFocus->object() != screen()) return widgetFocus;
    const std::optional<QString> key = screen()->model().keyboardCard();
    // The model may already name a card that no frame has drawn; its element would be invalid, so
    // the canvas keeps the focus until then.
    if (key && partKeys().contains(*key)) return element(*key);
    return widgetFocus;
}

QAccessible::State CanvasScreenAccessible::state() const
{
    // An open menu has the keys, though Qt's focus stays here: its lit row
    // is the one focused element a reader is told of.
    QAccessible::State s = PaintedElementsAccessible::state();
    if (MenuCenter::shared().current()) s.focused = false;
    return s;
}

QString CanvasScreenAccessible::text(QAccessible::Text t) const
{
    // With nothing selected the keyboard rests here: the reader is told
    // where it is, the folder and how much it holds, not a bare "Canvas".
    CanvasModel& model = screen()->model();
    switch (t) {
    case QAccessible::Name:
        // Inside a folder the name is the folder's card label, or "Canvas" if the library no
        // longer has its node; at the top level it is the space's name.
        if (const std::optional<QString>& folder = model.folderID()) {
            const Node* node = model.library().nodePtr(*folder);
            return node ? cardLabel(*node, false) : QStringLiteral("Canvas");
        } else {
            const std::optional<Space> space = model.library().space();
            return space ? space->name : QStringLiteral("My Space");
        }
    case QAccessible::Description: {
        // The count comes from the model, not from the drawn slots: 0 gives "0 items", 1 gives "1
        // item".
        const qsizetype n = model.placedCount();
        return n == 1 ? QStringLiteral("1 item") : QStringLiteral("%1 items").arg(n);
    }
    default: return PaintedElementsAccessible::text(t);
    }
}

CanvasScreen* CanvasScreenAccessible::screen() const
{
    return static_cast<CanvasScreen*>(widget());
}

QStringList CanvasScreenAccessible::partKeys() const
{
    QStringList keys;
    for (const CardSlot& slot : screen()->drawnSlots()) keys.append(slot.key());
    return keys;
}

QAccessibleInterface* CanvasScreenAccessible::makeElement(const QString& key) const
{
    return new CardAccessible(screen(), key);
}

std::optional<QString> CanvasScreenAccessible::partAt(QPoint global) const
{
    return screen()->cardAt(screen()->mapFromGlobal(global));
}

// ---- One card ----

CardAccessible::CardAccessible(CanvasScreen* screen, QString key)
    : m_screen(screen)
    , m_key(std::move(key))
{
}

// The pointer leads into the screen's own list, so use it at once and never keep it past a change
// of the slots.
const CardSlot* CardAccessible::slot() const
{
    if (!m_screen) return nullptr;
    for (const CardSlot& slot : m_screen->drawnSlots())
        if (slot.key() == m_key) return &slot;
    return nullptr;
}

// A card element turns invalid as soon as a frame is drawn without its card.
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
    case QAccessible::Value:
    case QAccessible::Description: return cardValue(card->node, card->fan, card->count);
    default: return {};
    }
}

QRect CardAccessible::rect() const
{
    if (!m_screen) return {};
    const std::optional<QRectF> onScreen = m_screen->model().screenRect(m_key);
    if (!onScreen) return {};
    // Corner and size are rounded separately: a left edge of 10.4 and a width of 99.4 become 10
    // and 99.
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
    // Taken from the last frame, so for a moment it can lag behind the focus below.
    state.selected = card->selected;
    // From the model (the slot is drawn a frame after the keys moved), while
    // the keyboard is on the canvas itself.
    state.focused =
        m_screen->hasFocus() && !MenuCenter::shared().current() && m_screen->model().keyboardCard() == m_key;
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
    // The node is looked up anew, since the card may have gone since the reader listed its
    // actions; then nothing opens.
    if (actionName == pressAction()) {
        // As a click on the card: it opens, growing from the card.
        if (const std::optional<Node> node = model.node(m_key)) model.open(*node, std::nullopt);
    } else if (actionName == showMenuAction()) {
        CanvasMenus::showCardMenuAtCard(model, m_key);
    }
}

} // namespace corbelia
