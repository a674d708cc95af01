#pragma once

class QWidget;

namespace corbelia {

// Our own views' places in the accessibility tree: painted menus speak
// through elements of their own, and views that only decorate (the tooltip
// layer, file glyphs) are hidden, children and all.
namespace Accessibility {
void install();
void hide(QWidget* widget);
} // namespace Accessibility

} // namespace corbelia
