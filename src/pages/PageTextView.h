#pragma once

#include "library/Block.h"
#include "library/Node.h"
#include "pages/AttributedText.h"
#include "pages/PageEditorView.h"
#include "pages/DropPayload.h"
#include "pages/MarkEditing.h"
#include "pages/PageDrop.h"
#include "pages/PageStyle.h"

#include <QColor>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QRect>
#include <QSet>
#include <QTextEdit>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QImage;
class QMimeData;
class QPainter;
class QUrl;
class QTextBlock;

namespace corbelia {

class Library;
struct MenuEntry;
class BlockGutter;
class PageBlockAttachment;
class PageBlockViews;
class PageChipControl;
class PageMentionPicker;
class PageObjects;
class PageSelectionContext;
class PageSlashMenu;
class TextBubble;
class UndoManager;

// The text view in which one page is written: a QTextEdit over the page's
// text storage, where every paragraph keeps its block kind and depth and
// runs keep their marks (PageTextBridge), styled from that meaning for the
// page's look (PageStyle). It counts edits, groups typing into undo steps,
// applies the block rules of typing, keys and pastes, numbers ordered
// lists and draws the block decorations. Main thread only.
class PageTextView : public QTextEdit, public MarkEditing {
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
    // True while the change signal reports an undo or redo: typing rules
    // leave what undo put back as it is.
    bool undoEcho() const { return m_undoEcho; }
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
    // The selection as published to the coworker.
    PageSelectionContext& selectionContext() { return *m_context; }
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
    void toggleMark(const QString& key) override;
    // True while the page changes marks itself: the bubble stays up.
    bool marking = false;
    // The formatting bubble over a selection, made at the first one.
    TextBubble& textBubble();
    // The handles beside the block under the pointer, with the block menu.
    BlockGutter& blockGutter() const { return *m_gutter; }
    bool toggleChecked();
    static std::optional<Block> blockShortcut(Qt::KeyboardModifiers modifiers, int macKeyCode);
    void setBlockKind(Block kind);
    bool handleTab(bool shift);
    bool deleteAtBlockStart();
    bool handleReturn(bool shift);

    // Typed shortcuts: Markdown habits turned into blocks, marks and links
    // as the user types; each answers whether it changed the text.
    bool applyBlockShortcut();
    void insertDivider();
    bool applyInlineShortcut();
    bool autolink(int endingAt);
    // No paragraph stays more than one level deeper than the one it hangs under.
    void clampDepths(int from);
    bool clampingDepths = false;
    // Tab and Shift-Tab over the lines of a code block.
    bool indentCodeLines(bool outdent);
    bool isInCode(int location, int length) const;

    // Deleting next to and over blocks (tables, pictures, embeds): a block
    // is deleted whole, a first Delete beside one picks it and a second
    // deletes it, and a deletion never joins a block's line with text.
    struct BackspacePick {
        std::shared_ptr<PageBlockAttachment> attachment;
        int at = 0;    // the start of the block's paragraph
        int caret = 0; // where a second press deletes it
    };
    std::optional<BackspacePick> backspacePick;
    // The block attachment the caret stands on, drawn selected.
    std::shared_ptr<PageBlockAttachment> caretBlock;
    bool deleteBackwardOverBlocks();
    bool deleteForwardOverBlocks();
    bool deleteByUnit(bool backward);
    bool cutBlock();
    std::optional<int> selectedBlockIndex(int location, int length) const;
    bool pickBlockBefore(int caret);
    bool pickBlockAfter(int caret);
    void deletePicked(int at, int caret);
    bool joinsBlock(int index) const;
    void clearBackspacePick();
    // Removes [start, start + length) and puts the caret there.
    void deleteRange(int start, int length);
    // Deletes the block paragraph starting there, keeping the selection in place.
    void deleteBlockParagraph(int start);

    // Pasteboard: copy, paste and the routes of pasted types.
    static const QStringList& writableTypes();
    QStringList readableTypes() const;
    bool paste(const QMimeData& from, const QString& type);
    bool pastePlainText(const QString& text);
    bool pasteDocument(const QJsonObject& document);
    bool insertPasted(AttributedText pasted, bool asText, bool wholeLines);
    void escape();

    // The slash menu and the mention picker, shown through the shared popover.
    PageSlashMenu& slash() { return *m_slash; }
    const PageSlashMenu& slash() const { return *m_slash; }
    PageMentionPicker& mentions() { return *m_mentions; }
    const PageMentionPicker& mentions() const { return *m_mentions; }
    std::optional<QString> mentionOwner; // the item whose notes this is: never offered
    // A 3 × 3 table at the caret's line.
    void insertTable();
    // Return, Tab, Enter and the arrows while the popover lists choices.
    bool suggestKey(QKeyEvent* event);

