/*
 * Keeps cell widths from one layout to the next, with a hash of the rows' content deciding when
 * they are stale. reset must run with the current rows before measure, since measure looks cells
 * up by position alone and cannot notice changed content.
 */
#include "viewers/documents/TableMeasures.h"

#include "office/document/DocPicture.h"

#include <algorithm>

namespace corbelia {

namespace {

size_t hashBlocks(const std::vector<DocBlock>& blocks, size_t seed);

size_t hashInlines(const std::vector<DocInline>& inlines, size_t seed)
{
    for (const DocInline& in : inlines) {
        seed = qHashMulti(seed, int(in.kind), in.text, in.marks, in.checked);
        // A picture counts by its size alone: that is all a cell's width reads of it.
        if (in.picture) seed = qHashMulti(seed, in.picture->width, in.picture->height);
    }
    return seed;
}

size_t hashRowsFrom(const std::vector<DocRow>& rows, size_t seed)
{
    for (const DocRow& row : rows) {
        seed = qHashMulti(seed, row.header, row.cells.size());
        for (const DocCell& cell : row.cells)
            seed = hashBlocks(cell.blocks, qHashMulti(seed, cell.colSpan, cell.rowSpan, cell.blocks.size()));
    }
    return seed;
}

size_t hashBlocks(const std::vector<DocBlock>& blocks, size_t seed)
{
    for (const DocBlock& block : blocks) {
        seed = qHashMulti(seed, int(block.kind), block.level, block.ordered, block.checked, block.depth, block.number,
                          block.text, block.inlines.size(), block.children.size(), block.rows.size());
        seed = hashInlines(block.inlines, seed);
        seed = hashBlocks(block.children, seed);
        seed = hashRowsFrom(block.rows, seed);
    }
    return seed;
}

} // namespace

size_t TableMeasures::hashRows(const std::vector<DocRow>& rows)
{
    return hashRowsFrom(rows, 0);
}

void TableMeasures::reset(const std::vector<DocRow>& rows)
{
    const size_t words = hashRows(rows);
    if (m_words == words) return;
    m_words = words;
    m_known.clear();
}

TablePlan::Measured TableMeasures::measure(const TablePlan::Slot& slot, const DocStyle& style, double s)
{
    // Unique while columns stay below 10000. The style is not part of the key, so a cell keeps the
    // pair of the style it was first measured in.
    const qint64 key = slot.row * 10000 + slot.column;
    auto it = m_known.find(key);
    if (it == m_known.end()) it = m_known.insert(key, Known{TablePlan::measureBlocks(slot.cell.blocks, style), {}});
    const TablePlan::Measured unit = it->unit;
    if (s == 1) return unit;
    auto drawn = it->drawn.find(s);
    if (drawn == it->drawn.end()) {
        DocStyle zoomed = style;
        zoomed.size *= s;
        const TablePlan::Measured at = TablePlan::measureBlocks(slot.cell.blocks, zoomed);
        // Divided back to scale 1: a word 66 wide at 1.1 counts as 60. If it measured 58 at scale
        // 1, the 60 wins below, so it fits at both sizes.
        drawn = it->drawn.emplace(s, TablePlan::Measured{at.min / s, at.max / s}).first;
    }
    return {std::max(unit.min, drawn->second.min), std::max(unit.max, drawn->second.max)};
}

TableMeasures* RowTableMeasures::of(qint64 row, const DocBlock& block)
{
    if (block.kind != DocBlock::Kind::table) return nullptr;
    // Creates an empty cache on first use. Map entries stay where they are as others are added, so
    // the pointer remains good.
    return &m_rows[row];
}

} // namespace corbelia
