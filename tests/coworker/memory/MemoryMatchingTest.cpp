// Matching memory by plain words, and the digest every request carries.
#include "coworker/memory/MemoryMatching.h"
#include "coworker/memory/MemoryPrompt.h"

#include <QDateTime>
#include <gtest/gtest.h>

namespace corbelia {
namespace {

// The tests climb from single words to the finished digest: splitting text, dropping stop words,
// ranking entries, shortening lines, and building the block that a request carries. entry() gives
// every entry the same update time unless told otherwise, so order then depends on score or on
// place in the list. ids() reduces a result to its ids, which checks the choice and the order at
// once.
MemoryEntry entry(const QString& id, MemoryKind kind, const QString& title, const QString& summary = {},
                  const QString& body = {}, double updated = 1000)
{
    return MemoryEntry{id, kind, title, summary, body, Date::fromSeconds(updated)};
}

QStringList ids(const MemoryEntries& entries)
{
    QStringList out;
    for (const MemoryEntry& e : entries) out.append(e.id);
    return out;
}

TEST(MemoryMatching, WordsAndKeywords)
{
    // Apostrophes and hyphens split words, while accented letters and digits stay inside them.
    // Case is kept here; keywords() is what lowers it.
    EXPECT_EQ(wordTokens(QStringLiteral("don't re-use Ünïcode, 42x!")),
              (QStringList{"don", "t", "re", "use", "Ünïcode", "42x"}));
    // "show", "me" and "the" go as stop words, and the "t" split off from "Don't" is dropped too.
    EXPECT_EQ(keywords(QStringLiteral("Don't show me THE Budget")), (QSet<QString>{"don", "budget"}));
    // "say" is no stop word: only it is left to match.
    EXPECT_EQ(keywords(QStringLiteral("what did I say about it")), QSet<QString>{"say"});
    EXPECT_TRUE(keywords(QStringLiteral("Is it in my to-do?")).isEmpty());
}

TEST(MemoryMatching, RanksEntriesByTheirWords)
{
    // "summary" is newer than "both" (2000 against 500), so the "chess" case fails if age is
    // weighed before score.
    const MemoryEntries entries = {
        entry("project", MemoryKind::project, "Thesis project"),
        entry("profile", MemoryKind::profile, "Profile"),
        entry("cat", MemoryKind::topic, "My cat"),
        entry("travel", MemoryKind::area, "Travel"),
        entry("summary", MemoryKind::topic, "Notes", "all about chess", {}, 2000),
        entry("both", MemoryKind::topic, "Chess club", {}, "chess chess chess", 500),
    };
    const struct {
        const char* query;
        QStringList expected;
    } cases[] = {
        {"what did I say about it", {}},
        {"pro", {"project", "profile"}}, // a word a stored word begins with
        {"projects", {"project"}},       // a long word that begins with a stored one
        {"cats", {}},                    // too short to match "cat" that way
        {"travelling", {"travel"}},
        {"chess", {"both", "summary"}}, // title and body (5) above summary (2)
    };
    for (const auto& c : cases)
        EXPECT_EQ(ids(MemoryMatching::matching(QString::fromUtf8(c.query), entries, 6)), c.expected) << c.query;
}

TEST(MemoryMatching, EqualScoresNewestFirstWithinTheLimit)
{
    MemoryEntries entries;
    // The times run from 100 to 104 twice, so 4 and 9 share the newest and 3 and 8 the next.
    // Entries equal in both score and time keep their list order, which gives 4, 9, 3, 8.
    for (int i = 0; i < 10; ++i)
        entries.append(entry(QString::number(i), MemoryKind::topic, "Budget", {}, {}, 100 + (i % 5)));
    EXPECT_EQ(ids(MemoryMatching::matching("budget", entries, 4)), (QStringList{"4", "9", "3", "8"}));
}

TEST(MemoryMatching, LinesAndDates)
{
    EXPECT_EQ(oneLine(QStringLiteral("  a\n\tb   c  "), 10), QStringLiteral("a b c"));
    const QString cut = oneLine(QString(300, u'x'), 200);
    // The ellipsis counts toward the limit: 199 characters and the mark make 200.
    EXPECT_EQ(cut, QString(199, u'x') + QStringLiteral("…"));
    const QDateTime now = QDateTime::currentDateTime();
    // A date in the current year is written without the year, and an older one ends with it.
    EXPECT_FALSE(shortDate(Date::fromSeconds(now.toSecsSinceEpoch())).contains(QString::number(now.date().year())));
    EXPECT_TRUE(shortDate(Date::fromSeconds(now.addYears(-2).toSecsSinceEpoch()))
                    .endsWith(QString::number(now.date().year() - 2)));
}

TEST(MemoryMatching, PromptBlockListsWhatBearsOnTheConversation)
{
    EXPECT_EQ(MemoryPrompt::promptBlock({}, {}),
              QStringLiteral("Your memory of them: nothing yet (memory_save keeps what's worth knowing next time)."));

    MemoryEntries topics;
    for (int i = 0; i < 30; ++i)
        topics.append(entry(QString("t%1").arg(i), MemoryKind::topic, QString("Topic %1").arg(i)));
    QStringList lines = MemoryPrompt::promptBlock({"hello there"}, topics).split(u'\n');
    // 14 lines are the heading, 12 entries and the more-line, which counts the other 30 - 12 = 18.
    // No topic matches "hello there" and all are equally old, so they come in list order.
    ASSERT_EQ(lines.size(), 14);
    EXPECT_TRUE(lines.first().startsWith(QStringLiteral("What you remember of them and their work")));
    EXPECT_EQ(lines.at(1), QStringLiteral("  - [topic] Topic 0 (id: t0)"));
    EXPECT_EQ(lines.last(), QStringLiteral("  - … and 18 more (memory_recall finds them)"));
    EXPECT_EQ(MemoryPrompt::promptBlock({}, topics.mid(0, 12)).split(u'\n').size(), 13) << "12 fit without a more-line";
    EXPECT_TRUE(MemoryPrompt::promptBlock({}, topics.mid(0, 13))
                    .endsWith(QStringLiteral("and 1 more (memory_recall finds them)")));

    // Ten profiles: eight as profile lines with their note, two among the rest.
    MemoryEntries mixed;
    // The summary of 300 characters is longer than both line limits, so the two cuts can be told
    // apart below.
    for (int i = 0; i < 10; ++i)
        mixed.append(entry(QString("p%1").arg(i), MemoryKind::profile, "Profile", QString(300, u's'), "the note"));
    mixed.append(entry("thesis", MemoryKind::project, "Thesis", "Due\nin  May", "Chapter two", Date::now().seconds));
    const QString block = MemoryPrompt::promptBlock({"old question", "how is my thesis going"}, mixed);
    lines = block.split(u'\n');
    // A profile line cuts the summary to 200 characters, ellipsis included, and then adds the
    // note.
    EXPECT_EQ(lines.at(1),
              QStringLiteral("  - [profile] Profile: ") + QString(199, u's') + QStringLiteral("… — the note (id: p0)"));
    // The thesis follows the eight profile lines at once, ahead of p8 and p9, because the question
    // names it. Its line break and double space are folded into single spaces.
    EXPECT_EQ(lines.at(9), QStringLiteral("  - [project] Thesis: Due in May — Chapter two (id: thesis, updated ") +
                               shortDate(Date::now()) + u')');
    EXPECT_EQ(block.count(QStringLiteral("(id: thesis")), 1) << "matched by both question lists, listed once";
    // p8 is past the eight profile places and matches no question, so it gets a shorter line: 110
    // characters with the ellipsis, and no note.
    EXPECT_EQ(lines.at(10),
              QStringLiteral("  - [profile] Profile: ") + QString(109, u's') + QStringLiteral("… (id: p8)"));
    // The heading, 8 profiles, the thesis, p8 and p9 make 12 lines. Everything fits, so there is
    // no more-line.
    EXPECT_EQ(lines.size(), 12);
}

} // namespace
} // namespace corbelia
