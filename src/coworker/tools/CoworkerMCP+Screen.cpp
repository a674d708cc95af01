/*
 * Answers four requests about what the person sees, each with one sentence of text. Opening,
 * selecting and fanning resolve the ids in the arguments to nodes and word a reply from them,
 * changing nothing in the library. Looking at the screen also queues a picture in m_pictures
 * beside its reply.
 */
#include "coworker/tools/CoworkerMCP.h"

#include "coworker/tools/FanRule.h"
#include "coworker/tools/ToolPictures.h"
#include "library/Library.h"

#include <QFileInfo>
#include <QThread>

namespace corbelia {

QString CoworkerMCP::seeScreen(const QJsonObject&)
{
    const QString none = QStringLiteral("There's no picture of the screen for this request.");
    if (!m_screen) return none;
    // The window writes the picture when the panel opens; it may land a moment late.
    for (int check = 0; check < 20 && !QFileInfo::exists(*m_screen); ++check) QThread::msleep(100);
    const std::optional<QJsonObject> item = ToolPictures::fileContent(*m_screen);
    if (!item) return none;
    m_pictures.append(*item);
    return QStringLiteral("The person's window as they saw it when they opened you follows.");
}

QString CoworkerMCP::open(const QJsonObject& arguments)
{
    const Node node = liveNode(stringArgument(arguments, QStringLiteral("id")));
    const bool beside = booleanArgument(arguments, QStringLiteral("beside")).value_or(false);
    return QStringLiteral("Opened ") + label(node) + (beside ? QStringLiteral(" beside the current view") : QString()) + u'.';
}

QString CoworkerMCP::select(const QJsonObject& arguments)
{
    const QList<Node> nodes = liveNodes(idsArgument(arguments, QStringLiteral("ids")));
    return QStringLiteral("Selected ") + countPhrase(nodes.size()) + u'.';
}

QString CoworkerMCP::makeFan(const QJsonObject& arguments)
{
    const QList<Node> nodes = liveNodes(idsArgument(arguments, QStringLiteral("ids")));
    if (const std::optional<QString> refusal = FanRule::refusal(nodes)) throw Failure(*refusal);
    QStringList labels;
    QStringList named;
    // An id given twice is named once: a, b, a reads as "Stacked a, b".
    for (const Node& node : nodes) {
        if (named.contains(node.id)) continue;
        named << node.id;
        labels << label(node);
    }
    return QStringLiteral("Stacked ") + labels.join(QStringLiteral(", ")) + QStringLiteral(" into a fan.");
}

} // namespace corbelia
