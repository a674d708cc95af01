#pragma once

#include "office/document/DocBlock.h"

#include <QColor>
#include <QPointF>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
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

    // A page table's column widths planned by the document renderer from
    // its rows (table units, what `available` is given in), with the page
    // table's cell padding. `measure` answers a cell's (min, max) natural
    // widths by its grid row and column when it knows them; none leaves the
    // planner to measure the cell's blocks itself.
    using Measure = std::function<std::optional<std::pair<double, double>>(qint64 row, qint64 column, bool head)>;
    virtual std::vector<double> columnWidths(const std::vector<DocRow>& rows, double available,
                                             const Measure& measure) const = 0;
    // The (min, max) natural widths of a cell's blocks in the page table's
    // header or body style: its widest word and its widest line.
    virtual std::pair<double, double> measure(const std::vector<DocBlock>& blocks, bool head) const = 0;

    // The renderer the viewers installed, or none.
    static const ReadOnlyBlocks* installed();
    static void install(std::unique_ptr<ReadOnlyBlocks> renderer);
};

} // namespace corbelia
