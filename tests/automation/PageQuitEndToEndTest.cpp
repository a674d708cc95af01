// Quitting while an open page's save keeps failing (a full disk, say): the
// quit asks before the words typed since go, and quitting anyway is the
// person's choice. Driven through the window's own Quit key. And the window
// killed while someone types steadily: only the last seconds are lost.

#include "library/SQLite.h"
#include "support/AppProcess.h"
#include "support/AppQueries.h"
#include "support/TestSupport.h"

#include <QDateTime>
#include <QFile>
#include <QPoint>
#include <gtest/gtest.h>

using namespace corbelia;
using namespace std::chrono_literals;

namespace {

QString storedDoc(const test::AppProcess& app, const QString& id)
{
    SQLite db(app.databasePath());
    const auto rows = db.query<QString>(QStringLiteral("SELECT doc FROM pages WHERE node_id = ?"), {id},
                                        [](SQLite::Statement& s) { return s.string(0); });
    return rows.empty() ? QString() : rows.front();
}

// Every later write of a page fails, as on a full disk, until the room comes back.
void fillTheDisk(const test::AppProcess& app, bool full)
{
    SQLite db(app.databasePath());
    db.exec(full ? QStringLiteral("CREATE TRIGGER no_room BEFORE UPDATE ON pages BEGIN "
                                  "SELECT RAISE(ABORT, 'database or disk is full'); END")
                 : QStringLiteral("DROP TRIGGER no_room"));
}

// The quit's question once it has settled on screen: "none", or the page
// it asks about and its buttons' centres in the window.
QString question(test::AppProcess& app)
{
    app.append(QStringLiteral("wait 0.4"));
    return app.ask(QStringLiteral("quit-question"), QStringLiteral("TestDriver quit-question: "));
}

bool asks(test::AppProcess& app, QString& asked)
{
    return test::waitUntil([&] { return (asked = question(app)).startsWith(QStringLiteral("“Notes”")); }, 30s);
}

// Clicks the button `name` ("discard", "keep", "save") of the question.
void press(test::AppProcess& app, const QString& asked, const QString& name)
{
    const QStringList words = asked.split(u' ');
    const qsizetype at = words.indexOf(name);
    ASSERT_TRUE(at >= 0 && at + 2 < words.size()) << asked.toStdString();
    app.append(QStringLiteral("click ") + words.value(at + 1) + u' ' + words.value(at + 2));
}

// Opens the page and types into it, once the editor takes the keys.
void typeInto(test::AppProcess& app, const QString& page, const QString& text)
{
    app.append(QStringLiteral("openid ") + page);
    ASSERT_TRUE(test::waitUntil([&] {
        return app.ask(QStringLiteral("focus-page"), QStringLiteral("TestDriver focus-page: first responder "))
            .endsWith(u"PageTextView");
    }, 40s)) << app.output().toStdString();
    app.append(QStringLiteral("type ") + text);
}

// How many saves of a page have failed so far.
qsizetype failedSaves(const test::AppProcess& app)
{
    return app.output().count(QStringLiteral("Couldn't save page: "));
}

} // namespace

