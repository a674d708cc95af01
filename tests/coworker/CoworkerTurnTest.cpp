/*
 * Checks how a coworker conversation gets its title, how a turn is closed, when the conversation
 * is taken up again, and what its footer and toasts say. The helpers build the smallest thread or
 * turn a case needs, and conversationTitle and the TurnClosing functions are called on it
 * directly. The time, the item titles and the answer about undo records are passed in as
 * arguments. The closing functions change the thread or turn they are given, so those tests check
 * both the returned value and the state left behind.
 */
#include "coworker/CoworkerThread.h"
#include "coworker/TurnClosing.h"

#include <gtest/gtest.h>

using namespace corbelia;

namespace {

// The invisible U+2063 after two line feeds separates an answer from its footer. changeSummary
// returns its line starting at the mark, without the two line feeds.
const QString footer = QStringLiteral("\n\n\u2063Used [Notes](node:a)");

// A conversation of one finished turn. Its lastAt is counted back from the given now, so a test
// must pass that same now to shouldResume and recentThread.
CoworkerThread threadAt(double secondsAgo, const QString& lastAnswer, Date now)
{
    CoworkerThread thread = CoworkerThread::fresh();
    CoworkerTurn turn;
    turn.answer = lastAnswer;
    turn.done = true;
    thread.turns = {turn};
    thread.lastAt = Date::fromSeconds(now.seconds - secondsAgo);
    return thread;
}

// Sets a session ID so that a test can tell a session that was kept from one that was forgotten.
CoworkerThread threadWith(const CoworkerTurn& turn)
{
    CoworkerThread thread = CoworkerThread::fresh();
    thread.sessionID = QStringLiteral("session");
    thread.turns = {turn};
    return thread;
}

// A turn in mid-flight: it has a status and is not marked done, which is what closing must change.
// The tests find it again by its ID "T".
CoworkerTurn runningTurn()
{
    CoworkerTurn turn;
    turn.id = QStringLiteral("T");
    turn.question = QStringLiteral("tidy my notes");
    turn.status = QStringLiteral("Thinking");
    turn.undoLog = QStringLiteral("/log");
    return turn;
}

// The lookup that changeSummary asks for titles; nullopt means the item is gone. The lambda holds
// its own copy of the hash, so a test can pass a temporary.
TurnClosing::TitleOf titles(const QHash<QString, QString>& live)
{
    return [live](const QString& id) -> std::optional<QString> {
        if (!live.contains(id)) return std::nullopt;
        return live.value(id);
    };
}

} // namespace

TEST(CoworkerTurnTitle, IsTheFirstQuestionTrimmedCutAndCapitalised)
{
    // Sixty characters are kept whole, but seventy are cut to 57 and an ellipsis, so a cut title
    // is shorter than the longest one kept. In the case with the emoji after 56 letters, the emoji
    // is the 57th character and stays, although it takes two code units.
    const QString seventy(70, u'x');
    const struct {
        QString question, title;
    } cases[] = {
        {QStringLiteral("  find my notes \n"), QStringLiteral("Find my notes")},
        {QString(), QString()},
        {QString(60, u'a'), u'A' + QString(59, u'a')},
        {seventy, u'X' + QString(56, u'x') + QStringLiteral("…")},
        {QStringLiteral("éclair recipes"), QStringLiteral("Éclair recipes")},
        // Characters, not code units: the emoji at the cut stays whole, and
        // forty of them (eighty units) are short enough to keep.
        {QString(56, u'x') + QStringLiteral("😀 and more words after it"),
         u'X' + QString(55, u'x') + QStringLiteral("😀…")},
        {QString(40, u'x').replace(u'x', QStringLiteral("😀")), QString(40, u'x').replace(u'x', QStringLiteral("😀"))},
        {QStringLiteral("𐐨 is a Deseret letter"), QStringLiteral("𐐀 is a Deseret letter")},
    };
    for (const auto& c : cases) EXPECT_EQ(conversationTitle(c.question), c.title) << c.question.toStdString();
    // The toasts' titles are cut the same way.
    const QString answer = QString(156, u'a') + QStringLiteral("👨‍👩‍👧 and the rest of the answer");
    // The family emoji is several code points joined together, yet it counts as the 157th
    // character and is kept whole before the ellipsis.
    EXPECT_EQ(TurnClosing::answerToastTitle(answer), QString(156, u'a') + QStringLiteral("👨‍👩‍👧…"));
}

