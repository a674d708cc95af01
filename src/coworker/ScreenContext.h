#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

namespace corbelia {

// What the coworker knows of the screen: the page last shown per item
// (counted from 1), the canvas selection and the text selected in a page.
// The items of the panes are read from the panes when a request is made.
struct ScreenContext {
    enum class Surface { canvas, page, pane, file, website };
    std::optional<QString> itemID;
    Surface surface = Surface::canvas;
    QHash<QString, int> pageByItem;
    QStringList canvasSelection;
    std::optional<QString> selectedText;
    static ScreenContext& shared();
};

} // namespace corbelia
