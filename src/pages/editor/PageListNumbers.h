#pragma once

#include <QHash>
#include <QtGlobal>
#include <optional>
#include <utility>
#include <vector>

namespace corbelia {

class PageTextView;

// The numbers of the ordered-list items of one page text view: counted
// per depth from each list's first item, drawn beside the text rather than
// laid out in it, so a new number repaints only its paragraph. Owned by
// the view; main thread only.
class PageListNumbers {
public:
    explicit PageListNumbers(PageTextView& view)
        : m_view(view) {}

    // Counts again once the text changed; `now` repaints the items whose
    // number changed at once, else after the current event.
    void renumber(bool now);
    std::optional<qint64> number(int paragraphStart);
    // (paragraph start, number) of every item, in text order.
    const std::vector<std::pair<int, qint64>>& order() const { return m_order; }
    // A format changed without the block count changing: only that can
    // make or unmake an item on a page that had none.
    void noteFormatChange() { ++m_formatChanges; }

private:
    void repaint(int location, int length);

    PageTextView& m_view;
    QHash<int, qint64> m_numbers;
    std::vector<std::pair<int, qint64>> m_order;
    qint64 m_generation = -1;
    // A page that had no numbered item at its last scan, with as many
    // blocks and no format change since, still has none.
    qint64 m_formatChanges = 0;
    std::optional<std::pair<int, qint64>> m_noListsAt; // (block count, format changes)
};

} // namespace corbelia
