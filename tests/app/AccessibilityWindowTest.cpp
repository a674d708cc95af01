// What the window gives assistive technologies, heard as a screen reader
// hears it: through Qt's accessibility layer, with every event the window
// raises taken by a handler in place of the platform's bridge.

#include "AppTestSupport.h"
#include "support/SourcePlaces.h"

#include "canvas/model/CanvasModel.h"
#include "canvas/view/CanvasScreen.h"
#include "chrome/CrumbTitle.h"
#include "app/KeyRouting.h"
#include "app/VeilBlur.h"
#include "coworker/Coworker.h"
#include "coworker/memory/CoworkerMemory.h"
#include "coworker/memory/CoworkerMention.h"
#include "coworker/memory/CoworkerMentionList.h"
#include "coworker/memory/MemoryPanel.h"
#include "coworker/panel/ConversationLists.h"
#include "coworker/panel/CoworkerPanel.h"
#include "coworker/panel/TurnView.h"
#include "coworker/runner/CoworkerRunner.h"
#include "library/Library.h"
#include "palette/Palette.h"
#include "panes/PaneCard.h"
#include "panes/Panes.h"
#include "palette/PaletteList.h"
#include "palette/PalettePreview.h"
#include "palette/PaletteResults.h"
#include "palette/PaletteSheet.h"
#include "pages/editor/PageTextView.h"
#include "pages/screen/PageScreen.h"
#include "pages/screen/PageTitleField.h"
#include "platform/UndoManager.h"
#include "library/VouchedPlaces.h"
#include "interface/FindBar.h"
#include "interface/Glass.h"
#include "interface/MenuCenter.h"
#include "interface/MenuLayer.h"
#include "interface/ZoomControl.h"
#include "trash/TrashScreen.h"
#include "viewers/Viewer.h"
#include "viewers/pdf/PDFPagesView.h"
#include "viewers/screen/ViewerScreen.h"

#include "support/HeardByReaders.h"
#include "support/NamedChild.h"

#include <QAccessible>
#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>
#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QPointer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QStyleHints>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <gtest/gtest.h>

using namespace corbelia;
using namespace std::chrono_literals;

namespace {

// One event as the reader heard it, read when it was raised (its element
// may be gone by the time the test looks).
struct Heard {
    QAccessible::Event type = QAccessible::InvalidEvent;
    QAccessible::Role role = QAccessible::NoRole;
    QString name;
    QString description;
    QStringList actions;
    bool focused = false;
    // Where the element stood, on the screen, and what it stood for (to
    // tell which it was, never to reach).
    QRect rect;
    const QObject* object = nullptr;
    QString kind;
};

// Takes every accessibility event of the application while it lives.
class Listener {
public:
    Listener()
    {
        // As a screen reader does: it asks the platform for the tree.
        if (QPlatformAccessibility* platform = QGuiApplicationPrivate::platformIntegration()->accessibility())
            platform->setActive(true);
        QAccessible::setActive(true);
        heard().clear();
        m_before = QAccessible::installUpdateHandler(&Listener::take);
    }
    ~Listener() { QAccessible::installUpdateHandler(m_before); }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    static QList<Heard>& heard()
    {
        static QList<Heard> all;
        return all;
    }
    static QList<Heard> of(QAccessible::Event type)
    {
        QList<Heard> found;
        for (const Heard& one : heard())
            if (one.type == type) found.append(one);
        return found;
    }

private:
    static void take(QAccessibleEvent* event)
    {
        QAccessibleInterface* element = event->accessibleInterface();
        if (!element || !element->isValid()) return;
        Heard one;
        one.type = event->type();
        one.role = element->role();
        one.name = element->text(QAccessible::Name);
        one.description = element->text(QAccessible::Description);
        if (QAccessibleActionInterface* actions = element->actionInterface()) one.actions = actions->actionNames();
        one.focused = element->state().focused;
        one.rect = element->rect();
        one.object = element->object();
        if (one.object) one.kind = QString::fromLatin1(one.object->metaObject()->className());
        heard().append(one);
    }

    QAccessible::UpdateHandler m_before = nullptr;
};

class AccessibilityWindowTest : public test::WindowSuite {
protected:
    void TearDown() override
    {
        Viewer::shared().close();
        canvas().setOpenPage(std::nullopt);
        canvas().setShowTrash(false);
        canvas().setSelection({});
        canvas().show(std::nullopt);
        EXPECT_TRUE(test::waitUntil([] { return !root->veiled() && !test::veilBlurOf(*root).animating(); }));
    }

    static CanvasModel& canvas() { return root->model(); }
    static CanvasScreen* screen() { return root->findChild<CanvasScreen*>(); }
    static void press(Qt::Key key, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::keyClick(root->windowHandle(), key, modifiers);
        QCoreApplication::processEvents();
    }

    // A new folder shown on the canvas, with the given items in a row.
    Node showFolderOf(const QString& title, const QList<std::pair<NodeKind, QString>>& items)
    {
        Library& library = Library::shared();
        std::optional<Node> folder = library.newNode(NodeKind::folder, title, std::nullopt, {9000, 9000});
        EXPECT_TRUE(folder);
        double x = 0;
        for (const auto& [kind, name] : items) {
            EXPECT_TRUE(library.newNode(kind, name, folder->id, {x, 0}));
            x += 400;
        }
        library.undo().closeEventGroup();
        canvas().show(folder->id);
        EXPECT_TRUE(test::waitUntil(
            [&] { return canvas().folderID() == folder->id && screen()->drawnSlots().size() == items.size(); }));
        return *folder;
    }
    // A page's stored document of one paragraph.
    static QString wordsDoc(const QString& words)
    {
        return QStringLiteral(R"({"type":"doc","content":[{"type":"paragraph","content":[{"type":"text","text":"%1"}]}]})")
            .arg(words);
    }
    // The card of the shown folder with that title.
    static QString shownTitled(const QString& title)
    {
        for (const Node& node : Library::shared().nodes())
            if (node.title == title && !node.deletedAt && node.parentID == canvas().folderID()) return node.id;
        return {};
    }
    // The text fixture PDF added to the empty folder shown and opened from
    // its card, with its pages holding the keyboard; none if it did not open.
    static PDFPagesView* openTextPdfIn(const Node& folder)
    {
        const QStringList added = Library::shared().addFiles({test::sourcePath(u"tests/viewers/fixtures/text.pdf")},
                                                             folder.id, true, {}, QPointF(0, 0));
        EXPECT_EQ(added.size(), 1);
        if (added.size() != 1 || !test::waitUntil([] { return screen()->drawnSlots().size() == 1; })) return nullptr;
        canvas().setSelection({added[0]});
        press(Qt::Key_Return);
        PDFPagesView* pages = nullptr;
        const bool opened = test::waitUntil(
            [&] {
                auto* viewer = shownChild<ViewerScreen>();
                pages = viewer ? viewer->findChild<PDFPagesView*>() : nullptr;
                return pages && pages->isVisible() && pages->hasFocus();
            },
            10s);
        return opened ? pages : nullptr;
    }
    // Ctrl+F on a shown PDF, until its find field has the keyboard: a PDF
    // takes it only once its document has loaded.
    static bool openFindBar()
    {
        return test::waitUntil([] {
            if (qobject_cast<QLineEdit*>(QApplication::focusWidget())) return true;
            press(Qt::Key_F, Qt::ControlModifier);
            return false;
        });
    }
    static QString idTitled(const QString& title)
    {
        for (const Node& node : Library::shared().nodes())
            if (node.title == title && !node.deletedAt) return node.id;
        return {};
    }

    // Every element under `element`, depth first, with the widget each
    // belongs to (its own, or the nearest widget up its parents).
    static void walk(QAccessibleInterface* element, const std::function<void(QAccessibleInterface*, QWidget*)>& visit,
                     QWidget* owner = nullptr, int depth = 0)
    {
        if (!element || depth > 60) return;
        if (element->object() && element->object()->isWidgetType()) owner = static_cast<QWidget*>(element->object());
        visit(element, owner);
        for (int i = 0; i < element->childCount(); ++i) walk(element->child(i), visit, owner, depth + 1);
    }
    // What the shown title crumbs say they rename.
    static QStringList crumbHints()
    {
        QStringList hints;
        for (CrumbTitle* crumb : root->findChildren<CrumbTitle*>())
            if (crumb->isVisible())
                if (auto* button = crumb->findChild<QAbstractButton*>()) hints << button->accessibleDescription();
        return hints;
    }
    // What a reader says a widget is called.
    static QString spokenName(QWidget* widget)
    {
        QAccessibleInterface* element = widget ? QAccessible::queryAccessibleInterface(widget) : nullptr;
        return element ? element->text(QAccessible::Name).trimmed() : QString();
    }
    // Opens the coworker from the canvas: its layer, once the panel holds
    // the keyboard in its ask field, else none.
    static CoworkerLayer* openCoworkerFromTheCanvas()
    {
        screen()->setFocus(Qt::OtherFocusReason);
        if (!test::waitUntil([] { return screen()->hasFocus(); })) return nullptr;
        Coworker::shared().open();
        auto* layer = root->findChild<CoworkerLayer*>();
        if (!layer) return nullptr;
        const bool onField = test::waitUntil([&] {
            return qobject_cast<QTextEdit*>(QApplication::focusWidget()) &&
                   layer->isAncestorOf(QApplication::focusWidget());
        });
        return onField ? layer : nullptr;
    }
    // Asks the coworker in the open panel with the keys, as a person does, and
    // waits for the answer: whether it came.
    static bool askInThePanel(const QByteArray& question)
    {
        for (const char letter : question) QTest::keyClick(root->windowHandle(), letter);
        QTest::keyClick(root->windowHandle(), Qt::Key_Return);
        Coworker& coworker = Coworker::shared();
        return test::waitUntil(
            [&] { return !coworker.running() && !coworker.thread().turns.isEmpty() && coworker.thread().turns.last().done; },
            20s);
    }
    // The panel opened from the canvas onto a conversation of one answered
    // turn: its layer, once the panel holds the keyboard, else none.
    static CoworkerLayer* openOnAnsweredTurn(const QString& id, const QString& question, const QString& answer)
    {
        CoworkerThread thread;
        thread.id = id + QStringLiteral("-thread");
        CoworkerTurn turn;
        turn.id = id + QStringLiteral("-turn");
        turn.question = question;
        turn.answer = answer;
        turn.done = true;
        thread.turns.append(turn);
        Coworker::shared().choose(thread);
        return openCoworkerFromTheCanvas();
    }
    // The window wide enough for two panes beside the main view, until the
    // guard goes, which closes the panes too.
    static auto wideForPanes()
    {
        const QSize size = root->size();
        root->resize(1900, size.height());
        return qScopeGuard([size] {
            Panes::shared().closeAll();
            root->resize(size);
        });
    }
    // The panel opened from the canvas onto a new conversation after one
    // asked there and answered (its id in `asked`): its layer, else none.
    static CoworkerLayer* askedOnceThenNew(QString& asked)
    {
        Coworker& coworker = Coworker::shared();
        coworker.newConversation();
        CoworkerLayer* const layer = openCoworkerFromTheCanvas();
        if (!layer) {
            ADD_FAILURE() << "the panel opens onto its ask field";
            return nullptr;
        }
        if (!askInThePanel("find my pricing notes")) {
            ADD_FAILURE() << "no answer came";
            return nullptr;
        }
        asked = coworker.thread().id;
        coworker.newConversation();
        return layer;
    }
    // Tab from where the keyboard is until it comes back there, at most
    // `most` times: the names of the stops on the way, the first one last.
    // A stop outside `inside` fails the test and ends the round.
    static QStringList tabRound(const QWidget* inside, int most)
    {
        QWidget* const from = QApplication::focusWidget();
        QStringList stops;
        for (int i = 0; i < most; ++i) {
            press(Qt::Key_Tab);
            QWidget* now = QApplication::focusWidget();
            if (!now || !inside->isAncestorOf(now)) {
                ADD_FAILURE() << "Tab left the panel for " << (now ? now->metaObject()->className() : "nothing");
                break;
            }
            stops << spokenName(now);
            if (now == from) break;
        }
        return stops;
    }
    // The buttons the reader heard take the keyboard, by name.
    static QStringList heardFocusedButtons()
    {
        QStringList heard;
        for (const Heard& one : Listener::of(QAccessible::Focus))
            if (one.role == QAccessible::Button && one.focused) heard << one.name;
        return heard;
    }
    // The list items the reader heard take the focus, by name.
    static QStringList heardFocusedListItems()
    {
        QStringList names;
        for (const Heard& one : Listener::of(QAccessible::Focus))
            if (one.role == QAccessible::ListItem && one.focused) names << one.name;
        return names;
    }
    // The shown one of the window's widgets of a type (one that closed
    // before may still be on its way out).
    template <class T>
    static T* shownChild()
    {
        for (T* widget : root->findChildren<T*>())
            if (widget->isVisible()) return widget;
        return nullptr;
    }
    // The shown page's text, once it shows with the keyboard in it.
    static PageTextView* focusedPageText()
    {
        auto* page = shownChild<PageScreen>();
        auto* text = page ? page->findChild<PageTextView*>() : nullptr;
        return text && text->isVisible() && text->hasFocus() ? text : nullptr;
    }
    // The first control of `region` that Tab stops on.
    static QWidget* firstStopIn(QWidget* region)
    {
        for (QWidget* at = region->nextInFocusChain(); at && at != region; at = at->nextInFocusChain())
            if (region->isAncestorOf(at) && (at->focusPolicy() & Qt::TabFocus) && at->isVisible() && at->isEnabled() &&
                !at->focusProxy())
                return at;
        return nullptr;
    }
    static bool inCanvas(const QWidget* widget)
    {
        return widget && (widget == screen() || screen()->isAncestorOf(widget));
    }
    // The trash on screen: an earlier test's may still be on its way out.
    static TrashScreen* shownTrash()
    {
        for (TrashScreen* trash : root->findChildren<TrashScreen*>())
            if (trash->isVisible()) return trash;
        return nullptr;
    }
    // The shown folder's title crumb, given the keyboard as Tab gives it.
    static QAbstractButton* focusedCrumb()
    {
        QAbstractButton* crumb = nullptr;
        for (CrumbTitle* title : root->findChildren<CrumbTitle*>())
            if (auto* button = title->findChild<QAbstractButton*>(); button && button->isVisible()) crumb = button;
        if (!crumb) return nullptr;
        crumb->setFocus(Qt::TabFocusReason);
        return test::waitUntil([&] { return crumb->hasFocus(); }) ? crumb : nullptr;
    }
    static MenuLayer* menuLayer() { return root->findChild<MenuLayer*>(); }
    // The menu that just opened, laid out and at rest.
    static bool menuAtRest()
    {
        return test::waitUntil([] {
            return MenuCenter::shared().current() && !MenuCenter::shared().panelFrame().isEmpty() && menuLayer() &&
                   !menuLayer()->animating();
        });
    }
    static std::vector<MenuItem> enabledMenuItems()
    {
        std::vector<MenuItem> out;
        for (const MenuEntry& e : MenuCenter::shared().current()->entries)
            if (e.isEnabledItem()) out.push_back(e.item);
        return out;
    }
    static QString rowName(const MenuItem& item)
    {
        return item.detail ? item.title + ", " + *item.detail : item.title;
    }
    // The element of a drawn card, as a reader finds it under the canvas.
    static QAccessibleInterface* cardElement(const QString& name)
    {
        QAccessibleInterface* canvasElement = QAccessible::queryAccessibleInterface(root->findChild<CanvasScreen*>());
        for (int i = 0; canvasElement && i < canvasElement->childCount(); ++i)
            if (QAccessibleInterface* child = canvasElement->child(i);
                child && !child->object() && child->text(QAccessible::Name) == name)
                return child;
        return nullptr;
    }
};

// The arrow keys move the keyboard's card: the reader hears the new card
// take the focus, once, by its title, with its kind as the description and
// its two actions; and the canvas reports it as its focused child.
TEST_F(AccessibilityWindowTest, AnArrowKeyOnTheCanvasFocusesTheNewlySelectedCard)
{
    showFolderOf("Arrows", {{NodeKind::page, "Left page"}, {NodeKind::folder, "Right folder"}});
    canvas().setSelection({idTitled("Left page")});
    screen()->setFocus(Qt::OtherFocusReason);
    QCoreApplication::processEvents();

    Listener listener;
    press(Qt::Key_Right);
    ASSERT_TRUE(test::waitUntil([] { return !Listener::of(QAccessible::Focus).isEmpty(); })) << "the move is heard";
    QTest::qWait(100);
    const QList<Heard> focus = Listener::of(QAccessible::Focus);
    ASSERT_EQ(focus.size(), 1);
    EXPECT_EQ(focus[0].name, "Right folder");
    EXPECT_EQ(focus[0].description, "Folder, 0 items");
    EXPECT_TRUE(focus[0].focused);
    EXPECT_TRUE(focus[0].actions.contains(QAccessibleActionInterface::pressAction()));
    EXPECT_TRUE(focus[0].actions.contains(QAccessibleActionInterface::showMenuAction()));

    QAccessibleInterface* canvasElement = QAccessible::queryAccessibleInterface(screen());
    ASSERT_NE(canvasElement, nullptr);
    QAccessibleInterface* focused = canvasElement->focusChild();
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused->text(QAccessible::Name), "Right folder");

    // Back to the page: its kind alone.
    Listener::heard().clear();
    press(Qt::Key_Left);
    ASSERT_TRUE(test::waitUntil([] { return !Listener::of(QAccessible::Focus).isEmpty(); }));
    EXPECT_EQ(Listener::of(QAccessible::Focus).front().name, "Left page");
    EXPECT_EQ(Listener::of(QAccessible::Focus).front().description, "Page");

    // From a chrome control the arrow pulls the keyboard onto the canvas,
    // and the new card is still heard once.
    QAbstractButton* const crumb = focusedCrumb();
    ASSERT_NE(crumb, nullptr);
    Listener::heard().clear();
    press(Qt::Key_Right);
    ASSERT_TRUE(test::waitUntil([] { return screen()->hasFocus(); })) << "the arrow brings the keyboard to the cards";
    QTest::qWait(100);
    int heardCard = 0;
    for (const Heard& event : Listener::of(QAccessible::Focus)) heardCard += event.name == "Right folder";
    EXPECT_EQ(heardCard, 1);
}

// The canvas's own buttons reached by Tab are pressed by Space and by
// Return: the key does the button's work, neither pans the canvas nor opens
// the selected card.
TEST_F(AccessibilityWindowTest, SpaceAndReturnPressTheCanvasButtonTabReached)
{
    const Node folder = showFolderOf("Pressed", {{NodeKind::page, "Selected page"}});
    const auto count = [&](NodeKind kind) {
        int found = 0;
        for (const Node& node : Library::shared().nodes())
            found += node.parentID == folder.id && node.kind == kind && !node.deletedAt;
        return found;
    };
    struct Case {
        QString name;
        std::function<double()> measure; // what the press changes
    };
    const QList<Case> cases{
        {"Zoom in", [&] { return canvas().targetZoom(); }},
        {"New page", [&] { return double(count(NodeKind::page)); }},
        {"New folder", [&] { return double(count(NodeKind::folder)); }},
    };
    for (const Case& one : cases) {
        for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return}) {
            SCOPED_TRACE((one.name + (key == Qt::Key_Space ? " by Space" : " by Return")).toStdString());
            canvas().setOpenPage(std::nullopt);
            canvas().zoom(1, QPointF(600, 400), false);
            canvas().setSelection({idTitled("Selected page")});
            screen()->setFocus(Qt::OtherFocusReason);
            ASSERT_TRUE(test::waitUntil([] { return screen()->hasFocus() && !canvas().openPage(); }));
            int tabs = 0;
            while (spokenName(QApplication::focusWidget()) != one.name && tabs < 40) {
                press(Qt::Key_Tab);
                ++tabs;
            }
            ASSERT_EQ(spokenName(QApplication::focusWidget()), one.name) << "Tab never reached the button";
            const double before = one.measure();
            press(key);
            EXPECT_TRUE(test::waitUntil([&] { return one.measure() > before; })) << "the button did its work";
            EXPECT_FALSE(CanvasModel::spaceHeld) << "the key does not hold the canvas for panning";
            if (one.name != "New page") {
                EXPECT_FALSE(canvas().openPage()) << "the selected card is not opened";
            }
        }
    }
}

