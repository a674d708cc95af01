/*
 * Remembers where the keyboard was when the panel opened and hands it back on close. opening()
 * comes first, as it clears the old place and notes the focused widget; summonAt() may then add a
 * caret. While a place is held, watch() follows its document and shifts the location with each
 * edit. giveBack() prefers an editor showing the place's page and falls back on the noted widget.
 */
#include "coworker/SummonedCaret.h"

#include "coworker/PageDrafts.h"
#include "coworker/SummonKeys.h"
#include "pages/editor/PageTextView.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QTextBlock>
#include <QTextDocument>

namespace corbelia {

std::optional<int> SummonedCaret::emptyLine(const PageTextView& view)
{
    if (view.isReadOnly() || view.filePage || !view.pageID) return std::nullopt;
    const QTextDocument* document = view.document();
    // The closing paragraph mark counts, as the page's last editable line.
    const int length = document->characterCount();
    const QTextCursor cursor = view.textCursor();
    if (length < 1 || cursor.hasSelection()) return std::nullopt;
    // characterCount() includes the closing mark, so an empty document counts 1 and the index here
    // is 0.
    const int at = std::min(cursor.position(), length - 1);
    const QTextBlock paragraph = document->findBlock(at);
    if (!paragraph.text().isEmpty()) return std::nullopt;
    // Only a plain paragraph: not a heading, list item, to-do, quote or code.
    if (view.block(at) != Block::p || view.depth(at) != 0) return std::nullopt;
    return cursor.position();
}

void SummonedCaret::opening()
{
    m_view = nullptr;
    set(std::nullopt);
    // Reads the focus of this very moment, so opening() has to run before the panel takes the
    // keyboard.
    noteReturnFocus();
}

void SummonedCaret::summonAt(PageTextView& view, const QString& page, int location)
{
    // The view is stored first because set() may call watch(), which takes the document from
    // m_view.
    m_view = &view;
    set(Place{page, location});
}

void SummonedCaret::set(const std::optional<Place>& place)
{
    // Two absent places count as the same page. A move within one page keeps the running watch.
    const bool samePage = (place ? std::optional<QString>(place->page) : std::nullopt) ==
                          (m_place ? std::optional<QString>(m_place->page) : std::nullopt);
    const bool had = m_place.has_value();
    m_place = place;
    if (!samePage) watch();
    // Signals only a change between having a place and having none; a move from page to page, or a
    // caret lost in an edit, stays silent.
    if (had != m_place.has_value()) Q_EMIT changed();
}

void SummonedCaret::forget()
{
    m_view.clear();
    set(std::nullopt);
    m_returnFocus.clear();
}

void SummonedCaret::watch()
{
    // The old connection goes first, or an edit could shift the location twice. With m_text null,
    // location() answers lostCaret for any view.
    QObject::disconnect(m_watch);
    m_text = nullptr;
    PageTextView* view = m_place ? m_view.data() : nullptr;
    if (!view) return;
    m_text = view->document();
    m_watch = connect(view->document(), &QTextDocument::contentsChange, this,
                      [this](int position, int removed, int added) {
                          if (!m_place) return;
                          // Three characters typed at 5 move a caret at 20 to 23. Once the
                          // location is lostCaret, shiftedCaret() keeps it so through later edits.
                          m_place->location =
                              int(shiftedCaret(m_place->location, position, added, qsizetype(added) - removed));
                      });
}

PageTextView* SummonedCaret::textView(const QString& pageID) const
{
    // m_view is used only while it is among this page's open views, so an editor that has since
    // left the page is passed over.
    const std::vector<PageTextView*> views = PageDrafts::openTextViews(pageID);
    for (PageTextView* view : views)
        if (view == m_view.data()) return view;
    return views.empty() ? nullptr : views.front();
}

int SummonedCaret::location(const PageTextView& view) const
{
    // The location counts characters of the watched document and means nothing in another one,
    // even for the same page.
    if (!m_place || view.document() != m_text.data()) return int(lostCaret);
    return m_place->location;
}

const QWidget* SummonedCaret::keyboardOwner() const
{
    const QWidget* back = m_place ? textView(m_place->page) : nullptr;
    return back ? back : m_returnFocus.data();
}

void SummonedCaret::noteReturnFocus()
{
    m_returnFocus = nullptr;
    m_returnSelection.reset();
    QWidget* focused = QApplication::focusWidget();
    if (auto* field = qobject_cast<QLineEdit*>(focused)) {
        m_returnFocus = field;
        // Stored as start and length; without a selection the length is 0, which later restores
        // just the cursor. Widgets that are neither line nor text edits are not noted at all.
        m_returnSelection = field->hasSelectedText()
                                ? std::pair(field->selectionStart(), int(field->selectedText().size()))
                                : std::pair(field->cursorPosition(), 0);
    } else if (qobject_cast<QTextEdit*>(focused) || qobject_cast<QPlainTextEdit*>(focused)) {
        m_returnFocus = focused;
    }
}

void SummonedCaret::giveBack()
{
    // Runs on every return below, so a later call cannot give the keyboard to a widget noted for
    // an earlier opening. m_place is left as it is.
    const auto forget = qScopeGuard([this] {
        m_returnFocus = nullptr;
        m_returnSelection.reset();
    });
    // The editor summoned from, or another that shows the page now.
    PageTextView* view = m_place ? textView(m_place->page) : nullptr;
    if (!view) {
        QWidget* back = m_returnFocus.data();
        if (!back || !back->window() || !back->window()->isVisible()) return;
        back->setFocus(Qt::OtherFocusReason);
        // The field's text may have shrunk while the panel was open.
        if (auto* field = qobject_cast<QLineEdit*>(back); field && m_returnSelection) {
            // Start and length are both clamped: a selection of 5 from 4, in a text now 6 long,
            // becomes 2 from 4.
            const int length = int(field->text().size());
            const int start = std::min(m_returnSelection->first, length);
            field->setSelection(start, std::min(length - start, m_returnSelection->second));
        }
        return;
    }
    if (QWidget* window = view->window(); window && window->isVisible()) view->setFocus(Qt::OtherFocusReason);
    // A caret lost in an edit, or an editor with a text of its own, keeps
    // its own selection.
    const int location = this->location(*view);
    if (location == lostCaret) return;
    const int length = view->document()->characterCount();
    QTextCursor cursor = view->textCursor();
    // The last valid position is one less than the character count: location 12 in a document
    // counting 10 becomes 9.
    cursor.setPosition(std::min(location, std::max(length - 1, 0)));
    view->setTextCursor(cursor);
}

} // namespace corbelia
