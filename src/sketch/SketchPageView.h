#pragma once

#include "sketch/FileSketch.h"
#include "sketch/SketchModel.h"
#include "sketch/TextLines.h"

#include <QImage>
#include <QPointer>
#include <QWidget>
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
// mode is on it takes the pointer and turns each drag into a stroke. Main
// thread only.
class SketchPageView : public QWidget {
    Q_OBJECT
public:
    SketchPageView(FileSketch* sketch, int page, QWidget* parent = nullptr);

    int page() const { return m_page; }
    FileSketch* sketch() const { return m_sketch; }

    // Shows `picture` stretched over the page at once; after `hold` seconds
    // it fades out over 0.2 s and goes.
    void showCover(const QImage& picture, double hold);
    bool showsCover() const { return !m_cover.isNull(); }
    // Rings the page for `seconds`; nothing for 0 or less.
    void ring(double seconds);
    bool ringing() const { return m_ringing; }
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
    const std::optional<SketchStroke>& liveStroke() const { return m_live; }
    // The stamps earlier saves wrote into a PDF page, drawn beneath the
    // drawings: the highlights or the ink as a clear picture of `pixels`, the
    // page as shown; a null picture when there are none.
    std::function<QImage(bool highlights, const QSize& pixels)> savedMarks;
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
    void syncScale() { update(); }
    void reload() { update(); }
    void syncNotes() { update(); }
    void settle(bool) { update(); }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;
    // A tablet pen's pressure goes with each point.
    void tabletEvent(QTabletEvent*) override;

private:
    void syncInput();
    void extend(const QPointF& at, std::optional<double> pressure = std::nullopt);
    void begin(const QPointF& at, std::optional<double> pressure);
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
    bool m_ringing = false;
    int m_ringTurn = 0;
    QSizeF m_pageSize;
    int m_turns = 0;
    // A point of the view in the stroke units of a stroke begun now.
    QPointF strokePoint(const QPointF& at) const;
    std::optional<SketchStroke> m_live;
    // A press on a note: where it was, the note's anchor then, and whether it moved yet.
    struct NoteDrag {
        QString id;
        QPointF press;
        QPointF anchor;
        QSizeF box;
        bool moved = false;
    };
    std::optional<NoteDrag> m_noteDrag;
    std::unique_ptr<Ink::Live> m_liveInk; // the outline of the stroke being drawn, built as it grows
    QPointer<NoteField> m_noteField; // the note being typed here
};

} // namespace corbelia
