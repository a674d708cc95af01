/*
 * Builds the five menus of the bar once and from then on refreshes their items in place. Signals
 * from history, undo, updates, shortcuts, sheets, the palette, the library and the root view all
 * lead to rebuild(), which reads the whole state again instead of asking what changed. Items that
 * need the canvas look it up at the moment they are chosen, since there may be none. Commands that
 * add something to the canvas first close the layers above it, then ask about an edit in progress,
 * and go to the canvas last.
 */
#include "app/AppCommands.h"
#include "app/MenuBarKeys.h"

#include "app/AppDelegate.h"
#include "app/AppModel.h"
#include "app/EditChain.h"
#include "app/LibraryAlerts.h"
#include "app/NavHistory.h"
#include "app/RootView.h"
#include "app/Sheets.h"
#include "app/ShortcutKeys.h"
#include "app/UndoMenuNames.h"
#include "app/WindowActions.h"
#include "app/WindowConfigurator.h"
#include "canvas/model/CanvasModel.h"
#include "library/Library.h"
#include "onboarding/Onboarding.h"
#include "panes/Panes.h"
#include "platform/Defaults.h"
#include "platform/UndoManager.h"
#include "palette/Palette.h"
#include "updates/Analytics.h"
#include "updates/Feedback.h"
#include "updates/Updates.h"
#include "viewers/Viewer.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