// Alt gives the menu bar the keyboard; with no menu open, Escape or Alt
// again leaves it, and the keyboard is back where it was.
TEST_F(AccessibilityWindowTest, EscapeOrAltAgainLeavesTheMenuBarForWhereTheKeyboardWas)
{
    showFolderOf("Barred", {{NodeKind::page, "Some page"}});
    auto* bar = root->findChild<QMenuBar*>();
    ASSERT_NE(bar, nullptr);
    QWidget* zoomIn = nullptr;
    for (QAbstractButton* button : screen()->findChildren<QAbstractButton*>())
        if (button->isVisible() && button->accessibleName() == "Zoom in") zoomIn = button;
    ASSERT_NE(zoomIn, nullptr);
    for (QWidget* const from : {static_cast<QWidget*>(screen()), zoomIn}) {
        for (const Qt::Key out : {Qt::Key_Escape, Qt::Key_Alt}) {
            SCOPED_TRACE(std::string(from == zoomIn ? "from Zoom in" : "from the canvas") +
                         (out == Qt::Key_Escape ? ", Escape" : ", Alt"));
            from->setFocus(Qt::OtherFocusReason);
            ASSERT_TRUE(test::waitUntil([&] { return from->hasFocus(); }));
            press(Qt::Key_Alt);
            ASSERT_TRUE(test::waitUntil([&] { return bar->hasFocus(); })) << "Alt enters the menu bar";
            ASSERT_EQ(QApplication::activePopupWidget(), nullptr);
            press(out);
            EXPECT_TRUE(test::waitUntil([&] { return from->hasFocus(); })) << "the keyboard is back where it was";
            EXPECT_FALSE(bar->hasFocus());
            EXPECT_EQ(bar->activeAction(), nullptr) << "no menu title is left lit";
        }
    }
}

// Tab reaches the cards: the canvas is one stop of the Tab order, where
// the first card (nothing selected) or the selected one takes the focus as
// the canvas's focused child; the arrow keys move on from there, and Tab
// leaves the cards for the next control.
TEST_F(AccessibilityWindowTest, TabReachesTheCardsAndLeavesThemForTheNextControl)
{
    showFolderOf("Tabbed", {{NodeKind::page, "First page"}, {NodeKind::folder, "Second folder"}});
    QWidget* start = nullptr;
    for (QAbstractButton* button : screen()->findChildren<QAbstractButton*>())
        if (button->isVisible() && button->accessibleName() == "Zoom in") start = button;
    ASSERT_NE(start, nullptr);
    start->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(test::waitUntil([&] { return start->hasFocus(); }));
    QAccessibleInterface* canvasElement = QAccessible::queryAccessibleInterface(screen());
    ASSERT_NE(canvasElement, nullptr);
    // The focus events of card elements (the chrome's buttons have their own).
    const auto heardCards = [] {
        QStringList cards;
        for (const Heard& one : Listener::of(QAccessible::Focus))
            if (one.role == QAccessible::Button && one.focused &&
                (one.description == "Page" || one.description.startsWith("Folder")))
                cards << one.name;
        return cards;
    };

    Listener listener;
    int tabs = 0;
    while (QApplication::focusWidget() != screen() && tabs < 30) {
        press(Qt::Key_Tab);
        ++tabs;
    }
    ASSERT_EQ(QApplication::focusWidget(), screen()) << "Tab never reached the cards";
    ASSERT_TRUE(test::waitUntil([&] { return !heardCards().isEmpty(); })) << "the card is heard";
    EXPECT_EQ(heardCards(), QStringList{"First page"}) << "with nothing selected, the first card";
    EXPECT_EQ(Listener::of(QAccessible::Focus).back().name, "First page") << "heard after the canvas itself";
    EXPECT_EQ(canvas().selection(), QSet<QString>{idTitled("First page")});
    QAccessibleInterface* focused = canvasElement->focusChild();
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused->text(QAccessible::Name), "First page");
    EXPECT_TRUE(focused->state().focused);

    Listener::heard().clear();
    press(Qt::Key_Right);
    ASSERT_TRUE(test::waitUntil([&] { return !heardCards().isEmpty(); }));
    EXPECT_EQ(heardCards(), QStringList{"Second folder"}) << "the arrows still move the selection";
    EXPECT_EQ(canvas().selection(), QSet<QString>{idTitled("Second folder")});

    press(Qt::Key_Tab);
    QWidget* next = QApplication::focusWidget();
    ASSERT_NE(next, nullptr);
    EXPECT_NE(next, screen()) << "Tab leaves the cards";
    EXPECT_TRUE(qobject_cast<QAbstractButton*>(next)) << next->metaObject()->className();
    focused = canvasElement->focusChild();
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused->object(), next) << "the control is the canvas's focused child, no card";
    for (int i = 0; i < canvasElement->childCount(); ++i) {
        QAccessibleInterface* child = canvasElement->child(i);
        if (child && !child->object()) {
            EXPECT_FALSE(child->state().focused) << child->text(QAccessible::Name).toStdString();
        }
    }

    // Back again: the selected card has it.
    Listener::heard().clear();
    press(Qt::Key_Tab, Qt::ShiftModifier);
    ASSERT_EQ(QApplication::focusWidget(), screen());
    ASSERT_TRUE(test::waitUntil([&] { return !heardCards().isEmpty(); }));
    EXPECT_EQ(heardCards(), QStringList{"Second folder"});
    EXPECT_EQ(Listener::of(QAccessible::Focus).back().name, "Second folder");
    EXPECT_EQ(canvas().selection(), QSet<QString>{idTitled("Second folder")});
}

// Opening a folder from its card, and going back, tell the reader where the
// keyboard now is: in a folder just opened, where nothing is selected yet,
// the canvas itself, not one of its cards; back in the folder it came from, the card of the folder
// just left, where the arrow keys start again. Each move is heard once.
TEST_F(AccessibilityWindowTest, OpeningAFolderAndGoingBackAreHeardWhereTheKeyboardIs)
{
    const Node outer = showFolderOf("Outer", {{NodeKind::page, "Beside"}, {NodeKind::folder, "Inner"}});
    const QString inner = idTitled("Inner");
    ASSERT_FALSE(inner.isEmpty());
    // A card inside, which the keyboard is not on yet.
    ASSERT_TRUE(Library::shared().newNode(NodeKind::page, "Inside", inner, {0, 0}));
    Library::shared().undo().closeEventGroup();
    const auto heardFocus = [] {
        QStringList said;
        for (const Heard& one : Listener::of(QAccessible::Focus)) said << one.name;
        return said.join(" | ").toStdString();
    };
    const struct {
        const char* name;
        std::function<void()> open;
    } ways[] = {
        {"Return", [] { press(Qt::Key_Return); }},
        {"click",
         [&] {
             const std::optional<QRectF> card = canvas().screenRect(inner);
             ASSERT_TRUE(card);
             QTest::mouseClick(root->windowHandle(), Qt::LeftButton, {},
                               screen()->mapTo(root, card->center().toPoint()));
         }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        canvas().setSelection({inner});
        screen()->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(test::waitUntil([] { return screen()->hasFocus(); }));
        QTest::qWait(50);

        std::optional<Listener> listener;
        listener.emplace();
        way.open();
        ASSERT_TRUE(test::waitUntil([&] { return canvas().folderID() == inner && screen()->drawnSlots().size() == 1; }))
            << "the folder did not open";
        ASSERT_TRUE(test::waitUntil([] { return !Listener::of(QAccessible::Focus).isEmpty(); }))
            << "the opened folder is not heard";
        QTest::qWait(100);
        QList<Heard> focus = Listener::of(QAccessible::Focus);
        ASSERT_EQ(focus.size(), 1) << heardFocus();
        EXPECT_EQ(focus[0].role, QAccessible::Canvas);
        EXPECT_EQ(focus[0].name, spokenName(screen()));
        EXPECT_TRUE(focus[0].focused);

        Listener::heard().clear();
        press(Qt::Key_BracketLeft, Qt::ControlModifier);
        ASSERT_TRUE(test::waitUntil([&] { return canvas().folderID() == outer.id; })) << "back did not go back";
        ASSERT_TRUE(test::waitUntil([] { return !Listener::of(QAccessible::Focus).isEmpty(); }))
            << "going back is not heard";
        QTest::qWait(100);
        focus = Listener::of(QAccessible::Focus);
        ASSERT_EQ(focus.size(), 1) << heardFocus();
        EXPECT_EQ(focus[0].name, "Inner") << "the folder just left";
        EXPECT_EQ(focus[0].role, QAccessible::Button);
        EXPECT_EQ(focus[0].description, "Folder, 1 item");
        EXPECT_TRUE(focus[0].focused);
        QAccessibleInterface* canvasElement = QAccessible::queryAccessibleInterface(screen());
        ASSERT_NE(canvasElement, nullptr);
        QAccessibleInterface* focused = canvasElement->focusChild();
        ASSERT_NE(focused, nullptr);
        EXPECT_EQ(focused->text(QAccessible::Name), "Inner");

        // The arrow keys start from that card: the first takes it up again.
        Listener::heard().clear();
        press(Qt::Key_Right);
        EXPECT_TRUE(test::waitUntil([&] { return canvas().selection() == QSet<QString>{inner}; }));
        listener.reset();
        QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
    }
}

// Wherever the palette's selection lands on a row the reader hears that row
// take the focus as a list item, by its whole spoken text (its title, then
// its folder), inside a list with a name: the top row a search selects as
// its results come, and the next one Down moves to.
TEST_F(AccessibilityWindowTest, ThePalettesSelectedRowIsHeardByItsWholeTextAsTheSearchSelectsIt)
{
    Library& library = Library::shared();
    const std::optional<Node> folder = library.newNode(NodeKind::folder, "Finance", std::nullopt, {9000, 0});
    ASSERT_TRUE(folder);
    ASSERT_TRUE(library.newNode(NodeKind::page, "Quokka plan", folder->id, {0, 0}));
    ASSERT_TRUE(library.newNode(NodeKind::page, "Quokka notes", folder->id, {400, 0}));
    library.undo().closeEventGroup();
    const auto heardRows = [] {
        QList<Heard> rows;
        for (const Heard& one : Listener::of(QAccessible::Focus))
            if (one.role == QAccessible::ListItem) rows.append(one);
        return rows;
    };

    Listener listener;
    Palette& palette = Palette::shared();
    press(Qt::Key_K, Qt::ControlModifier);
    ASSERT_TRUE(palette.isOpen());
    const auto back = qScopeGuard([&] { press(Qt::Key_Escape); });
    for (const char letter : QByteArray("quokka")) QTest::keyClick(root->windowHandle(), letter);
    ASSERT_TRUE(test::waitUntil([&] {
        return palette.rows().size() == 2 && palette.selectedRow() && palette.shownQuery() == u"quokka";
    })) << palette.rows().size();
    std::optional<Palette::Row> selected = palette.selectedRow();
    ASSERT_TRUE(selected);
    ASSERT_TRUE(test::waitUntil([&] {
        return !heardRows().isEmpty() && heardRows().back().name == PaletteResults::List::spokenText(*selected);
    })) << "the search's first row is heard: " << heardRows().size() << " rows heard";
    EXPECT_EQ(heardRows().back().name, selected->node.title + ", Finance") << "the title and its folder";
    EXPECT_TRUE(heardRows().back().focused);
    auto* list = root->findChild<PaletteResults::List*>(QStringLiteral("PaletteList"));
    ASSERT_NE(list, nullptr);
    QAccessibleInterface* listElement = QAccessible::queryAccessibleInterface(list);
    ASSERT_NE(listElement, nullptr);
    EXPECT_EQ(listElement->role(), QAccessible::List);
    EXPECT_EQ(listElement->text(QAccessible::Name), "Results");

    Listener::heard().clear();
    press(Qt::Key_Down);
    ASSERT_TRUE(test::waitUntil([] { return !Listener::of(QAccessible::Focus).isEmpty(); })) << "the move is heard";
    const QList<Heard> focus = Listener::of(QAccessible::Focus);
    ASSERT_EQ(focus.size(), 1);
    selected = palette.selectedRow();
    ASSERT_TRUE(selected);
    EXPECT_EQ(palette.selected(), 1);
    EXPECT_EQ(focus[0].role, QAccessible::ListItem);
    EXPECT_EQ(focus[0].name, PaletteResults::List::spokenText(*selected));
    EXPECT_EQ(focus[0].name, selected->node.title + ", Finance");
    EXPECT_TRUE(focus[0].focused);
    QAccessibleInterface* focused = listElement->focusChild();
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused->text(QAccessible::Name), focus[0].name);
}

// An item at the top of the library is read with "My Space" for its place,
// and when the selected row stays selected but reads otherwise (renamed
// while it is shown), the reader is told its new words.
TEST_F(AccessibilityWindowTest, ThePalettesSelectedRowIsToldAgainWhenItReadsOtherwise)
{
    Library& library = Library::shared();
    const std::optional<Node> page = library.newNode(NodeKind::page, "Innerquill", std::nullopt, {9000, 0});
    ASSERT_TRUE(page);
    library.undo().closeEventGroup();

    Listener listener;
    Palette& palette = Palette::shared();
    press(Qt::Key_K, Qt::ControlModifier);
    ASSERT_TRUE(palette.isOpen());
    const auto back = qScopeGuard([&] { press(Qt::Key_Escape); });
    for (const char letter : QByteArray("innerquill")) QTest::keyClick(root->windowHandle(), letter);
    ASSERT_TRUE(test::waitUntil([&] {
        return palette.selectedRow() && palette.selectedRow()->id == page->id && palette.shownQuery() == u"innerquill";
    }));
    ASSERT_TRUE(test::waitUntil([] {
        const QList<Heard> focus = Listener::of(QAccessible::Focus);
        return !focus.isEmpty() && focus.back().role == QAccessible::ListItem;
    }));
    EXPECT_EQ(Listener::of(QAccessible::Focus).back().name, "Innerquill, My Space");

    Listener::heard().clear();
    ASSERT_TRUE(library.rename(page->id, "Innerquill ledger"));
    ASSERT_TRUE(test::waitUntil([&] {
        return palette.selectedRow() && palette.selectedRow()->node.title == u"Innerquill ledger";
    })) << "the results follow the rename";
    ASSERT_EQ(palette.selectedRow()->id, page->id);
    ASSERT_TRUE(test::waitUntil([&] {
        for (const Heard& renamed : Listener::of(QAccessible::NameChanged))
            if (renamed.role == QAccessible::ListItem && renamed.name == u"Innerquill ledger, My Space") return true;
        return false;
    })) << "the new words are told";
    for (const Heard& focus : Listener::of(QAccessible::Focus))
        EXPECT_NE(focus.role, QAccessible::ListItem) << "the same row is not heard as a move";
}

namespace {

// The names of the alerts heard, in order.
QStringList alertsHeard(const test::HeardByReaders& heard)
{
    QStringList names;
    for (const test::HeardByReaders::Event& e : heard.of(QAccessible::Alert)) names << e.name;
    return names;
}

} // namespace

// Tab and Shift+Tab change the palette's type while the keyboard stays in
// the field: the reader hears the new type, then what it finds, the row the
// search selects or, with nothing found, the empty state's words.
TEST_F(AccessibilityWindowTest, ThePalettesTypeChangedWithTabIsHeardAndThenWhatItFinds)
{
    Library& library = Library::shared();
    ASSERT_TRUE(library.newNode(NodeKind::page, "Numbat diary", std::nullopt, {9000, 400}));
    library.undo().closeEventGroup();
    Palette& palette = Palette::shared();
    press(Qt::Key_K, Qt::ControlModifier);
    ASSERT_TRUE(palette.isOpen());
    const auto back = qScopeGuard([&] { press(Qt::Key_Escape); });
    for (const char letter : QByteArray("numbat")) QTest::keyClick(root->windowHandle(), letter);
    ASSERT_TRUE(test::waitUntil([&] { return palette.rows().size() == 1 && palette.shownQuery() == u"numbat"; }));

    test::HeardByReaders heard;
    const auto rowHeard = [&] {
        const std::optional<Palette::Row> row = palette.selectedRow();
        if (!row) return false;
        for (const test::HeardByReaders::Event& e : heard.of(QAccessible::Focus, QAccessible::ListItem))
            if (e.name == PaletteResults::List::spokenText(*row)) return true;
        return false;
    };
    press(Qt::Key_Tab);
    EXPECT_EQ(palette.kind(), std::optional<NodeKind>(NodeKind::page));
    EXPECT_EQ(alertsHeard(heard), QStringList{"Pages"}) << "the new type is said at once";
    EXPECT_TRUE(test::waitUntil([&] { return rowHeard(); }))
        << "then the row it finds";

    heard.clear();
    press(Qt::Key_Tab);
    EXPECT_EQ(palette.kind(), std::optional<NodeKind>(NodeKind::folder));
    EXPECT_TRUE(test::waitUntil([&] { return alertsHeard(heard).size() == 2; })) << alertsHeard(heard).join(" | ").toStdString();
    EXPECT_EQ(alertsHeard(heard), (QStringList{"Folders", "No results for \u201cnumbat\u201d in folders"}));

    heard.clear();
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(palette.kind(), std::optional<NodeKind>(NodeKind::page));
    EXPECT_EQ(alertsHeard(heard), QStringList{"Pages"});
    EXPECT_TRUE(test::waitUntil([&] { return rowHeard(); }));

    heard.clear();
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(palette.kind(), std::nullopt);
    EXPECT_EQ(alertsHeard(heard), QStringList{"Any type"});
}

