/*
 * Moves content into and out of a page through the clipboard and drag and drop. Incoming data is
 * first tried as files or pictures, which become blocks, and otherwise goes to paste, which turns
 * page fragments, HTML, RTF or plain text into attributed text. The text conversions end in
 * insertPasted, which rewrites the touched paragraphs as one edit and places the caret. Views with
 * notes set take no file or picture blocks, and read-only views refuse pasted text. Copying takes
 * the same slice of whole paragraphs that pasting works on.
 */
#include "interface/Toasts.h"
#include "pages/DropPayload.h"
#include "pages/LongTables.h"
#include "pages/MentionAttachment.h"
#include "pages/PageChipControl.h"
#include "pages/PageDocument.h"
#include "pages/PageHTML.h"
#include "pages/PageKeys.h"
#include "pages/PageMarkdown.h"
#include "pages/PageMentionPicker.h"
#include "pages/PagePaste.h"
#include "pages/PageRTF.h"
#include "pages/PageSlashMenu.h"
#include "pages/PageTextBridge.h"
#include "pages/DropPayload.h"
#include "pages/PageTextView.h"

#include <QJsonDocument>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace corbelia {

namespace {

// The whole paragraphs around [start, end): the slice of the page a paste
// or a copy needs to see.
std::pair<int, int> paragraphsAround(const QTextDocument* document, int start, int end) {
    // Positions are clamped to the last character, so a selection at the very end still finds a
    // block. With paragraphs "ab" and "cde", a selection from 1 to 4 gives 0 and 7, both
    // terminators included.
    const int last = std::max(document->characterCount() - 1, 0);
    const QTextBlock first = document->findBlock(std::clamp(start, 0, last));
    const QTextBlock final = document->findBlock(std::clamp(end, 0, last));
    return {first.position(), final.position() + final.length()};
}

} // namespace

const QStringList& PageTextView::writableTypes() {
    static const QStringList types{PagePaste::pageFragmentType, PagePaste::htmlType, PagePaste::stringType};
    return types;
}

// The picture and file types are offered only outside notes, in step with insertFromMimeData,
// which turns no such content into blocks there.
QStringList PageTextView::readableTypes() const {
    QStringList types = PagePaste::readTypes();
    if (!notes)
        types << QStringLiteral("text/uri-list") << QStringLiteral("image/png")
              << QStringLiteral("image/tiff") << QStringLiteral("image/jpeg") << QStringLiteral("image/heic");
    return types;
}

QMimeData* PageTextView::createMimeDataFromSelection() const {
    auto* data = new QMimeData;
    const QTextCursor c = textCursor();
    if (!c.hasSelection()) return data;
    // The slice starts at a paragraph's beginning, so the selection is passed on relative to it: a
    // selection at 12 in a paragraph starting at 10 becomes 2.
    const auto [from, to] = paragraphsAround(document(), c.selectionStart(), c.selectionEnd());
    const AttributedText slice = PageTextBridge::text(*document(), from, to - from);
    // Each type is written into the same data object, so the receiver can pick the richest form it
    // understands.
    for (const QString& type : writableTypes())
        PagePaste::writePageClipboard(slice, c.selectionStart() - from, c.selectionEnd() - c.selectionStart(),
                                      *data, type);
    return data;
}

bool PageTextView::canInsertFromMimeData(const QMimeData* source) const {
    if (!source) return false;
    for (const QString& type : readableTypes())
        if (source->hasFormat(type)) return true;
    return false;
}

// The order of the checks matters: a payload of files or pictures wins over any text that comes
// with it, and text types are looked at only when there is none.
void PageTextView::insertFromMimeData(const QMimeData* source) {
    if (!source) return;
    if (notes && readDrop(*source)) {
        // Files and pictures cannot live in notes: what the board says of
        // them as text is pasted instead.
        if (isReadOnly()) return;
        const QString plain = source->hasText() ? source->text() : QString();
        if (!plain.isEmpty()) pastePlainText(plain);
        return;
    }
    if (const std::optional<DropPayload> payload = readDrop(*source)) {
        // Files and pictures land as blocks at the caret's line.
        dropItems(*payload, dropSpotAtCaret());
        return;
    }
    // The list's order is the order of preference. Only the first type present is handed to paste,
    // which does its own falling back to plain text.
    for (const QString& type : PagePaste::readTypes()) {
        if (source->hasFormat(type)) {
            paste(*source, type);
            return;
        }
    }
}

