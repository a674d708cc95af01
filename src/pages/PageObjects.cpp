/*
 * Measures and paints the objects embedded in a page's text: mention chips, and table, image and
 * embed blocks. The text layout asks for a size first and later has the object painted into a
 * rectangle; both steps look up the attachment from the character format. Table heights and table
 * painting share the same row height, so the two have to change together. Blocks are read from
 * their current JSON node on each pass, while the look and the selection come from the view at
 * paint time.
 */
#include "pages/PageObjects.h"

#include "pages/MentionAttachment.h"
#include "pages/PageBlockAttachment.h"
#include "pages/PageDocument.h"
#include "pages/PageJSON.h"
#include "pages/PageStyle.h"
#include "pages/PageTextBridge.h"
#include "pages/PageTextView.h"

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

// Falls back to the page width when no text width is set, which Qt reports as -1. The frame
// margins and the document margin on both sides come off, and the result never drops below 40.
// With a text width of 700, frame margins of 20 each and a document margin of 4, it is 652.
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
    // Starts at 1 so that a table without rows or cells cannot divide the width by zero below. The
    // widest row sets the count, and shorter rows leave their last columns blank.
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
        // The first row counts as the header by its position; the cell's own type is not
        // consulted.
        const bool header = i == 0;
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

// Draws a frame around one elided line of text. An image block shows its alt text here, centred,
// not its pixels. The 35.2 taken off the width is the side padding of 17.6 twice.
void drawCard(QPainter& p, const QRectF& r, const QString& label, const PageStyle::Palette& palette,
              const PageStyle::Look& look, bool picture) {
    QPainterPath shell;
    shell.addRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    p.fillPath(shell, picture ? palette.shell : palette.card);
    p.setPen(QPen(picture ? palette.shellEdge : palette.ring, 1));
    p.drawPath(shell);
    p.setPen(palette.fg3);
    p.setFont(PageStyle::font(Block::p, false, false, false, look));
    p.drawText(r.adjusted(17.6, 0, -17.6, 0), (picture ? Qt::AlignCenter : Qt::AlignVCenter | Qt::AlignLeft),
               QFontMetricsF(p.font()).elidedText(label, Qt::ElideRight, r.width() - 35.2));
}

} // namespace

PageObjects::PageObjects(PageTextView* view)
    : QObject(view)
    , m_view(view) {}

// Images shrink to the given width but are not enlarged, and their height stops at 880. A 1600 by
// 1200 image in a width of 800 gives 1200 * 800 / 1600 = 600. Missing or non-positive dimensions
// give 220. A table with no rows still takes the height of one.
double PageObjects::blockHeight(const PageBlockAttachment& block, double width) {
    const QJsonObject node = block.currentNode();
    switch (block.kind()) {
    case PageBlockAttachment::Kind::table:
        return std::max<double>(tableRows(node).size(), 1) * rowHeight;
    case PageBlockAttachment::Kind::image: {
        const QJsonObject attrs = PageJSON::attrs(node);
        const double w = attrs.value(QStringLiteral("width")).toDouble();
        const double h = attrs.value(QStringLiteral("height")).toDouble();
        if (w > 0 && h > 0) return std::min(h * std::min(width, w) / w, 880.0);
        return 220;
    }
    case PageBlockAttachment::Kind::embed:
        return embedHeight;
    }
    return embedHeight;
}

QSizeF PageObjects::intrinsicSize(QTextDocument* document, int, const QTextFormat& format) {
    const auto attachment = PageTextBridge::attachment(format.toCharFormat());
    if (auto chip = std::dynamic_pointer_cast<MentionAttachment>(attachment))
        return QSizeF(chip->bounds().width(), std::max(chip->bounds().height(), chip->drawnHeight()));
    if (auto block = std::dynamic_pointer_cast<PageBlockAttachment>(attachment)) {
        const double width = availableWidth(document);
        return QSizeF(width, blockHeight(*block, width));
    }
    // A format with neither kind of attachment takes up no space.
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
    // The end is exclusive: a selection from 5 to 8 covers the objects at 5, 6 and 7.
    const bool selected =
        caret.hasSelection() && caret.selectionStart() <= position && caret.selectionEnd() > position;
    if (auto chip = std::dynamic_pointer_cast<MentionAttachment>(attachment)) {
        chip->draw(*painter, rect, false, selected);
    } else if (auto block = std::dynamic_pointer_cast<PageBlockAttachment>(attachment)) {
        const QJsonObject node = block->currentNode();
        const QJsonObject attrs = PageJSON::attrs(node);
        switch (block->kind()) {
        case PageBlockAttachment::Kind::table:
            drawTable(*painter, rect, node, palette, look);
            break;
        case PageBlockAttachment::Kind::image:
            drawCard(*painter, rect, attrs.value(QStringLiteral("alt")).toString(), palette, look, true);
            break;
        case PageBlockAttachment::Kind::embed: {
            QString label = attrs.value(QStringLiteral("title")).toString();
            if (label.isEmpty()) label = attrs.value(QStringLiteral("label")).toString();
            if (label.isEmpty()) label = QStringLiteral("Corbelia");
            drawCard(*painter, rect, label, palette, look, false);
            break;
        }
        }
        // Blocks get their selection outline here, after their content and without a fill that
        // would cover it; a chip is passed the flag instead.
        if (selected) {
            painter->setPen(QPen(palette.accent, 2));
            painter->setBrush(Qt::NoBrush);
            painter->drawRoundedRect(rect.adjusted(1, 1, -1, -1), radius, radius);
        }
    }
    painter->restore();
}

} // namespace corbelia