// Plain Tab keeps changing the type wherever the keyboard is in the
// palette; Ctrl+Tab and Ctrl+Shift+Tab move it through the toggles and the
// filter pills in the order drawn, each heard by its name as it takes the
// focus; Space presses the one reached, and typing goes on into the search.
TEST_F(AccessibilityWindowTest, CtrlTabReachesThePalettesTogglesAndFiltersWhileTabChangesTheType)
{
    Palette& palette = Palette::shared();
    palette.setShowPreview(true);
    palette.setShowFilters(false);
    press(Qt::Key_K, Qt::ControlModifier);
    ASSERT_TRUE(palette.isOpen());
    const auto back = qScopeGuard([&] { press(Qt::Key_Escape); });
    auto* layer = root->findChild<PaletteLayer*>();
    ASSERT_NE(layer, nullptr);
    QLineEdit* field = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        PaletteSheet* sheet = layer->sheet();
        field = sheet ? sheet->field() : nullptr;
        QList<QAbstractButton*> toggles = sheet ? sheet->findChildren<QAbstractButton*>() : QList<QAbstractButton*>();
        return field && field->hasFocus() &&
               std::ranges::any_of(toggles, [](QAbstractButton* b) { return b->isVisible() && b->accessibleName() == u"Hide preview"; });
    })) << "the sheet is up, its field holding the keyboard";
    test::HeardByReaders heard;
    const auto focusedName = [] {
        QWidget* at = QApplication::focusWidget();
        return at ? spokenName(at) : QString();
    };
    const auto heardLast = [&] {
        const std::vector<test::HeardByReaders::Event> focus = heard.of(QAccessible::Focus);
        return focus.empty() ? QString() : focus.back().name;
    };

    press(Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(focusedName(), "Hide preview");
    EXPECT_EQ(heardLast(), "Hide preview");
    press(Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(focusedName(), "Show filters");
    press(Qt::Key_Space);
    ASSERT_TRUE(test::waitUntil([&] { return palette.showFilters(); })) << "Space pressed the toggle";
    EXPECT_EQ(focusedName(), "Hide filters");
    press(Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(focusedName(), "Title only");
    EXPECT_EQ(heardLast(), "Title only");
    press(Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(focusedName(), "Type");

    // Tab's own role stands on a pill too.
    press(Qt::Key_Tab);
    EXPECT_EQ(palette.kind(), std::optional<NodeKind>(NodeKind::page));
    EXPECT_EQ(focusedName(), "Pages") << "the keyboard stays on the pill";

    press(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(focusedName(), "Title only");
    for (int i = 0; i < 3; ++i) press(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), field) << "round to the field, not " << focusedName().toStdString();
    press(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_NE(QApplication::focusWidget(), field) << "and on from it backwards to the last control";

    QTest::keyClick(root->windowHandle(), 'q');
    EXPECT_EQ(QApplication::focusWidget(), field);
    EXPECT_EQ(field->text(), "q");
    palette.setShowFilters(false);
}

// A query that finds nothing is heard by the empty state's words, once:
// a search that ends the same way again says nothing new.
TEST_F(AccessibilityWindowTest, ThePalettesEmptyStateIsHeardByItsWordsOnce)
{
    Palette& palette = Palette::shared();
    press(Qt::Key_K, Qt::ControlModifier);
    ASSERT_TRUE(palette.isOpen());
    const auto back = qScopeGuard([&] { press(Qt::Key_Escape); });
    test::HeardByReaders heard;
    for (const char letter : QByteArray("qwxyzzy")) QTest::keyClick(root->windowHandle(), letter);
    const QString words = QStringLiteral("No results for \u201cqwxyzzy\u201d");
    ASSERT_TRUE(test::waitUntil([&] { return alertsHeard(heard).contains(words); }))
        << alertsHeard(heard).join(" | ").toStdString();
    auto* results = root->findChild<PaletteResults*>(QStringLiteral("PaletteResults"));
    ASSERT_NE(results, nullptr);
    EXPECT_EQ(results->empty()->message(), words);
    ASSERT_TRUE(Library::shared().newNode(NodeKind::page, "Unrelated wombat", std::nullopt, {9000, 800}));
    Library::shared().undo().closeEventGroup();
    QTest::qWait(400);
    EXPECT_EQ(alertsHeard(heard).count(words), 1);
    EXPECT_EQ(alertsHeard(heard).last(), words);
}

// A zoom step, by key or by the zoom control's buttons, is said once by the
// level the control shows, however many frames its glide takes.
TEST_F(AccessibilityWindowTest, EachZoomStepIsHeardOnceByTheLevelShown)
{
    showFolderOf("Zoomed", {{NodeKind::page, "Near"}});
    canvas().zoom(1.0, std::nullopt, false);
    auto* control = root->findChild<ZoomControl*>(QStringLiteral("ZoomPill"));
    ASSERT_NE(control, nullptr);
    QAbstractButton* zoomOut = nullptr;
    for (QAbstractButton* button : control->findChildren<QAbstractButton*>())
        if (button->accessibleName() == u"Zoom out") zoomOut = button;
    ASSERT_NE(zoomOut, nullptr);
    screen()->setFocus(Qt::OtherFocusReason);
    test::HeardByReaders heard;
    const auto step = [&](const std::function<void()>& ask, const QString& level) {
        heard.clear();
        ask();
        EXPECT_EQ(control->levelString(), level);
        ASSERT_TRUE(test::waitUntil([] { return !canvas().gliding(); }))
            << "the glide lands";
        QTest::qWait(50);
        EXPECT_EQ(alertsHeard(heard), QStringList{level});
    };
    step([] { press(Qt::Key_Equal, Qt::ControlModifier); }, QStringLiteral("120%"));
    step([&] { QTest::mouseClick(zoomOut, Qt::LeftButton); }, QStringLiteral("100%"));
    step([] { press(Qt::Key_Minus, Qt::ControlModifier); }, QStringLiteral("83%"));
    step([] { press(Qt::Key_0, Qt::ControlModifier); }, QStringLiteral("100%"));
}

// The trash covers the canvas: it takes the keyboard as it opens, Tab
// never reaches the canvas's controls under it, nor does the accessibility
// tree, its title is a heading, and closing it gives the keyboard back.
TEST_F(AccessibilityWindowTest, ACoveredCanvasIsOutOfTheTabOrderAndTheTree)
{
    showFolderOf("Covered", {{NodeKind::page, "Under the trash"}});
    screen()->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(test::waitUntil([] { return screen()->hasFocus(); }));
    QAccessible::setActive(true);

    canvas().setShowTrash(true);
    TrashScreen* trash = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return (trash = shownTrash()) != nullptr; }));
    ASSERT_TRUE(test::waitUntil([&] { return trash->isAncestorOf(QApplication::focusWidget()); }))
        << "the trash takes the keyboard";
    EXPECT_FALSE(spokenName(QApplication::focusWidget()).isEmpty())
        << "the trash's keyboard is on a nameless " << QApplication::focusWidget()->metaObject()->className();
    for (int i = 0; i < 20; ++i) {
        press(Qt::Key_Tab);
        QWidget* now = QApplication::focusWidget();
        ASSERT_NE(now, nullptr);
        EXPECT_FALSE(inCanvas(now)) << "Tab " << i + 1 << " reached " << now->metaObject()->className() << " "
                                    << now->accessibleName().toStdString();
        EXPECT_FALSE(spokenName(now).isEmpty())
            << "Tab " << i + 1 << " reached a nameless " << now->metaObject()->className();
    }
    QStringList reached;
    walk(QAccessible::queryAccessibleInterface(root), [&](QAccessibleInterface* element, QWidget* owner) {
        if (inCanvas(owner)) reached << element->text(QAccessible::Name);
    });
    EXPECT_EQ(reached, QStringList()) << "the tree reaches under the trash";
    QWidget* title = trash->findChild<QWidget*>(QStringLiteral("trash-top"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(title)->role(), QAccessible::Heading);
    EXPECT_EQ(spokenName(title), "Trash");

    canvas().setShowTrash(false);
    EXPECT_TRUE(test::waitUntil([] { return QApplication::focusWidget() == screen(); }))
        << "the keyboard goes back to where it was, not to "
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing") << " "
        << spokenName(QApplication::focusWidget()).toStdString();
    bool canvasInTree = false;
    walk(QAccessible::queryAccessibleInterface(root),
         [&](QAccessibleInterface*, QWidget* owner) { canvasInTree = canvasInTree || owner == screen(); });
    EXPECT_TRUE(canvasInTree) << "uncovered, the canvas is back in the tree";
}

// A screen that covers the canvas opens onto the place it names, straight:
// a page onto its text (named by its title), empty or with words in it, an
// untitled page onto its title, a PDF onto its pages. The reader hears that place focused first, and no other control
// (the page's crumb, a nameless screen) on the way. Tab through the screen
// stops on named controls only, never under it, and comes to that place
// (a page's text, which keeps its words: Tab there types nothing); closing
// the screen gives the keyboard back to the canvas.
TEST_F(AccessibilityWindowTest, AScreenOverTheCanvasOpensStraightOntoItsNamedPlace)
{
    const Node folder = showFolderOf("Opened", {{NodeKind::page, "Harvest page"}, {NodeKind::page, "Harvest journal"}});
    Library& library = Library::shared();
    const QString written = idTitled("Harvest page");
    const QString worded = idTitled("Harvest journal");
    ASSERT_TRUE(library.savePage(worded, wordsDoc("Rain came late this year.")));
    const std::optional<Node> untitled = library.newNode(NodeKind::page, QString(), folder.id, {400, 0});
    ASSERT_TRUE(untitled);
    library.undo().closeEventGroup();
    const QStringList added =
        library.addFiles({test::sourcePath(u"tests/viewers/fixtures/text.pdf")}, folder.id, true, {},
                         QPointF(800, 0));
    ASSERT_EQ(added.size(), 1);
    ASSERT_TRUE(test::waitUntil([] { return screen()->drawnSlots().size() == 4; }));
    const auto pageText = [](QWidget* shown) -> QWidget* {
        auto* text = shown->findChild<PageTextView*>();
        return text && text->isVisible() ? text : nullptr;
    };
    const struct {
        const char* name;
        QString id;
        std::function<QWidget*()> shown;
        // Where it opens, and where Tab through it comes.
        std::function<QWidget*(QWidget*)> opensOnto;
        std::function<QWidget*(QWidget*)> tabComesTo;
        std::function<void()> close;
    } cases[] = {
        {"page", written, [] { return static_cast<QWidget*>(shownChild<PageScreen>()); }, pageText, pageText,
         [] { canvas().setOpenPage(std::nullopt); }},
        {"page with words", worded, [] { return static_cast<QWidget*>(shownChild<PageScreen>()); }, pageText, pageText,
         [] { canvas().setOpenPage(std::nullopt); }},
        {"untitled page", untitled->id, [] { return static_cast<QWidget*>(shownChild<PageScreen>()); },
         [](QWidget* shown) -> QWidget* {
             auto* title = shown->findChild<PageTitleField*>();
             return title && title->isVisible() ? title : nullptr;
         },
         pageText, [] { canvas().setOpenPage(std::nullopt); }},
        {"PDF", added[0], [] { return static_cast<QWidget*>(shownChild<ViewerScreen>()); },
         [](QWidget* shown) -> QWidget* {
             auto* pages = shown->findChild<PDFPagesView*>();
             return pages && pages->isVisible() ? pages : nullptr;
         },
         [](QWidget* shown) -> QWidget* {
             auto* pages = shown->findChild<PDFPagesView*>();
             return pages && pages->isVisible() ? pages : nullptr;
         },
         [] { press(Qt::Key_Escape); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        screen()->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(test::waitUntil([] { return screen()->hasFocus(); }));
        canvas().setSelection({c.id});
        // The card the selection moved to is told of before the opening.
        QTest::qWait(50);
        QList<QPointer<QWidget>> focused;
        const QMetaObject::Connection seen = QObject::connect(
            qApp, &QApplication::focusChanged, root, [&](QWidget*, QWidget* now) { focused.append(now); });
        const auto unseen = qScopeGuard([&] { QObject::disconnect(seen); });
        std::optional<Listener> listener;
        listener.emplace();

        press(Qt::Key_Return);
        QWidget* shown = nullptr;
        ASSERT_TRUE(test::waitUntil([&] { return (shown = c.shown()) != nullptr; }, 10s));
        QWidget* first = nullptr;
        ASSERT_TRUE(test::waitUntil([&] { return (first = c.opensOnto(shown)) && first->hasFocus(); }, 10s))
            << "the keyboard is on "
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing")
            << " " << spokenName(QApplication::focusWidget()).toStdString();
        QTest::qWait(150);
        EXPECT_EQ(QApplication::focusWidget(), first) << "and stays there";
        ASSERT_FALSE(focused.isEmpty());
        EXPECT_EQ(focused.front(), first) << "the keyboard went to "
                                          << (focused.front() ? focused.front()->metaObject()->className() : "nothing")
                                          << " " << spokenName(focused.front()).toStdString() << " first";
        QAccessibleInterface* firstElement = QAccessible::queryAccessibleInterface(first);
        ASSERT_NE(firstElement, nullptr);
        const QString firstName = spokenName(first);
        EXPECT_FALSE(firstName.isEmpty()) << "it opens onto a nameless " << first->metaObject()->className();
        if (qobject_cast<PageTextView*>(first)) {
            EXPECT_EQ(firstName, Library::shared().node(c.id)->title);
        }
        QStringList heard;
        for (const Heard& one : Listener::of(QAccessible::Focus)) {
            heard << one.name;
            EXPECT_FALSE(one.name.trimmed().isEmpty()) << "a nameless element was heard focused";
            EXPECT_NE(one.name, QStringLiteral("My Space")) << "the crumb was heard on the way";
        }
        ASSERT_FALSE(heard.isEmpty()) << "nothing was heard focused";
        EXPECT_EQ(heard.front(), firstName) << heard.join(" | ").toStdString();
        EXPECT_EQ(Listener::of(QAccessible::Focus).front().role, firstElement->role());
        listener.reset();
        // The screens it lies in pass the focus on: none of them reads as
        // focused itself.
        QStringList focusedInTree;
        walk(QAccessible::queryAccessibleInterface(root), [&](QAccessibleInterface* element, QWidget* owner) {
            if (element->state().focused)
                focusedInTree << QStringLiteral("%1 '%2'").arg(owner ? owner->metaObject()->className() : "",
                                                                element->text(QAccessible::Name));
        });
        EXPECT_EQ(focusedInTree.size(), 1) << focusedInTree.join(" | ").toStdString();

        // Through the screen from its first control.
        QWidget* start = firstStopIn(shown);
        ASSERT_NE(start, nullptr);
        start->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(test::waitUntil([&] { return start->hasFocus(); }));
        QWidget* target = c.tabComesTo(shown);
        ASSERT_NE(target, nullptr);
        auto* text = qobject_cast<PageTextView*>(target);
        const QString words = text ? text->toPlainText() : QString();
        bool came = start == target;
        for (int i = 0; i < 20; ++i) {
            press(Qt::Key_Tab);
            QWidget* now = QApplication::focusWidget();
            ASSERT_NE(now, nullptr);
            came = came || now == target;
            EXPECT_FALSE(inCanvas(now)) << "Tab " << i + 1 << " reached " << now->metaObject()->className() << " "
                                        << now->accessibleName().toStdString();
            EXPECT_FALSE(spokenName(now).isEmpty())
                << "Tab " << i + 1 << " reached a nameless " << now->metaObject()->className();
        }
        EXPECT_TRUE(came) << "Tab never came to " << target->metaObject()->className();
        if (text) {
            EXPECT_EQ(text->toPlainText(), words) << "Tab typed into the page";
        }
        QStringList reached;
        walk(QAccessible::queryAccessibleInterface(root), [&](QAccessibleInterface* element, QWidget* owner) {
            if (inCanvas(owner)) reached << element->text(QAccessible::Name);
        });
        EXPECT_EQ(reached, QStringList()) << "the tree reaches under the screen";

        const QPointer<QWidget> gone(shown);
        first->setFocus(Qt::OtherFocusReason);
        c.close();
        ASSERT_TRUE(test::waitUntil([&] { return !gone || !gone->isVisible(); }));
        EXPECT_TRUE(test::waitUntil([] { return QApplication::focusWidget() == screen(); }))
            << "the keyboard goes back to the canvas, not to "
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing")
            << " " << spokenName(QApplication::focusWidget()).toStdString();
        EXPECT_TRUE(test::waitUntil([] { return !root->veiled() && !test::veilBlurOf(*root).animating(); }));
    }
}

// A page with words opens with the keyboard in its text for a reader's
// sake, yet the person has not gone into it: one Escape closes the page, as
// it would were the keyboard nowhere (the welcome page at the end of the
// first run is such a page). Once the person has been at work in the text
// (a caret moved, a click), Escape first lets go of the text, and the next
// one closes the page; an empty page the keyboard starts in to be written
// lets go first too.
TEST_F(AccessibilityWindowTest, OneEscapeClosesAPageWithWordsThePersonHasNotGoneInto)
{
    showFolderOf("Escaped", {{NodeKind::page, "Welcome aboard"}, {NodeKind::page, "Blank sheet"}});
    const QString worded = idTitled("Welcome aboard");
    ASSERT_TRUE(Library::shared().savePage(worded, wordsDoc("Start here. Then look around.")));
    const struct {
        const char* name;
        QString id;
        std::function<void(PageTextView*)> before; // what the person did in the text
        int escapes;                               // to close the page
    } cases[] = {
        {"opened", worded, [](PageTextView*) {}, 1},
        {"caret moved", worded, [](PageTextView*) { press(Qt::Key_End); }, 2},
        {"clicked into", worded,
         [](PageTextView* text) { QTest::mouseClick(text->viewport(), Qt::LeftButton, {}, QPoint(40, 12)); }, 2},
        {"empty page", idTitled("Blank sheet"), [](PageTextView*) {}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        screen()->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(test::waitUntil([] { return screen()->hasFocus(); }));
        canvas().setSelection({c.id});
        press(Qt::Key_Return);
        PageTextView* text = nullptr;
        ASSERT_TRUE(test::waitUntil([&] { return (text = focusedPageText()) != nullptr; }))
            << "the page opens onto its text";
        // An empty text takes the keyboard again a moment after it shows.
        QTest::qWait(150);
        ASSERT_TRUE(text->hasFocus());
        const QString words = text->toPlainText();
        c.before(text);
        ASSERT_TRUE(text->hasFocus());
        const QPointer<PageTextView> shown(text);
        for (int i = 1; i < c.escapes; ++i) {
            press(Qt::Key_Escape);
            QTest::qWait(50);
            ASSERT_TRUE(canvas().openPage()) << "Escape " << i << " closed the page";
            EXPECT_FALSE(text->hasFocus()) << "Escape " << i << " lets go of the text";
        }
        press(Qt::Key_Escape);
        EXPECT_TRUE(test::waitUntil([] { return !canvas().openPage(); })) << "Escape left the page open";
        EXPECT_TRUE(test::waitUntil([] { return QApplication::focusWidget() == screen(); }))
            << "the keyboard goes back to the cards";
        if (shown) {
            EXPECT_EQ(shown->toPlainText(), words) << "Escape changed the page";
        }
        EXPECT_TRUE(test::waitUntil([&] { return !shown || !shown->isVisible(); }));
        EXPECT_TRUE(test::waitUntil([] { return !root->veiled() && !test::veilBlurOf(*root).animating(); }));
    }
}

// The trash's rows are a list's items, and the arrow keys move the list's
// focused item: each move is heard as the new row taking the focus, by its
// title, kind and day, and the list reports that row as its focused child.
// A text file's preview is read by the file's name.
TEST_F(AccessibilityWindowTest, TheArrowKeysInTheTrashFocusTheNewlySelectedRow)
{
    const Node folder = showFolderOf("Trashed rows", {{NodeKind::page, "Older trashed page"}});
    Library& library = Library::shared();
    QTemporaryDir files;
    ASSERT_TRUE(files.isValid());
    QFile notes(files.filePath(QStringLiteral("trail notes.txt")));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("Bring water.\n");
    notes.close();
    const QStringList added = library.addFiles({notes.fileName()}, folder.id, true, {}, QPointF(400, 0));
    ASSERT_EQ(added.size(), 1);
    ASSERT_TRUE(test::waitUntil([&] { return library.node(added[0]).has_value(); }));
    library.moveToTrash({idTitled("Older trashed page")}, false, {{idTitled("Older trashed page"), Date::now()}});
    library.moveToTrash({added[0]}, false, {{added[0], Date{Date::now().seconds + 60}}});

    canvas().setShowTrash(true);
    TrashScreen* trash = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return (trash = shownTrash()) != nullptr; }));
    ASSERT_TRUE(test::waitUntil([&] { return trash->isAncestorOf(QApplication::focusWidget()); }));
    QWidget* rows = trash->findChild<QWidget*>(QStringLiteral("TrashRows"));
    ASSERT_NE(rows, nullptr);
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(rows);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->role(), QAccessible::List);
    EXPECT_EQ(list->text(QAccessible::Name), "Items in the Trash");

    Listener listener;
    QStringList names;
    for (int move = 0; move < 2; ++move) {
        Listener::heard().clear();
        press(Qt::Key_Down);
        ASSERT_TRUE(test::waitUntil([] { return !Listener::of(QAccessible::Focus).isEmpty(); }))
            << "move " << move + 1 << " is heard";
        const Heard focus = Listener::of(QAccessible::Focus).last();
        EXPECT_EQ(focus.role, QAccessible::ListItem);
        EXPECT_TRUE(focus.focused);
        QAccessibleInterface* focused = list->focusChild();
        ASSERT_NE(focused, nullptr);
        EXPECT_EQ(focused->text(QAccessible::Name), focus.name);
        EXPECT_EQ(focused->parent(), list);
        names << focus.name;
    }
    ASSERT_EQ(names.size(), 2);
    EXPECT_TRUE(names[0].startsWith("trail notes.txt, File")) << names[0].toStdString();
    EXPECT_TRUE(names[1].startsWith("Older trashed page, Page")) << names[1].toStdString();

    press(Qt::Key_Up);
    QPlainTextEdit* preview = nullptr;
    EXPECT_TRUE(test::waitUntil([&] {
        preview = trash->findChild<QPlainTextEdit*>(QStringLiteral("TrashTextBody"));
        return preview && preview->isVisible();
    }));
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(preview)->text(QAccessible::Name), "trail notes.txt");
}

