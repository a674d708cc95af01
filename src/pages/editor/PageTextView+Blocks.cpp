/*
 * Changes and reads the paragraphs of a page's text: their kind and depth, the blocks embedded in
 * them, code ranges and links. Kind and depth are properties of the block format, an embedded
 * block is an object character at its paragraph's start, and a link is a property of the character
 * format. The editing methods ask shouldChangeText first, gather their changes in one edit block
 * so that they undo together, restyle before closing it, and then call didChangeText and onChange.
 * Positions count each paragraph's closing separator, so a range running over several paragraphs
 * includes the breaks between them.
 */
#include "pages/document/PageBlockAttachment.h"
#include "pages/editor/PageDepths.h"
#include "pages/document/PageDocument.h"
#include "pages/document/PageKeys.h"
#include "pages/document/PageTextBridge.h"
#include "pages/editor/PageTextView.h"
#include "pages/editor/PageLayoutKeeper.h"
#include "pages/editor/PagePointer.h"

#include <QAbstractTextDocumentLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>

namespace corbelia {

namespace {

int prop(const QString& key) {
    return PageTextBridge::property(key);
}

// A paragraph without the property has depth 0, and a negative stored value reads as 0 too.
qint64 depthOf(const QTextBlock& block) {
    const QVariant v = block.blockFormat().property(prop(PageKey::depth));
    return v.isValid() ? std::max<qint64>(v.toLongLong(), 0) : 0;
}

} // namespace

// Starts from a copy of the paragraph's format because setBlockFormat replaces the whole of it.
// That is also what lets `change` clear a property, which merging a format could not do.
void PageTextView::setParagraphKeys(const QTextBlock& block,
                                    const std::function<void(QTextBlockFormat&)>& change) {
    QTextBlockFormat f = block.blockFormat();
    change(f);
    QTextCursor c(document());
    c.setPosition(block.position());
    c.setBlockFormat(f);
}

Block PageTextView::block(int index) const {
    return PageStyle::block(index, document());
}

qint64 PageTextView::depth(int index) const {
    // The last valid position is the closing separator's, one less than the count. Clamping to it
    // keeps findBlock from returning an invalid block for an index past the end.
    const int last = std::max(document()->characterCount() - 1, 0);
    return depthOf(document()->findBlock(std::clamp(index, 0, last)));
}

// `range` is a start and a length; without one, or with `current` set, the caret's paragraph is
// used. With `keepDepth` the first paragraph's depth replaces `d` and is given to every paragraph
// changed, so differing depths inside the range are levelled.
void PageTextView::setBlock(Block kind, std::optional<std::pair<int, int>> range, bool current, qint64 d,
                            bool keepDepth) {
    ensureTrailingNewline();
    if (current || !range) range = currentParagraphRange();
    if (keepDepth) d = depth(range->first);
    breakUndoCoalescing();
    QTextCursor c(document());
    c.beginEditBlock();
    if (shouldChangeText()) {
        const int end = range->first + std::max(range->second, 0);
        for (QTextBlock b = document()->findBlock(range->first); b.isValid(); b = b.next()) {
            setParagraphKeys(b, [&](QTextBlockFormat& f) {
                f.setProperty(prop(PageKey::block), toText(kind));
                f.setProperty(prop(PageKey::depth), qlonglong(d));
                // Properties that belong to the former kind must not outlive it: a list start goes
                // on every change, while raw content and a code language stay only if the new kind
                // uses them.
                f.clearProperty(prop(PageKey::listStart));
                if (kind != Block::raw) f.clearProperty(prop(PageKey::raw));
                if (kind != Block::code) f.clearProperty(prop(PageKey::codeLanguage));
            });
            // Tested after the change, so an empty range still changes the paragraph it lies in.
            // For range (5, 0) in a paragraph at 4 of length 6, `end` is 5: the paragraph is
            // changed, and 10 >= 5 ends the loop.
            if (b.position() + b.length() >= end) break;
        }
        PageStyle::restyleAround(document(), range->first, range->second);
        updateTopInset();
    }
    // Outside the condition, because the edit block was opened before asking and has to be closed
    // even when the change is refused.
    c.endEditBlock();
    didChangeText();
    resetTypingAttributes();
    if (onChange) onChange();
    breakUndoCoalescing();
}



// The changes must come in document order, since the restyled span runs from the first one's start
// to the last one's end: starts 10 and 40, the latter of length 5, give 35 characters from 10.
// Setting block formats moves no text, so the later starts stay valid while the earlier ones are
// applied.
void PageTextView::applyDepthChanges(const std::vector<PageDepths::Change>& changes) {
    if (changes.empty()) return;
    breakUndoCoalescing();
    QTextCursor c(document());
    c.beginEditBlock();
    if (shouldChangeText()) {
        for (const PageDepths::Change& change : changes)
            setParagraphKeys(document()->findBlock(change.start), [&](QTextBlockFormat& f) {
                f.setProperty(prop(PageKey::depth), qlonglong(change.depth));
            });
        const int from = changes.front().start;
        const int to = changes.back().start + changes.back().length;
        PageStyle::restyleAround(document(), from, to - from);
    }
    c.endEditBlock();
    didChangeText();
    breakUndoCoalescing();
    resetTypingAttributes();
    if (onChange) onChange();
}

void PageTextView::ensureTrailingNewline() {
    // The storage always ends with its last block's own end; an empty one
    // still needs the keys of a plain paragraph.
    QTextDocument* doc = document();
    // An empty document still counts one character, its closing separator.
    if (doc->characterCount() > 1) return;
    const QTextBlock b = doc->begin();
    if (b.blockFormat().hasProperty(prop(PageKey::block))) return;
    setParagraphKeys(b, [](QTextBlockFormat& f) {
        f.setProperty(prop(PageKey::block), toText(Block::p));
        f.setProperty(prop(PageKey::depth), qlonglong(0));
    });
}

void PageTextView::resetTypingAttributes() {
    // The paragraph keys live on the block; what typing carries is the
    // character format, which at a paragraph's start is its first run's.
    QTextCursor c = textCursor();
    // Inside a paragraph, or with a selection, the typing format is left alone.
    if (c.hasSelection() || !c.atBlockStart()) return;
    const QTextBlock b = c.block();
    // An empty paragraph has no fragment to read, so its own character format stands in.
    QTextCharFormat f = b.length() > 1 ? b.begin().fragment().charFormat() : b.charFormat();
    // The format of an embedded object is no model for typed text.
    if (f.objectType() == PageTextBridge::attachmentObjectType) return;
    QTextCharFormat typing = currentCharFormat();
    if (typing.font() == f.font()) return;
    // Only the font is taken over, every property of it; whatever else the typing format holds
    // stays.
    typing.setFont(f.font(), QTextCharFormat::FontPropertiesAll);
    // On an empty line this writes the line's own character format: part
    // of the edit that left the caret there, never an undo step of its own.
    const bool join = c.block().length() == 1 && document()->isUndoAvailable();
    if (join) c.joinPreviousEditBlock();
    c.setCharFormat(typing);
    if (join) c.endEditBlock();
    // textCursor() returned a copy, so the new format reaches the view only when the cursor is
    // handed back.
    setTextCursor(c);
}

void PageTextView::updateTopInset() {
    // The text's inset is its root frame's margins: the first block's pad
    // and what is left of its margin under the host's collapse margin above
    // and below, the side room beside. A change belongs to the edit that
    // changed the first block, so undo takes it back with it.
    QTextDocument* doc = document();
    const PageStyle::Spacing s = PageStyle::spacing(0, doc);
    // With a pad of 4, a margin of 20 and a collapse margin of 12 the inset is 4 + 8 = 12; a
    // collapse margin of 20 or more leaves just the pad.
    const double height = s.padTop + std::max(s.marginBefore - collapseAbove, 0.0);
    const double width = notes ? 0 : 61.6;
    QTextFrameFormat f = doc->rootFrame()->frameFormat();
    // An unchanged inset returns here, so that it adds no change to the document or its undo
    // history.
    if (f.topMargin() == height && f.bottomMargin() == height && f.leftMargin() == width &&
        f.rightMargin() == width)
        return;
    f.setTopMargin(height);
    f.setBottomMargin(height);
    f.setLeftMargin(width);
    f.setRightMargin(width);
    doc->rootFrame()->setFrameFormat(f);
}

// The order matters: an empty document gets its paragraph keys before the restyle, and the inset
// is worked out last, from the first block as restyled.
void PageTextView::restyleAll() {
    ensureTrailingNewline();
    m_restyling = true;
    PageStyle::restyle(document(), 0, document()->characterCount(), true, m_look);
    m_restyling = false;
    resetTypingAttributes();
    updateTopInset();
}

// Accepts the position of the object character or the one right after it: for a block at 20, both
// 20 and 21 find it and 22 does not. An index outside the document gives null, since it is clamped
// only for the lookup and then compared as it was passed.
std::shared_ptr<PageBlockAttachment> PageTextView::blockAttachment(int index) const {
    const int last = std::max(document()->characterCount() - 1, 0);
    const QTextBlock b = document()->findBlock(std::clamp(index, 0, last));
    if (b.length() < 2 || (index != b.position() && index != b.position() + 1)) return nullptr;
    auto it = b.begin();
    if (it.atEnd() || it.fragment().text().isEmpty() || it.fragment().text().at(0) != objectReplacement)
        return nullptr;
    return std::dynamic_pointer_cast<PageBlockAttachment>(
        PageTextBridge::attachment(it.fragment().charFormat()));
}

QRectF PageTextView::paragraphFrame(const QTextBlock& b) const {
    const QRectF r = document()->documentLayout()->blockBoundingRect(b);
    // The layout answers in document coordinates; taking off the scroll offsets gives viewport
    // coordinates.
    return r.translated(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
}

// Stricter than blockAttachment alone, which would also accept the position after the object.
bool PageTextView::startsWithBlockAttachment(int start) const {
    return blockAttachment(start) && document()->findBlock(start).position() == start;
}

void PageTextView::setBlockSelected(const std::shared_ptr<PageBlockAttachment>& attachment, bool selected) {
    if (!attachment || attachment->selected() == selected) return;
    attachment->setSelected(selected);
    viewport()->update();
}

// Finds the attachment by identity, walking the whole document, because positions shift with each
// insertion or removal. Use the result before the text changes again.
std::optional<int> PageTextView::location(const PageBlockAttachment* attachment) const {
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (f.charFormat().objectType() != PageTextBridge::attachmentObjectType) continue;
            if (PageTextBridge::attachment(f.charFormat()).get() == attachment) return f.position();
        }
    }
    return std::nullopt;
}

