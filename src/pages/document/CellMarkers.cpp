/*
 * Paints the dots, numbers and check boxes of a cell's list paragraphs to the left of their first
 * lines, finds the box under a point and switches it. The markers are not part of the text: they
 * are derived on each call from the block format's kind, depth and start number. Painting and hit
 * testing share one box geometry, so what is drawn is also what reacts. Both need a document that
 * has been laid out.
 */
#include "pages/document/CellMarkers.h"

#include "interface/Fonts.h"
#include "pages/document/CheckBoxMark.h"
#include "pages/document/PageKeys.h"
#include "pages/document/PageSettings.h"
#include "pages/document/PageTextBridge.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

namespace corbelia::CellMarkers {

namespace {

// A missing or unknown kind reads as a plain paragraph, which gets no marker.
Block kindOf(const QTextBlock& b)
{
    return blockFromText(b.blockFormat().property(PageTextBridge::property(PageKey::block)).toString())
        .value_or(Block::p);
}

qint64 depthOf(const QTextBlock& b)
{
    return std::max<qint64>(b.blockFormat().property(PageTextBridge::property(PageKey::depth)).toLongLong(), 0);
}

// The first line's box of a block, in document coordinates.
std::optional<QRectF> firstLine(const QTextBlock& b)
{
    const QTextLayout* layout = b.layout();
    // A block that has no laid-out lines has no place for a marker, so callers skip it.
    if (!layout || layout->lineCount() == 0) return std::nullopt;
    const QTextLine line = layout->lineAt(0);
    return QRectF(layout->position().x() + line.x(), layout->position().y() + line.y(), line.width(), line.height());
}

QRectF checkBox(const QRectF& line)
{
    const double box = 18.7;
    return QRectF(line.left() - 26.4, line.top() + std::max(line.height(), 28.05) * 0.5 - 9.35, box, box);
}

} // namespace

qint64 itemNumber(const QTextBlock& item)
{
    // Counts the ordered items of the same depth directly above; deeper
    // paragraphs between them are skipped, anything else ends the run.
    const qint64 depth = depthOf(item);
    const int startKey = PageTextBridge::property(PageKey::listStart);
    const QVariant own = item.blockFormat().property(startKey);
    // The item's own start number counts only if it heads the run, since one found further up
    // replaces it. If the first item starts at 5 and the second at 9, the second still shows 5 + 1
    // = 6.
    qint64 start = own.isValid() ? own.toLongLong() : 1;
    qint64 count = 0;
    for (QTextBlock b = item.previous(); b.isValid(); b = b.previous()) {
        const qint64 d = depthOf(b);
        if (d > depth) continue;
        // A shallower line or a different kind at the same depth ends the run, so numbering begins
        // again after it.
        if (kindOf(b) != Block::ol || d != depth) break;
        ++count;
        const QVariant given = b.blockFormat().property(startKey);
        if (given.isValid()) start = given.toLongLong();
    }
    return start + count;
}

void draw(QPainter& p, const QTextDocument& document, const QPointF& origin, CellStyle::Kind kind,
          const PageStyle::Look& look)
{
    const PageStyle::Palette& palette = PageStyle::palette(look);
    const double base = look.small ? 13 : 14;
    const int head = kind == CellStyle::Kind::head ? 1 : 0;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // From here on all positions are in the document's own coordinates.
    p.translate(origin);
    for (QTextBlock b = document.begin(); b.isValid(); b = b.next()) {
        const Block k = kindOf(b);
        if (k != Block::ul && k != Block::ol && k != Block::todo && k != Block::done) continue;
        const std::optional<QRectF> line = firstLine(b);
        if (!line) continue;
        // Markers hang off the line's left edge, so they follow the paragraph's indentation
        // without looking at its depth.
        const double x0 = line->left();
        const double middle = line->top() + line->height() * 0.5;
        switch (k) {
        case Block::ul:
            // One dot at every depth.
            p.setPen(Qt::NoPen);
            p.setBrush(palette.fg);
            p.drawEllipse(QRectF(x0 - 15.95, middle - 2.75, 5.5, 5.5));
            break;
        case Block::ol: {
            // Decimal at every depth.
            const QString marker = QString::number(itemNumber(b)) + u'.';
            p.setPen(palette.fg2);
            if (look.family == PageSettings::Font::standard) {
                const QFont font = systemFont(base - head, AppKitWeight::regular, 1.1);
                const TabularLine text = tabularLine(marker, font);
                const QFontMetricsF m(font);
                // Right-aligned to end 5.5 before the text, which lines up the dots of "9." and
                // "10.".
                text.line.draw(&p, QPointF(x0 - 5.5 - text.width(), middle - m.height() * 0.5));
            } else {
                const QFont font = look.family == PageSettings::Font::serif
                    ? PageStyle::serifFont(base, false, false)
                    : monoFont(false, false, base * 1.1);
                const QFontMetricsF m(font);
                p.setFont(font);
                // This call takes a baseline, hence the added ascent; the branch above passes the
                // top of the line.
                p.drawText(QPointF(x0 - 5.5 - m.horizontalAdvance(marker), middle - m.height() * 0.5 + m.ascent()), marker);
            }
            break;
        }
        default: {
            const QRectF box = checkBox(*line);
            CheckBoxMark::draw(p, box, k == Block::done, palette);
            break;
        }
        }
    }
    p.restore();
}

// The point must be in document coordinates, so a caller that paints at an origin has to subtract
// it first. The margin of 4 on each side makes the target 26.7 square. The returned number is what
// toggle() expects.
std::optional<int> checkBoxAt(const QTextDocument& document, const QPointF& at)
{
    for (QTextBlock b = document.begin(); b.isValid(); b = b.next()) {
        const Block k = kindOf(b);
        if (k != Block::todo && k != Block::done) continue;
        const std::optional<QRectF> line = firstLine(b);
        if (line && checkBox(*line).adjusted(-4, -4, 4, 4).contains(at)) return b.blockNumber();
    }
    return std::nullopt;
}

// A number with no block behind it reads as a plain paragraph and changes nothing.
void toggle(QTextDocument& document, int blockNumber)
{
    const QTextBlock block = document.findBlockByNumber(blockNumber);
    const Block k = kindOf(block);
    if (k != Block::todo && k != Block::done) return;
    // Setting a block format replaces the old one entirely, so the change is made on a copy that
    // still carries depth, start number and margins.
    QTextBlockFormat format = block.blockFormat();
    format.setProperty(PageTextBridge::property(PageKey::block), toText(k == Block::done ? Block::todo : Block::done));
    // Going through a cursor makes this an ordinary document edit, which can be undone where the
    // document records undo steps.
    QTextCursor(block).setBlockFormat(format);
}

} // namespace corbelia::CellMarkers
