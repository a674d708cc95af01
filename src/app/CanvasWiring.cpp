/*
 * Joins the canvas, the chrome and the library to the rest of the application. Small adapter
 * classes answer their questions from the shared objects, and registerCanvasServices() hands each
 * adapter to Provided by address; they are function statics so that the address stays valid.
 * Adapters that need the canvas fetch it from AppModel on each call and cope with there being
 * none. installCanvasMonitors() does the other half for one given model: it feeds it key and mouse
 * events and ties it to undo, focus and viewer signals, all of which end with the model.
 */
#include "app/CanvasWiring.h"
#include "interface/ShowInFiles.h"

#include "app/AppModel.h"
#include "interface/EventMonitor.h"
#include "app/KeyRouting.h"
#include "app/NavHistory.h"
#include "app/ShortcutKeys.h"
#include "app/Sheets.h"
#include "app/WindowActions.h"
#include "app/WindowButtonsPill.h"
#include "automation/PerfMeter.h"
#include "automation/RunLoopObserver.h"
#include "canvas/model/CanvasKeys.h"
#include "canvas/model/CanvasModel.h"
#include "canvas/view/CanvasScreen.h"
#include "chrome/CanvasInput.h"
#include "chrome/CanvasPanes.h"
#include "chrome/CanvasSurfaces.h"
#include "chrome/CanvasWindow.h"
#include "chrome/ChromeServices.h"
#include "canvas/cards/Fans.h"
#include "canvas/cards/KindFaces.h"
#include "canvas/cards/TextHeads.h"
#include "coworker/Coworker.h"
#include "interface/MenuCenter.h"
#include "interface/MenuLayer.h"
#include "interface/ToastLayer.h"
#include "interface/Motion.h"
#include "interface/KeyCodes.h"
#include "media/ImageStore.h"
#include "interface/WindowServices.h"
#include "onboarding/Onboarding.h"
#include "pages/screen/RestingText.h"
#include "updates/Analytics.h"
#include "updates/Feedback.h"
#include "updates/Updates.h"
#include "viewers/text/Highlight.h"
#include "viewers/Viewer.h"
#include "viewers/ViewerServices.h"
#include "library/Library.h"
#include "library/CardGeometry.h"
#include "platform/Notifications.h"
#include "library/CanvasHost.h"
#include "pages/document/LinkDialog.h"
#include "platform/UndoManager.h"
#include "updates/Updates.h"
#include "panes/BrowseReferencesButton.h"
#include "panes/MoveDialog.h"
#include "panes/Panes.h"
#include "palette/Palette.h"
#include "websites/LinkCapture.h"

#include <QCursor>
#include <QGuiApplication>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWindow>

