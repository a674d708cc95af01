/*
 * Keeps the reader's place while the text changes its width or its look. The place is an anchor, a
 * document position at the top of the view with its pixel offset, taken before a change and turned
 * back into a scroll value after it. During a divider drag the text has a fixed width and re-wraps
 * in steps, and the normal wrap mode returns when the drag ends. A new look is applied around the
 * visible part at once and to the rest in short timer slices, which grow the finished range
 * downward and then upward. beforeResize and afterResize must enclose the view's own resize
 * handling.
 */
#include "pages/editor/PageLayoutKeeper.h"
#include "interface/WindowFocus.h"
#include "pages/editor/PageEditorCoordinator.h"
#include "pages/editor/PageTextView.h"
#include "pages/document/PageBlockAttachment.h"
#include "pages/document/PageTable.h"

#include <QAbstractTextDocumentLayout>
#include <QElapsedTimer>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <cmath>
#include <QTextLayout>

namespace corbelia {

PageLayoutKeeper::PageLayoutKeeper(PageTextView& view)
    : m_view(view) {
    m_lookWork.setInterval(4);
    QObject::connect(&m_lookWork, &QTimer::timeout, &m_view, [this] { continueLookWork(); });
    // Polls for the end of a drag, since letting go without moving further brings no resize event
    // that could end the stepping.
    m_resizeWatch.setInterval(50);
    QObject::connect(&m_resizeWatch, &QTimer::timeout, &m_view, [this] {
        if (!WindowFocus::report().resizing) endWidthStepping();
    });
}

// Scrolls by the smallest amount that shows the range with room around it. It returns false only
// when the document has no characters at all.
bool PageLayoutKeeper::scrollToShow(int location, int length, double margin) {
    QTextDocument* doc = m_view.document();
    const int total = doc->characterCount();
    if (total < 1) return false;
    QScrollBar* bar = m_view.verticalScrollBar();
    // A caret at the very start goes to the top of the page, regardless of the margins below.
    if (location == 0 && length == 0) {
        bar->setValue(bar->minimum());
        return true;
    }
    QTextCursor s(doc);
    // Positions past the end are pulled back to the last valid one, as QTextCursor refuses those
    // outside the document.
    s.setPosition(std::min(location, total - 1));
    QTextCursor e(doc);
    e.setPosition(std::min(location + length, total - 1));
    // Viewport coordinates.
    QRectF r = QRectF(m_view.cursorRect(s)).united(QRectF(m_view.cursorRect(e)));
    if (length > 0) {
        const QRectF first = doc->documentLayout()->blockBoundingRect(s.block());
        const QRectF last = doc->documentLayout()->blockBoundingRect(e.block());
        // A selection is measured by its whole paragraphs. Their rectangles are in document
        // coordinates, so the scroll values are subtracted to match the viewport.
        r = first.united(last).translated(-m_view.horizontalScrollBar()->value(), -bar->value());
    }
    const double top = margin + (m_view.inMain ? 63.8 : 22);
    const double bottom = margin + 44;
    const double height = m_view.viewport()->height();
    double y = 0;
    // With margin 105.6 outside the main view, top is 127.6 and bottom 149.6. A caret from 500 to
    // 520 in a height of 600 needs 669.6, so the page moves by 69.6, rounded to 70.
    if (height < r.bottom() + bottom) y = r.bottom() + bottom - height;
    // Runs second so that the top edge wins when the range is too tall to show both ends.
    if (r.top() - top < y) y = r.top() - top;
    if (std::abs(y) < 0.5) return true;
    const int wanted = bar->value() + int(std::lround(y));
    const int clamped = std::clamp(wanted, bar->minimum(), bar->maximum());
    bar->setValue(clamped);
    // The scroll range ended before the wanted place. For a caret, the scroll is tried again if
    // the view grows soon.
    if (std::abs(clamped - wanted) > 1 && length == 0) revealCaretAwhile();
    return true;
}

void PageLayoutKeeper::revealCaretAwhile() {
    // Only sets a deadline; afterResize does the scrolling when the view gets taller before it
    // passes.
    m_revealCaretUntil = m_view.now() + 1.5;
}

std::optional<PageLayoutKeeper::ScrollAnchor> PageLayoutKeeper::scrollAnchor() const {
    const QTextDocument* doc = m_view.document();
    const double visibleTop = m_view.verticalScrollBar()->value();
    // A view at its very top has nothing to keep in place.
    if (m_view.viewport()->height() <= 0 || visibleTop < 1) return std::nullopt;
    // Viewport coordinates, so this is the paragraph at the visible top.
    const QTextBlock b = m_view.cursorForPosition(QPoint(1, 0)).block();
    if (!b.isValid() || !b.layout()) return std::nullopt;
    const QTextLayout* layout = b.layout();
    // Called for its effect: it makes the layout place this block, so that the line positions read
    // next are current.
    doc->documentLayout()->blockBoundingRect(b);
    const double origin = layout->position().y();
    int chosen = layout->lineCount() > 0 ? 0 : -1;
    // Picks the last line that starts at or above the visible top. With the block at 100, lines at
    // 0, 20 and 40 and the top at 125, that is the second line, with offset 120 - 125 = -5.
    for (int i = 0; i < layout->lineCount(); ++i)
        if (origin + layout->lineAt(i).y() <= visibleTop) chosen = i;
    if (chosen < 0) return ScrollAnchor{b.position(), origin - visibleTop};
    const QTextLine line = layout->lineAt(chosen);
    return ScrollAnchor{b.position() + line.textStart(), origin + line.y() - visibleTop};
}

void PageLayoutKeeper::restore(const ScrollAnchor& anchor, bool wholeLayout) {
    QTextDocument* doc = m_view.document();
    // The text may have become shorter since the anchor was taken; an anchor outside it is
    // ignored.
    if (anchor.index < 0 || anchor.index >= doc->characterCount()) return;
    const QTextBlock b = doc->findBlock(anchor.index);
    // Laying the anchor's paragraph out lays out everything above it too.
    (void)wholeLayout;
    doc->documentLayout()->blockBoundingRect(b);
    const QTextLayout* layout = b.layout();
    if (!layout) return;
    double lineTop = 0;
    if (layout->lineCount() > 0) {
        lineTop = layout->lineAt(0).y();
        const int inBlock = anchor.index - b.position();
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            // An empty line has length 0 and would contain no position, so it counts as one
            // character long.
            if (inBlock >= line.textStart() && inBlock < line.textStart() + std::max(line.textLength(), 1)) {
                lineTop = line.y();
                break;
            }
        }
    }
    // Reverses scrollAnchor: if the line that was at 120 with offset -5 is now at 140, the view
    // scrolls to 145 and the line looks unmoved.
    const double target = layout->position().y() + lineTop - anchor.offset;
    QScrollBar* bar = m_view.verticalScrollBar();
    if (std::abs(target - bar->value()) <= 0.5) return;
    bar->setValue(std::clamp(int(std::lround(target)), bar->minimum(), bar->maximum()));
}

