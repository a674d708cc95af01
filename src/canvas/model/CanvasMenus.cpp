/*
 * Builds the canvas's context menus as lists of entries and opens them through the shared
 * MenuCenter. There are lists for the empty canvas, for a card, for a card in an open spread (the
 * card's list, reworked) and for a fan; the show functions choose the list, the cards it acts on
 * and the place. Actions run later than the building, so they carry copies of ids and points and
 * reach the model through a guarded pointer. Card and fan menus open under "card:" and the key,
 * which is how they are found again to be refreshed or checked.
 */
#include "canvas/model/CanvasMenus.h"

#include "chrome/FileOpening.h"

#include "canvas/model/CanvasModel.h"
#include "chrome/CanvasInput.h"
#include "chrome/CanvasPanes.h"
#include "canvas/model/CanvasWebsites.h"
#include "chrome/CanvasWindow.h"
#include "chrome/ChromeMenuItems.h"
#include "library/Library.h"
#include "platform/PlatformWords.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QPointer>
#include <QUrl>

namespace corbelia::CanvasMenus {

namespace {

MenuEntry separator()
{
    return MenuEntry::separator(freshMenuID());
}

// An item whose action runs on the model only while it lives.
MenuEntry item(CanvasModel& model, const QString& title, const QString& icon, std::function<void(CanvasModel&)> run,
               bool disabled = false, const std::optional<QString>& hint = std::nullopt, bool danger = false)
{
    MenuItem it;
    it.id = freshMenuID();
    it.title = title;
    it.icon = icon;
    it.hint = hint;
    it.disabled = disabled;
    it.danger = danger;
    // The menu can outlive the model, so the action holds a QPointer, which turns null when the
    // model is deleted; the choice then does nothing.
    QPointer<CanvasModel> self(&model);
    it.action = [self, run = std::move(run)] {
        if (self) run(*self);
    };
    return MenuEntry::makeItem(std::move(it));
}

// Counts the items after fans are expanded, not the cards selected: one fan of three reads "Move 3
// to Trash". Below two there is no number.
QString trashTitle(qsizetype targets)
{
    return targets >= 2 ? QStringLiteral("Move ") + QString::number(targets) + QStringLiteral(" to Trash")
                        : QStringLiteral("Move to Trash");
}

std::optional<QUrl> webAddress(const Node& node)
{
    if (node.kind != NodeKind::link || !node.url) return std::nullopt;
    const QUrl url(*node.url, QUrl::StrictMode);
    // Asks only that there is a scheme, not which one; the browser row checks that itself when it
    // is chosen.
    if (!url.isValid() || url.scheme().isEmpty()) return std::nullopt;
    return url;
}

void openMoveDialog(CanvasModel& model, const QStringList& ids)
{
    if (CanvasMoves* moves = CanvasMoves::current()) moves->open(model.library(), ids, model.folderID());
}

// Puts the link on the clipboard, then rebuilds the menu that is still open with copied set, so
// that its row turns to "Copied link" with a checkmark.
void copyLink(CanvasModel& model, const Node& node, const QStringList& ids)
{
    QGuiApplication::clipboard()->setText(QStringLiteral("corbelia://item/") + node.id);
    bool inSpread = false;
    if (model.spread().fan) {
        // The rebuilt list must be of the same sort as the one on screen. The card has the
        // spread's menu only if the fan that holds it is the one spread out; a spread being open
        // is not enough.
        Fans::shared().load();
        const std::optional<Fans::Fan> holder = Fans::shared().fanContaining(node.id);
        inSpread = holder && holder->id == *model.spread().fan;
    }
    MenuCenter::shared().refresh(QStringLiteral("card:") + node.id,
                                 inSpread ? spreadCardMenu(model, node, true) : cardMenu(model, node, ids, true));
}

} // namespace

bool opensInBrowser(const QString& url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    // The host is required too, so an address such as "https:" with nothing after it does not
    // pass.
    return parsed.isValid() && (scheme == u"http" || scheme == u"https") && !parsed.host().isEmpty();
}

std::vector<MenuEntry> canvasMenu(CanvasModel& model, QPointF canvasPoint)
{
    const bool empty = model.folderNodes().isEmpty();
    // Worked out as the menu is built: zoom wants a point of the view, while new items want the
    // canvas point. Both stay those of the moment the menu was asked for.
    const QPointF viewPoint = model.viewPoint(canvasPoint);
    std::vector<MenuEntry> entries;
    entries.push_back(item(model, QStringLiteral("New page"), QStringLiteral("document.badge.plus"),
                           [canvasPoint](CanvasModel& m) { m.newItem(NodeKind::page, canvasPoint); }));
    entries.push_back(item(model, QStringLiteral("New folder"), QStringLiteral("folder.badge.plus"),
                           [canvasPoint](CanvasModel& m) { m.newItem(NodeKind::folder, canvasPoint); }));
    entries.push_back(item(model, QStringLiteral("Upload files…"), QStringLiteral("document.badge.arrow.up"),
                           [canvasPoint](CanvasModel& m) { m.chooseFiles(false, canvasPoint); }));
    entries.push_back(item(model, QStringLiteral("Import folder…"), QStringLiteral("arrow.turn.left.up"),
                           [canvasPoint](CanvasModel& m) { m.chooseFiles(true, canvasPoint); }));
    entries.push_back(separator());
    entries.push_back(item(model, QStringLiteral("Clean up"), QStringLiteral("square.grid.2x2"),
                           [](CanvasModel& m) { m.cleanUp(CleanUpOrder::position, true); }, empty,
                           chromeShortcut(QStringLiteral("cleanUp"))));
    entries.push_back(MenuEntry::label(QStringLiteral("Clean up by")));
    const std::pair<const char*, std::pair<const char*, CleanUpOrder>> orders[] = {
        {"Name", {"textformat", CleanUpOrder::name}},
        {"Kind", {"folder", CleanUpOrder::kind}},
        {"Date edited", {"clock", CleanUpOrder::dateEdited}},
    };
    for (const auto& [title, rest] : orders) {
        const CleanUpOrder order = rest.second;
        entries.push_back(item(model, QLatin1String(title), QLatin1String(rest.first),
                               [order](CanvasModel& m) { m.cleanUp(order, false); }, empty));
    }
    entries.push_back(separator());
    entries.push_back(item(model, QStringLiteral("Select all"), QStringLiteral("checklist"),
                           [](CanvasModel& m) { m.selectAll(); }, empty, QStringLiteral("⌘A")));
    entries.push_back(item(model, QStringLiteral("Fit to content"), QStringLiteral("arrow.up.left.and.arrow.down.right"),
                           [](CanvasModel& m) { m.zoomToFit(); }, empty));
    entries.push_back(item(model, QStringLiteral("Zoom to 100%"), QStringLiteral("1.magnifyingglass"),
                           [viewPoint](CanvasModel& m) { m.zoom(1.0, viewPoint, true); }, false,
                           QStringLiteral("⌘0")));
    return entries;
}

// node is the card the menu is about, ids the cards it covers, which may include keys of fans, and
// targets the items with those fans expanded. With a page and a fan of three selected there are
// two ids and four targets. Rows that make sense for one card only act on node and are disabled or
// left out when there is more than one id.
std::vector<MenuEntry> cardMenu(CanvasModel& model, const Node& node, const QStringList& ids, bool copied)
{
    Library& library = model.library();
    const QStringList targets = model.expandFanKeys(ids);
    const bool several = ids.size() > 1;
    QStringList fileURLs;
    for (const QString& id : targets) {
        // Only folders and files that are not missing have a place to be shown; the others are
        // passed over, and with none left the row is not added at all.
        const Node* target = library.nodePtr(id);
        if (!target || (target->kind != NodeKind::folder && target->kind != NodeKind::file) ||
            library.linkSync().isMissing(*target))
            continue;
        // A file edited through a kept copy is shown where its original is.
        std::optional<QString> url = library.editOriginalURL(id);
        if (!url) url = library.url(*target);
        if (url) fileURLs.append(*url);
    }
    std::vector<MenuEntry> entries;
    entries.push_back(item(model, QStringLiteral("Open"), QStringLiteral("arrow.up.right"),
                           [node](CanvasModel& m) { m.open(node, std::nullopt); }, several));
    if (!several && library.linkSync().isMissing(node))
        entries.push_back(item(model, QStringLiteral("Locate…"), QStringLiteral("magnifyingglass"),
                               [id = node.id](CanvasModel& m) { m.library().linkSync().locate(id); }));
    if (const std::optional<QUrl> address = webAddress(node)) {
        MenuItem browser;
        browser.id = freshMenuID();
        browser.title = QStringLiteral("Open in browser");
        browser.icon = QStringLiteral("arrow.up.right.square");
        browser.disabled = several;
        // Only web pages: an address of another scheme could start any program.
        browser.action = [url = *address] {
            if (opensInBrowser(url.toString())) QDesktopServices::openUrl(url);
        };
        entries.push_back(MenuEntry::makeItem(std::move(browser)));
        MenuItem again;
        again.id = freshMenuID();
        again.title = QStringLiteral("Take the picture again");
        again.icon = QStringLiteral("arrow.clockwise");
        again.disabled = several;
        // The websites object is looked up when the row is chosen, not when it is built, as it may
        // have come or gone meanwhile.
        again.action = [id = node.id, url = address->toString()] {
            if (CanvasWebsites* websites = CanvasWebsites::current()) websites->retakePicture(id, url);
        };
        entries.push_back(MenuEntry::makeItem(std::move(again)));
    }
    entries.push_back(item(model, QStringLiteral("Open beside"), QStringLiteral("sidebar.right"),
                           [node](CanvasModel& m) {
                               // The selection is cleared before the pane opens, as the shortcut
                               // in CanvasKeys does too.
                               m.setSelection({});
                               if (CanvasPanes* panes = CanvasPanes::current()) panes->open(node.id, node.kind);
                           },
                           several, chromeShortcut(QStringLiteral("openBeside"))));
    if (!fileURLs.isEmpty()) {
        MenuItem show;
        show.id = freshMenuID();
        show.title = platformWords(QStringLiteral("Show in Finder"));
        show.icon = QStringLiteral("finder");
        show.action = [fileURLs] {
            if (CanvasWindow* window = CanvasWindow::current()) window->showInFiles(fileURLs);
        };
        entries.push_back(MenuEntry::makeItem(std::move(show)));
    }
    if (!several)
        if (std::optional<MenuEntry> version = FileVersionRows::row(library, node)) entries.push_back(std::move(*version));
    entries.push_back(separator());
    entries.push_back(item(model, QStringLiteral("Rename"), QStringLiteral("pencil.and.scribble"),
                           [id = node.id](CanvasModel& m) {
                               m.reveal(id);
                               m.setRenaming(id);
                           },
                           several, chromeShortcut(QStringLiteral("rename"))));
    if (!targets.isEmpty())
        entries.push_back(item(model, QStringLiteral("Duplicate"), QStringLiteral("plus.square.on.square"),
                               [ids](CanvasModel& m) { m.duplicate(ids); }, false, QStringLiteral("⌘D")));
    // Gets the expanded items, whereas Duplicate and the trash row hand on the ids as they are,
    // with the keys of fans still among them.
    entries.push_back(item(model, QStringLiteral("Move…"), QStringLiteral("folder"),
                           [targets](CanvasModel& m) { openMoveDialog(m, targets); }));
    {
        MenuItem link;
        // A fixed id where other rows get a fresh one: choosing this row rebuilds the list while
        // the menu stays open, and the id lets the row be known as the same one.
        link.id = QStringLiteral("copy-link");
        link.keepsOpen = true;
        link.disabled = several;
        link.title = copied ? QStringLiteral("Copied link") : QStringLiteral("Copy link");
        link.icon = copied ? QStringLiteral("checkmark") : QStringLiteral("link");
        QPointer<CanvasModel> self(&model);
        // Carries the node and ids because copyLink needs them to build the list again. With the
        // model gone there is no list to refresh, but the link is still copied.
        link.action = [self, node, ids] {
            if (self)
                copyLink(*self, node, ids);
            else
                QGuiApplication::clipboard()->setText(QStringLiteral("corbelia://item/") + node.id);
        };
        entries.push_back(MenuEntry::makeItem(std::move(link)));
    }
    if (node.kind == NodeKind::folder) {
        entries.push_back(separator());
        MenuEntry colours;
        colours.kind = MenuEntry::Kind::swatches;
        // With several cards no colour is marked, as they may differ; a pick still goes to them
        // all.
        if (!several) colours.selected = node.color;
        QPointer<CanvasModel> self(&model);
        colours.pick = [self, ids](NodeColor color) {
            if (self) self->library().setColor(ids, color);
        };
        entries.push_back(std::move(colours));
    }
    entries.push_back(separator());
    entries.push_back(item(model, trashTitle(targets.size()), QStringLiteral("trash"),
                           [ids](CanvasModel& m) { m.moveToTrash(ids); }, false, QStringLiteral("⌫"), true));
    return entries;
}

// Starts from the card's own list for this one card and changes it, so a row added to cardMenu
// shows up here too. Rows are told apart by their title or icon: changing the title "Rename" or
// the icon "trash" there means changing it here as well.
std::vector<MenuEntry> spreadCardMenu(CanvasModel& model, const Node& node, bool copied)
{
    std::vector<MenuEntry> entries;
    QPointer<CanvasModel> self(&model);
    for (MenuEntry& entry : cardMenu(model, node, {node.id}, copied)) {
        if (entry.kind != MenuEntry::Kind::item) {
            // Separators, labels and swatches carry no item action to wrap, so they go over
            // unchanged.
            entries.push_back(std::move(entry));
            continue;
        }
        MenuItem& it = entry.item;
        if (it.title == u"Rename") continue;
        if (it.icon == u"trash") {
            // Replaced, not wrapped: the spread takes the card out itself and is not closed first,
            // unlike with the rows below.
            it.action = [self, id = node.id] {
                if (self) self->trashFromSpread(id);
            };
        } else if (!it.disabled && it.action) {
            // Every other enabled row closes the spread before its own action runs. The old action
            // is moved into the new one before it is overwritten, so it is not lost.
            it.action = [self, run = std::move(it.action)] {
                if (self) self->closeSpread(true);
                run();
            };
        }
        entries.push_back(std::move(entry));
    }
    MenuEntry takeOut = item(model, QStringLiteral("Take out of fan"), QStringLiteral("rectangle.stack.badge.minus"),
                             [id = node.id](CanvasModel& m) { m.takeOutOfFan(id); });
    std::size_t at = entries.size();
    if (node.kind == NodeKind::link) {
        // For a link the new rows go in right after Open, ahead of the browser rows.
        at = entries.empty() ? 0 : 1;
    } else {
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (entries[i].kind == MenuEntry::Kind::separator) {
                // Other cards get them at the end of their first group. With Open, Open beside and
                // then a separator, at is 2, and the list becomes Open, Open beside, separator,
                // Take out of fan, separator and the rest. With no separator they go at the end.
                at = i;
                break;
            }
    }
    entries.insert(entries.begin() + qsizetype(at), {separator(), std::move(takeOut)});
    return entries;
}

std::vector<MenuEntry> fanMenu(CanvasModel& model, const QString& key, const QStringList& selection)
{
    // An empty list when the key is no longer that of a fan; showCardMenu makes sure of the fan
    // before it calls.
    if (!model.fan(key)) return {};
    const bool several = selection.size() >= 2;
    // Move… and the count in the trash title go by the items inside the fans, while the trash
    // action gets the selected keys, so that a fan is handed over as a fan.
    const QStringList targets = model.expandFanKeys(selection);
    std::vector<MenuEntry> entries;
    entries.push_back(item(model, QStringLiteral("Spread out"), QStringLiteral("rectangle.stack"),
                           [key](CanvasModel& m) { m.openSpread(key); }, several));
    entries.push_back(separator());
    entries.push_back(item(model, QStringLiteral("Rename"), QStringLiteral("pencil.and.scribble"),
                           [key](CanvasModel& m) {
                               m.reveal(key);
                               m.setRenaming(key);
                           },
                           several, chromeShortcut(QStringLiteral("rename"))));
    entries.push_back(item(model, QStringLiteral("Unstack"), QStringLiteral("square.grid.3x1.below.line.grid.1x2"),
                           [key](CanvasModel& m) { m.unstack(key); }, several));
    entries.push_back(item(model, QStringLiteral("Move…"), QStringLiteral("folder"),
                           [targets](CanvasModel& m) { openMoveDialog(m, targets); }));
    entries.push_back(separator());
    entries.push_back(item(model, trashTitle(targets.size()), QStringLiteral("trash"),
                           [selection](CanvasModel& m) { m.moveToTrash(selection); }, false, QStringLiteral("⌫"),
                           true));
    return entries;
}

void showCanvasMenu(CanvasModel& model, const QRectF& anchor, QPointF canvasPoint)
{
    MenuCenter::shared().open(QStringLiteral("canvas"), QRectF(anchor.left(), anchor.top() - 4.4, 0, 0),
                              MenuPlacement::at, 236, canvasMenu(model, canvasPoint));
}

void showCardMenu(CanvasModel& model, const QString& key, const QRectF& anchor, MenuPlacement placement,
                  const std::optional<QRectF>& trigger)
{
    QStringList ids = {key};
    // A menu on a selected card covers the whole selection, one on any other card just that card:
    // with A and B selected, asking on A covers both, asking on C covers C alone.
    if (model.selection().contains(key)) ids = QStringList(model.selection().cbegin(), model.selection().cend());
    std::vector<MenuEntry> entries;
    if (model.fan(key)) {
        entries = fanMenu(model, key, ids);
    } else {
        const std::optional<Node> node = model.library().node(key);
        // The item may be gone by now; then no menu opens, and showCardMenuAtCard finds that out
        // by asking isOpen.
        if (!node) return;
        entries = cardMenu(model, *node, ids, false);
    }
    // The keyboard is on the card the menu is about, so that the menu, gone
    // without a choice, gives it back to that card, heard there.
    model.putKeysOn(key);
    MenuCenter::shared().open(QStringLiteral("card:") + key, anchor, placement, 260, std::move(entries),
                              std::nullopt, false, false, trigger);
}

bool showCardMenuAtCard(CanvasModel& model, const QString& key)
{
    const std::optional<QRectF> onScreen = model.screenRect(key);
    if (!onScreen) return false;
    // Selected only if it was not yet, so that a selection of several cards stays whole and the
    // menu covers them all.
    if (!model.selection().contains(key)) model.select({key}, false);
    // screenRect is measured from the canvas view, but menus are placed in the window, so the
    // view's corner is added.
    const QRectF card = onScreen->translated(model.frameInWindow().topLeft());
    // The card is the trigger: what the menu is about, for a reader, as the
    // corner itself lies just off the card.
    showCardMenu(model, key, QRectF(card.topRight(), QSizeF(0, 0)), MenuPlacement::at, card);
    // showCardMenu reports nothing back, so the menu center is asked. False lets the caller fall
    // back to the canvas menu.
    if (!MenuCenter::shared().isOpen(QStringLiteral("card:") + key)) return false;
    MenuCenter::shared().highlightFirst();
    return true;
}

// Picks the card in three steps: the one with the keyboard if it is also selected, else the first
// selected one in the order of placedNodes, else none. With no card, or one whose menu could not
// be shown, the canvas menu opens in the middle of the view.
void showMenuByKeys(CanvasModel& model)
{
    model.pruneSelection();
    std::optional<QString> key = model.keyboardCard();
    // A card that has the keyboard but is not selected is set aside, so that the menu is about
    // what the user sees selected.
    if (key && !model.selection().contains(*key)) key.reset();
    if (!key && !model.selection().isEmpty())
        for (const Node& node : model.placedNodes())
            if (model.selection().contains(node.id)) {
                key = node.id;
                break;
            }
    if (key && showCardMenuAtCard(model, *key)) return;
    const QPointF middle(model.viewport().width() / 2, model.viewport().height() / 2);
    // The anchor is in window points, the canvas point is worked out from view points: with a view
    // of 800 by 600 at (200, 50) the middle is (400, 300) and the anchor (600, 350).
    showCanvasMenu(model, QRectF(model.frameInWindow().topLeft() + middle, QSizeF(0, 0)),
                   model.canvasPoint(middle));
    MenuCenter::shared().highlightFirst();
}

void showSpreadCardMenu(CanvasModel& model, const QString& id, const QRectF& anchor)
{
    const std::optional<Node> node = model.library().node(id);
    if (!node) return;
    // Opened under the same "card:" id as a card's menu on the canvas, which is the id copyLink
    // refreshes.
    MenuCenter::shared().open(QStringLiteral("card:") + id, anchor, MenuPlacement::at, 260,
                              spreadCardMenu(model, *node, false));
}

} // namespace corbelia::CanvasMenus