namespace corbelia {

namespace {

// The window's commands, as the chrome's buttons and menus reach them.
class WindowChromeCommands final : public ChromeCommands {
public:
    void openPalette() override { Palette::shared().open(); }
    bool paletteOpen() override { return Palette::shared().isOpen(); }
    void showShortcuts() override { openShortcutsSheet(); }
    void startOnboarding() override
    {
        closeLayersThen([] { Onboarding::shared().start(); });
    }
    void sendFeedback() override { openFeedback(); }
    void showTrashScreen() override { openTrash(); }
};

// The updater, as the chrome's menu and update chip show it.
class WindowUpdates final : public ChromeUpdates {
public:
    bool on() override { return Updates::shared().on(); }
    bool ready() override { return Updates::shared().phase() == Updates::Phase::ready; }
    bool installing() override { return Updates::shared().phase() == Updates::Phase::installing; }
    QString entryTitle() override { return Updates::shared().entryTitle(); }
    void checkNow() override { Updates::shared().checkNow(); }
    QString version() override { return Updates::shared().version(); }
    void showReadyPanel() override { Updates::shared().showReadyPanel(); }
    void watch(QObject* receiver, std::function<void()> changed) override
    {
        // The receiver is the context object, so the connection goes when the receiver does and
        // the caller has nothing to disconnect.
        QObject::connect(&Updates::shared(), &Updates::changed, receiver, std::move(changed));
    }
};

// The panes' references button, for the chrome of the canvas, pages and files.
class PanesReferencesButton final : public ReferencesButton {
public:
    QWidget* make(std::function<QRectF()> anchor) override
    {
        return new BrowseReferencesButton(Library::shared(), std::move(anchor));
    }
};

// The menu bar drawn in the window's top strip, a direct child of the root.
class MenuBarTopRow final : public WindowTopRow {
public:
    double start() override
    {
        const QMenuBar* bar = shownBar();
        // QRect::right() is the last column inside the rectangle, hence the added 1. A bar at x 10
        // that is 200 wide has right() 209, so the row starts at 218.8. With no bar shown it
        // starts at 0.
        return bar ? bar->geometry().right() + 1 + 8.8 : 0.0;
    }
    double naturalStart() override
    {
        const QMenuBar* bar = shownBar();
        // Uses the width the bar asks for, not the one it was given. A bar at x 10 squeezed to 120
        // but asking for 200 gives 218.8 here and 138.8 from start().
        return bar ? bar->x() + bar->sizeHint().width() + 8.8 : 0.0;
    }

private:
    static const QMenuBar* shownBar()
    {
        const QWidget* root = WindowServices::mainWindow();
        // Looks among direct children only, so a menu bar nested deeper in the window is not
        // mistaken for the one in the top strip.
        const QMenuBar* bar = root ? root->findChild<QMenuBar*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
        // isHidden() is false for a bar that merely waits for its window to be shown, so its place
        // can be measured before then; isVisible() would leave it out.
        return bar && !bar->isHidden() ? bar : nullptr;
    }
};

void registerChromeServices()
{
    static WindowChromeCommands commands;
    Provided<ChromeCommands>::set(&commands);
    static WindowUpdates updates;
    Provided<ChromeUpdates>::set(&updates);
    static PanesReferencesButton references;
    Provided<ReferencesButton>::set(&references);
    static MenuBarTopRow topRow;
    Provided<WindowTopRow>::set(&topRow);
}

} // namespace

namespace {

// Modifiers have to agree both ways: a combo of Ctrl+K does not match Ctrl+Shift+K, because Shift
// is held and the combo does not ask for it. In a combo, `command` stands for Ctrl, `option` for
// Alt and `control` for Meta.
bool matchesCombo(const ShortcutKeys::Combo& combo, const KeyPress& key)
{
    // Return and the keypad's Enter count as the same key, whichever of the two the combo was
    // stored with.
    const bool returnCombo = combo.keyCode == KeyCodes::returnKey || combo.keyCode == KeyCodes::keypadEnter;
    const bool sameKey = returnCombo ? (key.code == KeyCodes::returnKey || key.code == KeyCodes::keypadEnter)
                                     : key.code == combo.keyCode;
    const Qt::KeyboardModifiers m = key.held();
    return sameKey && bool(m & Qt::ControlModifier) == combo.command && bool(m & Qt::ShiftModifier) == combo.shift &&
           bool(m & Qt::AltModifier) == combo.option && bool(m & Qt::MetaModifier) == combo.control;
}

KeyPress keyPress(const QKeyEvent* event, QWidget* window)
{
    KeyPress key;
    key.down = event->type() == QEvent::KeyPress;
    key.modifiers = event->modifiers();
    key.repeat = event->isAutoRepeat();
    key.window = window;
    // A key that has no code is passed on as -1 instead of being dropped, so the handler still
    // sees its press, release and modifiers.
    key.code = KeyCodes::keyCode(event->key()).value_or(-1);
    // Qt reports Shift+Tab as a key of its own, Backtab. Shift is added so that the press carries
    // it even if the event's modifiers do not.
    if (event->key() == Qt::Key_Backtab) key.modifiers |= Qt::ShiftModifier;
    return key;
}

CanvasModel::PointerEvent pointerEvent(const QMouseEvent* event, QWidget* window)
{
    using Type = CanvasModel::PointerEvent::Type;
    CanvasModel::PointerEvent e;
    // A move has no button of its own, so button() says nothing there and the held buttons decide.
    // With both held, the drag counts as a right one.
    const bool right = event->button() == Qt::RightButton || (event->buttons() & Qt::RightButton);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        e.type = event->button() == Qt::RightButton ? Type::rightDown : Type::leftDown;
        break;
    case QEvent::MouseButtonRelease:
        e.type = event->button() == Qt::RightButton ? Type::rightUp : Type::leftUp;
        break;
    default:
        e.type = right ? Type::rightDragged : Type::leftDragged;
        break;
    }
    e.window = window;
    // The event's own position is relative to whichever widget received it. Going through the
    // global position gives window coordinates for all of them; without a window the point is (0,
    // 0).
    e.windowPos = window ? window->mapFromGlobal(event->globalPosition()) : QPointF();
    e.screenPos = event->globalPosition();
    e.modifiers = event->modifiers();
    return e;
}

} // namespace