void PageLayoutKeeper::restorePendingAnchor(bool clear, bool wholeLayout) {
    if (!m_pendingAnchor) return;
    const ScrollAnchor anchor = *m_pendingAnchor;
    // While look slices are still running the anchor is kept even when asked to clear, because
    // later slices can shift the text again.
    if (clear && !m_lookWork.isActive()) m_pendingAnchor.reset();
    if (std::abs(m_view.verticalScrollBar()->value() - m_pendingTop) <= 1) {
        restore(anchor, wholeLayout);
        // Records our own scroll, so the next call does not mistake it for someone else's. A move
        // of more than a pixel from this value means the page was scrolled meanwhile, and the
        // anchor is dropped.
        m_pendingTop = m_view.verticalScrollBar()->value();
    } else {
        m_pendingAnchor.reset();
    }
}

// True means the change is smaller than a step and the wrap was left alone; false means the text
// has just been re-wrapped to the new width.
bool PageLayoutKeeper::stepWidth(double usable) {
    if (std::abs(m_view.lineWrapColumnOrWidth() - usable) < widthStep) return true;
    m_view.setLineWrapColumnOrWidth(int(std::lround(usable)));
    return false;
}

void PageLayoutKeeper::endWidthStepping() {
    // Both the watch timer and afterResize can end the stepping, so a second call must do nothing.
    if (!m_stepping) return;
    m_stepping = false;
    m_resizeWatch.stop();
    m_view.setLineWrapMode(QTextEdit::WidgetWidth);
    if (m_view.onResize) m_view.onResize();
}

