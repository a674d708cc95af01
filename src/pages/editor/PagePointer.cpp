/*
 * Turns pointer positions into a cursor shape, the chip hover and the signals that tell others
 * where the pointer is. Moves arrive in moved, which stores the window position and then decides
 * by what lies on top at that point. A scroll brings no move, so followAfterScroll queues a fresh
 * look at the stored position. Links are found by reading the address off single characters and
 * widening from there. m_cursor holds the shape set here, so that clearing leaves a different
 * shape set elsewhere alone.
 */
#include "pages/editor/PagePointer.h"
#include "interface/CaretFit.h"
#include "interface/MenuCenter.h"
#include "pages/editor/PageChipControl.h"
#include "pages/editor/PageClicks.h"
#include "pages/document/PageKeys.h"
#include "pages/tools/PageSuggest.h"
#include "pages/document/PageTextBridge.h"
#include "pages/editor/PageTextView.h"

#include <QCursor>
#include <QDesktopServices>
#include <QEvent>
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

// Handed out by reference, so assigning to it replaces the opener for the whole program.
std::function<void(const QUrl&)>& PagePointer::linkOpener() {
    static std::function<void(const QUrl&)> opener = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    return opener;
}

// An address without a scheme is refused too. True means that the opener was called, not that
// anything opened.
bool PagePointer::openLink(const QString& link) {
    const QUrl url(link);
    const QString scheme = url.scheme().toLower();
    // Only the web, mail and telephone open; any other scheme could start
    // something on the system.
    if (scheme != u"http" && scheme != u"https" && scheme != u"mailto" && scheme != u"tel") return false;
    linkOpener()(url);
    return true;
}

std::optional<QRectF> PagePointer::characterBox(int index) const {
    const QTextBlock b = m_view.document()->findBlock(index);
    const QTextLayout* layout = b.layout();
    if (!b.isValid() || !layout) return std::nullopt;
    const int offset = index - b.position();
    const QTextLine line = layout->lineForTextPosition(offset);
    if (!line.isValid()) return std::nullopt;
    // In right-to-left text a character ends left of where it starts, hence the minimum and the
    // absolute width below: 40 and 32 give a box at 32 that is 8 wide.
    const double x0 = line.cursorToX(offset);
    const double x1 = line.cursorToX(offset + 1);
    const QPointF origin = layout->position() - QPointF(m_view.horizontalScrollBar()->value(),
                                                        m_view.verticalScrollBar()->value());
    return QRectF(origin.x() + std::min(x0, x1), origin.y() + line.y(), std::abs(x1 - x0), line.height());
}

QString PagePointer::linkHref(int index) const {
    // Leaves out the final paragraph terminator and keeps index + 1 a valid cursor position.
    if (index < 0 || index >= m_view.document()->characterCount() - 1) return {};
    QTextCursor c(const_cast<QTextDocument*>(m_view.document()));
    // A cursor reports the format of the character before it, so character 3 is read from position
    // 4.
    c.setPosition(index + 1);
    return c.charFormat().property(PageTextBridge::property(PageKey::link)).toString();
}

// With characters 3 to 5 linked, index 4 widens to start 3 and end 6, giving location 3 and length
// 3. Adjoining links with the same address come out as one run, and an index without a link gives
// the unlinked stretch around it.
std::pair<int, int> PagePointer::linkRun(int index) const {
    const QString href = linkHref(index);
    const int length = m_view.document()->characterCount() - 1;
    int start = index;
    int end = index + 1;
    while (start > 0 && linkHref(start - 1) == href)
        --start;
    while (end < length && linkHref(end) == href)
        ++end;
    return {start, end - start};
}

std::optional<std::pair<QString, std::pair<int, int>>> PagePointer::link(QPointF point) const {
    const int length = m_view.document()->characterCount() - 1;
    if (length < 1) return std::nullopt;
    const int i = m_view.cursorForPosition(point.toPoint()).position();
    // The nearest gap can lie on either side of the character hit: a point on the right half of
    // character 7 gives 8, so the character before is tried as well.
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

void PagePointer::applyCursor(QPointF point) {
    Qt::CursorShape shape = Qt::IBeamCursor;
    // Links show the hand on a read-only page too, check boxes only while the page can be edited.
    if (link(point) || (!m_view.isReadOnly() && m_view.clicks().checkBox(point)))
        shape = Qt::PointingHandCursor;
    if (m_view.viewport()->cursor().shape() != shape) m_view.viewport()->setCursor(shape);
    m_cursor = shape;
}

void PagePointer::clearCursor() {
    // The record is emptied either way, so a second call changes nothing.
    const std::optional<Qt::CursorShape> was = std::exchange(m_cursor, std::nullopt);
    if (was && m_view.viewport()->cursor().shape() == *was) m_view.viewport()->setCursor(Qt::ArrowCursor);
}

void PagePointer::moved(QPointF point) {
    QWidget* top = m_view.window();
    const QPoint here = m_view.viewport()->mapTo(top, point.toPoint());
    // Window coordinates stay true when the text scrolls. The point is stored even if it lies
    // outside the viewport, as in a drag with the button held.
    inWindow = here;
    if (!m_view.viewport()->rect().contains(point.toPoint())) {
        m_view.chips().hideHover();
        Q_EMIT m_view.pointerLeft();
        clearCursor();
        return;
    }
    // Sent before the test for a popover or menu, so listeners follow the pointer even beneath
    // one.
    Q_EMIT m_view.pointerTracked(point);
    if (covered(top, here)) {
        m_view.chips().hideHover();
        return;
    }
    m_view.chips().updateHover(point);
    // Over a control laid on the text the text's own cursor would show
    // through the controls that set none.
    if (CaretFit::topOverlay(point, &m_view)) {
        clearCursor();
        return;
    }
    applyCursor(point);
}

void PagePointer::followAfterScroll() {
    // Several scrolls before the timer fires share one look.
    if (!inWindow || m_followQueued) return;
    m_followQueued = true;
    QPointer<PageTextView> self(&m_view);
    QTimer::singleShot(0, &m_view, [this, self] {
        if (self) reevaluate();
    });
}

void PagePointer::reevaluate() {
    // Cleared ahead of the early return; otherwise no later scroll could queue a look.
    m_followQueued = false;
    QWidget* top = m_view.window();
    if (!inWindow || !top) return;
    const QPoint p = m_view.viewport()->mapFrom(top, *inWindow);
    if (!m_view.viewport()->rect().contains(p))
        Q_EMIT m_view.pointerLeft();
    else
        Q_EMIT m_view.pointerTracked(p);
}

void PagePointer::crossed(const QEvent& event) {
    // Entering settles the cursor but stores no position; that waits for the first move.
    if (event.type() == QEvent::Enter) {
        QWidget* top = m_view.window();
        const QPoint p = m_view.viewport()->mapFromGlobal(QCursor::pos());
        if (!top || !m_view.viewport()->rect().contains(p))
            clearCursor();
        else if (!CaretFit::topOverlay(p, &m_view) && !covered(top, m_view.viewport()->mapTo(top, p)))
            applyCursor(p);
    } else if (event.type() == QEvent::Leave) {
        // Reset first, so a look still queued from a scroll finds no position and stops.
        inWindow.reset();
        Q_EMIT m_view.pointerLeft();
        // The pointer may have gone onto the chip's own overlay, which
        // carries on; anywhere else the hover ends.
        if (!m_view.chips().hoverUnderMouse()) m_view.chips().hideHover();
        clearCursor();
    }
}

} // namespace corbelia