void PageTextView::dragMoveEvent(QDragMoveEvent* event) {
    if (chips().moving(event->source())) {
        // A chip of this page dragged within it moves.
        QTextEdit::dragMoveEvent(event);
        // QTextEdit handles the event first and may choose an action of its own, so the chip's
        // action is set after it.
        event->setDropAction(chips().dragOperation(event->source(), event->proposedAction()));
        event->accept();
        return;
    }
    const std::optional<DropPayload> payload = event->mimeData() ? readDrop(*event->mimeData()) : std::nullopt;
    if (notes || !payload) {
        // The line may still show from an earlier payload, so it is taken away before the text
        // edit draws its own drop caret.
        hideDropLine();
        QTextEdit::dragMoveEvent(event);
        return;
    }
    // What the page cannot take is refused to the drag's source.
    if (showDropLine(*payload, event->position())) {
        event->acceptProposedAction();
    } else {
        event->setDropAction(Qt::IgnoreAction);
        event->ignore();
    }
}

void PageTextView::dragLeaveEvent(QDragLeaveEvent* event) {
    hideDropLine();
    QTextEdit::dragLeaveEvent(event);
}

void PageTextView::dropEvent(QDropEvent* event) {
    // The drag is over whichever branch follows, so the line goes first.
    hideDropLine();
    // A chip's own move is settled before the payload is read, and a failed move is refused here
    // instead of falling through to an ordinary drop, which would insert the data as new content.
    if (event->mimeData() && chips().moving(event->source())) {
        if (chips().performMove(*event->mimeData(), event->position(), event->source())) {
            event->setDropAction(Qt::MoveAction);
            event->accept();
        } else {
            event->setDropAction(Qt::IgnoreAction);
            event->ignore();
        }
        return;
    }
    const std::optional<DropPayload> payload = event->mimeData() ? readDrop(*event->mimeData()) : std::nullopt;
    if (notes || !payload) {
        // QTextEdit moves the caret to the drop point and passes the data to insertFromMimeData,
        // so dropped text follows the same path as pasted text.
        QTextEdit::dropEvent(event);
        return;
    }
    if (isReadOnly() || acceptedDrop(*payload).isEmpty()) {
        event->setDropAction(Qt::IgnoreAction);
        event->ignore();
        // The refusal still says why, as a drop that lands would.
        if (!isReadOnly()) dropItems(*payload, dropSpot(event->position()));
        return;
    }
    dropItems(*payload, dropSpot(event->position()));
    event->acceptProposedAction();
}

