// The window's own layers over a real canvas: toasts that rise above the
// dock and speak to assistive technologies, menus that keep clear of the
// dock, read as menus and take every key once, and the rename field of a
// card spaced as the card's title.
#include "AppTestSupport.h"
#include "app/AppCommands.h"
#include "app/KeyRouting.h"
#include "app/NavHistory.h"
#include "app/RootView.h"
#include "app/VeilBlur.h"
#include "canvas/cards/CardSlot.h"
#include "canvas/model/CanvasModel.h"
#include "canvas/view/CanvasScreen.h"
#include "canvas/view/RenameField.h"
#include "interface/Announcer.h"
#include "interface/MenuCenter.h"
#include "interface/MenuLayer.h"
#include "interface/ToastLayer.h"
#include "interface/Toasts.h"
#include "library/Library.h"
#include "platform/UndoManager.h"
#include "support/HeardByReaders.h"
#include "support/TestSupport.h"
#include "viewers/Viewer.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QStyleHints>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>
#include <algorithm>
#include <functional>
#include <cmath>
#include <optional>

using namespace corbelia;
using namespace std::chrono_literals;

namespace {

using Heard = test::HeardByReaders;

// What Qt's bridge to the desktop's accessibility bus does with each key
// while a screen reader listens for keys: it holds the press the window
// system delivered, asks the reader, and posts a copy back to the window,
// a copy made without the press's time.
class ListeningReader : public QObject {
public:
    ListeningReader() { qApp->installEventFilter(this); }
    ~ListeningReader() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* target, QEvent* event) override
    {
        if (!event->spontaneous() || (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease))
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        QCoreApplication::postEvent(target, new QKeyEvent(key->type(), key->key(), key->modifiers(), key->nativeScanCode(),
                                                          key->nativeVirtualKey(), key->nativeModifiers(), key->text(),
                                                          key->isAutoRepeat(), key->count()));
        return true;
    }
};

// The element of the window's accessibility tree, a few levels down, that
// has this role and name.
QAccessibleInterface* findElement(QAccessibleInterface* from, QAccessible::Role role, const QString& name, int depth = 4)
{
    if (!from) return nullptr;
    if (from->role() == role && from->text(QAccessible::Name) == name) return from;
    if (depth == 0) return nullptr;
    for (int i = 0; i < from->childCount(); ++i)
        if (QAccessibleInterface* found = findElement(from->child(i), role, name, depth - 1)) return found;
    return nullptr;
}

void saveShot(QWidget& widget, const QString& name)
{
    widget.grab().save(test::shotPath(name));
}

class LayersWindowTest : public test::WindowSuite {
protected:
    void SetUp() override
    {
        root->resize(1200, 800);
        WindowSuite::SetUp();
    }
    void TearDown() override
    {
        MenuCenter::shared().close();
        Toasts::shared().resetForTesting();
        Viewer::shared().close();
        canvas().setShowTrash(false);
        canvas().setSelection({});
        canvas().show(std::nullopt);
        EXPECT_TRUE(test::waitUntil([] { return !MenuCenter::shared().shown(); }));
        EXPECT_TRUE(test::waitUntil([] { return !root->veiled() && !test::veilBlurOf(*root).animating(); }));
    }

    static CanvasModel& canvas() { return root->model(); }
    static CanvasScreen* screen() { return root->findChild<CanvasScreen*>(); }
    static ToastLayer* toastLayer() { return root->findChild<ToastLayer*>(); }
    static MenuLayer* menuLayer() { return root->findChild<MenuLayer*>(); }
    static QRectF chrome(const char* key) { return canvas().chromeFrames().value(QString::fromLatin1(key)); }

    // A new folder shown on the canvas at zoom 1, its dock laid out.
    static Node showNewFolder(const QString& title)
    {
        const Node folder = test::showNewFolder(canvas(), title);
        const Camera at{0, 0, 1};
        EXPECT_TRUE(test::waitUntil([&] {
            canvas().moveCamera(at, false, std::nullopt);
            return canvas().camera() == at && canvas().chromeFrames().contains(QStringLiteral("dock"));
        }));
        // A click now is not the second half of an earlier one.
        QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
        return folder;
    }
    static Node addCard(NodeKind kind, const QString& title, const Node& folder, QPointF at)
    {
        std::optional<Node> node = Library::shared().newNode(kind, title, folder.id, at);
        EXPECT_TRUE(node);
        Library::shared().undo().closeEventGroup();
        EXPECT_TRUE(test::waitUntil([&] { return drawn(node->id); }));
        return *node;
    }
    static bool drawn(const QString& id)
    {
        const QList<CardSlot>& slots = screen()->drawnSlots();
        return std::any_of(slots.cbegin(), slots.cend(), [&](const CardSlot& s) { return s.key() == id; });
    }
    // A point of the canvas screen in the window.
    static QPoint inWindow(QPointF canvasPoint)
    {
        return screen()->mapTo(root, canvas().viewPoint(canvasPoint).toPoint());
    }
    static void rightClick(QPoint windowPoint)
    {
        QTest::mouseClick(root->windowHandle(), Qt::RightButton, Qt::NoModifier, windowPoint);
    }
    static void key(int code, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(root->windowHandle(), Qt::Key(code), modifiers);
    }
    // The menu opened by the last click, once it is laid out and at rest.
    static bool menuOpen()
    {
        return test::waitUntil([] {
            return MenuCenter::shared().current() && !MenuCenter::shared().panelFrame().isEmpty() &&
                   !menuLayer()->animating();
        });
    }
    static std::vector<MenuItem> enabledItems()
    {
        std::vector<MenuItem> out;
        for (const MenuEntry& e : MenuCenter::shared().current()->entries)
            if (e.isEnabledItem()) out.push_back(e.item);
        return out;
    }

};

