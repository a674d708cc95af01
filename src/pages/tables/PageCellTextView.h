#pragma once

#include "library/Block.h"
#include "library/Node.h"
#include "pages/editor/MarkEditing.h"

#include <QJsonArray>
#include <QPointer>
#include <QStringList>
#include <QTextEdit>
#include <optional>
#include <utility>
#include <vector>

class QMimeData;

namespace corbelia {

struct MenuEntry;

class CellMention;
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

} // namespace corbelia
