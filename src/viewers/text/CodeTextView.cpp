/*
 * Shows and edits source text with an even line height, syntax colours and a column of line
 * numbers. A change to the text reaches didEdit, which brings the line index up to date, widens
 * the record of what was touched and emits edited. recolour works out the colour runs, on a worker
 * thread when a long text is coloured again, and apply stores them and has the highlighter paint
 * the stretch that differs. Offsets in text(), document positions and the index agree, since a
 * line break counts as one character in each. The worker gets copies; the view's state stays on
 * the main thread.
 */
#include "viewers/text/CodeTextView.h"

#include "interface/Fonts.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMetaMethod>
#include <QPainter>
#include <QPlainTextDocumentLayout>
#include <QScrollBar>
#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <QTextLayout>
#include <QThreadPool>
#include <algorithm>
#include <cmath>

namespace corbelia {

namespace {

const QColor inkColour(0x1C, 0x1C, 0x1E);
const QColor mutedColour(0x6E, 0x6E, 0x73);

int digits(int value)
{
    int count = 1;
    while (value >= 10) {
        value /= 10;
        ++count;
    }
    return count;
}

bool isSpaceUnit(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x09 && u <= 0x0D) || u == 0x20 || u == 0xA0 || (u >= 0x2000 && u <= 0x200A) || u == 0x2028 ||
           u == 0x2029 || u == 0x3000;
}

// Lays every line of the text out on one height, its glyphs centred in it.
// The plain layout gives each line its font's own height and has no setting
// for it, so the lines it makes are spaced out again whenever their block is
// asked for its box, which the view does before it draws, scrolls or places
// the caret.
class EvenLines : public QPlainTextDocumentLayout {
public:
    using QPlainTextDocumentLayout::QPlainTextDocumentLayout;
    double lineHeight = 0;

    QRectF blockBoundingRect(const QTextBlock& block) const override
    {
        // Called first because it lays the block out if that has not happened yet; the lines read
        // below come from it.
        QRectF box = QPlainTextDocumentLayout::blockBoundingRect(block);
        if (lineHeight <= 0 || !block.isValid() || !block.isVisible()) return box;
        QTextLayout* layout = block.layout();
        const int count = layout->lineCount();
        if (count == 0) return box;
        // With a line height of 20 and glyphs 16 high, pad is 2 and the lines sit at 2, 22 and 42.
        // A font taller than the line height gives 0, not a negative shift.
        const double pad = std::max((lineHeight - layout->lineAt(0).height()) / 2, 0.0);
        for (int i = 0; i < count; ++i) {
            QTextLine line = layout->lineAt(i);
            const double y = i * lineHeight + pad;
            if (std::abs(line.y() - y) > 1.0 / 128) line.setPosition(QPointF(line.x(), y));
        }
        double height = count * lineHeight;
        // setHeight throws away the base height, and with it the margin below the last block, so
        // it is added again.
        if (!block.next().isValid()) height += document()->documentMargin();
        box.setHeight(height);
        return box;
    }
};

} // namespace

// Adds the offset just after each line break: for ab, break, cd, break it adds 3 and 6, the 6
// being the empty line at the end.
LineIndex LineIndex::of(const QString& text)
{
    LineIndex index;
    for (qsizetype i = 0; i < text.size(); ++i)
        if (text.at(i) == u'\n') index.starts.push_back(int(i + 1));
    return index;
}

int LineIndex::line(int offset) const
{
    const auto after = std::upper_bound(starts.begin(), starts.end(), offset);
    return std::max(int(after - starts.begin()), 1) - 1;
}