namespace corbelia {

namespace {

// A key shown beside an item that the menu does not claim: the key goes to
// the focused view as it is.
void showKeyOnly(QAction* action, const QKeySequence& keys)
{
    action->setShortcut(keys);
    // Under the default window context the menu would take Ctrl+C before the focused field saw it.
    // The widget context ties the key to the menu that holds the action, while the text still
    // shows beside the item.
    action->setShortcutContext(Qt::WidgetShortcut);
}

void setKeys(QAction* action, const std::optional<QKeySequence>& keys)
{
    // No value sets an empty sequence, which takes away the key the item had before; leaving the
    // action untouched would keep an old shortcut alive.
    action->setShortcut(keys.value_or(QKeySequence()));
}

void startOnboarding()
{
    closeLayersThen([] { Onboarding::shared().start(); });
}

} // namespace

AppCommands::AppCommands(QMenuBar* bar, RootView* root)
    : QObject(bar)
    , m_bar(bar)
    , m_root(root)
{
    // Alt takes the keyboard into the bar itself, which a reader names.
    bar->setAccessibleName(QStringLiteral("Menu bar"));
    // build() has to come before the first rebuild(), which writes through action members that are
    // null until then.
    build();
    // Taking no arguments, one closure fits signals with different parameters. With `this` as the
    // context object, the connections end with the commands.
    const auto again = [this] { rebuild(); };
    connect(&NavHistory::shared(), &NavHistory::stacksChanged, this, again);
    connect(&UndoMenuNames::shared(), &UndoMenuNames::revisionChanged, this, again);
    connect(&UndoMenuNames::shared(), &UndoMenuNames::editMenuNeedsUpdate, this, again);
    connect(&Updates::shared(), &Updates::changed, this, again);
    connect(&ShortcutKeys::shared(), &ShortcutKeys::changedChanged, this, again);
    connect(&ShortcutKeys::shared(), &ShortcutKeys::menusNeedRefresh, this, again);
    connect(&Sheets::shared(), &Sheets::changed, this, again);
    connect(&Palette::shared(), &Palette::isOpenChanged, this, again);
    connect(&Library::shared(), &Library::dbChanged, this, again);
    if (root) connect(root, &RootView::canvasShownChanged, this, again);
    rebuild();
}

AppCommands* AppCommands::install(QMenuBar* bar, RootView* window)
{
    bar->setNativeMenuBar(true);
    // The bar becomes the QObject parent and deletes the commands with itself, so no one else has
    // to keep or free the pointer.
    auto* commands = new AppCommands(bar, window);
    new MenuBarKeys(bar);
    window->placeMenuBar(bar);
    return commands;
}

QAction* AppCommands::add(QMenu* menu, const QString& title, std::function<void()> run)
{
    QAction* action = menu->addAction(title);
    // The checked state that `triggered` carries is dropped here, so the closure of a checkable
    // item asks its own action with isChecked().
    connect(action, &QAction::triggered, this, [run = std::move(run)] { run(); });
    return action;
}

void AppCommands::build()
{
    m_app = m_bar->addMenu(QStringLiteral("Corbelia"));
    m_updates = add(m_app, QStringLiteral("Check for Updates…"), [] { Updates::shared().checkNow(); });
    // The closure captures `this`, not the action, because m_earlyBuilds is assigned after add()
    // returns. Qt flips a checkable action before it emits `triggered`, so isChecked() already
    // gives the new state.
    m_earlyBuilds = add(m_app, QStringLiteral("Get Early Builds (Working Title)"), [this] {
        Updates::shared().setChannel(m_earlyBuilds->isChecked());
    });
    m_earlyBuilds->setCheckable(true);
    m_app->addSeparator();
    add(m_app, QStringLiteral("Onboarding"), [] { startOnboarding(); });
    m_shareUsage = add(m_app, QStringLiteral("Share Anonymous Usage"), [this] {
        // The setting is stored the other way round from the check mark: unchecking the item
        // stores true. A missing key reads as false in rebuild(), which shows sharing as on.
        const bool off = !m_shareUsage->isChecked();
        Defaults::shared().set(QStringLiteral("shareUsageOff"), off);
        // Switching sharing off also drops what was gathered but is still pending, not just what
        // would come later.
        if (off) Analytics::shared().discardPending();
    });
    m_shareUsage->setCheckable(true);
    m_app->addSeparator();
    QAction* quit = add(m_app, QStringLiteral("Quit Corbelia"), [] { AppDelegate::shared().requestTerminate(); });
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));

    m_file = m_bar->addMenu(QStringLiteral("File"));
    m_newPage = add(m_file, QStringLiteral("New Page"), [] { newItem(NodeKind::page); });
    m_newFolder = add(m_file, QStringLiteral("New Folder"), [] { newItem(NodeKind::folder); });
    m_file->addSeparator();
    add(m_file, QStringLiteral("Upload Files…"), [] { upload(false); });
    add(m_file, QStringLiteral("Import Folder…"), [] { upload(true); });
    add(m_file, QStringLiteral("Add Website…"), [] { addWebsite(); });
    m_file->addSeparator();
    m_search = add(m_file, QStringLiteral("Search…"), [] { closeLayersThen([] { Palette::shared().open(); }); });
    m_file->addSeparator();
    add(m_file, QStringLiteral("Switch Library…"), [] { chooseLibrary(); });
    m_backToDefault =
        add(m_file, QStringLiteral("Back to Corbelia Library"), [] { Library::switchLibrary(std::nullopt); });

    m_edit = m_bar->addMenu(QStringLiteral("Edit"));
    m_undo = add(m_edit, QStringLiteral("Undo"), [] { performUndo(false); });
    m_undo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    m_redo = add(m_edit, QStringLiteral("Redo"), [] { performUndo(true); });
    m_redo->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    m_edit->addSeparator();
    const std::pair<const char*, QKeySequence::StandardKey> standard[] = {{"cut", QKeySequence::Cut},
                                                                           {"copy", QKeySequence::Copy},
                                                                           {"paste", QKeySequence::Paste},
                                                                           {"selectAll", QKeySequence::SelectAll}};
    const QString titles[] = {QStringLiteral("Cut"), QStringLiteral("Copy"), QStringLiteral("Paste"),
                              QStringLiteral("Select All")};
    // The two arrays are paired by index, so an entry added or moved in one has to be added or
    // moved in the other, and the bound of 4 kept in step.
    for (int i = 0; i < 4; ++i) {
        const QByteArray slot = standard[i].first;
        QAction* a = add(m_edit, titles[i], [slot] { EditChain::perform(slot); });
        showKeyOnly(a, QKeySequence(standard[i].second));
        // rebuild() does not touch these four items. Whether they apply is asked as the Edit menu
        // opens, when the focused view may be another one than at the last rebuild.
        connect(m_edit, &QMenu::aboutToShow, a, [a, slot] { a->setEnabled(EditChain::enabled(slot)); });
    }

    m_view = m_bar->addMenu(QStringLiteral("View"));
    m_back = add(m_view, QStringLiteral("Back"), [] { runNavigation(true); });
    m_forward = add(m_view, QStringLiteral("Forward"), [] { runNavigation(false); });
    // Forward has this fixed key, while Back gets a changeable one in rebuild().
    m_forward->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_BracketRight));
    m_view->addSeparator();
    showKeyOnly(add(m_view, QStringLiteral("Zoom In"), [] { zoomCommand(QStringLiteral("=")); }),
                QKeySequence(Qt::CTRL | Qt::Key_Equal));
    showKeyOnly(add(m_view, QStringLiteral("Zoom Out"), [] { zoomCommand(QStringLiteral("-")); }),
                QKeySequence(Qt::CTRL | Qt::Key_Minus));
    showKeyOnly(add(m_view, QStringLiteral("Zoom to 100%"), [] { zoomCommand(QStringLiteral("0")); }),
                QKeySequence(Qt::CTRL | Qt::Key_0));
    m_fit = add(m_view, QStringLiteral("Fit to Content"), [] {
        if (CanvasModel* canvas = AppModel::shared().canvas()) canvas->zoomToFit();
    });
    m_view->addSeparator();
    m_cleanUp = add(m_view, QStringLiteral("Clean Up"), [] {
        CanvasModel* canvas = AppModel::shared().canvas();
        if (canvas && !canvas->folderNodes().isEmpty()) canvas->cleanUp(CleanUpOrder::position, true);
    });
    m_showDots = add(m_view, QStringLiteral("Show Dots"), [this] {
        Defaults::shared().set(QStringLiteral("showDots"), m_showDots->isChecked());
    });
    m_showDots->setCheckable(true);
    m_view->addSeparator();
    add(m_view, QStringLiteral("Browse References"), [] {
        closeLayersThen([] { Panes::shared().open(std::nullopt, NodeKind::folder, std::nullopt); });
    });
    add(m_view, QStringLiteral("Trash"), [] { openTrash(); });

    m_help = m_bar->addMenu(QStringLiteral("Help"));
    add(m_help, QStringLiteral("Welcome to Corbelia"), [] { startOnboarding(); });
    add(m_help, QStringLiteral("Keyboard Shortcuts"), [] { closeLayersThen([] { Sheets::shared().showShortcuts(); }); });
    add(m_help, QStringLiteral("Send Feedback…"), [] { openFeedback(); });

    for (QMenu* menu : {m_app, m_file, m_edit, m_view, m_help}) {
        // A reader names an open menu by its window title, which a menu of
        // the bar has none of: its own title is what the person chose.
        menu->setAccessibleName(menu->title());
        // An opening of any of the five menus is reported, not just of Edit. The same object's
        // signals are connected to rebuild() in the constructor.
        connect(menu, &QMenu::aboutToShow, this, [] { UndoMenuNames::shared().noteMenuOpened(); });
    }
}

