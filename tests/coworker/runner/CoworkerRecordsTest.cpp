/*
 * Pins down the JSON in which turns and conversations are stored, and how the store gives them
 * back. The record tests start from one small finished turn, write it, and then compare the bytes
 * or edit them before reading them again, so they cover both the exact output and the reader's
 * tolerance. The store test saves conversations to a temporary database and checks order, limits
 * in time and the repair of turns that were still running.
 */
#include "coworker/CoworkerStore.h"
#include "coworker/CoworkerThread.h"
#include "library/SQLite.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace corbelia;

namespace {

// Fixed values make two calls compare equal. The status is cleared explicitly so that no status
// key is written, and the time lies 12.5 seconds after the reference date, which is stored as
// 12.5.
CoworkerTurn minimalTurn()
{
    CoworkerTurn turn;
    turn.id = QStringLiteral("0E1F9A52-6D3B-4C57-9E7A-2B51D3A0C4F1");
    turn.question = QStringLiteral("find my notes");
    turn.answer = QStringLiteral("Here they are.");
    turn.status.reset();
    turn.done = true;
    turn.at = Date::fromSeconds(CoworkerRecords::referenceOffset + 12.5);
    return turn;
}

QJsonObject parsed(const QByteArray& json)
{
    return QJsonDocument::fromJson(json).object();
}

} // namespace

// Compared as bytes because the order of the keys matters here, and a QJsonObject would sort them
// and hide a change.
TEST(CoworkerRecords, AMinimalTurnWritesItsSevenKeysInOrderAndReadsBackEqual)
{
    const QByteArray json = CoworkerRecords::turnsJSON({minimalTurn()});
    EXPECT_EQ(json, QByteArray("[{\"id\":\"0E1F9A52-6D3B-4C57-9E7A-2B51D3A0C4F1\",\"question\":\"find my notes\","
                               "\"answer\":\"Here they are.\",\"done\":true,\"sources\":[],\"undone\":false,\"at\":12.5}]"));
    const std::optional<QList<CoworkerTurn>> back = CoworkerRecords::turns(json);
    ASSERT_TRUE(back && back->size() == 1);
    EXPECT_EQ(back->first(), minimalTurn());
}

TEST(CoworkerRecords, OptionalFieldsAreWrittenOnlyWithAValue)
{
    CoworkerTurn turn = minimalTurn();
    // An empty list that is present, unlike the absent one further down: the first is written as
    // [], the second leaves the key out.
    turn.used = QStringList();
    turn.changed = QStringList{QStringLiteral("n1")};
    turn.status = QStringLiteral("Thinking");
    turn.error = QStringLiteral("Stopped.");
    turn.undoLog = QStringLiteral("/tmp/undo-x.jsonl");
    turn.simulated = true;
    // The titles are equal and empty, so only the addresses tell the two sources apart.
    turn.sources = {{QString(), QStringLiteral("https://a.example/x")}, {QString(), QStringLiteral("https://a.example/y")}};
    const QByteArray json = CoworkerRecords::turnsJSON({turn});
    EXPECT_TRUE(json.contains("\"used\":[]"));
    EXPECT_TRUE(json.contains("\"simulated\":true"));
    EXPECT_TRUE(json.contains("{\"title\":\"\",\"url\":\"https:\\/\\/a.example\\/x\"}"));
    const std::optional<QList<CoworkerTurn>> back = CoworkerRecords::turns(json);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->first(), turn);
    EXPECT_NE(back->first().sources[0], back->first().sources[1]);

    // Without the key the list is none, not empty; null reads as absent.
    QByteArray without = CoworkerRecords::turnsJSON({minimalTurn()});
    EXPECT_EQ(CoworkerRecords::turns(without)->first().used, std::nullopt);
    // Adds a null status and a key the reader doesn't know; neither may make the turn unreadable.
    without.replace("\"done\":true", "\"status\":null,\"later\":{\"a\":1},\"done\":true");
    const std::optional<QList<CoworkerTurn>> nulled = CoworkerRecords::turns(without);
    ASSERT_TRUE(nulled);
    EXPECT_EQ(nulled->first().status, std::nullopt);
}

