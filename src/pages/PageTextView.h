#pragma once

#include "library/Block.h"
#include "library/Node.h"
#include "pages/AttributedText.h"
#include "pages/PageEditorView.h"
#include "pages/PageStyle.h"

#include <QColor>
#include <QHash>
#include <QJsonObject>
#include <QPointer>
#include <QTextEdit>
#include <QTimer>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QMimeData;
class QUrl;
class QTextBlock;

namespace corbelia {

class PageBlockAttachment;
class PageBlockViews;
class PageObjects;
class UndoManager;

// The text view in which one page is written: a QTextEdit over the page's
// text storage, where every paragraph keeps its block kind and depth and
// runs keep their marks (PageTextBridge), styled from that meaning for the
// page's look (PageStyle). It counts edits, groups typing into undo steps,
// applies the block rules of typing, keys and pastes, numbers ordered
// lists and draws the block decorations. Main thread only.
class PageTextView : public QTextEdit {
    Q_OBJECT
public:
    // The text position at the top of the visible area and its distance
    // below the visible top.
    struct ScrollAnchor {
        int index = 0;
        double offset = 0;
    };
    struct Shortcut {
        int location = 0;
        QString typed;
        qint64 generation = 0;
        Block was = Block::p;
    };

    explicit PageTextView(QWidget* parent = nullptr);
    ~PageTextView() override;

    // Host callbacks and configuration.
    std::function<void()> onChange;
    std::function<void()> onResize;
    std::function<void()> onExitTop;
    std::optional<QString> pageID;
    // The page column that shows the view, when one does (find in page
    // shows its bar there).
    std::optional<QString> columnID;
    std::optional<QJsonObject> docAttrs;
    // The page's own history: the steps the text's own undo does not hold
    // (earlier versions of the page, settings). Undo reaches it once the
    // text has no step left.
    QPointer<UndoManager> pageHistory;
    bool inMain = false;
    bool filePage = false;
    bool inEmbed = false;
    bool notes = false;
    double collapseAbove = 0;
    // The paragraph whose check box an animation stands in for: not drawn.
    std::optional<int> popping;
    QColor ground = QColor(247, 247, 247);
    // The editor's say before typing or a deletion changes [loc, loc + len)
    // into the text: false when it made (or refused) the change itself.
    std::function<bool(int loc, int len, const QString& replacement)> shouldChange;
    // Finds a library item by id for pasted item links; without it they
    // paste as text.
    std::function<std::optional<Node>(const QString&)> findItem;
    // Opens a library item a block or chip names, here or beside.
    std::function<void(const Node&, bool beside)> openMention;
    // The editor that saves this text (none in a bare view).
    QPointer<PageEditorView::Coordinator> editor;

    // The kinds notes may use.
    static const QList<Block>& notesBlocks();

    // The text: replaced from rich text (no undo), read back as rich text.
    void setPageText(const AttributedText& text);
    AttributedText pageText() const;
    const PageStyle::Look& look() const { return m_look; }
    void setLook(const PageStyle::Look& look);
    bool reading() const { return isReadOnly(); }
    void setReading(bool reading);
    void setLocked(bool locked);
    // Applies page settings (font, small text, lock) and writes them into docAttrs.
    void apply(const PageSettings& settings);
    bool closed() const { return m_closed; }
    void close();

    // Edits and undo.
    qint64 generation() const { return m_generation; }
    // Text system seams: whether an edit may happen, and the change step
    // every programmatic edit ends with.
    bool shouldChangeText() const { return !isReadOnly(); }
    void didChangeText();
    void breakUndoCoalescing();
    // A page keeps this many steps of undo; older ones are out of reach.
    static constexpr int levelsOfUndo = 100;
    bool canUndo() const;
    void undoStep();
    void redoStep();
    // Drops every step of undo and redo (a reload is no step of the user's).
    void clearUndo();
    void afterUndo();
    const std::optional<std::pair<int, int>>& undone() const { return m_undone; }
    // Seconds on a monotonic clock; tests put their own.
    void setClockForTesting(std::function<double()> clock) { m_clock = std::move(clock); }
    std::optional<Shortcut> lastShortcut;
    bool restoringShortcut = false;

