#include "automation/FirstCanvasFrame.h"

#include "canvas/model/CanvasModel.h"
#include "canvas/view/CanvasScreen.h"
#include "platform/Log.h"

#include <QCoreApplication>
#include <QEvent>

namespace corbelia {

FirstCanvasFrame::FirstCanvasFrame(QObject* parent)
    : QObject(parent)
{
}

void FirstCanvasFrame::watch()
{
    QCoreApplication* app = QCoreApplication::instance();
    app->installEventFilter(new FirstCanvasFrame(app));
}

bool FirstCanvasFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (m_told || event->type() != QEvent::Paint) return false;
    auto* screen = qobject_cast<CanvasScreen*>(watched);
    if (!screen || !screen->isVisible()) return false;
    // A folder with cards is shown once the canvas draws them: its first
    // paints come before the view knows the part of the canvas it shows,
    // and draw none. An empty folder is shown with its first paint.
    CanvasModel& model = screen->model();
    if (model.cards().isEmpty() && !model.placedNodes().isEmpty()) return false;
    m_told = true;
    // The cards this paint draws, counted now, so that a reader can check
    // that the frame it times held the folder's cards.
    const qsizetype cards = model.cards().size();
    // Queued, so that the line follows the paint this event starts, and the
    // watch goes with it.
    QMetaObject::invokeMethod(
        this,
        [this, cards] {
            log(QStringLiteral("canvas: first frame drawn with %1 cards").arg(cards));
            QCoreApplication::instance()->removeEventFilter(this);
            deleteLater();
        },
        Qt::QueuedConnection);
    return false;
}

} // namespace corbelia
