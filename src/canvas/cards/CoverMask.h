#pragma once

#include <QList>
#include <QRect>
#include <cstdint>
#include <vector>

namespace corbelia {

// What of a screen is already hidden behind opaque shapes, in square cells
// of `cell` pixels, one bit each. Shapes are added front to back; a cell
// counts as covered only when it lies wholly inside one of them, so what is
// left uncovered is never less than what truly shows. Pure value type.
class CoverMask {
public:
    explicit CoverMask(QRect area, int cell = 8);

    // The smallest rectangle of whole cells (cut to `rect` and the area)
    // that holds every uncovered pixel of `rect`; empty when all is hidden.
    QRect uncovered(const QRect& rect) const;
    // The same pixels as rectangles of whole cells apart from each other
    // (cut to `rect` and the area), at most `most` of them: none when it
    // would take more, or nothing is uncovered.
    QList<QRect> uncoveredParts(const QRect& rect, int most) const;
    // Both at once, in one pass over the cells: returns what uncovered()
    // does and adds to the end of `parts` what uncoveredParts() gives.
    QRect uncovered(const QRect& rect, QList<QRect>& parts, int most) const;
    // Marks the cells lying wholly inside `rect` covered.
    void cover(const QRect& rect);

private:
    // Cell columns and rows of a rectangle, clamped to the grid: [first, last].
    struct Span {
        int firstColumn, lastColumn, firstRow, lastRow;
        bool empty() const { return firstColumn > lastColumn || firstRow > lastRow; }
    };
    Span touched(const QRect& rect) const;
    uint64_t rowBits(int row, int word) const { return m_bits[static_cast<size_t>(row * m_words + word)]; }

    QRect m_area;
    int m_cell;
    int m_columns, m_rows, m_words;
    std::vector<uint64_t> m_bits; // row by row, bit c of a row's words for column c
};

} // namespace corbelia