void PageLayoutKeeper::beforeResize(const QResizeEvent& event) {
    if (event.oldSize().width() != event.size().width() && !m_stepping && WindowFocus::report().resizing) {
        // A divider drag begins: the text stops following the view and
        // keeps the width it has, before the view would re-wrap it.
        m_stepping = true;
        m_view.setLineWrapColumnOrWidth(int(std::lround(m_view.document()->textWidth())));
        m_view.setLineWrapMode(QTextEdit::FixedPixelWidth);
        m_resizeWatch.start();
    }
    // An anchor already waiting is kept. During a drag it dates from before the first skipped
    // step, so the place does not drift over several small resizes.
    if (event.oldSize().width() != event.size().width() && !m_pendingAnchor) {
        m_pendingAnchor = scrollAnchor();
        m_pendingTop = m_view.verticalScrollBar()->value();
    }
}

void PageLayoutKeeper::afterResize(const QResizeEvent& event) {
    const bool widthChanged = event.oldSize().width() != event.size().width();
    const bool grew = event.size().height() > event.oldSize().height();
    if (grew && m_revealCaretUntil > m_view.now()) {
        QPointer<PageTextView> self(&m_view);
        // Waits for the event loop, so the resize is finished and the scroll range matches the new
        // height before the caret is shown.
        QTimer::singleShot(0, &m_view, [this, self] {
            if (!self) return;
            const QTextCursor c = self->textCursor();
            scrollToShow(c.selectionStart(), c.selectionEnd() - c.selectionStart(), 105.6);
        });
    }
    if (widthChanged && m_stepping) {
        if (WindowFocus::report().resizing) {
            // Below a full step nothing was re-wrapped, so the pending anchor stays for the resize
            // that does re-wrap.
            if (stepWidth(m_view.viewport()->width())) return;
        } else {
            endWidthStepping();
        }
    }
    if (widthChanged) {
        // Keep the line at the top in its place once the text re-wraps.
        if (m_pendingAnchor && std::abs(m_view.verticalScrollBar()->value() - m_pendingTop) <= 1) {
            m_view.document()->documentLayout()->documentSize(); // lays the text out for the new width
            restore(*m_pendingAnchor, false);
        }
        // Dropped even when the page had been scrolled and nothing was restored, so the next
        // resize takes a fresh one.
        m_pendingAnchor.reset();
        if (m_view.onResize) m_view.onResize();
    }
}

// Changes the look without moving the text under the reader. The anchor is taken first, under the
// old look, and restored last, after the restyling and the top inset have changed the heights.
void PageLayoutKeeper::applyLook(const PageStyle::Look& look) {
    const std::optional<ScrollAnchor> anchor = scrollAnchor();
    m_view.m_look = look;
    QTextDocument* doc = m_view.document();
    PageStyle::registerLook(look, doc);
    m_view.ensureTrailingNewline();
    // Slices of an earlier look must stop before the bounds they work on are set anew.
    m_lookWork.stop();
    restyleTables(look);
    // The visible part and half a screen around it now; the rest in slices.
    const int height = m_view.viewport()->height();
    const int from = m_view.cursorForPosition(QPoint(1, -height / 2)).block().position();
    const QTextBlock lastVisible = m_view.cursorForPosition(QPoint(1, height + height / 2)).block();
    const int to = lastVisible.position() + lastVisible.length();
    m_view.m_restyling = true;
    if (height > 0 && to - from < doc->characterCount()) {
        PageStyle::restyle(doc, from, to - from, false, look);
        // From here on the range from m_lookAbove to m_lookBelow has the new look, and the slices
        // push both bounds outward.
        m_lookBelow = std::min(to, doc->characterCount());
        m_lookAbove = from;
        // Remembers the text state the bounds belong to, so a later slice can tell that an edit
        // has made them stale.
        m_lookGeneration = m_view.generation();
        m_lookWork.start(4);
    } else {
        PageStyle::restyle(doc, 0, doc->characterCount(), true, look);
        lookDone();
    }
    m_view.m_restyling = false;
    m_view.resetTypingAttributes();
    m_view.updateTopInset();
    if (anchor) restore(*anchor, false);
    m_view.viewport()->update();
}

