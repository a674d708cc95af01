#pragma once

#include "interface/MenuCenter.h"
#include "interface/MenuEntry.h"
#include "library/Node.h"

#include <QPointF>
#include <QRectF>
#include <QStringList>
#include <optional>
#include <vector>

namespace corbelia {

class CanvasModel;

// The canvas's context menus as entries of the application's own menus:
// the empty canvas's, a card's (one card, or the selection holding it), a
// card of an open fan spread's, and a fan card's. Every action holds the
// model weakly and does nothing once it is gone. Menus open through
// MenuCenter under the ids "canvas" and "card:" + the card key.
namespace CanvasMenus {

// New items, uploads, clean-up, selection and zoom; items made from it go
// at `canvasPoint`.
std::vector<MenuEntry> canvasMenu(CanvasModel& model, QPointF canvasPoint);
// Open, open beside, show in the file manager, rename, duplicate, move,
// copy link, folder colour, trash, for `ids` (the card alone or the selection).
std::vector<MenuEntry> cardMenu(CanvasModel& model, const Node& node, const QStringList& ids, bool copied);
// The card menu of a spread's member: no rename, its actions fold the
// spread first, trash goes through the spread, and "Take out of fan".
std::vector<MenuEntry> spreadCardMenu(CanvasModel& model, const Node& node, bool copied);
// Spread out, rename, unstack, move, trash; empty when the key is no fan card.
std::vector<MenuEntry> fanMenu(CanvasModel& model, const QString& key, const QStringList& selection);

// Opening them; anchors are zero-size rectangles in window coordinates.
void showCanvasMenu(CanvasModel& model, const QRectF& anchor, QPointF canvasPoint);
void showCardMenu(CanvasModel& model, const QString& key, const QRectF& anchor,
                  MenuPlacement placement = MenuPlacement::at, const std::optional<QRectF>& trigger = std::nullopt);
// The card's menu asked for by the keys or a reader: the card selected
// alone unless it is selected already, the menu at the card's top-right
// corner, named by the card, with its first row lit where the keys start.
// False when the card is not drawn.
bool showCardMenuAtCard(CanvasModel& model, const QString& key);
// The context-menu keys on the canvas: the keyboard's card's menu (or the
// first selected card's), else the canvas's own at the middle of the view.
void showMenuByKeys(CanvasModel& model);
void showSpreadCardMenu(CanvasModel& model, const QString& id, const QRectF& anchor);

// Only http and https addresses open in the browser.
bool opensInBrowser(const QString& url);

} // namespace CanvasMenus

} // namespace corbelia
