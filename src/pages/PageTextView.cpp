/*
 * The core of the page editor: a QTextEdit that styles its text after edits and keeps its own
 * account of undo steps. Document changes reach noteContentsChange(), which widens m_pending;
 * finishEdits(), called by didChangeText() or from the event loop, restyles that range, renumbers
 * lists and emits textEdited(). m_restyling marks the view's own writes, so that styling does not
 * queue more styling. Undo and redo bypass that path: they gather the touched range in m_undone,
 * and afterUndo() repairs it and places the caret. Caret moves go through selectionMoved().
 */
#include "pages/PageTextView.h"
#include "interface/CaretFit.h"
#include "pages/PageChipControl.h"
#include "pages/PageMentionPicker.h"
#include "pages/PageSelectionContext.h"
#include "pages/PageSlashMenu.h"
#include "pages/PageFind.h"
#include "pages/BlockGutter.h"
#include "pages/TextBubble.h"

#include "pages/PageBlockAttachment.h"
#include "pages/PageBlockViews.h"
#include "pages/PageKeys.h"
#include "pages/PageObjects.h"
#include "pages/PageSuggest.h"
#include "pages/PageTextBridge.h"
#include "platform/UndoManager.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTimer>

namespace corbelia {

namespace {

// Seconds since the first call, from one timer shared by all views. Being monotonic, it does not
// jump when the system clock is set.
double monotonicSeconds() {
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return double(timer.nsecsElapsed()) / 1e9;
}

} // namespace

PageTextView::PageTextView(QWidget* parent)
    : QTextEdit(parent)
    , m_clock(monotonicSeconds) {
    setFrameShape(QFrame::NoFrame);
    setAcceptRichText(true);
    setUndoRedoEnabled(true);
    setTabChangesFocus(false);
    // Page text wraps at the view's width; blocks are as wide as the text.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QTextDocument* doc = document();
    doc->setDocumentMargin(0);
    QTextOption option = doc->defaultTextOption();
    option.setTabStopDistance(28);
    doc->setDefaultTextOption(option);
    m_objects = new PageObjects(this);
    // The layout asks this handler for the size and the painting of each character that has the
    // attachment object type.
    doc->documentLayout()->registerHandler(PageTextBridge::attachmentObjectType, m_objects);
    m_blockViews = new PageBlockViews(this);
    m_gutter = new BlockGutter(*this);
    PageStyle::registerLook(m_look, doc);
    QPalette pal = palette();
    pal.setColor(QPalette::Base, Qt::white);
    pal.setColor(QPalette::Text, PageStyle::standardPalette().fg);
    setPalette(pal);
    connect(doc, &QTextDocument::contentsChange, this, &PageTextView::noteContentsChange);
    connect(doc, &QTextDocument::undoCommandAdded, this, [this] {
        // The document keeps steps beyond the limit, so the floor hides them: with a limit of 100
        // and 103 steps it rises to 3, and canUndo() turns false when 3 are left.
        m_undoFloor = std::max(m_undoFloor, document()->availableUndoSteps() - levelsOfUndo);
        // A new step takes the place (and drops the name) of any undone one.
        m_undoNames.remove(document()->availableUndoSteps());
        const int count = document()->availableUndoSteps();
        // Joins are stored as step counts, and a new step overwrites the undone ones. With 5 steps
        // now available, entries of 4 and above are stale, except the one just being recorded.
        m_undoJoins.removeIf([this, count](int at) { return at >= count - 1 && at != m_joinPending; });
    });
    // One move can raise both signals, so selectionMoved() has to bear being run twice for it.
    connect(this, &QTextEdit::cursorPositionChanged, this, &PageTextView::selectionMoved);
    connect(this, &QTextEdit::selectionChanged, this, &PageTextView::selectionMoved);
    // The pointer drives the cursor and the hover controls; a scroll under
    // a still pointer moves them too.
    viewport()->setMouseTracking(true);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &PageTextView::followPointerAfterScroll);
    m_slash = std::make_unique<PageSlashMenu>(*this);
    m_chips = std::make_unique<PageChipControl>(*this);
    m_context = std::make_unique<PageSelectionContext>(*this);
    m_mentions = std::make_unique<PageMentionPicker>(*this);
    // The caret is the fitted one: as tall as the typing font, and none on
    // the line of a table, picture or embed (the block is drawn selected).
    CaretFit::PageHooks& hooks = CaretFit::pageHooks();
    // The hooks serve every page view and are set by the first one, so they work from the widget
    // passed in and must not capture this.
    if (!hooks.isPageTextView) {
        hooks.isPageTextView = [](const QWidget* w) { return qobject_cast<const PageTextView*>(w) != nullptr; };
        hooks.blockBeginsParagraph = [](const QWidget* w, int position) {
            const auto* view = qobject_cast<const PageTextView*>(w);
            return view && view->startsWithBlockAttachment(view->document()->findBlock(position).position());
        };
        hooks.paragraphFont = [](const QWidget* w) {
            const auto* view = qobject_cast<const PageTextView*>(w);
            return view ? PageStyle::font(Block::p, false, false, false, view->look()) : w->font();
        };
    }
    CaretFit::follow(this);
    m_lookWork.setInterval(4);
    connect(&m_lookWork, &QTimer::timeout, this, &PageTextView::continueLookWork);
    ensureTrailingNewline();
    restyleAll();
    // Comes last, so that undo cannot take back the trailing newline and the first styling.
    doc->clearUndoRedoStacks();
}

