// A library folder may come from anyone, with links in its folders and rows
// in its database naming any file on the computer. The running application
// reads, draws, indexes and opens only what lies in the library or in a
// place linked on this computer, and so does the coworker's tool server.
#include "library/Library.h"
#include "library/SQLite.h"
#include "support/AppQueries.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

using namespace corbelia;

namespace {

// One unbroken word that stands in each outside text which must stay unread, so a plain substring
// search finds it in raw database bytes as well as in replies. The two texts that may be read
// share only its first six letters, so they cannot set off that search.
constexpr char secret[] = "Quincesecret";

// Runs a query whose first column is a number, on a connection of its own, and returns that number
// from the first row. No row or a thrown error gives -1, which equals neither the 0 nor the 1 the
// callers compare with: a database that cannot be read just now keeps a wait going and never
// passes for an empty table.
qint64 count(const QString& database, const QString& sql)
{
    try {
        SQLite db(database);
        const auto rows = db.query<qint64>(sql, {}, [](SQLite::Statement& s) { return s.int_(0); });
        return rows.empty() ? -1 : rows.front();
    } catch (const std::exception&) {
        return -1; // being written
    }
}

// What the tool server answers to reading each item, one request each.
QString readThroughToolServer(const test::AppProcess& app, const QStringList& ids)
{
    QProcess server;
    // The server must see the same home as the application, because the list of linked places lies
    // under its data folder. With another home, kept.txt would not count as linked.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("CORBELIA_LIBRARY"), app.libraryRoot());
    environment.insert(QStringLiteral("HOME"), app.home());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), app.home() + QStringLiteral("/.local/share"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), app.home() + QStringLiteral("/.config"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), app.home() + QStringLiteral("/.cache"));
    server.setProcessEnvironment(environment);
    server.start(test::buildDir() + QStringLiteral("/src/app/corbelia"), {QStringLiteral("--mcp")});
    if (!server.waitForStarted()) return {};
    for (int n = 0; n < ids.size(); ++n) {
        const QJsonObject arguments{{"ids", QJsonArray{ids[n]}}};
        const QJsonObject request{{"jsonrpc", "2.0"},
                                  {"id", n + 1},
                                  {"method", "tools/call"},
                                  {"params", QJsonObject{{"name", "read"}, {"arguments", arguments}}}};
        // Compact JSON has no line breaks of its own, so the newline ends each request.
        server.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
    }
    // End of input tells the server that no more requests come. If it has not finished after two
    // minutes, the result is empty.
    server.closeWriteChannel();
    if (!server.waitForFinished(120000)) return {};
    QString text;
    // One reply per line. A reply without result.content[0].text adds an empty string, so a
    // refused item may leave no trace here.
    for (const QByteArray& line : server.readAllStandardOutput().split('\n'))
        if (!line.isEmpty())
            text += QJsonDocument::fromJson(line)
                        .object()[QStringLiteral("result")][QStringLiteral("content")][0][QStringLiteral("text")]
                        .toString();
    return text;
}

} // namespace

