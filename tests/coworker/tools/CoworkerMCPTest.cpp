/*
 * Drives the tool server through whole JSON-RPC messages and through single tool calls, and pins
 * its replies down to the exact sentence. Each test builds a small library with fixture helpers
 * such as addNode and trashNode, runs tools on it, then compares the reply text, the library's
 * nodes and pages, and the records in the change log. The names given to TEST_F are mostly aliases
 * of one fixture, so the suites differ in name but share setup. Rows written straight into the
 * database are usually followed by library->refresh(). Settings passed in COWORKER_ environment
 * variables are changed first and followed by restartServer(), so that a new server starts under
 * them.
 */
#include "ToolServerFixture.h"
#include "../engine/ArrivingCloud.h"
#include "support/SourcePlaces.h"

#include "coworker/engine/SearchText.h"
#include "library/SQLite.h"
#include "support/MiniPDF.h"
#include "support/TestSupport.h"

#include "search/Embedder.h"
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <sys/stat.h>

namespace corbelia::test {
namespace {

using Protocol = ToolServerFixture;

// Sends one raw message and returns the raw answer. Silence comes back as "(nothing)", so a
// message that must get no answer can be checked with the same string comparison as any other and
// can't be mistaken for an empty answer.
QString reply(CoworkerMCP& server, const char* line)
{
    const std::optional<QByteArray> out = server.handle(QByteArray(line));
    return out ? QString::fromUtf8(*out) : QStringLiteral("(nothing)");
}

// The replies are compared as whole strings, so key order, spacing and escaping are all part of
// the contract: keys come out in alphabetical order, without spaces, and a slash inside a string
// is written as \/.
TEST_F(Protocol, AnswersByteForByte)
{
    CoworkerMCP& s = *server;
    EXPECT_EQ(reply(s, R"({"jsonrpc":"2.0","id":1,"method":"ping"})"), QStringLiteral(R"({"id":1,"jsonrpc":"2.0","result":{}})"));
    EXPECT_EQ(reply(s, R"({"jsonrpc":"2.0","id":"a/b","method":"ping"})"),
              QStringLiteral(R"({"id":"a\/b","jsonrpc":"2.0","result":{}})"));
    // An id that is present but null still makes this a request, and the null is echoed. The
    // messages in the loop below that have no id at all get no answer.
    EXPECT_EQ(reply(s, R"({"jsonrpc":"2.0","id":null,"method":"ping"})"),
              QStringLiteral(R"({"id":null,"jsonrpc":"2.0","result":{}})"));
    // What stays unanswered: input that isn't a JSON object, including an array of otherwise good
    // requests, an object whose method is missing or isn't a string, and messages without an id,
    // even for a known method such as initialize.
    for (const char* silent : {"", "plain words", R"([{"jsonrpc":"2.0","id":1,"method":"ping"}])",
                               R"({"jsonrpc":"2.0","id":1})", R"({"id":1,"method":7})",
                               R"({"jsonrpc":"2.0","method":"initialize"})", R"({"method":"notifications/initialized"})"}) {
        SCOPED_TRACE(silent);
        EXPECT_EQ(reply(s, silent), QStringLiteral("(nothing)"));
    }
    // An unknown method that carries an id is answered with an error object instead of silence, so
    // the caller isn't left waiting.
    EXPECT_EQ(reply(s, R"({"jsonrpc":"2.0","id":2,"method":"resources/list"})"),
              QStringLiteral(R"({"error":{"code":-32601,"message":"Unknown method resources\/list"},"id":2,"jsonrpc":"2.0"})"));
    // A version given as a string is echoed back. The two requests after this one give a number
    // and a params array instead, and both fall back to 2025-06-18. None of the three has a
    // jsonrpc member, so its absence is no reason to refuse.
    EXPECT_EQ(reply(s, R"({"id":3,"method":"initialize","params":{"protocolVersion":"2024-11-05"}})"),
              QStringLiteral(R"({"id":3,"jsonrpc":"2.0","result":{"capabilities":{"tools":{}},"protocolVersion":"2024-11-05",)"
                             R"("serverInfo":{"name":"corbelia","version":"1.0"}}})"));
    EXPECT_TRUE(reply(s, R"({"id":4,"method":"initialize","params":{"protocolVersion":20}})").contains(QStringLiteral("\"protocolVersion\":\"2025-06-18\"")));
    EXPECT_TRUE(reply(s, R"({"id":5,"method":"initialize","params":[1]})").contains(QStringLiteral("\"2025-06-18\"")));
    // A call without params runs the tool named "" and is refused.
    EXPECT_EQ(reply(s, R"({"id":6,"method":"tools/call"})"),
              QStringLiteral(R"({"id":6,"jsonrpc":"2.0","result":{"content":[{"text":"Unknown tool .","type":"text"}],"isError":true}})"));
    // Deep nesting is refused by the reader, not by the stack.
    const QByteArray deep = "{\"id\":7,\"method\":\"ping\",\"params\":" + QByteArray(100000, '[') + QByteArray(100000, ']') + "}";
    // The message has an id and a known method, yet nothing comes back: a text that can't be
    // parsed has no id to answer to.
    EXPECT_EQ(server->handle(deep), std::nullopt);
}

TEST_F(Protocol, ListsTheCatalogueOnce)
{
    // Both requests use id 1 on purpose. The id is part of the reply, so different ids would make
    // the two strings differ even with an identical catalogue.
    const QString first = reply(*server, R"({"id":1,"method":"tools/list"})");
    EXPECT_EQ(reply(*server, R"({"id":1,"method":"tools/list"})"), first);
    const QJsonArray tools = QJsonDocument::fromJson(first.toUtf8()).object()[QStringLiteral("result")][QStringLiteral("tools")].toArray();
    // The count is asserted, not just expected, because tools.at(14) is read further down.
    ASSERT_EQ(tools.size(), 26);
    QStringList names;
    for (const QJsonValue& tool : tools) names << tool[QStringLiteral("name")].toString();
    // The order is checked as well as the names. The tools remember and forget, which the notes
    // test runs with success, aren't in this list: a tool can be callable without being offered.
    EXPECT_EQ(names, (QStringList{"search", "list", "read", "read_pages", "look", "see_screen", "recent", "find_in_trash",
                                  "create_page", "create_folder", "write_page", "edit_page", "rename", "move", "set_color",
                                  "arrange", "trash", "restore", "set_link_notes", "make_fan", "save_link", "open", "select",
                                  "memory_recall", "memory_save", "memory_forget"}));
    // A tool without parameters still carries an empty properties object and an empty required
    // list; neither key is left out.
    EXPECT_TRUE(first.contains(QStringLiteral(R"("inputSchema":{"properties":{},"required":[],"type":"object"},"name":"see_screen")")));
    // The folder id may be null as well as a string; the picture test for PDFs calls list with a
    // null folderId.
    EXPECT_TRUE(first.contains(QStringLiteral(R"("folderId":{"type":["string","null"]})")));
    // Index 14 is set_color, the fifteenth name in the list above. Adding or moving a tool before
    // it shifts this index.
    const QJsonObject colour = tools.at(14)[QStringLiteral("inputSchema")][QStringLiteral("properties")][QStringLiteral("color")].toObject();
    EXPECT_EQ(colour[QStringLiteral("enum")].toArray().size(), 9);
    EXPECT_EQ(colour[QStringLiteral("enum")].toArray().first().toString(), QStringLiteral("gray"));
}

using Dispatch = ToolServerFixture;

// Covers the sentences for ids and names that can't be used. The tree is Old > Inner > Notes, with
// Plan beside it at the top level, and only Old itself is put in the Trash.
TEST_F(Dispatch, RefusesWithTheSentences)
{
    const QString old = addNode(NodeKind::folder, QStringLiteral("Old"));
    const QString inner = addNode(NodeKind::folder, QStringLiteral("Inner"), old);
    const QString notes = addNode(NodeKind::page, QStringLiteral("Notes"), inner);
    const QString plan = addNode(NodeKind::page, QStringLiteral("Plan"));
    trashNode(old);
    // Tool names are matched with their case: search exists, Search doesn't.
    EXPECT_EQ(refused(QStringLiteral("Search")), QStringLiteral("Unknown tool Search."));
    EXPECT_EQ(refused(QStringLiteral("memory_dream")), QStringLiteral("Unknown tool memory_dream."));
    EXPECT_EQ(ok(QStringLiteral("memory_recall"), {{"query", "x"}}), QStringLiteral("Your memory is empty."));
    // An id that isn't a string can't be quoted back, so the sentence shows a question mark in its
    // place.
    EXPECT_EQ(refused(QStringLiteral("open"), {{"id", 42}}), QStringLiteral("No item with id ?."));
    EXPECT_EQ(refused(QStringLiteral("open"), {{"id", "nope"}}), QStringLiteral("No item with id nope."));
    // Notes was never trashed itself. The sentence names Old, the folder that has to be restored,
    // and not Inner, the direct parent, because restoring Inner wouldn't help. The call after this
    // one selects Old itself and gets the shorter sentence.
    EXPECT_EQ(refused(QStringLiteral("read"), {{"ids", QJsonArray{notes}}}),
              QStringLiteral("page “Notes” is inside folder “Old”, which is in the Trash: restore that first (find_in_trash has its id)."));
    EXPECT_EQ(refused(QStringLiteral("select"), {{"ids", QJsonArray{old}}}),
              QStringLiteral("folder “Old” is in the Trash: restore it first (find_in_trash has its id)."));
    EXPECT_EQ(refused(QStringLiteral("create_page"), {{"title", "T"}, {"markdown", ""}, {"parentId", plan}}),
              QStringLiteral("“Plan” isn't a folder."));
    EXPECT_EQ(ok(QStringLiteral("open"), {{"id", plan}, {"beside", true}}), QStringLiteral("Opened page “Plan” beside the current view."));
    // Only a JSON boolean counts for beside. The string "yes" isn't refused but treated as if the
    // option were missing, so the page opens in the ordinary way.
    EXPECT_EQ(ok(QStringLiteral("open"), {{"id", plan}, {"beside", "yes"}}), QStringLiteral("Opened page “Plan”."));
    // Refusals, recalling from memory and opening items change nothing in the library, so none of
    // the calls above may leave a record to undo.
    EXPECT_TRUE(logRecords().isEmpty());
}

// An empty folder is filled as a grid from its origin; a folder that holds cards gets new ones
// below them. The second half checks that create_page really uses the position that placement
// reports.
TEST_F(Dispatch, PlacesNewCardsBelowTheLowest)
{
    const QString folder = addNode(NodeKind::folder, QStringLiteral("Projects"), std::nullopt, 0, 0);
    EXPECT_EQ(server->placement(folder, 0), QPointF(0, 0));
    // The second argument is the index of the new card in a batch. Index 5 lands one step right
    // (256) and one step down (264), which fits rows of four: 5 % 4 = 1 and 5 / 4 = 1.
    EXPECT_EQ(server->placement(folder, 5), QPointF(256, 264));
    addNode(NodeKind::page, QStringLiteral("Low"), folder, 40, 100);
    addNode(NodeKind::folder, QStringLiteral("High"), folder, -20, -300);
    // The two coordinates come from different cards: x is that of the leftmost card (-20, from
    // High), while y is measured from the lowest card (100, from Low), 272 further down. Taking
    // both from one card would give another point.
    EXPECT_EQ(server->placement(folder, 0), QPointF(-20, 372));
    const QString made = ok(QStringLiteral("create_page"), {{"title", "Next"}, {"markdown", "Hi"}, {"parentId", folder}});
    ASSERT_TRUE(made.startsWith(QStringLiteral("Created page “Next” (id: "))) << made.toStdString();
    EXPECT_TRUE(made.endsWith(QStringLiteral(") in Projects.")));
    // Cuts the new id out of the sentence: everything after "(id: ", then the part before the
    // first closing bracket.
    const QString id = made.section(QStringLiteral("(id: "), 1).section(u')', 0, 0);
    const std::optional<Node> node = library->node(id);
    ASSERT_TRUE(node);
    EXPECT_EQ(QPointF(node->x, node->y), QPointF(-20, 372));
}

// Without a columns argument the count is the square root of the number of items, rounded up, and
// at least 2: 5 items give 3, 30 give 6, and 1 gives 2. An explicit value is used as given, but 0
// is raised to 1.
TEST_F(Dispatch, ArrangesInAGrid)
{
    const struct {
        int count;
        std::optional<int> columns;
        int expected;
    } cases[] = {{5, std::nullopt, 3}, {30, std::nullopt, 6}, {1, std::nullopt, 2}, {4, 0, 1}, {4, 2, 2}};
    int group = 0;
    for (const auto& c : cases) {
        // Each case gets its own folder, since arrange refuses items that have different parents.
        const QString folder = addNode(NodeKind::folder, QStringLiteral("Group %1").arg(++group));
        QJsonArray ids;
        // The cards start out overlapping and drifting to the left: x falls by 10 and y grows by 1
        // per card. So the leftmost card is the last one and the topmost is the first, and the
        // grid's corner must be taken from all of them.
        for (int i = 0; i < c.count; ++i) ids.append(addNode(NodeKind::page, QStringLiteral("P%1").arg(i), folder, 1000 - i * 10, 500 + i));
        QJsonObject arguments{{"ids", ids}};
        if (c.columns) arguments.insert(QStringLiteral("columns"), *c.columns);
        EXPECT_EQ(ok(QStringLiteral("arrange"), arguments),
                  QStringLiteral("Arranged %1 items in %2 columns.").arg(c.count).arg(c.expected));
    }
    // Five pages (176 x 224) from a top left of (950, 388): columns 204 apart, rows 252.
    const QList<QJsonObject> log = logRecords();
    ASSERT_FALSE(log.isEmpty());
    // The first record belongs to the first case, the five pages laid out in three columns.
    const QJsonObject record = log.first();
    const QJsonArray items = record[QStringLiteral("items")].toArray();
    ASSERT_EQ(items.size(), 5);
    EXPECT_EQ(record[QStringLiteral("op")].toString(), QStringLiteral("position"));
    // Reads the recorded new position of item i. The records keep the order of the ids in the
    // call, which is also the order in which the grid is filled.
    const auto at = [&](int i) { return QPointF(items[i][QStringLiteral("afterX")].toDouble(), items[i][QStringLiteral("afterY")].toDouble()); };
    // Stored positions are card centres, so half a card is taken off to get an edge. The smallest
    // x is 1000 - 40 = 960, less half the width of 176, which gives 872; the smallest y is 500,
    // less half of 224, which gives 388.
    const double left = 1000 - 40 - 88;
    const double top = 500 - 112;
    EXPECT_EQ(at(0), QPointF(left + 88, top + 112));
    // Item 2 closes the first row at x = 872 + 408 + 88 = 1368. Item 3 opens the second row, back
    // at x = 960, with y = 388 + 252 + 112 = 752. The steps of 204 and 252 are the card's size
    // plus a gap of 28.
    EXPECT_EQ(at(2), QPointF(left + 2 * 204 + 88, top + 112));
    EXPECT_EQ(at(3), QPointF(left + 88, top + 252 + 112));
    // The record alone could be right while the library wasn't changed, so the stored node is
    // compared with it too.
    const std::optional<Node> moved = library->node(items[3][QStringLiteral("id")].toString());
    EXPECT_EQ(QPointF(moved->x, moved->y), at(3));

    const QString a = addNode(NodeKind::page, QStringLiteral("A"));
    const QString b = addNode(NodeKind::page, QStringLiteral("B"), addNode(NodeKind::folder, QStringLiteral("Other")));
    EXPECT_EQ(refused(QStringLiteral("arrange"), {{"ids", QJsonArray{a, b}}}),
              QStringLiteral("Those items are in different folders; arrange one folder at a time."));
}

using ChangeLogTest = ToolServerFixture;

// The log holds what would undo a change, not the change itself: creating is recorded as trash,
// trashing as restore, and restoring as trash. One call makes one line and one notice, however
// many items it touches.
TEST_F(ChangeLogTest, OneLinePerChangeAndOneNotice)
{
    const QString made = ok(QStringLiteral("create_page"), {{"title", "Budget"}, {"markdown", "# Costs\n\nRent"}});
    EXPECT_TRUE(made.endsWith(QStringLiteral(") in the top level.")));
    // Waits for the notice before counting, because it may arrive later than the tool's reply.
    ASSERT_TRUE(waitForChanges(1));
    QList<QJsonObject> records = logRecords();
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0][QStringLiteral("op")].toString(), QStringLiteral("trash"));
    // The made flag marks a trash record that undoes a creation. A trash record that undoes a
    // restore has no such key, as the exact comparison near the end of this test shows.
    EXPECT_EQ(records[0][QStringLiteral("made")], QJsonValue(true));
    const QString id = records[0][QStringLiteral("ids")].toArray().first().toString();
    // The record also holds the page's stored document as the call left it, the same text that the
    // library returns for it now.
    EXPECT_EQ(records[0][QStringLiteral("after")].toString(), library->pageDoc(id).value_or(QString()));
    // The keyword struct is needed here: the function stat has the same name and hides the type.
    struct stat facts {};
    ASSERT_EQ(::stat(QFile::encodeName(undoPath).constData(), &facts), 0);
    // The mask drops the file type bits and leaves the permissions. The log contains page text, so
    // only its owner may read or write it.
    EXPECT_EQ(facts.st_mode & 0777, 0600u);

