/*
 * Runs the "@" mention of one page text view, from the typed query to the chip, title or embed
 * that replaces it. While `at` holds the position of the "@", update() reads the text up to the
 * caret, shows local candidates or remembered results at once, and starts a short timer for a
 * library search. The search answers through searchDone(), which remembers the nodes and shows
 * them if the query still stands. Choosing an entry in the shared suggestion list leads to
 * insert(). An empty `at` means no mention is under way, and late calls then do nothing.
 */
#include "pages/tools/PageMentionPicker.h"

#include "library/Library.h"
#include "pages/document/MentionAttachment.h"
#include "pages/document/PageBlockAttachment.h"
#include "pages/document/PageKeys.h"
#include "pages/tools/PageSuggest.h"
#include "pages/document/PageTextBridge.h"
#include "pages/editor/PageTextView.h"
#include "pages/editor/PageDropTarget.h"
#include "search/Search.h"

#include <QJsonArray>
#include <QPointer>
#include <QSet>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace corbelia {

namespace {

int prop(const QString& key) {
    return PageTextBridge::property(key);
}

QString titleOf(const Node& n) {
    return n.title.isEmpty() ? QStringLiteral("Corbelia") : n.title;
}

// Whether the paragraph holds text besides [start, start + length).
bool paragraphHasOtherText(const QTextDocument* doc, int start, int length) {
    // Positions are turned into offsets within the paragraph. In a paragraph starting at 10 with
    // the text "Hi @bo", a start of 13 and a length of 3 leave "Hi " before and nothing after, so
    // the answer is true; white space alone does not count.
    const QTextBlock b = doc->findBlock(start);
    const QString text = b.text();
    const int from = start - b.position();
    return !text.left(from).trimmed().isEmpty() || !text.mid(from + length).trimmed().isEmpty();
}

} // namespace

PageMentionPicker::PageMentionPicker(PageTextView& view) : m_view(view) {
    m_timer.setSingleShot(true);
    // The search takes m_query as it stands when the timer fires, so several updates within the
    // wait end in one search for the latest text.
    QObject::connect(&m_timer, &QTimer::timeout, &m_view, [this] { search(m_query); });
}

std::function<QStringList(const QString&)>& PageMentionPicker::fanMembers() {
    // One function for the process, handed out by reference so that it can be assigned from
    // outside. While it is empty, candidates() goes on with no fan members.
    static std::function<QStringList(const QString&)> members;
    return members;
}

// Nothing is returned when no mention is being typed, while an empty string means a bare "@". With
// the caret at the end, "@ann " gives "ann" but "@ ann" gives nothing. The limit of 64 characters
// is measured before trimming.
std::optional<QString> PageMentionPicker::query() const {
    if (!at) return std::nullopt;
    const QTextDocument* doc = m_view.document();
    const int a = *at;
    const int c = m_view.textCursor().position();
    if (m_view.textCursor().hasSelection()) return std::nullopt;
    // characterCount() includes the document's closing separator, so the last real character
    // stands at characterCount() - 2.
    if (a < 0 || a >= doc->characterCount() - 1 || c <= a || doc->characterAt(a) != u'@') return std::nullopt;
    QString q;
    for (int i = a + 1; i < c; ++i) {
        const QChar ch = doc->characterAt(i);
        // A name never crosses a line.
        if (ch == QChar::ParagraphSeparator || ch == QChar::LineSeparator || ch == u'\n') return std::nullopt;
        q.append(ch);
    }
    if (q.size() >= 65 || (!q.isEmpty() && q.front().isSpace())) return std::nullopt;
    return q.trimmed();
}

void PageMentionPicker::close() {
    at.reset();
    m_timer.stop();
    found.clear();
    // The suggestion list is shared by the process, so it is dismissed only if it is showing
    // mentions for this view.
    if (PageSuggest::shared().isShowing(PageSuggest::Kind::mention, &m_view)) PageSuggest::shared().dismiss();
}

MentionCandidates PageMentionPicker::candidates() const {
    const std::optional<QString> owner = m_view.pageID ? m_view.pageID : m_view.mentionOwner;
    if (!m_view.library) return {};
    const QStringList fan = owner && fanMembers() ? fanMembers()(*owner) : QStringList();
    return mentionCandidates(*m_view.library, owner, fan,
                             Search::of(*m_view.library).recent(std::nullopt, std::nullopt, 40));
}

