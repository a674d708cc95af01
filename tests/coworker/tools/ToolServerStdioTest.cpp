// `corbelia --mcp` as its client meets it: raw lines on standard input, the
// replies on standard output, and the library it changed afterwards.
#include "library/Library.h"
#include "library/SQLite.h"
#include "support/ReadOnlyDisk.h"
#include "support/SourcePlaces.h"
#include "support/TestSupport.h"
#include "../TroubledPages.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <iostream>
#include <memory>
#include <vector>

namespace corbelia::test {
namespace {

struct Served {
    QList<QByteArray> lines; // the replies, without their line feeds
    int exitCode = -1;
    bool finished = false;
    QByteArray errors;
};

// Feeds the lines to a tool server on the library, ends its input and
// collects everything it wrote. A `launcher` starts the server in its turn,
// given its program and arguments after its own.
Served serve(const QString& root, const QByteArray& input, const QList<std::pair<QString, QString>>& more = {},
             const QStringList& launcher = {})
{
    QProcess server;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("CORBELIA_LIBRARY"), root);
    for (const auto& [name, value] : more) environment.insert(name, value);
    server.setProcessEnvironment(environment);
    const QStringList program{buildDir() + QStringLiteral("/src/app/corbelia"), QStringLiteral("--mcp")};
    const QStringList command = launcher + program;
    server.start(command.front(), command.mid(1));
    Served served;
    if (!server.waitForStarted()) return served;
    server.write(input);
    server.closeWriteChannel();
    served.finished = server.waitForFinished(120000) && server.exitStatus() == QProcess::NormalExit;
    served.exitCode = server.exitCode();
    served.errors = server.readAllStandardError();
    QByteArray out = server.readAllStandardOutput();
    if (out.endsWith('\n')) out.chop(1);
    if (!out.isEmpty()) served.lines = out.split('\n');
    return served;
}

QByteArray toolCall(int id, const QString& name, const QJsonObject& arguments)
{
    const QJsonObject request{{"jsonrpc", "2.0"},
                              {"id", id},
                              {"method", "tools/call"},
                              {"params", QJsonObject{{"name", name}, {"arguments", arguments}}}};
    return QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n';
}

// The text and flag of a tools/call reply.
std::pair<QString, bool> toolReply(const QByteArray& line)
{
    const QJsonObject result = QJsonDocument::fromJson(line).object()[QStringLiteral("result")].toObject();
    return {result[QStringLiteral("content")][0][QStringLiteral("text")].toString(), result[QStringLiteral("isError")].toBool()};
}

QString iso(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toString(Qt::ISODate);
}

class ToolServerStdio : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = dir.path() + QStringLiteral("/Library");
        ASSERT_TRUE(QDir().mkpath(root));
        Library library(root);
        library.open();
        ASSERT_TRUE(library.db());
        const std::optional<Node> a = library.newNode(NodeKind::page, QStringLiteral("A"), std::nullopt, {0, 0});
        const std::optional<Node> b = library.newNode(NodeKind::page, QStringLiteral("B"), std::nullopt, {0, 300});
        const std::optional<Node> empty = library.newNode(NodeKind::folder, QStringLiteral("Empty"), std::nullopt, {300, 0});
        ASSERT_TRUE(a && b && empty);
        newer = a->id;
        older = b->id;
        folder = empty->id;
        database = library.databasePath();
        // Fixed moments, so that the recent list's order and dates are known;
        // everything else in the library is older still.
        library.db()->run(QStringLiteral("UPDATE nodes SET updated_at = 1000"));
        library.db()->run(QStringLiteral("UPDATE nodes SET updated_at = ? WHERE id = ?"), {1600000100.0, newer});
        library.db()->run(QStringLiteral("UPDATE nodes SET updated_at = ? WHERE id = ?"), {1600000000.0, older});
    }

    // A title that makes the item's line in the recent list `length` long.
    QString titleFor(const QString& id, qint64 updated, qsizetype length) const
    {
        const qsizetype rest = lineOf(id, QString(), updated).size();
        return QString(length - rest, u'x');
    }
    static QString lineOf(const QString& id, const QString& title, qint64 updated)
    {
        return QStringLiteral("- [page] ") + title + QStringLiteral(" (id: ") + id + QStringLiteral(") · in the top level · ") +
               iso(updated);
    }
    void retitle(const QString& id, const QString& title)
    {
        SQLite db(database);
        db.run(QStringLiteral("UPDATE nodes SET title = ? WHERE id = ?"), {title, id});
    }

    QTemporaryDir dir;
    QString root, database, newer, older, folder;
};

