#include "canvas/cards/ShadowTiles.h"

#include "canvas/cards/BoxBlur.h"
#include "canvas/cards/CardPaint.h"
#include "canvas/cards/FolderShapes.h"
#include "media/PaintBands.h"
#include "platform/DecimalText.h"
#include "platform/MainThread.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>
#include <cmath>

namespace corbelia {

namespace {

QHash<QString, ShadowTiles::Tile>& tiles()
{
    static QHash<QString, ShadowTiles::Tile> cache;
    return cache;
}

} // namespace

QString ShadowTiles::key(double radius, double blur, double opacity)
{
    return decimalText(radius) + QLatin1Char('|') + decimalText(blur) + QLatin1Char('|') + decimalText(opacity);
}

const QHash<QString, ShadowTiles::Tile>& ShadowTiles::cache()
{
    return tiles();
}

namespace {

// Tiles by their values, for the lookup made on every card's paint (the
// named cache is the record; no text is made once a tile is known).
struct TileKey {
    double radius, blur, opacity;
    bool operator==(const TileKey&) const = default;
};
size_t qHash(const TileKey& k, size_t seed = 0)
{
    return qHashMulti(seed, k.radius, k.blur, k.opacity);
}

// One stretched shadow at one size and screen scale.
struct StretchKey {
    TileKey tile;
    double width, height, scale;
    bool operator==(const StretchKey&) const = default;
};
size_t qHash(const StretchKey& k, size_t seed = 0)
{
    return qHashMulti(seed, k.tile, k.width, k.height, k.scale);
}

// The parts of one stretched shadow copied around the holes its content
// covers (device pixels of the stretched picture).
struct CutKey {
    StretchKey stretch;
    int acrossLeft, acrossTop, acrossRight, acrossBottom;
    int downLeft, downTop, downRight, downBottom;
    bool operator==(const CutKey&) const = default;
};
size_t qHash(const CutKey& k, size_t seed = 0)
{
    return qHashMulti(seed, k.stretch, k.acrossLeft, k.acrossTop, k.acrossRight, k.acrossBottom, k.downLeft, k.downTop,
                      k.downRight, k.downBottom);
}

// A picture of black at varying alpha kept as its alphas alone: a quarter
// of the bytes to read for every copy, and the same pixels put down. Kept
// as it is when any pixel is not black.
QImage blackAlphas(const QImage& image)
{
    QImage alphas(image.size(), QImage::Format_Alpha8);
    for (int y = 0; y < image.height(); ++y) {
        const auto* from = reinterpret_cast<const quint32*>(image.constScanLine(y));
        uchar* to = alphas.scanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            if (from[x] & 0x00ffffff) return image;
            to[x] = uchar(from[x] >> 24);
        }
    }
    return alphas;
}

} // namespace

const ShadowTiles::Tile& ShadowTiles::tile(double radius, double blur, double opacity)
{
    static QHash<TileKey, Tile> known;
    const TileKey fast{radius, blur, opacity};
    if (const auto hit = known.constFind(fast); hit != known.constEnd()) return *hit;
    // Bands only look tiles up: one not made yet is made on the main thread.
    if (PaintBands::inBand()) {
        PaintBands::missed();
        static const Tile none;
        return none;
    }
    CORBELIA_ASSERT_MAIN();
    return *known.insert(fast, named(radius, blur, opacity));
}

