/*
 * Follows the pointer and the keyboard focus over a page: it finds links under a point, sets the
 * cursor shape, drives the hover of chips and marks the block that holds the caret as selected.
 * Pointer moves are stored in window coordinates, so that after a scroll the same spot can be
 * mapped to the content now beneath it. Work that depends on settled focus or scrolling is put off
 * by a zero timer to a later turn of the event loop. A popover or menu above the page suppresses
 * hover and cursor changes.
 */
#include "interface/MenuCenter.h"
#include "pages/MentionHover.h"
#include "pages/OpenPages.h"
#include "pages/PageBlockAttachment.h"
#include "pages/PageChipControl.h"
#include "pages/PageKeys.h"
#include "pages/PageSuggest.h"
#include "pages/PageTextBridge.h"
#include "pages/PageTextView.h"

#include <QApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>
#include <QUrl>

namespace corbelia {

namespace {

// Whether the popover or one of the application's menus lies over a window point.
bool covered(const QWidget* window, QPoint windowPoint) {
    if (PageSuggest::shared().contains(windowPoint, window)) return true;
    const MenuCenter& menus = MenuCenter::shared();
    return menus.current() && menus.panelFrame().contains(QPointF(windowPoint));
}

} // namespace

// One opener is shared by all views. It is returned by reference, so a caller can assign another
// function and every later link goes through that one.
std::function<void(const QUrl&)>& PageTextView::linkOpener() {
    static std::function<void(const QUrl&)> opener = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    return opener;
}

bool PageTextView::openLink(const QString& link) {
    const QUrl url(link);
    // A link without a scheme, such as a bare file name, has an empty one here and is refused as
    // well.
    const QString scheme = url.scheme().toLower();
    // Only the web, mail and telephone open; any other scheme could start
    // something on the system.
    if (scheme != u"http" && scheme != u"https" && scheme != u"mailto" && scheme != u"tel") return false;
    linkOpener()(url);
    return true;
}

// Gives the rectangle of one character in viewport coordinates, or nothing when the index has no
// laid-out line.
std::optional<QRectF> PageTextView::characterBox(int index) const {
    const QTextBlock b = document()->findBlock(index);
    const QTextLayout* layout = b.layout();
    if (!b.isValid() || !layout) return std::nullopt;
    const int offset = index - b.position();
    const QTextLine line = layout->lineForTextPosition(offset);
    if (!line.isValid()) return std::nullopt;
    const double x0 = line.cursorToX(offset);
    const double x1 = line.cursorToX(offset + 1);
    const QPointF origin = layout->position() - QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value());
    // In right-to-left text the character's end lies left of its start, so the smaller x and the
    // absolute difference are taken to keep the width from being negative.
    return QRectF(origin.x() + std::min(x0, x1), origin.y() + line.y(), std::abs(x1 - x0), line.height());
}

QString PageTextView::linkHref(int index) const {
    // The last character of a document is its closing terminator, which is not part of the text
    // and carries no link.
    if (index < 0 || index >= document()->characterCount() - 1) return {};
    QTextCursor c(const_cast<QTextDocument*>(document()));
    // A cursor's charFormat describes the character before it, so the cursor goes one past the
    // index that is asked about.
    c.setPosition(index + 1);
    return c.charFormat().property(PageTextBridge::property(PageKey::link)).toString();
}

// Grows the run both ways while the address stays equal, so neighbouring pieces with different
// formatting count as one link. The index must lie on a link: plain text has an empty address and
// would match other plain text.
std::pair<int, int> PageTextView::linkRun(int index) const {
    const QString href = linkHref(index);
    const int length = document()->characterCount() - 1;
    int start = index;
    int end = index + 1;
    while (start > 0 && linkHref(start - 1) == href) --start;
    while (end < length && linkHref(end) == href) ++end;
    return {start, end - start};
}

