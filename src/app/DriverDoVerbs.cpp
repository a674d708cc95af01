/*
 * Answers the test driver's "do" lines by calling the same shared objects that the window's own
 * commands use, and writes results to the log as lines that begin with "TestDriver". install()
 * sets the driver's hooks and observes its verb notification. Each notification's words go to
 * run() first, and a line it refuses is then offered to the canvas, page, onboarding and window
 * verbs in that order. run() picks the sub-verb from the second word and leaves some groups to
 * helpers that return false when the word is not theirs. Verbs that need a widget look it up in
 * the main window at that moment, so no widget pointers are kept between lines.
 */
#include "app/DriverDoVerbs.h"

#include "app/OnboardingWiring.h"

#include "app/AppModel.h"

#include "app/DriverCanvasVerbs.h"
#include "app/DriverPageVerbs.h"
#include "app/DriverWindowVerbs.h"
#include "app/NavHistory.h"
#include "app/Sheets.h"
#include "app/ShortcutKeys.h"
#include "app/UndoMenuNames.h"
#include "app/WindowActions.h"
#include "app/WindowConfigurator.h"
#include "automation/DriverKeys.h"
#include "automation/TestDriver.h"
#include "canvas/model/CanvasModel.h"
#include "coworker/Coworker.h"
#include "library/Library.h"
#include "panes/MoveDialog.h"
#include "panes/Panes.h"
#include "interface/LayerPop.h"
#include "interface/ToastLayer.h"
#include "interface/Toasts.h"
#include "platform/Log.h"
#include "platform/Notifications.h"
#include "trash/TrashDetail.h"
#include "trash/TrashRow.h"
#include "trash/TrashScreen.h"
#include "updates/Updates.h"
#include "sketch/FileSketch.h"
#include "viewers/FileEdit.h"
#include "viewers/Viewer.h"
#include "websites/LinkCapture.h"
#include "websites/LinkScreen.h"
#include "websites/TallImage.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QMouseEvent>
#include <QCoreApplication>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>
#include <cmath>