    // A refused call writes nothing; the next change is the next line and notice.
    refused(QStringLiteral("trash"), {{"ids", QJsonArray{id, "missing"}}});
    QJsonArray three;
    for (const char* title : {"One", "Two", "Three"}) three.append(addNode(NodeKind::page, QString::fromUtf8(title)));
    EXPECT_EQ(ok(QStringLiteral("trash"), {{"ids", three}}), QStringLiteral("Trashed page “One”, page “Two”, page “Three”."));
    ASSERT_TRUE(waitForChanges(2));
    records = logRecords();
    ASSERT_EQ(records.size(), 2);
    // Whole objects are compared, so an extra key fails the test as much as a wrong value. The
    // three ids stand in one record, in the order they were given.
    EXPECT_EQ(records[1], (QJsonObject{{"op", "restore"}, {"ids", three}}));
    // Two notices for two successful calls: the refused one between them sent none, and the three
    // trashed pages share one.
    EXPECT_EQ(changes(), 2);

    EXPECT_EQ(ok(QStringLiteral("restore"), {{"ids", QJsonArray{three[0], "unknown"}}}), QStringLiteral("Restored page “One”."));
    EXPECT_EQ(logRecords().last(), (QJsonObject{{"op", "trash"}, {"ids", QJsonArray{three[0]}}}));
    EXPECT_EQ(refused(QStringLiteral("restore"), {{"ids", QJsonArray{"unknown"}}}),
              QStringLiteral("None of those is in the Trash (find_in_trash gives the ids of what is)."));
}