std::optional<std::pair<QString, std::pair<int, int>>> PageTextView::link(QPointF point) const {
    const int length = document()->characterCount() - 1;
    if (length < 1) return std::nullopt;
    const int i = cursorForPosition(point.toPoint()).position();
    // The hit test returns a gap between characters, not a character. A point on the right half of
    // character 4 gives position 5, so the character before the gap is tried too.
    for (const int at : {i, i - 1}) {
        if (at < 0 || at >= length) continue;
        const QString href = linkHref(at);
        if (href.isEmpty()) continue;
        // The character's own box: a point beside the link's last letter is no hit.
        const std::optional<QRectF> box = characterBox(at);
        if (!box || !box->contains(point)) continue;
        return std::make_pair(href, linkRun(at));
    }
    return std::nullopt;
}

void PageTextView::applyCursor(QPointF point) {
    Qt::CursorShape shape = Qt::IBeamCursor;
    if (link(point) || (!isReadOnly() && checkBox(point))) shape = Qt::PointingHandCursor;
    if (viewport()->cursor().shape() != shape) viewport()->setCursor(shape);
    // The shape is remembered so that clearTextCursor can tell whether the cursor showing is still
    // the one set here.
    m_textCursor = shape;
}

void PageTextView::clearTextCursor() {
    // The arrow comes back only if the viewport still has the remembered shape; a cursor set by
    // other code in the meantime is left alone.
    const std::optional<Qt::CursorShape> was = std::exchange(m_textCursor, std::nullopt);
    if (was && viewport()->cursor().shape() == *was) viewport()->setCursor(Qt::ArrowCursor);
}

void PageTextView::pointerMoved(QPointF point) {
    QWidget* top = window();
    const QPoint inWindow = viewport()->mapTo(top, point.toPoint());
    // The place is stored before any early return, since reevaluateHover needs it after a scroll
    // even when a menu covers the page.
    pointerInWindow = inWindow;
    if (!viewport()->rect().contains(point.toPoint())) {
        chips().hideHover();
        Q_EMIT pointerLeft();
        clearTextCursor();
        return;
    }
    Q_EMIT pointerTracked(point);
    if (covered(top, inWindow)) {
        chips().hideHover();
        return;
    }
    chips().updateHover(point);
    applyCursor(point);
}

void PageTextView::mouseMoveEvent(QMouseEvent* event) {
    QTextEdit::mouseMoveEvent(event);
    // With a button held the move is part of a selection or a drag, so hover and cursor stay as
    // they are.
    if (event->buttons() == Qt::NoButton) pointerMoved(event->position());
}

void PageTextView::wheelEvent(QWheelEvent* event) {
    chips().hideHover();
    QTextEdit::wheelEvent(event);
}

bool PageTextView::viewportEvent(QEvent* event) {
    const bool handled = QTextEdit::viewportEvent(event);
    if (event->type() == QEvent::Enter) {
        QWidget* top = window();
        // An Enter event can arrive late, so the pointer's present place is asked for instead of
        // relying on the event.
        const QPoint p = viewport()->mapFromGlobal(QCursor::pos());
        if (!top || !viewport()->rect().contains(p))
            clearTextCursor();
        else if (!covered(top, viewport()->mapTo(top, p)))
            applyCursor(p);
    } else if (event->type() == QEvent::Leave) {
        // Without a stored place, followPointerAfterScroll does nothing until the pointer moves
        // over the page again.
        pointerInWindow.reset();
        Q_EMIT pointerLeft();
        // The pointer may have gone onto the chip's own overlay, which
        // carries on; anywhere else the hover ends.
        if (!chips().hoverUnderMouse()) chips().hideHover();
        clearTextCursor();
    }
    return handled;
}

void PageTextView::followPointerAfterScroll() {
    // Several scroll steps before the timer fires share one check, because the flag stays set
    // until reevaluateHover runs.
    if (!pointerInWindow || pointerFollowQueued) return;
    pointerFollowQueued = true;
    QPointer<PageTextView> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self) self->reevaluateHover();
    });
}

