/*
 * Finds items in the library and answers with plain text. Arguments come in as JSON, get their
 * defaults and bounds here, and go on to the library or its search; nothing is changed or logged.
 * A search hands its work to awaitOnMain and waits up to a limit, while the other lookups read the
 * library directly. A long folder is given in pieces, and the last line of a piece tells the
 * offset at which to list again.
 */
#include "coworker/tools/CoworkerMCP.h"

#include "coworker/engine/SearchText.h"
#include "library/Library.h"
#include "search/Embedder.h"

#include <algorithm>

namespace corbelia {

namespace {

// None, any kind, for no kind or a word that names none.
std::optional<NodeKind> searchKind(const std::optional<QString>& text)
{
    return text ? nodeKindFromText(*text) : std::nullopt;
}

} // namespace

QString CoworkerMCP::search(const QJsonObject& arguments)
{
    const QString query = stringArgument(arguments, QStringLiteral("query")).value_or(QString()).trimmed();
    const std::optional<NodeKind> kind = searchKind(stringArgument(arguments, QStringLiteral("kind")));
    const std::optional<QString> within = stringArgument(arguments, QStringLiteral("within"));
    std::optional<Node> scope;
    // Looked up for its title, which the sentence at the end names; the search itself is given the
    // id.
    if (within) scope = liveNode(within);
    const Library& library = m_library;
    // Nothing found answers at once with an empty text, not after the wait.
    const std::optional<QString> text = awaitOnMain(12, [&](std::function<void(QString)> answer) {
        librarySearchText(library, query, kind, within,
                          [answer](const std::optional<QString>& lines) { answer(lines.value_or(QString())); });
    });
    // No answer within the wait and an answer without lines both go on to the sentence below.
    if (text && !text->isEmpty()) return *text;
    QString sentence = QStringLiteral("Nothing matches “") + query + QStringLiteral("”");
    if (scope) sentence += QStringLiteral(" in ") + scope->title;
    sentence += QStringLiteral(". Try other words for it.");
    // Words alone were looked for: the tool says it searches by meaning too.
    if (!Embedder::meaningRunsHere())
        sentence += QStringLiteral(" (Search by meaning isn't available on this computer, so only its words were looked for.)");
    return sentence;
}

QString CoworkerMCP::list(const QJsonObject& arguments)
{
    const std::optional<QString> folderID = stringArgument(arguments, QStringLiteral("folderId"));
    // Called for its check alone: the node it returns is dropped.
    if (folderID) liveNode(folderID);
    const QList<Node> children = m_library.children(folderID);
    if (children.isEmpty()) return QStringLiteral("(empty)");
    const qint64 count = children.size();
    // An offset below 0 becomes 0 and one past the end becomes the count, so the loop has no
    // turns: with 40 children, offset 90 gives “(nothing past offset 40; it holds 40)”.
    const qint64 start = std::min(std::max<qint64>(integerArgument(arguments, QStringLiteral("offset")).value_or(0), 0), count);
    QStringList lines;
    qint64 total = 0;
    for (qint64 i = start; i < count; ++i) {
        const Node& child = children.at(qsizetype(i));
        QString line = QStringLiteral("- [") + toText(child.kind) + QStringLiteral("] ") + child.title +
                       QStringLiteral(" (id: ") + child.id + u')';
        if (child.kind == NodeKind::folder)
            line += QStringLiteral(" · ") + QString::number(m_library.childCount(child.id)) + QStringLiteral(" items");
        // total counts a newline with each line, so the joined item lines stay within 36000. The
        // first line is taken whatever its length; otherwise one overlong title would read as an
        // empty rest.
        if (!lines.isEmpty() && total + line.size() >= 36001) break;
        total += line.size() + 1;
        lines << line;
    }
    if (lines.isEmpty())
        return QStringLiteral("(nothing past offset ") + QString::number(start) + QStringLiteral("; it holds ") +
               QString::number(count) + u')';
    // With 500 children, offset 100 and 150 lines that fit, next is 250: the last line tells of
    // 250 more and of offset 250.
    const qint64 next = start + lines.size();
    if (next < count)
        lines << QStringLiteral("(… ") + QString::number(count - next) + QStringLiteral(" more of ") + QString::number(count) +
                     QStringLiteral(": list again with offset ") + QString::number(next) + u')';
    return lines.join(u'\n');
}

QString CoworkerMCP::recent(const QJsonObject& arguments)
{
    const qint64 limit = integerArgument(arguments, QStringLiteral("limit")).value_or(15);
    // Clamped while still 64 bits wide, since a huge limit narrowed to int first could come out
    // negative or small.
    const int bounded = int(std::clamp<qint64>(limit, 0, 100000));
    QStringList lines;
    for (const Node& node : Search::of(m_library).recent(std::nullopt, std::nullopt, bounded)) lines << recentLine(node);
    return lines.join(u'\n');
}

QString CoworkerMCP::findInTrash(const QJsonObject& arguments)
{
    const QString query = stringArgument(arguments, QStringLiteral("query")).value_or(QString()).toLower();
    QStringList lines;
    // Every title contains the empty string, so without this test a missing query would list the
    // trash instead of matching nothing.
    if (!query.isEmpty()) {
        for (const Node& node : m_library.nodes()) {
            if (lines.size() >= 25) break;
            if (node.deletedAt && node.title.toLower().contains(query)) lines << trashLine(node);
        }
    }
    if (lines.isEmpty()) return QStringLiteral("Nothing in the trash matches.");
    return lines.join(u'\n');
}

} // namespace corbelia