void PageMentionPicker::update() {
    if (!at) return;
    const int a = *at;
    const QTextDocument* doc = m_view.document();
    const int c = m_view.textCursor().position();
    // The caret must still be behind the "@" and the "@" still in its place; deleting it or moving
    // in front of it ends the mention.
    if (!(a < c && a < doc->characterCount() - 1 && doc->characterAt(a) == u'@')) {
        close();
        return;
    }
    QString q;
    for (int i = a + 1; i < c; ++i)
        q.append(doc->characterAt(i));
    if (q.size() >= 65 || (!q.isEmpty() && q.at(0).isSpace()) || q.contains(QChar::ParagraphSeparator) ||
        q.contains(u'\n') || q.contains(lineSeparator)) {
        close();
        return;
    }
    const QString t = q.trimmed();
    const MentionCandidates known = candidates();
    QSet<QString> near;
    for (const Node& n : known.near)
        near.insert(n.id);
    QList<Node> local = known.near + known.recent;
    if (t.isEmpty()) {
        if (local.size() > 30) local.resize(30);
        showResults(local, QString(), true);
        return;
    }
    const QString l = t.toLower();
    // Results are kept under the lower-case query, so "Ann" and "ann" share them. A known query
    // shows its results as final, an unknown one shows local title matches as provisional; both
    // still start a new search.
    if (const auto it = found.constFind(l); it != found.constEnd()) {
        showResults(sortMentionResults(*it, l, near), t, true);
    } else {
        QList<Node> matching;
        for (const Node& n : local)
            if (n.title.toLower().contains(l) && matching.size() < 30) matching << n;
        showResults(matching, t, false);
    }
    m_query = t;
    m_timer.start(60);
}

void PageMentionPicker::showResults(const QList<Node>& items, const QString& query, bool final) {
    if (!at) return;
    // The list belongs to the process and may outlive the view, so its callbacks hold guarded
    // pointers and reach the picker through the view.
    QPointer<PageTextView> view(&m_view);
    if (m_view.library) {
        QPointer<Library> lib(m_view.library);
        PageSuggest::shared().parentTitle = [lib](const Node& n) -> std::optional<QString> {
            if (!lib || !n.parentID) return std::nullopt;
            const std::optional<Node> parent = lib->node(*n.parentID);
            return parent ? std::optional<QString>(parent->title) : std::nullopt;
        };
    }
    PageSuggest::shared().showMentions(
        items, !final, query.isEmpty() ? QStringLiteral("|recent") : query, &m_view, *at,
        [view](const Node& n) {
            if (view) view->mentions().insert(n);
        },
        [view] {
            if (view) view->mentions().closed();
        });
}

void PageMentionPicker::search(const QString& query) {
    if (!m_view.library) return;
    QPointer<PageTextView> view(&m_view);
    Search::of(*m_view.library).find(query, false, std::nullopt, std::nullopt, 30, {},
                 [view, query](const QList<Search::Hit>& hits) {
                     QList<QString> ids;
                     for (const Search::Hit& hit : hits)
                         ids << hit.id;
                     if (view) view->mentions().searchDone(ids, query);
                 });
}

void PageMentionPicker::searchDone(const QList<QString>& hits, const QString& query) {
    if (!at || !m_view.library) return;
    const std::optional<QString> owner = m_view.pageID ? m_view.pageID : m_view.mentionOwner;
    QList<Node> items;
    for (const QString& id : hits) {
        const std::optional<Node> n = m_view.library->node(id);
        // Nodes that are no longer in the library are left out, and so is the page or owner the
        // mention is written in.
        if (!n || (owner && n->id == *owner)) continue;
        items << *n;
    }
    const QString l = query.toLower();
    // Stored before the check below, so an answer that comes too late for the present text still
    // serves if the user goes back to that query.
    found.insert(l, items);
    if (this->query() != query) return;
    QSet<QString> near;
    for (const Node& n : candidates().near)
        near.insert(n.id);
    showResults(sortMentionResults(items, l, near), query, true);
}