// Opened from the crumb, which hides under the trash, the trash gives the
// keyboard back to the crumb or the canvas, never to the canvas control Qt
// passed it to as the crumb went.
TEST_F(AccessibilityWindowTest, TheTrashOpenedFromTheCrumbGivesTheKeyboardBackThere)
{
    showFolderOf("Crumbed", {{NodeKind::page, "Beside the crumb"}});
    QAbstractButton* const crumb = focusedCrumb();
    ASSERT_NE(crumb, nullptr);

    canvas().setShowTrash(true);
    TrashScreen* trash = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return (trash = shownTrash()) != nullptr; }));
    ASSERT_TRUE(test::waitUntil([&] { return trash->isAncestorOf(QApplication::focusWidget()); }))
        << "the trash takes the keyboard";
    const QPointer<TrashScreen> leaving(trash);
    canvas().setShowTrash(false);
    ASSERT_TRUE(test::waitUntil([&] { return !leaving || leaving->isHidden(); }));
    const auto backWhereItWas = [&] {
        QWidget* now = QApplication::focusWidget();
        return now == screen() || (now == crumb && crumb->isVisible());
    };
    EXPECT_TRUE(test::waitUntil(backWhereItWas))
        << "the keyboard went to "
        << (QApplication::focusWidget() ? spokenName(QApplication::focusWidget()).toStdString() : "nothing");
    QTest::qWait(100);
    EXPECT_TRUE(backWhereItWas()) << "and stays there";
}

// The coworker's panel keeps Tab inside while it is open, and what it
// blurs (the canvas, its cards and its dock) is out of the tree; Escape
// gives the keyboard back to where the person was, and the canvas comes
// back into the tree.
TEST_F(AccessibilityWindowTest, TheCoworkerPanelKeepsTabInsideAndGivesTheKeyboardBack)
{
    showFolderOf("Asked over", {{NodeKind::page, "Under the panel"}});
    screen()->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(test::waitUntil([] { return screen()->hasFocus(); }));
    Coworker& coworker = Coworker::shared();
    coworker.open();
    ASSERT_TRUE(coworker.isOpen());
    auto* layer = root->findChild<CoworkerLayer*>();
    ASSERT_NE(layer, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return layer->isAncestorOf(QApplication::focusWidget()); }))
        << "the panel takes the keyboard";
    QWidget* const field = QApplication::focusWidget();
    for (int i = 0; i < 20; ++i) {
        press(Qt::Key_Tab, i % 2 ? Qt::ShiftModifier : Qt::NoModifier);
        QWidget* now = QApplication::focusWidget();
        ASSERT_NE(now, nullptr);
        EXPECT_TRUE(layer->isAncestorOf(now))
            << "Tab " << i + 1 << " left the panel for " << now->metaObject()->className();
        EXPECT_FALSE(spokenName(now).isEmpty())
            << "Tab " << i + 1 << " reached a nameless " << now->metaObject()->className();
    }
    // Tab and Shift+Tab in turn end where they began, on the field, which
    // typed nothing.
    EXPECT_EQ(QApplication::focusWidget(), field);
    if (auto* ask = qobject_cast<QTextEdit*>(field)) EXPECT_EQ(ask->toPlainText(), QString());
    else ADD_FAILURE() << "the panel opens onto its ask field";
    const auto underThePanel = [] {
        QStringList reached;
        walk(QAccessible::queryAccessibleInterface(root), [&](QAccessibleInterface* element, QWidget* owner) {
            if (inCanvas(owner))
                reached << QStringLiteral("%1 '%2'").arg(owner->metaObject()->className(),
                                                         element->text(QAccessible::Name));
        });
        return reached;
    };
    EXPECT_EQ(underThePanel(), QStringList()) << "the tree reaches under the panel";
    press(Qt::Key_Escape);
    ASSERT_TRUE(test::waitUntil([&] { return !coworker.isOpen(); }));
    EXPECT_TRUE(test::waitUntil([] { return QApplication::focusWidget() == screen(); }))
        << "the keyboard went to "
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing");
    ASSERT_TRUE(test::waitUntil([&] { return !layer->isVisible(); }));
    EXPECT_EQ(QApplication::focusWidget(), screen()) << "and stays there once the panel has gone";
    EXPECT_FALSE(underThePanel().isEmpty()) << "uncovered, the canvas is back in the tree";
}

// The panel's chip crosses and its earlier-conversations button are Tab
// stops inside the panel, heard by their names, drawn with a ring while
// they hold the keyboard, and pressed with Space or Return as a click does.
TEST_F(AccessibilityWindowTest, TabReachesThePanelsChipCrossAndEarlierConversations)
{
    const Node folder = showFolderOf("Chipped", {{NodeKind::page, "Chip page"}});
    QString chipped;
    for (const Node& node : Library::shared().nodes())
        if (node.parentID == folder.id && node.title == "Chip page") chipped = node.id;
    canvas().setSelection({chipped});
    screen()->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(test::waitUntil([] { return screen()->hasFocus(); }));
    Coworker& coworker = Coworker::shared();
    coworker.open();
    const auto closed = qScopeGuard([&] {
        coworker.setShowHistory(false);
        coworker.close();
    });
    ASSERT_TRUE(coworker.context().contains(chipped));
    auto* layer = root->findChild<CoworkerLayer*>();
    ASSERT_NE(layer, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return qobject_cast<QTextEdit*>(QApplication::focusWidget()) &&
                                             layer->isAncestorOf(QApplication::focusWidget()); }))
        << "the panel opens onto its ask field";
    QWidget* const field = QApplication::focusWidget();

    Listener listener;
    // Tab from the field, once around: every stop inside the panel, named.
    const QStringList stops = tabRound(layer, 8);
    EXPECT_TRUE(stops.contains("Leave out Chip page")) << stops.join(" | ").toStdString();
    EXPECT_TRUE(stops.contains("Earlier conversations")) << stops.join(" | ").toStdString();
    EXPECT_EQ(QApplication::focusWidget(), field) << "Tab comes round to the field";
    // The cross stands before the field, as it is drawn.
    press(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(spokenName(QApplication::focusWidget()), "Leave out Chip page");
    press(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), field);
    const QStringList heard = heardFocusedButtons();
    EXPECT_TRUE(heard.contains("Leave out Chip page")) << heard.join(" | ").toStdString();
    EXPECT_TRUE(heard.contains("Earlier conversations")) << heard.join(" | ").toStdString();

    // Tab to a named stop; true once it holds the keyboard.
    const auto tabTo = [&](const QString& name) {
        for (int i = 0; i < 8; ++i) {
            if (spokenName(QApplication::focusWidget()) == name) return true;
            press(Qt::Key_Tab);
        }
        return spokenName(QApplication::focusWidget()) == name;
    };
    // The ring: the button holding the keyboard is drawn otherwise than at
    // rest, and at rest again once the keyboard has gone on.
    ASSERT_TRUE(tabTo("Earlier conversations"));
    QWidget* const earlier = QApplication::focusWidget();
    const QImage ringed = earlier->grab().toImage();
    layer->grab().save(test::shotPath("coworker-earlier-focused"));
    press(Qt::Key_Tab);
    ASSERT_NE(QApplication::focusWidget(), earlier);
    const QImage resting = earlier->grab().toImage();
    EXPECT_NE(ringed, resting) << "no ring while it holds the keyboard";

    // Return presses it: the earlier conversations show; Space on the
    // button, now named for going back, hides them again.
    ASSERT_TRUE(tabTo("Earlier conversations"));
    press(Qt::Key_Return);
    EXPECT_TRUE(test::waitUntil([&] { return coworker.showHistory(); })) << "Return did not press it";
    EXPECT_TRUE(coworker.isOpen());
    ASSERT_TRUE(tabTo("Back to this conversation"));
    press(Qt::Key_Space);
    EXPECT_TRUE(test::waitUntil([&] { return !coworker.showHistory(); })) << "Space did not press it";

    // The chips are made anew as the model changes (a list shown and hidden
    // by the keys): the keyboard stays on the cross.
    ASSERT_TRUE(tabTo("Leave out Chip page"));
    press(Qt::Key_Down);
    ASSERT_TRUE(test::waitUntil([&] { return coworker.showHistory(); }));
    press(Qt::Key_Escape);
    ASSERT_TRUE(test::waitUntil([&] { return !coworker.showHistory(); }));
    EXPECT_EQ(spokenName(QApplication::focusWidget()), "Leave out Chip page");
    // Space on the cross leaves the item out; the keyboard goes on in the field.
    ASSERT_TRUE(tabTo("Leave out Chip page"));
    press(Qt::Key_Space);
    EXPECT_TRUE(test::waitUntil([&] { return !coworker.context().contains(chipped); })) << "Space left nothing out";
    EXPECT_TRUE(test::waitUntil([&] { return QApplication::focusWidget() == field; }));
    EXPECT_TRUE(coworker.isOpen());
}

// While the coworker's panel holds the keyboard, every pane of the strip
// beside the main view is out of the tree with the main view's screens,
// and the reader hears it go; closing the panel brings them back.
TEST_F(AccessibilityWindowTest, TheCoworkerPanelTakesThePanesBesideOutOfTheTree)
{
    showFolderOf("Beside", {{NodeKind::page, "Under the panel too"}});
    Library& library = Library::shared();
    const std::optional<Node> besidePage = library.newNode(NodeKind::page, "Pane page", std::nullopt, {9000, 1600});
    ASSERT_TRUE(besidePage);
    const std::optional<Node> besideFolder =
        library.newNode(NodeKind::folder, "Pane folder", std::nullopt, {9400, 1600});
    ASSERT_TRUE(besideFolder);
    library.undo().closeEventGroup();
    const auto closeAll = wideForPanes();
    Panes::shared().open(*besidePage, std::nullopt);
    Panes::shared().open(*besideFolder, std::nullopt);
    ASSERT_TRUE(test::waitUntil([] {
        int shown = 0;
        for (PaneCard* card : root->findChildren<PaneCard*>()) shown += card->isVisible();
        return shown == 2;
    })) << "both panes show";
    const auto inPanes = [] {
        QStringList reached;
        walk(QAccessible::queryAccessibleInterface(root), [&](QAccessibleInterface* element, QWidget* owner) {
            for (QWidget* up = owner; up; up = up->parentWidget())
                if (qobject_cast<PaneCard*>(up)) {
                    reached << QStringLiteral("%1 '%2'").arg(owner->metaObject()->className(),
                                                             element->text(QAccessible::Name));
                    break;
                }
        });
        return reached;
    };
    ASSERT_FALSE(inPanes().isEmpty()) << "the panes are in the tree";
    screen()->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(test::waitUntil([] { return screen()->hasFocus(); }));

    Listener listener;
    Coworker& coworker = Coworker::shared();
    coworker.open();
    auto* layer = root->findChild<CoworkerLayer*>();
    ASSERT_NE(layer, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return layer->isAncestorOf(QApplication::focusWidget()); }));
    EXPECT_TRUE(test::waitUntil([&] { return inPanes().isEmpty(); }))
        << "the tree reaches under the panel: " << inPanes().join(" | ").toStdString();
    QSet<const QObject*> cards;
    for (PaneCard* card : root->findChildren<PaneCard*>())
        if (card->isVisible()) cards.insert(card);
    QSet<const QObject*> gone;
    for (const Heard& one : Listener::of(QAccessible::ObjectHide))
        if (cards.contains(one.object)) gone.insert(one.object);
    EXPECT_EQ(gone, cards) << "the reader hears the panes go";

    press(Qt::Key_Escape);
    ASSERT_TRUE(test::waitUntil([&] { return !coworker.isOpen(); }));
    EXPECT_TRUE(test::waitUntil([&] { return !inPanes().isEmpty(); })) << "uncovered, the panes are back in the tree";
}

// The palette's results area is no element of its own a reader could be
// put on: nothing there is focusable without a name; and nothing of the
// palette is reported shown outside the window while it opens onto a
// page's preview (a list longer than the window starts inside it).
TEST_F(AccessibilityWindowTest, ThePaletteHasNoNamelessFocusableAndShowsNothingOutOfPlace)
{
    Library& library = Library::shared();
    const std::optional<Node> page = library.newNode(NodeKind::page, "Wombat diary", std::nullopt, {9000, 2400});
    ASSERT_TRUE(page);
    ASSERT_TRUE(library.savePage(page->id, wordsDoc("Wombats dig long burrows at night.")));
    library.undo().closeEventGroup();
    Palette& palette = Palette::shared();
    palette.setShowPreview(true);

    Listener listener;
    press(Qt::Key_K, Qt::ControlModifier);
    ASSERT_TRUE(palette.isOpen());
    const auto back = qScopeGuard([&] { press(Qt::Key_Escape); });
    for (const char letter : QByteArray("wombat")) QTest::keyClick(root->windowHandle(), letter);
    ASSERT_TRUE(test::waitUntil([&] {
        return palette.selectedRow() && palette.selectedRow()->node.id == page->id && palette.shownQuery() == u"wombat";
    }));
    PalettePreview* preview = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return (preview = shownChild<PalettePreview>()) != nullptr; }));
    auto* body = qobject_cast<PageBodyPreview*>(preview->face());
    ASSERT_NE(body, nullptr);
    // The words, laid out where no reader finds them, are drawn in the preview.
    const auto inked = [&] {
        const QImage drawn = body->grab().toImage();
        int dark = 0;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x) dark += qGray(drawn.pixel(x, y)) < 120;
        return dark;
    };
    EXPECT_TRUE(test::waitUntil([&] { return body->shown() && inked() > 40; })) << "the page's words are drawn";
    body->grab().save(test::shotPath("palette-page-preview-words"));

    auto* results = root->findChild<PaletteResults*>(QStringLiteral("PaletteResults"));
    ASSERT_NE(results, nullptr);
    QWidget* sheet = results->parentWidget();
    QStringList nameless;
    walk(QAccessible::queryAccessibleInterface(sheet), [&](QAccessibleInterface* element, QWidget* owner) {
        const QAccessible::State state = element->state();
        if (state.focusable && !state.invisible && element->text(QAccessible::Name).trimmed().isEmpty())
            nameless << QString::fromLatin1(owner->metaObject()->className());
    });
    EXPECT_EQ(nameless, QStringList()) << "a reader can be put on these, and hears no name";
    auto* list = root->findChild<PaletteResults::List*>(QStringLiteral("PaletteList"));
    ASSERT_NE(list, nullptr);
    QAccessibleInterface* focused = QAccessible::queryAccessibleInterface(root)->focusChild();
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused->object(), QApplication::focusWidget()) << "the field keeps the keyboard";

    const QRect window(root->mapToGlobal(QPoint(0, 0)), root->size());
    QStringList outside;
    for (const Heard& one : Listener::of(QAccessible::ObjectShow))
        if (!one.rect.isEmpty() && !window.contains(one.rect.topLeft()))
            outside << QStringLiteral("%1 '%2' at %3,%4")
                           .arg(one.kind)
                           .arg(one.name)
                           .arg(one.rect.x())
                           .arg(one.rect.y());
    EXPECT_EQ(outside, QStringList()) << "shown outside the window";
    QStringList showingOutside;
    walk(QAccessible::queryAccessibleInterface(sheet), [&](QAccessibleInterface* element, QWidget* owner) {
        if (!element->state().invisible && !element->rect().isEmpty() && !window.contains(element->rect().topLeft()))
            showingOutside << QString::fromLatin1(owner->metaObject()->className());
    });
    EXPECT_EQ(showingOutside, QStringList()) << "showing outside the window";
}

// The window is a frame; the page body is named by the page's title, and
// the PDF by its file, with each page's text to read and none to change.
TEST_F(AccessibilityWindowTest, ThePageBodyAndThePdfHaveNamesAndThePdfItsText)
{
    EXPECT_EQ(QAccessible::queryAccessibleInterface(root)->role(), QAccessible::Window);
    Library& library = Library::shared();
    const std::optional<Node> page = library.newNode(NodeKind::page, "Harvest notes", std::nullopt, {9000, 400});
    ASSERT_TRUE(page);
    library.undo().closeEventGroup();
    canvas().open(*page, std::nullopt);
    PageTextView* body = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return (body = root->findChild<PageTextView*>()) && body->isVisible(); }));
    QAccessibleInterface* bodyElement = QAccessible::queryAccessibleInterface(body);
    ASSERT_NE(bodyElement, nullptr);
    EXPECT_EQ(bodyElement->text(QAccessible::Name), "Harvest notes");
    EXPECT_TRUE(test::waitUntil([] { return crumbHints().contains("Renames the page"); }))
        << crumbHints().join(" | ").toStdString();
    library.rename(page->id, "Harvest plan");
    EXPECT_TRUE(test::waitUntil([&] { return bodyElement->text(QAccessible::Name) == "Harvest plan"; }))
        << "renamed, the body follows";
    const QPointer<PageTextView> shownBody(body);
    canvas().setOpenPage(std::nullopt);
    ASSERT_TRUE(test::waitUntil([&] { return !shownBody || !shownBody->isVisible(); }));

    QHash<QString, Node> nodes = library.nodes();
    Node file = test::makeNode("readable", NodeKind::file);
    file.title = QStringLiteral("Running text.pdf");
    file.path = test::sourcePath(u"tests/viewers/fixtures/text.pdf");
    VouchedPlaces::vouch({*file.path});
    file.mime = QStringLiteral("application/pdf");
    nodes.insert(file.id, file);
    library.setNodes(nodes);
    Viewer::shared().open(file, std::nullopt, std::nullopt, std::nullopt, false, false);
    PDFPagesView* pdf = nullptr;
    ASSERT_TRUE(test::waitUntil(
        [&] { return (pdf = root->findChild<PDFPagesView*>()) && pdf->isVisible() && pdf->pageCount() == 3; },
        std::chrono::seconds(20)));
    EXPECT_TRUE(test::waitUntil([] { return crumbHints().contains("Renames the file"); }))
        << crumbHints().join(" | ").toStdString();
    QAccessibleInterface* document = QAccessible::queryAccessibleInterface(pdf);
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->role(), QAccessible::Document);
    EXPECT_FALSE(document->text(QAccessible::Name).isEmpty());
    ASSERT_EQ(document->childCount(), 3);
    for (int i = 0; i < 3; ++i) {
        QAccessibleInterface* shown = document->child(i);
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->text(QAccessible::Name), QStringLiteral("Page %1").arg(i + 1));
        EXPECT_TRUE(shown->state().readOnly);
        EXPECT_EQ(document->indexOfChild(shown), i);
        QAccessibleTextInterface* text = shown->textInterface();
        ASSERT_NE(text, nullptr);
        const QString read = text->text(0, text->characterCount());
        EXPECT_TRUE(read.startsWith(QStringLiteral("Page %1, paragraph 1: Café crème and naïve résumé.").arg(i + 1)))
            << read.left(80).toStdString();
        EXPECT_TRUE(read.contains(QStringLiteral("paragraph 6"))) << "the whole page";
        EXPECT_EQ(shown->text(QAccessible::Value), read);
        EXPECT_FALSE(shown->editableTextInterface());
    }
}