    // Selection.
    void selectAllTwoStep();
    // The plain text of a range as the coworker reads a selection: chips by
    // their labels, tables by their cells' text, other blocks left out.
    QString selectedPlainText(int location, int length) const;
    // Where a typed "/" or "@" began a slash command or a mention.
    std::optional<int> slashAt;
    std::optional<int> mentionAt;
    std::pair<int, int> currentParagraphRange() const; // (location, length with terminator)
    bool composing() const;

    // Block attributes and view operations.
    Block block(int index) const;
    qint64 depth(int index) const;
    void setBlock(Block kind, std::optional<std::pair<int, int>> range, bool current, qint64 depth,
                  bool keepDepth);
    struct DepthChange {
        int start = 0;
        int length = 0;
        qint64 depth = 0;
        bool operator==(const DepthChange&) const = default;
    };
    static std::pair<int, int> blockGroupRange(const QTextDocument* document, int start, int length);
    static std::vector<DepthChange> depthChanges(const QTextDocument* document, int start, int length,
                                                 int delta);
    void applyDepthChanges(const std::vector<DepthChange>& changes);
    void ensureTrailingNewline();
    void resetTypingAttributes();
    void updateTopInset();
    void restyleAll();
    std::shared_ptr<PageBlockAttachment> blockAttachment(int index) const;
    std::optional<int> location(const PageBlockAttachment* attachment) const;
    void moveCaret(const PageBlockAttachment* attachment, bool after);
    void removeBlock(const PageBlockAttachment* attachment);
    // Puts `node` in place of a block as one step to undo; false when the
    // block is no longer in the text or the text may not change.
    bool replaceBlock(const PageBlockAttachment* attachment, const QJsonObject& node);
    // The name of the step Undo would take now, when one was given.
    void setUndoActionName(const QString& name);
    QString undoActionName() const;
    // The views of picture and embed blocks over the text.
    PageBlockViews* blockViews() const { return m_blockViews; }
    void setLink(const std::optional<QString>& href);
    bool isCode(int index) const;
    // The parts of [start, start + length) outside code paragraphs.
    std::vector<std::pair<int, int>> nonCodeRanges(int start, int length) const;

    // Text input.
    bool openParagraphBelowBlock();
    // Takes focus and puts `carrying` into a new first plain line (or the
    // empty one) as one step to undo, with the caret at the start.
    void insertLineAtStart(const QString& carrying);
    void deleteResettingPage(const std::function<void()>& action);
    // The selection rules for one requested range (location, length).
    std::pair<int, int> adjustSelectionRange(int location, int length, bool stillSelecting,
                                             int previous) const;

    // Layout and scrolling.
    bool scrollToShow(int location, int length, double margin);
    std::optional<ScrollAnchor> scrollAnchor() const;
    void restore(const ScrollAnchor& anchor, bool wholeLayout);
    const std::optional<ScrollAnchor>& pendingAnchor() const { return m_pendingAnchor; }
    // Restores the anchor a step is holding while the view has not been
    // scrolled meanwhile; `clear` drops it once no look work needs it.
    void restorePendingAnchor(bool clear, bool wholeLayout);
    bool lookWorkPending() const { return m_lookWork.isActive(); }

    // Ordered lists.
    void renumberLists(bool now);
    std::optional<qint64> listNumber(int paragraphStart);
    const std::vector<std::pair<int, qint64>>& numberOrder() const { return m_numberOrder; }
    int relaidItems() const { return m_relaidItems; } // items re-laid out by the last numbering

