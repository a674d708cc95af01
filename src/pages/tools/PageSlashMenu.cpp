/*
 * Keeps track of a slash command being typed and turns a picked row into an edit. The position in
 * `at` says whether a menu is active. While it is set, update reads the query from the document,
 * fills the shared popover and closes the menu when the query stops making sense. The popover
 * answers through callbacks, with pick leading to apply, or with closed.
 */
#include "pages/tools/PageSlashMenu.h"

#include "pages/document/PageKeys.h"
#include "pages/tools/PageSuggest.h"
#include "pages/editor/PageTextView.h"
#include "pages/document/SlashCommands.h"
#include "pages/editor/PageTypedShortcuts.h"

#include <QPointer>
#include <QTextCursor>
#include <QTextDocument>

namespace corbelia {

namespace {

bool isBreak(QChar c) {
    return c == u'\n' || c == QChar::ParagraphSeparator || c == lineSeparator;
}

} // namespace

std::optional<QString> PageSlashMenu::query() const {
    if (!at) return std::nullopt;
    const QTextDocument* doc = m_view.document();
    const int a = *at;
    if (m_view.textCursor().hasSelection()) return std::nullopt;
    const int c = m_view.textCursor().position();
    // characterCount includes the closing paragraph separator, so the last caret position is one
    // less.
    const int length = doc->characterCount() - 1;
    if (a < 0 || a > length || c < a) return std::nullopt;
    int from = a;
    if (!bare) {
        // The slash itself must still be there with the caret behind it. With "/Ta" typed at 10
        // and the caret at 13, the query is "ta".
        if (a >= length || doc->characterAt(a) != u'/' || c < a + 1) return std::nullopt;
        from = a + 1;
    }
    QString q;
    for (int i = from; i < c; ++i) {
        const QChar ch = doc->characterAt(i);
        if (isBreak(ch)) return std::nullopt;
        q.append(ch);
    }
    // A space after the slash, or a long run of words, is writing, not a command.
    if (q.startsWith(u' ') || q.size() >= 25) return std::nullopt;
    return q.toLower();
}

void PageSlashMenu::close() {
    const bool wasBare = bare;
    // State is cleared before the popover is dismissed, so a call back into closed() would find
    // nothing left to do.
    at.reset();
    bare = false;
    matched = 0;
    // The popover is shared, so it is dismissed only if it is showing for this view.
    if (PageSuggest::shared().isShowing(PageSuggest::Kind::slash, &m_view)) PageSuggest::shared().dismiss();
    if (wasBare) m_view.viewport()->update();
}

void PageSlashMenu::open() {
    if (m_view.notes) return;
    at = m_view.textCursor().position();
    bare = true;
    matched = 0;
    update();
    m_view.viewport()->update();
}

void PageSlashMenu::update() {
    if (!at) return;
    if (m_matchedFor != at) {
        matched = 0;
        m_matchedFor = at;
    }
    const std::optional<QString> q = query();
    if (!q) {
        close();
        return;
    }
    const QList<SlashCommand> rows = slashRows(*q);
    if (!rows.isEmpty()) matched = int(q->size());
    // A few unmatched letters are tolerated as typing slips: if "tab" was the last match, "tabxy"
    // keeps the menu and "tabxyz" closes it.
    if (rows.isEmpty() && (q->endsWith(u' ') || q->size() >= matched + 3)) {
        close();
        return;
    }
    QList<PageSuggest::Row> shown;
    for (const SlashCommand& c : rows)
        shown << PageSuggest::Row{c.title, c.icon, c.title, c.hint};
    // The callbacks outlive this call, so they hold a guarded view and reach the menu through it
    // instead of capturing `this`.
    QPointer<PageTextView> view(&m_view);
    PageSuggest::shared().showSlash(
        shown, *q, &m_view, *at,
        [view](const PageSuggest::Row& row) {
            if (view) view->slash().pick(row.id);
        },
        [view] {
            if (view) view->slash().closed();
        });
}

void PageSlashMenu::pick(const QString& id) {
    // A row's id is its command's title, so titles have to be unique; the first match wins.
    for (const SlashCommand& c : slashCommands())
        if (c.title == id) return apply(c);
}

void PageSlashMenu::apply(const SlashCommand& command) {
    if (!at) return;
    const int a = *at;
    // Cleared before the text is touched: an update() set off by the edits below then returns at
    // once.
    at.reset();
    const bool wasBare = bare;
    bare = false;
    QTextDocument* doc = m_view.document();
    const int c = m_view.textCursor().position();
    m_view.breakUndoCoalescing();
    QTextCursor group(doc);
    // Puts removing the typed command and inserting the block into one undo step; the coalescing
    // breaks around it keep neighbouring typing out.
    group.beginEditBlock();
    if (c > a && m_view.shouldChangeText()) {
        QTextCursor w(doc);
        w.setPosition(a);
        w.setPosition(c, QTextCursor::KeepAnchor);
        w.removeSelectedText();
    }
    QTextCursor caret(doc);
    // Clamped, since the document may have become shorter.
    caret.setPosition(std::min(a, doc->characterCount() - 1));
    m_view.setTextCursor(caret);
    if (!command.kind)
        m_view.insertTable();
    else if (*command.kind == Block::hr)
        m_view.typed().insertDivider();
    else
        m_view.setBlock(*command.kind, std::nullopt, true, 0, true);
    group.endEditBlock();
    m_view.didChangeText();
    m_view.breakUndoCoalescing();
    m_view.setFocus(Qt::OtherFocusReason);
    if (wasBare) m_view.viewport()->update();
}

void PageSlashMenu::closed() {
    at.reset();
    if (bare) {
        bare = false;
        m_view.viewport()->update();
    }
}

} // namespace corbelia
