#include "interface/Accessibility.h"
#include "interface/MenuLayer.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <map>

namespace corbelia {

namespace {

QString colourName(NodeColor color)
{
    QString name = toText(color);
    if (!name.isEmpty()) name[0] = name[0].toUpper();
    return name;
}

// Where an element of a panel is found again after a refresh: its entry's
// id, and for a colour its cell (-1 for the entry itself).
struct ElementKey {
    QString entry;
    int cell = -1;
    bool operator<(const ElementKey& o) const { return std::tie(entry, cell) < std::tie(o.entry, o.cell); }
};

int entryIndex(const MenuPanel* panel, const QString& id)
{
    if (!panel) return -1;
    const auto& entries = panel->entries();
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].id() == id) return int(i);
    return -1;
}

// One element of a painted panel: an item's row (its children are not
// elements of their own), a caption, or a colour of the swatches row.
class MenuElementAccessible : public PaintedElementAccessible, public QAccessibleActionInterface {
public:
    MenuElementAccessible(MenuPanel* panel, ElementKey key)
        : PaintedElementAccessible(panel)
        , m_panel(panel)
        , m_key(std::move(key))
    {
    }

    bool isValid() const override { return entry() != nullptr; }

    QString text(QAccessible::Text t) const override
    {
        const MenuEntry* e = entry();
        if (!e || t != QAccessible::Name) return {};
        if (m_key.cell >= 0) return colourName(NodeColors::allCases[size_t(m_key.cell)]);
        switch (e->kind) {
        case MenuEntry::Kind::item:
            return e->item.detail ? e->item.title + QStringLiteral(", ") + *e->item.detail : e->item.title;
        case MenuEntry::Kind::label: return e->text;
        case MenuEntry::Kind::swatches: return QStringLiteral("Colour");
        default: return {};
        }
    }

    QRect rect() const override
    {
        const MenuEntry* e = entry();
        if (!e) return {};
        const int index = entryIndex(m_panel, m_key.entry);
        const QRectF local = m_key.cell >= 0 ? m_panel->swatchCell(index, m_key.cell) : m_panel->entryFrame(index);
        return QRect(m_panel->mapToGlobal(local.topLeft().toPoint()), local.size().toSize());
    }

    // Rows are the menu's items; a caption heads what follows it, and each
    // colour of the swatches row is a button of its own.
    QAccessible::Role role() const override
    {
        const MenuEntry* e = entry();
        if (e && m_key.cell < 0) {
            if (e->kind != MenuEntry::Kind::item) return QAccessible::Heading;
            // A row with a switch turns something on and off: this
            // platform's readers hear a check box's state, and no
            // selection on every row lit.
            return e->item.toggle ? Accessibility::toggleRole() : QAccessible::MenuItem;
        }
        return QAccessible::Button;
    }

    QAccessible::State state() const override
    {
        QAccessible::State s;
        const MenuEntry* e = entry();
        if (!e) {
            s.invalid = true;
            return s;
        }
        // A row of a closed menu, which keeps its entries until the next.
        s.invisible = !m_panel->isVisible();
        if (m_key.cell >= 0) {
            s.focusable = true;
            s.selected = e->selected == NodeColors::allCases[size_t(m_key.cell)];
        } else if (e->kind == MenuEntry::Kind::item) {
            const MenuItem& it = e->item;
            s.focusable = !it.disabled;
            s.disabled = it.disabled;
            // Switches and ticks are checks: "selected" is what a reader
            // says of the lit row as well.
            s.checkable = it.toggle.has_value() || it.checked.has_value();
            s.checked = it.toggle.value_or(false) || it.checked.value_or(false);
            s.focused = m_panel->lit(it);
            s.hasPopup = it.submenu.has_value();
        }
        return s;
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ActionInterface && role() != QAccessible::Heading)
            return static_cast<QAccessibleActionInterface*>(this);
        return nullptr;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    // The row's shortcut, as the row shows it, is the key that does the same.
    QStringList keyBindingsForAction(const QString& name) const override
    {
        const MenuEntry* e = entry();
        if (name != pressAction() || !e || m_key.cell >= 0 || e->kind != MenuEntry::Kind::item || !e->item.hint)
            return {};
        return {*e->item.hint};
    }
    // The default action is a click.
    void doAction(const QString& name) override
    {
        if (name != pressAction() || !entry()) return;
        const int index = entryIndex(m_panel, m_key.entry);
        if (m_key.cell >= 0) m_panel->pick(index, NodeColors::allCases[size_t(m_key.cell)]);
        else m_panel->choose(index);
    }

private:
    const MenuEntry* entry() const
    {
        const int index = entryIndex(m_panel, m_key.entry);
        return index < 0 ? nullptr : &m_panel->entries()[size_t(index)];
    }
    QPointer<MenuPanel> m_panel;
    ElementKey m_key;
};

