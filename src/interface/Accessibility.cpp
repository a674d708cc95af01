/*
 * Decides which accessibility element Qt gets for one of our widgets. Callers mark a widget
 * through the Accessibility functions, which set a dynamic property or fill one of two static
 * tables keyed by the object's address. When Qt needs an element, factory reads those marks in a
 * fixed order and builds the matching class. Qt caches what it is given, so a call that fills a
 * table then drops an element of another class made earlier. The change functions at the end send
 * events to shown widgets only, and readers then ask the element for its new state.
 */
#include "interface/Accessibility.h"

#include "interface/MenuLayer.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>
#include <QHash>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <vector>

namespace corbelia {

namespace {

const char* const kHidden = "corbeliaHiddenFromAccessibility";
// Not read by factory: only children() of a parent with traits looks at it, so under other parents
// it changes nothing.
const char* const kGoneWhileHidden = "corbeliaOutOfTheTreeWhileHidden";

// With no role, no text and no children, whatever lies below the widget cannot be reached through
// it either.
class HiddenAccessible : public QAccessibleWidget {
public:
    explicit HiddenAccessible(QWidget* widget)
        : QAccessibleWidget(widget, QAccessible::NoRole)
    {
    }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        s.invisible = true;
        return s;
    }
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text) const override { return {}; }
};

struct Pressable {
    QAccessible::Role role;
    std::function<bool()> press;
    Accessibility::PressableTraits traits;
};

// Entries go when their widget is destroyed, so a later widget at the same address does not
// inherit its role or actions.
QHash<const QObject*, Pressable>& pressables()
{
    static QHash<const QObject*, Pressable> table;
    return table;
}

// The role is fixed when the element is made, while the callbacks are looked up in the table at
// each query, so the state read is the one of that moment.
class PressableAccessible : public QAccessibleWidget {
public:
    PressableAccessible(QWidget* widget, QAccessible::Role role)
        : QAccessibleWidget(widget, role)
    {
    }
    QStringList actionNames() const override
    {
        // The press comes first in the list; the base class's own actions stay available after it.
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        const auto it = pressables().constFind(object());
        if (it != pressables().constEnd() && it->traits.selected) {
            s.selectable = true;
            s.selected = it->traits.selected();
        }
        if (it != pressables().constEnd() && it->traits.checked) {
            s.checkable = true;
            s.checked = it->traits.checked();
        }
        if (it != pressables().constEnd() && it->traits.opened) {
            s.hasPopup = true;
            s.expandable = true;
            s.expanded = it->traits.opened();
            s.collapsed = !s.expanded;
        }
        // This overwrites the focused state of the base class, so the real keyboard focus is not
        // what such an element reports.
        if (it != pressables().constEnd() && it->traits.current) {
            s.focusable = true;
            s.focused = it->traits.current();
        }
        return s;
    }
    void doAction(const QString& name) override
    {
        if (name != pressAction()) {
            QAccessibleWidget::doAction(name);
            return;
        }
        const auto it = pressables().constFind(object());
        // Whether the press acted is not passed on, as doAction returns nothing.
        if (it != pressables().constEnd() && it->press) it->press();
    }
};

QHash<const QObject*, Accessibility::Traits>& traited()
{
    static QHash<const QObject*, Accessibility::Traits> table;
    return table;
}

class TraitedAccessible : public QAccessibleWidget {
public:
    TraitedAccessible(QWidget* widget, const Accessibility::Traits& traits)
        : QAccessibleWidget(widget, traits.role)
        , m_traits(traits)
    {
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        if (m_traits.modal) s.modal = true;
        return s;
    }
    QString text(QAccessible::Text t) const override
    {
        const QString said = QAccessibleWidget::text(t);
        // A label in another role (a heading) is still called by its text.
        if (t == QAccessible::Name && said.isEmpty())
            if (const auto* label = qobject_cast<const QLabel*>(widget())) return label->text();
        return said;
    }
    // The count, the look-up by index and the index of a child all use the same filtered list, so
    // they agree. With children A, B, C and B left out, the count is 2, child(1) is C and the
    // index of C is 1.
    int childCount() const override { return int(children().size()); }
    QAccessibleInterface* child(int index) const override
    {
        const std::vector<QAccessibleInterface*> kept = children();
        return index >= 0 && size_t(index) < kept.size() ? kept[size_t(index)] : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        const std::vector<QAccessibleInterface*> kept = children();
        const auto at = std::find(kept.cbegin(), kept.cend(), child);
        return at == kept.cend() ? -1 : int(at - kept.cbegin());
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        // With no child at the point, a hit on a combined view stays on the view itself.
        return m_traits.combined ? nullptr : QAccessibleWidget::childAt(x, y);
    }

private:
    // The widget's children as Qt lists them, less the hidden ones that are
    // out of the tree while hidden.
    std::vector<QAccessibleInterface*> children() const
    {
        std::vector<QAccessibleInterface*> kept;
        if (m_traits.combined) return kept;
        for (int i = 0, n = QAccessibleWidget::childCount(); i < n; ++i) {
            QAccessibleInterface* child = QAccessibleWidget::child(i);
            if (!child) continue;
            const QObject* object = child->object();
            // Elements without an object, such as painted ones, are kept. The widget check must
            // precede the cast. isHidden is true only for a widget hidden itself, so a marked
            // child whose parent is merely not shown stays in the list.
            if (object && object->isWidgetType() && object->property(kGoneWhileHidden).toBool() &&
                static_cast<const QWidget*>(object)->isHidden())
                continue;
            kept.push_back(child);
        }
        return kept;
    }

