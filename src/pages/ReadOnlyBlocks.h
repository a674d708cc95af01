#pragma once

#include "pages/DocBlock.h"

#include <QColor>
#include <QPointF>
#include <memory>
#include <optional>
#include <vector>

class QPainter;

namespace corbelia {

// Page content drawn read-only inside page text: the cells of a table that
// hold blocks cell text cannot carry. The document renderer that lays such
// blocks out lives with the viewers, above the pages; the viewers install
// it at start-up, and until they do, callers draw the blocks' plain text.
// Main thread only (laying out text).
class ReadOnlyBlocks {
public:
    // Blocks laid out once for a width and a scale; then only painted.
    class Laid {
    public:
        virtual ~Laid() = default;
        // In points at the scale, from the top of the first block.
        virtual double height() const = 0;
        virtual void paint(QPainter& painter, QPointF origin) const = 0;
    };

    virtual ~ReadOnlyBlocks() = default;
    // A cell's blocks stacked top to bottom with the gaps the document flow
    // puts between them, in the page table's header or body text style
    // (`color` replaces the style's ink), `width` in points at scale 1, every
    // length times `s`.
    virtual std::unique_ptr<Laid> cell(const std::vector<DocBlock>& blocks, bool head,
                                       std::optional<QColor> color, double width, double s) const = 0;

    // The renderer the viewers installed, or none.
    static const ReadOnlyBlocks* installed();
    static void install(std::unique_ptr<ReadOnlyBlocks> renderer);
};

} // namespace corbelia
