#pragma once

#include "interface/MenuEntry.h"
#include "library/Block.h"

#include <functional>
#include <vector>

namespace corbelia {

inline MenuEntry pageMenuItem(const QString& title, const QString& icon, std::function<void()> action) {
    MenuItem i;
    i.id = freshMenuID();
    i.icon = icon;
    i.title = title;
    i.action = std::move(action);
    return MenuEntry::makeItem(std::move(i));
}

// A kind a block can be turned into, as the page's menus offer it.
struct BlockKindRow {
    QString title;
    QString icon;
    Block kind;
};

// The kinds of "Turn into", in menu order; a table cell offers the first
// seven (its lines cannot be quotes or code).
inline const std::vector<BlockKindRow>& turnIntoRows() {
    static const std::vector<BlockKindRow> rows = {
        {QStringLiteral("Text"), QStringLiteral("text.document"), Block::p},
        {QStringLiteral("Heading 1"), QStringLiteral("heading.1"), Block::h1},
        {QStringLiteral("Heading 2"), QStringLiteral("heading.2"), Block::h2},
        {QStringLiteral("Heading 3"), QStringLiteral("heading.3"), Block::h3},
        {QStringLiteral("Bulleted list"), QStringLiteral("list.bullet"), Block::ul},
        {QStringLiteral("Numbered list"), QStringLiteral("list.number"), Block::ol},
        {QStringLiteral("To-do list"), QStringLiteral("checklist"), Block::todo},
        {QStringLiteral("Quote"), QStringLiteral("text.quote"), Block::quote},
        {QStringLiteral("Code"), QStringLiteral("chevron.left.forwardslash.chevron.right"), Block::code},
    };
    return rows;
}

} // namespace corbelia
