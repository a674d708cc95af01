/*
 * Works out new paragraph depths without touching the document. Both functions walk forward from
 * the first paragraph and treat deeper paragraphs that follow as children; changes() returns only
 * those whose depth really differs.
 */
#include "pages/editor/PageDepths.h"
#include "pages/document/PageKeys.h"
#include "pages/document/PageStyle.h"
#include "pages/document/PageTextBridge.h"

#include <QTextBlock>
#include <QTextDocument>
#include <algorithm>

namespace corbelia::PageDepths {

namespace {

qint64 depthOf(const QTextBlock& block) {
    const QVariant v = block.blockFormat().property(PageTextBridge::property(PageKey::depth));
    return v.isValid() ? std::max<qint64>(v.toLongLong(), 0) : 0;
}

} // namespace

std::pair<int, int> groupRange(const QTextDocument* document, int start, int length) {
    const QTextBlock first = document->findBlock(start);
    const qint64 d = depthOf(first);
    // The last character of the range decides, so a range that stops at the next paragraph's start
    // leaves that paragraph out.
    QTextBlock last = document->findBlock(std::max(start + length - 1, start));
    while (last.next().isValid() && depthOf(last.next()) > d)
        last = last.next();
    return {first.position(), last.position() + last.length() - first.position()};
}

std::vector<Change> changes(const QTextDocument* document, int start, int length, int delta) {
    std::vector<Change> out;
    std::vector<std::pair<qint64, qint64>> stack; // (depth, applied change)
    const int selectedEnd = std::max(start + 1, start + length);
    for (QTextBlock b = document->findBlock(start); b.isValid(); b = b.next()) {
        const qint64 d = depthOf(b);
        // What remains on the stack are shallower ancestors. Indenting only the first of depths 1,
        // 2, 1 gives 2 and 3; the third empties the stack and ends the walk.
        while (!stack.empty() && stack.back().first >= d)
            stack.pop_back();
        qint64 next = d;
        if (b.position() < selectedEnd) {
            if (!isIndentable(PageStyle::block(b)) && d == 0) continue;
            next = std::clamp<qint64>(d + delta, 0, 6);
            // The change after clamping is kept: a parent already at 0 cannot outdent, so its
            // unselected children stay too.
            stack.emplace_back(d, next - d);
        } else {
            if (stack.empty()) break;
            next = std::clamp<qint64>(d + stack.back().second, 0, 6);
        }
        if (next != d) out.push_back({b.position(), b.length(), next});
    }
    return out;
}

} // namespace corbelia::PageDepths
