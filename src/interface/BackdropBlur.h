#pragma once

#include <QImage>
#include <QRectF>

class QPainter;
class QPainterPath;
class QWidget;

namespace corbelia {

// A tunable live blur of what lies behind a surface inside its window: the
// window's content beneath the surface is rendered (with the window-wide
// layers standing aside), sampled at half or a quarter of full resolution
// and blurred by `radius`. Never takes a click: it is only drawn.
class BackdropBlur {
public:
    explicit BackdropBlur(double radius = 12.1)
        : m_radius(radius)
    {
    }
    double radius() const { return m_radius; }
    void setRadius(double r) { m_radius = r; }
    // 0.5 below a radius of 6.6 and 0.25 from it.
    double samplingScale() const;

    // The blurred backdrop under `rect` and the frame it covers (in
    // `surface`'s coordinates; it reaches past `rect` by the blur's spread,
    // within the window).
    struct Capture {
        QImage image;
        QRectF frame;
    };
    Capture capture(const QWidget* surface, const QRectF& rect) const;
    // Draws the blurred backdrop clipped to `shape`.
    void paint(QPainter& painter, const QWidget* surface, const QPainterPath& shape) const;

    // True while a capture renders the window: surfaces above skip drawing.
    static bool capturing();

private:
    double m_radius;
};

} // namespace corbelia
