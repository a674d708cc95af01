#include "app/DriverDoVerbs.h"
#include "coworker/Coworker.h"
#include "support/TestSupport.h"
#include "support/TimerWait.h"
#include "updates/Updates.h"

#include <QRegularExpression>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace corbelia;

namespace {

bool run(const QString& line)
{
    return DriverDoVerbs::run(line.split(u' '));
}

// The coworker as the verbs leave it: closed, no request, an empty field.
class CoworkerVerbs : public ::testing::Test {
protected:
    void SetUp() override { settle(); }
    void TearDown() override { settle(); }
    static void settle()
    {
        Coworker& coworker = Coworker::shared();
        coworker.stop();
        coworker.close();
        coworker.setDraft({});
        coworker.setShowHistory(false);
        coworker.setShowEarlier(false);
    }
};

} // namespace

TEST(DriverFakeAnswer, IsMarkdownOfTheCannedShape)
{
    const QString answer = DriverDoVerbs::fakeAnswer();
    EXPECT_EQ(answer.toUtf8().size(), 719);
    const QStringList paragraphs = answer.split(QStringLiteral("\n\n"));
    ASSERT_EQ(paragraphs.size(), 4);
    int bold = 0;
    for (auto it = QRegularExpression(QStringLiteral("\\*\\*[^*]+\\*\\*")).globalMatch(paragraphs[0]); it.hasNext(); it.next())
        ++bold;
    EXPECT_EQ(bold, 2);
    EXPECT_EQ(paragraphs[1], QStringLiteral("Three ways to measure it:"));
    const QStringList items = paragraphs[2].split(u'\n');
    ASSERT_EQ(items.size(), 3);
    for (const QString& item : items)
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^- \\*\\*\\w+\\*\\*: ")).match(item).hasMatch()) << item.toStdString();
    EXPECT_FALSE(paragraphs[3].contains(u'*'));
}

TEST_F(CoworkerVerbs, FakeAskAddsAThinkingTurnAndAnswersItLater)
{
    Coworker& coworker = Coworker::shared();
    // The turn goes into the conversation the panel opens with.
    ASSERT_TRUE(run(QStringLiteral("do fakeask")));
    const QString thread = coworker.thread().id;
    const qsizetype turns = coworker.thread().turns.size();
    ASSERT_GE(turns, 1);
    const CoworkerTurn& turn = coworker.thread().turns.last();
    EXPECT_EQ(turn.question, QStringLiteral("What is GDP and where does it come up?"));
    EXPECT_EQ(turn.status, QStringLiteral("Thinking"));
    EXPECT_TRUE(turn.answer.isEmpty());
    EXPECT_EQ(turn.simulated, true);
    EXPECT_TRUE(coworker.running());
    // A second one while the first runs is refused.
    run(QStringLiteral("do fakeask"));
    EXPECT_EQ(coworker.thread().turns.size(), turns);

    ASSERT_TRUE(test::waitUntil([&] { return !coworker.running(); }, std::chrono::seconds(30)));
    EXPECT_EQ(coworker.thread().id, thread);
    const CoworkerTurn& answered = coworker.thread().turns.last();
    EXPECT_EQ(answered.answer, DriverDoVerbs::fakeAnswer());
    EXPECT_FALSE(answered.status);
    EXPECT_TRUE(answered.done);
    EXPECT_FALSE(coworker.thread().title.isEmpty());
    ASSERT_FALSE(coworker.history().isEmpty());
    EXPECT_EQ(coworker.history().first().id, thread) << "the answered conversation is kept";

    // Undoing a turn that changed nothing leaves it as it was.
    ASSERT_TRUE(run(QStringLiteral("do undo-turn")));
    EXPECT_FALSE(coworker.thread().turns.last().undone);
}

TEST_F(CoworkerVerbs, StoppingAFakeTurnEndsItWithoutItsAnswer)
{
    Coworker& coworker = Coworker::shared();
    run(QStringLiteral("do fakeask"));
    ASSERT_TRUE(coworker.running());
    const QString id = coworker.thread().turns.last().id;
    run(QStringLiteral("do stop"));
    EXPECT_FALSE(coworker.running());
    // Its timer finds the turn no longer live and changes nothing.
    ASSERT_TRUE(test::waitPastTimers(std::chrono::milliseconds(1100)));
    const CoworkerTurn& turn = coworker.thread().turns.last();
    EXPECT_EQ(turn.id, id);
    EXPECT_TRUE(turn.answer.isEmpty());
    EXPECT_TRUE(turn.done);
    EXPECT_FALSE(turn.status);
}

