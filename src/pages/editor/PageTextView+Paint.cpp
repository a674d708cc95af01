/*
 * Draws the page in layers around QTextEdit's own text painting. One walk over the visible blocks
 * draws what lies under the text, the base class then draws the text, and a second walk draws what
 * lies over it. Both walks share paintBlocks, whose flag selects the layer, and both work in
 * viewport coordinates.
 */
#include "pages/editor/BlockFragment.h"
#include "pages/blocks/BlockGutter.h"
#include "pages/editor/CodeColours.h"
#include "pages/editor/PageListNumbers.h"
#include "pages/editor/PageTextView.h"
#include "pages/editor/PageHints.h"
#include "pages/tools/PageSpelling.h"

#include <QAbstractTextDocumentLayout>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>

namespace corbelia {

QTextBlock PageTextView::firstVisibleBlock(const QRect& area) const {
    return cursorForPosition(QPoint(1, std::max(area.top(), 0))).block();
}

void PageTextView::paintEvent(QPaintEvent* event) {
    {
        // The inner scope ends this painter before QTextEdit::paintEvent opens its own, since a
        // widget can have just one active painter at a time.
        QPainter p(viewport());
        m_gutter->paintPicked(p);
        paintBlocks(p, event->rect(), true);
        p.setRenderHint(QPainter::TextAntialiasing);
        m_hints->drawLineHint(p);
    }
    QTextEdit::paintEvent(event);
    QPainter p(viewport());
    p.setRenderHint(QPainter::TextAntialiasing);
    paintBlocks(p, event->rect(), false);
    m_hints->drawPagePlaceholder(p);
}

void PageTextView::paintBlocks(QPainter& p, const QRect& area, bool backgrounds) {
    const PageStyle::Palette& palette = PageStyle::palette(m_look);
    // Layout positions are in document coordinates; taking away the scroll offset gives viewport
    // ones. A block at 900 with the page scrolled by 700 is drawn at 200.
    const QPointF offset(horizontalScrollBar()->value(), verticalScrollBar()->value());
    const QTextFrameFormat root = document()->rootFrame()->frameFormat();
    const double right = document()->textWidth() - root.rightMargin() - offset.x();
    BlockFragment::Host host;
    host.look = m_look;
    host.popping = popping;
    host.orderedNumber = [this](int at) { return m_lists->number(at); };
    for (QTextBlock b = firstVisibleBlock(area); b.isValid(); b = b.next()) {
        const QTextLayout* layout = b.layout();
        if (!layout) continue;
        const QPointF point = layout->position() - offset;
        // Blocks run downwards, so the first one starting below the painted area ends the walk.
        // With the area's bottom at 600, a block at 620 stops it.
        if (point.y() > area.bottom()) break;
        // Code paragraphs take their colours before the text is drawn.
        if (backgrounds) CodeColours::apply(b, palette);
        const BlockFragment fragment(b, point, right);
        if (backgrounds) {
            fragment.drawUnder(p, palette);
        } else {
            fragment.drawOver(p, palette, host);
            // A page being read is not spell checked, nor the word being typed.
            if (!isReadOnly()) {
                const QTextCursor c = textCursor();
                // The caret is passed for the block that holds it, and just when the view has
                // focus and nothing is selected. Every other block gets no value, so no word there
                // is exempt.
                const std::optional<int> caret = hasFocus() && !c.hasSelection() && c.block() == b
                                                     ? std::optional<int>(c.positionInBlock())
                                                     : std::nullopt;
                PageSpelling::draw(p, b, point, caret);
            }
        }
    }
}

} // namespace corbelia
