#pragma once

#include "library/Node.h"
#include "pages/document/CellStyle.h"
#include "pages/tables/PageCellTextView.h"
#include "pages/document/PageTable.h"
#include "pages/document/ReadOnlyBlocks.h"

#include <QPointer>
#include <QRectF>
#include <QAbstractTextDocumentLayout>
#include <QJsonArray>
#include <QScrollArea>
#include <QStringList>
#include <QTextEdit>
#include <QTimer>
#include <QUuid>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

class QScrollBar;
class QTextDocument;

namespace corbelia {

struct MenuEntry;

class CellChips;
class CellMention;
class MentionAttachment;
class LiveTableView;

// The grid surface: the cell editor's parent, drawing grid lines and the
// text of every cell without a live editor, and sending its clicks to the
// grid.
class TableRows : public QWidget {
    Q_OBJECT
public:
    explicit TableRows(LiveTableView* grid);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    // Files, items and pictures dragged over the table are the page's to
    // take, as over the page around it; any other drag brings up the editor
    // of the cell under the pointer, which takes it from there.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // The drag handed to the page text view, mapped into its viewport;
    // false for a drag that is not the page's.
    bool toPage(QDropEvent& event);
    QPointer<LiveTableView> m_grid;
    bool m_pageDrag = false;
};

// A sideways-only scroller: a gesture that starts more horizontal than
// vertical scrolls a table wider than its viewport; every other gesture goes
// on to the page.
class TableScroller : public QScrollArea {
    Q_OBJECT
public:
    explicit TableScroller(QWidget* parent);
    bool sideways = false;

protected:
    void wheelEvent(QWheelEvent* event) override;
};

// A table block shown as a live grid in page text: its rows turned into
// slots by the grid plan, one document per text cell, columns laid out for
// the page's width, rows measured from the cells, a sideways scroller for
// wide tables, and the table's card, lines and highlights. Owned by its
// table (through TableGrid); main thread only.
class LiveTableView : public QWidget {
    Q_OBJECT
public:
    struct Slot {
        int row = 0;
        int column = 0;
        int rowSpan = 1;
        int colSpan = 1;
        bool head = false;
        int jsonRow = 0;
        int jsonIndex = 0;
    };
    // One cell of the grid: a text cell with its document, or a static cell
    // whose blocks are drawn read-only.
    struct Cell {
        QUuid id;
        Slot slot;
        bool text = true;
        CellStyle::Kind kind = CellStyle::Kind::body;
        std::unique_ptr<QTextDocument> document;
        // A static cell: its blocks as stored, and as laid out for a width
        // by the installed renderer (none without one).
        QJsonArray content;
        std::unique_ptr<ReadOnlyBlocks::Laid> drawn;
        double drawnWidth = -1;
        double fitted = 0;
        double contentHeight = 0;
        int edits = 0; // the document's edits the grid measured
    };
    struct ColumnFrame {
        int column;
        double x;
        double width;
    };
    struct Insets {
        double left, right, top, bottom;
    };
    static constexpr double scale = 1.1;

    explicit LiveTableView(PageTable& table);
    ~LiveTableView() override;
    // Makes tables show their grid in page text (once, at the first page).
    static void install();

    PageTable& table() const { return m_table; }

    // --- Building ---
    void rebuild();
    int headCount() const { return m_headCount; }
    const std::vector<Cell>& cells() const { return m_cells; }
    // Text cells in document order (by json row, then index): slot indices.
    const std::vector<int>& order() const { return m_order; }

    // --- Layout ---
    double layout(double width);
    void relayout();
    bool cellContentChanged(const QUuid& cell);
    void restyleCells();
    const std::vector<double>& widths() const { return m_widths; }
    const std::vector<double>& rowHeights() const { return m_rowHeights; }
    int columnCount() const;
    int rowCount() const { return static_cast<int>(m_rowHeights.size()); }

    // --- Geometry (surface coordinates) ---
    Insets cellInsets(const Slot& slot, int columns) const;
    double spanWidth(const Slot& slot) const;
    std::optional<QRectF> frameOfSlot(int slot) const;
    int rowAt(double y) const;
    std::optional<int> slotAt(const QPointF& p) const;
    std::vector<std::vector<int>> rowSlots() const;
    // In view coordinates, for the hover controls.
    std::vector<std::pair<double, double>> rowFrames() const;
    std::vector<ColumnFrame> columnFrames() const;
    std::pair<double, double> visibleXRange() const;
    double scrollOffset() const;
    void scrollTo(double x);

    // --- Focus and moves ---
    PageCellTextView* editor() const { return m_editor; }
    // Puts the live editor on a text cell without taking the keyboard, as
    // a passage lit in it needs; the editor.
    PageCellTextView* attachCell(int slot);
    void focusSlot(int slot, bool selectAll, bool atEnd, bool scroll);
    void focusCell(int row, int column);
    // Enters the table from the page: from above the first cell at its
    // start; from below the last cell, or the first cell of the last row.
    void focusEdge(bool fromBelow, bool last);
    void tab(bool backwards);
    void moveVertically(bool up);
    void moveSideways(bool backwards);
    std::optional<TableFocus> focusedCell() const;
    void refocus(const TableFocus& focus);
    void breakUndoCoalescing();
    void setEditable(bool editable);
    bool isBlank() const;
    // A grid paste into the focused cell; false when the text is no grid.
    bool pasteGrid(const QString& text);

