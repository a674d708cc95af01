/*
 * Decides what a mouse press in the page's text means beyond placing the caret, and finds the text
 * position nearest to a point. press() tries a mention chip, then a check box, then the empty
 * space under the last paragraph; the first that applies accepts the event and answers true, and
 * false leaves the press to the caller. Ticking a box marks its paragraph as popping while the
 * animation plays, and a timer clears the mark afterwards.
 */
#include "pages/editor/PageClicks.h"
#include "pages/editor/BlockFragment.h"
#include "pages/editor/CheckPop.h"
#include "pages/document/MentionAttachment.h"
#include "pages/editor/PageChipControl.h"
#include "pages/document/PageKeys.h"
#include "pages/editor/PageLayoutKeeper.h"
#include "pages/document/PageTextBridge.h"
#include "pages/editor/PageTextView.h"

#include <QMouseEvent>
#include <algorithm>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>

namespace corbelia {

// Answers the paragraph's start and length, then the box in viewport coordinates. None when the
// point is off the box or its paragraph is neither to do nor done.
std::optional<std::pair<std::pair<int, int>, QRectF>> PageClicks::checkBox(QPointF point) const {
    const QTextDocument* doc = m_view.document();
    const QTextBlock b = m_view.cursorForPosition(point.toPoint()).block();
    if (!b.isValid() || b.length() < 1) return std::nullopt;
    const Block kind = PageStyle::block(b);
    if (kind != Block::todo && kind != Block::done) return std::nullopt;
    const QTextLayout* layout = b.layout();
    if (!layout || layout->lineCount() == 0) return std::nullopt;
    // The box belongs to the first line, so a paragraph wrapped over several lines has it at the
    // top.
    const QTextLine line = layout->lineAt(0);
    const QPointF origin = layout->position() - QPointF(m_view.horizontalScrollBar()->value(),
                                                        m_view.verticalScrollBar()->value());
    // The box stands 26.4 points before the text, centred on a band at least
    // a check-box row high from the top of the first line's box, where it is
    // drawn.
    const QRectF band = BlockFragment::lineBox(b, line);
    // A band 20 high is treated as 28.05, putting the centre 14.025 below its top; one 40 high has
    // it at 20.
    const double centre = origin.y() + band.y() + std::max(band.height(), 28.05) / 2;
    const QRectF box(origin.x() + line.x() - 26.4, centre - 9.35, 18.7, 18.7);
    // Five points of slack around the box: with the text at x 40 the box spans 13.6 to 32.3, and
    // presses from 8.6 to 37.3 count.
    if (!box.adjusted(-5, -5, 5, 5).contains(point)) return std::nullopt;
    Q_UNUSED(doc);
    return std::make_pair(std::make_pair(b.position(), b.length()), box);
}

bool PageClicks::clickBelowText(QPointF point) {
    QTextDocument* doc = m_view.document();
    const QTextBlock last = doc->lastBlock();
    if (!last.isValid()) return false;
    if (point.y() <= m_view.paragraphFrame(last).bottom()) return false;
    m_view.setFocus(Qt::MouseFocusReason);
    // Length 1 is the paragraph mark alone. Such a plain, unindented last paragraph is used as it
    // is, so repeated clicks below the text do not pile up empty ones.
    const bool emptyPlain = last.length() == 1 && PageStyle::block(last) == Block::p &&
                            m_view.depth(last.position()) == 0 && !m_view.blockAttachment(last.position());
    if (!emptyPlain) {
        if (m_view.shouldChangeText()) {
            QTextCursor w(doc);
            w.beginEditBlock();
            w.setPosition(doc->characterCount() - 1);
            // A fresh format, so that the new paragraph does not take over the list, heading or
            // depth of the one before.
            QTextBlockFormat plain;
            PageTextBridge::write(Attributes{{PageKey::block, toText(Block::p)}, {PageKey::depth, qint64(0)}},
                                  plain);
            w.insertBlock(plain, QTextCharFormat());
            // Restyled inside the edit block, so one undo takes back both the paragraph and its
            // styling.
            PageStyle::restyleAround(doc, doc->characterCount() - 1, 0);
            w.endEditBlock();
            m_view.didChangeText();
        }
        if (m_view.onChange) m_view.onChange();
    }
    QTextCursor c(doc);
    c.setPosition(doc->characterCount() - 1);
    m_view.setTextCursor(c);
    m_view.resetTypingAttributes();
    // Qt's own scrolling is the fallback when the keeper answers false.
    if (!m_view.keeper().scrollToShow(c.position(), 0, 26.4)) m_view.ensureCursorVisible();
    return true;
}

void PageClicks::endPop(int start) {
    // Another box may have been pressed meanwhile: if 10 was popping and then 40, the timer for 10
    // finds 40 here and leaves it alone.
    if (m_view.popping != start) return;
    m_view.popping.reset();
    m_view.viewport()->update();
}

bool PageClicks::press(QMouseEvent& event) {
    // Comes before the read-only test, so chips open on a page that cannot be edited. A chip whose
    // item is gone falls through to the checks below.
    if (event.button() == Qt::LeftButton) {
        // A chip opens its item: beside the page, or in the main view with Ctrl.
        if (const std::optional<PageChipControl::Hit> hit = m_view.chips().at(event.position())) {
            const QString id = hit->chip->nodeID();
            if (const std::optional<Node> item = m_view.items().node(id)) {
                m_view.chips().hideHover();
                PageChipControl::open(*item, !event.modifiers().testFlag(Qt::ControlModifier), &m_view);
                event.accept();
                return true;
            }
        }
    }
    if (event.button() == Qt::LeftButton && !m_view.isReadOnly()) {
        const QPointF p = event.position();
        if (const auto hit = checkBox(p)) {
            const auto [range, box] = *hit;
            const Block kind = PageStyle::block(m_view.document()->findBlock(range.first));
            const Block next = kind == Block::todo ? Block::done : Block::todo;
            m_view.popping = range.first;
            CheckPop::play(m_view.viewport(), box, next == Block::done);
            QPointer<PageTextView> self(&m_view);
            const int start = range.first;
            // The view is the timer's context object, so Qt drops the call if the view is
            // destroyed within the 320 ms.
            QTimer::singleShot(320, &m_view, [this, self, start] {
                if (self) endPop(start);
            });
            m_view.setBlock(next, range, false, 0, true);
            event.accept();
            return true;
        }
        // A press with Shift or Ctrl held adds no paragraph below the text.
        const Qt::KeyboardModifiers held = event.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier);
        if (held == Qt::NoModifier && clickBelowText(p)) {
            event.accept();
            return true;
        }
    }
    return false;
}