PageTextView::~PageTextView() {
    m_context->withdraw();
    // The block views follow the scroll bars and the viewport, which go
    // while the view is taken down.
    delete m_blockViews;
    m_blockViews = nullptr;
    // The gutter and the bubble watch this view's events: they go while it
    // is still whole.
    delete m_gutter;
    m_gutter = nullptr;
    delete m_bubble;
    m_bubble = nullptr;
    if (PageSuggest::shared().owner() == this) PageSuggest::shared().dismiss();
}

const QList<Block>& PageTextView::notesBlocks() {
    static const QList<Block> kinds{Block::p, Block::ul, Block::ol, Block::todo, Block::done, Block::quote};
    return kinds;
}

void PageTextView::setPageText(const AttributedText& text) {
    // Loading raises contentsChange like any edit; the flag keeps it from being queued as one.
    m_restyling = true;
    PageTextBridge::load(*document(), text);
    m_restyling = false;
    PageStyle::registerLook(m_look, document());
    restyleAll();
    updateTopInset();
    // Has to follow restyleAll() and the load, whose changes would otherwise be left as steps that
    // undo could reach.
    clearUndo();
    m_pending.reset();
    m_undone.reset();
    refreshOverlays();
    // A page opens at its start.
    QTextCursor start(document());
    setTextCursor(start);
    verticalScrollBar()->setValue(0);
}

AttributedText PageTextView::pageText() const {
    return PageTextBridge::text(*document());
}

void PageTextView::setReading(bool reading) {
    if (reading == isReadOnly()) return;
    setReadOnly(reading);
    viewport()->update();
}

void PageTextView::close() {
    m_closed = true;
}

// Text still being composed is held by the block's layout and is not yet in the document, so it
// has to be looked for there.
bool PageTextView::composing() const {
    const QTextBlock b = textCursor().block();
    return b.isValid() && b.layout() && !b.layout()->preeditAreaText().isEmpty();
}

// Counts the change and adds it to the pending range without touching the text, since the document
// is still reporting its edit.
void PageTextView::noteContentsChange(int position, int removed, int added) {
    ++m_generation;
    if (m_undoing) noteUndone(position, added, added - removed);
    // Only a change of formats can make or unmake a numbered item without
    // changing the number of blocks.
    if (added == removed && !m_restyling) ++m_formatChanges;
    if (m_restyling) return;
    // Any edit drops a block picked by a first Delete.
    clearBackspacePick();
    const int from = position;
    const int to = position + added;
    if (!m_pending) m_pendingBlocks = document()->blockCount();
    // The range grows to cover all changes so far: 10 to 12 and then 30 to 31 gives 10 to 31,
    // including the untouched text between.
    m_pending = m_pending ? std::make_pair(std::min(m_pending->first, from), std::max(m_pending->second, to))
                          : std::make_pair(from, to);
    // One pass from the event loop settles a whole burst of changes, since later calls find
    // nothing pending. Inside finishEdits() or a key press no pass is scheduled here.
    if (!m_finishing && !m_inKey) {
        QPointer<PageTextView> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self) self->finishEdits();
        });
    }
}

