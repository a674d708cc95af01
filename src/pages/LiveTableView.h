#pragma once

#include "library/Node.h"
#include "pages/CellStyle.h"
#include "pages/MarkEditing.h"
#include "pages/PageTable.h"
#include "pages/ReadOnlyBlocks.h"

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

// The one live text editor of a grid: it edits the document of the focused
// cell in place over the grid surface. Every other text cell keeps its
// document (text and layout) off the view tree and is drawn by the surface,
// so a large table costs one text view. Main thread only.
class PageCellTextView : public QTextEdit, public MarkEditing {
    Q_OBJECT
public:
    explicit PageCellTextView(LiveTableView* grid, QWidget* parent);
    // The slot whose cell this editor shows, or -1.
    int slot = -1;
    // Whether the caret is on the first or the last visual line.
    std::pair<bool, bool> caretLineEdges() const;

    // The block kinds a cell paragraph can turn into.
    struct Command {
        QString title;
        QString icon;
        Block kind;
    };
    static const std::vector<Command>& commands();
    // Sets the kind of the paragraph around the caret (list kinds keep
    // their depth).
    void setBlock(Block kind);
    // --- Marks, links and paragraph rules ---
    void toggleMark(const QString& key) override;
    void setLink(const std::optional<QString>& href) override;
    // Return in a list paragraph continues or ends the list; false for a
    // plain paragraph, which takes the plain line break.
    bool insertListNewline();
    // Backspace at the start of a heading or list line takes its kind away
    // (a nested item moves out one level first).
    bool deleteBackwardAtParagraphStart();
    // The paragraph becomes plain; a list item's children move out with it.
    void clearBlock(int start, int length);
    // A typed web or mail address ending at `end` becomes a link.
    bool autolinkWord(int end);
    // The item of the mention chip under a point of the editor.
    std::optional<Node> mentionNode(QPointF at) const;
    // The link under a point of the editor.
    std::optional<QString> linkAt(QPointF at) const;
    // Whether a click there does something of its own: a check box of an
    // editable cell, a link or a chip.
    bool clickable(QPointF at) const;
    // The misspelled word at an index and what the spell checker offers.
    std::optional<std::pair<std::pair<int, int>, QStringList>> spellingGuesses(int index) const;
    // The cell's menu as it would open now.
    std::vector<MenuEntry> menuEntries();
    // The "/" query: opened by a typed slash at a line's start, followed as
    // the caret moves, applied by a pick.
    void updateSlash(bool typed);
    void closeSlash();
    void pickSlash(const QString& title);
    std::optional<int> slashAt() const { return m_slashAt; }
    // The "@" query of the cell, made on first use.
    CellMention& mention();
    // Ends both queries (the editor moves to another cell).
    void closeQueries();
    LiveTableView* grid() const { return m_grid; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

public:
    // The typed space ended a Markdown marker at a paragraph's start: the
    // paragraph becomes a heading or a list item, as one undo step.
    bool applyInputRule();
    // --- The clipboard ---
    // A selection copies as a page fragment, HTML and plain text.
    static const QStringList& writableTypes();
    // What a cell reads, in order of preference.
    static const QStringList& readableTypes();
    // The first readable type offered (and, with a restriction, allowed).
    static std::optional<QString> preferredType(const QStringList& offered,
                                                const std::optional<QStringList>& allowed = std::nullopt);
    QMimeData* createMimeDataFromSelection() const override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    // Spreadsheet text fills cells; page content is squeezed into what a
    // cell holds; anything else pastes as plain text.
    void insertFromMimeData(const QMimeData* source) override;
    bool readCellPaste(const QMimeData& from, const QString& type);
    // Inserts page nodes (already fit for a cell) over the selection, as one
    // undo step; false when nothing was inserted.
    bool insertCellNodes(const QJsonArray& nodes, bool wholeLines);

private:
    bool handleKey(QKeyEvent* event);
    // Moves paragraphs and the items under them out one level.
    void outdent(int start, int length);
    bool openChip(const QMouseEvent& event);
    bool openLinkAt(const QMouseEvent& event);
    QPointer<LiveTableView> m_grid;
    std::optional<int> m_slashAt;
    CellMention* m_mention = nullptr;
    bool m_inKey = false; // a key is being handled: its own update follows
};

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
    double tableHeight() const { return m_height; }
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
    bool blockPicked() const { return m_blockPicked; }
    void setBlockPicked(bool picked);
    bool inSelection() const { return m_inSelection; }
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
    void revealInScroller(const QRectF& rect);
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