// A page's title field is read by its name alone, untitled or not: the grey
// "Corbelia" an untitled page shows in it is no description of the field,
// though it is still drawn there, and a title takes its place.
TEST_F(AccessibilityWindowTest, ThePageTitleFieldIsReadByItsNameWithoutADescription)
{
    // Pixels of the placeholder's grey among what the field draws.
    const auto greyInk = [](QWidget* field) {
        const QImage drawn = field->grab().toImage();
        int found = 0;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x) {
                const QColor c = drawn.pixelColor(x, y);
                found += std::abs(c.red() - 110) < 6 && std::abs(c.green() - 110) < 6 && std::abs(c.blue() - 115) < 6;
            }
        return found;
    };
    const struct {
        const char* name;
        QString title;
    } cases[] = {{"untitled", QString()}, {"titled", QStringLiteral("Field notes")}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Library& library = Library::shared();
        const std::optional<Node> page = library.newNode(NodeKind::page, c.title, std::nullopt, {9000, 800});
        ASSERT_TRUE(page);
        library.undo().closeEventGroup();
        canvas().open(*page, std::nullopt);
        PageTitleField* field = nullptr;
        ASSERT_TRUE(test::waitUntil([&] {
            auto* shown = shownChild<PageScreen>();
            field = shown ? shown->findChild<PageTitleField*>() : nullptr;
            return field && field->isVisible() && field->text() == c.title;
        }));
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(field);
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(element->role(), QAccessible::EditableText);
        EXPECT_EQ(element->text(QAccessible::Name), "Page title");
        EXPECT_EQ(element->text(QAccessible::Description), QString());
        if (c.title.isEmpty()) {
            EXPECT_GT(greyInk(field), 0) << "the untitled page's field shows no grey name";
        } else {
            EXPECT_EQ(greyInk(field), 0) << "the grey name shows under the title";
        }
        const QPointer<PageTitleField> shown(field);
        canvas().setOpenPage(std::nullopt);
        ASSERT_TRUE(test::waitUntil([&] { return !shown || !shown->isVisible(); }));
    }
}

// A glass symbol button that is on reads as a selected button: the viewer's
// More button (a picture's) while its menu is open. The reader hears it
// turn on and off as a change of selection, the event the platform's bridge
// passes on.
TEST_F(AccessibilityWindowTest, TheViewersMoreButtonReadsAsSelectedWhileItsMenuIsOpen)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("Field sketch.png"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(test::pngOf(40, 30));
    }
    VouchedPlaces::vouch({path});
    Node file = test::makeNode("more-sketch", NodeKind::file);
    file.title = QStringLiteral("Field sketch.png");
    file.path = path;
    file.mime = QStringLiteral("image/png");
    QHash<QString, Node> nodes = Library::shared().nodes();
    nodes.insert(file.id, file);
    Library::shared().setNodes(nodes);
    Viewer::shared().open(file, std::nullopt, std::nullopt, std::nullopt, false, false);
    GlassIconButton* more = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        for (GlassIconButton* button : root->findChildren<GlassIconButton*>())
            if (button->accessibleName() == QStringLiteral("More") && button->isVisible()) more = button;
        return more != nullptr;
    })) << "the viewer's header has its More button";
    const QPointer<GlassIconButton> shown(more);
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(more);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->role(), QAccessible::Button);
    EXPECT_TRUE(element->state().selectable);
    EXPECT_FALSE(element->state().selected);

    Listener listener;
    QTest::mouseClick(more, Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([] { return MenuCenter::shared().isOpen(QStringLiteral("file-more")); }));
    ASSERT_TRUE(shown) << "the button stays while its menu opens";
    QList<Heard> menu;
    for (const Heard& one : Listener::of(QAccessible::Focus))
        if (one.role == QAccessible::PopupMenu) menu.append(one);
    ASSERT_EQ(menu.size(), 1);
    EXPECT_EQ(menu[0].name, QStringLiteral("More")) << "the menu is named by the button it opened from";
    EXPECT_TRUE(element->state().selected);
    QList<Heard> selection = Listener::of(QAccessible::Selection);
    ASSERT_EQ(selection.size(), 1);
    EXPECT_EQ(selection[0].name, QStringLiteral("More"));
    EXPECT_EQ(selection[0].role, QAccessible::Button);

    press(Qt::Key_Escape);
    ASSERT_TRUE(test::waitUntil([] { return !MenuCenter::shared().isOpen(QStringLiteral("file-more")); }));
    ASSERT_TRUE(shown);
    EXPECT_FALSE(element->state().selected);
    selection = Listener::of(QAccessible::Selection);
    ASSERT_EQ(selection.size(), 2);
    EXPECT_EQ(selection[1].name, QStringLiteral("More"));
}

} // namespace

namespace {

// The stand-in for Claude Code, where the coworker looks for the tool
// first, replaying a short answer; gone again with the test.
class FakeClaudeInHome {
public:
    FakeClaudeInHome()
    {
        m_tool = QDir::homePath() + QStringLiteral("/.local/bin/claude");
        QDir().mkpath(QFileInfo(m_tool).path());
        QFile::remove(m_tool);
        installed = QFile::copy(test::fakeClaude(), m_tool) &&
                    QFile::setPermissions(m_tool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("FAKE_CLAUDE_MODE", "replay");
        m_shell = qgetenv("SHELL");
        qputenv("SHELL", "/bin/true"); // no login shell to ask
        CoworkerRunner::resetForTesting();
    }
    ~FakeClaudeInHome()
    {
        Coworker::shared().stop();
        Coworker::shared().close();
        qunsetenv("FAKE_CLAUDE_MODE");
        qputenv("SHELL", m_shell);
        QFile::remove(m_tool);
        CoworkerRunner::resetForTesting();
    }
    FakeClaudeInHome(const FakeClaudeInHome&) = delete;
    FakeClaudeInHome& operator=(const FakeClaudeInHome&) = delete;
    bool installed = false;

private:
    QString m_tool;
    QByteArray m_shell;
};

} // namespace

// Asked in the window's own panel, the coworker's answer is heard once, as
// a whole, when it is done: not word by word while it streams.
TEST_F(AccessibilityWindowTest, TheCoworkersAnswerIsHeardOnceWhenItArrivesInThePanel)
{
    FakeClaudeInHome claude;
    ASSERT_TRUE(claude.installed);
    showFolderOf("Asked", {{NodeKind::page, "Notes to find"}});
    Coworker& coworker = Coworker::shared();
    ASSERT_NE(openCoworkerFromTheCanvas(), nullptr) << "the panel opens onto its ask field";

    test::HeardByReaders heard;
    for (const char letter : QByteArray("find my notes")) QTest::keyClick(root->windowHandle(), letter);
    press(Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] { return !coworker.running() && !coworker.thread().turns.isEmpty() &&
                                             coworker.thread().turns.last().done; },
                                20s))
        << "no answer came";
    const CoworkerTurn turn = coworker.thread().turns.last();
    ASSERT_FALSE(turn.error) << turn.error->toStdString();
    EXPECT_EQ(turn.question, QStringLiteral("find my notes"));
    ASSERT_TRUE(test::waitUntil([&] { return !heard.of(QAccessible::Alert).empty(); })) << "the answer was not heard";
    QTest::qWait(200);
    const std::vector<test::HeardByReaders::Event> alerts = heard.of(QAccessible::Alert);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].name, QStringLiteral("Here is what I found."));
}

namespace {

// The icon picker of a page opened from its "Change icon" button: its grid
// paints its cells, and a reader finds each in the window's tree as a
// button named by its label; the page's icon is the selected one, and
// pressing another makes that the page's icon.
TEST_F(AccessibilityWindowTest, TheIconPickersCellsAreButtonsAReaderNamesFindsSelectedAndPresses)
{
    showFolderOf("Icons", {{NodeKind::page, "Trip"}});
    Library& library = Library::shared();
    const QString trip = idTitled("Trip");
    library.setIcon(trip, QStringLiteral("Plane"));
    library.undo().closeEventGroup();
    Listener listener;
    canvas().setOpenPage(library.node(trip));
    QAbstractButton* change = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        PageScreen* page = shownChild<PageScreen>();
        return page && (change = test::shownNamed<QAbstractButton>(*page, QStringLiteral("Change icon")));
    }, 10s));
    const auto closeMenu = qScopeGuard([] { MenuCenter::shared().close(); });
    change->click();
    const auto cellsNamed = [](const QString& name) {
        QList<QAccessibleInterface*> found;
        walk(QAccessible::queryAccessibleInterface(root), [&](QAccessibleInterface* element, QWidget*) {
            if (element->role() == QAccessible::Button && element->text(QAccessible::Name) == name &&
                element->state().selectable)
                found.append(element);
        });
        return found;
    };
    QList<QAccessibleInterface*> planes;
    ASSERT_TRUE(test::waitUntil([&] { return !(planes = cellsNamed(QStringLiteral("Plane"))).isEmpty(); }, 10s))
        << "the picker's cells are in the window's tree";
    EXPECT_TRUE(planes.front()->state().selected) << "the page's icon";
    const QList<QAccessibleInterface*> earths = cellsNamed(QStringLiteral("Earth"));
    ASSERT_EQ(earths.size(), 1);
    EXPECT_FALSE(earths.front()->state().selected);
    ASSERT_TRUE(earths.front()->actionInterface());
    earths.front()->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(test::waitUntil([&] { return library.node(trip)->icon == QStringLiteral("Earth"); }));
    EXPECT_TRUE(test::waitUntil([] { return !MenuCenter::shared().current(); })) << "the pick closes the menu";
}

} // namespace
// Every control of the panel with an answer in it is a Tab stop, in the
// order drawn: the bar's buttons, then the turn's sources, the chip for the
// ones not shown and Copy; each heard by what it does, ringed while it holds
// the keyboard, pressed with Space or Return, and the keyboard stays on the
// row as it is made anew.
TEST_F(AccessibilityWindowTest, TabReachesEveryControlOfTheAnswerInTheOrderDrawn)
{
    FakeClaudeInHome claude;
    ASSERT_TRUE(claude.installed);
    // An answer with five sites among its sources, four of them shown.
    qputenv("FAKE_CLAUDE_MODE", "web");
    qputenv("FAKE_CLAUDE_SLOW", "5");
    const auto quick = qScopeGuard([] { qunsetenv("FAKE_CLAUDE_SLOW"); });
    showFolderOf("Asked on the web", {{NodeKind::page, "Prices"}});
    Coworker& coworker = Coworker::shared();
    coworker.newConversation();
    CoworkerLayer* const layer = openCoworkerFromTheCanvas();
    ASSERT_NE(layer, nullptr) << "the panel opens onto its ask field";
    QWidget* const field = QApplication::focusWidget();
    for (const char letter : QByteArray("what is elasticity")) QTest::keyClick(root->windowHandle(), letter);
    press(Qt::Key_Return);
    TurnView* turn = nullptr;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            turn = layer->findChild<TurnView*>();
            return !coworker.running() && turn && turn->settled() && !turn->actionButtons().isEmpty();
        },
        20s))
        << "no answer came";
    ASSERT_FALSE(coworker.thread().turns.last().error);
    ASSERT_EQ(QApplication::focusWidget(), field) << "the answer leaves the keyboard in the field";

    Listener listener;
    const QStringList stops = tabRound(layer, 16);
    const QStringList drawn{"New conversation", "Earlier conversations", "bbc.co.uk",  "python.org",
                            "wikipedia.org",    "economicshelp.org",     "Show 1 more source", "Copy",
                            "Ask the coworker"};
    EXPECT_EQ(stops, drawn) << stops.join(" | ").toStdString();
    ASSERT_EQ(QApplication::focusWidget(), field) << "Tab comes round to the field";
    const QStringList heard = heardFocusedButtons();
    for (const QString& name : drawn.mid(0, drawn.size() - 1))
        EXPECT_TRUE(heard.contains(name)) << name.toStdString() << " not heard: " << heard.join(" | ").toStdString();

    // Shift+Tab goes back the same way.
    press(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(spokenName(QApplication::focusWidget()), "Copy");
    press(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(spokenName(QApplication::focusWidget()), "Show 1 more source");

    // The ring: the focused action is drawn otherwise than at rest.
    press(Qt::Key_Tab);
    QWidget* const copy = QApplication::focusWidget();
    ASSERT_EQ(spokenName(copy), "Copy");
    const QImage ringed = copy->grab().toImage();
    layer->grab().save(test::shotPath("coworker-turn-copy-focused"));
    press(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), field);
    EXPECT_NE(copy->grab().toImage(), ringed) << "no ring while it held the keyboard";

    // Space copies the answer; the button, now Copied, keeps the keyboard.
    press(Qt::Key_Tab, Qt::ShiftModifier);
    ASSERT_EQ(QApplication::focusWidget(), copy);
    QApplication::clipboard()->clear();
    press(Qt::Key_Space);
    EXPECT_TRUE(test::waitUntil([] { return QApplication::clipboard()->text().startsWith("Price elasticity"); }))
        << "Space did not copy the answer";
    EXPECT_TRUE(test::waitUntil([&] { return spokenName(QApplication::focusWidget()) == "Copied"; }));
    EXPECT_EQ(QApplication::focusWidget(), copy);
    press(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), field);

    // Return on the chip for the hidden source shows it, and the keyboard
    // goes on to it, in the chip's place, as the row is made anew.
    press(Qt::Key_Tab, Qt::ShiftModifier);
    press(Qt::Key_Tab, Qt::ShiftModifier);
    ASSERT_EQ(spokenName(QApplication::focusWidget()), "Show 1 more source");
    press(Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] {
        QWidget* now = QApplication::focusWidget();
        return now && layer->isAncestorOf(now) && spokenName(now) == "ox.ac.uk";
    })) << "the keyboard went to " << spokenName(QApplication::focusWidget()).toStdString();
    press(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), copy);
    EXPECT_TRUE(coworker.isOpen());
}

// An item an answer names is a Tab stop in its place in the answer, before
// the turn's buttons, heard by its title, ringed while it holds the keyboard
// and opened beside by Return.
TEST_F(AccessibilityWindowTest, TabReachesAnItemTheAnswerNamesAndReturnOpensItBeside)
{
    const Node folder = showFolderOf("Named", {{NodeKind::page, "Price notes"}});
    QString named;
    for (const Node& node : Library::shared().nodes())
        if (node.parentID == folder.id && node.title == "Price notes") named = node.id;
    ASSERT_FALSE(named.isEmpty());
    const auto closeAll = qScopeGuard([] { Panes::shared().closeAll(); });
    Coworker& coworker = Coworker::shared();
    CoworkerThread thread;
    thread.id = QStringLiteral("named-thread");
    CoworkerTurn turn;
    turn.id = QStringLiteral("named-turn");
    turn.question = QStringLiteral("where are my notes");
    turn.answer = QStringLiteral("They are in [Price notes](node:") + named + QStringLiteral(").");
    turn.done = true;
    thread.turns.append(turn);
    coworker.choose(thread);
    CoworkerLayer* const layer = openCoworkerFromTheCanvas();
    ASSERT_NE(layer, nullptr) << "the panel opens onto its ask field";
    const auto closed = qScopeGuard([&] { coworker.close(); });
    QWidget* const field = QApplication::focusWidget();
    ASSERT_TRUE(test::waitUntil([&] {
        auto* view = layer->findChild<TurnView*>();
        return view && view->settled() && !view->actionButtons().isEmpty();
    }));

    const QStringList stops = tabRound(layer, 12);
    EXPECT_EQ(stops, QStringList({"New conversation", "Earlier conversations", "Price notes", "Copy",
                                  "Ask the coworker"}))
        << stops.join(" | ").toStdString();
    ASSERT_EQ(QApplication::focusWidget(), field);
    press(Qt::Key_Tab, Qt::ShiftModifier);
    press(Qt::Key_Tab, Qt::ShiftModifier);
    QWidget* const chip = QApplication::focusWidget();
    ASSERT_EQ(spokenName(chip), "Price notes");
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(chip);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->role(), QAccessible::Button) << "a reader hears no button";
    ASSERT_NE(element->actionInterface(), nullptr) << "a reader cannot press it";
    EXPECT_TRUE(element->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    const QImage ringed = chip->grab().toImage();
    layer->grab().save(test::shotPath("coworker-answer-item-focused"));
    press(Qt::Key_Tab);
    EXPECT_NE(chip->grab().toImage(), ringed) << "no ring while it held the keyboard";
    press(Qt::Key_Tab, Qt::ShiftModifier);
    ASSERT_EQ(QApplication::focusWidget(), chip);

    press(Qt::Key_Return);
    EXPECT_TRUE(test::waitUntil([&] {
        for (const Panes::Pane& pane : Panes::shared().panes())
            if (pane.nodeID == named) return true;
        return false;
    })) << "Return did not open the item beside";
    EXPECT_TRUE(test::waitUntil([&] { return !coworker.isOpen(); }));
}

namespace {

// The name the coworker makes for a conversation, held back until the test
// lets it come.
class HeldNaming {
public:
    HeldNaming()
        : m_gate(m_dir.filePath(QStringLiteral("named")))
    {
        qputenv("FAKE_CLAUDE_NAMING_GATE", m_gate.toUtf8());
    }
    ~HeldNaming() { qunsetenv("FAKE_CLAUDE_NAMING_GATE"); }
    HeldNaming(const HeldNaming&) = delete;
    HeldNaming& operator=(const HeldNaming&) = delete;
    void letItCome() const
    {
        QFile gate(m_gate);
        gate.open(QIODevice::WriteOnly);
    }

private:
    QTemporaryDir m_dir;
    QString m_gate;
};

// Takes the web addresses the application hands the system to open.
class OpenedLinks : public QObject {
    Q_OBJECT
public:
    OpenedLinks()
    {
        for (const QString& scheme : schemes()) QDesktopServices::setUrlHandler(scheme, this, "open");
    }
    ~OpenedLinks() override
    {
        for (const QString& scheme : schemes()) QDesktopServices::unsetUrlHandler(scheme);
    }
    QList<QUrl> opened;

public Q_SLOTS:
    void open(const QUrl& url) { opened.append(url); }

private:
    static QStringList schemes() { return {QStringLiteral("https"), QStringLiteral("http"), QStringLiteral("ftp")}; }
};

} // namespace

