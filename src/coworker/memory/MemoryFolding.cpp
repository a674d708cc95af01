/*
 * Folds a conversation into memory in pure steps around a one-shot run. newTurns picks the turns
 * still to be read, foldPrompt writes them out after the known entries, arguments carries the
 * fixed instructions, and applyFoldReply reads the JSON that comes back and saves it. The entries
 * given to foldPrompt as `shown` and the ids given to applyFoldReply as `shown` have to be the
 * same ones, since they decide whether a note is replaced or added to.
 */
#include "coworker/memory/MemoryFolding.h"

#include "coworker/RequestRouting.h"
#include "coworker/memory/MemoryPrompt.h"
#include "coworker/memory/MemoryStore.h"
#include "coworker/runner/CoworkerRunner.h"
#include "library/NodeText.h"
#include "library/SQLite.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QRegularExpression>

namespace corbelia::MemoryFolding {

const QString& systemPrompt()
{
    // The reply format described here is the one applyFoldReply parses, and the five kind words
    // are those of MemoryKinds::raw. A key or kind renamed on one side only would have its items
    // skipped or the reply refused.
    static const QString prompt = QStringLiteral(
        "You keep a person's memory for their workspace assistant, like Claude's memory: short titled notes in five "
        "kinds. profile: who they are, what they do, how they like things done (usually one entry, \"Profile\"). "
        "topic: a subject they study or work on. area: a part of their life or work, such as a company, a course or "
        "a home. person: someone they mention. project: something they're doing with an end.\n"
        "Read the conversation and note what's worth knowing next time: facts about them and their work, what "
        "they're doing and when, preferences, names. A company, course, team or place they mention working on gets "
        "an area entry of its own (what it is, and what's being done, dated), even when their profile names it; a "
        "subject they study gets a topic. Skip small talk, passing requests with nothing lasting in them, and what's "
        "already noted. Don't copy what's in their files (the assistant can search those): note what the "
        "conversation says about them and what they did. Write plainly about them, in the third person by name if "
        "you know it; never about files, the assistant or this process.\n"
        "Reply with JSON only: {\"save\":[{\"id\":\"…\",\"kind\":\"area\",\"title\":\"TravelSmart\",\"summary\":"
        "\"One line: what it is.\",\"body\":\"The note: what it is, what was done or decided and when (dated, e.g. "
        "11 Oct: …).\"}]}\n"
        "To update an entry, give its id and its whole new body (keep what's still true, add the new). New entries "
        "have no id. Nothing worth noting: {\"save\":[]}");
    return prompt;
}

QStringList arguments()
{
    return CoworkerRunner::oneShotArguments(systemPrompt());
}

QString clipForFold(const QString& text, int limit)
{
    // The match starts at the label's closing bracket, which the replacement puts back:
    // "[Plan](node:12)" becomes "[Plan]". Links of other forms stay whole.
    static const QRegularExpression links(QStringLiteral("\\]\\(node:[^)]+\\)"));
    // Links are shortened before the length is measured, so their targets don't use up the limit
    // and the cut can't fall inside one.
    QString clipped = QString(text).replace(links, QStringLiteral("]"));
    if (characterCount(clipped) > limit) clipped = firstCharacters(clipped, limit) + QStringLiteral("…");
    return clipped;
}

QString foldPrompt(const CoworkerThread& thread, const QList<CoworkerTurn>& turns, const MemoryEntries& entries,
                   const MemoryEntries& shown, const QStringList& forgotten)
{
    QString prompt = QStringLiteral("Today: ") +
                     QLocale::system().toString(QDate::currentDate(), QStringLiteral("dddd d MMMM yyyy"));
    prompt += QStringLiteral("\nMemory so far:\n");
    QStringList lines;
    QSet<QString> shownIDs;
    // These entries go in with their note, because the run may only rewrite a body it has read.
    // The others follow with title and summary alone.
    for (const MemoryEntry& entry : shown) {
        shownIDs.insert(entry.id);
        lines.append(QStringLiteral("- id ") + entry.id + QStringLiteral(" [") + MemoryKinds::raw(entry.kind) +
                     QStringLiteral("] ") + entry.title + QStringLiteral(": ") + entry.summary +
                     QStringLiteral("\n  note: ") + clipForFold(entry.body, 4000));
    }
    int others = 0;
    for (const MemoryEntry& entry : entries) {
        if (shownIDs.contains(entry.id)) continue;
        // Counts only entries not listed above: the 41st ends the loop, so 40 are added, the first
        // ones in the given order.
        if (++others > 40) break;
        lines.append(QStringLiteral("- id ") + entry.id + QStringLiteral(" [") + MemoryKinds::raw(entry.kind) +
                     QStringLiteral("] ") + entry.title + QStringLiteral(": ") + entry.summary);
    }
    prompt += lines.isEmpty() ? QStringLiteral("(empty)") : lines.join(u'\n');
    // Only the first 40 titles are named to the run. applyFoldReply checks titles against the
    // store's own list, not this shortened one.
    if (!forgotten.isEmpty())
        prompt += QStringLiteral("\nForgotten on purpose (never note these again): ") +
                  forgotten.mid(0, 40).join(QStringLiteral(", "));
    prompt += QStringLiteral("\n\nThe conversation (\"") + thread.title + QStringLiteral("\"):\n");
    QStringList said;
    // Keeps the last ten turns: 14 turns start at index 4, while 4 turns would give -6 and are
    // held at 0.
    for (const CoworkerTurn& turn : turns.mid(std::max<qsizetype>(0, turns.size() - 10)))
        said.append(QStringLiteral("Person (") + shortDate(turn.at) + QStringLiteral("): ") +
                    clipForFold(turn.question, 800) + QStringLiteral("\nAssistant: ") + clipForFold(turn.answer, 900));
    return prompt + said.join(QStringLiteral("\n\n"));
}

int doneTurns(const CoworkerThread& thread)
{
    // Counts small talk and failed turns too, as `folded` in newTurns does; the two counts must be
    // taken the same way.
    return int(std::count_if(thread.turns.cbegin(), thread.turns.cend(), [](const CoworkerTurn& t) { return t.done; }));
}

QList<CoworkerTurn> newTurns(const CoworkerThread& thread, int folded)
{
    QList<CoworkerTurn> turns;
    int seen = 0;
    for (const CoworkerTurn& turn : thread.turns) {
        if (!turn.done) continue;
        // Counted before the filters below, so that `folded` is a position among the done turns.
        // With A, a small-talk turn and B done and `folded` 2, B is returned; counting after the
        // filters would skip it.
        if (seen++ < folded) continue;
        if (RequestRouting::isSmallTalk(turn.question) || turn.error || turn.simulated.value_or(false)) continue;
        turns.append(turn);
    }
    return turns;
}

int applyFoldReply(const QString& output, const QSet<QString>& shown, const MemoryStore& store)
{
    // Taking the first "{" to the last "}" lets the run wrap its JSON in prose or a code fence. A
    // stray brace in that prose makes the parse fail, which gives -1.
    const qsizetype open = output.indexOf(u'{');
    const qsizetype close = output.lastIndexOf(u'}');
    if (open < 0 || close < 0 || open >= close) return -1;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(output.mid(open, close - open + 1).toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return -1;
    const QJsonValue save = document.object().value(QStringLiteral("save"));
    if (!save.isArray()) return -1;
    const QJsonArray items = save.toArray();
    // Every item is checked before the first save, so a reply answered with -1 has changed nothing
    // in the store.
    for (const QJsonValue& item : items)
        if (!item.isObject()) return -1;
    QSet<QString> forgotten;
    for (const QString& title : store.forgottenTitles()) forgotten.insert(title.toLower());
    int saved = 0;
    // The six are counted by position, skipped items included: a seventh item is not read even
    // when the first was dropped.
    for (qsizetype at = 0; at < std::min<qsizetype>(items.size(), 6); ++at) {
        const QJsonObject item = items.at(at).toObject();
        const std::optional<MemoryKind> kind = MemoryKinds::fromRaw(item.value(QStringLiteral("kind")).toString());
        if (!item.value(QStringLiteral("kind")).isString() || !kind) continue;
        if (!item.value(QStringLiteral("title")).isString()) continue;
        const QString title = item.value(QStringLiteral("title")).toString();
        // Compared by title even when the item carries an id, so an update can't bring a forgotten
        // title back. " travelsmart" is refused if "TravelSmart" was forgotten.
        if (forgotten.contains(title.trimmed().toLower())) continue;
        const QString idText = item.value(QStringLiteral("id")).toString();
        // A missing, empty or non-string id all count as no id.
        const std::optional<QString> id = idText.isEmpty() ? std::nullopt : std::optional<QString>(idText);
        const QString body = item.value(QStringLiteral("body")).toString().trimmed();
        const QString summary = item.value(QStringLiteral("summary")).toString();
        const std::optional<MemoryEntry> existing = store.existing(id, *kind, title);
        QString kept = body;
        // The run never read this entry's note, so its body can't stand in for the whole. "Works
        // at A." with a reply of "Moved to B." keeps both, a blank line between; a reply already
        // contained in the note leaves it as it was. For a shown entry the new body replaces the
        // old.
        if (existing && !shown.contains(existing->id) && !existing->body.isEmpty() && !body.isEmpty())
            kept = existing->body.contains(body) ? existing->body : existing->body + QStringLiteral("\n\n") + body;
        try {
            // A false result or a store failure costs only this item; the loop goes on with the
            // next.
            if (store.save(id, *kind, title, summary, kept)) ++saved;
        } catch (const SQLite::Failure&) {
            // Not kept: not counted.
        }
    }
    return saved;
}

} // namespace corbelia::MemoryFolding