// In a window too narrow for the dock to stand clear of the cards, a toast
// stands 11 above the dock (or the zoom control over it) rather than on its
// buttons, and the canvas keeps its frame clear; over the trash it comes
// down again.
TEST_F(LayersWindowTest, AToastRisesAboveTheDockOfANarrowWindow)
{
    root->resize(900, 700);
    showNewFolder(QStringLiteral("Narrow"));
    ASSERT_TRUE(test::waitUntil([] { return chrome("dock").left() < 431.2; }));
    const QRectF dock = chrome("dock");
    const QRectF zoom = chrome("zoom");
    double top = dock.top();
    if (canvas().chromeFrames().contains(QStringLiteral("zoom")) && zoom.top() < dock.top() - 1 && zoom.left() < 431.2)
        top = zoom.top();

    // A long message: its card is as wide as toasts go and reaches over the
    // dock's first buttons.
    const QString id = Toasts::shared().show(QStringLiteral("Couldn’t move “Quarterly reports and drafts” to the Trash"),
                                             QStringLiteral("Try again once the copy has finished."));
    ToastLayer* layer = toastLayer();
    ASSERT_TRUE(test::waitUntil([&] { return !layer->cardFrame(id).isEmpty() && !layer->animating(); }));
    const QRectF card = layer->cardFrame(id);
    ASSERT_GT(card.right(), dock.left() + 20);
    EXPECT_NEAR(card.bottom(), top - 11, 0.01);
    EXPECT_FALSE(card.intersects(dock));
    EXPECT_FALSE(card.intersects(zoom));
    // The dock's buttons take the pointer, not the toast's cards, once the
    // cards' pointer area has followed them up.
    const QPoint folderButton(int(dock.left()) + 20, int(dock.center().y()));
    EXPECT_TRUE(test::waitUntil([&] {
        QWidget* under = root->childAt(folderButton);
        return under && under->objectName() != QStringLiteral("ToastCards");
    }));
    // The canvas keeps the stack's place clear.
    EXPECT_TRUE(chrome("toasts").contains(card));
    EXPECT_NEAR(chrome("toasts").bottom(), card.bottom(), 0.01);
    saveShot(*root, QStringLiteral("toast-over-narrow-dock"));

    // A screen over the canvas: the dock lifts nothing.
    canvas().setShowTrash(true);
    EXPECT_TRUE(test::waitUntil([&] {
        return std::abs(layer->cardFrame(id).bottom() - (root->height() - 22)) < 0.01 && !layer->animating();
    }));
    canvas().setShowTrash(false);
    EXPECT_TRUE(test::waitUntil([&] { return std::abs(layer->cardFrame(id).bottom() - (top - 11)) < 0.01; }));

    // With no toast left, the canvas keeps nothing clear for them.
    Toasts::shared().dismiss(id);
    EXPECT_TRUE(test::waitUntil([] { return !canvas().chromeFrames().contains(QStringLiteral("toasts")); }));
}

