#pragma once

#include <QJsonObject>
#include <QString>

namespace corbelia {

// The change log of one coworker turn: a file of JSON lines, one record per
// change, from which the application undoes the turn as one step. The tool
// server and the application both append to it, one whole line per write.
namespace ChangeLog {

// Appends the record as one line to the file at `path`, made owner-only
// (0600) when new and never followed through a symbolic link. False when
// the record could not be written whole.
bool appendToUndoLog(const QJsonObject& record, const QString& path);

} // namespace ChangeLog

} // namespace corbelia
