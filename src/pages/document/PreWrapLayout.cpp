#include "pages/document/PreWrapLayout.h"

#include "pages/document/PreWrapBreaks.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

namespace corbelia {

namespace {

// Lines are placed in 1/64 point, cut as the text engine cuts them, so
// that positions match the standard layout to the last unit.
qint64 fixed(double points)
{
    return qint64(points * 64);
}

double real(qint64 units)
{
    return double(units) / 64;
}

Qt::Alignment visualAlignment(Qt::LayoutDirection direction, Qt::Alignment alignment)
{
    if (!(alignment & Qt::AlignHorizontal_Mask)) alignment |= Qt::AlignLeft;
    if (!(alignment & Qt::AlignAbsolute) && (alignment & (Qt::AlignLeft | Qt::AlignRight))) {
        if (direction == Qt::RightToLeft) alignment ^= (Qt::AlignLeft | Qt::AlignRight);
        alignment |= Qt::AlignAbsolute;
    }
    return alignment;
}

int lineEnd(const QTextLine& line)
{
    return line.textStart() + line.textLength();
}

// Lays the line out again so that it ends exactly at `target`: as wide as
// its words up to there (measured on the line itself when they are on it),
// with a little slack that no following word fits into. False, with the
// line back at `width`, when the text engine places the end elsewhere.
bool endLineAt(QTextLine& line, const QString& text, int target, double width)
{
    const int start = line.textStart();
    int visible = target;
    while (visible > start && text.at(visible - 1) == u' ') --visible;
    const bool onLine = target <= lineEnd(line);
    const double span = onLine ? line.cursorToX(visible) - line.cursorToX(start) : width + 2;
    for (const double slack : {0.5, 2.0}) {
        line.setLineWidth(span + slack);
        if (lineEnd(line) == target) return true;
    }
    line.setLineWidth(width);
    return false;
}

// Whether `text` holds more characters in a row than any word has with no
// place between them where a line may end. Text without spaces, as in
// Chinese or Japanese, may end a line nearly anywhere and is not such a run.
bool hasUnbrokenRun(const QString& text)
{
    constexpr qsizetype longestWord = 2000;
    if (text.size() <= longestWord) return false;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Line, text);
    qsizetype from = 0;
    for (qsizetype p = finder.toNextBoundary(); p >= 0; p = finder.toNextBoundary()) {
        if (p - from > longestWord) return true;
        from = p;
    }
    return text.size() - from > longestWord;
}

// A paragraph's chosen breaks in order, with the text's own line breaks,
// made once for all of its lines: per line, a long paragraph's lines would
// each cost the whole paragraph.
struct ParagraphBreaks {
    ParagraphBreaks(const QString& text, const QSet<int>& chosen)
        : set(chosen)
        , sorted(chosen.begin(), chosen.end())
        , finder(QTextBoundaryFinder::Line, text)
    {
        std::sort(sorted.begin(), sorted.end());
    }
    const QSet<int>& set;
    std::vector<int> sorted;
    QTextBoundaryFinder finder;
};

// The line as the text engine broke it for `width`, moved to the furthest
// break before its end that the paragraph's breaks allow when its own end
// follows a space at a place they do not.
void fitToBreaks(QTextLine& line, const QString& text, ParagraphBreaks& breaks, double width)
{
    const int start = line.textStart();
    const int end = lineEnd(line);
    if (PreWrapLayout::allowsBreak(text, end, breaks.set)) return;
    // The last chosen break inside the line, and the first after its end.
    const auto after = std::upper_bound(breaks.sorted.begin(), breaks.sorted.end(), end);
    auto inside = std::upper_bound(breaks.sorted.begin(), breaks.sorted.end(), start);
    int target = -1;
    if (inside != breaks.sorted.end() && *inside < end) {
        inside = std::lower_bound(breaks.sorted.begin(), breaks.sorted.end(), end);
        target = *std::prev(inside);
    }
    // A break the text allows after anything but a space is never refused.
    QTextBoundaryFinder& finder = breaks.finder;
    finder.setPosition(end);
    for (qsizetype p = finder.toPreviousBoundary(); p > std::max(start, target); p = finder.toPreviousBoundary())
        if (text.at(p - 1) != u' ') {
            target = int(p);
            break;
        }
    // Nothing allowed up to the end: the paragraph's next break, which its
    // own measuring found to fit.
    if (target < 0 && after != breaks.sorted.end()) target = *after;
    if (target > start) endLineAt(line, text, target, width);
}

} // namespace