// The request loop's framing: only well-formed requests with a method and
// an id are answered, byte for byte, and everything else is passed over
// without ending the loop.
TEST_F(ToolServerStdio, AnswersOnlyRequestsWithAnIdAndSkipsWhatIsNotOne)
{
    const struct {
        QByteArray line;
        QByteArray reply; // empty: no line at all
    } cases[] = {
        {R"({"jsonrpc":"2.0","id":1,"method":"ping"})", R"({"id":1,"jsonrpc":"2.0","result":{}})"},
        {"", ""},
        {"not json at all", ""},
        {R"([{"jsonrpc":"2.0","id":9,"method":"ping"}])", ""},
        {R"({"jsonrpc":"2.0","id":10})", ""},
        {R"({"jsonrpc":"2.0","id":11,"method":7})", ""},
        {R"({"jsonrpc":"2.0","method":"ping"})", ""},
        {R"({"jsonrpc":"2.0","method":"initialize","params":{"protocolVersion":"2024-11-05"}})", ""},
        {R"({"jsonrpc":"2.0","method":"notifications/initialized"})", ""},
        {R"({"jsonrpc":"2.0","id":"a","method":"shutdown"})",
         R"({"error":{"code":-32601,"message":"Unknown method shutdown"},"id":"a","jsonrpc":"2.0"})"},
        {R"({"jsonrpc":"2.0","id":12,"method":"Ping"})",
         R"({"error":{"code":-32601,"message":"Unknown method Ping"},"id":12,"jsonrpc":"2.0"})"},
        {R"({"jsonrpc":"2.0","id":null,"method":"initialize","params":{"protocolVersion":"2024-11-05"}})",
         R"({"id":null,"jsonrpc":"2.0","result":{"capabilities":{"tools":{}},"protocolVersion":"2024-11-05",)"
         R"("serverInfo":{"name":"corbelia","version":"1.0"}}})"},
        {R"({"jsonrpc":"2.0","id":2,"method":"initialize","params":{"protocolVersion":20250618}})",
         R"({"id":2,"jsonrpc":"2.0","result":{"capabilities":{"tools":{}},"protocolVersion":"2025-06-18",)"
         R"("serverInfo":{"name":"corbelia","version":"1.0"}}})"},
        {"{\"jsonrpc\":\"2.0\",\"id\":3,\"method\":\"ping\"}\r", R"({"id":3,"jsonrpc":"2.0","result":{}})"},
        {R"({"jsonrpc":"2.0","id":4,"method":"tools/call"})",
         R"({"id":4,"jsonrpc":"2.0","result":{"content":[{"text":"Unknown tool .","type":"text"}],"isError":true}})"},
    };
    QByteArray input;
    QList<QByteArray> expected;
    for (const auto& c : cases) {
        input += c.line + '\n';
        if (!c.reply.isEmpty()) expected << c.reply;
    }
    // A tool call without an id changes the library all the same.
    input += R"({"jsonrpc":"2.0","method":"tools/call","params":{"name":"create_page","arguments":)"
             R"({"title":"Unasked","markdown":"x","parentId":null}}})" "\n";
    const Served served = serve(root, input);
    ASSERT_TRUE(served.finished) << served.errors.constData();
    EXPECT_EQ(served.exitCode, 0);
    EXPECT_EQ(served.lines.join('\n').toStdString(), expected.join('\n').toStdString()) << served.errors.constData();

    Library library(root);
    library.open();
    int unasked = 0;
    for (const Node& node : library.nodes()) unasked += node.title == QLatin1String("Unasked") ? 1 : 0;
    EXPECT_EQ(unasked, 1);
}

