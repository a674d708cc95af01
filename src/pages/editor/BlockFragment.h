#pragma once

#include "library/Block.h"
#include "pages/document/PageStyle.h"

#include <QPointF>
#include <QTextBlock>
#include <functional>
#include <optional>

class QPainter;
class QTextLine;

namespace corbelia {

// The drawn decorations of one paragraph of page text around the text the
// document layout draws: the box under a code block, bullets, numbers,
// check boxes, the rule of a divider, quote bars and link underlines.
// Everything is measured from the paragraph's laid-out lines.
class BlockFragment {
public:
    // What the hosting text view tells a fragment.
    struct Host {
        PageStyle::Look look;
        // The paragraph whose check box an animation stands in for.
        std::optional<int> popping;
        // The view's cached ordered-list numbers by paragraph start.
        std::function<std::optional<qint64>(int)> orderedNumber;
    };

    // `point` is where the paragraph's layout stands in the painter's
    // coordinates; `rightEdge` the right end of the text column there.
    BlockFragment(const QTextBlock& block, QPointF point, double rightEdge);

    Block kind() const { return m_kind; }
    qint64 depth() const { return m_depth; }
    // The number an ordered item gets when the host has none cached: counted
    // back through the items at its depth, deeper items skipped.
    qint64 number() const { return m_number; }
    static qint64 countedNumber(const QTextBlock& block);

    // Under the text: the code block's box.
    void drawUnder(QPainter& painter, const PageStyle::Palette& palette) const;
    // Over and beside the text: link underlines, the kind's marker and the
    // quote bar.
    void drawOver(QPainter& painter, const PageStyle::Palette& palette, const Host& host) const;

    // The first line as (x, y, width, height) relative to `point`; a
    // paragraph without lines counts as one line 28.05 high at 0.
    QRectF firstLine() const { return m_first; }
    // The room a line takes in its paragraph, relative to the layout: a
    // line of fixed height stands in a box of that height, which the layout
    // puts its baseline four fifths of the way down; any other line is its
    // own box.
    static QRectF lineBox(const QTextBlock& block, const QTextLine& line);
    double textStartX() const { return m_point.x() + m_first.x(); }
    double midY() const { return m_point.y() + m_first.y() + m_first.height() / 2; }

private:
    void drawLinks(QPainter& painter) const;
    // The line through a done to-do's text, in the colour of done things.
    void drawDoneStrike(QPainter& painter, const QColor& colour) const;
    void drawMarker(QPainter& painter, const PageStyle::Palette& palette, const Host& host) const;
    void drawQuoteBar(QPainter& painter, const PageStyle::Palette& palette) const;
    // The lines with text: the first such line's top and the last one's bottom.
    std::pair<double, double> textLinesSpan(double emptyBottom) const;

    QTextBlock m_block;
    QPointF m_point;
    double m_rightEdge = 0;
    Block m_kind = Block::p;
    qint64 m_depth = 0;
    qint64 m_number = 1;
    QRectF m_first;
};

} // namespace corbelia
