/*
 * Chooses and paints the hint texts for an empty page and for an empty line at the caret, and
 * repairs the caret's paragraph once its attachment is gone. The texts are not part of the
 * document, so the draw methods work out their positions themselves. The two kinds do not overlap:
 * lineHint gives nothing for an empty document, and pagePlaceholder gives a text only for one.
 * updatePlaceholder remembers the caret's paragraph in order to repaint the line that loses a hint
 * as well as the one that gains it.
 */
#include "interface/Fonts.h"
#include "pages/PageBlockAttachment.h"
#include "pages/PageKeys.h"
#include "pages/PageSlashMenu.h"
#include "pages/PageTextBridge.h"
#include "pages/PageTextView.h"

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

int prop(const QString& key) {
    return PageTextBridge::property(key);
}

QString trimmedNewlines(QString text) {
    while (!text.isEmpty() && (text.back() == u'\n' || text.back() == QChar::ParagraphSeparator))
        text.chop(1);
    while (!text.isEmpty() && (text.front() == u'\n' || text.front() == QChar::ParagraphSeparator))
        text.remove(0, 1);
    return text;
}

} // namespace

std::optional<QString> PageTextView::lineHint() const {
    const QTextDocument* doc = document();
    const QTextCursor c = textCursor();
    if (isReadOnly() || doc->isEmpty() || c.hasSelection()) return std::nullopt;
    const QTextBlock b = doc->findBlock(std::min(c.position(), doc->characterCount() - 1));
    if (!b.isValid() || !trimmedNewlines(b.text()).isEmpty() || blockAttachment(b.position())) return std::nullopt;
    const Block kind = PageStyle::block(b);
    const qint64 d = depth(b.position());
    // A page with one empty line shows the page's placeholder instead.
    if (doc->characterCount() <= 1 && kind == Block::p && d == 0) return std::nullopt;
    // Headings show their hint without focus, the kinds below only with it. The number relies on
    // h1 to h6 following each other in the enum: h3 is two after h1, which gives 3.
    if (kind >= Block::h1 && kind <= Block::h6) return QStringLiteral("Heading ") + QString::number(int(kind) - int(Block::h1) + 1);
    if (!hasFocus()) return std::nullopt;
    switch (kind) {
    case Block::p:
        if (slash().bare && slash().at == b.position()) return QStringLiteral("Type to filter…");
        if (notes) return std::nullopt;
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

void PageTextView::drawLineHint(QPainter& p) {
    const std::optional<QString> hint = lineHint();
    if (!hint) return;
    const QTextBlock b = document()->findBlock(std::min(textCursor().position(), document()->characterCount() - 1));
    const QTextLayout* layout = b.layout();
    // A block that has not been laid out has no first line to measure.
    if (!layout || layout->lineCount() == 0) return;
    const QTextLine line = layout->lineAt(0);
    const QFont font = PageStyle::font(PageStyle::block(b), false, false, false, m_look);
    const QFontMetricsF fm(font);
    const QPointF origin = layout->position() - QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value());
    const double x = origin.x() + line.x() + 1.1;
    // Centres the text in the line: with a line height of 30 and 20 for ascent plus descent, it
    // starts 5 lower. drawText expects the baseline, so the ascent is added when drawing.
    const double y = origin.y() + line.y() + (line.height() - (fm.ascent() + fm.descent())) / 2;
    p.setFont(font);
    p.setPen(PageStyle::palette(m_look).fg3);
    p.drawText(QPointF(x, y + fm.ascent()), *hint);
}

std::optional<QString> PageTextView::pagePlaceholder() const {
    const QTextDocument* doc = document();
    if (isReadOnly() || doc->characterCount() > 1 || doc->begin().length() > 1) return std::nullopt;
    if (PageStyle::block(doc->begin()) != Block::p || depth(0) != 0) return std::nullopt;
    return notes ? QStringLiteral("Add a note…")
                 : QStringLiteral("Start writing, or type ‘/’ for commands and ‘@’ to mention");
}

void PageTextView::drawPagePlaceholder(QPainter& p) {
    const std::optional<QString> text = pagePlaceholder();
    if (!text) return;
    const bool standard = m_look.family == PageSettings::Font::standard && !m_look.small && !m_look.glass && !m_look.notes;
    const QFont font = standard ? systemFont(16.5) : PageStyle::font(Block::p, false, false, false, m_look);
    const QFontMetricsF fm(font);
    const double m = m_look.notes ? 1.55 : 1.7;
    const double s = PageStyle::bodySize(m_look);
    const QTextFrameFormat root = document()->rootFrame()->frameFormat();
    const double x = root.leftMargin() - horizontalScrollBar()->value() + 1.1;
    // The line height is calculated here instead of being read from the layout. With m 1.7 and s
    // 15 the product is 28.05, which rounds to 28.
    const double y = root.topMargin() - verticalScrollBar()->value() +
                     (std::round(m * s * 1.1) - (fm.ascent() + fm.descent())) / 2;
    p.setFont(font);
    p.setPen(notes ? PageStyle::palette(m_look).fg4 : PageStyle::palette(m_look).fg3);
    p.drawText(QPointF(x, y + fm.ascent()), *text);
}

// Covers the full viewport width and 8.8 more than the paragraph above and below. Without
// scrolling, a paragraph at 100.5 with height 24 gives a top of 91 and a height of 43; floor, ceil
// and the extra 1 keep the fractions covered.
std::optional<QRect> PageTextView::hintLineRect(int index) const {
    const QTextDocument* doc = document();
    if (index < 0 || index >= doc->characterCount()) return std::nullopt;
    const QTextBlock b = doc->findBlock(index);
    if (!b.isValid()) return std::nullopt;
    const QRectF r = doc->documentLayout()->blockBoundingRect(b);
    const double top = r.top() - verticalScrollBar()->value() - 8.8;
    return QRect(0, int(std::floor(top)), viewport()->width(), int(std::ceil(r.height() + 17.6)) + 1);
}

void PageTextView::updatePlaceholder(bool force) {
    const QTextCursor c = textCursor();
    std::optional<int> line;
    if (!c.hasSelection()) line = document()->findBlock(c.position()).position();
    // Only paragraph starts are compared, so an edit that leaves the caret in the same paragraph
    // needs force to get a repaint.
    if (!force && line == m_placeholderAt) return;
    const std::optional<int> previous = m_placeholderAt;
    m_placeholderAt = line;
    // The page's placeholder is not tied to the caret's line, so the whole viewport is repainted
    // while the page is empty. m_wasEmptyPage causes one more full repaint once there is text,
    // which wipes the placeholder.
    if (document()->characterCount() < 2) {
        viewport()->update();
        m_wasEmptyPage = true;
        return;
    }
    if (m_wasEmptyPage) {
        viewport()->update();
        m_wasEmptyPage = false;
        return;
    }
    // After a deletion the previous position may lie outside the text; hintLineRect then gives
    // nullopt and everything is repainted.
    for (const std::optional<int>& at : {previous, line}) {
        if (!at) continue;
        if (const std::optional<QRect> r = hintLineRect(*at))
            viewport()->update(*r);
        else
            viewport()->update();
    }
}

void PageTextView::repairCaretParagraph() {
    QTextDocument* doc = document();
    const QTextCursor c = textCursor();
    const QTextBlock b = doc->findBlock(std::min(c.position(), doc->characterCount() - 1));
    if (!b.isValid()) return;
    // An attachment that is still in the paragraph ends the repair here, before the format or the
    // typing font is touched.
    for (auto it = b.begin(); !it.atEnd(); ++it)
        if (it.fragment().text().contains(objectReplacement) &&
            std::dynamic_pointer_cast<PageBlockAttachment>(PageTextBridge::attachment(it.fragment().charFormat())))
            return;
    if (PageStyle::block(b) == Block::raw) {
        // A kept block whose attachment is gone is a plain line again, as
        // part of the edit that took the attachment away.
        QTextCursor w(doc);
        // Joined to the edit before it, so one undo brings back the attachment and the raw format
        // together.
        w.joinPreviousEditBlock();
        QTextBlockFormat f = b.blockFormat();
        f.clearProperty(prop(PageKey::raw));
        f.setProperty(prop(PageKey::block), toText(Block::p));
        f.setProperty(prop(PageKey::depth), qlonglong(0));
        w.setPosition(b.position());
        w.setBlockFormat(f);
        PageStyle::restyleParagraph(doc, doc->findBlock(b.position()), m_look, PageStyle::palette(m_look));
        w.endEditBlock();
    }
    // A font holds its size in points or in pixels and reports -1 for the other, so both have to
    // be under 4. A 16 pixel font gives -1 and 16 and is left alone.
    if (currentCharFormat().font().pointSizeF() < 4 && currentCharFormat().font().pixelSize() < 4) {
        resetTypingAttributes();
        QTextCharFormat typing = currentCharFormat();
        // Checked again, because the size may still be tiny after the reset. The font then comes
        // from the paragraph's first fragment, or from the body style if the paragraph is empty,
        // and FontPropertiesAll makes it replace all the font properties, not just the size.
        if (typing.font().pointSizeF() < 4 && typing.font().pixelSize() < 4) {
            QFont font = PageStyle::font(Block::p, false, false, false, m_look);
            if (b.length() > 1) font = b.begin().fragment().charFormat().font();
            typing.setFont(font, QTextCharFormat::FontPropertiesAll);
            setCurrentCharFormat(typing);
        }
    }
}

} // namespace corbelia
