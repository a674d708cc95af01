#pragma once

#include "sketch/FileSketch.h"
#include "sketch/SketchModel.h"
#include "sketch/TextLines.h"

#include <QCursor>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QRegion>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <optional>

class QTimer;

namespace corbelia {

class NoteField;

// The overlay laid over one shown page. It carries the page's ring and the
// ready-made picture that covers the page while the live page renders. Once
// it knows the page's size in page units (a picture's pixels), it draws the
// sketch's strokes and notes of its page at its own size, and while drawing
// mode is on it takes the pointer and turns each drag into a stroke.
//
// The marks are kept in five pictures stacked over the page: the stamps the
// file already holds (highlights, then ink), the highlighter strokes, the
// other strokes and the stroke being drawn. Each covers only the part of the
// page in sight and a quarter more around it, at one pixel per device pixel,
// and is painted again only where a change touches it: while a stroke is
// drawn, near its tip. The highlights are multiplied onto the page. While
// the zoom changes (a pinch over the host, or steps closer together than a
// settle) the pictures are stretched to the page as they are, and painted
// afresh once it settles, unless the page shows more than they cover. Main
// thread only.
class SketchPageView : public QWidget {
    Q_OBJECT
public:
    SketchPageView(FileSketch* sketch, int page, QWidget* parent = nullptr);
    ~SketchPageView() override;

    int page() const { return m_page; }
    FileSketch* sketch() const { return m_sketch; }

    // Shows `picture` stretched over the page at once; after `hold` seconds
    // it fades out over 0.2 s and goes.
    void showCover(const QImage& picture, double hold);
    // Rings the page for `seconds`, then fades the ring out over 0.12 s;
    // nothing for 0 or less.
    void ring(double seconds);
    // The page's size in page units as shown, turned `quarterTurns`
    // clockwise; without one no ink is drawn or taken. Strokes and notes
    // are kept in the page's own unturned space, where a PDF's stamps are.
    void setPageSize(const QSizeF& size, int quarterTurns = 0);
    int turns() const { return m_turns; }
    // View points per page unit: the page's shown width over its own.
    double drawingScale() const;
    bool takesInk() const;
    // The pointer over the page at `at` (view points): a ring of the pen's or
    // eraser's width while drawing, an I-beam with the text tool, the arrow
    // otherwise.
    void updateCursor(const QPointF& at);
    // The stroke the gesture under way would commit, made afresh; none
    // without a gesture.
    std::optional<SketchStroke> liveStroke() const;
    // Screen points per page unit: the hosts size the view to the page as
    // shown, so this is the drawing scale.
    double magnification() const { return drawingScale(); }
    // The ring cursor of the tool in hand, as wide as the line it draws on
    // screen and never narrower than a 7-point pen's.
    QCursor ringCursor() const;
    // The stamps earlier saves wrote into a PDF page, drawn beneath the
    // drawings: the highlights or the ink of the page as shown drawn on a
    // clear picture of `pixels`, only its `part` (pixels of that picture);
    // a null picture when there are none, and none while they are drawn
    // elsewhere: the view shows what it has until savedMarksDrawn() tells it
    // they have come. Set before the view is shown.
    std::function<std::optional<QImage>(bool highlights, const QSize& pixels, const QRect& part)> savedMarks;
    void savedMarksDrawn();
    // The words of a PDF page (page units, y down), for snapping finished
    // highlighter strokes to the text lines under them; none on pictures.
    std::function<QList<TextLines::Word>()> textWords;
    // The straight highlights that stand in for a highlighter stroke over
    // text, or none when it covers no text lines the way a highlight does.
    // The words are where the page shows them, `toPage` takes that space to
    // the page's own space, where the stroke is.
    static std::optional<QList<SketchStroke>> snapToText(const SketchStroke& stroke,
                                                         const QList<TextLines::Word>& words,
                                                         const QTransform& toPage = {});
    // The drawing scale follows the page's shown width.
    void syncScale() { followScale(); }
    // Paints the strokes again from the sketch.
    void reload();
    // Covers the part of the page in sight at once, or 0.12 s after the last
    // of a run of calls.
    void settle(bool now);