// A change that took effect but couldn't be logged is reported as an error, so the caller learns
// that undo won't cover it. The change itself isn't rolled back.
TEST_F(ChangeLogTest, AChangeThatCannotBeLoggedIsNotASuccess)
{
    // Points the log into a folder that this test never creates, so that opening or writing the
    // file fails.
    qputenv("COWORKER_UNDO", (dir.path() + QStringLiteral("/gone/undo.jsonl")).toUtf8());
    restartServer();
    const QString page = addNode(NodeKind::page, QStringLiteral("Plan"));
    const CoworkerMCP::Reply reply = call(QStringLiteral("rename"), {{"id", page}, {"title", "Better plan"}});
    EXPECT_TRUE(reply.isError);
    // The reply keeps the usual success sentence at its start and adds the warning after it,
    // because the rename did happen, as the stored title below confirms.
    EXPECT_TRUE(reply.text.startsWith(QStringLiteral("Renamed page “Plan” to “Better plan”.")));
    EXPECT_TRUE(reply.text.contains(QStringLiteral("undoing the turn won't take it back")));
    EXPECT_EQ(library->node(page)->title, QStringLiteral("Better plan"));

    // Without a change log the tools work and write nothing.
    qunsetenv("COWORKER_UNDO");
    restartServer();
    // A rename without a title isn't refused: the current title is kept, so the same name appears
    // on both sides of the sentence.
    EXPECT_EQ(ok(QStringLiteral("rename"), {{"id", page}}), QStringLiteral("Renamed page “Better plan” to “Better plan”."));
    EXPECT_FALSE(QFileInfo::exists(undoPath));
}

// A move record must hold both the old and the new place of each item: the old one to put it back,
// the new one to tell where the move left it.
TEST_F(ChangeLogTest, MovesRecordWhereItemsWereAndAreNow)
{
    const QString projects = addNode(NodeKind::folder, QStringLiteral("Projects"), std::nullopt, 10, 20);
    const QString page = addNode(NodeKind::page, QStringLiteral("Plan"), std::nullopt, 300, 40);
    const QString file = addNode(NodeKind::file, QStringLiteral("a.txt"), projects);
    EXPECT_EQ(ok(QStringLiteral("move"), {{"ids", QJsonArray{page}}, {"toFolderId", projects}}), QStringLiteral("Moved 1 item into Projects."));
    // Moving an item to the folder it is already in succeeds with a count of 0 and writes no
    // record, which is why only one record is expected below.
    EXPECT_EQ(ok(QStringLiteral("move"), {{"ids", QJsonArray{page}}, {"toFolderId", projects}}), QStringLiteral("Moved 0 items into Projects."));
    EXPECT_EQ(refused(QStringLiteral("move"), {{"ids", QJsonArray{page}}, {"toFolderId", file}}), QStringLiteral("That's not a folder."));
    const QList<QJsonObject> records = logRecords();
    ASSERT_EQ(records.size(), 1);
    const QJsonObject item = records[0][QStringLiteral("items")].toArray().first().toObject();
    // A null parent means the top level. The comparison is with a JSON null and not with an empty
    // string, so a missing key, which reads as undefined, would fail here.
    EXPECT_EQ(item[QStringLiteral("parent")], QJsonValue(QJsonValue::Null));
    EXPECT_EQ(item[QStringLiteral("afterParent")].toString(), projects);
    // This is the x from before the move (300); the position in the new folder is kept apart from
    // it.
    EXPECT_EQ(item[QStringLiteral("x")].toDouble(), 300);
    EXPECT_EQ(library->node(page)->parentID, std::optional<QString>(projects));
}

