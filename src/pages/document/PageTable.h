#pragma once

#include "pages/document/PageStyle.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QAbstractUndoItem;
class QRegularExpression;
class QWidget;

namespace corbelia {

class PageTextView;
class UndoManager;

// The focused cell of a grid: the cell's id and its selected range.
struct TableFocus {
    QUuid cellID;
    int location = 0;
    int length = 0;
    bool operator==(const TableFocus&) const = default;
};

// What the table model asks of the grid that shows it. The grid lives with
// the page editor; it registers its maker (PageTable::gridMaker) at start-up
// and the model makes it on first use.
class TableGrid {
public:
    virtual ~TableGrid() = default;
    // Slots and editors made again from the table's rows.
    virtual void rebuild() = 0;
    // Laid out again for the last width.
    virtual void relayout() = 0;
    // The cell with this id took new content; answers whether the table's
    // height changed.
    virtual bool cellContentChanged(const QUuid& cell) = 0;
    virtual void restyleCells() = 0;
    virtual void setEditable(bool editable) = 0;
    // The cell editor that holds the keyboard focus, in grid order.
    virtual std::optional<TableFocus> focusedCell() const = 0;
    // Focuses the cell editor of this cell with the caret at its start,
    // then selects the range clamped to its text; nothing when none edits it.
    virtual void refocus(const TableFocus& focus) = 0;
    // Every cell editor breaks its typing's undo coalescing.
    virtual void breakUndoCoalescing() = 0;
    // Removes the grid's views; the grid is not used again.
    virtual void tearDown() = 0;
    // Lays the grid out for a width and answers its height.
    virtual double layout(double width) = 0;
    // The view that shows the grid in page text.
    virtual QWidget* widget() = 0;
};

// The live model of one table block: the table node read once into rows of
// cells, every change the grid and the cell editors make, and the table
// written back as a node or as JSON text assembled from per-row cached
// text, so that a keystroke in one cell re-serialises one row. A table never
// changed is written back from the node it was read from. Main thread only.
class PageTable {
public:
    struct Cell {
        QUuid id = QUuid::createUuid(); // fresh on every read; never written
        QString type = QStringLiteral("tableCell");
        std::optional<QJsonObject> attrs;
        QJsonArray content; // block nodes; never empty once read

        Cell() = default;
        explicit Cell(const QJsonObject& json);
        static Cell blank(const QString& type);
        // A stored span: an integer value, else 1; at least 1.
        int span(const QString& key) const;
        QJsonObject node() const;
    };
    using Rows = std::vector<std::vector<Cell>>;

    // One position of the grid plan: free, or covered by the cell at
    // `index` of table row `row`.
    struct PlanEntry {
        int row = 0;
        int index = 0;
        bool free = true;
        bool operator==(const PlanEntry&) const = default;
    };
    // The rectangular grid the rows' cells and spans make.
    struct Plan {
        int columns = 0;
        int rows = 0;
        std::vector<std::vector<PlanEntry>> grid;
    };

    explicit PageTable(const QJsonObject& node);
    ~PageTable();
    PageTable(const PageTable&) = delete;
    PageTable& operator=(const PageTable&) = delete;

    // --- Reading ---
    const Rows& rows() const { return m_rows; }
    // Whether a cell block can be edited as text in a cell editor.
    static bool isTextBlock(const QJsonObject& block);
    static bool isTextItem(const QJsonObject& item);

    // --- Writing back ---
    bool edited() const { return m_edited; }
    QJsonObject node();
    QJsonObject rowNode(int row);
    std::optional<QString> rowJSON(int row);
    std::optional<QString> head();
    // The table as JSON text; none when a row or the table's own keys
    // cannot be written (the writer then falls back to node()).
    std::optional<QString> json();
    void forgetWritten();

    // --- Changes ---
    void setCell(int row, int index, const QJsonArray& blocks, bool fromEditor);
    void didChangeStructure();
    bool batching = false;

    // --- Structure ---
    static Plan plan(const Rows& rows);
    Plan plan() const { return plan(m_rows); }
    static PlanEntry planEntry(const Plan& plan, int row, int column);
    bool rowIsHeader(const Plan& plan, int row) const;
    bool columnIsHeader(const Plan& plan, int column) const;
    void setCellAttr(int row, int index, const QString& key, int value);
    void insertRow(int at);
    void insertColumn(int at);
    void deleteRow(int row);
    void deleteColumn(int column);

    // --- Paste and undo checkpoints ---
    // Spreadsheet text: tab-separated fields, one row per line, fields
    // optionally in double quotes.
    static std::vector<QStringList> parseGrid(const QString& text);
    static constexpr int pasteRows = 500;
    static constexpr int pasteColumns = 50;
    // Fills cells from (row, column), adding rows and columns at the end when
    // the grid overruns the table; one "Paste" undo step. Answers the grid
    // position to focus afterwards, or none when nothing was pasted.
    std::optional<std::pair<int, int>> pasteGrid(const std::vector<QStringList>& grid, int row, int column,
                                                 UndoManager* undo);
    // Records the whole table and its focused cell as one undo step: into
    // the page's history through `record` when the table lies in a page,
    // else into `undo`.
    void checkpoint(const QString& name, UndoManager* undo);
    void registerUndo(Rows rows, std::optional<TableFocus> focus, const QString& name, UndoManager* undo);
    void restore(Rows rows, std::optional<TableFocus> focus, const QString& name, UndoManager* undo);
    // Puts `rows` and `focus` in place and hands back what stood there.
    void exchange(Rows& rows, std::optional<TableFocus>& focus);
    std::optional<TableFocus> focusedCell() const;

    // --- Templates ---
    static QJsonObject tableNode(int rows, int columns);
    static QJsonObject newRow(const QString& type, int columns);
    static QJsonObject newCell(const QString& type);

    // --- Settings and callbacks ---
    bool fixed = true;
    bool editable() const { return m_editable; }
    void setEditable(bool editable);
    const PageStyle::Look& look() const { return m_look; }
    void setLook(const PageStyle::Look& look);
    std::function<void(bool heightMayChange)> changed = [](bool) {};
    std::function<void(bool forward)> leave = [](bool) {};
    std::function<void()> remove = [] {};
    std::function<void()> scrolled = [] {};
    // The undo manager whole-table steps go to (none: no undo).
    std::function<UndoManager*()> undo;
    // Takes a whole-table step, and its name, into the history of the page
    // the table lies in, where it takes its turn with the page's typing
    // and its cells'. Unset: steps go to `undo`.
    std::function<void(std::unique_ptr<QAbstractUndoItem> step, const QString& name)> record;
    QPointer<PageTextView> page;

    // --- The grid ---
    // Made on first use through gridMaker(); none when no maker is set.
    TableGrid* view();
    TableGrid* madeView() const { return m_made.get(); }
    void dropView();
    static std::function<std::unique_ptr<TableGrid>(PageTable&)>& gridMaker();

private:
    struct Written {
        QJsonObject node;
        std::optional<QString> json;
    };

    Rows m_rows;
    std::optional<int> m_changingRow;
    std::map<int, Written> m_written;
    QJsonObject m_extra;
    bool m_editable = true;
    PageStyle::Look m_look;
    bool m_edited = false;
    std::unique_ptr<TableGrid> m_made;
    std::optional<std::optional<QString>> m_head;
    int m_dropped = 0;
    // Undo actions hold this weakly: a table gone leaves its steps empty.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// The first match of a pattern in a text, or none.
std::optional<QString> firstMatch(const QRegularExpression& pattern, const QString& text);

} // namespace corbelia
