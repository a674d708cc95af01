/*
 * Moves the camera by hand, wheel, pinch and middle button, and selects cards with the marquee. A
 * drag on the background becomes either a pan or a marquee at its start and stays so until it
 * ends. Pans remember the camera at their start and set it from the total distance, while wheel
 * and pinch change the present camera step by step. After a wheel or pinch step a running card
 * drag is moved again, because its offset depends on the camera.
 */
#include "canvas/model/CanvasModel.h"

#include "chrome/CanvasInput.h"
#include "chrome/CanvasPanes.h"
#include "chrome/CanvasSurfaces.h"
#include "library/CardGeometry.h"

#include <QCursor>
#include <QWidget>
#include <QGuiApplication>
#include <cmath>

namespace corbelia {

// ---- Panning by gesture ----

void CanvasModelGestures::pushHand()
{
    handShown = true;
    QGuiApplication::setOverrideCursor(QCursor(Qt::ClosedHandCursor));
}

void CanvasModelGestures::popHand()
{
    // Override cursors form a stack in Qt; the flag keeps a second call from taking off a cursor
    // set elsewhere.
    if (!handShown) return;
    handShown = false;
    QGuiApplication::restoreOverrideCursor();
}

void CanvasModelGestures::startPan(bool onCard)
{
    // A glide still running would go on changing the camera under the pan.
    stopGlide();
    m_panStart = m_camera;
    m_panning = true;
    Q_EMIT panningChanged();
    pushHand();
    if (onCard) m_panOnCard = true;
}

void CanvasModelGestures::followPan(QSizeF translation)
{
    if (!m_panStart) return;
    const double s = m_camera.scale();
    // View distance is divided by the scale: at scale 2 a drag of 100 points to the right lowers x
    // by 50. The axes are set one after the other, and the second call keeps the x that the first
    // left in m_camera.
    setCamera({m_panStart->x - translation.width() / s, m_camera.y, m_camera.zoom});
    setCamera({m_camera.x, m_panStart->y - translation.height() / s, m_camera.zoom});
}

void CanvasModelGestures::endPan()
{
    m_panStart.reset();
    // The signal is sent only on a real change, so ending twice is harmless.
    if (m_panning) {
        m_panning = false;
        Q_EMIT panningChanged();
    }
    popHand();
}

void CanvasModelGestures::forgetHeldKeys()
{
    spaceHeld = false;
    escapeHeld = false;
    popHand();
}

// ---- The background gesture: marquee or pan ----

void CanvasModelGestures::canvasDragChanged(QPointF from, QPointF to)
{
    // After Escape the rest of the drag is ignored until the button is let go.
    if (m_marqueeCalledOff) return;
    const Qt::KeyboardModifiers flags = PointerState::modifiersNow();
    // Space or Option counts only before a marquee has begun.
    if (!m_marqueeStart && !m_panStart && (spaceHeld || (flags & Qt::AltModifier))) startPan(false);
    if (m_panStart) {
        followPan(QSizeF(to.x() - from.x(), to.y() - from.y()));
        return;
    }
    if (!m_marqueeStart) {
        m_marqueeStart = from;
        // With Shift or Command the present selection is the base the marquee works on; otherwise
        // it starts from nothing.
        m_marqueeBase = flags & (Qt::ShiftModifier | Qt::ControlModifier) ? m_selection : QSet<QString>();
        startEscapeWatch();
    }
    // Works for a drag in any direction: from (50, 80) to (20, 100) gives a rectangle at (20, 80),
    // 30 wide and 20 high.
    const QRectF r(std::min(from.x(), to.x()), std::min(from.y(), to.y()), std::fabs(to.x() - from.x()),
                   std::fabs(to.y() - from.y()));
    // Up to 3 points both ways still count as a click. Once shown, the marquee may shrink below
    // that.
    if (r.width() <= 3 && r.height() <= 3 && !m_marquee) return;
    m_marquee = r;
    Q_EMIT marqueeChanged();
    // Built anew from the base on each change, so a card the marquee has left again returns to its
    // former state.
    QSet<QString> chosen = m_marqueeBase;
    const double s = m_camera.scale();
    for (const Node& n : onScreenNodes()) {
        const QPointF c = viewPoint(QPointF(n.x, n.y));
        // Node positions are card centres, so half the scaled size is taken off to get the corner.
        const QSizeF size = cardSize(n, &CardGeometry::cardSize) * s;
        if (!QRectF(c.x() - size.width() / 2, c.y() - size.height() / 2, size.width(), size.height()).intersects(r))
            continue;
        // A card touched by the marquee flips its state from the base.
        if (m_marqueeBase.contains(n.id))
            chosen.remove(n.id);
        else
            chosen.insert(n.id);
    }
    select(chosen, true);
}

void CanvasModelGestures::callOffMarquee()
{
    // Goes back to the base, which is empty if the marquee began without Shift or Command.
    setSelection(m_marqueeBase);
    m_marquee.reset();
    Q_EMIT marqueeChanged();
    m_marqueeStart.reset();
    m_marqueeCalledOff = true;
}

void CanvasModelGestures::endCanvasDrag(const std::optional<QPointF>& at)
{
    if (m_marqueeCalledOff) {
        m_marqueeCalledOff = false;
        return;
    }
    if (m_panStart) {
        endPan();
        return;
    }
    // No marquee was drawn, so this was a click: in the overview it may zoom into a card,
    // otherwise it clears the selection unless a modifier is held.
    if (!m_marquee) {
        if (m_overview && at && zoomIntoCard(*at)) {
            m_marqueeStart.reset();
            return;
        }
        if (!(PointerState::modifiersNow() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::MetaModifier)))
            setSelection({});
    }
    if (m_marquee) {
        m_marquee.reset();
        Q_EMIT marqueeChanged();
    }
    m_marqueeStart.reset();
}