// With nothing open, the recent conversations and the links under them are
// Tab stops as they stand, each a button heard by its name that a reader
// can press; the name the coworker makes for a conversation reaches the row
// the keyboard is on, and Return on a row takes its conversation up again.
TEST_F(AccessibilityWindowTest, TabReachesTheRecentConversationsAndTheLinksUnderThem)
{
    FakeClaudeInHome claude;
    ASSERT_TRUE(claude.installed);
    const HeldNaming naming;
    showFolderOf("Recent", {{NodeKind::page, "Anything"}});
    Coworker& coworker = Coworker::shared();
    QString asked;
    CoworkerLayer* const layer = askedOnceThenNew(asked);
    ASSERT_NE(layer, nullptr);
    QWidget* const field = QApplication::focusWidget();
    RecentList* recent = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return (recent = layer->findChild<RecentList*>()) && !recent->rows().isEmpty(); }));
    ASSERT_EQ(QApplication::focusWidget(), field);

    // Until its name comes, the conversation is called by its question.
    Listener listener;
    ConversationRow* row = recent->rows().first();
    ASSERT_EQ(row->property("threadID").toString(), asked);
    for (int i = 0; i < 4 && QApplication::focusWidget() != row; ++i) press(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), row);
    EXPECT_EQ(spokenName(row), "Find my pricing notes");
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(row);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->role(), QAccessible::Button);
    ASSERT_NE(element->actionInterface(), nullptr) << "a reader cannot press it";
    EXPECT_TRUE(element->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    bool heardFocused = false;
    for (const Heard& one : Listener::of(QAccessible::Focus))
        heardFocused = heardFocused ||
                       (one.role == QAccessible::Button && one.name == "Find my pricing notes" && one.focused);
    EXPECT_TRUE(heardFocused) << "the row was not heard take the keyboard as a button";

    // The name comes while the keyboard is on the row: the reader hears the
    // row by it, and the keyboard stays on that conversation.
    Listener::heard().clear();
    naming.letItCome();
    ASSERT_TRUE(test::waitUntil([&] { return coworker.listed().first().title == "Finding my notes"; }, 20s))
        << "the name did not come";
    ASSERT_TRUE(test::waitUntil([&] { return spokenName(QApplication::focusWidget()) == "Finding my notes"; }))
        << "the keyboard's row is still called " << spokenName(QApplication::focusWidget()).toStdString();
    EXPECT_EQ(QApplication::focusWidget()->property("threadID").toString(), asked);
    bool heardRenamed = false;
    for (const Heard& one : Listener::heard())
        heardRenamed = heardRenamed || ((one.type == QAccessible::NameChanged || one.type == QAccessible::Focus) &&
                                        one.name == "Finding my notes");
    EXPECT_TRUE(heardRenamed) << "the reader was not told the row's new name";

    // Once round: the rows by their names, the conversations link, Memory.
    press(Qt::Key_Tab, Qt::ShiftModifier);
    ASSERT_EQ(spokenName(QApplication::focusWidget()), "Earlier conversations");
    press(Qt::Key_Tab, Qt::ShiftModifier);
    ASSERT_EQ(QApplication::focusWidget(), field);
    const QStringList stops = tabRound(layer, 16);
    ASSERT_EQ(QApplication::focusWidget(), field) << stops.join(" | ").toStdString();
    QStringList drawn{"Earlier conversations"};
    for (const CoworkerThread& thread : RecentList::chosen(coworker.listed())) drawn << listedTitle(thread);
    EXPECT_EQ(drawn.value(1), "Finding my notes");
    drawn << RecentList::allLabel(int(coworker.listed().size()), int(drawn.size() - 1), coworker.moreHistory())
          << "Memory" << "Ask the coworker";
    EXPECT_EQ(stops, drawn) << stops.join(" | ").toStdString();

    for (int i = 0; i < 16 && spokenName(QApplication::focusWidget()) != "Finding my notes"; ++i) press(Qt::Key_Tab);
    ASSERT_EQ(spokenName(QApplication::focusWidget()), "Finding my notes");
    layer->grab().save(test::shotPath("coworker-recent-row-focused"));
    press(Qt::Key_Return);
    EXPECT_TRUE(test::waitUntil([&] { return coworker.thread().id == asked; })) << "Return took nothing up";
    EXPECT_TRUE(test::waitUntil([&] { return QApplication::focusWidget() == field; }))
        << "the keyboard goes back to the field";
}

// Escape from the palette gives the keyboard back to where the palette was
// opened from: the Search button Tab reached, the page's text, or, on the
// canvas, the card that had the keys, which keeps them and is heard once.
TEST_F(AccessibilityWindowTest, EscapeFromThePaletteGivesTheKeyboardBackWhereItWas)
{
    showFolderOf("Searched from", {{NodeKind::page, "Written page"}, {NodeKind::page, "Kept card"}});
    const QString written = idTitled("Written page");
    const QString kept = idTitled("Kept card");
    ASSERT_TRUE(Library::shared().savePage(written, wordsDoc("Some words to come back to.")));
    Palette& palette = Palette::shared();
    const auto named = [](QWidget* widget) {
        return (widget ? QStringLiteral("%1 '%2'").arg(widget->metaObject()->className(), spokenName(widget))
                       : QStringLiteral("nothing"))
            .toStdString();
    };
    // Opens the palette, and lets Escape close it once its field has the
    // keyboard; what is heard is heard from the Escape on.
    const auto openThenEscape = [&](const std::function<void()>& open) {
        open();
        ASSERT_TRUE(test::waitUntil([&] {
            return palette.isOpen() && qobject_cast<QLineEdit*>(QApplication::focusWidget());
        })) << "the palette opens onto its field, not " << named(QApplication::focusWidget());
        Listener::heard().clear();
        press(Qt::Key_Escape);
        ASSERT_TRUE(test::waitUntil([&] { return !palette.isOpen(); }));
    };
    const auto stays = [&](QWidget* on) {
        EXPECT_TRUE(test::waitUntil([&] { return QApplication::focusWidget() == on; }))
            << "the keyboard went to " << named(QApplication::focusWidget()) << ", not " << named(on);
        auto* layer = root->findChild<PaletteLayer*>();
        EXPECT_TRUE(test::waitUntil([&] { return !layer || !layer->isVisible(); }));
        QTest::qWait(100);
        EXPECT_EQ(QApplication::focusWidget(), on) << "and stays there, not on " << named(QApplication::focusWidget());
    };

    // The canvas's Search button, reached with Tab and pressed with Space.
    QAbstractButton* search = nullptr;
    for (QAbstractButton* button : screen()->findChildren<QAbstractButton*>())
        if (button->isVisible() && button->accessibleName() == "Search") search = button;
    ASSERT_NE(search, nullptr);
    canvas().setSelection({kept});
    search->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(test::waitUntil([&] { return search->hasFocus(); }));
    {
        SCOPED_TRACE("the Search button");
        openThenEscape([] { press(Qt::Key_Space); });
        stays(search);
    }

    // The canvas, with the keys on a selected card Tab brought them to.
    screen()->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(test::waitUntil([&] { return canvas().keyboardCard() == std::optional<QString>(kept); }));
    QTest::qWait(50);
    {
        SCOPED_TRACE("the canvas");
        Listener listener;
        openThenEscape([] { press(Qt::Key_K, Qt::ControlModifier); });
        stays(screen());
        EXPECT_EQ(canvas().selection(), QSet<QString>{kept});
        EXPECT_EQ(canvas().keyboardCard(), std::optional<QString>(kept));
        QStringList heard;
        for (const Heard& one : Listener::of(QAccessible::Focus)) heard << one.name;
        EXPECT_EQ(heard, QStringList{"Kept card"}) << "the card is heard, once, and nothing on the way";
    }

    // A page's text.
    canvas().setSelection({written});
    press(Qt::Key_Return);
    PageTextView* text = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return (text = focusedPageText()) != nullptr; }));
    press(Qt::Key_End);
    {
        SCOPED_TRACE("the page's text");
        openThenEscape([] { press(Qt::Key_K, Qt::ControlModifier); });
        stays(text);
        EXPECT_TRUE(canvas().openPage()) << "the page is still open";
    }
}

// A screen over the canvas that closes gives the keyboard back to the card
// that had it, and the reader hears that card take the focus, once: not the
// canvas on the way.
TEST_F(AccessibilityWindowTest, AClosingScreenIsHeardOnceOnTheCardTheKeyboardLandsOn)
{
    const Node folder = showFolderOf("Landed", {{NodeKind::page, "Landing page"}});
    const QStringList added = Library::shared().addFiles({test::sourcePath(u"tests/viewers/fixtures/text.pdf")},
                                                         folder.id, true, {}, QPointF(400, 0));
    ASSERT_EQ(added.size(), 1);
    ASSERT_TRUE(test::waitUntil([] { return screen()->drawnSlots().size() == 2; }));
    const QString page = idTitled("Landing page");
    // With words the person has not gone into, one Escape closes the page.
    ASSERT_TRUE(Library::shared().savePage(page, wordsDoc("Read, not written.")));
    const struct {
        const char* name;
        QString card;
        std::function<void()> open;
        std::function<QWidget*()> shown;
        std::function<void()> close;
    } cases[] = {
        {"the Trash", page, [] { canvas().setShowTrash(true); },
         [] { return static_cast<QWidget*>(shownTrash()); }, [] { canvas().setShowTrash(false); }},
        {"a page", page, [] { press(Qt::Key_Return); },
         [] { return static_cast<QWidget*>(shownChild<PageScreen>()); }, [] { press(Qt::Key_Escape); }},
        {"a PDF", added[0], [] { press(Qt::Key_Return); },
         [] { return static_cast<QWidget*>(shownChild<ViewerScreen>()); }, [] { press(Qt::Key_Escape); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Tab brings the keyboard onto the selected card, from the crumb.
        canvas().setSelection({c.card});
        ASSERT_NE(focusedCrumb(), nullptr);
        screen()->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(test::waitUntil([&] { return canvas().keyboardCard() == std::optional<QString>(c.card); }));
        QTest::qWait(50);
        c.open();
        QWidget* shown = nullptr;
        ASSERT_TRUE(test::waitUntil([&] { return (shown = c.shown()) != nullptr; }, 10s));
        ASSERT_TRUE(test::waitUntil([&] { return shown->isAncestorOf(QApplication::focusWidget()); }, 10s))
            << "the screen takes the keyboard";
        QTest::qWait(150);
        const QPointer<QWidget> gone(shown);

        Listener listener;
        c.close();
        ASSERT_TRUE(test::waitUntil([&] { return !gone || !gone->isVisible(); }));
        ASSERT_TRUE(test::waitUntil([] { return QApplication::focusWidget() == screen(); }));
        ASSERT_TRUE(test::waitUntil([] { return !Listener::of(QAccessible::Focus).isEmpty(); }));
        EXPECT_TRUE(test::waitUntil([] { return !root->veiled() && !test::veilBlurOf(*root).animating(); }));
        QTest::qWait(100);
        QStringList heard;
        for (const Heard& one : Listener::of(QAccessible::Focus)) heard << one.name;
        const QList<Heard> focus = Listener::of(QAccessible::Focus);
        ASSERT_EQ(focus.size(), 1) << heard.join(" | ").toStdString();
        EXPECT_EQ(focus[0].name, Library::shared().node(c.card)->title);
        EXPECT_EQ(focus[0].role, QAccessible::Button);
        EXPECT_TRUE(focus[0].focused);
        EXPECT_EQ(canvas().keyboardCard(), std::optional<QString>(c.card));
    }
}

// The menu bar the keyboard enters with Alt is read by a name, and the PDF's
// find bar, closing, gives the keyboard straight to the pages, by their name,
// passing through nothing nameless on the way.
TEST_F(AccessibilityWindowTest, TheMenuBarAndTheClosingFindBarLeaveTheKeyboardOnNamedPlaces)
{
    const Node folder = showFolderOf("Named places", {});
    auto* bar = root->findChild<QMenuBar*>();
    ASSERT_NE(bar, nullptr);
    screen()->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(test::waitUntil([] { return screen()->hasFocus(); }));
    press(Qt::Key_Alt);
    ASSERT_TRUE(test::waitUntil([&] { return bar->hasFocus(); })) << "Alt enters the menu bar";
    EXPECT_EQ(spokenName(bar), "Menu bar");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(bar)->role(), QAccessible::MenuBar);
    press(Qt::Key_Escape);
    ASSERT_TRUE(test::waitUntil([] { return screen()->hasFocus(); }));

    PDFPagesView* const pages = openTextPdfIn(folder);
    ASSERT_NE(pages, nullptr);
    ASSERT_TRUE(openFindBar()) << "the find bar takes the keyboard";
    QList<QPointer<QWidget>> focused;
    const QMetaObject::Connection seen = QObject::connect(
        qApp, &QApplication::focusChanged, root, [&](QWidget*, QWidget* now) { focused.append(now); });
    const auto unseen = qScopeGuard([&] { QObject::disconnect(seen); });
    Listener listener;
    press(Qt::Key_Escape);
    ASSERT_TRUE(test::waitUntil([&] { return pages->hasFocus(); })) << "the pages take the keyboard back";
    QTest::qWait(100);
    ASSERT_FALSE(focused.isEmpty());
    EXPECT_EQ(focused.front(), pages) << "the keyboard went to "
                                      << (focused.front() ? focused.front()->metaObject()->className() : "nothing")
                                      << " first";
    for (const Heard& one : Listener::of(QAccessible::Focus))
        EXPECT_FALSE(one.name.trimmed().isEmpty()) << "a nameless " << one.kind.toStdString() << " was heard focused";
    EXPECT_FALSE(spokenName(pages).isEmpty());
    press(Qt::Key_Escape);
    EXPECT_TRUE(test::waitUntil([] { return !Viewer::shared().node(); }));
}

// Return and Shift+Return in a PDF's find bar move to the next and the
// previous match: each move is said in the count's own words, once.
TEST_F(AccessibilityWindowTest, EachMoveToAnotherMatchInAPdfIsHeardByItsCount)
{
    const Node folder = showFolderOf("Found in", {});
    ASSERT_NE(openTextPdfIn(folder), nullptr);
    auto* viewer = shownChild<ViewerScreen>();
    ASSERT_NE(viewer, nullptr);
    ASSERT_TRUE(openFindBar()) << "the find bar takes the keyboard";
    FindBar* bar = viewer->findChild<FindBar*>();
    ASSERT_NE(bar, nullptr);
    test::HeardByReaders heard;
    for (const char letter : QByteArray("paragraph 1:")) QTest::keyClick(root->windowHandle(), letter);
    ASSERT_TRUE(test::waitUntil([&] { return alertsHeard(heard).contains("3 matches"); }))
        << alertsHeard(heard).join(" | ").toStdString();

    QStringList counts;
    for (const auto& [key, modifiers] : {std::pair{Qt::Key_Return, Qt::KeyboardModifiers()},
                                         std::pair{Qt::Key_Return, Qt::KeyboardModifiers()},
                                         std::pair{Qt::Key_Return, Qt::KeyboardModifiers(Qt::ShiftModifier)}}) {
        heard.clear();
        press(key, modifiers);
        // (A search of a shorter query typed on the way may still say its count.)
        const auto moves = [&] { return alertsHeard(heard).filter(QStringLiteral(" of ")); };
        ASSERT_TRUE(test::waitUntil([&] { return !moves().isEmpty(); })) << "a move is heard";
        EXPECT_EQ(moves(), QStringList{bar->spokenCount()}) << "once, in the label's words";
        counts << bar->spokenCount();
    }
    ASSERT_TRUE(counts[0].endsWith(" of 3")) << counts[0].toStdString();
    EXPECT_NE(counts[1], counts[0]);
    EXPECT_EQ(counts[2], counts[0]) << "Shift+Return goes back";
    press(Qt::Key_Escape);
    press(Qt::Key_Escape);
    EXPECT_TRUE(test::waitUntil([] { return !Viewer::shared().node(); }));
}

// The earlier conversations are one list to a reader: one Tab stop, named,
// whose highlighted row the arrows move; each move is heard as that row,
// a list item by its name, taking the focus, and Return opens it.
TEST_F(AccessibilityWindowTest, TheEarlierConversationsAreOneListAReaderHearsTheArrowsMoveThrough)
{
    FakeClaudeInHome claude;
    ASSERT_TRUE(claude.installed);
    const HeldNaming naming; // called by its question throughout
    showFolderOf("Earlier", {{NodeKind::page, "Anything"}});
    Coworker& coworker = Coworker::shared();
    QString asked;
    CoworkerLayer* const layer = askedOnceThenNew(asked);
    ASSERT_NE(layer, nullptr);
    QWidget* const field = QApplication::focusWidget();
    const auto closed = qScopeGuard([&] {
        coworker.setShowHistory(false);
        coworker.close();
    });
    ASSERT_TRUE(test::waitUntil([&] { return layer->findChild<RecentList*>() != nullptr; }));

    // Down from the empty field opens the list on its first row: heard.
    Listener listener;
    press(Qt::Key_Down);
    ASSERT_TRUE(test::waitUntil([&] { return coworker.showHistory(); }));
    HistoryList* list = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return (list = layer->findChild<HistoryList*>()) != nullptr; }));
    const auto heardItems = &heardFocusedListItems;
    EXPECT_TRUE(test::waitUntil([&] { return heardItems() == QStringList{"New conversation"}; }))
        << heardItems().join(" | ").toStdString();
    press(Qt::Key_Down);
    EXPECT_TRUE(test::waitUntil([&] { return heardItems().size() == 2; })) << heardItems().join(" | ").toStdString();
    EXPECT_EQ(heardItems().value(1), "Find my pricing notes");

    // In the tree: a list called as its button is, of list items, the
    // highlighted one focused, each one a reader can press.
    QAccessibleInterface* listElement = nullptr;
    walk(QAccessible::queryAccessibleInterface(layer), [&](QAccessibleInterface* element, QWidget*) {
        if (element->role() == QAccessible::List) listElement = element;
    });
    ASSERT_NE(listElement, nullptr) << "no list in the panel";
    EXPECT_EQ(listElement->text(QAccessible::Name), "Earlier conversations");
    QStringList items;
    QString focusedItem;
    for (int i = 0; i < listElement->childCount(); ++i) {
        QAccessibleInterface* item = listElement->child(i);
        if (!item || item->role() != QAccessible::ListItem) continue;
        items << item->text(QAccessible::Name);
        if (item->state().focused) focusedItem = item->text(QAccessible::Name);
        EXPECT_TRUE(item->actionInterface() &&
                    item->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    }
    EXPECT_EQ(items.mid(0, 2), QStringList({"New conversation", "Find my pricing notes"})) << items.join(" | ").toStdString();
    EXPECT_EQ(focusedItem, "Find my pricing notes");

    // Tab stops on the list once, never on its rows one by one; holding the
    // keyboard it is ringed, and the arrows and Return work on it as well.
    const QStringList stops = tabRound(layer, 12);
    EXPECT_EQ(stops.count("Earlier conversations"), 1) << stops.join(" | ").toStdString();
    EXPECT_FALSE(stops.contains("Find my pricing notes")) << stops.join(" | ").toStdString();
    ASSERT_EQ(QApplication::focusWidget(), field);
    for (int i = 0; i < 12 && spokenName(QApplication::focusWidget()) != "Earlier conversations"; ++i)
        press(Qt::Key_Tab);
    QWidget* const stop = QApplication::focusWidget();
    ASSERT_EQ(spokenName(stop), "Earlier conversations");
    ASSERT_TRUE(list->isAncestorOf(stop));
    const QImage ringed = list->grab().toImage();
    layer->grab().save(test::shotPath("coworker-history-list-focused"));
    Listener::heard().clear();
    press(Qt::Key_Up);
    EXPECT_TRUE(test::waitUntil([&] { return heardItems() == QStringList{"New conversation"}; }))
        << heardItems().join(" | ").toStdString();
    press(Qt::Key_Down);
    EXPECT_TRUE(test::waitUntil([&] { return heardItems().size() == 2; }));
    EXPECT_EQ(QApplication::focusWidget(), stop) << "the arrows took the keyboard off the list";
    press(Qt::Key_Tab);
    EXPECT_NE(list->grab().toImage(), ringed) << "no ring while it held the keyboard";
    press(Qt::Key_Tab, Qt::ShiftModifier);
    ASSERT_EQ(QApplication::focusWidget(), stop);
    press(Qt::Key_Return);
    EXPECT_TRUE(test::waitUntil([&] { return !coworker.showHistory() && coworker.thread().id == asked; }))
        << "Return on the list did not open the highlighted conversation";
    EXPECT_TRUE(test::waitUntil([&] { return QApplication::focusWidget() == field; }));
}

