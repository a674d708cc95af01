/*
 * Moves a page editor to the reader's place by scrolling first, then settling the caret, then
 * running the request's callback. restore asks for the reading spot once the text is visible and
 * hands a usable one to restoreBlock; otherwise it scrolls by the plain offset. Both forms wait by
 * posting themselves again with the request moved along, and they draw on the same retry count.
 * The scroll has to precede settleCaret, because derivedCaret reads the scroll bar to choose its
 * line.
 */
#include "viewers/text/MarkdownPlace.h"

#include "pages/editor/PageDocumentHandle.h"
#include "pages/editor/PageTextView.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>

#include <cmath>

namespace corbelia {

namespace {

} // namespace

double MarkdownPlace::textOrigin(const PageTextView& text, const QScrollArea& scroll)
{
    const QWidget* column = scroll.widget();
    if (!column) return 0;
    // Mapped to the scrolled widget rather than to the scroll area, so the result stays the same
    // as the bar moves.
    return text.viewport()->mapTo(column, QPoint(0, 0)).y();
}

namespace {

void scrollBy(QScrollArea& scroll, double distance)
{
    QScrollBar* bar = scroll.verticalScrollBar();
    // Past the end is left to the bar's own range.
    bar->setValue(int(std::lround(bar->value() + distance)));
}

} // namespace

bool MarkdownPlace::shown(const PageTextView* text)
{
    return text && text->isVisible() && text->window()->isVisible();
}

void MarkdownPlace::later(int milliseconds, std::function<void()> step)
{
    // The application is the timer's context, so a step still runs after the editor or scroll area
    // is gone. Each step therefore looks its pointers up again.
    QTimer::singleShot(milliseconds, QCoreApplication::instance(), std::move(step));
}

void MarkdownPlace::restore(Request request)
{
    // A reader at the top needs no scrolling, so this neither waits nor reads the spot. The
    // callback is posted, not called, and so runs after restore has returned.
    if (request.top <= nearTop && !request.caret) {
        if (request.keys && request.handle) request.handle->focusStart(20);
        later(0, [done = request.done] {
            if (done) done();
        });
        return;
    }
    PageTextView* text = request.handle ? request.handle->textView.data() : nullptr;
    QScrollArea* scroll = request.scroll.data();

    if (shown(text) && scroll) {
        const std::optional<FileEdit::Spot> spot = request.spot ? request.spot() : std::nullopt;
        // The spot's line is used as a character offset. characterCount() includes the closing
        // paragraph separator: a text of three letters counts 4, so offsets 0 to 2 pass, and an
        // empty text refuses every offset.
        if (spot && spot->line >= 0 && spot->line < text->document()->characterCount() - 1) {
            restoreBlock(std::move(request), spot->line, spot->y);
            return;
        }
        // A spot that was looked at and refused is not asked again.
        request.spot = [] { return std::optional<FileEdit::Spot>(); };
    }

    bool ready = text && scroll && shown(text);
    if (ready) {
        QScrollBar* bar = scroll->verticalScrollBar();
        const bool tall = request.top <= bar->maximum() - bar->value();
        // A range still too short for the distance means the layout may not be finished: with 500
        // left to scroll and a top of 800, the step waits. At zero retries it goes ahead and the
        // bar stops at its end.
        if (!tall && request.top > nearTop && request.retries != 0) ready = false;
    }
    if (ready) {
        scrollBy(*scroll, request.top);
        settleCaret(text, scroll, request.keys, request.caret, request.done);
        return;
    }
    // With the count at zero, this is reached only if the text is not shown or a pointer is gone.
    // Twenty pauses of 25 ms make the wait about half a second.
    if (request.retries < 1) {
        if (request.keys && request.handle) request.handle->focusStart(20);
        if (request.done) request.done();
        return;
    }
    request.retries -= 1;
    later(retryPause, [request = std::move(request)]() mutable { restore(std::move(request)); });
}

void MarkdownPlace::restoreBlock(Request request, int offset, double y)
{
    PageTextView* text = request.handle ? request.handle->textView.data() : nullptr;
    QScrollArea* scroll = request.scroll.data();
    // This form never waits for the view.
    if (!shown(text) || !scroll) {
        if (request.done) request.done();
        return;
    }
    const std::optional<double> top = blockTop(*text, *scroll, offset);
    if (!top) {
        settleCaret(text, scroll, request.keys, request.caret, request.done);
        return;
    }
    // The reader's point lands just below the band at the top.
    const double target = *top + y - topBand;
    QScrollBar* bar = scroll->verticalScrollBar();
    const double distance = target - bar->value();
    const double room = bar->maximum() - bar->value();
    // For a block top of 500 and y of 30 the target is 486. With the bar at 0 and a maximum of 300
    // that is out of reach, so the step waits for the range to grow; once the retries are used up
    // it scrolls to the end.
    if (distance > room && request.retries != 0) {
        request.retries -= 1;
        later(retryPause, [request = std::move(request), offset, y]() mutable {
            restoreBlock(std::move(request), offset, y);
        });
        return;
    }
    scrollBy(*scroll, distance);
    settleCaret(text, scroll, request.keys, request.caret, request.done);
}

std::optional<double> MarkdownPlace::blockTop(const PageTextView& text, const QScrollArea& scroll, int offset)
{
    const QTextDocument* doc = text.document();
    if (offset < 0 || offset >= doc->characterCount() - 1) return std::nullopt;
    const QTextBlock block = doc->findBlock(offset);
    if (!block.isValid()) return std::nullopt;
    // The bounding rectangle starts above the block's top spacing.
    return textOrigin(text, scroll) + doc->documentLayout()->blockBoundingRect(block).top();
}

int MarkdownPlace::derivedCaret(const PageTextView& text, const QScrollArea& scroll)
{
    const QTextDocument* doc = text.document();
    // The lower edge of the top band in the text's own coordinates. Written as a negated
    // comparison, the next test turns NaN into 0 as well as negative values.
    double probe = scroll.verticalScrollBar()->value() + topBand - textOrigin(text, scroll);
    if (!(probe >= 0)) probe = 0;
    QAbstractTextDocumentLayout* layout = doc->documentLayout();
    const int hit = layout->hitTest(QPointF(1.0, probe), Qt::FuzzyHit);
    if (hit < 0) return 0;
    const QTextBlock block = doc->findBlock(hit);
    if (!block.isValid() || !block.layout()) return 0;
    const double blockY = block.layout()->position().y();
    for (int i = 0; i < block.layout()->lineCount(); ++i) {
        const QTextLine line = block.layout()->lineAt(i);
        // The hit line may have begun above the band, so the first line starting at or below it is
        // taken, with half a point for rounding. With a probe of 144 and lines at 120 and 144, the
        // second is chosen.
        if (blockY + line.y() >= probe - 0.5) return block.position() + line.textStart();
    }
    // No later line in this block qualifies, so this is the start of the next block. After the
    // last block it lies past the text, and settleCaret clamps it.
    return block.position() + block.length();
}

void MarkdownPlace::settleCaret(PageTextView* text, const QScrollArea* scroll, bool keys, std::optional<int> caret,
                                const std::function<void()>& done)
{
    if (!text || !scroll) {
        if (done) done();
        return;
    }
    const int at = caret ? *caret : derivedCaret(*text, *scroll);
    if (keys) text->setFocus(Qt::OtherFocusReason);
    // The caret never goes after the last character.
    const int last = std::max(text->document()->characterCount() - 2, 0);
    QTextCursor cursor(text->document());
    cursor.setPosition(std::clamp(at, 0, last));
    text->setTextCursor(cursor);
    if (done) done();
}

void MarkdownPlace::revealEditor(const QPointer<FileEdit>& edit, int opening)
{
    if (edit && edit->opening() == opening && !edit->markdownSource()) edit->setEditorShown(true);
}

} // namespace corbelia