// A toast is an alert in the window's accessibility tree, named by what it
// says: it shows, and is raised, when the toast shows and is renamed when
// its words change, while a progress count refreshes silently. An
// announcement without a toast shows an alert of its own, once each.
TEST_F(LayersWindowTest, ToastsAreAlertsThatAssistiveTechnologiesHear)
{
    showNewFolder(QStringLiteral("Heard"));
    Heard heard;
    const QString id = Toasts::shared().show(QStringLiteral("Moved to the Trash"), QStringLiteral("2 items"));
    const QString said = QStringLiteral("Moved to the Trash. 2 items");
    // What a reader on the Linux desktop hears: an alert of that name that
    // comes to show, the alert itself and not the layer.
    const auto shown = [&] {
        QStringList names;
        for (const Heard::Event& e : heard.of(QAccessible::ObjectShow, QAccessible::AlertMessage)) names << e.name;
        return names;
    };
    EXPECT_EQ(shown(), QStringList{said});
    std::vector<Heard::Event> alerts = heard.of(QAccessible::Alert);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].role, QAccessible::AlertMessage);
    EXPECT_EQ(alerts[0].name, said);
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(root);
    QAccessibleInterface* element = findElement(window, QAccessible::AlertMessage, said);
    ASSERT_TRUE(element);
    ASSERT_TRUE(test::waitUntil([&] { return !toastLayer()->animating(); }));
    EXPECT_EQ(element->rect(), QRect(root->mapToGlobal(toastLayer()->cardFrame(id).topLeft().toPoint()),
                                     toastLayer()->cardFrame(id).size().toSize()));

    heard.clear();
    Toasts::shared().show(QStringLiteral("Moved to the Trash"), QStringLiteral("3 items"), std::nullopt, std::nullopt, id);
    std::vector<Heard::Event> renamed = heard.of(QAccessible::NameChanged, QAccessible::AlertMessage);
    ASSERT_EQ(renamed.size(), 1u);
    EXPECT_EQ(renamed[0].role, QAccessible::AlertMessage);
    EXPECT_EQ(renamed[0].name, QStringLiteral("Moved to the Trash. 3 items"));
    EXPECT_TRUE(heard.of(QAccessible::Alert).empty());
    EXPECT_TRUE(shown().isEmpty());

    heard.clear();
    const QString progress = Toasts::shared().show(QStringLiteral("Copying 1 of 5…"));
    ASSERT_EQ(heard.of(QAccessible::Alert).size(), 1u);
    EXPECT_EQ(shown(), QStringList{QStringLiteral("Copying 1 of 5…")});
    heard.clear();
    Toasts::shared().show(QStringLiteral("Copying 2 of 5…"), std::nullopt, std::nullopt, std::nullopt, progress);
    EXPECT_TRUE(heard.of(QAccessible::Alert).empty());
    EXPECT_TRUE(shown().isEmpty());
    EXPECT_TRUE(heard.of(QAccessible::NameChanged, QAccessible::AlertMessage).empty());
    EXPECT_TRUE(findElement(window, QAccessible::AlertMessage, QStringLiteral("Copying 2 of 5…")));

    // Announcements no toast carries: each shows an alert of its own with
    // its words, once; the one before leaves the tree as the next comes,
    // and is never renamed to say the new words a second time.
    QString before;
    for (const QString& text : {QStringLiteral("3 of 10"), QStringLiteral("4 of 10")}) {
        SCOPED_TRACE(text.toStdString());
        heard.clear();
        Announcer::announce(text);
        EXPECT_EQ(shown(), QStringList{text});
        alerts = heard.of(QAccessible::Alert);
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0].name, text);
        EXPECT_TRUE(findElement(window, QAccessible::AlertMessage, text));
        QStringList hidden;
        for (const Heard::Event& e : heard.of(QAccessible::ObjectHide, QAccessible::AlertMessage)) hidden << e.name;
        EXPECT_EQ(hidden, before.isEmpty() ? QStringList() : QStringList{before});
        if (!before.isEmpty()) {
            EXPECT_FALSE(findElement(window, QAccessible::AlertMessage, before));
        }
        EXPECT_TRUE(heard.of(QAccessible::NameChanged, QAccessible::AlertMessage).empty());
        before = text;
    }
}

// An announcement no toast carries (a refused shortcut, a count of finds)
// shows its alert once and, spoken, leaves the tree a short while later:
// it hides, and is heard neither again nor as a showing alert that stays.
TEST_F(LayersWindowTest, AnAnnouncementWithoutAToastLeavesTheTreeOnceSpoken)
{
    showNewFolder(QStringLiteral("Spoken"));
    Heard heard;
    const QString text = QStringLiteral("No match for that shortcut here");
    Announcer::announce(text);
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(root);
    ASSERT_TRUE(findElement(window, QAccessible::AlertMessage, text)) << "it shows at once";
    EXPECT_TRUE(test::waitUntil([&] { return !findElement(window, QAccessible::AlertMessage, text); }, 15s))
        << "it stays in the tree";
    // (An earlier announcement still shown leaves as this one comes.)
    QStringList hidden;
    for (const Heard::Event& e : heard.of(QAccessible::ObjectHide, QAccessible::AlertMessage)) hidden << e.name;
    EXPECT_EQ(hidden.count(text), 1) << hidden.join(" | ").toStdString();
    EXPECT_EQ(heard.of(QAccessible::ObjectShow, QAccessible::AlertMessage).size(), 1u);
    EXPECT_EQ(heard.of(QAccessible::Alert).size(), 1u);
    EXPECT_TRUE(heard.of(QAccessible::NameChanged, QAccessible::AlertMessage).empty());
}