TEST_F(ToolServerStdio, EndOfInputWithNoRequestExitsCleanly)
{
    const Served served = serve(root, QByteArray());
    ASSERT_TRUE(served.finished) << served.errors.constData();
    EXPECT_EQ(served.exitCode, 0);
    EXPECT_TRUE(served.lines.isEmpty());
}

// A tool's text reaches the client whole up to 38,000 characters; a longer
// one is cut at its last line break past three quarters of that, with a
// note of how much was left out.
TEST_F(ToolServerStdio, LongToolTextsAreCutOnTheWayOut)
{
    const QString exact = titleFor(newer, 1600000100, 38000);
    retitle(newer, exact);
    Served served = serve(root, toolCall(1, QStringLiteral("recent"), {{"limit", 1}}));
    ASSERT_TRUE(served.finished) << served.errors.constData();
    ASSERT_EQ(served.lines.size(), 1);
    auto [text, failed] = toolReply(served.lines[0]);
    EXPECT_FALSE(failed);
    EXPECT_EQ(text.size(), 38000);
    EXPECT_EQ(text, lineOf(newer, exact, 1600000100));

    // 30,000 characters, a line feed, and 19,999 more: 50,000 in all.
    const QString first = titleFor(newer, 1600000100, 30000), second = titleFor(older, 1600000000, 19999);
    retitle(newer, first);
    retitle(older, second);
    served = serve(root, toolCall(2, QStringLiteral("recent"), {{"limit", 2}}));
    ASSERT_TRUE(served.finished) << served.errors.constData();
    ASSERT_EQ(served.lines.size(), 1);
    std::tie(text, failed) = toolReply(served.lines[0]);
    EXPECT_FALSE(failed);
    EXPECT_EQ(text, lineOf(newer, first, 1600000100) + QStringLiteral("\n(… 20000 more characters)"));
}

// The first card made in an empty folder sits at its canvas's origin.
TEST_F(ToolServerStdio, TheFirstPageInAnEmptyFolderGoesAtTheOrigin)
{
    const Served served = serve(root, toolCall(1, QStringLiteral("create_page"),
                                               {{"title", "Inside"}, {"markdown", "Hello"}, {"parentId", folder}}));
    ASSERT_TRUE(served.finished) << served.errors.constData();
    ASSERT_EQ(served.lines.size(), 1);
    const auto [text, failed] = toolReply(served.lines[0]);
    ASSERT_FALSE(failed) << text.toStdString();
    ASSERT_TRUE(text.startsWith(QStringLiteral("Created page “Inside” (id: "))) << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral(") in Empty.")));
    const QString id = text.section(QStringLiteral("(id: "), 1).section(u')', 0, 0);

    Library library(root);
    library.open();
    const std::optional<Node> page = library.node(id);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->parentID, std::optional<QString>(folder));
    EXPECT_EQ(QPointF(page->x, page->y), QPointF(0, 0));
}

