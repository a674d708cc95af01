/*
 * Carries the selection out as clipboard data and routes clipboard or dropped data into the page.
 * insert picks the first readable type the source has and hands it to paste, which tries a link
 * over the selection, then files and pictures, then code, before it converts by type. Converted
 * content goes through pastePlainText or pasteDocument, and both end in insertPasted, where the
 * text is written as one edit. Links and files take another way, through the view and its drop
 * target.
 */
#include "pages/editor/PagePasteboard.h"
#include "pages/editor/PageEditorCoordinator.h"
#include "interface/Toasts.h"
#include "pages/document/DropPayload.h"
#include "pages/document/LongTables.h"
#include "pages/document/MentionAttachment.h"
#include "pages/document/PageDocument.h"
#include "pages/editor/PageDropTarget.h"
#include "pages/document/PageHTML.h"
#include "pages/editor/PageKeyCommands.h"
#include "pages/document/PageKeys.h"
#include "pages/editor/PageLayoutKeeper.h"
#include "pages/document/PageMarkdown.h"
#include "pages/document/PagePaste.h"
#include "pages/document/PageRTF.h"
#include "pages/document/PageTextBridge.h"
#include "pages/editor/PageTextView.h"

#include <QJsonDocument>
#include <QKeyEvent>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace corbelia {

namespace {

// The whole paragraphs around [start, end): the slice of the page a paste
// or a copy needs to see.
std::pair<int, int> paragraphsAround(const QTextDocument* document, int start, int end) {
    // The character count includes the last paragraph's terminator, so count minus one is the last
    // position that findBlock can resolve.
    const int last = std::max(document->characterCount() - 1, 0);
    const QTextBlock first = document->findBlock(std::clamp(start, 0, last));
    const QTextBlock final = document->findBlock(std::clamp(end, 0, last));
    // The end lies one past the last paragraph's terminator. With "abc" at 0 and "de" at 4, a
    // selection from 1 to 5 gives 0 and 4 + 3 = 7.
    return {first.position(), final.position() + final.length()};
}

} // namespace

const QStringList& PagePasteboard::writableTypes() {
    static const QStringList types{PagePaste::pageFragmentType, PagePaste::htmlType, PagePaste::stringType};
    return types;
}

QStringList PagePasteboard::readableTypes() const {
    QStringList types = PagePaste::readTypes();
    // These come after the text types, and the order counts because insert stops at the first
    // match.
    if (!m_view.notes)
        types << QStringLiteral("text/uri-list") << QStringLiteral("image/png")
              << QStringLiteral("image/tiff") << QStringLiteral("image/jpeg") << QStringLiteral("image/heic");
    return types;
}

// The caller owns the result, which is empty rather than null when nothing is selected.
QMimeData* PagePasteboard::selectionData() const {
    auto* data = new QMimeData;
    const QTextCursor c = m_view.textCursor();
    if (!c.hasSelection()) return data;
    const auto [from, to] = paragraphsAround(m_view.document(), c.selectionStart(), c.selectionEnd());
    const AttributedText slice = PageTextBridge::text(*m_view.document(), from, to - from);
    // The slice holds whole paragraphs, so the selection is passed as an offset into it: a
    // selection at 12 in a slice from 10 starts at 2.
    for (const QString& type : writableTypes())
        PagePaste::writePageClipboard(slice, c.selectionStart() - from, c.selectionEnd() - c.selectionStart(),
                                      m_view.items(), *data, type);
    return data;
}

bool PagePasteboard::canInsert(const QMimeData& source) const {
    for (const QString& type : readableTypes())
        if (source.hasFormat(type)) return true;
    return false;
}

void PagePasteboard::insert(const QMimeData& source) {
    if (m_view.notes && readDrop(source)) {
        // Files and pictures cannot live in notes: what the board says of
        // them as text is pasted instead.
        if (m_view.isReadOnly()) return;
        const QString plain = source.hasText() ? source.text() : QString();
        if (!plain.isEmpty()) pastePlainText(plain);
        return;
    }
    for (const QString& type : readableTypes()) {
        // The first match settles the type: if its paste returns false, no other type is tried
        // here.
        if (source.hasFormat(type)) {
            paste(source, type);
            return;
        }
    }
}