// Returns whether the page took the data. Special cases come first, a link over a selection and
// then a code block; after them the given type decides, and a type that yields no document falls
// back to plain text.
bool PageTextView::paste(const QMimeData& from, const QString& type) {
    if (isReadOnly()) return false;
    QTextCursor c = textCursor();
    if (c.hasSelection()) {
        // An address pasted over selected words links those words instead of replacing them.
        if (std::optional<QString> address = PagePaste::pastedLinkAddress(from)) {
            // The selection counts as code when no part of it lies outside code, or when it begins
            // in code. Such text gets no link, and the address is pasted over it.
            const bool inCode =
                !nonCodeRanges(c.selectionStart(), c.selectionEnd() - c.selectionStart()).size() ||
                isCode(c.selectionStart());
            // Qt's selectedText marks a paragraph break with this separator, so finding it means
            // that the selection spans several paragraphs.
            if (!inCode && !c.selectedText().contains(QChar::ParagraphSeparator)) {
                setLink(address);
                return true;
            }
        }
    }
    const QString plain = from.hasText() ? from.text() : QString();
    // A code block takes the plain text whatever type was chosen, so no formatting from HTML or
    // RTF gets into it.
    if (!plain.isEmpty() && block(std::min(c.position(), document()->characterCount() - 2)) == Block::code)
        return pastePlainText(plain);
    if (type == PagePaste::pageFragmentType) {
        const QJsonDocument json = QJsonDocument::fromJson(from.data(type));
        if (json.isObject()) return pasteDocument(json.object());
    } else if (type == PagePaste::htmlType) {
        if (std::optional<QJsonObject> document = PageHTML::document(from.html())) {
            LongTables::Counts counts;
            // The counts are filled in here and read after the paste, so the toast reports
            // shortened tables only when the content really landed.
            const QJsonObject limited = LongTables::limitingLongTables(*document, counts);
            const bool pasted = pasteDocument(limited);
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

bool PageTextView::pastePlainText(const QString& raw) {
    const QString text = PagePaste::normalizedLineBreaks(raw);
    const QTextCursor c = textCursor();
    const int last = std::max(document()->characterCount() - 2, 0);
    // The caret's paragraph supplies the block attributes and the current character format
    // supplies the inline ones. The position is held below the final terminator, and at 0 on an
    // empty page.
    const Attributes caret =
        PageTextBridge::attributes(document()->findBlock(std::min(c.position(), last)).blockFormat());
    Attributes typing = PageTextBridge::attributes(currentCharFormat());
    // This applies only when the whole text, apart from surrounding space, is an item link and the
    // item is found. Otherwise the text goes on as ordinary words.
    if (std::optional<QString> id = PagePaste::itemLinkID(text.trimmed()); id && findItem) {
        if (std::optional<Node> item = findItem(*id)) {
            auto chip = MentionAttachment::make(item->id, item->title, m_look.glass, m_look.notes);
            Attributes a{{PageKey::mention, item->id},
                         {PageKey::mentionLabel, item->title},
                         {PageKey::attachment, std::shared_ptr<TextAttachment>(chip)}};
            // The chip is a single object replacement character whose attributes carry the item's
            // id, its label and the attachment that draws it.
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
    // Several lines become paragraphs, read as Markdown when they look like it. A single line is
    // inserted as running text and skips that test, so a lone "# title" keeps its sign.
    if (text.contains(u'\n')) {
        if (PagePaste::looksLikeMarkdown(text)) return pasteDocument(PageMarkdown::document(text));
        return insertPasted(PagePaste::pastedLines(text, typing, caret), false, false);
    }
    if (text.isEmpty()) return false;
    return insertPasted(AttributedText(text, attributes), true, false);
}

bool PageTextView::pasteDocument(const QJsonObject& document) {
    AttributedText text = PageDocument::attributedText(document, m_look, false, false);
    PageDocument::refreshMentions(text, m_look.glass, m_look.notes);
    if (text.isEmpty()) return false;
    const QJsonValue whole = document.value(PagePaste::wholeLinesKey);
    // Only a real boolean true turns on whole lines; a missing key or a value of another kind
    // counts as false.
    return insertPasted(std::move(text), false, whole.isBool() && whole.toBool());
}

// The change is worked out on a copy of the paragraphs around the selection, then written back in
// place of them. A refusal before that point returns false with the document untouched.
bool PageTextView::insertPasted(AttributedText pasted, bool asText, bool wholeLines) {
    if (pasted.isEmpty() || !shouldChangeText()) return false;
    // The paste rules see only the paragraphs around the selection.
    QTextCursor c = textCursor();
    const auto [from, to] = paragraphsAround(document(), c.selectionStart(), c.selectionEnd());
    AttributedText slice = PageTextBridge::text(*document(), from, to - from);
    const std::optional<PagePaste::Insertion> done =
        PagePaste::insertPasted(slice, c.selectionStart() - from, c.selectionEnd() - c.selectionStart(),
                                std::move(pasted), asText, wholeLines);
    if (!done) return false;
    // Ending the typing run before and after, with one edit block between, makes the paste a
    // single undo step that does not merge with neighbouring typing.
    breakUndoCoalescing();
    QTextCursor w(document());
    w.beginEditBlock();
    // The slice ends with its last paragraph's terminator, which stays in
    // the storage: every block of the replacement gets its keys explicitly.
    AttributedText replacement = slice;
    if (replacement.length() > 0 && replacement.string().back() == u'\n')
        replacement = replacement.mid(0, replacement.length() - 1);
    w.setPosition(from);
    // The last terminator is left out of the removal, matching the one cut from the replacement.
    // For "abc" at 10, from is 10 and to is 14, so 10 to 13 is replaced and the paragraph break
    // stays.
    w.setPosition(to - 1, QTextCursor::KeepAnchor);
    w.removeSelectedText();
    PageTextBridge::insert(w, replacement);
    // Restyling happens inside the edit block, so one undo takes back both the text and its
    // styling.
    PageStyle::restyleAround(document(), from, int(replacement.length()));
    w.endEditBlock();
    breakUndoCoalescing();
    didChangeText();
    // The returned caret counts from the start of the slice, so the slice's position is added. The
    // limit keeps it on a valid place at the document's end.
    const int caret = std::min(from + int(done->caret), document()->characterCount() - 1);
    c.setPosition(caret);
    setTextCursor(c);
    scrollToShow(caret, 0, 105.6);
    m_revealCaretUntil = now() + 1.5;
    if (onChange) onChange();
    return true;
}

void PageTextView::escape() {
    // Escape first ends a slash command or a mention being typed; else the
    // page lets go of the keyboard.
    if (!slash().at && !mentions().at) {
        clearFocus();
        return;
    }
    // Both are closed whichever was open, and the page keeps the keyboard.
    slash().close();
    mentions().close();
}

} // namespace corbelia
