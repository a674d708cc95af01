#include "pages/editor/PageTextView.h"
#include "pages/tables/TableControls.h"
#include "pages/document/PageTable.h"

#include "library/Library.h"
#include "pages/editor/PageDeletion.h"
#include "pages/editor/PageDropTarget.h"
#include "pages/editor/PageEditorCoordinator.h"
#include "pages/editor/PageLayoutKeeper.h"
#include "pages/editor/PageListNumbers.h"
#include "pages/editor/PagePasteboard.h"
#include "interface/CaretFit.h"
#include "pages/editor/PageChipControl.h"
#include "pages/tools/PageMentionPicker.h"
#include "pages/editor/PageSelectionContext.h"
#include "pages/tools/PageSlashMenu.h"
#include "pages/tools/PageFind.h"
#include "pages/tools/PageFindKeys.h"
#include "pages/blocks/BlockGutter.h"
#include "pages/tools/TextBubble.h"

#include "pages/document/PageBlockAttachment.h"
#include "pages/blocks/PageBlockViews.h"
#include "pages/document/PageKeys.h"
#include "pages/blocks/PageObjects.h"
#include "pages/tools/PageSuggest.h"
#include "pages/document/PageTextBridge.h"
#include "pages/document/PreWrapLayout.h"
#include "pages/editor/PageTypedShortcuts.h"
#include "pages/editor/PageUndoSteps.h"
#include "pages/editor/PageHints.h"
#include "pages/tools/PageContextMenu.h"
#include "pages/editor/PagePointer.h"
#include "pages/editor/PageKeyCommands.h"
#include "pages/editor/PageClicks.h"
#include "platform/ProbeTotals.h"
#include "platform/UndoManager.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTimer>

namespace corbelia {

namespace {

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
    PageFindKeys::install();
    // Made first: the text's change signals reach them from the start.
    m_undo = std::make_unique<PageUndoSteps>(*this);
    m_deletion = std::make_unique<PageDeletion>(*this);
    m_lists = std::make_unique<PageListNumbers>(*this);
    m_keeper = std::make_unique<PageLayoutKeeper>(*this);
    m_pasteboard = std::make_unique<PagePasteboard>(*this);
    m_drops = std::make_unique<PageDropTarget>(*this);
    m_typed = std::make_unique<PageTypedShortcuts>(*this);
    m_hints = std::make_unique<PageHints>(*this);
    m_menu = std::make_unique<PageContextMenu>(*this);
    m_pointer = std::make_unique<PagePointer>(*this);
    m_keys = std::make_unique<PageKeyCommands>(*this);
    m_clicks = std::make_unique<PageClicks>(*this);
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
    // Lines end after a space only where the paragraph's breaks chosen
    // ahead say, as in table cells: page and cell text wrap by one rule.
    doc->setDocumentLayout(new PreWrapLayout(doc));
    m_objects = new PageObjects(this);
    doc->documentLayout()->registerHandler(PageTextBridge::attachmentObjectType, m_objects);
    m_blockViews = new PageBlockViews(this);
    m_gutter = new BlockGutter(*this);
    PageStyle::registerLook(m_look, doc);
    QPalette pal = palette();
    pal.setColor(QPalette::Base, Qt::white);
    pal.setColor(QPalette::Text, PageStyle::standardPalette().fg);
    setPalette(pal);
    connect(doc, &QTextDocument::contentsChange, this, &PageTextView::noteContentsChange);
    // With the keystroke probe on, the layout each edit runs counts under
    // "page.layout": from the change to the repaint request that ends it.
    auto layoutClock = std::make_shared<std::optional<QElapsedTimer>>();
    connect(doc, &QTextDocument::contentsChange, this, [layoutClock] {
        if (!ProbeTotals::isOn()) return;
        layoutClock->emplace();
        (*layoutClock)->start();
    });
    connect(doc->documentLayout(), &QAbstractTextDocumentLayout::update, this, [layoutClock] {
        if (!*layoutClock) return;
        ProbeTotals::add(QStringLiteral("page.layout"), double((*layoutClock)->nsecsElapsed()) / 1e9);
        layoutClock->reset();
    });
    connect(doc, &QTextDocument::undoCommandAdded, this, [this] { m_undo->stepAdded(); });
    connect(this, &QTextEdit::cursorPositionChanged, this, &PageTextView::selectionMoved);
    connect(this, &QTextEdit::selectionChanged, this, &PageTextView::selectionMoved);
    // The pointer drives the cursor and the hover controls; a scroll under
    // a still pointer moves them too.
    viewport()->setMouseTracking(true);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { m_pointer->followAfterScroll(); });
    m_slash = std::make_unique<PageSlashMenu>(*this);
    m_chips = std::make_unique<PageChipControl>(*this);
    m_context = std::make_unique<PageSelectionContext>(*this);
    m_mentions = std::make_unique<PageMentionPicker>(*this);
    // The caret is the fitted one: as tall as the typing font, and none on
    // the line of a table, picture or embed (the block is drawn selected).
    CaretFit::PageHooks& hooks = CaretFit::pageHooks();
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
    ensureTrailingNewline();
    restyleAll();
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
    m_restyling = true;
    PageTextBridge::load(*document(), text);
    m_restyling = false;
    PageStyle::registerLook(m_look, document());
    restyleAll();
    updateTopInset();
    m_undo->clear();
    m_pending.reset();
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
    bool tables = false;
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next()) {
        const std::shared_ptr<PageBlockAttachment> a = blockAttachment(b.position());
        if (a && a->kind() == PageBlockAttachment::Kind::table) {
            a->table()->setEditable(!reading);
            tables = true;
        }
    }
    // A page that opened locked made no table controls with its tables.
    if (!reading && tables) TableControls::of(*this);
    if (reading) {
        // The handles, table controls and bubble hide in text that cannot change.
        m_gutter->refresh();
        if (TableControls* controls = TableControls::find(*this)) controls->refresh();
        if (m_bubble) m_bubble->hide();
    } else if (m_pointer->inWindow && window()) {
        // Editable again under a resting pointer: the handles and table
        // controls show where it rests, without waiting for it to move.
        const QPoint at = viewport()->mapFrom(window(), *m_pointer->inWindow);
        if (viewport()->rect().contains(at)) {
            m_gutter->hover(at.y());
            if (TableControls* controls = TableControls::find(*this)) controls->pointerMoved(at);
        }
    }
    m_hints->update(true);
    viewport()->update();
}