void PageMentionPicker::insert(const Node& item) {
    if (!at) return;
    const int a = *at;
    // Emptied before the text changes, so an update() or search answer arriving during the edit
    // returns at once.
    at.reset();
    m_timer.stop();
    found.clear();
    QTextDocument* doc = m_view.document();
    int c = m_view.textCursor().position();
    // The replacement brings its own space, so one already standing after the caret is taken
    // along. In "@an dog" with "@" at 0 and the caret at 3, the range becomes 0 to 4 and a single
    // space remains before "dog".
    if (c < doc->characterCount() - 1 && doc->characterAt(c) == u' ') ++c;
    if (c < a) c = a;
    QTextCharFormat typing = m_view.currentCharFormat();
    // The format at the caret may come from a neighbouring chip; without its mention and
    // attachment keys the inserted text stays ordinary text.
    typing.clearProperty(prop(PageKey::mention));
    typing.clearProperty(prop(PageKey::mentionLabel));
    typing.setObjectType(QTextFormat::NoObject);
    typing.clearProperty(prop(PageKey::attachment));
    // A file page gets the title as plain text and a space, with no chip or embed.
    if (m_view.filePage) {
        if (m_view.shouldChangeText()) {
            QTextCursor w(doc);
            w.beginEditBlock();
            w.setPosition(a);
            w.setPosition(c, QTextCursor::KeepAnchor);
            w.insertText(titleOf(item) + u' ', typing);
            PageStyle::restyleAround(doc, a, int(titleOf(item).size()) + 1);
            w.endEditBlock();
            m_view.didChangeText();
            QTextCursor caret(doc);
            caret.setPosition(a + int(titleOf(item).size()) + 1);
            m_view.setTextCursor(caret);
        }
        m_view.setFocus(Qt::OtherFocusReason);
        return;
    }
    // A mention alone in its paragraph becomes an embed, except in notes or for a folder; beside
    // other text it becomes a chip.
    if (!m_view.notes && item.kind != NodeKind::folder && !paragraphHasOtherText(doc, a, c - a)) {
        if (insertEmbed(item, a)) {
            m_view.setFocus(Qt::OtherFocusReason);
            return;
        }
        // No block could be made: the typed "@" and query stay.
        at.reset();
        return;
    }
    const std::shared_ptr<MentionAttachment> chip = MentionAttachment::make(item.id, item.title, m_view.items(), false, m_view.notes);
    Attributes chipKeys{{PageKey::mention, item.id},
                        {PageKey::mentionLabel, item.title},
                        {PageKey::attachment, std::static_pointer_cast<TextAttachment>(chip)}};
    QTextCharFormat chipFormat = typing;
    PageTextBridge::write(chipKeys, chipFormat);
    if (m_view.shouldChangeText()) {
        m_view.breakUndoCoalescing();
        QTextCursor w(doc);
        w.beginEditBlock();
        w.setPosition(a);
        w.setPosition(c, QTextCursor::KeepAnchor);
        w.insertText(QString(objectReplacement), chipFormat);
        w.insertText(QStringLiteral(" "), typing);
        // The chip is one object character at a, followed by a space at a + 1: two characters to
        // restyle, with the caret going to a + 2.
        PageStyle::restyleAround(doc, a, 2);
        w.endEditBlock();
        m_view.didChangeText();
        m_view.breakUndoCoalescing();
        QTextCursor caret(doc);
        caret.setPosition(std::min(a + 2, doc->characterCount() - 1));
        m_view.setTextCursor(caret);
        m_view.setCurrentCharFormat(typing);
        if (m_view.onChange) m_view.onChange();
    }
    m_view.setFocus(Qt::OtherFocusReason);
}

bool PageMentionPicker::insertEmbed(const Node& item, int start) {
    const QJsonObject node = embedNode(item, m_view.library ? m_view.library->space() : std::nullopt);
    const std::shared_ptr<PageBlockAttachment> embed = PageBlockAttachment::make(node);
    // Tested before any edit, so a node that makes no block leaves the document untouched.
    if (!embed) return false;
    QTextDocument* doc = m_view.document();
    const QTextBlock para = doc->findBlock(start);
    const int from = para.position();
    const int to = from + para.length();
    m_view.breakUndoCoalescing();
    QTextCursor w(doc);
    // Clearing the paragraph and inserting the embed share one edit block, so a single undo takes
    // back both.
    w.beginEditBlock();
    // The typed "@" and query, with only white space around them, give way
    // to the embed, which takes their paragraph.
    DropSpot spot{from, std::make_pair(from, to - from), 0};
    if (m_view.shouldChangeText()) {
        QTextCursor clear(doc);
        clear.setPosition(from);
        // Stopping at to - 1 spares the paragraph's separator. For "@map" in a paragraph at 20,
        // the length is 5 and `to` is 25; 20 to 24 is removed, and the one position left is what
        // `replacing` then names.
        clear.setPosition(to - 1, QTextCursor::KeepAnchor);
        clear.removeSelectedText();
        QTextBlockFormat plain = doc->findBlock(from).blockFormat();
        // The emptied paragraph loses its old block keys and becomes a plain one at depth 0, so a
        // former list item or heading does not pass its style on.
        PageTextBridge::clearKeys(plain);
        PageTextBridge::write(Attributes{{PageKey::block, toText(Block::p)}, {PageKey::depth, qint64(0)}}, plain);
        clear.setBlockFormat(plain);
        spot.replacing = std::make_pair(from, 1);
    }
    const bool done = m_view.drops().insertBlocks(QJsonArray{node}, spot);
    w.endEditBlock();
    m_view.breakUndoCoalescing();
    return done;
}

// Called back by the suggestion list, so unlike close() it does not dismiss the list; it ends the
// mention and cancels the waiting search.
void PageMentionPicker::closed() {
    at.reset();
    m_timer.stop();
}

} // namespace corbelia