// A simulated answer streams in as a model's would, a few characters at a
// time, and a stop keeps what was shown by then.
TEST_F(CoworkerVerbs, AFakeAnswerStreamsInPiecesAndAStopKeepsWhatWasShown)
{
    Coworker& coworker = Coworker::shared();
    ASSERT_TRUE(run(QStringLiteral("do fakeask")));
    EXPECT_TRUE(coworker.isOpen()) << "a simulated turn opens the panel";
    const LiveTurn* live = coworker.streaming();
    ASSERT_TRUE(live);
    QStringList shown;
    QObject::connect(live, &LiveTurn::answerChanged, [&] { shown << live->answer(); });
    ASSERT_TRUE(test::waitUntil([&] { return !coworker.running(); }, std::chrono::seconds(30)));
    const QString whole = DriverDoVerbs::fakeAnswer();
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(shown.last(), whole);
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const QString before = i ? shown[i - 1] : QString();
        const qsizetype piece = shown[i].size() - before.size();
        EXPECT_TRUE(shown[i].startsWith(before)) << "piece " << i;
        // The last piece is what was left.
        EXPECT_TRUE((piece >= 4 && piece <= 28) || (i == shown.size() - 1 && piece > 0)) << "piece " << i << " of " << piece;
    }
    const CoworkerTurn& done = coworker.thread().turns.last();
    EXPECT_EQ(done.answer, whole);
    EXPECT_TRUE(done.done);
    EXPECT_FALSE(done.status);
    EXPECT_EQ(done.simulated, true);

    // Stopped midway, the turn keeps the part already shown.
    coworker.close();
    run(QStringLiteral("do fakeask"));
    const LiveTurn* next = coworker.streaming();
    ASSERT_TRUE(next);
    ASSERT_TRUE(test::waitUntil([&] { return !next->answer().isEmpty(); }, std::chrono::seconds(30)));
    const QString part = next->answer();
    run(QStringLiteral("do stop"));
    EXPECT_FALSE(coworker.running());
    const CoworkerTurn& stopped = coworker.thread().turns.last();
    EXPECT_TRUE(stopped.done);
    EXPECT_TRUE(whole.startsWith(stopped.answer));
    EXPECT_GE(stopped.answer.size(), part.size());
    EXPECT_LT(stopped.answer.size(), whole.size());
    // The steps still due find the turn no longer live and change nothing.
    const QString kept = stopped.answer;
    ASSERT_TRUE(test::waitPastTimers(std::chrono::milliseconds(300)));
    EXPECT_EQ(coworker.thread().turns.last().answer, kept);
}

TEST_F(CoworkerVerbs, AskHistoryEarlierAndPick)
{
    Coworker& coworker = Coworker::shared();
    // "ask" opens the panel and sends the words as a request; with no words
    // nothing is sent. Here no Claude Code is installed, and the turn says so.
    for (const char* place : {"/usr/local/bin/claude", "/opt/homebrew/bin/claude", "/home/linuxbrew/.linuxbrew/bin/claude"})
        if (QFileInfo(place).exists()) GTEST_SKIP() << place << " is installed on this machine";
    const QByteArray shell = qgetenv("SHELL");
    qputenv("SHELL", "/bin/true"); // a login shell that knows no tool
    const qsizetype turns = coworker.thread().turns.size();
    ASSERT_TRUE(run(QStringLiteral("do ask what changed this week")));
    EXPECT_TRUE(coworker.isOpen());
    EXPECT_TRUE(coworker.draft().isEmpty());
    ASSERT_EQ(coworker.thread().turns.size(), turns + 1);
    EXPECT_EQ(coworker.thread().turns.last().question, QStringLiteral("what changed this week"));
    ASSERT_TRUE(test::waitUntil([&] { return !coworker.running(); }, std::chrono::seconds(30)));
    qputenv("SHELL", shell);
    EXPECT_TRUE(coworker.thread().turns.last().done);
    EXPECT_TRUE(coworker.thread().turns.last().error.value_or(QString()).startsWith(
        QStringLiteral("Claude Code isn’t installed on this computer")));
    ASSERT_TRUE(run(QStringLiteral("do ask")));
    EXPECT_EQ(coworker.thread().turns.size(), turns + 1);

    ASSERT_TRUE(run(QStringLiteral("do history")));
    EXPECT_TRUE(coworker.showHistory());
    run(QStringLiteral("do history"));
    EXPECT_FALSE(coworker.showHistory());
    ASSERT_TRUE(run(QStringLiteral("do earlier")));
    EXPECT_TRUE(coworker.showEarlier());
    run(QStringLiteral("do earlier"));
    EXPECT_TRUE(coworker.showEarlier()) << "earlier only unfolds";

    // A conversation with a turn, then a new one: "pick 0" goes back to it.
    run(QStringLiteral("do fakeask"));
    ASSERT_TRUE(test::waitUntil([&] { return !coworker.running(); }, std::chrono::seconds(30)));
    const QString answered = coworker.thread().id;
    coworker.choose(CoworkerThread::fresh());
    ASSERT_NE(coworker.thread().id, answered);
    for (const char* line : {"do pick 99", "do pick -1", "do pick x", "do pick"}) {
        run(QString::fromLatin1(line));
        EXPECT_NE(coworker.thread().id, answered) << line;
    }
    coworker.setShowHistory(true);
    ASSERT_TRUE(run(QStringLiteral("do pick 0")));
    EXPECT_EQ(coworker.thread().id, answered);
    EXPECT_FALSE(coworker.showHistory());
}

TEST(UpdateVerbs, WithNoUpdaterOnlyAReadyPhaseRaisesAPanel)
{
    Updates& updates = Updates::shared();
    updates.setPanel(std::nullopt);
    updates.setPhaseForTesting(Updates::Phase::idle);
    for (const char* line : {"do update-check", "do update-quiet", "do update-restart", "do update-show",
                             "do update-card updated 1.0", "do update-card ready 1.0", "do update-card updated"}) {
        run(QString::fromLatin1(line));
        EXPECT_FALSE(updates.hasPanel()) << line;
        EXPECT_EQ(updates.phase(), Updates::Phase::idle) << line;
    }
    // Ready: "update-show" raises the ready panel with the default notes of that version.
    updates.setPhaseForTesting(Updates::Phase::ready, QStringLiteral("2.1"));
    run(QStringLiteral("do update-show"));
    ASSERT_TRUE(updates.panel());
    EXPECT_EQ(updates.panel()->kind, Updates::Panel::Kind::ready);
    EXPECT_EQ(updates.panel()->notes, Updates::defaultNotes(QStringLiteral("2.1")));
    // Restarting needs the updater: the panel stays.
    run(QStringLiteral("do update-restart"));
    EXPECT_TRUE(updates.hasPanel());
    EXPECT_EQ(updates.phase(), Updates::Phase::ready);
    updates.setPanel(std::nullopt);
    updates.setPhaseForTesting(Updates::Phase::idle);
}