// Patches the index without scanning the whole text. text is the text after the edit, length what
// was put in and delta the growth, so location + length - delta is the end of the removed stretch
// in the old text. A start belongs to the break before it: one at location stays, those after it
// up to the removed end go. With starts 0, 3 and 6, deleting the break at 2 gives lo 1 and hi 2; 3
// is dropped and 6 becomes 5.
void LineIndex::update(const QString& text, int location, int length, int delta)
{
    const auto count = [&](int value) {
        return int(std::upper_bound(starts.begin(), starts.end(), value) - starts.begin());
    };
    const int lo = count(location);
    const int hi = count(location + length - delta);
    std::vector<int> inserted;
    const int end = int(std::min<qsizetype>(text.size(), location + length));
    for (int p = location; p < end; ++p)
        if (text.at(p) == u'\n') inserted.push_back(p + 1);
    starts.erase(starts.begin() + lo, starts.begin() + std::max(lo, hi));
    starts.insert(starts.begin() + lo, inserted.begin(), inserted.end());
    if (delta != 0)
        for (size_t i = size_t(lo) + inserted.size(); i < starts.size(); ++i) starts[i] += delta;
}

// Colours live in the layout: the highlighter hands each block the runs of
// the last colouring that fall in it, and never touches the text.
class CodeColours : public QSyntaxHighlighter {
public:
    CodeColours(CodeTextView* view)
        : QSyntaxHighlighter(view->document())
        , m_view(view)
    {
    }

protected:
    void highlightBlock(const QString& text) override
    {
        // The search needs the runs sorted and not overlapping. It finds the first run that ends
        // after the block's start, and the loop clips runs to the block: a run of 20 characters
        // from 5, over a block of 10 at position 10, colours the block's 0 to 10.
        const std::vector<Highlight::Run>& runs = m_view->m_colours;
        const int from = currentBlock().position();
        const int to = from + int(text.size());
        auto it = std::upper_bound(runs.begin(), runs.end(), from,
                                   [](int value, const Highlight::Run& run) { return value < run.start + run.length; });
        for (; it != runs.end() && it->start < to; ++it) {
            const int start = std::max(it->start, from), end = std::min(it->start + it->length, to);
            if (end > start) setFormat(start - from, end - start, Highlight::colour(it->kind));
        }
    }

private:
    CodeTextView* m_view;
};

CodeTextView::CodeTextView(QWidget* parent)
    : QPlainTextEdit(parent)
{
    auto* text = new QTextDocument(this);
    m_layout = new EvenLines(text);
    // The layout is attached before setDocument, as QPlainTextEdit takes only a document laid out
    // by a QPlainTextDocumentLayout.
    text->setDocumentLayout(m_layout);
    setDocument(text);
    setFrameShape(QFrame::NoFrame);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    document()->setDocumentMargin(4.4);
    QPalette colours = palette();
    colours.setColor(QPalette::Text, inkColour);
    colours.setColor(QPalette::Base, Qt::white);
    colours.setColor(QPalette::Highlight, QColor(0, 113, 227, 46));
    colours.setColor(QPalette::HighlightedText, inkColour);
    setPalette(colours);
    m_highlighter = new CodeColours(this);
    m_ruler = new LineNumbers(this);
    connect(document(), &QTextDocument::contentsChange, this, [this](int position, int removed, int added) {
        // Colouring marks blocks dirty too; only edits of the text count.
        if (m_applying) return;
        didEdit(position, removed, added);
    });
    connect(this, &QPlainTextEdit::updateRequest, m_ruler, [this](const QRect& rect, int dy) {
        if (dy) m_ruler->scroll(0, dy);
        else m_ruler->update(0, rect.y(), m_ruler->width(), rect.height());
    });
    applyStyle();
}

CodeTextView::~CodeTextView() = default;

QFont CodeTextView::codeFont() const
{
    return systemFont(m_fontSize, AppKitWeight::regular, 1.1, false, true);
}

void CodeTextView::setLanguage(std::optional<Highlight::Language> language)
{
    if (m_language == language) return;
    m_language = language;
    recolour();
}

void CodeTextView::setFontSize(double size)
{
    if (m_fontSize == size) return;
    m_fontSize = size;
    applyStyle();
}