class MenuPanelAccessible : public QAccessibleWidget {
public:
    explicit MenuPanelAccessible(MenuPanel* panel)
        : QAccessibleWidget(panel, QAccessible::PopupMenu)
    {
    }
    ~MenuPanelAccessible() override
    {
        for (const auto& [key, id] : m_ids)
            if (QAccessible::accessibleInterface(id)) QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override { return int(elements().size()); }
    QAccessibleInterface* child(int index) const override
    {
        const auto list = elements();
        if (index < 0 || size_t(index) >= list.size()) return nullptr;
        return element(list[size_t(index)]);
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        const auto list = elements();
        for (size_t i = 0; i < list.size(); ++i)
            if (element(list[i]) == child) return int(i);
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        for (const Element& e : elements()) {
            QAccessibleInterface* c = element(e);
            if (c && c->rect().contains(x, y)) return c;
        }
        return nullptr;
    }
    // Tells readers that the rows they were given no longer show.
    void rowsHidden() const
    {
        for (const auto& [key, id] : m_ids)
            if (QAccessibleInterface* row = QAccessible::accessibleInterface(id); row && row->isValid()) {
                QAccessibleEvent gone(row, QAccessible::ObjectHide);
                QAccessible::updateAccessibility(&gone);
            }
    }
    // The element of the item row `id`, if the panel shows it.
    QAccessibleInterface* row(const QString& id) const
    {
        for (const Element& e : elements())
            if (!e.custom && e.key.cell < 0 && e.key.entry == id) return element(e);
        return nullptr;
    }
    QAccessibleInterface* focusChild() const override
    {
        const MenuCenter& c = MenuCenter::shared();
        if (!c.highlighted()) return nullptr;
        for (const Element& e : elements())
            if (!e.custom && e.key.cell < 0 && e.key.entry == *c.highlighted()) return element(e);
        return nullptr;
    }

private:
    struct Element {
        ElementKey key;
        QWidget* custom = nullptr;
    };
    MenuPanel* panel() const { return static_cast<MenuPanel*>(widget()); }
    // Separators are left out; embedded widgets speak for themselves. A
    // hidden panel (a menu that closed) has none.
    std::vector<Element> elements() const
    {
        std::vector<Element> list;
        if (!panel()->isVisible()) return list;
        const auto& entries = panel()->entries();
        for (size_t i = 0; i < entries.size(); ++i) {
            const MenuEntry& e = entries[i];
            switch (e.kind) {
            case MenuEntry::Kind::separator: break;
            case MenuEntry::Kind::custom:
                if (QWidget* w = panel()->customView(int(i))) list.push_back({{e.id()}, w});
                break;
            case MenuEntry::Kind::swatches:
                list.push_back({{e.id()}});
                for (int cell = 0; cell < 9; ++cell) list.push_back({{e.id(), cell}});
                break;
            default: list.push_back({{e.id()}}); break;
            }
        }
        return list;
    }
    QAccessibleInterface* element(const Element& e) const
    {
        if (e.custom) return QAccessible::queryAccessibleInterface(e.custom);
        auto it = m_ids.find(e.key);
        if (it != m_ids.end())
            if (QAccessibleInterface* known = QAccessible::accessibleInterface(it->second)) return known;
        auto* made = new MenuElementAccessible(panel(), e.key);
        m_ids[e.key] = QAccessible::registerAccessibleInterface(made);
        return made;
    }
    mutable std::map<ElementKey, QAccessible::Id> m_ids;
};

} // namespace

