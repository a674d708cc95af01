/*
 * Paints list bullets, numbers and check boxes to the left of a document's text, and finds and
 * flips the boxes. Kind and depth are read from properties on each block's format, not from its
 * text. draw and checkBoxAt take the box from the same helper, so the painted and clickable places
 * agree. checkBoxAt returns a block number that toggle accepts. Positions are document
 * coordinates; draw alone shifts them by an origin.
 */
#include "pages/CellMarkers.h"

#include "pages/PageKeys.h"
#include "pages/PageTextBridge.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QPainterPath>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

namespace corbelia::CellMarkers {

namespace {

// Text that blockFromText doesn't recognise makes the block a plain paragraph.
Block kindOf(const QTextBlock& b)
{
    return blockFromText(b.blockFormat().property(PageTextBridge::property(PageKey::block)).toString())
        .value_or(Block::p);
}

// Never negative, because draw uses the depth as an index into its counters.
qint64 depthOf(const QTextBlock& b)
{
    return std::max<qint64>(b.blockFormat().property(PageTextBridge::property(PageKey::depth)).toLongLong(), 0);
}

// The first line's box of a block, in document coordinates.
std::optional<QRectF> firstLine(const QTextBlock& b)
{
    const QTextLayout* layout = b.layout();
    // A block without laid-out lines has no place for a marker, so callers skip it.
    if (!layout || layout->lineCount() == 0) return std::nullopt;
    const QTextLine line = layout->lineAt(0);
    return QRectF(layout->position().x() + line.x(), layout->position().y() + line.y(), line.width(), line.height());
}

QRectF checkBox(const QRectF& line)
{
    const double box = 18.7;
    // 9.35 is half the box, which centres it on the line. Lines lower than 28.05 are treated as
    // that high: at height 20 the box starts 14.025 - 9.35 = 4.675 below the line's top. Its right
    // edge stays 7.7 short of the text.
    return QRectF(line.left() - 26.4, line.top() + std::max(line.height(), 28.05) * 0.5 - 9.35, box, box);
}

} // namespace

void draw(QPainter& p, const QTextDocument& document, const QPointF& origin, CellStyle::Kind kind,
          const PageStyle::Look& look)
{
    const PageStyle::Palette& palette = PageStyle::palette(look);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(origin);
    // Ordered lists count per depth; any other paragraph ends the run.
    std::vector<qint64> numbers;
    // The walk starts at the first block, since a number depends on the blocks before it.
    for (QTextBlock b = document.begin(); b.isValid(); b = b.next()) {
        const Block k = kindOf(b);
        const qint64 depth = depthOf(b);
        if (k != Block::ol) {
            if (k != Block::ul && k != Block::todo && k != Block::done) numbers.clear();
            else if (static_cast<qint64>(numbers.size()) > depth + 1) numbers.resize(static_cast<size_t>(depth + 1));
        }
        const std::optional<QRectF> line = firstLine(b);
        if (!line) continue;
        const QColor ink = kind == CellStyle::Kind::body ? palette.fg : palette.fg2;
        switch (k) {
        case Block::ul: {
            const double d = 5.5;
            p.setPen(Qt::NoPen);
            p.setBrush(ink);
            p.drawEllipse(QPointF(line->left() - 13.2, line->center().y()), d / 2, d / 2);
            break;
        }
        case Block::ol: {
            // Levels skipped on the way down get a count of 0.
            if (static_cast<qint64>(numbers.size()) < depth + 1) numbers.resize(static_cast<size_t>(depth + 1), 0);
            // Dropping deeper counts makes a nested list start over: depths 0, 0, 1, 1, 0, 1 give
            // 1, 2, 1, 2, 3, 1.
            numbers.resize(static_cast<size_t>(depth + 1));
            const QVariant start = b.blockFormat().property(PageTextBridge::property(PageKey::listStart));
            qint64& n = numbers[static_cast<size_t>(depth)];
            // The stored start applies only while this depth has no count yet: a start of 5 gives
            // 5, then 6. The reference writes the result back for the next item.
            n = (n == 0 && start.isValid()) ? start.toLongLong() : n + 1;
            const QTextCharFormat format = b.charFormat();
            p.setFont(format.font());
            p.setPen(ink);
            // The 60 wide box ends 6.4 before the text, and right alignment lets longer numbers
            // grow to the left.
            p.drawText(QRectF(line->left() - 26.4 - 40, line->top(), 40 + 20, line->height()),
                       Qt::AlignRight | Qt::AlignVCenter, PageStyle::listMarker(n, depth));
            break;
        }
        case Block::todo:
        case Block::done: {
            const QRectF box = checkBox(*line);
            QPainterPath path;
            // The inset keeps the 1.3 wide outline inside the box, as half the pen falls outside
            // the path.
            path.addRoundedRect(box.adjusted(1.1, 1.1, -1.1, -1.1), 4.4, 4.4);
            if (k == Block::done) {
                p.fillPath(path, palette.accent);
                QPainterPath tick;
                tick.moveTo(box.left() + 5.5, box.center().y() + 0.4);
                tick.lineTo(box.left() + 8.3, box.center().y() + 3.2);
                tick.lineTo(box.right() - 5, box.top() + 6);
                p.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
                p.setBrush(Qt::NoBrush);
                p.drawPath(tick);
            } else {
                p.setPen(QPen(palette.fg3, 1.3));
                p.setBrush(Qt::NoBrush);
                p.drawPath(path);
            }
            break;
        }
        default: break;
        }
    }
    p.restore();
}

std::optional<int> checkBoxAt(const QTextDocument& document, const QPointF& at)
{
    for (QTextBlock b = document.begin(); b.isValid(); b = b.next()) {
        const Block k = kindOf(b);
        if (k != Block::todo && k != Block::done) continue;
        const std::optional<QRectF> line = firstLine(b);
        // The margin of 4 makes the target 26.7 square, still 3.7 short of the text.
        if (line && checkBox(*line).adjusted(-4, -4, 4, 4).contains(at)) return b.blockNumber();
    }
    return std::nullopt;
}

void toggle(QTextDocument& document, int blockNumber)
{
    const QTextBlock block = document.findBlockByNumber(blockNumber);
    const Block k = kindOf(block);
    // The kind is checked again, so the number of another kind of block changes nothing.
    if (k != Block::todo && k != Block::done) return;
    QTextBlockFormat format = block.blockFormat();
    format.setProperty(PageTextBridge::property(PageKey::block), toText(k == Block::done ? Block::todo : Block::done));
    // setBlockFormat replaces the whole format, so the change is made on a copy that keeps depth
    // and other properties. Going through a cursor makes it an ordinary document edit.
    QTextCursor(block).setBlockFormat(format);
}

} // namespace corbelia::CellMarkers