void CodeTextView::setWraps(bool wraps)
{
    if (m_wraps == wraps) return;
    m_wraps = wraps;
    setLineWrapMode(wraps ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
}

void CodeTextView::applyStyle()
{
    const QFont font = codeFont();
    // The height goes in before the fonts, so that any layout they bring about already uses it.
    static_cast<EvenLines*>(m_layout)->lineHeight = lineHeight();
    setFont(font);
    document()->setDefaultFont(font);
    const double space = QFontMetricsF(font).horizontalAdvance(u' ');
    setTabStopDistance(8 * space);
    recolour();
    m_ruler->refit();
}

QString CodeTextView::text() const
{
    // Raw text keeps characters such as the no-break space, which toPlainText would turn into a
    // plain space. One separator becomes one line break, so offsets stay equal to document
    // positions.
    QString text = document()->toRawText();
    text.replace(QChar::ParagraphSeparator, u'\n');
    return text;
}

std::vector<Highlight::Run> CodeTextView::spans(const QString& text, std::optional<Highlight::Language> language)
{
    return Highlight::attributed(text, language, colourLimit);
}

void CodeTextView::recolour()
{
    // Each call takes a new number, so a result still on its way from an earlier call is discarded
    // on arrival, even when this call finishes at once.
    const int generation = ++m_colouring;
    const QString text = this->text();
    const int n = int(text.size());
    if (n > colourLimit || !m_language) {
        apply({}, n);
        return;
    }
    // A long text goes to a worker only if a non-empty text or some runs were applied before; a
    // first colouring is done on the spot.
    if ((m_colouredLength != 0 || !m_colours.empty()) && n > backgroundFrom) {
        // The view may be destroyed while the worker runs; the pointer is looked at only in the
        // queued call on the main thread.
        QPointer<CodeTextView> self(this);
        const int edits = m_edits;
        const std::optional<Highlight::Language> language = m_language;
        QThreadPool::globalInstance()->start([self, text, language, generation, edits] {
            std::vector<Highlight::Run> runs = spans(text, language);
            QMetaObject::invokeMethod(
                qApp,
                [self, runs = std::move(runs), generation, edits] {
                    // The runs hold offsets into the text as it was copied; after an edit they
                    // could colour the wrong characters.
                    if (!self || self->m_colouring != generation || self->m_edits != edits) return;
                    self->apply(runs, int(self->document()->characterCount() - 1));
                },
                Qt::QueuedConnection);
        });
        return;
    }
    apply(spans(text, m_language), n);
}

// Takes runs made from the current text, in order, with that text's length, and repaints only the
// blocks between the runs kept at the front and at the back. Typing 3 characters at 40 into 100
// gives head 40, tail 60 and shift 3, so an old run at 50 is kept if it comes back at 53. If the
// kept front ends at 38 and the kept back starts at 53, the blocks touching 38 to 53 are painted.
void CodeTextView::apply(const std::vector<Highlight::Run>& runs, int length)
{
    // A reference: settle overwrites what it names, so the comparisons come first. settle in turn
    // comes before the painting, because highlightBlock reads the stored runs.
    const std::vector<Highlight::Run>& old = m_colours;
    const auto settle = [&] {
        m_colours = runs;
        m_colouredLength = length;
        // INT_MAX stands for no edit since the last apply. Capped to the length below, it lets a
        // run anywhere in the text be kept.
        m_touchedFrom = m_untouchedTail = INT_MAX;
    };
    // Nothing was typed and nothing came out different: nothing to paint.
    if ((old.empty() && runs.empty()) ||
        (runs == old && m_touchedFrom == INT_MAX && length == m_colouredLength)) {
        settle();
        return;
    }
    // Spans before the first edit and after the last one that came out the
    // same keep their colours; only the stretch between is painted again.
    const int shift = length - m_colouredLength;
    const int head = std::min(m_touchedFrom, length);
    const int tail = std::min(m_untouchedTail, length);
    const size_t most = std::min(old.size(), runs.size());
    size_t p = 0;
    while (p < most && runs[p].start + runs[p].length <= head && runs[p] == old[p]) ++p;
    size_t s = 0;
    // The bounds leave out the p runs kept at the front, so no run is counted at both ends.
    while (s < old.size() - p && s < runs.size() - p) {
        const Highlight::Run& now = runs[runs.size() - 1 - s];
        const Highlight::Run& was = old[old.size() - 1 - s];
        if (now.start < length - tail || now.start != was.start + shift || now.length != was.length ||
            now.kind != was.kind)
            break;
        ++s;
    }
    const int g0 = p == 0 ? 0 : runs[p - 1].start + runs[p - 1].length;
    const int g1 = s == 0 ? length : runs[runs.size() - s].start;
    settle();
    if (g0 >= g1) return;
    m_applying = true;
    for (QTextBlock block = document()->findBlock(g0); block.isValid() && block.position() < g1; block = block.next())
        m_highlighter->rehighlightBlock(block);
    m_applying = false;
}

void CodeTextView::didEdit(int location, int removed, int added)
{
    const int before = digits(m_lines.count());
    const QString text = this->text();
    // The document counts its closing paragraph mark in some changes; the
    // index then starts again from the text rather than drift.
    const int length = int(text.size());
    if (location + added > length + 1 || (removed > 0 && location + added > length))
        m_lines = LineIndex::of(text);
    else
        m_lines.update(text, location, added, added - removed);
    // The index is checked against the document and rebuilt on a mismatch, since the other methods
    // rely on one start per line, each within the text.
    if (m_lines.count() != document()->blockCount() || m_lines.starts.back() > length) m_lines = LineIndex::of(text);
    if (digits(m_lines.count()) != before) {
        // Queued, because new viewport margins can lay the document out again, which should not
        // happen in the middle of its own change notice.
        QPointer<CodeTextView> self(this);
        QMetaObject::invokeMethod(
            this, [self] { if (self) self->m_ruler->refit(); }, Qt::QueuedConnection);
    }
    ++m_edits;
    // The marks add up over edits until the next apply. In 100 characters, one typed at 40 gives
    // 40 and a tail of 60; another at 70 leaves 40 and lowers the tail to 31, so all between the
    // two edits counts as touched.
    m_touchedFrom = std::min(m_touchedFrom, location);
    m_untouchedTail = std::min(m_untouchedTail, length - (location + added));
    Q_EMIT edited();
}

// Judges the indent by counting lines. More lines starting with a tab than with two or more spaces
// gives a tab; more lines indented by exactly 4 than by exactly 2 gives four spaces; ties and an
// empty text give two. A single leading space is ignored, as in the star lines of a block comment.
QString CodeTextView::indentUnit() const
{
    const QString text = this->text();
    int tabs = 0, spaces = 0, twos = 0, fours = 0;
    for (const int s : m_lines.starts) {
        if (s >= text.size()) continue;
        if (text.at(s) == u'\t') {
            ++tabs;
            continue;
        }
        int k = 0;
        while (k < 5 && s + k < text.size() && text.at(s + k) == u' ') ++k;
        if (k < 2) continue;
        ++spaces;
        if (k == 2 && s + 2 < text.size() && !isSpaceUnit(text.at(s + 2))) ++twos;
        if (k == 4 && s + 4 < text.size() && !isSpaceUnit(text.at(s + 4))) ++fours;
    }
    if (tabs > spaces) return QStringLiteral("\t");
    if (fours > twos) return QStringLiteral("    ");
    return QStringLiteral("  ");
}

// Gives the start and length of the whole lines the selection touches, without the final line
// break.
std::pair<int, int> CodeTextView::selectedLineRange() const
{
    const QString text = this->text();
    const QTextCursor cursor = textCursor();
    const int loc = cursor.selectionStart();
    const int len = cursor.selectionEnd() - loc;
    int e = loc + len;
    // A selection that ends just after a break does not take in the line below: with ab, cd and ef
    // on three lines, selecting 0 to 3 gives start 0 and length 2.
    if (len > 0 && e > 0 && text.at(e - 1) == u'\n') --e;
    const int first = m_lines.starts[size_t(m_lines.line(loc))];
    const int lastLine = m_lines.line(std::max(e, loc));
    int end = lastLine + 1 < m_lines.count() ? m_lines.starts[size_t(lastLine + 1)] : int(text.size());
    if (end > first && end - 1 < text.size() && text.at(end - 1) == u'\n') --end;
    return {first, std::max(end - first, 0)};
}

// range is a start and a length, as selectedLineRange gives them. The lines are replaced in a
// single insertion, so one undo takes the shift back.
void CodeTextView::shiftLines(std::pair<int, int> range, bool indent)
{
    // Plain values: a cursor would follow the replacement and collapse.
    const bool selected = textCursor().hasSelection();
    const int caret = textCursor().position();
    const QString unit = indentUnit();
    const QString original = text().mid(range.first, range.second);
    QStringList lines = original.split(u'\n');
    for (QString& line : lines) {
        if (indent) {
            line.prepend(unit);
        } else if (line.startsWith(u'\t')) {
            line.remove(0, 1);
        } else {
            // Where tabs are the unit, a line that starts with spaces loses up to 4 of them;
            // otherwise up to one unit, or fewer if the line has fewer.
            const int most = unit == u"\t" ? 4 : int(unit.size());
            int k = 0;
            while (k < most && k < line.size() && line.at(k) == u' ') ++k;
            line.remove(0, k);
        }
    }
    const QString joined = lines.join(u'\n');
    // Nothing to take away: the document is left alone, with no undo step and no edited signal.
    if (!indent && joined == original) return;
    QTextCursor cursor(document());
    cursor.setPosition(range.first);
    cursor.setPosition(range.first + range.second, QTextCursor::KeepAnchor);
    cursor.insertText(joined);
    QTextCursor after(document());
    if (!selected) {
        // The caret moves by the change in length but stops at the line's start: in a line
        // starting at 4, removing two spaces takes a caret at 10 to 8, and one at 5 to 4 rather
        // than 3.
        after.setPosition(std::max(caret + int(joined.size()) - range.second, range.first));
    } else {
        after.setPosition(range.first);
        after.setPosition(range.first + int(joined.size()), QTextCursor::KeepAnchor);
    }
    setTextCursor(after);
}

void CodeTextView::insertNewline()
{
    QTextCursor cursor = textCursor();
    const int start = cursor.selectionStart();
    const QString text = this->text();
    const int lineStart = m_lines.starts[size_t(m_lines.line(start))];
    // Leading blanks are copied only up to the caret: at column 2 of a line indented by 4, the new
    // line gets 2. A selection is replaced, and the indent comes from the line it starts on.
    int k = lineStart;
    while (k < start && (text.at(k) == u' ' || text.at(k) == u'\t')) ++k;
    cursor.insertText(u'\n' + text.mid(lineStart, k - lineStart));
    setTextCursor(cursor);
}

std::optional<CodeTextView::FinderAction> CodeTextView::finderActionFor(int key, Qt::KeyboardModifiers modifiers)
{
    // Other bits, such as the keypad one, are masked out. The rest must match exactly, so
    // Ctrl+Shift+F is no finder key.
    const Qt::KeyboardModifiers mods =
        modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (key == Qt::Key_F && mods == (Qt::ControlModifier | Qt::AltModifier)) return FinderAction::showReplace;
    if (key == Qt::Key_F && mods == Qt::ControlModifier) return FinderAction::showFind;
    if (key == Qt::Key_G && mods == Qt::ControlModifier) return FinderAction::next;
    if (key == Qt::Key_G && mods == (Qt::ControlModifier | Qt::ShiftModifier)) return FinderAction::previous;
    return std::nullopt;
}

bool CodeTextView::takesFinderKey(const QKeyEvent* event) const
{
    return finderActionFor(event->key(), event->modifiers()) &&
           isSignalConnected(QMetaMethod::fromSignal(&CodeTextView::finderAction));
}

bool CodeTextView::event(QEvent* event)
{
    // The find keys win over the window's shortcuts while a host listens.
    if (event->type() == QEvent::ShortcutOverride && takesFinderKey(static_cast<QKeyEvent*>(event))) {
        // Accepting the override makes Qt deliver the key to keyPressEvent instead of setting off
        // a shortcut.
        event->accept();
        return true;
    }
    return QPlainTextEdit::event(event);
}

void CodeTextView::keyPressEvent(QKeyEvent* event)
{
    // Enter on the keypad carries KeypadModifier and would otherwise not match NoModifier below.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (takesFinderKey(event)) {
        Q_EMIT finderAction(*finderActionFor(event->key(), event->modifiers()));
        return;
    }
    if (!isReadOnly()) {
        if (event->key() == Qt::Key_Tab && mods == Qt::NoModifier) {
            // selectedText marks a break between lines with a paragraph separator. A selection
            // within one line is replaced by the indent, not shifted.
            if (textCursor().selectedText().contains(QChar::ParagraphSeparator))
                shiftLines(selectedLineRange(), true);
            else
                textCursor().insertText(indentUnit());
            return;
        }
        if (event->key() == Qt::Key_Backtab || (event->key() == Qt::Key_Tab && mods == Qt::ShiftModifier)) {
            shiftLines(selectedLineRange(), false);
            return;
        }
        // Shift+Return too breaks the line: the text document's own line
        // separator would go into the file as a character of its own.
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
            (mods == Qt::NoModifier || mods == Qt::ShiftModifier)) {
            insertNewline();
            return;
        }
    }
    QPlainTextEdit::keyPressEvent(event);
}

