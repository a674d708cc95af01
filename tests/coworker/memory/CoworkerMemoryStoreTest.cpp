// The memory store and its three tools, through the tool server's own
// dispatcher on a fresh library.
#include "../tools/ToolServerFixture.h"

#include "coworker/memory/MemoryPrompt.h"
#include "coworker/memory/MemoryStore.h"
#include "library/SQLite.h"
#include "platform/DistributedNotifications.h"
#include "support/TestSupport.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace corbelia::test {
namespace {

class CoworkerMemoryStore : public ToolServerFixture {
protected:
    MemoryStore store() const { return MemoryStore(*library); }
    MemoryEntry save(MemoryKind kind, const QString& title, const QString& summary = {}, const QString& body = {})
    {
        const std::optional<MemoryEntry> entry = store().save(std::nullopt, kind, title, summary, body);
        EXPECT_TRUE(entry);
        return entry.value_or(MemoryEntry{});
    }
    void setUpdated(const QString& id, double seconds)
    {
        library->db()->run(QStringLiteral("UPDATE coworker_memory SET updated_at = ? WHERE id = ?"), {seconds, id});
    }
    QString tool(const QString& name, const QJsonObject& arguments) { return ok(name, arguments); }
};

TEST_F(CoworkerMemoryStore, SavesUpdatesAndCutsEntries)
{
    const MemoryEntry first = save(MemoryKind::topic, QStringLiteral("Economics"), QStringLiteral("A subject"),
                                   QStringLiteral("Micro, then macro."));
    // Same kind, title in other letters and spaces: the same entry, renamed.
    const MemoryEntry again = save(MemoryKind::topic, QStringLiteral("  economics \n"));
    EXPECT_EQ(again.id, first.id);
    EXPECT_EQ(again.title, QStringLiteral("economics"));
    EXPECT_EQ(again.summary, QStringLiteral("A subject")) << "an empty summary keeps the old one";
    EXPECT_EQ(again.body, QStringLiteral("Micro, then macro."));
    // Another kind with the same title is another entry.
    EXPECT_NE(save(MemoryKind::area, QStringLiteral("Economics")).id, first.id);
    // By id an entry changes kind and keeps its title when none is given.
    const std::optional<MemoryEntry> moved =
        store().save(first.id, MemoryKind::project, QString(), QStringLiteral("Now a project"), QString());
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->kind, MemoryKind::project);
    EXPECT_EQ(moved->title, QStringLiteral("economics"));
    EXPECT_EQ(store().entry(first.id)->kind, MemoryKind::project);

    const MemoryEntry longOne = save(MemoryKind::person, QString(100, u'n'), QString(300, u's'), QString(5000, u'b'));
    EXPECT_EQ(longOne.title.size(), 80);
    EXPECT_EQ(longOne.summary.size(), 240);
    EXPECT_EQ(store().entry(longOne.id)->body.size(), 4000);
    // Characters, not code units: an emoji counts once.
    const MemoryEntry emoji = save(MemoryKind::person, QString(79, u'a') + QStringLiteral("👩‍💻 and more"));
    EXPECT_TRUE(emoji.title.endsWith(QStringLiteral("👩‍💻")));

    EXPECT_FALSE(store().save(std::nullopt, MemoryKind::topic, QStringLiteral("  "), QStringLiteral("x"), QString()));
}

TEST_F(CoworkerMemoryStore, ForgetsRestoresAndReadsOddRows)
{
    const MemoryEntry entry = save(MemoryKind::person, QStringLiteral("Nadia"), QStringLiteral("Tutor"));
    setUpdated(entry.id, 1000.0);
    const MemoryEntry stored = *store().entry(entry.id);
    store().forget(entry.id);
    EXPECT_FALSE(store().entry(entry.id));
    EXPECT_EQ(store().forgottenTitles(), QStringList{QStringLiteral("Nadia")});
    store().restore(stored);
    EXPECT_EQ(store().entry(entry.id), stored) << "the old update time comes back";
    EXPECT_TRUE(store().forgottenTitles().isEmpty());

    // Forgetting an id that is not stored lists nothing.
    store().forget(QStringLiteral("nothing"));
    EXPECT_TRUE(store().forgottenTitles().isEmpty());

    library->db()->run(QStringLiteral("INSERT INTO coworker_memory (id, kind, title, summary, body, updated_at, "
                                      "created_at) VALUES ('odd', 'Hobby', 'Chess', '', '', 5, 5)"));
    EXPECT_EQ(store().entry(QStringLiteral("odd"))->kind, MemoryKind::topic);

    EXPECT_EQ(store().foldedTurns(QStringLiteral("t")), 0);
    store().recordFold(QStringLiteral("t"), 3);
    EXPECT_EQ(store().foldedTurns(QStringLiteral("t")), 3);
}

