#include "coworker/tools/CoworkerMCP.h"

#include "coworker/memory/MemoryTools.h"
#include "coworker/tools/ChangeLog.h"
#include "library/CardGeometry.h"
#include "library/Library.h"
#include "library/SQLite.h"
#include "platform/DistributedNotifications.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>
#include <cmath>
#include <limits>
#include <memory>

namespace corbelia {

QString CoworkerMCP::callTool(const QString& name, const QJsonObject& arguments)
{
    // With the data folder gone nothing lasts, and reading the library
    // again would only make an empty one: every call says so and does nothing.
    if (m_library.dataFolderGone()) throw Failure(m_library.dataFolderGoneSentence());
    // A library that did not open has no items to tell of: an empty answer
    // would pass for an empty library. Each call tries the open again (a
    // database another process held for a moment opens now), and while it
    // fails, says what the window says.
    if (m_library.loadError() && m_library.loadError() != m_library.dataFolderGoneSentence()) m_library.open();
    if (const std::optional<QString>& failed = m_library.loadError()) throw Failure(*failed);
    // Whatever the person changed in the window since the last call counts.
    // The database's data version moves only when another connection wrote,
    // so a library nobody else touched is not read again whole.
    try {
        std::optional<qint64> version;
        if (SQLite* db = m_library.db()) {
            const std::vector<qint64> rows = db->query<qint64>(QStringLiteral("PRAGMA data_version"), {},
                                                               [](SQLite::Statement& s) { return s.int_(0); });
            if (!rows.empty()) version = rows.front();
        }
        if (!version || version != m_dataVersion) {
            m_library.refresh();
            m_dataVersion = version;
        }
    } catch (const std::exception&) {
    }
    m_library.bumpRevision();
    // A failure the library records from here on belongs to this call, even
    // one worded as the last call's was.
    m_library.clearFailure();

    using Body = QString (CoworkerMCP::*)(const QJsonObject&);
    static const QHash<QString, Body> bodies = {
        {QStringLiteral("search"), &CoworkerMCP::search},
        {QStringLiteral("list"), &CoworkerMCP::list},
        {QStringLiteral("read"), &CoworkerMCP::read},
        {QStringLiteral("recent"), &CoworkerMCP::recent},
        {QStringLiteral("find_in_trash"), &CoworkerMCP::findInTrash},
        {QStringLiteral("create_page"), &CoworkerMCP::createPage},
        {QStringLiteral("create_folder"), &CoworkerMCP::createFolder},
        {QStringLiteral("write_page"), &CoworkerMCP::writePage},
        {QStringLiteral("edit_page"), &CoworkerMCP::editPage},
        {QStringLiteral("rename"), &CoworkerMCP::rename},
        {QStringLiteral("move"), &CoworkerMCP::move},
        {QStringLiteral("set_color"), &CoworkerMCP::setColor},
        {QStringLiteral("arrange"), &CoworkerMCP::arrange},
        {QStringLiteral("trash"), &CoworkerMCP::trash},
        {QStringLiteral("restore"), &CoworkerMCP::restore},
        {QStringLiteral("read_pages"), &CoworkerMCP::readPages},
        {QStringLiteral("look"), &CoworkerMCP::look},
        {QStringLiteral("see_screen"), &CoworkerMCP::seeScreen},
        {QStringLiteral("set_link_notes"), &CoworkerMCP::setLinkNotes},
        {QStringLiteral("make_fan"), &CoworkerMCP::makeFan},
        {QStringLiteral("save_link"), &CoworkerMCP::saveLink},
        {QStringLiteral("open"), &CoworkerMCP::open},
        {QStringLiteral("select"), &CoworkerMCP::select},
        {QStringLiteral("remember"), &CoworkerMCP::remember},
        {QStringLiteral("forget"), &CoworkerMCP::forget},
    };
    if (const auto body = bodies.constFind(name); body != bodies.constEnd()) return (this->**body)(arguments);
    if (name.startsWith(QLatin1String("memory_")))
        if (const std::optional<QString> text = MemoryTools::callTool(m_library, name, arguments)) return *text;
    throw Failure(QStringLiteral("Unknown tool ") + name + u'.');
}

// ---- Arguments ----

std::optional<QString> CoworkerMCP::stringArgument(const QJsonObject& arguments, const QString& key)
{
    const QJsonValue value = arguments.value(key);
    if (!value.isString()) return std::nullopt;
    return value.toString();
}

std::optional<qint64> CoworkerMCP::integerArgument(const QJsonObject& arguments, const QString& key)
{
    const QJsonValue value = arguments.value(key);
    if (!value.isDouble()) return std::nullopt;
    const double number = value.toDouble();
    if (!std::isfinite(number) || std::floor(number) != number) return std::nullopt;
    // Whole numbers beyond what a count can be stand at its ends.
    constexpr double most = 9.0e15;
    if (number >= most) return qint64(most);
    if (number <= -most) return -qint64(most);
    const qint64 exact = value.toInteger(qint64(number));
    return exact;
}

std::optional<bool> CoworkerMCP::booleanArgument(const QJsonObject& arguments, const QString& key)
{
    const QJsonValue value = arguments.value(key);
    if (!value.isBool()) return std::nullopt;
    return value.toBool();
}

QStringList CoworkerMCP::idsArgument(const QJsonObject& arguments, const QString& key)
{
    const QJsonValue value = arguments.value(key);
    if (!value.isArray()) return {};
    QStringList ids;
    for (const QJsonValue& item : value.toArray()) {
        if (!item.isString()) return {};
        ids << item.toString();
    }
    return ids;
}

// ---- Items ----

Node CoworkerMCP::liveNode(const std::optional<QString>& id) const
{
    if (!id) throw Failure(QStringLiteral("No item with id ?."));
    const std::optional<Node> node = m_library.node(*id);
    if (!node) throw Failure(QStringLiteral("No item with id ") + *id + u'.');
    if (!Library::isTrashed(node->id, m_library.nodes())) return *node;
    if (node->deletedAt)
        throw Failure(label(*node) + QStringLiteral(" is in the Trash: restore it first (find_in_trash has its id)."));
    QString holder = QStringLiteral("a folder");
    std::optional<QString> parent = node->parentID;
    for (int hops = 0; parent && hops < 512; ++hops) {
        const std::optional<Node> up = m_library.node(*parent);
        if (!up) break;
        if (up->deletedAt) {
            holder = label(*up);
            break;
        }
        parent = up->parentID;
    }
    throw Failure(label(*node) + QStringLiteral(" is inside ") + holder +
                  QStringLiteral(", which is in the Trash: restore that first (find_in_trash has its id)."));
}

QList<Node> CoworkerMCP::liveNodes(const QStringList& ids) const
{
    QList<Node> nodes;
    for (const QString& id : ids) nodes << liveNode(id);
    return nodes;
}

QString CoworkerMCP::label(const Node& node)
{
    return toText(node.kind) + QStringLiteral(" “") + node.title + QStringLiteral("”");
}

QString CoworkerMCP::countPhrase(qsizetype count)
{
    return QString::number(count) + QStringLiteral(" item") + (count == 1 ? QString() : QStringLiteral("s"));
}

std::optional<QString> CoworkerMCP::targetFolder(const QJsonObject& arguments) const
{
    const QString key = QStringLiteral("parentId");
    if (!arguments.contains(key)) return m_currentFolder;
    const std::optional<QString> id = stringArgument(arguments, key);
    if (!id) return std::nullopt;
    const Node folder = liveNode(id);
    if (folder.kind != NodeKind::folder) throw Failure(QStringLiteral("“") + folder.title + QStringLiteral("” isn't a folder."));
    return folder.id;
}

QString CoworkerMCP::failureText(const QString& fallback) const
{
    const std::optional<QString> recorded = failureOfThisCall();
    return recorded && !recorded->isEmpty() ? *recorded : fallback;
}

QPointF CoworkerMCP::placement(const std::optional<QString>& folder, int index) const
{
    const QList<Node> children = m_library.children(folder);
    if (children.isEmpty()) return QPointF(256.0 * (index % 4), 264.0 * (index / 4));
    double left = std::numeric_limits<double>::infinity();
    double bottom = -std::numeric_limits<double>::infinity();
    for (const Node& child : children) {
        left = std::min(left, child.x);
        double height = 224;
        switch (child.kind) {
        case NodeKind::folder: height = 176; break;
        case NodeKind::page: height = 224; break;
        case NodeKind::link: height = 150; break;
        case NodeKind::file: height = child.isImage() ? CardGeometry::size(child).height() : 224; break;
        }
        bottom = std::max(bottom, child.y + height / 2);
    }
    return QPointF(left + 256.0 * (index % 4), bottom + 160 + 264.0 * (index / 4));
}

std::optional<QString> CoworkerMCP::failureOfThisCall() const
{
    return m_library.lastFailure();
}

// ---- After a change ----

void CoworkerMCP::logChange(const QJsonObject& record)
{
    if (!m_undoLog) return;
    if (!ChangeLog::appendToUndoLog(record, *m_undoLog)) m_logFailed = true;
}

void CoworkerMCP::postLibraryChanged() const
{
    DistributedNotifications::shared().post(QStringLiteral("app.corbelia.library-changed"), m_library.root());
}

std::optional<QString> CoworkerMCP::awaitOnMain(double seconds, const std::function<void(std::function<void(QString)>)>& start)
{
    struct Box {
        std::optional<QString> value;
        bool done = false;
    };
    auto box = std::make_shared<Box>();
    // A late answer lands in the box after the wait gave up, and is dropped with it.
    start([box](QString value) {
        if (box->done) return;
        box->value = std::move(value);
        box->done = true;
    });
    QDeadlineTimer deadline(qint64(seconds * 1000));
    while (!box->done && !deadline.hasExpired()) {
        QEventLoop step;
        QTimer::singleShot(10, &step, &QEventLoop::quit);
        step.exec();
    }
    return box->done ? box->value : std::nullopt;
}

} // namespace corbelia