// Ends whatever runs but leaves the selection as the marquee last set it.
void CanvasModelGestures::cancelCanvasGestures()
{
    m_marqueeCalledOff = false;
    if (m_panStart) endPan();
    if (m_marqueeStart || m_marquee) {
        if (m_marquee) {
            m_marquee.reset();
            Q_EMIT marqueeChanged();
        }
        m_marqueeStart.reset();
    }
}

// ---- Wheel, pinch and the middle button ----

bool CanvasModelGestures::scrollWheel(const PointerEvent& event)
{
    if (askProvider(&CanvasCoworker::isOpen) || askProvider(&CanvasSurfaces::paletteOpen) ||
        askProvider(&CanvasSurfaces::sheetShown) || askProvider(&CanvasMoves::isOpen) || isForeignWindow(event))
        return false;
    const std::optional<QPointF> at = canvasPoint(event);
    if (!at) return false;
    // Taken but ignored: a moving camera would shift the cards under a marquee or under a press
    // that is not yet a drag.
    if (m_marquee || (m_drag && !m_drag->moved)) return true;
    const double lineStep = event.precise ? 1 : 16; // a mouse wheel's line counts as 16 points
    const bool zooming = event.modifiers & (Qt::ControlModifier | Qt::MetaModifier);
    if (!zooming) {
        double dx = -event.delta.x() * lineStep;
        double dy = -event.delta.y() * lineStep;
        // Shift turns a vertical wheel into sideways scrolling; a device that already reports
        // sideways movement keeps its own.
        if ((event.modifiers & Qt::ShiftModifier) && dx == 0) {
            dx = dy;
            dy = 0;
        }
        pan(dx, dy);
    } else {
        const double d = event.delta.y() * lineStep;
        // The exponent makes steps multiply: one wheel line gives exp(0.096), about 1.10, and one
        // line back undoes it exactly.
        zoom(m_camera.zoom * std::exp(0.006 * d), *at, false);
    }
    if (m_drag) moveDrag(m_drag->lastLocation); // the dragged cards stay under the pointer
    return true;
}

bool CanvasModelGestures::magnify(const PointerEvent& event)
{
    if (isForeignWindow(event)) return false;
    const std::optional<QPointF> at = canvasPoint(event);
    if (!at) return false;
    if (m_marquee || (m_drag && !m_drag->moved)) return true;
    // A magnification of 0.1 enlarges by a tenth.
    zoom(m_camera.zoom * (1 + event.magnification), *at, false);
    if (m_drag) moveDrag(m_drag->lastLocation);
    return true;
}

bool CanvasModelGestures::middleMouse(const PointerEvent& event)
{
    if (event.button != 2) return false;
    switch (event.type) {
    case PointerEvent::Type::otherDown:
        // The middle button does not interrupt another gesture that is already running.
        if (m_middlePan || m_drag || m_marquee || m_panStart) return false;
        if (!m_window || event.window != m_window || !canvasPoint(event)) return false;
        stopGlide();
        // Screen positions are used for the whole pan, with the camera at the press as the fixed
        // start.
        m_middlePan = std::pair(m_camera, event.screenPos);
        m_panning = true;
        Q_EMIT panningChanged();
        pushHand();
        return true;
    case PointerEvent::Type::otherDragged: {
        if (!m_middlePan) return false;
        // Screen coordinates grow downwards here, as view points do.
        const double s = m_camera.scale();
        const QPointF d = event.screenPos - m_middlePan->second;
        setCamera({m_middlePan->first.x - d.x() / s, m_camera.y, m_camera.zoom});
        setCamera({m_camera.x, m_middlePan->first.y - d.y() / s, m_camera.zoom});
        return true;
    }
    case PointerEvent::Type::otherUp:
        if (!m_middlePan) return false;
        m_middlePan.reset();
        m_panning = false;
        Q_EMIT panningChanged();
        popHand();
        return true;
    default:
        return false;
    }
}

} // namespace corbelia