// Meant to be called with a model that will live for a while: everything made here has the model
// as its parent or context and goes with it.
void installCanvasMonitors(CanvasModel& model)
{
    static QPointer<CanvasModel> installed;
    // A second call with the same model would double each monitor and connection, so it returns
    // early. The guarded pointer empties when the model is destroyed, so a new model at the same
    // address is still wired up.
    if (installed == &model) return;
    installed = &model;
    QPointer<CanvasModel> self(&model);
    // A key let go in another window never comes back here as released.
    QObject::connect(qApp, &QGuiApplication::focusWindowChanged, &model, [self](QWindow*) {
        if (self) self->forgetHeldKeys();
    });
    // A picture measured after it first showed is drawn at its real shape.
    Notifications::shared().observe(CardGeometry::shapesMeasured, &model, [self](const QVariant&) {
        if (self) self->refreshSoon();
    });
    auto* keys = new EventMonitor(
        {QEvent::KeyPress, QEvent::KeyRelease},
        [self](QEvent* event) {
            auto* key = static_cast<QKeyEvent*>(event);
            // Keys meant for other windows are left unclaimed, as are those that arrive once the
            // model is gone.
            if (!self || !KeyRouting::isMainWindowEvent(key)) return false;
            QWidget* window = QApplication::activeWindow();
            // With no active window, as in a background run, the canvas's own window stands in so
            // that keys still reach it.
            if (!window) window = self->window();
            return CanvasKeys::handle(*self, keyPress(key, window));
        },
        &model);
    (void)keys;
    new EventMonitor(
        {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseMove},
        [self](QEvent* event) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (!self) return false;
            // Moves with neither the left nor the right button held are hovering, not dragging.
            // They are turned away before an event is built, which matters since they come in
            // great numbers.
            if (event->type() == QEvent::MouseMove && !(mouse->buttons() & (Qt::LeftButton | Qt::RightButton)))
                return false;
            if (event->type() == QEvent::MouseButtonPress && mouse->button() != Qt::LeftButton &&
                mouse->button() != Qt::RightButton)
                return false;
            const CanvasModel::PointerEvent e = pointerEvent(mouse, self->window());
            // Only presses go to mouseDownMonitor(); drags and releases share mouseUpMonitor(),
            // which tells them apart by the event's type.
            return event->type() == QEvent::MouseButtonPress ? self->mouseDownMonitor(e) : self->mouseUpMonitor(e);
        },
        &model);
    // The toast stack rises above the dock wherever the dock goes, and
    // comes down when a screen covers the canvas.
    for (auto changed : {&CanvasModel::chromeFramesChanged, &CanvasModel::screensChanged, &CanvasModel::showTrashChanged})
        QObject::connect(&model, changed, &model, [] { ToastLayer::canvasChanged(); });
    QObject::connect(&Viewer::shared(), &Viewer::nodeChanged, &model, [] { ToastLayer::canvasChanged(); });
    model.probe().start(&model);
    // The clean-up toast lasts while its step is the last change.
    UndoManager& undo = model.library().undo();
    // True marks a newly closed step. Undo and redo pass false below, since they move through
    // steps that already exist.
    QObject::connect(&undo, &UndoManager::didCloseUndoGroup, &model, [self] {
        if (self) self->undoStackChanged(true);
    });
    QObject::connect(&undo, &UndoManager::didUndo, &model, [self] {
        if (self) self->undoStackChanged(false);
    });
    QObject::connect(&undo, &UndoManager::didRedo, &model, [self] {
        if (self) self->undoStackChanged(false);
    });
}

