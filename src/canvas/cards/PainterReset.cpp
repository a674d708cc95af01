#include "canvas/cards/PainterReset.h"

namespace corbelia {

PainterReset::PainterReset(QPainter& painter)
    : m_painter(painter)
    , m_world(painter.worldTransform())
    , m_pen(painter.pen())
    , m_brush(painter.brush())
    , m_font(painter.font())
    , m_brushOrigin(painter.brushOrigin())
    , m_opacity(painter.opacity())
    , m_hints(painter.renderHints())
    , m_mode(painter.compositionMode())
{
}

void PainterReset::reset()
{
    QPainter& p = m_painter;
    // Each comparison is cheap next to the setting it spares: a setter
    // tells the paint engine, which makes its own work of it.
    if (p.worldTransform() != m_world) p.setWorldTransform(m_world);
    if (p.opacity() != m_opacity) p.setOpacity(m_opacity);
    // Each change of hints has the engine weigh its fast paths again: only
    // the hints that differ, usually one call.
    if (const QPainter::RenderHints hints = p.renderHints(); hints != m_hints) {
        if (const QPainter::RenderHints added = hints & ~m_hints) p.setRenderHints(added, false);
        if (const QPainter::RenderHints dropped = m_hints & ~hints) p.setRenderHints(dropped, true);
    }
    if (p.compositionMode() != m_mode) p.setCompositionMode(m_mode);
    if (p.brushOrigin() != m_brushOrigin) p.setBrushOrigin(m_brushOrigin);
    if (p.pen() != m_pen) p.setPen(m_pen);
    if (p.brush() != m_brush) p.setBrush(m_brush);
    if (p.font() != m_font) p.setFont(m_font);
}

} // namespace corbelia