bool AppCommands::canvasShown() const
{
    // The guarded pointer turns null when the root view is destroyed, and the canvas then counts
    // as not shown.
    return m_root && m_root->canvasShown();
}

// Safe to repeat at any time after build(): it sets each value from the current state and adds no
// items or connections, so extra signals cost only the work.
void AppCommands::rebuild()
{
    ShortcutKeys::shared().noteStored(ShortcutKeys::storedData());
    UndoMenuNames::shared().noteTitles({undoTitle(false), undoTitle(true)});

    Updates& updates = Updates::shared();
    m_updates->setText(updates.menuTitle());
    // While an update is being installed the item keeps its title from the updater but can't be
    // chosen.
    m_updates->setEnabled(updates.on() && updates.phase() != Updates::Phase::installing);
    m_earlyBuilds->setEnabled(updates.on());
    m_earlyBuilds->setChecked(updates.channel());
    m_shareUsage->setChecked(!Defaults::shared().boolean(QStringLiteral("shareUsageOff"), false));

    setKeys(m_newPage, menuShortcut(ShortcutKeys::Command::newPage, false));
    setKeys(m_newFolder, menuShortcut(ShortcutKeys::Command::newFolder, false));
    setKeys(m_search, menuShortcut(ShortcutKeys::Command::search, false));
    setKeys(m_back, menuShortcut(ShortcutKeys::Command::back, false));
    setKeys(m_cleanUp, menuShortcut(ShortcutKeys::Command::cleanUp, true));

    // Both paths are cleaned before they are compared, so that "/home/a/Lib/" and "/home/a/Lib"
    // count as the same folder and the item stays hidden in the default library.
    const QString root = QDir::cleanPath(Library::shared().root());
    m_backToDefault->setVisible(root != QDir::cleanPath(Library::defaultFolder()));

    NavHistory& history = NavHistory::shared();
    // A blocked history greys both items even when there are steps to take.
    m_back->setEnabled(!history.backStack().empty() && !history.isBlocked());
    m_forward->setEnabled(!history.forwardStack().empty() && !history.isBlocked());
    m_fit->setEnabled(canvasShown());
    m_cleanUp->setEnabled(canvasShown());
    m_showDots->setChecked(Defaults::shared().boolean(QStringLiteral("showDots"), true));

    m_undo->setText(undoTitle(false));
    m_redo->setText(undoTitle(true));
}

