#pragma once

#include "interface/MenuEntry.h"

#include <QUuid>
#include <functional>

namespace corbelia {

// The rows of the page text's own menus: each gets a fresh id.
inline QString freshMenuID() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

inline MenuEntry pageMenuItem(const QString& title, const QString& icon, std::function<void()> action) {
    MenuItem i;
    i.id = freshMenuID();
    i.icon = icon;
    i.title = title;
    i.action = std::move(action);
    return MenuEntry::makeItem(std::move(i));
}

} // namespace corbelia
