/*
 * Turns a stretch of the page into plain text, run by run: mention chips become their labels,
 * tables their text, other block attachments nothing, and line separators newlines.
 */
#include "pages/PageBlockAttachment.h"
#include "pages/PageDocument.h"
#include "pages/PageKeys.h"
#include "pages/PageTextBridge.h"
#include "pages/PageTextView.h"

#include <QTextDocument>

namespace corbelia {

QString PageTextView::selectedPlainText(int location, int length) const {
    const QTextDocument* doc = document();
    // The bound is characterCount(), so the range may take in the final paragraph separator; an
    // empty, negative or overlong range gives an empty string.
    if (length < 1 || location < 0 || location + length > doc->characterCount()) return {};
    const AttributedText text = PageTextBridge::text(*doc, location, length);
    const QString& s = text.string();
    QString out;
    for (const AttributedText::Run& run : text.runs()) {
        const QString piece = s.mid(run.start, run.length);
        const std::optional<QString> label = stringAttribute(run.attributes, PageKey::mentionLabel);
        // A mention run that holds no object character still gives its label once, because the
        // count is raised to at least 1.
        if (run.attributes.contains(PageKey::mention) && label) {
            // A chip reads as its label, once for every chip character.
            out += label->repeated(std::max<qsizetype>(piece.count(objectReplacement), 1));
            continue;
        }
        if (const auto block = attachmentOf<PageBlockAttachment>(run.attributes, PageKey::attachment)) {
            if (block->kind() == PageBlockAttachment::Kind::table) out += PageDocument::text(block->currentNode());
            continue;
        }
        QString plain = piece;
        plain.remove(objectReplacement);
        out += plain;
    }
    out.replace(lineSeparator, u'\n');
    return out;
}

} // namespace corbelia
