#include "canvas/cards/CoverMask.h"

#include <QVarLengthArray>
#include <algorithm>
#include <bit>

namespace corbelia {

namespace {

int floorDiv(int a, int b)
{
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

int ceilDiv(int a, int b)
{
    return -floorDiv(-a, b);
}

// The bits of columns [first, last] in each word they reach: all of a
// word's bits but in the first word and the last.
struct ColumnMasks {
    int firstWord, lastWord;
    uint64_t head, tail;
    ColumnMasks(int first, int last)
        : firstWord(first / 64)
        , lastWord(last / 64)
        , head(~uint64_t(0) << (first % 64))
        , tail(~uint64_t(0) >> (63 - last % 64))
    {
    }
    uint64_t operator()(int word) const
    {
        return (word == firstWord ? head : ~uint64_t(0)) & (word == lastWord ? tail : ~uint64_t(0));
    }
};

} // namespace

CoverMask::CoverMask(QRect area, int cell)
    : m_area(area)
    , m_cell(std::max(cell, 1))
    , m_columns(area.isEmpty() ? 0 : ceilDiv(area.width(), m_cell))
    , m_rows(area.isEmpty() ? 0 : ceilDiv(area.height(), m_cell))
    , m_words((m_columns + 63) / 64)
    , m_bits(static_cast<size_t>(m_rows * m_words), 0)
{
}

CoverMask::Span CoverMask::touched(const QRect& rect) const
{
    const QRect r = rect.intersected(m_area);
    if (r.isEmpty()) return {0, -1, 0, -1};
    return {(r.left() - m_area.left()) / m_cell, (r.right() - m_area.left()) / m_cell,
            (r.top() - m_area.top()) / m_cell, (r.bottom() - m_area.top()) / m_cell};
}

QRect CoverMask::uncovered(const QRect& rect) const
{
    const Span span = touched(rect);
    if (span.empty()) return {};
    // Word by word down the rows: the open bits of all rows together give
    // the columns, the first and last rows with any give the rows.
    const ColumnMasks masks(span.firstColumn, span.lastColumn);
    int top = m_rows, bottom = -1, left = m_columns, right = -1;
    for (int word = masks.firstWord; word <= masks.lastWord; ++word) {
        const uint64_t mask = masks(word);
        uint64_t any = 0;
        for (int row = span.firstRow; row <= span.lastRow; ++row) {
            const uint64_t open = ~rowBits(row, word) & mask;
            if (!open) continue;
            any |= open;
            top = std::min(top, row);
            bottom = std::max(bottom, row);
        }
        if (!any) continue;
        left = std::min(left, word * 64 + std::countr_zero(any));
        right = std::max(right, word * 64 + 63 - std::countl_zero(any));
    }
    if (bottom < 0) return {};
    const QRect cells(m_area.left() + left * m_cell, m_area.top() + top * m_cell, (right - left + 1) * m_cell,
                      (bottom - top + 1) * m_cell);
    return cells.intersected(rect).intersected(m_area);
}

QList<QRect> CoverMask::uncoveredParts(const QRect& rect, int most) const
{
    QList<QRect> parts;
    uncovered(rect, parts, most);
    return parts;
}

QRect CoverMask::uncovered(const QRect& rect, QList<QRect>& parts, int most) const
{
    const Span span = touched(rect);
    if (span.empty()) return {};
    // Runs of uncovered cells row by row; a run that goes on unchanged from
    // the row above grows the part it began. The bounds gather every run's
    // cells; past `most` parts only they are still sought. Asked once per
    // card per frame: the runs and parts stay on the stack.
    struct Run {
        int first, last;
        qsizetype part;
    };
    QVarLengthArray<Run, 32> rows[2];
    QVarLengthArray<Run, 32>* above = &rows[0];
    QVarLengthArray<Run, 32>* runs = &rows[1];
    QVarLengthArray<QRect, 16> made;
    bool tooMany = false;
    int top = -1, bottom = -1, left = m_columns, right = -1;
    const ColumnMasks masks(span.firstColumn, span.lastColumn);
    // A card's rows mostly repeat the row above (its strip beside the cards
    // in front): such a row has the same runs, which only grow.
    const auto sameAsAbove = [&](int row) {
        if (row == span.firstRow) return false;
        for (int word = masks.firstWord; word <= masks.lastWord; ++word)
            if ((rowBits(row, word) ^ rowBits(row - 1, word)) & masks(word)) return false;
        return true;
    };
    for (int row = span.firstRow; row <= span.lastRow; ++row) {
        if (sameAsAbove(row)) {
            if (top < 0 || bottom != row - 1) continue; // the row above is wholly covered
            bottom = row;
            if (!tooMany)
                for (const Run& run : *above) made[run.part].setBottom(m_area.top() + (row + 1) * m_cell - 1);
            continue;
        }
        if (tooMany) {
            for (int word = masks.firstWord; word <= masks.lastWord; ++word) {
                const uint64_t open = ~rowBits(row, word) & masks(word);
                if (!open) continue;
                if (top < 0) top = row;
                bottom = row;
                left = std::min(left, word * 64 + std::countr_zero(open));
                right = std::max(right, word * 64 + 63 - std::countl_zero(open));
            }
            continue;
        }
        runs->clear();
        for (int word = masks.firstWord; word <= masks.lastWord; ++word) {
            uint64_t open = ~rowBits(row, word) & masks(word);
            while (open) {
                const int first = std::countr_zero(open);
                const uint64_t rest = ~(open >> first);
                const int length = rest ? std::countr_zero(rest) : 64 - first;
                const int column = word * 64 + first;
                // A run reaching the word's last bit goes on in the next.
                if (!runs->empty() && runs->back().last == column - 1)
                    runs->back().last = column + length - 1;
                else
                    runs->push_back({column, column + length - 1, -1});
                open = first + length >= 64 ? 0 : open & ~(((uint64_t(1) << length) - 1) << first);
            }
        }
        if (runs->empty()) {
            above->clear();
            continue;
        }
        if (top < 0) top = row;
        bottom = row;
        left = std::min(left, runs->front().first);
        right = std::max(right, runs->back().last);
        // Both rows' runs lie apart in column order: one walk pairs them.
        qsizetype from = 0;
        for (Run& run : *runs) {
            while (from < above->size() && (*above)[from].first < run.first) ++from;
            if (from < above->size() && (*above)[from].first == run.first && (*above)[from].last == run.last) {
                run.part = (*above)[from].part;
                made[run.part].setBottom(m_area.top() + (row + 1) * m_cell - 1);
                continue;
            }
            if (made.size() == most) {
                tooMany = true;
                break;
            }
            run.part = made.size();
            made.append(QRect(m_area.left() + run.first * m_cell, m_area.top() + row * m_cell,
                              (run.last - run.first + 1) * m_cell, m_cell));
        }
        std::swap(above, runs);
    }
    if (bottom < 0) return {};
    const QRect within = rect.intersected(m_area);
    if (!tooMany)
        for (const QRect& part : made)
            if (const QRect cut = part.intersected(within); !cut.isEmpty()) parts.append(cut);
    const QRect cells(m_area.left() + left * m_cell, m_area.top() + top * m_cell, (right - left + 1) * m_cell,
                      (bottom - top + 1) * m_cell);
    return cells.intersected(within);
}

void CoverMask::cover(const QRect& rect)
{
    if (rect.isEmpty() || m_columns == 0) return;
    // A cell reaching past the area's edge counts whole once the rectangle
    // covers it up to that edge.
    const int firstColumn = std::max(ceilDiv(rect.left() - m_area.left(), m_cell), 0);
    const int lastColumn =
        rect.right() >= m_area.right() ? m_columns - 1 : floorDiv(rect.right() + 1 - m_area.left(), m_cell) - 1;
    const int firstRow = std::max(ceilDiv(rect.top() - m_area.top(), m_cell), 0);
    const int lastRow =
        rect.bottom() >= m_area.bottom() ? m_rows - 1 : floorDiv(rect.bottom() + 1 - m_area.top(), m_cell) - 1;
    if (firstColumn > lastColumn || firstRow > std::min(lastRow, m_rows - 1)) return;
    const int lastClamped = std::min(lastColumn, m_columns - 1);
    const ColumnMasks masks(firstColumn, lastClamped);
    for (int word = masks.firstWord; word <= masks.lastWord; ++word) {
        const uint64_t mask = masks(word);
        for (int row = firstRow; row <= std::min(lastRow, m_rows - 1); ++row)
            m_bits[static_cast<size_t>(row * m_words + word)] |= mask;
    }
}

} // namespace corbelia
