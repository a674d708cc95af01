#include "interface/Toasts.h"
#include "pages/document/PageDocument.h"
#include "pages/editor/PageEditorCoordinator.h"
#include "pages/editor/PageTextView.h"

#include <QTextBlock>
#include <QTextDocument>
#include <algorithm>

namespace corbelia {

namespace {

bool isParagraphBreak(QChar c) {
    return c == u'\n' || c == QChar::ParagraphSeparator;
}

// The longest paragraph once `added` replaces [from, from + removed): its
// first line joins what comes before it in its paragraph, its last line
// what follows the replaced stretch.
qsizetype longestParagraph(const QTextDocument& doc, int from, int removed, const QString& added) {
    const QTextBlock first = doc.findBlock(from);
    const QTextBlock last = doc.findBlock(from + removed);
    const qsizetype before = first.isValid() ? from - first.position() : 0;
    const qsizetype after = last.isValid() ? last.position() + last.length() - 1 - (from + removed) : 0;
    qsizetype longest = 0;
    qsizetype line = before;
    for (const QChar c : added) {
        if (isParagraphBreak(c)) {
            longest = std::max(longest, line);
            line = 0;
        } else {
            ++line;
        }
    }
    return std::max(longest, line + std::max<qsizetype>(after, 0));
}

} // namespace

QString PageEditorView::Coordinator::fullMessage() {
    return QStringLiteral("This page can’t hold that much more, so nothing was added");
}

bool PageEditorView::Coordinator::roomFor(int from, int removed, const AttributedText& added) {
    PageTextView* view = m_textView;
    if (!view || added.isEmpty()) return true;
    // Edits not yet saved are measured as they stand, so that two large
    // pastes in a row are both counted.
    const qsizetype stored = m_document || m_savePending || m_lastSaved.isEmpty()
                                 ? PageDocument::json(view->pageText(), view->items(), view->docAttrs).size()
                                 : m_lastSaved.size();
    const qsizetype cost = PageDocument::json(added, view->items()).size();
    return roomFor(from, removed, added.string(), stored, cost);
}

bool PageEditorView::Coordinator::roomFor(int from, int removed, const QString& added, qsizetype stored,
                                          qsizetype cost) {
    const QTextDocument& doc = *m_textView->document();
    // What is taken out costs at least one stored character a letter.
    const bool fits = stored + cost - removed <= PageTroubles::storedLimit &&
                      longestParagraph(doc, from, removed, added) <= PageTroubles::paragraphLimit;
    if (!fits) Toasts::shared().show(fullMessage(), std::nullopt, QStringLiteral("exclamationmark.circle"));
    return fits;
}

} // namespace corbelia
