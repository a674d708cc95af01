/*
 * Measures how tall the page's text is and passes that height, and the headings with their
 * positions, to callbacks. A noted change is measured once the event loop comes round, from the
 * part in view unless the view shows notes. Work that needs the whole text waits in a queue while
 * time-limited slices lay out the page, starting again from the top if the text's generation
 * changes. Settling, put off by each measurement, uses the same queue and then restores any held
 * scroll anchor.
 */
#include "pages/editor/PageEditorCoordinator.h"
#include "platform/ProbeTotals.h"
#include "pages/document/PageKeys.h"
#include "pages/editor/PageTextView.h"
#include "pages/editor/PageLayoutKeeper.h"

#include <QAbstractTextDocumentLayout>
#include <QElapsedTimer>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>
#include <chrono>

namespace corbelia {

namespace {

qint64 monotonicMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// In nanoseconds, so a slice gets 6 ms. The clock is read after each block, so one long block can
// overrun it.
constexpr qint64 sliceBudgetNs = 6'000'000;
constexpr int sliceGapMs = 4;
constexpr int settleDelayMs = 400;

} // namespace

double PageEditorView::Coordinator::usedTextHeight(const QTextDocument& doc) {
    QAbstractTextDocumentLayout* layout = doc.documentLayout();
    const QTextBlock last = doc.lastBlock();
    if (last.isValid()) {
        const QRectF r = layout->blockBoundingRect(last);
        if (r.height() > 0) return r.bottom();
    }
    return layout->documentSize().height();
}

// Calls made before the queued measurement runs share it, and one full request among them makes it
// full: true followed by false still measures in full.
void PageEditorView::Coordinator::noteHeightChange(bool full) {
    m_heightFull = m_heightFull || full;
    if (m_heightQueued) return;
    m_heightQueued = true;
    QPointer<Coordinator> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self) self->measureHeight();
    });
}

// While the timer runs, the deadline can only move later. With 300 ms left, a request for 400
// restarts it at 400, and one for 100 keeps the 300.
void PageEditorView::Coordinator::scheduleSettle(int afterMs) {
    const qint64 now = monotonicMs();
    const qint64 deadline = std::max(m_settle.isActive() ? m_settleDeadline : now, now + afterMs);
    m_settle.start(int(deadline - now));
    m_settleDeadline = deadline;
}

void PageEditorView::Coordinator::measureHeight() {
    const ProbeTotals::Span span(QStringLiteral("measureHeight"));
    // Both flags are cleared before the view is checked, so a missing view can't leave later
    // requests blocked as already queued.
    m_heightQueued = false;
    const bool full = m_heightFull;
    m_heightFull = false;
    PageTextView* view = m_textView;
    if (!view) return;
    QTextDocument* doc = view->document();
    QAbstractTextDocumentLayout* layout = doc->documentLayout();
    if (view->notes) {
        layout->blockBoundingRect(doc->lastBlock());
    } else {
        // Lay out what is in view; the rest keeps the layout's estimate.
        const QTextBlock lastVisible =
            view->cursorForPosition(QPoint(1, view->viewport()->height())).block();
        if (lastVisible.isValid()) layout->blockBoundingRect(lastVisible);
    }
    const double used = usedTextHeight(*doc);
    // Outside notes the height may rest on an estimate, so a smaller value is ignored unless text
    // was removed.
    bool onlyGrow = !view->notes;
    if (m_removedSinceMeasure) {
        m_removedSinceMeasure = false;
        const double visibleBottom = view->verticalScrollBar()->value() + view->viewport()->height();
        // The text now ends above what is in view: the editor must shrink.
        if (used + bottomAllowance < visibleBottom) onlyGrow = false;
    }
    reportHeight(used, onlyGrow);
    if (full) whenWholeLaidOut([this] { measureWhole(); });
    scheduleSettle(settleDelayMs);
}

// Reports nothing without a heightBinding and drops changes of half a unit or less, such as 800 to
// 800.4. m_height is set before the callback, so a nested report compares with the new value.
void PageEditorView::Coordinator::reportHeight(double used, bool onlyGrow) {
    const double value = used + (m_textView && m_textView->notes ? 0 : bottomAllowance);
    const double current = heightBinding ? m_height : 0;
    if (onlyGrow && value <= current) return;
    if (std::abs(current - value) > 0.5 && heightBinding) {
        m_height = value;
        heightBinding(value);
    }
}

