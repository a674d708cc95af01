/*
 * Tells Qt's text layout how much room an attachment character takes and paints it when the layout
 * reaches it. Both entry points read the attachment from the character format and branch on
 * mention chip or page block, so the size reserved by one has to suit what the other draws. When
 * the text view has block views, they supply a block's size and are handed its rectangle during
 * painting. Without them the block's own height is used and tables are painted here.
 */
#include "pages/blocks/PageObjects.h"

#include "pages/document/MentionAttachment.h"
#include "pages/document/PageBlockAttachment.h"
#include "pages/document/PageDocument.h"
#include "pages/document/PageJSON.h"
#include "pages/document/PageStyle.h"
#include "pages/blocks/PageBlockViews.h"
#include "pages/document/PageTextBridge.h"
#include "pages/editor/PageTextView.h"

#include <QFontMetricsF>
#include <QJsonArray>
#include <QPainter>
#include <QPainterPath>
#include <QTextDocument>
#include <QTextFrame>

namespace corbelia {

namespace {

constexpr double rowHeight = 37.4;
constexpr double embedHeight = 66;
constexpr double radius = 8.8;

// The page width stands in while no positive text width is set. A text width of 600 with side
// margins of 20 and a document margin of 4 gives 600 - 40 - 8 = 552; the floor of 40 keeps the
// result positive in very narrow documents.
double availableWidth(QTextDocument* document) {
    const QTextFrameFormat root = document->rootFrame()->frameFormat();
    const double width = document->textWidth() > 0 ? document->textWidth() : document->pageSize().width();
    return std::max(width - root.leftMargin() - root.rightMargin() - 2 * document->documentMargin(), 40.0);
}

QList<QJsonArray> tableRows(const QJsonObject& node) {
    QList<QJsonArray> rows;
    for (const QJsonValue& row : PageJSON::content(node))
        rows.append(PageJSON::content(row.toObject()));
    return rows;
}

void drawTable(QPainter& p, const QRectF& r, const QJsonObject& node, const PageStyle::Palette& palette,
               const PageStyle::Look& look) {
    const QList<QJsonArray> rows = tableRows(node);
    // Starting at 1 keeps the division below valid for a table with no rows or cells. The widest
    // row sets the grid: rows of 2 and 3 cells in a width of 300 give three columns of 100, and
    // the short row leaves its last cell blank.
    qsizetype columns = 1;
    for (const QJsonArray& row : rows)
        columns = std::max(columns, row.size());
    QPainterPath shell;
    shell.addRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    p.fillPath(shell, palette.card);
    p.setPen(QPen(palette.line2, 1));
    p.drawPath(shell);
    const double cellWidth = r.width() / double(columns);
    p.setPen(QPen(palette.grid, 1));
    for (qsizetype c = 1; c < columns; ++c)
        p.drawLine(QPointF(r.left() + c * cellWidth, r.top()), QPointF(r.left() + c * cellWidth, r.bottom()));
    for (qsizetype i = 1; i < rows.size(); ++i)
        p.drawLine(QPointF(r.left(), r.top() + i * rowHeight), QPointF(r.right(), r.top() + i * rowHeight));
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const bool header = i == 0;
        // The font must be set before the text is elided, because the elision measures with the
        // painter's current font.
        p.setFont(PageStyle::font(Block::p, header, false, false, look));
        p.setPen(palette.fg);
        for (qsizetype c = 0; c < rows[i].size(); ++c) {
            const QRectF cell(r.left() + c * cellWidth + 11, r.top() + i * rowHeight, cellWidth - 22,
                              rowHeight);
            const QString text = PageDocument::text(rows[i][c].toObject());
            p.drawText(cell, Qt::AlignVCenter | Qt::AlignLeft,
                       QFontMetricsF(p.font()).elidedText(text, Qt::ElideRight, cell.width()));
        }
    }
}

// The soft shadow under an embed card, drawn on the page beneath the card's
// view: the card's shape inset by 19.8, 11 lower, blurred by 15.4.
void drawCardShadow(QPainter& p, const QRectF& r) {
    // A rectangle no more than 39.6 wide or high leaves nothing after the inset and gets no
    // shadow. The widest layer ends 6.6 below the card (15.4 - 8.8) but stays 4.4 inside its left
    // and right edges, so the paint goes outside r only at the bottom.
    const QRectF core = r.adjusted(19.8, 19.8 + 11, -19.8, -19.8 + 11);
    if (core.width() <= 0 || core.height() <= 0) return;
    constexpr double blur = 15.4;
    constexpr int steps = 8;
    p.setPen(Qt::NoPen);
    for (int i = steps; i >= 1; --i) {
        const double grow = blur * i / steps;
        QPainterPath path;
        path.addRoundedRect(core.adjusted(-grow, -grow, grow, grow), 28.6 + grow, 28.6 + grow);
        // Eight stacked layers imitate a blur: each has alpha int(7.01) = 7, and the centre,
        // covered by all of them, reaches about 20% black while the rim gets a single layer.
        p.setBrush(QColor(0, 0, 0, int(0.22 * 255 / steps)));
        p.drawPath(path);
    }
}

} // namespace

