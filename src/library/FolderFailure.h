#pragma once

#include <QString>

namespace corbelia {

// The sentence of a change in `folder` that failed: when the folder cannot
// be written at all (a read-only disk, no permission), trying again cannot
// help, so the closing "Try again." names the folder instead. Any thread.
QString failureIn(const QString& folder, const QString& sentence);

// The sentence as failureIn() words it for a folder that cannot be written,
// without asking the folder: for a change the database refused as read-only
// (SQLite::Failure::readOnly()), `folder` being the library's. Any thread.
QString unchangeableIn(const QString& folder, const QString& sentence);

} // namespace corbelia