void PageTextView::removeBlock(const PageBlockAttachment* attachment) {
    const std::optional<int> at = location(attachment);
    if (!at) return;
    setFocus();
    const QTextBlock b = document()->findBlock(*at);
    const int start = b.position();
    if (shouldChangeText()) {
        QTextCursor c(document());
        c.beginEditBlock();
        // The last paragraph goes with the line break before it.
        const int end = std::min(start + b.length(), document()->characterCount() - 1);
        // For "ab" followed by a last block at 3, `end` is min(3 + 2, 5 - 1) = 4 and the selection
        // starts at 2, so the break and the object go and "ab" remains. The cap on `end` keeps the
        // document's closing separator out of the selection.
        c.setPosition(!b.next().isValid() && start > 0 ? start - 1 : start);
        c.setPosition(end, QTextCursor::KeepAnchor);
        c.removeSelectedText();
        // Removing the only block leaves an empty paragraph, which gets plain keys here if it has
        // none, before the restyle.
        ensureTrailingNewline();
        PageStyle::restyleAround(document(), std::min(std::max(document()->characterCount() - 2, 0), start),
                                 0);
        c.endEditBlock();
        didChangeText();
    }
    QTextCursor caret = textCursor();
    caret.setPosition(std::min(std::max(document()->characterCount() - 2, 0), start));
    setTextCursor(caret);
    resetTypingAttributes();
    updateTopInset();
    if (onChange) onChange();
}