PreWrapLayout::PreWrapLayout(QTextDocument* document, Breaks breaks)
    : QAbstractTextDocumentLayout(document)
    , m_breaks(breaks ? std::move(breaks) : Breaks(&PreWrapBreaks::breaks))
{
}

bool PreWrapLayout::allowsBreak(const QString& text, int offset, const std::optional<QSet<int>>& breaks)
{
    if (!breaks || offset < 1 || offset >= text.size() || text.at(offset - 1) != u' ') return true;
    return breaks->contains(offset);
}

void PreWrapLayout::documentChanged(int from, int, int charsAdded)
{
    QTextDocument* doc = document();
    PreWrapBreaks::edited(*doc);
    QTextBlock block = doc->findBlock(from);
    if (!block.isValid()) block = doc->lastBlock();
    QTextBlock last = doc->findBlock(std::max(0, from + charsAdded));
    if (!last.isValid()) last = doc->lastBlock();
    for (QTextBlock b = block; b.isValid(); b = b.next()) {
        b.clearLayout();
        if (b == last) break;
    }
    if (doc->pageSize().isNull()) {
        m_stale = true;
        return;
    }
    const QSizeF before = m_size;
    const qint64 left = m_left, right = m_right, start = m_start;
    const bool wraps = m_wraps;
    frameEdges();
    const int first = block.blockNumber();
    const int lastNumber = last.blockNumber();
    const int oldLast = lastNumber - (doc->blockCount() - int(m_placed.size()));
    QRectF dirty(0, 0, INT_MAX, INT_MAX);
    // A change of the frame or the width, or one that came while nothing
    // was laid out, places everything again.
    if (m_stale || left != m_left || right != m_right || start != m_start || wraps != m_wraps || oldLast < first ||
        oldLast >= int(m_placed.size()))
        layOut();
    else
        dirty = layOutRange(first, lastNumber, oldLast);
    if (m_size != before) Q_EMIT documentSizeChanged(m_size);
    Q_EMIT update(dirty);
}

void PreWrapLayout::frameEdges()
{
    QTextDocument* doc = document();
    const QTextFrameFormat root = doc->rootFrame()->frameFormat();
    const double page = doc->pageSize().width();
    m_wraps = page >= 0;
    const qint64 frame = fixed(root.border()) + fixed(root.padding());
    const qint64 leftMargin = fixed(root.leftMargin());
    const qint64 rightMargin = fixed(root.rightMargin());
    const qint64 contents = fixed(std::max(page, 0.0)) - 2 * frame - leftMargin - rightMargin;
    m_left = leftMargin + frame;
    m_right = m_left + contents;
    m_start = fixed(root.topMargin()) + frame;
    m_aside = 2 * frame + leftMargin + rightMargin;
    m_below = frame + fixed(root.bottomMargin());
}

void PreWrapLayout::layOut()
{
    QTextDocument* doc = document();
    frameEdges();
    m_placed.assign(size_t(doc->blockCount()), Placed{});
    qint64 y = m_start;
    std::optional<QTextBlockFormat> previous;
    size_t i = 0;
    for (QTextBlock block = doc->begin(); block.isValid() && i < m_placed.size(); block = block.next(), ++i) {
        if (!block.isVisible()) {
            m_placed[i] = Placed{y, y, 0, real(y), real(y)};
            continue;
        }
        m_placed[i] = layBlock(block, y, previous ? &*previous : nullptr);
        previous = block.blockFormat();
    }
    m_stale = false;
    finishSize();
}