using Writing = ToolServerFixture;

// Builds one page in four steps: replace gives Middle, append puts End after it, prepend puts the
// heading before it, and the edit turns Middle into Centre. Added parts are set off by an empty
// line, which shows in the text that read returns.
TEST_F(Writing, WritesAndEditsPages)
{
    const QString page = addNode(NodeKind::page, QStringLiteral("Plan"));
    EXPECT_EQ(ok(QStringLiteral("write_page"), {{"id", page}, {"mode", "replace"}, {"text", "Middle"}}), QStringLiteral("Rewrote “Plan”."));
    EXPECT_EQ(ok(QStringLiteral("write_page"), {{"id", page}, {"mode", "append"}, {"text", "End"}}), QStringLiteral("Added to “Plan”."));
    EXPECT_EQ(ok(QStringLiteral("write_page"), {{"id", page}, {"mode", "prepend"}, {"text", "# Top"}}),
              QStringLiteral("Added to the top of “Plan”."));
    EXPECT_EQ(ok(QStringLiteral("edit_page"), {{"id", page}, {"edits", QJsonArray{QJsonObject{{"old", "Middle"}, {"new", "Centre"}}}}}),
              QStringLiteral("Edited “Plan” (1 change)."));
    const QString read = ok(QStringLiteral("read"), {{"ids", QJsonArray{page}}});
    EXPECT_EQ(read, QStringLiteral("# page “Plan” (id: ") + page + QStringLiteral(") · in the top level\n# Top\n\nCentre\n\nEnd"));
    const QList<QJsonObject> records = logRecords();
    ASSERT_EQ(records.size(), 4);
    EXPECT_EQ(records[3][QStringLiteral("op")].toString(), QStringLiteral("page"));
    // The records form a chain: the document before one change is the document after the previous
    // one. Undoing them from last to first therefore passes through each earlier state of the
    // page.
    EXPECT_EQ(records[3][QStringLiteral("doc")].toString(), records[2][QStringLiteral("after")].toString());
    EXPECT_EQ(records[3][QStringLiteral("after")].toString(), library->pageDoc(page).value_or(QString()));

    EXPECT_EQ(refused(QStringLiteral("edit_page"), {{"id", page}, {"edits", QJsonArray{}}}),
              QStringLiteral("Give the edits, each with old (words copied from the page) and new (what goes there)."));
    const QString folder = addNode(NodeKind::folder, QStringLiteral("Box"));
    EXPECT_EQ(refused(QStringLiteral("write_page"), {{"id", folder}, {"text", "x"}}),
              QStringLiteral("“Box” is a folder; only pages have a body to write."));

    // A page open in the window is written there, not here.
    qputenv("COWORKER_OPEN_PAGES", (QStringLiteral(",,") + page + QStringLiteral(",")).toUtf8());
    restartServer();
    const QString before = library->pageDoc(page).value_or(QString());
    // The reply says the text was written, yet the stored document stays as it was: for an open
    // page the writing is left to the window, which holds the copy being edited. Writing here as
    // well would give the page two diverging versions.
    EXPECT_EQ(ok(QStringLiteral("write_page"), {{"id", page}, {"mode", "append"}, {"text", "x"}}),
              QStringLiteral("Written into “Plan” (open on screen)."));
    EXPECT_EQ(library->pageDoc(page), before);
    // Still the four records from the start: the refused calls and the write meant for the window
    // added none.
    EXPECT_EQ(logRecords().size(), 4);
    // The environment belongs to the whole process and outlives this test, so a server started by
    // a later one would still see the value.
    qunsetenv("COWORKER_OPEN_PAGES");
}

// A long listing is cut into parts, each ending in a line that gives the offset of the next.
// Following the offsets must bring all 500 items, in order and without gaps or repeats.
TEST_F(Writing, ListsInPartsAndFindsTheTrash)
{
    const QString big = addNode(NodeKind::folder, QStringLiteral("Big"));
    // Inserts the rows directly instead of calling addNode 500 times. The titles are over 90
    // characters long so that the listing can't fit one reply. Ids and positions are padded to
    // three digits because they are compared as text: a002 sorts before a010, while a2 would sort
    // after a10.
    for (int i = 0; i < 500; ++i)
        library->db()->run(QStringLiteral("INSERT INTO nodes (id, space_id, parent_id, kind, title, position, created_at, updated_at) "
                                          "VALUES (?, 'space', ?, 'page', ?, ?, 0, 0)"),
                           {QStringLiteral("p%1").arg(i, 3, 10, QChar(u'0')), big, QString(90, u'x') + QString::number(i),
                            QStringLiteral("a%1").arg(i, 3, 10, QChar(u'0'))});
    library->refresh();
    QStringList seen;
    qint64 offset = 0;
    // The limit of ten parts ends the loop even if an offset failed to advance; the size check
    // after it would then fail instead of the test hanging.
    for (int part = 0; part < 10; ++part) {
        const QString text = ok(QStringLiteral("list"), {{"folderId", big}, {"offset", offset}});
        QStringList lines = text.split(u'\n');
        if (lines.last().startsWith(QStringLiteral("(… "))) {
            // The closing line is taken off before the others are added to seen; otherwise each
            // part would add one entry that isn't an item.
            const QString tail = lines.takeLast();
            EXPECT_TRUE(tail.contains(QStringLiteral(" more of 500: list again with offset "))) << tail.toStdString();
            // Takes what follows "offset " and drops the closing bracket, so a line ending in
            // "offset 120)" gives 120.
            offset = tail.section(QStringLiteral("offset "), 1).chopped(1).toLongLong();
            seen += lines;
            continue;
        }
        seen += lines;
        break;
    }
    EXPECT_EQ(seen.size(), 500);
    EXPECT_TRUE(seen.first().startsWith(QStringLiteral("- [page] ")));
    EXPECT_TRUE(seen.last().endsWith(QStringLiteral("(id: p499)")));
    EXPECT_EQ(ok(QStringLiteral("list"), {{"folderId", addNode(NodeKind::folder, QStringLiteral("Empty"))}}), QStringLiteral("(empty)"));

    const QString report = addNode(NodeKind::page, QStringLiteral("Quarterly report"));
    trashNode(report);
    // The query is matched without regard to case. Only the first two characters after "trashed"
    // are compared, since the rest depends on the day the test runs.
    EXPECT_TRUE(ok(QStringLiteral("find_in_trash"), {{"query", "REPORT"}}).startsWith(QStringLiteral("- [page] Quarterly report (id: ") + report +
                                                                                      QStringLiteral(") · trashed 20")));
    // An empty query matches nothing here, although the Trash holds an item.
    EXPECT_EQ(ok(QStringLiteral("find_in_trash"), {{"query", ""}}), QStringLiteral("Nothing in the trash matches."));
}

using Notes = ToolServerFixture;

