#pragma once

#include "canvas/ChromeServices.h"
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

// A yes-or-no service of the app: no when none is registered.
inline bool chromeAsked(const std::function<bool()>& question)
{
    return question && question();
}

// The key label of a command, when the app registered the labels.
inline std::optional<QString> chromeShortcut(const QString& command)
{
    if (const auto& label = ChromeServices::shared().shortcutLabel) return label(command);
    return std::nullopt;
}

} // namespace corbelia
