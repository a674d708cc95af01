/*
 * Passes the window's Paste and Copy to the canvas model, which is asked first whether each would
 * do anything; `of` finds the responder again from its window.
 */
#include "canvas/model/CanvasPasteResponder.h"

#include "canvas/model/CanvasModel.h"

#include <QWidget>

namespace corbelia {

CanvasPasteResponder::CanvasPasteResponder(QWidget* window)
    : QObject(window)
{
}

CanvasPasteResponder* CanvasPasteResponder::of(const QWidget* window)
{
    // Direct children suffice, since the constructor makes the window the parent.
    return window ? window->findChild<CanvasPasteResponder*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

bool CanvasPasteResponder::validates(const QByteArray& slot) const
{
    if (!model) return false;
    if (slot == "paste") return model->canPasteNow();
    if (slot == "copy") return model->canCopyNow();
    return false;
}

void CanvasPasteResponder::paste()
{
    if (model) model->pasteCommand();
}

void CanvasPasteResponder::copy()
{
    if (model) model->copyCommand();
}

} // namespace corbelia