void PageLayoutKeeper::restyleTables(const PageStyle::Look& look) {
    // A table's cells are documents of their own, outside the page text the
    // restyle walks: each takes the look here, and its block is measured again.
    QTextDocument* doc = m_view.document();
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        const std::shared_ptr<PageBlockAttachment> a = m_view.blockAttachment(b.position());
        if (!a || a->kind() != PageBlockAttachment::Kind::table || !a->live()) continue;
        a->live()->setLook(look);
        // The page layout does not notice a change inside the cells' own documents, so the block
        // is marked dirty to be measured again.
        doc->markContentsDirty(b.position(), b.length());
    }
}

void PageLayoutKeeper::continueLookWork() {
    QTextDocument* doc = m_view.document();
    const PageStyle::Look& look = m_view.look();
    const int length = doc->characterCount();
    const std::optional<ScrollAnchor> anchor = scrollAnchor();
    m_view.m_restyling = true;
    // After an edit the stored bounds no longer describe the text, so everything is restyled in
    // one go. The bounds then stand at the ends and the loop below has nothing left to do.
    if (m_view.generation() != m_lookGeneration || m_lookBelow > length || m_lookAbove > length) {
        PageStyle::restyle(doc, 0, length, true, look);
        m_lookBelow = length;
        m_lookAbove = 0;
    }
    QElapsedTimer clock;
    clock.start();
    bool above = false;
    // Works for about three milliseconds per tick so typing and scrolling stay responsive. The
    // time is checked between slices, so one slice may run over.
    while (clock.nsecsElapsed() < 3'000'000) {
        if (m_lookBelow < length) {
            // Goes 1500 characters ahead and on to the end of that paragraph, so none is split:
            // from 2000, if the paragraph around 3500 ends at 3600, the slice is 2000 to 3600.
            const QTextBlock b = doc->findBlock(std::min(m_lookBelow + 1500, length - 1));
            const int end = b.position() + b.length();
            PageStyle::restyle(doc, m_lookBelow, end - m_lookBelow, false, look);
            m_lookBelow = end;
        } else if (m_lookAbove >= 1) {
            const QTextBlock b = doc->findBlock(m_lookAbove >= 1500 ? m_lookAbove - 1500 : 0);
            PageStyle::restyle(doc, b.position(), m_lookAbove - b.position(), false, look);
            m_lookAbove = b.position();
            above = true;
        } else {
            break;
        }
    }
    m_view.m_restyling = false;
    // Read again after the restyling, so that changes made by this slice are not taken for an edit
    // on the next tick.
    m_lookGeneration = m_view.generation();
    // Only new heights above the view can push the visible text, so slices below need no scroll
    // correction.
    if (above) {
        m_view.updateTopInset();
        if (anchor) restore(*anchor, false);
    }
    if (m_lookBelow >= length && m_lookAbove < 1) {
        m_lookWork.stop();
        lookDone();
    }
}

void PageLayoutKeeper::lookDone() {
    // The whole text has its new look only now: the host measures the height
    // and the headings' places again, a smaller height included.
    if (m_view.editor) m_view.editor->scheduleSettle(50);
}

} // namespace corbelia
