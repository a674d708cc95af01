/*
 * Draws the decorations that go with a page's text: code boxes and quote bars beneath it, then
 * bullets, list numbers, check boxes and dividing lines on top. A paint event walks the blocks
 * twice through paintBlocks, one walk for each layer, and the text edit paints its characters in
 * between. Each walk starts at the block found at the top of the area to repaint and stops once a
 * block lies below it. Positions come from the text layout less the scroll offsets, so the drawing
 * is in viewport coordinates.
 */
#include "pages/PageKeys.h"
#include "pages/PageTextBridge.h"
#include "pages/PageTextView.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>

namespace corbelia {

namespace {

// Width of the column to the left of a block's indent that holds its mark. With an indent of 100
// the column starts at 73.6.
constexpr double markWidth = 26.4;

struct Geometry {
    QRectF text; // the paragraph's lines, viewport coordinates
    double firstLineMiddle = 0;
    double firstLineBaseline = 0;
};

// A block without the property, or with a negative value, counts as depth 0, so the remainder by 3
// taken in paintBlocks cannot be negative.
qint64 depthOf(const QTextBlock& block) {
    const QVariant v = block.blockFormat().property(PageTextBridge::property(PageKey::depth));
    return v.isValid() ? std::max<qint64>(v.toLongLong(), 0) : 0;
}

// The first fragment's font is used so that a mark matches the words beside it. An empty block has
// no fragment and falls back to the block's own character format.
QFont firstFont(const QTextBlock& block) {
    auto it = block.begin();
    return !it.atEnd() ? it.fragment().charFormat().font() : block.charFormat().font();
}

} // namespace

QTextBlock PageTextView::firstVisibleBlock(const QRect& area) const {
    return cursorForPosition(QPoint(1, std::max(area.top(), 0))).block();
}

void PageTextView::paintEvent(QPaintEvent* event) {
    {
        // The inner scope ends this painter before QTextEdit opens its own on the viewport, since
        // a device takes only one active painter at a time.
        QPainter p(viewport());
        p.setRenderHint(QPainter::Antialiasing);
        paintBlocks(p, event->rect(), true);
    }
    QTextEdit::paintEvent(event);
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    paintBlocks(p, event->rect(), false);
}

namespace {

Geometry blockGeometry(const QTextBlock& block, const QPointF& offset) {
    Geometry g;
    const QTextLayout* layout = block.layout();
    if (!layout || layout->lineCount() == 0) return g;
    const QPointF at = layout->position() - offset;
    const QRectF lines = layout->boundingRect();
    g.text = QRectF(at.x() + lines.x(), at.y() + lines.y(), lines.width(), lines.height());
    const QTextLine first = layout->lineAt(0);
    const QFontMetricsF metrics(firstFont(block));
    g.firstLineBaseline = at.y() + first.y() + first.ascent();
    // Half the x-height above the baseline is the middle of the small letters, not of the line
    // box. A baseline at 100 with an x-height of 8 gives 96.
    g.firstLineMiddle = g.firstLineBaseline - metrics.xHeight() / 2;
    return g;
}

} // namespace

namespace {

// The box of a code block and the bar of quoted lines, under the text.
void paintBackground(QPainter& p, const QTextBlock& b, const Geometry& g, Block kind, double indent,
                     double right, double left, const PageStyle::Palette& palette) {
    if (kind == Block::code) {
        // The extra width makes up for the shift to the left, so the box ends exactly at the right
        // edge. With indent 40 and right 600 it spans 24.6 to 600.
        const QRectF box(indent - 15.4, g.text.top() - 15.4, right - indent + 15.4, g.text.height() + 30.8);
        QPainterPath path;
        // The half-pixel inset centres the one-unit edge inside the box, which keeps the line
        // crisp.
        path.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 8.8, 8.8);
        p.fillPath(path, palette.code);
        p.setPen(QPen(palette.codeEdge, 1));
        p.drawPath(path);
    }
    const bool quoted =
        kind == Block::quote || b.blockFormat().property(PageTextBridge::property(PageKey::inQuote)).toBool();
    if (quoted) {
        // Each level moves the bar by one mark column: at depth 2 it stands 53.9 from the left
        // edge.
        const double x = left + double(depthOf(b)) * 26.4 + 1.1;
        // Consecutive quote lines join into one bar.
        const double top = g.text.top() - (b.previous().isValid() ? b.blockFormat().topMargin() : 0);
        p.fillRect(QRectF(x, std::min(top, g.text.top()), 3.3, g.text.bottom() - std::min(top, g.text.top())),
                   palette.line2);
    }
}

} // namespace

