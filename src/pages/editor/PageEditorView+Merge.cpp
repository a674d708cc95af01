/*
 * Brings another version of a page into the open editor while disturbing as little of the text as
 * it can. The old and new node lists are compared, the stretch that differs becomes a patch, and
 * the patch is applied only if the live text still reads as the old nodes say; otherwise merging
 * and reloading replace the whole text. Merging works from three sides, with the last saved
 * version as the base, so that base may move on only after the merge has succeeded. Carets and the
 * scroll anchor are carried across each change by position maps.
 */
#include "interface/Toasts.h"
#include "library/ItemLookup.h"
#include "pages/document/OpenPages.h"
#include "pages/document/PageDocument.h"
#include "pages/editor/PageEditorCoordinator.h"
#include "pages/document/PageJSON.h"
#include "pages/document/PageKeys.h"
#include "pages/document/PageSettings.h"
#include "pages/document/PageTextBridge.h"
#include "pages/editor/PageTextView.h"
#include "pages/editor/PageLayoutKeeper.h"
#include "pages/editor/PageUndoSteps.h"
#include "platform/PlatformWords.h"

#include <QJsonArray>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>

namespace corbelia {

namespace {

QJsonObject documentOf(const QJsonArray& nodes) {
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("doc")}, {QStringLiteral("content"), nodes}};
}

// Gives nullopt for a missing document or a content value that isn't an array, which callers can
// tell apart from a page whose content is an empty array.
std::optional<QJsonArray> contentOf(const std::optional<QJsonObject>& document) {
    if (!document) return std::nullopt;
    const QJsonValue content = document->value(QStringLiteral("content"));
    if (!content.isArray()) return std::nullopt;
    return content.toArray();
}

std::optional<QJsonObject> parsed(const QString& json) {
    if (json.isEmpty()) return std::nullopt;
    return PageJSON::parseKeepingWideIntegers(json);
}

Attributes plainParagraph() {
    return Attributes{{PageKey::block, QStringLiteral("p")}, {PageKey::depth, qint64(0)}};
}

// The old keys are cleared before the new ones are written, so a key that the new attributes don't
// mention can't linger on the paragraph. The rest of the block format is kept.
void writeParagraphKeys(QTextCursor& cursor, const Attributes& attributes) {
    QTextBlockFormat format = cursor.blockFormat();
    PageTextBridge::clearKeys(format);
    PageTextBridge::write(attributes, format);
    cursor.setBlockFormat(format);
}

} // namespace

// Carries a position in the old text to the new one. With start 10, length 5 and delta -3,
// position 11 stays, 14 is pulled back to the new end at 12, and 20 becomes 17.
int PageEditorView::Coordinator::PositionMap::operator()(int p) const {
    if (p < start + length) return std::min(p, start + length + delta);
    return p + delta;
}

// Renders the nodes from `from` up to but not including `to` as the string the live text should
// hold for them, which patch() and replaceShown() compare with what is there. The range is clamped
// to the list, and an empty one gives an empty string.
QString PageEditorView::Coordinator::plainText(const QJsonArray& nodes, qsizetype from, qsizetype to,
                                               const PageStyle::Look& look) {
    QJsonArray copy;
    for (qsizetype i = std::max<qsizetype>(from, 0); i < std::min(to, nodes.size()); ++i) {
        QJsonObject node = nodes.at(i).toObject();
        const QString type = node.value(QStringLiteral("type")).toString();
        // Such blocks stand as one attachment character whatever they hold.
        if (type == u"table" || type == u"image" || type == u"embed") node = QJsonObject{{QStringLiteral("type"), type}};
        copy.append(node);
    }
    if (copy.isEmpty()) return {};
    return PageDocument::attributedText(documentOf(copy), look, false, false).string();
}

// Sends nodes through text and back, so they take the same form as nodes read from the live text.
// Without this, a mere difference in how a node is written could pass for an edit in a merge.
QJsonArray PageEditorView::Coordinator::normalised(const QJsonArray& nodes, const PageStyle::Look& look,
                                                   const ItemLookup& items) {
    const AttributedText text = PageDocument::attributedText(documentOf(nodes), look, true, false);
    return PageDocument::nodes(text, items, 0, text.length());
}

