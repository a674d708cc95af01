/*
 * Settles a turn when its run ends or is stopped, and words what is shown afterwards. closeTurn()
 * writes answer, error and time into the thread and reports the outcome in Closed, while
 * closeStoppedTurn() touches the turn alone. changeSummary() builds the footer that answerBody()
 * later cuts off, and shouldResume() depends on that cut. Toast titles go through cleaned() and
 * then cut().
 */
#include "coworker/TurnClosing.h"

#include "library/NodeText.h"

#include <QRegularExpression>

namespace corbelia::TurnClosing {

// closeTurn() recognises a lost session by comparing the error with this exact text, so a
// rewording must reach whatever reports the error too.
const QString lostSession = QStringLiteral("Claude Code no longer has the start of this conversation, so it can’t "
                                           "carry on from it. Ask again to pick it up afresh.");

namespace {

const QString footerMark = QStringLiteral("\n\n\u2063");

QString cut(const QString& text)
{
    // 160 characters stay whole; 161 become 157 and the ellipsis, 158 in all.
    return characterCount(text) >= 161 ? firstCharacters(text, 157) + QStringLiteral("…") : text;
}

} // namespace

QString answerBody(const QString& answer)
{
    const qsizetype at = answer.indexOf(footerMark);
    return at < 0 ? answer : answer.left(at);
}

bool shouldResume(const CoworkerThread& thread, Date now)
{
    const double elapsed = now.seconds - thread.lastAt.seconds;
    // The footer is taken off before the test for a question mark, as it would otherwise be the
    // text's end. After 600 s "Which one?" resumes and "Done." does not; from 1800 s nothing does.
    const QString last = thread.turns.isEmpty() ? QString() : answerBody(thread.turns.last().answer).trimmed();
    if (elapsed < 120) return true;
    if (elapsed < 1800) return last.endsWith(u'?');
    return false;
}

std::optional<CoworkerThread> recentThread(const CoworkerThread& thread, Date now)
{
    if (now.seconds - thread.lastAt.seconds < 3600) return thread;
    return std::nullopt;
}

QString itemLinks(const QStringList& ids, const TitleOf& titleOf)
{
    QStringList links;
    // The six are taken before titles are looked up, and the remainder counts ids, not titles.
    // changeSummary() therefore passes lists already reduced to live items: eight give six links
    // and " and 2 more".
    for (const QString& id : ids.mid(0, 6)) {
        const std::optional<QString> title = titleOf(id);
        if (!title) continue;
        QString label = *title;
        // A square bracket in the title could end the link's label early, so "Plan [draft]" is
        // shown as "Plan (draft)".
        label.replace(u'[', u'(').replace(u']', u')');
        links.append(u'[' + label + QStringLiteral("](node:") + id + u')');
    }
    QString out = links.join(u' ');
    if (ids.size() > 6) out += QStringLiteral(" and ") + QString::number(ids.size() - 6) + QStringLiteral(" more");
    return out;
}

std::optional<QString> changeSummary(const std::optional<QStringList>& used, const std::optional<QStringList>& changed,
                                     const TitleOf& titleOf)
{
    // The changed list is filled first because the used list leaves out what is in it: used a, b
    // and changed b give "Used" a and "Changed" b.
    QStringList changedKept, usedKept;
    for (const QString& id : changed.value_or(QStringList()))
        if (titleOf(id)) changedKept.append(id);
    for (const QString& id : used.value_or(QStringList()))
        if (titleOf(id) && !changedKept.contains(id)) usedKept.append(id);
    QStringList lines;
    if (!usedKept.isEmpty()) lines.append(QStringLiteral("Used ") + itemLinks(usedKept, titleOf));
    if (!changedKept.isEmpty()) lines.append(QStringLiteral("Changed ") + itemLinks(changedKept, titleOf));
    if (lines.isEmpty()) return std::nullopt;
    // Only U+2063 is put in front here; answerBody() finds the footer once two line feeds stand
    // before it.
    return QStringLiteral("\u2063") + lines.join(QStringLiteral(" \u00B7 "));
}

Closed closeTurn(CoworkerThread& thread, const QString& turnID, const std::optional<QString>& liveAnswer,
                 const std::optional<QString>& result, const std::optional<QString>& error, bool openedThisTurn,
                 const std::function<bool(const QString& log)>& hasRecords, Date now)
{
    Closed closed;
    CoworkerTurn* turn = nullptr;
    for (CoworkerTurn& t : thread.turns)
        if (t.id == turnID) {
            turn = &t;
            break;
        }
    // An unknown or already closed turn leaves the thread untouched and returns with `now` false,
    // so closing twice does no harm.
    if (!turn || turn->done) return closed;
    if (liveAnswer) turn->answer = *liveAnswer;
    // The result only fills in for a blank answer: a streamed " " with the result "Saved." gives
    // "Saved.".
    if (turn->answer.trimmed().isEmpty() && result) turn->answer = *result;
    closed.hasRecords = turn->undoLog && hasRecords(*turn->undoLog);
    // A failed turn gets no stock sentence, so its answer can stay blank; that is the case in
    // which silentQuestion is set below.
    if (turn->answer.trimmed().isEmpty() && !error)
        turn->answer = closed.hasRecords || openedThisTurn ? QStringLiteral("Done.") : QStringLiteral("Nothing to change there.");
    turn->error = error;
    turn->status.reset();
    turn->done = true;
    closed.answer = turn->answer.trimmed();
    if (closed.answer.isEmpty()) closed.silentQuestion = turn->question;
    closed.used = turn->used;
    closed.changed = turn->changed;
    closed.usedSomething = turn->used && !turn->used->isEmpty();
    thread.lastAt = now;
    if (error == lostSession) thread.sessionID.reset();
    closed.now = true;
    return closed;
}

std::optional<QString> closeStoppedTurn(CoworkerTurn& turn, const std::optional<QString>& liveAnswer)
{
    if (liveAnswer) turn.answer = *liveAnswer;
    turn.status.reset();
    turn.done = true;
    // With some text streamed the turn closes without an error and no question is returned.
    if (!turn.answer.isEmpty()) return std::nullopt;
    turn.error = QStringLiteral("Stopped.");
    return turn.question;
}

QString cleaned(const QString& text)
{
    // The address may hold one level of parentheses, so "[@Plan](a(b)c)" becomes "Plan" with no
    // stray ")" left behind.
    static const QRegularExpression link(QStringLiteral("\\[@?([^\\]\\n]*)\\]\\((?:[^()\\n]|\\([^()\\n]*\\))*\\)"));
    QString out = text;
    out.replace(link, QStringLiteral("\\1"));
    out.remove(QStringLiteral("**"));
    out.remove(u'`');
    return out.trimmed();
}

QString answerToastTitle(const QString& answer)
{
    static const QRegularExpression breaks(QStringLiteral("\\s*\\n+\\s*"));
    QString out = cleaned(answer);
    out.replace(breaks, QStringLiteral(" "));
    // Cut last, so the limit counts the characters shown and not the markup or line feeds removed
    // before.
    return cut(out);
}

QString errorToastTitle(const QString& error)
{
    return cut(cleaned(error));
}

QStringList mergeIDs(const std::optional<QStringList>& ids, const QStringList& more)
{
    QStringList out = ids.value_or(QStringList());
    // The check runs against the growing list, so repeats within `more` go in once: a, b with b,
    // c, c gives a, b, c.
    for (const QString& id : more)
        if (!out.contains(id)) out.append(id);
    return out;
}

} // namespace corbelia::TurnClosing