void CodeTextView::resizeEvent(QResizeEvent* event)
{
    QPlainTextEdit::resizeEvent(event);
    const QRect area = contentsRect();
    m_ruler->setGeometry(area.left(), area.top(), int(std::ceil(m_ruler->thickness())), area.height());
}

QPointF CodeTextView::ontoGlyphs(QPointF point) const
{
    const QPointF offset = contentOffset();
    for (QTextBlock block = firstVisibleBlock(); block.isValid(); block = block.next()) {
        const QRectF box = blockBoundingGeometry(block).translated(offset);
        if (point.y() >= box.bottom() && block.next().isValid()) continue;
        const QTextLayout* layout = block.layout();
        if (!block.isVisible() || layout->lineCount() == 0) return point;
        const int i = std::clamp(int(std::floor((point.y() - box.top()) / lineHeight())), 0, layout->lineCount() - 1);
        const QTextLine line = layout->lineAt(i);
        const double top = box.top() + line.y();
        return {point.x(), std::clamp(point.y(), top + 0.5, top + std::max(line.height() - 0.5, 0.5))};
    }
    return point;
}

QMouseEvent CodeTextView::onGlyphs(const QMouseEvent* event) const
{
    const QPointF local = ontoGlyphs(event->position());
    // The same shift goes into the scene and global points, so the three positions of the new
    // event still agree.
    const QPointF moved = local - event->position();
    return QMouseEvent(event->type(), local, event->scenePosition() + moved, event->globalPosition() + moved,
                       event->button(), event->buttons(), event->modifiers(), event->pointingDevice());
}

