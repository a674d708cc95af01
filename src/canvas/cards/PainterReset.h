#pragma once

#include <QBrush>
#include <QFont>
#include <QPainter>
#include <QPen>
#include <QTransform>

namespace corbelia {

// A light stand-in for QPainter::save() and restore() where one painter
// draws many cards in turn: what a card's drawing changes of its painter is
// taken once and put back after each card, without the copy of the whole
// state (its font twice, its clip's records) a save makes.
//
// Put back: the world transform, opacity, render hints, composition mode,
// brush origin, pen, brush and font; each only when it differs. Not put
// back: the clip, the background and its mode, the layout direction and
// the view transform. Code that changes those keeps a real save().
class PainterReset {
public:
    explicit PainterReset(QPainter& painter);
    ~PainterReset() { reset(); }
    PainterReset(const PainterReset&) = delete;
    PainterReset& operator=(const PainterReset&) = delete;

    // The painter as it was taken.
    void reset();
    // The world transform as it was taken.
    const QTransform& world() const { return m_world; }

private:
    QPainter& m_painter;
    QTransform m_world;
    QPen m_pen;
    QBrush m_brush;
    QFont m_font;
    QPointF m_brushOrigin;
    double m_opacity;
    QPainter::RenderHints m_hints;
    QPainter::CompositionMode m_mode;
};

} // namespace corbelia