// A toast's action is a push button inside the toast's alert, named by its
// label where the card draws it, that a reader presses: the action runs
// once and the toast goes, as a click does.
TEST_F(LayersWindowTest, AToastsActionIsAButtonAReaderPresses)
{
    showNewFolder(QStringLiteral("Undone"));
    int runs = 0;
    const QString id = Toasts::shared().show(QStringLiteral("Moved to the Trash"), std::nullopt, QStringLiteral("trash"),
                                             Toasts::Action{QStringLiteral("Undo"), [&] { ++runs; }});
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(root);
    QAccessibleInterface* toast = findElement(window, QAccessible::AlertMessage, QStringLiteral("Moved to the Trash"));
    ASSERT_TRUE(toast);
    QAccessibleInterface* button = findElement(toast, QAccessible::Button, QStringLiteral("Undo"), 1);
    ASSERT_TRUE(button) << "the toast has " << toast->childCount() << " children";
    EXPECT_EQ(button->parent(), toast);
    EXPECT_EQ(toast->indexOfChild(button), 0);
    QAccessibleActionInterface* actions = button->actionInterface();
    ASSERT_TRUE(actions);
    EXPECT_EQ(actions->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
    ASSERT_TRUE(test::waitUntil([] { return !toastLayer()->animating(); }));
    const std::optional<QPointF> centre = toastLayer()->actionCentre(id);
    ASSERT_TRUE(centre);
    EXPECT_TRUE(button->rect().contains(root->mapToGlobal(centre->toPoint())))
        << "it stands where the card draws it";
    EXPECT_FALSE(button->state().invisible);

    Heard heard;
    actions->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(test::waitUntil([] { return Toasts::shared().items().empty(); })) << "the toast goes";
    EXPECT_EQ(runs, 1);
    // The reader hears what the press did, in the toast's words.
    const auto alerts = [&] {
        QStringList said;
        for (const Heard::Event& e : heard.of(QAccessible::Alert)) said << e.name;
        return said;
    };
    EXPECT_TRUE(test::waitUntil([&] { return alerts().contains(QStringLiteral("Undo: Moved to the Trash")); }))
        << alerts().join(" | ").toStdString();
}

// Ctrl+Z after cards trashed by key brings them back in view, where no
// toast tells of it: a reader hears what it did once, in the words the
// trash toast's own Undo says, and Ctrl+Shift+Z the same way.
TEST_F(LayersWindowTest, UndoAndRedoOfATrashByKeyAreHeardInTheToastsWords)
{
    const Node folder = showNewFolder(QStringLiteral("Post"));
    const QString stamp = addCard(NodeKind::page, QStringLiteral("Stamp"), folder, {0, 0}).id;
    const QString letter = addCard(NodeKind::page, QStringLiteral("Letter"), folder, {400, 0}).id;
    screen()->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(test::waitUntil([] { return screen()->hasFocus(); }));
    const auto trashed = [](const QStringList& ids, bool gone) {
        return std::all_of(ids.cbegin(), ids.cend(), [&](const QString& id) {
            return Library::shared().node(id)->deletedAt.has_value() == gone;
        });
    };
    const auto alerts = [](const test::HeardByReaders& heard) {
        QStringList said;
        for (const Heard::Event& e : heard.of(QAccessible::Alert)) said << e.name;
        return said;
    };
    const QStringList both{stamp, letter};
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    const struct {
        const char* what;
        QStringList selected;
        int key;
        Qt::KeyboardModifiers modifiers;
        QStringList cards;
        bool trashedAfter;
        QString heard;
    } steps[] = {
        {"one card trashed", {stamp}, Qt::Key_Delete, {}, {stamp}, true, QStringLiteral("“Stamp” moved to Trash")},
        {"its trash undone", {}, Qt::Key_Z, ctrl, {stamp}, false, QStringLiteral("Undo: “Stamp” moved to Trash")},
        {"two cards trashed", both, Qt::Key_Delete, {}, both, true, QStringLiteral("2 items moved to Trash")},
        {"their trash undone", {}, Qt::Key_Z, ctrl, both, false, QStringLiteral("Undo: 2 items moved to Trash")},
        {"their trash redone",
         {},
         Qt::Key_Z,
         ctrl | Qt::ShiftModifier,
         both,
         true,
         QStringLiteral("Redo: 2 items moved to Trash")},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        if (!step.selected.isEmpty())
            canvas().setSelection(QSet<QString>(step.selected.cbegin(), step.selected.cend()));
        // The step before is closed, as the next turn of the event loop
        // closes it.
        QCoreApplication::processEvents();
        Heard heard;
        key(step.key, step.modifiers);
        EXPECT_TRUE(test::waitUntil([&] { return trashed(step.cards, step.trashedAfter); }));
        EXPECT_TRUE(test::waitUntil([&] { return alerts(heard).contains(step.heard); }))
            << alerts(heard).join(" | ").toStdString();
        QTest::qWait(200);
        EXPECT_EQ(alerts(heard), QStringList{step.heard}) << "heard once, and nothing else";
    }
}

// A card trashed by key and put back by any of the Undos: the toast that
// said it moved to the Trash goes with its step, rather than offering its
// Undo again until it times out.
TEST_F(LayersWindowTest, ATrashToastGoesOnceItsStepIsUndone)
{
    const auto editUndo = [] {
        for (QAction* menu : root->findChild<QMenuBar*>()->actions())
            if (menu->menu() && menu->text().remove(u'&') == QStringLiteral("Edit"))
                for (QAction* row : menu->menu()->actions())
                    if (row->text().startsWith(QStringLiteral("Undo"))) return row;
        return static_cast<QAction*>(nullptr);
    };
    const struct {
        const char* name;
        std::function<void()> undo;
    } cases[] = {
        {"Ctrl+Z", [] { key(Qt::Key_Z, Qt::ControlModifier); }},
        {"the Edit menu", [&] {
             QAction* undo = editUndo();
             ASSERT_NE(undo, nullptr);
             undo->trigger();
         }},
        {"the toast's Undo", [] {
             ASSERT_TRUE(test::waitUntil([] { return !toastLayer()->animating(); }));
             const std::optional<QPointF> centre = toastLayer()->actionCentre(Toasts::shared().items().back().id);
             ASSERT_TRUE(centre);
             QTest::mouseClick(root->windowHandle(), Qt::LeftButton, Qt::NoModifier, centre->toPoint());
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Toasts::shared().resetForTesting();
        const Node folder = showNewFolder(QStringLiteral("Taken back ") + QString::fromLatin1(c.name));
        const Node card = addCard(NodeKind::page, QStringLiteral("Kept"), folder, {0, 0});
        canvas().setSelection({card.id});
        key(Qt::Key_Backspace);
        ASSERT_TRUE(test::waitUntil([&] { return Library::shared().isTrashed(card.id); }));
        ASSERT_EQ(Toasts::shared().items().size(), 1u);
        ASSERT_EQ(Toasts::shared().items().back().title, QString::fromUtf8("“Kept” moved to Trash"));
        Library::shared().undo().closeEventGroup();
        c.undo();
        ASSERT_TRUE(test::waitUntil([&] { return !Library::shared().isTrashed(card.id); })) << "the trash is undone";
        EXPECT_TRUE(test::waitUntil([] { return Toasts::shared().items().empty(); }, 1s))
            << "the toast still says it moved to Trash";
    }
}

// A menu opened at the pointer low on the canvas keeps 4.4 above the dock
// and the zoom control: where it would reach into them it opens above the
// pointer.
TEST_F(LayersWindowTest, AMenuLowOnTheCanvasKeepsClearOfTheDock)
{
    showNewFolder(QStringLiteral("Low"));
    // How tall the canvas's menu is, opened in the middle.
    const QPoint middle(root->width() / 2, root->height() / 2);
    rightClick(middle);
    ASSERT_TRUE(menuOpen());
    const double h = MenuCenter::shared().panelFrame().height();
    key(Qt::Key_Escape);
    ASSERT_TRUE(test::waitUntil([] { return !MenuCenter::shared().shown(); }));

    const QRectF band = chrome("dock").united(chrome("zoom"));
    // Opened where it would reach 20 into the dock (menus open 6.6 below the
    // pointer), still inside the window's margin.
    const QPoint low(root->width() / 3, int(std::round(band.top() + 20 - h - 6.6)));
    ASSERT_LE(low.y() + 6.6 + h, root->height() - 8);
    rightClick(low);
    ASSERT_TRUE(menuOpen());
    const QRectF panel = MenuCenter::shared().panelFrame();
    // It opens above the pointer instead, no higher than 4.4 below the
    // glass pills over it, and clear of the band.
    EXPECT_LE(panel.bottom(), band.top() - 4.4 + 0.5);
    EXPECT_NEAR(panel.top(), std::max(low.y() + 6.6 - h, 70.4), 1);
    EXPECT_FALSE(panel.intersects(chrome("dock")));
    saveShot(*root, QStringLiteral("menu-low-on-the-canvas"));
}

// Ctrl+[ and Ctrl+] with a menu open only close it: the press that follows
// the shortcut's override reaches neither the history nor anything else.
TEST_F(LayersWindowTest, BackAndForwardKeysOnlyCloseAnOpenMenu)
{
    const Node one = showNewFolder(QStringLiteral("One"));
    NavHistory& history = NavHistory::shared();
    const auto at = [&] { return history.current() == NavHistory::currentPlace(canvas()); };
    ASSERT_TRUE(test::waitUntil(at));
    const Node two = showNewFolder(QStringLiteral("Two"));
    ASSERT_TRUE(test::waitUntil([&] { return at() && history.current()->id == two.id; }));
    const QPoint middle(root->width() / 2, root->height() / 2);
    // At Two with One behind it, then at One with Two ahead: with a menu
    // open the key only closes it; alone it goes back, or forward.
    const struct {
        Qt::Key key;
        const Node& from;
        const Node& to;
    } steps[] = {{Qt::Key_BracketLeft, two, one}, {Qt::Key_BracketRight, one, two}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.key == Qt::Key_BracketLeft ? "Ctrl+[" : "Ctrl+]");
        rightClick(middle);
        ASSERT_TRUE(menuOpen());
        key(step.key, Qt::ControlModifier);
        EXPECT_FALSE(MenuCenter::shared().current());
        QCoreApplication::processEvents();
        EXPECT_EQ(canvas().folderID(), step.from.id) << "the key moved through the history as well";
        ASSERT_TRUE(test::waitUntil([] { return !MenuCenter::shared().shown(); }));
        key(step.key, Qt::ControlModifier);
        ASSERT_TRUE(test::waitUntil([&] { return canvas().folderID() == step.to.id && at(); }));
    }
}

// A card's menu reads as a menu of items: it takes the reader's focus as it
// opens, each arrow moves that focus to the highlighted row, and every
// press counts once, whether or not a screen reader listens for keys.
TEST_F(LayersWindowTest, AMenuReadsAsItemsAndTakesEachArrowOnceWhileAReaderListens)
{
    const Node folder = showNewFolder(QStringLiteral("Menus"));
    const Node page = addCard(NodeKind::page, QStringLiteral("Plans"), folder, QPointF(0, 0));
    for (const bool listening : {false, true}) {
        SCOPED_TRACE(listening ? "a reader listens" : "no reader");
        std::optional<ListeningReader> reader;
        if (listening) reader.emplace();
        // The card the keyboard is on, as after arrows.
        canvas().setSelection({});
        QTest::mouseClick(root->windowHandle(), Qt::LeftButton, Qt::ShiftModifier, inWindow(QPointF(page.x, page.y)));
        ASSERT_TRUE(test::waitUntil([&] { return canvas().selection() == QSet<QString>{page.id}; }));
        Heard heard;
        rightClick(inWindow(QPointF(page.x, page.y)));
        ASSERT_TRUE(menuOpen());
        const std::vector<MenuItem> items = enabledItems();
        ASSERT_GE(items.size(), 3u);
        QAccessibleInterface* menu = QAccessible::queryAccessibleInterface(menuLayer()->mainPanel());
        ASSERT_TRUE(menu);
        EXPECT_EQ(heard.of(QAccessible::PopupMenuStart).size(), 1u);
        const std::vector<Heard::Event> opened = heard.of(QAccessible::Focus, QAccessible::PopupMenu);
        ASSERT_EQ(opened.size(), 1u);
        EXPECT_EQ(opened[0].name, QStringLiteral("Plans")) << "the menu is named by the card it opened on";

        heard.clear();
        for (int i = 0; i < 3; ++i) key(Qt::Key_Down);
        EXPECT_TRUE(test::waitUntil([&] { return MenuCenter::shared().highlighted() == items[2].id; }))
            << MenuCenter::shared().highlighted().value_or(QStringLiteral("none")).toStdString();
        const std::vector<Heard::Event> focus = heard.of(QAccessible::Focus, QAccessible::MenuItem);
        EXPECT_EQ(focus.size(), 3u);
        for (size_t i = 0; i < std::min<size_t>(3, focus.size()); ++i) {
            EXPECT_EQ(focus[i].name, items[i].detail ? items[i].title + ", " + *items[i].detail : items[i].title);
        }
        QAccessibleInterface* row = menu->focusChild();
        ASSERT_TRUE(row);
        EXPECT_EQ(row->role(), QAccessible::MenuItem);
        EXPECT_TRUE(row->state().focused);
        // A row's shortcut is the key binding of its press, as the row shows it.
        QStringList bound;
        for (int i = 0; i < menu->childCount(); ++i)
            if (QAccessibleInterface* one = menu->child(i); one && one->actionInterface())
                if (const QStringList keys =
                        one->actionInterface()->keyBindingsForAction(QAccessibleActionInterface::pressAction());
                    !keys.isEmpty())
                    bound << one->text(QAccessible::Name) + u'=' + keys.join(u',');
        EXPECT_TRUE(bound.contains(QStringLiteral("Rename=F2"))) << bound.join(" | ").toStdString();
        EXPECT_TRUE(bound.contains(QStringLiteral("Duplicate=Ctrl+D"))) << bound.join(" | ").toStdString();
        // The lit row is the one element that says it is focused: not the
        // canvas, nor the card the menu is about.
        QStringList focused;
        const std::function<void(QAccessibleInterface*, int)> look = [&](QAccessibleInterface* at, int depth) {
            if (!at || depth > 40) return;
            if (at->state().focused && !at->state().invisible)
                focused << QStringLiteral("%1 '%2'").arg(int(at->role())).arg(at->text(QAccessible::Name));
            for (int i = 0; i < at->childCount(); ++i) look(at->child(i), depth + 1);
        };
        look(QAccessible::queryAccessibleInterface(root), 0);
        EXPECT_EQ(focused.size(), 1) << focused.join(" | ").toStdString();
        key(Qt::Key_Escape);
        ASSERT_TRUE(test::waitUntil([] { return !MenuCenter::shared().shown(); }));
        EXPECT_EQ(heard.of(QAccessible::PopupMenuEnd).size(), 1u);
        if (listening) {
            // The reader leaves the closed menu's row for the card again.
            ASSERT_TRUE(test::waitUntil([&] {
                const std::vector<Heard::Event> back = heard.of(QAccessible::Focus);
                return !back.empty() && back.back().name == QStringLiteral("Plans") &&
                       back.back().role != QAccessible::PopupMenu;
            })) << "no focus back on the card after Escape: " << [&] {
                std::string s;
                for (const auto& e : heard.of(QAccessible::Focus)) s += e.name.toStdString() + "/" + std::to_string(e.role) + " ";
                if (QWidget* f = QApplication::focusWidget()) s += "focus " + f->objectName().toStdString() + " " + f->metaObject()->className();
                return s;
            }();
        }
    }
}

// A menu that has closed is gone for a reader too: the menu leaves the
// window's tree with its rows, a row the reader already holds no longer
// says it shows, and the hiding is told. The next menu is there again.
TEST_F(LayersWindowTest, AClosedMenuLeavesTheTreeWithItsRows)
{
    const Node folder = showNewFolder(QStringLiteral("Closing"));
    const Node page = addCard(NodeKind::page, QStringLiteral("Minutes"), folder, QPointF(0, 0));
    Heard heard;
    // The menus the window's tree holds, each with its rows' names.
    const auto menusInTree = [] {
        QStringList menus;
        QAccessibleInterface* window = QAccessible::queryAccessibleInterface(root);
        for (int i = 0; window && i < window->childCount(); ++i) {
            QAccessibleInterface* child = window->child(i);
            if (!child || child->role() != QAccessible::PopupMenu) continue;
            QStringList rows;
            for (int r = 0; r < child->childCount(); ++r)
                if (QAccessibleInterface* row = child->child(r)) rows << row->text(QAccessible::Name);
            menus << child->text(QAccessible::Name) + ": " + rows.join(", ");
        }
        return menus;
    };
    const auto ways = {std::pair<const char*, std::function<void()>>{"Escape", [] { key(Qt::Key_Escape); }},
                       {"a click beside it", [] { QTest::mouseClick(root->windowHandle(), Qt::LeftButton, {},
                                                                    QPoint(root->width() - 40, root->height() / 2)); }}};
    for (const auto& [name, close] : ways) {
        SCOPED_TRACE(name);
        rightClick(inWindow(QPointF(page.x, page.y)));
        ASSERT_TRUE(menuOpen());
        MenuPanel* panel = menuLayer()->mainPanel();
        QAccessibleInterface* menu = QAccessible::queryAccessibleInterface(panel);
        ASSERT_NE(menu, nullptr);
        ASSERT_GT(menu->childCount(), 0);
        QAccessibleInterface* row = menu->child(0);
        ASSERT_NE(row, nullptr);
        const QAccessible::Id rowID = QAccessible::uniqueId(row);
        EXPECT_FALSE(row->state().invisible);
        ASSERT_EQ(menusInTree().size(), 1) << menusInTree().join(" | ").toStdString();

        heard.clear();
        close();
        ASSERT_TRUE(test::waitUntil([] { return !MenuCenter::shared().shown(); }));
        ASSERT_TRUE(test::waitUntil([&] { return panel->isHidden(); }));
        EXPECT_EQ(menusInTree(), QStringList()) << "the closed menu is still in the tree";
        EXPECT_EQ(menu->childCount(), 0) << "its rows stay under it";
        if (QAccessibleInterface* held = QAccessible::accessibleInterface(rowID)) {
            EXPECT_TRUE(held->state().invisible) << "a row of the closed menu says it shows";
        }
        EXPECT_FALSE(heard.of(QAccessible::ObjectHide, QAccessible::PopupMenu).empty()) << "the hiding is not told";
        EXPECT_FALSE(heard.of(QAccessible::ObjectHide, QAccessible::MenuItem).empty())
            << "the rows the reader knew are not told gone";
        QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
    }
}

// A menu whose caller highlights a row as it opens it, as the block menu
// does its block's kind, is heard from that row: the keys start there.
TEST_F(LayersWindowTest, AMenuOpenedWithARowHighlightedIsHeardFromThatRow)
{
    showNewFolder(QStringLiteral("Highlighted"));
    ListeningReader reader;
    Heard heard;
    std::vector<MenuEntry> entries;
    for (const char* title : {"Text", "Heading 1", "Quote"}) {
        MenuItem item;
        item.id = QString::fromLatin1(title);
        item.title = QString::fromLatin1(title);
        item.action = [] {};
        entries.push_back(MenuEntry::makeItem(std::move(item)));
    }
    MenuCenter::shared().open(QStringLiteral("highlighted"), QRectF(inWindow(QPointF(0, 0)), QSizeF(1, 1)),
                              MenuPlacement::bottomStart, 232, std::move(entries));
    MenuCenter::shared().setHighlighted(QStringLiteral("Heading 1"));
    ASSERT_TRUE(menuOpen());
    QCoreApplication::processEvents();
    const std::vector<Heard::Event> rows = heard.of(QAccessible::Focus, QAccessible::MenuItem);
    ASSERT_FALSE(rows.empty()) << "the highlighted row is heard as the menu opens";
    EXPECT_EQ(rows.back().name, QStringLiteral("Heading 1"));

    // The pointer passing over a row later moves the highlight, not the reader.
    heard.clear();
    MenuCenter::shared().hover(QStringLiteral("Quote"), QPointF(401, 303));
    QCoreApplication::processEvents();
    EXPECT_EQ(MenuCenter::shared().highlighted(), QStringLiteral("Quote"));
    EXPECT_TRUE(heard.of(QAccessible::Focus, QAccessible::MenuItem).empty());
    key(Qt::Key_Escape);
    ASSERT_TRUE(test::waitUntil([] { return !MenuCenter::shared().shown(); }));
}

// The field that renames a card on the canvas spaces its letters as the
// card's title does: folders and pages a little tighter, files not at all.
TEST_F(LayersWindowTest, TheRenameFieldIsSpacedAsTheCardsTitle)
{
    const Node folder = showNewFolder(QStringLiteral("Names"));
    QTemporaryDir outside;
    const QString path = QDir::cleanPath(outside.path()) + "/notes.txt";
    ASSERT_TRUE(test::writeFile(path, "some notes"));
    // At zoom 1 the fields are 16.5, 17.6 and 14.3 points (15, 16 and 13 at
    // the canvas's scale of 1.1); the titles are tracked -0.01 em, or not.
    const struct {
        NodeKind kind;
        double spacing;
    } cases[] = {
        {NodeKind::folder, 16.5 * -0.01},
        {NodeKind::page, 17.6 * -0.01},
        {NodeKind::file, 0},
    };
    double x = -300;
    for (const auto& c : cases) {
        SCOPED_TRACE(toText(c.kind).toStdString());
        Node card;
        if (c.kind == NodeKind::file) {
            const QStringList added = Library::shared().addFiles({path}, folder.id, true, {}, QPointF(x, 0));
            ASSERT_EQ(added.size(), 1);
            ASSERT_TRUE(test::waitUntil([&] { return Library::shared().node(added[0]) && drawn(added[0]); }));
            card = *Library::shared().node(added[0]);
        } else {
            card = addCard(c.kind, QStringLiteral("Title"), folder, QPointF(x, 0));
        }
        x += 300;
        canvas().setSelection({});
        // A click opens a card; a Shift-click selects it.
        QTest::mouseClick(root->windowHandle(), Qt::LeftButton, Qt::ShiftModifier, inWindow(QPointF(card.x, card.y)));
        ASSERT_TRUE(test::waitUntil([&] { return canvas().selection() == QSet<QString>{card.id}; }));
        key(Qt::Key_F2);
        ASSERT_TRUE(test::waitUntil([] { return screen()->renameField() && screen()->renameField()->isVisible(); }));
        const QFont font = screen()->renameField()->font();
        EXPECT_NEAR(font.letterSpacing(), c.spacing, 1.0 / 64);
        if (c.spacing != 0) {
            EXPECT_EQ(font.letterSpacingType(), QFont::AbsoluteSpacing);
        }
        key(Qt::Key_Escape);
        ASSERT_TRUE(test::waitUntil([] { return !screen()->renameField(); }));
    }
}

} // namespace
