#include "canvas/cards/CardPaint.h"

#include "media/PaintBands.h"
#include "canvas/cards/PixelRows.h"

#include <QLinearGradient>
#include <QHash>
#include <QVarLengthArray>
#include <functional>
#include <optional>
#include <QPaintEngine>
#include <QPainter>
#include <QPen>
#include <QBrush>
#include <QtMath>
#include <algorithm>
#include <climits>
#include <mutex>

namespace corbelia {

const QPen& noPen()
{
    // Made with a colour so that Qt allocates data for it, then turned to
    // no pen: the data stays this thread's.
    thread_local const QPen none = [] {
        QPen pen(Qt::black);
        pen.setStyle(Qt::NoPen);
        return pen;
    }();
    return none;
}

const QBrush& noBrush()
{
    thread_local const QBrush none = [] {
        QBrush brush(Qt::black);
        brush.setStyle(Qt::NoBrush);
        return brush;
    }();
    return none;
}

QPainterPath roundedPath(const QRectF& rect, double radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

namespace {

thread_local int outlineClips = 0;
// DevicePixels held over a painter that turned or skewed: a clip set then
// is no rectangle of pixels, whatever the transform is now.
thread_local int turnedPixels = 0;

} // namespace

OutlineClip::OutlineClip(QPainter& painter)
    : m_painter(painter)
{
}

OutlineClip::OutlineClip(QPainter& painter, const QPainterPath& outline)
    : m_painter(painter)
{
    cut(outline);
}

OutlineClip::~OutlineClip()
{
    if (m_cut) --outlineClips;
}

void OutlineClip::cut(const QPainterPath& outline)
{
    m_painter.setClipPath(outline, Qt::IntersectClip);
    if (!m_cut) ++outlineClips;
    m_cut = true;
}

bool OutlineClip::held()
{
    return outlineClips > 0;
}

QRectF insideCorners(const QRectF& rect, double radius)
{
    const double inset = radius * (1 - 1 / std::sqrt(2.0));
    return rect.adjusted(inset, inset, -inset, -inset);
}

DevicePixels::DevicePixels(QPainter& painter)
    : m_painter(painter)
    , m_world(painter.worldTransform())
    , m_turned(painter.deviceTransform().type() > QTransform::TxScale)
{
    if (m_turned) ++turnedPixels;
    // The device transform is the world's followed by the device's own
    // (its pixel ratio, a widget's offset): undo only the latter. Taken
    // exactly where it is the pixel ratio and a move by whole pixels: a
    // hair past a whole pixel, the raster engine leaves out a copy whose
    // first row or column is the last its clip lets through.
    QTransform own = m_world.inverted() * painter.deviceTransform();
    const double ratio = painter.device() ? painter.device()->devicePixelRatio() : 1;
    const auto near = [](double a, double b) { return std::abs(a - b) < 1e-7; };
    if (own.type() <= QTransform::TxScale && near(own.m11(), ratio) && near(own.m22(), ratio) &&
        near(own.dx(), std::round(own.dx())) && near(own.dy(), std::round(own.dy())))
        own = QTransform(ratio, 0, 0, ratio, std::round(own.dx()), std::round(own.dy()));
    painter.setWorldTransform(own.inverted());
}

DevicePixels::~DevicePixels()
{
    m_painter.setWorldTransform(m_world);
    if (m_turned) --turnedPixels;
}

namespace {

thread_local const ShownParts* shownParts = nullptr;

// A whole number, as a double holds it.
bool whole(double v)
{
    return v == std::round(v);
}

} // namespace

QImage* rasterImage(const QPainter& painter)
{
    QPaintEngine* const engine = painter.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster) return nullptr;
    QPaintDevice* const device = engine->paintDevice();
    if (!device || device->devType() != QInternal::Image) return nullptr;
    return static_cast<QImage*>(device);
}

namespace {

// Whether the painter blends copies in place in its image: the raster
// engine over premultiplied pixels, source-over at full opacity, no clip
// to an outline and no DevicePixels over a painter turned.
QImage* blendsInPlace(QPainter& p)
{
    QImage* const image = rasterImage(p);
    if (!image || image->format() != QImage::Format_ARGB32_Premultiplied) return nullptr;
    if (p.compositionMode() != QPainter::CompositionMode_SourceOver || p.opacity() != 1.0) return nullptr;
    if (OutlineClip::held() || turnedPixels > 0) return nullptr;
    return image;
}

// `allowed` cut to the engine's system clip (device pixels less `offset`),
// or none when that clip is more than one rectangle.
std::optional<DirectCopies> withSystemClip(QPainter& p, QImage& image, QPoint offset, QRect allowed)
{
    if (const QRegion system = p.paintEngine()->systemClip(); !system.isEmpty()) {
        if (system.rectCount() != 1) return std::nullopt;
        allowed &= system.boundingRect().translated(-offset);
    }
    // The engine's own writes go to these bits too: they were made the
    // image's own when the painter began, and constBits never copies them.
    auto* bits = const_cast<uchar*>(image.constBits());
    return DirectCopies{bits, image.bytesPerLine(), offset, allowed};
}

} // namespace

std::optional<DirectCopies> DirectCopies::of(QPainter& p)
{
    // Only the raster engine over an image of premultiplied pixels, copying
    // source-over at full opacity: there Qt's copy is the plain blend below.
    QImage* const image = blendsInPlace(p);
    if (!image) return std::nullopt;
    const QTransform& toDevice = p.deviceTransform();
    if (toDevice.type() > QTransform::TxTranslate || !whole(toDevice.dx()) || !whole(toDevice.dy()))
        return std::nullopt;
    // A clip of rectangles set while the painter only moved and scaled is
    // one rectangle of whole pixels; its bounds are that rectangle when they
    // fall on whole pixels (each side is then one of the rectangles' own,
    // which the engine keeps as it is). A path, or a rectangle turned, has
    // edges the engine antialiases.
    const QPoint offset(static_cast<int>(toDevice.dx()), static_cast<int>(toDevice.dy()));
    QRect allowed = image->rect().translated(-offset);
    if (p.hasClipping()) {
        const QRectF bounds = p.clipBoundingRect();
        if (!whole(bounds.left()) || !whole(bounds.top()) || !whole(bounds.right()) || !whole(bounds.bottom()))
            return std::nullopt;
        allowed &= bounds.toRect();
    }
    return withSystemClip(p, *image, offset, allowed);
}

std::optional<DirectCopies> DirectCopies::inDevicePixels(QPainter& p, const QRect& reach)
{
    QImage* const image = blendsInPlace(p);
    if (!image || p.viewTransformEnabled()) return std::nullopt;
    // What DevicePixels would undo: the device's own scale, its pixel
    // ratio, and a move by whole pixels. At a ratio of a power of two the
    // painter under DevicePixels maps one unit to one pixel exactly, with
    // no move left over; at any other its places are not exact, and the
    // painter is asked through DevicePixels.
    const QTransform& toDevice = p.deviceTransform();
    const QTransform& world = p.worldTransform();
    if (toDevice.type() > QTransform::TxScale || world.type() > QTransform::TxScale) return std::nullopt;
    const double ratio = image->devicePixelRatio();
    if (ratio != 1 && ratio != 2 && ratio != 4) return std::nullopt;
    const double ownX = toDevice.dx() - world.dx() * ratio, ownY = toDevice.dy() - world.dy() * ratio;
    const auto near = [](double a, double b) { return std::abs(a - b) < 1e-7; };
    if (!near(toDevice.m11(), world.m11() * ratio) || !near(toDevice.m22(), world.m22() * ratio) ||
        !near(ownX, std::round(ownX)) || !near(ownY, std::round(ownY)))
        return std::nullopt;
    QRect allowed = image->rect();
    if (p.hasClipping()) {
        // The clip's bounds come in painter units; on the device they are
        // whole pixels but for the rounding of the way there and back.
        const QRectF bounds = toDevice.mapRect(p.clipBoundingRect());
        const auto pixel = [&](double v, int& to) {
            to = static_cast<int>(std::round(v));
            return std::abs(v - to) < 1e-9;
        };
        int left, top, right, bottom;
        if (pixel(bounds.left(), left) && pixel(bounds.top(), top) && pixel(bounds.right(), right) &&
            pixel(bounds.bottom(), bottom)) {
            allowed &= QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
        } else {
            // Edges between pixels, as a text's clip to a card's body has at
            // most scales: however the engine rounds or blends them, the
            // pixels wholly inside are written as the copy has them. What
            // reaches past those goes through the painter.
            const QRect inside(QPoint(qCeil(bounds.left() - 1e-9), qCeil(bounds.top() - 1e-9)),
                               QPoint(qFloor(bounds.right() + 1e-9) - 1, qFloor(bounds.bottom() + 1e-9) - 1));
            if (reach.isEmpty() || !inside.contains(reach)) return std::nullopt;
            allowed &= inside;
        }
    }
    return withSystemClip(p, *image, QPoint(0, 0), allowed);
}

quint32* DirectCopies::row(int y, int x) const
{
    return reinterpret_cast<quint32*>(bits + (y + offset.y()) * bytesPerLine) + x + offset.x();
}

bool DirectCopies::copies(const QImage& image)
{
    return image.format() == QImage::Format_ARGB32_Premultiplied || image.format() == QImage::Format_Alpha8 ||
           image.format() == QImage::Format_RGB32;
}

void DirectCopies::copy(const QRect& area, const QImage& image, QPoint from, Content content) const
{
    const qsizetype line = image.bytesPerLine();
    const uchar* first = image.constBits() + from.y() * line;
    quint32* to = row(area.top(), area.left());
    if (image.format() == QImage::Format_Alpha8)
        blendBlackRows(to, bytesPerLine, first + from.x(), line, area.width(), area.height());
    else if (image.format() == QImage::Format_RGB32) // opaque: nothing of the target shows through
        copyRows(to, bytesPerLine, reinterpret_cast<const quint32*>(first) + from.x(), line, area.width(),
                 area.height());
    else if (content == Content::whites)
        blendWhitesRows(to, bytesPerLine, reinterpret_cast<const quint32*>(first) + from.x(), line, area.width(),
                        area.height());
    else
        blendRows(to, bytesPerLine, reinterpret_cast<const quint32*>(first) + from.x(), line, area.width(),
                  area.height());
}

void DirectCopies::fill(const QRect& area, const QColor& opaque) const
{
    // The value the raster engine fills an opaque colour with.
    fillRows(row(area.top(), area.left()), bytesPerLine, opaque.rgba64().toArgb32(), area.width(), area.height());
}

namespace {

// What one call's copies go through: the painter's clip bounds (device
// rows and columns, none for no clip), weighed once for several copies,
// the image's bits when they can be written straight, and the shown parts
// the painter is held to, cut to the clip (`cut` when it is held).
struct CopyTarget {
    std::optional<QRect> clip;
    std::optional<DirectCopies> direct;
    bool cut = false;
    QVarLengthArray<QRect, 16> pieces;
    // Whether the painter is held to shown parts of which none is inside
    // its clip: nothing is put down.
    bool hidden() const { return cut && pieces.isEmpty(); }
};

// Rectangles of device pixels by their edges, for the places of a card's
// copies: QRect's own intersection is a library call, and a card's copies
// weigh a few dozen a paint.
struct Edges {
    int left, top, right, bottom; // the last column and row inside
    explicit Edges(const QRect& r)
        : left(r.left())
        , top(r.top())
        , right(r.right())
        , bottom(r.bottom())
    {
    }
    Edges(int l, int t, int r, int b)
        : left(l)
        , top(t)
        , right(r)
        , bottom(b)
    {
    }
    bool empty() const { return left > right || top > bottom; }
    Edges operator&(const Edges& o) const
    {
        return {std::max(left, o.left), std::max(top, o.top), std::min(right, o.right), std::min(bottom, o.bottom)};
    }
    QRect rect() const { return QRect(QPoint(left, top), QPoint(right, bottom)); }
};

CopyTarget copyTarget(QPainter& p, std::optional<DirectCopies> direct)
{
    CopyTarget target;
    target.direct = std::move(direct);
    if (target.direct)
        target.clip = target.direct->allowed;
    else if (p.hasClipping())
        target.clip = p.clipBoundingRect().toAlignedRect();
    if (const auto shown = ShownParts::of(p)) {
        target.cut = true;
        for (const QRect& piece : *shown)
            if (!target.clip)
                target.pieces.append(piece);
            else if (const Edges area = Edges(piece) & Edges(*target.clip); !area.empty())
                target.pieces.append(area.rect());
    }
    return target;
}

CopyTarget copyTarget(QPainter& p)
{
    return copyTarget(p, DirectCopies::of(p));
}

void copyBanded(QPainter& p, QPoint at, const QImage& image, const QRect& source, const CopyTarget& target,
                Content content = Content::any)
{
    const Edges whole(0, 0, image.width() - 1, image.height() - 1);
    const Edges from = source.isNull() ? whole : Edges(source) & whole;
    if (from.empty()) return;
    Edges to(at.x(), at.y(), at.x() + (from.right - from.left), at.y() + (from.bottom - from.top));
    if (target.clip) to = to & Edges(*target.clip);
    if (to.empty()) return;
    const bool direct = target.direct && DirectCopies::copies(image);
    const auto put = [&](const QRect& area) {
        const QPoint inImage(from.left + (area.left() - at.x()), from.top + (area.top() - at.y()));
        if (direct) {
            target.direct->copy(area, image, inImage, content);
            return;
        }
        constexpr int band = 80;
        for (int y = area.top(); y <= area.bottom(); y += band)
            p.drawImage(QPoint(area.left(), y), image,
                        QRect(inImage.x(), inImage.y() + (y - area.top()), area.width(),
                              std::min(band, area.bottom() + 1 - y)));
    };
    if (!target.cut) {
        put(to.rect());
        return;
    }
    for (const QRect& piece : target.pieces)
        if (const Edges area = to & Edges(piece); !area.empty()) put(area.rect());
}

void copyPartsTo(QPainter& p, QPoint at, const QImage& image, const QList<QRect>& parts, const CopyTarget& target,
                 Content content = Content::any)
{
    for (const QRect& part : parts) copyBanded(p, at + part.topLeft(), image, part, target, content);
}

} // namespace

ShownParts::ShownParts(const QPainter& painter, std::span<const QRect> parts)
    : m_painter(&painter)
    , m_parts(parts)
    , m_outer(shownParts)
{
    shownParts = this;
}

ShownParts::~ShownParts()
{
    shownParts = m_outer;
}

std::optional<std::span<const QRect>> ShownParts::of(const QPainter& painter)
{
    for (const ShownParts* held = shownParts; held; held = held->m_outer)
        if (held->m_painter == &painter) return held->m_parts;
    return std::nullopt;
}

void copyPixels(QPainter& p, QPoint at, const QImage& image, const QRect& source)
{
    copyBanded(p, at, image, source, copyTarget(p));
}

void copyParts(QPainter& p, QPoint at, const QImage& image, const QList<QRect>& parts)
{
    if (parts.isEmpty()) return;
    const CopyTarget target = copyTarget(p);
    if (!target.hidden()) copyPartsTo(p, at, image, parts, target);
}

void copyDeviceParts(QPainter& p, QPoint at, const QImage& image, const QList<QRect>& parts, Content content)
{
    if (parts.isEmpty()) return;
    if (std::optional<DirectCopies> direct = DirectCopies::inDevicePixels(p, reachOf(parts).translated(at))) {
        const CopyTarget target = copyTarget(p, std::move(direct));
        if (!target.hidden()) copyPartsTo(p, at, image, parts, target, content);
        return;
    }
    const DevicePixels pixels(p);
    const CopyTarget target = copyTarget(p);
    if (!target.hidden()) copyPartsTo(p, at, image, parts, target, content);
}

QRect reachOf(const QList<QRect>& parts)
{
    if (parts.isEmpty()) return QRect();
    int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
    for (const QRect& part : parts) {
        if (part.isEmpty()) continue;
        left = std::min(left, part.left());
        top = std::min(top, part.top());
        right = std::max(right, part.right());
        bottom = std::max(bottom, part.bottom());
    }
    return left > right ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

QList<QRect> inkedParts(const QImage& image, const QRect& area)
{
    QList<QRect> parts;
    const QRect within = area.intersected(image.rect());
    if (within.isEmpty()) return parts;
    Q_ASSERT(image.depth() == 32 || image.format() == QImage::Format_Alpha8);
    const bool alphas = image.depth() == 8;
    const auto clear = [&](const uchar* line, int x) {
        return alphas ? line[x] == 0 : reinterpret_cast<const quint32*>(line)[x] == 0;
    };
    // A run this many clear rows apart from the next goes on over them:
    // copying a few clear rows costs less than another copy.
    constexpr int bridged = 4;
    QRect run;
    int clearRows = 0;
    for (int y = within.top(); y <= within.bottom(); ++y) {
        const uchar* line = image.constScanLine(y);
        int left = within.left(), right = within.right();
        while (left <= right && clear(line, left)) ++left;
        while (right >= left && clear(line, right)) --right;
        if (left > right) {
            ++clearRows;
            continue;
        }
        const QRect row(left, y, right - left + 1, 1);
        if (!run.isNull() && clearRows >= bridged) {
            parts.append(run);
            run = QRect();
        }
        run = run.isNull() ? row : run.united(row);
        clearRows = 0;
    }
    if (!run.isNull()) parts.append(run);
    return parts;
}

std::optional<double> evenDeviceScale(const QTransform& toDevice)
{
    const double scale = toDevice.m11();
    if (toDevice.isRotating() || toDevice.type() > QTransform::TxScale || std::abs(toDevice.m22() - scale) > 1e-9 ||
        scale <= 0)
        return std::nullopt;
    return scale;
}

bool mayShow(const QPainter& painter, const QRectF& rect)
{
    return !painter.hasClipping() || painter.clipBoundingRect().intersects(rect);
}

namespace {

// The pictures of one kind of shape, by their values; emptied whole when
// they would hold more than a budget of pixels.
struct ShapeKey {
    double width, height, radius, line;
    QRgb color;
    double scale;
    bool operator==(const ShapeKey&) const = default;
};
size_t qHash(const ShapeKey& k, size_t seed = 0)
{
    return qHashMulti(seed, k.width, k.height, k.radius, k.line, k.color, k.scale);
}

// A kept picture and how it is put down: the parts copied from it and, for
// a shape with an opaque middle, the parts filled with its one colour.
struct Shape {
    QImage image;
    QList<QRect> copies;
    QList<QRect> fills;
    Content content = Content::any;
};

// Whether every pixel of a premultiplied picture is white at some alpha.
bool allWhites(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const quint32*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const quint32 a = line[x] >> 24;
            if (line[x] != (a << 24 | a << 16 | a << 8 | a)) return false;
        }
    }
    return true;
}

class ShapePictures {
public:
    // The kept shape of `key`, made by `make` when there is none yet. While
    // bands draw, no band may add one (another band may hold a kept shape
    // the budget would throw away): a band that finds none says so and
    // gets none. A kept shape is made whole, its plan with it, and never
    // changed after, so bands only read it.
    const Shape* kept(const ShapeKey& key, const std::function<Shape()>& make)
    {
        if (const auto found = m_made.constFind(key); found != m_made.constEnd()) return &*found;
        if (PaintBands::inBand()) {
            PaintBands::missed();
            return nullptr;
        }
        Shape shape = takeAhead(key).value_or(Shape());
        if (shape.image.isNull()) shape = make();
        constexpr qsizetype budget = 24 * 1024 * 1024; // pixels' bytes
        if (m_bytes + shape.image.sizeInBytes() > budget) {
            m_made.clear();
            m_bytes = 0;
        }
        m_bytes += shape.image.sizeInBytes();
        return &*m_made.insert(key, std::move(shape));
    }