namespace corbelia::DriverDoVerbs {

namespace {

// Looked up afresh on each call; null when there is no main window yet or it holds no menu bar, so
// callers must check.
QMenuBar* menuBar()
{
    QWidget* window = TestDriver::mainWindow();
    return window ? window->findChild<QMenuBar*>() : nullptr;
}

// A title as the menu shows it: without the mnemonic marks.
QString shownTitle(const QAction* action)
{
    // A doubled "&&" stands for a real ampersand and a single "&" only marks the mnemonic. The
    // pairs are parked as \x01 first, because removing every "&" straight away would lose them
    // too: "Find && &Replace" becomes "Find \x01 Replace", then "Find & Replace".
    QString title = action->text();
    title.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    title.remove(u'&');
    title.replace(u'\x01', u'&');
    return title;
}

// The modifier mask of a key combination, in the fixed bits the driver's
// menu listing gives (Ctrl 0x100000, Shift 0x20000, Alt 0x80000, Meta 0x40000).
quint64 modifierMask(Qt::KeyboardModifiers flags)
{
    // The bits are independent, so held keys add up: Ctrl+Shift gives 0x120000, which menuLines
    // prints in decimal as 1179648.
    quint64 mask = 0;
    if (flags & Qt::ControlModifier) mask |= 0x100000;
    if (flags & Qt::ShiftModifier) mask |= 0x20000;
    if (flags & Qt::AltModifier) mask |= 0x80000;
    if (flags & Qt::MetaModifier) mask |= 0x40000;
    return mask;
}

// The key of a shortcut as a menu's key equivalent: the character a
// character key types (a letter in lower case), else the key's name.
QString keyEquivalent(const QKeySequence& keys)
{
    if (keys.isEmpty()) return {};
    // Only the first chord of a multi-chord sequence counts, and key() leaves its modifiers out;
    // menuLines reports those separately through modifierMask.
    const int key = keys[0].key();
    // Qt's codes for A to Z equal the capital letters' character codes, so the code converts
    // straight to a character: Ctrl+S gives "s".
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return QString(QChar(key)).toLower();
    return QKeySequence(key).toString(QKeySequence::PortableText).toLower();
}

std::optional<ShortcutKeys::Command> commandWord(const QString& word)
{
    return ShortcutKeys::commandFromRawValue(word);
}

// Handles "do shortcut-set", a command's raw value, a key code and then the modifier words. A line
// that fails the checks changes nothing and logs nothing, yet run() still counts it as handled.
void setShortcut(const QStringList& words)
{
    // value() gives an empty string for a missing word instead of asserting, so a short line ends
    // at the check below.
    const std::optional<ShortcutKeys::Command> command = commandWord(words.value(2));
    bool ok = false;
    const uint code = words.value(3).toUInt(&ok);
    // The combo stores the code in 16 bits; without the upper limit the cast would wrap, so that
    // 65537 would be stored as 1.
    if (!command || !ok || code > 0xffff) return;
    ShortcutKeys::Combo combo;
    combo.keyCode = static_cast<quint16>(code);
    combo.key = DriverKeys::baseCharacters(static_cast<int>(code));
    const Qt::KeyboardModifiers flags = DriverKeys::modifiers(words, 4);
    // The combo's fields do not share Qt's names: Qt's Control fills `command`, Alt fills
    // `option`, and Meta fills `control`. Swapping the first and last would record a different
    // shortcut.
    combo.command = flags & Qt::ControlModifier;
    combo.shift = flags & Qt::ShiftModifier;
    combo.option = flags & Qt::AltModifier;
    combo.control = flags & Qt::MetaModifier;
    ShortcutKeys& keys = ShortcutKeys::shared();
    keys.set(*command, combo);
    // The label is read back from the shared shortcuts after set(), so the log shows what they now
    // hold, not what was asked for.
    log(QStringLiteral("TestDriver shortcut-set: ") + ShortcutKeys::rawValue(*command) + u' ' + keys.label(*command));
}

// The stored conversations that hold at least one turn, in their order.
QList<CoworkerThread> threadsWithTurns(const QList<CoworkerThread>& threads)
{
    // "pick" counts positions in this filtered list, so a conversation without turns takes up no
    // number.
    QList<CoworkerThread> out;
    for (const CoworkerThread& thread : threads)
        if (!thread.turns.isEmpty()) out.append(thread);
    return out;
}

// The coworker's conversations and turns, as its panel would reach them.
bool runCoworkerVerb(const QString& verb, const QStringList& words)
{
    // The return value says whether the verb belongs here, not whether it had an effect:
    // "undo-turn" without turns still returns true. False lets run() try its next group, and it
    // also comes back when "coworker-later" or "pick" lacks its argument.
    Coworker& coworker = Coworker::shared();
    if (verb == u"history") {
        coworker.setShowHistory(!coworker.showHistory());
    } else if (verb == u"earlier") {
        coworker.setShowEarlier(true);
    } else if (verb == u"ask") {
        coworker.ask(words.mid(2).join(u' '));
    } else if (verb == u"new-conversation") {
        coworker.newConversation();
    } else if (verb == u"fakeask") {
        coworker.fakeTurn(QStringLiteral("What is GDP and where does it come up?"), fakeAnswer());
    } else if (verb == u"undo-turn") {
        // last() must not be called on an empty list, so the check comes first.
        if (!coworker.thread().turns.isEmpty()) coworker.undo(coworker.thread().turns.last().id);
    } else if (verb == u"coworker-later" && words.size() >= 3) {
        // Moves the coworker's clock on, so that a run can reach the end of
        // its two-minute windows without waiting for them.
        bool ok = false;
        const double seconds = words[2].toDouble(&ok);
        // Static so that the steps add up over the whole run, and so that the clock lambda below
        // can read it without a capture: "coworker-later 60" and then "coworker-later 70" put the
        // clock 130 seconds ahead.
        static double ahead = 0;
        if (ok && std::isfinite(seconds)) ahead += seconds;
        coworker.setClock([] { return Date::fromSeconds(Date::now().seconds + ahead); });
    } else if (verb == u"pick" && words.size() >= 3) {
        bool ok = false;
        const int n = words[2].toInt(&ok);
        const QList<CoworkerThread> threads = threadsWithTurns(coworker.history());
        // Positions start at 0, so with three conversations that have turns 0 to 2 are valid;
        // other numbers are ignored.
        if (ok && n >= 0 && n < threads.size()) coworker.choose(threads[n]);
    } else {
        return false;
    }
    return true;
}

// The update flow, as the menus, the chip and the update card reach it.
bool runUpdateVerb(const QString& verb, const QStringList& words)
{
    Updates& updates = Updates::shared();
    if (verb == u"update-check") {
        updates.checkNow();
    } else if (verb == u"update-restart") {
        updates.restartNow();
    } else if (verb == u"update-quiet") {
        updates.checkInBackground();
    } else if (verb == u"update-show") {
        updates.showReadyPanel();
    } else if (verb == u"update-card" && words.size() >= 4) {
        // The third word chooses the kind of card: exactly "updated" passes true and any other
        // word false. The fourth word is handed on as it stands.
        updates.preview(words[2] == u"updated", words[3]);
    } else {
        return false;
    }
    return true;
}

// Searches the items directly in each top-level menu, not those inside submenus, for an exact
// match with the title as shown. The first match in menu bar order wins, and when there is none
// nothing happens and nothing is logged.
void pickMenuItem(const QString& title)
{
    QMenuBar* bar = menuBar();
    if (!bar) return;
    for (QAction* top : bar->actions()) {
        QMenu* menu = top->menu();
        if (!menu) continue;
        for (QAction* item : menu->actions())
            if (!item->isSeparator() && shownTitle(item) == title) {
                // As a click does: the menu opens (and brings its items up
                // to date) before the item runs.
                Q_EMIT menu->aboutToShow();
                item->trigger();
                return;
            }
    }
}

} // namespace

// A definition with two bold phrases, three ways of measuring with bold
// names, and a closing paragraph.
QString fakeAnswer()
{
    return QStringLiteral(
        "**Gross domestic product** (GDP) is the total value of all the goods and services an economy produces in "
        "a period, usually a quarter or year. It is the usual yardstick of **economic output**, so it comes up "
        "whenever countries are compared, growth is tracked or a recession is declared.\n\n"
        "Three ways to measure it:\n\n"
        "- **Production**: add up the value each industry adds, from farms and factories to software.\n"
        "- **Income**: add up what is earned, as wages, profits and rents.\n"
        "- **Spending**: add up what households, firms, government and buyers abroad spend on final goods and "
        "services.\n\n"
        "In your library it comes up in the economics notes and the quarterly reports, where growth is quoted as the "
        "yearly change in real GDP.");
}

// Lists only the direct items of the three menus, in menu order. An enabled Save item under File
// with Ctrl+S gives "TestDriver menu File ▸ Save | s | 1048576 | true"; an item without a shortcut
// has an empty key and the mask 0.
QStringList menuLines(const QMenuBar& bar)
{
    QStringList lines;
    for (const QAction* top : bar.actions()) {
        // The top titles are compared without their mnemonic marks, so "&File" still counts as
        // "File".
        const QString title = shownTitle(top);
        if (!top->menu() || (title != u"File" && title != u"Edit" && title != u"View")) continue;
        for (const QAction* item : top->menu()->actions()) {
            if (item->isSeparator()) continue;
            const QKeySequence keys = item->shortcut();
            lines << QStringLiteral("TestDriver menu ") + title + QStringLiteral(" ▸ ") + shownTitle(item) +
                         QStringLiteral(" | ") + keyEquivalent(keys) + QStringLiteral(" | ") +
                         QString::number(keys.isEmpty() ? 0 : modifierMask(keys[0].keyboardModifiers())) +
                         QStringLiteral(" | ") + (item->isEnabled() ? QStringLiteral("true") : QStringLiteral("false"));
        }
    }
    return lines;
}

// The panes beside the main view, as the driver steers them.
bool runPaneVerb(const QString& verb, const QStringList& words)
{
    // As with the coworker verbs, true means the verb was recognised: an unknown item id or an
    // empty strip does nothing but is not passed on to other handlers.
    Panes& panes = Panes::shared();
    const Library& library = Library::shared();
    if (verb == u"beside" && words.size() >= 3) {
        if (const std::optional<Node> node = library.node(words[2])) panes.open(*node, std::nullopt);
    } else if (verb == u"openhere" && words.size() >= 3) {
        const std::optional<Node> node = library.node(words[2]);
        // Shows the node in the last pane instead of adding one as "beside" does; with no pane
        // open it does nothing.
        if (node && !panes.panes().empty()) panes.show(panes.panes().back().id, *node);
    } else if (verb == u"unbeside") {
        // The side pane is the newest one at the right end of the strip.
        if (!panes.panes().empty()) panes.close(panes.panes().back().id);
    } else if (verb == u"pane-full") {
        if (!panes.panes().empty()) panes.toggleFullscreen(panes.panes().back().id);
    } else {
        return false;
    }
    return true;
}

// "movedialog close", or "movedialog" and an item's id.
bool runMoveDialog(const QStringList& words)
{
    // This line carries no leading "do", so its words sit one place earlier than those of the
    // other verbs and run() has to try it before checking for "do".
    if (words.size() < 2 || words[0] != u"movedialog") return false;
    MoveDialog& dialog = MoveDialog::shared();
    if (words[1] == u"close") {
        dialog.close();
    } else if (const std::optional<Node> node = Library::shared().node(words[1])) {
        // An id the library does not know opens nothing, and the line still counts as handled.
        dialog.open(Library::shared(), {node->id}, node->parentID);
    }
    return true;
}

namespace {

// A left click on `widget` at `at`, with `modifiers` held, as the pointer gives it.
void clickAt(QWidget* widget, QPointF at, Qt::KeyboardModifiers modifiers)
{
    // Both events are delivered directly with sendEvent, so the widget's handlers have run by the
    // time this returns and callers can log the outcome at once.
    const QPointF global = widget->mapToGlobal(at);
    QMouseEvent down(QEvent::MouseButtonPress, at, at, global, Qt::LeftButton, Qt::LeftButton, modifiers);
    QApplication::sendEvent(widget, &down);
    // The buttons argument is the state after the event, so the release names the left button as
    // its cause but reports none still held.
    QMouseEvent up(QEvent::MouseButtonRelease, at, at, global, Qt::LeftButton, Qt::NoButton, modifiers);
    QApplication::sendEvent(widget, &up);
}

// Clicks the shown button of that object name in the main window, as the pointer would.
void press(const QString& name)
{
    QWidget* window = TestDriver::mainWindow();
    if (!window) return;
    // Several buttons may share an object name; the first that is both visible and enabled is
    // clicked, and the others are passed over.
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>(name))
        if (button->isVisible() && button->isEnabled()) {
            // Taken as a QRectF so that the middle is exact: a button 25 wide is clicked at 12.5,
            // where QRect would round to a whole pixel.
            clickAt(button, QRectF(button->rect()).center(), Qt::NoModifier);
            log(QStringLiteral("TestDriver press: ") + name);
            return;
        }
    log(QStringLiteral("TestDriver press: no ") + name);
}

// The full-window website screen, as a test waits for it: its item, whether
// it has grown and come to rest, and what its picture area shows.
void linkScreenState()
{
    QWidget* window = TestDriver::mainWindow();
    // Embedded and hidden screens are skipped; if several others match, the last one found is
    // reported.
    LinkScreen* screen = nullptr;
    if (window)
        for (LinkScreen* s : window->findChildren<LinkScreen*>())
            if (!s->embedded() && s->isVisible()) screen = s;
    if (!screen) return log(QStringLiteral("TestDriver link-screen: none"));
    // "rested" needs all of these at once: grown, a pop layer present, that layer in its shown
    // phase, and settled. Until then the line says "growing", so a test can repeat the verb until
    // the word changes.
    const bool rested = screen->grown() && screen->pop() &&
                        screen->pop()->phase() == LayerPopView::Phase::shown && screen->pop()->settled();
    QString shows;
    if (screen->hasPicture()) {
        const TallImage* image = screen->findChild<TallImage*>();
        shows = image && image->hasTiles() ? QStringLiteral("picture tiles") : QStringLiteral("picture");
    } else {
        // The status is only consulted when there is no picture, so a picture on show hides a
        // failed or offline status from the log.
        switch (screen->status()) {
        case LinkScreen::Status::pending: shows = QStringLiteral("pending"); break;
        case LinkScreen::Status::offline: shows = QStringLiteral("offline"); break;
        case LinkScreen::Status::failed: shows = QStringLiteral("failed"); break;
        }
        // Looked up by object name and added only while visible, which gives lines ending in
        // "failed again" when a retry is on offer.
        const auto* again = screen->findChild<QAbstractButton*>(QStringLiteral("TryAgain"));
        if (again && again->isVisible()) shows += QStringLiteral(" again");
    }
    log(QStringLiteral("TestDriver link-screen: ") + screen->node().id +
        (rested ? QStringLiteral(" rested ") : QStringLiteral(" growing ")) + shows);
}

TrashScreen* trashScreen()
{
    QWidget* window = TestDriver::mainWindow();
    if (!window) return nullptr;
    // Takes the first visible screen; one that exists but is hidden counts as no trash, for both
    // "trash-pick" and "trash-state".
    for (TrashScreen* screen : window->findChildren<TrashScreen*>())
        if (screen->isVisible()) return screen;
    return nullptr;
}

// Clicks a row of the trash by its title, on its icon's side where the
// Restore button never stands, with Ctrl or Shift held when the first word
// says so.
void trashPick(QStringList words)
{
    TrashScreen* screen = trashScreen();
    if (!screen) return log(QStringLiteral("TestDriver trash-pick: no trash"));
    // The modifier word is removed from this function's own copy of the list, so "cmd Budget 2024"
    // holds Ctrl and looks for "Budget 2024". A title that itself starts with the word "cmd" or
    // "shift" needs a modifier word in front of it to be matched whole.
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    if (!words.isEmpty() && (words.first() == u"cmd" || words.first() == u"shift"))
        modifiers = words.takeFirst() == u"cmd" ? Qt::ControlModifier : Qt::ShiftModifier;
    const QString title = words.join(u' ');
    // A row whose node has no title is matched as "Corbelia". Of several visible rows with the
    // same title, the first found is clicked.
    for (TrashRow* row : screen->findChildren<TrashRow*>())
        if (row->isVisible() && (row->node().title.isEmpty() ? QStringLiteral("Corbelia") : row->node().title) == title) {
            // 20 pixels in from the left edge, at half the row's height.
            clickAt(row, QPointF(20, row->height() / 2.0), modifiers);
            return log(QStringLiteral("TestDriver trash-pick: ") + title);
        }
    log(QStringLiteral("TestDriver trash-pick: no ") + title);
}

// Clicks the newest toast's action where it is drawn, when it is the one
// named, as the pointer would.
void toastClick(const QString& label)
{
    QWidget* window = TestDriver::mainWindow();
    const Toasts::Toast* toast = Toasts::shared().latest();
    ToastLayer* layer = window ? window->findChild<ToastLayer*>() : nullptr;
    QWidget* cards = window ? window->findChild<QWidget*>(QStringLiteral("ToastCards")) : nullptr;
    // The checks run from left to right, so the toast and its action are known to exist before the
    // label is read. Only the newest toast is considered, even if an older one has the wanted
    // label.
    const std::optional<QPointF> at =
        toast && toast->action && toast->action->label == label && layer ? layer->actionCentre(toast->id)
                                                                        : std::nullopt;
    if (!at || !cards) return log(QStringLiteral("TestDriver toast-click: none"));
    // Copied before the click, because the action may dismiss the toast and leave the pointer
    // dangling when the log line is written.
    const QString title = toast->title;
    // A mouse event's position is relative to the widget that receives it, so the cards' own
    // offset is taken off: a centre at (300, 80) with the cards at (280, 60) is clicked at (20,
    // 20).
    clickAt(cards, *at - QPointF(cards->pos()), Qt::NoModifier);
    log(QStringLiteral("TestDriver toast-click: ") + title);
}

// The trash as shown: its rows, the counts line and what the card shows;
// without it, what the canvas has selected.
void trashState()
{
    TrashScreen* screen = trashScreen();
    if (!screen) {
        QStringList selected;
        if (CanvasModel* canvas = AppModel::shared().canvas()) selected = canvas->selection().values();
        // Sorted so that the same selection gives the same line whatever order the ids come in.
        selected.sort();
        return log(QStringLiteral("TestDriver trash: none selected=") + selected.join(u'|'));
    }
    log(QStringLiteral("TestDriver trash: rows=") + screen->rowTitles().join(u'|') + QStringLiteral(" counts=") +
        screen->countsText() + QStringLiteral(" detail=") + screen->detail()->bodyKind() +
        QStringLiteral(" selected=") + QString::number(screen->selection().selected.size()));
}

} // namespace

