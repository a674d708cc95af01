#pragma once

#include <QRectF>
#include <QString>
#include <functional>
#include <optional>

namespace corbelia {

// What the views of the window need to know of the shell above them to
// decide which one takes the window's keys, and whether the panes are being
// resized: the layers over the screens and the panes. The shell registers the report; without it nothing is open
// over the screens and the main view has the focus. Main thread only.
namespace WindowFocus {

struct Report {
    // The palette, a sheet, the move-to-folder dialog or the coworker panel
    // is open over the screens.
    bool layerOpen = false;
    // The focused pane: "main" for the main view, else a side pane's id.
    QString focusedPane = QStringLiteral("main");
    bool mainShown = true;
    // The focused side pane's frame in window space (top-left origin).
    std::optional<QRectF> focusedFrame;
    // The full-window viewer shows a file.
    bool viewerShowsFile = false;
    // A pane divider is being dragged: views that re-wrap text on a width
    // change do it in steps meanwhile.
    bool resizing = false;
};

void setReport(std::function<Report()> report);
Report report();

} // namespace WindowFocus

} // namespace corbelia