// A page whose stored text does not read opens read-only and empty: no
// tool that writes a page's body may put its words in place of what the
// page holds, whether the page is open on screen or not.
TEST_F(ToolServerStdio, APageWhoseStoredTextDoesNotReadRefusesEveryWrite)
{
    const struct {
        const char* name;
        QString stored;
    } cases[] = {
        {"malformed", QStringLiteral(R"({"type":"doc","content":[{"type":"paragraph","content":[{"type":"text","text":"Keep")")},
        {"wrong types", QStringLiteral(R"({"type":"doc","content":{"type":"paragraph","text":"Keep"}})")},
        {"nested too deep", QStringLiteral(R"({"type":"doc","content":[)") +
                                QStringLiteral(R"({"type":"blockquote","content":[)").repeated(300) +
                                QStringLiteral(R"({"type":"paragraph","content":[{"type":"text","text":"Keep"}]})") +
                                QStringLiteral("]}").repeated(301)},
    };
    const QString undo = dir.filePath(QStringLiteral("undo.jsonl"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            SQLite db(database);
            db.run(QStringLiteral("INSERT INTO pages (node_id, doc, updated_at) VALUES (?, ?, 1) ON CONFLICT(node_id) "
                                  "DO UPDATE SET doc = excluded.doc"),
                   {newer, c.stored});
        }
        QByteArray input;
        int id = 0;
        for (const char* mode : {"append", "replace", "prepend"})
            input += toolCall(++id, QStringLiteral("write_page"), {{"id", newer}, {"text", "New words."}, {"mode", mode}});
        input += toolCall(++id, QStringLiteral("edit_page"),
                          {{"id", newer}, {"edits", QJsonArray{QJsonObject{{"old", "Keep"}, {"new", "Gone"}}}}});
        // Open on screen, the editor would take the write: it shows the page
        // read-only, so the server refuses it all the same.
        for (const bool open : {false, true}) {
            QList<std::pair<QString, QString>> environment{{QStringLiteral("COWORKER_UNDO"), undo}};
            if (open) environment.append({QStringLiteral("COWORKER_OPEN_PAGES"), newer});
            const Served served = serve(root, input, environment);
            ASSERT_TRUE(served.finished) << served.errors.constData();
            ASSERT_EQ(served.lines.size(), id) << served.errors.constData();
            for (const QByteArray& line : served.lines) {
                const auto [text, failed] = toolReply(line);
                EXPECT_TRUE(failed) << text.toStdString();
                EXPECT_EQ(text, QStringLiteral("The stored text of “A” couldn't be read, so the page was left unchanged."));
            }
            SQLite db(database);
            const auto docs = db.query<QString>(QStringLiteral("SELECT doc FROM pages WHERE node_id = ?"), {newer},
                                                [](SQLite::Statement& row) { return row.string(0); });
            ASSERT_EQ(docs.size(), 1u);
            EXPECT_EQ(docs.front(), c.stored) << "the stored text is kept byte for byte";
            EXPECT_TRUE(!QFile::exists(undo) || QFile(undo).size() == 0) << "no change is logged";
        }
    }
}

// Read, such a page says why there is nothing of it to show rather than
// passing for an empty page (at any offset, alone or beside a good page),
// and reading it leaves it as it was.
TEST_F(ToolServerStdio, APageWhoseStoredTextDoesNotReadSaysSoWhenRead)
{
    const std::vector<test::TroubledPage> cases = test::troubledPages(QStringLiteral("A"));
    const QString good =
        QStringLiteral(R"({"type":"doc","content":[{"type":"paragraph","content":[{"type":"text","text":"Still here."}]}]})");
    const QString header = QStringLiteral("# page “A” (id: ") + newer + QStringLiteral(") · in the top level\n");
    const QString goodHeader = QStringLiteral("# page “B” (id: ") + older + QStringLiteral(") · in the top level\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            SQLite db(database);
            for (const auto& [id, doc] : {std::pair{newer, c.stored}, std::pair{older, good}})
                db.run(QStringLiteral("INSERT INTO pages (node_id, doc, updated_at) VALUES (?, ?, 1) ON CONFLICT(node_id) "
                                      "DO UPDATE SET doc = excluded.doc"),
                       {id, doc});
        }
        const QString said = header + u'(' + c.why +
                             QStringLiteral(", so its words can't be shown. What it holds is kept as it was.)");
        QByteArray input;
        input += toolCall(1, QStringLiteral("read"), {{"ids", QJsonArray{newer}}});
        input += toolCall(2, QStringLiteral("read"), {{"ids", QJsonArray{newer}}, {"offset", 40}});
        input += toolCall(3, QStringLiteral("read"), {{"ids", QJsonArray{newer, older}}});
        input += toolCall(4, QStringLiteral("read_pages"), {{"id", newer}});
        input += toolCall(5, QStringLiteral("read"), {{"ids", QJsonArray{older}}});
        const Served served = serve(root, input);
        ASSERT_TRUE(served.finished) << served.errors.constData();
        ASSERT_EQ(served.lines.size(), 5) << served.errors.constData();
        QList<QString> texts;
        for (const QByteArray& line : served.lines) {
            const auto [text, failed] = toolReply(line);
            EXPECT_FALSE(failed) << text.toStdString();
            texts << text;
        }
        EXPECT_EQ(texts[0], said);
        EXPECT_EQ(texts[1], said) << "the sentence is whole at any offset";
        EXPECT_EQ(texts[3], said);
        const QString goodRead = texts[4];
        EXPECT_TRUE(goodRead.startsWith(goodHeader + QStringLiteral("Still here."))) << goodRead.toStdString();
        EXPECT_EQ(texts[2], said + QStringLiteral("\n\n") + goodRead) << "the good page beside it reads as before";
        SQLite db(database);
        const auto docs = db.query<QString>(QStringLiteral("SELECT doc FROM pages WHERE node_id = ?"), {newer},
                                            [](SQLite::Statement& row) { return row.string(0); });
        ASSERT_EQ(docs.size(), 1u);
        EXPECT_EQ(docs.front(), c.stored) << "reading leaves the stored text as it was";
    }
}