// Follows saved links and their notes, then remembered notes, from refusal to undo record. It ends
// with a server whose library could not be opened.
TEST_F(Notes, LinksNotesAndRememberedNotes)
{
    const QString plan = addNode(NodeKind::page, QStringLiteral("Plan"));
    EXPECT_EQ(refused(QStringLiteral("set_link_notes"), {{"id", plan}, {"notes", "x"}}),
              QStringLiteral("“Plan” is a page; only saved websites and pictures have notes."));
    for (const char* address : {"ftp://example.com/", "no address at all", ""})
        EXPECT_EQ(refused(QStringLiteral("save_link"), {{"url", address}}), QStringLiteral("That isn't a web address.")) << address;
    // A well-formed address on the local network gets its own sentence, which repeats the address,
    // instead of the general one for text that isn't a web address.
    EXPECT_EQ(refused(QStringLiteral("save_link"), {{"url", "http://192.168.1.1/admin"}}),
              QStringLiteral("http://192.168.1.1/admin is on this computer or its local network, not the web: only websites are saved as links."));
    EXPECT_TRUE(logRecords().isEmpty());

    const QString saved = ok(QStringLiteral("save_link"), {{"url", "https://example.com/a"}, {"parentId", QJsonValue::Null}});
    ASSERT_TRUE(saved.startsWith(QStringLiteral("Saved https://example.com/a (id: ")));
    // The sentence ends in ")." after the id, so the last two characters are cut off. The note id
    // below is taken out in the same way.
    const QString link = saved.section(QStringLiteral("(id: "), 1).chopped(2);
    EXPECT_EQ(library->node(link)->url, std::optional<QString>(QStringLiteral("https://example.com/a")));
    // The spaces around the text are removed before it is stored: the append that follows gives
    // "Old", an empty line and "New", with no spaces left over.
    EXPECT_EQ(ok(QStringLiteral("set_link_notes"), {{"id", link}, {"notes", "  Old  "}, {"mode", "replace"}}),
              QStringLiteral("Rewrote the notes on “example.com”."));
    EXPECT_EQ(ok(QStringLiteral("set_link_notes"), {{"id", link}, {"notes", "New"}, {"mode", "append"}}),
              QStringLiteral("Added to the notes on “example.com”."));
    EXPECT_EQ(library->notesText(link, true), std::optional<QString>(QStringLiteral("Old\n\nNew")));
    // The record of the append holds the notes as they were before it, which is what undoing has
    // to put back.
    EXPECT_EQ(logRecords().last()[QStringLiteral("notes")].toString(), QStringLiteral("Old"));

    const QString noted = ok(QStringLiteral("remember"), {{"note", "Likes short answers"}});
    ASSERT_TRUE(noted.startsWith(QStringLiteral("Noted (note id: ")));
    const QString note = noted.section(QStringLiteral("id: "), 1).chopped(2);
    // Remembering is undone by forgetting, so the record needs nothing but the id of the new note.
    EXPECT_EQ(logRecords().last(), (QJsonObject{{"op", "forget"}, {"noteId", note}}));
    EXPECT_EQ(ok(QStringLiteral("forget"), {{"noteId", note}}), QStringLiteral("Forgotten."));
    // Forgetting an id that doesn't exist gives the same answer as a real one, so a repeated call
    // does no harm.
    EXPECT_EQ(ok(QStringLiteral("forget"), {{"noteId", "never"}}), QStringLiteral("Forgotten."));
    const auto rows = library->db()->query<qint64>(QStringLiteral("SELECT count(*) FROM coworker_notes"), {},
                                                   [](SQLite::Statement& s) { return s.int_(0); });
    EXPECT_EQ(rows.front(), 0);

    // A library that did not open keeps nothing, and says so.
    Library closed(dir.path() + QStringLiteral("/missing"));
    // Declared after the library it is built on, so it is destroyed first. Keep that order.
    CoworkerMCP lost(closed);
    const CoworkerMCP::Reply reply = lost.runTool(QStringLiteral("remember"), {{"note", "x"}});
    EXPECT_TRUE(reply.isError);
    EXPECT_FALSE(reply.text.startsWith(QStringLiteral("Noted")));
}

} // namespace
} // namespace corbelia::test

