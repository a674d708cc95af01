/*
 * Turns pointer samples into the stroke being drawn and asks for just the repaint it needs. begin
 * opens the gesture, drag adds freehand samples or rebuilds a straight segment, and liveStroke
 * joins the collected points with the kit's current settings whenever the stroke is to be shown.
 * Points are kept in page units times the gesture's zoom, which is fixed in begin, so zooming
 * midway does not mix units. The ring cursor shows the width of the same brush.
 */
#include "sketch/SketchPageView.h"

#include "sketch/StrokeRenderer.h"

#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QPixmap>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace corbelia {

namespace {

// Samples closer than this to the last one (stroke units) add nothing a
// person could see, only work.
constexpr double leastMove = 1.1;
// How far the pointer goes before a straight segment picks its direction.
constexpr double straightChoice = 16.0;
// A straight segment is sampled about this often, so the pen's outline
// bends at its ends as a drawn one does.
constexpr double straightStep = 3.0;

} // namespace

// Built afresh on each call from the gesture and the kit, so a setting changed midway applies to
// the whole stroke. Empty when there is no gesture, no point or no sketch.
std::optional<SketchStroke> SketchPageView::liveStroke() const
{
    if (!m_gesture || m_gesture->points.isEmpty() || !m_sketch) return std::nullopt;
    const SketchKit& kit = m_sketch->kit();
    SketchStroke stroke;
    if (kit.tool.pen) {
        stroke.pen = Ink::rawValue(*kit.tool.pen);
        stroke.color = kit.color;
        stroke.size = kit.size;
        stroke.opacity = kit.opacity;
        // A mouse's pressure is made up from the hand's speed; a tablet's is real.
        stroke.shape = Ink::Shape{!m_gesture->realPressure, std::nullopt, std::nullopt};
    } else {
        stroke.pen = Ink::rawValue(Ink::PenID::pen);
        stroke.color = QStringLiteral("#000000");
        stroke.size = kit.eraserSize;
        stroke.opacity = 1;
        stroke.erase = true;
    }
    stroke.zoom = m_gesture->zoom;
    stroke.points.reserve(m_gesture->points.size());
    for (const Ink::Point& point : m_gesture->points) stroke.points.append({point.x, point.y, point.pressure});
    // Page 0 is left unset, which onPage() reads as 0.
    if (m_page != 0) stroke.page = m_page;
    return stroke;
}

void SketchPageView::startLive()
{
    const std::optional<SketchStroke> stroke = liveStroke();
    // An eraser gets no live outline, so the old one goes even when no new one follows.
    m_liveInk.reset();
    if (stroke && !stroke->erases())
        if (const std::optional<Ink::PenID> pen = Ink::penID(stroke->pen))
            m_liveInk = std::make_unique<Ink::Live>(*pen, stroke->shape, stroke->size);
    StrokeRenderer::clearLiveTail();
    // A new outline can differ along the whole stroke, so the next freehand sample must not
    // repaint just the stroke's end.
    m_redrawWhole = true;
}

void SketchPageView::begin(const QPointF& at, double pressure)
{
    // A pen of size s draws a line 1.1 × s points wide on screen at any zoom.
    const double zoom = magnification() / 1.1;
    // still() checks a kept picture's frame but not its strokes, so pictures from before this
    // gesture could lack the latest marks.
    m_stills.clear();
    // At magnification 2.2 the zoom is 2: page point (100, 50) is stored as (200, 100), and a pen
    // of size 6 is 3 page units wide, 6.6 points on screen.
    const QPointF p = pagePoint(at) * zoom;
    // Set before startLive, which reads the gesture through liveStroke. Pressure counts as made up
    // until drag sees a tablet report a real one.
    m_gesture = Gesture{{Ink::Point{p.x(), p.y(), pressure}}, zoom, std::nullopt, false};
    startLive();
    // Every sample of a fast stroke arrives, none merged with the next.
    m_compressed = QCoreApplication::testAttribute(Qt::AA_CompressHighFrequencyEvents);
    // The attribute holds for the whole application, so its former value is read into m_compressed
    // first.
    QCoreApplication::setAttribute(Qt::AA_CompressHighFrequencyEvents, false);
    invalidateLive();
}