// Two tool servers on one library (two turns, or a turn and its retry)
// appending to one page at once: every line either acknowledged is kept,
// since each read, addition and save of the page is one transaction.
TEST_F(ToolServerStdio, TwoServersAppendingAtOnceKeepEveryAcknowledgedLine)
{
    constexpr int perServer = 200;
    std::vector<std::unique_ptr<QProcess>> servers;
    for (const char* who : {"first", "second"}) {
        QByteArray input;
        for (int line = 0; line < perServer; ++line)
            input += toolCall(line, QStringLiteral("write_page"),
                              {{"id", newer}, {"text", QStringLiteral("%1 line %2").arg(QLatin1String(who)).arg(line)}});
        auto server = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("CORBELIA_LIBRARY"), root);
        server->setProcessEnvironment(environment);
        server->start(buildDir() + QStringLiteral("/src/app/corbelia"), {QStringLiteral("--mcp")});
        ASSERT_TRUE(server->waitForStarted());
        server->write(input);
        server->closeWriteChannel();
        servers.push_back(std::move(server));
    }
    QStringList acknowledged;
    for (size_t i = 0; i < servers.size(); ++i) {
        QProcess& server = *servers[i];
        ASSERT_TRUE(server.waitForFinished(300000)) << server.readAllStandardError().constData();
        const QList<QByteArray> lines = server.readAllStandardOutput().trimmed().split('\n');
        ASSERT_EQ(lines.size(), perServer);
        for (const QByteArray& line : lines) {
            const QJsonObject reply = QJsonDocument::fromJson(line).object();
            const auto [text, failed] = toolReply(line);
            if (failed) continue;
            EXPECT_EQ(text, QStringLiteral("Added to “A”."));
            acknowledged << QStringLiteral("%1 line %2").arg(QLatin1String(i == 0 ? "first" : "second"))
                                .arg(reply[QStringLiteral("id")].toInt());
        }
    }
    EXPECT_EQ(acknowledged.size(), 2 * perServer) << "a busy database waits, it does not refuse";
    SQLite db(database);
    const auto docs = db.query<QString>(QStringLiteral("SELECT doc FROM pages WHERE node_id = ?"), {newer},
                                        [](SQLite::Statement& row) { return row.string(0); });
    ASSERT_EQ(docs.size(), 1u);
    const QJsonArray blocks = QJsonDocument::fromJson(docs.front().toUtf8()).object()[QStringLiteral("content")].toArray();
    QSet<QString> kept;
    for (const QJsonValue& block : blocks)
        for (const QJsonValue& inline_ : block[QStringLiteral("content")].toArray())
            kept.insert(inline_[QStringLiteral("text")].toString());
    int lost = 0;
    for (const QString& line : acknowledged) lost += kept.contains(line) ? 0 : 1;
    EXPECT_EQ(lost, 0) << "of " << acknowledged.size() << " acknowledged lines";
}

