#include "canvas/ScreenPicture.h"

#include "canvas/CardLayer.h"
#include "canvas/CardPaint.h"
#include "canvas/DotGrid.h"
#include "canvas/TextPictures.h"
#include "platform/MainThread.h"

#include <QPaintDevice>
#include <QPainter>
#include <QtMath>
#include <cmath>

namespace corbelia {

namespace {

quint64 looks = 0;

bool whole(double v)
{
    return std::abs(v - std::round(v)) < 1e-9;
}

// Where a scene has more than this share of the screen to draw again, it is
// drawn whole: one pass costs less than sorting out the parts.
constexpr double mostOfTheScreen = 0.5;

QTransform toScreen(const ScreenPicture::Scene& scene)
{
    const double k = scene.camera.scale();
    QTransform t;
    t.translate(scene.view.width() / 2 - k * scene.camera.x, scene.view.height() / 2 - k * scene.camera.y);
    t.scale(k, k);
    return t;
}

} // namespace

void ScreenPicture::lookChanged()
{
    CORBELIA_ASSERT_MAIN();
    ++looks;
}

quint64 ScreenPicture::revision()
{
    // Each count only grows, so their sum changes whenever any does.
    return looks + TextPictures::shared().changes() + quint64(DotFieldPictures::made());
}

std::optional<QList<QRect>> ScreenPicture::changedParts(const Scene& now, double scale) const
{
    if (!m_scene) return std::nullopt;
    const Scene& was = *m_scene;
    if (was.slots.size() != now.slots.size() || was.camera != now.camera || was.view != now.view ||
        was.dots != now.dots || was.zoomedOut != now.zoomedOut || was.pending != now.pending ||
        was.titleZoom != now.titleZoom || was.reduceMotion != now.reduceMotion || was.library != now.library ||
        was.accent != now.accent)
        return std::nullopt;
    const QTransform t = toScreen(now);
    const QRect screen(QPoint(0, 0), QSize(qCeil(now.view.width() * scale), qCeil(now.view.height() * scale)));
    QList<QRect> parts;
    // In device pixels, reaching out to every pixel the points touch; parts
    // that meet are joined, so that no pixel is drawn twice.
    const auto add = [&](const QRect& points) {
        QRect part = QRectF(points.x() * scale, points.y() * scale, points.width() * scale, points.height() * scale)
                         .toAlignedRect()
                         .intersected(screen);
        if (part.isEmpty()) return;
        for (qsizetype i = 0; i < parts.size();) {
            if (parts[i].intersects(part)) {
                part |= parts[i];
                parts.removeAt(i);
                i = 0;
            } else {
                ++i;
            }
        }
        parts.append(part);
    };
    for (qsizetype i = 0; i < now.slots.size(); ++i) {
        const CardSlot& a = was.slots[i];
        const CardSlot& b = now.slots[i];
        // Cards in another order are drawn in another order: all again.
        if (a.key() != b.key()) return std::nullopt;
        const bool changed = was.centres[i] != now.centres[i] || !(a == b);
        if (changed) add(CardLayer::outerRect(a, was.centres[i], t));
        if (changed || CardLayer::timed(b)) add(CardLayer::outerRect(b, now.centres[i], t));
    }
    double area = 0;
    for (const QRect& part : std::as_const(parts)) area += double(part.width()) * part.height();
    if (area > mostOfTheScreen * screen.width() * screen.height()) return std::nullopt;
    return parts;
}

void ScreenPicture::redraw(const Draw& draw, const std::optional<QList<QRect>>& parts)
{
    QPainter p(&m_image);
    if (!parts) {
        ++m_wholeDraws;
        draw(p);
        return;
    }
    const TextPictures::LookUpOnly lookUpOnly(TextPictures::shared());
    ++m_partDraws;
    // One pass a part, each under a plain rectangle: the clip the cards
    // already draw under.
    for (const QRect& part : *parts) {
        p.save();
        {
            const DevicePixels pixels(p);
            p.setClipRect(part);
        }
        draw(p);
        p.restore();
    }
}

bool ScreenPicture::paint(QPainter& painter, const Scene& scene, const Draw& draw)
{
    CORBELIA_ASSERT_MAIN();
    const QTransform device = painter.deviceTransform();
    const double s = device.m11();
    const QPaintDevice* target = painter.device();
    if (!target || !painter.worldTransform().isIdentity() || device.type() > QTransform::TxScale || s <= 0 ||
        device.m22() != s || !whole(device.dx()) || !whole(device.dy()) || painter.opacity() != 1 ||
        painter.compositionMode() != QPainter::CompositionMode_SourceOver || scene.view.isEmpty())
        return false;
    const QSize size(qCeil(scene.view.width() * s), qCeil(scene.view.height() * s));
    if (m_image.size() != size || m_scale != s) {
        m_image = QImage(size, QImage::Format_ARGB32_Premultiplied);
        m_image.setDevicePixelRatio(s);
        m_scene.reset();
        m_scale = s;
    }
    // Text sized in points follows the device's dots per inch: a picture
    // that would lay it out otherwise is no stand-in.
    if (m_image.isNull() || target->logicalDpiX() != m_image.logicalDpiX() ||
        target->logicalDpiY() != m_image.logicalDpiY())
        return false;

    const quint64 before = revision();
    const std::optional<QList<QRect>> parts = before == m_revision ? changedParts(scene, s) : std::nullopt;
    // What a drawing changes in the faces' look shows at the next frame:
    // the revision kept is the one the drawing started from.
    m_revision = before;
    if (!parts) {
        redraw(draw, std::nullopt);
    } else if (!parts->isEmpty()) {
        redraw(draw, parts);
        // A part whose drawing changed the look (a dot field made) would
        // not match what is kept around it.
        if (revision() != before) redraw(draw, std::nullopt);
    }
    m_scene = scene;

    painter.save();
    {
        const DevicePixels pixels(painter);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        // The picture's pixels one for one, without its pixel ratio.
        const QImage plain(m_image.constBits(), m_image.width(), m_image.height(), m_image.bytesPerLine(),
                           m_image.format());
        copyPixels(painter, QPoint(qRound(device.dx()), qRound(device.dy())), plain);
    }
    painter.restore();
    return true;
}

} // namespace corbelia