// Works in two steps, first the paragraph nearest in height and then the line nearest within it,
// and asks Qt for the position at that line's middle. A point in a gap thus lands on a real line
// at the same x.
int PageClicks::nearestCharacterIndex(QPointF point) const {
    const QTextDocument* doc = m_view.document();
    const int i0 = m_view.cursorForPosition(point.toPoint()).position();
    if (doc->isEmpty()) return i0;
    // The nearest line, even in the gaps between paragraphs.
    QTextBlock best;
    double bestDistance = 1e300;
    // Starts from the paragraph about 44 points above the point, and the loop stops once one
    // begins more than 44 below it, so a long page is not walked from its start.
    for (QTextBlock b = m_view.cursorForPosition(QPoint(1, int(point.y() - 44))).block(); b.isValid();
         b = b.next()) {
        const QRectF r = m_view.paragraphFrame(b);
        const double d = r.contains(QPointF(r.center().x(), point.y())) ? 0
                         : point.y() < r.top()                          ? r.top() - point.y()
                                                                        : point.y() - r.bottom();
        // Strictly less, so the upper of two equally near paragraphs wins. Between one ending at
        // 100 and one starting at 120, a point at 107 is 7 from the first and 13 from the second,
        // and the first is taken.
        if (d < bestDistance) {
            bestDistance = d;
            best = b;
        }
        if (r.top() > point.y() + 44) break;
    }
    // Without a laid-out paragraph to measure, Qt's first answer is used, kept within the text.
    if (!best.isValid() || !best.layout() || best.layout()->lineCount() == 0)
        return std::min(doc->characterCount() - 1, i0);
    const QRectF frame = m_view.paragraphFrame(best);
    const QTextLayout* layout = best.layout();
    int chosen = 0;
    double chosenDistance = 1e300;
    for (int n = 0; n < layout->lineCount(); ++n) {
        const QRectF r = layout->lineAt(n).rect().translated(frame.topLeft());
        const double d = point.y() < r.top()      ? r.top() - point.y()
                         : point.y() > r.bottom() ? point.y() - r.bottom()
                                                  : 0;
        if (d < chosenDistance) {
            chosenDistance = d;
            chosen = n;
        }
    }
    const QRectF line = layout->lineAt(chosen).rect().translated(frame.topLeft());
    return std::min(doc->characterCount() - 1,
                    m_view.cursorForPosition(QPoint(int(point.x()), int(line.center().y()))).position());
}

} // namespace corbelia
