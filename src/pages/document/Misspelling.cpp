/*
 * Selects the word around an index with a text cursor and asks the shared spell checker about it.
 */
#include "pages/document/Misspelling.h"

#include "pages/document/PageKeys.h"
#include "platform/SpellCheck.h"

#include <QTextCursor>
#include <QTextDocument>

namespace corbelia {

std::optional<std::pair<std::pair<int, int>, QStringList>> misspellingAt(const QTextDocument& text, int index)
{
    // characterCount() includes the final paragraph separator, so the last usable index is
    // characterCount() - 2.
    if (index < 0 || index >= text.characterCount() - 1) return std::nullopt;
    // QTextCursor takes a non-const document; this cursor only selects.
    QTextCursor c(const_cast<QTextDocument*>(&text));
    c.setPosition(index);
    c.select(QTextCursor::WordUnderCursor);
    const QString word = c.selectedText();
    if (word.size() < 2 || word.contains(objectReplacement)) return std::nullopt;
    const SpellCheck& checker = SpellCheck::shared();
    if (checker.isCorrect(word)) return std::nullopt;
    return std::make_pair(std::make_pair(c.selectionStart(), int(word.size())), checker.guesses(word));
}

} // namespace corbelia
