#pragma once

#include <QHash>
#include <QRectF>
#include <QUuid>
#include <functional>
#include <vector>

class QWidget;

namespace corbelia {

struct MenuEntry;

// Places menus opened at a point keep clear of (the chrome's glass pills):
// each marked widget's frame in "window" space while it is on screen.
namespace MenuKeepOffMark {
const QHash<QUuid, QRectF>& frames();
std::vector<QRectF> frameList();
} // namespace MenuKeepOffMark
void menuKeepOff(QWidget* widget);

// Gives a widget a right-click menu drawn by the application's own menus:
// a secondary click (right, or Control-left) opens it 6.6 below the
// pointer. Other input passes as before; a secondary click on editable
// text is left to the text's own menu.
void optionalRightClick(QWidget* widget, const QString& id, bool on, std::function<std::vector<MenuEntry>()> entries);

} // namespace corbelia
