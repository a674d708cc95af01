#include "library/Library.h"
#include "library/SQLite.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace corbelia::test {
namespace {

QList<QJsonObject> records(const QString& path)
{
    QList<QJsonObject> out;
    for (const QByteArray& line : readFile(path).split('\n'))
        if (!line.isEmpty()) out << QJsonDocument::fromJson(line).object();
    return out;
}

// The official MCP client from npm starts `corbelia --mcp` on a library the
// window made, and calls the tools one after another (the script checks each
// answer); the library's rows and the turn's change log are checked here.
TEST(McpClient, DrivesTheToolServerOverStdio)
{
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    const QString script = QStringLiteral(CORBELIA_SOURCE_DIR "/tests/coworker/tools/mcp-client.mjs");
    if (node.isEmpty() || !QFileInfo::exists(QStringLiteral(CORBELIA_SOURCE_DIR "/tests/node_modules/@modelcontextprotocol/sdk")))
        GTEST_SKIP() << "node or the npm MCP client is not installed (scripts/test installs them)";
    QTemporaryDir dir;
    const QString root = dir.path() + QStringLiteral("/Library");
    ASSERT_TRUE(QDir().mkpath(root));
    QJsonObject fixture{{"library", root}, {"undo", dir.path() + QStringLiteral("/undo-turn.jsonl")}};
    {
        Library library(root);
        library.open();
        ASSERT_TRUE(library.db());
        const std::optional<Node> projects = library.newNode(NodeKind::folder, QStringLiteral("Projects"), std::nullopt, {});
        const std::optional<Node> budget = library.newNode(NodeKind::page, QStringLiteral("Budget notes"), std::nullopt, {0, 400});
        ASSERT_TRUE(projects && budget);
        library.savePage(budget->id, QStringLiteral(R"({"type":"doc","content":[{"type":"paragraph","content":[{"type":"text","text":"Rent"}]}]})"));
        QJsonArray pages;
        for (int i = 0; i < 5; ++i)
            pages.append(library.newNode(NodeKind::page, QStringLiteral("P%1").arg(i), projects->id, {double(i) * 300, 0})->id);
        // A paper whose words the index keeps page by page.
        const QString paper = QStringLiteral("6f1c2a4e-0000-4000-8000-00000000000a");
        library.db()->run(QStringLiteral("INSERT INTO nodes (id, space_id, parent_id, kind, title, x, y, position, created_at, "
                                         "updated_at) VALUES (?, 'space', ?, 'file', 'Paper.pdf', 0, 0, 'a', 0, 0)"),
                          {paper, projects->id});
        library.db()->run(QStringLiteral("INSERT INTO node_text (node_id, source, text) VALUES (?, 'pdf', ?)"),
                          {paper, QStringLiteral("[page 1]\nIntroduction\n[page 2]\nElasticity defined") + QStringLiteral(" and used").repeated(60) + QStringLiteral("\n[page 4]\nPrice elasticity of demand\n")});
        fixture.insert(QStringLiteral("paper"), paper);
        fixture.insert(QStringLiteral("projects"), projects->id);
        fixture.insert(QStringLiteral("budget"), budget->id);
        fixture.insert(QStringLiteral("pages"), pages);
    }
    const QString fixtureFile = dir.path() + QStringLiteral("/fixture.json");
    ASSERT_TRUE(writeFile(fixtureFile, QJsonDocument(fixture).toJson()));

    QProcess client;
    client.start(node, {script, buildDir() + QStringLiteral("/src/app/corbelia"), fixtureFile});
    ASSERT_TRUE(client.waitForFinished(90000));
    const QString errors = QString::fromUtf8(client.readAllStandardError());
    ASSERT_EQ(client.exitCode(), 0) << errors.toStdString();
    const QJsonObject made = QJsonDocument::fromJson(client.readAllStandardOutput().trimmed()).object();
    const QString plan = made[QStringLiteral("plan")].toString();
    const QString link = made[QStringLiteral("link")].toString();
    ASSERT_FALSE(plan.isEmpty());

    Library library(root);
    library.open();
    ASSERT_TRUE(library.db());
    const std::optional<Node> page = library.node(plan);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->title, QStringLiteral("Better plan"));
    EXPECT_FALSE(page->parentID.has_value());
    EXPECT_EQ(library.pageDoc(plan).value_or(QString()).count(QStringLiteral("Centre line")), 1);
    EXPECT_EQ(library.node(fixture[QStringLiteral("projects")].toString())->color, NodeColor::green);
    const QJsonArray pages = fixture[QStringLiteral("pages")].toArray();
    EXPECT_FALSE(library.node(pages[0].toString())->deletedAt.has_value());
    EXPECT_TRUE(library.node(pages[1].toString())->deletedAt.has_value());
    EXPECT_EQ(library.node(link)->url, std::optional<QString>(QStringLiteral("https://example.com/guide")));
    const auto notes = library.db()->query<std::optional<QString>>(QStringLiteral("SELECT notes FROM links WHERE node_id = ?"),
                                                                   {link}, [](SQLite::Statement& s) { return s.text(0); });
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes.front(), std::optional<QString>(QStringLiteral("Read later")));

    QStringList ops;
    const QList<QJsonObject> log = records(fixture[QStringLiteral("undo")].toString());
    for (const QJsonObject& record : log) ops << record[QStringLiteral("op")].toString();
    // Refused and reading calls wrote nothing; make_fan is the window's to record.
    EXPECT_EQ(ops, (QStringList{"trash", "page", "page", "page", "page", "rename", "move", "color", "position", "restore",
                                "trash", "trash", "link-notes"}));
    EXPECT_EQ(log[0][QStringLiteral("made")], QJsonValue(true));
    EXPECT_EQ(log[9][QStringLiteral("ids")].toArray().size(), 3);
    EXPECT_EQ(log[11][QStringLiteral("ids")].toArray(), QJsonArray{link});
}

} // namespace
} // namespace corbelia::test
