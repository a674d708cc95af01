#pragma once

#include "canvas/cards/BandSplit.h"
#include "canvas/model/Camera.h"
#include "canvas/cards/CardSlot.h"

#include <QImage>
#include <QList>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QRgb>
#include <QSizeF>
#include <functional>
#include <optional>

class QPainter;

namespace corbelia {

class ScreenPictureTarget;

// The canvas screen's paper and card layer kept as one picture from frame
// to frame. Most frames of the canvas change nothing on the cards (the
// marquee grows, a hint fades, the chrome moves) or one card or two (the
// pointer crosses cards, the selection changes): those put down the kept
// picture and draw again only the rectangles of the cards that changed.
// A camera moved by whole device pixels at the same zoom (a drag's pan
// at zoom 1 moves by whole points: whole pixels at one and two pixels a
// point) moves the kept picture's pixels and draws the strips it leaves
// bare, with what else changed; a move by a fraction of a pixel (a
// trackpad's scroll, a glide) draws everything.
//
// A part drawn again gives the pixels drawing everything would: the same
// drawing runs under a clip, with the card text's pictures only looked up
// (none is made in between), and a part whose drawing changed how faces
// draw elsewhere is followed by drawing everything. Whatever the faces draw
// from outside their slots (loads arriving, a face's animation, the
// library, pictures made or let go by other views) is counted as the look's
// revision; any change to it draws everything at the next frame.
//
// Drawn whole, the picture can be drawn in bands of rows at once on
// several threads, each band the same drawing under the band's clip: at
// the zoom and size of the frame before (a zoom's frames, and the first,
// make the faces' pictures at their new size on the main thread) and with
// no card drawn turned or scaled. A band that misses what it may not make
// there has the picture drawn whole again on the main thread.
// Main thread.
class ScreenPicture {
public:
    // Everything outside the faces' own state that the picture shows.
    struct Scene {
        QList<CardSlot> slots;  // in drawing order
        QList<QPointF> centres; // canvas units
        Camera camera;
        QSizeF view;
        bool dots = true;
        bool zoomedOut = false;
        QList<QRectF> pending;
        std::optional<double> titleZoom;
        bool reduceMotion = false;
        const void* library = nullptr;
        QRgb accent = 0;
        bool operator==(const Scene&) const = default;
    };
    // Draws the scene with the painter in the screen's points (under a clip
    // when only a part is asked for).
    using Draw = std::function<void(QPainter&)>;
    // Makes what drawing the whole scene needs once, on the main thread
    // (given a painter over the picture that draws nothing), and gives the
    // drawing each band of rows runs under its clip, at once on several
    // threads: it only reads what is shared.
    using Plan = std::function<Draw(const QPainter&)>;

    // Puts the scene on `painter` (the screen's own, drawing at its origin,
    // square to its device at whole pixels, as a paint event's painter
    // is): from the picture where nothing in it changed, drawing again what
    // did. False, with nothing drawn, for any other painter: the caller
    // draws the scene itself.
    // With `plan` (or `draw` alone), the picture drawn whole is drawn in
    // bands of rows at once on several threads while drawsInBands();
    // where a band misses what it may not make there, it is drawn whole
    // again with `draw` on the main thread.
    bool paint(QPainter& painter, const Scene& scene, const Draw& draw, const Plan& plan = {});
    // Whether pictures drawn whole are drawn in bands (for every picture;
    // on unless set off). Main thread.
    static void setDrawsInBands(bool on);
    static bool drawsInBands();
    // Where every picture drawn whole in bands is cut into its bands, as
    // shares of its height (increasing, between 0 and 1), for tests: the
    // pixels are the same wherever the cuts fall. Empty, as it starts, each
    // picture learns its cuts from its bands' times. Main thread.
    static void cutBandsAt(const QList<double>& shares);
    // What faces draw changed outside their slots: every picture is drawn
    // whole at its next frame.
    static void lookChanged();
    // The look's revision: faces' changes, card text pictures made or let
    // go, and the dot field's pictures.
    static quint64 revision();

    // How often the picture was drawn whole, and in parts (for tests and
    // the benchmark).
    int wholeDraws() const { return m_wholeDraws; }
    int partDraws() const { return m_partDraws; }
    // How many of the part draws moved the kept pixels first.
    int moves() const { return m_moves; }
    // How many of the whole draws were drawn in bands, and how often a
    // band missed (and the picture, or the parts drawn in bands, was drawn
    // again on the main thread).
    int bandDraws() const { return m_bandDraws; }
    int bandMisses() const { return m_bandMisses; }
    // Where the picture drawn whole is cut into bands now: the first row of
    // each band, then the height (for the benchmark, which measures frames
    // once the cuts learnt from the first frames' times stand).
    const QList<int>& bandCuts() const { return m_split.edges(); }

private:
    // How the kept picture becomes the next: its pixels moved by `by`
    // (device pixels), then `parts` (device pixels, apart) drawn again.
    struct Change {
        QPoint by;
        QList<QRect> parts;
    };
    // Draws the whole picture, or only `parts` (device pixels) of it.
    void redraw(const Draw& draw, const std::optional<QList<QRect>>& parts);
    // Draws the whole picture in bands of rows at once (`band` given the
    // painter clipped to its rows, device pixels), each handed to `putHere`
    // (device pixels of the picture) on its thread as it is drawn
    // and to `drawn` on the main thread as it is done: false where a band
    // missed, and the picture is not drawn (`putHere` may have had a band
    // already). The whole picture is cut where its bands take about as long
    // (and their times teach where), parts in bands of equal height.
    using BandDraw = std::function<void(QPainter&, const QRect& rows)>;
    bool drawBands(const BandDraw& band, const std::function<void(const QRect&)>& putHere,
                   const std::function<void(const QRect&)>& drawn, bool whole);
    // Draws `parts` again as redraw() does, in bands of rows at once, each
    // band handed to `putHere` on its thread: whether they were (a band
    // that missed has the parts drawn again on the main thread).
    bool redrawInBands(const Draw& draw, const QList<QRect>& parts, const std::function<void(const QRect&)>& putHere);
    // Moves the picture's pixels by `by` (device pixels), leaving what they
    // leave bare as it was.
    void move(QPoint by);
    // Puts the whole picture down into `target`'s pixels.
    void putDown(const ScreenPictureTarget& target) const;
    // Whether `now`, drawn whole, is drawn in bands.
    bool bandsFit(const Scene& now) const;
    // The rows of `now`'s cards that draw something turned, at `scale`.
    static QList<std::pair<int, int>> turnedRows(const Scene& now, double scale);
    // The change from the kept scene to `now`; none when all of it is
    // drawn again.
    std::optional<Change> changedParts(const Scene& now, double scale) const;
    // How far the camera's move from `was` to `now` moves their pictures,
    // in device pixels at `scale`: none unless by whole pixels that move
    // the paper's pixels as well.
    static std::optional<QPoint> cameraMove(const Scene& was, const Scene& now, double scale);

    QImage m_image;
    QImage m_spare; // the picture a move writes into, then swapped with it
    double m_scale = 0;
    BandSplit m_split; // where the picture drawn whole is cut into bands
    // The rows (device pixels) of the cards drawn with something turned in
    // them, where no band's clip may cut: this frame's.
    QList<std::pair<int, int>> m_turned;
    std::optional<Scene> m_scene;
    quint64 m_revision = 0;
    int m_wholeDraws = 0;
    int m_partDraws = 0;
    int m_moves = 0;
    int m_bandDraws = 0;
    int m_bandMisses = 0;
};

} // namespace corbelia
