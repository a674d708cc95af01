#pragma once

#include <QString>

namespace corbelia {

// The sentence of a change in `folder` that failed: when the folder cannot
// be written at all (a read-only disk, no permission), trying again cannot
// help, so the closing "Try again." names the folder instead. Any thread.
QString failureIn(const QString& folder, const QString& sentence);

} // namespace corbelia
