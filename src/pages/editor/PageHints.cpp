/*
 * Chooses and paints the grey prompts of an empty page and of an empty line at the caret, and
 * repaints the areas they occupy. Each prompt has a method that picks the text, or nothing, and a
 * drawing method that asks it first, so the conditions live in one place. Drawing turns document
 * coordinates into viewport ones by taking off the scroll offsets. update() remembers the caret's
 * paragraph in m_at and repaints the old and the new one when it changes.
 */
#include "pages/editor/PageHints.h"
#include "interface/Fonts.h"
#include "pages/document/PageBlockAttachment.h"
#include "pages/tools/PageSlashMenu.h"
#include "pages/editor/PageTextView.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <cmath>

namespace corbelia {

namespace {

// Strips breaks at both ends but leaves spaces, so a paragraph holding just a space counts as
// written in and gets no hint.
QString trimmedNewlines(QString text) {
    while (!text.isEmpty() && (text.back() == u'\n' || text.back() == QChar::ParagraphSeparator))
        text.chop(1);
    while (!text.isEmpty() && (text.front() == u'\n' || text.front() == QChar::ParagraphSeparator))
        text.remove(0, 1);
    return text;
}

} // namespace

std::optional<QString> PageHints::lineHint() const {
    const QTextDocument* doc = m_view.document();
    const QTextCursor c = m_view.textCursor();
    // An empty document is left to pagePlaceholder, so the two prompts are not drawn over each
    // other.
    if (m_view.isReadOnly() || doc->isEmpty() || c.hasSelection()) return std::nullopt;
    const QTextBlock b = doc->findBlock(std::min(c.position(), doc->characterCount() - 1));
    if (!b.isValid() || !trimmedNewlines(b.text()).isEmpty() || m_view.blockAttachment(b.position()))
        return std::nullopt;
    const Block kind = PageStyle::block(b);
    const qint64 d = m_view.depth(b.position());
    // A page with one empty line shows the page's placeholder instead.
    if (doc->characterCount() <= 1 && kind == Block::p && d == 0) return std::nullopt;
    // Placed ahead of the focus check, so an empty heading at the caret keeps its hint when the
    // view loses focus. The level comes from the distance to h1, which relies on h1 to h6 being
    // consecutive: h3 gives 2 + 1 = 3.
    if (kind >= Block::h1 && kind <= Block::h6)
        return QStringLiteral("Heading ") + QString::number(int(kind) - int(Block::h1) + 1);
    if (!m_view.hasFocus()) return std::nullopt;
    switch (kind) {
    case Block::p:
        // The paragraph is known to be empty here, so a menu recorded at its start has no typed
        // slash in front of it.
        if (m_view.slash().bare && m_view.slash().at == b.position())
            return QStringLiteral("Type to filter…");
        // typingRules does not open slash commands in notes, so a hint that offers them would
        // mislead.
        if (m_view.notes) return std::nullopt;
        return QStringLiteral("Type ‘/’ for commands, ‘@’ to mention");
    case Block::ul:
    case Block::ol:
        return QStringLiteral("List");
    case Block::todo:
    case Block::done:
        return QStringLiteral("To-do");
    case Block::quote:
        return QStringLiteral("Quote");
    case Block::code:
        return QStringLiteral("Code");
    default:
        return std::nullopt;
    }
}

void PageHints::drawLineHint(QPainter& p) const {
    const std::optional<QString> hint = lineHint();
    if (!hint) return;
    const QTextBlock b = m_view.document()->findBlock(
        std::min(m_view.textCursor().position(), m_view.document()->characterCount() - 1));
    const QTextLayout* layout = b.layout();
    // Without a laid out line there is no place to put the hint.
    if (!layout || layout->lineCount() == 0) return;
    const QTextLine line = layout->lineAt(0);
    const QFont font = PageStyle::font(PageStyle::block(b), false, false, false, m_view.look());
    const QFontMetricsF fm(font);
    const QPointF origin = layout->position() - QPointF(m_view.horizontalScrollBar()->value(),
                                                        m_view.verticalScrollBar()->value());
    const double x = origin.x() + line.x() + 1.1;
    const double y = origin.y() + line.y() + (line.height() - (fm.ascent() + fm.descent())) / 2;
    p.setFont(font);
    p.setPen(PageStyle::palette(m_view.look()).fg3);
    p.drawText(QPointF(x, y + fm.ascent()), *hint);
}

// Needs a single empty plain paragraph at depth 0; an empty heading or list item gets no
// placeholder. Focus plays no part, so it also shows on a page nobody has clicked into.
std::optional<QString> PageHints::pagePlaceholder() const {
    const QTextDocument* doc = m_view.document();
    if (m_view.isReadOnly() || doc->characterCount() > 1 || doc->begin().length() > 1) return std::nullopt;
    if (PageStyle::block(doc->begin()) != Block::p || m_view.depth(0) != 0) return std::nullopt;
    return m_view.notes ? QStringLiteral("Add a note…")
                        : QStringLiteral("Start writing, or type ‘/’ for commands and ‘@’ to mention");
}

void PageHints::drawPagePlaceholder(QPainter& p) const {
    const std::optional<QString> text = pagePlaceholder();
    if (!text) return;
    const bool standard = m_view.look().family == PageSettings::Font::standard && !m_view.look().small &&
                          !m_view.look().glass && !m_view.look().notes;
    const QFont font =
        standard ? systemFont(16.5) : PageStyle::font(Block::p, false, false, false, m_view.look());
    const QFontMetricsF fm(font);
    const double m = m_view.look().notes ? 1.55 : 1.7;
    const double s = PageStyle::bodySize(m_view.look());
    const QTextFrameFormat root = m_view.document()->rootFrame()->frameFormat();
    const double x = root.leftMargin() - m_view.horizontalScrollBar()->value() + 1.1;
    // The line's height is computed here instead of read from the layout. With m 1.7 and a body
    // size of 15 it is round(28.05) = 28, and the text is centred in that below the root frame's
    // top margin.
    const double y = root.topMargin() - m_view.verticalScrollBar()->value() +
                     (std::round(m * s * 1.1) - (fm.ascent() + fm.descent())) / 2;
    p.setFont(font);
    p.setPen(m_view.notes ? PageStyle::palette(m_view.look()).fg4 : PageStyle::palette(m_view.look()).fg3);
    p.drawText(QPointF(x, y + fm.ascent()), *text);
}

// The strip of the viewport to repaint for the paragraph holding `index`, or nothing if the
// position no longer exists. It spans the full width, since a hint can reach past the paragraph's
// own text.
std::optional<QRect> PageHints::lineRect(int index) const {
    const QTextDocument* doc = m_view.document();
    if (index < 0 || index >= doc->characterCount()) return std::nullopt;
    const QTextBlock b = doc->findBlock(index);
    if (!b.isValid()) return std::nullopt;
    const QRectF r = doc->documentLayout()->blockBoundingRect(b);
    const double top = r.top() - m_view.verticalScrollBar()->value() - 8.8;
    // Adds 8.8 above and below. A paragraph at 100, 28 high and scrolled by 40, starts at 51.2, so
    // the strip begins at 51 and is ceil(45.6) + 1 = 47 high. The extra pixel makes up for
    // rounding the top down.
    return QRect(0, int(std::floor(top)), m_view.viewport()->width(), int(std::ceil(r.height() + 17.6)) + 1);
}

void PageHints::update(bool force) {
    const QTextCursor c = m_view.textCursor();
    std::optional<int> line;
    // With a selection there is no hint, so `line` stays empty and just the previous paragraph is
    // repainted.
    if (!c.hasSelection()) line = m_view.document()->findBlock(c.position()).position();
    // Typing within one paragraph leaves its start unchanged, so a caller that needs a repaint
    // then has to pass `force`.
    if (!force && line == m_at) return;
    const std::optional<int> previous = m_at;
    m_at = line;
    if (m_view.document()->characterCount() < 2) {
        m_view.viewport()->update();
        m_wasEmptyPage = true;
        return;
    }
    // The first update after an empty page repaints everything, because the placeholder has to be
    // wiped and may reach outside the caret's paragraph.
    if (m_wasEmptyPage) {
        m_view.viewport()->update();
        m_wasEmptyPage = false;
        return;
    }
    // Moving the caret from the paragraph at 0 to the one at 12 repaints both, erasing one hint
    // and drawing the other. An old position past the end after a deletion has no strip, so the
    // whole viewport is repainted.
    for (const std::optional<int>& at : {previous, line}) {
        if (!at) continue;
        if (const std::optional<QRect> r = lineRect(*at))
            m_view.viewport()->update(*r);
        else
            m_view.viewport()->update();
    }
}

} // namespace corbelia
