/*
 * Keeps the hovered and picked cells of a grid and turns either into clipboard text. Opening the
 * menu makes the hovered cell the picked one, and both the menu entries and copyPicked() end in
 * copy(), which checks the row before text() reads it.
 */
#include "viewers/documents/SheetPick.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>

namespace corbelia {

void SheetPick::setPicked(const std::optional<Cell>& cell)
{
    if (m_picked == cell)
        return;
    m_picked = cell;
    Q_EMIT pickedChanged();
}

void SheetPick::reset(std::vector<QStringList> newRows)
{
    // The rows are replaced before the pick is cleared, so a listener of pickedChanged() already
    // sees the new sheet.
    rows = std::move(newRows);
    setPicked(std::nullopt);
    hovered.reset();
}

QString SheetPick::text(qint64 row, std::optional<qint64> column) const
{
    // The row is not checked here; copy() and menuEntries() do that first. For the cells "a" and
    // "b", no column gives both joined by a tab, and column 2 gives an empty string.
    const QStringList& cells = rows[size_t(row)];
    if (!column)
        return cells.join(QLatin1Char('\t'));
    return *column >= 0 && *column < cells.size() ? cells[int(*column)] : QString();
}

void SheetPick::copy(qint64 row, std::optional<qint64> column) const
{
    if (!holds(row))
        return;
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text(row, column));
}

std::vector<MenuEntry> SheetPick::menuEntries()
{
    std::vector<MenuEntry> entries;
    if (!hovered || !holds(hovered->row))
        return entries;
    // Taken by value, because hovered changes or empties as the pointer moves on while the menu is
    // open.
    const Cell cell = *hovered;
    setPicked(cell);
    const QPointer<SheetPick> self(this);
    if (cell.column) {
        MenuItem copyCell;
        copyCell.id = freshMenuID();
        copyCell.icon = QStringLiteral("document.on.document");
        copyCell.title = QStringLiteral("Copy cell");
        copyCell.hint = QStringLiteral("Ctrl+C");
        copyCell.disabled = text(cell.row, cell.column).isEmpty();
        // The entry can outlive this object, hence the QPointer. The text is read when the action
        // runs, and copy() checks the row again in case the rows have changed.
        copyCell.action = [self, cell] {
            if (self)
                self->copy(cell.row, cell.column);
        };
        entries.push_back(MenuEntry::makeItem(std::move(copyCell)));
    }
    MenuItem copyRow;
    copyRow.id = freshMenuID();
    copyRow.icon = QStringLiteral("tablecells");
    copyRow.title = QStringLiteral("Copy row");
    copyRow.action = [self, row = cell.row] {
        if (self)
            self->copy(row, std::nullopt);
    };
    entries.push_back(MenuEntry::makeItem(std::move(copyRow)));
    return entries;
}

bool SheetPick::copyPicked() const
{
    // A picked row that no longer lies within rows also returns false, which lets the caller pass
    // the key press on. An empty cell still counts as copied.
    if (!m_picked || !holds(m_picked->row))
        return false;
    copy(m_picked->row, m_picked->column);
    return true;
}

} // namespace corbelia