namespace {

// The window's canvas as the library asks for it.
class LibraryCanvas final : public CanvasHost {
public:
    void refreshCards() override
    {
        if (CanvasModel* canvas = AppModel::shared().canvas()) canvas->refreshCards();
    }
    // The cards glide from where they were drawn to where the change puts them.
    void animateCards(double seconds, const std::function<void()>& body) override
    {
        CanvasModel* canvas = AppModel::shared().canvas();
        // The change itself has to happen in any case. Without a canvas, or with reduced motion,
        // it is made without the glide.
        if (!canvas || reduceMotion()) {
            body();
            return;
        }
        // The positions have to be taken before body() runs, because afterwards the cards' old
        // places are gone and there would be nothing to glide from.
        const QHash<QString, QPointF> before = canvas->shownPositions();
        body();
        // body() may change which canvas is the window's, so the glide starts only if it is still
        // the one whose positions were taken.
        if (AppModel::shared().canvas() == canvas) canvas->glideCards(before, seconds);
    }
    void forgetTextHead(const QString& filePath) override { TextHeads::forget(filePath); }
    void showTrash() override { openTrash(); }
};

// The window's surfaces over the canvas.
class WindowSurfaces final : public CanvasSurfaces {
public:
    bool menuOpen() override { return MenuCenter::shared().current().has_value(); }
    bool paletteOpen() override { return Palette::shared().isOpen(); }
    bool sheetShown() override { return Sheets::shared().anyShown(); }
    bool linkDialogOpen() override { return LinkDialog::shared().isOpen(); }
    bool updatePanelShown() override { return Updates::shared().hasPanel(); }
    bool fullScreen() override { return WindowButtonsPill::State::shared().fullScreen(); }
    bool onboardingShown() override { return Sheets::shared().onboarding(); }
    void watchSheets(QObject* receiver, std::function<void()> changed) override
    {
        // The signal carries an animation that the watcher has no use for; the closure takes it
        // and drops it.
        QObject::connect(&Sheets::shared(), &Sheets::changed, receiver,
                         [changed = std::move(changed)](const Animation&) { changed(); });
    }
};

// Single-line fields are left out on purpose: takeTextFocus() treats them differently, and
// textHasKeys() adds them itself. A null widget gives false.
bool isTextView(const QWidget* widget)
{
    return qobject_cast<const QTextEdit*>(widget) || qobject_cast<const QPlainTextEdit*>(widget);
}

// The application's keyboard focus.
class WindowKeyboard final : public CanvasKeyboard {
public:
    bool isKeyWindow(QWidget* window) override
    {
        // A background run never has the window system's focus: the main
        // window then counts as the key window.
        // The driver's switch makes the main window count as the key one.
        QWidget* main = WindowServices::mainWindow();
        // The override speaks for the main window alone. Other windows still go through the test
        // below.
        if (WindowServices::keyWindowOverride() && main && window == main->window()) return true;
        QWidget* active = QApplication::activeWindow();
        // When no window is active, any visible window passes; when one is active, just that one
        // does. A null window fails either way.
        return active ? window == active : window && window->isVisible();
    }
    bool textHasKeys() override
    {
        QWidget* focused = QApplication::focusWidget();
        // A page's words the keyboard rests in as the page opened, for a
        // reader: the person is not in them yet, so the window's keys go on
        // as with no text focused (one Escape closes the page).
        if (RestingText::rests(focused)) return false;
        return isTextView(focused) || qobject_cast<QLineEdit*>(focused);
    }
    bool mouseButtonDown() override { return QApplication::mouseButtons() != Qt::NoButton; }
    // Takes the focus from a text view or a single-line field, but returns only the text view,
    // which can later be handed to giveTextFocus(). Null therefore means either that no text had
    // the focus or that a field gave it up for good.
    QPointer<QObject> takeTextFocus(bool) override
    {
        QWidget* focused = QApplication::focusWidget();
        const bool textView = isTextView(focused);
        const bool field = qobject_cast<QLineEdit*>(focused);
        if (!textView && !field) return nullptr;
        focused->clearFocus();
        return textView ? QPointer<QObject>(focused) : nullptr;
    }
    void giveTextFocus(QObject* editor) override
    {
        auto* view = qobject_cast<QWidget*>(editor);
        CanvasModel* canvas = AppModel::shared().canvas();
        // The editor may have been destroyed or moved to another window in the meantime; then the
        // cast or the window test fails and the focus stays where it is.
        if (view && canvas && view->window() == canvas->window()) view->setFocus(Qt::OtherFocusReason);
    }
};

// The changeable shortcuts of the canvas's commands.
class WindowShortcuts final : public CanvasShortcuts {
public:
    bool matches(const QString& name, const KeyPress& key) override
    {
        const std::optional<ShortcutKeys::Command> command = ShortcutKeys::commandFromRawValue(name);
        // A name that is no known command matches no key, and label() gives an empty text for it.
        return command && matchesCombo(ShortcutKeys::shared().combo(*command), key);
    }
    QString label(const QString& name) override
    {
        const std::optional<ShortcutKeys::Command> command = ShortcutKeys::commandFromRawValue(name);
        return command ? ShortcutKeys::shared().label(*command) : QString();
    }
};

// The application's input state, with the canvas screen's click count.
class WindowPointer final : public PointerState {
public:
    // Asks the window system for the keys held now. keyboardModifiers() would give the state as of
    // the last event, which is out of date if a key changed while no event came in.
    Qt::KeyboardModifiers modifiers() override { return QGuiApplication::queryKeyboardModifiers(); }
    QPointF mouseOnScreen() override { return QCursor::pos(); }
    int clickCount() override { return CanvasScreen::clickCount(); }
};

// What the window does for its canvas.
class WindowForCanvas final : public CanvasWindow {
public:
    bool goBack() override { return NavHistory::shared().back(); }
    bool pasteClipboard() override
    {
        CanvasModel* canvas = AppModel::shared().canvas();
        return canvas && canvas->pasteCommand();
    }
    void openElsewhere(const Node& node) override
    {
        // The palette's handler may be unset, and then nothing opens.
        if (const auto& open = Palette::shared().onOpen) open(node);
    }
    void showInFiles(const QStringList& paths) override { corbelia::showInFiles(paths); }
};

// The window's canvas taking the keyboard back when the viewer closes.
class CanvasAfterViewer final : public CanvasKeysBack {
public:
    void returnKeys() override
    {
        if (CanvasModel* canvas = AppModel::shared().canvas()) canvas->returnKeysAfterFile();
    }
};

// The automation harness's pass observer and CPU clock, for the slow-pass probe.
class HarnessPasses final : public LoopPasses {
public:
    void observe(std::function<void(bool)> handler) override
    {
        // The observer's activities are reduced to one flag: true as the loop wakes after waiting,
        // false for every other activity.
        RunLoopObserver::add([handler = std::move(handler)](RunLoopObserver::Activity activity) {
            handler(activity == RunLoopObserver::Activity::afterWaiting);
        });
    }
    double threadCPU() override { return PerfMeter::threadCPU(); }
};

} // namespace