// The view is also the QObject parent, so this object is deleted with it and m_view needs no
// separate lifetime handling.
PageObjects::PageObjects(PageTextView* view)
    : QObject(view)
    , m_view(view) {}

QSizeF PageObjects::intrinsicSize(QTextDocument* document, int position, const QTextFormat& format) {
    const auto attachment = PageTextBridge::attachment(format.toCharFormat());
    if (auto chip = std::dynamic_pointer_cast<MentionAttachment>(attachment)) {
        // Notes are narrow: a chip longer than its line shrinks to fit and
        // draws its title cut in the middle.
        const QRectF bounds = m_view->notes
            ? chip->notesBounds(availableWidth(document), document->findBlock(position).blockFormat().leftMargin())
            : chip->bounds();
        // The taller of the two heights is reserved, so the line has room for everything the chip
        // draws.
        return QSizeF(bounds.width(), std::max(bounds.height(), chip->drawnHeight()));
    }
    if (auto block = std::dynamic_pointer_cast<PageBlockAttachment>(attachment)) {
        const double width = availableWidth(document);
        // The provider has to be asked with the same width the text offers, since a block's height
        // can depend on it.
        if (m_view->blockViews()) return m_view->blockViews()->provider(block).bounds(width).size();
        return QSizeF(width, block->height(width));
    }
    return QSizeF(0, 0);
}

void PageObjects::drawObject(QPainter* painter, const QRectF& rect, QTextDocument*, int position,
                             const QTextFormat& format) {
    const auto attachment = PageTextBridge::attachment(format.toCharFormat());
    const PageStyle::Look look = m_view->look();
    const PageStyle::Palette& palette = PageStyle::palette(look);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QTextCursor caret = m_view->textCursor();
    // The selection is half open: 5 to 6 covers an object at 5, while 3 to 5 does not.
    const bool selected =
        caret.hasSelection() && caret.selectionStart() <= position && caret.selectionEnd() > position;
    if (auto chip = std::dynamic_pointer_cast<MentionAttachment>(attachment)) {
        chip->draw(*painter, rect.translated(0, chip->baselineDrop()), false, selected);
    } else if (auto block = std::dynamic_pointer_cast<PageBlockAttachment>(attachment)) {
        // Pictures and embeds are shown by their views over the text.
        if (m_view->blockViews()) m_view->blockViews()->placeAt(block, rect);
        // With block views present the table is left to them, and so is its selection outline; the
        // embed shadow below is painted in either case.
        if (block->kind() == PageBlockAttachment::Kind::table && !m_view->blockViews()) {
            drawTable(*painter, rect, block->currentNode(), palette, look);
            if (selected) {
                painter->setPen(QPen(palette.accent, 2));
                painter->setBrush(Qt::NoBrush);
                painter->drawRoundedRect(rect.adjusted(1, 1, -1, -1), radius, radius);
            }
        } else if (block->kind() == PageBlockAttachment::Kind::embed) {
            drawCardShadow(*painter, rect);
        }
    }
    painter->restore();
}

} // namespace corbelia
