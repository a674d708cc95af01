/*
 * Decides whether a key belongs to the canvas and carries out what it does. handle is the way in:
 * it notes the state of Escape and Space, lets Escape step back from an open website or page,
 * gives an open spread its keys, and only then, if the canvas owns the keyboard, goes on to
 * buttons, Space, the menu key, the changeable shortcuts and the fixed keys. The order of these
 * steps is the precedence of the keys. A result of false leaves the key to whatever else wants it.
 */
#include "canvas/model/CanvasKeys.h"

#include "canvas/model/CanvasMenus.h"
#include "canvas/model/CanvasModel.h"
#include "chrome/CanvasInput.h"
#include "chrome/CanvasPanes.h"
#include "chrome/CanvasSurfaces.h"
#include "chrome/CanvasWindow.h"
#include "chrome/FileOpening.h"
#include "interface/KeyCodes.h"
#include "library/Library.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMenuBar>
#include <QWidget>

namespace corbelia {

Qt::KeyboardModifiers KeyPress::held() const
{
    // Other flags, such as the one Qt sets for keypad keys, are dropped, so that the exact
    // comparisons below (Control alone, Shift alone, nothing held) are not upset by them.
    return modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
}

namespace CanvasKeys {

namespace {

bool isKeyWindow(const KeyPress& key)
{
    return CanvasKeys::isKeyWindow(key.window);
}

bool isCanvasWindow(const CanvasModel& model, const KeyPress& key)
{
    // While the model has no window, a key from any window will do; a key without a window never
    // does.
    return key.window && (!model.window() || key.window == model.window());
}

bool mainPaneHasKeys()
{
    return askProvider(&CanvasPanes::mainFocused, true) && askProvider(&CanvasPanes::mainShown, true);
}

bool dividerKeysEnded()
{
    return askProvider(&CanvasPanes::cancelDividerKeys);
}

bool viewerCovers()
{
    // A viewer closed in this same turn still counts as covering, so that the key that closed it
    // does not also act on the canvas behind it.
    return FileOpening::showing() || FileOpening::closedThisTurn();
}

bool surfacesClosed()
{
    return !askProvider(&CanvasSurfaces::menuOpen) && !askProvider(&CanvasSurfaces::paletteOpen) &&
           !askProvider(&CanvasCoworker::isOpen) && !askProvider(&CanvasSurfaces::sheetShown) &&
           !askProvider(&CanvasMoves::isOpen);
}

bool isCommand(const KeyPress& key)
{
    return key.modifiers & Qt::ControlModifier;
}

// Escape with a website or page open goes back in the history; when that
// does not leave the screen, the screen closes.
bool backOrClose(CanvasModel& model, bool link)
{
    // Reads the id afresh at each call, so that the screen before and after going back can be
    // compared.
    const auto shownID = [&] {
        const std::optional<Node>& open = link ? model.openLink() : model.openPage();
        return open ? std::optional<QString>(open->id) : std::nullopt;
    };
    const std::optional<QString> before = shownID();
    const bool went = askProvider(&CanvasWindow::goBack);
    // Closes when there was no step back, or when the step left the same item open. Going back
    // from website A to website B changes the id, so B stays open; if A is still shown afterwards,
    // A is closed.
    if (!went || (before && shownID() == before)) {
        if (link)
            model.setOpenLink(std::nullopt);
        else
            model.setOpenPage(std::nullopt);
    }
    return true;
}

// The spread holds on to the keyboard: apart from Command keys, each key counts as used even when
// it does nothing, so that none of them reaches the cards behind.
bool spreadKey(CanvasModel& model, const KeyPress& key)
{
    if (isCommand(key)) return false; // on to the menus
    const QList<Node> members = model.spreadMembers();
    const int count = int(members.size());
    const int focus = model.spread().focus;
    switch (key.code) {
    case KeyCodes::deleteKey:
    case KeyCodes::forwardDelete:
        // The focus may lie outside the members, for one when there are none, so it is checked
        // before it is used as an index.
        if (focus >= 0 && focus < count) model.trashFromSpread(members[focus].id);
        return true;
    case KeyCodes::left:
    case KeyCodes::up:
        // Adding count before the remainder keeps it from going negative: from item 0 of 5 the
        // step back gives (0 - 1 + 5) % 5 = 4, the last one. The guard on count also keeps the
        // remainder from dividing by zero.
        if (count > 0) model.setSpreadFocus((focus - 1 + count) % count, true);
        return true;
    case KeyCodes::right:
    case KeyCodes::down:
        if (count > 0) model.setSpreadFocus((focus + 1) % count, true);
        return true;
    case KeyCodes::tab:
        if (count > 0)
            model.setSpreadFocus((key.held() & Qt::ShiftModifier) ? (focus - 1 + count) % count : (focus + 1) % count,
                                 true);
        return true;
    case KeyCodes::returnKey:
    case KeyCodes::keypadEnter:
        if (focus >= 0 && focus < count) {
            const QRectF frame = model.spread().frames.value(members[focus].id);
            // The spread's frames are measured in the window, and the open call gets one measured
            // from the canvas view: a frame at (300, 200) with the view at (40, 60) is handed on
            // at (260, 140).
            model.openFromSpread(members[focus], frame.translated(-model.frameInWindow().topLeft()));
        }
        return true;
    case KeyCodes::escape:
        model.closeSpread(true);
        return true;
    default:
        return true; // a spread takes every other plain key
    }
}

bool commandKey(CanvasModel& model, const KeyPress& key)
{
    // Control and none of the other three modifiers. Paste, copy, duplicate and trash insist on
    // it; the zoom keys, select all and going up do not, so Shift held with the = key still zooms
    // in.
    const bool commandAlone = key.held() == Qt::ControlModifier;
    const std::optional<QChar> character = KeyCodes::character(key.code);
    const QPointF centre(model.viewport().width() / 2, model.viewport().height() / 2);
    if (character == u'0') {
        model.zoom(1, centre, true);
        return true;
    }
    if (character == u'=') {
        // Steps from the target zoom and not from the one shown at the moment, so that quick
        // presses add up: from 1, two of them aim at 1.2 and then 1.44.
        model.zoom(model.targetZoom() * 1.2, centre, true);
        return true;
    }
    if (character == u'-') {
        model.zoom(model.targetZoom() / 1.2, centre, true);
        return true;
    }
    if (character == u'a') {
        model.selectAll();
        return true;
    }
    if (character == u'v' && commandAlone) {
        return askProvider(&CanvasWindow::pasteClipboard);
    }
    if (character == u'c' && commandAlone) return model.copySelection();
    if (character == u'd' && commandAlone) {
        // Pruned first, so that the test for an empty selection and the list handed on are made
        // from the same, current selection. The key counts as used even if nothing is left.
        model.pruneSelection();
        if (!model.selection().isEmpty()) model.duplicate(QStringList(model.selection().cbegin(), model.selection().cend()));
        return true;
    }
    if (key.code == KeyCodes::deleteKey && commandAlone) {
        model.pruneSelection();
        if (!model.selection().isEmpty())
            model.moveToTrash(QStringList(model.selection().cbegin(), model.selection().cend()));
        return true;
    }
    if (key.code == KeyCodes::up) {
        model.goUp();
        return true;
    }
    return false;
}

bool plainKey(CanvasModel& model, const KeyPress& key)
{
    switch (key.code) {
    case KeyCodes::deleteKey:
    case KeyCodes::forwardDelete:
        model.pruneSelection();
        if (!model.selection().isEmpty())
            model.moveToTrash(QStringList(model.selection().cbegin(), model.selection().cend()));
        return true;
    case KeyCodes::escape:
        // One press of Escape ends one thing only, the most passing first: a drag, then a marquee,
        // then a renaming, then the selection. With a card selected and being renamed, the first
        // press ends the renaming and the second clears the selection.
        if (model.callOffDrag()) return true;
        if (model.marqueeStart() || model.marquee()) {
            model.callOffMarquee();
            return true;
        }
        if (model.renaming()) {
            model.setRenaming(std::nullopt);
            return true;
        }
        if (!model.selection().isEmpty()) {
            model.setSelection({});
            Q_EMIT model.keysPassedOn();
        }
        return true;
    case KeyCodes::left:
    case KeyCodes::right:
    case KeyCodes::down:
    case KeyCodes::up:
        model.moveSelection(key.code, key.held() & Qt::ShiftModifier);
        return true;
    case KeyCodes::returnKey:
    case KeyCodes::keypadEnter:
        model.pruneSelection();
        // Return opens a card only when it is the sole one selected; with none or several the key
        // is used up without effect.
        if (model.selection().size() == 1)
            if (const std::optional<Node> node = model.node(*model.selection().cbegin())) model.open(*node, std::nullopt);
        return true;
    default:
        return false;
    }
}

bool matches(const char* command, const KeyPress& key)
{
    CanvasShortcuts* shortcuts = CanvasShortcuts::current();
    // With no shortcuts object around, no changeable command matches, and the key goes on to the
    // fixed ones.
    return shortcuts && shortcuts->matches(QLatin1String(command), key);
}

// The desktop's keys for a context menu: the Menu key, Shift+F10.
bool asksForMenu(const KeyPress& key)
{
    // The Menu key counts only with no modifier held, and F10 only with Shift and nothing else.
    if (key.code == KeyCodes::contextMenu) return !key.held();
    return key.code == KeyCodes::functionKeyCode(10) && key.held() == Qt::ShiftModifier;
}

// Space, Return or Enter with no modifier: the keys that press a button.
bool pressesButton(const KeyPress& key)
{
    return !key.held() && (key.code == KeyCodes::space || key.code == KeyCodes::returnKey ||
                           key.code == KeyCodes::keypadEnter);
}

} // namespace

QAbstractButton* buttonWithKeys()
{
    auto* button = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
    return button && button->isVisible() && button->isEnabled() ? button : nullptr;
}

bool isKeyWindow(QWidget* window)
{
    if (!window) return false;
    CanvasKeyboard* keyboard = CanvasKeyboard::current();
    // Without a keyboard object to ask, Qt's own idea of the active window decides.
    return keyboard ? keyboard->isKeyWindow(window) : window->isActiveWindow();
}

bool canvasOwnsKeys(const CanvasModel& model)
{
    return !askProvider(&CanvasSurfaces::menuOpen) && !viewerCovers() && !askProvider(&CanvasSurfaces::paletteOpen) &&
           !askProvider(&CanvasSurfaces::sheetShown) && !askProvider(&CanvasSurfaces::updatePanelShown) &&
           !askProvider(&CanvasMoves::isOpen) && !askProvider(&CanvasCoworker::isOpen) && mainPaneHasKeys() &&
           !askProvider(&CanvasPanes::dividerMovedByKeys) && !askProvider(&ViewerKeyFocus::viewerHasKeys) &&
           !model.openPage() && !model.openLink() && !model.showTrash() && !model.spread().fan;
}

// Unlike canvasOwnsKeys, this does not ask about an open page or website: handle uses it to step
// back from just those screens, so they must not close the gate.
bool isCanvasEscape(const CanvasModel& model, const KeyPress& key)
{
    if (!key.down || key.code != KeyCodes::escape || key.held()) return false;
    if (!isKeyWindow(key) || !isCanvasWindow(model, key)) return false;
    if (askProvider(&CanvasKeyboard::textHasKeys) || askProvider(&CanvasKeyboard::mouseButtonDown)) return false;
    if (!surfacesClosed() || askProvider(&CanvasSurfaces::linkDialogOpen) || FileOpening::showing() ||
        askProvider(&CanvasSurfaces::updatePanelShown))
        return false;
    if (!mainPaneHasKeys()) return false;
    // Asked last because asking also lets the divider go: a key turned down by an earlier test
    // must not do that. If there was a divider to let go, this Escape is spent on it.
    return !dividerKeysEnded();
}

bool handle(CanvasModel& model, const KeyPress& key)
{
    // The drag watch asks each frame whether Escape is down, wherever it went.
    if (key.code == KeyCodes::escape && !key.repeat) CanvasModel::escapeHeld = key.down;
    // The menu bar entered by Alt or F10 keeps its own keys (Escape leaves it).
    if (qobject_cast<QMenuBar*>(QApplication::focusWidget())) return false;
    // Space let go.
    if (!key.down && key.code == KeyCodes::space && CanvasModel::spaceHeld && isCanvasWindow(model, key)) {
        // Letting go of Space is dealt with before the gates for key presses, so that panning ends
        // even if a menu or dialog came up while Space was down. Who owns the keyboard only
        // decides whether the key counts as used.
        CanvasModel::spaceHeld = false;
        CanvasModel::handShown = false;
        return canvasOwnsKeys(model);
    }
    // The Escape chain of the screens over the canvas.
    if (isCanvasEscape(model, key)) {
        // A website is looked at before a page, so with both open Escape acts on the website.
        if (model.openLink()) return backOrClose(model, true);
        if (model.openPage()) return backOrClose(model, false);
    }
    // From here on only presses matter; other releases are left alone.
    if (!key.down) return false;
    if (model.spread().shown && !model.spread().leaving) {
        const bool free = isKeyWindow(key) && isCanvasWindow(model, key) && surfacesClosed() && !model.openPage() &&
                          !model.openLink() && !model.showTrash() && !viewerCovers() && mainPaneHasKeys() &&
                          !dividerKeysEnded() && !askProvider(&CanvasKeyboard::textHasKeys);
        // When something lies over the spread its keys are not taken here. They do not fall to the
        // cards either, as canvasOwnsKeys is false while the spread has a fan.
        if (free) return spreadKey(model, key);
    }
    if (!isKeyWindow(key) || !isCanvasWindow(model, key) || !canvasOwnsKeys(model) ||
        askProvider(&CanvasKeyboard::textHasKeys))
        return false;
    // Has to come before Space for panning and Return for opening, since a button holding the
    // keyboard goes ahead of both.
    if (pressesButton(key)) {
        if (QAbstractButton* button = buttonWithKeys()) {
            // Space presses the button itself (down with the key, clicked as
            // it goes up); Return and Enter, which a button ignores, click it.
            if (key.code == KeyCodes::space) return false;
            // A held key clicks once; its repeats are used up without another click.
            if (!key.repeat) button->animateClick();
            return true;
        }
    }
    if (key.code == KeyCodes::space) {
        if (key.held()) return false;
        // Only the first press sets the flags. Repeats of a held Space would otherwise clear
        // handShown again and again during a pan.
        if (!key.repeat) {
            CanvasModel::handShown = false;
            CanvasModel::spaceHeld = true;
        }
        return true;
    }
    if (asksForMenu(key)) {
        if (!key.repeat) CanvasMenus::showMenuByKeys(model);
        return true;
    }
    // The changeable shortcuts are tried before the fixed keys and whatever their modifiers, so
    // one set to a key that the canvas also uses itself wins over that use.
    if (matches("cleanUp", key)) {
        model.cleanUp(CleanUpOrder::position, true);
        return true;
    }
    if (matches("rename", key)) {
        model.pruneSelection();
        if (model.selection().size() == 1) {
            const QString only = *model.selection().cbegin();
            model.reveal(only);
            model.setRenaming(only);
        }
        return true;
    }
    if (matches("openBeside", key)) {
        model.pruneSelection();
        if (model.selection().size() == 1) {
            const QString only = *model.selection().cbegin();
            const std::optional<Node> node = model.node(only);
            // A fan does not open beside; the key is still used up, and the selection stays as it
            // was.
            if (node && !CanvasModel::fanID(only)) {
                model.setSelection({});
                if (CanvasPanes* panes = CanvasPanes::current()) panes->open(node->id, node->kind);
            }
        }
        return true;
    }
    return isCommand(key) ? commandKey(model, key) : plainKey(model, key);
}

} // namespace CanvasKeys

} // namespace corbelia
