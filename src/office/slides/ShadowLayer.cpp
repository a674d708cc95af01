/*
 * Paints a shape into an offscreen image, then puts a blurred, tinted silhouette of that image on
 * the target, followed by the image itself. The constructor sizes and opens the layer, the caller
 * paints through `painter()`, and `finish()`, called directly or by the destructor, composites
 * once. If the constructor returns early, `m_active` stays false and the shape is painted straight
 * onto the target without a shadow.
 */
#include "office/slides/ShadowLayer.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace corbelia {

namespace {

// One horizontal box pass of radius r over premultiplied pixels, written
// transposed so that two calls blur both ways.
QImage boxPassTransposed(const QImage& src, int r)
{
    const int w = src.width(), h = src.height();
    QImage out(h, w, QImage::Format_ARGB32_Premultiplied);
    const int size = 2 * r + 1;
    for (int y = 0; y < h; ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(src.constScanLine(y));
        int a = 0, rr = 0, g = 0, b = 0;
        auto add = [&](int x, int sign) {
            if (x < 0 || x >= w)
                return;
            const QRgb p = row[x];
            a += sign * qAlpha(p);
            rr += sign * qRed(p);
            g += sign * qGreen(p);
            b += sign * qBlue(p);
        };
        for (int x = -r; x <= r; ++x)
            add(x, 1);
        // The sums slide along the row, so the cost doesn't depend on r. Pixels outside the image
        // count as transparent but the divisor stays `size`: with r = 1, alphas 0, 255, 0 become
        // 85, 85, 85.
        for (int x = 0; x < w; ++x) {
            reinterpret_cast<QRgb*>(out.scanLine(x))[y] = qRgba(rr / size, g / size, b / size, a / size);
            add(x - r, -1);
            add(x + r + 1, 1);
        }
    }
    return out;
}

} // namespace

QImage ShadowLayer::blurred(QImage image, double sigma)
{
    if (sigma <= 0.3 || image.isNull())
        return image;
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Three boxes of width 2r + 1 have a total variance of ((2r + 1)² - 1) / 4, solved here for r.
    // A sigma of 4 gives 3.53, rounded to 4.
    const int r = std::max(1, static_cast<int>(std::lround((std::sqrt(4 * sigma * sigma + 1) - 1) / 2)));
    for (int pass = 0; pass < 3; ++pass)
        image = boxPassTransposed(boxPassTransposed(image, r), r);
    return image;
}

ShadowLayer::ShadowLayer(QPainter& target, const DeckShadow& shadow, double scale, const QRectF& bounds)
    : m_target(target), m_shadow(shadow), m_scale(scale)
{
    QPaintDevice* device = target.device();
    if (!device)
        return;
    // The blur's sigma is half of blur * scale, so this margin is three sigmas plus 4 pixels.
    const double grow = shadow.blur * scale * 1.5 + 4;
    const QRectF mapped = target.transform().mapRect(bounds).adjusted(-grow, -grow, grow, grow);
    const QRectF shifted = mapped.translated(-shadow.dx * scale, -shadow.dy * scale);
    const QRect whole(0, 0, device->width(), device->height());
    m_device = mapped.united(shifted).toAlignedRect().intersected(whole.adjusted(-1, -1, 1, 1));
    if (m_device.isEmpty() || static_cast<qint64>(m_device.width()) * m_device.height() > 64'000'000)
        return;
    m_layer = QImage(m_device.size(), QImage::Format_ARGB32_Premultiplied);
    if (m_layer.isNull())
        return;
    m_layer.setDotsPerMeterX(2835);
    m_layer.setDotsPerMeterY(2835);
    m_layer.fill(Qt::transparent);
    m_painter.begin(&m_layer);
    m_painter.setRenderHints(target.renderHints());
    m_painter.setTransform(target.transform() * QTransform::fromTranslate(-m_device.x(), -m_device.y()));
    m_active = true;
}

ShadowLayer::~ShadowLayer()
{
    finish();
}

void ShadowLayer::finish()
{
    if (!m_active)
        return;
    // Cleared first so that the destructor's call does nothing after an explicit one.
    m_active = false;
    m_painter.end();
    QImage tint(m_layer.size(), QImage::Format_ARGB32_Premultiplied);
    QColor color = DeckColor{m_shadow.color.r, m_shadow.color.g, m_shadow.color.b, 1}.toQColor();
    tint.fill(color);
    {
        // DestinationIn leaves the tint only where the layer has alpha. The scope ends this
        // painter before the image is blurred.
        QPainter p(&tint);
        p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        p.drawImage(0, 0, m_layer);
    }
    tint = blurred(std::move(tint), m_shadow.blur * m_scale / 2);
    m_target.save();
    m_target.resetTransform();
    m_target.setOpacity(m_target.opacity() * std::clamp(m_shadow.color.a, 0.0, 1.0));
    m_target.drawImage(QPointF(m_device.x() + m_shadow.dx * m_scale, m_device.y() + m_shadow.dy * m_scale), tint);
    m_target.restore();
    m_target.save();
    m_target.resetTransform();
    m_target.drawImage(m_device.topLeft(), m_layer);
    m_target.restore();
}

} // namespace corbelia