namespace corbelia::test {
namespace {

using SearchLines = ToolServerFixture;

// Needs no library, so it is a plain TEST. Pages that hold the query as a phrase win; only when
// there is none do pages count that hold all its words in any order.
TEST(SearchTextPassages, PagesHoldingThePhraseElseAllItsWords)
{
    using SearchText::pagePassages;
    // The numbers jump from 3 to 5 on purpose: a passage's page number must come from its marker
    // and not from counting the blocks, which would call the last one 4.
    const QString text = QStringLiteral("[page 1]\nnothing here\n[page 2]\nthe price elasticity of demand\n[page 3]\n"
                                        "demand at a price, and its elasticity\n[page 5]\nPrice Elasticity again\n");
    const auto pages = [](const std::vector<SearchText::Passage>& passages) {
        QList<int> out;
        for (const SearchText::Passage& passage : passages) out << passage.page;
        return out;
    };
    // Page 3 has both words, but not next to each other, and is left out because pages 2 and 5
    // have the phrase. In the next check no page has the phrase, so pages 2 and 3 count as holding
    // both words; page 5 lacks the second.
    EXPECT_EQ(pages(pagePassages(text, QStringLiteral("price elasticity"))), (QList<int>{2, 5}));
    EXPECT_EQ(pages(pagePassages(text, QStringLiteral("elasticity demand"))), (QList<int>{2, 3}));
    EXPECT_TRUE(pagePassages(text, QStringLiteral("a b c")).empty());
    // Without page markers there is no page to name, so nothing is found even though the word is
    // there.
    EXPECT_TRUE(pagePassages(QStringLiteral("no markers, price elasticity"), QStringLiteral("price")).empty());
    // Case and diacritics are folded on both sides; the excerpt keeps the text's own letters.
    const std::vector<SearchText::Passage> folded =
        pagePassages(QStringLiteral("[page 4]\nLa élasticité-prix de la demande"), QStringLiteral("ELASTICITE"));
    ASSERT_EQ(folded.size(), 1u);
    EXPECT_EQ(folded.front().excerpt, QStringLiteral("La élasticité-prix de la demande"));
    EXPECT_EQ(pages(pagePassages(QStringLiteral("[page 1]\nCafé\n[page 2]\ncafe"), QStringLiteral("café"))), (QList<int>{1, 2}));

    // An excerpt from the middle of a long page is cut on both sides; one reaching the end is not.
    const QString page = QString(400, u'a') + QStringLiteral(" élan ") + QString(400, u'b');
    const QString middle = SearchText::excerpt(page, 0, page.size(), QStringLiteral("elan"), 300);
    EXPECT_TRUE(middle.startsWith(QStringLiteral("…")) && middle.endsWith(QStringLiteral("…"))) << middle.toStdString();
    EXPECT_TRUE(middle.contains(QStringLiteral(" élan ")));
    const QString tail = QString(400, u'a') + QStringLiteral(" élan");
    EXPECT_TRUE(SearchText::excerpt(tail, 0, tail.size(), QStringLiteral("élan"), 300).endsWith(QStringLiteral("élan")));
}

// Turns a ranked list of hits into one line per item. The hits of Report are split up by others on
// purpose, so that grouping, order and filtering all show in one result.
TEST_F(SearchLines, ChunkHitsGroupByItemWithTheirPages)
{
    const QString report = addNode(NodeKind::file, QStringLiteral("Report.pdf"));
    const QString notes = addNode(NodeKind::page, QStringLiteral("Notes"));
    const QString old = addNode(NodeKind::folder, QStringLiteral("Old"));
    const QString buried = addNode(NodeKind::file, QStringLiteral("Buried.pdf"), old);
    const QString title = addNode(NodeKind::file, QStringLiteral("Title.pdf"));
    trashNode(old);
    using Hit = WorkspaceIndex::Hit;
    // Only two items may survive. Buried lies in a trashed folder, Title is passed in as already
    // listed, and the last id belongs to no node; all three are dropped without a trace.
    const WorkspaceIndex::Hits hits = {
        Hit{report, 7, QStringLiteral("seventh"), 1}, Hit{notes, std::nullopt, QStringLiteral("Notes"), 1},
        Hit{buried, 1, QStringLiteral("gone"), 1},    Hit{report, 3, QStringLiteral("third"), 1},
        Hit{title, 2, QStringLiteral("listed as a title"), 1}, Hit{report, 3, QStringLiteral("third again"), 1},
        Hit{QStringLiteral("unknown"), 1, QStringLiteral("x"), 1},
    };
    const QString head = QStringLiteral("- [file] Report.pdf (id: ") + report + QStringLiteral(") · in the top level");
    // Items keep the order of their first hit, so Report comes before Notes. Within an item the
    // passages go by page: 7, 3, 3 becomes 3, 3, 7, with equal pages in hit order, and the heading
    // names each page once. The hit on Notes merely repeats its title, so no excerpt is added.
    EXPECT_EQ(SearchText::chunkLines(*library, hits, {title}, std::nullopt),
              (QStringList{head + QStringLiteral(" · on pages 3, 7\n    p. 3 — third\n    p. 3 — third again\n    p. 7 — seventh"),
                           QStringLiteral("- [page] Notes (id: ") + notes + QStringLiteral(") · in the top level")}));
    // The last argument keeps items of one kind: with pages only, Report falls away and Notes
    // remains.
    EXPECT_EQ(SearchText::chunkLines(*library, hits, {title}, NodeKind::page).size(), 1);
    // A hit without a page number puts its text on the same line after a dash, instead of on an
    // indented line of its own.
    const QString line = SearchText::chunkLine(*library, *library->node(notes), {Hit{notes, std::nullopt, QStringLiteral("Rent, heat"), 1}});
    EXPECT_TRUE(line.endsWith(QStringLiteral(") · in the top level — Rent, heat")));
}

// No PDF is created here. The answer has to come from the words stored in node_text, with the page
// number read from the markers in them.
TEST_F(SearchLines, TheSearchToolAnswersFromContentsAndSaysWhenNothingMatches)
{
    const QString finance = addNode(NodeKind::folder, QStringLiteral("Finance"));
    const QString paper = addNode(NodeKind::file, QStringLiteral("Paper.pdf"), finance);
    library->db()->run(QStringLiteral("INSERT INTO node_text (node_id, source, text) VALUES (?, 'pdf', ?)"),
                       {paper, QStringLiteral("[page 1]\nIntroduction\n[page 2]\nThe élasticité of demand, measured\n")});
    library->refresh();
    // The blanks and the line break around the query are removed before searching. A query of
    // blanks alone, at the end of this test, becomes an empty one and is quoted as such.
    EXPECT_EQ(ok(QStringLiteral("search"), {{"query", QStringLiteral(" demand \n")}}),
              QStringLiteral("- [file] Paper.pdf (id: ") + paper +
                  QStringLiteral(") · in Finance · on page 2\n    p. 2 — The élasticité of demand, measured"));
    // With no model for search by meaning, finding nothing says so too.
    const QString wordsAlone = Embedder::meaningRunsHere()
                                   ? QString()
                                   : QStringLiteral(" (Search by meaning isn't available on this computer, so only its "
                                                    "words were looked for.)");
    EXPECT_EQ(ok(QStringLiteral("search"), {{"query", QStringLiteral("budget")}, {"within", finance}}),
              QStringLiteral("Nothing matches “budget” in Finance. Try other words for it.") + wordsAlone);
    EXPECT_EQ(ok(QStringLiteral("search"), {{"query", QStringLiteral("  ")}}),
              QStringLiteral("Nothing matches “”. Try other words for it.") + wordsAlone);
}

using Reading = ToolServerFixture;

// Calls a tool through a complete message, so that a test sees the whole list of contents with its
// pictures and not just the text. When there is no answer, or an error without a result, it
// returns an empty object, which the helpers below read as no contents.
QJsonObject callReply(CoworkerMCP& server, const QString& tool, const QJsonObject& arguments)
{
    const QJsonObject request{{"jsonrpc", "2.0"}, {"id", 1}, {"method", "tools/call"},
                              {"params", QJsonObject{{"name", tool}, {"arguments", arguments}}}};
    const std::optional<QByteArray> out = server.handle(QJsonDocument(request).toJson(QJsonDocument::Compact));
    return out ? QJsonDocument::fromJson(*out).object()[QStringLiteral("result")].toObject() : QJsonObject();
}

QStringList contentTypes(const QJsonObject& result)
{
    QStringList types;
    for (const QJsonValue& item : result[QStringLiteral("content")].toArray()) types << item[QStringLiteral("type")].toString();
    return types;
}

// Returns the main text, which comes before labels and pictures. A result without contents gives
// an empty string, so the comparison fails without a crash.
QString firstText(const QJsonObject& result)
{
    return result[QStringLiteral("content")].toArray().first()[QStringLiteral("text")].toString();
}

// Covers the range of pages, blank pages and page pictures. Of the five pages only the first and
// the last have words.
TEST_F(Reading, PagesOfAPDFAsWordsAndPictures)
{
    MiniPDF pdf;
    pdf.pages.resize(5);
    pdf.pages[0].lines = {QStringLiteral("Quarterly budget overview")};
    pdf.pages[4].lines = {QStringLiteral("Appendix")};
    ASSERT_TRUE(writeFile(root + QStringLiteral("/My Space/Report.pdf"), pdf.bytes()));
    const QString id = addNode(NodeKind::file, QStringLiteral("Report.pdf"));
    // The node is tied to the file on disk by a path relative to the library's root. The refresh
    // after it makes the library take up the row changed behind its back.
    library->db()->run(QStringLiteral("UPDATE nodes SET path = 'My Space/Report.pdf', mime = 'application/pdf' WHERE id = ?"), {id});
    library->refresh();

    // A start beyond the end is answered with the number of pages. An end beyond it is merely cut:
    // asking for 1 to 40 below gives pages 1–5 of 5.
    EXPECT_EQ(ok(QStringLiteral("read_pages"), {{"id", id}, {"from", 20}}), QStringLiteral("file “Report.pdf” has 5 pages."));
    // Pages without words or drawings are said to be blank.
    EXPECT_EQ(ok(QStringLiteral("read_pages"), {{"id", id}, {"from", 2}, {"to", 4}}),
              QStringLiteral("# file “Report.pdf” (id: ") + id +
                  QStringLiteral(") · pages 2–4 of 5\n(No words on these pages.)\n\nPages 2, 3 and 4 are blank."));
    const QString first = ok(QStringLiteral("read_pages"), {{"id", id}, {"from", 1}, {"to", 40}});
    EXPECT_TRUE(first.startsWith(QStringLiteral("# file “Report.pdf” (id: ") + id + QStringLiteral(") · pages 1–5 of 5\n[page 1]\nQuarterly budget")))
        << first.toStdString();
    EXPECT_TRUE(first.contains(QStringLiteral("[page 5]\nAppendix")));

    // Unlike read_pages, look doesn't refuse a page beyond the end but shows the last one, so 7
    // becomes 5.
    const QJsonObject look = callReply(*server, QStringLiteral("look"), {{"id", id}, {"page", 7}});
    EXPECT_EQ(firstText(look), QStringLiteral("Page 5 of 5 of file “Report.pdf” follows."));
    EXPECT_EQ(contentTypes(look), (QStringList{"text", "image"}));
    const QJsonObject image = look[QStringLiteral("content")].toArray().at(1).toObject();
    EXPECT_EQ(image[QStringLiteral("mimeType")].toString(), QStringLiteral("image/jpeg"));
    // The format is named so that the data must really be JPEG, as the mimeType claims; a picture
    // of another kind wouldn't load. The longer side is measured because a page may be upright or
    // lying.
    const QImage drawn = QImage::fromData(QByteArray::fromBase64(image[QStringLiteral("data")].toString().toLatin1()), "JPEG");
    EXPECT_EQ(std::max(drawn.width(), drawn.height()), 1568);
    // The next reply carries only its own pictures.
    EXPECT_EQ(contentTypes(callReply(*server, QStringLiteral("list"), {{"folderId", QJsonValue::Null}})), QStringList{"text"});

    // A close-up is kept on the page; the whole page is no close-up.
    EXPECT_EQ(ok(QStringLiteral("look"), {{"id", id}, {"zoom", QJsonArray{0.97, 0.97, 0.5, 0.5}}}),
              QStringLiteral("Page 1 of 5 of file “Report.pdf” (the part from 95% across and 95% down, 5% by 5% of it, "
                             "close up) follows."));
    EXPECT_EQ(ok(QStringLiteral("look"), {{"id", id}, {"zoom", QJsonArray{0, 0, 1, 1}}}),
              QStringLiteral("Page 1 of 5 of file “Report.pdf” follows."));
    // Three numbers aren't a zoom. The argument is ignored and the whole page is shown, without an
    // error.
    EXPECT_EQ(ok(QStringLiteral("look"), {{"id", id}, {"zoom", QJsonArray{0.5, 0.25, 0.5}}}),
              QStringLiteral("Page 1 of 5 of file “Report.pdf” follows."));

    const QString folder = addNode(NodeKind::folder, QStringLiteral("Box"));
    EXPECT_EQ(refused(QStringLiteral("look"), {{"id", folder}}), QStringLiteral("folder “Box” is a folder: list it instead."));
}

// A class of its own instead of another alias, because these tests need addFile to put real
// documents into the library.
class FileReading : public ToolServerFixture {
protected:
    // A file of the library copied from a fixture, under its own title.
    QString addFile(const QString& from, const QString& title, const QString& mime)
    {
        // Expected and not asserted, because ASSERT_ can only be used in functions that return
        // nothing. QFile::copy doesn't overwrite, so each title can be used only once in a test.
        EXPECT_TRUE(QFile::copy(from, root + QStringLiteral("/My Space/") + title));
        const QString id = addNode(NodeKind::file, title);
        library->db()->run(QStringLiteral("UPDATE nodes SET path = ?, mime = ? WHERE id = ?"),
                           {QStringLiteral("My Space/") + title, mime, id});
        library->refresh();
        return id;
    }
};

// Collects the text that stands directly before each picture. It starts at 1 to skip the main
// text: for text, label, image it returns the label, while a reply of look with just text and
// image gives an empty list. The bound keeps i + 1 inside the array, also when it is empty.
QStringList pictureLabels(const QJsonObject& result)
{
    QStringList labels;
    const QJsonArray content = result[QStringLiteral("content")].toArray();
    for (qsizetype i = 1; i + 1 < content.size(); ++i)
        if (content.at(i + 1)[QStringLiteral("type")].toString() == u"image")
            labels << content.at(i)[QStringLiteral("text")].toString();
    return labels;
}

// Pages that show more than their words go along as pictures, up to a fixed number for each reply.
// The pages that no longer fit are named in the text, so the reader knows to ask for them.
TEST_F(FileReading, DrawnPagesGoAsPicturesWithinTheBudget)
{
    QTemporaryDir made;
    // execute waits until the script has ended, so the PDF is complete before addFile copies it.
    QProcess::execute(QStringLiteral("python3"), {test::sourcePath(u"tests/coworker/engine/make-drawn-pdfs.py"), made.path()});
    const QString id = addFile(made.filePath(QStringLiteral("paths.pdf")), QStringLiteral("Paths.pdf"),
                               QStringLiteral("application/pdf"));
    // Pages 2, 3, 4, 6, 7 and 9 are drawings without words; five pictures fit one reply.
    const QJsonObject pages = callReply(*server, QStringLiteral("read_pages"), {{"id", id}, {"from", 1}, {"to", 9}});
    // Each of the nine pages is accounted for once: five follow as pictures, page 9 is put off to
    // look, and 1, 5 and 8 are blank.
    EXPECT_EQ(firstText(pages), QStringLiteral("# file “Paths.pdf” (id: ") + id +
                                    QStringLiteral(") · pages 1–9 of 9\n(No words on these pages.)\n\nPages 2, 3, 4, 6 and 7 "
                                                   "follow as pictures: what's on them isn't all in words. Page 9 has "
                                                   "something to see too: look shows it. Pages 1, 5 and 8 are blank."));
    EXPECT_EQ(pictureLabels(pages), (QStringList{"Page 2 of “Paths.pdf”, as it looks:", "Page 3 of “Paths.pdf”, as it looks:",
                                                 "Page 4 of “Paths.pdf”, as it looks:", "Page 6 of “Paths.pdf”, as it looks:",
                                                 "Page 7 of “Paths.pdf”, as it looks:"}));
    // read brings the drawn pages of its part too, from page 1 on.
    const QJsonObject whole = callReply(*server, QStringLiteral("read"), {{"ids", QJsonArray{id}}});
    EXPECT_EQ(pictureLabels(whole).size(), 5);
    EXPECT_TRUE(firstText(whole).endsWith(QStringLiteral("(No words in it to read.)\n\nPages 2, 3, 4, 6 and 7 follow as "
                                                         "pictures: what's on them isn't all in words. Page 9 has something "
                                                         "to see too: look shows it. Pages 1, 5 and 8 are blank.")))
        << firstText(whole).toStdString();

    // A close-up of a page is drawn from the page itself at the size of the part.
    const QJsonObject corner = callReply(*server, QStringLiteral("look"), {{"id", id}, {"page", 7}, {"zoom", QJsonArray{0.5, 0, 0.5, 0.5}}});
    const QImage part = QImage::fromData(
        QByteArray::fromBase64(corner[QStringLiteral("content")].toArray().at(1)[QStringLiteral("data")].toString().toLatin1()), "JPEG");
    // Half the width by half the height keeps the page's proportions, and the longer side is again
    // the full 1568. A piece cut out of a picture of the whole page would be only 784 high.
    EXPECT_EQ(part.size(), QSize(1212, 1568));
}

// A Word document is counted in pictures instead of pages. The [picture N] lines in the text and
// the labels of the pictures use the same numbers, which ties each picture to its place.
TEST_F(FileReading, WordPicturesGoWhereTheirMarkersAre)
{
    const QString id = addFile(test::sourcePath(u"tests/coworker/engine/fixtures/survey.docx"), QStringLiteral("Survey.docx"),
                               QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.document"));
    const QJsonObject read = callReply(*server, QStringLiteral("read"), {{"ids", QJsonArray{id}}});
    EXPECT_TRUE(firstText(read).contains(QStringLiteral("The map of the site:\n[picture 1]\n")));
    EXPECT_TRUE(firstText(read).endsWith(QStringLiteral("Closing words.\n\nIts pictures follow, each where its [picture N] "
                                                        "line is in the words.")));
    EXPECT_EQ(pictureLabels(read), (QStringList{"Picture 1 of 2 in “Survey.docx”:", "Picture 2 of 2 in “Survey.docx”:"}));

    // Here from and to count pictures: 2 to 9 is cut to the second of two, and the text starts at
    // that picture's marker and runs to the end. The closing sentence changes to the singular for
    // one picture.
    EXPECT_EQ(ok(QStringLiteral("read_pages"), {{"id", id}, {"from", 2}, {"to", 9}}),
              QStringLiteral("# file “Survey.docx” (id: ") + id +
                  QStringLiteral(") · picture 2 of 2\n[picture 2]\n\nClosing words.\n\nIts picture follows, each where its "
                                 "[picture N] line is in the words."));
    EXPECT_EQ(ok(QStringLiteral("read_pages"), {{"id", id}, {"from", 5}}), QStringLiteral("file “Survey.docx” has 2 pictures."));
}

// Slide 3 is in the range but gets no picture, so slides aren't drawn merely for being asked for.
// For a slide number beyond the end, look shows the last slide, as it does with PDF pages.
TEST_F(FileReading, SlidesWithChartsAndPicturesGoAsPictures)
{
    const QString id = addFile(test::sourcePath(u"tests/coworker/engine/fixtures/figures.pptx"), QStringLiteral("Figures.pptx"),
                               QStringLiteral("application/vnd.openxmlformats-officedocument.presentationml.presentation"));
    // Without the index's words the slides' own are read; a title slide, a chart and a photo are shown.
    const QJsonObject slides = callReply(*server, QStringLiteral("read_pages"), {{"id", id}, {"from", 1}, {"to", 4}});
    const QString text = firstText(slides);
    EXPECT_TRUE(text.startsWith(QStringLiteral("# file “Figures.pptx” (id: ") + id + QStringLiteral(") · slides 1–4 of 4\n")))
        << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral("\n\nSlides 1, 2 and 4 follow as pictures: what's on them isn't all in words.")))
        << text.toStdString();
    EXPECT_EQ(pictureLabels(slides), (QStringList{"Slide 1 of “Figures.pptx”, as it looks:", "Slide 2 of “Figures.pptx”, as it looks:",
                                                  "Slide 4 of “Figures.pptx”, as it looks:"}));
    EXPECT_EQ(ok(QStringLiteral("look"), {{"id", id}, {"page", 9}}), QStringLiteral("Slide 4 of 4 of file “Figures.pptx” follows."));
}

// Both files are on disk, but the installed provider reports them as still arriving. Only Paper
// has words in the index, so the two show both ways of answering: with the indexed words, or with
// a request to wait.
TEST_F(FileReading, AFileStillInTheCloudIsReadFromTheIndexOrWaitedFor)
{
    // The test keeps its own pointer next to the installed one, so that it can add files and look
    // at the downloads that were started.
    const auto cloud = std::make_shared<ArrivingCloud>();
    CloudProvider::install(cloud);
    const QString paper = addFile(test::sourcePath(u"tests/coworker/engine/fixtures/plain.docx"), QStringLiteral("Paper.docx"),
                                  QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.document"));
    const QString notes = addFile(test::sourcePath(u"tests/coworker/engine/fixtures/plain.docx"), QStringLiteral("Notes.docx"),
                                  QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.document"));
    cloud->add(root + QStringLiteral("/My Space/Paper.docx"), 1e9);
    cloud->add(root + QStringLiteral("/My Space/Notes.docx"), 1e9);
    library->db()->run(QStringLiteral("INSERT INTO node_text (node_id, source, text) VALUES (?, 'text', 'Words the index kept')"),
                       {paper});
    // With the index's words the download only starts; without them it is waited for.
    EXPECT_TRUE(ok(QStringLiteral("read"), {{"ids", QJsonArray{paper}}})
                    .endsWith(QStringLiteral("\n(It's in the cloud and coming down to this computer: these are its words as "
                                             "the index has them; look shows a page once it's here.)\nWords the index kept")));
    // Reading Paper from the index must still have started its download, exactly once, so that
    // look can show its pages later.
    EXPECT_EQ(cloud->started.size(), 1);
    EXPECT_TRUE(ok(QStringLiteral("read"), {{"ids", QJsonArray{notes}}})
                    .endsWith(QStringLiteral("\n(file “Notes.docx” is in the cloud and still coming down to this computer, so "
                                             "it can't be read yet: it will be in a moment.)")));
    EXPECT_EQ(ok(QStringLiteral("read_pages"), {{"id", notes}}),
              QStringLiteral("file “Notes.docx” is in the cloud and still coming down to this computer, so its pages can't "
                             "be read yet: they will be in a moment."));
    // The provider is installed for the whole process; taking it out keeps later tests from
    // finding their files in this cloud.
    CloudProvider::install(nullptr);
}

TEST_F(Reading, PicturesAndTheScreen)
{
    ASSERT_TRUE(writeFile(root + QStringLiteral("/My Space/Photo.png"), pngOf(3000, 1500, 0x3366CC)));
    const QString id = addNode(NodeKind::file, QStringLiteral("Photo.png"));
    library->db()->run(QStringLiteral("UPDATE nodes SET path = 'My Space/Photo.png', mime = 'image/png' WHERE id = ?"), {id});
    library->refresh();
    const QJsonObject read = callReply(*server, QStringLiteral("read"), {{"ids", QJsonArray{id}}});
    EXPECT_EQ(firstText(read), QStringLiteral("# file “Photo.png” (id: ") + id + QStringLiteral(") · in the top level\nThe picture follows."));
    // The reply to read has three parts: the main text, a label with the file's title, and the
    // picture. For see_screen, further down, there is no label, as only one picture can be meant.
    EXPECT_EQ(contentTypes(read), (QStringList{"text", "text", "image"}));
    EXPECT_EQ(read[QStringLiteral("content")].toArray().at(1)[QStringLiteral("text")].toString(), QStringLiteral("“Photo.png”:"));

    // Without a screen picture set for the server, the tool answers in words and doesn't fail.
    EXPECT_EQ(firstText(callReply(*server, QStringLiteral("see_screen"), {})),
              QStringLiteral("There's no picture of the screen for this request."));
    const QString screen = dir.path() + QStringLiteral("/coworker/screen-a.jpg");
    ASSERT_TRUE(writeFile(screen, pngOf(400, 300)));
    // The server is told where the picture is through the environment, so it has to be started
    // again after the value is set. The variable is removed at the end for the sake of later tests
    // in the same process.
    qputenv("COWORKER_SCREEN", screen.toUtf8());
    restartServer();
    const QJsonObject seen = callReply(*server, QStringLiteral("see_screen"), {});
    EXPECT_EQ(firstText(seen), QStringLiteral("The person's window as they saw it when they opened you follows."));
    EXPECT_EQ(contentTypes(seen), (QStringList{"text", "image"}));
    qunsetenv("COWORKER_SCREEN");
}

} // namespace
} // namespace corbelia::test
