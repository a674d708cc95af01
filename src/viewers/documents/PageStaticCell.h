#pragma once

#include "office/document/DocBlock.h"
#include "pages/document/ReadOnlyBlocks.h"
#include "viewers/documents/DocBlockView.h"
#include "viewers/documents/DocStyle.h"

#include <vector>

namespace corbelia {

// A table cell of a page whose blocks cell text cannot carry, drawn
// read-only: the rows of the document flow stacked top to bottom, each
// block below its gap, framed to the cell's width. A table among the blocks
// is a page table and takes the page-table look. Laid out once; then only
// painted. Main thread only.
class PageStaticCell : public ReadOnlyBlocks::Laid {
public:
    // `width` in points at scale 1; every length is times `s`.
    PageStaticCell(const std::vector<DocBlock>& blocks, const DocStyle& style, double width, double s);

    double height() const override { return m_height; }
    double width() const { return m_width; }
    void paint(QPainter& painter, QPointF origin) const override;

    // Makes page tables draw their static cells with this renderer.
    static void install();

private:
    struct Placed {
        DocBlockView view;
        double top;
    };
    std::vector<Placed> m_rows;
    double m_width = 0;
    double m_height = 0;
};

} // namespace corbelia