// Works out the smallest run of nodes to replace and where it lies in the live text. With prefix
// 2, aEnd 3 and bEnd 4, old node 2 gives way to new nodes 2 and 3. A default Patch means there is
// nothing to do; nullopt means the live text doesn't match the old nodes, so offsets worked out
// from them can't be used.
std::optional<PageEditorView::Coordinator::Patch>
PageEditorView::Coordinator::patch(const QJsonArray& old, const QJsonArray& next, const QString& current,
                                   const PageStyle::Look& look, const ItemLookup& items) {
    const PageDocument::Difference d = PageDocument::difference(old, next);
    const qsizetype p = d.prefix;
    if (p >= d.aEnd && d.bEnd <= p) return Patch{};
    const QString prefix = plainText(old, 0, p, look);
    const QString middle = plainText(old, p, d.aEnd, look);
    const int total = int(current.size());
    if (!current.startsWith(prefix)) return std::nullopt;
    Patch out;
    out.start = int(prefix.size());
    const bool after = d.aEnd < old.size();
    // When old nodes follow the change, the length comes from the changed nodes alone. Otherwise
    // the patch takes everything up to the end of the live text, including a closing paragraph
    // that the nodes don't have.
    out.length = after ? int(middle.size()) : total - out.start;
    if (out.start + out.length > total) return std::nullopt;
    const QString seg = current.mid(out.start, out.length);
    // Only a change that reaches the end may find one extra line feed after the expected text. Any
    // other difference refuses the patch.
    if (seg != middle && (after || seg != middle + u'\n')) return std::nullopt;
    QJsonArray replacing;
    for (qsizetype i = p; i < d.bEnd; ++i) replacing.append(next.at(i));
    out.replacement = PageDocument::attributedText(documentOf(replacing), look, false, false);
    PageDocument::refreshMentions(out.replacement, items, look.glass, look.notes);
    out.toEnd = !after;
    if (out.toEnd) {
        // An empty replacement after kept text is settled against the live
        // text's last kept paragraph when the patch is applied.
        const bool plain = out.replacement.isEmpty() ? prefix.isEmpty()
                                                     : PageDocument::needsTrailingParagraph(out.replacement);
        if (plain) out.replacement.append(QStringLiteral("\n"), plainParagraph());
    }
    return out;
}

// Applies the patch in one edit block, so it is undone as one step. There are three cases: text
// follows the change, the page ends with kept text, or the page ends with the replacement. The
// patch is taken by value because the second case may add a closing paragraph to it.
PageEditorView::Coordinator::PositionMap PageEditorView::Coordinator::applyPatch(QTextDocument& doc,
                                                                                  Patch patch) {
    const int total = doc.characterCount();
    QTextCursor c(&doc);
    c.beginEditBlock();
    if (!patch.toEnd) {
        // Read before the edit, since inserting the replacement can change the format of the
        // paragraph that follows.
        const QTextBlockFormat follow = doc.findBlock(patch.start + patch.length).blockFormat();
        c.setPosition(patch.start);
        c.setPosition(patch.start + patch.length, QTextCursor::KeepAnchor);
        PageTextBridge::insert(c, patch.replacement);
        // The paragraph after the change keeps its own keys.
        QTextCursor f(&doc);
        f.setPosition(std::min(patch.start + int(patch.replacement.length()), doc.characterCount() - 1));
        f.setBlockFormat(follow);
    } else if (patch.replacement.isEmpty()) {
        // The kept text ends the page: when its last paragraph is a list,
        // block or attachment, a plain paragraph follows it.
        const QTextBlock last = doc.findBlock(std::max(patch.start - 1, 0));
        AttributedText keptLast = PageTextBridge::text(doc, last.position(), last.length());
        if (PageDocument::needsTrailingParagraph(keptLast)) {
            c.setPosition(patch.start);
            // The last position a cursor can take is total - 1, because the document's final
            // separator can't be selected or removed.
            c.setPosition(total - 1, QTextCursor::KeepAnchor);
            c.removeSelectedText();
            writeParagraphKeys(c, plainParagraph());
            patch.replacement.append(QStringLiteral("\n"), plainParagraph());
        } else {
            // Starting one character earlier also removes the separator before the change, so the
            // kept paragraph becomes the last. In a text of 6 characters, "ab" and "cd" each with
            // its separator, a start of 3 removes positions 2 to 4 and leaves "ab" with the
            // document's own end.
            c.setPosition(std::max(patch.start - 1, 0));
            c.setPosition(total - 1, QTextCursor::KeepAnchor);
            c.removeSelectedText();
        }
    } else {
        if (patch.start >= total) {
            // New paragraphs after the last one.
            c.movePosition(QTextCursor::End);
            // The start lies past the document's end, so there is nothing to remove. A new block
            // has to be opened, or the first new paragraph would run on from the last kept one.
            c.insertBlock();
        } else {
            c.setPosition(patch.start);
            c.setPosition(total - 1, QTextCursor::KeepAnchor);
            c.removeSelectedText();
        }
        const AttributedText& r = patch.replacement;
        // The text's last line feed is the document's own end.
        PageTextBridge::insert(c, r.mid(0, r.length() - 1));
        const AttributedText::Paragraph lastParagraph = r.paragraph(r.length() - 1);
        QTextCursor l(&doc);
        l.movePosition(QTextCursor::End);
        // The line feed left out of the insertion carried the last paragraph's keys, so they are
        // written to the document's last block by hand.
        writeParagraphKeys(l, r.attributes(lastParagraph.start));
    }
    PageStyle::restyleAround(&doc, patch.start, int(patch.replacement.length()));
    c.endEditBlock();
    // The delta is taken from the real character counts before and after, so it also covers
    // separators added or removed on the way.
    return PositionMap{patch.start, patch.length, int(doc.characterCount()) - total};
}