// Starts from the bare word and adds the step's name when that step is what the command would act
// on. With a manager whose undo action is named "Move", undoTitle(false) gives "Undo Move"; with
// an empty name it stays "Undo".
QString AppCommands::undoTitle(bool redo) const
{
    const QString fallback = redo ? QStringLiteral("Redo") : QStringLiteral("Undo");
    // With text focused or a transient layer shown, the name of a library step would promise the
    // wrong thing, so the bare word is used.
    if (focusedText()) return fallback;
    if (transientLayerShown()) return fallback;
    const UndoMenuNames::Target target = UndoMenuNames::target(redo);
    // Over an open viewer a name is shown only for a library step; a target of another kind falls
    // back to the bare word.
    if (!target.manager || (Viewer::shared().isOpen() && !target.libraryStep)) return fallback;
    UndoManager& manager = *target.manager;
    if (redo ? !manager.canRedo() : !manager.canUndo()) return fallback;
    const QString name = redo ? manager.redoActionName() : manager.undoActionName();
    return name.isEmpty() ? fallback : fallback + u' ' + name;
}

// Compares with the text shown now, so an item whose title changes, such as Undo or the update
// check, is found by its current title. The first match in menu order wins, and an unknown title
// gives null.
QAction* AppCommands::action(const QString& title) const
{
    for (QMenu* menu : {m_app, m_file, m_edit, m_view, m_help})
        for (QAction* a : menu->actions())
            if (a->text() == title) return a;
    return nullptr;
}

QMenu* AppCommands::menu(const QString& title) const
{
    for (QMenu* menu : {m_app, m_file, m_edit, m_view, m_help})
        if (menu->title() == title) return menu;
    return nullptr;
}

void AppCommands::newItem(NodeKind kind)
{
    CanvasModel* canvas = AppModel::shared().canvas();
    if (!canvas) return;
    Analytics::shared().track(QStringLiteral("item_created"), {{QStringLiteral("kind"), toText(kind)}});
    closeTransientLayers();
    // A true answer ends this call. The closure handed over holds the whole command, so a later
    // run starts from the top and looks the canvas up again.
    if (confirmLeavingEdit([kind] { newItem(kind); })) return;
    leaveForCanvas(*canvas);
    canvas->newItem(kind, std::nullopt);
}

void AppCommands::upload(bool folders)
{
    openUploadPanel(folders);
}

void AppCommands::addWebsite()
{
    CanvasModel* canvas = AppModel::shared().canvas();
    if (!canvas) return;
    closeTransientLayers();
    if (confirmLeavingEdit([] { addWebsite(); })) return;
    leaveForCanvas(*canvas);
    QPointer<CanvasModel> weak(canvas);
    // The field opens on the next turn of the event loop, after the work of leaving for the canvas
    // has returned. The canvas is also the timer's context, so nothing runs if it is destroyed
    // before then.
    QTimer::singleShot(0, canvas, [weak] {
        if (weak) openWebsiteField(*weak);
    });
}

void AppCommands::runNavigation(bool back)
{
    NavHistory& history = NavHistory::shared();
    // Checked again although rebuild() greys the items, because this function is public and can be
    // called without the menu.
    if (history.isBlocked()) return;
    back ? history.back() : history.forward();
}

// Zooms the canvas itself when it is bare and the main view has the focus; otherwise hands the key
// to the focused viewer or pane. With the main view focused on an open page, link or the trash and
// no viewer open, neither branch applies and nothing happens.
void AppCommands::zoomCommand(const QString& key)
{
    CanvasModel* canvas = AppModel::shared().canvas();
    const Viewer& viewer = Viewer::shared();
    const bool mainFocused = Panes::shared().focusID() == QStringLiteral("main");
    if (canvas && !canvas->openPage() && !canvas->openLink() && !canvas->showTrash() && !viewer.isOpen() &&
        mainFocused) {
        // Steps multiply from the zoom being headed for: from 1.0, "=" gives 1.2 and a second "="
        // gives 1.44, and "-" then leads back to 1.2. Any other key means 1.0.
        const double target = key == u'=' ? canvas->targetZoom() * 1.2
                              : key == u'-' ? canvas->targetZoom() / 1.2
                                            : 1.0;
        canvas->zoom(target, std::nullopt, true);
        return;
    }
    QWidget* main = WindowConfigurator::window();
    if ((viewer.isOpen() || !mainFocused) && main) {
        // The focused viewer or pane takes the key as if it were pressed.
        const int qtKey = key == u'=' ? Qt::Key_Equal : key == u'-' ? Qt::Key_Minus : Qt::Key_0;
        QWidget* target = main->window()->focusWidget() ? main->window()->focusWidget() : main;
        // postEvent takes ownership, so both events have to be on the heap. The release follows
        // the press, so that a view tracking held keys does not think this one is still down.
        QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, qtKey, Qt::ControlModifier, key));
        QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyRelease, qtKey, Qt::ControlModifier, key));
    }
}

} // namespace corbelia
