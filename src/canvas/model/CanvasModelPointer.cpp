/*
 * Follows the pointer over the canvas and works out which card it is on. An event that belongs to
 * no other window goes through canvasPoint, which gives a position in the canvas view, or nothing
 * where something covers the canvas, and updateHover hit-tests the stored position. A new hover
 * over a website card starts a short wait before its picture is prepared. The same hit test serves
 * drags, which pass the cards to leave out.
 */
#include "canvas/model/CanvasModel.h"

#include "chrome/CanvasPanes.h"
#include "chrome/CanvasSurfaces.h"
#include "canvas/model/CanvasWebsites.h"
#include "canvas/cards/Changed.h"
#include "chrome/FileOpening.h"
#include "library/CardGeometry.h"
#include "library/Library.h"

#include <QApplication>
#include <QWidget>

namespace corbelia {

void CanvasModelPointer::trackPointer(const PointerEvent& event)
{
    // Returning before m_pointer is touched keeps the last position and hover as they were when
    // another window's events arrive.
    if (isForeignWindow(event)) return;
    m_pointer = canvasPoint(event);
    updateHover();
}

bool CanvasModelPointer::isForeignWindow(const PointerEvent& event) const
{
    // An event without a window does not count as foreign; canvasPoint looks for a window for it.
    return m_window && event.window && event.window != m_window;
}

std::optional<QPointF> CanvasModelPointer::canvasPoint(const PointerEvent& event) const
{
    QWidget* window = event.window;
    QPointF at = event.windowPos;
    if (!window) {
        // An event outside every window: the visible window under it, else
        // the active one.
        for (QWidget* candidate : QApplication::topLevelWidgets())
            if (candidate->isVisible() && candidate->frameGeometry().contains(event.screenPos.toPoint())) {
                window = candidate;
                break;
            }
        if (!window) window = QApplication::activeWindow();
        if (!window) return std::nullopt;
        at = window->mapFromGlobal(event.screenPos);
    }
    // Up to the end the point stays in window coordinates, the space the chrome frames are
    // compared in, and only the result is shifted. With the canvas frame starting at (100, 50),
    // the window point (130, 90) is returned as (30, 40).
    if (!m_frameInWindow.contains(at)) return std::nullopt;
    if (CanvasPanes* panes = CanvasPanes::current(); panes && !panes->mainShown()) return std::nullopt;
    if (askProvider(&CanvasSurfaces::menuOpen)) return std::nullopt;
    if (FileOpening::showing() || askProvider(&CanvasSurfaces::paletteOpen)) return std::nullopt;
    if (m_openPage || m_openLink || m_showTrash) return std::nullopt;
    if (askProvider(&CanvasMoves::isOpen) || askProvider(&CanvasSurfaces::sheetShown) ||
        askProvider(&CanvasCoworker::isOpen))
        return std::nullopt;
    if (m_spread.fan) return std::nullopt;
    for (const QRectF& frame : chromeFrames())
        if (frame.contains(at)) return std::nullopt;
    if (!askProvider(&CanvasSurfaces::fullScreen) && QRectF(22, 22, 84, 44).contains(at)) return std::nullopt;
    return at - m_frameInWindow.topLeft();
}

void CanvasModelPointer::updateHover()
{
    if (m_pointer && !m_drag && !m_marquee && !m_overview && !m_spread.fan)
        setHover(card(*m_pointer, {}));
    else
        setHover(std::nullopt);
}

void CanvasModelPointer::setHover(const std::optional<QString>& key)
{
    if (assignChanged(m_pointed, key)) Q_EMIT pointedChanged();
    // Copied before assignChanged overwrites the hover, so that the reaction can compare old and
    // new.
    const std::optional<QString> previous = m_hover;
    if (assignChanged(m_hover, key)) hoverDidChange(previous);
}

void CanvasModelPointer::hoverDidChange(const std::optional<QString>& previous)
{
    if (!m_hover || m_hover == previous) return;
    const Node* node = m_library.nodePtr(*m_hover);
    if (!node || node->kind != NodeKind::link) return;
    const QString key = *m_hover;
    // A website's picture is prepared only while the pointer rests on it
    // and the camera is still, never for cards passed over in a pan.
    later(0.12, [this, key] {
        // Both conditions are read when the timer fires: the pointer must be on the same card, and
        // the camera's last move must lie at least 0.12 seconds back.
        if (m_hover != key || Date::now().seconds - m_cameraMovedAt.seconds < 0.12) return;
        if (CanvasShotTiles* tiles = CanvasShotTiles::current()) tiles->prepare(m_library.shotURL(key));
    });
}

std::optional<QString> CanvasModelPointer::card(QPointF at, const QSet<QString>& excluding)
{
    // The pointers stay valid: nothing below changes the placement.
    QList<const Node*> candidates;
    for (const Node* n : onScreen())
        if (!excluding.contains(n->id)) candidates.append(n);
    // Selected cards first, then the others from the top of the pile down.
    QList<const Node*> ordered;
    // Selected cards keep the list's order and the rest are reversed. With A, B and C from the
    // bottom up and A selected, the test order is A, C, B, so A is hit even where C covers it.
    for (const Node* n : std::as_const(candidates))
        if (m_selection.contains(n->id)) ordered.append(n);
    for (auto it = candidates.crbegin(); it != candidates.crend(); ++it)
        if (!m_selection.contains((*it)->id)) ordered.append(*it);
    const double s = m_camera.scale();
    for (const Node* n : std::as_const(ordered)) {
        const QPointF centre = viewPoint(shownPosition(*n));
        // This is the same rectangle as in screenRect. updateFanTarget uses both, one for the hit
        // and one for the inner area, so they have to change together.
        const QSizeF size = cardSize(*n, &CardGeometry::cardSize) * s;
        if (QRectF(centre.x() - size.width() / 2, centre.y() - size.height() / 2, size.width(), size.height())
                .contains(at))
            return n->id;
    }
    return std::nullopt;
}

} // namespace corbelia