// True means the line was taken, even if its target was missing; only false makes the observer in
// install() try the other handlers. A verb with too few words falls through the chain and ends as
// false. The update, coworker, pane and page helpers do their work inside the conditions, which is
// why those branches have empty bodies.
bool run(const QStringList& words)
{
    if (runMoveDialog(words)) return true;
    if (words.size() < 2 || words[0] != u"do") return false;
    const QString& verb = words[1];
    const qsizetype n = words.size();
    if (verb == u"coworker") {
        Coworker::shared().open();
    } else if (verb == u"close-coworker") {
        Coworker::shared().close();
    } else if (verb == u"stop") {
        Coworker::shared().stop();
    } else if (verb == u"shortcuts") {
        Sheets::shared().showShortcuts();
    } else if (verb == u"shortcut-record" && n >= 3) {
        // The optional is passed on unchecked, so a word that names no command reaches
        // setRecording as an empty value.
        ShortcutKeys::shared().setRecording(commandWord(words[2]));
    } else if (verb == u"shortcut-set" && n >= 4) {
        setShortcut(words);
    } else if (verb == u"shortcut-reset") {
        ShortcutKeys::shared().resetAll();
    } else if (runUpdateVerb(verb, words) || runCoworkerVerb(verb, words) || runPaneVerb(verb, words)) {
    } else if (verb == u"network" && n >= 3) {
        // A stand-in for the system's network monitor, for the website captures.
        const bool online = words[2] == u"on";
        log(QStringLiteral("TestDriver network: ") +
            (LinkCapture::shared().standInNetwork(online) ? words[2] : QStringLiteral("no monitor")));
    } else if (verb == u"link-capture" && n >= 3) {
        log(QStringLiteral("TestDriver link-capture: ") + LinkCapture::shared().stateOf(words[2]));
    } else if (verb == u"link-screen") {
        linkScreenState();
    } else if (verb == u"press" && n >= 3) {
        press(words[2]);
    } else if (verb == u"rename-card" && n >= 3) {
        if (CanvasModel* canvas = AppModel::shared().canvas()) canvas->revealAndRename(words[2]);
    } else if (verb == u"marks-save") {
        if (const std::optional<Node>& node = Viewer::shared().node()) FileSketch::shared().saveIntoFile(*node, false);
    } else if (verb == u"edit-start") {
        FileEdit::shared().beginEditing();
    } else if (verb == u"edit-done") {
        FileEdit::shared().finishEditing();
    } else if (verb == u"trash-screen") {
        openTrash();
    } else if (verb == u"trash-pick" && n >= 3) {
        trashPick(words.mid(2));
    } else if (verb == u"trash-state") {
        trashState();
    } else if (verb == u"toast-click" && n >= 3) {
        toastClick(words[2]);
    } else if (verb == u"undo" || verb == u"redo") {
        performUndo(verb == u"redo");
    } else if (DriverPageVerbs::runDo(words.mid(1))) {
    } else if (verb == u"menu-pick" && n >= 3) {
        // The remaining words are joined again because menu titles may contain spaces, as in "do
        // menu-pick Select All".
        pickMenuItem(words.mid(2).join(u' '));
    } else if (verb == u"menu-open" || verb == u"menu-keys") {
        // Both verbs log the menu lines; "menu-open" first lets every menu refresh its items,
        // while "menu-keys" lists them as they stand.
        QMenuBar* bar = menuBar();
        // Without a menu bar there is nothing to list, but the verb is known, so it must not go on
        // to the other handlers.
        if (!bar) return true;
        if (verb == u"menu-open")
            // The menus fill their items as they do when the user opens them.
            for (QAction* top : bar->actions())
                if (QMenu* menu = top->menu()) Q_EMIT menu->aboutToShow();
        for (const QString& line : menuLines(*bar)) log(line);
    } else {
        return false;
    }
    return true;
}

