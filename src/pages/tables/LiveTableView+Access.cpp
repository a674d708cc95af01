// The grid as a reader meets it: a table of rows and columns whose cells
// say their column's header, their row and their column, and the table
// itself as the place the keyboard rests once a cell's editing ends.
#include "pages/tables/LiveTableView.h"

#include "interface/Accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QKeyEvent>
#include <QTextDocument>

namespace corbelia {

namespace {

class TableAccess;

// One cell, painted on the grid's surface (the live editor, when it is
// there, is an element of its own beside the cells).
class CellAccess : public PaintedElementAccessible, public QAccessibleTableCellInterface {
public:
    // The element keeps the cell's id, not its slot, so it still means the same cell when the
    // cell's index in the grid changes.
    CellAccess(TableAccess* table, LiveTableView* grid, QUuid id)
        : PaintedElementAccessible(grid)
        , m_table(table)
        , m_id(id)
    {
    }
    // Holds as long as the grid still has a cell with this id; a reader may keep the element
    // longer than that.
    bool isValid() const override { return slot() >= 0; }
    QString text(QAccessible::Text kind) const override;
    QRect rect() const override;
    QAccessible::Role role() const override;
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // The cast comes before the conversion to void*, because the table cell interface is a
        // second base at another address than the object's start.
        return type == QAccessible::TableCellInterface ? static_cast<QAccessibleTableCellInterface*>(this) : nullptr;
    }

    bool isSelected() const override { return false; }
    QList<QAccessibleInterface*> columnHeaderCells() const override;
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    // The four position answers come from place(), so a change in the grid's layout shows at the
    // next call.
    int columnIndex() const override { return place().column; }
    int rowIndex() const override { return place().row; }
    int columnExtent() const override { return place().colSpan; }
    int rowExtent() const override { return place().rowSpan; }
    QAccessibleInterface* table() const override;

    const QUuid& id() const { return m_id; }
    int slot() const;
    LiveTableView::Slot place() const;

private:
    TableAccess* m_table;
    QUuid m_id;
};

// Presents the grid widget as a table and makes its cell elements on demand. Apart from the map
// from cell id to element, it stores nothing and reads the grid at each call, so its answers
// follow edits without being told of them.
class TableAccess : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit TableAccess(LiveTableView* grid)
        : QAccessibleWidget(grid, QAccessible::Table)
    {
    }
    // The cell elements are registered with Qt's accessibility cache and hold a plain pointer to
    // this table, so they are removed from the cache and deleted along with it.
    ~TableAccess() override
    {
        for (CellAccess* cell : std::as_const(m_cells))
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(cell));
    }
    LiveTableView* grid() const { return static_cast<LiveTableView*>(widget()); }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name) return LiveTableView::accessibleTableName();
        if (kind == QAccessible::Description) return grid()->sizeWords();
        return QAccessibleWidget::text(kind);
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.focusable = true;
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TableInterface) return static_cast<QAccessibleTableInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    // The cells in slot order, then the live editor while it shows.
    int childCount() const override { return int(grid()->cells().size()) + (editor() ? 1 : 0); }
    // With six cells, indexes 0 to 5 are the cells and 6 is the editor while it shows. This order
    // must agree with childCount and indexOfChild.
    QAccessibleInterface* child(int index) const override
    {
        const int n = int(grid()->cells().size());
        if (index == n && editor()) return QAccessible::queryAccessibleInterface(editor());
        if (index < 0 || index >= n) return nullptr;
        return cellFor(grid()->cells()[size_t(index)].id);
    }
    // The editor is recognised by its widget, as its interface is made by Qt and not kept here.
    // Cells are sought among the elements already made, since a caller can only hold one of those.
    // A cell that has left the grid gives -1.
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        if (!child) return -1;
        if (editor() && child->object() == editor()) return int(grid()->cells().size());
        for (const CellAccess* cell : std::as_const(m_cells))
            if (cell == child) return cell->slot();
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        // The editor is tried first, so a point over both it and a cell gives the editor. The
        // point comes in screen coordinates and is mapped separately for the editor and for the
        // painted surface.
        if (PageCellTextView* live = editor(); live && live->rect().contains(live->mapFromGlobal(QPoint(x, y))))
            return QAccessible::queryAccessibleInterface(live);
        const QPointF at = grid()->surface()->mapFromGlobal(QPoint(x, y));
        const std::optional<int> slot = grid()->slotAt(at);
        return slot ? child(*slot) : nullptr;
    }
    QAccessibleInterface* focusChild() const override
    {
        if (PageCellTextView* live = editor(); live && live->hasFocus())
            return QAccessible::queryAccessibleInterface(live);
        // Painted cells never hold the focus; without a focused editor there is no focused child,
        // even when the table itself has the keyboard.
        return nullptr;
    }

    // QAccessibleTableInterface
    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    // A cell that spans answers for each place it covers: one at row 1 with a row span of 2 is
    // found for rows 1 and 2, but not 3. A place no cell covers gives null.
    QAccessibleInterface* cellAt(int row, int column) const override
    {
        const std::vector<LiveTableView::Cell>& cells = grid()->cells();
        for (size_t i = 0; i < cells.size(); ++i) {
            const LiveTableView::Slot& s = cells[i].slot;
            if (s.row <= row && row < s.row + s.rowSpan && s.column <= column && column < s.column + s.colSpan)
                return cellFor(cells[i].id);
        }
        return nullptr;
    }
    int selectedCellCount() const override { return 0; }
    QList<QAccessibleInterface*> selectedCells() const override { return {}; }
    QString columnDescription(int column) const override { return grid()->headerText(column); }
    QString rowDescription(int) const override { return {}; }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override { return 0; }
    int columnCount() const override { return grid()->columnCount(); }
    int rowCount() const override { return grid()->rowCount(); }
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override { return {}; }
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int) const override { return false; }
    bool selectRow(int) override { return false; }
    bool selectColumn(int) override { return false; }
    bool unselectRow(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    // Nothing to update: rows, columns and places are read from the grid whenever they are asked
    // for.
    void modelChange(QAccessibleTableModelChangeEvent*) override {}

    // Gives the same element for the same id each time, so a reader can recognise a cell it has
    // met. Registering hands the element to Qt's cache, which is why the destructor deletes
    // through that cache. The map is mutable and the const cast is needed because the const
    // queries above create elements as they go.
    CellAccess* cellFor(const QUuid& id) const
    {
        if (CellAccess* kept = m_cells.value(id)) return kept;
        auto* made = new CellAccess(const_cast<TableAccess*>(this), grid(), id);
        QAccessible::registerAccessibleInterface(made);
        m_cells.insert(id, made);
        return made;
    }

private:
    PageCellTextView* editor() const
    {
        PageCellTextView* live = grid()->editor();
        // An editor with no slot, or one hidden itself, is no child. isHidden, unlike a test for
        // visibility, does not count an editor as hidden just because a parent is.
        return live && live->slot >= 0 && !live->isHidden() ? live : nullptr;
    }
    mutable QHash<QUuid, CellAccess*> m_cells;
};

