/*
 * Gives each test a fresh library in a temporary folder and a CoworkerMCP that runs on it in the
 * same process. Tests put rows in with the helpers, call tools through `ok` or `refused`, and then
 * look at the library, the undo log or the count of change notifications. Rows written by SQL go
 * around the Library object, so the helpers refresh it afterwards.
 */
#include "ToolServerFixture.h"

#include "library/SQLite.h"
#include "library/ToolServer.h"
#include "pages/document/PageServices.h"
#include "platform/DistributedNotifications.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QUuid>

namespace corbelia::test {

// A failed assertion here keeps the test's body from running, but TearDown still runs, so it must
// cope with members that were never made.
void ToolServerFixture::SetUp()
{
    ASSERT_TRUE(dir.isValid());
    setToolServer(true);
    PageServices::registerWithLibrary();
    root = dir.path() + QStringLiteral("/Library");
    // A data folder as a window leaves it, with its database: the tool
    // server makes neither.
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/.corbelia")));
    // A temporary: the database is opened and closed again within this statement, before the
    // library opens it.
    SQLite{root + QStringLiteral("/.corbelia/library.sqlite")};
    library = std::make_unique<Library>(root);
    library->open();
    ASSERT_TRUE(library->db()) << library->loadError().value_or(QString()).toStdString();
    // The window makes the space; the tool server only ever finds it.
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/My Space")));
    // The id `space` is the one that addNode writes into its rows.
    library->db()->run(QStringLiteral("INSERT INTO spaces (id, slug, name, mode, folder, created_at) "
                                      "VALUES ('space', 'personal', 'My Space', 'local', 'My Space', ?)"),
                       {Date::now()});
    library->refresh();
    ASSERT_TRUE(QDir().mkpath(dir.path() + QStringLiteral("/coworker")));
    QFile::setPermissions(dir.path() + QStringLiteral("/coworker"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    undoPath = dir.path() + QStringLiteral("/coworker/undo-turn.jsonl");
    // The environment is settled before restartServer makes the server. The other variables are
    // cleared so that values from the shell running the tests cannot reach it.
    qputenv("COWORKER_UNDO", undoPath.toUtf8());
    qunsetenv("COWORKER_FOLDER");
    qunsetenv("COWORKER_OPEN_PAGES");
    qunsetenv("COWORKER_SCREEN");
    restartServer();
    m_listener = std::make_unique<QObject>();
    // The callback holds its own copies of the counter and the root, not the fixture, and counts
    // only notifications that name this library.
    std::shared_ptr<int> changes = m_changes;
    const QString expected = root;
    DistributedNotifications::shared().observe(QStringLiteral("app.corbelia.library-changed"), m_listener.get(),
                                               [changes, expected](const QString& object) {
                                                   if (object == expected) ++*changes;
                                               });
}

void ToolServerFixture::TearDown()
{
    // The listener goes first, and the server before the library, because the server was built on
    // a reference to it.
    m_listener.reset();
    server.reset();
    library.reset();
    qunsetenv("COWORKER_UNDO");
}

void ToolServerFixture::restartServer()
{
    // The library and the undo log stay as they are; only what the server itself remembers is
    // lost.
    server = std::make_unique<CoworkerMCP>(*library);
}

CoworkerMCP::Reply ToolServerFixture::call(const QString& tool, const QJsonObject& arguments)
{
    // Each call starts with a full budget, so a test of the budget itself has to call runTool
    // directly.
    server->resetCallBudget();
    return server->runTool(tool, arguments);
}

QString ToolServerFixture::ok(const QString& tool, const QJsonObject& arguments)
{
    const CoworkerMCP::Reply reply = call(tool, arguments);
    EXPECT_FALSE(reply.isError) << tool.toStdString() << ": " << reply.text.toStdString();
    return reply.text;
}

QString ToolServerFixture::refused(const QString& tool, const QJsonObject& arguments)
{
    const CoworkerMCP::Reply reply = call(tool, arguments);
    // Does not stop the test; the reply's text is returned so that the caller can check its
    // wording.
    EXPECT_TRUE(reply.isError) << tool.toStdString() << ": " << reply.text.toStdString();
    return reply.text;
}

QString ToolServerFixture::addNode(NodeKind kind, const QString& title, const std::optional<QString>& parent, double x,
                                   double y)
{
    // Folders and pages are made by the library itself. Other kinds become a bare row with no path
    // and no file behind it.
    if (kind == NodeKind::folder || kind == NodeKind::page) {
        const std::optional<Node> node = library->newNode(kind, title, parent, QPointF(x, y));
        EXPECT_TRUE(node) << library->lastFailure().value_or(QString()).toStdString();
        return node ? node->id : QString();
    }
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    library->db()->run(QStringLiteral("INSERT INTO nodes (id, space_id, parent_id, kind, title, x, y, position, "
                                      "created_at, updated_at) VALUES (?, 'space', ?, ?, ?, ?, ?, ?, ?, ?)"),
                       {id, parent, toText(kind), title, x, y, library->nextOrderKey(parent), Date::now(), Date::now()});
    library->refresh();
    return id;
}

void ToolServerFixture::trashNode(const QString& id)
{
    // Marks this one row and no children, and does so without a tool call.
    library->db()->run(QStringLiteral("UPDATE nodes SET deleted_at = ? WHERE id = ?"), {Date::now(), id});
    library->refresh();
}

QList<QJsonObject> ToolServerFixture::logRecords() const
{
    QList<QJsonObject> records;
    const QByteArray bytes = readFile(undoPath);
    if (bytes.isEmpty()) return records;
    // Every record ends with a newline, so a last line cut short shows here. Splitting `a\nb\n`
    // leaves an empty third piece, which the loop skips.
    EXPECT_TRUE(bytes.endsWith('\n'));
    for (const QByteArray& line : bytes.split('\n')) {
        if (line.isEmpty()) continue;
        const QJsonDocument doc = QJsonDocument::fromJson(line);
        EXPECT_TRUE(doc.isObject()) << line.constData();
        records << doc.object();
    }
    return records;
}

bool ToolServerFixture::waitForChanges(int count)
{
    // At least `count`, because several notifications may arrive between two looks at the counter.
    return waitUntil([&] { return changes() >= count; });
}

} // namespace corbelia::test
