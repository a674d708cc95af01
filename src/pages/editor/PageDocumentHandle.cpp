/*
 * Moves a page's JSON between its owner and the text view that may be showing it. While a view is
 * set, the live text is the source for reading; without one, the stored json is.
 */
#include "pages/editor/PageDocumentHandle.h"

#include "pages/document/PageDocument.h"
#include "pages/editor/PageEditorCoordinator.h"
#include "pages/document/PageJSON.h"
#include "pages/document/PageTextBridge.h"
#include "pages/editor/PageTextView.h"

#include <QTextCursor>
#include <QTextDocument>

namespace corbelia {

PageDocumentHandle::PageDocumentHandle(QString json)
    : json(std::move(json)) {}

QString PageDocumentHandle::plainText() const {
    if (!textView) return QString();
    QString text = textView->toPlainText();
    text.replace(QChar::LineSeparator, u'\n');
    return text;
}

QString PageDocumentHandle::currentJSON() const {
    if (!textView) return json;
    return PageDocument::json(textView->pageText(), textView->items(), textView->docAttrs);
}

void PageDocumentHandle::reload() {
    PageTextView* view = textView;
    if (!view) return;
    // Read before the text is replaced, then limited to the new text's last position.
    const int caret = view->textCursor().position();
    view->docAttrs = PageDocument::attrs(json);
    view->setPageText(PageDocument::attributedText(json, view->look()));
    view->ensureTrailingNewline();
    QTextCursor c(view->document());
    c.setPosition(std::min(caret, std::max(view->document()->characterCount() - 1, 0)));
    view->setTextCursor(c);
}

void PageDocumentHandle::replaceAll(const QString& replacement) {
    PageTextView* view = textView;
    // Stored before the view is checked, so with no view currentJSON() returns the replacement and
    // a later reload() loads it.
    json = replacement;
    if (!view || !view->shouldChangeText()) return;
    QTextDocument* doc = view->document();
    PageEditorView::Coordinator::Patch whole;
    whole.length = doc->characterCount();
    whole.toEnd = true;
    // JSON that does not parse is treated as an empty object.
    whole.replacement = PageDocument::attributedText(PageJSON::parseKeepingWideIntegers(replacement).value_or(QJsonObject()),
                                                     view->look(), true, false);
    if (whole.replacement.isEmpty()) return;
    // Breaking here and again after the change keeps the replacement from merging with typing on
    // either side of it in the undo history.
    view->breakUndoCoalescing();
    PageEditorView::Coordinator::applyPatch(*doc, whole);
    view->docAttrs = PageDocument::attrs(replacement);
    view->ensureTrailingNewline();
    view->didChangeText();
    view->breakUndoCoalescing();
}

void PageDocumentHandle::focusStart(int retries) {
    PageEditorView::focusWhenReady(textView, retries);
}

} // namespace corbelia
