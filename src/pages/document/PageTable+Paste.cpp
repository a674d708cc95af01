/*
 * Reads tab-separated text into a grid, writes such a grid into the table, and makes whole-table
 * changes undoable. A paste first takes a checkpoint, then grows the table, then fills cells
 * through the plan, and reports the structure change once at the end. Undo works by swapping
 * complete copies of the rows, so one exchange serves both directions. Code here that writes to
 * m_rows directly calls forgetWritten() afterwards, and new code should keep to that.
 */
#include "pages/document/PageTable.h"

#include "platform/UndoManager.h"

#include <QAbstractUndoItem>

#include <QCoreApplication>
#include <QThread>
#include <QTextBoundaryFinder>
#include <set>

namespace corbelia {

// Fields end at tabs and rows at newlines, except inside quotes, where both are text and a doubled
// quote stands for one. The input "a""b", a tab and c gives the fields a"b and c. An unclosed
// quote runs to the end of the text.
std::vector<QStringList> PageTable::parseGrid(const QString& input)
{
    QString text = input;
    // Pairs go first; replacing lone carriage returns first would turn each pair into two newlines
    // and add an empty row.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');

    std::vector<QStringList> out;
    QStringList row;
    QString field;
    bool quoted = false;
    bool atStart = true;
    // Walked by grapheme clusters, so a quote never splits a character.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    // The views point into `text`, which must not change from here on.
    std::vector<QStringView> clusters;
    qsizetype from = 0;
    while (finder.toNextBoundary() >= 0) {
        const qsizetype to = finder.position();
        clusters.push_back(QStringView(text).mid(from, to - from));
        from = to;
    }
    for (size_t k = 0; k < clusters.size(); ++k) {
        const QStringView ch = clusters[k];
        if (quoted) {
            if (ch != u"\"") {
                field += ch;
                continue;
            }
            if (k + 1 >= clusters.size()) break; // a closing quote at the very end
            if (clusters[k + 1] == u"\"") {
                field += u'"';
                ++k;
                continue;
            }
            quoted = false;
            atStart = false;
            continue; // the next character is read outside quotes
        }
        // A quote opens a quoted field only as its first character; later in a field it is kept as
        // text.
        if (ch == u"\"" && atStart) {
            quoted = true;
            atStart = false;
        } else if (ch == u"\t") {
            row.append(field);
            field.clear();
            atStart = true;
        } else if (ch == u"\n") {
            row.append(field);
            out.push_back(row);
            row.clear();
            field.clear();
            atStart = true;
        } else {
            field += ch;
            atStart = false;
        }
    }
    // Text that ends in a newline adds no extra row, while one that ends in a tab still gets its
    // last, empty field.
    if (!(field.isEmpty() && row.isEmpty())) {
        row.append(field);
        out.push_back(row);
    }
    return out;
}

// Returns the row and column of the last pasted field, or nothing when the table is not editable
// or there is nothing to paste; in that case no undo step is made either. Input beyond pasteRows
// and pasteColumns is dropped.
std::optional<std::pair<int, int>> PageTable::pasteGrid(const std::vector<QStringList>& input, int r0, int c0,
                                                        UndoManager* undo)
{
    const int taken = std::min<int>(static_cast<int>(input.size()), pasteRows);
    int columns = 0;
    for (int i = 0; i < taken; ++i) columns = std::max<int>(columns, static_cast<int>(input[static_cast<size_t>(i)].size()));
    columns = std::min(columns, pasteColumns);
    if (!m_editable || taken == 0 || columns < 1) return std::nullopt;
    // Has to come before the table grows, because it copies the rows as they are now.
    checkpoint(QStringLiteral("Paste"), undo);

    batching = true;
    if (static_cast<int>(m_rows.size()) < r0 + taken) {
        // Rows added at the bottom all take the cell types of the first one
        // added, so only that one needs the plan.
        insertRow(static_cast<int>(m_rows.size()));
        // A copy, since push_back below may move the rows in memory.
        const std::vector<Cell> model = m_rows.back();
        while (static_cast<int>(m_rows.size()) < r0 + taken) {
            std::vector<Cell> row;
            for (const Cell& cell : model) row.push_back(Cell::blank(cell.type));
            m_rows.push_back(std::move(row));
        }
        forgetWritten();
    }
    if (const int have = plan().columns; have < c0 + columns) {
        // A column added at the right edge gives every row one cell at its
        // end; the columns after the first copy its cell types.
        insertColumn(have);
        for (int more = have + 1; more < c0 + columns; ++more)
            for (std::vector<Cell>& row : m_rows) row.push_back(Cell::blank(row.back().type));
        forgetWritten();
    }
    batching = false;

    // Computed again because the table may have grown, and cells are addressed through it: a grid
    // position is not always the cell's index in its row.
    const Plan p = plan();
    std::set<int> filled;
    for (int i = 0; i < taken; ++i) {
        const QStringList& fields = input[static_cast<size_t>(i)];
        for (int j = 0; j < std::min<int>(static_cast<int>(fields.size()), columns); ++j) {
            const PlanEntry e = planEntry(p, r0 + i, c0 + j);
            if (e.free) continue;
            // Where several positions lead to one cell, the first field in reading order wins and
            // the rest are dropped. The key stays unique while a row has fewer than 10000 cells:
            // row 2, index 3 gives 20003.
            if (!filled.insert(e.row * 10000 + e.index).second) continue;
            QJsonArray blocks;
            // Each line becomes a paragraph. An empty field still gives one paragraph without
            // content, so it clears the cell, whereas a field absent from a short row leaves its
            // cell alone.
            for (const QString& line : fields[j].split(u'\n')) {
                QJsonObject block{{QStringLiteral("type"), QStringLiteral("paragraph")}};
                if (!line.isEmpty())
                    block.insert(QStringLiteral("content"),
                                 QJsonArray{QJsonObject{{QStringLiteral("type"), QStringLiteral("text")},
                                                        {QStringLiteral("text"), line}}});
                blocks.append(block);
            }
            m_rows[static_cast<size_t>(e.row)][static_cast<size_t>(e.index)].content = blocks;
            forgetWritten();
        }
    }
    didChangeStructure();
    // Three rows pasted at row 1, column 2, the last with two fields, return (3, 3). An empty last
    // row counts as one field.
    const int last = std::min<int>(static_cast<int>(input[static_cast<size_t>(taken - 1)].size()), columns);
    return std::pair<int, int>{r0 + taken - 1, c0 + std::max(last, 1) - 1};
}

std::optional<TableFocus> PageTable::focusedCell() const
{
    return m_made ? m_made->focusedCell() : std::nullopt;
}

namespace {

// A whole-table step in the page's history: undoing and redoing it each
// swap the rows kept here with the table's. A table that went does nothing.
class TableStep : public QAbstractUndoItem {
public:
    TableStep(PageTable& table, std::weak_ptr<bool> alive, PageTable::Rows rows, std::optional<TableFocus> focus)
        : m_table(table), m_alive(std::move(alive)), m_rows(std::move(rows)), m_focus(focus)
    {
    }
    void undo() override { swap(); }
    void redo() override { swap(); }

private:
    void swap()
    {
        // The history can outlive the table, so the token is tested before the reference is
        // touched.
        if (!m_alive.expired()) m_table.exchange(m_rows, m_focus);
    }