TEST_F(CoworkerMemoryStore, MirrorsTheOlderNotes)
{
    SQLite& db = *library->db();
    ASSERT_TRUE(store().load().isEmpty()) << "the notes table is made empty";
    const QString sixtyOne = QString(60, u'x') + u'y';
    db.run(QStringLiteral("INSERT INTO coworker_notes (id, text, created_at) VALUES ('n1', ?, 10), ('n2', ?, 20)"),
           {sixtyOne, QString(60, u'z')});
    const std::optional<MemoryEntry> longNote = store().entry(QStringLiteral("n1"));
    ASSERT_TRUE(longNote);
    EXPECT_EQ(longNote->kind, MemoryKind::profile);
    EXPECT_EQ(longNote->title, QString(60, u'x'));
    EXPECT_EQ(longNote->summary, sixtyOne);
    EXPECT_EQ(store().entry(QStringLiteral("n2"))->summary, QString());

    // An edit of a mirrored entry stays; the note's deletion takes it along.
    MemoryEntry edited = *longNote;
    edited.title = QStringLiteral("Edited");
    store().update(edited);
    EXPECT_EQ(store().entry(QStringLiteral("n1"))->title, QStringLiteral("Edited"));
    db.run(QStringLiteral("DELETE FROM coworker_notes WHERE id = 'n1'"));
    EXPECT_FALSE(store().entry(QStringLiteral("n1")));
    EXPECT_TRUE(store().entry(QStringLiteral("n2")));
}

TEST_F(CoworkerMemoryStore, ToolsAnswerFromTheStore)
{
    EXPECT_EQ(tool(QStringLiteral("memory_recall"), {{"query", "anything"}}), QStringLiteral("Your memory is empty."));
    EXPECT_EQ(tool(QStringLiteral("memory_save"), {{"kind", "Topic"}, {"title", "Econ"}, {"summary", "s"}}),
              QStringLiteral("Give a kind: profile, topic, area, person or project."));
    EXPECT_EQ(tool(QStringLiteral("memory_save"), {{"kind", "topic"}, {"title", " "}, {"summary", "s"}}),
              QStringLiteral("Give it a title."));

    const QString saved =
        tool(QStringLiteral("memory_save"), {{"kind", "project"}, {"title", "Thesis"}, {"summary", "Due in May"}});
    const std::optional<MemoryEntry> thesis =
        store().existing(std::nullopt, MemoryKind::project, QStringLiteral("thesis"));
    ASSERT_TRUE(thesis);
    EXPECT_EQ(saved, QStringLiteral("Saved to memory: [project] Thesis (id: ") + thesis->id + QStringLiteral(")."));

    // Nine entries match "budget": six come back, each with its note.
    for (int i = 0; i < 9; ++i)
        save(MemoryKind::topic, QStringLiteral("Budget %1").arg(i), QStringLiteral("Money"),
             QStringLiteral("Note %1").arg(i));
    const QString recalled = tool(QStringLiteral("memory_recall"), {{"query", "budget"}});
    EXPECT_EQ(recalled.count(QStringLiteral("## [topic] Budget")), 6);
    EXPECT_TRUE(
        recalled.contains(QStringLiteral(" · updated ") + shortDate(Date::now()) + QStringLiteral("\nMoney\n\nNote")));
    // No query: every entry as one line.
    EXPECT_EQ(tool(QStringLiteral("memory_recall"), {}).split(u'\n').size(), 10);
    const QString none = tool(QStringLiteral("memory_recall"), {{"query", "what did I say about it"}});
    EXPECT_TRUE(none.startsWith(
        QStringLiteral("Nothing in memory matches “what did I say about it”. Entries: [topic] Budget 8, ")))
        << none.toStdString();

    EXPECT_EQ(tool(QStringLiteral("memory_forget"), {{"id", "gone"}}), QStringLiteral("No memory entry with id gone."));
    EXPECT_EQ(tool(QStringLiteral("memory_forget"), {{"id", thesis->id}}), QStringLiteral("Forgot Thesis."));
    EXPECT_EQ(store().forgottenTitles(), QStringList{QStringLiteral("Thesis")});
    // Saving a forgotten title again takes it off the list.
    tool(QStringLiteral("memory_save"), {{"kind", "project"}, {"title", "THESIS"}, {"summary", "Back"}});
    EXPECT_TRUE(store().forgottenTitles().isEmpty());
}

