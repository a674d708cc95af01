#pragma once

#include <QList>

class QWidget;

namespace corbelia {

// Tab in the order a screen is drawn, whenever its controls were made: a
// control made later (a crumb laid out once the row has its width, an
// editor made as its notes load) joins the window's focus chain at its end,
// wherever it is drawn.
namespace DrawnTabOrder {

// The controls under `region` that Tab stops on, shown with it, line by
// line from the top and left to right along a line; a line is the
// controls whose heights overlap.
QList<QWidget*> stopsIn(QWidget* region);

// Puts `stops` one after another in their window's focus chain, the
// first where it was.
void chain(const QList<QWidget*>& stops);

} // namespace DrawnTabOrder

} // namespace corbelia