TEST(CoworkerTurnAnswer, TheBodyEndsBeforeTheFooterMark)
{
    EXPECT_EQ(TurnClosing::answerBody(QStringLiteral("Done.") + footer), QStringLiteral("Done."));
    EXPECT_EQ(TurnClosing::answerBody(QStringLiteral("Done.\n\nMore")), QStringLiteral("Done.\n\nMore"));
    // The mark needs both line feeds before it.
    EXPECT_EQ(TurnClosing::answerBody(QStringLiteral("A\n\u2063B")), QStringLiteral("A\n\u2063B"));
}

TEST(CoworkerTurnResume, TheNewestConversationCarriesOnByItsAgeAndLastAnswer)
{
    // After 100 s any answer resumes. After 600 s it has to end in a question, judged without the
    // footer and trailing white space. That holds at 1799 s and stops at 1800 s, where the
    // conversation is still offered; at 7200 s it is not offered either.
    const Date now = Date::fromSeconds(1'000'000);
    const struct {
        double ago;
        QString answer;
        bool resumes;
        bool offered;
    } cases[] = {
        {100, QStringLiteral("Here."), true, true},
        {600, QStringLiteral("Shall I go on?") + footer, true, true},
        {600, QStringLiteral("Here it is."), false, true},
        {1799, QStringLiteral("Which one?  \n"), true, true},
        {1800, QStringLiteral("Which one?"), false, true},
        {7200, QStringLiteral("Which one?"), false, false},
    };
    for (const auto& c : cases) {
        const CoworkerThread thread = threadAt(c.ago, c.answer, now);
        EXPECT_EQ(TurnClosing::shouldResume(thread, now), c.resumes) << c.ago;
        EXPECT_EQ(TurnClosing::recentThread(thread, now).has_value(), c.offered) << c.ago;
    }
}

TEST(CoworkerTurnFooter, ListsUsedThenChangedItemsThatAreStillThere)
{
    // Square brackets in a title become round ones, because a "]" inside the label would end the
    // link early. The ID "gone" is left out of the hash on purpose.
    const auto live = titles({{"a", "Notes"}, {"b", "Plan [draft]"}, {"c", "Budget"}});
    EXPECT_EQ(TurnClosing::changeSummary(QStringList{"a", "b"}, QStringList{"c"}, live),
              QStringLiteral("\u2063Used [Notes](node:a) [Plan (draft)](node:b) · Changed [Budget](node:c)"));
    // Read and changed counts as changed; gone or trashed items drop out.
    EXPECT_EQ(TurnClosing::changeSummary(QStringList{"a", "gone"}, QStringList{"a"}, live),
              QStringLiteral("\u2063Changed [Notes](node:a)"));
    // With no item left the result is nullopt, not a bare mark, so no empty footer is added.
    EXPECT_EQ(TurnClosing::changeSummary(QStringList{"gone"}, std::nullopt, live), std::nullopt);

    QHash<QString, QString> seven;
    QStringList ids;
    for (int i = 1; i <= 7; ++i) {
        ids.append(QString::number(i));
        seven.insert(QString::number(i), QStringLiteral("Item %1").arg(i));
    }
    // Each link contains "](node:" once, so counting it counts the links: six are written and the
    // seventh is only counted, as "and 1 more".
    const QString line = TurnClosing::changeSummary(std::nullopt, ids, titles(seven)).value_or(QString());
    EXPECT_EQ(line.count(QStringLiteral("](node:")), 6);
    EXPECT_TRUE(line.endsWith(QStringLiteral("[Item 6](node:6) and 1 more"))) << line.toStdString();
}

