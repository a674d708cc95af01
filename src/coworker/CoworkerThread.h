#pragma once

#include "platform/Date.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QJsonObject>
#include <QJsonValue>
#include <optional>

namespace corbelia {

// One request and its answer in a conversation with the coworker.
struct CoworkerTurn {
    // A web page an answer drew on, as its source chip shows it.
    struct WebSource {
        QString title;
        QString url; // kept as written, never parsed
        bool operator==(const WebSource&) const = default;
    };

    QString id;
    QString question;
    QString answer;
    // The progress line while the turn runs ("Thinking" at the start).
    std::optional<QString> status;
    std::optional<QString> error;
    bool done = false;
    QList<WebSource> sources;
    std::optional<QStringList> used;
    std::optional<QStringList> changed;
    // The file that records how to undo what the turn changed.
    std::optional<QString> undoLog;
    bool undone = false;
    Date at = Date::now();
    // Made by the automation harness, not by the agent.
    std::optional<bool> simulated;

    bool operator==(const CoworkerTurn&) const = default;
};

// A conversation: its turns in order, the item it is about and the agent
// session it continues.
struct CoworkerThread {
    QString id;
    QString title;
    std::optional<QString> sessionID;
    QList<CoworkerTurn> turns;
    Date lastAt = Date::now();
    std::optional<QString> aboutID;

    // A new empty conversation with a fresh upper-case UUID as its id.
    static CoworkerThread fresh();
};

// The stored form of turns: one JSON object per turn, optional fields only
// when they hold a value, times as seconds since 1 January 2001. Reading is
// all or nothing: a missing required key or a value of the wrong type fails
// the turn and the whole array around it (none).
namespace CoworkerRecords {
std::optional<CoworkerTurn> turn(const QJsonValue& value);
// The `turns` column: the compact JSON array of a conversation's turns.
QByteArray turnsJSON(const QList<CoworkerTurn>& turns);
std::optional<QList<CoworkerTurn>> turns(const QByteArray& json);
// A whole conversation as one object ("aboutID" included).
QByteArray threadJSON(const CoworkerThread& thread);
std::optional<CoworkerThread> thread(const QByteArray& json);
// The stored dates count from 2001; the library's from 1970.
inline constexpr double referenceOffset = 978307200.0;
} // namespace CoworkerRecords

// The title a conversation gets from its first request: the text trimmed,
// cut to 57 characters and "…" when it has 61 or more, its first character
// in upper case.
QString conversationTitle(const QString& question);

} // namespace corbelia
