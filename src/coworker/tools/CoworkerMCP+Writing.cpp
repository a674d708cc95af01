#include "coworker/tools/CoworkerMCP.h"

#include "coworker/engine/CoworkerPrompt.h"
#include "coworker/engine/PageWrites.h"
#include "library/Library.h"
#include "pages/document/PageMarkdown.h"

#include <QJsonDocument>

namespace corbelia {

namespace {

const QString emptyDocument = QStringLiteral("{\"type\":\"doc\",\"content\":[]}");

QJsonObject documentFromMarkdown(const QString& markdown)
{
    return PageMarkdown::document(CoworkerPrompt::isolateMarkers(markdown));
}

// A move record's item: where it was, and where the library holds it now.
QJsonObject moveItem(const Node& before, const std::optional<Node>& after)
{
    const auto parent = [](const SlimOptional<QString>& id) { return id ? QJsonValue(*id) : QJsonValue(QJsonValue::Null); };
    return QJsonObject{{QStringLiteral("id"), before.id},
                       {QStringLiteral("parent"), parent(before.parentID)},
                       {QStringLiteral("x"), before.x},
                       {QStringLiteral("y"), before.y},
                       {QStringLiteral("position"), before.position},
                       {QStringLiteral("afterParent"), after ? parent(after->parentID) : QJsonValue(QJsonValue::Null)},
                       {QStringLiteral("afterX"), after ? after->x : before.x},
                       {QStringLiteral("afterY"), after ? after->y : before.y}};
}

} // namespace

QJsonObject CoworkerMCP::moveRecord(const QList<Node>& moved) const
{
    QJsonArray items;
    for (const Node& node : moved) items.append(moveItem(node, m_library.node(node.id)));
    return QJsonObject{{QStringLiteral("op"), QStringLiteral("move")}, {QStringLiteral("items"), items}};
}

QString CoworkerMCP::createPage(const QJsonObject& arguments)
{
    const QString title = stringArgument(arguments, QStringLiteral("title")).value_or(QStringLiteral("Corbelia"));
    const QString markdown = stringArgument(arguments, QStringLiteral("markdown")).value_or(QString());
    const std::optional<QString> folder = targetFolder(arguments);
    const QPointF at = placement(folder, 0);
    const std::optional<Node> page = m_library.newNode(NodeKind::page, title, folder, at);
    if (!page) throw Failure(failureText(QStringLiteral("Couldn't create the page.")));
    const std::optional<QString> json = PageMarkdown::documentJSON(CoworkerPrompt::isolateMarkers(markdown));
    const bool stored = json && m_library.savePage(page->id, *json);
    logChange(QJsonObject{{QStringLiteral("op"), QStringLiteral("trash")},
                          {QStringLiteral("ids"), QJsonArray{page->id}},
                          {QStringLiteral("made"), true},
                          {QStringLiteral("after"), stored ? *json : QStringLiteral("{\"type\":\"doc\",\"content\":[{\"type\":\"paragraph\"}]}")}});
    postLibraryChanged();
    if (json && !stored)
        throw Failure(QStringLiteral("Created page “") + title + QStringLiteral("” (id: ") + page->id +
                      QStringLiteral("), but its text couldn't be saved."));
    QString where = QStringLiteral("the top level");
    if (folder)
        if (const std::optional<Node> holder = m_library.node(*folder)) where = holder->title;
    return QStringLiteral("Created page “") + title + QStringLiteral("” (id: ") + page->id + QStringLiteral(") in ") + where +
           u'.';
}

QString CoworkerMCP::createFolder(const QJsonObject& arguments)
{
    const QString title = stringArgument(arguments, QStringLiteral("title")).value_or(QStringLiteral("New folder"));
    const std::optional<QString> folder = targetFolder(arguments);
    std::optional<NodeColor> color;
    if (const std::optional<QString> text = stringArgument(arguments, QStringLiteral("color"))) color = nodeColorFromText(*text);
    const QList<Node> items = liveNodes(idsArgument(arguments, QStringLiteral("ids")));
    const QPointF at = placement(folder, 0);
    const std::optional<Node> made = m_library.newNode(NodeKind::folder, title, folder, at, color);
    if (!made) throw Failure(failureText(QStringLiteral("Couldn't create the folder.")));
    logChange(QJsonObject{{QStringLiteral("op"), QStringLiteral("trash")},
                          {QStringLiteral("ids"), QJsonArray{made->id}},
                          {QStringLiteral("made"), true}});
    postLibraryChanged();
    const QString opening = QStringLiteral("Created folder “") + title + QStringLiteral("” (id: ") + made->id + u')';
    if (items.isEmpty()) return opening + u'.';
    QStringList ids;
    for (const Node& item : items) ids << item.id;
    const QStringList reported = m_library.move(ids, made->id);
    QList<Node> moved;
    for (const Node& item : items)
        if (reported.contains(item.id)) moved << item;
    if (!moved.isEmpty()) {
        logChange(moveRecord(moved));
        postLibraryChanged();
    }
    const QString count = moved.size() == items.size()
                              ? countPhrase(moved.size())
                              : QString::number(moved.size()) + QStringLiteral(" of ") + QString::number(items.size()) +
                                    QStringLiteral(" items (") + failureText(QStringLiteral("the rest couldn't be moved")) + u')';
    return opening + QStringLiteral(" and moved ") + count + QStringLiteral(" into it.");
}

Node CoworkerMCP::livePage(const QJsonObject& arguments, const QString& verb) const
{
    const Node node = liveNode(stringArgument(arguments, QStringLiteral("id")));
    if (node.kind != NodeKind::page)
        throw Failure(QStringLiteral("“") + node.title + QStringLiteral("” is a ") + toText(node.kind) +
                      QStringLiteral("; only pages have a body to ") + verb + u'.');
    return node;
}

std::pair<QString, QJsonObject> CoworkerMCP::currentDocument(const Node& page) const
{
    const std::optional<QString> stored = m_library.pageDoc(page.id);
    // A page whose stored text does not read shows read-only and empty: a
    // write would put the new words in place of everything it holds.
    if (const std::optional<QString> trouble = CoworkerPrompt::storedTrouble(page.title, stored))
        throw Failure(*trouble + QStringLiteral(", so the page was left unchanged."));
    const QString text = stored.value_or(emptyDocument);
    const QJsonDocument parsed = QJsonDocument::fromJson(text.toUtf8());
    return {text, parsed.isObject() ? parsed.object() : QJsonObject()};
}

QString CoworkerMCP::writePage(const QJsonObject& arguments)
{
    const Node page = livePage(arguments, QStringLiteral("write"));
    // Read first, even for the open editor to write: a page it shows
    // read-only takes no write from either.
    const auto [before, current] = currentDocument(page);
    if (m_openPages.contains(page.id))
        return QStringLiteral("Written into “") + page.title + QStringLiteral("” (open on screen).");
    const QJsonObject made = documentFromMarkdown(stringArgument(arguments, QStringLiteral("text")).value_or(QString()));
    const std::optional<QString> mode = stringArgument(arguments, QStringLiteral("mode"));
    const bool replace = mode == QStringLiteral("replace");
    const bool prepend = mode == QStringLiteral("prepend");
    const std::optional<QString> after = pageJSON(made, current, replace, prepend, false);
    if (!after || !m_library.savePage(page.id, *after))
        throw Failure(QStringLiteral("Couldn't save “") + page.title + QStringLiteral("”. Try again."));
    logChange(QJsonObject{{QStringLiteral("op"), QStringLiteral("page")},
                          {QStringLiteral("id"), page.id},
                          {QStringLiteral("doc"), before},
                          {QStringLiteral("after"), *after}});
    postLibraryChanged();
    const QString verb = replace ? QStringLiteral("Rewrote") : prepend ? QStringLiteral("Added to the top of") : QStringLiteral("Added to");
    return verb + QStringLiteral(" “") + page.title + QStringLiteral("”.");
}

QString CoworkerMCP::editPage(const QJsonObject& arguments)
{
    const Node page = livePage(arguments, QStringLiteral("edit"));
    const std::vector<PageEdit> edits = pageEdits(arguments.value(QStringLiteral("edits")));
    if (edits.empty())
        throw Failure(QStringLiteral("Give the edits, each with old (words copied from the page) and new (what goes there)."));
    const auto [before, current] = currentDocument(page);
    QString after;
    try {
        after = applyPageEdits(edits, current);
    } catch (const PageEditFailure& failure) {
        throw Failure(failure.message());
    }
    const QString count = QString::number(edits.size()) + QStringLiteral(" change") + (edits.size() == 1 ? QString() : QStringLiteral("s"));
    if (m_openPages.contains(page.id))
        return QStringLiteral("Edited “") + page.title + QStringLiteral("” (") + count + QStringLiteral(", open on screen).");
    if (!m_library.savePage(page.id, after))
        throw Failure(QStringLiteral("Couldn't save “") + page.title + QStringLiteral("”. Try again."));
    logChange(QJsonObject{{QStringLiteral("op"), QStringLiteral("page")},
                          {QStringLiteral("id"), page.id},
                          {QStringLiteral("doc"), before},
                          {QStringLiteral("after"), after}});
    postLibraryChanged();
    return QStringLiteral("Edited “") + page.title + QStringLiteral("” (") + count + QStringLiteral(").");
}

} // namespace corbelia