QRectF PreWrapLayout::layOutRange(int first, int last, int oldLast)
{
    QTextDocument* doc = document();
    QTextBlock block = doc->findBlockByNumber(first);
    std::optional<QTextBlockFormat> previous;
    for (QTextBlock b = block.previous(); b.isValid(); b = b.previous())
        if (b.isVisible()) {
            previous = b.blockFormat();
            break;
        }
    qint64 y = first > 0 ? m_placed[size_t(first - 1)].end : m_start;
    std::vector<Placed> made;
    made.reserve(size_t(last - first + 1));
    for (int i = first; i <= last && block.isValid(); ++i, block = block.next()) {
        if (!block.isVisible()) {
            made.push_back(Placed{y, y, 0, real(y), real(y)});
            continue;
        }
        made.push_back(layBlock(block, y, previous ? &*previous : nullptr));
        previous = block.blockFormat();
    }
    // The paragraphs below move by as much as the first of them moved: its
    // margin against the one above may have changed with that one's format.
    qint64 shift = 0;
    if (block.isValid() && size_t(oldLast + 1) < m_placed.size()) {
        const qint64 was = m_placed[size_t(oldLast + 1)].top;
        if (block.isVisible())
            shift = y + fixed(std::max(block.blockFormat().topMargin(), previous ? previous->bottomMargin() : 0.0)) - was;
        else
            shift = y - was;
    }
    const double oldTop = m_placed[size_t(first)].rectTop;
    const double oldBottom = m_placed[size_t(oldLast)].rectBottom;
    m_placed.erase(m_placed.begin() + first, m_placed.begin() + oldLast + 1);
    m_placed.insert(m_placed.begin() + first, made.begin(), made.end());
    if (shift != 0)
        for (size_t i = size_t(first) + made.size(); i < m_placed.size() && block.isValid(); ++i, block = block.next()) {
            Placed& p = m_placed[i];
            p.top += shift;
            p.end += shift;
            p.rectTop += real(shift);
            p.rectBottom += real(shift);
            QTextLayout* layout = block.layout();
            layout->setPosition(layout->position() + QPointF(0, real(shift)));
        }
    finishSize();
    // Decorations stand beside their text and a little above and below it;
    // when the paragraphs below moved, all of them are painted again.
    const double top = std::min(oldTop, made.empty() ? oldTop : made.front().rectTop) - 24;
    const double bottom = shift != 0 ? double(INT_MAX)
                                     : std::max(oldBottom, made.empty() ? oldBottom : made.back().rectBottom) + 24;
    return QRectF(-1e6, top, 2e6, bottom - top);
}

void PreWrapLayout::finishSize()
{
    qint64 widest = 0;
    for (const Placed& p : m_placed) widest = std::max(widest, p.widest);
    const qint64 y = m_placed.empty() ? m_start : m_placed.back().end;
    const qint64 width = std::max(m_right - m_left, widest) + m_aside;
    m_size = QSizeF(real(width), real(y + m_below));
}

void PreWrapLayout::ensureLaidOut() const
{
    if (m_stale && !document()->pageSize().isNull()) const_cast<PreWrapLayout*>(this)->layOut();
}

QSizeF PreWrapLayout::documentSize() const
{
    ensureLaidOut();
    return m_size;
}

int PreWrapLayout::firstReaching(double y) const
{
    const auto found = std::lower_bound(m_placed.begin(), m_placed.end(), y,
                                        [](const Placed& p, double at) { return p.rectBottom < at; });
    return int(found - m_placed.begin());
}