// Merges a stored version into the open text and returns false, with the text unchanged, when it
// can't be read, the editor is in no state to take it, or the view refuses the change. True
// doesn't mean that the text changed: the two sides may already agree.
bool PageEditorView::Coordinator::merge(const QString& stored, bool withEdits, bool fromSave) {
    PageTextView* view = m_textView;
    if (!view || m_document || m_trouble != PageTrouble::none) return false;
    const PageStyle::Look look = view->look();
    const std::optional<QJsonObject> storedDoc = parsed(stored);
    if (!storedDoc) {
        // A stored version that is no page at all: the open text stays, and
        // the next save writes it back.
        return false;
    }
    const QJsonArray theirs = contentOf(storedDoc).value_or(QJsonArray());
    const std::optional<QJsonObject> baseDoc = parsed(m_lastSaved);
    const bool baseFailed = !m_lastSaved.isEmpty() && !baseDoc;
    std::optional<QJsonArray> base = contentOf(baseDoc);
    const bool pending = m_savePending;
    const AttributedText live = view->pageText();
    const LibraryItems items = view->items();
    // With nothing waiting to be saved, the last saved nodes stand for this side. Otherwise, or if
    // they can't be read, the nodes are taken from the live text, so unsaved typing counts as this
    // side's edits.
    const QJsonArray mine = !pending && base ? *base : PageDocument::nodes(live, items, 0, live.length());

    QJsonArray result = theirs;
    bool toast = false;
    if (withEdits && pending) {
        // A page never saved, or whose last saved version cannot be read, has
        // the empty page as its base: changes on both sides are merged as
        // any others, and the user's lines are never silently dropped.
        const QJsonArray from = base ? *base : contentOf(parsed(PageDocument::emptyDocumentJSON())).value_or(QJsonArray());
        const QJsonArray normalTheirs = normalised(theirs, look, items);
        if (const std::optional<QJsonArray> merged = PageDocument::merge(normalised(from, look, items), mine, normalTheirs)) {
            result = *merged;
        } else {
            // The two sides can't be combined, so the stored version wins in full. The person's
            // lines can then be reached only through undo, which is what the notice tells them.
            result = normalTheirs;
            toast = true;
        }
    }

    QTextDocument* doc = view->document();
    std::optional<Patch> change = patch(mine, result, live.string(), look, items);
    bool whole = false;
    if (!change) {
        // The patch didn't fit the live text, so everything is replaced. No offset can be mapped
        // reliably in this case, and the caret and scroll index are only clamped to the new
        // length.
        whole = true;
        change = Patch{};
        change->start = 0;
        change->length = int(live.length());
        change->toEnd = true;
        change->replacement = PageDocument::attributedText(documentOf(result), look, true, false);
        PageDocument::refreshMentions(change->replacement, items, look.glass, look.notes);
        if (change->replacement.isEmpty()) change->replacement.append(QStringLiteral("\n"), plainParagraph());
    }
    const QTextCursor before = view->textCursor();
    const int anchor = before.anchor();
    const int position = before.position();
    const bool wasReading = view->reading();
    // Reading mode is lifted for the edit, and the paths out of here after this point put it back
    // from the page's settings.
    if (wasReading) view->setReading(false);
    const bool replaced = change->length > 0 || !change->replacement.isEmpty();
    const std::optional<PageLayoutKeeper::ScrollAnchor> scrolled = view->keeper().scrollAnchor();
    if (replaced) {
        view->breakUndoCoalescing();
        if (!view->shouldChangeText()) {
            if (wasReading) view->setReading(PageSettings(view->docAttrs).locked);
            return false;
        }
        m_external = true;
        const PositionMap map = applyPatch(*doc, *change);
        view->ensureTrailingNewline();
        view->didChangeText();
        m_external = false;
        view->breakUndoCoalescing();
        // Undoing the merge brings back the person's words with the caret
        // where their typing left it, so the next keys go on after them.
        view->undoSteps().keepCaret(position);
        const int maxLoc = std::max(doc->characterCount() - 1, 0);
        // A caret inside the replaced lines stays on the last of them: past
        // their end it would stand at the start of the next line, and the
        // next keys would land there.
        const int replacedEnd = map.start + map.length + map.delta;
        // With start 10, length 8 and delta -3, the replaced text now ends at 15. A caret at 17
        // maps to 15, and if the character at 14 is a separator it goes to 14, the end of the last
        // replaced line. A caret at 12 stays at 12.
        const auto carry = [&](int p) {
            const int at = map(p);
            const bool inside = p < map.start + map.length && at == replacedEnd && replacedEnd > map.start;
            if (inside && doc->characterAt(replacedEnd - 1) == QChar::ParagraphSeparator)
                return std::min(at - 1, maxLoc);
            return std::min(at, maxLoc);
        };
        QTextCursor c(doc);
        if (whole) {
            // Any selection collapses to its earlier end, since its two ends may no longer enclose
            // the same words.
            c.setPosition(std::min(std::min(anchor, position), maxLoc));
        } else {
            c.setPosition(carry(anchor));
            c.setPosition(carry(position), QTextCursor::KeepAnchor);
        }
        view->setTextCursor(c);
        // What the user reads stays where it was on screen.
        if (scrolled) {
            PageLayoutKeeper::ScrollAnchor kept = *scrolled;
            kept.index = std::min(whole ? kept.index : map(kept.index), maxLoc);
            view->keeper().restore(kept, false);
        }
    }
    if (toast) {
        const QString title =
            fromSave ? QStringLiteral("This page’s other view changed the lines you were writing — ⌘Z brings yours back")
                     : QStringLiteral("The coworker changed the lines you were writing — ⌘Z brings yours back");
        Toasts::shared().show(platformWords(title), std::nullopt, QStringLiteral("exclamationmark.circle"));
    }
    // Settings: the stored ones, unless only this side changed them.
    const QJsonValue storedAttrs = storedDoc->value(QStringLiteral("attrs"));
    if (storedAttrs.isObject()) {
        const PageSettings theirsSettings(storedAttrs.toObject());
        if (theirsSettings != PageSettings(view->docAttrs)) {
            const PageSettings baseSettings(baseDoc ? PageDocument::attrs(m_lastSaved) : std::nullopt);
            // If the stored settings equal those last saved, only this side can have changed them,
            // so the local ones stay. An unreadable base can't show that, and then the stored
            // settings are applied.
            const bool keepLocal = withEdits && !baseFailed && baseSettings == theirsSettings;
            if (!keepLocal) view->apply(theirsSettings);
        }
    }
    if (replaced) noteHeightChange(whole);
    // The settings applied above may have changed the lock, so it is read again here and not
    // simply turned back on.
    if (wasReading) view->setReading(PageSettings(view->docAttrs).locked);
    return true;
}