void PageTextView::noteUndone(int location, int length, int delta) {
    if (location < 0) return;
    if (!m_undone) {
        m_undone = std::make_pair(location, length);
        return;
    }
    // The range so far is first moved by what the new change shifted, then joined with it. With 20
    // and length 5 noted, a change at 10 of length 3 that adds 3 moves it to 23, and the result is
    // 10 with length 18.
    auto [loc, len] = *m_undone;
    if (loc >= location)
        loc = std::max(loc + delta, 0);
    else if (location < loc + len)
        len = std::max(len + delta, 0);
    const int start = std::min(loc, location);
    const int end = std::max(loc + len, location + length);
    m_undone = std::make_pair(start, end - start);
}

void PageTextView::finishEdits() {
    // The flag stops the method from entering itself through the changes it makes.
    if (m_finishing || !m_pending) return;
    m_finishing = true;
    const auto [from, to] = *m_pending;
    m_pending.reset();
    m_restyling = true;
    QTextDocument* doc = document();
    const int count = doc->characterCount();
    const QTextBlock first = doc->findBlock(std::clamp(from, 0, count - 1));
    if (doc->blockCount() == m_pendingBlocks && first == doc->findBlock(std::clamp(to, 0, count - 1))) {
        // Characters typed or removed inside one paragraph change no kind,
        // so its neighbours' spacing stays as it is.
        PageStyle::restyleParagraph(doc, first, m_look, PageStyle::palette(m_look));
    } else if (doc->isUndoAvailable()) {
        // The styles of the paragraphs an edit joined or split belong to
        // that edit's step, so one undo takes both back.
        QTextCursor join(doc);
        // Needs an earlier step to join, which is why this branch is taken only when undo is
        // available.
        join.joinPreviousEditBlock();
        PageStyle::restyleAround(doc, std::clamp(from, 0, count - 1), std::max(to - from, 0));
        join.endEditBlock();
    } else {
        PageStyle::restyleAround(doc, std::clamp(from, 0, count - 1), std::max(to - from, 0));
    }
    m_restyling = false;
    m_pending.reset();
    // m_finishing is still set here, so changes made by the renumbering do not schedule another
    // pass.
    renumberLists(true);
    m_finishing = false;
    repairCaretParagraph();
    updatePlaceholder(true);
    Q_EMIT textEdited();
}

// To be called after an edit made in code, once its edit block is closed: it settles the text at
// once and does not wait for the event loop.
void PageTextView::didChangeText() {
    finishEdits();
    // Repeated here because finishEdits() returns early, before these two, when nothing is
    // pending.
    renumberLists(true);
    repairCaretParagraph();
    viewport()->update();
    QPointer<PageTextView> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self) self->updatePlaceholder(true);
    });
}

void PageTextView::breakUndoCoalescing() {
    // The storage merges a typed character into the previous typing step
    // only while the document counts as modified since its last mark.
    document()->setModified(false);
}

bool PageTextView::canUndo() const {
    return document()->availableUndoSteps() > m_undoFloor;
}

// The floor and the stored carets refer to step counts, which start again from zero, so they have
// to go along with the steps.
void PageTextView::clearUndo() {
    document()->clearUndoRedoStacks();
    m_undoFloor = 0;
    m_undoCarets.clear();
}

// Undoes the view's own steps first; when those are used up, the request goes to the page's
// history, if it has something to undo.
void PageTextView::undoStep() {
    if (!canUndo()) {
        if (pageHistory && pageHistory->canUndo()) {
            pageHistory->undo();
            Q_EMIT undoPerformed();
        }
        return;
    }
    // Settles waiting edits first, so that their styling joins the step about to be undone and
    // does not come after it.
    finishEdits();
    m_undone.reset();
    if (auto it = m_undoCarets.constFind(document()->availableUndoSteps()); it != m_undoCarets.constEnd())
        m_undoCaret = *it;
    // The first flag makes noteContentsChange() record what is touched, the second keeps it from
    // queuing the change as an edit.
    m_undoing = true;
    m_restyling = true;
    document()->undo();
    // A step the text system split in two is undone whole.
    while (m_undoJoins.contains(document()->availableUndoSteps()) && document()->isUndoAvailable())
        document()->undo();
    m_restyling = false;
    m_undoing = false;
    afterUndo();
    Q_EMIT undoPerformed();
}

