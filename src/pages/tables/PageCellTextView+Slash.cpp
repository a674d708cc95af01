// "/" at the start of a cell line offers the block kinds a cell can hold.
#include "pages/tables/LiveTableView.h"

#include "pages/tools/PageSuggest.h"
#include "pages/document/SlashCommands.h"

#include <QTextBlock>

namespace corbelia {

void PageCellTextView::updateSlash(bool typed)
{
    const QTextCursor c = textCursor();
    const int caret = c.position();
    const int length = document()->characterCount() - 1;
    // The slash opens a query only as the first character of its paragraph: in a block at position
    // 10, it sits at 10 with the caret at 11. A later slash in the line is plain text.
    if (typed && !m_slashAt && caret >= 1 && caret <= length && document()->characterAt(caret - 1) == u'/' &&
        c.block().position() == caret - 1)
        m_slashAt = caret - 1;
    if (!m_slashAt) return;
    const int at = *m_slashAt;
    // The stored position does not move with edits, so each call checks it against the text again.
    // A selection, a caret at or before the slash, or a slash that is gone ends the query.
    if (c.hasSelection() || at >= caret || at >= length || document()->characterAt(at) != u'/') return closeSlash();
    QString query;
    for (int i = at + 1; i < caret; ++i) query += document()->characterAt(i);
    // At most 24 characters may follow the slash, and none may be a space or a break.
    if (query.contains(u' ') || query.contains(QChar::ParagraphSeparator) || query.contains(QChar(0x2028)) ||
        query.size() >= 25)
        return closeSlash();
    const QString key = query.toLower();
    QList<PageSuggest::Row> rows;
    for (const SlashCommand& command : slashRows(key)) {
        // Rows without a kind, or with one that the cell's own commands lack, are left out.
        if (!command.kind) continue;
        const bool offered = std::any_of(commands().begin(), commands().end(),
                                         [&](const Command& cell) { return cell.kind == *command.kind; });
        if (offered) rows.append({command.title, command.icon, command.title, command.hint});
    }
    // The popup is shared and can outlast this editor, so its callbacks hold a guarded pointer.
    QPointer<PageCellTextView> self(this);
    PageSuggest::shared().showSlash(
        rows, key, this, at,
        [self](const PageSuggest::Row& row) {
            if (self) self->pickSlash(row.id);
        },
        [self] {
            if (self) self->m_slashAt.reset();
        });
}

void PageCellTextView::closeSlash()
{
    m_slashAt.reset();
    // The shared popup is dismissed only while it shows this editor's slash rows.
    if (PageSuggest::shared().isShowing(PageSuggest::Kind::slash, this)) PageSuggest::shared().dismiss();
}

void PageCellTextView::pickSlash(const QString& title)
{
    if (!m_slashAt) return;
    std::optional<Block> kind;
    for (const SlashCommand& command : slashCommands())
        if (command.title == title) kind = command.kind;
    if (!kind) return;
    const int start = *m_slashAt;
    // Cleared before the edit, because removing the text moves the caret and the cursor signal
    // would otherwise update this query again.
    m_slashAt.reset();
    // The slash, its query and the new kind are one undo step.
    QTextCursor c(document());
    c.beginEditBlock();
    c.setPosition(start);
    c.setPosition(textCursor().position(), QTextCursor::KeepAnchor);
    c.removeSelectedText();
    setTextCursor(c);
    setBlock(*kind);
    c.endEditBlock();
    setFocus(Qt::OtherFocusReason);
}

} // namespace corbelia
