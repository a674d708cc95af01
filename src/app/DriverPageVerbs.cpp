#include "app/DriverPageVerbs.h"

#include "app/AppModel.h"
#include "automation/PageDriver.h"
#include "automation/TestDriver.h"
#include "canvas/model/CanvasModel.h"
#include "library/BackgroundWork.h"
#include "library/Library.h"
#include "library/NodeText.h"
#include "library/SQLite.h"
#include "pages/blocks/BlockGutter.h"
#include "pages/document/OpenPages.h"
#include "pages/editor/PageDrop.h"
#include "pages/editor/PageEditorCoordinator.h"
#include "pages/editor/PageTextView.h"
#include "pages/editor/PageDropTarget.h"
#include "pages/editor/PageUndoSteps.h"
#include "panes/PaneCard.h"
#include "platform/Log.h"
#include "platform/SerialQueue.h"
#include "platform/UndoManager.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QJsonArray>
#include <QTextCursor>
#include <QWidget>
#include <chrono>
#include <cstring>
#include <memory>
#include <sqlite3.h>
#include <thread>

namespace corbelia::DriverPageVerbs {

namespace {

void hold(double seconds)
{
    if (TestDriver* driver = TestDriver::shared()) driver->wait(seconds);
}

QString focusName()
{
    return TestDriver::typeName(QApplication::focusWidget()).value_or(QStringLiteral("nil"));
}

QString yesNo(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

std::optional<PageSettings::Font> fontWord(const QString& word)
{
    if (word == u"default") return PageSettings::Font::standard;
    if (word == u"serif") return PageSettings::Font::serif;
    if (word == u"mono") return PageSettings::Font::mono;
    return std::nullopt;
}

void focus(const QString& verb, PageTextView* view)
{
    if (view) view->setFocus(Qt::OtherFocusReason);
    log(QStringLiteral("TestDriver ") + verb + QStringLiteral(": first responder ") + focusName());
}

void focusEmbed(const QStringList& words)
{
    if (PageTextView* view = embeddedEditor(TestDriver::mainWindow(), words[1])) {
        view->setFocus(Qt::OtherFocusReason);
        QTextCursor cursor = view->textCursor();
        const int length = view->document()->characterCount() - 1;
        cursor.setPosition(words.value(2) == u"end" ? std::max(0, length - 1) : 0);
        view->setTextCursor(cursor);
    }
    const auto* focused = qobject_cast<const PageTextView*>(QApplication::focusWidget());
    log(QStringLiteral("TestDriver focus-embed: first responder ") + focusName() + QStringLiteral(" inEmbed ") +
        yesNo(focused && focused->inEmbed));
}

void pageViews(const QString& pageID)
{
    const auto views = openPageViews(pageID);
    QStringList described;
    for (const auto& [view, dirty] : views) described << viewDescription(*view, dirty);
    log(QStringLiteral("TestDriver pageviews ") + pageID + QStringLiteral(": ") + QString::number(views.size()) +
        QStringLiteral(" — ") + described.join(u' '));
}

// A column of the page's stored row as another connection reads it; none
// without a row or when it cannot be read.
template <typename T> std::optional<T> storedColumn(const QString& databasePath, const QString& pageID,
                                                    const QString& column, T (*read)(SQLite::Statement&))
{
    try {
        SQLite db(databasePath, SQLite::Sharing::threads, SQLite::Opening::existingOnly);
        const std::vector<T> values = db.query<T>(
            QStringLiteral("SELECT ") + column + QStringLiteral(" FROM pages WHERE node_id = ?"), {pageID}, read);
        return values.empty() ? std::nullopt : std::optional<T>(values.front());
    } catch (const SQLite::Failure&) {
        return std::nullopt;
    }
}

std::optional<double> storedStamp(const QString& databasePath, const QString& pageID)
{
    return storedColumn<double>(databasePath, pageID, QStringLiteral("updated_at"),
                                [](SQLite::Statement& s) { return s.double_(0); });
}

// Whether another writer stores the page over the version stamped `before`
// within 30 seconds; blocks the calling thread until then.
bool awaitAnotherWrite(const QString& databasePath, const QString& pageID, const std::optional<double>& before)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (storedStamp(databasePath, pageID) == before && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return storedStamp(databasePath, pageID) != before;
}

// Holds the library's page-write queue, as a slow disk would, until another
// writer stores the page (or 30 seconds pass): a save then looks at the
// stored page, sends its write, and that writer's version lands before the
// write does.
void holdPageWrites(const QString& pageID)
{
    Library& library = Library::shared();
    const QString path = library.databasePath();
    const std::optional<double> before = storedStamp(path, pageID);
    library.work().pageIndex().async([path, pageID, before] { awaitAnotherWrite(path, pageID, before); });
    log(QStringLiteral("TestDriver hold-page-writes: held"));
}

// Types into the focused page and holds the whole window still at once, as
// a busy machine may, until another writer stores the page (or 30 seconds
// pass): the save the typing started cannot run before that writer's
// version is stored, and is overdue when the window goes on. Typed and held
// with no turn of the event loop between, so that the save cannot run first;
// the overdue save then runs before anything else the window has waiting
// (a change notice, a reload of the library), so that it is the save that
// finds that writer's version. Says whether that version holds the words,
// read before the save can store them.
void typeAndHold(const QString& pageID, const QString& words)
{
    TestDriver* driver = TestDriver::shared();
    if (!driver) return;
    const QString path = Library::shared().databasePath();
    const std::optional<double> before = storedStamp(path, pageID);
    driver->typeText(words);
    bool dirty = false;
    for (const auto& [view, waiting] : openPageViews(pageID)) dirty = dirty || waiting;
    log(QStringLiteral("TestDriver type-and-hold: held dirty ") + yesNo(dirty));
    const bool written = awaitAnotherWrite(path, pageID, before);
    const std::optional<QString> other =
        storedColumn<QString>(path, pageID, QStringLiteral("doc"), [](SQLite::Statement& s) { return s.string(0); });
    log(QStringLiteral("TestDriver type-and-hold: the other version holds the words ") +
        yesNo(other && other->contains(words.trimmed())));
    OpenPages::shared().flushSaves(pageID);
    log(QStringLiteral("TestDriver type-and-hold: let go, ") + (written ? QStringLiteral("written") : QStringLiteral("timed out")));
}

// Holds (or lets go of) the saves typing in the page starts, so that what
// another process writes, and its change notice, reach the window while
// the typing waits unsaved.
void holdTypingSaves(const QString& pageID, bool held)
{
    OpenPages::shared().holdTypingSaves(pageID, held);
    log(QStringLiteral("TestDriver hold-typing-saves: ") + (held ? QStringLiteral("held") : QStringLiteral("let go")));
}

// The next transaction the window begins on its own connection, held before
// it takes the write lock until another writer stores the page: whatever
// the window read before it is older than that writer's version, and what
// it writes comes after.
struct HeldWrite {
    QString pageID;
    QString databasePath;
};

int holdAtBegin(unsigned, void* context, void* statement, void*)
{
    auto* step = static_cast<sqlite3_stmt*>(statement);
    const char* sql = sqlite3_sql(step);
    if (!sql || std::strncmp(sql, "BEGIN", 5) != 0) return 0;
    sqlite3_trace_v2(sqlite3_db_handle(step), 0, nullptr, nullptr);
    const std::unique_ptr<HeldWrite> held(static_cast<HeldWrite*>(context));
    const std::optional<double> before = storedStamp(held->databasePath, held->pageID);
    log(QStringLiteral("TestDriver hold-next-write: holding"));
    const bool written = awaitAnotherWrite(held->databasePath, held->pageID, before);
    log(QStringLiteral("TestDriver hold-next-write: let go, ") +
        (written ? QStringLiteral("written") : QStringLiteral("timed out")));
    return 0;
}

void holdNextWrite(const QString& pageID)
{
    Library& library = Library::shared();
    SQLite* db = library.db();
    if (!db) return;
    sqlite3_trace_v2(db->handle(), SQLITE_TRACE_STMT, &holdAtBegin, new HeldWrite{pageID, library.databasePath()});
    log(QStringLiteral("TestDriver hold-next-write: armed"));
}

void pageEmbed(const QString& ids)
{
    CanvasModel* canvas = AppModel::shared().canvas();
    const std::optional<Node>& page = canvas ? canvas->openPage() : std::nullopt;
    const auto views = page ? openPageViews(page->id) : QList<std::pair<PageTextView*, bool>>();
    if (views.isEmpty()) {
        log(QStringLiteral("TestDriver page-embed: no open page"));
        return;
    }
    Library& library = Library::shared();
    QJsonArray blocks;
    for (const QString& id : ids.split(u'|'))
        if (const std::optional<Node> node = library.node(id)) blocks.append(embedNode(*node, library.space()));
    PageTextView& view = *views.front().first;
    const bool inserted = view.drops().insertBlocks(blocks, DropSpot{view.document()->characterCount() - 1, std::nullopt, 0});
    log(QStringLiteral("TestDriver page-embed: ") + yesNo(inserted));
}

// The first open text view of the canvas's open page.
PageTextView* openPageView()
{
    CanvasModel* canvas = AppModel::shared().canvas();
    if (!canvas || !canvas->openPage()) return nullptr;
    const auto views = openPageViews(canvas->openPage()->id);
    return views.isEmpty() ? nullptr : views.front().first;
}

// The view's undo as one history: the text's own steps first, then the
// page's history (earlier versions, settings) once the text has none left.
struct PageUndo {
    bool canUndo = false;
    bool canRedo = false;
    QString undoName;
    QString redoName;
};

PageUndo pageUndo(const PageTextView& view)
{
    const UndoManager* history = view.pageHistory;
    PageUndo undo;
    undo.canUndo = view.undoSteps().canUndo() || (history && history->canUndo());
    undo.canRedo = view.document()->isRedoAvailable() || (history && history->canRedo());
    undo.undoName = view.undoSteps().canUndo() ? view.undoSteps().actionName()
                    : history                  ? history->undoActionName()
                                               : QString();
    undo.redoName = !view.document()->isRedoAvailable() && history ? history->redoActionName() : QString();
    return undo;
}

QString identity(const void* object)
{
    return QString::number(reinterpret_cast<quintptr>(object));
}

void undoState(const PageTextView& view)
{
    const UndoManager* history = view.pageHistory;
    const UndoManager& window = Library::shared().undo();
    const PageUndo undo = pageUndo(view);
    log(QStringLiteral("TestDriver undo-state page ") + identity(history) + QStringLiteral(" can ") +
        yesNo(undo.canUndo) + u'/' + yesNo(undo.canRedo) + QStringLiteral(" level ") +
        QString::number(history ? history->groupingLevel() : -1) + QStringLiteral(" byEvent ") +
        yesNo(history && history->groupsByEvent()) + QStringLiteral(" next '") + undo.undoName +
        QStringLiteral("' window ") + identity(&window) + QStringLiteral(" can ") + yesNo(window.canUndo()) +
        QStringLiteral(" responder ") + focusName());
}

// "pagemove" x y: what hovering costs the page editors. Only the search of
// the views and their move handlers are timed.
void pageMove(const QStringList& words)
{
    QWidget* window = TestDriver::mainWindow();
    if (!window) return;
    const QPointF at = TestDriver::point(words[1], words[2]);
    const QPointF global = window->mapToGlobal(at);
    QElapsedTimer clock;
    clock.start();
    for (PageTextView* view : allPageTextViews(window)) {
        if (!view->isVisible() || view->visibleRegion().isEmpty()) continue;
        QWidget* surface = view->viewport();
        const QPointF local = surface->mapFrom(window, at);
        // Handed to the view, not posted: nothing else sees the move.
        QMouseEvent move(QEvent::MouseMove, local, local, global, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(surface, &move);
    }
    const qint64 elapsed = clock.nsecsElapsed() / 1000;
    QWidget* hit = window->childAt(at.toPoint());
    if (!hit && window->rect().contains(at.toPoint())) hit = window;
    // A text view's surface is its viewport; the view itself is what was hit.
    if (auto* area = hit ? qobject_cast<QAbstractScrollArea*>(hit->parentWidget()) : nullptr;
        area && area->viewport() == hit)
        hit = area;
    log(QStringLiteral("TestDriver pagemove ") + words[1] + u' ' + words[2] + QStringLiteral(": ") +
        TestDriver::cursorName(hit ? hit : window) + QStringLiteral(" · hit ") +
        TestDriver::typeName(hit).value_or(QStringLiteral("nil")) + QStringLiteral(" · keys ") + focusName() +
        QStringLiteral(" · ") + QString::number(elapsed) + QStringLiteral(" µs"));
    hold(0.05);
}

} // namespace

bool runDo(const QStringList& words)
{
    const QString verb = words.value(0);
    if (verb != u"page-undo" && verb != u"page-redo" && verb != u"undo-state") return false;
    PageTextView* view = openPageView();
    if (!view) return true;
    if (verb == u"undo-state") {
        undoState(*view);
        return true;
    }
    // Only a view with a history to act on: its own text steps or the page's.
    if (!view->pageHistory && !view->undoSteps().canUndo() && !view->document()->isRedoAvailable()) return true;
    verb == u"page-undo" ? view->undoSteps().undo() : view->undoSteps().redo();
    const PageUndo undo = pageUndo(*view);
    log(QStringLiteral("TestDriver ") + verb + QStringLiteral(": next undo '") + undo.undoName +
        QStringLiteral("' redo '") + undo.redoName + QStringLiteral("'"));
    return true;
}

QString viewDescription(const PageTextView& view, bool dirty)
{
    bool inPane = false;
    for (const QWidget* up = view.parentWidget(); up && !inPane; up = up->parentWidget())
        inPane = qobject_cast<const PaneCard*>(up) != nullptr;
    const QString role = view.inEmbed ? QStringLiteral("embed") : inPane ? QStringLiteral("pane") : QStringLiteral("main");
    const QWidget* window = view.window();
    const bool inWindow = window && window != &view && window->isWindow();
    const bool first = inWindow && window->focusWidget() == &view;
    QString text = firstCharacters(view.toPlainText(), 40);
    text.replace(QChar::ParagraphSeparator, u'\n');
    text.replace(QStringLiteral("\n"), QStringLiteral(" | "));
    return u'[' + role + QStringLiteral(" window ") + yesNo(inWindow) + QStringLiteral(" first ") + yesNo(first) +
           QStringLiteral(" dirty ") + yesNo(dirty) + QStringLiteral(" \"") + text + QStringLiteral("\" locked ") + yesNo(view.isReadOnly()) + u']';
}

bool run(const QStringList& words, const QString& raw)
{
    if (words.isEmpty()) return false;
    const QString& verb = words[0];
    const qsizetype n = words.size();
    if (verb == u"focus-page" || verb == u"focus-notes") {
        focus(verb, firstPageTextView(TestDriver::mainWindow(), verb == u"focus-notes"));
        hold(0.2);
    } else if (verb == u"focus-embed" && n >= 2) {
        focusEmbed(words);
        hold(0.2);
    } else if (verb == u"pageviews" && n >= 2) {
        pageViews(words[1]);
    } else if (verb == u"hold-page-writes" && n >= 2) {
        holdPageWrites(words[1]);
    } else if (verb == u"hold-next-write" && n >= 2) {
        holdNextWrite(words[1]);
    } else if (verb == u"hold-typing-saves" && n >= 3) {
        holdTypingSaves(words[1], words[2] != u"off");
    } else if (verb == u"type-and-hold" && n >= 3) {
        // The raw line keeps the spaces inside the text.
        QString line = raw;
        while (line.startsWith(u' ')) line.remove(0, 1);
        typeAndHold(words[1], line.mid(verb.size() + 1 + words[1].size() + 1));
    } else if (verb == u"pagefont" && n >= 3) {
        if (const std::optional<PageSettings::Font> font = fontWord(words[2])) OpenPages::shared().setFont(*font, words[1]);
        hold(0.3);
    } else if (verb == u"pagemove" && n >= 3) {
        pageMove(words);
    } else if (verb == u"page-embed" && n >= 2) {
        pageEmbed(words[1]);
        hold(0.3);
    } else {
        return false;
    }
    return true;
}

} // namespace corbelia::DriverPageVerbs
