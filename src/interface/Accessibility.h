#pragma once

#include <QAccessible>
#include <functional>

class QWidget;

namespace corbelia {

// Our own views' places in the accessibility tree: painted menus speak
// through elements of their own, and views that only decorate (the tooltip
// layer, file glyphs) are hidden, children and all; views that act on a
// click can be pressed.
namespace Accessibility {
void install();
void hide(QWidget* widget);
// Gives a painted view that acts on a click a role and a press action, so
// assistive technologies can press it; `press` answers whether it acted.
// Its name and description stay the widget's own.
void makePressable(QWidget* widget, QAccessible::Role role, std::function<bool()> press);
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
} // namespace Accessibility

} // namespace corbelia
