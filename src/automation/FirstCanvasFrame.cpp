#include "automation/FirstCanvasFrame.h"

#include "canvas/model/CanvasModel.h"
#include "canvas/view/CanvasScreen.h"
#include "platform/Log.h"

#include <QCoreApplication>
#include <QEvent>
#include <QSet>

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
    // A folder with cards is shown once this paint draws every one of its
    // cards that lies inside the view: its first paints come before the view
    // knows the part of the canvas it shows, and the cards of the margin
    // around the view may still be coming. In the far-zoom overview every
    // card is drawn as its shape. An empty folder is shown with its first
    // paint.
    CanvasModel& model = screen->model();
    const QStringList inView = model.keysInView();
    if (!model.placedNodes().isEmpty()) {
        if (inView.isEmpty()) return false;
        if (!model.overview()) {
            QSet<QString> drawn;
            for (const DrawnCard& card : model.cards()) drawn.insert(card.id());
            for (const QString& key : inView)
                if (!drawn.contains(key)) return false;
        }
    }
    m_told = true;
    // The cards inside the view, so that a reader can check that the frame
    // it times held all it shows.
    const qsizetype cards = inView.size();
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