// Replaces a stretch given in document positions and returns whether the view accepted it. A
// replacement that reaches the document's end must be empty or finish with a line feed, because
// applyPatch() leaves out its last character as the document's own end.
bool PageEditorView::Coordinator::replaceParagraphs(int start, int length, const AttributedText& replacement) {
    PageTextView* view = m_textView;
    if (!view || m_document || m_trouble != PageTrouble::none) return false;
    QTextDocument* doc = view->document();
    const int total = doc->characterCount();
    const bool wasReading = view->reading();
    if (wasReading) view->setReading(false);
    view->breakUndoCoalescing();
    const bool accepted = view->shouldChangeText();
    if (accepted) {
        m_external = true;
        Patch change;
        change.start = std::clamp(start, 0, total);
        // Both values are clamped to the document: with 50 characters, start 40 and length 20
        // become 40 and 10, which reaches the end.
        change.length = std::clamp(length, 0, total - change.start);
        change.replacement = replacement;
        // A stretch that takes in the last paragraph runs to the end: the
        // document's own end stays its last separator.
        change.toEnd = change.start + change.length >= total;
        if (change.toEnd) change.length = total - change.start;
        applyPatch(*doc, change);
        view->ensureTrailingNewline();
        view->didChangeText();
        m_external = false;
        view->breakUndoCoalescing();
        noteHeightChange(false);
    }
    if (wasReading) view->setReading(true);
    return accepted;
}

