/*
 * Shows a bar of formatting actions beside the text selected in the page or in an editable text
 * view inside it. selectionSettled waits for a drag and the current event to end; selectionChanged
 * then decides whether a bar belongs there, reads the marks of the selection and places the bar. A
 * chosen action comes back through act, which edits the target and has the bar judged again.
 * Hiding has a closing phase, and the m_hiding counter keeps its timer from taking away a bar that
 * was shown again meanwhile.
 */
#include "pages/tools/TextBubble.h"

#include "interface/CaretFit.h"
#include "interface/KeyClaims.h"
#include "interface/Motion.h"
#include "pages/blocks/BlockGutter.h"
#include "pages/document/LinkDialog.h"
#include "pages/document/PageKeys.h"
#include "pages/document/PageTextBridge.h"
#include "pages/editor/PageTextView.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>

namespace corbelia {

namespace {

bool isBreak(QChar c)
{
    return c == QChar::ParagraphSeparator || c == QLatin1Char('\n');
}

bool isLinkKey(const QKeyEvent& key)
{
    // The keypad flag is ignored, but other modifiers must be absent: Ctrl+Shift+K does not match.
    return key.key() == Qt::Key_K && (key.modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier;
}

} // namespace

TextBubble::TextBubble(PageTextView& page)
    : QObject(&page)
    , m_page(page)
{
    // Ctrl+K on a selection is the page's while its bubble shows, though the
    // window has the key for Search.
    const QPointer<TextBubble> self(this);
    KeyClaims::claim(&page, [self](const QKeyEvent& key) { return self && self->claimsLinkKey(key); });
    // Keys and focus changes reach the page itself, mouse events its viewport, so both are
    // filtered.
    page.installEventFilter(this);
    page.viewport()->installEventFilter(this);
    connect(page.document(), &QTextDocument::contentsChange, this, [this](int, int, int) { noteTextChange(); });
}

QString TextBubble::key(BubbleBar::Action action)
{
    switch (action) {
    case BubbleBar::Action::bold: return PageKey::bold;
    case BubbleBar::Action::italic: return PageKey::italic;
    case BubbleBar::Action::strike: return PageKey::strike;
    case BubbleBar::Action::code: return PageKey::code;
    case BubbleBar::Action::link: return PageKey::link;
    }
    return {};
}

// hide clears m_shownFor at once, so this is already false during the closing phase, while the
// host is still on screen.
bool TextBubble::isShown() const
{
    return m_shownFor && m_host && !m_host->isHidden();
}

// The target is held as a text edit; the cast finds its mark editing side, and gives null when the
// target is gone or has none.
MarkEditing* TextBubble::markTarget() const
{
    return m_target ? dynamic_cast<MarkEditing*>(m_target.data()) : nullptr;
}

void TextBubble::noteTextChange()
{
    // The page changing marks itself (a shortcut, or a tool) keeps the bubble.
    if (m_page.marking) return;
    hide();
}

// Does nothing during a drag and relies on eventFilter to call it again after the button is
// released.
void TextBubble::selectionSettled()
{
    // A drag still extending the selection is followed once it ends.
    if (QApplication::mouseButtons() & Qt::LeftButton) return;
    if (m_settlePending) return;
    // Several changes within one event lead to a single rebuild.
    m_settlePending = true;
    const QPointer<TextBubble> self(this);
    // The timer lets the current event finish, so focus and selection are read in their final
    // state.
    QTimer::singleShot(0, this, [self] {
        if (!self) return;
        self->m_settlePending = false;
        self->selectionChanged();
    });
}

// Judges the present selection from scratch, whatever was shown before; each failed check ends in
// hide. It may be called repeatedly, and a bar already on screen is then updated in place.
void TextBubble::selectionChanged()
{
    QWidget* focus = QApplication::focusWidget();
    if (!focus) return hide();
    QTextEdit* target = nullptr;
    if (focus == &m_page)
        target = &m_page;
    else if (auto* cell = qobject_cast<QTextEdit*>(focus); cell && m_page.isAncestorOf(cell) &&
                                                           dynamic_cast<MarkEditing*>(cell))
        target = cell;
    if (!target) return hide();
    // Set before the marks are read, because hasMark looks at m_target.
    m_target = target;
    const QTextCursor cursor = target->textCursor();
    // The start is the smaller end whichever way the selection was dragged, so the length is not
    // negative.
    const int location = cursor.selectionStart();
    const int length = cursor.selectionEnd() - location;
    if (length < 1 || target->isReadOnly()) return hide();
    // The block menu's block is picked: the menu, not the bubble, acts on it.
    if (m_page.blockGutter().picked()) return hide();
    QTextDocument* text = target->document();
    if (!text || location + length > text->characterCount()) return hide();
    // A selection of embedded objects and line breaks alone has no text to mark. One ordinary
    // character is enough to stop the loop and allow the bar.
    bool onlyBlocks = true;
    for (int i = location; i < location + length && onlyBlocks; ++i) {
        const QChar c = text->characterAt(i);
        onlyBlocks = c == objectReplacement || isBreak(c);
    }
    if (onlyBlocks) return hide();
    if (target == &m_page && m_page.isInCode(location, length)) return hide();
    const std::optional<QRectF> rect = selectionRect(location, length, target);
    if (!rect) return hide();
    BubbleBar bar;
    bar.marks = {hasMark(PageKey::bold, location, length), hasMark(PageKey::italic, location, length),
                 hasMark(PageKey::strike, location, length), hasMark(PageKey::code, location, length),
                 hasMark(PageKey::link, location, length)};
    // The number goes up for a fresh appearance, including one that interrupts closing, and stays
    // the same while a visible bar is only updated.
    if (!m_host || m_host->isHidden() || !m_shownFor) ++m_turn;
    bar.turn = m_turn;
    bar.linkKey = target == &m_page;
    const QPointer<TextBubble> self(this);
    bar.act = [self](BubbleBar::Action action) {
        if (self) self->act(action);
    };
    // hide sends this copy again with its closing flag set.
    m_lastBar = bar;
    if (m_host)
        m_host->setBar(bar);
    else
        m_host = new BubbleHost(bar, m_page.viewport());
    // The rectangle and the scroll value it was measured at belong together: place moves the one
    // by the change in the other instead of measuring again.
    m_words = *rect;
    m_wordsScroll = m_page.verticalScrollBar()->value();
    // Must precede place, which reads the host's size.
    m_host->resize(m_host->sizeHint());
    place();
    watchScrolling();
    // Makes the timer of an earlier hide void, so it cannot take this bar away.
    ++m_hiding;
    m_host->show();
    CaretFit::raiseIndicators(m_host, &m_page);
    m_shownFor = std::pair(location, length);
    m_page.blockGutter().refresh();
}

// Unites the selected part of each text line into one box, given in the coordinates of the page's
// viewport. None when nothing selected has a visible width.
std::optional<QRectF> TextBubble::selectionRect(int location, int length, QTextEdit* target) const
{
    QTextDocument* text = target->document();
    QAbstractTextDocumentLayout* layout = text->documentLayout();
    const int end = location + length;
    QRectF rect;
    for (QTextBlock block = text->findBlock(location); block.isValid() && block.position() < end;
         block = block.next()) {
        const QTextLayout* lines = block.layout();
        if (!lines) continue;
        const QPointF origin = layout->blockBoundingRect(block).topLeft();
        for (int i = 0; i < lines->lineCount(); ++i) {
            const QTextLine line = lines->lineAt(i);
            // Cuts the selection to this line. In a block at 100, a line starting at 40 with 30
            // characters covers 140 to 170, so a selection from 150 to 400 gives 150 to 170.
            // cursorToX wants positions within the block, hence the subtraction below.
            const int from = std::max(location, block.position() + line.textStart());
            const int to = std::min(end, block.position() + line.textStart() + line.textLength());
            if (to < from) continue;
            const double x1 = line.cursorToX(from - block.position());
            const double x2 = line.cursorToX(to - block.position());
            // In right-to-left text the later position can lie further left, so the smaller x is
            // the edge and the width is taken without its sign.
            const QRectF segment(origin.x() + std::min(x1, x2), origin.y() + line.y(), std::abs(x2 - x1),
                                 line.height());
            // Empty lines and lines merely touched at their end would otherwise stretch the box.
            if (segment.width() > 0.5) rect = rect.isNull() ? segment : rect.united(segment);
        }
    }
    if (rect.isNull()) return std::nullopt;
    // From the text to its viewport, then into the page's viewport.
    rect.translate(-target->horizontalScrollBar()->value(), -target->verticalScrollBar()->value());
    if (target != &m_page)
        rect.moveTopLeft(QPointF(target->viewport()->mapTo(m_page.viewport(), rect.topLeft().toPoint())));
    return rect;
}

// True when the whole selection carries the mark; a single unmarked run with text in it makes it
// false.
bool TextBubble::hasMark(const QString& key, int location, int length) const
{
    if (!m_target || !m_target->document()) return false;
    const int property = PageTextBridge::property(key);
    const bool link = key == PageKey::link;
    const int end = location + length;
    QTextDocument* text = m_target->document();
    for (QTextBlock block = text->findBlock(location); block.isValid() && block.position() < end;
         block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment run = it.fragment();
            // Only the overlap counts: for a run from 10 to 20 and a selection from 15 to 30, that
            // is 15 to 20.
            const int from = std::max(location, run.position());
            const int to = std::min(end, run.position() + run.length());
            if (to <= from) continue;
            // Runs of line breaks alone never turn a mark off.
            const QString runText = run.text().mid(from - run.position(), to - from);
            if (std::all_of(runText.begin(), runText.end(), [](QChar c) { return isBreak(c) || c == lineSeparator; }))
                continue;
            const QTextCharFormat format = run.charFormat();
            // A link's property holds its address, so its presence counts; the other marks are
            // stored as true or false.
            const bool carries = link ? format.hasProperty(property) : format.property(property).toBool();
            if (!carries) return false;
        }
    }
    return true;
}

// Works from its arguments alone, all in the coordinates of the page's viewport, and prefers a
// place above the words.
QPointF TextBubble::placement(const QRectF& words, QSizeF size, const QRectF& visible, double topLine,
                              double textTop)
{
    const double w = size.width(), h = size.height();
    double y;
    // A tall selection that starts above the top line gets the bar pinned there, over the text.
    // With topLine 63.8 and a bar 40 high, this needs words reaching below 117.
    if (words.top() < topLine && h + topLine + 13.2 < words.bottom()) {
        y = topLine;
    } else {
        // For the same bar, words starting at 300 put it at 253.4. Words from 80 to 100 would put
        // it at 33.4, above the top line, so it goes below them at 106.6.
        y = words.top() - 6.6 - h;
        if (y < std::max(topLine, textTop)) y = words.bottom() + 6.6;
    }
    double x = words.center().x() - w / 2;
    // The limits hold only while the words are in sight; after that the bar scrolls away with
    // them. In a narrow view the left margin wins over the right one.
    if (words.intersects(visible)) {
        x = std::max(visible.left() + 8.8, std::min(visible.right() - w - 8.8, x));
        y = std::max(std::max(visible.top(), topLine), std::min(visible.bottom() - h - 8.8, y));
    }
    return {x, y};
}

void TextBubble::place()
{
    if (!m_host) return;
    QWidget* viewport = m_page.viewport();
    // The page may be scrolled by its own bar or by a scroll area around it.
    QRectF visible = viewport->visibleRegion().boundingRect();
    // The visible region can be empty, for example before the page is on screen; the whole
    // viewport then stands in.
    if (visible.isEmpty()) visible = viewport->rect();
    const double topLine = visible.top() + (m_page.inMain ? 63.8 : 22);
    // Where the text begins below its top margin: a margin of 40 scrolled by 100 gives -60.
    const double textTop =
        m_page.document()->rootFrame()->frameFormat().topMargin() - m_page.verticalScrollBar()->value();
    // Words measured at scroll 100 are moved up by 60 once the page stands at 160.
    const QRectF words = m_words.translated(0, m_wordsScroll - m_page.verticalScrollBar()->value());
    const QPointF at = placement(words, m_host->size(), visible, topLine, textTop);
    m_host->move(int(std::lround(at.x())), int(std::lround(at.y())));
}

void TextBubble::watchScrolling()
{
    // The connections are made once and stay for the life of this object; their callback does
    // nothing while no bar is shown.
    if (m_scrollWatched) return;
    m_scrollWatched = true;
    const QPointer<TextBubble> self(this);
    auto replace = [self] {
        if (self && self->isShown()) self->place();
    };
    connect(m_page.verticalScrollBar(), &QScrollBar::valueChanged, this, replace);
    for (QWidget* up = m_page.parentWidget(); up; up = up->parentWidget())
        if (auto* area = qobject_cast<QAbstractScrollArea*>(up)) {
            connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, replace);
            // Only the nearest scroll area around the page is followed.
            break;
        }
}