// Swaps just the object character, so the paragraph and its line break stay in place. The node is
// wrapped in a page of its own so that the usual page reader builds its attachment.
bool PageTextView::replaceBlock(const PageBlockAttachment* attachment, const QJsonObject& node) {
    const std::optional<int> at = location(attachment);
    if (!at || !shouldChangeText()) return false;
    const QJsonObject page{{QStringLiteral("type"), QStringLiteral("doc")},
                           {QStringLiteral("content"), QJsonArray{node}}};
    const AttributedText text =
        PageDocument::attributedText(QString::fromUtf8(QJsonDocument(page).toJson(QJsonDocument::Compact)), m_look);
    // A node that does not come out as an embedded block is turned down before the text is
    // touched.
    if (text.isEmpty() || text.string().at(0) != objectReplacement ||
        !attachmentOf<PageBlockAttachment>(text.attributes(0), PageKey::attachment))
        return false;
    breakUndoCoalescing();
    QTextCursor c(document());
    c.beginEditBlock();
    c.setPosition(*at);
    c.setPosition(*at + 1, QTextCursor::KeepAnchor);
    PageTextBridge::insert(c, text.mid(0, 1));
    PageStyle::restyleAround(document(), *at, 1);
    c.endEditBlock();
    didChangeText();
    breakUndoCoalescing();
    if (onChange) onChange();
    return true;
}

// Looks at paragraph kinds alone; inline code counts only in isCode. An empty range takes the kind
// of the paragraph it lies in, and one running past the document's end is never in code.
bool PageTextView::isInCode(int location, int length) const {
    if (length == 0) return block(location) == Block::code;
    if (location + length > document()->characterCount()) return false;
    return nonCodeRanges(location, length).empty();
}

bool PageTextView::isCode(int index) const {
    if (block(index) == Block::code) return true;
    const Attributes a = PageTextBridge::attributes(*document(), std::max(index, 0));
    return isTrue(a, PageKey::code);
}