// Carries a position through a rewritten stretch by finding what the old and new text share at
// either end. From "one two six" to "one four six" at start 10, head and tail are both 4: position
// 14 stays, 15 lies in the changed word and goes to its new end at 18, and 19 becomes 20.
int PageEditorView::Coordinator::carried(int position, int start, const QString& oldText, const QString& newText) {
    const int oldLength = int(oldText.size());
    const int newLength = int(newText.size());
    const int shorter = std::min(oldLength, newLength);
    int head = 0;
    while (head < shorter && oldText.at(head) == newText.at(head)) ++head;
    // The tail stops where it would reach into the head on either side.
    int tail = 0;
    while (tail < shorter - head && oldText.at(oldLength - 1 - tail) == newText.at(newLength - 1 - tail)) ++tail;
    if (position <= start + head) return position;
    if (position < start + oldLength - tail) return start + newLength - tail;
    return position + newLength - oldLength;
}

// Swaps the shown nodes for new ones without a merge, so it refuses unless the live text still
// matches `current`. It returns true when there is nothing to change, and false with the text
// untouched when it refuses.
bool PageEditorView::Coordinator::replaceShown(const QJsonArray& current, const QJsonArray& next) {
    PageTextView* view = m_textView;
    if (!view || m_document || m_trouble != PageTrouble::none) return false;
    const PageStyle::Look look = view->look();
    const LibraryItems items = view->items();
    const QString live = view->pageText().string();
    // The text must still be `current` throughout, with at most the closing
    // plain paragraph the editor keeps after a last list or block.
    const QString shown = plainText(current, 0, current.size(), look);
    if (!live.startsWith(shown) || (live.size() != shown.size() && QStringView(live).mid(shown.size()) != u"\n"))
        return false;
    const std::optional<Patch> change = patch(current, next, live, look, items);
    if (!change) return false;
    if (change->length == 0 && change->replacement.isEmpty()) return true;
    QTextDocument* doc = view->document();
    const QTextCursor before = view->textCursor();
    const int anchor = before.anchor();
    const int position = before.position();
    const std::optional<PageLayoutKeeper::ScrollAnchor> scrolled = view->keeper().scrollAnchor();
    const bool wasReading = view->reading();
    if (wasReading) view->setReading(false);
    view->breakUndoCoalescing();
    if (!view->shouldChangeText()) {
        if (wasReading) view->setReading(true);
        return false;
    }
    // Taken before the edit, as carried() needs the stretch both as it was and as it becomes.
    const QString oldStretch = live.mid(change->start, change->length);
    const int total = doc->characterCount();
    m_external = true;
    applyPatch(*doc, *change);
    view->ensureTrailingNewline();
    view->didChangeText();
    m_external = false;
    view->breakUndoCoalescing();
    const QString now = view->pageText().string();
    // The new stretch is the old length plus the growth of the document: length 11, with the count
    // going from 80 to 81, gives 12. The count is used because the editor may have added a closing
    // paragraph.
    const QString newStretch = now.mid(change->start, std::max(change->length + doc->characterCount() - total, 0));
    const int maxLoc = std::max(doc->characterCount() - 1, 0);
    // Comparing the two stretches keeps a caret beside the same unchanged words, where a
    // PositionMap would only hold its offset within the stretch.
    const auto map = [&](int p) { return std::clamp(carried(p, change->start, oldStretch, newStretch), 0, maxLoc); };
    QTextCursor c(doc);
    c.setPosition(map(anchor));
    c.setPosition(map(position), QTextCursor::KeepAnchor);
    view->setTextCursor(c);
    // What the person reads stays where it was on screen.
    if (scrolled) {
        PageLayoutKeeper::ScrollAnchor kept = *scrolled;
        kept.index = map(kept.index);
        view->keeper().restore(kept, false);
    }
    view->resetTypingAttributes();
    view->updateTopInset();
    noteHeightChange(false);
    if (wasReading) view->setReading(true);
    return true;
}