void TextBubble::act(BubbleBar::Action action)
{
    MarkEditing* target = markTarget();
    if (!target) return;
    // selectionChanged hides the bar unless the target has the focus, so the focus goes back
    // before anything else.
    if (m_target->window()) m_target->setFocus(Qt::OtherFocusReason);
    if (action != BubbleBar::Action::link) {
        // Changing a format also reports a change of the document, which may lead to hide; the
        // flag makes hide do nothing meanwhile.
        m_acting = true;
        target->toggleMark(key(action));
        m_acting = false;
        // Reads the marks again, so the bar shows the result of the toggle.
        selectionChanged();
        return;
    }
    const QTextCursor cursor = m_target->textCursor();
    const int location = cursor.selectionStart();
    const int length = cursor.selectionEnd() - location;
    QString current;
    // The position after the first selected character must exist. In "abc", characterCount is 4,
    // so a start of up to 2 passes.
    if (QTextDocument* text = m_target->document(); text && location < text->characterCount() - 1) {
        QTextCursor at(text);
        // A cursor reports the format of the character before it, so the first selected character
        // is read from one position further on.
        at.setPosition(location + 1);
        current = at.charFormat().property(PageTextBridge::property(PageKey::link)).toString();
    }
    const QPointer<QTextEdit> view = m_target;
    // Puts focus and selection back after the dialog, on acceptance as well as on cancelling. The
    // view is held weakly, as it may be gone by then.
    auto restore = [view, location, length] {
        if (!view) return;
        if (view->window()) view->setFocus(Qt::OtherFocusReason);
        QTextCursor again(view->document());
        again.setPosition(location);
        again.setPosition(location + length, QTextCursor::KeepAnchor);
        view->setTextCursor(again);
    };
    LinkDialog::shared().open(
        current,
        [view, restore](const std::optional<QString>& href) {
            if (!view) return;
            // setLink is given no range, so the selection has to be in place first.
            restore();
            if (auto* editing = dynamic_cast<MarkEditing*>(view.data())) editing->setLink(href);
        },
        [restore] { restore(); });
    selectionChanged();
}

