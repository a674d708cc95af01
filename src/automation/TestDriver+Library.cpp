/*
 * Runs the "lib" lines of a test script, which drive the library, its fans, the shown canvas and
 * the undo journal. runLibVerb packs the line into a LibLine, looks the sub-verb up in the
 * libVerbs table, calls that row's function and then pauses the script. Functions that work
 * through the canvas get it from shownCanvas and do nothing, or fall back to the library, when
 * there is none. Those with a result to report write it to the log after the sub-verb's name,
 * often with "-" for nothing.
 */
#include "automation/TestDriver.h"

#include "automation/PerfMeter.h"
#include "canvas/model/CanvasModel.h"
#include "canvas/cards/Fans.h"
#include "platform/Log.h"
#include "library/Library.h"
#include "library/AppControl.h"
#include "library/UndoJournal.h"
#include "platform/MainThread.h"
#include "platform/UndoManager.h"

#include <QPointF>
#include <QPointer>
#include <array>

namespace corbelia {

namespace {

// What every "lib" sub-verb shares.
struct LibLine {
    // Both references are borrowed for the length of one runLibVerb call; work that may run later
    // has to copy what it needs, as write does.
    Library& library;
    const TestDriver::Line& line;
    QString rest;                 // words 3 onward
    std::optional<QString> place; // word 2, none for "top"
};

using LibBody = void (*)(const LibLine&);

// minWords counts the whole line, "lib" and the sub-verb included, so 3 means one argument.
struct LibVerb {
    const char* name;
    int minWords;
    LibBody body;
};

CanvasModel* shownCanvas()
{
    return TestDriver::canvas ? TestDriver::canvas() : nullptr;
}

QString yes(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

std::optional<QString> placeWord(const QString& word)
{
    return word == u"top" ? std::nullopt : std::optional<QString>(word);
}

void rename(const LibLine& l)
{
    log(QStringLiteral("TestDriver lib rename: ") + yes(l.library.rename(l.line.word(2), l.rest)));
}

void icon(const LibLine& l)
{
    // A lone "-" stands for no icon. The node is read again after the change, so the log shows
    // what the library holds rather than what was asked for; "-" there means no icon or no such
    // item.
    const QString id = l.line.word(2);
    l.library.setIcon(id, l.rest == u"-" ? std::nullopt : std::optional<QString>(l.rest));
    const std::optional<Node> node = l.library.node(id);
    log(QStringLiteral("TestDriver lib icon: ") + (node && node->icon ? *node->icon : QStringLiteral("-")));
}

// What the window's model holds of an item now (another process may have written it).
void title(const LibLine& l)
{
    const std::optional<Node> node = l.library.node(l.line.word(2));
    log(QStringLiteral("TestDriver lib title: ") + (node ? node->title : QStringLiteral("-")));
}

void color(const LibLine& l)
{
    // Text that names no colour changes nothing and leaves no log line.
    if (const std::optional<NodeColor> color = nodeColorFromText(l.line.word(3)))
        l.library.setColor({l.line.word(2)}, *color);
}

void move(const LibLine& l)
{
    // Here word 2 is the item and word 3 the place, so l.place, which is read from word 2, does
    // not apply.
    log(QStringLiteral("TestDriver lib move: ") +
        TestDriver::listText(l.library.move({l.line.word(2)}, placeWord(l.line.word(3)))));
}

void moveMany(const LibLine& l)
{
    // The place comes first and the items after it: "lib move-many top a b" moves a and b to the
    // top level.
    const QStringList moved = l.library.move(l.line.words.mid(3), l.place);
    Fans::shared().followMovedItems();
    log(QStringLiteral("TestDriver lib move-many: ") + TestDriver::listText(moved));
}

void fan(const LibLine& l)
{
    const std::optional<QString> id = Fans::shared().make(l.line.words.mid(2), std::nullopt);
    log(QStringLiteral("TestDriver lib fan: ") + id.value_or(QStringLiteral("-")));
}

void fanAdd(const LibLine& l)
{
    // The order turns round here: word 3 is what is added, word 2 the fan that gets it.
    Fans::shared().add({l.line.word(3)}, l.line.word(2));
}

void fanOut(const LibLine& l)
{
    if (CanvasModel* canvas = shownCanvas()) canvas->takeOutOfFan(l.line.word(2));
}

void unstack(const LibLine& l)
{
    Fans::shared().unstack(l.line.word(2));
}

void duplicate(const LibLine& l)
{
    if (CanvasModel* canvas = shownCanvas()) canvas->duplicate(l.line.words.mid(2));
}

void cleanUp(const LibLine&)
{
    if (CanvasModel* canvas = shownCanvas()) canvas->cleanUp(CleanUpOrder::position, true);
}

void trash(const LibLine& l)
{
    log(QStringLiteral("TestDriver lib trash: ") + TestDriver::listText(l.library.moveToTrash({l.line.word(2)})));
}

void restore(const LibLine& l)
{
    log(QStringLiteral("TestDriver lib restore: ") + TestDriver::listText(l.library.putBack({l.line.word(2)})));
}

void forget(const LibLine& l)
{
    l.library.deleteForGood({l.line.word(2)});
}

void newItem(const LibLine& l, NodeKind kind, const QString& reply)
{
    const std::optional<Node> node = l.library.newNode(kind, l.rest, l.place, QPointF());
    log(reply + (node ? node->id : QStringLiteral("-")));
}

void page(const LibLine& l)
{
    newItem(l, NodeKind::page, QStringLiteral("TestDriver lib page: "));
}

void folder(const LibLine& l)
{
    newItem(l, NodeKind::folder, QStringLiteral("TestDriver lib folder: "));
}

void link(const LibLine& l)
{
    // Paths are parted by "|", so that they may hold spaces.
    const QStringList paths = TestDriver::fileURLs(l.rest.split(u'|'));
    // The canvas places, selects and shows them; without one (or for the
    // top level while a folder is shown) they are copied straight into the place.
    CanvasModel* canvas = shownCanvas();
    // With a folder shown, "lib link top a.png" goes to the library, while the same line with an
    // id in place of "top" goes to the canvas.
    if (canvas && (l.place || !canvas->folderID()))
        canvas->addFiles(paths, std::nullopt, l.place);
    else
        l.library.addFiles(paths, l.place);
}

void save(const LibLine& l)
{
    try {
        l.library.saveFileNow(l.line.word(2), l.rest.toUtf8());
        log(QStringLiteral("TestDriver lib save: ok"));
    } catch (...) {
        // Called inside the handler, while the exception is still the current one, since it is
        // given no argument to read it from.
        log(QStringLiteral("TestDriver lib save: ") + TestDriver::failureText(FileEdits::currentFailure()));
    }
}

void write(const LibLine& l)
{
    // The work may outlive the LibLine and the library: the id and the data are copied, and the
    // guarded pointer makes it do nothing once the library is gone.
    onMain([library = QPointer<Library>(&l.library), id = l.line.word(2), data = l.rest.toUtf8()] {
        if (library) TestDriver::libWrite(*library, id, data);
    });
}

void saveOriginals(const LibLine&)
{
    log(QStringLiteral("TestDriver lib save-originals: ") + yes(FileEdits::saveOriginals) +
        QStringLiteral(" (edits never save the originals now)"));
}

void finderVersion(const LibLine& l)
{
    const QString id = l.line.word(2);
    // The report comes first: going back changes both answers.
    const QString report =
        yes(l.library.hasEditOriginal(id)) + u' ' + l.library.editOriginalURL(id).value_or(QStringLiteral("-"));
    // The restore must not join the expression that builds the report: the operands of + have no
    // fixed order of evaluation, so it could run before the two questions are answered.
    log(QStringLiteral("TestDriver lib finder-version: ") + report + u' ' + yes(l.library.restoreFinderVersion(id)));
}

void tmpImage(const LibLine& l)
{
    TestDriver::tmpImage(l.place);
}

void journal(const LibLine&)
{
    UndoJournal::shared().flush();
    log(QStringLiteral("TestDriver lib journal: ") + UndoJournal::shared().historyText());
}

void notes(const LibLine& l)
{
    const QString id = l.line.word(2);
    const Node* node = l.library.nodePtr(id);
    // Unknown ids count as links, as the cards of links keep their notes apart.
    const bool isFile = node && node->kind == NodeKind::file;
    // Read before the save below replaces it, as the journal is given both the old and the new
    // text. Missing notes and empty ones both become an empty string.
    const QString before = (isFile ? l.library.fileNotes(id) : l.library.linkNotes(id)).value_or(QString());
    if (isFile)
        l.library.saveFileNotes(id, l.rest);
    else
        l.library.saveLinkNotes(id, l.rest);
    UndoJournal::shared().recordNotesEdit(id, before, l.rest);
}

void coworkerStep(const LibLine& l)
{
    UndoJournal::shared().recordCoworkerChanges(l.line.word(2));
}

void coworkerChip(const LibLine& l)
{
    // The coworker gives the library its undo of a turn; without a coworker nothing is undone.
    if (CoworkerTurns* turns = CoworkerTurns::current()) turns->undo(l.line.word(2));
}

void place(const LibLine& l)
{
    const QString id = l.line.word(2);
    if (!l.library.nodePtr(id)) return;
    l.library.savePositions({{id, QPointF(l.line.number(3), l.line.number(4))}}, true);
}

// Serves two sub-verbs: "place-many" and "place-quiet" differ only in the flag passed to
// savePositions. Word 2 is a sideways shift, so with 40 a card at 100,20 goes to 140,20. Ids not
// found are skipped, and an id given twice counts once, as the points are keyed by id.
void placeMany(const LibLine& l)
{
    const double dx = l.line.number(2);
    QHash<QString, QPointF> points;
    for (int i = 3; i < l.line.count(); ++i)
        if (const Node* node = l.library.nodePtr(l.line.words[i])) points.insert(node->id, {node->x + dx, node->y});
    const double t0 = monotonicSeconds();
    l.library.savePositions(points, l.line.word(1) == u"place-many");
    const double t1 = monotonicSeconds();
    // Close the step now rather than at the end of the event-loop turn, so
    // that the second time covers handing it to the journal.
    l.library.undo().closeEventGroup();
    log(QStringLiteral("TestDriver lib place-many: ") + QString::number(points.size()) + QStringLiteral(" cards moved in ") +
        QString::asprintf("%.2f", (t1 - t0) * 1000) + QStringLiteral(" ms, step closed and handed to the journal in ") +
        QString::asprintf("%.2f", (monotonicSeconds() - t1) * 1000) + QStringLiteral(" ms"));
}

// Needs a third word although nothing reads it: "lib undo -" works, while a bare "lib undo" is not
// taken as a lib line at all. The same goes for redo, journal and cleanup.
void undo(const LibLine& l)
{
    l.library.undo().undo();
    log(QStringLiteral("TestDriver lib undo: done"));
}

void redo(const LibLine& l)
{
    l.library.undo().redo();
    log(QStringLiteral("TestDriver lib redo: done"));
}

// Tried in this order; a line shorter than a row's minimum goes on to the next rows.
const std::array libVerbs = {
    LibVerb{"link", 3, link},
    LibVerb{"rename", 3, rename},
    LibVerb{"icon", 3, icon},
    LibVerb{"title", 3, title},
    LibVerb{"move", 4, move},
    LibVerb{"trash", 3, trash},
    LibVerb{"restore", 3, restore},
    LibVerb{"forget", 3, forget},
    LibVerb{"page", 3, page},
    LibVerb{"folder", 3, folder},
    LibVerb{"save", 3, save},
    LibVerb{"write", 3, write},
    LibVerb{"tmpimage", 3, tmpImage},
    LibVerb{"undo", 3, undo},
    LibVerb{"save-originals", 3, saveOriginals},
    LibVerb{"finder-version", 3, finderVersion},
    LibVerb{"journal", 3, journal},
    LibVerb{"color", 4, color},
    LibVerb{"place", 5, place},
    LibVerb{"place-many", 4, placeMany},
    LibVerb{"place-quiet", 4, placeMany},
    LibVerb{"fan", 4, fan},
    LibVerb{"fan-add", 4, fanAdd},
    LibVerb{"fan-out", 3, fanOut},
    LibVerb{"unstack", 3, unstack},
    LibVerb{"dup", 3, duplicate},
    LibVerb{"cleanup", 3, cleanUp},
    LibVerb{"redo", 3, redo},
    LibVerb{"move-many", 4, moveMany},
    LibVerb{"notes", 3, notes},
    LibVerb{"cw-step", 3, coworkerStep},
    LibVerb{"cw-chip", 3, coworkerChip},
};

} // namespace

// A "lib" line of three words or more counts as handled even when no row fits. "lib color ID" has
// 3 words but color needs 4, so it logs that there is no such verb and still returns true.
bool TestDriver::runLibVerb(const Line& line)
{
    if (line.words[0] != u"lib" || line.count() < 3) return false;
    const QString& sub = line.words[1];
    // The place is filled in for every sub-verb, even where word 2 is an item's id; only the
    // functions that expect a place there may read it.
    const LibLine l{Library::shared(), line, line.rest(3), placeWord(line.words[2])};
    const auto row = std::find_if(libVerbs.begin(), libVerbs.end(), [&](const LibVerb& verb) {
        return sub == QLatin1String(verb.name) && line.count() >= verb.minWords;
    });
    if (row != libVerbs.end())
        row->body(l);
    else
        log(QStringLiteral("TestDriver: no lib verb ") + sub);
    wait(0.3);
    return true;
}

} // namespace corbelia