bool CodeTextView::viewportEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove: {
        QMouseEvent moved = onGlyphs(static_cast<QMouseEvent*>(event));
        const bool handled = QPlainTextEdit::viewportEvent(&moved);
        // The base class answers on the copy, while the sender looks at the original event.
        event->setAccepted(moved.isAccepted());
        return handled;
    }
    default:
        return QPlainTextEdit::viewportEvent(event);
    }
}

double CodeTextView::lineTop(int line) const
{
    const QTextBlock block = document()->findBlockByNumber(line);
    if (!block.isValid()) return 0;
    return blockBoundingGeometry(block).translated(contentOffset()).top();
}

int CodeTextView::lineAt(double y) const
{
    // The walk starts at the first visible block, so a y above it gives that block's line, and a y
    // below all of them the last line.
    QTextBlock block = firstVisibleBlock();
    while (block.isValid()) {
        const QRectF box = blockBoundingGeometry(block).translated(contentOffset());
        if (box.bottom() > y) return block.blockNumber();
        block = block.next();
    }
    return std::max(document()->blockCount() - 1, 0);
}

void CodeTextView::scrollToLine(int line, double below)
{
    const QTextBlock target = document()->findBlockByNumber(line);
    if (!target.isValid()) return;
    // The scroll bar counts the lines of the layout, wrapped ones included.
    int visual = 0;
    for (QTextBlock block = document()->begin(); block.isValid() && block != target; block = block.next())
        visual += std::max(block.layout() ? block.layout()->lineCount() : 1, 1);
    const double step = std::max(lineHeight(), 1.0);
    // below is the wanted distance in pixels from the top of the view: 300 with lines of 20 is 15
    // rows, so a target at row 40 sets the bar to 25.
    const int up = below > 0 ? int(std::lround(below / step)) : 0;
    verticalScrollBar()->setValue(std::max(visual - up, 0));
}