// Gives (start, length) pairs without the closing break of each paragraph. Plain "abc" at 0, code
// "xy" at 4 and plain "de" at 7 give (0, 3) and (7, 2) for the range (0, 10).
std::vector<std::pair<int, int>> PageTextView::nonCodeRanges(int start, int length) const {
    std::vector<std::pair<int, int>> out;
    const int end = start + length;
    for (QTextBlock b = document()->findBlock(start); b.isValid() && b.position() < end; b = b.next()) {
        if (PageStyle::block(b) == Block::code) continue;
        const int from = std::max(start, b.position());
        const int to = std::min(end, b.position() + b.length() - 1);
        if (to <= from) continue;
        // Neighbouring plain paragraphs are joined across their break: "abc" at 0 and "de" at 4
        // become (0, 6). An empty paragraph between them is skipped and keeps the two apart.
        if (!out.empty() && out.back().first + out.back().second == from - 1 && from == b.position())
            out.back().second = to - out.back().first;
        else
            out.emplace_back(from, to - from);
    }
    return out;
}

// `change` edits a run's format and returns false to leave that run as it is.
void PageTextView::rewriteRuns(int from, int length, const std::function<bool(QTextCharFormat&)>& change) {
    // The cursor cannot take a property away: each run is rewritten whole.
    struct Run {
        int position, length;
        QTextCharFormat format;
    };
    // The runs are collected before any is written, because setting formats can split or join the
    // fragments being walked. The positions stay good, as no text moves.
    std::vector<Run> runs;
    for (QTextBlock b = document()->findBlock(from); b.isValid() && b.position() < from + length;
         b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            runs.push_back({it.fragment().position(), it.fragment().length(), it.fragment().charFormat()});
    QTextCursor w(document());
    for (Run& run : runs) {
        // Runs are clipped to the range: one at 10 of length 8, with the range 12 to 16, is
        // rewritten from 12 to 16 only.
        const int a = std::max(run.position, from);
        const int z = std::min(run.position + run.length, from + length);
        if (z <= a || !change(run.format)) continue;
        w.setPosition(a);
        w.setPosition(z, QTextCursor::KeepAnchor);
        w.setCharFormat(run.format);
    }
}

// Sets the link on the selection, or removes it when `href` is none. With no selection it works on
// the link at the caret, and does nothing if there is none.
void PageTextView::setLink(const std::optional<QString>& href) {
    QTextCursor c = textCursor();
    int start = c.selectionStart();
    int end = c.selectionEnd();
    const int linkProp = prop(PageKey::link);
    if (start == end) {
        // The whole link around the caret: every character of the paragraph
        // that carries its address, however many formats the run is split in
        // (a partly bold link is several fragments).
        const QTextBlock b = c.block();
        const int first = b.position();
        const int past = b.position() + b.length() - 1;
        bool found = false;
        // The character before the caret is tried first, so a caret just after a link still finds
        // it, and between two links the left one is taken.
        for (const int at : {c.position() - 1, c.position()}) {
            if (at < first || at >= past || m_pointer->linkHref(at).isEmpty()) continue;
            const auto [from, length] = m_pointer->linkRun(at);
            start = std::max(from, first);
            end = std::min(from + length, past);
            found = true;
            break;
        }
        if (!found) return;
    }
    std::vector<std::pair<int, int>> parts;
    // Code paragraphs take no link, so a selection wholly in code ends below with no parts.
    // Removal covers the whole range, code included.
    if (href)
        parts = nonCodeRanges(start, end - start);
    else
        parts.emplace_back(start, end - start);
    if (parts.empty() || !shouldChangeText()) return;
    QTextCursor w(document());
    w.beginEditBlock();
    for (const auto& [from, length] : parts) {
        w.setPosition(from);
        w.setPosition(from + length, QTextCursor::KeepAnchor);
        if (href) {
            QTextCharFormat f;
            QJsonObject attrs = PageDocument::linkMarkAttrs();
            // The address goes over the default mark attributes, and is also stored as a property
            // of its own, which removal looks for.
            attrs.insert(QStringLiteral("href"), *href);
            f.setProperty(linkProp, *href);
            f.setProperty(prop(PageKey::linkAttrs), attrs);
            // Merging leaves bold and other formatting of the text in place.
            w.mergeCharFormat(f);
        } else {
            rewriteRuns(from, length, [&](QTextCharFormat& format) {
                if (!format.hasProperty(linkProp)) return false;
                format.clearProperty(linkProp);
                format.clearProperty(prop(PageKey::linkAttrs));
                // Qt's own anchor properties must go too, or the text would still count as an
                // anchor.
                format.clearProperty(QTextFormat::IsAnchor);
                format.clearProperty(QTextFormat::AnchorHref);
                return true;
            });
        }
    }
    // Done inside the edit block, so one undo takes back both the link and its styling.
    PageStyle::restyle(document(), start, end - start, false);
    w.endEditBlock();
    didChangeText();
    if (onChange) onChange();
}

} // namespace corbelia
