/*
 * Runs a cell's "@" query as a small state machine around m_at, the position of the "@", which is
 * set exactly while a query is open. Each update rereads the text between the "@" and the caret,
 * then shows stored search results or, lacking them, local title matches while a timer waits to
 * search. The search stores its answer and calls update again, which now finds it. A pick, a
 * dismissed popover or text that no longer fits resets m_at, and late answers are then dropped.
 */
#include "pages/tables/CellMention.h"

#include "library/Library.h"
#include "pages/tables/LiveTableView.h"
#include "pages/document/MentionAttachment.h"
#include "pages/tools/PageMentionPicker.h"
#include "pages/document/PageKeys.h"
#include "pages/tools/PageSuggest.h"
#include "pages/document/PageTextBridge.h"
#include "pages/editor/PageTextView.h"
#include "search/Search.h"

#include <QSet>
#include <QTextCursor>
#include <QTextDocument>

namespace corbelia {

namespace {

constexpr int listed = 30;

bool breaksLine(QChar c)
{
    return c == u'\n' || c == QChar::ParagraphSeparator || c == QChar::LineSeparator;
}

// The page that holds the cell.
PageTextView* pageOf(const PageCellTextView& cell)
{
    const LiveTableView* grid = cell.grid();
    return grid ? grid->table().page.data() : nullptr;
}

} // namespace

CellMention::CellMention(PageCellTextView& cell)
    : QObject(&cell)
    , m_cell(&cell)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(searchDelay);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        const QString query = m_pending;
        search(query, query.toLower());
    });
}

void CellMention::update(bool typed)
{
    if (!m_cell) return;
    const QTextDocument* doc = m_cell->document();
    const QTextCursor cursor = m_cell->textCursor();
    const int c = cursor.position();
    // The count includes the document's closing paragraph separator, so this is the last caret
    // position.
    const int length = doc->characterCount() - 1;
    if (typed && !m_at && c >= 1 && c <= length && doc->characterAt(c - 1) == u'@') {
        // An "@" inside a word (an address) opens nothing.
        const QChar before = c >= 2 ? doc->characterAt(c - 2) : QChar();
        // In "see @" the "@" has a space before it, so the caret at 5 gives m_at 4; in "me@" the
        // letter before it keeps the query shut.
        if (c == 1 || breaksLine(before) || before == u' ' || before == u'(' || before == QChar(0x00A0))
            m_at = c - 1;
    }
    if (!m_at) return;
    const int a = *m_at;
    // The query ends once the caret is at or before the "@", the "@" itself is gone, or text is
    // selected.
    if (a >= c || a >= length || doc->characterAt(a) != u'@' || cursor.hasSelection()) return close();
    QString query;
    for (int i = a + 1; i < c; ++i) query += doc->characterAt(i);
    // Spaces within a query are allowed, as titles have them, but one right after the "@" ends it.
    if (query.size() > 64 || (!query.isEmpty() && query.front().isSpace()) ||
        std::any_of(query.begin(), query.end(), breaksLine))
        return close();
    QString q = query;
    while (!q.isEmpty() && (q.front() == u' ' || q.front() == u'\t')) q.remove(0, 1);
    while (!q.isEmpty() && (q.back() == u' ' || q.back() == u'\t')) q.chop(1);
    PageTextView* page = pageOf(*m_cell);
    const MentionCandidates candidates = page ? page->mentions().candidates() : MentionCandidates{};
    const QList<Node> joined = candidates.near + candidates.recent;
    if (q.isEmpty()) {
        show(joined.mid(0, listed), true, QStringLiteral("|recent"));
        return;
    }
    const QString k = q.toLower();
    if (const auto it = m_found.constFind(k); it != m_found.constEnd()) {
        // A stored answer needs no search, so one still waiting for an earlier query is cancelled.
        // Nearby items move to the front, and both groups keep the search's order.
        m_timer.stop();
        QSet<QString> near;
        for (const Node& n : candidates.near) near.insert(n.id);
        QList<Node> first;
        QList<Node> others;
        for (const Node& n : *it) (near.contains(n.id) ? first : others) << n;
        show(first + others, true, q);
        return;
    }
    QList<Node> matching;
    for (const Node& n : joined)
        if (matching.size() < listed && n.title.toLower().contains(k)) matching << n;
    // These local matches are marked incomplete, as the library's answer is still to come.
    show(matching, false, q);
    // Only the last query of a burst of typing is searched.
    m_pending = q;
    m_timer.start();
}

