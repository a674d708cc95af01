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
    // A folder with cards is shown once they are placed; an empty one with
    // its first paint.
    CanvasModel& model = screen->model();
    if (model.placedNodes().isEmpty() && !model.folderNodes().isEmpty()) return false;
    m_told = true;
    // Queued, so that the line follows the paint this event starts, and the
    // watch goes with it.
    QMetaObject::invokeMethod(
        this,
        [this] {
            log(QStringLiteral("canvas: first frame drawn"));
            QCoreApplication::instance()->removeEventFilter(this);
            deleteLater();
        },
        Qt::QueuedConnection);
    return false;
}

} // namespace corbelia
