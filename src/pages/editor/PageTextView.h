#pragma once

#include "library/Block.h"
#include "pages/document/AttributedText.h"
#include "pages/editor/PageDepths.h"
#include "pages/editor/MarkEditing.h"
#include "pages/document/PageStyle.h"
#include "pages/editor/PageTextHost.h"

#include <QJsonObject>
#include <QRectF>
#include <QTextEdit>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QMimeData;
class QPainter;
class QTextBlock;

namespace corbelia {

struct MenuEntry;
class BlockGutter;
class PageBlockAttachment;
class PageBlockViews;
class PageChipControl;
class PageClicks;
class PageContextMenu;
class PageDeletion;
class PageDropTarget;
class PageHints;
class PageKeyCommands;
class PageLayoutKeeper;
class PageListNumbers;
class PageMentionPicker;
class PageObjects;
class PagePasteboard;
class PagePointer;
class PageSelectionContext;
class PageSlashMenu;
class PageTypedShortcuts;
class PageUndoSteps;
class TextBubble;

// The text view in which one page is written: a QTextEdit over the page's
// text storage, where every paragraph keeps its block kind and depth and
// runs keep their marks (PageTextBridge), styled from that meaning for the
// page's look (PageStyle). It counts edits, groups typing into undo steps,
// applies the block rules of typing, keys and pastes, numbers ordered
// lists and draws the block decorations. What its host sets is the
// PageTextHost part. Main thread only.
class PageTextView : public QTextEdit, public MarkEditing, public PageTextHost {
    Q_OBJECT
public:
    explicit PageTextView(QWidget* parent = nullptr);
    ~PageTextView() override;

    // The paragraph whose check box an animation stands in for: not drawn.
    std::optional<int> popping;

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
    PageUndoSteps& undoSteps() { return *m_undo; }
    const PageUndoSteps& undoSteps() const { return *m_undo; }

public Q_SLOTS:
    // The text edit's own undo and redo, reached by name, take the page's
    // steps: the steps it joins, the caret a step puts back, the page's
    // history once the text has none.
    void undo();
    void redo();

public:
    // Seconds on a monotonic clock; tests put their own.
    void setClockForTesting(std::function<double()> clock) { m_clock = std::move(clock); }

    // Selection.
    void selectAllTwoStep();
    // The selection as published to the coworker.
    std::pair<int, int> currentParagraphRange() const; // (location, length with terminator)
    bool composing() const;

    // Block attributes and view operations.
    Block block(int index) const;
    qint64 depth(int index) const;
    void setBlock(Block kind, std::optional<std::pair<int, int>> range, bool current, qint64 depth,
                  bool keepDepth);
    void applyDepthChanges(const std::vector<PageDepths::Change>& changes);
    void ensureTrailingNewline();
    void resetTypingAttributes();
    void updateTopInset();
    void restyleAll();
    std::shared_ptr<PageBlockAttachment> blockAttachment(int index) const;
    bool startsWithBlockAttachment(int start) const;
    void setBlockSelected(const std::shared_ptr<PageBlockAttachment>& attachment, bool selected);
    void setParagraphKeys(const QTextBlock& block, const std::function<void(QTextBlockFormat&)>& change);
    std::optional<int> location(const PageBlockAttachment* attachment) const;
    void removeBlock(const PageBlockAttachment* attachment);
    // Puts `node` in place of a block as one step to undo; false when the
    // block is no longer in the text or the text may not change.
    bool replaceBlock(const PageBlockAttachment* attachment, const QJsonObject& node);
    // The views of picture and embed blocks over the text.
    PageBlockViews* blockViews() const { return m_blockViews; }
    void setLink(const std::optional<QString>& href) override;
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

    // Layout and scrolling that keep their place; ordered-list numbers.
    PageLayoutKeeper& keeper() { return *m_keeper; }
    PageListNumbers& lists() { return *m_lists; }

    // Key commands.
    void toggleMark(const QString& key) override;
    // True while the page changes marks itself: the bubble stays up.
    bool marking = false;
    // The formatting bubble over a selection, made at the first one.
    TextBubble& textBubble();
    // The handles beside the block under the pointer, with the block menu.
    BlockGutter& blockGutter() const { return *m_gutter; }
    PageKeyCommands& keys() { return *m_keys; }

    // Markdown habits turned into blocks, marks and links as the user types.
    PageTypedShortcuts& typed() { return *m_typed; }
    bool isInCode(int location, int length) const;

    // Deleting next to and over blocks; copy and paste.
    PageDeletion& deletion() { return *m_deletion; }
    PagePasteboard& pasteboard() { return *m_pasteboard; }
    // The block attachment the caret stands on, drawn selected.
    std::shared_ptr<PageBlockAttachment> caretBlock;