PreWrapLayout::Placed PreWrapLayout::layBlock(const QTextBlock& block, qint64& y, const QTextBlockFormat* previous)
{
    QTextLayout* layout = block.layout();
    const QTextBlockFormat format = block.blockFormat();
    // Paragraphs are as far apart as the larger of the two margins.
    if (previous) y += fixed(std::max(format.topMargin(), previous->bottomMargin()));
    const Qt::LayoutDirection direction = block.textDirection();
    const qint64 indent = fixed(format.indent() * document()->indentWidth());
    const bool rtl = direction == Qt::RightToLeft;
    const qint64 leftMargin = fixed(format.leftMargin()) + (rtl ? 0 : indent);
    const qint64 rightMargin = fixed(format.rightMargin()) + (rtl ? indent : 0);
    layout->setPosition(QPointF(real(m_left), real(y)));

    QTextOption option = document()->defaultTextOption();
    option.setTextDirection(direction);
    option.setTabs(format.tabPositions());
    Qt::Alignment align = option.alignment();
    if (format.hasProperty(QTextFormat::BlockAlignment)) align = format.alignment();
    option.setAlignment(visualAlignment(direction, align));
    if (format.nonBreakableLines() || !m_wraps) option.setWrapMode(QTextOption::ManualWrap);
    const QString text = block.text();
    // Breaking a word that does not fit, the line layout first looks for the
    // word's end again on every line, so one run of a million letters with no
    // space took minutes; a paragraph holding such a run breaks anywhere.
    if (option.wrapMode() == QTextOption::WrapAtWordBoundaryOrAnywhere && hasUnbrokenRun(text))
        option.setWrapMode(QTextOption::WrapAnywhere);
    layout->setTextOption(option);

    const qint64 top = y;
    const qint64 left = m_left + leftMargin;
    const qint64 right = m_right - rightMargin;
    std::optional<QSet<int>> breaks;
    if (!PreWrapBreaks::plain() && option.wrapMode() != QTextOption::ManualWrap && right > left &&
        text.contains(u' ') && layout->preeditAreaText().isEmpty())
        breaks = m_breaks(*document(), block.position(), block.length(), real(right - left));

    std::optional<ParagraphBreaks> chosen;
    if (breaks) chosen.emplace(text, *breaks);
    qint64 bottom = 0;
    qint64 widest = 0;
    bool first = true;
    layout->beginLayout();
    while (true) {
        QTextLine line = layout->createLine();
        if (!line.isValid()) break;
        line.setLeadingIncluded(true);
        qint64 from = left;
        qint64 to = right;
        if (first) {
            const qint64 textIndent = fixed(format.textIndent());
            if (rtl) to -= textIndent;
            else from += textIndent;
            first = false;
        }
        const double width = real(to - from);
        line.setLineWidth(width);
        if (chosen) fitToBreaks(line, text, *chosen, width);

        // Line heights by the block format's rule; a fixed height sets the
        // baseline at four fifths of it.
        const double raw = std::ceil(line.ascent() + line.descent() + line.leading());
        const qint64 height = fixed(format.lineHeight(raw, 1.0));
        const qint64 lineBottom = fixed(format.lineHeight(line.height(), 1.0));
        qint64 adjust = 0;
        if (format.lineHeightType() == QTextBlockFormat::FixedHeight)
            adjust = fixed(line.ascent() + std::max(line.leading(), 0.0)) - (height * 4) / 5;
        else if (format.lineHeightType() == QTextBlockFormat::MinimumHeight)
            adjust = fixed(line.height()) - height;
        line.setPosition(QPointF(real(from - m_left), real(y - top - adjust)));
        bottom = y + lineBottom;
        y += height;
        widest = std::max(widest, fixed(line.x() + line.naturalTextWidth()) + rightMargin);
    }
    y = std::max(y, bottom);
    layout->endLayout();
    QRectF rect = layout->boundingRect();
    rect.translate(layout->position());
    return Placed{top, y, widest, rect.top(), rect.bottom()};
}

void PreWrapLayout::resizeInlineObject(QTextInlineObject item, int position, const QTextFormat& format)
{
    const QTextCharFormat f = format.toCharFormat();
    QTextObjectInterface* handler = handlerForObject(f.objectType());
    if (!handler) return;
    const QSizeF size = handler->intrinsicSize(document(), position, format);
    item.setWidth(size.width());
    if (f.verticalAlignment() == QTextCharFormat::AlignMiddle) {
        const double halfX = QFontMetrics(f.font()).xHeight() / 2.0;
        item.setAscent((size.height() + halfX) / 2);
        item.setDescent((size.height() - halfX) / 2);
    } else {
        item.setDescent(0);
        item.setAscent(size.height());
    }
}

QRectF PreWrapLayout::frameBoundingRect(QTextFrame* frame) const
{
    if (frame != document()->rootFrame()) return QRectF();
    ensureLaidOut();
    return QRectF(QPointF(0, 0), m_size);
}

QRectF PreWrapLayout::blockBoundingRect(const QTextBlock& block) const
{
    if (!block.isValid() || !block.isVisible() || document()->pageSize().isNull()) return QRectF();
    ensureLaidOut();
    const QTextLayout* layout = block.layout();
    QRectF rect = layout->boundingRect();
    rect.moveTopLeft(layout->position());
    return rect;
}

