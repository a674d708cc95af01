#pragma once

#include <QAbstractTextDocumentLayout>
#include <QSet>
#include <functional>
#include <optional>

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
// only: no nested frames, tables or floats (cell text holds none).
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
    QSizeF documentSize() const override { return m_size; }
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
    // Everything in 1/64 point, as the text engine places lines.
    void layOut();
    void layBlock(const QTextBlock& block, qint64& y, const QTextBlockFormat* previous, qint64& widest);
    enum class Hit { before, after, inside, exact };
    Hit hitBlock(const QTextBlock& block, const QPointF& point, int& position, Qt::HitTestAccuracy accuracy) const;

    Breaks m_breaks;
    QSizeF m_size;
    qint64 m_left = 0;  // the root frame's left edge of text
    qint64 m_right = 0; // and right edge; unbounded without a text width
    bool m_wraps = true;
    int m_cursorWidth = 1;
};

} // namespace corbelia