    // The slash menu and the mention picker, shown through the shared popover.
    PageSlashMenu& slash() { return *m_slash; }
    const PageSlashMenu& slash() const { return *m_slash; }
    PageMentionPicker& mentions() { return *m_mentions; }
    const PageMentionPicker& mentions() const { return *m_mentions; }
    // A 3 × 3 table at the caret's line.
    void insertTable();
    // Return, Tab, Enter and the arrows while the popover lists choices.
    bool suggestKey(QKeyEvent* event);

    // Clicks, and the right-click menu, the application's own.
    PageClicks& clicks() { return *m_clicks; }
    PageContextMenu& contextMenu() { return *m_menu; }

    // Grey guidance in empty lines and on an empty page.
    PageHints& hints() { return *m_hints; }
    // After every change: a kept line that lost its block is plain again,
    // and typing never uses the tiny font of block lines.
    void repairCaretParagraph();

    // Files and pictures dropped or pasted into the page.
    PageDropTarget& drops() { return *m_drops; }
    // A paragraph's rectangle in the viewport.
    QRectF paragraphFrame(const QTextBlock& block) const;

    // The pointer: the cursor it shows, links and the chip hover. The
    // gutter and the table controls follow `pointerTracked` and `pointerLeft`.
    PagePointer& pointer() { return *m_pointer; }
    const PagePointer& pointer() const { return *m_pointer; }
    void updateCaretBlock();
    void refreshOverlays();
    // Blocks selected by other means (the gutter): never deselected here.
    std::vector<std::shared_ptr<PageBlockAttachment>> markedBlocks;
    // Whether the caret, a first Delete or a mark keeps a block selected.
    bool holdsSelected(const PageBlockAttachment* attachment) const;

    // Mention chips: the overlay over the chip under the pointer, opening,
    // the chip menu, removing and moving chips.
    PageChipControl& chips() { return *m_chips; }
    const PageChipControl& chips() const { return *m_chips; }

Q_SIGNALS:
    // The text changed through typing, a command or a paste; the host saves.
    void textEdited();
    // An undo or a redo ran, of the text or of the page's history.
    void undoPerformed();
    // The pointer moved over the text (viewport point), or left it (or the
    // text was replaced): hover controls follow, or refresh and hide.
    void pointerTracked(QPointF point);
    void pointerLeft();

protected:
    bool event(QEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    QMimeData* createMimeDataFromSelection() const override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    friend class PageChipControl;
    friend class PageKeyCommands;
    friend class PageLayoutKeeper;
    friend class PageObjects;
    friend class PageUndoSteps;
    friend class TableRows; // hands the page the drags over a table that are the page's
    double now() const { return m_clock(); }
    void noteContentsChange(int position, int removed, int added);
    // The editor's own change step after the text system edited: restyles
    // what changed, numbers lists and tells the host.
    void finishEdits();
    void selectionMoved();
    // Taken out of its window: the popover, find and the coworker's view of
    // the selection let go of it; it can join a window again.
    void leftWindow();
    // The decorations of the visible blocks: code boxes and quote bars under
    // the text, bullets, numbers, check boxes and dividers beside it.
    void paintBlocks(QPainter& painter, const QRect& area, bool backgrounds);
    QTextBlock firstVisibleBlock(const QRect& area) const;
    // Rewrites the character format of each run meeting [from, from + length)
    // that `change` changed.
    void rewriteRuns(int from, int length, const std::function<bool(QTextCharFormat&)>& change);
    PageStyle::Look m_look;
    PageObjects* m_objects = nullptr;
    PageBlockViews* m_blockViews = nullptr;
    TextBubble* m_bubble = nullptr;
    BlockGutter* m_gutter = nullptr;
    std::unique_ptr<PageChipControl> m_chips;
    std::unique_ptr<PageSlashMenu> m_slash;
    std::unique_ptr<PageMentionPicker> m_mentions;
    std::unique_ptr<PageSelectionContext> m_context;
    std::unique_ptr<PageUndoSteps> m_undo;
    std::unique_ptr<PageDeletion> m_deletion;
    std::unique_ptr<PageListNumbers> m_lists;
    std::unique_ptr<PageLayoutKeeper> m_keeper;
    std::unique_ptr<PagePasteboard> m_pasteboard;
    std::unique_ptr<PageDropTarget> m_drops;
    std::unique_ptr<PageTypedShortcuts> m_typed;
    std::unique_ptr<PageHints> m_hints;
    std::unique_ptr<PageContextMenu> m_menu;
    std::unique_ptr<PagePointer> m_pointer;
    std::unique_ptr<PageKeyCommands> m_keys;
    std::unique_ptr<PageClicks> m_clicks;
    qint64 m_generation = 0;
    bool m_closed = false;
    bool m_restyling = false;
    bool m_finishing = false;
    bool m_selecting = false;
    std::optional<std::pair<int, int>> m_pending; // [from, to) edited since the last change step
    int m_pendingBlocks = 0;                      // the block count when the pending edits began
    bool m_inKey = false; // a key press is being handled: its end runs the change step
    std::function<double()> m_clock;
    int m_previousCaret = 0;
};

} // namespace corbelia