TEST(PageQuitEndToEnd, AQuitAsksWhileAPageCannotBeSavedAndGoesOnlyWhenTold)
{
    test::AppProcess app;
    ASSERT_TRUE(app.start());
    const QString page = app.ask(QStringLiteral("lib page top Notes"), QStringLiteral("TestDriver lib page: "));
    typeInto(app, page, QStringLiteral("Kept"));
    ASSERT_TRUE(test::waitUntil([&] { return storedDoc(app, page).contains(QStringLiteral("Kept")); }, 20s))
        << app.output().toStdString();

    fillTheDisk(app, true);
    qsizetype failures = failedSaves(app);
    app.append(QStringLiteral("type  and lost"));
    ASSERT_TRUE(test::waitUntil([&] { return failedSaves(app) > failures; }, 20s));

    // The quit asks; keeping on editing keeps the window and the words.
    app.append(QStringLiteral("key 12 cmd"));
    QString asked;
    ASSERT_TRUE(asks(app, asked)) << asked.toStdString() << app.output().right(3000).toStdString();
    EXPECT_FALSE(test::keepShot(app, QStringLiteral("quit-page-question")).isNull());
    press(app, asked, QStringLiteral("keep"));
    EXPECT_TRUE(test::waitUntil([&] { return question(app) == u"none"; }, 20s)) << asked.toStdString();
    EXPECT_TRUE(app.running());

    // Asked again, the person quits anyway: the words that could not be saved go with it.
    app.append(QStringLiteral("key 12 cmd"));
    ASSERT_TRUE(asks(app, asked)) << asked.toStdString();
    press(app, asked, QStringLiteral("discard"));
    ASSERT_TRUE(test::waitUntil([&] { return !app.running(); }, 30s));
    app.stop();
    EXPECT_TRUE(storedDoc(app, page).contains(QStringLiteral("Kept")));
    EXPECT_FALSE(storedDoc(app, page).contains(QStringLiteral("lost")));

    // Saved once there is room again: the quit that asked then goes, with the words.
    QFile::remove(app.commandFile());
    ASSERT_TRUE(app.start());
    failures = failedSaves(app);
    typeInto(app, page, QStringLiteral(" and kept too"));
    ASSERT_TRUE(test::waitUntil([&] { return failedSaves(app) > failures; }, 20s));
    app.append(QStringLiteral("key 12 cmd"));
    ASSERT_TRUE(asks(app, asked)) << asked.toStdString();
    fillTheDisk(app, false);
    press(app, asked, QStringLiteral("save"));
    ASSERT_TRUE(test::waitUntil([&] { return !app.running(); }, 30s)) << question(app).toStdString();
    app.stop();
    EXPECT_TRUE(storedDoc(app, page).contains(QStringLiteral("kept too"))) << storedDoc(app, page).toStdString();
}

TEST(PageQuitEndToEnd, SteadyTypingIsStoredEveryFewSecondsThoughItNeverPauses)
{
    test::AppProcess app;
    ASSERT_TRUE(app.start());
    const QString page = app.ask(QStringLiteral("lib page top Notes"), QStringLiteral("TestDriver lib page: "));
    typeInto(app, page, QStringLiteral("Begun "));
    ASSERT_TRUE(test::waitUntil([&] { return storedDoc(app, page).contains(QStringLiteral("Begun")); }, 20s))
        << app.output().toStdString();

    // A word every 0.3 s for about ten seconds, never the pause a save waits
    // for; each word's mark tells when it was on screen.
    constexpr int words = 34;
    for (int i = 1; i <= words; ++i) {
        app.append(QStringLiteral("type  w%1z").arg(i));
        app.append(QStringLiteral("wait 0.2"));
        app.append(QStringLiteral("mark w%1").arg(i));
    }
    const std::optional<QString> last = app.waitForReply(QStringLiteral("TestDriver mark w%1 ").arg(words), 60s);
    ASSERT_TRUE(last) << app.output().right(3000).toStdString();
    const double killedAt = double(QDateTime::currentMSecsSinceEpoch()) / 1000;
    app.kill();
    const QStringList marks = app.replies();

    QFile::remove(app.commandFile());
    ASSERT_TRUE(app.start());
    app.append(QStringLiteral("mark again"));
    ASSERT_TRUE(app.waitForReply(QStringLiteral("TestDriver mark again"), 40s)) << app.output().toStdString();
    const QString doc = storedDoc(app, page);
    app.stop();
    int missing = 0;
    for (const QString& reply : marks) {
        const QStringList mark = reply.split(u' ');
        if (mark.size() != 4 || mark[1] != u"mark" || !mark[2].startsWith(u'w')) continue;
        if (doc.contains(mark[2] + u'z')) continue;
        ++missing;
        EXPECT_GT(mark[3].toDouble(), killedAt - 2.5)
            << mark[2].toStdString() << " was typed well before the kill and is not stored: " << doc.toStdString();
    }
    EXPECT_LT(missing, words) << doc.toStdString();
}
