/*
 * Paints the canvas's paper, a flat light grey with a dot grid that follows the camera.
 * paintPaper() derives a layout from the camera and the view, then either copies a ready picture
 * of the whole field pixel for pixel or fills the paper and tiles the dots over it. The tiles, the
 * one field picture and the counters are shared by every caller in the process, and the field
 * picture may only be asked for on the main thread.
 */
#include "canvas/DotGrid.h"

#include "canvas/CardPaint.h"
#include "platform/Defaults.h"
#include "platform/MainThread.h"

#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QScreen>
#include <cmath>
#include <optional>

namespace corbelia {

namespace {

const QColor paperColour(247, 247, 247);
int tilesMade = 0;
int fieldsMade = 0;

// What a field picture is drawn from.
struct FieldKey {
    // The values are compared exactly, so a zoom that alters the pitch misses. The grid's offset
    // is not part of the key: panning reuses the picture.
    double tile = 0, scale = 0;
    QSizeF field;
    double deviceScale = 0;
    bool operator==(const FieldKey&) const = default;
};

struct FieldCache {
    std::optional<FieldKey> asked; // the key of the previous frame
    FieldKey key;
    QImage picture;
};

FieldCache& fieldCache()
{
    static FieldCache cache;
    return cache;
}

} // namespace

DotGridLayout DotGridLayout::make(const Camera& camera, QSizeF view)
{
    DotGridLayout g;
    g.pitch = 1.1 * std::max(24 * camera.zoom, 12.0);
    // The tile side snaps to eighths of a power of two, so a zoom needs few distinct tiles and the
    // scale makes up the rest. At zoom 1 the pitch is 26.4, the tile about 26.91 and the scale
    // about 0.981.
    g.tile = std::exp2(std::round(8 * std::log2(g.pitch)) / 8);
    g.scale = g.pitch / g.tile;
    // The field covers the view plus one whole tile, because the offset can start it almost a
    // pitch before the edge. Rounding up to 32 keeps the size unchanged over small resizes.
    const auto fieldSide = [&](double d) { return std::ceil((g.tile + d / g.scale) / 32) * 32; };
    g.field = QSizeF(fieldSide(view.width()), fieldSide(view.height()));
    const double k = camera.scale();
    const QPointF origin(view.width() / 2 - k * camera.x, view.height() / 2 - k * camera.y);
    // Gives a shift from -pitch up to, but not including, 0, so the field starts at or before the
    // view's edge. With pitch 26.4, an origin at 30 gives -22.8 and one at -10 gives -10.
    const auto shift = [&](double o) { return o - std::floor(o / g.pitch) * g.pitch - g.pitch; };
    g.offset = QPointF(shift(origin.x()), shift(origin.y()));
    return g;
}

QString DotTiles::key(double side, double backingScale)
{
    // Seventeen significant digits keep any two different doubles apart.
    return QString::number(side, 'g', 17) + QLatin1Char('|') + QString::number(backingScale, 'g', 17);
}

double DotTiles::backingScale()
{
    if (const QScreen* screen = QGuiApplication::primaryScreen()) return screen->devicePixelRatio();
    return 2;
}

int DotTiles::made()
{
    return tilesMade;
}

// The result refers into the cache, so use it before the next call, whose insert may move the
// entries.
const DotTiles::Tile& DotTiles::tile(double side, double backingScale)
{
    static QHash<QString, Tile> cache;
    const QString k = key(side, backingScale);
    if (auto it = cache.constFind(k); it != cache.constEnd()) return *it;
    ++tilesMade;
    const int n = std::max(1, static_cast<int>(std::lround(side * backingScale)));
    QImage image(n, n, QImage::Format_ARGB32_Premultiplied);
    Tile tile;
    if (image.isNull()) {
        QImage empty(1, 1, QImage::Format_ARGB32_Premultiplied);
        empty.fill(Qt::transparent);
        tile.pixmap = QPixmap::fromImage(empty);
        tile.pixelsPerPoint = 1;
    } else {
        image.fill(Qt::transparent);
        // The density comes from the rounded pixel count, so the pixmap still measures exactly
        // `side`: 26.91 at backing scale 2 gives 54 pixels at about 2.007 per unit, and the dots
        // do not drift across the field.
        const double ppp = n / side;
        {
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            p.scale(ppp, ppp);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0, 0, 0, 26)); // black at 10 %
            p.drawEllipse(QRectF(side / 2 - 1.21, side / 2 - 1.21, 2.42, 2.42));
        }
        tile.pixmap = QPixmap::fromImage(image);
        tile.pixmap.setDevicePixelRatio(ppp);
        tile.pixelsPerPoint = ppp;
    }
    return *cache.insert(k, tile);
}