QAccessibleInterface* menuPanelAccessible(MenuPanel* panel)
{
    return new MenuPanelAccessible(panel);
}

namespace {

// The panel that opened in this turn of the event loop: a row its caller
// highlights as it opens it (the block's own kind, a table's first edit) is
// where the keys start, and is heard as such; later, only keys move the
// reader, not the pointer passing over rows.
QPointer<MenuPanel>& justOpened()
{
    static QPointer<MenuPanel> panel;
    return panel;
}

// Whether the keyboard went to another widget since a menu was last heard:
// that widget was heard taking it, after the menu's rows.
bool& keyboardMovedSinceMenu()
{
    static bool moved = false;
    static const bool watching = [] {
        QObject::connect(qApp, &QApplication::focusChanged, qApp, [] { keyboardMovedSinceMenu() = true; });
        return true;
    }();
    (void)watching;
    return moved;
}

void announce(QAccessibleInterface* element)
{
    keyboardMovedSinceMenu() = false;
    QAccessibleEvent event(element, QAccessible::Focus);
    QAccessible::updateAccessibility(&event);
}

// Set on a panel once the keyboard itself has been inside it.
constexpr char tookKeys[] = "menuTookKeys";

void announceHighlightedRow(MenuPanel* panel)
{
    QAccessibleInterface* menu = QAccessible::queryAccessibleInterface(panel);
    QAccessibleInterface* focus = menu ? menu->focusChild() : nullptr;
    if (!focus) return;
    announce(focus);
}

// What a reader calls the thing under `local`, a point of `window`: the
// innermost element there (a card of the canvas, a button) or the nearest
// named one around it, short of the window itself.
QString nameAt(QWidget* window, QPoint local)
{
    QWidget* at = window->childAt(local);
    if (!at) return {};
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(at);
    const QPoint global = window->mapToGlobal(local);
    for (int depth = 0; element && depth < 32; ++depth) {
        QAccessibleInterface* inner = element->childAt(global.x(), global.y());
        if (!inner || inner == element) break;
        element = inner;
    }
    for (int depth = 0; element && element->object() != window && depth < 32; ++depth) {
        const QString name = element->text(QAccessible::Name).trimmed();
        if (!name.isEmpty()) return name;
        element = element->parent();
    }
    return {};
}

} // namespace

void nameMenu(MenuPanel* panel, QWidget* window, const MenuCenter::Open& menu)
{
    // Only a reader asks for the name; without one, no element is made.
    if (!QAccessible::isActive() || !panel || !window) return;
    // A menu is called by what it belongs to: the control that opens it,
    // when its anchor is a pill of several; what holds the keyboard, for a
    // menu the keys opened at a point (the canvas's own, the card the
    // keyboard is on); or else what lies under its trigger or its anchor,
    // taken before the panel shows over it.
    if (QWidget* owner = menu.owner.data()) {
        if (QAccessibleInterface* element = QAccessible::queryAccessibleInterface(owner)) {
            panel->setAccessibleName(element->text(QAccessible::Name).trimmed());
            return;
        }
    }
    if (menu.byKeys && menu.anchor.size().isEmpty() && !menu.trigger) {
        QWidget* focus = QApplication::focusWidget();
        QAccessibleInterface* element =
            focus && focus != window && window->isAncestorOf(focus) ? QAccessible::queryAccessibleInterface(focus) : nullptr;
        if (element) {
            if (QAccessibleInterface* inner = element->focusChild()) element = inner;
            const QString name = element->text(QAccessible::Name).trimmed();
            if (!name.isEmpty()) {
                panel->setAccessibleName(name);
                return;
            }
        }
    }
    const QRectF from = menu.trigger.value_or(menu.anchor);
    panel->setAccessibleName(nameAt(window, from.center().toPoint()));
}

