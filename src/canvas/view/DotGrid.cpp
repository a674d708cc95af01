/*
 * Draws the canvas's paper and its dot lattice, by copying a ready picture where it can and by
 * tiling a one-dot pixmap where it can't. A PaperFrame takes the camera and view, has
 * DotGridLayout work out the lattice, and asks DotFieldPictures for a picture; the same layout has
 * to be asked for twice running before one is made. The static caches and counters live as long as
 * the process and change on the main thread only. Code in a paint band may read a finished
 * picture, but reports a miss where something would have to be made or tiled.
 */
#include "canvas/view/DotGrid.h"

#include "canvas/cards/CardPaint.h"
#include "media/PaintBands.h"
#include "platform/Defaults.h"
#include "platform/MainThread.h"

#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QScreen>
#include <cmath>
#include <cstring>
#include <optional>

namespace corbelia {

namespace {

const QColor paperColour(247, 247, 247);
int tilesMade = 0;
int fieldsMade = 0;

// What a field picture is drawn from.
struct FieldKey {
    // The offset and origin are left out, since panning changes only where the picture is copied,
    // not what is in it. Doubles are compared exactly, so any change of scale is a new key.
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
    // Below zoom 0.5 the dots stop closing up: the pitch stays at 1.1 * 12 = 13.2 points. At zoom
    // 1 it is 26.4.
    g.pitch = 1.1 * std::max(24 * camera.zoom, 12.0);
    // Rounded to an eighth of an octave so that nearby zooms share a tile: 26.4 gives 2^4.75,
    // about 26.91, and a scale of about 0.981.
    g.tile = std::exp2(std::round(8 * std::log2(g.pitch)) / 8);
    g.scale = g.pitch / g.tile;
    // One tile more than the view needs, as the corner starts up to a pitch outside it. Steps of
    // 32 keep the field the same through small resizes: a width of 1000 at zoom 1 gives 1046.2, so
    // 1056.
    const auto fieldSide = [&](double d) { return std::ceil((g.tile + d / g.scale) / 32) * 32; };
    g.field = QSizeF(fieldSide(view.width()), fieldSide(view.height()));
    const QPointF origin(camera.originX(view.width()), camera.originY(view.height()));
    // Floor, not truncation, keeps negative origins in range too: with a pitch of 26.4, 30 gives
    // -22.8 and -10 stays -10.
    const auto shift = [&](double o) { return o - std::floor(o / g.pitch) * g.pitch - g.pitch; };
    g.offset = QPointF(shift(origin.x()), shift(origin.y()));
    g.origin = origin;
    return g;
}

QString DotTiles::key(double side, double backingScale)
{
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

// The returned reference points into the hash, so use it before another call that may insert a
// tile.
const DotTiles::Tile& DotTiles::tile(double side, double backingScale)
{
    // Its pixmaps are made and drawn on the main thread only: a band draws
    // the paper from the field's picture or misses.
    CORBELIA_ASSERT_MAIN();
    static QHash<QString, Tile> cache;
    const QString k = key(side, backingScale);
    if (auto it = cache.constFind(k); it != cache.constEnd()) return *it;
    ++tilesMade;
    // Whole pixels first, then the density that makes them exactly `side` points wide: 26.91 at 2
    // gives 54 pixels and about 2.007 pixels a point.
    const int n = std::max(1, static_cast<int>(std::lround(side * backingScale)));
    QImage image(n, n, QImage::Format_ARGB32_Premultiplied);
    Tile tile;
    // A failed allocation still yields a drawable pixmap, one clear pixel, and it is cached under
    // the key like any other tile.
    if (image.isNull()) {
        QImage empty(1, 1, QImage::Format_ARGB32_Premultiplied);
        empty.fill(Qt::transparent);
        tile.pixmap = QPixmap::fromImage(empty);
        tile.pixelsPerPoint = 1;
    } else {
        image.fill(Qt::transparent);
        const double ppp = n / side;
        {
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            p.scale(ppp, ppp);
            p.setPen(noPen());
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
    FieldCache& cache = fieldCache();
    const FieldKey key{layout.tile, layout.scale, layout.field, deviceScale};
    if (!cache.picture.isNull() && cache.key == key) return &cache.picture;
    // A band only reads the picture: the frame that misses it is drawn
    // again on the main thread, which notes the key and makes it.
    if (PaintBands::inBand()) {
        PaintBands::missed();
        return nullptr;
    }
    CORBELIA_ASSERT_MAIN();
    // The key is noted before the early return, so the next frame with the same key gets past it.
    // A different key in between starts the count again.
    const bool twice = cache.asked == key;
    cache.asked = key;
    if (!twice) return nullptr;
    const int period = DotFieldPictures::period(layout, deviceScale);
    const double pitch = layout.pitch * deviceScale;
    // A pixel more each way than the field, and a period less a pitch
    // where the corner wraps by the period: the copy's corner is rounded.
    const auto side = [&](double field) {
        // At zoom 1 and one pixel a point, a field of 1056 needs 1036.04 + 132 - 26.4, rounded up
        // and one added: 1143 pixels.
        return static_cast<int>(std::ceil(field * layout.scale * deviceScale + (period ? period - pitch : 0))) + 1;
    };
    QImage picture(QSize(side(layout.field.width()), side(layout.field.height())), QImage::Format_RGB32);
    if (picture.isNull()) return nullptr;
    if (period) {
        // One period drawn, and repeated pixel for pixel: each copy is
        // the same, wherever the tiles' sampling would round otherwise.
        QImage block(period, period, QImage::Format_RGB32);
        if (block.isNull()) return nullptr;
        block.fill(paperColour);
        block.setDevicePixelRatio(deviceScale);
        {
            QPainter p(&block);
            const double points = period / deviceScale / layout.scale;
            paintField(p, layout, DotTiles::tile(layout.tile, DotTiles::backingScale()), QSizeF(points, points));
        }
        for (int y = 0; y < picture.height(); ++y) {
            uchar* line = picture.scanLine(y);
            const uchar* from = block.constScanLine(y % period);
            // The last copy in a row is cut to what is left: 1143 pixels take eight whole copies
            // of 132 and then 87.
            for (int x = 0; x < picture.width(); x += period)
                std::memcpy(line + x * 4, from, size_t(std::min(period, picture.width() - x)) * 4);
        }
    } else {
        picture.fill(paperColour);
        picture.setDevicePixelRatio(deviceScale);
        {
            QPainter p(&picture);
            paintField(p, layout, DotTiles::tile(layout.tile, DotTiles::backingScale()));
        }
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

bool DotFieldPictures::has(const DotGridLayout& layout, double deviceScale)
{
    const FieldCache& cache = fieldCache();
    return !cache.picture.isNull() && cache.key == FieldKey{layout.tile, layout.scale, layout.field, deviceScale};
}

int DotFieldPictures::period(const DotGridLayout& layout, double deviceScale)
{
    // Longer periods would cost more memory than the wraps they save.
    constexpr int mostPitches = 16, mostPixels = 400;
    const double pitch = layout.pitch * deviceScale;
    for (int n = 1; n <= mostPitches; ++n) {
        const double span = n * pitch;
        if (span > mostPixels) break;
        // The tolerance takes up rounding in the product: 5 * 26.4 counts as 132. At zoom 1.01 no
        // multiple of 26.664 up to 400 is whole, which gives 0.
        if (std::abs(span - std::round(span)) < 1e-6) return static_cast<int>(std::round(span));
    }
    return 0;
}

QPoint DotFieldPictures::corner(const DotGridLayout& layout, const QTransform& toDevice, double deviceScale)
{
    const int p = period(layout, deviceScale);
    if (!p) {
        const QPointF at = toDevice.map(layout.offset);
        return QPoint(qRound(at.x()), qRound(at.y()));
    }
    // The origin's pixel, taken back by whole periods into [-period, 0).
    const QPointF origin = toDevice.map(layout.origin);
    const auto wrap = [p](double v) {
        const double pixel = std::round(v);
        // With a period of 132, pixel 10 goes to -122, -5 stays and 132 goes to -132.
        return static_cast<int>(pixel - (std::floor(pixel / p) + 1) * p);
    };
    return QPoint(wrap(origin.x()), wrap(origin.y()));
}

bool DotFieldPictures::movesBy(const DotGridLayout& was, const DotGridLayout& now, const QTransform& toDevice,
                               double deviceScale, QPoint by)
{
    if (was.tile != now.tile || was.scale != now.scale || was.field != now.field || !has(now, deviceScale))
        return false;
    // What is left after the asked move must be whole periods: a corner going from -5 to -127
    // under a move of 10 leaves -132, the same pixels.
    const QPoint d = corner(now, toDevice, deviceScale) - corner(was, toDevice, deviceScale) - by;
    const int p = period(now, deviceScale);
    if (!p) return d.isNull();
    return d.x() % p == 0 && d.y() % p == 0;
}

void DotFieldPictures::paintField(QPainter& painter, const DotGridLayout& layout, const DotTiles::Tile& tile,
                                  std::optional<QSizeF> area)
{
    painter.save();
    painter.scale(layout.scale, layout.scale);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawTiledPixmap(QRectF(QPointF(0, 0), area.value_or(layout.field)), tile.pixmap);
    painter.restore();
}

PaperFrame::PaperFrame(const QPainter& painter, const Camera& camera, QSizeF view, bool dots)
    : m_view(view)
    , m_dots(dots && !view.isEmpty())
{
    const QTransform& toDevice = painter.deviceTransform();
    const std::optional<double> even = evenDeviceScale(toDevice);
    const QRectF onDevice = toDevice.mapRect(QRectF(QPointF(0, 0), view));
    m_shown = onDevice.toAlignedRect();
    // Plain paper is known where the view covers whole pixels.
    m_copied = even && !m_dots && QRectF(m_shown) == onDevice;
    if (!m_dots) return;
    m_layout = DotGridLayout::make(camera, view);
    const QImage* picture = even ? DotFieldPictures::picture(m_layout, *even) : nullptr;
    if (!picture) return;
    const QPoint at = DotFieldPictures::corner(m_layout, toDevice, *even);
    // A picture that would leave part of the view bare is not used, and the paper is drawn
    // instead.
    if (!picture->rect().contains(m_shown.translated(-at))) return;
    m_picture = picture;
    m_at = at;
    m_copied = true;
}

void PaperFrame::paint(QPainter& painter) const
{
    if (!m_dots) {
        painter.fillRect(QRectF(QPointF(0, 0), m_view), paperColour);
        return;
    }
    if (m_picture) {
        const DevicePixels pixels(painter);
        // Shifting by the corner turns device pixels into picture pixels: with the corner at -122,
        // device pixel 0 reads column 122.
        copyPixels(painter, m_shown.topLeft(), *m_picture, m_shown.translated(-m_at));
        return;
    }
    // The tiles are pixmaps, drawn on the main thread.
    if (PaintBands::inBand()) {
        PaintBands::missed();
        return;
    }
    painter.fillRect(QRectF(QPointF(0, 0), m_view), paperColour);
    painter.save();
    // The field starts left of and above the view and runs past its far edges, so the dots are cut
    // to the view.
    painter.setClipRect(QRectF(QPointF(0, 0), m_view));
    painter.translate(m_layout.offset);
    DotFieldPictures::paintField(painter, m_layout, DotTiles::tile(m_layout.tile, DotTiles::backingScale()));
    painter.restore();
}

// Needs a frame whose copied() is true. Plain paper fills the whole image; a picture leaves pixels
// outside the shown rectangle as they were.
void PaperFrame::fill(QImage& image, QPoint origin) const
{
    Q_ASSERT(m_copied && image.depth() == 32);
    if (!m_picture) {
        image.fill(paperColour);
        return;
    }
    const QRect rows = QRect(origin, image.size()).intersected(m_shown);
    const size_t bytes = static_cast<size_t>(rows.width()) * 4;
    for (int y = rows.top(); y <= rows.bottom(); ++y)
        std::memcpy(image.scanLine(y - origin.y()) + (rows.left() - origin.x()) * 4,
                    m_picture->constScanLine(y - m_at.y()) + (rows.left() - m_at.x()) * 4, bytes);
}

// A frame built here also counts as asking for the picture, so repeated calls with one layout get
// it made.
void paintPaper(QPainter& painter, const Camera& camera, QSizeF view, bool dots)
{
    PaperFrame(painter, camera, view, dots).paint(painter);
}

bool showDotsSetting()
{
    return Defaults::shared().boolean(QStringLiteral("showDots"), true);
}

} // namespace corbelia