const QImage* DotFieldPictures::picture(const DotGridLayout& layout, double deviceScale)
{
    CORBELIA_ASSERT_MAIN();
    FieldCache& cache = fieldCache();
    const FieldKey key{layout.tile, layout.scale, layout.field, deviceScale};
    if (!cache.picture.isNull() && cache.key == key) return &cache.picture;
    // Only a repeated miss with the same key builds the picture. While a zoom changes the key on
    // every call, the caller gets null and tiles the dots instead of paying for a full field each
    // time.
    const bool twice = cache.asked == key;
    cache.asked = key;
    if (!twice) return nullptr;
    // A pixel more each way than the field: the copy's offset is rounded.
    const QSize pixels(static_cast<int>(std::ceil(layout.field.width() * layout.scale * deviceScale)) + 1,
                       static_cast<int>(std::ceil(layout.field.height() * layout.scale * deviceScale)) + 1);
    QImage picture(pixels, QImage::Format_RGB32);
    if (picture.isNull()) return nullptr;
    picture.fill(paperColour);
    // Set for the drawing only, so that paintField() can work in the layout's units.
    picture.setDevicePixelRatio(deviceScale);
    {
        QPainter p(&picture);
        paintField(p, layout, DotTiles::tile(layout.tile, DotTiles::backingScale()));
    }
    picture.setDevicePixelRatio(1); // copied pixel for pixel
    ++fieldsMade;
    cache.key = key;
    cache.picture = std::move(picture);
    return &cache.picture;
}

int DotFieldPictures::made()
{
    return fieldsMade;
}

void DotFieldPictures::paintField(QPainter& painter, const DotGridLayout& layout, const DotTiles::Tile& tile)
{
    painter.save();
    painter.scale(layout.scale, layout.scale);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawTiledPixmap(QRectF(QPointF(0, 0), layout.field), tile.pixmap);
    painter.restore();
}

void paintPaper(QPainter& painter, const Camera& camera, QSizeF view, bool dots)
{
    if (!dots || view.isEmpty()) {
        painter.fillRect(QRectF(QPointF(0, 0), view), paperColour);
        return;
    }
    const DotGridLayout g = DotGridLayout::make(camera, view);
    const std::optional<double> even = evenDeviceScale(painter.deviceTransform());
    if (const QImage* picture = even ? DotFieldPictures::picture(g, *even) : nullptr) {
        const QTransform& toDevice = painter.deviceTransform();
        // All device positions are worked out before DevicePixels replaces the painter's
        // transform, which they depend on.
        const QPointF corner = toDevice.map(g.offset);
        const QPoint at(qRound(corner.x()), qRound(corner.y()));
        const QRect shown = toDevice.mapRect(QRectF(QPointF(0, 0), view)).toAlignedRect();
        const QRect source = shown.translated(-at);
        // The copy must cover the whole view; if rounding or the transform puts a part outside the
        // picture, the tiled drawing below takes over.
        if (picture->rect().contains(source)) {
            const DevicePixels pixels(painter);
            copyPixels(painter, shown.topLeft(), *picture, source);
            return;
        }
    }
    painter.fillRect(QRectF(QPointF(0, 0), view), paperColour);
    painter.save();
    // The clip is set before the translation, so it stays on the view while the field reaches past
    // its edges.
    painter.setClipRect(QRectF(QPointF(0, 0), view));
    painter.translate(g.offset);
    DotFieldPictures::paintField(painter, g, DotTiles::tile(g.tile, DotTiles::backingScale()));
    painter.restore();
}

bool showDotsSetting()
{
    return Defaults::shared().boolean(QStringLiteral("showDots"), true);
}

} // namespace corbelia
