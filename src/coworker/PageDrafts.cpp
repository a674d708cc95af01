/*
 * Shows an answer's Markdown in an open page while the text is still growing. The first draw for a
 * page picks a view, records the page's content in m_drafting and locks its views; later draws
 * compare the new blocks with those drawn last and replace the text from the first difference to
 * the end of the document. Positions come from kept lengths, so nothing else may change the
 * document in between. end must follow: it drops the record, lifts the lock, saves and returns the
 * earlier content.
 */
#include "coworker/PageDrafts.h"

#include "coworker/engine/CoworkerPrompt.h"
#include "library/Block.h"
#include "pages/document/OpenPages.h"
#include "pages/document/PageDocument.h"
#include "pages/document/PageKeys.h"
#include "pages/document/PageMarkdown.h"
#include "pages/document/PageSettings.h"
#include "pages/document/PageStyle.h"
#include "pages/document/PageTextBridge.h"
#include "pages/editor/PageEditorCoordinator.h"
#include "pages/editor/PageReveal.h"
#include "pages/editor/PageTextView.h"

#include <QAbstractTextDocumentLayout>
#include <QJsonDocument>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <algorithm>
#include <numeric>

namespace corbelia {

namespace {

// How far below the visible bottom edge the end may lie and still be
// followed, and how close to the top edge it may come before the view
// scrolls it down again.
constexpr double nearBottom = 44;
constexpr double nearTop = 121.00000000000001;

QJsonObject documentOf(const QJsonArray& blocks)
{
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("doc")}, {QStringLiteral("content"), blocks}};
}

Attributes plainParagraph()
{
    return Attributes{{PageKey::block, QStringLiteral("p")}, {PageKey::depth, qint64(0)}};
}

bool onlyLineFeeds(const QString& text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c == u'\n'; });
}

// A page of nothing but empty paragraphs (or of nothing at all).
bool isBlank(const QJsonObject& document)
{
    const QJsonArray content = document.value(QStringLiteral("content")).toArray();
    // all_of holds for an empty array, so a document without content is blank too. A paragraph
    // counts as empty when its content is absent, null or [].
    return std::all_of(content.cbegin(), content.cend(), [](const QJsonValue& value) {
        const QJsonObject block = value.toObject();
        const QJsonValue type = block.value(QStringLiteral("type"));
        if (!type.isString() || type.toString() != u"paragraph") return false;
        const QJsonValue inner = block.value(QStringLiteral("content"));
        return inner.isUndefined() || inner.isNull() || (inner.isArray() && inner.toArray().isEmpty());
    });
}

// A line with no block kind of its own, no depth and outside any quote.
bool isPlainLine(const QTextBlock& block)
{
    const QTextBlockFormat format = block.blockFormat();
    const QVariant kind = format.property(PageTextBridge::property(PageKey::block));
    if (kind.isValid()) {
        if (kind.typeId() != QMetaType::QString) return false;
        // A kind that blockFromText does not know is passed over, so such a line can still count
        // as plain.
        const std::optional<Block> known = blockFromText(kind.toString());
        if (known && *known != Block::p) return false;
    }
    const QVariant depth = format.property(PageTextBridge::property(PageKey::depth));
    if (depth.isValid() && depth.toLongLong() != 0) return false;
    return !format.property(PageTextBridge::property(PageKey::inQuote)).toBool();
}

// Either the column around the view scrolls or the view itself does; scroller tells the caller
// which, and with it which coordinates apply.
QScrollBar* scrollBarOf(PageTextView& view, QAbstractScrollArea*& scroller)
{
    if (QScrollArea* column = enclosingScrollArea(&view)) {
        scroller = column;
        return column->verticalScrollBar();
    }
    scroller = &view;
    return view.verticalScrollBar();
}

// A page column grows to new text a moment after it is drawn: the scroll
// follows until it reaches where it was sent, for a few tries.
void followEnd(QPointer<PageTextView> view, int wanted, int tries)
{
    if (!view || tries <= 0) return;
    QAbstractScrollArea* scroller = nullptr;
    QScrollBar* bar = scrollBarOf(*view, scroller);
    bar->setValue(std::clamp(wanted, bar->minimum(), bar->maximum()));
    // The target lies beyond the current range, so the column has yet to grow. With 12 tries the
    // last scroll comes about 660 ms after the first; the timer is tied to the view and dies with
    // it.
    if (wanted <= bar->maximum()) return;
    QTimer::singleShot(60, view.data(), [view, wanted, tries] { followEnd(view, wanted, tries - 1); });
}

} // namespace

