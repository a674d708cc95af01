#pragma once

#include <QAccessible>
#include <QPointer>
#include <QWidget>
#include <functional>

namespace corbelia {

// A part of a painted view that assistive technologies read as an element
// of its own (a menu row, a result row): it has no object and no children,
// and the interface of the view that paints it is its parent.
class PaintedElementAccessible : public QAccessibleInterface {
public:
    explicit PaintedElementAccessible(QWidget* host)
        : m_host(host)
    {
    }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override;
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_host.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    void setText(QAccessible::Text, const QString&) override {}

private:
    QPointer<QWidget> m_host;
};

// Our own views' places in the accessibility tree: painted menus speak
// through elements of their own, and views that only decorate (the tooltip
// layer, file glyphs) are hidden, children and all; views that act on a
// click can be pressed.
namespace Accessibility {
void install();
void hide(QWidget* widget);
// A view that, while hidden, is out of the tree (a closed menu kept for the
// next one): the element of a parent with traits (the window's) leaves it
// out of its children until it shows again.
void leaveTreeWhileHidden(QWidget* widget);
// Names the widget; a reader hears a new name only when its words change,
// so a view that renames itself on every change it follows stays quiet.
void rename(QWidget* widget, const QString& name);
// Gives a painted view that acts on a click a role and a press action, so
// assistive technologies can press it; `press` answers whether it acted.
// Its name and description stay the widget's own. With `selected`, the
// element can be selected and says whether it is; with `current`, it is
// its list's focused item while that answers true, as a platform list's
// current row is, though the keyboard stays on the list. With `checked`, it
// is checked while that answers true (a toggle is made with makeToggle);
// with `opened`, it opens a menu, shown open while that answers true.
struct PressableTraits {
    std::function<bool()> selected;
    std::function<bool()> current = nullptr;
    std::function<bool()> checked = nullptr;
    std::function<bool()> opened = nullptr;
};
void makePressable(QWidget* widget, QAccessible::Role role, std::function<bool()> press,
                   PressableTraits traits = {});
// The role of every control that turns something on and off, painted or
// not. The desktop's bridge to the accessibility bus (Qt 6.4's) has no
// toggle button: it reads a button as a push button whatever its state and
// passes on its check without saying it can be checked, so a reader hears
// no on or off. A check box it passes on with its check, and a reader says
// checked or not checked.
QAccessible::Role toggleRole();
// A painted view that turns something on and off: pressed as makePressable
// presses it, read in toggleRole, checked while `checked` answers true.
// Tell readers of each turn with checkedChanged.
void makeToggle(QWidget* widget, std::function<bool()> press, std::function<bool()> checked);
// A painted view that opens a menu: a button menu that has a pop-up. The
// desktop's bridge reads that role as a push button and drops the pop-up,
// but passes on whether it is expandable: so it is also expandable,
// expanded while `opened` answers true and collapsed otherwise, as a
// reader hears a button that opens a menu on a web page.
void makeMenuButton(QWidget* widget, std::function<bool()> press, std::function<bool()> opened);
// Tells assistive technologies that the selected state of a view made
// pressable with `selected` changed.
void selectionChanged(QWidget* widget);
// Tells assistive technologies that a toggle made pressable with `checked`
// turned on or off.
void checkedChanged(QWidget* widget);
// Tells assistive technologies that the menu of a menu button opened or
// closed.
void openedChanged(QWidget* widget);
// A role the widget's class cannot say, for views whose meaning is in how
// they are used: a heading, or a modal card that holds the person's
// attention. `combined` makes the view one element read by its own name, its
// children left out.
struct Traits {
    QAccessible::Role role = QAccessible::Client;
    bool modal = false;
    bool combined = false;
};
void setTraits(QWidget* widget, Traits traits);
// Whether an object a factory is asked about is a widget. Qt asks the
// factories about every object, the web engine's own items among them, and
// those are built without type information: the sanitizer's dynamic-type
// check cannot read them and reports any call on them, so this first look,
// which reads no more than the object's flags, is exempt from it.
bool isWidget(const QObject* object);
} // namespace Accessibility

} // namespace corbelia
