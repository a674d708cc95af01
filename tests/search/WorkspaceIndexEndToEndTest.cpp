#include "library/SQLite.h"
#include "support/AppProcess.h"
#include "support/TestSupport.h"

#include <QDir>
#include <gtest/gtest.h>

namespace corbelia {
namespace {

std::optional<QString> firstText(const QString& database, const QString& sql)
{
    try {
        SQLite db(database);
        const auto rows = db.query<QString>(sql, {}, [](SQLite::Statement& s) { return s.string(0); });
        if (rows.empty()) return std::nullopt;
        return rows.front();
    } catch (const SQLite::Failure&) {
        return std::nullopt;
    }
}

QList<QByteArray> lines(const QString& log)
{
    QList<QByteArray> out = test::readFile(log).split('\n');
    if (!out.isEmpty() && out.back().isEmpty()) out.removeLast();
    return out;
}

TEST(WorkspaceIndexEndToEnd, StatusOfAFreshLibraryIsAllZero)
{
    test::AppProcess app;
    ASSERT_TRUE(app.start({QStringLiteral("index status")}));
    const QString log = app.commandFile() + QStringLiteral(".index");
    ASSERT_TRUE(test::waitUntil([&] { return !lines(log).isEmpty(); }, std::chrono::seconds(30))) << app.output().toStdString();
    EXPECT_EQ(lines(log), QList<QByteArray>{"status items 0 waiting 0 chunks 0 unembedded 0 seconds 0.0"});
    app.stop();
}

TEST(WorkspaceIndexEndToEnd, ChunksAFileAndFindsItsWordsAndPages)
{
    test::AppProcess app;
    const QString space = app.libraryRoot() + QStringLiteral("/My Space");
    QDir().mkpath(space);
    QString notes = QStringLiteral("Garden notes\n\n");
    for (int i = 0; i < 40; ++i) notes += QStringLiteral("Line %1 about seeds and soil in the spring.\n").arg(i);
    notes += QStringLiteral("The quincunx planting of the orchard trees.\n");
    test::writeFile(space + QStringLiteral("/Garden.md"), notes.toUtf8());
    ASSERT_TRUE(app.start());
    const QString db = app.databasePath();
    ASSERT_TRUE(test::waitUntil(
        [&] {
            return firstText(db, QStringLiteral("SELECT value FROM index_meta WHERE key = 'chunks.ready'")) &&
                   firstText(db, QStringLiteral("SELECT c.node_id FROM chunks c JOIN nodes n ON n.id = c.node_id "
                                                "WHERE n.title = 'Garden.md' AND c.body LIKE '%quincunx%'"));
        },
        std::chrono::seconds(90)))
        << app.output().toStdString();
    const QString id = *firstText(db, QStringLiteral("SELECT id FROM nodes WHERE title = 'Garden.md'"));
    const QString log = app.commandFile() + QStringLiteral(".index");
    app.append(QStringLiteral("index search orchards planted"));
    ASSERT_TRUE(test::waitUntil([&] { return lines(log).size() >= 2; }, std::chrono::seconds(30))) << app.output().toStdString();
    QList<QByteArray> got = lines(log);
    EXPECT_TRUE(got[0].startsWith("search \"orchards planted\" ")) << got[0].constData();
    EXPECT_TRUE(got[0].endsWith(" ms, 1 hits")) << got[0].constData();
    // One hit, so its keyword score is the best: 0.7 of the mix without vectors.
    EXPECT_TRUE(got[1].startsWith("  0.700 Garden.md p- · ")) << got[1].constData();
    EXPECT_TRUE(got[1].contains("quincunx planting of the orchard")) << got[1].constData();

    app.append(QStringLiteral("index within ") + id + QStringLiteral(" seeds"));
    app.append(QStringLiteral("index text ") + id + QStringLiteral(" 1 1"));
    app.append(QStringLiteral("index text nothing-here 2 3"));
    ASSERT_TRUE(test::waitUntil([&] { return test::readFile(log).contains("within \"seeds\""); }, std::chrono::seconds(30)));
    ASSERT_TRUE(test::waitUntil([&] { return test::readFile(log).contains("text nothing-here"); }, std::chrono::seconds(30)));
    const QByteArray all = test::readFile(log);
    EXPECT_TRUE(all.contains(("text " + id + " 1...1: Garden notes").toUtf8())) << all.constData();
    EXPECT_TRUE(all.contains("text nothing-here 2...3: nil\n")) << all.constData();
    EXPECT_TRUE(all.contains("within \"seeds\" ")) << all.constData();
    app.append(QStringLiteral("index status"));
    ASSERT_TRUE(test::waitUntil([&] { return test::readFile(log).contains("status items"); }, std::chrono::seconds(30)));
    EXPECT_TRUE(test::readFile(log).contains("waiting 0 chunks")) << test::readFile(log).constData();
    app.stop();
}

} // namespace
} // namespace corbelia