TEST_F(CoworkerMemoryStore, ToolChangesAreAnnouncedAndFailedSavesReported)
{
    // The bus is shared with the tests before, whose libraries' notices may
    // still arrive: only this library's are counted, up to a marker this
    // connection sends after the calls. A connection's signals keep their
    // order only once its first one came back: Qt may let the first few
    // signals of a fresh connection overtake each other, so one is sent and
    // awaited before the calls.
    QObject listener;
    QStringList seen;
    const QString ready = QStringLiteral("ready for the calls");
    const QString marker = QStringLiteral("end of the calls");
    const QString name = QStringLiteral("app.corbelia.coworker-memory-changed");
    DistributedNotifications::shared().observe(name, &listener, [&](const QString& object) {
        if (object == root || object == marker || object == ready) seen.append(object);
    });
    ASSERT_TRUE(DistributedNotifications::shared().post(name, ready));
    ASSERT_TRUE(waitUntil([&] { return seen.contains(ready); }));
    seen.clear();
    tool(QStringLiteral("memory_save"), {{"kind", "topic"}, {"title", "Econ"}, {"summary", "s"}});
    tool(QStringLiteral("memory_forget"), {{"id", "nothing"}});
    const std::optional<MemoryEntry> econ = store().existing(std::nullopt, MemoryKind::topic, QStringLiteral("Econ"));
    tool(QStringLiteral("memory_forget"), {{"id", econ->id}});
    ASSERT_TRUE(DistributedNotifications::shared().post(name, marker));
    EXPECT_TRUE(waitUntil([&] { return seen.contains(marker); }));
    EXPECT_EQ(seen, (QStringList{root, root, marker})) << "a refused forget posts nothing";

    // A save the database refuses is an error, never the entry it tried.
    library->db()->exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON coworker_memory BEGIN SELECT "
                                       "RAISE(ABORT, 'disk full'); END"));
    const CoworkerMCP::Reply reply =
        call(QStringLiteral("memory_save"), {{"kind", "topic"}, {"title", "Lost"}, {"summary", "s"}});
    EXPECT_TRUE(reply.isError);
    EXPECT_TRUE(reply.text.startsWith(QStringLiteral("That didn't work: "))) << reply.text.toStdString();
    EXPECT_FALSE(store().insertBlank(MemoryKind::topic, QStringLiteral("New note")));

    // A forget the database refuses is an error too, and changes nothing.
    library->db()->exec(QStringLiteral("DROP TRIGGER refuse"));
    EXPECT_FALSE(call(QStringLiteral("memory_save"), {{"kind", "topic"}, {"title", "Kept"}, {"summary", "s"}}).isError);
    const std::optional<MemoryEntry> kept = store().existing(std::nullopt, MemoryKind::topic, QStringLiteral("Kept"));
    ASSERT_TRUE(kept);
    library->db()->exec(QStringLiteral("CREATE TRIGGER keep BEFORE DELETE ON coworker_memory BEGIN SELECT "
                                       "RAISE(ABORT, 'disk full'); END"));
    const CoworkerMCP::Reply refused = call(QStringLiteral("memory_forget"), {{"id", kept->id}});
    EXPECT_TRUE(refused.isError);
    EXPECT_TRUE(refused.text.startsWith(QStringLiteral("That didn't work: "))) << refused.text.toStdString();
    EXPECT_TRUE(store().entry(kept->id));
    EXPECT_FALSE(store().forgottenTitles().contains(QStringLiteral("Kept")));
}

} // namespace
} // namespace corbelia::test
