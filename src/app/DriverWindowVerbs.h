#pragma once

#include <QStringList>

namespace corbelia {

// The driver's verbs that run the window's own commands and report what
// they left: Undo and Redo with the test fan's fate, opening an item as the
// palette or an embed does, the navigation history, the picture sheet and
// the feedback address.
// The driver hands these lines on through its verb notification; this takes
// them on the application's side. Main thread only.
namespace DriverWindowVerbs {
// Runs one line (its words); false when no verb here took it.
bool run(const QStringList& words);
} // namespace DriverWindowVerbs

} // namespace corbelia