std::vector<PageTextView*> PageDrafts::openTextViews(const QString& page)
{
    std::vector<PageTextView*> out;
    for (OpenPages::Editor* editor : OpenPages::shared().editors(page)) {
        auto* coordinator = dynamic_cast<PageEditorView::Coordinator*>(editor);
        PageTextView* view = coordinator ? coordinator->textView() : nullptr;
        if (view && !view->closed()) out.push_back(view);
    }
    return out;
}

PageTextView* PageDrafts::openTextView(const QString& page)
{
    const std::vector<PageTextView*> views = openTextViews(page);
    for (PageTextView* view : views)
        if (view->hasFocus()) return view;
    return views.empty() ? nullptr : views.front();
}

void PageDrafts::lockViews(const QString& page, bool locked)
{
    // Unlocking goes back to the page's own setting, so a page locked by its settings stays locked
    // after a draft.
    for (PageTextView* view : openTextViews(page)) view->setLocked(locked || PageSettings(view->docAttrs).locked);
}

PageDrafts::Drawn PageDrafts::draw(const QString& page, const std::optional<QString>& mode, const QString& markdown)
{
    // A draft runs to the end of the document, which text put at the caret or at the top does not.
    if (mode == u"at_caret" || mode == u"prepend") return Drawn::nothing;
    bool began = false;
    if (!m_drafting.contains(page)) {
        PageTextView* view = openTextView(page);
        // A page shown read-only because its stored text does not read
        // takes no draft: it would be saved in the page's place.
        if (!view || !view->editor || view->editor->trouble() != PageTrouble::none) return Drawn::nothing;
        const AttributedText text = view->pageText();
        if (!mode && !onlyLineFeeds(text.string())) return Drawn::nothing;
        Draft d;
        d.before = PageDocument::json(text, view->items(), view->docAttrs);
        const QJsonDocument parsed = QJsonDocument::fromJson(d.before.toUtf8());
        d.previous = parsed.isObject() ? parsed.object() : QJsonObject();
        // The text test above is not enough: blocks other than paragraphs can also have no text
        // but line feeds, and without a mode only a blank page may be replaced.
        if (!mode && !isBlank(d.previous)) return Drawn::nothing;
        const QTextDocument* doc = view->document();
        d.replace = mode != u"append";
        d.start = 0;
        if (!d.replace) {
            // One past the last character, so the draft begins a new paragraph. With "ab" and an
            // empty last line the count is 4; if that line is plain, start becomes its position,
            // 3.
            d.start = doc->characterCount();
            // An empty last line of its own is taken over by the draft.
            const QTextBlock last = doc->lastBlock();
            if (last.length() == 1 && isPlainLine(last)) d.start = last.position();
        }
        d.view = view;
        d.length = doc->characterCount();
        m_drafting[page] = d;
        lockViews(page, true);
        began = true;
    }

    Draft& d = m_drafting[page];
    PageTextView* view = d.view.data();
    if (!view || view->closed() || !view->editor) return Drawn::nothing;
    QTextDocument* doc = view->document();
    // A different length means something else changed the document since the last draw, and the
    // kept offsets no longer fit. The draft stays registered until end.
    if (doc->characterCount() != d.length) return Drawn::nothing;

    QJsonArray blocks =
        PageMarkdown::document(CoworkerPrompt::isolateMarkers(markdown)).value(QStringLiteral("content")).toArray();
    if (d.replace) blocks = CoworkerPrompt::restorePictures(blocks, d.previous);
    // k counts the leading blocks that are unchanged. With three blocks drawn and four now, the
    // third altered, k is 2 and the third and fourth are drawn. If the text shrinks to two
    // unchanged blocks, k is 2 but from is 1, so the second is drawn again and the third goes with
    // the replaced range.
    const qsizetype common = std::min(blocks.size(), d.blocks.size());
    qsizetype k = 0;
    while (k < common && blocks.at(k) == d.blocks.at(k)) ++k;
    // A draft that has just begun is reported even when nothing was drawn, because the page is
    // locked from then on.
    if (k >= blocks.size() && k >= d.blocks.size()) return began ? Drawn::began : Drawn::nothing;
    // The last block is drawn again each time: more of it may still come.
    const qsizetype from = std::min(k, std::max<qsizetype>(blocks.size() - 1, 0));

    const PageStyle::Look look = view->look();
    AttributedText joined;
    QList<int> lengths = d.lengths.mid(0, from);
    for (qsizetype i = from; i < blocks.size(); ++i) {
        const AttributedText piece = PageDocument::attributedText(documentOf(QJsonArray{blocks.at(i)}), look, false, false);
        joined.append(piece);
        // Measured before the trailing paragraph is added below, so that paragraph belongs to no
        // block and the next replacement covers it.
        lengths.append(int(piece.length()));
    }
    if (joined.isEmpty()) joined.append(QStringLiteral("\n"), plainParagraph());
    PageDocument::ensureTrailingParagraph(joined);
    PageDocument::refreshMentions(joined, view->items(), look.glass, false);

    // Decided before the text changes, since the replacement moves the end. The first draw always
    // follows.
    const bool follow = d.blocks.isEmpty() || isNearEnd(*view);
    // With start 0, lengths 10, 5 and 20 and from 2, the replacement begins at 15.
    const int offset = d.start + std::accumulate(lengths.cbegin(), lengths.cbegin() + from, 0);
    const QTextCursor noted = view->textCursor();
    const int notedStart = noted.selectionStart();
    const int notedEnd = noted.selectionEnd();
    if (!view->editor->replaceParagraphs(offset, d.length - offset, joined)) return began ? Drawn::began : Drawn::nothing;

    // The count includes the final paragraph separator, so the last valid cursor position is one
    // less.
    const int last = std::max(doc->characterCount() - 1, 0);
    QTextCursor cursor(doc);
    if (d.start >= notedEnd) {
        // A selection above the draft stays where the person left it.
        cursor.setPosition(std::min(notedStart, last));
        cursor.setPosition(std::min(notedEnd, last), QTextCursor::KeepAnchor);
    } else {
        cursor.setPosition(last);
    }
    view->setTextCursor(cursor);
    view->resetTypingAttributes();
    view->updateTopInset();

    d.blocks = blocks;
    d.lengths = lengths;
    d.length = doc->characterCount();
    // Repeated on each successful draw so that views opened since the last one are locked too.
    lockViews(page, true);
    if (follow) keepEndInView(*view);
    return began ? Drawn::began : Drawn::drew;
}