bool PagePasteboard::paste(const QMimeData& from, const QString& type) {
    if (m_view.isReadOnly()) return false;
    QTextCursor c = m_view.textCursor();
    if (c.hasSelection()) {
        if (std::optional<QString> address = PagePaste::pastedLinkAddress(from)) {
            // The selection counts as code when no part of it lies outside code or when its first
            // character is code; the address then goes on as an ordinary paste.
            const bool inCode =
                !m_view.nonCodeRanges(c.selectionStart(), c.selectionEnd() - c.selectionStart()).size() ||
                m_view.isCode(c.selectionStart());
            // Qt puts this separator in selectedText for a paragraph break, so a link is set only
            // within one paragraph.
            if (!inCode && !c.selectedText().contains(QChar::ParagraphSeparator)) {
                m_view.setLink(address);
                return true;
            }
        }
    }
    if (!m_view.notes) {
        if (const std::optional<DropPayload> payload = readDrop(from)) {
            // Files and pictures land as blocks at the caret's line, in
            // place of what was selected.
            if (isEmptyDrop(payload)) return false;
            // The selection is deleted only if the drop target accepts something from the payload;
            // otherwise a refused file would cost the reader the selected text. The deletion goes
            // through the key handler, so it follows the same rules as a pressed Backspace.
            if (m_view.textCursor().hasSelection() && !m_view.drops().acceptedDrop(*payload).isEmpty()) {
                QKeyEvent backspace(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
                m_view.keys().handle(&backspace);
            }
            // The spot is asked for after the deletion, which may have moved the caret.
            m_view.drops().dropItems(*payload, m_view.drops().dropSpotAtCaret());
            return true;
        }
    }
    const QString plain = from.hasText() ? from.text() : QString();
    // In a code block plain text wins over the richer types. A caret at the end of the text stands
    // past the last character and is pulled back onto it: with two characters the count is 3, and
    // position 2 becomes 1.
    if (!plain.isEmpty() &&
        m_view.block(std::min(c.position(), m_view.document()->characterCount() - 2)) == Block::code)
        return pastePlainText(plain);
    if (type == PagePaste::pageFragmentType) {
        // Data that does not parse to an object falls through to the plain text at the end. A
        // document that parses but cannot be inserted returns false without that fallback.
        const QJsonDocument json = QJsonDocument::fromJson(from.data(type));
        if (json.isObject()) return pasteDocument(json.object());
    } else if (type == PagePaste::htmlType) {
        if (std::optional<QJsonObject> document = PageHTML::document(from.html())) {
            LongTables::Counts counts;
            const QJsonObject limited = LongTables::limitingLongTables(*document, counts);
            const bool pasted = pasteDocument(limited);
            // The notice about long tables waits for the paste, so a refused one shows nothing.
            if (pasted) {
                if (std::optional<QString> title = PagePaste::longTableToastTitle(counts.tables, counts.rows))
                    Toasts::shared().show(*title, std::nullopt, QStringLiteral("tablecells"));
            }
            return pasted;
        }
    } else if (type == PagePaste::rtfType) {
        if (std::optional<QJsonObject> document = PageRTF::rtfDocument(from.data(type)))
            return pasteDocument(*document);
    }
    if (plain.isEmpty()) return false;
    return pastePlainText(plain);
}

// Tries an item chip, then code, then several lines, then a single run. Code comes before the line
// break test, so text pasted into a code block is not read as Markdown.
bool PagePasteboard::pastePlainText(const QString& raw) {
    const QString text = PagePaste::normalizedLineBreaks(raw);
    const QTextCursor c = m_view.textCursor();
    const int last = std::max(m_view.document()->characterCount() - 2, 0);
    const Attributes caret =
        PageTextBridge::attributes(m_view.document()->findBlock(std::min(c.position(), last)).blockFormat());
    Attributes typing = PageTextBridge::attributes(m_view.currentCharFormat());
    // An id that findItem does not know, or a view without findItem, leaves the text to be pasted
    // as ordinary text.
    if (std::optional<QString> id = PagePaste::itemLinkID(text.trimmed()); id && m_view.findItem) {
        if (std::optional<Node> item = m_view.findItem(*id)) {
            auto chip =
                MentionAttachment::make(item->id, item->title, m_view.items(), m_view.look().glass, m_view.look().notes);
            // The chip takes up a single character in the text, whose attributes carry the item's
            // id, its title and the attachment.
            Attributes a{{PageKey::mention, item->id},
                         {PageKey::mentionLabel, item->title},
                         {PageKey::attachment, std::shared_ptr<TextAttachment>(chip)}};
            return insertPasted(AttributedText(QString(objectReplacement), a), true, false);
        }
    }
    const Attributes attributes = PagePaste::plainTextAttributes(typing, caret);
    const QString kind = stringAttribute(caret, PageKey::block).value_or(QStringLiteral("p"));
    if (kind == u"code") {
        const AttributedText code = PagePaste::codePaste(text, attributes);
        if (code.isEmpty()) return false;
        return insertPasted(code, true, false);
    }
    if (text.contains(u'\n')) {
        // Markdown is looked for only in text with a line break, so a lone "# Title" goes in as it
        // stands.
        if (PagePaste::looksLikeMarkdown(text)) return pasteDocument(PageMarkdown::document(text));
        return insertPasted(PagePaste::pastedLines(text, typing, caret), false, false);
    }
    if (text.isEmpty()) return false;
    return insertPasted(AttributedText(text, attributes), true, false);
}

bool PagePasteboard::pasteDocument(const QJsonObject& document) {
    AttributedText text = PageDocument::attributedText(document, m_view.look(), false, false);
    PageDocument::refreshMentions(text, m_view.items(), m_view.look().glass, m_view.look().notes);
    if (text.isEmpty()) return false;
    const QJsonValue whole = document.value(PagePaste::wholeLinesKey);
    // A missing key, or any value other than a JSON true, counts as false.
    return insertPasted(std::move(text), false, whole.isBool() && whole.toBool());
}

// Copies the paragraphs around the selection, lets the paste rules rewrite that copy, then puts it
// in place of the originals. The checks come before the first edit, so a refusal leaves the
// document as it was.
bool PagePasteboard::insertPasted(AttributedText pasted, bool asText, bool wholeLines) {
    if (pasted.isEmpty() || !m_view.shouldChangeText()) return false;
    // The paste rules see only the paragraphs around the selection.
    QTextCursor c = m_view.textCursor();
    if (m_view.editor &&
        !m_view.editor->roomFor(c.selectionStart(), c.selectionEnd() - c.selectionStart(), pasted))
        return false;
    const auto [from, to] = paragraphsAround(m_view.document(), c.selectionStart(), c.selectionEnd());
    AttributedText slice = PageTextBridge::text(*m_view.document(), from, to - from);
    const std::optional<PagePaste::Insertion> done =
        PagePaste::insertPasted(slice, c.selectionStart() - from, c.selectionEnd() - c.selectionStart(),
                                std::move(pasted), asText, wholeLines);
    if (!done) return false;
    // Breaking here and again after the edit keeps the paste apart from the typing before and
    // after it when undoing.
    m_view.breakUndoCoalescing();
    QTextCursor w(m_view.document());
    w.beginEditBlock();
    // The slice ends with its last paragraph's terminator, which stays in
    // the storage: every block of the replacement gets its keys explicitly.
    AttributedText replacement = slice;
    if (replacement.length() > 0 && replacement.string().back() == u'\n')
        replacement = replacement.mid(0, replacement.length() - 1);
    w.setPosition(from);
    // For "abc" from 0 to 4 this selects 0 to 3 and spares the terminator. A rewritten "abXc" goes
    // in without its own newline, which would otherwise add an empty paragraph.
    w.setPosition(to - 1, QTextCursor::KeepAnchor);
    w.removeSelectedText();
    PageTextBridge::insert(w, replacement);
    // Done inside the edit block, so one undo takes back text and styling together.
    PageStyle::restyleAround(m_view.document(), from, int(replacement.length()));
    w.endEditBlock();
    m_view.breakUndoCoalescing();
    m_view.didChangeText();
    // The caret from the rules counts from the start of the slice; adding from makes it a document
    // position, held to the last one a cursor can take.
    const int caret = std::min(from + int(done->caret), m_view.document()->characterCount() - 1);
    c.setPosition(caret);
    m_view.setTextCursor(c);
    m_view.keeper().scrollToShow(caret, 0, 105.6);
    m_view.keeper().revealCaretAwhile();
    // Called last, when the text and caret are in place and the scroll has been asked for.
    if (m_view.onChange) m_view.onChange();
    return true;
}

} // namespace corbelia