void CodeTextView::scrollToThird(int position)
{
    const QTextBlock block = document()->findBlock(position);
    if (!block.isValid()) return;
    scrollToLine(block.blockNumber(), viewport()->height() / 3.0);
}

void CodeTextView::revealInBand(int position)
{
    QTextCursor cursor(document());
    cursor.setPosition(std::clamp(position, 0, document()->characterCount() - 1));
    const QRect at = cursorRect(cursor);
    const QRect visible = viewport()->rect();
    // The band is 12 percent of the height, at most 52: a view 300 high gives 36, and one 600 high
    // gives 72, cut to 52. A position inside the bands at top and bottom counts as out of sight.
    const int band = int(std::min(visible.height() * 0.12, 52.8));
    if (visible.adjusted(0, band, 0, -band).contains(QPoint(visible.left(), at.center().y()))) return;
    const int horizontal = horizontalScrollBar()->value();
    scrollToThird(position);
    horizontalScrollBar()->setValue(horizontal);
}

LineNumbers::LineNumbers(CodeTextView* text)
    : QWidget(text)
    , m_text(text)
{
    refit();
}

double LineNumbers::thickness() const
{
    if (!m_text) return 61.6;
    // The last number is the longest: 900 lines counted from 101 end at 1000. At 8 per digit, 5
    // digits need 8 * 5 + 22 = 62; with 4 or fewer the minimum of 61.6 holds.
    const int last = m_firstNumber + std::max(m_text->document()->blockCount() - 1, 0);
    const double w = QFontMetricsF(m_text->codeFont()).horizontalAdvance(u'0');
    return std::max(std::ceil(w * digits(last) + 22), 61.6);
}