namespace {

// The canvas as the window's layers see it: bare, or covered by a page, a
// website, the trash or the viewer, in which case its dock lifts nothing.
CanvasModel* bareCanvas()
{
    // Null has two meanings, no canvas or a covered one. A caller that has to tell them apart asks
    // AppModel first, as the toast closure below does.
    CanvasModel* canvas = AppModel::shared().canvas();
    if (!canvas || canvas->openPage() || canvas->openLink() || canvas->showTrash() || Viewer::shared().node())
        return nullptr;
    return canvas;
}

// The band at the foot of the canvas that menus opened at the pointer keep
// clear of: the dock and the zoom control, across the main view.
std::vector<QRectF> canvasFootBand()
{
    CanvasModel* canvas = bareCanvas();
    if (!canvas || !Panes::shared().mainShown()) return {};
    const QHash<QString, QRectF> frames = canvas->chromeFrames();
    const auto dock = frames.constFind(QStringLiteral("dock"));
    // The band depends on the dock: without it there is none, even if the zoom control is there.
    if (dock == frames.constEnd()) return {};
    QRectF chrome = *dock;
    if (const auto zoom = frames.constFind(QStringLiteral("zoom")); zoom != frames.constEnd())
        chrome = chrome.united(*zoom);
    // The height comes from the dock and zoom control together, the width from the main view. A
    // dock at (300, 700) sized 400 by 60, a zoom control at (900, 710) sized 80 by 40 and a main
    // view 1000 wide from x 0 give a band at (0, 700) sized 1000 by 60. If the main view's frame
    // is unknown, the band is as wide as the two controls.
    const QRectF across = Panes::shared().frames().value(Panes::mainID, chrome);
    return {QRectF(across.left(), chrome.top(), across.width(), chrome.height())};
}

void registerLayerChrome()
{
    ToastLayer::setCanvas(
        []() -> std::optional<ToastCanvasChrome> {
            CanvasModel* canvas = AppModel::shared().canvas();
            if (!canvas) return std::nullopt;
            // A covered canvas still gives its frames, with the flag set to say so, while no
            // canvas at all gives no value.
            return ToastCanvasChrome{canvas->chromeFrames(), bareCanvas() == nullptr};
        },
        [](const QRectF& frame) {
            CanvasModel* canvas = AppModel::shared().canvas();
            if (!canvas) return;
            // The toasts' own frame is kept among the chrome frames under "toasts", and an empty
            // one removes it. canvasFootBand() reads just the dock and the zoom control, so toasts
            // do not make its band taller.
            if (!frame.isEmpty()) canvas->setChromeFrame(QStringLiteral("toasts"), frame);
            else if (canvas->chromeFrames().contains(QStringLiteral("toasts")))
                canvas->removeChromeFrame(QStringLiteral("toasts"));
        });
    MenuLayer::setFootBand(canvasFootBand);
}

} // namespace

