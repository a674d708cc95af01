#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class QWidget;

namespace corbelia {

class PageTextView;

// The driver's verbs that reach the page editors of the window: which text
// view has the keyboard, what the open views of a page hold, a page's font,
// embeds added to the open page, and the window's page writes held until
// another process has stored the page. The driver hands these lines on through
// its verb notification; this takes them on the application's side,
// where the editors live. Main thread only.
namespace DriverPageVerbs {
// Runs one line (its words and its raw text); false when no verb here took it.
bool run(const QStringList& words, const QString& raw);

// "do page-undo", "do page-redo" and "do undo-state" (the words after "do"):
// the open page's first view and its undo; false for other sub-verbs. Each
// writes nothing without an open page and its view.
bool runDo(const QStringList& words);

// "[role window W first F dirty D \"text\"]" for one open view of a page.
QString viewDescription(const PageTextView& view, bool dirty);
} // namespace DriverPageVerbs

} // namespace corbelia