// `corbelia --mcp` on a folder no window has opened makes no space of its
// own, so it can make nothing there, and says why.
TEST_F(ToolServerStdio, ACreateInALibraryNoWindowOpenedSaysWhy)
{
    const QString fresh = dir.path() + QStringLiteral("/Fresh");
    ASSERT_TRUE(QDir().mkpath(fresh));
    QByteArray input = toolCall(1, QStringLiteral("create_page"), {{"title", "Plan"}, {"markdown", "Hello"}});
    input += toolCall(2, QStringLiteral("create_folder"), {{"title", "Box"}});
    const Served served = serve(fresh, input);
    ASSERT_TRUE(served.finished) << served.errors.constData();
    ASSERT_EQ(served.lines.size(), 2) << served.errors.constData();
    for (const QByteArray& line : served.lines) {
        const auto [text, failed] = toolReply(line);
        EXPECT_TRUE(failed);
        EXPECT_EQ(text, QStringLiteral("This library has no space yet: open it in Corbelia once, then try again."));
    }
}

// A workbook is read whole in a child of the server's own program, its
// sheets as CSV lines with a line for the columns its reader held back.
TEST_F(ToolServerStdio, AWorkbookIsReadInAChildSheetBySheet)
{
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/My Space")));
    // The fixture as a file of the library, read through the real server.
    const auto readWorkbook = [&](const QString& fixture, const QString& name, const QString& id, int y) {
        const QString file = root + QStringLiteral("/My Space/") + name;
        EXPECT_TRUE(QFile::copy(test::sourcePath(u"tests/viewers/fixtures/") + fixture, file));
        {
            SQLite db(database);
            db.run(QStringLiteral("INSERT INTO nodes (id, space_id, parent_id, kind, title, x, y, position, created_at, "
                                  "updated_at, path) SELECT ?, id, NULL, 'file', ?, 0, ?, ?, 1, 1, ? FROM spaces LIMIT 1"),
                   {id, name, y, QStringLiteral("z%1").arg(y), QStringLiteral("My Space/") + name});
        }
        const Served served = serve(root, toolCall(1, QStringLiteral("read"), {{"ids", QJsonArray{id}}}));
        EXPECT_TRUE(served.finished) << served.errors.constData();
        EXPECT_EQ(served.lines.size(), 1);
        return served.lines.isEmpty() ? std::pair<QString, bool>{} : toolReply(served.lines[0]);
    };
    const auto [text, failed] =
        readWorkbook(QStringLiteral("exceljs-basic.xlsx"), QStringLiteral("people.xlsx"),
                     QStringLiteral("5e1f0a52-7c3e-4f0e-9a51-0b1c2d3e4f50"), 900);
    EXPECT_FALSE(failed);
    EXPECT_TRUE(text.contains(QStringLiteral("\n## Sheet: People\nName,Joined,Share,Amount,Active,Note\nAda,1/31/24,25%,"
                                             "\"1,234,567.89\",TRUE,first\n")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("(… the sheet has 4 rows and 52 columns; these are the first 4 rows of its "
                                             "first 40 columns)\n\n## Sheet: Hidden\n")))
        << text.toStdString();

    // More rows than a preview shows: all of them, within the read's text.
    const QString rows = readWorkbook(QStringLiteral("exceljs-tall.xlsx"), QStringLiteral("ledger.xlsx"),
                                      QStringLiteral("5e1f0a52-7c3e-4f0e-9a51-0b1c2d3e4f51"), 1200)
                             .first;
    EXPECT_TRUE(rows.contains(QStringLiteral("\nrow 1001,3003\n"))) << rows.right(300).toStdString();
    EXPECT_TRUE(rows.endsWith(QStringLiteral("\nrow 1500,4500"))) << rows.right(300).toStdString();
}

} // namespace
} // namespace corbelia::test

