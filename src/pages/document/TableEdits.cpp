/*
 * Builds the lists of edits behind a table's row, column and cell menus, and carries out a chosen
 * one. Each menu function fills plain values only: an operation, the index it works at, its flags,
 * its undo name and the cell to focus afterwards. No table is touched until apply runs, so an edit
 * holds indexes worked out from the sizes passed in and fits only a table that still has that
 * shape.
 */
#include "pages/document/TableEdits.h"

#include "pages/document/PageTable.h"

#include <algorithm>

namespace corbelia {

// Inserting above uses the picked index itself, so the new row takes that place and the focus;
// inserting below uses the next index. After a delete the focus keeps its index unless the last
// row went: of 3 rows, deleting row 2 gives min(1, 2) = 1, deleting row 0 gives 0. With a single
// row the formula yields -1, but that entry is disabled.
std::vector<TableEdit> TableEdit::rowMenu(int i, int rows)
{
    const QString insert = QStringLiteral("Insert Row");
    return {
        {QStringLiteral("arrow.up.to.line"), QStringLiteral("Insert row above"), Op::insertRow, i, false, false, insert,
         std::pair(i, 0)},
        {QStringLiteral("arrow.down.to.line"), QStringLiteral("Insert row below"), Op::insertRow, i + 1, false, false,
         insert, std::pair(i + 1, 0)},
        {QStringLiteral("minus.rectangle"), QStringLiteral("Delete row"), Op::deleteRow, i, true, rows <= 1,
         QStringLiteral("Delete Row"), std::pair(std::min(rows - 2, i), 0)},
        {QStringLiteral("trash"), QStringLiteral("Delete table"), Op::deleteTable, 0, true, false, std::nullopt,
         std::nullopt},
    };
}

std::vector<TableEdit> TableEdit::columnMenu(int i, int columns)
{
    const QString insert = QStringLiteral("Insert Column");
    return {
        {QStringLiteral("arrow.left.to.line"), QStringLiteral("Insert column left"), Op::insertColumn, i, false, false,
         insert, std::pair(0, i)},
        {QStringLiteral("arrow.right.to.line"), QStringLiteral("Insert column right"), Op::insertColumn, i + 1, false,
         false, insert, std::pair(0, i + 1)},
        {QStringLiteral("minus.rectangle.portrait"), QStringLiteral("Delete column"), Op::deleteColumn, i, true,
         columns <= 1, QStringLiteral("Delete Column"), std::pair(0, std::min(columns - 2, i))},
        {QStringLiteral("trash"), QStringLiteral("Delete table"), Op::deleteTable, 0, true, false, std::nullopt,
         std::nullopt},
    };
}

// Below and right step over the whole span, so a merged cell is not split: a cell at row 1
// spanning 2 rows inserts below at 1 + 2 = 3. Deletes act on the first row or column of the span
// only. The focus keeps the cell's other coordinate, where the row and column menus go to 0.
std::vector<TableEdit> TableEdit::cellMenu(int r, int c, int rs, int cs, int rows, int columns)
{
    const QString row = QStringLiteral("Insert Row");
    const QString column = QStringLiteral("Insert Column");
    return {
        {QStringLiteral("arrow.up.to.line"), QStringLiteral("Row above"), Op::insertRow, r, false, false, row,
         std::pair(r, c)},
        {QStringLiteral("arrow.down.to.line"), QStringLiteral("Row below"), Op::insertRow, r + rs, false, false, row,
         std::pair(r + rs, c)},
        {QStringLiteral("arrow.left.to.line"), QStringLiteral("Column left"), Op::insertColumn, c, false, false, column,
         std::pair(r, c)},
        {QStringLiteral("arrow.right.to.line"), QStringLiteral("Column right"), Op::insertColumn, c + cs, false, false,
         column, std::pair(r, c + cs)},
        {QStringLiteral("minus.rectangle"), QStringLiteral("Delete row"), Op::deleteRow, r, true, rows <= 1,
         QStringLiteral("Delete Row"), std::pair(std::min(r, rows - 2), c)},
        {QStringLiteral("minus.rectangle.portrait"), QStringLiteral("Delete column"), Op::deleteColumn, c, true,
         columns <= 1, QStringLiteral("Delete Column"), std::pair(r, std::min(c, columns - 2))},
        {QStringLiteral("trash"), QStringLiteral("Delete table"), Op::deleteTable, 0, true, false, std::nullopt,
         std::nullopt},
    };
}

void TableEdit::apply(PageTable& table) const
{
    switch (op) {
    case Op::insertRow: table.insertRow(at); break;
    case Op::insertColumn: table.insertColumn(at); break;
    case Op::deleteRow: table.deleteRow(at); break;
    case Op::deleteColumn: table.deleteColumn(at); break;
    // Does nothing to the model, so the caller has to handle this operation itself.
    case Op::deleteTable: break;
    }
}

} // namespace corbelia
