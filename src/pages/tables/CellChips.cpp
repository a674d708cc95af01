/*
 * Lets a cell document lay out and paint mention chips as inline objects: the layout asks for a
 * chip's size, then has it drawn in the rectangle it laid out. Both steps read the chip back from
 * the character's format, so nothing is stored here.
 */
#include "pages/tables/CellChips.h"

#include "pages/document/MentionAttachment.h"
#include "pages/document/PageTextBridge.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextDocument>

namespace corbelia {

CellChips::CellChips(QObject* parent)
    : QObject(parent)
{
}

void CellChips::attach(QTextDocument& document)
{
    // The handler belongs to the document's current layout; a layout set later would need
    // attaching again.
    document.documentLayout()->registerHandler(PageTextBridge::attachmentObjectType, this);
}

QSizeF CellChips::intrinsicSize(QTextDocument*, int, const QTextFormat& format)
{
    const auto chip = std::dynamic_pointer_cast<MentionAttachment>(PageTextBridge::attachment(format.toCharFormat()));
    if (!chip) return QSizeF(0, 0);
    // Takes the taller of the two heights, so the line leaves room for all that is drawn.
    return QSizeF(chip->bounds().width(), std::max(chip->bounds().height(), chip->drawnHeight()));
}

void CellChips::drawObject(QPainter* painter, const QRectF& rect, QTextDocument*, int, const QTextFormat& format)
{
    const auto chip = std::dynamic_pointer_cast<MentionAttachment>(PageTextBridge::attachment(format.toCharFormat()));
    if (!chip) return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    chip->draw(*painter, rect.translated(0, chip->baselineDrop()), false, false);
    painter->restore();
}

} // namespace corbelia