void PageTextView::redoStep() {
    if (!document()->isRedoAvailable()) {
        if (pageHistory && pageHistory->canRedo()) {
            pageHistory->redo();
            Q_EMIT undoPerformed();
        }
        return;
    }
    finishEdits();
    m_undone.reset();
    m_undoing = true;
    m_restyling = true;
    document()->redo();
    // The same joins read the other way: from 3 a redo reaches 4, which is in the set, so another
    // one goes on to 5.
    while (m_undoJoins.contains(document()->availableUndoSteps()) && document()->isRedoAvailable())
        document()->redo();
    m_restyling = false;
    m_undoing = false;
    afterUndo();
    Q_EMIT undoPerformed();
}

void PageTextView::afterUndo() {
    QTextDocument* doc = document();
    const int length = doc->characterCount();
    if (!m_undone || length <= 1) {
        m_undone.reset();
        // True just while the signal is sent, so a directly connected slot can tell an undo or
        // redo from typing.
        m_undoEcho = true;
        Q_EMIT textEdited();
        m_undoEcho = false;
        return;
    }
    const auto [loc, len] = *m_undone;
    // Widened by one on each side to reach the neighbouring paragraphs: a change at 20 of length 5
    // is looked at from 19 to 26, within the document's length.
    const int lo = std::max(std::min(length, loc) - 1, 0);
    const int hi = std::max(std::min(loc + len + 1, length), lo);
    // An undo that takes a block attachment out of its paragraph leaves an
    // empty kept-node paragraph: it becomes a plain one.
    m_restyling = true;
    bool repaired = false;
    for (QTextBlock b = doc->findBlock(lo); b.isValid() && b.position() <= hi; b = b.next()) {
        if (b.length() == 1 && PageStyle::block(b) == Block::raw && !blockAttachment(b.position())) {
            repaired = true;
            setParagraphKeys(b, [](QTextBlockFormat& f) {
                f.clearProperty(PageTextBridge::property(PageKey::raw));
                f.setProperty(PageTextBridge::property(PageKey::block), toText(Block::p));
                f.setProperty(PageTextBridge::property(PageKey::depth), qlonglong(0));
            });
        }
    }
    // An undo puts back text that was styled already; restyling it anyway
    // would write a step of its own and lose the redo.
    if (repaired) PageStyle::restyleAround(doc, lo, hi - lo);
    m_restyling = false;
    const int caret = std::min(std::max(length - 2, 0), loc);
    // Copied for the deferred call, because m_undone is emptied before that runs.
    const std::pair<int, int> changed = *m_undone;
    m_undone.reset();
    QPointer<PageTextView> self(this);
    // After the text system has put its own selection.
    QTimer::singleShot(0, this, [self, caret, changed] {
        if (!self) return;
        const int end = self->document()->characterCount() - 1;
        if (caret >= end) return;
        QTextCursor c = self->textCursor();
        // The caret stored with the step wins. Failing that, a selection that starts inside the
        // changed range stays: for 20 with length 5, a start at 25 is kept and one at 26 moves to
        // the fallback.
        if (self->m_undoCaret && *self->m_undoCaret < end) {
            c.setPosition(*self->m_undoCaret);
        } else {
            const int start = c.selectionStart();
            if (start < changed.first || start > changed.first + changed.second) c.setPosition(caret);
        }
        self->m_undoCaret.reset();
        self->setTextCursor(c);
        self->scrollToShow(c.selectionStart(), c.selectionEnd() - c.selectionStart(), 105.6);
    });
    renumberLists(true);
    resetTypingAttributes();
    updateTopInset();
    // Drops whatever the repairs above left pending; a later finishEdits() would restyle it, write
    // a new step and so lose the redo.
    m_pending.reset();
    m_undoEcho = true;
    Q_EMIT textEdited();
    m_undoEcho = false;
}

