/*
 * Watches a running card drag or marquee on each frame and handles drags that leave the window.
 * escapeTick unstacks a fan held still, scrolls near the edges and obeys Escape, in that order,
 * and stops the ticker when neither gesture runs. Unstacking, Escape and dragging out all use
 * callOffDrag, so the remaining pointer events of the gesture are ignored. Work put off to a timer
 * holds guarded pointers, because the model or window may be gone by then.
 */
#include "canvas/model/CanvasModel.h"

#include "canvas/model/CanvasDragOut.h"
#include "chrome/CanvasInput.h"
#include "interface/DisplayTicker.h"
#include "library/Library.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWidget>

namespace corbelia {

// Defined here, where DisplayTicker.h is included, because the unique_ptr member needs the
// complete type to delete it.
CanvasModelGestures::~CanvasModelGestures() = default;

// ---- The drag watch: Escape, edge scrolling and held fans, each frame ----

void CanvasModelGestures::startEscapeWatch()
{
    // A running watch is kept, so each gesture may ask for one without starting a second.
    if (m_escapeWatch || !m_window) return;
    QPointer<CanvasModel> self(&model());
    m_escapeWatch = std::make_unique<DisplayTicker>([self](double dt) {
        if (self) self->escapeTick(dt);
    });
    m_escapeWatch->start(m_window);
}

void CanvasModelGestures::escapeTick(double dt)
{
    if (!m_drag && !m_marqueeStart) {
        // Released after this frame's callback has unwound.
        if (DisplayTicker* ticker = m_escapeWatch.release()) {
            ticker->stop();
            ticker->deleteLater();
        }
        return;
    }
    // This may call off the drag; the scrolling after it then finds no drag and returns.
    unstackHeldFan();
    scrollAtEdges(dt);
    if (escapeHeld) {
        // One hold of Escape ends the card drag first, and the marquee only if there was no drag.
        const bool hadDrag = callOffDrag();
        if (!hadDrag && m_marqueeStart) callOffMarquee();
    }
}

QPointF CanvasModelGestures::edgeSpeed(QPointF at, QSizeF viewport)
{
    constexpr double band = 44;
    const auto axis = [](double p, double extent) {
        double f = 0;
        // The strength grows evenly towards the edge. With an extent of 800, p = 11 gives -(44 -
        // 11) / 44 = -0.75; beyond the edge the distance counts as 0, so the strength stays at 1.
        if (extent - p < band) f += (band - std::max(extent - p, 0.0)) / band;
        if (p < band) f -= (band - std::max(p, 0.0)) / band;
        return f;
    };
    return QPointF(axis(at.x(), viewport.width()), axis(at.y(), viewport.height()));
}

void CanvasModelGestures::scrollAtEdges(double dt)
{
    if (!m_drag || !m_drag->moved || m_viewport.width() <= 0 || m_upTarget) return;
    const QPointF f = edgeSpeed(m_drag->lastLocation, m_viewport);
    if (f.x() == 0 && f.y() == 0) return;
    // At full strength a dt of 0.016 pans about 14.8 points.
    const double v = dt * 924.0000000000001;
    pan(f.x() * v, f.y() * v);
    const QPointF last = m_drag->lastLocation;
    // The pointer has not moved but the canvas has, so the offset and the targets must be worked
    // out again.
    moveDrag(last);
    // Scrolling is not resting: the wait for unstacking starts afresh.
    m_still = std::pair(last, Date::now());
}

void CanvasModelGestures::unstackHeldFan()
{
    // Applies only when a single fan is dragged; with more cards selected nothing is unstacked.
    if (!m_drag || !m_drag->moved || m_drag->ids != QStringList{m_drag->lead}) return;
    const std::optional<QString> id = fanID(m_drag->lead);
    if (!id || m_dropTarget || m_fanTarget || m_upTarget) return;
    // The pointer must have rested for two seconds, as recorded by pressCard.
    if (!m_still || Date::now().seconds - m_still->second.seconds < 2) return;
    if (!m_drag->origins.contains(m_drag->lead)) return;
    QPointF p = m_drag->origins.value(m_drag->lead) + QPointF(m_drag->offset.width(), m_drag->offset.height());
    // The visible area less a margin of 40 points at the sides and 90 above and below, in canvas
    // coordinates.
    const QPointF a = canvasPoint(QPointF(40, 90));
    const QPointF b = canvasPoint(QPointF(m_viewport.width() - 40, m_viewport.height() - 90));
    if (const std::optional<Fans::Fan> fan = Fans::shared().fan(*id); fan && m_viewport.width() > 0) {
        const qsizetype n = fan->memberIDs.size();
        const qsizetype columns = std::min<qsizetype>(n, 4);
        // Half the size of a grid of up to four columns. Six members give four columns and two
        // rows: (4 × 176 + 3 × 28) / 2 = 394 wide and (2 × 224 + 28) / 2 = 238 high.
        const double halfWidth = (double(columns) * 176 + double(columns - 1) * 28) / 2;
        const qsizetype rows = (n + 3) / 4;
        const double halfHeight = (double(rows) * 224 + double(rows - 1) * 28) / 2;
        // The upper bound wins when the two cross.
        if (2 * halfWidth < b.x() - a.x()) p.setX(std::min(std::max(p.x(), a.x() + halfWidth), b.x() - halfWidth));
        // The centre is moved inward so that the grid fits the area; an axis on which it is too
        // large is left as it is.
        if (2 * halfHeight < b.y() - a.y()) p.setY(std::min(std::max(p.y(), a.y() + halfHeight), b.y() - halfHeight));
    }
    // Copied because calling off the drag clears it, and the timer below needs it.
    const QString lead = m_drag->lead;
    callOffDrag();
    m_still.reset();
    Fans::shared().unstack(*id, p, QRectF(a, b));
    setSelection({});
    refreshCards();
    // The rest of this gesture is ignored until the button is let go.
    QPointer<CanvasModel> self(&model());
    auto* timer = new QTimer(this);
    timer->setInterval(100);
    QObject::connect(timer, &QTimer::timeout, this, [self, timer, lead] {
        if (!self) return;
        CanvasKeyboard* keyboard = CanvasKeyboard::current();
        // Polled every 100 ms until the button is up, in case the end of the gesture does not
        // arrive here.
        if (keyboard ? keyboard->mouseButtonDown() : bool(QApplication::mouseButtons() & Qt::LeftButton)) return;
        timer->stop();
        timer->deleteLater();
        if (self->m_dragCalledOff == lead) self->m_dragCalledOff.reset();
    });
    timer->start();
}

// ---- Dragging cards out of the window ----

bool CanvasModelGestures::dragOut(QPointF at)
{
    if (!m_drag || !m_window) return false;
    CanvasKeyboard* keyboard = CanvasKeyboard::current();
    if (!(keyboard ? keyboard->mouseButtonDown() : bool(QApplication::mouseButtons() & Qt::LeftButton))) return false;
    const QPointF inWindow = at + m_frameInWindow.topLeft();
    // The test uses the whole window, not the canvas view, so a card over a neighbouring pane is
    // still dragged inside.
    if (m_window->rect().contains(inWindow.toPoint())) return false;
    const QList<QUrl> urls = pasteboardWriters(expandFanKeys(m_drag->ids), false);
    // Cards with nothing to hand out stay in the ordinary drag.
    if (urls.isEmpty()) return false;
    callOffDrag();
    m_draggingOut = true;
    QPointer<CanvasModel> self(&model());
    QPointer<QWidget> source = m_window;
    // Run on the next turn: the system drag takes over the pointer from here.
    QTimer::singleShot(0, this, [self, source, urls] {
        if (!self || !source) return;
        CanvasDragOut::run(source, urls);
        // Checked again, as the model may have gone while the drag ran.
        if (self) self->endDragOut();
    });
    return true;
}

void CanvasModelGestures::endDragOut()
{
    m_draggingOut = false;
    // The system drag has taken the release, so the key is cleared here for the next press on that
    // card.
    m_dragCalledOff.reset();
}

} // namespace corbelia
