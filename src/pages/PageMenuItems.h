/*
 * Builds a menu entry from a title, an icon and an action, with a fresh id on each call.
 */
#pragma once

#include "interface/MenuEntry.h"

#include <functional>

namespace corbelia {

inline MenuEntry pageMenuItem(const QString& title, const QString& icon, std::function<void()> action) {
    MenuItem i;
    i.id = freshMenuID();
    i.icon = icon;
    i.title = title;
    i.action = std::move(action);
    return MenuEntry::makeItem(std::move(i));
}

} // namespace corbelia
