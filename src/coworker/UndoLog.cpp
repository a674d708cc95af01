/*
 * Turns a turn's id into its log path, the log's text into records and the outcome of an undo into
 * a sentence, touching no file itself: callers do the reading, writing and undoing.
 */
#include "coworker/UndoLog.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>
#include <cmath>

namespace corbelia::UndoLog {

std::optional<QString> path(const QString& folder, const QString& turnID)
{
    // Matched before the id is joined to the folder, since a slash or dots in it would lead to
    // another place.
    static const QRegularExpression uuid(
        QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
    if (!uuid.match(turnID).hasMatch()) return std::nullopt;
    return folder + QStringLiteral("/undo-") + turnID + QStringLiteral(".jsonl");
}

QList<QJsonObject> records(const QByteArray& text)
{
    // A record whose "op" is missing here is dropped by the loop below, so a new operation must be
    // added to this set.
    static const QSet<QString> ops = {
        QStringLiteral("trash"), QStringLiteral("restore"), QStringLiteral("rename"),     QStringLiteral("color"),
        QStringLiteral("positions"), QStringLiteral("position"), QStringLiteral("move"),  QStringLiteral("page"),
        QStringLiteral("forget"), QStringLiteral("link-notes"), QStringLiteral("fan")};
    QList<QJsonObject> out;
    for (const QByteArray& line : text.split('\n')) {
        if (line.trimmed().isEmpty()) continue;
        const QJsonDocument parsed = QJsonDocument::fromJson(line);
        // A broken or half-written line is skipped alone; the lines after it are still read.
        if (!parsed.isObject()) continue;
        const QJsonValue op = parsed.object().value(QStringLiteral("op"));
        if (!op.isString() || !ops.contains(op.toString())) continue;
        out.append(parsed.object());
    }
    return out;
}

bool stillInPlace(const QJsonObject& item, double x, double y)
{
    const QJsonValue afterX = item.value(QStringLiteral("afterX"));
    const QJsonValue afterY = item.value(QStringLiteral("afterY"));
    if (!afterX.isDouble() || !afterY.isDouble()) return true;
    // With afterX 100, a card at 100.4 still counts as in place and one at 100.5 as moved.
    return std::abs(x - afterX.toDouble()) < 0.5 && std::abs(y - afterY.toDouble()) < 0.5;
}

QString changedSinceMessage(qsizetype count, const std::optional<QString>& title)
{
    if (count >= 2)
        return QString::number(count) + QStringLiteral(" items were changed since, so they were left as they are");
    if (title && !title->isEmpty()) return QStringLiteral("“") + *title + QStringLiteral("” was changed since, so it was left as it is");
    return QStringLiteral("One item was changed since, so it was left as it is");
}

} // namespace corbelia::UndoLog
