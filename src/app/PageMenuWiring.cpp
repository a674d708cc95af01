/*
 * Connects the page options menu to the canvas, the panes and the dialogs. The hooks look up the
 * shared canvas when they run, so one set after the wiring is still found. Moving to the Trash is
 * the longest path: the page leaves the main view and its panes, then moves, and a toast offers an
 * Undo that brings it back into view.
 */
#include "app/PageMenuWiring.h"

#include "app/AppModel.h"
#include "canvas/model/CanvasModel.h"
#include "interface/Toasts.h"
#include "library/Library.h"
#include "pages/tools/PageMenu.h"
#include "panes/MoveDialog.h"
#include "panes/Panes.h"

#include <QApplication>
#include <QFileDialog>
#include <QPointer>

namespace corbelia {

namespace {

QString shownTitle(const Node& page)
{
    return page.title.isEmpty() ? QStringLiteral("Corbelia") : page.title;
}

void moveToTrash(const Node& page)
{
    CanvasModel* canvas = AppModel::shared().canvas();
    if (!canvas) return;
    // Read before the page is closed, because Undo uses it to choose between the main view and a
    // pane.
    const bool wasOpen = canvas->openPage() && canvas->openPage()->id == page.id;
    if (wasOpen) canvas->setOpenPage(std::nullopt);
    Panes& panes = Panes::shared();
    // The ids are gathered first, so that no pane is closed while the list of panes is being
    // walked.
    std::vector<QString> showing;
    for (const Panes::Pane& pane : panes.panes())
        if (pane.nodeID == page.id) showing.push_back(pane.id);
    for (const QString& pane : showing) panes.close(pane);
    canvas->moveToTrash({page.id}, false);
    // The toast's action may run after the canvas is deleted; the guarded pointer then reads null
    // instead of dangling.
    QPointer<CanvasModel> model(canvas);
    const QString id = page.id;
    Toasts::shared().show(QStringLiteral("“") + shownTitle(page) + QStringLiteral("” moved to Trash"), std::nullopt,
                          QStringLiteral("trash"),
                          Toasts::Action{QStringLiteral("Undo"), [model, id, wasOpen] {
                              Library& library = Library::shared();
                              library.putBack({id});
                              // Read afresh after putBack, so the folder shown below is the parent
                              // the page has now. The item is put back even when the canvas is
                              // gone; only the showing is skipped.
                              const std::optional<Node> back = library.node(id);
                              if (!model || !back) return;
                              if (wasOpen) {
                                  model->show(back->parentID);
                                  model->setOpenPage(back);
                              } else {
                                  Panes::shared().open(*back, std::nullopt);
                              }
                          }});
}

} // namespace

void wirePageMenu()
{
    PageMenu::Window& window = PageMenu::shared().window;
    window.showCopy = [](const Node& original, const Node& copy) {
        CanvasModel* canvas = AppModel::shared().canvas();
        // The copy takes over the main view only where the original fills it; otherwise, and with
        // no canvas, it opens in a pane.
        if (canvas && canvas->openPage() && canvas->openPage()->id == original.id)
            canvas->setOpenPage(copy);
        else
            Panes::shared().open(copy, std::nullopt);
    };
    window.move = [](Library& library, const Node& page) {
        MoveDialog::shared().open(library, {page.id}, page.parentID);
    };
    window.moveToTrash = moveToTrash;
    window.chooseExportFile = [](const QString& name) -> std::optional<QString> {
        const QString path = QFileDialog::getSaveFileName(QApplication::activeWindow(), QString(), name);
        // Qt returns an empty path when the panel is cancelled.
        if (path.isEmpty()) return std::nullopt;
        return path;
    };
}

} // namespace corbelia