    // Key commands.
    void toggleMark(const QString& key);
    bool toggleChecked();
    static std::optional<Block> blockShortcut(Qt::KeyboardModifiers modifiers, int macKeyCode);
    void setBlockKind(Block kind);
    bool handleTab(bool shift);
    bool deleteAtBlockStart();
    bool handleReturn(bool shift);

    // Pasteboard: copy, paste and the routes of pasted types.
    static const QStringList& writableTypes();
    QStringList readableTypes() const;
    bool paste(const QMimeData& from, const QString& type);
    bool pastePlainText(const QString& text);
    bool pasteDocument(const QJsonObject& document);
    bool insertPasted(AttributedText pasted, bool asText, bool wholeLines);
    void escape();

    // Links: only http, https, mailto and tel open, through the opener
    // (tests put their own). True when the link was handed on.
    static bool openLink(const QString& link);
    static std::function<void(const QUrl&)>& linkOpener();

Q_SIGNALS:
    // The text changed through typing, a command or a paste; the host saves.
    void textEdited();
    // An undo or a redo ran, of the text or of the page's history.
    void undoPerformed();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    QMimeData* createMimeDataFromSelection() const override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    friend class PageObjects;
    double now() const { return m_clock(); }
    void noteContentsChange(int position, int removed, int added);
    void noteUndone(int location, int length, int delta);
    // The editor's own change step after the text system edited: restyles
    // what changed, numbers lists and tells the host.
    void finishEdits();
    void selectionMoved();
    void continueLookWork();
    void invalidateLayout(int location, int length);
    // The decorations of the visible blocks: code boxes and quote bars under
    // the text, bullets, numbers, check boxes and dividers beside it.
    void paintBlocks(QPainter& painter, const QRect& area, bool backgrounds);
    QTextBlock firstVisibleBlock(const QRect& area) const;
    void handleKey(QKeyEvent* event);
    void setParagraphKeys(const QTextBlock& block, const std::function<void(QTextBlockFormat&)>& change);
    // Rewrites the character format of each run meeting [from, from + length)
    // that `change` changed.
    void rewriteRuns(int from, int length, const std::function<bool(QTextCharFormat&)>& change);

    PageStyle::Look m_look;
    PageObjects* m_objects = nullptr;
    PageBlockViews* m_blockViews = nullptr;
    QHash<int, QString> m_undoNames; // by the storage's undo count after the step
    qint64 m_generation = 0;
    bool m_closed = false;
    bool m_undoing = false;
    bool m_restyling = false;
    bool m_finishing = false;
    bool m_selecting = false;
    bool m_selectingAll = false;
    std::optional<std::pair<int, int>> m_pending; // [from, to) edited since the last change step
    int m_pendingBlocks = 0;                      // the block count when the pending edits began
    bool m_inKey = false; // a key press is being handled: its end runs the change step
    std::optional<std::pair<int, int>> m_undone;
    std::optional<int> m_undoCaret;
    // The carets that undoing a step puts back, by the storage's undo count
    // at the step's end.
    QHash<int, int> m_undoCarets;
    int m_undoFloor = 0; // steps at or below this count are out of reach
    double m_lastKeyAt = -1e9;
    std::function<double()> m_clock;
    int m_previousCaret = 0;
    QHash<int, qint64> m_numbers;
    std::vector<std::pair<int, qint64>> m_numberOrder;
    qint64 m_numbersGeneration = -1;
    int m_relaidItems = 0;
    // A page that had no numbered item at its last scan, with as many
    // blocks and no format change since, still has none.
    qint64 m_formatChanges = 0;
    std::optional<std::pair<int, qint64>> m_noListsAt; // (block count, format changes)
    std::optional<ScrollAnchor> m_pendingAnchor;
    double m_pendingTop = 0;
    double m_revealCaretUntil = 0;
    // Restyling the rest of the page after a look change, in slices.
    QTimer m_lookWork;
    int m_lookBelow = 0;
    int m_lookAbove = 0;
    qint64 m_lookGeneration = 0;
};

} // namespace corbelia