// Tab onto the earlier conversations, opened by their button with nothing
// highlighted: the reader hears the open conversation's row, the one it was
// told is selected, not New conversation.
TEST_F(AccessibilityWindowTest, TabOntoTheEarlierConversationsIsHeardOnTheOpenOnesRow)
{
    FakeClaudeInHome claude;
    ASSERT_TRUE(claude.installed);
    const HeldNaming naming; // called by its question throughout
    showFolderOf("Tabbed onto", {{NodeKind::page, "Anything"}});
    Coworker& coworker = Coworker::shared();
    coworker.newConversation();
    CoworkerLayer* const layer = openCoworkerFromTheCanvas();
    ASSERT_NE(layer, nullptr) << "the panel opens onto its ask field";
    const auto closed = qScopeGuard([&] {
        coworker.setShowHistory(false);
        coworker.close();
        coworker.newConversation();
    });
    ASSERT_TRUE(askInThePanel("find my pricing notes")) << "no answer came";
    const QString asked = coworker.thread().id;
    const auto tabTo = [&](const QString& name, const std::function<bool(QWidget*)>& where) {
        for (int i = 0; i < 16; ++i) {
            QWidget* now = QApplication::focusWidget();
            if (spokenName(now) == name && where(now)) return true;
            press(Qt::Key_Tab);
        }
        return false;
    };
    const auto anywhere = [](QWidget*) { return true; };
    ASSERT_TRUE(tabTo("Earlier conversations", anywhere));
    press(Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] { return coworker.showHistory(); })) << "Return did not press the button";
    HistoryList* list = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return (list = layer->findChild<HistoryList*>()) != nullptr; }));
    ASSERT_EQ(coworker.historyHighlight(), -1) << "the button highlights no row";

    Listener listener;
    ASSERT_TRUE(tabTo("Earlier conversations", [&](QWidget* now) { return list->isAncestorOf(now); }));
    const auto heardItems = &heardFocusedListItems;
    EXPECT_TRUE(test::waitUntil([&] { return !heardItems().isEmpty(); })) << "no row was heard";
    EXPECT_EQ(heardItems(), QStringList{"Find my pricing notes"}) << heardItems().join(" | ").toStdString();
    press(Qt::Key_Return);
    EXPECT_TRUE(test::waitUntil([&] { return !coworker.showHistory() && coworker.thread().id == asked; }))
        << "Return opened another conversation than the one heard";
}

// The coworker's @-mention list is a list called "Mentions", of list items
// by their titles, nothing in it focusable and nameless; each arrow move is
// heard as the highlighted row taking the focus, the keyboard in the field.
TEST_F(AccessibilityWindowTest, TheMentionListIsANamedListWhoseArrowMovesAreHeard)
{
    showFolderOf("Mentioned", {{NodeKind::page, "Zephyr plan"}, {NodeKind::page, "Zephyr review"}});
    Coworker& coworker = Coworker::shared();
    coworker.newConversation();
    CoworkerLayer* const layer = openCoworkerFromTheCanvas();
    ASSERT_NE(layer, nullptr) << "the panel opens onto its ask field";
    QWidget* const field = QApplication::focusWidget();
    const auto closed = qScopeGuard([&] {
        press(Qt::Key_Escape);
        coworker.setDraft(QString());
        coworker.close();
    });
    Listener listener;
    for (const char letter : QByteArray("@zephyr")) QTest::keyClick(root->windowHandle(), letter);
    CoworkerMention& mention = CoworkerMention::shared();
    CoworkerMentionList* list = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        list = layer->mentionList();
        return list && list->isVisible() && !mention.searching() && mention.items().size() == 2 &&
               list->rowCount() == 2;
    }, 10s)) << "the list shows the two items";
    const QStringList titles{mention.items().at(0).title, mention.items().at(1).title};

    QAccessibleInterface* const listElement = QAccessible::queryAccessibleInterface(list);
    ASSERT_NE(listElement, nullptr);
    EXPECT_EQ(listElement->role(), QAccessible::List);
    EXPECT_EQ(listElement->text(QAccessible::Name), "Mentions");
    QStringList items;
    QStringList nameless;
    walk(listElement, [&](QAccessibleInterface* element, QWidget*) {
        if (element->role() == QAccessible::ListItem && !element->state().invisible) {
            items << element->text(QAccessible::Name);
            EXPECT_TRUE(element->actionInterface() &&
                        element->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
        }
        if (element->state().focusable && element->text(QAccessible::Name).isEmpty())
            nameless << QString::number(int(element->role()), 16);
    });
    EXPECT_EQ(items, titles);
    EXPECT_TRUE(nameless.isEmpty()) << "focusable and nameless, by role: " << nameless.join(" ").toStdString();

    const auto heardItems = &heardFocusedListItems;
    Listener::heard().clear();
    press(Qt::Key_Down);
    EXPECT_TRUE(test::waitUntil([&] { return heardItems() == QStringList{titles[1]}; }))
        << heardItems().join(" | ").toStdString();
    press(Qt::Key_Down);
    EXPECT_TRUE(test::waitUntil([&] { return heardItems() == QStringList({titles[1], titles[0]}); }))
        << heardItems().join(" | ").toStdString();
    EXPECT_EQ(QApplication::focusWidget(), field) << "the arrows took the keyboard off the field";
}

// The memory view takes the keyboard as it opens, on its first control;
// its buttons are Tab stops in the order drawn, named, heard, pressed by
// Space and Return, and Tab stays inside the panel.
TEST_F(AccessibilityWindowTest, TheMemoryViewOpensOntoItsFirstControlAndTabGoesThroughItsButtons)
{
    showFolderOf("Remembered", {{NodeKind::page, "Anything"}});
    Coworker& coworker = Coworker::shared();
    CoworkerMemory& memory = CoworkerMemory::shared();
    coworker.newConversation();
    CoworkerLayer* const layer = openCoworkerFromTheCanvas();
    ASSERT_NE(layer, nullptr) << "the panel opens onto its ask field";
    const auto closed = qScopeGuard([&] {
        memory.setEditing(std::nullopt);
        memory.hideView();
        coworker.close();
    });

    Listener listener;
    memory.showView();
    ASSERT_TRUE(test::waitUntil([&] {
        MemoryPanel* panel = layer->panel()->memoryPanel();
        return panel && panel->isVisible() && panel->isAncestorOf(QApplication::focusWidget());
    })) << "the memory view took no keyboard";
    QWidget* const back = QApplication::focusWidget();
    EXPECT_EQ(spokenName(back), "Back to the conversation");
    EXPECT_TRUE(test::waitUntil([] { return heardFocusedButtons().contains("Back to the conversation"); }))
        << heardFocusedButtons().join(" | ").toStdString();

    const QStringList stops = tabRound(layer, 8);
    EXPECT_EQ(stops, QStringList({"Add a note", "Back to the conversation"})) << stops.join(" | ").toStdString();
    EXPECT_TRUE(heardFocusedButtons().contains("Add a note")) << heardFocusedButtons().join(" | ").toStdString();
    layer->grab().save(test::shotPath("coworker-memory-back-focused"));

    // Return on Back goes back to the conversation, onto the field.
    ASSERT_EQ(QApplication::focusWidget(), back);
    press(Qt::Key_Return);
    EXPECT_TRUE(test::waitUntil([&] { return !memory.viewShown(); })) << "Return did not press Back";
    EXPECT_TRUE(test::waitUntil([] { return qobject_cast<QTextEdit*>(QApplication::focusWidget()) != nullptr; }));

    // Space on Add a note starts a note.
    memory.showView();
    ASSERT_TRUE(test::waitUntil([&] {
        MemoryPanel* panel = layer->panel()->memoryPanel();
        return panel && panel->isVisible() && spokenName(QApplication::focusWidget()) == "Back to the conversation";
    }));
    press(Qt::Key_Tab);
    ASSERT_EQ(spokenName(QApplication::focusWidget()), "Add a note");
    press(Qt::Key_Space);
    EXPECT_TRUE(test::waitUntil([&] { return memory.editing().has_value(); })) << "Space did not press Add a note";
}

// A web link in an answer is a Tab stop in its place in the answer, in
// plain text and among item chips alike: heard as a link by its words with
// its address, ringed, and opened by Return as a click opens it, only for
// the schemes a click opens.
TEST_F(AccessibilityWindowTest, TabReachesTheWebLinksOfAnAnswerAndReturnOpensThem)
{
    const Node folder = showFolderOf("Linked", {{NodeKind::page, "Price notes"}});
    QString named;
    for (const Node& node : Library::shared().nodes())
        if (node.parentID == folder.id && node.title == "Price notes") named = node.id;
    ASSERT_FALSE(named.isEmpty());
    Coworker& coworker = Coworker::shared();
    CoworkerLayer* const layer = openOnAnsweredTurn(
        QStringLiteral("linked"), QStringLiteral("where do I read about prices"),
        QStringLiteral("Read [the guide](https://example.com/guide) first, or [an old copy](ftp://example.com/old).\n\n"
                       "Then see [Price notes](node:") +
            named + QStringLiteral(") and [the forum](https://example.org/forum)."));
    ASSERT_NE(layer, nullptr) << "the panel opens onto its ask field";
    const auto closed = qScopeGuard([&] {
        coworker.close();
        coworker.newConversation();
    });
    QWidget* const field = QApplication::focusWidget();
    ASSERT_TRUE(test::waitUntil([&] {
        auto* view = layer->findChild<TurnView*>();
        return view && view->settled() && !view->actionButtons().isEmpty();
    }));

    Listener listener;
    const QStringList stops = tabRound(layer, 14);
    EXPECT_EQ(stops, QStringList({"New conversation", "Earlier conversations", "the guide", "an old copy",
                                  "Price notes", "the forum", "Copy", "Ask the coworker"}))
        << stops.join(" | ").toStdString();
    ASSERT_EQ(QApplication::focusWidget(), field);
    QStringList links;
    for (const Heard& one : Listener::of(QAccessible::Focus))
        if (one.role == QAccessible::Link && one.focused) {
            links << one.name + " " + one.description;
            EXPECT_TRUE(one.actions.contains(QAccessibleActionInterface::pressAction())) << one.name.toStdString();
        }
    EXPECT_EQ(links, QStringList({"the guide https://example.com/guide", "an old copy ftp://example.com/old",
                                  "the forum https://example.org/forum"}))
        << links.join(" | ").toStdString();

    const auto tabTo = [&](const QString& name) {
        for (int i = 0; i < 14 && spokenName(QApplication::focusWidget()) != name; ++i) press(Qt::Key_Tab);
        return spokenName(QApplication::focusWidget()) == name;
    };
    // The ring, in the text as drawn, and gone once the keyboard moves on.
    ASSERT_TRUE(tabTo("the guide"));
    QWidget* const guide = QApplication::focusWidget();
    QWidget* const text = guide->parentWidget();
    const QImage ringed = text->grab().toImage();
    layer->grab().save(test::shotPath("coworker-answer-link-focused"));
    press(Qt::Key_Tab);
    EXPECT_NE(text->grab().toImage(), ringed) << "no ring while it held the keyboard";

    OpenedLinks opened;
    press(Qt::Key_Tab, Qt::ShiftModifier);
    ASSERT_EQ(QApplication::focusWidget(), guide);
    press(Qt::Key_Return);
    EXPECT_EQ(opened.opened, QList<QUrl>{QUrl("https://example.com/guide")});
    ASSERT_TRUE(tabTo("an old copy"));
    press(Qt::Key_Return);
    EXPECT_EQ(opened.opened.size(), 1) << "a scheme a click does not open was opened";
    ASSERT_TRUE(tabTo("the forum"));
    press(Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(opened.opened.value(1), QUrl("https://example.org/forum"));
    EXPECT_TRUE(coworker.isOpen());
}

// Every turn can be read again after it was heard: its question whole, and
// its answer's words as static text in the order drawn, the links and item
// chips among them, the words themselves never Tab stops.
TEST_F(AccessibilityWindowTest, ATurnsQuestionAndAnswerWordsAreReadInTheOrderDrawn)
{
    showFolderOf("Read again", {{NodeKind::page, "Price notes"}});
    const QString named = idTitled("Price notes");
    ASSERT_FALSE(named.isEmpty());
    Coworker& coworker = Coworker::shared();
    const QString question = QStringLiteral("where do I read about prices, and what did I keep of them last spring "
                                            "when the shop changed its terms and every price on the list went up by "
                                            "a tenth or more");
    CoworkerLayer* const layer = openOnAnsweredTurn(QStringLiteral("read"), question,
                                                    QStringLiteral("Read [the guide](https://example.com/guide) first.\n\n"
                                                                   "Then see [Price notes](node:") +
                                                        named + QStringLiteral(") and the forum."));
    ASSERT_NE(layer, nullptr) << "the panel opens onto its ask field";
    const auto closed = qScopeGuard([&] {
        coworker.close();
        coworker.newConversation();
    });
    TurnView* view = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        view = layer->findChild<TurnView*>();
        return view && view->settled() && !view->actionButtons().isEmpty();
    }));

    Listener listener;
    QStringList read;
    QStringList wordsOwnedByStops;
    walk(QAccessible::queryAccessibleInterface(view), [&](QAccessibleInterface* element, QWidget* owner) {
        if (element->state().invisible) return;
        const QAccessible::Role role = element->role();
        if (role != QAccessible::StaticText && role != QAccessible::Link && role != QAccessible::Button) return;
        const QString name = element->text(QAccessible::Name);
        if (name.isEmpty()) return;
        read << name;
        if (role == QAccessible::StaticText && owner && (owner->focusPolicy() & Qt::TabFocus))
            wordsOwnedByStops << name;
    });
    const QStringList drawn{question, "Read", "the guide", "first.", "Then see", "Price notes", "and the forum.",
                            "Copy"};
    EXPECT_EQ(read, drawn) << read.join(" | ").toStdString();
    EXPECT_TRUE(wordsOwnedByStops.isEmpty()) << wordsOwnedByStops.join(" | ").toStdString();
    const QStringList stops = tabRound(layer, 12);
    EXPECT_EQ(stops, QStringList({"New conversation", "Earlier conversations", "the guide", "Price notes", "Copy",
                                  "Ask the coworker"}))
        << stops.join(" | ").toStdString();
}

// A pane that opens beside while the coworker's panel holds the keyboard is
// under the panel as those there before: out of the tree, and the reader
// is told so, after it was told the pane showed.
TEST_F(AccessibilityWindowTest, APaneOpenedUnderTheCoworkerPanelIsHeardToGo)
{
    // A card of the canvas under the panel, to open beside.
    showFolderOf("Under", {{NodeKind::page, "Late pane"}});
    const std::optional<Node> besidePage = Library::shared().node(idTitled("Late pane"));
    ASSERT_TRUE(besidePage);
    const auto closeAll = wideForPanes();
    CoworkerLayer* const layer = openCoworkerFromTheCanvas();
    ASSERT_NE(layer, nullptr) << "the panel opens onto its ask field";
    Coworker& coworker = Coworker::shared();
    const auto closed = qScopeGuard([&] { coworker.close(); });

    Listener listener;
    Panes::shared().open(*besidePage, std::nullopt);
    PaneCard* card = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        for (PaneCard* one : root->findChildren<PaneCard*>())
            if (one->isVisible()) card = one;
        return card != nullptr;
    })) << "the pane shows";
    QTest::qWait(200);
    QCoreApplication::processEvents();
    // What the reader last heard of the pane and of each thing in it.
    QSet<const QObject*> inPane{card};
    for (QWidget* part : card->findChildren<QWidget*>()) inPane.insert(part);
    QHash<const QObject*, std::pair<QAccessible::Event, QString>> last;
    for (const Heard& one : Listener::heard())
        if (inPane.contains(one.object) && (one.type == QAccessible::ObjectShow || one.type == QAccessible::ObjectHide))
            last.insert(one.object, {one.type, one.kind + " '" + one.name + "'"});
    ASSERT_TRUE(last.contains(card)) << "the reader heard nothing of the pane";
    QStringList showing;
    for (auto it = last.cbegin(); it != last.cend(); ++it)
        if (it->first == QAccessible::ObjectShow) showing << it->second;
    EXPECT_EQ(showing, QStringList()) << "last heard to show under the panel";
    bool inTree = false;
    walk(QAccessible::queryAccessibleInterface(root), [&](QAccessibleInterface* element, QWidget*) {
        inTree = inTree || element->object() == card;
    });
    EXPECT_FALSE(inTree) << "the pane is in the tree under the panel";
    EXPECT_TRUE(layer->isAncestorOf(QApplication::focusWidget())) << "the panel keeps the keyboard";

    // The panel closes: the pane and all in it are heard to show again.
    Listener::heard().clear();
    press(Qt::Key_Escape);
    ASSERT_TRUE(test::waitUntil([&] { return !coworker.isOpen(); }));
    QTest::qWait(200);
    QCoreApplication::processEvents();
    QSet<const QObject*> toldShown;
    for (const Heard& one : Listener::of(QAccessible::ObjectShow)) toldShown.insert(one.object);
    QStringList stillGone;
    QList<QWidget*> shownNow{card};
    shownNow += card->findChildren<QWidget*>();
    for (QWidget* part : std::as_const(shownNow))
        if (part->isVisible() && last.contains(part) && !toldShown.contains(part)) stillGone << last.value(part).second;
    EXPECT_EQ(stillGone, QStringList()) << "not heard to show again";
}

