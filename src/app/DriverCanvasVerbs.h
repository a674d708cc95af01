#pragma once

#include <QStringList>

namespace corbelia {

// The driver's verbs that steer the window's canvas and read card notes:
// zoom, selection, the open spread, card positions and notes. The driver
// hands these lines on through its verb notification; this takes them on
// the application's side (DriverDoVerbs::install hands them here), where the
// window's canvas lives. Main thread only.
namespace DriverCanvasVerbs {
// Runs one line (its words and its raw text); false when no verb here took it.
bool run(const QStringList& words, const QString& raw);
} // namespace DriverCanvasVerbs

} // namespace corbelia
