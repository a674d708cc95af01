#pragma once

#include "viewers/documents/TablePlan.h"

#include <vector>

namespace corbelia {

// The rows of one run of a table's rows (its head, or its body): each row
// as tall as its tallest single-row cell, and a cell spanning rows growing
// the last of them by what they lack together. Cells meet edge to edge.
// Pure; any thread.
namespace TableGridLayout {

// One cell and the height it takes at its slot's width.
struct Sized {
    const TablePlan::Slot* slot = nullptr;
    double height = 0;
};

// The heights of rows `first` to `first + rows - 1`; a span past the last
// row is cut there.
std::vector<double> rowHeights(qint64 first, qint64 rows, const std::vector<Sized>& cells);
// The rows' tops from the grid's top, one more than the rows (the last is
// the grid's height).
std::vector<double> tops(qint64 first, qint64 rows, const std::vector<Sized>& cells);

} // namespace TableGridLayout

} // namespace corbelia
