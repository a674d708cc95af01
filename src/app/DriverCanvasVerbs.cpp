/*
 * Turns one line of words from the test driver into calls on the application's canvas and library.
 * The line first goes through the card, fan and chrome verbs, then through those for zoom,
 * selection, positions and notes; a verb matches by its name and a minimum word count. Answers go
 * out as log lines, and most verbs that change the canvas then wait a moment through the driver. A
 * drag spans several lines: a hold verb presses and moves the card, and a later release verb ends
 * it, with the state in between kept by the canvas.
 */
#include "app/DriverCanvasVerbs.h"

#include "app/AppModel.h"
#include "automation/TestDriver.h"
#include "canvas/model/CanvasClipboard.h"
#include "canvas/model/CanvasMenus.h"
#include "canvas/model/CanvasModel.h"
#include "library/Library.h"
#include "platform/Log.h"
#include "platform/Notifications.h"
#include "viewers/Viewer.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QTimer>

namespace corbelia::DriverCanvasVerbs {

namespace {

// Without a shared driver there is no pause, and the verb returns at once.
void hold(double seconds)
{
    if (TestDriver* driver = TestDriver::shared()) driver->wait(seconds);
}

void noItem(const QString& id)
{
    log(QStringLiteral("TestDriver: no item ") + id);
}

// Everything after the verb, the id and one space each.
QString notesText(const QString& raw, const QString& id)
{
    qsizetype start = 0;
    while (start < raw.size() && raw[start] == u' ') ++start;
    // The 10 is "notes-set" and its space, so the cut relies on single spaces: in "notes-set ab12
    // Hello" the text starts at 10 + 4 + 1 = 15. A typed backslash and n becomes a line break,
    // which lets one line carry several lines of notes.
    return raw.mid(start + 10 + id.size() + 1).replace(QStringLiteral("\\n"), QStringLiteral("\n"));
}

std::optional<double> number(const QString& word)
{
    bool ok = false;
    const double value = word.toDouble(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

// Presses a card at `from` and drags it in `steps` equal moves to `to`,
// as the card's own gesture reports them.
void pressAndDrag(CanvasModel& canvas, const QString& key, QPointF from, QPointF to, const QList<double>& steps)
{
    // The press with no offset starts the gesture. Each step then gives the whole offset from the
    // start, not the distance since the last step: from (100, 100) to (300, 100), the fraction
    // 0.25 reports (150, 100) with offset (50, 0). Nothing here lets go of the card.
    canvas.pressCard(key, from, QSizeF(0, 0));
    for (double f : steps) {
        const QPointF d = (to - from) * f;
        canvas.pressCard(key, from + d, QSizeF(d.x(), d.y()));
    }
}

// True means the verb and its word count matched, even if there was no canvas or no such card to
// act on.
bool runCardVerb(CanvasModel* canvas, const QStringList& words)
{
    const QString& verb = words[0];
    const qsizetype n = words.size();
    if (verb == u"fan-spread" && n >= 2) {
        // Takes an id and makes the fan's key from it, while fan-open below takes the key itself.
        if (canvas) canvas->openSpread(CanvasModel::fanKey(words[1]));
        hold(0.5);
    } else if (verb == u"fan-open" && n >= 2) {
        if (canvas) canvas->openSpread(words[1]);
        hold(0.3);
    } else if (verb == u"spread-focus" && n >= 2) {
        bool ok = false;
        const int index = words[1].toInt(&ok);
        if (ok && canvas) canvas->setSpreadFocus(index, true);
        hold(0.2);
    } else if (verb == u"fan-hold" && n >= 4) {
        const QString key = CanvasModel::fanKey(words[1]);
        if (const std::optional<QRectF> rect = canvas ? canvas->screenRect(key) : std::nullopt) {
            // The two words are an offset from the fan's centre, and one that is no number counts
            // as 0. In card-hold they are the point to reach, and a bad one cancels the drag.
            const QPointF d(number(words[2]).value_or(0), number(words[3]).value_or(0));
            pressAndDrag(*canvas, key, rect->center(), rect->center() + d, {0.25, 0.5, 0.75, 1.0});
        }
        hold(0.3);
    } else if (verb == u"card-hold" && n >= 4) {
        const std::optional<QRectF> rect = canvas ? canvas->screenRect(words[1]) : std::nullopt;
        const std::optional<double> x = number(words[2]);
        const std::optional<double> y = number(words[3]);
        if (rect && x && y) {
            pressAndDrag(*canvas, words[1], rect->center(), QPointF(*x, *y), {0.125, 0.25, 0.375, 0.5, 0.625, 0.75, 0.875, 1});
            // Read while the card is still held, after the last move. The first target set wins,
            // in the order up, drop, fan.
            QString over = QStringLiteral("nothing");
            if (const auto& up = canvas->upTarget())
                over = up->key;
            else if (const auto& drop = canvas->dropTarget())
                over = *drop;
            else if (const auto& fan = canvas->fanTarget())
                over = *fan;
            log(QStringLiteral("TestDriver card-hold: over ") + over);
        }
        hold(0.3);
    } else if (verb == u"card-release" && n >= 2) {
        if (canvas) canvas->endDrag(words[1]);
        hold(0.3);
    } else if (verb == u"card-menu" && n >= 2) {
        if (const std::optional<QRectF> rect = canvas ? canvas->screenRect(words[1]) : std::nullopt) {
            // A card already selected leaves the selection alone, so a selection of several cards
            // survives opening the menu.
            if (!canvas->selection().contains(words[1])) canvas->select({words[1]}, false);
            const QRectF frame = canvas->frameInWindow();
            const double zoom = canvas->camera().zoom;
            // From canvas to window coordinates, at a spot inside the card's top right that scales
            // with the zoom. With the frame at (200, 50), a card's right at 500 and top at 100,
            // and zoom 0.5, the menu opens at (692, 188).
            const QPointF at(frame.left() + rect->right() - 16 * zoom, frame.top() + rect->top() + 76 * zoom);
            CanvasMenus::showCardMenu(*canvas, words[1], QRectF(at, QSizeF(0, 0)));
        }
        hold(0.4);
    } else if (verb == u"card-frame" && n >= 2) {
        // Where a card is drawn in the window, for a test that looks at its face in a shot.
        const std::optional<QRectF> rect = canvas ? canvas->screenRect(words[1]) : std::nullopt;
        log(QStringLiteral("TestDriver card-frame: ") +
            (rect ? TestDriver::rectText(rect->translated(canvas->frameInWindow().topLeft())) : QStringLiteral("none")));
    } else if (verb == u"chrome-frame" && n >= 2) {
        // Where a control of the canvas's chrome (the dock, its upload
        // button, the zoom) is drawn in the window, for a test that points at it.
        const bool shown = canvas && canvas->chromeFrames().contains(words[1]);
        log(QStringLiteral("TestDriver chrome-frame: ") +
            (shown ? TestDriver::rectText(canvas->chromeFrames().value(words[1])) : QStringLiteral("none")));
    } else if (verb == u"canvaspaste") {
        // The board as it is, without the key window the Paste command asks for.
        const QMimeData* board = QGuiApplication::clipboard()->mimeData();
        const bool pasted = canvas && board && canvas->paste(*board, CanvasClipboard::changeCount());
        log(QStringLiteral("TestDriver canvaspaste: ") + (pasted ? QStringLiteral("true") : QStringLiteral("false")));
    } else {
        return false;
    }
    return true;
}

} // namespace

bool run(const QStringList& words, const QString& raw)
{
    // Both verb chains read the first word unchecked, so an empty line must stop here.
    if (words.isEmpty()) return false;
    const QString& verb = words[0];
    const qsizetype n = words.size();
    CanvasModel* canvas = AppModel::shared().canvas();
    Library& library = Library::shared();
    if (runCardVerb(canvas, words)) return true;
    if (verb == u"fan") {
        if (canvas) canvas->runFanVerb(words);
    } else if (verb == u"zoomto" && n >= 2) {
        bool ok = false;
        const double zoom = words[1].toDouble(&ok);
        // Around the viewport's centre; a third word asks for the glide.
        if (ok && canvas) canvas->zoom(zoom, std::nullopt, n >= 3);
        hold(0.1);
    } else if (verb == u"select-all") {
        if (canvas) canvas->selectAll();
        hold(0.3);
    } else if (verb == u"selectid" && n >= 2) {
        const std::optional<Node> node = library.node(words[1]);
        if (!node || !canvas) {
            noItem(words[1]);
            return true;
        }
        Viewer::shared().close();
        canvas->show(node->parentID);
        canvas->select({node->id}, false);
        QPointer<CanvasModel> model = canvas;
        // Revealing waits for the event loop, after the folder is shown and the card selected. The
        // id is copied because the node is gone by then, and the canvas may be too.
        QTimer::singleShot(0, canvas, [model, id = node->id] {
            if (model) model->reveal(id);
        });
        hold(0.3);
    } else if (verb == u"fan-close") {
        if (canvas) canvas->closeSpread(false);
        hold(0.3);
    } else if (verb == u"nudge" && n >= 2) {
        // Moves the stored position by 1 in x, so (120, 80) becomes (121, 80), through the library
        // and without needing a canvas. An unknown id is passed over without a log line.
        if (const std::optional<Node> node = library.node(words[1]))
            library.savePositions({{node->id, QPointF(node->x + 1, node->y)}});
    } else if (verb == u"notes-set" && n >= 3) {
        const std::optional<Node> node = library.node(words[1]);
        if (!node) {
            noItem(words[1]);
            return true;
        }
        const QString text = notesText(raw, words[1]);
        const bool isLink = node->kind == NodeKind::link;
        // Every kind but a link takes the file path. The log shows what the save returned, not the
        // text handed in.
        const QString kept = isLink ? library.saveLinkNotes(node->id, text) : library.saveFileNotes(node->id, text);
        // Both notifications go out whatever the kind, so listeners to either one hear of the
        // change.
        Notifications::shared().post(QStringLiteral("app.corbelia.link-notes-changed"), node->id);
        Notifications::shared().post(QStringLiteral("app.corbelia.file-notes-changed"), node->id);
        log(QStringLiteral("TestDriver notes-set kept:\n") + kept);
        hold(0.3);
    } else if (verb == u"notes-get" && n >= 2) {
        const std::optional<Node> node = library.node(words[1]);
        if (!node) {
            noItem(words[1]);
            return true;
        }
        const bool isLink = node->kind == NodeKind::link;
        const std::optional<QString> plain = isLink ? library.linkNotes(node->id) : library.fileNotes(node->id);
        // The same notes are asked for in two forms, and "(none)" marks a missing one, while empty
        // notes print as nothing.
        const std::optional<QString> coworker = library.notesText(node->id, isLink);
        log(QStringLiteral("TestDriver notes-get plain:\n") + plain.value_or(QStringLiteral("(none)")) +
            QStringLiteral("\n-- coworker:\n") + coworker.value_or(QStringLiteral("(none)")));
    } else {
        return false;
    }
    return true;
}

} // namespace corbelia::DriverCanvasVerbs