// The callback can run before this returns: the first slice is laid out at once, and a short page
// ends in it. While the timer waits for the next slice, new callbacks just join the queue.
void PageEditorView::Coordinator::whenWholeLaidOut(std::function<void()> done) {
    m_wholeDone.push_back(std::move(done));
    if (m_wholeWork.isActive()) return;
    m_wholeGeneration = m_textView ? m_textView->generation() : 0;
    layoutSlice(0);
}

void PageEditorView::Coordinator::layoutSlice(int from) {
    const ProbeTotals::Span span(QStringLiteral("slice"));
    m_wholeWork.stop();
    PageTextView* view = m_textView;
    if (!view) {
        m_wholeDone.clear();
        return;
    }
    if (view->generation() != m_wholeGeneration) {
        // The text changed since the layout began: from the top again.
        from = 0;
        m_wholeGeneration = view->generation();
    }
    QElapsedTimer clock;
    clock.start();
    const std::optional<PageLayoutKeeper::ScrollAnchor> anchor =
        view->keeper().pendingAnchor() ? std::nullopt : view->keeper().scrollAnchor();
    QTextDocument* doc = view->document();
    QAbstractTextDocumentLayout* layout = doc->documentLayout();
    const int length = doc->characterCount();
    bool unfinished = false;
    int offset = from;
    for (QTextBlock b = doc->findBlock(std::min(from, length - 1)); b.isValid() && offset < length; b = b.next()) {
        layout->blockBoundingRect(b);
        // The end of the last block laid out: a block at 120 with length 30 makes the next slice
        // resume at 150.
        offset = b.position() + b.length();
        if (clock.nsecsElapsed() > sliceBudgetNs) {
            unfinished = true;
            break;
        }
    }
    // What the user reads stays in place while heights above it change.
    if (anchor)
        view->keeper().restore(*anchor, false);
    else
        view->keeper().restorePendingAnchor(false, false);
    if (unfinished && offset < length) {
        m_wholeFrom = offset;
        m_wholeWork.start(sliceGapMs);
        return;
    }
    std::vector<std::function<void()>> done;
    // The queue is emptied first, so a callback that asks for another whole layout adds to a fresh
    // list and not to the one being walked.
    done.swap(m_wholeDone);
    for (const auto& f : done) f();
}

void PageEditorView::Coordinator::settle() {
    if (!m_textView) return;
    m_opening = false;
    whenWholeLaidOut([this] { settleMeasure(); });
}

void PageEditorView::Coordinator::measureWhole() {
    measureLaidOut(false);
}

void PageEditorView::Coordinator::settleMeasure() {
    measureLaidOut(true);
}

void PageEditorView::Coordinator::measureLaidOut(bool settling) {
    PageTextView* view = m_textView;
    if (!view) return;
    QTextDocument* doc = view->document();
    doc->documentLayout()->blockBoundingRect(doc->lastBlock());
    reportHeight(usedTextHeight(*doc), false);
    // The anchor a step held is put back with the whole text laid out.
    if (settling) view->keeper().restorePendingAnchor(true, true);
    reportHeadings();
}

// Headings without laid-out lines are left out, so the list is sure to be complete only after a
// whole layout. An unchanged list is not reported again.
void PageEditorView::Coordinator::reportHeadings() {
    PageTextView* view = m_textView;
    if (!onHeadings || !view) return;
    QList<PageHeading> headings;
    const QTextDocument* doc = view->document();
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        const Block kind = PageStyle::block(b);
        int level = 0;
        if (kind == Block::h1) level = 1;
        if (kind == Block::h2) level = 2;
        if (kind == Block::h3) level = 3;
        if (level == 0) continue;
        // Only what is laid out already: listing headings never lays out.
        const QTextLayout* layout = b.layout();
        if (!layout || layout->lineCount() == 0) continue;
        QString text = b.text();
        text.remove(objectReplacement);
        text.replace(lineSeparator, u' ');
        qsizetype s = 0;
        qsizetype e = text.size();
        while (s < e && (text[s] == u' ' || text[s] == u'\t')) ++s;
        while (e > s && (text[e - 1] == u' ' || text[e - 1] == u'\t')) --e;
        text = text.mid(s, e - s);
        if (text.isEmpty()) text = QStringLiteral("Corbelia heading");
        headings.append(PageHeading{level, text, layout->position().y() + layout->lineAt(0).y()});
    }
    if (headings == m_lastHeadings) return;
    m_lastHeadings = headings;
    onHeadings(headings);
}

} // namespace corbelia