void PageTextView::paintBlocks(QPainter& p, const QRect& area, bool backgrounds) {
    const PageStyle::Palette& palette = PageStyle::palette(m_look);
    const QPointF offset(horizontalScrollBar()->value(), verticalScrollBar()->value());
    const QTextFrameFormat root = document()->rootFrame()->frameFormat();
    const double right = document()->textWidth() - root.rightMargin() - offset.x();
    for (QTextBlock b = firstVisibleBlock(area); b.isValid(); b = b.next()) {
        const Geometry g = blockGeometry(b, offset);
        // Blocks follow each other downwards, so the first one below the area ends the walk.
        if (g.text.top() > area.bottom()) break;
        const Block kind = PageStyle::block(b);
        const double indent = b.blockFormat().leftMargin() + root.leftMargin() - offset.x();
        if (backgrounds) {
            paintBackground(p, b, g, kind, indent, right, root.leftMargin() - offset.x(), palette);
            continue;
        }
        const double markLeft = indent - markWidth;
        const qint64 d = depthOf(b);
        switch (kind) {
        case Block::ul: {
            p.setPen(Qt::NoPen);
            p.setBrush(palette.fg);
            const double r = 2.75;
            const QPointF c(markLeft + 11, g.firstLineMiddle);
            // The bullet's shape repeats every three levels: disc at depth 0, ring at 1, square at
            // 2, disc again at 3.
            if (d % 3 == 1) {
                p.setBrush(Qt::NoBrush);
                p.setPen(QPen(palette.fg, 1.2));
                p.drawEllipse(c, r, r);
            } else if (d % 3 == 2) {
                p.drawRect(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r));
            } else {
                p.drawEllipse(c, r, r);
            }
            break;
        }
        case Block::ol: {
            const qint64 n = listNumber(b.position()).value_or(1);
            const QString marker = PageStyle::listMarker(n, d) + u'.';
            p.setFont(firstFont(b));
            p.setPen(palette.fg2);
            const QFontMetricsF m(p.font());
            // The marker's own width is subtracted so that markers end at the same x, and the full
            // stops of 9 and 10 line up.
            p.drawText(QPointF(indent - 6.6 - m.horizontalAdvance(marker), g.firstLineBaseline), marker);
            break;
        }
        case Block::todo:
        case Block::done: {
            const double size = 15.4;
            const QRectF box(markLeft + 3.3, g.firstLineMiddle - size / 2, size, size);
            QPainterPath path;
            path.addRoundedRect(box, 4.4, 4.4);
            if (kind == Block::done) {
                p.fillPath(path, palette.done);
                p.setPen(QPen(palette.tick, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
                QPainterPath tick;
                tick.moveTo(box.left() + 4, box.center().y() + 0.2);
                tick.lineTo(box.left() + 6.6, box.bottom() - 4.2);
                tick.lineTo(box.right() - 3.8, box.top() + 4.4);
                p.drawPath(tick);
            } else {
                p.setPen(QPen(palette.fg3, 1.3));
                p.setBrush(Qt::NoBrush);
                p.drawPath(path);
            }
            break;
        }
        case Block::hr: {
            const double y = g.text.center().y();
            p.setPen(QPen(palette.line2, 1));
            p.drawLine(QPointF(indent, y), QPointF(right, y));
            break;
        }
        default:
            break;
        }
    }
}

} // namespace corbelia