TEST(CoworkerTurnClose, AnEmptyEndSaysWhatTheTurnDid)
{
    // The answer is the streamed text, trimmed; if that is blank, the result; if there is neither,
    // a stock sentence that depends on whether the turn left records or opened something. With an
    // error the answer stays empty and the question is handed back.
    const struct {
        const char* name;
        std::optional<QString> live, result, error;
        bool records, opened;
        QString answer;
        QString silentQuestion;
    } cases[] = {
        {"records", QString(), std::nullopt, std::nullopt, true, false, QStringLiteral("Done."), {}},
        {"opened", QString(), std::nullopt, std::nullopt, false, true, QStringLiteral("Done."), {}},
        {"neither", QString(), std::nullopt, std::nullopt, false, false, QStringLiteral("Nothing to change there."), {}},
        {"error", QString(), std::nullopt, QStringLiteral("Claude couldn’t be reached."), true, false, QString(),
         QStringLiteral("tidy my notes")},
        {"blank streamed", QStringLiteral("  \n"), QStringLiteral("From the result."), std::nullopt, false, false,
         QStringLiteral("From the result."), {}},
        {"streamed", QStringLiteral(" Tidied. "), QStringLiteral("ignored"), std::nullopt, true, false,
         QStringLiteral("Tidied."), {}},
    };
    for (const auto& c : cases) {
        CoworkerThread thread = threadWith(runningTurn());
        // The lambda answers whether the turn left records, so no file has to exist at the turn's
        // undoLog path.
        const TurnClosing::Closed closed =
            TurnClosing::closeTurn(thread, QStringLiteral("T"), c.live, c.result, c.error, c.opened,
                                   [&](const QString&) { return c.records; }, Date::fromSeconds(5));
        EXPECT_TRUE(closed.now) << c.name;
        EXPECT_EQ(closed.answer, c.answer) << c.name;
        EXPECT_EQ(closed.silentQuestion, c.silentQuestion) << c.name;
        const CoworkerTurn& turn = thread.turns.first();
        EXPECT_TRUE(turn.done && !turn.status) << c.name;
        EXPECT_EQ(turn.error, c.error) << c.name;
        EXPECT_EQ(thread.lastAt, Date::fromSeconds(5)) << c.name;
        // An ordinary error keeps the session; the lostSession error in the next test clears it.
        EXPECT_EQ(thread.sessionID, QStringLiteral("session")) << c.name;
    }
}

TEST(CoworkerTurnClose, ALateEndLeavesAStoppedTurnAndTheLostSessionIsForgotten)
{
    CoworkerTurn turn = runningTurn();
    // A stop before any text arrived hands the question back and marks the turn "Stopped.".
    EXPECT_EQ(TurnClosing::closeStoppedTurn(turn, QString()), QStringLiteral("tidy my notes"));
    EXPECT_EQ(turn.error, QStringLiteral("Stopped."));
    CoworkerThread thread = threadWith(turn);
    // The turn was already closed by the stop, so this end must change nothing, although it brings
    // text and claims records. Comparing the whole turn afterwards also catches a changed status
    // or answer.
    const TurnClosing::Closed late = TurnClosing::closeTurn(thread, QStringLiteral("T"), QStringLiteral("late"), std::nullopt,
                                                            std::nullopt, false, [](const QString&) { return true; }, Date{});
    EXPECT_FALSE(late.now);
    EXPECT_EQ(thread.turns.first(), turn);

    // White space alone is an answer to a stop: no error, nothing handed back.
    CoworkerTurn spaced = runningTurn();
    EXPECT_EQ(TurnClosing::closeStoppedTurn(spaced, QStringLiteral(" ")), std::nullopt);
    EXPECT_EQ(spaced.error, std::nullopt);

    CoworkerThread lost = threadWith(runningTurn());
    TurnClosing::closeTurn(lost, QStringLiteral("T"), QString(), std::nullopt, TurnClosing::lostSession, false,
                           [](const QString&) { return false; }, Date{});
    EXPECT_EQ(lost.sessionID, std::nullopt);
}

TEST(CoworkerTurnToast, TheTitleIsTheAnswerOnOneCleanLine)
{
    // A link is reduced to its label, a mention also loses its @, the blank line becomes one
    // space, and the marks for bold and code go.
    EXPECT_EQ(TurnClosing::answerToastTitle(QStringLiteral("Moved [Budget](node:1?page=2) next to [@Ann](node:2).\n\n"
                                                           "It is **done** with `care`.")),
              QStringLiteral("Moved Budget next to Ann. It is done with care."));
    const QString longLine = TurnClosing::answerToastTitle(QString(200, u'a'));
    // 157 letters and the ellipsis. As with conversation titles the cut goes below the limit,
    // since 160 letters are kept whole.
    EXPECT_EQ(longLine.size(), 158);
    EXPECT_TRUE(longLine.endsWith(QStringLiteral("…")));
    EXPECT_EQ(TurnClosing::answerToastTitle(QString(160, u'a')).size(), 160);
    // A failure keeps its line feeds.
    EXPECT_EQ(TurnClosing::errorToastTitle(QStringLiteral("First.\nSecond.")), QStringLiteral("First.\nSecond."));
}
