#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace corbelia {

// The undo log of a coworker turn: one JSON object per line, each naming in
// "op" how to take one change back. The tool server appends the changes its
// tools make; the application appends those it makes on screen. The file
// lives in the coworker's folder, owner-only, and its path comes from the
// turn's id, never from what a stored turn says.
namespace UndoLog {

// "undo-" + id + ".jsonl" in the folder, or none when the id is not a
// canonical upper-case UUID (it becomes part of a path).
std::optional<QString> path(const QString& folder, const QString& turnID);

// The records of a log's text, in file order: lines that are JSON objects
// with a known "op".
QList<QJsonObject> records(const QByteArray& text);

// Whether a card is still where the coworker left it: true without both
// "afterX" and "afterY"; else both within less than 0.5.
bool stillInPlace(const QJsonObject& item, double x, double y);

// The sentence of an undo that left changed items alone; the title names
// the one item when there is one.
QString changedSinceMessage(qsizetype count, const std::optional<QString>& title);

} // namespace UndoLog

} // namespace corbelia