namespace corbelia::test {
namespace {

// A library the server cannot open (its database damaged, or on a disk that
// turned read-only after a clean quit, which leaves no shared-memory file to
// read it by): every call says so as the window does, reads included,
// rather than answer as an empty library would.
TEST_F(ToolServerStdio, ALibraryThatDidNotOpenAnswersEveryCallWithWhy)
{
    struct Case {
        const char* what;
        bool damaged;
    };
    for (const Case& c : {Case{"a read-only disk after a clean quit", false}, Case{"a damaged database", true}}) {
        SCOPED_TRACE(c.what);
        QStringList launcher;
        if (c.damaged) {
            QFile::remove(database + QStringLiteral("-wal"));
            QFile::remove(database + QStringLiteral("-shm"));
            ASSERT_TRUE(writeFile(database, QByteArray(8192, 'x')));
        } else if (readOnlyDisksCanBeMade()) {
            ASSERT_FALSE(QFileInfo::exists(database + QStringLiteral("-shm"))) << "the library was not closed";
            launcher = onReadOnlyDisk(root);
        } else {
            std::cout << "[ SKIPPED  ] " << c.what << ": no mount namespace here\n";
            continue;
        }
        QByteArray input = toolCall(1, QStringLiteral("list"), {});
        input += toolCall(2, QStringLiteral("search"), {{"query", "A"}});
        input += toolCall(3, QStringLiteral("recent"), {});
        input += toolCall(4, QStringLiteral("read"), {{"id", newer}});
        input += toolCall(5, QStringLiteral("create_page"), {{"title", "Plan"}});
        const Served served = serve(root, input, {}, launcher);
        ASSERT_TRUE(served.finished) << served.errors.constData();
        ASSERT_EQ(served.lines.size(), 5) << served.errors.constData();
        for (const QByteArray& line : served.lines) {
            const auto [text, failed] = toolReply(line);
            EXPECT_TRUE(failed) << line.constData();
            EXPECT_EQ(text, QStringLiteral("Couldn’t open the library “Library”.")) << line.constData();
        }
    }
}

// A disk that turned read-only under a library the window still has open:
// the server reads it, and a write SQLite refuses as read-only names the
// library's folder, since trying again cannot help.
TEST_F(ToolServerStdio, OnAReadOnlyDiskAWriteSaysTheFolderCannotBeChanged)
{
    if (!readOnlyDisksCanBeMade()) GTEST_SKIP() << "no mount namespace here";
    // The window's connection, which keeps the write-ahead log and its
    // shared memory there for others to read by.
    SQLite window(database);
    window.run(QStringLiteral("UPDATE nodes SET updated_at = updated_at WHERE id = ?"), {newer});
    QByteArray input = toolCall(1, QStringLiteral("list"), {});
    input += toolCall(2, QStringLiteral("create_page"), {{"title", "Plan"}});
    input += toolCall(3, QStringLiteral("create_folder"), {{"title", "Box"}});
    input += toolCall(4, QStringLiteral("write_page"), {{"id", newer}, {"text", "More"}});
    input += toolCall(5, QStringLiteral("set_color"), {{"ids", QJsonArray{newer}}, {"color", "red"}});
    const Served served = serve(root, input, {}, onReadOnlyDisk(root));
    ASSERT_TRUE(served.finished) << served.errors.constData();
    ASSERT_EQ(served.lines.size(), 5) << served.errors.constData();
    const auto [listed, listFailed] = toolReply(served.lines[0]);
    EXPECT_FALSE(listFailed) << listed.toStdString();
    EXPECT_TRUE(listed.contains(QStringLiteral("(id: ") + newer + u')')) << listed.toStdString();
    const QString unchangeable = QStringLiteral(" The folder “Library” can’t be changed.");
    // The folder is made on the disk first, and the disk refuses it.
    const QString expected[] = {QStringLiteral("Couldn’t make the page.") + unchangeable,
                                QStringLiteral("Couldn’t make the folder. The folder “My Space” can’t be changed."),
                                QStringLiteral("Couldn't save “A”.") + unchangeable,
                                QStringLiteral("Couldn’t change the colour.") + unchangeable};
    for (int i = 0; i < 4; ++i) {
        const auto [text, failed] = toolReply(served.lines[i + 1]);
        EXPECT_TRUE(failed) << text.toStdString();
        EXPECT_EQ(text, expected[i]);
    }
    EXPECT_EQ(window.query<qint64>(QStringLiteral("SELECT count(*) FROM nodes"), {},
                                   [](SQLite::Statement& st) { return st.int_(0); }).front(),
              3);
}

} // namespace
} // namespace corbelia::test

