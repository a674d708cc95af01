/*
 * Runs the two typed menus of a page view, slash commands and "@" mentions. Each remembers the
 * document position where it began (slashAt, mentionAt) and rereads its query from the text
 * between there and the caret, so nothing typed is stored twice. Rows go to the one shared
 * PageSuggest, whose callbacks come back through a QPointer, and a pick replaces the typed query
 * with a block, a table, a chip or an embed. Mentions show local title matches first and the
 * search results once they arrive, cached by lowercase query.
 */
#include "library/Library.h"
#include "pages/MentionAttachment.h"
#include "pages/MentionCandidates.h"
#include "pages/PageBlockAttachment.h"
#include "pages/PageTable.h"
#include "pages/PageKeys.h"
#include "pages/PageSuggest.h"
#include "pages/PageTextBridge.h"
#include "pages/PageTextView.h"
#include "pages/SlashCommands.h"
#include "search/Search.h"

#include <QJsonDocument>
#include <QKeyEvent>
#include <QPointer>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

namespace corbelia {

namespace {

int prop(const QString& key) {
    return PageTextBridge::property(key);
}

bool isBreak(QChar c) {
    return c == u'\n' || c == QChar::ParagraphSeparator || c == lineSeparator;
}

QString titleOf(const Node& n) {
    return n.title.isEmpty() ? QStringLiteral("Corbelia") : n.title;
}

} // namespace

// One hook for all views, held in a function-local static. It starts out empty, so candidates()
// tests it before calling it.
std::function<QStringList(const QString&)>& PageTextView::fanMembers() {
    static std::function<QStringList(const QString&)> members;
    return members;
}

// No value means the menu has lost its place (the slash is gone, the caret is before it, or a line
// break lies between); an empty string means nothing is typed yet. With "/Tab" at 5 and the caret
// at 9, reading starts at 6 and gives "tab". A bare menu has no slash to skip, so it reads from
// slashAt itself.
std::optional<QString> PageTextView::slashQuery() const {
    if (!slashAt) return std::nullopt;
    const QTextDocument* doc = document();
    const int a = *slashAt;
    const int c = textCursor().position();
    const int length = doc->characterCount() - 1;
    if (a < 0 || a > length || c < a) return std::nullopt;
    int from = a;
    if (!slashBare) {
        if (a >= length || doc->characterAt(a) != u'/' || c < a + 1) return std::nullopt;
        from = a + 1;
    }
    QString q;
    for (int i = from; i < c; ++i) {
        const QChar ch = doc->characterAt(i);
        if (isBreak(ch)) return std::nullopt;
        q.append(ch);
    }
    return q.toLower();
}

void PageTextView::closeSlash() {
    // Copied before the reset, since the repaint at the end depends on it.
    const bool bare = slashBare;
    slashAt.reset();
    slashBare = false;
    slashMatched = 0;
    if (PageSuggest::shared().isShowing(PageSuggest::Kind::slash, this)) PageSuggest::shared().dismiss();
    if (bare) viewport()->update();
}

// Trims the query but keeps its case, just as updateMentionQuery() does, because
// mentionSearchDone() compares the two to tell whether an answer is still wanted.
std::optional<QString> PageTextView::mentionQuery() const {
    if (!mentionAt) return std::nullopt;
    const QTextDocument* doc = document();
    const int a = *mentionAt;
    const int c = textCursor().position();
    if (a < 0 || a >= doc->characterCount() - 1 || c <= a || doc->characterAt(a) != u'@') return std::nullopt;
    QString q;
    for (int i = a + 1; i < c; ++i)
        q.append(doc->characterAt(i));
    return q.trimmed();
}

void PageTextView::closeMention() {
    mentionAt.reset();
    m_mentionTimer.stop();
    mentionFound.clear();
    if (PageSuggest::shared().isShowing(PageSuggest::Kind::mention, this)) PageSuggest::shared().dismiss();
}

// Opens the menu without a typed slash: the caret itself becomes the starting point, and slashBare
// tells slashQuery() that there is no "/" to expect there.
void PageTextView::openSlashMenu() {
    if (notes) return;
    slashAt = textCursor().position();
    slashBare = true;
    slashMatched = 0;
    updateSlashMenu();
    viewport()->update();
}

void PageTextView::updateSlashMenu() {
    if (!slashAt) return;
    // A menu at another position starts its count afresh; otherwise a long match from the earlier
    // one would keep this one open too long.
    if (m_slashMatchedFor != slashAt) {
        slashMatched = 0;
        m_slashMatchedFor = slashAt;
    }
    const std::optional<QString> q = slashQuery();
    if (!q) {
        closeSlash();
        return;
    }
    const QList<SlashCommand> rows = slashRows(*q);
    if (!rows.isEmpty()) slashMatched = int(q->size());
    // slashMatched is the length of the last query that had rows. If "tab" matched (3), "tabxy"
    // keeps the menu alive without rows, while "tabxyz" (6) closes it; a space at the end of an
    // unmatched query closes it at once.
    if (rows.isEmpty() && (q->endsWith(u' ') || q->size() >= slashMatched + 3)) {
        closeSlash();
        return;
    }
    QList<PageSuggest::Row> shown;
    // The title doubles as the row's id, and pickSlashRow() takes the first command with that
    // title, so two commands must not share one.
    for (const SlashCommand& c : rows)
        shown << PageSuggest::Row{c.title, c.icon, c.title, c.hint};
    QPointer<PageTextView> self(this);
    PageSuggest::shared().showSlash(
        shown, *q, this, *slashAt,
        [self](const PageSuggest::Row& row) {
            if (self) self->pickSlashRow(row.id);
        },
        [self] {
            if (self) self->slashMenuClosed();
        });
}

void PageTextView::pickSlashRow(const QString& id) {
    for (const SlashCommand& c : slashCommands())
        if (c.title == id) return applySlashCommand(c);
}

void PageTextView::applySlashCommand(const SlashCommand& command) {
    if (!slashAt) return;
    const int a = *slashAt;
    // Cleared before the text changes, so an updateSlashMenu() set off by the edits below returns
    // at once.
    slashAt.reset();
    const bool bare = slashBare;
    slashBare = false;
    QTextDocument* doc = document();
    const int c = textCursor().position();
    breakUndoCoalescing();
    QTextCursor group(doc);
    // The outer edit block makes removing the query and inserting the block a single undo step,
    // whatever blocks the called methods open inside it.
    group.beginEditBlock();
    if (c > a && shouldChangeText()) {
        QTextCursor w(doc);
        w.setPosition(a);
        w.setPosition(c, QTextCursor::KeepAnchor);
        w.removeSelectedText();
    }
    QTextCursor caret(doc);
    caret.setPosition(std::min(a, doc->characterCount() - 1));
    setTextCursor(caret);
    // A command without a kind stands for the table.
    if (!command.kind)
        insertTable();
    else if (*command.kind == Block::hr)
        insertDivider();
    else
        setBlock(*command.kind, std::nullopt, true, 0, true);
    group.endEditBlock();
    didChangeText();
    breakUndoCoalescing();
    setFocus(Qt::OtherFocusReason);
    if (bare) viewport()->update();
}

void PageTextView::insertTable() {
    QTextDocument* doc = document();
    ensureTrailingNewline();
    const auto [start, length] = currentParagraphRange();
    QString text = doc->findBlock(start).text();
    const bool empty = text.trimmed().isEmpty() && !blockAttachment(start);
    const QJsonObject node = PageTable::tableNode(3, 3);
    const std::shared_ptr<PageBlockAttachment> table = PageBlockAttachment::make(node);
    if (!table) return;
    const QString raw = QString::fromUtf8(QJsonDocument(node).toJson(QJsonDocument::Compact));
    AttributedText line;
    const Attributes keys{{PageKey::block, toText(Block::raw)}, {PageKey::depth, qint64(0)}, {PageKey::raw, raw}};
    Attributes withTable = keys;
    withTable.insert(PageKey::attachment, std::static_pointer_cast<TextAttachment>(table));
    line.append(QString(objectReplacement), withTable);
    line.append(QStringLiteral("\n"), keys);
    if (!shouldChangeText()) return;
    // The table's line keeps its newline only at the end of the document, so that a paragraph
    // follows the table there too; elsewhere the next paragraph already does, and mid(0, 1) leaves
    // just the object character.
    const bool last = !doc->findBlock(start).next().isValid();
    QTextCursor w(doc);
    w.beginEditBlock();
    int at = start;
    if (empty && !last) {
        // The empty line becomes the table.
        line = line.mid(0, 1);
    } else if (!empty) {
        // Below the line: a paragraph of its own after it.
        w.setPosition(start + length - 1);
        QTextBlockFormat plain;
        PageTextBridge::write(Attributes{{PageKey::block, toText(Block::p)}, {PageKey::depth, qint64(0)}}, plain);
        // The format is passed in because a plain insertBlock() would copy the one above, and a
        // list item would hand its keys to the table's paragraph.
        w.insertBlock(plain, QTextCharFormat());
        at = w.position();
        if (!last) line = line.mid(0, 1);
    }
    w.setPosition(at);
    PageTextBridge::insert(w, line);
    PageStyle::restyleAround(doc, at, int(line.length()) + 1);
    w.endEditBlock();
    didChangeText();
    QTextCursor caret(doc);
    caret.setPosition(std::min(at + 1, doc->characterCount() - 1));
    setTextCursor(caret);
    updateTopInset();
    if (onChange) onChange();
}

// The popup's own way of closing. Unlike closeSlash() it does not dismiss the popup, which is
// already going.
void PageTextView::slashMenuClosed() {
    slashAt.reset();
    if (slashBare) {
        slashBare = false;
        viewport()->update();
    }
}

// The page itself is the owner, or mentionOwner where there is no pageID. Without an owner or a
// hook the fan list is empty, and without a library there are no candidates at all.
MentionCandidates PageTextView::candidates() const {
    const std::optional<QString> owner = pageID ? pageID : mentionOwner;
    if (!library) return {};
    const QStringList fan = owner && fanMembers() ? fanMembers()(*owner) : QStringList();
    return mentionCandidates(*library, owner, fan, Search::recentItems(*library, Search::Kind::any, std::nullopt, 40));
}

void PageTextView::updateMentionQuery() {
    if (!mentionAt) return;
    const int a = *mentionAt;
    const QTextDocument* doc = document();
    const int c = textCursor().position();
    if (!(a < c && a < doc->characterCount() - 1 && doc->characterAt(a) == u'@')) {
        closeMention();
        return;
    }
    QString q;
    for (int i = a + 1; i < c; ++i)
        q.append(doc->characterAt(i));
    // A query ends the menu once it has 65 characters, starts with white space or crosses a line:
    // "@ " closes it, while "@ann lee" carries on.
    if (q.size() >= 65 || (!q.isEmpty() && q.at(0).isSpace()) || q.contains(QChar::ParagraphSeparator) ||
        q.contains(u'\n') || q.contains(lineSeparator)) {
        closeMention();
        return;
    }
    const QString t = q.trimmed();
    const MentionCandidates found = candidates();
    QSet<QString> near;
    for (const Node& n : found.near)
        near.insert(n.id);
    QList<Node> local = found.near + found.recent;
    if (t.isEmpty()) {
        if (local.size() > 30) local.resize(30);
        showMentionResults(local, QString(), true);
        return;
    }
    const QString l = t.toLower();
    // A cached answer is shown as final at once. Otherwise up to 30 local titles that contain the
    // query fill the list, marked as provisional.
    if (const auto it = mentionFound.constFind(l); it != mentionFound.constEnd()) {
        showMentionResults(sortMentionResults(*it, l, near), t, true);
    } else {
        QList<Node> matching;
        for (const Node& n : local)
            if (n.title.toLower().contains(l) && matching.size() < 30) matching << n;
        showMentionResults(matching, t, false);
    }
    m_mentionQuery = t;
    // Each call restarts the timer, so it does not run out until 60 ms have passed without another
    // keystroke.
    m_mentionTimer.start(60);
}

// Without final the popup is told that more is to come. The empty query goes under the key
// "|recent", which sets the recent list apart from a search.
void PageTextView::showMentionResults(const QList<Node>& items, const QString& query, bool final) {
    if (!mentionAt) return;
    QPointer<PageTextView> self(this);
    if (library) {
        QPointer<Library> lib(library);
        // Set again at each showing, because the popup is shared and the views may have different
        // libraries. The guarded pointer makes the lookup give nothing once the library is gone.
        PageSuggest::shared().parentTitle = [lib](const Node& n) -> std::optional<QString> {
            if (!lib || !n.parentID) return std::nullopt;
            const std::optional<Node> parent = lib->node(*n.parentID);
            return parent ? std::optional<QString>(parent->title) : std::nullopt;
        };
    }
    PageSuggest::shared().showMentions(
        items, !final, query.isEmpty() ? QStringLiteral("|recent") : query, this, *mentionAt,
        [self](const Node& n) {
            if (self) self->insertMention(n);
        },
        [self] {
            if (self) self->mentionMenuClosed();
        });
}

void PageTextView::searchMentions(const QString& query) {
    if (!library) return;
    QPointer<PageTextView> self(this);
    Search::find(*library, query, Search::Kind::any, std::nullopt, 30, [self, query](const QList<Search::Hit>& hits) {
        QList<QString> ids;
        for (const Search::Hit& hit : hits)
            ids << hit.id;
        if (self) self->mentionSearchDone(ids, query);
    });
}

void PageTextView::mentionSearchDone(const QList<QString>& hits, const QString& query) {
    if (!mentionAt || !library) return;
    const std::optional<QString> owner = pageID ? pageID : mentionOwner;
    QList<Node> items;
    for (const QString& id : hits) {
        const std::optional<Node> n = library->node(id);
        if (!n || (owner && n->id == *owner)) continue;
        items << *n;
    }
    const QString l = query.toLower();
    // The answer is cached even when typing has moved on, but shown only if the query at the caret
    // is still the same: a late answer for "an" must not replace the rows for "ann".
    mentionFound.insert(l, items);
    if (mentionQuery() != query) return;
    QSet<QString> near;
    for (const Node& n : candidates().near)
        near.insert(n.id);
    showMentionResults(sortMentionResults(items, l, near), query, true);
}

// Tells whether a mention stands alone in its paragraph. In "Hi @ann" at 10, the "@" is at 13, so
// from is 3 and "Hi " counts as other text. A chip counts too, since its object character is not
// white space.
bool PageTextView::paragraphHasOtherText(int start, int length) const {
    const QTextBlock b = document()->findBlock(start);
    QString text = b.text();
    const int from = start - b.position();
    const QString before = text.left(from);
    const QString after = text.mid(from + length);
    return !before.trimmed().isEmpty() || !after.trimmed().isEmpty();
}

void PageTextView::insertMention(const Node& item) {
    if (!mentionAt) return;
    const int a = *mentionAt;
    mentionAt.reset();
    m_mentionTimer.stop();
    mentionFound.clear();
    QTextDocument* doc = document();
    int c = textCursor().position();
    // A space already after the caret is taken into the replaced range, because the title or chip
    // brings its own and there would be two.
    if (c < doc->characterCount() - 1 && doc->characterAt(c) == u' ') ++c;
    if (c < a) c = a;
    const Attributes at = PageTextBridge::attributes(*doc, std::min(std::max(doc->characterCount() - 2, 0), a));
    // The caret's format without the mention and object properties. The space after the chip and
    // the text typed next use it, or they would become part of the mention.
    QTextCharFormat typing = currentCharFormat();
    typing.clearProperty(prop(PageKey::mention));
    typing.clearProperty(prop(PageKey::mentionLabel));
    typing.setObjectType(QTextFormat::NoObject);
    typing.clearProperty(prop(PageKey::attachment));
    if (filePage) {
        if (shouldChangeText()) {
            QTextCursor w(doc);
            w.beginEditBlock();
            w.setPosition(a);
            w.setPosition(c, QTextCursor::KeepAnchor);
            w.insertText(titleOf(item) + u' ', typing);
            PageStyle::restyleAround(doc, a, int(titleOf(item).size()) + 1);
            w.endEditBlock();
            didChangeText();
            QTextCursor caret(doc);
            caret.setPosition(a + int(titleOf(item).size()) + 1);
            setTextCursor(caret);
        }
        setFocus(Qt::OtherFocusReason);
        return;
    }
    // A mention alone in its paragraph becomes an embedded block. Notes and folders get an inline
    // chip instead.
    if (!notes && item.kind != NodeKind::folder && !paragraphHasOtherText(a, c - a)) {
        if (insertEmbed(item, a, c - a)) {
            setFocus(Qt::OtherFocusReason);
            return;
        }
        // No block could be made: the typed "@" and query stay.
        mentionAt.reset();
        return;
    }
    const std::shared_ptr<MentionAttachment> chip = MentionAttachment::make(item.id, item.title, false, notes);
    Attributes chipKeys{{PageKey::mention, item.id},
                        {PageKey::mentionLabel, item.title},
                        {PageKey::attachment, std::static_pointer_cast<TextAttachment>(chip)}};
    QTextCharFormat chipFormat = typing;
    PageTextBridge::write(chipKeys, chipFormat);
    if (shouldChangeText()) {
        breakUndoCoalescing();
        QTextCursor w(doc);
        w.beginEditBlock();
        w.setPosition(a);
        w.setPosition(c, QTextCursor::KeepAnchor);
        // The chip takes one character at a and the space the next, hence the restyled length of 2
        // and the caret at a + 2.
        w.insertText(QString(objectReplacement), chipFormat);
        w.insertText(QStringLiteral(" "), typing);
        PageStyle::restyleAround(doc, a, 2);
        w.endEditBlock();
        didChangeText();
        breakUndoCoalescing();
        QTextCursor caret(doc);
        caret.setPosition(std::min(a + 2, doc->characterCount() - 1));
        setTextCursor(caret);
        setCurrentCharFormat(typing);
        if (onChange) onChange();
    }
    Q_UNUSED(at);
    setFocus(Qt::OtherFocusReason);
}

bool PageTextView::insertEmbed(const Node& item, int start, int length) {
    const QJsonObject node = embedNode(item, library ? library->space() : std::nullopt);
    const std::shared_ptr<PageBlockAttachment> embed = PageBlockAttachment::make(node);
    if (!embed) return false;
    QTextDocument* doc = document();
    const QTextBlock para = doc->findBlock(start);
    const int from = para.position();
    const int to = from + para.length();
    breakUndoCoalescing();
    QTextCursor w(doc);
    w.beginEditBlock();
    // The typed "@" and query, with only white space around them, give way
    // to the embed, which takes their paragraph.
    DropSpot spot{from, std::make_pair(from, to - from), 0};
    if (shouldChangeText()) {
        QTextCursor clear(doc);
        clear.setPosition(from);
        // Stops before the separator so that the paragraph survives. For "@ann" at 20 the length
        // is 5 and to is 25; 20 to 24 is removed, and the one character left is what the spot
        // replaces.
        clear.setPosition(to - 1, QTextCursor::KeepAnchor);
        clear.removeSelectedText();
        // The emptied paragraph also drops its old keys, so an embed made from a list item does
        // not start out in a list paragraph.
        QTextBlockFormat plain = doc->findBlock(from).blockFormat();
        PageTextBridge::clearKeys(plain);
        PageTextBridge::write(Attributes{{PageKey::block, toText(Block::p)}, {PageKey::depth, qint64(0)}}, plain);
        clear.setBlockFormat(plain);
        spot.replacing = std::make_pair(from, 1);
    }
    const bool done = insertBlocks(QJsonArray{node}, spot);
    w.endEditBlock();
    breakUndoCoalescing();
    Q_UNUSED(length);
    return done;
}

void PageTextView::mentionMenuClosed() {
    mentionAt.reset();
    m_mentionTimer.stop();
}

// Returns true when the popup has used the key, and the caller must then not pass it to the
// editor. While an input method is composing, Return and the arrows belong to that.
bool PageTextView::suggestKey(QKeyEvent* event) {
    PageSuggest& suggest = PageSuggest::shared();
    if (composing() || suggest.owner() != this || !suggest.hasChoices()) return false;
    // Keypad keys carry a modifier of their own, so it is masked out and keypad Enter still
    // chooses. Shift+Return and other combinations stay with the editor.
    const Qt::KeyboardModifiers other =
        event->modifiers() & ~(Qt::KeypadModifier | Qt::GroupSwitchModifier);
    if (other != Qt::NoModifier) return false;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Tab:
    case Qt::Key_Enter:
        suggest.choose();
        return true;
    case Qt::Key_Up:
        suggest.moveHighlight(-1);
        return true;
    case Qt::Key_Down:
        suggest.moveHighlight(1);
        return true;
    default:
        return false;
    }
}

} // namespace corbelia