// A card's kind and count change while the reader has it: a folder card
// that gains an item, or loses one, tells the reader its new description,
// once, with the words it now says; a card whose words stay the same tells
// nothing.
TEST_F(AccessibilityWindowTest, AFolderCardTellsItsNewCountWhenAnItemComesOrGoes)
{
    showFolderOf("Counted", {{NodeKind::folder, "Box"}, {NodeKind::page, "Loose"}});
    const QString box = idTitled("Box");
    const QString loose = idTitled("Loose");
    Library& library = Library::shared();
    const auto told = [] {
        QStringList said;
        for (const Heard& one : Listener::of(QAccessible::DescriptionChanged))
            if (!one.object && (one.name == "Box" || one.name == "Loose")) said << one.name + ": " + one.description;
        return said;
    };
    Listener listener;
    // The reader reads the cards as they are drawn.
    screen()->repaint();
    QCoreApplication::processEvents();
    struct Step {
        const char* what;
        std::function<void()> change;
        QString description;
    };
    const QList<Step> steps{
        {"an item made inside",
         [&] { ASSERT_TRUE(library.newNode(NodeKind::page, "Inside", box, {0, 0})); }, "Folder, 1 item"},
        {"an item moved in", [&] { library.move({loose}, box); }, "Folder, 2 items"},
        {"an item moved out", [&] { library.move({loose}, canvas().folderID()); }, "Folder, 1 item"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        Listener::heard().clear();
        step.change();
        library.undo().closeEventGroup();
        EXPECT_TRUE(test::waitUntil([&] { return told().contains("Box: " + step.description); }))
            << told().join(" | ").toStdString();
        QTest::qWait(100);
        EXPECT_EQ(told().count("Box: " + step.description), 1) << "told once: " << told().join(" | ").toStdString();
        for (const QString& one : told()) {
            EXPECT_TRUE(one.startsWith("Box: ")) << "a card whose words stayed is told again: " << one.toStdString();
        }
    }
}

// Backspace, or Ctrl+Backspace, sends the keyboard's card to the Trash and
// the reader hears where the keyboard went: the nearest card left, which
// the next arrow key moves on from, or the canvas itself once none is left.
TEST_F(AccessibilityWindowTest, TrashingTheKeyboardsCardIsHeardWhereTheKeyboardGoes)
{
    for (const Qt::KeyboardModifiers modifiers : {Qt::KeyboardModifiers(), Qt::KeyboardModifiers(Qt::ControlModifier)}) {
        SCOPED_TRACE(modifiers ? "Ctrl+Backspace" : "Backspace");
        showFolderOf("Trashed", {{NodeKind::page, "Near"}, {NodeKind::page, "Gone"}, {NodeKind::page, "Far"}});
        // Far lies further off than Near.
        Library::shared().savePositions({{idTitled("Far"), QPointF(1400, 0)}});
        canvas().setSelection({idTitled("Near")});
        screen()->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(test::waitUntil([] { return screen()->hasFocus(); }));
        press(Qt::Key_Right);
        ASSERT_TRUE(test::waitUntil([&] { return canvas().selection() == QSet<QString>{idTitled("Gone")}; }));
        QTest::qWait(50);

        Listener listener;
        const QString gone = idTitled("Gone");
        press(Qt::Key_Backspace, modifiers);
        ASSERT_TRUE(test::waitUntil([&] { return Library::shared().node(gone)->deletedAt.has_value(); }));
        ASSERT_TRUE(test::waitUntil([] { return !Listener::of(QAccessible::Focus).isEmpty(); }))
            << "nothing is heard after the card went";
        QTest::qWait(100);
        QList<Heard> focus = Listener::of(QAccessible::Focus);
        ASSERT_EQ(focus.size(), 1);
        EXPECT_EQ(focus[0].name, "Near");
        EXPECT_TRUE(focus[0].focused);
        QAccessibleInterface* focused = QAccessible::queryAccessibleInterface(screen())->focusChild();
        ASSERT_NE(focused, nullptr);
        EXPECT_EQ(focused->text(QAccessible::Name), "Near") << "the canvas says the card has the keyboard";

        // The arrow keys go on from there, as from a selected card.
        Listener::heard().clear();
        press(Qt::Key_Right);
        ASSERT_TRUE(test::waitUntil([] { return !Listener::of(QAccessible::Focus).isEmpty(); }));
        EXPECT_EQ(canvas().selection(), QSet<QString>{idTitled("Far")});

        // The last two: the canvas itself is heard.
        canvas().setSelection({idTitled("Near"), idTitled("Far")});
        QTest::qWait(50);
        Listener::heard().clear();
        press(Qt::Key_Backspace, modifiers);
        ASSERT_TRUE(test::waitUntil([] { return !Listener::of(QAccessible::Focus).isEmpty(); }))
            << "nothing is heard after the last cards went";
        QTest::qWait(100);
        focus = Listener::of(QAccessible::Focus);
        ASSERT_EQ(focus.size(), 1);
        EXPECT_EQ(focus[0].object, screen());
        EXPECT_EQ(focus[0].role, QAccessible::Canvas);
        EXPECT_EQ(QApplication::focusWidget(), screen());
    }
}

// A reader's "show menu" on a card opens that card's own menu at the card,
// named by it, wherever the pointer rests (here on another card).
TEST_F(AccessibilityWindowTest, AReadersShowMenuOpensTheCardsOwnMenuAtTheCard)
{
    showFolderOf("Shown", {{NodeKind::page, "Pointed"}, {NodeKind::folder, "Asked"}});
    const QString asked = idTitled("Asked");
    const QString pointed = idTitled("Pointed");
    const QPoint overPointed =
        screen()->mapTo(root, canvas().screenRect(pointed)->center().toPoint());
    QTest::mouseMove(root->windowHandle(), overPointed);
    ASSERT_TRUE(test::waitUntil([&] { return canvas().pointed() == pointed; }));

    Listener listener;
    QAccessibleInterface* card = cardElement("Asked");
    ASSERT_NE(card, nullptr);
    ASSERT_NE(card->actionInterface(), nullptr);
    card->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
    ASSERT_TRUE(menuAtRest());
    EXPECT_EQ(MenuCenter::shared().current()->id, "card:" + asked);
    EXPECT_EQ(canvas().selection(), QSet<QString>{asked});
    EXPECT_EQ(menuLayer()->mainPanel()->accessibleName(), "Asked") << "the menu is named by its card";
    QList<QString> menus;
    for (const Heard& one : Listener::of(QAccessible::Focus))
        if (one.role == QAccessible::PopupMenu) menus << one.name;
    EXPECT_EQ(menus, QList<QString>{"Asked"});
    // At the card: it hangs from the card's top-right corner, to the left
    // where the window has no room on the right.
    const QRectF cardInWindow = canvas().screenRect(asked)->translated(canvas().frameInWindow().topLeft());
    const QRectF panel = MenuCenter::shared().panelFrame();
    EXPECT_EQ(MenuCenter::shared().current()->anchor.topLeft(), cardInWindow.topRight());
    EXPECT_LT(std::min(std::abs(panel.left() - cardInWindow.right()), std::abs(panel.right() - cardInWindow.right())),
              2.0)
        << panel.left() << " " << panel.right() << " " << cardInWindow.right();
    EXPECT_LT(std::abs(panel.top() - cardInWindow.top()), 2.0) << panel.top() << " " << cardInWindow.top();
    root->grab().save(test::shotPath("canvas-card-menu-by-reader"));
    press(Qt::Key_Escape);
    ASSERT_TRUE(test::waitUntil([] { return !MenuCenter::shared().shown(); }));
}

// The desktop's context-menu keys, the Menu key and Shift+F10, open the
// keyboard's card's menu, the one a right-click opens, at the card: its
// first row is lit and heard, and the arrows go on from there.
TEST_F(AccessibilityWindowTest, TheMenuKeyAndShiftF10OpenTheCardsMenuFromItsFirstRow)
{
    showFolderOf("Keyed", {{NodeKind::page, "Start"}, {NodeKind::folder, "Target"}});
    const QString target = idTitled("Target");
    const struct {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } ways[] = {{"the Menu key", Qt::Key_Menu, {}}, {"Shift+F10", Qt::Key_F10, Qt::ShiftModifier}};
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        canvas().setSelection({idTitled("Start")});
        screen()->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(test::waitUntil([] { return screen()->hasFocus(); }));
        press(Qt::Key_Right);
        ASSERT_TRUE(test::waitUntil([&] { return canvas().selection() == QSet<QString>{target}; }));
        QTest::qWait(50);

        Listener listener;
        press(way.key, way.modifiers);
        ASSERT_TRUE(menuAtRest()) << "no menu opened";
        EXPECT_EQ(MenuCenter::shared().current()->id, "card:" + target);
        const std::vector<MenuItem> items = enabledMenuItems();
        ASSERT_GE(items.size(), 3u);
        EXPECT_EQ(MenuCenter::shared().highlighted(), items[0].id) << "the first row is lit";
        const QRectF cardInWindow = canvas().screenRect(target)->translated(canvas().frameInWindow().topLeft());
        EXPECT_TRUE(MenuCenter::shared().panelFrame().intersects(cardInWindow.adjusted(-4, -4, 4, 4)))
            << "the menu opens at the card";
        QCoreApplication::processEvents();
        const QList<Heard> focus = Listener::of(QAccessible::Focus);
        ASSERT_GE(focus.size(), 2);
        EXPECT_EQ(focus[focus.size() - 2].role, QAccessible::PopupMenu);
        EXPECT_EQ(focus[focus.size() - 2].name, "Target");
        EXPECT_EQ(focus.back().role, QAccessible::MenuItem);
        EXPECT_EQ(focus.back().name, rowName(items[0]));
        EXPECT_TRUE(focus.back().focused);

        Listener::heard().clear();
        press(Qt::Key_Down);
        EXPECT_EQ(MenuCenter::shared().highlighted(), items[1].id);
        ASSERT_FALSE(Listener::of(QAccessible::Focus).isEmpty());
        EXPECT_EQ(Listener::of(QAccessible::Focus).back().name, rowName(items[1]));
        press(Qt::Key_Escape);
        ASSERT_TRUE(test::waitUntil([] { return !MenuCenter::shared().shown(); }));
    }
}

// Tab from "Zoom in" goes on in the order drawn, the same just after a zoom
// (by the button or the keys) as before it; and so it does after a click on
// the button, which leaves the keyboard where it was (on the canvas) as the
// glass buttons do.
TEST_F(AccessibilityWindowTest, TabGoesOnInTheDrawnOrderJustAfterAZoom)
{
    canvas().show(std::nullopt);
    QTest::qWait(300);
    QWidget* zoomIn = nullptr;
    for (QAbstractButton* button : screen()->findChildren<QAbstractButton*>())
        if (button->isVisible() && button->accessibleName() == "Zoom in") zoomIn = button;
    ASSERT_NE(zoomIn, nullptr);
    const auto stopsFrom = [&](int count) {
        QStringList stops;
        for (int i = 0; i < count; ++i) {
            press(Qt::Key_Tab);
            QWidget* now = QApplication::focusWidget();
            stops << (now == screen() ? QStringLiteral("(canvas)") : spokenName(now));
        }
        return stops;
    };
    const auto onZoomIn = [&] {
        canvas().zoom(1, std::nullopt, false);
        zoomIn->setFocus(Qt::TabFocusReason);
        return test::waitUntil([&] { return zoomIn->hasFocus() && canvas().camera().zoom == 1; });
    };
    ASSERT_TRUE(onZoomIn());
    const QStringList before = stopsFrom(8);
    const struct {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } zooms[] = {{"Space on the button", Qt::Key_Space, {}},
                 {"Return on the button", Qt::Key_Return, {}},
                 {"Ctrl+=", Qt::Key_Equal, Qt::ControlModifier},
                 {"Ctrl+-", Qt::Key_Minus, Qt::ControlModifier}};
    for (const auto& zoom : zooms) {
        SCOPED_TRACE(zoom.name);
        for (int round = 0; round < 3; ++round) {
            ASSERT_TRUE(onZoomIn());
            press(zoom.key, zoom.modifiers);
            ASSERT_TRUE(test::waitUntil([] { return canvas().targetZoom() != 1; })) << "no zoom";
            EXPECT_EQ(stopsFrom(8), before) << "round " << round;
        }
    }
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("a click on the button, round " + std::to_string(round));
        canvas().zoom(1, std::nullopt, false);
        screen()->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(test::waitUntil([&] { return screen()->hasFocus() && canvas().camera().zoom == 1; }));
        QTest::mouseClick(root->windowHandle(), Qt::LeftButton, {}, zoomIn->mapTo(root, zoomIn->rect().center()));
        ASSERT_TRUE(test::waitUntil([] { return canvas().targetZoom() != 1; })) << "no zoom";
        EXPECT_EQ(QApplication::focusWidget(), screen()) << "the click took the keyboard";
        EXPECT_EQ(stopsFrom(8), before);
    }
    // Any other key after the click is the keyboard's again: Tab goes on
    // from where it is.
    canvas().zoom(1, std::nullopt, false);
    screen()->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(test::waitUntil([&] { return screen()->hasFocus(); }));
    QTest::mouseClick(root->windowHandle(), Qt::LeftButton, {}, zoomIn->mapTo(root, zoomIn->rect().center()));
    press(Qt::Key_Right);
    const int canvasAt = int(before.indexOf("(canvas)"));
    ASSERT_GE(canvasAt, 0);
    press(Qt::Key_Tab);
    EXPECT_EQ(spokenName(QApplication::focusWidget()), before.value(canvasAt + 1));
}

#include "AccessibilityWindowTest.moc"

// Where the keyboard is left on a card with nothing selected (a page that
// closes, the Trash that took the card beside it), the card the reader hears
// is the one the keys act on: Return opens it, the Menu key and Shift+F10
// open its own menu, Backspace sends it to the Trash, and an arrow key moves
// on from it as from a selected card.
TEST_F(AccessibilityWindowTest, TheKeysActOnTheCardTheReaderHearsWithNothingSelected)
{
    const struct {
        const char* name;
        // Leaves the keyboard on "One" with nothing selected.
        std::function<void()> leave;
        const char* rightOfOne;
    } ways[] = {
        {"a page closes",
         [] {
             const QString one = shownTitled("One");
             ASSERT_TRUE(Library::shared().savePage(one, wordsDoc("Read, not written.")));
             canvas().setSelection({shownTitled("Two")});
             press(Qt::Key_Left);
             ASSERT_TRUE(test::waitUntil([&] { return canvas().selection() == QSet<QString>{one}; }));
             press(Qt::Key_Return);
             ASSERT_TRUE(test::waitUntil([] { return focusedPageText() != nullptr; }, 10s));
             QTest::qWait(150);
             press(Qt::Key_Escape);
             ASSERT_TRUE(test::waitUntil([] { return !canvas().openPage() && QApplication::focusWidget() == screen(); }));
         },
         "Two"},
        {"the card beside it goes to the Trash",
         [] {
             const QString two = shownTitled("Two");
             canvas().setSelection({shownTitled("One")});
             press(Qt::Key_Right);
             ASSERT_TRUE(test::waitUntil([&] { return canvas().selection() == QSet<QString>{two}; }));
             QTest::qWait(50);
             press(Qt::Key_Backspace);
             ASSERT_TRUE(test::waitUntil([&] { return Library::shared().node(two)->deletedAt.has_value(); }));
         },
         "Three"},
    };
    const struct {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        std::function<bool(const QString& one)> acted;
    } keys[] = {
        {"Return", Qt::Key_Return, {}, [](const QString& one) { return canvas().openPage() && canvas().openPage()->id == one; }},
        {"the Menu key", Qt::Key_Menu, {},
         [](const QString& one) { return MenuCenter::shared().isOpen(QStringLiteral("card:") + one); }},
        {"Shift+F10", Qt::Key_F10, Qt::ShiftModifier,
         [](const QString& one) { return MenuCenter::shared().isOpen(QStringLiteral("card:") + one); }},
        {"Backspace", Qt::Key_Backspace, {},
         [](const QString& one) { return Library::shared().node(one)->deletedAt.has_value(); }},
    };
    int round = 0;
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        const auto keyboardLeftOnOne = [&] {
            showFolderOf(QStringLiteral("Left on %1").arg(++round),
                         {{NodeKind::page, "One"}, {NodeKind::page, "Two"}, {NodeKind::page, "Three"}});
            // One lies nearer to Two than Three does.
            Library::shared().savePositions({{shownTitled("Three"), QPointF(1000, 0)}});
            screen()->setFocus(Qt::OtherFocusReason);
            EXPECT_TRUE(test::waitUntil([] { return screen()->hasFocus(); }));
            QTest::qWait(50);
            way.leave();
            EXPECT_TRUE(test::waitUntil([] { return canvas().keyboardCard() == std::optional<QString>(shownTitled("One")); }))
                << "the keyboard is not on One";
            EXPECT_TRUE(canvas().selection().isEmpty());
            QTest::qWait(100);
        };
        for (const auto& k : keys) {
            SCOPED_TRACE(k.name);
            keyboardLeftOnOne();
            if (HasFatalFailure()) return;
            const QString one = shownTitled("One");
            press(k.key, k.modifiers);
            EXPECT_TRUE(test::waitUntil([&] { return k.acted(one); })) << "the key did nothing to the card heard";
            MenuCenter::shared().close();
            canvas().setOpenPage(std::nullopt);
            EXPECT_TRUE(test::waitUntil([] {
                return !shownChild<PageScreen>() && !MenuCenter::shared().shown() && !root->veiled() &&
                       !test::veilBlurOf(*root).animating();
            }));
        }
        SCOPED_TRACE("Right");
        keyboardLeftOnOne();
        if (HasFatalFailure()) return;
        Listener listener;
        press(Qt::Key_Right);
        EXPECT_TRUE(test::waitUntil([&] { return canvas().selection() == QSet<QString>{shownTitled(way.rightOfOne)}; }))
            << "Right does not move on from the card heard";
        ASSERT_TRUE(test::waitUntil([] { return !Listener::of(QAccessible::Focus).isEmpty(); }));
        EXPECT_EQ(Listener::of(QAccessible::Focus).last().name, way.rightOfOne);
    }
}

// Escape from a card's menu gives the keyboard back to that card, heard
// there once, however the menu was opened: by a reader's "show menu" on a
// card the keyboard was not on, by a right-click on it, by the Menu key.
TEST_F(AccessibilityWindowTest, EscapeFromACardsMenuGivesTheKeyboardBackToTheCard)
{
    showFolderOf("Asked of", {{NodeKind::page, "Start"}, {NodeKind::folder, "Asked"}});
    const QString asked = shownTitled("Asked");
    const struct {
        const char* name;
        std::function<void()> open;
    } ways[] = {
        {"a reader's show menu",
         [] {
             QAccessibleInterface* card = cardElement("Asked");
             ASSERT_NE(card, nullptr);
             card->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
         }},
        {"a right-click",
         [&] {
             const QPoint at = screen()->mapTo(root, canvas().screenRect(asked)->center().toPoint());
             QTest::mouseClick(root->windowHandle(), Qt::RightButton, {}, at);
         }},
        {"the Menu key",
         [&] {
             press(Qt::Key_Right);
             ASSERT_TRUE(test::waitUntil([&] { return canvas().selection() == QSet<QString>{asked}; }));
             press(Qt::Key_Menu);
         }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        // The keyboard on the other card.
        canvas().setSelection({asked});
        screen()->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(test::waitUntil([] { return screen()->hasFocus(); }));
        press(Qt::Key_Left);
        ASSERT_TRUE(test::waitUntil([] { return canvas().keyboardCard() == std::optional<QString>(shownTitled("Start")); }));
        QTest::qWait(50);
        way.open();
        ASSERT_TRUE(menuAtRest()) << "no menu opened";
        ASSERT_EQ(MenuCenter::shared().current()->id, "card:" + asked);

        Listener listener;
        press(Qt::Key_Escape);
        ASSERT_TRUE(test::waitUntil([] { return !MenuCenter::shared().shown(); }));
        ASSERT_TRUE(test::waitUntil([] { return !Listener::of(QAccessible::Focus).isEmpty(); }));
        QTest::qWait(100);
        const QList<Heard> focus = Listener::of(QAccessible::Focus);
        QStringList heard;
        for (const Heard& one : focus) heard << one.name;
        ASSERT_EQ(focus.size(), 1) << heard.join(" | ").toStdString();
        EXPECT_EQ(focus[0].name, "Asked");
        EXPECT_EQ(focus[0].role, QAccessible::Button);
        EXPECT_TRUE(focus[0].focused);
        EXPECT_EQ(QApplication::focusWidget(), screen());
        EXPECT_EQ(canvas().keyboardCard(), std::optional<QString>(asked));
        QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
    }
}

// Each menu of the menu bar is read by its title as it opens, as the bar's
// entry that opened it is.
TEST_F(AccessibilityWindowTest, TheMenuBarsMenusAreNamedByTheirTitles)
{
    auto* bar = root->findChild<QMenuBar*>();
    ASSERT_NE(bar, nullptr);
    QStringList titles;
    for (QAction* entry : bar->actions()) {
        QMenu* menu = entry->menu();
        if (!menu) continue;
        titles << entry->text();
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(menu);
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(element->role(), QAccessible::PopupMenu);
        EXPECT_EQ(element->text(QAccessible::Name), entry->text());
    }
    EXPECT_TRUE(titles.contains("File") && titles.contains("Edit") && titles.contains("View")) << titles.join(", ").toStdString();
}
