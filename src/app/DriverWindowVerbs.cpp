/*
 * Matches the first word of a driver line against a chain of verbs and calls the shared palette,
 * library, canvas or sheet objects behind it. Verbs that report do so through log lines with the
 * "TestDriver" prefix. Most verbs that change something end in hold(), which asks the driver to
 * wait; what they log before it shows the state right after the call. Nothing is kept here between
 * lines.
 */
#include "app/DriverWindowVerbs.h"

#include "app/AppModel.h"
#include "app/CaretProbe.h"
#include "app/NavHistory.h"
#include "app/QuitPageQuestion.h"
#include "app/Sheets.h"
#include "app/TrashedMention.h"
#include "app/UndoMenuNames.h"
#include "automation/TestDriver.h"
#include "canvas/model/CanvasModel.h"
#include "canvas/cards/Fans.h"
#include "library/Library.h"
#include "platform/Log.h"
#include "palette/Palette.h"

#include <QApplication>
#include <QImage>
#include <QTimer>
#include <QWidget>

namespace corbelia::DriverWindowVerbs {

namespace {

// Without a shared driver this does nothing, and the verb still runs.
void hold(double seconds)
{
    if (TestDriver* driver = TestDriver::shared()) driver->wait(seconds);
}

QString focusName()
{
    return TestDriver::typeName(QApplication::focusWidget()).value_or(QStringLiteral("nil"));
}

// Undo or Redo of the window, then whether the driver's test fan is there.
void undo(const QString& verb)
{
    // Any word but "redo" would mean Undo; run() passes just these two. The fan is looked up
    // straight after, before the hold in run().
    performUndo(verb == u"redo");
    const bool there = Fans::shared().fan(QStringLiteral("fan-test-1")).has_value();
    log(QStringLiteral("TestDriver ") + verb + QStringLiteral(": fan-test-1 ") +
        (there ? QStringLiteral("there") : QStringLiteral("gone")));
}

void nav(const QString& word)
{
    NavHistory& history = NavHistory::shared();
    // Any other word, or none, moves nothing, so a bare "nav" just logs the history.
    if (word == u"back")
        history.back();
    else if (word == u"forward")
        history.forward();
    // On a later turn, once the move has settled.
    QTimer::singleShot(0, qApp, [] { log(QStringLiteral("TestDriver nav: ") + NavHistory::shared().summary()); });
}

// What the palette shows, for scripts that check its results: one line for
// the state, then one per row with its group, id, title and page.
void paletteRows()
{
    Palette& palette = Palette::shared();
    log(QStringLiteral("TestDriver palette-rows: open=") + (palette.isOpen() ? QStringLiteral("1") : QStringLiteral("0")) +
        QStringLiteral(" searching=") + (palette.searching() ? QStringLiteral("1") : QStringLiteral("0")) + QStringLiteral(" selected=") +
        QString::number(palette.selected()) + QStringLiteral(" count=") + QString::number(palette.rows().size()) +
        QStringLiteral(" query=") + palette.shownQuery());
    // The title here, like the query above, ends its line, so spaces in it cannot be taken for the
    // start of another field. A row without a page prints "page=-".
    for (const Palette::Group& group : palette.groups())
        for (const Palette::Row& row : group.rows)
            log(QStringLiteral("TestDriver palette-row: ") + QString::number(row.index) + u' ' + group.id + u' ' +
                row.id + QStringLiteral(" page=") + (row.page ? QString::number(*row.page) : QStringLiteral("-")) +
                QStringLiteral(" title=") + row.node.title);
}

} // namespace

bool run(const QStringList& words)
{
    if (words.isEmpty()) return false;
    const QString& verb = words[0];
    // Counts the verb itself, so n >= 2 means at least one argument. A verb that lacks a needed
    // argument falls through to the last branch: "openid" alone returns false and logs nothing.
    const qsizetype n = words.size();
    Library& library = Library::shared();
    if (verb == u"undo" || verb == u"redo") {
        undo(verb);
        hold(0.3);
    } else if (verb == u"openid" && n >= 2) {
        // An unknown id is logged, yet the line still counts as taken: true tells that a verb
        // matched, not that it succeeded.
        if (const std::optional<Node> node = library.node(words[1])) {
            if (Palette::shared().onOpen) Palette::shared().onOpen(*node);
        } else {
            log(QStringLiteral("TestDriver: no item ") + words[1]);
        }
        hold(0.3);
    } else if (verb == u"palette" && n >= 2) {
        if (!Palette::shared().isOpen()) Palette::shared().open();
        // The words are joined again with single spaces: "palette two words" queries "two words".
        Palette::shared().setQuery(words.mid(1).join(u' '));
        hold(0.3);
    } else if (verb == u"palette-open") {
        if (!Palette::shared().isOpen()) Palette::shared().open();
        hold(0.3);
    } else if (verb == u"palette-set") {
        // Unlike "palette", this does not open the palette first, and with no further words it
        // sets an empty query.
        Palette::shared().setQuery(words.mid(1).join(u' '));
        hold(0.05);
    } else if (verb == u"palette-close") {
        if (Palette::shared().isOpen()) Palette::shared().close();
        hold(0.2);
    } else if (verb == u"palette-rows") {
        paletteRows();
    } else if (verb == u"quit-question") {
        log(QStringLiteral("TestDriver quit-question: ") + QuitPageQuestion::shared().describe());
    } else if (verb == u"embed-open" && n >= 2) {
        CanvasModel* canvas = AppModel::shared().canvas();
        // Without the item or a canvas nothing opens, but the focus is still logged.
        if (const std::optional<Node> node = library.node(words[1]); node && canvas)
            canvas->openFile(*node, std::nullopt, std::nullopt, false, false);
        log(QStringLiteral("TestDriver embed-open: first responder ") + focusName());
        hold(0.3);
    } else if (verb == u"chip" && n >= 2) {
        // The notice a mention of an item in the Trash shows; "cmd" sets
        // its flag: Restore then opens the item beside.
        if (const std::optional<Node> node = library.node(words[1]))
            showTrashedMentionNotice(library, *node, words.value(2) == u"cmd", nullptr);
        hold(0.3);
    } else if (verb == u"caretprobe" && n >= 2) {
        bool ok = false;
        const double seconds = words[1].toDouble(&ok);
        // "caretprobe 0.5" passes 0.5; a word that is no number gives 2.
        CaretProbe::start(ok ? seconds : 2);
    } else if (verb == u"nav") {
        nav(words.value(1));
        hold(0.2);
    } else if (verb == u"picture-sheet" && n >= 2) {
        // A path with spaces arrives as several words. QImage is null when the file is missing or
        // cannot be decoded.
        const QImage picture(words.mid(1).join(u' '));
        if (picture.isNull())
            log(QStringLiteral("TestDriver picture-sheet: no picture"));
        else
            Sheets::shared().showPicture(picture, std::nullopt);
        hold(0.4);
    } else {
        return false;
    }
    return true;
}

} // namespace corbelia::DriverWindowVerbs