    PageTable& m_table;
    std::weak_ptr<bool> m_alive;
    PageTable::Rows m_rows;
    std::optional<TableFocus> m_focus;
};

} // namespace

// Call it before changing the rows. When `record` is set the step goes there and `undo` is not
// used.
void PageTable::checkpoint(const QString& name, UndoManager* undo)
{
    if (m_made) m_made->breakUndoCoalescing();
    if (record) {
        record(std::make_unique<TableStep>(*this, m_alive, m_rows, focusedCell()), name);
        return;
    }
    registerUndo(m_rows, focusedCell(), name, undo);
}

// Afterwards `rows` and `focus` hold what the table had before, ready for the opposite step. The
// current focus is read before the rows change, and the old one is put back only after
// didChangeStructure(), once its cell is in the table again.
void PageTable::exchange(Rows& rows, std::optional<TableFocus>& focus)
{
    Rows now = m_rows;
    const std::optional<TableFocus> focusNow = focusedCell();
    m_rows = std::move(rows);
    forgetWritten();
    didChangeStructure();
    if (focus && m_made) m_made->refocus(*focus);
    rows = std::move(now);
    focus = focusNow;
}

void PageTable::registerUndo(Rows rows, std::optional<TableFocus> focus, const QString& name, UndoManager* undo)
{
    if (!undo) return;
    std::weak_ptr<bool> alive = m_alive;
    // Becomes null if the manager goes away, and registerUndo() then does nothing.
    QPointer<UndoManager> manager(undo);
    undo->registerUndo(this, [this, alive, rows = std::move(rows), focus, name, manager] {
        Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());
        if (alive.expired()) return;
        restore(rows, focus, name, manager.data());
    });
    undo->setActionName(name);
}

// `rows` comes back from exchange() holding the replaced rows, which are registered as the step
// that reverses this one.
void PageTable::restore(Rows rows, std::optional<TableFocus> focus, const QString& name, UndoManager* undo)
{
    exchange(rows, focus);
    registerUndo(std::move(rows), focus, name, undo);
}

} // namespace corbelia
