#pragma once

#include <QStringList>

class QMenuBar;

namespace corbelia {

// The driver's "do" verbs that run the window's own commands by name: the
// coworker's panel and conversations, the changeable shortcuts, the update
// flow, undo and redo, and the menu bar. The driver hands each "do" line on through its
// verb notification (it holds the run itself); this answers from the
// application's side. Main thread only.
namespace DriverDoVerbs {
// Observes the driver's verb notification, for these verbs and the canvas
// verbs (DriverCanvasVerbs); once.
void install();
// Runs one "do" line (its words, "do" first); false when no sub-verb here took it.
bool run(const QStringList& words);
// The lines "menu-keys" writes for the File, Edit and View menus of `bar`.
QStringList menuLines(const QMenuBar& bar);
// The canned answer of "fakeask", in Markdown.
QString fakeAnswer();
} // namespace DriverDoVerbs

} // namespace corbelia
