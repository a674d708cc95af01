/*
 * Presents the painted result list to assistive technology as a list whose children are its
 * headers and rows, although none of these is a widget. A factory hands out the list's interface,
 * which makes one element per key on demand and keeps it registered. An element stores just its
 * key and looks its item up at each query, so it follows the list through new results and turns
 * invalid once its key is gone. The two functions at the end announce the selected row, which they
 * reach through the same list interface.
 */
#include "palette/PaletteList.h"

#include "interface/Accessibility.h"
#include "library/Library.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>
#include <map>

namespace corbelia {

namespace {

const QString openBesideAction = QStringLiteral("Open beside");

// Headers and rows share one key space: a group with the id "Today" answers to "group:Today", a
// row to its own id. An item's row is an index into the palette's rows, so the range check passes
// over an item whose index does not fit them. Callers may therefore use the row of a found item as
// an index straight away.
const PaletteResults::List::Item* itemOf(const PaletteResults::List* list, const QString& key)
{
    if (!list) return nullptr;
    const Palette& palette = list->palette();
    for (const PaletteResults::List::Item& item : list->items()) {
        if (item.header) {
            if (key == QStringLiteral("group:") + item.groupID) return &item;
        } else if (item.row >= 0 && item.row < palette.rows().size() && palette.rows()[item.row].id == key) {
            return &item;
        }
    }
    return nullptr;
}

// One header or row of the painted list, found again by its scroll id
// ("group:" and the group's id, or the row's id) after every new result list.
class PaletteElementAccessible : public PaintedElementAccessible, public QAccessibleActionInterface {
public:
    PaletteElementAccessible(PaletteResults::List* list, QString key)
        : PaintedElementAccessible(list)
        , m_list(list)
        , m_key(std::move(key))
    {
    }

    bool isValid() const override { return item() != nullptr; }

    QString text(QAccessible::Text t) const override
    {
        const PaletteResults::List::Item* found = item();
        if (!found || t != QAccessible::Name) return {};
        if (found->header) return found->label;
        return PaletteResults::List::spokenText(m_list->palette().rows()[found->row]);
    }
    QRect rect() const override
    {
        const PaletteResults::List::Item* found = item();
        if (!found) return {};
        // The item's rectangle is in the list's coordinates with fractions; accessibility wants
        // whole pixels on the screen.
        return QRect(m_list->mapToGlobal(found->rect.topLeft().toPoint()), found->rect.size().toSize());
    }
    QAccessible::Role role() const override
    {
        const PaletteResults::List::Item* found = item();
        return found && found->header ? QAccessible::Heading : QAccessible::ListItem;
    }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        const PaletteResults::List::Item* found = item();
        if (!found) {
            s.invalid = true;
            return s;
        }
        if (found->header) return s;
        s.selectable = true;
        s.focusable = true;
        // The keyboard stays in the search field; the selected row is the
        // list's focused item, as a platform list's current row is.
        s.selected = m_list->palette().light(m_key)->on();
        s.focused = s.selected;
        return s;
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // Headers offer no actions. An element whose item is gone still has the list item role and
        // gets through here, so doAction looks the item up again.
        if (type == QAccessible::ActionInterface && role() == QAccessible::ListItem)
            return static_cast<QAccessibleActionInterface*>(this);
        return nullptr;
    }
    QStringList actionNames() const override { return {pressAction(), openBesideAction}; }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
    // Pressing a row opens it as a click does; the named action opens it beside.
    void doAction(const QString& name) override
    {
        const PaletteResults::List::Item* found = item();
        if (!found || found->header) return;
        Palette& palette = m_list->palette();
        // A copy, so that the call below does not depend on the palette leaving its rows as they
        // are.
        const Palette::Row row = palette.rows()[found->row];
        if (name == pressAction()) palette.choose(row.node, row.page);
        else if (name == openBesideAction) palette.openBeside(row.node, row.page);
    }

private:
    const PaletteResults::List::Item* item() const { return itemOf(m_list, m_key); }

    // Becomes null when the list is destroyed; itemOf then finds nothing and the element reports
    // itself invalid.
    QPointer<PaletteResults::List> m_list;
    QString m_key;
};

class PaletteListAccessible : public QAccessibleWidget {
public:
    explicit PaletteListAccessible(PaletteResults::List* list)
        : QAccessibleWidget(list, QAccessible::List, QStringLiteral("Results"))
    {
    }
    // The elements were registered by hand in element(), so they are deleted along with the list's
    // interface. An id that no longer leads to an interface is skipped.
    ~PaletteListAccessible() override
    {
        for (const auto& [key, id] : m_ids)
            if (QAccessible::accessibleInterface(id)) QAccessible::deleteAccessibleInterface(id);
    }