void SketchPageView::drag(const QPointF& at, double pressure, bool tablet, bool shift)
{
    if (!m_gesture) return;
    Gesture& gesture = *m_gesture;
    // A tablet that reports only its middle pressure may have none at all.
    if (tablet && pressure > 0 && pressure != 0.5 && !gesture.realPressure) {
        gesture.realPressure = true;
        // The outline was made for simulated pressure, which is part of its shape, so it is made
        // again.
        startLive();
    }
    const QPointF q = pagePoint(at) * gesture.zoom;
    if (!shift) {
        const bool wasStraight = gesture.straight.has_value();
        gesture.straight.reset();
        if (!gesture.points.isEmpty()) {
            const Ink::Point& last = gesture.points.last();
            if (std::hypot(q.x() - last.x, q.y() - last.y) < leastMove) return;
        }
        gesture.points.append(Ink::Point{q.x(), q.y(), pressure});
        // Worked out after the new point is added, so that the point lies inside it. No rectangle
        // means the whole layer.
        const std::optional<QRectF> rect = wasStraight || m_redrawWhole ? std::nullopt : dirtyRect();
        invalidateLive(rect);
        m_redrawWhole = false;
        return;
    }
    if (!gesture.straight) {
        const Ink::Point anchor = gesture.points.isEmpty() ? Ink::Point{q.x(), q.y(), pressure} : gesture.points.last();
        // The points so far are kept aside, as each move with Shift held builds the segment anew
        // from them.
        gesture.straight = Straight{anchor, std::nullopt, gesture.points};
    }
    Straight& straight = *gesture.straight;
    const QPointF d(q.x() - straight.anchor.x, q.y() - straight.anchor.y);
    if (!straight.heading) {
        if (std::hypot(d.x(), d.y()) < straightChoice) return;
        constexpr double eighth = std::numbers::pi / 4;
        // Rounded to the nearest 45 degrees and then kept until Shift is let go. A move of (20,
        // 12) is at about 31 degrees and gives 45.
        straight.heading = std::round(std::atan2(d.y(), d.x()) / eighth) * eighth;
    }
    const double h = *straight.heading;
    // The pointer's distance along the heading: (20, 12) at 45 degrees gives 22.6, so the segment
    // ends at (16, 16) in 8 steps. It is negative when the pointer goes back past the anchor, and
    // the segment then runs the other way.
    const double along = d.x() * std::cos(h) + d.y() * std::sin(h);
    const QPointF e(std::cos(h) * along, std::sin(h) * along);
    const int n = std::max(1, int(std::floor(std::hypot(e.x(), e.y()) / straightStep + 0.5)));
    gesture.points = straight.settled;
    for (int i = 1; i <= n; ++i)
        gesture.points.append(
            Ink::Point{straight.anchor.x + e.x() * i / n, straight.anchor.y + e.y() * i / n, pressure});
    invalidateLive();
}

// The part of the view the newest sample can change: the last four points with room for the brush,
// joined with the bounds the renderer gives for the live tail.
std::optional<QRectF> SketchPageView::dirtyRect() const
{
    if (!m_gesture || m_gesture->points.isEmpty() || !m_sketch) return std::nullopt;
    const QList<Ink::Point>& points = m_gesture->points;
    double left = points.last().x, right = left, top = points.last().y, bottom = top;
    for (qsizetype i = std::max<qsizetype>(0, points.size() - 4); i < points.size(); ++i) {
        left = std::min(left, points[i].x);
        right = std::max(right, points[i].x);
        top = std::min(top, points[i].y);
        bottom = std::max(bottom, points[i].y);
    }
    const SketchKit& kit = m_sketch->kit();
    const double brush = kit.tool.pen ? kit.size : kit.eraserSize;
    const double grow = 2 * brush + 2;
    QRectF r(QPointF(left - grow, top - grow), QPointF(right + grow, bottom + grow));
    const QRectF tail = StrokeRenderer::liveTailBounds();
    if (!tail.isNull()) r = r.united(tail.adjusted(-(brush + 2), -(brush + 2), brush + 2, brush + 2));
    // Stroke units to the view, the page turned as shown.
    const double unit = 1 / std::max(m_gesture->zoom, 0.0001);
    // The left transform applies first: stroke units are divided by the zoom into page units, then
    // placed in the view.
    return (QTransform::fromScale(unit, unit) * pageTransform()).mapRect(r);
}

QCursor SketchPageView::ringCursor() const
{
    // Shared by all views and keyed by kind, radius in tenths and pixel ratio, so a ring is
    // painted once for each look.
    static QHash<QString, QCursor> made;
    const SketchKit kit = m_sketch ? m_sketch->kit() : SketchKit();
    const bool eraser = kit.tool.isEraser();
    const double brush = eraser ? kit.eraserSize : kit.size;
    // The line's half-width on screen.
    const double r = std::max(brush / 2, 3.5) * 1.1;
    const double ratio = std::max(devicePixelRatioF(), 1.0);
    const QString key = QStringLiteral("%1-%2@%3").arg(eraser ? u"true" : u"false").arg(int(r * 10)).arg(ratio);
    if (const auto found = made.constFind(key); found != made.cend()) return *found;
    const double d = 2 * r + 6;
    // The small subtraction keeps a rounding error in the product from adding a pixel. A radius of
    // 3.85 at ratio 2 gives 27.4, so 28 pixels.
    const int side = int(std::ceil(d * ratio - 1e-6));
    QPixmap ring(side, side);
    ring.setDevicePixelRatio(ratio);
    ring.fill(Qt::transparent);
    {
        QPainter painter(&ring);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPointF centre(d / 2, d / 2);
        painter.setBrush(Qt::NoBrush);
        // The wide white ring leaves a light rim on both sides of the thin dark one drawn over it,
        // so the cursor shows on dark and light pages.
        painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.92), 3));
        painter.drawEllipse(centre, r, r);
        if (eraser) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.05));
            painter.drawEllipse(centre, r, r);
            painter.setBrush(Qt::NoBrush);
        }
        painter.setPen(QPen(QColor::fromRgbF(0, 0, 0, 0.62), 1));
        painter.drawEllipse(centre, r, r);
        if (eraser) {
            for (const auto& [colour, width] : {std::pair{QColor::fromRgbF(1, 1, 1, 0.9), 2.5},
                                                std::pair{QColor::fromRgbF(0, 0, 0, 0.62), 1.0}}) {
                painter.setPen(QPen(colour, width));
                painter.drawLine(centre + QPointF(-3, 0), centre + QPointF(3, 0));
                painter.drawLine(centre + QPointF(0, -3), centre + QPointF(0, 3));
            }
        }
    }
    const QCursor cursor(ring, qRound(d / 2), qRound(d / 2));
    made.insert(key, cursor);
    return cursor;
}

} // namespace corbelia
