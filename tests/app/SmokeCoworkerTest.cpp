// The coworker's main path on a real X server: a question typed into its
// bar and answered by a stand-in for Claude Code that makes a page through
// the tool server, a second question, Escape, the panel called up again,
// the conversation picked from the earlier ones, its turn undone, and the
// palette handing its text over. After each step the screen is compared
// with the window's own grab and the process must still run.

#include "app/SmokeRun.h"
#include "coworker/FakeClaude.h"
#include "support/SourcePlaces.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace corbelia;
using namespace corbelia::smoke;
using namespace std::chrono_literals;

namespace {

// What the stand-in does in its next turn: a page made through the tool
// server (none without a title), then an answer of more than one line, so
// that the panel keeps it rather than handing it to a toast.
bool writeTurn(const QString& path, const QString& pageTitle, const QString& answer)
{
    QJsonArray steps;
    if (!pageTitle.isEmpty())
        steps.append(QJsonObject{{"call", "create_page"},
                                 {"arguments", QJsonObject{{"title", pageTitle}, {"markdown", "Things to remember."}}}});
    steps.append(QJsonObject{{"answer", answer}});
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(QJsonDocument(steps).toJson()) > 0;
}

// Where the panel's line puts a button or a row: "NAME@x,y" in the window.
std::optional<QPoint> placeOf(const QString& state, const QString& name)
{
    const auto m = QRegularExpression(QRegularExpression::escape(name) + QStringLiteral("@(\\d+),(\\d+)")).match(state);
    if (!m.hasMatch()) return std::nullopt;
    return QPoint(m.captured(1).toInt(), m.captured(2).toInt());
}

// The turn the panel shows last, as its line gives it.
QString lastTurnIn(const QString& state)
{
    const qsizetype at = state.lastIndexOf(QStringLiteral("; turn ["));
    return at < 0 ? QString() : state.mid(at + 2);
}

class SmokeCoworker : public SmokeRun {
protected:
    // Waits until the panel's line says `wanted`; the last line read goes
    // into `state`.
    bool panelSays(const std::function<bool(const QString&)>& wanted, QString& state, std::chrono::seconds within = 30s)
    {
        return test::waitUntil([&] { return wanted(state = coworker()); }, within);
    }
    // A turn whose question is `question` has ended with `actions` under
    // its answer and the panel has come to rest.
    bool answered(const QString& question, const QString& actions, QString& state)
    {
        return panelSays(
            [&](const QString& s) {
                const QString turn = lastTurnIn(s);
                return turn.startsWith(QStringLiteral("turn [") + question + u']') &&
                       turn.contains(QStringLiteral(" actions [") + actions + u']') && s.contains(QStringLiteral("; still;"));
            },
            state, 60s);
    }
    bool fieldHasTheKeys()
    {
        QString state;
        return panelSays([](const QString& s) { return s.contains(QStringLiteral("; keys field;")); }, state, 10s);
    }

    QTemporaryDir scratch;
};

} // namespace

