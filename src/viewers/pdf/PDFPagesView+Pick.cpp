/*
 * Turns presses and drags into a text selection on one page. A press stores the page, the start
 * point and the page's words; each move works the selection out again from that start; the release
 * drops the pick but leaves the selection for copySelection().
 */
#include "viewers/pdf/PDFPagesView.h"

#include "sketch/FileSketch.h"
#include "viewers/pdf/PDFTextPick.h"

#include <QApplication>
#include <QClipboard>
#include <QMouseEvent>

// Picking text with the pointer: a press on a page starts a pick there, a
// drag takes the words between, and the picked text is what Copy copies.

namespace corbelia {

void PDFPagesView::mousePressEvent(QMouseEvent* event)
{
    // Passed on before anything changes, so a right click leaves focus, pick and selection as they
    // are.
    if (event->button() == Qt::RightButton) {
        event->ignore();
        return;
    }
    setFocus(Qt::MouseFocusReason);
    m_pick.reset();
    const bool drawing = m_sketch && m_sketch->active();
    if (event->button() == Qt::LeftButton && !drawing && m_document && m_document->document) {
        const std::optional<int> page = pageAt(event->position(), false);
        if (page) {
            Pick pick;
            pick.page = *page;
            pick.from = convertToPage(event->position(), *page);
            pick.words = pageWords(*page);
            m_pick = std::move(pick);
        }
        // A click clears what was picked before.
        if (m_selection) setCurrentSelection(std::nullopt);
    }
    QAbstractScrollArea::mousePressEvent(event);
}

void PDFPagesView::mouseMoveEvent(QMouseEvent* event)
{
    // A move event reports the held buttons in buttons(); its button() is NoButton.
    if (m_pick && (event->buttons() & Qt::LeftButton)) {
        // Measured against the page the press was on, even when the pointer has left it, so a pick
        // stays within one page.
        const QPointF to = convertToPage(event->position(), m_pick->page);
        const PDFSelection picked = PDFTextPick::between(m_pick->page, *m_pick->words, m_pick->from, to);
        if (picked.hasPage()) setCurrentSelection(picked);
        else if (m_selection) setCurrentSelection(std::nullopt);
    }
    QAbstractScrollArea::mouseMoveEvent(event);
}

void PDFPagesView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) m_pick.reset();
    QAbstractScrollArea::mouseReleaseEvent(event);
}

std::shared_ptr<const std::vector<PDFTextPick::Word>> PDFPagesView::pageWords(int page)
{
    return m_words.of(m_document, page);
}

bool PDFPagesView::copySelection() const
{
    // False lets keyPressEvent() carry on with the key.
    if (!m_selection || m_selection->text.isEmpty()) return false;
    QApplication::clipboard()->setText(m_selection->text);
    return true;
}

} // namespace corbelia
