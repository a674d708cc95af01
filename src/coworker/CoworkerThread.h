#pragma once

#include "platform/Date.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace corbelia {

// One request and its answer in a conversation with the coworker.
struct CoworkerTurn {
    QString id;
    QString question;
    QString answer;
    // The progress line while the turn runs ("Thinking" at the start).
    std::optional<QString> status;
    std::optional<QString> error;
    bool done = false;
    std::optional<QStringList> used;
    std::optional<QStringList> changed;
    // The file that records how to undo what the turn changed.
    std::optional<QString> undoLog;
    bool undone = false;
    Date at = Date::now();
    // Made by the automation harness, not by the agent.
    std::optional<bool> simulated;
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

// The title a conversation gets from its first request: the text trimmed,
// cut to 57 characters and "…" when it has 61 or more, its first character
// in upper case.
QString conversationTitle(const QString& question);

} // namespace corbelia
