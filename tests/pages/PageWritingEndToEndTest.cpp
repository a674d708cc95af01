// Writing a page in the real application: typed text with a mention and a
// checklist is saved after the pause, survives quitting through the
// application's own command, and is there after a relaunch.

#include "library/SQLite.h"
#include "support/AppProcess.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace corbelia;

namespace {

std::optional<QString> storedDoc(const QString& database, const QString& id) {
    SQLite db(database);
    const auto rows = db.query<QString>(QStringLiteral("SELECT doc FROM pages WHERE node_id = ?"), {id},
                                        [](SQLite::Statement& s) { return s.text(0).value_or(QString()); });
    return rows.empty() ? std::nullopt : std::optional<QString>(rows.front());
}

bool holdsWhatWasTyped(const std::optional<QString>& json, const QString& target) {
    if (!json) return false;
    return json->contains(QStringLiteral("\"taskItem\"")) && json->contains(QStringLiteral("buy milk")) &&
           json->contains(QStringLiteral("\"mention\"")) && json->contains(target);
}

} // namespace

TEST(PageWritingEndToEnd, TypedChecklistAndMentionSurviveQuitAndRelaunch) {
    test::AppProcess app;
    ASSERT_TRUE(app.start());
    const QString target = app.ask(QStringLiteral("lib page top Target notes"), QStringLiteral("TestDriver lib page: "));
    const QString page = app.ask(QStringLiteral("lib page top Plan"), QStringLiteral("TestDriver lib page: "));
    ASSERT_NE(page, QStringLiteral("-")) << app.output().toStdString();
    app.append(QStringLiteral("do beside ") + page);
    app.append(QStringLiteral("wait 0.5"));
    // Into the page's body, below its title.
    app.append(QStringLiteral("click 1100 400"));
    app.append(QStringLiteral("type [] buy milk"));
    app.append(QStringLiteral("key 36"));
    app.append(QStringLiteral("key 36"));
    app.append(QStringLiteral("type see @Targ"));
    app.append(QStringLiteral("wait 0.5"));
    app.append(QStringLiteral("key 36"));
    app.append(QStringLiteral("type done"));
    EXPECT_TRUE(test::waitUntil([&] { return holdsWhatWasTyped(storedDoc(app.databasePath(), page), target); },
                                std::chrono::seconds(20)))
        << storedDoc(app.databasePath(), page).value_or(QStringLiteral("(no row)")).toStdString() << "\n"
        << app.output().toStdString();

    // Ctrl+Q: the application's own quit command.
    app.append(QStringLiteral("key 12 cmd"));
    EXPECT_TRUE(test::waitUntil([&] { return !app.running(); }, std::chrono::seconds(20))) << app.output().toStdString();
    app.stop();

    // The relaunched application starts from an empty command file.
    {
        QFile commands(app.commandFile());
        ASSERT_TRUE(commands.open(QIODevice::WriteOnly | QIODevice::Truncate));
    }
    ASSERT_TRUE(app.start());
    // The relaunched application answers once it has opened the library.
    EXPECT_FALSE(app.ask(QStringLiteral("lib icon ") + page, QStringLiteral("TestDriver lib icon: "))
                     .startsWith(QStringLiteral("(no reply")))
        << app.output().toStdString();
    const std::optional<QString> json = storedDoc(app.databasePath(), page);
    ASSERT_TRUE(holdsWhatWasTyped(json, target)) << json.value_or(QString()).toStdString();
    const QJsonObject doc = QJsonDocument::fromJson(json->toUtf8()).object();
    EXPECT_EQ(doc.value(QStringLiteral("type")).toString(), QStringLiteral("doc"));
    EXPECT_TRUE(json->contains(QStringLiteral("\"checked\":false")));
    EXPECT_TRUE(json->contains(QStringLiteral("done")));
}