void menuOpened(MenuPanel* panel)
{
    if (!QAccessible::isActive() || !panel || !panel->isVisible()) return;
    // The menu takes the reader's attention as it opens; its rows follow as
    // the keys move through them.
    QAccessibleEvent start(panel, QAccessible::PopupMenuStart);
    QAccessible::updateAccessibility(&start);
    announce(QAccessible::queryAccessibleInterface(panel));
    announceHighlightedRow(panel);
    justOpened() = panel;
    QTimer::singleShot(0, panel, [] { justOpened() = nullptr; });
    // A view in the menu that takes the keyboard itself (the cover picker's
    // swatches) is heard as the keyboard goes there and comes back out.
    const auto noteKeys = [panel](QWidget* now) {
        if (now && panel->isAncestorOf(now)) panel->setProperty(tookKeys, true);
    };
    noteKeys(QApplication::focusWidget());
    QObject::connect(qApp, &QApplication::focusChanged, panel, [noteKeys](QWidget*, QWidget* now) { noteKeys(now); });
}

void menuClosed(MenuPanel* panel)
{
    if (!QAccessible::isActive() || !panel) return;
    QAccessibleEvent end(panel, QAccessible::PopupMenuEnd);
    QAccessible::updateAccessibility(&end);
    if (panel->property(tookKeys).toBool()) return;
    // The reader goes back to where the keyboard is (the card the menu was
    // on), or it stays on a row that has gone. A screen a row opened that
    // took the keyboard while the menu faded out was heard doing so: told
    // again, it would be heard twice.
    QTimer::singleShot(0, [] {
        if (MenuCenter::shared().shown() || keyboardMovedSinceMenu()) return;
        QWidget* focused = QApplication::focusWidget();
        QAccessibleInterface* element = focused ? QAccessible::queryAccessibleInterface(focused) : nullptr;
        if (!element) return;
        if (QAccessibleInterface* inner = element->focusChild()) element = inner;
        announce(element);
    });
}

void menuRowsChecked(MenuPanel* panel, const std::vector<MenuEntry>& before)
{
    if (!QAccessible::isActive() || !panel || !panel->isVisible()) return;
    const auto check = [](const MenuEntry& e) -> std::optional<bool> {
        if (e.kind != MenuEntry::Kind::item || (!e.item.toggle && !e.item.checked)) return std::nullopt;
        return e.item.toggle.value_or(false) || e.item.checked.value_or(false);
    };
    auto* menu = dynamic_cast<MenuPanelAccessible*>(QAccessible::queryAccessibleInterface(panel));
    if (!menu) return;
    for (const MenuEntry& now : panel->entries()) {
        const std::optional<bool> on = check(now);
        if (!on) continue;
        const auto was = std::find_if(before.begin(), before.end(), [&](const MenuEntry& e) { return e.id() == now.id(); });
        if (was == before.end() || check(*was) == on) continue;
        if (QAccessibleInterface* row = menu->row(now.id())) {
            QAccessible::State changed;
            changed.checked = true;
            QAccessibleStateChangeEvent event(row, changed);
            QAccessible::updateAccessibility(&event);
        }
    }
}

void menuHidden(MenuPanel* panel)
{
    if (!QAccessible::isActive() || !panel) return;
    if (auto* menu = dynamic_cast<MenuPanelAccessible*>(QAccessible::queryAccessibleInterface(panel)))
        menu->rowsHidden();
}

void menuFocusMoved(MenuPanel* panel)
{
    if (!QAccessible::isActive() || !panel || !panel->isVisible()) return;
    if (!MenuCenter::shared().highlightByKey() && panel != justOpened()) return;
    announceHighlightedRow(panel);
}

} // namespace corbelia
