#pragma once

#include "chrome/CanvasInput.h"
#include "interface/MenuEntry.h"

#include <QUuid>
#include <functional>
#include <optional>

namespace corbelia {

// The rows of the canvas chrome's menus, each with a fresh id.
inline MenuEntry chromeMenuItem(const QString& icon, const QString& title, std::function<void()> action,
                                std::optional<QString> hint = std::nullopt, bool disabled = false)
{
    MenuItem item;
    item.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (!icon.isEmpty()) item.icon = icon;
    item.title = title;
    item.hint = std::move(hint);
    item.disabled = disabled;
    item.action = std::move(action);
    return MenuEntry::makeItem(item);
}

inline MenuEntry chromeSeparator()
{
    return MenuEntry::separator(QUuid::createUuid().toString(QUuid::WithoutBraces));
}

// The key label of a command, when the app registered the labels and the
// command has keys.
inline std::optional<QString> chromeShortcut(const QString& command)
{
    CanvasShortcuts* shortcuts = CanvasShortcuts::current();
    const QString label = shortcuts ? shortcuts->label(command) : QString();
    if (label.isEmpty()) return std::nullopt;
    return label;
}

} // namespace corbelia