std::optional<QString> PageDrafts::end(const QString& page)
{
    const auto found = m_drafting.find(page);
    if (found == m_drafting.end()) return std::nullopt;
    // Copied because erasing destroys the entry. The earlier content is returned even when the
    // view is gone and nothing can be saved.
    const Draft d = found->second;
    m_drafting.erase(found);
    lockViews(page, false);
    if (d.view && d.view->editor) d.view->editor->save(true);
    return d.before;
}

QStringList PageDrafts::pages() const
{
    QStringList out;
    for (const auto& [page, draft] : m_drafting) out.append(page);
    return out;
}

const Draft* PageDrafts::draft(const QString& page) const
{
    // The pointer leads into m_drafting, so it must not be kept past end for that page.
    const auto found = m_drafting.find(page);
    return found == m_drafting.end() ? nullptr : &found->second;
}

std::optional<PageDrafts::End> PageDrafts::endRect(PageTextView& view)
{
    QTextDocument* doc = view.document();
    const int count = doc->characterCount();
    if (count < 2) return std::nullopt;
    QTextCursor cursor(doc);
    // One position before the last: with an empty last paragraph this is the end of the paragraph
    // above it. For "ab" and an empty line the count is 4 and the position 2, right after "ab".
    cursor.setPosition(count - 2);
    // The layout of the last paragraph may still be pending.
    doc->documentLayout()->blockBoundingRect(cursor.block());
    const QRect caret = view.cursorRect(cursor);
    if (caret.isNull()) return std::nullopt;
    End out;
    QScrollBar* bar = scrollBarOf(view, out.scroller);
    if (out.scroller == &view) {
        // Both rectangles are in the coordinates of the scrolled content: cursorRect is relative
        // to the viewport, so the scroll offset is added here, while the other branch maps into
        // the column's widget.
        out.rect = QRectF(caret).translated(0, bar->value());
        out.visible = QRectF(QPointF(0, bar->value()), QSizeF(view.viewport()->size()));
    } else {
        auto* column = static_cast<QScrollArea*>(out.scroller);
        if (!column->widget()) return std::nullopt;
        out.rect = QRectF(caret).translated(view.viewport()->mapTo(column->widget(), QPoint(0, 0)));
        out.visible = QRectF(QPointF(0, bar->value()), QSizeF(column->viewport()->size()));
    }
    return out;
}

bool PageDrafts::isNearEnd(PageTextView& view)
{
    const std::optional<End> end = endRect(view);
    // With the visible bottom at 600, an end down to 644 counts as near. An end that cannot be
    // measured does too.
    return !end || end->rect.bottom() <= end->visible.bottom() + nearBottom;
}

void PageDrafts::keepEndInView(PageTextView& view)
{
    const std::optional<End> end = endRect(view);
    if (!end) return;
    if (end->rect.bottom() <= end->visible.bottom() - nearBottom && end->rect.top() >= end->visible.top() + nearTop)
        return;
    // Puts the end two thirds of the way down: with a bottom of 1500 and a visible height of 600,
    // the view scrolls to 1100 and the end lies 400 below its top.
    const int wanted = int(end->rect.bottom() - 2 * end->visible.height() / 3);
    followEnd(&view, wanted, 12);
}

} // namespace corbelia
