#pragma once

class QWidget;

namespace corbelia {

// The trash's column of rows as assistive technologies meet it: a list
// named "Items in the Trash" whose focused item is the current row, as a
// platform list's current row is, though the keyboard stays on the screen.
namespace TrashRowsAccessibility {
// Makes `rows` (a trash screen's column of TrashRow views) that list.
void install(QWidget* rows);
// Tells readers the current row moved: the row it is on now takes the focus.
void currentMoved(QWidget* rows);
} // namespace TrashRowsAccessibility

} // namespace corbelia