const ShadowTiles::Tile& ShadowTiles::named(double radius, double blur, double opacity)
{
    const QString name = key(radius, blur, opacity);
    auto found = tiles().constFind(name);
    if (found != tiles().constEnd()) return *found;

    const double sigma = blur * 0.5 * 3;
    const double pad = std::ceil(sigma);
    const double side = 2 * radius + 2 * pad + 2;
    const int pixels = static_cast<int>(std::ceil((2 * pad + side) * 3));
    Tile made; // the empty placeholder unless everything below works
    made.pad = pad;
    made.cap = radius + 2 * pad;
    QImage canvas(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    if (!canvas.isNull() && pixels > 0) {
        canvas.fill(Qt::transparent);
        {
            QPainter p(&canvas);
            p.setRenderHint(QPainter::Antialiasing);
            p.scale(3, 3);
            QPainterPath outline;
            outline.addRoundedRect(QRectF(pad, pad, side, side), radius, radius);
            p.fillPath(outline, QColor::fromRgbF(0, 0, 0, static_cast<float>(opacity)));
        }
        if (std::optional<QImage> blurred = boxBlur(canvas, sigma)) {
            made.image = *blurred;
            made.image.setDevicePixelRatio(3);
        }
    }
    return *tiles().insert(name, made);
}

void ShadowTiles::paint(QPainter& painter, const QRectF& target, const Tile& tile)
{
    if (tile.image.isNull() || target.isEmpty()) return;
    const double scale = tile.image.devicePixelRatio();
    const double sidePoints = tile.image.width() / scale;
    const double c = std::min({tile.cap, target.width() / 2, target.height() / 2});
    const double sourceCap = tile.cap * scale;
    const double sourceMiddle = (sidePoints - 2 * tile.cap) * scale;
    // Three columns and rows each: the caps stay, the middles stretch.
    const double xs[4] = {target.left(), target.left() + c, target.right() - c, target.right()};
    const double ys[4] = {target.top(), target.top() + c, target.bottom() - c, target.bottom()};
    const double sx[4] = {0, sourceCap, sourceCap + sourceMiddle, sidePoints * scale};
    QImage plain = tile.image;
    plain.setDevicePixelRatio(1);
    // Slices meet on shared edges: without antialiasing their edges fall on
    // the same pixels, so no seam shows where they meet.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) {
            const QRectF to(QPointF(xs[col], ys[row]), QPointF(xs[col + 1], ys[row + 1]));
            const QRectF from(QPointF(sx[col], sx[row]), QPointF(sx[col + 1], sx[row + 1]));
            if (to.width() > 0 && to.height() > 0) painter.drawImage(to, plain, from);
        }
    painter.restore();
}

QRectF BoxShadow::imageRect(const QRectF& content) const
{
    const ShadowTiles::Tile& made = ShadowTiles::tile(std::max(radius + spread, 0.0), blur, opacity);
    const double grow = spread + made.pad;
    return content.adjusted(-grow, -grow, grow, grow).translated(0, y);
}

