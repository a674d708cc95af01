// The coworker summoned at an empty line of a page: the panel opened there,
// and the words of the answer written at that line.
#include "coworker/Coworker.h"

#include "coworker/engine/CoworkerPrompt.h"
#include "pages/document/OpenPages.h"
#include "pages/document/PageDocument.h"
#include "pages/document/PageMarkdown.h"
#include "pages/editor/PageEditorCoordinator.h"
#include "pages/editor/PageTextView.h"
#include "platform/Log.h"

#include <QJsonObject>
#include <QTextBlock>
#include <QTextDocument>

namespace corbelia {

void Coworker::openAtCaret(PageTextView& view, int location)
{
    if (m_isOpen || !view.pageID) return;
    open();
    m_caret.summonAt(view, *view.pageID, location);
    // Only what is on screen and what was mentioned goes along.
    QStringList kept;
    for (const QString& id : std::as_const(m_context))
        if ((m_screen && id == m_screen->itemID) || m_mentioned.contains(id)) kept.append(id);
    m_context = kept;
    m_grouped = 0;
    Q_EMIT contextChanged();
    log(QStringLiteral("coworker: at the caret of %@ at %d"), *view.pageID, location);
}

void Coworker::insertAtCaret(PageTextView& view, int location, const QString& markdown, const QString& undoLog)
{
    if (!view.pageID || !view.editor) return;
    const QString pageID = *view.pageID;
    const QString before = PageDocument::json(view.pageText(), view.items(), view.docAttrs);
    QTextDocument* document = view.document();
    const int length = document->characterCount();
    // A caret lost in an edit writes at the last line.
    const int at = location < 0 ? std::max(length - 1, 0) : std::min(std::max(length - 1, 0), location);
    const QTextBlock line = document->findBlock(at);
    // An empty line is taken over; after any other the text comes next.
    const bool empty = line.text().isEmpty();
    const int start = empty ? line.position() : line.position() + line.length();
    const int replaced = empty ? line.length() : 0;
    const bool reachesEnd = start + replaced >= length;
    const PageStyle::Look look = view.look();
    AttributedText text = PageDocument::attributedText(
        PageMarkdown::document(CoworkerPrompt::isolateMarkers(markdown)), look, reachesEnd, true);
    if (text.isEmpty()) return;
    PageDocument::refreshMentions(text, view.items(), look.glass, look.notes);
    if (!view.editor->replaceParagraphs(start, replaced, text)) return;
    QTextCursor cursor(document);
    cursor.setPosition(std::min(std::max(document->characterCount() - 1, 0), start + int(text.length())));
    view.setTextCursor(cursor);
    view.restyleAll();
    OpenPages::shared().flushSaves(pageID);
    appendUndoRecord(QJsonObject{{QStringLiteral("op"), QStringLiteral("page")},
                                 {QStringLiteral("id"), pageID},
                                 {QStringLiteral("doc"), before},
                                 {QStringLiteral("after"), PageDocument::json(view.pageText(), view.items(), view.docAttrs)}},
                     undoLog);
    log(QStringLiteral("coworker: wrote at the caret of %@ at %d"), pageID, start);
}

} // namespace corbelia