// Searches the grid's cells for the id at each call, and gives -1 when the cell is gone. The table
// is checked first, because its grid may be used only while the widget exists.
int CellAccess::slot() const
{
    if (!m_table->isValid()) return -1;
    const std::vector<LiveTableView::Cell>& cells = m_table->grid()->cells();
    for (size_t i = 0; i < cells.size(); ++i)
        if (cells[i].id == m_id) return int(i);
    return -1;
}

// A cell that is gone gets a default slot, so callers that must tell the two apart test slot()
// instead.
LiveTableView::Slot CellAccess::place() const
{
    const int at = slot();
    return at >= 0 ? m_table->grid()->cells()[size_t(at)].slot : LiveTableView::Slot{};
}

QAccessibleInterface* CellAccess::table() const
{
    return m_table;
}

QString CellAccess::text(QAccessible::Text kind) const
{
    const int at = slot();
    if (at < 0) return {};
    LiveTableView* grid = m_table->grid();
    switch (kind) {
    case QAccessible::Name: return grid->cellName(at);
    case QAccessible::Description: return grid->cellPlace(at);
    case QAccessible::Value: return grid->cellText(at);
    default: return {};
    }
}

QRect CellAccess::rect() const
{
    const int at = slot();
    if (at < 0) return {};
    LiveTableView* grid = m_table->grid();
    const std::optional<QRectF> frame = grid->frameOfSlot(at);
    if (!frame) return {};
    // The frame is in the surface's coordinates, while readers expect the screen's.
    return QRect(grid->surface()->mapToGlobal(frame->topLeft().toPoint()), frame->size().toSize());
}

QAccessible::Role CellAccess::role() const
{
    return place().head ? QAccessible::ColumnHeader : QAccessible::Cell;
}

// A cell that is gone is reported as invisible. Otherwise it is editable only when the table is
// and the cell's own text is set; read-only is always the opposite.
QAccessible::State CellAccess::state() const
{
    QAccessible::State s;
    const int at = slot();
    if (at < 0) {
        s.invisible = true;
        return s;
    }
    LiveTableView* grid = m_table->grid();
    s.readOnly = !grid->table().editable() || !grid->cells()[size_t(at)].text;
    s.editable = !s.readOnly;
    return s;
}

QList<QAccessibleInterface*> CellAccess::columnHeaderCells() const
{
    LiveTableView* grid = m_table->grid();
    // Asks only for the cell's first column, so a cell across columns 1 and 2 names the header
    // over column 1. A header cell is not listed as its own header.
    const std::optional<int> head = grid->headerSlot(place().column);
    if (!head || *head == slot()) return {};
    return {m_table->cellFor(grid->cells()[size_t(*head)].id)};
}