    // The pictures the marks are kept in, bottom to top.
    enum class Layer { savedGlow, savedInk, glow, ink, live };
    static constexpr int layerCount = 5;
    // The area the pictures cover now (view points at the zoom they were
    // painted at), and their pixels per point.
    QRect covered() const { return m_covered; }
    double density() const { return m_density; }
    // The area of a picture's last paint (view points).
    QRect lastPainted(Layer layer) const { return m_layers[int(layer)].lastPainted; }

protected:
    bool event(QEvent*) override;
    // A pinch over the host: the view's parent sees it.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void moveEvent(QMoveEvent*) override;
    void showEvent(QShowEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;
    // A tablet pen's pressure goes with each point.
    void tabletEvent(QTabletEvent*) override;

private:
    void syncInput();
    // The pointer's way: a press, each move (with the device's pressure
    // when it is a tablet's, and whether Shift is held) and the release.
    void begin(const QPointF& at, double pressure);
    void drag(const QPointF& at, double pressure, bool tablet, bool shift);
    void startLive();
    // The stroke under way goes into the sketch, as a release would put it
    // (a highlighter sweep snapped to the text under it, unless told not
    // to), and the pointer's samples are merged again.
    void commitGesture(bool snapToText = true);
    // Follows a pinch's start and end, over the view or its parent.
    void notePinch(const QEvent* event);
    void watchHost();
    // The view's area the tip's last samples and the outline's unfinished
    // end cover; none without samples.
    std::optional<QRectF> dirtyRect() const;
    // The page under a point of the view (page units, the page's own space).
    QPointF pagePoint(const QPointF& at) const;
    // Page units to the view's points, the page turned as shown, at the
    // drawing scale or at `scale`.
    QTransform pageTransform() const { return pageTransform(drawingScale()); }
    QTransform pageTransform(double scale) const;
    // View points now to those of the pictures, painted at `m_coverScale`,
    // and back.
    QRectF toCover(const QRectF& rect) const;
    QRectF fromCover(const QRectF& rect, double scale) const;

    // The layer pictures.
    struct LayerPicture {
        QImage contents; // covers `frame` at `density`, painted at `scale`
        QRect frame;
        double density = 0;
        double scale = 0;
        QRegion pending; // view points still to paint
        QRect lastPainted;
    };
    struct Still {
        QRect frame;
        double density = 0;
        double scale = 0;
        QImage image;
    };
    // Frames the pictures round what is in sight, and `shown` besides.
    void cover(bool force, const QRect& shown = {});
    // Whether the pictures, stretched to the zoom, cover `area` (view points).
    bool coversInView(const QRect& area) const;
    void invalidate(std::initializer_list<Layer> layers, const std::optional<QRectF>& rect = std::nullopt);
    void invalidateLive(const std::optional<QRectF>& rect = std::nullopt);
    void paintLayer(Layer layer);
    // The committed strokes of a layer painted once while a stroke is drawn
    // over them.
    const QImage* still(Layer layer, const QList<SketchStroke>& strokes);
    QList<SketchStroke> pageStrokes() const;
    void followScale();
    QRect visibleArea() const;
    // A new note at `at` (view points) with its typing field.
    void placeNote(const QPointF& at);
    // The typing field over a note of this page that is being typed.
    void openNoteField(const SketchNote& note);
    // Finishes the note typed on this page, if any.
    void endNote();
    // Finishes the note being typed here or on another page; false when none is.
    bool finishesTyping();
    // The note of this page under a point of the view, the one drawn last
    // when several overlap.
    std::optional<SketchNote> noteAt(const QPointF& at) const;
    // A note's anchor (page units) moved so that a box of at least `least`
    // (page units as shown) and of six letters by a line stays on the page as
    // it is shown.
    QPointF placed(const QPointF& anchor, double size, const QSizeF& least = {}) const;
    // Where the note lies in the view.
    QRectF noteBox(const SketchNote& note) const;
    // The note's menu at `at` (view points): Edit text and Delete.
    void openNoteMenu(const SketchNote& note, const QPointF& at);
    void finish();

    QPointer<FileSketch> m_sketch;
    int m_page;
    QImage m_cover;
    double m_coverOpacity = 1;
    int m_coverTurn = 0;
    double m_ringOpacity = 0;
    int m_ringTurn = 0;
    QSizeF m_pageSize;
    int m_turns = 0;
    // The stroke being captured, from press to release: its samples in the
    // stroke's units, its zoom, the straight segment Shift draws (where it
    // starts, its direction once chosen, the samples before it) and whether
    // the device has given real pressure.
    struct Straight {
        Ink::Point anchor;
        std::optional<double> heading;
        QList<Ink::Point> settled;
    };
    struct Gesture {
        QList<Ink::Point> points;
        double zoom = 1;
        std::optional<Straight> straight;
        bool realPressure = false;
    };
    std::optional<Gesture> m_gesture;
    bool m_redrawWhole = false;
    bool m_compressed = false;
    std::array<LayerPicture, layerCount> m_layers;
    QHash<int, Still> m_stills;
    QRect m_covered;
    double m_density = 0;
    double m_coverScale = 0; // the drawing scale `m_covered` was framed at
    QSize m_coverSize;       // and the view's size then
    double m_scaleSeen = 0;
    bool m_pinching = false;
    QPointer<QWidget> m_host; // the parent watched for pinches
    QTimer* m_settle = nullptr;
    // A press on a note: where it was, the note's anchor then, and whether it moved yet.
    struct NoteDrag {
        QString id;
        QPointF press;
        QPointF anchor;
        QSizeF box;
        bool moved = false;
    };
    std::optional<NoteDrag> m_noteDrag;
    bool m_penAsMouse = false; // a pen's touch that began on a note or with its side button
    std::unique_ptr<Ink::Live> m_liveInk; // the outline of the stroke being drawn, built as it grows
    QPointer<NoteField> m_noteField; // the note being typed here
};

} // namespace corbelia