    // The mouse: clicks toggle to-dos and put the caret below the text; the
    // right-click menu is the application's own.
    std::optional<std::pair<std::pair<int, int>, QRectF>> checkBox(QPointF point) const;
    bool clickBelowText(QPointF point);
    void endPop(int start);
    int nearestCharacterIndex(QPointF point) const;
    void showContextMenu(QPoint point, QPoint global);
    std::vector<MenuEntry> textMenuEntries(int index);
    std::vector<MenuEntry> blockMenuEntries(const std::shared_ptr<PageBlockAttachment>& block, int at);
    static void copyPicture(const QImage& image);
    // The misspelled word at an index and the checker's guesses for it.
    std::optional<std::pair<std::pair<int, int>, QStringList>> spellingGuesses(int index) const;
    void replaceWord(int start, int length, const QString& with);
    void duplicateRange(int start, int length);
    void insertMentionTrigger();

    // Grey guidance in empty lines and on an empty page.
    std::optional<QString> lineHint() const;
    std::optional<QString> pagePlaceholder() const;
    std::optional<QRect> hintLineRect(int index) const;
    void updatePlaceholder(bool force);
    // After every change: a kept line that lost its block is plain again,
    // and typing never uses the tiny font of block lines.
    void repairCaretParagraph();

    // Files and pictures dropped or pasted into the page: pictures become
    // image blocks kept in the page, files are added to the library beside
    // the page and shown as embeds.
    QPointer<Library> library;  // where dropped files go; none: files are refused
    bool takesPictures = true;  // false for a document that cannot keep pictures
    DropSpot dropSpot(QPointF point) const;
    DropSpot dropSpotAtCaret() const;
    DropSpot reanchoredSpot(const DropSpot& spot) const;
    bool isBlankParagraph(int start, int length) const;
    DropPayload acceptedDrop(const DropPayload& payload) const;
    bool showDropLine(const DropPayload& payload, QPointF point);
    void hideDropLine();
    PageDropLine* dropLine();
    void dropItems(const DropPayload& payload, const DropSpot& spot);
    // Inserts block nodes at a spot as one step to undo, then shows them.
    bool insertBlocks(const QJsonArray& nodes, const DropSpot& spot);
    void revealInserted(int location, int length);
    // A paragraph's rectangle in the viewport.
    QRectF paragraphFrame(const QTextBlock& block) const;

    // Links: only http, https, mailto and tel open, through the opener
    // (tests put their own). True when the link was handed on.
    static bool openLink(const QString& link);
    static std::function<void(const QUrl&)>& linkOpener();
    // The link under a viewport point: its address and range (location, length).
    std::optional<std::pair<QString, std::pair<int, int>>> link(QPointF point) const;
    // The entries the context menu shows for a link under the pointer.
    std::vector<MenuEntry> linkMenuEntries(int index, QPointF point);

    // The pointer: the cursor it shows, the chip hover and the block under
    // the caret. The gutter and the table controls follow `pointerTracked`
    // and `pointerLeft`.
    void pointerMoved(QPointF point);
    void applyCursor(QPointF point);
    void clearTextCursor();
    void followPointerAfterScroll();
    void reevaluateHover();
    void updateCaretBlock();
    void refreshOverlays();
    std::optional<QPoint> pointerInWindow;
    bool pointerFollowQueued = false;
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
    friend class PageObjects;
    friend class TableRows; // hands the page the drags over a table that are the page's
    double now() const { return m_clock(); }
    void noteContentsChange(int position, int removed, int added);
    void noteUndone(int location, int length, int delta);
    // The editor's own change step after the text system edited: restyles
    // what changed, numbers lists and tells the host.
    void finishEdits();
    void selectionMoved();
    // Taken out of its window: the popover, find and the coworker's view of
    // the selection let go of it; it can join a window again.
    void leftWindow();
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
    bool startsWithBlockAttachment(int start) const;
    void drawLineHint(QPainter& painter);
    void drawPagePlaceholder(QPainter& painter);
    // Removes whole paragraphs; the paragraph that moves up keeps its keys.
    void removeWholeParagraphs(int start, int length);
    void setBlockSelected(const std::shared_ptr<PageBlockAttachment>& attachment, bool selected);
    // One character's box in the viewport; none off the layout.
    std::optional<QRectF> characterBox(int index) const;
    // The link address a character carries, and the run of characters around it that carry it.
    QString linkHref(int index) const;
    std::pair<int, int> linkRun(int index) const;

    PageStyle::Look m_look;
    PageObjects* m_objects = nullptr;
    PageBlockViews* m_blockViews = nullptr;
    TextBubble* m_bubble = nullptr;
    BlockGutter* m_gutter = nullptr;
    QHash<int, QString> m_undoNames; // by the storage's undo count after the step
    // Undo counts at which a step goes on into the one above it: the text
    // system writes the emptied line's format as a step of its own.
    QSet<int> m_undoJoins;
    int m_joinPending = -1;
    PageDropLine* m_dropLine = nullptr;
    std::unique_ptr<PageChipControl> m_chips;
    std::unique_ptr<PageSlashMenu> m_slash;
    std::unique_ptr<PageMentionPicker> m_mentions;
    std::unique_ptr<PageSelectionContext> m_context;
    std::optional<Qt::CursorShape> m_textCursor; // the cursor this view set last
    std::optional<int> m_placeholderAt;
    bool m_wasEmptyPage = false;
    qint64 m_generation = 0;
    bool m_closed = false;
    bool m_undoing = false;
    bool m_undoEcho = false;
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