void PreWrapLayout::draw(QPainter* painter, const PaintContext& context)
{
    ensureLaidOut();
    const QRectF clip = context.clip;
    int n = clip.isValid() ? firstReaching(clip.top()) : 0;
    for (QTextBlock block = document()->findBlockByNumber(n); block.isValid() && size_t(n) < m_placed.size();
         block = block.next(), ++n) {
        if (clip.isValid() && m_placed[size_t(n)].rectTop > clip.bottom()) break;
        if (!block.isVisible()) continue;
        QTextLayout* layout = block.layout();
        const QRectF rect = blockBoundingRect(block);
        if (clip.isValid() && rect.bottom() < clip.top()) continue;
        const QBrush background = block.blockFormat().background();
        if (background != Qt::NoBrush) {
            painter->save();
            painter->setBrushOrigin(rect.topLeft());
            painter->fillRect(rect, background);
            painter->restore();
        }
        const int position = block.position();
        const int length = block.length();
        QList<QTextLayout::FormatRange> selections;
        for (const Selection& selection : context.selections) {
            const int start = selection.cursor.selectionStart() - position;
            const int end = selection.cursor.selectionEnd() - position;
            if (start < length && end > 0 && end > start) {
                selections.append({start, end - start, selection.format});
            } else if (!selection.cursor.hasSelection() &&
                       selection.format.hasProperty(QTextFormat::FullWidthSelection) &&
                       block.contains(selection.cursor.position())) {
                // A full-width mark needs only a position to name its line.
                const QTextLine line = layout->lineForTextPosition(selection.cursor.position() - position);
                int span = line.textLength();
                if (line.textStart() + span == length - 1) ++span;
                selections.append({line.textStart(), span, selection.format});
            }
        }
        const QPen pen = painter->pen();
        painter->setPen(context.palette.color(QPalette::Text));
        layout->draw(painter, QPointF(0, 0), selections, clip.isValid() ? clip : QRectF());
        int caret = context.cursorPosition;
        if (caret >= position && caret < position + length) {
            layout->drawCursor(painter, QPointF(0, 0), caret - position, m_cursorWidth);
        } else if (caret < -1 && !layout->preeditAreaText().isEmpty()) {
            layout->drawCursor(painter, QPointF(0, 0), layout->preeditAreaPosition() - (caret + 2), m_cursorWidth);
        }
        painter->setPen(pen);
    }
}

PreWrapLayout::Hit PreWrapLayout::hitBlock(const QTextBlock& block, const QPointF& point, int& position,
                                           Qt::HitTestAccuracy accuracy) const
{
    const QTextLayout* layout = block.layout();
    QRectF text = layout->boundingRect();
    text.translate(layout->position());
    position = block.position();
    if (point.y() < text.top() - block.blockFormat().topMargin()) return Hit::before;
    if (point.y() > text.bottom()) {
        position += block.length();
        return Hit::after;
    }
    const QPointF at = point - layout->position();
    Hit hit = Hit::inside;
    int offset = 0;
    for (int i = 0; i < layout->lineCount(); ++i) {
        const QTextLine line = layout->lineAt(i);
        const QRectF r = line.naturalTextRect();
        if (r.top() > at.y()) {
            offset = std::min(offset, line.textStart());
        } else if (r.bottom() <= at.y()) {
            offset = std::max(offset, line.textStart() + line.textLength());
        } else {
            if (r.left() <= at.x() && r.right() >= at.x()) hit = Hit::exact;
            // An exact hit aims at the character, so that a link is hit over
            // its whole width.
            offset = line.xToCursor(at.x(), accuracy == Qt::ExactHit ? QTextLine::CursorOnCharacter
                                                                     : QTextLine::CursorBetweenCharacters);
            break;
        }
    }
    position += offset;
    return hit;
}

int PreWrapLayout::hitTest(const QPointF& point, Qt::HitTestAccuracy accuracy) const
{
    ensureLaidOut();
    int position = 0;
    Hit hit = Hit::before;
    // The first paragraph that reaches down to the point holds it, or the
    // point lies in the gap above that paragraph, after the one before.
    int n = firstReaching(point.y());
    QTextBlock block = document()->findBlockByNumber(n);
    while (block.isValid() && !block.isVisible()) block = block.next();
    if (block.isValid()) {
        int at = -1;
        const Hit h = hitBlock(block, point, at, accuracy);
        if (h == Hit::inside || h == Hit::exact) {
            hit = h;
            position = at;
        } else if (block.position() > 0) {
            hit = Hit::after;
            position = block.position();
        }
    } else {
        const QTextBlock last = document()->lastBlock();
        hit = Hit::after;
        position = last.position() + last.length();
    }
    if (accuracy == Qt::ExactHit && hit != Hit::exact) return -1;
    return std::clamp(position, 0, document()->rootFrame()->lastPosition());
}

} // namespace corbelia
