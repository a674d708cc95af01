#include "interface/Effects.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <vector>

namespace corbelia::Effects {

namespace {

void boxPass(QImage& img, int r, bool horizontal)
{
    if (r < 1) return;
    const int w = img.width(), h = img.height();
    const int lines = horizontal ? h : w;
    const int len = horizontal ? w : h;
    std::vector<int> acc(4);
    std::vector<uint32_t> line(len);
    // The pixels are found from the first row: asking the image for each
    // row checks its sharing every time, which cost as much as the blur.
    uchar* const bits = img.bits();
    const qsizetype stride = img.bytesPerLine();
    for (int l = 0; l < lines; ++l) {
        auto px = [&](int i) -> uint32_t& {
            return horizontal ? reinterpret_cast<uint32_t*>(bits + l * stride)[i]
                              : reinterpret_cast<uint32_t*>(bits + i * stride)[l];
        };
        for (int i = 0; i < len; ++i) line[i] = px(i);
        int s[4] = {0, 0, 0, 0};
        auto add = [&](int i, int sign) {
            if (i < 0 || i >= len) return;
            const uint32_t v = line[i];
            s[0] += sign * int((v >> 24) & 0xFF);
            s[1] += sign * int((v >> 16) & 0xFF);
            s[2] += sign * int((v >> 8) & 0xFF);
            s[3] += sign * int(v & 0xFF);
        };
        const int n = 2 * r + 1;
        for (int i = -r; i <= r; ++i) add(i, 1);
        for (int i = 0; i < len; ++i) {
            px(i) = (uint32_t(s[0] / n) << 24) | (uint32_t(s[1] / n) << 16) | (uint32_t(s[2] / n) << 8) |
                    uint32_t(s[3] / n);
            add(i - r, -1);
            add(i + r + 1, 1);
        }
    }
}

} // namespace

QImage blurred(const QImage& image, double radius)
{
    QImage img = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (!(radius > 0)) return img;
    // Three box passes approximate a gaussian of sigma = radius / 2.
    const double sigma = radius / 2.0;
    const int r = std::max(0, int(std::round(std::sqrt(4.0 * sigma * sigma + 1.0) - 0.5)));
    for (int pass = 0; pass < 3; ++pass) {
        boxPass(img, r, true);
        boxPass(img, r, false);
    }
    return img;
}

void drawBlurred(QPainter& painter, const QRectF& area, double radius, const std::function<void(QPainter&)>& draw)
{
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    if (!(radius * dpr >= 0.5) || area.isEmpty()) {
        draw(painter);
        return;
    }
    const double m = std::ceil(radius * 2);
    const QRectF box = area.adjusted(-m, -m, m, m);
    QImage picture(QSize(int(std::ceil(box.width() * dpr)), int(std::ceil(box.height() * dpr))),
                   QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    {
        QPainter p(&picture);
        p.setRenderHints(painter.renderHints());
        p.scale(dpr, dpr);
        p.translate(-box.topLeft());
        draw(p);
    }
    const QImage soft = blurred(picture, radius * dpr);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(box.topLeft(), QSizeF(soft.width() / dpr, soft.height() / dpr)), soft);
    painter.restore();
}

namespace {

// A blurred mask, kept for the shape (placed at its box's corner), colour,
// radius and scale it was made for.
struct KeptShadow {
    QPainterPath shape;
    QColor color;
    double radius;
    double scale;
    QImage soft;
};

// The masks drawn lately: a surface redrawn through an animation (a toast
// rising, a menu opening) draws the same shadow at every frame, and
// blurring it anew each time cost more than all the rest of the frame.
std::vector<KeptShadow>& keptShadows()
{
    thread_local std::vector<KeptShadow> kept;
    return kept;
}
constexpr size_t shadowsKept = 16;
// ...and no more of their pixels than a few large ones: a sheet's shadow at
// a high scale is megabytes, and a mask past this is not kept at all.
constexpr qsizetype shadowBytesKept = qsizetype(16) << 20;

QImage shadowMask(const QPainterPath& shape, const QRectF& box, const QColor& color, double radius, double scale)
{
    const QPainterPath placed = shape.translated(-box.topLeft());
    std::vector<KeptShadow>& kept = keptShadows();
    for (auto it = kept.begin(); it != kept.end(); ++it)
        if (it->color == color && it->radius == radius && it->scale == scale && it->shape == placed) {
            std::rotate(kept.begin(), it, it + 1);
            return kept.front().soft;
        }
    QImage mask(QSize(int(std::ceil(box.width() * scale)) + 1, int(std::ceil(box.height() * scale)) + 1),
                QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    {
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(scale, scale);
        p.fillPath(placed, color);
    }
    QImage soft = blurred(mask, radius * scale);
    kept.insert(kept.begin(), KeptShadow{placed, color, radius, scale, soft});
    qsizetype bytes = 0;
    auto end = kept.begin();
    while (end != kept.end() && size_t(end - kept.begin()) < shadowsKept &&
           (bytes += end->soft.sizeInBytes()) <= shadowBytesKept)
        ++end;
    kept.erase(end, kept.end());
    return soft;
}

} // namespace

void shadow(QPainter& painter, const QPainterPath& shape, const QColor& color, double radius, QPointF offset)
{
    const QRectF box = shape.boundingRect().adjusted(-radius * 2, -radius * 2, radius * 2, radius * 2);
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // Shadows are soft: a half-resolution mask is plenty and cheap.
    const double scale = 0.5 * dpr;
    const QImage soft = shadowMask(shape, box, color, radius, scale);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(box.topLeft() + offset, QSizeF(soft.width() / scale, soft.height() / scale)), soft);
    painter.restore();
}

QPainterPath continuousRect(const QRectF& rect, double radius)
{
    const double r = std::min({radius, rect.width() / 2, rect.height() / 2});
    // A superellipse-like corner: the curve starts 1.28 r from the corner
    // and eases into the straight edge, as continuous corners do.
    const double k = std::min(1.28 * r, std::min(rect.width(), rect.height()) / 2);
    QPainterPath p;
    const double l = rect.left(), t = rect.top(), rr = rect.right(), b = rect.bottom();
    p.moveTo(l + k, t);
    p.lineTo(rr - k, t);
    p.cubicTo(rr - k * 0.36, t, rr, t + k * 0.36, rr, t + k);
    p.lineTo(rr, b - k);
    p.cubicTo(rr, b - k * 0.36, rr - k * 0.36, b, rr - k, b);
    p.lineTo(l + k, b);
    p.cubicTo(l + k * 0.36, b, l, b - k * 0.36, l, b - k);
    p.lineTo(l, t + k);
    p.cubicTo(l, t + k * 0.36, l + k * 0.36, t, l + k, t);
    p.closeSubpath();
    return p;
}

QPainterPath capsule(const QRectF& rect)
{
    QPainterPath p;
    const double r = std::min(rect.width(), rect.height()) / 2;
    p.addRoundedRect(rect, r, r);
    return p;
}

} // namespace corbelia::Effects
