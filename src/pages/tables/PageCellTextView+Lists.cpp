// The cell editor's paragraph rules: Return continuing and ending lists,
// Backspace at a paragraph's start, typed addresses becoming links, links
// set from the formatting bubble, and clicks on mention chips.
#include "pages/tables/LiveTableView.h"

#include "library/Library.h"
#include "pages/document/CellMarkers.h"
#include "pages/document/LinkDetector.h"
#include "pages/document/MentionAttachment.h"
#include "pages/editor/PageChipControl.h"
#include "pages/editor/PageDepths.h"
#include "pages/document/PageDocument.h"
#include "pages/document/PageKeys.h"
#include "pages/document/PageStyle.h"
#include "pages/document/PageTextBridge.h"
#include "pages/editor/PageTextView.h"
#include "pages/editor/PagePointer.h"

#include <QJsonObject>
#include <QMouseEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>

namespace corbelia {

namespace {

// Keeps a cell's paragraph kinds, depths and links as properties on the document's block and
// character formats, and edits them in place. The Return and Backspace handlers read the kind and
// depth of the caret's line, then either lower the depth or make the line a plain paragraph; a
// false result means they changed nothing. The pointer handlers turn a viewport point into a
// character index, check it against caret rectangles, and then read the link or mention stored on
// that character. Changes run inside edit blocks, so one action is one undo step.
int prop(const QString& key)
{
    return PageTextBridge::property(key);
}

// A block that has no depth property reads as depth 0, since an invalid QVariant converts to 0.
qint64 depthOf(const QTextBlock& b)
{
    return b.blockFormat().property(prop(PageKey::depth)).toLongLong();
}

// Where a typed word begins: after the last space, tab, line break, no-break
// space or chip before it.
bool endsWord(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == QChar::ParagraphSeparator || c == QChar(0x00A0) ||
           c == QChar::ObjectReplacementCharacter || c == QChar::LineSeparator;
}

// Starts from the block's present format, so properties not named here stay. A list start has
// meaning for numbered items alone and is dropped for other kinds. The callers in this file pass a
// cursor without a selection, so one block changes.
void setKind(QTextCursor& at, Block kind, qint64 depth)
{
    QTextBlockFormat format = at.blockFormat();
    format.setProperty(prop(PageKey::block), toText(kind));
    format.setProperty(prop(PageKey::depth), depth);
    if (kind != Block::ol) format.clearProperty(prop(PageKey::listStart));
    at.setBlockFormat(format);
}

} // namespace

void PageCellTextView::outdent(int start, int length)
{
    // The new depths are worked out for the whole range before the first one is written, so no
    // change is computed from a line already moved. Writing a block format adds or removes no
    // characters, which keeps the start positions in the list valid throughout the loop.
    const std::vector<PageDepths::Change> changes =
        PageDepths::changes(document(), start, length, -1);
    if (changes.empty() || isReadOnly()) return;
    QTextCursor c(document());
    c.beginEditBlock();
    for (const PageDepths::Change& change : changes) {
        QTextCursor at(document()->findBlock(change.start));
        QTextBlockFormat format = at.blockFormat();
        format.setProperty(prop(PageKey::depth), change.depth);
        at.setBlockFormat(format);
    }
    c.endEditBlock();
}

// Turns the line at start into a plain paragraph at depth 0 and keeps its text. The edit block
// opened here also encloses the one in outdent, so moving the children and clearing the line undo
// together.
void PageCellTextView::clearBlock(int start, int length)
{
    if (isReadOnly()) return;
    QTextDocument* doc = document();
    const QTextBlock b = doc->findBlock(start);
    QTextCursor c(b);
    c.beginEditBlock();
    // The group under the item must be found while the item still has its own kind and depth;
    // after setKind it would be a plain line at depth 0 and its children could no longer be told
    // from it.
    if (isList(PageStyle::block(b))) {
        // The items under it move out with it.
        const auto [from, span] = PageDepths::groupRange(doc, start, std::max(length, 1));
        // A block's length counts its separator, so this is the start of the next line. An item at
        // position 10 with 4 letters has length 5 and its children start at 15; if the group ends
        // there too, nothing is moved.
        const int childStart = b.position() + b.length();
        const int end = from + span;
        if (childStart < end)
            outdent(childStart, end - childStart);
    }
    setKind(c, Block::p, 0);
    c.endEditBlock();
}

// Handles Return in lists, headings and other lines with a kind. A plain paragraph returns false
// before any change is made, which leaves the key to the caller.
bool PageCellTextView::insertListNewline()
{
    if (isReadOnly()) return false;
    QTextCursor c = textCursor();
    const QTextBlock b = c.block();
    const Block kind = PageStyle::block(b);
    if (kind == Block::p) return false;
    const qint64 depth = depthOf(b);
    // An item of spaces alone counts as empty. One that holds just a chip does not, because the
    // chip's placeholder character is not white space.
    if (isList(kind) && b.text().trimmed().isEmpty()) {
        // Return in an empty item ends the list here, a level at a time.
        if (depth < 1)
            clearBlock(b.position(), b.length());
        else
            outdent(b.position(), b.length());
        return true;
    }
    // A finished to-do is followed by an open one, other list kinds repeat themselves, and a
    // heading is followed by a plain paragraph.
    const Block next = kind == Block::done ? Block::todo : isList(kind) ? kind : Block::p;
    // With the caret before the first letter, the split leaves the empty line above and the text
    // below. The new kind must then go to the upper line: Return before "Title" in a heading puts
    // a plain line over it and the heading stays a heading. The test has to come before the split,
    // which moves the caret and shortens the block.
    const bool above = !c.hasSelection() && c.positionInBlock() == 0 && !b.text().isEmpty();
    c.beginEditBlock();
    c.removeSelectedText();
    c.insertBlock();
    // insertBlock gives the new block the format of the old one, so without setKind a line after a
    // heading would be a heading too. The copy lets setKind work on the line above while c stays
    // where typing goes on.
    QTextCursor target = c;
    if (above) target = QTextCursor(c.block().previous());
    setKind(target, next, isList(next) ? depth : 0);
    c.endEditBlock();
    setTextCursor(c);
    return true;
}

// Changes the line's depth or kind and deletes no character. A nested item moves out by a level;
// an item at depth 0, or a heading, becomes a plain paragraph. False for a selection, a caret
// further in, or a plain line leaves the key to the caller.
bool PageCellTextView::deleteBackwardAtParagraphStart()
{
    const QTextCursor c = textCursor();
    if (isReadOnly() || c.hasSelection() || c.positionInBlock() != 0) return false;
    const QTextBlock b = c.block();
    const Block kind = PageStyle::block(b);
    if (kind == Block::p) return false;
    if (isList(kind) && depthOf(b) >= 1)
        outdent(b.position(), b.length());
    else
        clearBlock(b.position(), b.length());
    return true;
}

// Takes the position just after a typed word and links the word if the whole of it is an address.
// The scan runs back to the nearest word boundary, so "see example.com" with end 15 gives start 4.
// Words under four characters or without a dot are turned away before the detector runs.
bool PageCellTextView::autolinkWord(int end)
{
    QTextDocument* doc = document();
    const int length = doc->characterCount() - 1;
    if (end < 1 || end > length || isReadOnly()) return false;
    int start = end;
    while (start > 0 && !endsWord(doc->characterAt(start - 1))) --start;
    QString word;
    for (int i = start; i < end; ++i) word += doc->characterAt(i);
    if (word.size() < 4 || !word.contains(u'.')) return false;
    QTextCursor first(doc);
    // A cursor's charFormat describes the character before it, so the format of the character at
    // start is read from start + 1. The same shift by one is used wherever this code asks for a
    // character's format.
    first.setPosition(start + 1);
    const QTextCharFormat firstFormat = first.charFormat();
    if (firstFormat.hasProperty(prop(PageKey::link)) || firstFormat.property(prop(PageKey::code)).toBool())
        return false;
    const std::optional<LinkMatch> match = detectLink(word);
    // A match that covers part of the word is refused, so an address with other characters stuck
    // to it stays plain text.
    if (!match || match->start != 0 || match->length != word.size()) return false;
    const QUrl url(match->url);
    const QString scheme = url.scheme().toLower();
    if (scheme != u"http" && scheme != u"https" && scheme != u"mailto") return false;
    const QString href = url.toString(QUrl::FullyEncoded);
    // A separate cursor does the formatting, so the caret in the editor does not move. Merging
    // adds the link properties and leaves the rest of the word's formatting, such as bold, in
    // place.
    QTextCursor w(doc);
    w.beginEditBlock();
    w.setPosition(start);
    w.setPosition(end, QTextCursor::KeepAnchor);
    QTextCharFormat f;
    QJsonObject attrs = PageDocument::linkMarkAttrs();
    attrs.insert(QStringLiteral("href"), href);
    f.setProperty(prop(PageKey::link), href);
    f.setProperty(prop(PageKey::linkAttrs), attrs);
    w.mergeCharFormat(f);
    w.endEditBlock();
    // What is typed next is plain again.
    QTextCharFormat typing = currentCharFormat();
    typing.clearProperty(prop(PageKey::link));
    typing.clearProperty(prop(PageKey::linkAttrs));
    setCurrentCharFormat(typing);
    return true;
}

// Sets the address on the selection, or removes links from it when href is empty of a value.
// Without a selection it works on the link at the caret and does nothing if there is none. An
// empty document is turned away first, since the clamp below needs at least one character.
void PageCellTextView::setLink(const std::optional<QString>& href)
{
    QTextDocument* doc = document();
    if (isReadOnly() || doc->characterCount() <= 1) return;
    QTextCursor range = textCursor();
    if (!range.hasSelection()) {
        // The whole link around the caret.
        const int key = prop(PageKey::link);
        // Looks at the character after the caret, or at the last one when the caret is at the end.
        // With a link on characters 4 to 6 and the caret at 5, the search starts from 5 to 6 and
        // widens to 4 to 7, the end being exclusive.
        const int at = std::clamp(range.position(), 0, doc->characterCount() - 2);
        QTextCursor probe(doc);
        probe.setPosition(at + 1);
        const QVariant here = probe.charFormat().property(key);
        if (!here.isValid()) return;
        int from = at;
        int to = at + 1;
        const auto same = [&](int i) {
            // Neighbouring characters belong together when their addresses are equal, so a link
            // with a bold word in it is still found as one.
            QTextCursor p(doc);
            p.setPosition(i + 1);
            return p.charFormat().property(key) == here;
        };
        while (from > 0 && same(from - 1)) --from;
        while (to < doc->characterCount() - 1 && same(to)) ++to;
        range.setPosition(from);
        range.setPosition(to, QTextCursor::KeepAnchor);
    }
    range.beginEditBlock();
    if (href) {
        QTextCharFormat f;
        QJsonObject attrs = PageDocument::linkMarkAttrs();
        attrs.insert(QStringLiteral("href"), *href);
        f.setProperty(prop(PageKey::link), *href);
        f.setProperty(prop(PageKey::linkAttrs), attrs);
        range.mergeCharFormat(f);
    } else {
        // Merging a format cannot take a property away, so the link is cleared with setCharFormat.
        // Going character by character keeps differences in the rest of the formatting, which one
        // format set over the range would flatten.
        for (int i = range.selectionStart(); i < range.selectionEnd(); ++i) {
            QTextCursor piece(doc);
            piece.setPosition(i);
            piece.setPosition(i + 1, QTextCursor::KeepAnchor);
            QTextCharFormat f = piece.charFormat();
            f.clearProperty(prop(PageKey::link));
            f.clearProperty(prop(PageKey::linkAttrs));
            piece.setCharFormat(f);
        }
    }
    range.endEditBlock();
}

// The point is in viewport coordinates, as cursorForPosition and cursorRect use them. Gives none
// when no chip is hit, or when the page or its library is not there.
std::optional<Node> PageCellTextView::mentionNode(QPointF at) const
{
    const QTextDocument* doc = document();
    const int i = cursorForPosition(at.toPoint()).position();
    const int key = prop(PageKey::mention);
    // The nearest caret position is before a chip for a point on its left half and after it for
    // one on its right half, so both neighbouring characters are tried.
    for (const int index : {i, i - 1}) {
        if (index < 0 || index >= doc->characterCount() - 1 || doc->characterAt(index) != objectReplacement)
            continue;
        QTextCursor c(const_cast<QTextDocument*>(doc));
        c.setPosition(index + 1);
        if (!c.charFormat().hasProperty(key)) continue;
        QTextCursor before(const_cast<QTextDocument*>(doc));
        before.setPosition(index);
        const QRect left = cursorRect(before);
        const QRect right = cursorRect(c);
        // cursorForPosition gives the nearest position even for a point in empty space, so the
        // point must also lie between the carets on both sides of the chip, with 6 pixels of slack
        // above and below.
        if (at.x() < left.left() || at.x() > right.left() || at.y() < left.top() - 6 || at.y() > left.bottom() + 6)
            continue;
        const PageTextView* page = m_grid ? m_grid->table().page.data() : nullptr;
        if (!page || !page->library) return std::nullopt;
        return page->library->node(c.charFormat().property(key).toString());
    }
    return std::nullopt;
}

// Without Ctrl the mention is opened with beside set, with Ctrl it is not. A handler installed on
// the page comes before the default one. False means no chip was hit.
bool PageCellTextView::openChip(const QMouseEvent& event)
{
    const std::optional<Node> node = mentionNode(event.position());
    PageTextView* page = m_grid ? m_grid->table().page.data() : nullptr;
    if (!node || !page) return false;
    const bool beside = !(event.modifiers() & Qt::ControlModifier);
    if (page->openMention)
        page->openMention(*node, beside);
    else
        PageChipControl::open(*node, beside, page);
    return true;
}

// Tries the characters on both sides of the nearest caret position, as for chips, but without
// vertical slack. Taking the smaller and larger edge also covers right-to-left text, where the
// caret after a character is to its left.
std::optional<QString> PageCellTextView::linkAt(QPointF at) const
{
    const QTextDocument* doc = document();
    const int i = cursorForPosition(at.toPoint()).position();
    const int key = prop(PageKey::link);
    for (const int index : {i, i - 1}) {
        if (index < 0 || index >= doc->characterCount() - 1) continue;
        QTextCursor before(const_cast<QTextDocument*>(doc));
        before.setPosition(index);
        QTextCursor after(const_cast<QTextDocument*>(doc));
        after.setPosition(index + 1);
        const QVariant link = after.charFormat().property(key);
        if (!link.isValid()) continue;
        const QRect a = cursorRect(before);
        const QRect b = cursorRect(after);
        if (at.x() >= std::min(a.left(), b.left()) && at.x() <= std::max(a.left(), b.left()) && at.y() >= a.top() &&
            at.y() <= a.bottom())
            return link.toString();
    }
    return std::nullopt;
}

// Check boxes count just in an editable cell, while links and chips count in a read-only one as
// well.
bool PageCellTextView::clickable(QPointF at) const
{
    if (document()->characterCount() <= 1) return false;
    if (!isReadOnly() && CellMarkers::checkBoxAt(*document(), at)) return true;
    return linkAt(at) || mentionNode(at);
}

bool PageCellTextView::openLinkAt(const QMouseEvent& event)
{
    // Only a Ctrl-click follows a link; a plain click places the caret.
    if (!(event.modifiers() & Qt::ControlModifier)) return false;
    const std::optional<QString> link = linkAt(event.position());
    if (!link) return false;
    PagePointer::openLink(*link);
    return true;
}

void PageCellTextView::mouseMoveEvent(QMouseEvent* event)
{
    // While a button is held the pointer stays a text beam, so selecting across a link does not
    // flicker to a hand.
    viewport()->setCursor(event->buttons() == Qt::NoButton && clickable(event->position()) ? Qt::PointingHandCursor
                                                                                           : Qt::IBeamCursor);
    QTextEdit::mouseMoveEvent(event);
    // The grid expects window coordinates. Moves with a button down are not passed on, as they
    // belong to a selection or a drag.
    if (m_grid && event->buttons() == Qt::NoButton)
        m_grid->pointerMoved(viewport()->mapTo(window(), event->position().toPoint()));
}

} // namespace corbelia
