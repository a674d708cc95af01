#pragma once

#include "platform/NodeColor.h"

#include <QColor>
#include <QRectF>
#include <QString>
#include <QUuid>
#include <functional>
#include <optional>
#include <vector>

class QPainter;
class QWidget;

namespace corbelia {

struct MenuEntry;

// A fresh id for a menu row or separator that nothing looks up by id: the
// menu tells rows apart by it while it is open.
inline QString freshMenuID()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// One row of one of the application's own menus.
struct MenuItem {
    QString id;
    std::optional<QString> icon;
    std::optional<QColor> swatch;
    QString title;
    std::optional<QString> detail;
    // A custom drawing in the row's leading column.
    std::function<void(QPainter&, const QRectF&)> glyph;
    std::optional<QString> hint;
    std::optional<bool> checked;
    std::optional<bool> toggle;
    bool keepsOpen = false;
    bool danger = false;
    bool disabled = false;
    std::optional<std::vector<MenuEntry>> submenu;
    std::function<void()> action;
};

// An entry of a menu: an item, a separator, a caption, the row of card
// colours, or an embedded widget (a search field, say).
struct MenuEntry {
    enum class Kind { item, separator, label, swatches, custom };
    Kind kind = Kind::item;
    MenuItem item;
    QString text;  // the separator's or custom entry's id, or the caption
    std::optional<NodeColor> selected;
    std::function<void(NodeColor)> pick;
    // Makes the custom entry's widget; the panel owns it.
    std::function<QWidget*()> view;
    // The custom widget outlives a refresh of the entries while its id stays
    // (a search field keeps its focus and caret as the list below changes),
    // and its `viewState` too: a view drawn from a state is made again only
    // when that state moves.
    bool keepsView = false;
    QString viewState;

    static MenuEntry makeItem(MenuItem item)
    {
        MenuEntry e;
        e.kind = Kind::item;
        e.item = std::move(item);
        return e;
    }
    static MenuEntry separator(const QString& id)
    {
        MenuEntry e;
        e.kind = Kind::separator;
        e.text = id;
        return e;
    }
    static MenuEntry label(const QString& caption)
    {
        MenuEntry e;
        e.kind = Kind::label;
        e.text = caption;
        return e;
    }
    static MenuEntry swatches(std::optional<NodeColor> selected, std::function<void(NodeColor)> pick)
    {
        MenuEntry e;
        e.kind = Kind::swatches;
        e.selected = selected;
        e.pick = std::move(pick);
        return e;
    }
    static MenuEntry custom(const QString& id, std::function<QWidget*()> view)
    {
        MenuEntry e;
        e.kind = Kind::custom;
        e.text = id;
        e.view = std::move(view);
        return e;
    }

    QString id() const
    {
        switch (kind) {
        case Kind::item: return item.id;
        case Kind::separator: return text;
        case Kind::label: return QStringLiteral("label:") + text;
        case Kind::swatches: return QStringLiteral("swatches");
        case Kind::custom: return QStringLiteral("custom:") + text;
        }
        return text;
    }
    bool isEnabledItem() const { return kind == Kind::item && !item.disabled; }
};

} // namespace corbelia