void PageEditorView::Coordinator::adoptStoredVersion(const QString& json, std::optional<double> stamp,
                                                     bool fromSave) {
    // The merge has to come first, as it reads m_lastSaved as the common base. If it fails, the
    // saved text and the stamp stay as they were and nothing is saved.
    if (m_document || !merge(json, true, fromSave)) return;
    m_lastSaved = json;
    m_trail->confirmed = json;
    m_stamp = stamp;
    save(false);
}

// Tries to turn the open text into the new version with a small edit. It compares against
// m_lastSaved, so unsaved typing in the compared part makes the patch fail, and nullopt tells
// reload() to set the whole text. An empty map means that the text is already right.
std::optional<PageEditorView::Coordinator::PositionMap>
PageEditorView::Coordinator::reloadPatch(const QString& json, QTextDocument& doc, const PageStyle::Look& look) {
    const std::optional<QJsonArray> old = contentOf(parsed(m_lastSaved));
    const std::optional<QJsonArray> next = contentOf(parsed(json));
    if (!old || !next) return std::nullopt;
    const LibraryItems items = m_textView ? m_textView->items() : LibraryItems();
    const std::optional<Patch> change = patch(*old, *next, PageTextBridge::text(doc).string(), look, items);
    if (!change) return std::nullopt;
    if (change->length == 0 && change->replacement.isEmpty()) return PositionMap{};
    return applyPatch(doc, *change);
}

// Takes the stored version as it stands, without merging, so text typed since the last save can be
// replaced. The caret and scroll position are kept as closely as the chosen way allows.
void PageEditorView::Coordinator::reload(const QString& json, std::optional<double> stamp) {
    PageTextView* view = m_textView;
    if (!view || m_document || m_trouble != PageTrouble::none) return;
    const std::optional<QJsonObject> document = parsed(json);
    if (!document) return; // the open text stays; it is written back on the next save
    const QTextCursor before = view->textCursor();
    const int anchor = before.anchor();
    const int position = before.position();
    m_reloading = true;
    const QJsonValue attrs = document->value(QStringLiteral("attrs"));
    view->docAttrs = attrs.isObject() ? std::optional<QJsonObject>(attrs.toObject()) : std::nullopt;
    const PageSettings settings(view->docAttrs);
    PageStyle::Look look = view->look();
    look.family = settings.font;
    look.small = settings.smallText;
    QTextDocument* doc = view->document();
    const std::optional<PageLayoutKeeper::ScrollAnchor> scrolled = view->keeper().scrollAnchor();
    std::optional<PositionMap> map;
    // A new font or text size affects paragraphs outside the changed stretch too, so a patch is
    // tried only while the look stays the same.
    if (look == view->look()) map = reloadPatch(json, *doc, look);
    if (!map) {
        view->setLook(look);
        // Chips need their attachments to be measured and drawn at all.
        AttributedText text = PageDocument::attributedText(*document, look, true, false);
        PageDocument::refreshMentions(text, view->items(), look.glass, look.notes);
        view->setPageText(text);
    } else {
        view->didChangeText();
    }
    view->ensureTrailingNewline();
    view->setReading(settings.locked);
    // The page's settings as every view of it shows them now.
    if (view->pageID) OpenPages::shared().record(settings, *view->pageID);
    // A reload is no step of the user's: it leaves nothing to undo.
    view->undoSteps().clear();
    const int maxLoc = std::max(doc->characterCount() - 1, 0);
    QTextCursor c(doc);
    const PositionMap m = map.value_or(PositionMap{});
    c.setPosition(std::min(map ? m(anchor) : anchor, maxLoc));
    c.setPosition(std::min(map ? m(position) : position, maxLoc), QTextCursor::KeepAnchor);
    view->setTextCursor(c);
    if (scrolled) {
        PageLayoutKeeper::ScrollAnchor kept = *scrolled;
        kept.index = std::min(map ? m(kept.index) : kept.index, maxLoc);
        view->keeper().restore(kept, false);
    }
    view->resetTypingAttributes();
    view->updateTopInset();
    // Set only now because reloadPatch() needs the earlier saved version as its old side.
    m_lastSaved = json;
    m_trail->confirmed = json;
    m_stamp = stamp;
    // Without a map the whole text was set anew, so the height is measured in full.
    noteHeightChange(!map);
    m_reloading = false;
}

} // namespace corbelia
