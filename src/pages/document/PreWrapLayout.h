#pragma once

#include <QAbstractTextDocumentLayout>
#include <QSet>
#include <functional>
#include <optional>
#include <vector>

class QTextBlock;
class QTextBlockFormat;

namespace corbelia {

// A document laid out as a column of paragraphs whose lines may end after a
// space only where the paragraph's breaks chosen ahead allow (see
// PreWrapBreaks); every other break, and a paragraph with no such answer,
// is the text layout's own. Vertical placement (margins between paragraphs
// as the larger of the two, line heights by the block format's rule) and
// hit testing follow the standard document layout, so a document moved
// onto this layout keeps its geometry wherever the breaks agree. Root frame
// only: no nested frames, tables or floats (page and cell text hold none).
// An edit lays out again only the paragraphs it touched and moves those
// below; painting and hit tests find their paragraphs by halving, so a
// keystroke costs the same in a page of five or five thousand paragraphs.
// Main thread only.
class PreWrapLayout : public QAbstractTextDocumentLayout {
    Q_OBJECT
    // The caret width a text edit sets and reads by name.
    Q_PROPERTY(int cursorWidth READ cursorWidth WRITE setCursorWidth)
public:
    // The break offsets of a paragraph (from its start) at a width, or none.
    using Breaks = std::function<std::optional<QSet<int>>(const QTextDocument& document, int location, int length,
                                                          double width)>;
    // Without `breaks`, the program-wide PreWrapBreaks answers.
    explicit PreWrapLayout(QTextDocument* document, Breaks breaks = {});

    void draw(QPainter* painter, const PaintContext& context) override;
    int hitTest(const QPointF& point, Qt::HitTestAccuracy accuracy) const override;
    int pageCount() const override { return 1; }
    QSizeF documentSize() const override;
    QRectF frameBoundingRect(QTextFrame* frame) const override;
    QRectF blockBoundingRect(const QTextBlock& block) const override;

    int cursorWidth() const { return m_cursorWidth; }
    void setCursorWidth(int width) { m_cursorWidth = width; }

    // Whether a line may end before `offset` of a paragraph of `length`
    // characters (its text without the terminator), given the paragraph's
    // breaks: always, unless the character before is a space and breaks are
    // known; then only at one of them.
    static bool allowsBreak(const QString& text, int offset, const std::optional<QSet<int>>& breaks);

protected:
    void documentChanged(int from, int charsRemoved, int charsAdded) override;
    void resizeInlineObject(QTextInlineObject item, int position, const QTextFormat& format) override;

private:
    // Where a paragraph was placed, in 1/64 point: the top of its text, the
    // running height after it, its widest line; and its drawn rectangle.
    struct Placed {
        qint64 top = 0;
        qint64 end = 0;
        qint64 widest = 0;
        double rectTop = 0;
        double rectBottom = 0;
    };

    // Everything in 1/64 point, as the text engine places lines.
    void layOut();
    // Lays out paragraphs [first, last] again after an edit; the old
    // placements of those paragraphs were [first, oldLast]. Answers the
    // area to paint again.
    QRectF layOutRange(int first, int last, int oldLast);
    void frameEdges();
    Placed layBlock(const QTextBlock& block, qint64& y, const QTextBlockFormat* previous);
    void finishSize();
    // The laid-out state, made whole first when an edit came in unseen.
    void ensureLaidOut() const;
    // The first paragraph whose rectangle reaches down to `y` (the count
    // when none does).
    int firstReaching(double y) const;
    enum class Hit { before, after, inside, exact };
    Hit hitBlock(const QTextBlock& block, const QPointF& point, int& position, Qt::HitTestAccuracy accuracy) const;

    Breaks m_breaks;
    std::vector<Placed> m_placed; // by paragraph number
    bool m_stale = true;          // the text changed while it had no page size
    QSizeF m_size;
    qint64 m_left = 0;  // the root frame's left edge of text
    qint64 m_right = 0; // and right edge; unbounded without a text width
    qint64 m_start = 0; // where the first paragraph's margin begins
    qint64 m_aside = 0; // the frame's width beside its contents
    qint64 m_below = 0; // and its height below the last paragraph
    bool m_wraps = true;
    int m_cursorWidth = 1;
};

} // namespace corbelia