bool TextBubble::claimsLinkKey(const QKeyEvent& key) const
{
    // Asks for a selection in the page itself, in line with bar.linkKey, which is set only when
    // the page is the target.
    return isLinkKey(key) && m_page.textCursor().hasSelection() && isShown();
}

// The result tells eventFilter whether the key was used; when false, the key goes on as usual.
bool TextBubble::linkShortcut()
{
    if (!isShown()) return false;
    act(BubbleBar::Action::link);
    return true;
}

// Hides in two steps: the bar is first redrawn as closing, then the host disappears after 90 ms,
// stretched by the slow motion factor.
void TextBubble::hide()
{
    if (m_acting) return;
    m_shownFor.reset();
    if (!m_host || m_host->isHidden()) return;
    // Already closing: the running timer is left to finish.
    if (!m_lastBar || m_lastBar->closing) return;
    // If this hide takes number 5 and a new selection shows the bar again, the counter is at 6
    // when the timer fires, and the host stays.
    const int token = ++m_hiding;
    m_lastBar->closing = true;
    m_host->setBar(*m_lastBar);
    const QPointer<TextBubble> self(this);
    QTimer::singleShot(int(std::lround(90 * slowMotion())), this, [self, token] {
        if (self && self->m_hiding == token && !self->m_shownFor && self->m_host) self->m_host->hide();
    });
}

