// Folding a conversation into memory: the run's command line and prompt,
// and what its reply does to the store.
#include "../tools/ToolServerFixture.h"

#include "coworker/memory/MemoryFolding.h"
#include "coworker/memory/MemoryPrompt.h"
#include "coworker/memory/MemoryStore.h"

#include <gtest/gtest.h>

namespace corbelia::test {
namespace {

// The tests follow a fold from start to end: the command line, the choice of turns, the prompt
// built from them, and the reply written to the store. The first three work on plain values made
// here, with turn() giving a finished turn unless told otherwise. The MemoryFoldingReply tests
// save into the fixture's library and read the entries back. The ids of notes shown in full link
// the two halves: the prompt prints those notes, and the reply may replace them.
CoworkerTurn turn(const QString& question, const QString& answer = QStringLiteral("Done."), bool done = true)
{
    CoworkerTurn t;
    t.question = question;
    t.answer = answer;
    t.done = done;
    return t;
}

TEST(MemoryFolding, RunsTheSmallModelWithNoToolsOnce)
{
    const QStringList args = MemoryFolding::arguments();
    // 17 is the 8 arguments up to "--system-prompt", the prompt itself at index 8, and the 8 that
    // follow it.
    ASSERT_EQ(args.size(), 17);
    EXPECT_EQ(args.mid(0, 8), (QStringList{"-p", "--model", "claude-haiku-5-5", "--effort", "low", "--output-format",
                                           "text", "--system-prompt"}));
    EXPECT_EQ(args.mid(9), (QStringList{"--tools", "", "--strict-mcp-config", "--setting-sources", "", "--max-turns",
                                        "1", "--no-session-persistence"}));
    EXPECT_EQ(args.at(8), MemoryFolding::systemPrompt());
    // The length and the three line breaks pin the prompt's text without repeating it, so an edit
    // that changes its length must change this number too.
    EXPECT_EQ(MemoryFolding::systemPrompt().size(), 1439);
    EXPECT_EQ(MemoryFolding::systemPrompt().count(u'\n'), 3);
}

TEST(MemoryFolding, OffersOnlyNewTurnsWorthNoting)
{
    CoworkerThread thread = CoworkerThread::fresh();
    CoworkerTurn failed = turn(QStringLiteral("Book the flights"));
    // This turn is done as well as failed, so it counts as finished and yet is not offered.
    failed.error = QStringLiteral("Offline");
    CoworkerTurn simulated = turn(QStringLiteral("A demo"));
    simulated.simulated = true;
    thread.turns = {turn(QStringLiteral("Old one")),
                    turn(QStringLiteral("Thanks!")),
                    failed,
                    simulated,
                    turn(QStringLiteral("Still running"), QString(), false),
                    turn(QStringLiteral("My thesis is due"))};
    // Five of the six turns count: the failed and the simulated one are included, and only the
    // running one is left out.
    EXPECT_EQ(MemoryFolding::doneTurns(thread), 5);
    const QList<CoworkerTurn> fresh = MemoryFolding::newTurns(thread, 1);
    ASSERT_EQ(fresh.size(), 1);
    EXPECT_EQ(fresh.first().question, QStringLiteral("My thesis is due"));
    // The number counts finished turns, not places in the list. The thesis turn stands at index 5
    // but is the fifth finished one, so with 5 already handled nothing is left.
    EXPECT_TRUE(MemoryFolding::newTurns(thread, 5).isEmpty());
}

TEST(MemoryFolding, PromptShowsMemoryAndTheClippedConversation)
{
    CoworkerThread thread = CoworkerThread::fresh();
    thread.title = QStringLiteral("Thesis plans");
    // The question is one character over the limit of 800, and the answer holds two node links,
    // one of them with a page.
    const QList<CoworkerTurn> turns = {
        turn(QString(801, u'q'), QStringLiteral("See [Plan](node:ABC) and [Notes](node:D?page=2).")),
    };
    const QString empty = MemoryFolding::foldPrompt(thread, turns, {}, {}, {});
    EXPECT_TRUE(empty.startsWith(QStringLiteral("Today: ")));
    EXPECT_TRUE(
        empty.contains(QStringLiteral("\nMemory so far:\n(empty)\n\nThe conversation (\"Thesis plans\"):\nPerson (")));
    // With no forgotten titles the whole line is left out, heading included.
    EXPECT_FALSE(empty.contains(QStringLiteral("Forgotten on purpose")));
    // The ellipsis comes on top of the 800 kept characters. Links shrink to their bracketed
    // labels, so no node id reaches the prompt.
    EXPECT_TRUE(empty.contains(QStringLiteral("): ") + QString(800, u'q') +
                               QStringLiteral("…\nAssistant: See [Plan] and [Notes].")));

    const MemoryEntry shown{QStringLiteral("s1"),           MemoryKind::project,
                            QStringLiteral("Thesis"),       QStringLiteral("Due May"),
                            QStringLiteral("Chapter two."), Date::now()};
    const MemoryEntry other{QStringLiteral("o1"),    MemoryKind::person,           QStringLiteral("Nadia"),
                            QStringLiteral("Tutor"), QStringLiteral("Not shown."), Date::now()};
    // The entry shown in full is second in the memory list but printed first, with its note. The
    // other one gets its title and summary only.
    const QString full = MemoryFolding::foldPrompt(thread, turns, {other, shown}, {shown},
                                                   {QStringLiteral("Ex"), QStringLiteral("Old job")});
    EXPECT_TRUE(full.contains(QStringLiteral("Memory so far:\n- id s1 [project] Thesis: Due May\n  note: Chapter two.\n"
                                             "- id o1 [person] Nadia: Tutor\nForgotten on purpose (never note these "
                                             "again): Ex, Old job\n\n")))
        << full.toStdString();
    EXPECT_FALSE(full.contains(QStringLiteral("Not shown.")));
}

class MemoryFoldingReply : public ToolServerFixture {
protected:
    // Each call makes a new store over the same library, so a check does not lean on what an
    // earlier store object held.
    MemoryStore store() const { return MemoryStore(*library); }
    // Gives the number of entries saved, or -1 for a reply that can't be used. `shown` holds the
    // ids of entries whose notes the run saw in full.
    int apply(const QString& reply, const QSet<QString>& shown = {})
    {
        return MemoryFolding::applyFoldReply(reply, shown, store());
    }
};

TEST_F(MemoryFoldingReply, ReadsTheObjectWhereverItStands)
{
    // -1 and 0 differ: a missing or malformed "save" list gives -1, while a well-formed one with
    // nothing to keep gives 0. [1, 2] fails because its items are no objects. "Topic" and the
    // title 7 sit in proper objects, so those items are merely skipped: kinds are case-sensitive
    // and titles must be strings.
    const struct {
        const char* reply;
        int saved;
    } cases[] = {
        {"Sure! {\"save\":[{\"kind\":\"topic\",\"title\":\"Econ\",\"summary\":\"A subject\"}]} Hope that helps.", 1},
        {"```json\n{\"save\":[{\"kind\":\"area\",\"title\":\"TravelSmart\",\"summary\":\"A company\"}]}\n```", 1},
        {"{\"save\":[]}", 0},
        {"", -1},
        {"} nothing {", -1},
        {"{\"save\": 3}", -1},
        {"{\"save\": [1, 2]}", -1},
        {"{\"save\": [{\"kind\":\"Topic\",\"title\":\"Cased\"}, {\"kind\":\"topic\",\"title\":7}]}", 0},
        {"{\"keep\": []}", -1},
        {"{not json}", -1},
    };
    for (const auto& c : cases) EXPECT_EQ(apply(QString::fromUtf8(c.reply)), c.saved) << c.reply;
    // All the cases share one library, so the total is the 1 + 1 saved by the first two. The
    // replies that gave 0 or -1 left nothing behind.
    EXPECT_EQ(store().load().size(), 2);
}

TEST_F(MemoryFoldingReply, AppliesSixItemsAndSkipsForgottenTitles)
{
    QStringList items;
    for (int i = 0; i < 8; ++i)
        items.append(QStringLiteral("{\"kind\":\"topic\",\"title\":\"Item %1\",\"summary\":\"s\"}").arg(i));
    EXPECT_EQ(apply(QStringLiteral("{\"save\":[") + items.join(u',') + QStringLiteral("]}")), 6);
    // Items 0 to 5 use up the six places, so "Item 6" is the first one dropped.
    EXPECT_FALSE(store().existing(std::nullopt, MemoryKind::topic, QStringLiteral("Item 6")));

    const MemoryEntry ex =
        *store().save(std::nullopt, MemoryKind::person, QStringLiteral("My Ex"), QStringLiteral("s"), {});
    store().forget(ex.id);
    // The reply spells the title in lower case with spaces and a line break around it. It still
    // counts as the forgotten "My Ex", so a new spelling can't bring the entry back.
    EXPECT_EQ(
        apply(QStringLiteral("{\"save\":[{\"kind\":\"person\",\"title\":\"  my ex \\n\",\"summary\":\"back\"}]}")), 0);
    EXPECT_FALSE(store().existing(std::nullopt, MemoryKind::person, QStringLiteral("My Ex")));
}

TEST_F(MemoryFoldingReply, KeepsANoteTheRunSawOnlyBySummary)
{
    const MemoryEntry thesis = *store().save(std::nullopt, MemoryKind::project, QStringLiteral("Thesis"),
                                             QStringLiteral("Due May"), QStringLiteral("Chapter one done."));
    const QString update = QStringLiteral("{\"save\":[{\"id\":\"%1\",\"kind\":\"project\",\"title\":\"Thesis\","
                                          "\"summary\":\"\",\"body\":\"%2\"}]}");
    // Unseen note: the new text goes after it, once.
    EXPECT_EQ(apply(update.arg(thesis.id, QStringLiteral("Chapter two started."))), 1);
    EXPECT_EQ(store().entry(thesis.id)->body, QStringLiteral("Chapter one done.\n\nChapter two started."));
    // The same update again still reports 1 saved, but the text is not appended a second time, so
    // a repeated fold doesn't make the note grow.
    EXPECT_EQ(apply(update.arg(thesis.id, QStringLiteral("Chapter two started."))), 1);
    EXPECT_EQ(store().entry(thesis.id)->body, QStringLiteral("Chapter one done.\n\nChapter two started."));
    // The updates carried an empty summary, which leaves the stored one as it was.
    EXPECT_EQ(store().entry(thesis.id)->summary, QStringLiteral("Due May"));
    // A note shown in full is replaced.
    EXPECT_EQ(apply(update.arg(thesis.id, QStringLiteral("Submitted.")), {thesis.id}), 1);
    EXPECT_EQ(store().entry(thesis.id)->body, QStringLiteral("Submitted."));
}

} // namespace
} // namespace corbelia::test
