#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QPainterPath>
#include <QRectF>
#include <QStringList>
#include <QTransform>
#include <optional>
#include <functional>
#include <memory>
#include <span>
#include <vector>

class QBrush;
class QPainter;
class QPen;

namespace corbelia {

// No pen and no brush, of this thread's own. Qt's Qt::NoPen and
// Qt::NoBrush are one shared piece of data for the whole process: once a
// painter holds it, every save() and restore() on every thread counts it up
// and down, and threads drawing bands at once wait on that one count. Set
// these instead wherever bands may draw.
const QPen& noPen();
const QBrush& noBrush();
// Small drawing steps the card faces share.
QPainterPath roundedPath(const QRectF& rect, double radius);
// A rounded rectangle filled with one colour, antialiased. While the painter
// only moves and scales, it is one picture per size, radius, colour and
// scale, copied at the nearest whole pixel: a card's face is mostly this
// fill, and the rasterizer is slow at shapes this large.
void fillRounded(QPainter& painter, const QRectF& rect, double radius, const QColor& color);
// The same where the caller next covers `covered` (painter units) with
// opaque pixels whatever shows there: the fill may leave out the whole
// pixels well inside it, which would only be painted over.
void fillRounded(QPainter& painter, const QRectF& rect, double radius, const QColor& color, const QRectF& covered);
// The largest rectangle inside a rounded rectangle with the same centre:
// inset by the part of the radius the corner arcs cut off.
QRectF insideCorners(const QRectF& rect, double radius);
// The fixed drawings faces keep as pictures, each one shape whatever card
// draws it.
enum class Pictured { folderBack = 1, folderPocket, folderPaper, folderShadow, pageFade };
// A fixed shape (the same path for one `tag`) filled with one colour,
// antialiased: as fillRounded, one picture per tag, colour and scale while
// the painter only moves and scales, copied at the nearest whole pixel.
void fillShape(QPainter& painter, const QPainterPath& path, Pictured tag, const QColor& color);
// The same for any fixed drawing within `bounds` (painter units from its
// origin), one picture per tag and colour key. When `shows` is given, only
// the part of the picture over it is put down: the caller knows the rest
// changes no pixel.
void paintPictured(QPainter& painter, Pictured tag, QRgb color, const QRectF& bounds,
                   const std::function<void(QPainter&)>& draw, const QRectF& shows = QRectF());
// The picture paintPictured (or fillShape) keeps for `tag` and colour at a
// device `scale`, made ahead of its first use on any thread: the first use
// on the main thread takes it rather than drawing it.
void preparePictured(Pictured tag, QRgb color, const QRectF& bounds, double scale,
                     const std::function<void(QPainter&)>& draw);
void prepareShape(const QPainterPath& path, Pictured tag, const QColor& color, double scale);
// A line of `width` drawn inside the rounded outline.
void strokeInside(QPainter& painter, const QRectF& rect, double radius, const QColor& color, double width = 1);
// A band `height` high fading up from black at `opacity` at the bottom of `rect`.
void bottomBand(QPainter& painter, const QRectF& rect, double height, double opacity);
// While alive, the painter draws in device pixels (one unit one pixel of
// the device, whatever its pixel ratio); the world transform comes back
// after. Pictures made at the device's scale are copied pixel for pixel.
class DevicePixels {
public:
    explicit DevicePixels(QPainter& painter);
    ~DevicePixels();
    DevicePixels(const DevicePixels&) = delete;
    DevicePixels& operator=(const DevicePixels&) = delete;

private:
    QPainter& m_painter;
    QTransform m_world;
    bool m_turned;
};
// What a picture holds, where that lets it be put down with less work for
// the same pixels.
enum class Content {
    any,
    // Premultiplied white at any alpha (every channel of a pixel is its
    // alpha): laid over white it leaves white, so white targets are skipped.
    whites,
};
// The image a painter on Qt's raster engine writes into (a paint event's
// painter is sent on to the backing store's image), or none.
QImage* rasterImage(const QPainter& painter);
// A painter's image bits, written straight where the painter would only
// blend pixels in place: the raster engine over premultiplied pixels,
// copying source-over at full opacity, moved by whole device pixels, its
// clip one rectangle of whole pixels. Copies and fills through it give the
// pixels of the painter's own. Places are the painter's units, which are
// device pixels moved by `offset`.
struct DirectCopies {
    uchar* bits;
    qsizetype bytesPerLine;
    QPoint offset;
    QRect allowed; // where the painter's clip and device let pixels be written
    // The painter's bits, when its state allows; none otherwise.
    static std::optional<DirectCopies> of(QPainter& painter);
    // The bits as `of` gives them under a DevicePixels over the painter,
    // in device pixels, weighed without turning the painter to them; none
    // where that takes DevicePixels itself. A clip whose edges fall between
    // device pixels takes it too, unless `reach` (the device pixels to be
    // written) lies wholly inside it.
    static std::optional<DirectCopies> inDevicePixels(QPainter& painter, const QRect& reach = QRect());
    // Whether `image` can be copied this way: premultiplied pixels, the
    // alphas of black (Alpha8), or opaque pixels (RGB32), put down as they are.
    static bool copies(const QImage& image);
    // Blends `area` (inside `allowed`) from `image` at `from` onward.
    void copy(const QRect& area, const QImage& image, QPoint from, Content content = Content::any) const;
    // Fills `area` (inside `allowed`) with an opaque colour.
    void fill(const QRect& area, const QColor& opaque) const;

private:
    quint32* row(int y, int x) const;
};
// Copies `source` of `image` (all of it when none) to `at`, pixel for pixel,
// while the painter draws in device pixels. In bands of rows: Qt's raster
// engine hands a copy of more than about 96 rows to its thread pool and
// waits for it, which on a busy machine costs more than the copy. Only the
// rows inside the painter's clip are asked for.
void copyPixels(QPainter& painter, QPoint at, const QImage& image, const QRect& source = QRect());
// While one lives, what `painter` copies (copyPixels, copyParts) and the
// opaque middles of kept shapes are put down only inside `parts` (device
// pixels, apart from each other): the parts of a card the cards in front
// leave to be seen. Inside them the pixels are those of putting all down.
// The parts are the holder's, kept alive for as long as this lives.
class ShownParts {
public:
    ShownParts(const QPainter& painter, std::span<const QRect> parts);
    ~ShownParts();
    ShownParts(const ShownParts&) = delete;
    ShownParts& operator=(const ShownParts&) = delete;
    // The parts `painter` is held to, or none.
    static std::optional<std::span<const QRect>> of(const QPainter& painter);

private:
    const QPainter* m_painter;
    std::span<const QRect> m_parts;
    const ShownParts* m_outer;
};
// The parts of `area` of `image` (32-bit pixels or Alpha8) that hold any
// pixel not wholly clear: runs of such rows, each cut to the columns its
// pixels span (a run goes on over a few clear rows rather than making a
// part of its own). Copying only
// these gives the pixels of copying all of the area, without reading what
// adds nothing. Made once per kept picture; any thread.
QList<QRect> inkedParts(const QImage& image, const QRect& area);
// The smallest rectangle holding all of `parts` (none when they hold no
// pixel), as uniting them does.
QRect reachOf(const QList<QRect>& parts);
// Copies `parts` (places in `image`) to `at` plus their places, as
// copyPixels does, weighing the painter's clip once for them all.
void copyParts(QPainter& painter, QPoint at, const QImage& image, const QList<QRect>& parts);
// The same with `at` in device pixels, as copyParts under DevicePixels:
// the painter is turned to device pixels only when its bits cannot be
// written straight.
void copyDeviceParts(QPainter& painter, QPoint at, const QImage& image, const QList<QRect>& parts,
                     Content content = Content::any);
// The device pixels a painter unit spans when the painter's transform to
// the device only moves and scales, evenly; none otherwise.
std::optional<double> evenDeviceScale(const QTransform& toDevice);
// Whether anything of `rect` (painter units) can show inside the painter's
// clip: faces leave out the parts that cannot, which the card layer's clip
// hides behind the cards in front.
bool mayShow(const QPainter& painter, const QRectF& rect);
// A clip to an outline, whose edges the raster engine antialiases: while
// one is held, the card parts that could be filled a row at a time are
// filled as the rasterizer blends them, since the two differ along such an
// edge. Faces that cut what they draw to an outline hold one for as long as
// the clip stands. One thread's painting.
class OutlineClip {
public:
    explicit OutlineClip(QPainter& painter);
    OutlineClip(QPainter& painter, const QPainterPath& outline);
    ~OutlineClip();
    OutlineClip(const OutlineClip&) = delete;
    OutlineClip& operator=(const OutlineClip&) = delete;
    // Cuts the painter's clip to `outline` (once).
    void cut(const QPainterPath& outline);
    // Whether any outline clip is held on this thread.
    static bool held();

private:
    QPainter& m_painter;
    bool m_cut = false;
};

// Keeps the painter of each id that stays (with its loads and state) and
// makes fresh ones for new ids, in the new order.
template <typename T> void keepByID(std::vector<std::unique_ptr<T>>& items, QStringList& ids, const QStringList& now)
{
    if (now == ids) return;
    std::vector<std::unique_ptr<T>> kept;
    for (const QString& id : now) {
        const qsizetype was = ids.indexOf(id);
        kept.push_back(was >= 0 ? std::move(items[static_cast<size_t>(was)]) : std::make_unique<T>());
    }
    items = std::move(kept);
    ids = now;
}

} // namespace corbelia
