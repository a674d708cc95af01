#pragma once

class QWidget;

namespace corbelia {

// Takes a widget out of its window at once and deletes it once control is
// back in the event loop. A view rebuilt from inside a signal of one of its
// own widgets (a rename field's Return that renames what the row shows) must
// not delete that widget while Qt's handler is still running on it; taken
// off its parent now, the retired widget is no longer drawn, laid out or
// found among the parent's children.
void retire(QWidget* widget);

} // namespace corbelia
