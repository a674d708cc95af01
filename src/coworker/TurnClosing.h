#pragma once

#include "coworker/CoworkerThread.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace corbelia {

// The rules of a turn's end and of what the panel offers next: the answer
// without its footer, the footer of items used and changed, the closing of
// a finished or stopped turn, the one line a toast shows, and whether the
// newest conversation carries on when the panel opens. Pure functions.
namespace TurnClosing {

// The runner's sentence for a session Claude Code no longer knows.
extern const QString lostSession;

// The answer before the footer (two line feeds and U+2063), or all of it.
QString answerBody(const QString& answer);

// Whether the newest conversation is shown again at open: under 120 s
// always, under 30 min when its last answer ends with a question.
bool shouldResume(const CoworkerThread& thread, Date now);
// The conversation offered to take up again: one active in the last hour.
std::optional<CoworkerThread> recentThread(const CoworkerThread& thread, Date now);

// The title of a live item (it exists and is not in the trash), or none.
using TitleOf = std::function<std::optional<QString>(const QString& id)>;
// "[Title](node:id)" for the first six ids that name an item, then
// " and N more" for the rest.
QString itemLinks(const QStringList& ids, const TitleOf& titleOf);
// U+2063, "Used …" and "Changed …" joined by " · "; none when no item of
// either list is still there. An item read and changed counts as changed.
std::optional<QString> changeSummary(const std::optional<QStringList>& used, const std::optional<QStringList>& changed,
                                     const TitleOf& titleOf);

struct Closed {
    bool now = false;        // the turn was found and was not done before
    bool hasRecords = false; // its undo log holds records
    QString answer;          // trimmed
    QString silentQuestion;  // its question when the answer is empty
    std::optional<QStringList> used;
    std::optional<QStringList> changed;
    bool usedSomething = false;
};
// Closes the turn at the end of its run: the streamed answer, else the
// result; "Done." or "Nothing to change there." when neither said anything;
// the failure as its error; the lost session forgotten.
Closed closeTurn(CoworkerThread& thread, const QString& turnID, const std::optional<QString>& liveAnswer,
                 const std::optional<QString>& result, const std::optional<QString>& error, bool openedThisTurn,
                 const std::function<bool(const QString& log)>& hasRecords, Date now);
// Closes a stopped turn with what streamed; with nothing, the error
// "Stopped." and its question to offer again.
std::optional<QString> closeStoppedTurn(CoworkerTurn& turn, const std::optional<QString>& liveAnswer);

// Links become their labels (a mention loses its "@"), "**" and backticks
// go, the ends are trimmed.
QString cleaned(const QString& text);
// The toast's title of an answer: line feeds with the space around them
// as one space, cut to 157 characters and "…" from 161.
QString answerToastTitle(const QString& answer);
// The same cut for a failure, whose line feeds stay.
QString errorToastTitle(const QString& error);

// Ids of `more` not yet in `ids` appended in order.
QStringList mergeIDs(const std::optional<QStringList>& ids, const QStringList& more);

} // namespace TurnClosing

} // namespace corbelia
