// The coworker summoned at an empty line of a page: the caret it remembers,
// kept where it was while the page changes, and given back on close.
#include "coworker/Coworker.h"

#include "coworker/engine/CoworkerPrompt.h"
#include "pages/document/OpenPages.h"
#include "pages/document/PageDocument.h"
#include "pages/document/PageMarkdown.h"
#include "pages/editor/PageEditorCoordinator.h"
#include "pages/editor/PageTextView.h"
#include "platform/Log.h"

#include <QApplication>
#include <QJsonObject>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QTextBlock>
#include <QTextDocument>

namespace corbelia {

std::optional<int> Coworker::emptyLineCaret(const PageTextView& view)
{
    if (view.isReadOnly() || view.filePage || !view.pageID) return std::nullopt;
    const QTextDocument* document = view.document();
    // The closing paragraph mark counts, as the page's last editable line.
    const int length = document->characterCount();
    const QTextCursor cursor = view.textCursor();
    if (length < 1 || cursor.hasSelection()) return std::nullopt;
    const int at = std::min(cursor.position(), length - 1);
    const QTextBlock paragraph = document->findBlock(at);
    if (!paragraph.text().isEmpty()) return std::nullopt;
    // Only a plain paragraph: not a heading, list item, to-do, quote or code.
    if (view.block(at) != Block::p || view.depth(at) != 0) return std::nullopt;
    return cursor.position();
}

void Coworker::openAtCaret(PageTextView& view, int location)
{
    if (m_isOpen || !view.pageID) return;
    open();
    m_caretView = &view;
    setCaret(Caret{*view.pageID, location});
    // Only what is on screen and what was mentioned goes along.
    QStringList kept;
    for (const QString& id : std::as_const(m_context))
        if ((m_screen && id == m_screen->itemID) || m_mentioned.contains(id)) kept.append(id);
    m_context = kept;
    m_grouped = 0;
    Q_EMIT contextChanged();
    log(QStringLiteral("coworker: at the caret of %@ at %d"), *view.pageID, location);
}

void Coworker::setCaret(const std::optional<Caret>& caret)
{
    const bool samePage = (caret ? std::optional<QString>(caret->page) : std::nullopt) ==
                          (m_caret ? std::optional<QString>(m_caret->page) : std::nullopt);
    const bool had = m_caret.has_value();
    m_caret = caret;
    if (!samePage) watchCaret();
    if (had != m_caret.has_value()) Q_EMIT caretChanged();
}

void Coworker::watchCaret()
{
    QObject::disconnect(m_caretWatch);
    m_caretText = nullptr;
    PageTextView* view = m_caret ? m_caretView.data() : nullptr;
    if (!view) return;
    m_caretText = view->document();
    m_caretWatch = connect(view->document(), &QTextDocument::contentsChange, this,
                           [this](int position, int removed, int added) {
                               if (!m_caret) return;
                               m_caret->location =
                                   int(shiftedCaret(m_caret->location, position, added, qsizetype(added) - removed));
                           });
}

PageTextView* Coworker::caretTextView(const QString& pageID) const
{
    const std::vector<PageTextView*> views = PageDrafts::openTextViews(pageID);
    for (PageTextView* view : views)
        if (view == m_caretView.data()) return view;
    return views.empty() ? nullptr : views.front();
}

int Coworker::caretLocation(const PageTextView& view) const
{
    if (!m_caret || view.document() != m_caretText.data()) return int(lostCaret);
    return m_caret->location;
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

void Coworker::noteReturnFocus()
{
    m_returnFocus = nullptr;
    m_returnSelection.reset();
    QWidget* focused = QApplication::focusWidget();
    if (auto* field = qobject_cast<QLineEdit*>(focused)) {
        m_returnFocus = field;
        m_returnSelection = field->hasSelectedText()
                                ? std::pair(field->selectionStart(), int(field->selectedText().size()))
                                : std::pair(field->cursorPosition(), 0);
    } else if (qobject_cast<QTextEdit*>(focused) || qobject_cast<QPlainTextEdit*>(focused)) {
        m_returnFocus = focused;
    }
}

void Coworker::giveCaretBack()
{
    const auto forget = qScopeGuard([this] {
        m_returnFocus = nullptr;
        m_returnSelection.reset();
    });
    // The editor summoned from, or another that shows the page now.
    PageTextView* view = m_caret ? caretTextView(m_caret->page) : nullptr;
    if (!view) {
        QWidget* back = m_returnFocus.data();
        if (!back || !back->window() || !back->window()->isVisible()) return;
        back->setFocus(Qt::OtherFocusReason);
        // The field's text may have shrunk while the panel was open.
        if (auto* field = qobject_cast<QLineEdit*>(back); field && m_returnSelection) {
            const int length = int(field->text().size());
            const int start = std::min(m_returnSelection->first, length);
            field->setSelection(start, std::min(length - start, m_returnSelection->second));
        }
        return;
    }
    if (QWidget* window = view->window(); window && window->isVisible()) view->setFocus(Qt::OtherFocusReason);
    // A caret lost in an edit, or an editor with a text of its own, keeps
    // its own selection.
    const int location = caretLocation(*view);
    if (location == lostCaret) return;
    const int length = view->document()->characterCount();
    QTextCursor cursor = view->textCursor();
    cursor.setPosition(std::min(location, std::max(length - 1, 0)));
    view->setTextCursor(cursor);
}

} // namespace corbelia
