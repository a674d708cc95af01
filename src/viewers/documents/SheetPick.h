#pragma once

#include "interface/MenuEntry.h"

#include <QObject>
#include <QStringList>
#include <optional>
#include <vector>

namespace corbelia {

// The cell under the pointer and the cell (or row) the user clicked in a
// sheet grid. The viewer keeps one per open item and asks it for the copy
// entries of its context menu and for the copy command; the spreadsheet
// view gives it the shown sheet's rows. Only a change of the picked cell
// notifies: hover and scroll are plain values so that they redraw nothing.
// Main thread only.
class SheetPick : public QObject {
    Q_OBJECT
public:
    struct Cell {
        qint64 row = 0; // an index into rows: page × 100 + the row within the page
        std::optional<qint64> column; // none: the whole row
        friend bool operator==(const Cell&, const Cell&) = default;
    };

    using QObject::QObject;

    const std::optional<Cell>& picked() const { return m_picked; }
    // Storing the same cell again does not notify.
    void setPicked(const std::optional<Cell>& cell);

    std::optional<Cell> hovered;
    std::vector<QStringList> rows; // every row of the shown sheet, not only the page
    double scrollX = 0; // the grid's horizontal content offset, drawn points

    // A new sheet: its rows, nothing picked or hovered.
    void reset(std::vector<QStringList> newRows);
    // A cell's text (empty when the row has no such cell), or a whole row's
    // cells joined by tabs. The row must lie within rows.
    QString text(qint64 row, std::optional<qint64> column) const;
    // Puts that text on the clipboard; a row outside rows does nothing.
    void copy(qint64 row, std::optional<qint64> column) const;
    // "Copy cell" (when over a cell) and "Copy row" for the hovered cell,
    // which becomes the picked one; nothing when no cell is hovered.
    std::vector<MenuEntry> menuEntries();
    // Copies the picked cell or row; false when nothing is picked.
    bool copyPicked() const;

Q_SIGNALS:
    void pickedChanged();

private:
    bool holds(qint64 row) const { return row >= 0 && row < qint64(rows.size()); }

    std::optional<Cell> m_picked;
};

} // namespace corbelia
