/*
 * Opens and closes the window's screens and layers through their shared objects. Actions that
 * leave the current screen follow one order: close transient layers, let confirmLeavingEdit() hold
 * the action back, and only then close the viewer and change the canvas. A held-back action passes
 * itself as the closure, so it starts again from the top.
 */
#include "app/WindowActions.h"

#include "app/AppModel.h"
#include "app/Sheets.h"
#include "canvas/model/CanvasModel.h"
#include "coworker/Coworker.h"
#include "interface/MenuCenter.h"
#include "pages/document/LinkDialog.h"
#include "panes/MoveDialog.h"
#include "panes/Panes.h"
#include "palette/Palette.h"
#include "updates/Analytics.h"
#include "viewers/FileEdit.h"
#include "viewers/Viewer.h"
#include "websites/WebsiteField.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace corbelia {

bool isTextWidget(const QWidget* widget)
{
    return qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QTextEdit*>(widget) ||
           qobject_cast<const QPlainTextEdit*>(widget);
}

QWidget* focusedText()
{
    // With no focused widget this is null; the casts in isTextWidget() then fail and the result is
    // null.
    QWidget* focus = QApplication::focusWidget();
    return isTextWidget(focus) ? focus : nullptr;
}

void closeTransientLayers()
{
    MenuCenter::shared().close();
    if (Palette::shared().isOpen()) Palette::shared().close();
    if (Coworker::shared().isOpen()) Coworker::shared().close();
    if (Sheets::shared().anyShown()) Sheets::shared().close();
    if (MoveDialog::shared().isOpen()) MoveDialog::shared().close();
    if (LinkDialog::shared().isOpen()) LinkDialog::shared().dismiss();
}

bool transientLayerShown()
{
    return Sheets::shared().anyShown() || Palette::shared().isOpen() || Coworker::shared().isOpen() ||
           MoveDialog::shared().isOpen() || LinkDialog::shared().isOpen();
}

bool confirmLeavingEdit(const std::function<void()>& then)
{
    FileEdit& edit = FileEdit::shared();
    // `isDirty` is a callback that may be unset, so it is tested before it is called.
    if (!Viewer::shared().isOpen() || !edit.editing() || !edit.isDirty || !edit.isDirty()) return false;
    // A question already showing also holds the caller back, but its earlier `afterClose` stays
    // and the new `then` is not stored.
    if (edit.confirm()) return true;
    Panes::shared().returnToMain();
    Panes::shared().focusMain();
    // Set before the question is raised, so an answer finds the action in place.
    edit.afterClose = then;
    edit.setConfirm(FileEdit::Confirm::close);
    return true;
}

// Closes the viewer without asking about unsaved edits, so callers go through confirmLeavingEdit()
// first, as openUploadPanel() does.
void leaveForCanvas(CanvasModel& canvas)
{
    Panes::shared().returnToMain();
    Viewer::shared().close();
    canvas.setShowTrash(false);
    canvas.setOpenPage(std::nullopt);
    canvas.setOpenLink(std::nullopt);
    canvas.closeSpread(false);
}

void openTrash()
{
    CanvasModel* canvas = AppModel::shared().canvas();
    if (!canvas) return;
    closeTransientLayers();
    if (confirmLeavingEdit([] { openTrash(); })) return;
    Viewer::shared().close();
    canvas->setOpenPage(std::nullopt);
    canvas->setOpenLink(std::nullopt);
    canvas->setShowTrash(true);
}

void openUploadPanel(bool folders)
{
    CanvasModel* canvas = AppModel::shared().canvas();
    if (!canvas) return;
    Analytics::shared().track(QStringLiteral("upload_opened"), {{QStringLiteral("folders"), folders}});
    closeTransientLayers();
    if (confirmLeavingEdit([folders] { openUploadPanel(folders); })) return;
    leaveForCanvas(*canvas);
    canvas->chooseFiles(folders, std::nullopt);
}

void openWebsiteField(CanvasModel& canvas)
{
    const QHash<QString, QRectF>& frames = canvas.chromeFrames();
    // Without a dock frame there is nowhere to anchor the field, and nothing opens. Without an
    // upload frame, an empty rectangle at the dock's top left corner serves.
    if (!frames.contains(QStringLiteral("dock"))) return;
    const QRectF dock = frames.value(QStringLiteral("dock"));
    const QRectF anchor = frames.contains(QStringLiteral("upload")) ? frames.value(QStringLiteral("upload"))
                                                                     : QRectF(dock.topLeft(), QSizeF(0, 0));
    WebsiteField::present(canvas, anchor);
}

void openShortcutsSheet()
{
    closeTransientLayers();
    Sheets::shared().showShortcuts();
}

void closeLayersThen(const std::function<void()>& operation)
{
    closeTransientLayers();
    operation();
}

std::optional<QKeySequence> menuShortcut(ShortcutKeys::Command command, bool menuOnlyWithCommandOrControl)
{
    const ShortcutKeys::Combo combo = ShortcutKeys::shared().combo(command);
    const std::optional<QKeySequence> keys = combo.keyboardShortcut();
    if (!keys) return std::nullopt;
    // With the flag set, a combination such as Ctrl+K is returned and a bare letter is not;
    // without it, both are.
    if (!menuOnlyWithCommandOrControl || combo.hasCommandOrControl()) return keys;
    return std::nullopt;
}

} // namespace corbelia
