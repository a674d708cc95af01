#pragma once

#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

class QWidget;

namespace corbelia {

class PageTextView;

// The page-editor half of the test driver: the lines no verb of the driver
// takes are posted with their words, and those whose first word begins
// with "page-" are run here, on the page text view they concern, writing
// lines that begin "PageDriver: ". Main thread only.

// Observes the driver's verb notification, once, in a process started with
// CORBELIA_DRIVER.
void installPageDriver();
// Runs one line, its words; writes zero or more lines.
void runPageCommand(const QStringList& words);
// The page text view the commands act on: the first live view of the page
// shown full-window (none when it has none), else the first page text view
// of the application's windows, in their order.
PageTextView* pageDriverTextView();
// The first page text view of a view tree, parents before children.
PageTextView* firstPageTextView(QWidget* root);
// The first page text view under `root` (parents before children) whose
// notes flag is `notes` and that is not hidden.
PageTextView* firstPageTextView(QWidget* root, bool notes);
// Every page text view under `root`, hidden ones too, in tree order; a page
// text view's own children are not searched.
QList<PageTextView*> allPageTextViews(QWidget* root);
// The first visible embedded editor of the page under `root`.
PageTextView* embeddedEditor(QWidget* root, const QString& pageID);
// The open text views of a page, in the order their editors registered,
// each with whether its save is pending.
QList<std::pair<PageTextView*, bool>> openPageViews(const QString& pageID);

// The commands, by topic; each on the target text view, with its words.
namespace PageDriverCommands {
// Probes and dumps: report, change nothing ("page-hover" hovers).
void probe(PageTextView& view);
void dump(PageTextView& view);
void wheel(PageTextView& view);
void hover(PageTextView& view, const QStringList& words);
void views(PageTextView& view);
// Actions: act as the user would.
void setting(PageTextView& view, const QStringList& words);
void select(PageTextView& view, const QStringList& words);
void pointer(PageTextView& view, const QStringList& words);
void gutter(PageTextView& view, const QStringList& words);
void cell(PageTextView& view, const QStringList& words);
void drop(PageTextView& view, const QStringList& words);
// Logs the layout every time it changes, for a while.
void watch(PageTextView& view, const QStringList& words);

// The forms of the lines: a range "{12, 0}", a rectangle made integral.
QString rangeText(int location, int length);
QRectF integral(const QRectF& rect);
// What of the view's text shows, in its own coordinates.
QRectF visibleRect(const PageTextView& view);
} // namespace PageDriverCommands

} // namespace corbelia