// Runs the program twice: the first run makes the library and its space, then rows are planted in
// the closed database, and the second run meets links and rows together. The checks for absence
// come after the background work has drained, since before that they would hold for a program that
// simply had not got there yet.
TEST(OutsideFilesEndToEnd, NothingOutsideTheLibraryIsReadThroughItsLinksOrRows)
{
    QTemporaryDir outsideDir;
    ASSERT_TRUE(outsideDir.isValid());
    const QString outside = QDir::cleanPath(outsideDir.path());
    const QByteArray words = QByteArray("Private words ") + secret + " kept elsewhere.";
    ASSERT_TRUE(test::writeFile(outside + QStringLiteral("/notes.txt"), words));
    ASSERT_TRUE(test::writeFile(outside + QStringLiteral("/photo.png"), test::pngOf(96, 64, 0xC03020)));
    ASSERT_TRUE(QDir().mkpath(outside + QStringLiteral("/folder")));
    ASSERT_TRUE(test::writeFile(outside + QStringLiteral("/folder/inner.txt"), words));
    // A place the person linked on this computer stays readable.
    ASSERT_TRUE(QDir().mkpath(outside + QStringLiteral("/linked")));
    ASSERT_TRUE(test::writeFile(outside + QStringLiteral("/linked/kept.txt"), "Quince kept where it was linked."));

    test::AppProcess app;
    const QString space = app.libraryRoot() + QStringLiteral("/My Space/");
    ASSERT_TRUE(QDir().mkpath(space));
    ASSERT_TRUE(test::writeFile(space + QStringLiteral("own.txt"), "Quince grown in the library."));
    // One link each to a text, a picture and a folder, since each is taken in by a different
    // route: indexing, drawing and walking.
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/notes.txt"), space + QStringLiteral("shortcut.txt")));
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/photo.png"), space + QStringLiteral("shortcut.png")));
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/folder"), space + QStringLiteral("away")));
    const QString places = app.home() + QStringLiteral("/.local/share/Corbelia/linked-places");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(places).path()));
    // One path per line, kept under the home and not in the library, and written before the first
    // start.
    ASSERT_TRUE(test::writeFile(places, (outside + QStringLiteral("/linked\n")).toUtf8()));

    // Rows naming files outside, as a database made elsewhere holds them.
    struct Row {
        QString title;
        QString path;
        QString mime;
    };
    // The first and third rows are both plain text under the same outside folder. Only the third
    // lies below the linked place, so the place alone must decide which is read.
    const QList<Row> rows{{QStringLiteral("row.txt"), outside + QStringLiteral("/notes.txt"), QStringLiteral("text/plain")},
                          {QStringLiteral("row.png"), outside + QStringLiteral("/photo.png"), QStringLiteral("image/png")},
                          {QStringLiteral("kept.txt"), outside + QStringLiteral("/linked/kept.txt"),
                           QStringLiteral("text/plain")}};
    // The library is made by a first run, and the rows written while it is closed.
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(test::waitUntil([&] { return test::hitAt(app, 720, 500) == u"corbelia::CanvasScreen"; },
                                std::chrono::seconds(60)));
    app.stop();
    {
        // The enclosing block closes this connection before the program starts again.
        SQLite db(app.databasePath());
        const auto spaces = db.query<QString>(QStringLiteral("SELECT id FROM spaces"), {},
                                              [](SQLite::Statement& s) { return s.string(0); });
        ASSERT_FALSE(spaces.empty());
        std::vector<Node> nodes;
        double x = 0;
        for (const Row& row : rows) {
            Node n;
            n.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
            n.spaceID = spaces.front();
            n.kind = NodeKind::file;
            n.title = row.title;
            n.path = row.path;
            n.mime = row.mime;
            n.byteSize = QFileInfo(row.path).size();
            // The cards stand side by side at x 300, 600 and 900.
            n.x = x += 300;
            n.y = 600;
            // The size is taken before the push, which gives z0, z1 and z2.
            n.position = QStringLiteral("z") + QString::number(nodes.size());
            n.createdAt = n.updatedAt = Date::now();
            nodes.push_back(n);
        }
        db.transaction([&] { Library::insertNodeRows(nodes, db); });
    }

    ASSERT_TRUE(app.start());
    ASSERT_TRUE(test::waitUntil([&] { return test::hitAt(app, 720, 500) == u"corbelia::CanvasScreen"; },
                                std::chrono::seconds(60)));
    // These items are still expected in the library under their titles; it is their content that
    // must not be reached.
    const QStringList refused{QStringLiteral("shortcut.txt"), QStringLiteral("shortcut.png"), QStringLiteral("away"),
                              QStringLiteral("row.txt"), QStringLiteral("row.png")};
    QHash<QString, QString> ids;
    for (const QString& title : refused + QStringList{QStringLiteral("own.txt"), QStringLiteral("kept.txt")}) {
        std::optional<QString> id;
        ASSERT_TRUE(test::waitUntil([&] { return (id = test::idOf(app, title)).has_value(); }, std::chrono::seconds(60)))
            << title.toStdString();
        ids.insert(title, *id);
    }

    // Every file's text is read or found unreadable: the background work has
    // been by them all.
    const QString database = app.databasePath();
    const QString thumbs = app.libraryRoot() + QStringLiteral("/.corbelia/thumbs/");
    const QString tops = app.home() + QStringLiteral("/.cache/app.corbelia/card-shots");
    // A picture may lie in either of two places: a thumbnail named by the item's id, or a card
    // shot named by the title's stem. For shortcut.png the second pattern is "shortcut-*", which
    // shortcut.txt shares, so a shot of either counts against both.
    const auto drawn = [&](const QString& title) {
        const QString stem = QFileInfo(title).completeBaseName();
        return QFile::exists(thumbs + ids[title] + QStringLiteral(".jpg")) ||
               !QDir(tops).entryList({stem + QStringLiteral("-*")}, QDir::Files).isEmpty();
    };
    EXPECT_TRUE(test::waitUntil(
        [&] {
            // Done means that every file item has a row in node_text and that no chunk is waiting.
            return count(database, QStringLiteral("SELECT count(*) FROM nodes n WHERE n.kind = 'file' AND NOT EXISTS "
                                                  "(SELECT 1 FROM node_text t WHERE t.node_id = n.id)")) == 0 &&
                   count(database, QStringLiteral("SELECT count(*) FROM chunk_queue")) == 0;
        },
        std::chrono::minutes(3)));
    // These two counts show that indexing really ran, for a file in the library and for one in the
    // linked place. Without them the checks for absence could pass on an idle indexer.
    EXPECT_EQ(count(database, QStringLiteral("SELECT count(*) FROM node_text WHERE text LIKE '%Quince grown%'")), 1);
    EXPECT_EQ(count(database, QStringLiteral("SELECT count(*) FROM node_text WHERE text LIKE '%Quince kept%'")), 1);
    // The folder behind the link is never walked.
    EXPECT_EQ(count(database, QStringLiteral("SELECT count(*) FROM nodes WHERE title = 'inner.txt'")), 0);

    // Neither the links' pictures nor the files they lead to are drawn.
    EXPECT_TRUE(QDir(tops).entryList({QStringLiteral("photo-*")}, QDir::Files).isEmpty());
    for (const QString& title : refused) {
        SCOPED_TRACE(title.toStdString());
        EXPECT_FALSE(drawn(title));
        // The viewer says the file is not here rather than showing it.
        ASSERT_TRUE(test::openFullWindow(app, title));
        EXPECT_TRUE(test::waitUntil([&] { return test::hitAt(app, 720, 500) == u"QLabel"; }, std::chrono::seconds(10)))
            << test::hitAt(app, 720, 500).toStdString();
        test::keepShot(app, QStringLiteral("outside-") + title);
        app.append(QStringLiteral("key 53"));
        // The canvas must be back before the next item opens, or the label found then could still
        // be this item's.
        ASSERT_TRUE(test::waitUntil([&] { return test::hitAt(app, 720, 500) == u"corbelia::CanvasScreen"; },
                                    std::chrono::seconds(30)));
    }
    ASSERT_TRUE(app.running());
    app.stop();

    // No word of the outside files went into the library's database: not as
    // text, search chunks, card text or anything else it keeps.
    for (const QString& suffix : {QString(), QStringLiteral("-wal")}) {
        // The raw bytes are searched, so no table has to be named. Recent writes may still be in
        // the write-ahead log, which is searched too and skipped if it is not there.
        QFile file(database + suffix);
        if (!file.open(QIODevice::ReadOnly)) continue;
        EXPECT_FALSE(file.readAll().contains(secret)) << (database + suffix).toStdString();
    }
    QStringList asked;
    for (const QString& title : refused + QStringList{QStringLiteral("kept.txt")}) asked << ids[title];
    const QString read = readThroughToolServer(app, asked);
    // Also guards the next check: an empty answer from a server that failed to start or finish
    // would hold no outside word either.
    EXPECT_TRUE(read.contains(QStringLiteral("Quince kept"))) << read.toStdString();
    EXPECT_FALSE(read.contains(QString::fromLatin1(secret))) << read.toStdString();
}