void BoxShadow::paint(QPainter& painter, const QRectF& content) const
{
    const double r = std::max(radius + spread, 0.0);
    const ShadowTiles::Tile& made = ShadowTiles::tile(r, blur, opacity);
    if (made.image.isNull()) return;
    const double grow = spread + made.pad;
    const QRectF target = content.adjusted(-grow, -grow, grow, grow).translated(0, y);
    const QTransform& transform = painter.deviceTransform();
    const std::optional<double> even = evenDeviceScale(transform);
    if (!even || target.width() * *even > 4096 || target.height() * *even > 4096) {
        ShadowTiles::paint(painter, target, made);
        return;
    }
    const double scale = *even;
    // Cards of one size share one stretched picture at the screen's scale,
    // so a frame of many cards only copies it.
    static QHash<StretchKey, QImage> stretched;
    static QHash<CutKey, QList<QRect>> cuts; // the parts each is copied in, below
    // Bands only look pictures and cuts up: one not made yet is made on the
    // main thread, which also empties the caches when they grow too large.
    const bool band = PaintBands::inBand();
    const StretchKey key{{r, blur, opacity}, target.width(), target.height(), scale};
    auto found = stretched.constFind(key);
    if (found == stretched.constEnd()) {
        if (band) {
            PaintBands::missed();
            return;
        }
        if (stretched.size() > 256) {
            stretched.clear();
            cuts.clear();
        }
        QImage image(QSize(static_cast<int>(std::ceil(target.width() * scale)),
                           static_cast<int>(std::ceil(target.height() * scale))),
                     QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter p(&image);
            p.scale(scale, scale);
            ShadowTiles::paint(p, QRectF(QPointF(0, 0), target.size()), made);
        }
        found = stretched.insert(key, blackAlphas(image));
    }
    // Copied pixel for pixel at a whole-pixel place, leaving out the middle
    // that the card itself covers: most of a shadow lies under its card.
    const QPointF origin = transform.map(target.topLeft());
    const QPoint at(qRound(origin.x()), qRound(origin.y()));
    const QImage& image = *found;
    // The content covers its rectangle but for its rounded corners: two
    // overlapping holes, one inset by the radius across, one down.
    QRect across, down;
    if (opaqueContent) {
        const double inset = std::max(radius, 0.0);
        const auto inPixels = [&](const QRectF& covered) {
            const QRectF r = covered.translated(-target.topLeft());
            const QRectF px(r.topLeft() * scale, r.size() * scale);
            return QRect(QPoint(qCeil(px.left()) + 1, qCeil(px.top()) + 1),
                         QPoint(qFloor(px.right()) - 1, qFloor(px.bottom()) - 1))
                .intersected(image.rect());
        };
        across = inPixels(content.adjusted(0, inset, 0, -inset));
        down = inPixels(content.adjusted(inset, 0, -inset, 0));
    }
    // Only the parts that hold any shadow: well away from the content the
    // blur fades to nothing.
    const CutKey cutKey{key,         across.left(), across.top(), across.right(), across.bottom(),
                        down.left(), down.top(),    down.right(), down.bottom()};
    auto cut = cuts.constFind(cutKey);
    if (cut == cuts.constEnd()) {
        if (band) {
            PaintBands::missed();
            return;
        }
        if (cuts.size() > 1024) cuts.clear();
        QList<QRect> parts;
        if (across.isEmpty() || down.isEmpty()) {
            parts = inkedParts(image, image.rect());
        } else {
            // Around the cross the two holes make: above and below it,
            // beside it, and the four corners between its arms.
            const int w = image.width(), h = image.height();
            const QRect around[8] = {
                QRect(0, 0, w, down.top()),                                                   // above
                QRect(0, down.bottom() + 1, w, h - down.bottom() - 1),                        // below
                QRect(0, down.top(), across.left(), down.height()),                           // left
                QRect(across.right() + 1, down.top(), w - across.right() - 1, down.height()), // right
                QRect(QPoint(across.left(), down.top()), QPoint(down.left() - 1, across.top() - 1)),
                QRect(QPoint(down.right() + 1, down.top()), QPoint(across.right(), across.top() - 1)),
                QRect(QPoint(across.left(), across.bottom() + 1), QPoint(down.left() - 1, down.bottom())),
                QRect(QPoint(down.right() + 1, across.bottom() + 1), QPoint(across.right(), down.bottom())),
            };
            for (const QRect& part : around)
                if (part.isValid() && !part.isEmpty()) parts += inkedParts(image, part);
        }
        cut = cuts.insert(cutKey, parts);
    }
    copyDeviceParts(painter, at, image, *cut);
}

namespace {

QHash<QString, PeekShadows::Shadow>& peekShadows()
{
    static QHash<QString, PeekShadows::Shadow> cache;
    return cache;
}

} // namespace

QString PeekShadows::key(double width, double height)
{
    return decimalText(width) + QLatin1Char('x') + decimalText(height);
}

const PeekShadows::Shadow& PeekShadows::shadow(double width, double height)
{
    const QString name = key(width, height);
    auto found = peekShadows().constFind(name);
    if (found != peekShadows().constEnd()) return *found;
    // As the tiles: bands only look shadows up.
    if (PaintBands::inBand()) {
        PaintBands::missed();
        static const Shadow none;
        return none;
    }
    CORBELIA_ASSERT_MAIN();
    Shadow made;
    const int pw = static_cast<int>(std::ceil((width + 4) * 8));
    const int ph = static_cast<int>(std::ceil((height + 4) * 8));
    QImage canvas(std::max(pw, 1), std::max(ph, 1), QImage::Format_ARGB32_Premultiplied);
    if (!canvas.isNull() && width > 0) {
        canvas.fill(Qt::transparent);
        {
            QPainter p(&canvas);
            p.setRenderHint(QPainter::Antialiasing);
            p.scale(8, 8);
            p.translate(2, 2);
            const double k = width / 40;
            p.scale(k, k);
            QPainterPath outline = MiniFolderBack::path();
            outline.addRoundedRect(QRectF(0, 6, 40, height / k - 6), 3, 3);
            outline.setFillRule(Qt::WindingFill);
            p.fillPath(outline, QColor::fromRgbF(0, 0, 0, 0.22f));
        }
        if (std::optional<QImage> blurred = boxBlur(canvas, 4.8)) {
            made.image = *blurred;
            made.image.setDevicePixelRatio(8);
        }
    }
    return *peekShadows().insert(name, made);
}

} // namespace corbelia
