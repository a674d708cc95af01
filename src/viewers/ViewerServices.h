#pragma once

#include "library/Node.h"

#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace corbelia {

// What the viewer asks of higher folders (panes' screen record, the canvas,
// the navigation history, memory relief). The application fills these in at
// start-up; each one left empty does nothing, so tests and the tool server
// run without them.
struct ViewerServices {
    // The 1-based page the screen record keeps for an item, if any.
    std::function<std::optional<int>(const QString& id)> recordedPage;
    // Writes the 1-based page being read of an item into the screen record.
    std::function<void(const QString& id, int page)> recordPage;
    // Lets the current canvas take the keyboard back.
    std::function<void()> returnKeys;
    // One step back in the navigation history; false when it could not.
    std::function<bool()> navigateBack;
    // Returns memory a large document held to the system a while later.
    std::function<void()> scheduleMemoryRelief;
    // The details panel of an item (title and notes of a file card) with a
    // facts section under `heading` holding `facts`; unset, the viewer shows
    // the facts alone.
    std::function<QWidget*(const Node& node, const QString& heading, QWidget* facts, QWidget* parent)> itemDetails;
    // Whether one of the window's sheets is up (they take the keys).
    std::function<bool()> sheetShown;

    static ViewerServices& shared();
};

} // namespace corbelia
