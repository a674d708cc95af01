/*
 * Keeps the fixed list of slash commands and ranks it against the typed text. The filter gives a
 * command a score of 0, 1 or 2, or drops it, and then sorts by score, so the order of the list
 * settles ties.
 */
#include "pages/document/SlashCommands.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>

namespace corbelia {

const QList<SlashCommand>& slashCommands() {
    // Titles are lower-cased before they are matched but keywords are not, so keywords have to be
    // written in lower case to be found.
    static const QList<SlashCommand> commands{
        {QStringLiteral("Text"), QStringLiteral("text.document"), std::nullopt, QStringLiteral("text paragraph plain"), Block::p},
        {QStringLiteral("Heading 1"), QStringLiteral("heading.1"), QStringLiteral("#"), QStringLiteral("heading h1 title"), Block::h1},
        {QStringLiteral("Heading 2"), QStringLiteral("heading.2"), QStringLiteral("##"), QStringLiteral("heading h2 subtitle"), Block::h2},
        {QStringLiteral("Heading 3"), QStringLiteral("heading.3"), QStringLiteral("###"), QStringLiteral("heading h3"), Block::h3},
        {QStringLiteral("Bulleted list"), QStringLiteral("list.bullet"), QStringLiteral("-"), QStringLiteral("bullet list unordered"), Block::ul},
        {QStringLiteral("Numbered list"), QStringLiteral("list.number"), QStringLiteral("1."), QStringLiteral("numbered ordered list"), Block::ol},
        {QStringLiteral("To-do list"), QStringLiteral("checklist"), QStringLiteral("[]"), QStringLiteral("todo task checkbox"), Block::todo},
        {QStringLiteral("Table"), QStringLiteral("tablecells"), std::nullopt, QStringLiteral("table grid cells spreadsheet"), std::nullopt},
        {QStringLiteral("Quote"), QStringLiteral("text.quote"), QStringLiteral(">"), QStringLiteral("quote blockquote"), Block::quote},
        {QStringLiteral("Code"), QStringLiteral("chevron.left.forwardslash.chevron.right"), QStringLiteral("```"), QStringLiteral("code block fenced monospace"), Block::code},
        {QStringLiteral("Divider"), QStringLiteral("minus"), QStringLiteral("---"), QStringLiteral("divider rule hr line"), Block::hr},
    };
    return commands;
}

QList<SlashCommand> slashRows(const QString& typed) {
    const QString query = typed.trimmed();
    if (query.isEmpty()) return slashCommands();
    // The hyphen breaks words too, so "do" finds "To-do list" through its second word.
    static const QRegularExpression wordBreaks(QStringLiteral("[ -]"));
    const QStringList queryWords = query.split(u' ', Qt::SkipEmptyParts);
    std::vector<std::pair<int, int>> scored; // (score, table index)
    const QList<SlashCommand>& all = slashCommands();
    for (int i = 0; i < all.size(); ++i) {
        const QString title = all.at(i).title.toLower();
        const QStringList words = (title + u' ' + all.at(i).keywords).split(wordBreaks, Qt::SkipEmptyParts);
        std::optional<int> score;
        if (title.startsWith(query)) {
            score = 0;
        } else if (std::all_of(queryWords.begin(), queryWords.end(), [&](const QString& q) {
                       // Each query word needs some word that begins with it, in whatever order:
                       // "list num" finds "Numbered list".
                       return std::any_of(words.begin(), words.end(), [&](const QString& w) { return w.startsWith(q); });
                   })) {
            score = 1;
        } else if (queryWords.size() == 1 && (title.contains(query) || all.at(i).keywords.contains(query))) {
            // Kept to one-word queries, this catches text inside a word, as "ode" in "code".
            score = 2;
        }
        if (score) scored.emplace_back(*score, i);
    }
    // Stability keeps table order within a score: "he" gives the three headings with 0, then To-do
    // list (from "checkbox") and Table (from "spreadsheet") with 2.
    std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<SlashCommand> rows;
    for (const auto& [score, i] : scored)
        rows << all.at(i);
    return rows;
}

} // namespace corbelia