    // Headers count as children too, so a child's index is its position among the painted items,
    // not its row number.
    int childCount() const override { return int(list()->items().size()); }
    QAccessibleInterface* child(int index) const override
    {
        const auto& items = list()->items();
        if (index < 0 || size_t(index) >= items.size()) return nullptr;
        return element(keyOf(items[size_t(index)]));
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        const auto& items = list()->items();
        // Comparing pointers works because element() returns the same object for a key as long as
        // that object is registered. Elements not asked for before are made on the way.
        for (size_t i = 0; i < items.size(); ++i)
            if (element(keyOf(items[i])) == child) return int(i);
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        const QPoint local = list()->mapFromGlobal(QPoint(x, y));
        for (const PaletteResults::List::Item& item : list()->items())
            if (item.rect.contains(local)) return element(keyOf(item));
        return nullptr;
    }
    QAccessibleInterface* focusChild() const override
    {
        const std::optional<Palette::Row> row = list()->palette().selectedRow();
        return row ? element(row->id) : nullptr;
    }

private:
    PaletteResults::List* list() const { return static_cast<PaletteResults::List*>(widget()); }
    QString keyOf(const PaletteResults::List::Item& item) const
    {
        if (item.header) return QStringLiteral("group:") + item.groupID;
        return list()->palette().rows()[item.row].id;
    }
    // Looks the id up afresh instead of keeping a pointer, since a registered interface can be
    // deleted elsewhere; in that case a new element takes over the key. Keys that leave the
    // results keep their entry, and their element is valid again if the key returns.
    QAccessibleInterface* element(const QString& key) const
    {
        if (auto it = m_ids.find(key); it != m_ids.end())
            if (QAccessibleInterface* known = QAccessible::accessibleInterface(it->second)) return known;
        auto* made = new PaletteElementAccessible(list(), key);
        m_ids[key] = QAccessible::registerAccessibleInterface(made);
        return made;
    }
    // Mutable because the const queries above create elements on demand.
    mutable std::map<QString, QAccessible::Id> m_ids;
};

} // namespace

// Joins title, place, snippet and then date or page, as in "Plan, Work, p. 4" for page 4 of a file
// in "Work" without snippet or date. A date takes precedence over the page. A parent id that finds
// no node adds no place at all.
QString PaletteResults::List::spokenText(const Palette::Row& row)
{
    QStringList parts{row.node.title.isEmpty() ? QStringLiteral("Corbelia") : row.node.title};
    if (const std::optional<Node> parent = Library::shared().node(std::optional<QString>(row.node.parentID)))
        parts.append(parent->title.isEmpty() ? QStringLiteral("Corbelia") : parent->title);
    else if (!row.node.parentID)
        // The top of the library is no node, but it is a place all the same.
        parts.append(QStringLiteral("My Space"));
    if (row.snippet) parts.append(*row.snippet);
    if (row.date) parts.append(*row.date);
    else if (row.page && row.node.kind == NodeKind::file) parts.append(QStringLiteral("p. ") + QString::number(*row.page));
    return parts.join(QStringLiteral(", "));
}

void installListAccessibility()
{
    // The static's initializer runs once, so repeated calls do not install the factory again.
    static const bool installed = [] {
        QAccessible::installFactory([](const QString&, QObject* object) -> QAccessibleInterface* {
            // The list is known by its name: it is a plain widget to the
            // meta-object system.
            if (!Accessibility::isWidget(object) || object->objectName() != u"PaletteList") return nullptr;
            // The name alone does not settle the type, and the static cast below checks nothing,
            // so a PaletteResults must also be among the ancestors.
            for (QObject* up = object->parent(); up; up = up->parent())
                if (qobject_cast<PaletteResults*>(up))
                    return new PaletteListAccessible(static_cast<PaletteResults::List*>(object));
            return nullptr;
        });
        return true;
    }();
    (void)installed;
}

namespace {

// Returns whether an event was sent. The validity check matters because focusChild() makes an
// element from the selected row's id even when no painted item carries that id.
bool tellOfSelectedRow(PaletteResults::List* list, QAccessible::Event type)
{
    if (!QAccessible::isActive() || !list || !list->isVisible()) return false;
    QAccessibleInterface* shown = QAccessible::queryAccessibleInterface(list);
    QAccessibleInterface* selected = shown ? shown->focusChild() : nullptr;
    if (!selected || !selected->isValid()) return false;
    QAccessibleEvent event(selected, type);
    QAccessible::updateAccessibility(&event);
    return true;
}

} // namespace

bool listSelectionMoved(PaletteResults::List* list)
{
    // A focus event, although the keyboard stays in the search field: the element reports the
    // selected row as focused.
    return tellOfSelectedRow(list, QAccessible::Focus);
}

bool listSelectionRenamed(PaletteResults::List* list)
{
    return tellOfSelectedRow(list, QAccessible::NameChanged);
}

} // namespace corbelia
