/*
 * Draws page-table cells from document blocks and works out column widths for page tables, with
 * the same head and cell styles for both. install registers a Renderer, whose overrides build a
 * PageStaticCell or ask TablePlan. A cell is laid out in its constructor; paint only shifts the
 * stored views.
 */
#include "viewers/documents/PageStaticCell.h"

#include "viewers/documents/DocFlow.h"
#include "viewers/documents/PageTableView.h"
#include "viewers/documents/TablePlan.h"

namespace corbelia {

namespace {

class Renderer : public ReadOnlyBlocks {
public:
    std::unique_ptr<Laid> cell(const std::vector<DocBlock>& blocks, bool head, std::optional<QColor> color,
                               double width, double s) const override
    {
        DocStyle style = head ? DocStyle::pageHead() : DocStyle::pageCell();
        if (color) style.color = *color;
        return std::make_unique<PageStaticCell>(blocks, style, width, s);
    }

    std::vector<double> columnWidths(const std::vector<DocRow>& rows, double available,
                                     const Measure& measure) const override
    {
        // Turns the caller's (min, max) pair into the plan's own type. Without a measure function,
        // or for a slot it does not know, the plan gets no value.
        const TablePlan::Measure known = [&measure](const TablePlan::Slot& slot) -> std::optional<TablePlan::Measured> {
            if (!measure) return std::nullopt;
            const std::optional<std::pair<double, double>> found = measure(slot.row, slot.column, slot.head);
            if (!found) return std::nullopt;
            return TablePlan::Measured{found->first, found->second};
        };
        const TablePlan plan(rows, true, available, std::pair(DocStyle::pageHead(), DocStyle::pageCell()), pageCellPad,
                             known);
        return plan.widths();
    }

    // The pair is (min, max), the order columnWidths reads back.
    std::pair<double, double> measure(const std::vector<DocBlock>& blocks, bool head) const override
    {
        const TablePlan::Measured m = TablePlan::measureBlocks(blocks, head ? DocStyle::pageHead() : DocStyle::pageCell());
        return {m.min, m.max};
    }
};

} // namespace

// Views take the unscaled width together with `s`, while m_width is already scaled: 100 at 1.1 is
// kept as 110.
PageStaticCell::PageStaticCell(const std::vector<DocBlock>& blocks, const DocStyle& style, double width, double s)
    : m_width(width * s)
{
    DocBlockView::Context context;
    context.style = style;
    context.width = width;
    context.s = s;
    double y = 0;
    for (const DocFlow::Row& row : DocFlow::rows(blocks)) {
        // Every row's gap counts, the first one's too.
        y += row.gap * s;
        DocBlockView view = row.block.kind == DocBlock::Kind::table ? DocBlockView::pageTable(row.block.rows, width, s)
                                                                    : DocBlockView(row.block, context);
        // Read before the view is moved into m_rows.
        const double h = view.height();
        m_rows.push_back({std::move(view), y});
        y += h;
    }
    // Gaps of 4 and 8 above rows 20 and 30 high give tops 4 and 32 and a height of 62, at scale 1.
    m_height = y;
}

void PageStaticCell::paint(QPainter& painter, QPointF origin) const
{
    for (const Placed& row : m_rows) row.view.paint(painter, origin + QPointF(0, row.top));
}

void PageStaticCell::install()
{
    if (!ReadOnlyBlocks::installed()) ReadOnlyBlocks::install(std::make_unique<Renderer>());
}

} // namespace corbelia