    // A shape made ahead of its first use, on any thread: kept() takes it
    // rather than making it.
    void putAhead(const ShapeKey& key, Shape shape)
    {
        const std::lock_guard hold(m_aheadLock);
        m_ahead.insert(key, std::move(shape));
    }

private:
    std::optional<Shape> takeAhead(const ShapeKey& key)
    {
        const std::lock_guard hold(m_aheadLock);
        if (m_ahead.isEmpty()) return std::nullopt;
        return m_ahead.take(key);
    }

    QHash<ShapeKey, Shape> m_made;
    qsizetype m_bytes = 0;
    std::mutex m_aheadLock;
    QHash<ShapeKey, Shape> m_ahead;
};

// Whether a painter's transform to the device only moves and scales,
// evenly, and the shape stays small enough on screen to keep as a picture.
std::optional<double> pictureScale(const QTransform& toDevice, const QRectF& rect)
{
    const std::optional<double> scale = evenDeviceScale(toDevice);
    if (!scale || rect.width() * *scale > 2048 || rect.height() * *scale > 2048) return std::nullopt;
    return scale;
}

QImage shapePicture(const QRectF& rect, double scale, const std::function<void(QPainter&, const QRectF&)>& draw)
{
    QImage image(QSize(qCeil(rect.width() * scale), qCeil(rect.height() * scale)), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter q(&image);
    q.scale(scale, scale);
    draw(q, QRectF(QPointF(0, 0), rect.size()));
    return image;
}

// How a rounded shape's picture is put down: its rim `edge` wide is copied
// and its middle filled with `middle` (left alone when none). Along the
// straight sides, the rows and columns of the rim that already hold just
// what the middle does are filled or left alone with it: of a card's rim
// only the corners and the antialiased outer rows are copied.
void planRim(Shape& shape, int edge, const std::optional<QColor>& middle)
{
    const QImage& image = shape.image;
    const int w = image.width(), h = image.height(), e = edge;
    if (w <= 2 * e || h <= 2 * e) {
        shape.copies = inkedParts(image, image.rect());
        return;
    }
    const quint32 inner = middle ? middle->rgba() : 0; // an opaque colour is its own premultiplied value
    const auto pixel = [&](int x, int y) { return reinterpret_cast<const quint32*>(image.constScanLine(y))[x]; };
    const auto rowIsInner = [&](int y) {
        for (int x = e; x < w - e; ++x)
            if (pixel(x, y) != inner) return false;
        return true;
    };
    const auto columnIsInner = [&](int x) {
        for (int y = e; y < h - e; ++y)
            if (pixel(x, y) != inner) return false;
        return true;
    };
    // How many rows (columns) of each side, from the outside in, differ
    // from the middle.
    int top = e, bottom = e, left = e, right = e;
    while (top > 0 && rowIsInner(top - 1)) --top;
    while (bottom > 0 && rowIsInner(h - bottom)) --bottom;
    while (left > 0 && columnIsInner(left - 1)) --left;
    while (right > 0 && columnIsInner(w - right)) --right;
    const QRect copied[8] = {QRect(0, 0, e, e),
                             QRect(w - e, 0, e, e),
                             QRect(0, h - e, e, e),
                             QRect(w - e, h - e, e, e), // corners
                             QRect(e, 0, w - 2 * e, top),
                             QRect(e, h - bottom, w - 2 * e, bottom),
                             QRect(0, e, left, h - 2 * e),
                             QRect(w - right, e, right, h - 2 * e)};
    for (const QRect& part : copied) shape.copies += inkedParts(image, part);
    // The middle with the filled columns beside it in one, and the filled
    // rows above and below it: each pixel is filled once, and most of them
    // in rows as wide as the shape, not in three columns of short rows.
    if (middle)
        shape.fills = {QRect(left, e, w - left - right, h - 2 * e), QRect(e, top, w - 2 * e, e - top),
                       QRect(e, h - e, w - 2 * e, e - bottom)};
    shape.fills.removeIf([](const QRect& part) { return part.isEmpty(); });
}

// A rounded shape's picture with its plan: its rim `edge` wide copied, and
// the middle as `middle` or, when none, from the picture too unless the rim
// is all there is.
Shape rimmed(QImage image, int edge, const std::optional<QColor>& middle)
{
    Shape shape{std::move(image), {}, {}};
    planRim(shape, edge, middle);
    return shape;
}

// Fills `area` but for what of it lies in `hole`.
void fillAround(const DirectCopies& direct, const QRect& area, const QRect& hole, const QColor& pixel)
{
    const QRect inside = area & hole;
    if (inside.isEmpty()) {
        direct.fill(area, pixel);
        return;
    }
    const QRect around[4] = {QRect(QPoint(area.left(), area.top()), QPoint(area.right(), inside.top() - 1)),
                             QRect(QPoint(area.left(), inside.bottom() + 1), QPoint(area.right(), area.bottom())),
                             QRect(QPoint(area.left(), inside.top()), QPoint(inside.left() - 1, inside.bottom())),
                             QRect(QPoint(inside.right() + 1, inside.top()), QPoint(area.right(), inside.bottom()))};
    for (const QRect& part : around)
        if (!part.isEmpty()) direct.fill(part, pixel);
}

// The fills of a shape's plan, at `at`, straight into the painter's bits,
// but for `hole`.
void fillParts(const Shape& shape, QPoint at, const QColor& pixel, const CopyTarget& target, const QRect& hole)
{
    for (const QRect& part : shape.fills) {
        const QRect whole = part.translated(at) & target.direct->allowed;
        if (whole.isEmpty()) continue;
        if (!target.cut) {
            fillAround(*target.direct, whole, hole, pixel);
            continue;
        }
        for (const QRect& piece : target.pieces)
            if (const QRect area = whole & piece; !area.isEmpty()) fillAround(*target.direct, area, hole, pixel);
    }
}

// Copies a shape's picture at the nearest whole pixel to `origin` (device
// pixels) as planned, the middle filled with `middle`. Where the bits are
// written straight, what of the middle lies in `hole` (device pixels) is
// left for the caller to cover.
void copyRim(QPainter& p, QPointF origin, const Shape& shape, const std::optional<QColor>& middle,
             const QRect& hole = QRect())
{
    const QPoint at(qRound(origin.x()), qRound(origin.y()));
    if (std::optional<DirectCopies> direct = DirectCopies::inDevicePixels(p)) {
        const CopyTarget target = copyTarget(p, std::move(direct));
        if (target.hidden()) return;
        copyPartsTo(p, at, shape.image, shape.copies, target);
        if (!shape.fills.isEmpty()) fillParts(shape, at, *middle, target, hole);
        return;
    }
    const DevicePixels pixels(p);
    const CopyTarget target = copyTarget(p);
    copyPartsTo(p, at, shape.image, shape.copies, target);
    if (shape.fills.isEmpty()) return;
    if (target.direct) {
        fillParts(shape, at, *middle, target, hole);
        return;
    }
    // Whole pixels of one opaque colour: without antialiasing the raster
    // engine fills the rows directly instead of through its rasterizer, to
    // the same pixels unless a clip has antialiased edges or the painter
    // blends otherwise.
    const bool direct = p.testRenderHint(QPainter::Antialiasing) && !OutlineClip::held() && p.opacity() == 1 &&
                        p.compositionMode() == QPainter::CompositionMode_SourceOver;
    if (direct) p.setRenderHint(QPainter::Antialiasing, false);
    // Filled directly, the shown parts of a card give the same pixels cut
    // into pieces; the rasterizer's fill stays whole.
    const std::optional<std::span<const QRect>> shown = direct ? ShownParts::of(p) : std::nullopt;
    for (const QRect& part : shape.fills) {
        if (!shown) {
            p.fillRect(part.translated(at), *middle);
            continue;
        }
        for (const QRect& piece : *shown)
            if (const QRect area = part.translated(at) & piece; !area.isEmpty()) p.fillRect(area, *middle);
    }
    if (direct) p.setRenderHint(QPainter::Antialiasing, true);
}

void fillRing(QPainter& p, const QRectF& rect, double radius, const QColor& color, double width)
{
    QPainterPath ring;
    ring.setFillRule(Qt::OddEvenFill);
    ring.addRoundedRect(rect, radius, radius);
    ring.addRoundedRect(rect.adjusted(width, width, -width, -width), std::max(radius - width, 0.0),
                        std::max(radius - width, 0.0));
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(ring, color);
    p.restore();
}

} // namespace

void strokeInside(QPainter& p, const QRectF& rect, double radius, const QColor& color, double width)
{
    const QTransform& transform = p.deviceTransform();
    const std::optional<double> pictured = pictureScale(transform, rect);
    if (!pictured) {
        fillRing(p, rect, radius, color, width);
        return;
    }
    // One outline per size and scale, copied pixel for pixel: a path fill
    // per card costs the rasterizer's threads a round trip each.
    const double scale = *pictured;
    static ShapePictures rings;
    const ShapeKey key{rect.width(), rect.height(), radius, width, color.rgba(), scale};
    const Shape* found = rings.kept(key, [&] {
        // An outline is all rim: its middle is empty.
        return rimmed(
            shapePicture(rect, scale, [&](QPainter& q, const QRectF& at) { fillRing(q, at, radius, color, width); }),
            qCeil((std::max(radius, width) + 1) * scale), std::nullopt);
    });
    if (found) copyRim(p, transform.map(rect.topLeft()), *found, std::nullopt);
}

void fillRounded(QPainter& p, const QRectF& rect, double radius, const QColor& color)
{
    fillRounded(p, rect, radius, color, QRectF());
}

void fillRounded(QPainter& p, const QRectF& rect, double radius, const QColor& color, const QRectF& covered)
{
    const QTransform& transform = p.deviceTransform();
    const std::optional<double> pictured = pictureScale(transform, rect);
    if (!pictured) {
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(noPen());
        p.setBrush(color);
        p.drawRoundedRect(rect, radius, radius);
        p.restore();
        return;
    }
    const double scale = *pictured;
    static ShapePictures fills;
    const ShapeKey key{rect.width(), rect.height(), radius, 0, color.rgba(), scale};
    // The rounded rim from the picture and an opaque middle as a plain
    // fill; a translucent fill is copied whole.
    const bool opaque = color.alpha() == 255;
    const std::optional<QColor> middle = opaque ? std::optional(color) : std::nullopt;
    const Shape* found = fills.kept(key, [&] {
        QImage image = shapePicture(rect, scale, [&](QPainter& q, const QRectF& at) {
            q.setRenderHint(QPainter::Antialiasing);
            q.setPen(noPen());
            q.setBrush(color);
            q.drawRoundedRect(at, radius, radius);
        });
        const int edge = opaque ? qCeil(radius * scale) + 1 : image.width();
        return rimmed(std::move(image), edge, middle);
    });
    if (!found) return;
    QRect hole;
    if (!covered.isNull()) {
        // The whole pixels inside it, less two: the picture that covers it
        // may be put down half a pixel off, its edge antialiased.
        const QRectF on = transform.mapRect(covered);
        hole = QRect(QPoint(qCeil(on.left()) + 2, qCeil(on.top()) + 2),
                     QPoint(qFloor(on.right()) - 3, qFloor(on.bottom()) - 3));
    }
    copyRim(p, transform.map(rect.topLeft()), *found, middle, hole);
}

namespace {

ShapePictures& taggedPictures()
{
    static ShapePictures pictures;
    return pictures;
}

// A tag stands for its drawing: no size of its own, a negative line.
ShapeKey taggedKey(Pictured tag, QRgb color, double scale)
{
    return ShapeKey{double(int(tag)), 0, 0, -1, color, scale};
}

// The picture is placed from the painter's origin at the nearest whole
// pixel, so that what is drawn from one origin keeps its places exactly.
QPoint taggedOffset(const QRectF& bounds, double scale)
{
    return QPoint(qFloor(bounds.left() * scale), qFloor(bounds.top() * scale));
}

Shape taggedShape(const QRectF& bounds, double scale, const std::function<void(QPainter&)>& draw)
{
    const QPoint offset = taggedOffset(bounds, scale);
    QImage image(QSize(qCeil(bounds.right() * scale) - offset.x(), qCeil(bounds.bottom() * scale) - offset.y()),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter q(&image);
        q.translate(-offset);
        q.scale(scale, scale);
        draw(q);
    }
    QList<QRect> copies = inkedParts(image, image.rect());
    const Content content = allWhites(image) ? Content::whites : Content::any;
    return Shape{std::move(image), std::move(copies), {}, content};
}

std::function<void(QPainter&)> shapeFill(const QPainterPath& path, const QColor& color)
{
    return [&path, color](QPainter& q) {
        q.setRenderHint(QPainter::Antialiasing);
        q.fillPath(path, color);
    };
}

} // namespace

void paintPictured(QPainter& p, Pictured tag, QRgb color, const QRectF& bounds,
                   const std::function<void(QPainter&)>& draw, const QRectF& shows)
{
    const QTransform& device = p.deviceTransform();
    const std::optional<double> pictured = pictureScale(device, bounds.united(QRectF(0, 0, 1, 1)));
    if (!pictured) {
        p.save();
        draw(p);
        p.restore();
        return;
    }
    const double scale = *pictured;
    const QPoint offset = taggedOffset(bounds, scale);
    const Shape* found =
        taggedPictures().kept(taggedKey(tag, color, scale), [&] { return taggedShape(bounds, scale, draw); });
    if (!found) return;
    const QPointF origin = device.map(QPointF(0, 0));
    const QPoint at(qRound(origin.x()), qRound(origin.y()));
    QList<QRect> parts = found->copies;
    if (!shows.isNull()) {
        // Every pixel the rectangle touches, in the picture's own places.
        const QRect limit = device.mapRect(shows).toAlignedRect().translated(-(at + offset));
        for (QRect& part : parts) part &= limit;
        parts.removeIf([](const QRect& part) { return part.isEmpty(); });
    }
    copyDeviceParts(p, at + offset, found->image, parts, found->content);
}

void preparePictured(Pictured tag, QRgb color, const QRectF& bounds, double scale,
                     const std::function<void(QPainter&)>& draw)
{
    taggedPictures().putAhead(taggedKey(tag, color, scale), taggedShape(bounds, scale, draw));
}

void fillShape(QPainter& p, const QPainterPath& path, Pictured tag, const QColor& color)
{
    paintPictured(p, tag, color.rgba(), path.boundingRect(), shapeFill(path, color));
}

void prepareShape(const QPainterPath& path, Pictured tag, const QColor& color, double scale)
{
    preparePictured(tag, color.rgba(), path.boundingRect(), scale, shapeFill(path, color));
}

void bottomBand(QPainter& p, const QRectF& rect, double height, double opacity)
{
    const QRectF band(rect.left(), rect.bottom() - height, rect.width(), height);
    QLinearGradient fade(band.bottomLeft(), band.topLeft());
    fade.setColorAt(0, QColor::fromRgbF(0, 0, 0, static_cast<float>(opacity)));
    fade.setColorAt(1, QColor(0, 0, 0, 0));
    p.fillRect(band, fade);
}

} // namespace corbelia
