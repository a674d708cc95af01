#pragma once

#include "viewers/documents/TablePlan.h"

#include <QHash>
#include <map>
#include <optional>

namespace corbelia {

// The measured widths of one table's cells, kept while its rows stay the
// same: a table laid out again at another width or zoom measures each cell
// once. Pairs at scale 1 are kept per cell; the pair in the fonts drawn at a
// zoom (text set larger wraps a little differently) per cell and scale.
// Rows that change in any way empty it. One thread.
class TableMeasures {
public:
    // Empties the cache when `rows` differ from those it was filled for.
    void reset(const std::vector<DocRow>& rows);
    // The pair of a slot's cell in `style`, the wider of its widths at scale
    // 1 and drawn at scale `s` (divided back to scale 1).
    TablePlan::Measured measure(const TablePlan::Slot& slot, const DocStyle& style, double s);

    static size_t hashRows(const std::vector<DocRow>& rows);

private:
    struct Known {
        TablePlan::Measured unit;
        std::map<double, TablePlan::Measured> drawn;
    };
    std::optional<size_t> m_words;
    QHash<qint64, Known> m_known; // row x 10000 + column
};

// The measures of the tables among a view's rows, by row id: what a view
// that lays its rows out again hands each table row's layout.
class RowTableMeasures {
public:
    // None for a block that is no table.
    TableMeasures* of(qint64 row, const DocBlock& block);

private:
    std::map<qint64, TableMeasures> m_rows;
};

} // namespace corbelia