// Qt offers each factory an object's class names, base classes included, so the full name with its
// namespace must match. Null leaves other objects to the other factories.
QAccessibleInterface* tableFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String("corbelia::LiveTableView") && object && object->isWidgetType())
        return new TableAccess(static_cast<LiveTableView*>(object));
    return nullptr;
}

} // namespace

void LiveTableView::offerAccess()
{
    // The static's initializer runs once per process, so the factory is installed a single time
    // however many grids call this.
    static const bool installed = [] {
        QAccessible::installFactory(tableFactory);
        return true;
    }();
    (void)installed;
}

QString LiveTableView::accessibleTableName()
{
    return QStringLiteral("Table");
}

// Each noun follows its own count, as in "1 row, 3 columns".
QString LiveTableView::sizeWords() const
{
    const int rows = rowCount();
    const int columns = columnCount();
    return QStringLiteral("%1 %2, %3 %4")
        .arg(rows)
        .arg(rows == 1 ? QStringLiteral("row") : QStringLiteral("rows"))
        .arg(columns)
        .arg(columns == 1 ? QStringLiteral("column") : QStringLiteral("columns"));
}

// Finds the head cell in the top row that covers the column. One at column 1 with a span of 2
// serves columns 1 and 2. There is none when the table has no head, or when no head cell of row 0
// reaches that far.
std::optional<int> LiveTableView::headerSlot(int column) const
{
    if (m_headCount == 0) return std::nullopt;
    for (size_t i = 0; i < m_cells.size(); ++i) {
        const Slot& s = m_cells[i].slot;
        if (s.row == 0 && s.head && s.column <= column && column < s.column + s.colSpan) return int(i);
    }
    return std::nullopt;
}

QString LiveTableView::cellText(int slot) const
{
    if (slot < 0 || slot >= int(m_cells.size())) return {};
    const Cell& cell = m_cells[size_t(slot)];
    if (!cell.document) return {};
    QString text = cell.document->toPlainText();
    // The closing line feed every cell keeps is no part of what it says.
    if (text.endsWith(u'\n')) text.chop(1);
    return text;
}

QString LiveTableView::headerText(int column) const
{
    const std::optional<int> head = headerSlot(column);
    const QString text = head ? cellText(*head).simplified() : QString();
    // Line breaks and runs of spaces in a header become single spaces, so it reads as one phrase.
    // A column without a header, or with a blank one, is named by its number counted from one:
    // index 2 gives "Column 3".
    return text.isEmpty() ? QStringLiteral("Column %1").arg(column + 1) : text;
}

QString LiveTableView::cellName(int slot) const
{
    if (slot < 0 || slot >= int(m_cells.size())) return {};
    // A cell is named by the header of its first column, so a header cell is named by its own
    // text.
    return headerText(m_cells[size_t(slot)].slot.column);
}

// Positions are stored from zero and spoken from one: row 0, column 1 in a table of 3 rows and 4
// columns gives "Row 1 of 3, column 2 of 4".
QString LiveTableView::cellPlace(int slot) const
{
    if (slot < 0 || slot >= int(m_cells.size())) return {};
    const Slot& s = m_cells[size_t(slot)].slot;
    return QStringLiteral("Row %1 of %2, column %3 of %4")
        .arg(s.row + 1)
        .arg(rowCount())
        .arg(s.column + 1)
        .arg(columnCount());
}

// Gives the editor the name and place of the cell it edits. Both are copied from the current slot,
// so this has to run again after the slot changes.
void LiveTableView::nameEditor()
{
    m_editor->setAccessibleName(cellName(m_editor->slot));
    m_editor->setAccessibleDescription(cellPlace(m_editor->slot));
}

void LiveTableView::restOnTable()
{
    // The keyboard stays on the table, where a reader hears where it is, and
    // the next Escape goes on to the screen.
    m_lastEdited = m_editor->slot;
    // Comes after the slot is noted, because moving the focus runs the focus handlers at once.
    setFocus(Qt::OtherFocusReason);
}

void LiveTableView::keyPressEvent(QKeyEvent* event)
{
    // Enter on the number pad carries the keypad modifier, which is masked out so that it works
    // like Return.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (mods == Qt::NoModifier && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        // Back into the cell whose editing ended.
        const int slot = m_lastEdited >= 0 && m_lastEdited < int(m_cells.size()) && m_cells[size_t(m_lastEdited)].text
                             ? m_lastEdited
                             : (m_order.empty() ? -1 : m_order.front());
        // The remembered slot is used only if it is still in range and has text, as the table may
        // have changed since. Otherwise the first slot in m_order is taken, and with none the key
        // does nothing.
        if (slot >= 0) focusSlot(slot, false, true, true);
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        // An ignored key event goes on to the parent widget, which is how Escape leaves the table.
        event->ignore();
        return;
    }
    // Typing here edits nothing: neither a cell nor, passed on, the page
    // around the table.
    event->accept();
}

} // namespace corbelia