namespace corbelia::test {
namespace {

// A library whose database file alone went (removed by hand, or by a sync
// tool), its data folder and its space folder still there: the server says
// the library can't be read rather than put an empty database in its place
// and answer as an empty library would.
TEST_F(ToolServerStdio, ALibraryWhoseDatabaseWentIsNotAnsweredAsAnEmptyOne)
{
    for (const QString& file : {database, database + QStringLiteral("-wal"), database + QStringLiteral("-shm")})
        QFile::remove(file);
    ASSERT_TRUE(QFileInfo(root + QStringLiteral("/.corbelia")).isDir());
    ASSERT_TRUE(QFileInfo(root + QStringLiteral("/My Space")).isDir());
    QByteArray input = toolCall(1, QStringLiteral("list"), {});
    input += toolCall(2, QStringLiteral("search"), {{"query", "A"}});
    input += toolCall(3, QStringLiteral("recent"), {});
    const Served served = serve(root, input);
    ASSERT_TRUE(served.finished) << served.errors.constData();
    ASSERT_EQ(served.lines.size(), 3) << served.errors.constData();
    for (const QByteArray& line : served.lines) {
        const auto [text, failed] = toolReply(line);
        EXPECT_TRUE(failed) << line.constData();
    }
    EXPECT_FALSE(QFileInfo::exists(database)) << "an empty database was made in the library's data folder";
}

} // namespace
} // namespace corbelia::test

namespace corbelia::test {
namespace {

// On a disk that turned read-only under the window, every change SQLite
// refuses as read-only names the library's folder, not only the creating and
// writing ones: a rename or a move to the Trash of a page, which touch no
// file, promised another try that cannot help.
TEST_F(ToolServerStdio, OnAReadOnlyDiskEveryRefusedChangeSaysTheFolderCannotBeChanged)
{
    if (!readOnlyDisksCanBeMade()) GTEST_SKIP() << "no mount namespace here";
    SQLite window(database);
    window.run(QStringLiteral("UPDATE nodes SET updated_at = updated_at WHERE id = ?"), {newer});
    QByteArray input = toolCall(1, QStringLiteral("rename"), {{"id", newer}, {"title", "Renamed"}});
    input += toolCall(2, QStringLiteral("trash"), {{"ids", QJsonArray{newer}}});
    input += toolCall(3, QStringLiteral("remember"), {{"note", "Keep it short"}});
    const Served served = serve(root, input, {}, onReadOnlyDisk(root));
    ASSERT_TRUE(served.finished) << served.errors.constData();
    ASSERT_EQ(served.lines.size(), 3) << served.errors.constData();
    for (const QByteArray& line : served.lines) {
        const auto [text, failed] = toolReply(line);
        EXPECT_TRUE(failed) << text.toStdString();
        EXPECT_TRUE(text.endsWith(QStringLiteral(" The folder “Library” can’t be changed."))) << text.toStdString();
    }
}

} // namespace
} // namespace corbelia::test