void LineNumbers::refit()
{
    if (!m_text) return;
    const int width = int(std::ceil(thickness()));
    // Margin and ruler take the same width, so the text begins where the numbers end.
    m_text->setViewportMargins(width, 0, 0, 0);
    const QRect area = m_text->contentsRect();
    setGeometry(area.left(), area.top(), width, area.height());
    update();
}

void CodeTextView::setGround(const QColor& ground)
{
    QPalette colours = palette();
    colours.setColor(QPalette::Base, ground);
    setPalette(colours);
    m_ruler->setGround(ground);
}

void LineNumbers::setGround(const QColor& ground)
{
    m_ground = ground;
    update();
}

void LineNumbers::setFirstNumber(int first)
{
    if (m_firstNumber == first) return;
    m_firstNumber = first;
    refit();
}

std::vector<LineNumbers::Label> LineNumbers::labels(const QRect& area) const
{
    std::vector<Label> labels;
    if (!m_text) return labels;
    const double right = width() - 13.2;
    const QPointF offset = m_text->contentOffset();
    for (QTextBlock block = m_text->firstVisibleBlock(); block.isValid(); block = block.next()) {
        const QRectF box = m_text->blockBoundingGeometry(block).translated(offset);
        if (box.top() > area.bottom()) break;
        if (!block.isVisible() || box.bottom() < area.top() || block.layout()->lineCount() == 0) continue;
        const QTextLine first = block.layout()->lineAt(0);
        // A wrapped line is numbered once, on the baseline of its first row. Asking for the
        // block's box above has already spaced its lines, so first.y() includes the padding.
        labels.push_back({m_firstNumber + block.blockNumber(), right, box.top() + first.y() + first.ascent()});
    }
    return labels;
}

void LineNumbers::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), m_ground);
    if (!m_text) return;
    const QFont font = m_text->codeFont();
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    painter.setPen(mutedColour);
    for (const Label& label : labels(event->rect())) {
        const QString number = QString::number(label.number);
        painter.drawText(QPointF(label.right - metrics.horizontalAdvance(number), label.baseline), number);
    }
}

} // namespace corbelia