bool TextBubble::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &m_page) {
        switch (event->type()) {
        case QEvent::ShortcutOverride:
            // Taken before the window's shortcuts, the key comes to the page.
            if (claimsLinkKey(*static_cast<QKeyEvent*>(event))) {
                event->accept();
                return true;
            }
            break;
        case QEvent::KeyPress:
            if (claimsLinkKey(*static_cast<QKeyEvent*>(event))) return linkShortcut();
            break;
        case QEvent::FocusOut: {
            const QPointer<TextBubble> self(this);
            // The new focus widget is known only after this event. Focus moving into an editable
            // text view inside the page keeps the bar.
            QTimer::singleShot(0, this, [self] {
                if (!self) return;
                QWidget* focus = QApplication::focusWidget();
                const bool kept = focus == &self->m_page ||
                                  (focus && self->m_page.isAncestorOf(focus) && dynamic_cast<MarkEditing*>(focus));
                if (!kept) self->hide();
            });
            break;
        }
        case QEvent::ReadOnlyChange:
            if (m_page.isReadOnly()) hide();
            break;
        default:
            break;
        }
    } else if (event->type() == QEvent::MouseButtonRelease) {
        // The drag that made the selection is over: the bubble follows now.
        const QPointer<TextBubble> self(this);
        // Deferred so that the viewport handles the release first and the selection is final.
        QTimer::singleShot(0, this, [self] {
            if (self) self->selectionSettled();
        });
    }
    return QObject::eventFilter(watched, event);
}

} // namespace corbelia
