// The window's accessibility suite, its second layer: the reader's tree
// and names, the stops of the keyboard, and the menus, as a screen reader
// and the keys meet them.

#pragma once

#include "AccessibilityCanvasSteps.h"
#include "AccessibilityListener.h"

#include "interface/MenuCenter.h"
#include "interface/MenuLayer.h"

#include <QAccessible>
#include <QApplication>
#include <functional>
#include <vector>

namespace corbelia::test {

class AccessibleReaderSteps : public AccessibleCanvasSteps {
protected:
    // Every element under `element`, depth first, with the widget each
    // belongs to (its own, or the nearest widget up its parents).
    static void walk(QAccessibleInterface* element, const std::function<void(QAccessibleInterface*, QWidget*)>& visit,
                     QWidget* owner = nullptr, int depth = 0)
    {
        if (!element || depth > 60) return;
        if (element->object() && element->object()->isWidgetType()) owner = static_cast<QWidget*>(element->object());
        visit(element, owner);
        for (int i = 0; i < element->childCount(); ++i) walk(element->child(i), visit, owner, depth + 1);
    }
    // The elements of the window's tree that belong to the canvas (its
    // cards, its chrome), by class and name.
    static QStringList canvasInTheTree()
    {
        QStringList reached;
        walk(QAccessible::queryAccessibleInterface(root), [&](QAccessibleInterface* element, QWidget* owner) {
            if (inCanvas(owner))
                reached << QStringLiteral("%1 '%2'").arg(owner->metaObject()->className(),
                                                         element->text(QAccessible::Name));
        });
        return reached;
    }
    // What a reader says a widget is called.
    static QString spokenName(QWidget* widget)
    {
        QAccessibleInterface* element = widget ? QAccessible::queryAccessibleInterface(widget) : nullptr;
        return element ? element->text(QAccessible::Name).trimmed() : QString();
    }
    // Tab from where the keyboard is until it comes back there, at most
    // `most` times: the names of the stops on the way, the first one last.
    // A stop outside `inside` fails the test and ends the round.
    static QStringList tabRound(const QWidget* inside, int most)
    {
        QWidget* const from = QApplication::focusWidget();
        QStringList stops;
        for (int i = 0; i < most; ++i) {
            press(Qt::Key_Tab);
            QWidget* now = QApplication::focusWidget();
            if (!now || !inside->isAncestorOf(now)) {
                ADD_FAILURE() << "Tab left the panel for " << (now ? now->metaObject()->className() : "nothing");
                break;
            }
            stops << spokenName(now);
            if (now == from) break;
        }
        return stops;
    }
    // The buttons the reader heard take the keyboard, by name.
    static QStringList heardFocusedButtons()
    {
        QStringList heard;
        for (const Heard& one : Listener::of(QAccessible::Focus))
            if (one.role == QAccessible::Button && one.focused) heard << one.name;
        return heard;
    }
    // The list items the reader heard take the focus, by name.
    static QStringList heardFocusedListItems()
    {
        QStringList names;
        for (const Heard& one : Listener::of(QAccessible::Focus))
            if (one.role == QAccessible::ListItem && one.focused) names << one.name;
        return names;
    }
    // The first control of `region` that Tab stops on.
    static QWidget* firstStopIn(QWidget* region)
    {
        for (QWidget* at = region->nextInFocusChain(); at && at != region; at = at->nextInFocusChain())
            if (region->isAncestorOf(at) && (at->focusPolicy() & Qt::TabFocus) && at->isVisible() && at->isEnabled() &&
                !at->focusProxy())
                return at;
        return nullptr;
    }
    static MenuLayer* menuLayer() { return root->findChild<MenuLayer*>(); }
    // The menu that just opened, laid out and at rest.
    static bool menuAtRest()
    {
        return test::waitUntil([] {
            return MenuCenter::shared().current() && !MenuCenter::shared().panelFrame().isEmpty() && menuLayer() &&
                   !menuLayer()->animating();
        });
    }
    static std::vector<MenuItem> enabledMenuItems()
    {
        std::vector<MenuItem> out;
        for (const MenuEntry& e : MenuCenter::shared().current()->entries)
            if (e.isEnabledItem()) out.push_back(e.item);
        return out;
    }
    static QString rowName(const MenuItem& item)
    {
        return item.detail ? item.title + ", " + *item.detail : item.title;
    }
};

} // namespace corbelia::test
