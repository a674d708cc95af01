#include "automation/TestDriver.h"

#include "automation/PerfMeter.h"
#include "interface/Log.h"
#include "library/Library.h"
#include "platform/UndoManager.h"

#include <QPointF>
#include <array>

namespace corbelia {

namespace {

// What every "lib" sub-verb shares.
struct LibLine {
    Library& library;
    const TestDriver::Line& line;
    QString rest;                 // words 3 onward
    std::optional<QString> place; // word 2, none for "top"
};

using LibBody = void (*)(const LibLine&);

struct LibVerb {
    const char* name;
    int minWords;
    LibBody body;
};

// The canvas and its fans come with their own subsystem; with no canvas
// these sub-verbs do nothing but the wait.
void withoutCanvas(const LibLine&) {}

void place(const LibLine& l)
{
    const QString id = l.line.word(2);
    if (!l.library.nodePtr(id)) return;
    l.library.savePositions({{id, QPointF(l.line.number(3), l.line.number(4))}}, true);
}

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
    LibVerb{"undo", 3, undo},
    LibVerb{"place", 5, place},
    LibVerb{"place-many", 4, placeMany},
    LibVerb{"place-quiet", 4, placeMany},
    LibVerb{"fan", 4, withoutCanvas},
    LibVerb{"fan-add", 4, withoutCanvas},
    LibVerb{"fan-out", 3, withoutCanvas},
    LibVerb{"unstack", 3, withoutCanvas},
    LibVerb{"dup", 3, withoutCanvas},
    LibVerb{"cleanup", 3, withoutCanvas},
    LibVerb{"redo", 3, redo},
};

} // namespace

bool TestDriver::runLibVerb(const Line& line)
{
    if (line.words[0] != u"lib" || line.count() < 3) return false;
    const QString& sub = line.words[1];
    const LibLine l{Library::shared(), line, line.rest(3),
                    line.words[2] == u"top" ? std::nullopt : std::optional<QString>(line.words[2])};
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