void PageTextView::close() {
    m_closed = true;
}

bool PageTextView::composing() const {
    const QTextBlock b = textCursor().block();
    return b.isValid() && b.layout() && !b.layout()->preeditAreaText().isEmpty();
}

void PageTextView::noteContentsChange(int position, int removed, int added) {
    ++m_generation;
    if (m_undo->undoing()) m_undo->noteUndone(position, added, added - removed);
    // Only a change of formats can make or unmake a numbered item without
    // changing the number of blocks.
    if (added == removed && !m_restyling) m_lists->noteFormatChange();
    if (m_restyling) return;
    // Any edit drops a block picked by a first Delete.
    m_deletion->clearPick();
    const int from = position;
    const int to = position + added;
    if (!m_pending) m_pendingBlocks = document()->blockCount();
    m_pending = m_pending ? std::make_pair(std::min(m_pending->first, from), std::max(m_pending->second, to))
                          : std::make_pair(from, to);
    if (!m_finishing && !m_inKey) {
        QPointer<PageTextView> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self) self->finishEdits();
        });
    }
}


void PageTextView::finishEdits() {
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
        join.joinPreviousEditBlock();
        PageStyle::restyleAround(doc, std::clamp(from, 0, count - 1), std::max(to - from, 0));
        join.endEditBlock();
    } else {
        PageStyle::restyleAround(doc, std::clamp(from, 0, count - 1), std::max(to - from, 0));
    }
    m_restyling = false;
    m_pending.reset();
    m_lists->renumber(true);
    m_finishing = false;
    repairCaretParagraph();
    m_hints->update(true);
    Q_EMIT textEdited();
}

void PageTextView::didChangeText() {
    finishEdits();
    m_lists->renumber(true);
    repairCaretParagraph();
    viewport()->update();
    QPointer<PageTextView> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self) self->m_hints->update(true);
    });
}

void PageTextView::undo() {
    m_undo->undo();
}

void PageTextView::redo() {
    m_undo->redo();
}

void PageTextView::breakUndoCoalescing() {
    // The storage merges a typed character into the previous typing step
    // only while the document counts as modified since its last mark.
    document()->setModified(false);
}






std::pair<int, int> PageTextView::currentParagraphRange() const {
    const int last = std::max(document()->characterCount() - 1, 0);
    const QTextBlock b = document()->findBlock(std::min(textCursor().selectionStart(), last));
    return {b.position(), b.length()};
}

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
    selectAll();
}

void PageTextView::selectionMoved() {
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
    m_previousCaret = textCursor().position();
    const std::optional<PageDeletion::Pick>& pick = m_deletion->picked();
    if (pick && (textCursor().hasSelection() || textCursor().position() != pick->caret))
        m_deletion->clearPick();
    // A caret moved away from a command or a name being typed, or a
    // selection made over it, ends it.
    if (m_slash->at && !m_slash->query()) m_slash->close();
    if (m_mentions->at && !m_mentions->query()) m_mentions->close();
    updateCaretBlock();
    m_hints->update(false);
    resetTypingAttributes();
    if (m_bubble || textCursor().hasSelection()) textBubble().selectionSettled();
    m_context->schedule();
}

bool PageTextView::event(QEvent* event) {
    if (event->type() == QEvent::ParentChange && !parentWidget()) leftWindow();
    return QTextEdit::event(event);
}

bool PageTextView::focusNextPrevChild(bool next) {
    // The text keeps Tab for its lists; a stop inside it, a table resting
    // after Escape, hands Tab on as any other stop does.
    if (!hasFocus()) return QAbstractScrollArea::focusNextPrevChild(next);
    return QTextEdit::focusNextPrevChild(next);
}

void PageTextView::leftWindow() {
    if (PageSuggest::shared().owner() == this) PageSuggest::shared().dismiss();
    if (PageFind::shared().view() == this) PageFind::shared().close(false);
    m_context->withdraw();
}

TextBubble& PageTextView::textBubble() {
    if (!m_bubble) m_bubble = new TextBubble(*this);
    return *m_bubble;
}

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

void PageTextView::setLook(const PageStyle::Look& look) {
    if (look == m_look) return;
    m_keeper->applyLook(look);
}

void PageTextView::setLocked(bool locked) {
    setReading(locked);
}

void PageTextView::apply(const PageSettings& settings) {
    QJsonObject attrs = docAttrs.value_or(QJsonObject());
    settings.write(attrs);
    docAttrs = attrs;
    PageStyle::Look look = m_look;
    look.family = settings.font;
    look.small = settings.smallText;
    setLook(look);
    setLocked(settings.locked);
}

void PageTextView::resizeEvent(QResizeEvent* event) {
    m_keeper->beforeResize(*event);
    QTextEdit::resizeEvent(event);
    m_keeper->afterResize(*event);
}

} // namespace corbelia