void CellMention::show(const QList<Node>& nodes, bool complete, const QString& label)
{
    if (!m_at || !m_cell) return;
    // The popover is shared and keeps these callbacks, so they hold a guarded pointer in case the
    // cell goes first.
    QPointer<CellMention> self(this);
    PageSuggest::shared().showMentions(
        nodes, !complete, label, m_cell, *m_at,
        [self](const Node& node) {
            if (self) self->insert(node);
        },
        [self] {
            if (!self) return;
            self->m_at.reset();
            self->m_timer.stop();
        });
}

void CellMention::search(const QString& query, const QString& key)
{
    PageTextView* page = m_cell ? pageOf(*m_cell) : nullptr;
    if (!page || !page->library) return;
    QPointer<CellMention> self(this);
    QPointer<Library> library(page->library);
    const std::optional<QString> own = page->pageID;
    Search::of(*library).find(query, false, std::nullopt, std::nullopt, listed, {},
                 [self, library, own, key](const QList<Search::Hit>& hits) {
                     // A query closed meanwhile drops the answer.
                     if (!self || !self->m_at || !library) return;
                     QList<Node> nodes;
                     // Hits are looked up afresh: items no longer in the library are skipped, and
                     // so is the page that holds the cell.
                     for (const Search::Hit& hit : hits) {
                         const std::optional<Node> node = library->node(hit.id);
                         if (!node || (own && node->id == *own)) continue;
                         nodes << *node;
                     }
                     // Stored under the query it was asked for, not the one now typed. If the text
                     // has moved on, update looks under the newer key and this answer only waits
                     // in the store.
                     self->m_found.insert(key, nodes);
                     self->update(false);
                 });
}

void CellMention::close()
{
    // Cleared before the popover is dismissed, so that anything the dismissal calls finds no open
    // query.
    m_at.reset();
    m_timer.stop();
    m_found.clear();
    if (m_cell && PageSuggest::shared().isShowing(PageSuggest::Kind::mention, m_cell))
        PageSuggest::shared().dismiss();
}

void CellMention::insert(const Node& node)
{
    if (!m_at || !m_cell) return;
    const int start = *m_at;
    // The query ends before the text changes, so an update that runs during the edit cannot act on
    // it.
    m_at.reset();
    m_timer.stop();
    PageCellTextView& cell = *m_cell;
    QTextDocument* doc = cell.document();
    int end = std::max(cell.textCursor().position(), start);
    // Exactly one space follows the chip.
    if (end < doc->characterCount() - 1 && doc->characterAt(end) == u' ') ++end;
    // The space and later typing keep the cell's format but must not carry the mention, or they
    // would count as part of the chip.
    QTextCharFormat typing = cell.currentCharFormat();
    typing.clearProperty(PageTextBridge::property(PageKey::mention));
    typing.clearProperty(PageTextBridge::property(PageKey::mentionLabel));
    typing.clearProperty(PageTextBridge::property(PageKey::attachment));
    typing.setObjectType(QTextFormat::NoObject);
    const QString label = node.title.isEmpty() ? QStringLiteral("Corbelia") : node.title;
    const PageTextView* page = pageOf(cell);
    const bool plain = page && page->filePage;
    // How far the caret moves past the start: the title and a space as text, or one object
    // character and a space. For "Plan" at 3 the caret lands at 8 as text, at 5 as a chip.
    const int replaced = plain ? int(label.size()) + 1 : 2;
    if (!cell.isReadOnly()) {
        QTextCursor w(doc);
        // One edit block makes the removal, the chip and the space a single undo step.
        w.beginEditBlock();
        w.setPosition(start);
        w.setPosition(end, QTextCursor::KeepAnchor);
        if (plain) {
            w.insertText(label + u' ', typing);
        } else {
            const std::shared_ptr<MentionAttachment> chip =
                MentionAttachment::make(node.id, label, page ? page->items() : LibraryItems(), false, false);
            QTextCharFormat chipFormat = typing;
            PageTextBridge::write(Attributes{{PageKey::mention, node.id},
                                             {PageKey::mentionLabel, label},
                                             {PageKey::attachment, std::static_pointer_cast<TextAttachment>(chip)}},
                                  chipFormat);
            w.insertText(QString(objectReplacement), chipFormat);
            w.insertText(QStringLiteral(" "), typing);
        }
        w.endEditBlock();
    }
    QTextCursor caret(doc);
    // A read-only cell was left unchanged and may be shorter than the sum, so the caret is held
    // within the document.
    caret.setPosition(std::min(start + replaced, doc->characterCount() - 1));
    cell.setTextCursor(caret);
    cell.setCurrentCharFormat(typing);
    cell.setFocus(Qt::OtherFocusReason);
}

} // namespace corbelia