    // --- Readers ---
    // Makes grids known to assistive technology as tables (once per process).
    static void offerAccess();
    static QString accessibleTableName();
    // "3 rows, 2 columns".
    QString sizeWords() const;
    // The head cell over a column, when the table has a head row.
    std::optional<int> headerSlot(int column) const;
    // A column's header text, or "Column N" without one.
    QString headerText(int column) const;
    // A cell's text without its closing line feed.
    QString cellText(int slot) const;
    // What a cell is read by: its column's header; and its place.
    QString cellName(int slot) const;
    QString cellPlace(int slot) const;
    // Ends a cell's editing with the keyboard on the table itself.
    void restOnTable();

    // --- Find in page ---
    // A match of find in page in a cell's text; the current one is brighter.
    struct FindMark {
        int slot = -1;
        int start = 0;
        int length = 0;
        bool current = false;
    };
    void setFindMarks(std::vector<FindMark> marks);
    const std::vector<FindMark>& findMarks() const { return m_findMarks; }
    // Scrolls the table sideways to a range of a cell; its rectangle on the
    // surface, or none for a slot without text.
    std::optional<QRectF> revealMatch(int slot, int start, int length);

    // --- Highlights ---
    std::optional<std::pair<bool, int>> picked; // (row?, line)
    void setPicked(std::optional<std::pair<bool, int>> pick);
    void setBlockPicked(bool picked);
    void setInSelection(bool in);

    // --- Drawing (the surface calls these) ---
    void drawGrid(QPainter& p, const QRectF& dirty) const;
    void drawWords(QPainter& p, const QRectF& dirty) const;
    void surfacePress(const QPointF& at);
    // A drag over a text cell without the live editor brings the editor there.
    void attachUnderDrag(const QPointF& at);
    TableRows* surface() const { return m_grid; }
    TableScroller* scroller() const { return m_scroller; }
    bool scrollsSideways() const { return m_sideways; }

    // The editor's document changed: the cell is written back.
    void editorChanged();

    // --- Under the pointer (window coordinates) ---
    struct ChipHit {
        QRectF frame; // in window coordinates
        std::shared_ptr<MentionAttachment> chip;
    };
    // The mention chip under a window point in the cells, or none.
    std::optional<ChipHit> chip(QPoint windowPoint) const;
    // Whether the point is on a chip, a link or an editable check box.
    bool wantsPointingHand(QPoint windowPoint) const;
    // A pointer move over the cells, handed to the page's hover.
    void pointerMoved(QPoint windowPoint) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Under {
        std::optional<ChipHit> chip;
        bool hand = false;
    };
    Under under(QPoint windowPoint) const;
    void fitSlot(int slot);
    double fitCell(Cell& cell, double width);
    double layoutRows();
    void layoutScroller();
    void attachEditor(int slot);
    // The editor is read as the cell it stands on.
    void nameEditor();
    void revealInScroller(const QRectF& rect);
    // Scrolls the page (its column, or the text view itself) so that the
    // editor's caret shows with 26.4 points above and below it.
    void revealCaretInPage();
    void revealCaretNextTurn();
    // The find marks of one slot as selections of its document.
    QList<QAbstractTextDocumentLayout::Selection> findSelections(int slot) const;
    void markEditor();
    std::vector<double> naturalWidths(double available);
    // The document renderer's plan of the columns.
    std::vector<double> plannedWidths(const ReadOnlyBlocks& renderer, double available);
    void scheduleReplan();
    PageStyle::Look look() const { return m_table.look(); }
    QRectF bodyRect() const;

    PageTable& m_table;
    std::vector<Cell> m_cells; // by slot index
    // Text cells taken out by a rebuild, oldest first, with their
    // documents, whose undo the page's history reaches; at most this many.
    std::vector<Cell> m_departed;
    static constexpr size_t departedKept = 256;
    std::vector<int> m_order;
    std::vector<double> m_widths;
    std::vector<double> m_rowHeights;
    std::vector<double> m_columnStarts{0};
    std::vector<double> m_rowStarts{0};
    mutable std::optional<std::vector<std::vector<int>>> m_rowSlots;
    int m_headCount = 0;
    double m_laidWidth = -1;
    double m_height = 1;
    bool m_blockPicked = false;
    bool m_inSelection = false;
    bool m_writing = false;
    int m_focusTurn = 0;
    int m_lastEdited = -1; // the cell whose editing Escape ended
    bool m_placing = false;
    TableScroller* m_scroller;
    TableRows* m_grid;
    PageCellTextView* m_editor;
    QTextDocument* m_idle; // what the editor shows between cells
    CellChips* m_chips;     // draws the mention chips of every cell
    QScrollBar* m_bar;     // the thin sideways bar over the bottom edge
    bool m_sideways = false;
    QTimer m_replan;
    std::vector<FindMark> m_findMarks;
    // Natural widths measured per slot: (edits seen, min, max); a static
    // slot's edits are -1.
    struct Measured {
        int edits = 0;
        double min = 0, max = 0;
    };
    std::vector<std::optional<Measured>> m_measured;
};

} // namespace corbelia
