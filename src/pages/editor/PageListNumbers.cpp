/*
 * Walks the page's paragraphs to number the ordered-list items, then repaints those whose number
 * differs from the last count. A count runs when the view's generation has moved on from the one
 * remembered here, and number starts one itself when it is behind. The result is kept twice, as a
 * list in text order and as a hash from paragraph start to number, and both are filled together. A
 * page without ordered items is remembered by block count and format changes, so typing within its
 * paragraphs costs no scan.
 */
#include "pages/editor/PageListNumbers.h"
#include "pages/document/PageKeys.h"
#include "pages/document/PageTextBridge.h"
#include "pages/editor/PageTextView.h"

#include <QAbstractTextDocumentLayout>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>

namespace corbelia {

namespace {

struct Counter {
    qint64 start = 0;
    qint64 count = 0;
    bool fresh = true;
};

qint64 depthOf(const QTextBlock& block) {
    const QVariant v = block.blockFormat().property(PageTextBridge::property(PageKey::depth));
    // Held at zero or above because the depth plus one becomes a vector size.
    return v.isValid() ? std::max<qint64>(v.toLongLong(), 0) : 0;
}

// Growing adds fresh counters; shrinking throws the deeper ones away, so a nested list starts over
// once its parent has moved on. Items at depths 0, 1, 1, 0, 1 with no start of their own get 1, 1,
// 2, 2, 1.
void fit(std::vector<Counter>& counters, qint64 depth) {
    counters.resize(size_t(depth + 1));
}

} // namespace

void PageListNumbers::renumber(bool now) {
    if (m_generation == m_view.generation()) return;
    m_generation = m_view.generation();
    QTextDocument* doc = m_view.document();
    const std::pair<int, qint64> state{doc->blockCount(), m_formatChanges};
    if (m_noListsAt == state && m_order.empty()) return;
    bool any = false;
    for (QTextBlock b = doc->begin(); b.isValid() && !any; b = b.next())
        any = PageStyle::block(b) == Block::ol;
    m_noListsAt.reset();
    if (!any) m_noListsAt = state;
    // With no items now but some from before, the work goes on, so that the old numbers are
    // cleared.
    if (!any && m_order.empty()) return;
    std::vector<Counter> counters;
    std::vector<std::pair<int, qint64>> order;
    const int startProp = PageTextBridge::property(PageKey::listStart);
    for (QTextBlock b = doc->begin(); b.isValid();) {
        const Block kind = PageStyle::block(b);
        if (kind == Block::ol) {
            const qint64 d = depthOf(b);
            fit(counters, d);
            Counter& c = counters[size_t(d)];
            qint64 number;
            if (c.fresh) {
                const QVariant start = b.blockFormat().property(startProp);
                c.start =
                    start.metaType().id() == QMetaType::LongLong || start.metaType().id() == QMetaType::Int
                        ? start.toLongLong()
                        : 1;
                c.count = 0;
                c.fresh = false;
                number = c.start;
            } else {
                // A start of 5 gives 5 for the first item, then 5 + 0 + 1 = 6, then 5 + 1 + 1 = 7.
                number = c.start + c.count + 1;
                ++c.count;
            }
            order.emplace_back(b.position(), number);
            b = b.next();
            continue;
        }
        // A stretch of paragraphs of the same other kind ends the lists at
        // its shallowest depth and below.
        qint64 m = depthOf(b);
        QTextBlock next = b.next();
        while (next.isValid() && PageStyle::block(next) == kind) {
            m = std::min(m, depthOf(next));
            next = next.next();
        }
        // Counters shallower than m survive: a plain paragraph at depth 1 between two items at
        // depth 0 leaves the outer list counting on.
        fit(counters, m);
        counters[size_t(m)] = Counter{};
        b = next;
    }
    const QHash<int, qint64> previous = m_numbers;
    m_order = std::move(order);
    m_numbers.clear();
    for (const auto& [at, number] : m_order)
        m_numbers.insert(at, number);
    std::vector<std::pair<int, int>> changed;
    for (const auto& [at, number] : m_order) {
        // The match is by position, so an item shifted by an edit above it can count as changed
        // although its number is the same.
        auto it = previous.constFind(at);
        if (it == previous.constEnd() || *it != number) {
            const QTextBlock b = doc->findBlock(at);
            changed.emplace_back(b.position(), b.length());
        }
    }
    if (now) {
        for (const auto& [at, length] : changed)
            repaint(at, length);
        return;
    }
    // The numbers live as long as the view the guard watches.
    QPointer<PageTextView> self(&m_view);
    QTimer::singleShot(0, &m_view, [this, self, changed] {
        if (!self) return;
        // The positions were taken before the wait; a paragraph that would now reach past the end
        // of the text is skipped.
        for (const auto& [at, length] : changed)
            if (at + length <= self->document()->characterCount()) repaint(at, length);
    });
}

std::optional<qint64> PageListNumbers::number(int paragraphStart) {
    if (m_generation != m_view.generation()) renumber(false);
    auto it = m_numbers.constFind(paragraphStart);
    if (it == m_numbers.constEnd()) return std::nullopt;
    return *it;
}

void PageListNumbers::repaint(int location, int length) {
    // The list marks are drawn beside the text, not laid out in it: showing
    // a new number is repainting its paragraph.
    const QTextDocument* doc = m_view.document();
    const QTextBlock b = doc->findBlock(location);
    if (!b.isValid()) return;
    QRectF r = doc->documentLayout()->blockBoundingRect(b);
    // Length minus one stays on the paragraph's own terminator; the full length would find the
    // next paragraph.
    const QTextBlock last = doc->findBlock(location + std::max(length - 1, 0));
    if (last.isValid()) r = r.united(doc->documentLayout()->blockBoundingRect(last));
    r.translate(-m_view.horizontalScrollBar()->value(), -m_view.verticalScrollBar()->value());
    r.setLeft(0);
    r.setRight(m_view.viewport()->width());
    m_view.viewport()->update(r.toAlignedRect());
}

} // namespace corbelia