// Gives the start and length of the paragraph where the selection begins. The length counts the
// separator, so an empty paragraph has 1 and callers subtract 1 for the text.
std::pair<int, int> PageTextView::currentParagraphRange() const {
    const int last = std::max(document()->characterCount() - 1, 0);
    const QTextBlock b = document()->findBlock(std::min(textCursor().selectionStart(), last));
    return {b.position(), b.length()};
}

// The first call selects the paragraph's text, the next one the document. In "abc" and "de" (total
// 7) with the caret in "de", location is 4 and n is 2, so 4 to 6 is selected; the second call
// finds that range already set. An empty paragraph, or one that is the whole text, goes straight
// to everything.
void PageTextView::selectAllTwoStep() {
    const auto [location, length] = currentParagraphRange();
    const int n = length - 1;
    const QTextCursor c = textCursor();
    const int total = document()->characterCount();
    const bool already = c.selectionStart() == location && c.selectionEnd() == location + n;
    if (n >= 1 && !already && c.selectionStart() >= location && c.selectionEnd() <= location + length &&
        n < total - 1) {
        QTextCursor p(document());
        p.setPosition(location);
        p.setPosition(location + n, QTextCursor::KeepAnchor);
        setTextCursor(p);
        return;
    }
    m_selectingAll = true;
    selectAll();
    m_selectingAll = false;
}

void PageTextView::selectionMoved() {
    // Setting the cursor below raises the same signals again; this ends that inner call.
    if (m_selecting) return;
    QTextCursor c = textCursor();
    const int previous = m_previousCaret;
    if (!c.hasSelection()) {
        const auto [loc, len] = adjustSelectionRange(c.position(), 0, false, previous);
        if (loc != c.position()) {
            m_selecting = true;
            c.setPosition(loc);
            setTextCursor(c);
            m_selecting = false;
        }
    }
    // Stored after the correction, so the next move's direction is judged from where the caret
    // really came to rest.
    m_previousCaret = textCursor().position();
    if (backspacePick && (textCursor().hasSelection() || textCursor().position() != backspacePick->caret))
        clearBackspacePick();
    updateCaretBlock();
    updatePlaceholder(false);
    resetTypingAttributes();
    // textBubble() creates the bubble on first use, so it is not called until there is a selection
    // to show it for.
    if (m_bubble || textCursor().hasSelection()) textBubble().selectionSettled();
    m_context->schedule();
}

bool PageTextView::event(QEvent* event) {
    if (event->type() == QEvent::ParentChange && !parentWidget()) leftWindow();
    return QTextEdit::event(event);
}

// Lets go of the shared popup and find bar if they are attached to this view, since both outlast
// it.
void PageTextView::leftWindow() {
    if (PageSuggest::shared().owner() == this) PageSuggest::shared().dismiss();
    if (PageFind::shared().view() == this) PageFind::shared().close(false);
    m_context->withdraw();
}

TextBubble& PageTextView::textBubble() {
    if (!m_bubble) m_bubble = new TextBubble(*this);
    return *m_bubble;
}

// Keeps the caret off a divider line by carrying it on in the direction it was going. For a
// divider at 10, coming from 14 gives 9 and coming from 9 gives 11. At the document's first or
// last paragraph it turns back instead, and a lone divider keeps the caret. A real selection, or
// one still being made, is only clamped to the text.
std::pair<int, int> PageTextView::adjustSelectionRange(int location, int length, bool stillSelecting,
                                                       int previous) const {
    const QTextDocument* doc = document();
    const int total = doc->characterCount();
    const int last = std::max(total - 1, 0);
    int loc = std::min(location, last);
    int len = std::min(length, last - loc);
    if (stillSelecting || len != 0 || total < 2) return {loc, len};
    const QTextBlock b = doc->findBlock(loc);
    if (b.length() != 1 || PageStyle::block(b) != Block::hr) return {loc, len};
    const int start = b.position();
    const bool atStart = start == 0;
    const bool isLast = !b.next().isValid();
    if (loc < previous) {
        if (!atStart) return {start - 1, 0};
        if (!isLast) return {start + 1, 0};
        return {loc, 0};
    }
    if (!isLast) return {start + 1, 0};
    if (!atStart) return {start - 1, 0};
    return {loc, 0};
}

} // namespace corbelia