TEST_F(SmokeCoworker, TheCoworkerOnARealScreen)
{
    ASSERT_FALSE(x.display().isEmpty()) << "Xvfb did not start";
    const QString script = scratch.filePath(QStringLiteral("turn.json"));
    ASSERT_TRUE(test::installFakeClaude(app, test::fakeClaude()));
    app.setEnvironment(QStringLiteral("PATH"),
                       app.home() + QStringLiteral("/.local/bin:") + qEnvironmentVariable("PATH"));
    app.setEnvironment(QStringLiteral("FAKE_CLAUDE_MODE"), QStringLiteral("script"));
    app.setEnvironment(QStringLiteral("FAKE_CLAUDE_SCRIPT"), script);
    ASSERT_TRUE(launch());
    ASSERT_TRUE(test::waitUntil([&] { return canvasShown(); }, 20s));
    ASSERT_FALSE(windowID().isEmpty()) << "no window on the X server";

    // A first question typed into the bar and sent with Return: the stand-in
    // makes a page through the tool server and streams its answer.
    const QString first = QStringLiteral("Make me a page of notes");
    ASSERT_TRUE(writeTurn(script, QStringLiteral("Fake notes"),
                          QStringLiteral("Made a page, Fake notes.\n\nIt holds the things to remember.")));
    bothCtrlKeys();
    QString state;
    ASSERT_TRUE(panelSays([](const QString& s) { return s.startsWith(u"body "); }, state, 10s))
        << "both Ctrl keys did not call up the coworker";
    ASSERT_TRUE(fieldHasTheKeys()) << coworker().toStdString();
    pause(0.6);
    screenMatches(QStringLiteral("coworker-bar"));
    typed(first);
    pause(0.3);
    screenMatches(QStringLiteral("coworker-typed"));
    keys(QStringLiteral("Return"));
    ASSERT_TRUE(answered(first, QStringLiteral("Undo,Copy"), state)) << state.toStdString();
    EXPECT_TRUE(id(QStringLiteral("Fake notes"))) << "the tool server made no page";
    screenMatches(QStringLiteral("coworker-answer"));

    // A second question follows up in the same conversation.
    const QString second = QStringLiteral("And one more page");
    ASSERT_TRUE(writeTurn(script, QStringLiteral("More notes"),
                          QStringLiteral("Made another page, More notes.\n\nIt holds the same things.")));
    ASSERT_TRUE(fieldHasTheKeys()) << coworker().toStdString();
    typed(second);
    keys(QStringLiteral("Return"));
    ASSERT_TRUE(answered(second, QStringLiteral("Undo,Copy"), state)) << state.toStdString();
    const std::optional<QString> more = id(QStringLiteral("More notes"));
    ASSERT_TRUE(more) << "the second turn made no page";
    screenMatches(QStringLiteral("coworker-second-answer"));

    // Escape puts it away; called up again once the conversation is too old
    // to take up by itself, it offers the recent ones. The coworker's clock
    // is moved on by the driver in place of waiting.
    keys(QStringLiteral("Escape"));
    ASSERT_TRUE(panelSays([](const QString& s) { return s == u"none"; }, state, 10s)) << "Escape left the coworker up";
    screenMatches(QStringLiteral("coworker-closed"));
    app.append(QStringLiteral("do coworker-later 600"));
    bothCtrlKeys();
    ASSERT_TRUE(panelSays([](const QString& s) { return s.startsWith(u"body ") && s.contains(u"; still;"); }, state, 10s))
        << "the coworker did not come back";
    EXPECT_TRUE(state.startsWith(u"body recent")) << state.toStdString();
    pause(0.4);
    screenMatches(QStringLiteral("coworker-reopened"));

    // The earlier conversations, then a click on the one just held.
    std::optional<QPoint> earlier = placeOf(state, QStringLiteral("Earlier"));
    ASSERT_TRUE(earlier) << state.toStdString();
    click(earlier->x(), earlier->y());
    // The rows stand still once the panel's height has sprung to the list.
    ASSERT_TRUE(panelSays(
        [](const QString& s) { return s.startsWith(u"body history") && s.contains(u"; row [") && s.contains(u"; still;"); },
        state, 10s))
        << state.toStdString();
    pause(0.4);
    screenMatches(QStringLiteral("coworker-history"));
    state = coworker();
    // The list starts with its New conversation row.
    const auto row = QRegularExpression(QStringLiteral("; row \\[(?!New conversation\\])[^\\]]*\\]@(\\d+),(\\d+)")).match(state);
    ASSERT_TRUE(row.hasMatch()) << state.toStdString();
    click(row.captured(1).toInt(), row.captured(2).toInt());
    ASSERT_TRUE(panelSays(
        [&](const QString& s) { return s.startsWith(u"body thread") && lastTurnIn(s).startsWith(QStringLiteral("turn [") + second); },
        state, 10s))
        << state.toStdString();
    ASSERT_TRUE(answered(second, QStringLiteral("Undo,Copy"), state)) << state.toStdString();
    screenMatches(QStringLiteral("coworker-picked"));

    // Undo under the last turn takes its page back.
    const std::optional<QPoint> undo = placeOf(lastTurnIn(state), QStringLiteral("Undo"));
    ASSERT_TRUE(undo) << state.toStdString();
    click(undo->x(), undo->y());
    EXPECT_TRUE(answered(second, QStringLiteral("Undone,Copy"), state)) << state.toStdString();
    EXPECT_TRUE(test::waitUntil(
        [&] {
            return firstText(QStringLiteral("SELECT count(*) FROM nodes WHERE id = ? AND deleted_at IS NULL"), {*more}) ==
                   u"0";
        },
        10s))
        << "the undone turn's page is still there";
    screenMatches(QStringLiteral("coworker-undone"));
    keys(QStringLiteral("Escape"));
    ASSERT_TRUE(panelSays([](const QString& s) { return s == u"none"; }, state, 10s)) << "Escape left the coworker up";

    // What the palette finds nothing for goes to the coworker with Return.
    const QString handed = QStringLiteral("zqxv plover");
    ASSERT_TRUE(writeTurn(script, QString(), QStringLiteral("Nothing in the library is called that.\n\nTry another word.")));
    ASSERT_TRUE(test::waitUntil([&] { return canvasShown(); }, 10s));
    keys(QStringLiteral("ctrl+k"));
    ASSERT_TRUE(test::waitUntil([&] { return !canvasShown(); }, 5s)) << "Ctrl+K showed nothing";
    typed(handed);
    pause(0.6);
    screenMatches(QStringLiteral("palette-nothing-found"));
    keys(QStringLiteral("Return"));
    ASSERT_TRUE(answered(handed, QStringLiteral("Copy"), state)) << state.toStdString();
    screenMatches(QStringLiteral("palette-handed-over"));
    keys(QStringLiteral("Escape"));
    EXPECT_TRUE(panelSays([](const QString& s) { return s == u"none"; }, state, 10s)) << "Escape left the coworker up";
    ASSERT_TRUE(test::waitUntil([&] { return canvasShown(); }, 10s));
    screenMatches(QStringLiteral("coworker-done"));
}