void PageTextView::reevaluateHover() {
    // The flag is cleared before any early return; otherwise one skipped check would stop all
    // later ones.
    pointerFollowQueued = false;
    QWidget* top = window();
    if (!pointerInWindow || !top) return;
    const QPoint p = viewport()->mapFrom(top, *pointerInWindow);
    if (!viewport()->rect().contains(p))
        Q_EMIT pointerLeft();
    else
        Q_EMIT pointerTracked(p);
}

// A block can be selected for three independent reasons: the caret is in it, a backspace has
// picked it, or it is among the marked blocks. It should lose its selected look only when none of
// them holds.
bool PageTextView::holdsSelected(const PageBlockAttachment* attachment) const {
    if (!attachment) return false;
    if (caretBlock.get() == attachment) return true;
    if (backspacePick && backspacePick->attachment.get() == attachment) return true;
    for (const auto& marked : markedBlocks)
        if (marked.get() == attachment) return true;
    return false;
}

void PageTextView::updateCaretBlock() {
    const QTextCursor c = textCursor();
    std::shared_ptr<PageBlockAttachment> candidate;
    // Without focus, or with a range selected, there is no candidate, so the block that had the
    // caret is let go.
    if (hasFocus() && !c.hasSelection()) candidate = blockAttachment(c.block().position());
    if (caretBlock && caretBlock != candidate) {
        // The caret's claim is dropped before holdsSelected is asked. Otherwise the old block
        // would still count as held by the caret and would never be deselected.
        const std::shared_ptr<PageBlockAttachment> was = std::exchange(caretBlock, nullptr);
        if (!holdsSelected(was.get())) setBlockSelected(was, false);
    }
    caretBlock = candidate;
    if (candidate && !candidate->selected()) setBlockSelected(candidate, true);
}

void PageTextView::refreshOverlays() {
    Q_EMIT pointerLeft();
    chips().hideHover();
    renumberLists(true);
    updatePlaceholder(true);
}

void PageTextView::focusInEvent(QFocusEvent* event) {
    QTextEdit::focusInEvent(event);
    // Two views of one page: the one taking focus starts from the saved text.
    if (pageID && OpenPages::shared().editors(*pageID).size() >= 2) {
        OpenPages::shared().flushSaves(*pageID);
        OpenPages::shared().syncViews(*pageID);
    }
    updatePlaceholder(true);
    QPointer<PageTextView> self(this);
    // The caret block is worked out after the current event, when a click that brought the focus
    // has had its chance to move the caret.
    QTimer::singleShot(0, this, [self] {
        if (self) self->updateCaretBlock();
    });
}

void PageTextView::focusOutEvent(QFocusEvent* event) {
    QTextEdit::focusOutEvent(event);
    clearBackspacePick();
    QPointer<PageTextView> self(this);
    // Focus moving into the popover keeps it; anywhere else ends it.
    QTimer::singleShot(0, this, [self] {
        if (!self || PageSuggest::shared().owner() != self) return;
        // By now the focus has reached its new widget. The popover ends only if it belongs to this
        // view and the focus is neither here nor inside the popover.
        QWidget* focus = QApplication::focusWidget();
        if (focus == self || PageSuggest::shared().owns(focus)) return;
        PageSuggest::shared().cancel();
    });
    updatePlaceholder(true);
    QTimer::singleShot(0, this, [self] {
        if (self) self->updateCaretBlock();
    });
}

void PageTextView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // The link is looked up at the release point, so a press elsewhere that ends on a link
        // counts as a hit on it.
        const std::optional<std::pair<QString, std::pair<int, int>>> hit = link(event->position());
        // Command-click, or any click in text that cannot be edited, follows
        // the link; a plain click in editable text places the caret.
        if (hit && (event->modifiers().testFlag(Qt::ControlModifier) || isReadOnly())) {
            openLink(hit->first);
            event->accept();
            return;
        }
    }
    QTextEdit::mouseReleaseEvent(event);
}

} // namespace corbelia
