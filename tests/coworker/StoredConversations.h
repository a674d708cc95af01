#pragma once

#include "coworker/CoworkerStore.h"
#include "coworker/CoworkerThread.h"
#include "library/SQLite.h"

#include <QStringList>
#include <QUuid>
#include <optional>

namespace corbelia::test {

// Conversations as an earlier run left them in the library database: one
// whose turn was still streaming when it quit, one with no time, one whose
// turns no longer read, and one from the day before.
inline void storeEarlierConversations(SQLite& db)
{
    CoworkerStore::createTable(db);
    const double now = Date::now().seconds;
    const auto turn = [](const QString& question, bool done) {
        CoworkerTurn made;
        made.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        made.question = question;
        made.answer = done ? QStringLiteral("Done.") : QString();
        made.done = done;
        return QString::fromUtf8(CoworkerRecords::turnsJSON({made}));
    };
    const struct {
        const char* title;
        QString turns;
        std::optional<double> lastAt;
    } rows[] = {
        {"Broken", QStringLiteral("not json"), now - 60},
        {"Half way", turn(QStringLiteral("Half way there?"), false), now - 3600},
        {"Yesterday", turn(QStringLiteral("What was yesterday?"), true), now - 86400},
        {"Undated", turn(QStringLiteral("When was this?"), true), std::nullopt},
    };
    for (const auto& row : rows)
        db.run(QStringLiteral("INSERT INTO coworker_threads (id, title, session_id, turns, last_at) VALUES (?, ?, NULL, ?, ?)"),
               {QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(), QString::fromLatin1(row.title), row.turns,
                row.lastAt});
}

} // namespace corbelia::test