void registerCanvasServices()
{
    installKindFaces();
    Fans::registerWithLibrary();
    static LibraryCanvas canvas;
    Provided<CanvasHost>::set(&canvas);
    ImageStore::registerServices();
    ImageStore::shared().setFactsChanged([] {
        Library::shared().bumpRevision();
    });
    TextHeads::setColourer([](const QString& text, const QString& name, const QString& mime) {
        return Highlight::formatRanges(text, name, mime, TextHeads::colouringLimit);
    });

    Panes::registerWithCanvas();
    MoveDialog::registerWithCanvas();
    Coworker::registerWithCanvas();
    Coworker::shared().closeSheets = [] {
        // Called from the coworker at any time, so it first checks that a sheet is up and leaves
        // the sheets alone otherwise.
        if (Sheets::shared().anyShown()) Sheets::shared().close();
    };
    LinkCapture::registerWithCanvas();
    static WindowSurfaces surfaces;
    Provided<CanvasSurfaces>::set(&surfaces);
    static WindowKeyboard keyboard;
    Provided<CanvasKeyboard>::set(&keyboard);
    static WindowShortcuts shortcuts;
    Provided<CanvasShortcuts>::set(&shortcuts);
    static WindowPointer pointer;
    Provided<PointerState>::set(&pointer);
    static WindowForCanvas window;
    Provided<CanvasWindow>::set(&window);
    static CanvasAfterViewer keysBack;
    Provided<CanvasKeysBack>::set(&keysBack);
    static HarnessPasses passes;
    Provided<LoopPasses>::set(&passes);
    registerChromeServices();
    registerLayerChrome();
}

} // namespace corbelia