TEST(CoworkerRecords, AMissingOrMistypedRequiredKeyFailsTheWholeArray)
{
    const QByteArray good = CoworkerRecords::turnsJSON({minimalTurn(), minimalTurn()});
    // Each pair is a text to find and its replacement: two required keys removed, two values of
    // the wrong type, and a source without its url.
    const std::pair<QByteArray, QByteArray> breaks[] = {
        {",\"sources\":[]", ""},
        {"\"done\":true,", ""},
        {"\"at\":12.5", "\"at\":\"12.5\""},
        {"\"question\":\"find my notes\"", "\"question\":7"},
        {"\"sources\":[]", "\"sources\":[{\"title\":\"x\"}]"},
    };
    for (const auto& [from, to] : breaks) {
        QByteArray json = good;
        const qsizetype last = json.lastIndexOf(from);
        // Makes sure the text to break is really in the JSON; otherwise the case would test
        // nothing.
        ASSERT_GE(last, 0) << from.constData();
        json.replace(last, from.size(), to); // only the second turn is broken
        // The first turn is still intact, so nullopt shows that one bad turn rejects the whole
        // array instead of being skipped.
        EXPECT_EQ(CoworkerRecords::turns(json), std::nullopt) << json.constData();
    }
}

TEST(CoworkerRecords, TimesCountFrom2001)
{
    QByteArray json = CoworkerRecords::turnsJSON({minimalTurn()});
    json.replace("\"at\":12.5", "\"at\":0");
    const std::optional<QList<CoworkerTurn>> back = CoworkerRecords::turns(json);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->first().at.timeIntervalSince1970(), 978307200.0); // 2001-01-01T00:00:00Z

    CoworkerThread thread = CoworkerThread::fresh();
    thread.title = QStringLiteral("Notes");
    // One minute after the reference date: the Unix time 978307260 is written as 60.
    thread.lastAt = Date::fromSeconds(978307200.0 + 60);
    const QJsonObject object = parsed(CoworkerRecords::threadJSON(thread));
    EXPECT_EQ(object.value(QStringLiteral("lastAt")).toDouble(), 60.0);
    EXPECT_FALSE(object.contains(QStringLiteral("sessionID")));
    EXPECT_FALSE(object.contains(QStringLiteral("aboutID")));
    EXPECT_EQ(CoworkerRecords::thread(CoworkerRecords::threadJSON(thread))->lastAt, thread.lastAt);
}

TEST(CoworkerStore, ConversationsComeBackNewestFirstAndRunningTurnsAsStopped)
{
    QTemporaryDir dir;
    SQLite db(dir.filePath(QStringLiteral("library.sqlite")));
    CoworkerThread older = CoworkerThread::fresh();
    older.title = QStringLiteral("Older");
    older.lastAt = Date::fromSeconds(1000);
    older.turns = {minimalTurn()};
    CoworkerThread newer = CoworkerThread::fresh();
    newer.title = QStringLiteral("Newer");
    newer.sessionID = QStringLiteral("s-1");
    newer.lastAt = Date::fromSeconds(2000);
    CoworkerTurn running = minimalTurn();
    running.done = false;
    running.answer.clear();
    running.status = QStringLiteral("Reading");
    newer.turns = {running};
    ASSERT_TRUE(CoworkerStore::save(db, older));
    ASSERT_TRUE(CoworkerStore::save(db, newer));
    // Inserted directly, since save would write readable turns. Its numeric id makes the turns
    // fail to parse, yet the conversation itself must still load.
    db.run(QStringLiteral("INSERT INTO coworker_threads (id, title, session_id, turns, last_at) VALUES ('bad', 'Bad', "
                          "NULL, '[{\"id\":1}]', 500)"));

    // Saved in the order 1000, 2000, 500 but expected as 2000, 1000, 500, so neither the order of
    // insertion nor its reverse would pass.
    const QList<CoworkerThread> all = CoworkerStore::load(db, 10);
    ASSERT_EQ(all.size(), 3);
    EXPECT_EQ(all[0].title, QStringLiteral("Newer"));
    EXPECT_EQ(all[0].sessionID, QStringLiteral("s-1"));
    ASSERT_EQ(all[0].turns.size(), 1);
    // The turn was saved as running with the status "Reading". Loading marks it done, drops the
    // status and sets an error, so it doesn't look busy forever.
    EXPECT_TRUE(all[0].turns[0].done);
    EXPECT_EQ(all[0].turns[0].status, std::nullopt);
    EXPECT_EQ(all[0].turns[0].error, QStringLiteral("Stopped."));
    EXPECT_EQ(all[1].turns, older.turns);
    EXPECT_TRUE(all[2].turns.isEmpty()); // turns that do not read
    // The date is an exclusive upper limit: the conversation at exactly 2000 is left out, and
    // those at 1000 and 500 remain.
    EXPECT_EQ(CoworkerStore::load(db, 10, Date::fromSeconds(2000)).size(), 2);
}
