#pragma once

#include "canvas/model/Camera.h"

#include <QPixmap>
#include <QPointF>
#include <QSizeF>
#include <QTransform>
#include <optional>

class QPainter;

namespace corbelia {

// The paper's dot lattice as numbers: how far apart the dots are on
// screen, which tile of the cached ladder draws them and how it is
// stretched and shifted so that the lattice follows the camera. Pure.
struct DotGridLayout {
    double pitch = 0; // points between dots on screen
    double tile = 0;  // side of the cached tile, an eighth-of-an-octave step
    double scale = 1; // pitch / tile
    QSizeF field;     // tiled area before scaling, a multiple of 32 points
    QPointF offset;   // where the field's top-left corner is drawn, in [-pitch, 0)
    QPointF origin;   // where the canvas point (0, 0) is drawn, in view points

    static DotGridLayout make(const Camera& camera, QSizeF view);
    bool operator==(const DotGridLayout&) const = default;
};

// One tile of the dot lattice: a single dot centred in a square of `side`
// points, rendered at the backing scale. Tiles are made on demand and kept
// for the life of the process (the ladder holds only a handful).
class DotTiles {
public:
    struct Tile {
        QPixmap pixmap; // devicePixelRatio = pixels per point
        double pixelsPerPoint = 1;
    };
    static const Tile& tile(double side, double backingScale);
    // How many tiles were made so far (panning must not make any).
    static int made();
    // The backing scale of the main screen, 2 without a screen.
    static double backingScale();
    static QString key(double side, double backingScale);
};

// The paper with its dots over the whole field, as one opaque picture at
// the screen's scale with the field's corner on a whole pixel. A frame
// copies it to a whole pixel near the layout's offset, so panning copies
// the same picture instead of resampling the tile over every pixel of the
// screen. Made when one field, scale and backing scale are drawn twice in
// a row, so that a zoom's passing steps make none; one is kept.
//
// Where a few pitches of the lattice span whole pixels (at zoom 1, five
// pitches: 132 pixels at one pixel a point, 264 at two), the picture
// repeats them exactly and is one such period wider than the field; its
// corner then follows the canvas origin rounded to the pixel, wrapping by
// the period, so that a camera moved by whole pixels copies the picture
// moved by those pixels. Other pitches wrap by one pitch, rounded, which
// moves the dots by a fraction of a pixel at each wrap.
// Main thread; a band drawing on another thread only reads the picture
// made, and one not made is a miss.
class DotFieldPictures {
public:
    // The picture for `layout` at `deviceScale` pixels a point, or null
    // while it is not (yet) made; `made()` counts the pictures made.
    static const QImage* picture(const DotGridLayout& layout, double deviceScale);
    static int made();
    // Whether the picture for `layout` at `deviceScale` is made (asking
    // nothing of the cache).
    static bool has(const DotGridLayout& layout, double deviceScale);
    // The whole pixels after which the picture repeats itself exactly; 0
    // where no few pitches span whole pixels.
    static int period(const DotGridLayout& layout, double deviceScale);
    // The device pixel on which the picture's pixel (0, 0) is copied, for a
    // view whose points map to the device through `toDevice` (even, at
    // `deviceScale` pixels a point).
    static QPoint corner(const DotGridLayout& layout, const QTransform& toDevice, double deviceScale);
    // Whether the field copied for `now` gives the pixels of the field
    // copied for `was` moved by `by` device pixels (both through
    // `toDevice`): the same picture, made, with its corner moved by `by`
    // or by that and whole periods.
    static bool movesBy(const DotGridLayout& was, const DotGridLayout& now, const QTransform& toDevice,
                        double deviceScale, QPoint by);
    // Paints the tiled dots of `layout` over the paper, with the field's
    // corner at the painter's origin: the picture's own drawing. Over the
    // field, or over `area` (tile points) from the same corner.
    static void paintField(QPainter& painter, const DotGridLayout& layout, const DotTiles::Tile& tile,
                           std::optional<QSizeF> area = std::nullopt);
};

// The paper (#F7F7F7) of one frame and, when asked, the dot lattice over
// `view`, looked up once where the frame begins: copied from the field's
// picture when there is one for it, plain when the dots are off, else
// drawn. When its pixels are known without drawing, what is laid over the
// paper can be laid straight onto them, so that one copy puts down both.
// Main thread, or a band, which draws only the plain paper or the field's
// picture: the tiled dots are a miss there.
class PaperFrame {
public:
    PaperFrame(const QPainter& painter, const Camera& camera, QSizeF view, bool dots);
    // Draws the paper over the view.
    void paint(QPainter& painter) const;
    // Whether `fill` gives the frame's pixels, on the device rectangle
    // `shown`.
    bool copied() const { return m_copied; }
    const QRect& shown() const { return m_shown; }
    // Puts the paper's pixels into `image` (32 bits a pixel), whose pixel
    // (0, 0) is the device pixel `origin`, inside `shown`.
    void fill(QImage& image, QPoint origin) const;

private:
    const QSizeF m_view;
    const bool m_dots;
    DotGridLayout m_layout;
    const QImage* m_picture = nullptr; // the field's, copied with its pixel (0, 0) on `m_at`
    QPoint m_at;
    QRect m_shown;
    bool m_copied = false;
};

// Draws the paper (#F7F7F7) and, when asked, the dot lattice over `view`.
void paintPaper(QPainter& painter, const Camera& camera, QSizeF view, bool dots);
// The user default "showDots" (true when never set).
bool showDotsSetting();

} // namespace corbelia
