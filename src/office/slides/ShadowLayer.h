#pragma once

#include "office/slides/DeckPaint.h"

#include <QImage>
#include <QPainter>
#include <QRectF>

namespace corbelia {

// An offscreen transparency layer for one shape that casts an outer
// shadow: the fill and outline are painted into it through `painter()`,
// and `finish()` lays the blurred, tinted and offset shadow of everything
// painted under the layer itself onto the target. The layer covers only the
// shape's device bounds, grown by the blur, and clipped to the target.
class ShadowLayer {
public:
    // `bounds` in the target painter's current user space; `scale` is the
    // target's device pixels per point, in which the shadow is measured.
    ShadowLayer(QPainter& target, const DeckShadow& shadow, double scale, const QRectF& bounds);
    ~ShadowLayer();
    ShadowLayer(const ShadowLayer&) = delete;
    ShadowLayer& operator=(const ShadowLayer&) = delete;

    QPainter& painter() { return m_active ? m_painter : m_target; }
    void finish();

    // Premultiplied ARGB blurred by a three-pass box blur near a Gaussian
    // of the given deviation in pixels.
    static QImage blurred(QImage image, double sigma);

private:
    QPainter& m_target;
    DeckShadow m_shadow;
    double m_scale;
    QRect m_device;
    QImage m_layer;
    QPainter m_painter;
    bool m_active = false;
};

} // namespace corbelia
