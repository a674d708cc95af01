#pragma once

#include <QString>
#include <optional>
#include <utility>
#include <vector>

namespace corbelia {

class PageTable;

// The row and column edits a table's grip menus offer: what each does, its
// undo name and the cell that takes the focus afterwards, for a picked line
// and the grid's size when the menu opens.
struct TableEdit {
    enum class Op { insertRow, insertColumn, deleteRow, deleteColumn, deleteTable };
    QString icon;
    QString title;
    Op op = Op::insertRow;
    int at = 0;
    bool danger = false;
    bool disabled = false;
    std::optional<QString> undoName;
    std::optional<std::pair<int, int>> focus; // (row, column)

    // Insert above and below, then delete the row and delete the table.
    static std::vector<TableEdit> rowMenu(int row, int rows);
    static std::vector<TableEdit> columnMenu(int column, int columns);
    // A cell's menu, for its slot (row, column and spans): insert a row
    // above and below, a column left and right, then delete the row, the
    // column and the table.
    static std::vector<TableEdit> cellMenu(int row, int column, int rowSpan, int colSpan, int rows, int columns);
    // Runs the edit on the model (deleting the table is the page's).
    void apply(PageTable& table) const;
};

} // namespace corbelia