void install()
{
    // A second observer would run every verb twice, which would cancel out toggles such as
    // "history", so later calls return at once.
    static bool installed = false;
    if (installed) return;
    installed = true;
    TestDriver::canvas = [] { return AppModel::shared().canvas(); };
    // One hook both reads and writes: an empty optional only asks, a value sets first, and either
    // way the resulting state is returned.
    TestDriver::windowMovable = [](std::optional<bool> set) {
        if (set) WindowConfigurator::setWindowMovable(*set);
        return WindowConfigurator::windowMovable();
    };
    TestDriver::navigateHistory = [](bool forward) { forward ? NavHistory::shared().forward() : NavHistory::shared().back(); };
    // The application object is passed along with the observer, so install() belongs after its
    // creation; before that, instance() is null.
    Notifications::shared().observe(testDriverVerbNotification, QCoreApplication::instance(),
                                    [](const QVariant& object) {
                                        const QStringList words = object.toStringList();
                                        if (run(words)) return;
                                        const TestDriver* driver = TestDriver::shared();
                                        // The words have lost the line's exact spacing, which
                                        // verbs that type text need, as "type-and-hold" does. The
                                        // driver's own line is preferred; without a driver the
                                        // words are joined with single spaces.
                                        const QString raw = driver ? driver->runningLine() : words.join(u' ');
                                        // The first handler that returns true ends the search, so
                                        // a verb known to two of them goes to the earlier one.
                                        if (DriverCanvasVerbs::run(words, raw) || DriverPageVerbs::run(words, raw) ||
                                            DriverOnboardingVerbs::run(words, raw))
                                            return;
                                        // Last in the chain, with its result unused: a line that
                                        // nobody takes ends here.
                                        DriverWindowVerbs::run(words);
                                    });
}

} // namespace corbelia::DriverDoVerbs