    Accessibility::Traits m_traits;
};

// Setting a name already made and cached the plain element (its change
// event asks for one); dropping it lets the next look-up get ours.
template <typename Ours>
void dropPlainElement(QWidget* widget)
{
    // The query makes an element through factory if none is cached, so the caller's table entry
    // must be in place before this runs. An element that is already ours is left alone.
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(widget);
        made && !dynamic_cast<Ours*>(made))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

// The first match wins: hidden beats pressable, and pressable beats traits, so a widget in both
// tables is built from the pressable one. A null answer leaves the object to Qt's other factories.
QAccessibleInterface* factory(const QString& key, QObject* object)
{
    if (!Accessibility::isWidget(object)) return nullptr;
    if (object->property(kHidden).toBool()) return new HiddenAccessible(static_cast<QWidget*>(object));
    if (const auto it = pressables().constFind(object); it != pressables().constEnd())
        return new PressableAccessible(static_cast<QWidget*>(object), it->role);
    if (const auto it = traited().constFind(object); it != traited().constEnd())
        return new TraitedAccessible(static_cast<QWidget*>(object), *it);
    if (key == QLatin1String("corbelia::MenuPanel"))
        if (auto* panel = qobject_cast<MenuPanel*>(object)) return menuPanelAccessible(panel);
    return nullptr;
}

} // namespace

QWindow* PaintedElementAccessible::window() const
{
    // Null once the host is gone, or while its top-level window has no window handle yet.
    return m_host && m_host->window() ? m_host->window()->windowHandle() : nullptr;
}

void Accessibility::install()
{
    // The initialiser of a static runs once, so every function that needs the factory can call
    // install without counting.
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    (void)installed;
}

#if defined(__clang__) || defined(__GNUC__)
__attribute__((no_sanitize("vptr")))
#endif
bool Accessibility::isWidget(const QObject* object)
{
    return object && object->isWidgetType();
}

void Accessibility::rename(QWidget* widget, const QString& name)
{
    if (widget->accessibleName() != name) widget->setAccessibleName(name);
}

void Accessibility::hide(QWidget* widget)
{
    install();
    widget->setProperty(kHidden, true);
}

void Accessibility::leaveTreeWhileHidden(QWidget* widget)
{
    widget->setProperty(kGoneWhileHidden, true);
}

void Accessibility::makePressable(QWidget* widget, QAccessible::Role role, std::function<bool()> press,
                                  PressableTraits traits)
{
    install();
    // Looked up before the insert: a second call replaces the entry but adds no second connection.
    const bool known = pressables().contains(widget);
    pressables().insert(widget, Pressable{role, std::move(press), std::move(traits)});
    // By the time destroyed is sent the widget part is gone, so the captured pointer serves only
    // as a key.
    if (!known)
        QObject::connect(widget, &QObject::destroyed, [widget] { pressables().remove(widget); });
    dropPlainElement<PressableAccessible>(widget);
}

QAccessible::Role Accessibility::toggleRole()
{
    return QAccessible::CheckBox;
}

void Accessibility::makeToggle(QWidget* widget, std::function<bool()> press, std::function<bool()> checked)
{
    makePressable(widget, toggleRole(), std::move(press), {.selected = nullptr, .checked = std::move(checked)});
}

void Accessibility::makeMenuButton(QWidget* widget, std::function<bool()> press, std::function<bool()> opened)
{
    makePressable(widget, QAccessible::ButtonMenu, std::move(press),
                  {.selected = nullptr, .opened = std::move(opened)});
}

namespace {

// Tells readers that the `changed` parts of a shown control's state turned.
// A control no one sees (a screen's that is going) tells readers nothing.
bool tellStateChanged(QWidget* widget, const QAccessible::State& changed)
{
    // The answer lets selectionChanged skip its second event for a control that is not shown.
    if (!widget->isVisible()) return false;
    QAccessibleStateChangeEvent event(widget, changed);
    QAccessible::updateAccessibility(&event);
    return true;
}

} // namespace

void Accessibility::selectionChanged(QWidget* widget)
{
    QAccessible::State changed;
    changed.selected = true;
    if (!tellStateChanged(widget, changed)) return;
    // The platform's bridge passes on no change of `selected` in a state
    // change: a selection event makes it send the element's selected state.
    QAccessibleEvent selection(widget, QAccessible::Selection);
    QAccessible::updateAccessibility(&selection);
}

void Accessibility::checkedChanged(QWidget* widget)
{
    // The bits in the event name what turned, not the new value, so `checked` is set here for a
    // turn off as well.
    QAccessible::State changed;
    changed.checked = true;
    tellStateChanged(widget, changed);
}

void Accessibility::openedChanged(QWidget* widget)
{
    QAccessible::State changed;
    // state() derives collapsed as the opposite of expanded, so both turn together.
    changed.expanded = true;
    changed.collapsed = true;
    tellStateChanged(widget, changed);
}

void Accessibility::setTraits(QWidget* widget, Traits traits)
{
    install();
    const bool known = traited().contains(widget);
    traited().insert(widget, traits);
    if (!known) QObject::connect(widget, &QObject::destroyed, [widget] { traited().remove(widget); });
    dropPlainElement<TraitedAccessible>(widget);
}

} // namespace corbelia
