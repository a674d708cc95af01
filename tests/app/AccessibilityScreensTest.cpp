// The screens over the canvas, the Trash, the page and the viewers, heard
// as a screen reader hears them.

#include "AccessibilityWindowSuite.h"

#include "app/Sheets.h"
#include "app/SheetLayer.h"
#include "app/ShortcutsLayer.h"
#include "canvas/cards/CardSlot.h"
#include "onboarding/OnboardingLayer.h"
#include "interface/LateFocus.h"
#include "pages/screen/PageTitleField.h"
#include "pages/tables/LiveTableView.h"
#include "panes/MoveDialog.h"
#include "chrome/SpacePill.h"
#include "interface/Announcer.h"
#include "interface/Toasts.h"
#include "interface/ToastLayer.h"
#include "panes/MoveDialogLayer.h"
#include "pages/document/LinkDialog.h"
#include "pages/tools/LinkDialogLayer.h"
#include "trash/TrashForever.h"
#include "trash/TrashForeverLayer.h"
#include "viewers/screen/UnsavedDialogLayer.h"
#include "interface/Buttons.h"
#include "viewers/screen/UnsavedDialog.h"
#include "viewers/FileEdit.h"
#include "pages/document/OpenPages.h"
#include "pages/screen/PageScreen.h"
#include "trash/TrashList.h"
#include "trash/TrashRow.h"
#include "updates/UpdatePanel.h"
#include "updates/Updates.h"
#include "interface/Fonts.h"
#include "viewers/pdf/PDFKitView.h"
#include "viewers/pdf/PDFPagesView.h"
#include "viewers/pdf/PDFState.h"
#include "viewers/pictures/ZoomingImage.h"
#include "viewers/screen/ViewerScreen.h"
#include "viewers/text/CodeTextView.h"
#include "viewers/text/TextFileView.h"

using namespace corbelia;
using namespace std::chrono_literals;

namespace {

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
        // The card the selection moved to is told of before the opening:
        // the canvas tells of the keys' card once it is drawn, a turn after
        // the drawing.
        ASSERT_TRUE(test::waitUntil([&] {
            const QList<CardSlot>& drawn = screen()->drawnSlots();
            return std::any_of(drawn.cbegin(), drawn.cend(),
                               [&](const CardSlot& slot) { return slot.key() == c.id && slot.selected; });
        })) << "the selected card was not drawn";
        QCoreApplication::processEvents();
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
        // An empty page's text takes the keyboard once more as it is laid out.
        ASSERT_TRUE(test::waitUntil([&] { return !LateFocus::pending(first); }));
        QCoreApplication::processEvents();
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
        // An untitled page opens onto its title before its text is laid out.
        QWidget* target = nullptr;
        ASSERT_TRUE(test::waitUntil([&] { return (target = c.tabComesTo(shown)) != nullptr; }, 10s));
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
// lets go first too, and so does an untitled page's title. An empty text
// and an empty title take the keyboard once more a moment after they show:
// an Escape pressed before that moment stays pressed, however soon it
// comes, and a page closed before it leaves the keyboard on the cards.
TEST_F(AccessibilityWindowTest, OneEscapeClosesAPageWithWordsThePersonHasNotGoneInto)
{
    const Node folder = showFolderOf("Escaped", {{NodeKind::page, "Welcome aboard"}, {NodeKind::page, "Blank sheet"}});
    Library& library = Library::shared();
    const QString worded = idTitled("Welcome aboard");
    ASSERT_TRUE(library.savePage(worded, wordsDoc("Start here. Then look around.")));
    const std::optional<Node> untitled = library.newNode(NodeKind::page, QString(), folder.id, {800, 0});
    ASSERT_TRUE(untitled);
    library.undo().closeEventGroup();
    ASSERT_TRUE(test::waitUntil([] { return screen()->drawnSlots().size() == 3; }));
    // Where the shown page put the keyboard: its text or its title.
    const auto focusedPlace = []() -> QWidget* {
        auto* page = shownChild<PageScreen>();
        QWidget* focus = QApplication::focusWidget();
        const bool place = qobject_cast<PageTextView*>(focus) || qobject_cast<PageTitleField*>(focus);
        return page && place && focus->isVisible() && page->isAncestorOf(focus) ? focus : nullptr;
    };
    const auto nothing = [](QWidget*) {};
    const struct {
        const char* name;
        QString id;
        std::function<void(QWidget*)> before; // what the person did in the text
        int escapes;                          // to close the page
        bool settled;                         // the person waits for the page to take the keyboard
    } cases[] = {
        {"opened", worded, nothing, 1, true},
        {"caret moved", worded, [](QWidget*) { press(Qt::Key_End); }, 2, true},
        {"clicked into", worded,
         [](QWidget* text) {
             QTest::mouseClick(static_cast<PageTextView*>(text)->viewport(), Qt::LeftButton, {}, QPoint(40, 12));
         },
         2, true},
        {"empty page", idTitled("Blank sheet"), nothing, 2, true},
        {"empty page, Escape at once", idTitled("Blank sheet"), nothing, 2, false},
        {"untitled page, Escape at once", untitled->id, nothing, 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        screen()->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(test::waitUntil([] { return screen()->hasFocus(); }));
        canvas().setSelection({c.id});
        press(Qt::Key_Return);
        QWidget* place = nullptr;
        ASSERT_TRUE(test::waitUntil([&] { return (place = focusedPlace()) != nullptr; }))
            << "the page opens onto its text or its title";
        if (c.settled) {
            ASSERT_TRUE(test::waitUntil([&] { return !LateFocus::pending(place); }));
        }
        ASSERT_TRUE(place->hasFocus());
        auto* text = qobject_cast<PageTextView*>(place);
        const QString words = text ? text->toPlainText() : QString();
        c.before(place);
        ASSERT_TRUE(place->hasFocus());
        const QPointer<QWidget> shown(place);
        for (int i = 1; i < c.escapes; ++i) {
            press(Qt::Key_Escape);
            // What was to take the keyboard late has had its turn.
            ASSERT_TRUE(test::waitUntil([&] { return !LateFocus::pending(place); }));
            QCoreApplication::processEvents();
            ASSERT_TRUE(canvas().openPage()) << "Escape " << i << " closed the page";
            EXPECT_FALSE(place->hasFocus()) << "Escape " << i << " lets go of the "
                                            << place->metaObject()->className();
        }
        press(Qt::Key_Escape);
        EXPECT_TRUE(test::waitUntil([] { return !canvas().openPage(); })) << "Escape left the page open";
        EXPECT_TRUE(test::waitUntil([] { return QApplication::focusWidget() == screen(); }))
            << "the keyboard goes back to the cards";
        EXPECT_TRUE(test::waitUntil([&] { return !shown || !LateFocus::pending(shown); }));
        QCoreApplication::processEvents();
        EXPECT_EQ(QApplication::focusWidget(), screen()) << "the closed page took the keyboard back";
        if (text && shown) {
            EXPECT_EQ(text->toPlainText(), words) << "Escape changed the page";
        }
        EXPECT_TRUE(test::waitUntil([&] { return !shown || !shown->isVisible(); }));
        EXPECT_TRUE(test::waitUntil([] { return !root->veiled() && !test::veilBlurOf(*root).animating(); }));
    }
}

// An empty Trash puts the keyboard on what it shows in the list's place,
// heard once by its words as static text, never as a bare area named for a
// list that is not there.
TEST_F(AccessibilityWindowTest, AnEmptyTrashIsHeardByTheWordsItShows)
{
    showFolderOf("Nothing trashed", {{NodeKind::page, "Kept"}});
    Library& library = Library::shared();
    TrashList listed;
    QStringList ids;
    for (const Node& node : listed.nodes(library, library.revision(), QString())) ids << node.id;
    library.deleteForGood(ids);
    ASSERT_TRUE(test::waitUntil([&] { return listed.nodes(library, library.revision(), QString()).isEmpty(); }));

    Listener listener;
    canvas().setShowTrash(true);
    TrashScreen* trash = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return (trash = shownTrash()) != nullptr; }));
    ASSERT_TRUE(test::waitUntil([&] { return trash->isAncestorOf(QApplication::focusWidget()); }));
    QTest::qWait(200);
    QStringList heard;
    for (const Heard& one : Listener::of(QAccessible::Focus))
        heard << QStringLiteral("%1 (%2)").arg(one.name).arg(int(one.role));
    EXPECT_EQ(heard, QStringList{QStringLiteral("Trash is empty (%1)").arg(int(QAccessible::StaticText))});
    QAccessibleInterface* focused = QAccessible::queryAccessibleInterface(QApplication::focusWidget());
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused->role(), QAccessible::StaticText);
    EXPECT_EQ(focused->text(QAccessible::Name), "Trash is empty");
    EXPECT_EQ(focused->text(QAccessible::Description),
              "Deleted folders, pages and files wait here until you restore them.");
    EXPECT_EQ(focused->childCount(), 0) << "the words are read once";
    canvas().setShowTrash(false);
    ASSERT_TRUE(test::waitUntil([] { return !shownTrash(); }));

    // Emptied from its own screen with the keys, the Trash gives the
    // keyboard from its question to the same words, not to its search.
    library.moveToTrash({idTitled("Kept")}, false, {{idTitled("Kept"), Date::now()}});
    canvas().setShowTrash(true);
    ASSERT_TRUE(test::waitUntil([&] { return (trash = shownTrash()) != nullptr; }));
    ASSERT_TRUE(test::waitUntil([&] { return trash->isAncestorOf(QApplication::focusWidget()); }));
    QWidget* emptyTrash = trash->findChild<QWidget*>(QStringLiteral("TrashEmpty"));
    ASSERT_NE(emptyTrash, nullptr);
    for (int i = 0; i < 8 && !emptyTrash->hasFocus(); ++i) press(Qt::Key_Tab);
    ASSERT_TRUE(emptyTrash->hasFocus()) << "Tab reaches Empty Trash…";
    press(Qt::Key_Space);
    ASSERT_TRUE(test::waitUntil([] { return TrashForever::shared().asking().has_value(); }));
    Listener::heard().clear();
    press(Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] { return listed.nodes(library, library.revision(), QString()).isEmpty(); }));
    QTest::qWait(200);
    QStringList heardAfter;
    for (const Heard& one : Listener::of(QAccessible::Focus)) heardAfter << one.name;
    EXPECT_EQ(heardAfter, QStringList{QStringLiteral("Trash is empty")});
    QAccessibleInterface* holder = QAccessible::queryAccessibleInterface(QApplication::focusWidget());
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder->text(QAccessible::Name), "Trash is empty");
    canvas().setShowTrash(false);
    ASSERT_TRUE(test::waitUntil([] { return !shownTrash(); }));
}

// The Trash's delete-forever question is in the window's tree only while
// it asks: before it is first asked and once a Cancel has put it away, a
// reader walking the window finds none of it.
TEST_F(AccessibilityWindowTest, TheTrashsQuestionLeavesTheTreeWhileItIsHidden)
{
    showFolderOf("Asked once", {{NodeKind::page, "Thrown"}});
    Library& library = Library::shared();
    const QString thrown = idTitled("Thrown");
    library.moveToTrash({thrown}, false, {{thrown, Date::now()}});
    canvas().setShowTrash(true);
    TrashScreen* trash = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return (trash = shownTrash()) != nullptr; }));
    ASSERT_TRUE(test::waitUntil([&] { return trash->isAncestorOf(QApplication::focusWidget()); }));
    auto* question = root->findChild<QWidget*>(QStringLiteral("TrashForeverLayer"));
    ASSERT_NE(question, nullptr);
    const auto questionInTheTree = [&] {
        QStringList reached;
        walk(QAccessible::queryAccessibleInterface(root), [&](QAccessibleInterface* element, QWidget* owner) {
            if (owner && (owner == question || question->isAncestorOf(owner)))
                reached << QStringLiteral("%1 '%2'").arg(owner->metaObject()->className(),
                                                         element->text(QAccessible::Name));
        });
        return reached;
    };
    EXPECT_EQ(questionInTheTree(), QStringList()) << "before it is asked";

    QWidget* emptyTrash = trash->findChild<QWidget*>(QStringLiteral("TrashEmpty"));
    ASSERT_NE(emptyTrash, nullptr);
    for (int i = 0; i < 8 && !emptyTrash->hasFocus(); ++i) press(Qt::Key_Tab);
    ASSERT_TRUE(emptyTrash->hasFocus()) << "Tab reaches Empty Trash…";
    press(Qt::Key_Space);
    ASSERT_TRUE(test::waitUntil([&] { return TrashForever::shared().asking() && question->isVisible(); }));
    EXPECT_FALSE(questionInTheTree().isEmpty()) << "the question asks and is not in the tree";
    press(Qt::Key_Escape);
    ASSERT_TRUE(test::waitUntil([&] { return !TrashForever::shared().asking() && !question->isVisible(); }));
    EXPECT_EQ(questionInTheTree(), QStringList()) << "once it is put away";
    canvas().setShowTrash(false);
    ASSERT_TRUE(test::waitUntil([] { return !shownTrash(); }));
    library.deleteForGood({thrown});
}

// The link dialog is in the window's tree only while it asks: before it
// opens and once it has faded, a reader walking the window finds none of
// it, its "Add link" card included.
TEST_F(AccessibilityWindowTest, TheLinkDialogLeavesTheTreeWhileItIsHidden)
{
    showFolderOf("Linked once", {{NodeKind::page, "Linking"}});
    auto* layer = root->findChild<LinkDialogLayer*>();
    ASSERT_NE(layer, nullptr);
    const auto dialogInTheTree = [&] {
        QStringList reached;
        walk(QAccessible::queryAccessibleInterface(root), [&](QAccessibleInterface* element, QWidget* owner) {
            if (owner && (owner == layer || layer->isAncestorOf(owner)))
                reached << QStringLiteral("%1 '%2'").arg(owner->metaObject()->className(),
                                                         element->text(QAccessible::Name));
        });
        return reached;
    };
    EXPECT_EQ(dialogInTheTree(), QStringList()) << "before it is asked";
    LinkDialog& dialog = LinkDialog::shared();
    dialog.open(QString(), [](const std::optional<QString>&) {});
    const auto closed = qScopeGuard([&] { dialog.close(); });
    ASSERT_TRUE(test::waitUntil([&] { return layer->isVisible() && layer->isAncestorOf(QApplication::focusWidget()); }));
    EXPECT_FALSE(dialogInTheTree().isEmpty()) << "the dialog asks and is not in the tree";
    press(Qt::Key_Escape);
    ASSERT_TRUE(test::waitUntil([&] { return !dialog.isOpen() && !layer->isVisible(); }));
    EXPECT_EQ(dialogInTheTree(), QStringList()) << "once it is put away";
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
    QTextEdit* preview = nullptr;
    EXPECT_TRUE(test::waitUntil([&] {
        preview = trash->findChild<QTextEdit*>(QStringLiteral("TrashTextBody"));
        return preview && preview->isVisible();
    }));
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(preview)->text(QAccessible::Name), "trail notes.txt");
}

// The Trash chosen in the View menu opened from the keyboard, its row
// reached with the keys or the pointer, is heard by its list alone: the
// keyboard goes from the menu bar straight to the Trash, never by way of
// the canvas below.
TEST_F(AccessibilityWindowTest, TheTrashFromTheViewMenuIsHeardOnceByItsList)
{
    showFolderOf("Menu to trash", {{NodeKind::page, "Trashed from here"}});
    Library::shared().moveToTrash({idTitled("Trashed from here")}, false,
                                  {{idTitled("Trashed from here"), Date::now()}});
    auto* bar = root->findChild<QMenuBar*>();
    ASSERT_NE(bar, nullptr);
    QAction* viewTitle = nullptr;
    for (QAction* action : bar->actions())
        if (action->text() == u"View") viewTitle = action;
    ASSERT_TRUE(viewTitle && viewTitle->menu());
    QMenu* view = viewTitle->menu();
    QAction* trashRow = nullptr;
    for (QAction* action : view->actions())
        if (action->text() == u"Trash") trashRow = action;
    ASSERT_NE(trashRow, nullptr);
    const struct {
        const char* how;
        bool rowByKeys;
    } cases[] = {
        {"menu and row by keys", true},
        {"menu by keys, row by the pointer", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        screen()->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(test::waitUntil([] { return screen()->hasFocus(); }));
        Listener listener;
        press(Qt::Key_Alt);
        ASSERT_TRUE(test::waitUntil([&] { return bar->hasFocus(); }));
        for (int i = 0; i < 6 && bar->activeAction() != viewTitle; ++i) press(Qt::Key_Right);
        ASSERT_EQ(bar->activeAction(), viewTitle);
        press(Qt::Key_Down);
        ASSERT_TRUE(test::waitUntil([&] { return view->isVisible(); }));
        if (c.rowByKeys) {
            for (int i = 0; i < 20 && view->activeAction() != trashRow; ++i) QTest::keyClick(view, Qt::Key_Down);
            ASSERT_EQ(view->activeAction(), trashRow);
        }
        Listener::heard().clear();
        if (c.rowByKeys)
            QTest::keyClick(view, Qt::Key_Return);
        else
            QTest::mouseClick(view, Qt::LeftButton, {}, view->actionGeometry(trashRow).center());
        TrashScreen* trash = nullptr;
        ASSERT_TRUE(test::waitUntil([&] { return (trash = shownTrash()) != nullptr; }));
        QWidget* rows = trash->findChild<QWidget*>(QStringLiteral("TrashRows"));
        ASSERT_NE(rows, nullptr);
        EXPECT_TRUE(test::waitUntil([&] { return rows->hasFocus(); }))
            << "the keyboard is on "
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing");
        QTest::qWait(100);
        // The row the pointer lands on is heard as the menu's own; after
        // the menu, the list alone.
        QStringList heard;
        for (const Heard& one : Listener::of(QAccessible::Focus))
            if (one.role != QAccessible::MenuItem) heard << QStringLiteral("%1 (%2)").arg(one.name).arg(int(one.role));
        EXPECT_EQ(heard, QStringList{QStringLiteral("Items in the Trash (%1)").arg(int(QAccessible::List))})
            << "a reader hears the Trash's list alone";
        EXPECT_EQ(QAccessible::queryAccessibleInterface(rows->findChild<TrashRow*>())->role(), QAccessible::ListItem);
        EXPECT_FALSE(view->isVisible());
        canvas().setShowTrash(false);
        ASSERT_TRUE(test::waitUntil([] { return !shownTrash(); }));
        EXPECT_TRUE(test::waitUntil([] { return screen()->hasFocus(); }))
            << "closed, the Trash gives the keyboard back to the canvas, not to the bar: it is on "
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing");
    }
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
    EXPECT_EQ(canvasInTheTree(), QStringList()) << "the tree reaches under the panel";
    press(Qt::Key_Escape);
    ASSERT_TRUE(test::waitUntil([&] { return !coworker.isOpen(); }));
    EXPECT_TRUE(test::waitUntil([] { return QApplication::focusWidget() == screen(); }))
        << "the keyboard went to "
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing");
    ASSERT_TRUE(test::waitUntil([&] { return !layer->isVisible(); }));
    EXPECT_EQ(QApplication::focusWidget(), screen()) << "and stays there once the panel has gone";
    EXPECT_FALSE(canvasInTheTree().isEmpty()) << "uncovered, the canvas is back in the tree";
}

// Every layer that covers the canvas takes it, its cards and its chrome
// out of the Tab order and the accessibility tree while it shows: twenty
// Tabs never land on the canvas, no card or canvas control is in the tree,
// and Space after them makes nothing on the canvas. When the layer goes,
// the keyboard is back where it was: on the canvas with the card it had
// still selected, or in the screen a question was asked over.
TEST_F(AccessibilityWindowTest, EveryLayerOverTheCanvasTakesItOutOfTheTabOrderAndTheTree)
{
    static const auto quitLayer = [] { return root->findChild<DialogLayer*>(QStringLiteral("QuitPageDialogLayer")); };
    const Node folder =
        showFolderOf("Layered", {{NodeKind::page, "Kept"}, {NodeKind::folder, "Beneath"}, {NodeKind::page, "Draft"}});
    const QString kept = shownTitled("Kept");
    const QString draft = shownTitled("Draft");
    QTemporaryDir files;
    ASSERT_TRUE(files.isValid());
    ASSERT_TRUE(test::writeFile(files.filePath(QStringLiteral("notes.txt")), "Bring water.\n"));
    const QStringList added =
        Library::shared().addFiles({files.filePath(QStringLiteral("notes.txt"))}, folder.id, true, {}, QPointF(0, 300));
    ASSERT_EQ(added.size(), 1);
    Sheets& sheets = Sheets::shared();
    Updates& updates = Updates::shared();
    // The questions come through what raises them: a file's unsaved edits
    // as its editing ends, a page whose save keeps failing as Ctrl+Q asks
    // to quit. Each is over the screen it asks about, which has the keyboard
    // back when the question goes.
    const auto opened = [](const QString& id) {
        canvas().setSelection({id});
        screen()->setFocus(Qt::OtherFocusReason);
        if (!test::waitUntil([] { return screen()->hasFocus(); })) return false;
        QTest::qWait(50);
        press(Qt::Key_Return);
        return test::waitUntil(
            [] {
                QWidget* focus = QApplication::focusWidget();
                return focus && focus != screen() && !inCanvas(focus) && focus->isVisible();
            },
            10s);
    };
    const auto editedFile = [&] {
        ASSERT_TRUE(opened(added[0])) << "the file did not open";
        ViewerScreen* viewer = nullptr;
        QAbstractButton* edit = nullptr;
        ASSERT_TRUE(test::waitUntil(
            [&] {
                viewer = shownChild<ViewerScreen>();
                edit = viewer ? test::namedChild<QAbstractButton>(*viewer, QStringLiteral("Edit")) : nullptr;
                return edit && edit->isVisible();
            },
            10s));
        QTest::mouseClick(edit, Qt::LeftButton, {}, edit->rect().center());
        QPlainTextEdit* text = nullptr;
        ASSERT_TRUE(test::waitUntil([&] {
            for (QPlainTextEdit* shown : viewer->findChildren<QPlainTextEdit*>())
                if (shown->isVisible() && !shown->isReadOnly() && shown->hasFocus()) text = shown;
            return text != nullptr;
        })) << "the file's editor took no keyboard";
        for (const char letter : QByteArray("more ")) QTest::keyClick(root->windowHandle(), letter);
        ASSERT_TRUE(test::waitUntil([] { return FileEdit::shared().dirty(); }));
    };
    const auto fileClosed = [] {
        FileEdit::shared().end();
        Viewer::shared().close();
        ASSERT_TRUE(test::waitUntil([] { return !shownChild<ViewerScreen>(); }, 10s));
    };
    const auto failing = [&] {
        for (OpenPages::Editor* editor : OpenPages::shared().editors(draft))
            if (editor->saveFailing()) return true;
        return false;
    };
    const auto unsavablePage = [&] {
        ASSERT_TRUE(opened(draft)) << "the page did not open";
        ASSERT_TRUE(test::waitUntil([] { return focusedPageText() != nullptr; }));
        // Every write of a page fails until the room comes back.
        Library::shared().db()->exec(QStringLiteral(
            "CREATE TRIGGER no_room_update BEFORE UPDATE ON pages BEGIN SELECT RAISE(ABORT, 'disk full'); END;"
            "CREATE TRIGGER no_room_insert BEFORE INSERT ON pages BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
        for (const char letter : QByteArray("Unsaved words")) QTest::keyClick(root->windowHandle(), letter);
        ASSERT_TRUE(test::waitUntil(failing, 20s)) << "the page's save did not fail";
    };
    const auto pageClosed = [&] {
        Library::shared().db()->exec(QStringLiteral("DROP TRIGGER no_room_update; DROP TRIGGER no_room_insert"));
        ASSERT_TRUE(test::waitUntil([&] { return !failing(); }, 20s)) << "the page was not saved once it could be";
        canvas().setOpenPage(std::nullopt);
        ASSERT_TRUE(test::waitUntil([] { return !shownChild<PageScreen>(); }, 10s));
    };
    const struct {
        const char* name;
        std::function<void()> open;
        std::function<QWidget*()> layer;
        std::function<void()> close;
        // The screen the layer asks over, opened first, and how it goes.
        std::function<void()> under = {};
        std::function<void()> gone = {};
    } layers[] = {
        {"the first-run screen", [&] { sheets.showOnboarding(); }, [] { return root->findChild<OnboardingLayer*>(); },
         [&] { sheets.close(); }},
        {"the shortcuts sheet", [&] { sheets.showShortcuts(); }, [] { return root->findChild<ShortcutsLayer*>(); },
         [&] { sheets.close(); }},
        {"a picture shown large",
         [&] {
             QImage picture(320, 200, QImage::Format_RGB32);
             picture.fill(Qt::darkCyan);
             sheets.showPicture(picture, std::nullopt);
         },
         [] { return root->findChild<SheetLayer*>(); }, [&] { sheets.close(); }},
        {"the update card",
         [&] {
             updates.setPanel(
                 Updates::Panel{Updates::Panel::Kind::ready, Updates::defaultNotes(QStringLiteral("9.1"))});
         },
         [] { return root->findChild<UpdatePanelLayer*>(); }, [&] { updates.setPanel(std::nullopt); }},
        {"the palette", [] { Palette::shared().open(); }, [] { return root->findChild<PaletteLayer*>(); },
         [] { Palette::shared().close(); }},
        {"the move dialog", [&] { MoveDialog::shared().open(Library::shared(), {kept}, folder.id); },
         [] { return root->findChild<MoveDialogLayer*>(); }, [] { MoveDialog::shared().close(); }},
        {"the coworker's panel", [] { Coworker::shared().open(); }, [] { return root->findChild<CoworkerLayer*>(); },
         [] { Coworker::shared().close(); }},
        {"the link dialog", [] { LinkDialog::shared().open(QString(), [](const std::optional<QString>&) {}); },
         [] { return root->findChild<LinkDialogLayer*>(); }, [] { LinkDialog::shared().close(); }},
        {"the delete-for-good question",
         [] {
             TrashForever::shared().ask(
                 TrashForeverAsk::everything(), nullptr, [] { return QList<Node>{}; }, [](const TrashForeverAsk&) {});
         },
         [] { return root->findChild<TrashForeverLayer*>(); }, [] { TrashForever::shared().dismiss(); }},
        {"the viewer's unsaved-edits question", [] { press(Qt::Key_Escape); },
         [] { return root->findChild<UnsavedDialogLayer*>(); },
         [] {
             auto* card = qobject_cast<UnsavedDialog*>(root->findChild<UnsavedDialogLayer*>()->card());
             ASSERT_NE(card, nullptr);
             QTest::mouseClick(card->keepButton(), Qt::LeftButton);
         },
         editedFile, fileClosed},
        {"the quit's question about a page", [] { press(Qt::Key_Q, Qt::ControlModifier); },
         [] { return quitLayer()->isVisible() ? quitLayer() : nullptr; },
         [] {
             auto* card = qobject_cast<UnsavedDialog*>(quitLayer()->card());
             ASSERT_NE(card, nullptr);
             QTest::mouseClick(card->keepButton(), Qt::LeftButton);
         },
         unsavablePage, pageClosed},
    };
    const auto name = [](QWidget* widget) {
        return widget
                   ? QStringLiteral("%1 '%2'").arg(widget->metaObject()->className(), spokenName(widget)).toStdString()
                   : std::string("nothing");
    };
    // A toast that has come and gone leaves the toasts' layer and its
    // pointer area shown with no cards in them: no element of a reader's,
    // beside any layer or anywhere.
    Toasts::shared().show(QStringLiteral("Moved to the Trash"), QStringLiteral("1 item"));
    ASSERT_TRUE(test::waitUntil([] {
        const auto* cards = root->findChild<QWidget*>(QStringLiteral("ToastCards"));
        return cards && cards->isVisible();
    }));
    QTest::qWait(100);
    Toasts::shared().resetForTesting();
    QTest::qWait(300);
    const auto toastAreaInTheTree = [] {
        QStringList reached;
        walk(QAccessible::queryAccessibleInterface(root), [&](QAccessibleInterface* element, QWidget*) {
            const QObject* object = element->object();
            // An announcement of the layer's own may still be heard, inside it.
            if (object &&
                (object->objectName() == QStringLiteral("ToastCards") || object->inherits("corbelia::ToastLayer")) &&
                !element->state().invisible && element->childCount() == 0)
                reached
                    << QStringLiteral("role %1 '%2'").arg(int(element->role())).arg(element->text(QAccessible::Name));
        });
        return reached;
    };
    for (const auto& layer : layers) {
        SCOPED_TRACE(layer.name);
        if (layer.under) {
            layer.under();
            if (testing::Test::HasFatalFailure()) return;
        } else {
            canvas().setSelection({kept});
            screen()->setFocus(Qt::OtherFocusReason);
            ASSERT_TRUE(test::waitUntil([] { return screen()->hasFocus(); }));
        }
        QWidget* const back = QApplication::focusWidget();
        QTest::qWait(50);
        Listener listener;
        layer.open();
        QWidget* over = nullptr;
        ASSERT_TRUE(test::waitUntil([&] { return (over = layer.layer()) != nullptr; }, 10s)) << "no layer came";
        ASSERT_TRUE(test::waitUntil([&] { return over->isVisible() && !test::veilBlurOf(*root).animating(); }))
            << "the layer did not show";
        // It opens onto a named control of its own, heard once.
        EXPECT_TRUE(test::waitUntil([&] { return over->isAncestorOf(QApplication::focusWidget()); }))
            << "the layer opened onto " << name(QApplication::focusWidget());
        QTest::qWait(100);
        EXPECT_FALSE(spokenName(QApplication::focusWidget()).isEmpty())
            << "the layer opened onto " << name(QApplication::focusWidget());
        QStringList heard;
        for (const Heard& one : Listener::of(QAccessible::Focus)) heard << one.name;
        EXPECT_EQ(heard, QStringList{spokenName(QApplication::focusWidget())}) << "heard as it opened";
        for (int i = 0; i < 20; ++i) {
            press(Qt::Key_Tab);
            QWidget* now = QApplication::focusWidget();
            EXPECT_FALSE(inCanvas(now)) << "Tab " << i + 1 << " reached " << name(now) << " under the layer";
            if (now) {
                EXPECT_TRUE(over->isAncestorOf(now)) << "Tab " << i + 1 << " left the layer for " << name(now);
                EXPECT_FALSE(spokenName(now).isEmpty()) << "Tab " << i + 1 << " reached " << name(now);
            }
        }
        EXPECT_EQ(canvasInTheTree(), QStringList()) << "the tree reaches under the layer";
        EXPECT_EQ(toastAreaInTheTree(), QStringList()) << "the toasts' empty area is beside the layer";
        if (over->inherits("corbelia::OnboardingLayer")) {
            const qsizetype before = Library::shared().children(folder.id).size();
            press(Qt::Key_Space);
            QTest::qWait(150);
            EXPECT_EQ(Library::shared().children(folder.id).size(), before) << "Space made an item under the layer";
        }
        layer.close();
        if (layer.under) {
            ASSERT_TRUE(test::waitUntil([&] { return !over->isVisible(); })) << "the layer did not go";
            EXPECT_TRUE(test::waitUntil([&] { return QApplication::focusWidget() == back; }))
                << "the keyboard went to " << name(QApplication::focusWidget()) << ", not back to " << name(back);
            layer.gone();
            if (testing::Test::HasFatalFailure()) return;
            canvas().setSelection({kept});
        }
        ASSERT_TRUE(test::waitUntil([&] {
            return !over->isVisible() && !root->veiled() && !test::veilBlurOf(*root).animating();
        })) << "the layer did not go";
        if (layer.under) screen()->setFocus(Qt::OtherFocusReason);
        EXPECT_TRUE(test::waitUntil([] { return QApplication::focusWidget() == screen(); }))
            << "the keyboard went to " << name(QApplication::focusWidget());
        EXPECT_EQ(canvas().selection(), QSet<QString>{kept});
        EXPECT_FALSE(canvasInTheTree().isEmpty()) << "uncovered, the canvas is back in the tree";
    }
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
    // Told a turn after the panel takes the keyboard, which it may do at once.
    EXPECT_TRUE(test::waitUntil([&] {
        for (const Heard& one : Listener::of(QAccessible::ObjectHide))
            if (cards.contains(one.object)) gone.insert(one.object);
        return gone == cards;
    })) << "the reader hears the panes go";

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
    // The page shown, not a page's view from before that is still on its
    // way out (a slow machine keeps it a while).
    PageTextView* body = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        for (PageTextView* view : root->findChildren<PageTextView*>())
            if (view->isVisible()) body = view;
        return body != nullptr;
    }));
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
    // Where the field draws ink of a kind: the placeholder's grey (its
    // glyphs' cores), or the dark of typed words.
    const auto inkWhere = [](QWidget* field, const std::function<bool(const QColor&)>& kind) {
        const QImage drawn = field->grab().toImage();
        QRect found;
        const qreal ratio = drawn.devicePixelRatio();
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x)
                if (kind(drawn.pixelColor(x, y))) found |= QRect(int(x / ratio), int(y / ratio), 1, 1);
        return found;
    };
    const auto greyInk = [&](QWidget* field) {
        return inkWhere(field, [](const QColor& c) {
            return c.alpha() > 200 && std::abs(c.red() - 110) < 6 && std::abs(c.green() - 110) < 6 &&
                   std::abs(c.blue() - 115) < 6;
        });
    };
    const auto darkInk = [&](QWidget* field) {
        return inkWhere(field, [](const QColor& c) { return c.alpha() > 200 && c.lightness() < 90; });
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
            // The grey is the word "Corbelia" itself: it covers where that
            // word, typed as a title, is drawn, and nowhere else.
            const QRect grey = greyInk(field);
            ASSERT_FALSE(grey.isEmpty()) << "the untitled page's field shows no grey name";
            const QString was = field->text();
            field->setText(QStringLiteral("Corbelia"));
            QApplication::processEvents();
            const QRect typed = darkInk(field);
            field->setText(was);
            QApplication::processEvents();
            ASSERT_FALSE(typed.isEmpty());
            EXPECT_LE(std::abs(grey.left() - typed.left()), 2) << "grey " << grey.x() << " typed " << typed.x();
            EXPECT_LE(std::abs(grey.right() - typed.right()), 2)
                << "grey " << grey.right() << " typed " << typed.right();
            EXPECT_LE(std::abs(grey.top() - typed.top()), 2);
            EXPECT_LE(std::abs(grey.bottom() - typed.bottom()), 2);
        } else {
            EXPECT_TRUE(greyInk(field).isEmpty()) << "the grey name shows under the title";
        }
        const QPointer<PageTitleField> shown(field);
        canvas().setOpenPage(std::nullopt);
        ASSERT_TRUE(test::waitUntil([&] { return !shown || !shown->isVisible(); }));
    }
}

// A glass symbol button drawn on while its menu is open is no toggle: the
// viewer's More button (a picture's) reads as a plain button, neither
// selected nor checked, before, while and after its menu shows, and the
// reader hears the menu rather than a change of selection.
TEST_F(AccessibilityWindowTest, TheViewersMoreButtonHasNoStateWhileItsMenuIsOpen)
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
    const auto stateless = [&] {
        const QAccessible::State state = element->state();
        return !state.selectable && !state.selected && !state.checkable && !state.checked;
    };
    EXPECT_TRUE(stateless());

    Listener listener;
    QTest::mouseClick(more, Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([] { return MenuCenter::shared().isOpen(QStringLiteral("file-more")); }));
    ASSERT_TRUE(shown) << "the button stays while its menu opens";
    QList<Heard> menu;
    for (const Heard& one : Listener::of(QAccessible::Focus))
        if (one.role == QAccessible::PopupMenu) menu.append(one);
    ASSERT_EQ(menu.size(), 1);
    EXPECT_EQ(menu[0].name, QStringLiteral("More")) << "the menu is named by the button it opened from";
    EXPECT_TRUE(more->active()) << "drawn on while its menu is open";
    EXPECT_TRUE(stateless());

    press(Qt::Key_Escape);
    ASSERT_TRUE(test::waitUntil([] { return !MenuCenter::shared().isOpen(QStringLiteral("file-more")); }));
    ASSERT_TRUE(shown);
    EXPECT_TRUE(stateless());
    EXPECT_TRUE(Listener::of(QAccessible::Selection).isEmpty()) << "a reader hears a selection no state shows";
}

} // namespace

namespace {

// A page's table as a reader meets it in the window: the keys go into a
// cell, read by its column's header, row and column; Escape ends the cell's
// editing and the keyboard rests on the table, heard as the table, where
// typing edits nothing; the next Escape closes the page.
TEST_F(AccessibilityWindowTest, EscapeInATableCellRestsOnTheTableAndTheNextClosesThePage)
{
    showFolderOf("Tabled", {{NodeKind::page, "Crew list"}});
    const QString id = idTitled("Crew list");
    const QString cell =
        QStringLiteral(R"({"type":"%1","content":[{"type":"paragraph","content":[{"type":"text","text":"%2"}]}]})");
    const QString row = QStringLiteral(R"({"type":"tableRow","content":[%1,%2]})");
    const QString table = QStringLiteral(R"({"type":"table","content":[%1,%2]})")
                              .arg(row.arg(cell.arg("tableHeader", "Name"), cell.arg("tableHeader", "Role")),
                                   row.arg(cell.arg("tableCell", "Ana"), cell.arg("tableCell", "Design")));
    ASSERT_TRUE(Library::shared().savePage(
        id,
        QStringLiteral(
            R"({"type":"doc","content":[{"type":"paragraph","content":[{"type":"text","text":"Who does what."}]},%1]})")
            .arg(table)));
    canvas().open(*Library::shared().node(id), std::nullopt);
    PageTextView* text = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return (text = focusedPageText()) != nullptr; }))
        << "the page opens onto its text";
    LiveTableView* grid = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return (grid = text->findChild<LiveTableView*>()) && grid->isVisible(); }));
    // Down from the words above goes into the table's first cell.
    press(Qt::Key_End);
    Listener listener;
    Listener::heard().clear();
    press(Qt::Key_Down);
    ASSERT_TRUE(test::waitUntil([&] { return grid->editor()->hasFocus(); }));
    press(Qt::Key_Tab);
    press(Qt::Key_Tab);
    ASSERT_TRUE(test::waitUntil([&] {
        const QList<Heard> focus = Listener::of(QAccessible::Focus);
        return !focus.isEmpty() && focus.back().name == u"Name" &&
               focus.back().description == u"Row 2 of 2, column 1 of 2";
    })) << "the cell is heard by its header and place";
    Listener::heard().clear();
    press(Qt::Key_Escape);
    ASSERT_TRUE(canvas().openPage()) << "the first Escape closed the page";
    EXPECT_TRUE(grid->hasFocus());
    EXPECT_TRUE(test::waitUntil([] {
        const QList<Heard> focus = Listener::of(QAccessible::Focus);
        return !focus.isEmpty() && focus.back().role == QAccessible::Table && focus.back().name == u"Table";
    })) << "the table is heard taking the keyboard";
    const QString words = text->toPlainText();
    press(Qt::Key_X);
    press(Qt::Key_Space);
    EXPECT_EQ(text->toPlainText(), words);
    EXPECT_EQ(grid->cellText(grid->order()[2]), QStringLiteral("Ana")) << "typing on the table edited a cell";
    EXPECT_TRUE(grid->hasFocus());
    const QPointer<PageTextView> shown(text);
    press(Qt::Key_Escape);
    EXPECT_TRUE(test::waitUntil([] { return !canvas().openPage(); })) << "the second Escape left the page open";
    EXPECT_TRUE(test::waitUntil([&] { return !shown || !shown->isVisible(); }));
}

// A zoom step in a viewer is said once by the level its zoom control shows,
// in each viewer that has one, and that level is the one the viewer draws
// at (the PDF's page scale, the picture's scale, the source's point size);
// a search with a single match is said as the find bar counts it.
// The zoom level a viewer draws at, in its control's words: the PDF's page
// scale, the scale of the picture shown, or the source text's point size.
QString drawnLevel(const ViewerScreen& viewer)
{
    if (PDFKitView* pdf = viewer.pdfView())
        return QString::number(PDFState::percentFromScale(pdf->pagesView()->scaleFactor())) + u'%';
    for (const ZoomingImage* picture : viewer.findChildren<ZoomingImage*>())
        if (picture->isVisible()) return QString::number(std::lround(picture->scale() * 100)) + u'%';
    // The source's points are drawn 1.1 pixels each, as all the app's type.
    for (const TextFileView* text : viewer.findChildren<TextFileView*>())
        if (text->isVisible())
            return QString::number(std::lround(text->source()->font().pointSizeF() / fontPoints(1.1))) +
                   QStringLiteral(" pt");
    return QStringLiteral("(nothing zooms)");
}

TEST_F(AccessibilityWindowTest, AViewersZoomStepIsHeardByTheLevelItsControlShows)
{
    QTemporaryDir files;
    ASSERT_TRUE(files.isValid());
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    ASSERT_TRUE(picture.save(files.filePath(QStringLiteral("cyan.png"))));
    QFile notes(files.filePath(QStringLiteral("zoomed notes.txt")));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("Some words to read larger.\n");
    notes.close();
    const struct {
        const char* viewer;
        QString path;
        bool byKey; // else by the control's button
    } cases[] = {
        {"pdf", test::sourcePath(u"tests/viewers/fixtures/text.pdf"), true},
        {"picture", files.filePath(QStringLiteral("cyan.png")), true},
        {"text", notes.fileName(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.viewer);
        const Node folder = showFolderOf(QStringLiteral("Zoom in a ") + QString::fromLatin1(c.viewer), {});
        ASSERT_EQ(Library::shared().addFiles({c.path}, folder.id, true, {}, QPointF(0, 0)).size(), 1);
        ASSERT_TRUE(test::waitUntil([] { return screen()->drawnSlots().size() == 1; }));
        canvas().setSelection({Library::shared().children(folder.id).value(0).id});
        press(Qt::Key_Return);
        // (A picture's viewer holds a control for each of its two views.)
        const auto shownControls = [] {
            QList<ZoomControl*> shown;
            if (auto* viewer = shownChild<ViewerScreen>())
                for (ZoomControl* one : viewer->findChildren<ZoomControl*>())
                    if (one->isVisible()) shown << one;
            return shown;
        };
        ASSERT_TRUE(test::waitUntil(
            [&] {
                auto* viewer = shownChild<ViewerScreen>();
                return !shownControls().isEmpty() && viewer->isAncestorOf(QApplication::focusWidget());
            },
            10s));
        QTest::qWait(200);
        QHash<ZoomControl*, QString> before;
        for (ZoomControl* one : shownControls()) before[one] = one->levelString();
        test::HeardByReaders heard;
        if (c.byKey) {
            press(Qt::Key_Equal, Qt::ControlModifier);
        } else {
            QAbstractButton* larger = nullptr;
            for (QAbstractButton* button : shownControls().value(0)->findChildren<QAbstractButton*>())
                if (button->accessibleName() == u"Larger text") larger = button;
            ASSERT_NE(larger, nullptr);
            QTest::mouseClick(larger, Qt::LeftButton);
        }
        EXPECT_TRUE(test::waitUntil([&] { return !alertsHeard(heard).isEmpty(); }));
        ReaderMarker marker;
        marker.send();
        ASSERT_TRUE(test::waitUntil([&] { return heard.heardAlert(marker.words()); }));
        QStringList shownNow;
        for (ZoomControl* one : shownControls())
            if (before.value(one) != one->levelString()) shownNow << one->levelString();
        ASSERT_EQ(shownNow.size(), 1) << "the step shows on one control";
        QStringList alerts;
        for (const auto& one : heardBefore(heard, marker, QAccessible::Alert)) alerts << one.name;
        EXPECT_EQ(alerts, shownNow);
        EXPECT_TRUE(test::waitUntil([&] { return drawnLevel(*shownChild<ViewerScreen>()) == shownNow.front(); }))
            << "the viewer draws at " << drawnLevel(*shownChild<ViewerScreen>()).toStdString() << ", its control shows "
            << shownNow.front().toStdString();
        // Each rename is heard: the level is renamed once, to its new words,
        // and the PDF's page count, the same all along, not at all.
        QStringList renamed;
        for (const auto& one : heardBefore(heard, marker, QAccessible::NameChanged))
            if (one.name.startsWith(shownNow.front() + u',') || one.name.startsWith(QStringLiteral("of ")))
                renamed << one.name;
        EXPECT_EQ(renamed.size(), 1) << renamed.join(" | ").toStdString();

        if (std::string_view(c.viewer) == "pdf") {
            ASSERT_TRUE(openFindBar());
            FindBar* bar = shownChild<ViewerScreen>()->findChild<FindBar*>();
            ASSERT_NE(bar, nullptr);
            heard.clear();
            for (const char letter : QByteArray("page 2, paragraph 3:")) QTest::keyClick(root->windowHandle(), letter);
            EXPECT_TRUE(test::waitUntil([&] { return alertsHeard(heard).contains("1 match"); }))
                << bar->countText().toStdString() << " was not heard: " << alertsHeard(heard).join(" | ").toStdString();
            EXPECT_EQ(bar->countText(), "1/1");
            press(Qt::Key_Escape);
        }
        press(Qt::Key_Escape);
        ASSERT_TRUE(test::waitUntil([] { return !Viewer::shared().node(); }));
    }
}

// A toast is heard as an alert that comes to show, and nothing else comes
// to show with it: no element a reader cannot name the role of, and none
// named by anything but the toast's words.
TEST_F(AccessibilityWindowTest, AToastsAlertComesWithNoShowingOfANamelessElement)
{
    showFolderOf("Toasted", {{NodeKind::page, "Near the toast"}});
    Listener listener;
    for (const QString& words : {QStringLiteral("Moved to the Trash"), QStringLiteral("Restored")}) {
        SCOPED_TRACE(words.toStdString());
        // The toasts' layer comes to show with the first toast after none.
        Toasts::shared().resetForTesting();
        ASSERT_TRUE(test::waitUntil([] {
            auto* layer = root->findChild<ToastLayer*>();
            return layer && layer->isHidden();
        }));
        // An announcement still stands from a moment before, as a zoom
        // step's does for a few seconds: the toast is not heard by its words.
        Announcer::announce(QStringLiteral("14 pt"));
        Listener::heard().clear();
        Toasts::shared().show(words, QStringLiteral("2 items"));
        ASSERT_TRUE(test::waitUntil([] { return !Listener::of(QAccessible::Alert).isEmpty(); }));
        ReaderMarker marker;
        marker.send();
        ASSERT_TRUE(test::waitUntil([&] { return Listener::arrived(marker); }));
        for (const Heard& one : Listener::before(marker, QAccessible::ObjectShow)) {
            EXPECT_NE(one.role, QAccessible::NoRole) << "a " << one.kind.toStdString() << " came to show";
            EXPECT_EQ(one.name, words + QStringLiteral(". 2 items"))
                << "a " << one.kind.toStdString() << " came to show";
        }
        const QList<Heard> alerts = Listener::before(marker, QAccessible::Alert);
        ASSERT_EQ(alerts.size(), 1);
        EXPECT_EQ(alerts.last().name, words + QStringLiteral(". 2 items"));
        Toasts::shared().resetForTesting();
        QTest::qWait(300);
    }
}

// A view renames itself for a reader only when its words change: the
// space's pill follows every change of the library, a trash and its undo
// among them, and the find bar's count every step of a search.
TEST_F(AccessibilityWindowTest, AViewIsRenamedOnlyWhenItsWordsChange)
{
    const struct {
        const char* what;
        // Shows the view and answers it.
        std::function<QWidget*()> show;
        std::function<void()> change;
        bool renamed; // whether the change changes its words at all
    } cases[] = {
        {"the space's pill",
         [this] {
             showFolderOf("Kept space", {{NodeKind::page, "Trashed and back"}});
             return static_cast<QWidget*>(root->findChild<SpacePill*>());
         },
         [] {
             const QString card = shownTitled("Trashed and back");
             canvas().setSelection({card});
             press(Qt::Key_Delete);
             ASSERT_TRUE(test::waitUntil([&] { return Library::shared().node(card)->deletedAt.has_value(); }));
             press(Qt::Key_Z, Qt::ControlModifier);
             ASSERT_TRUE(test::waitUntil([&] { return !Library::shared().node(card)->deletedAt.has_value(); }));
         },
         false},
        {"the find bar's count",
         [this] {
             const Node folder = showFolderOf("Searched", {});
             EXPECT_EQ(Library::shared()
                           .addFiles({test::sourcePath(u"tests/viewers/fixtures/text.pdf")}, folder.id, true, {},
                                     QPointF(0, 0))
                           .size(),
                       1);
             EXPECT_TRUE(test::waitUntil([] { return screen()->drawnSlots().size() == 1; }));
             canvas().setSelection({Library::shared().children(folder.id).value(0).id});
             press(Qt::Key_Return);
             EXPECT_TRUE(test::waitUntil(
                 [] {
                     auto* viewer = shownChild<ViewerScreen>();
                     return viewer && viewer->pdfView() && viewer->isAncestorOf(QApplication::focusWidget());
                 },
                 10s));
             EXPECT_TRUE(openFindBar());
             return shownChild<ViewerScreen>()->findChild<QWidget*>(QStringLiteral("FindBarCount"));
         },
         [] {
             for (const char letter : QByteArray("page 2, paragraph 3:")) QTest::keyClick(root->windowHandle(), letter);
             FindBar* bar = shownChild<ViewerScreen>()->findChild<FindBar*>();
             ASSERT_NE(bar, nullptr);
             EXPECT_TRUE(test::waitUntil([&] { return bar->countText() == "1/1"; })) << bar->countText().toStdString();
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QPointer<QWidget> view = c.show();
        if (HasFatalFailure()) return;
        ASSERT_NE(view, nullptr);
        QTest::qWait(200);
        const QString before = view->accessibleName();
        Listener listener;
        c.change();
        if (HasFatalFailure()) return;
        ReaderMarker marker;
        marker.send();
        ASSERT_TRUE(test::waitUntil([&] { return Listener::arrived(marker); }));
        QStringList renames;
        for (const Heard& one : Listener::before(marker, QAccessible::NameChanged))
            if (one.object == view) renames << one.name;
        EXPECT_EQ(!renames.isEmpty(), c.renamed) << renames.join(" | ").toStdString();
        QString last = before;
        bool repeated = false;
        for (const QString& name : renames) {
            repeated = repeated || name == last;
            last = name;
        }
        EXPECT_FALSE(repeated) << "renamed to its own words: " << renames.join(" | ").toStdString();
        if (shownChild<ViewerScreen>()) {
            press(Qt::Key_Escape);
            press(Qt::Key_Escape);
            ASSERT_TRUE(test::waitUntil([] { return !Viewer::shared().node(); }));
        }
    }
}

// On its first page the PDF's "Previous page" cannot go: it is no Tab stop,
// and a reader is not told it could take the keyboard; "Next page" is both.
TEST_F(AccessibilityWindowTest, APageButtonWithNowhereToGoIsNoStopForTheKeyboard)
{
    const Node folder = showFolderOf("Paged", {});
    ASSERT_EQ(Library::shared()
                  .addFiles({test::sourcePath(u"tests/viewers/fixtures/text.pdf")}, folder.id, true, {}, QPointF(0, 0))
                  .size(),
              1);
    ASSERT_TRUE(test::waitUntil([] { return screen()->drawnSlots().size() == 1; }));
    canvas().setSelection({Library::shared().children(folder.id).value(0).id});
    press(Qt::Key_Return);
    const auto button = [](const char* name) -> QAbstractButton* {
        auto* viewer = shownChild<ViewerScreen>();
        if (!viewer) return nullptr;
        for (QAbstractButton* one : viewer->findChildren<QAbstractButton*>())
            if (one->isVisible() && one->accessibleName() == QLatin1String(name)) return one;
        return nullptr;
    };
    ASSERT_TRUE(test::waitUntil([&] { return button("Previous page") && button("Next page"); }, 10s));
    QAbstractButton* previous = button("Previous page");
    QAbstractButton* next = button("Next page");
    ASSERT_TRUE(test::waitUntil([&] { return next->isEnabled(); }));
    EXPECT_FALSE(previous->isEnabled());
    const QAccessible::State was = QAccessible::queryAccessibleInterface(previous)->state();
    EXPECT_TRUE(was.disabled);
    EXPECT_FALSE(was.focusable);
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(next)->state().focusable);
    QSet<QWidget*> stops;
    for (int i = 0; i < 30; ++i) {
        press(Qt::Key_Tab);
        stops.insert(QApplication::focusWidget());
    }
    EXPECT_FALSE(stops.contains(previous));
    EXPECT_TRUE(stops.contains(next));
    // Past the first page it can go, and takes the keyboard again.
    next->click();
    ASSERT_TRUE(test::waitUntil([&] { return previous->isEnabled(); }));
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(previous)->state().focusable);
    press(Qt::Key_Escape);
    press(Qt::Key_Escape);
    ASSERT_TRUE(test::waitUntil([] { return !Viewer::shared().node(); }));
}

// A question over the window is met as a dialog named by its title, not a
// filler described "modal".
TEST_F(AccessibilityWindowTest, AQuestionIsADialogNamedByItsTitle)
{
    showFolderOf("Asked", {{NodeKind::page, "Under the question"}});
    const struct {
        const char* name;
        std::function<void()> open;
        std::function<QWidget*()> card;
        QString title;
        std::function<void()> close;
    } questions[] = {
        {"the Empty Trash question",
         [] {
             TrashForever::shared().ask(
                 TrashForeverAsk::everything(), nullptr, [] { return QList<Node>{}; }, [](const TrashForeverAsk&) {});
         },
         [] { return root->findChild<QWidget*>(QStringLiteral("TrashForeverCard")); },
         QStringLiteral("Empty the Trash?"), [] { TrashForever::shared().dismiss(); }},
        {"the unsaved edits question",
         [] { root->findChild<UnsavedDialogLayer*>()->show(new UnsavedDialog(QStringLiteral("notes.txt"))); },
         [] { return static_cast<QWidget*>(root->findChild<UnsavedDialog*>()); }, QStringLiteral("Save your edits?"),
         [] { root->findChild<UnsavedDialogLayer*>()->hide(); }},
    };
    for (const auto& question : questions) {
        SCOPED_TRACE(question.name);
        question.open();
        QWidget* card = nullptr;
        ASSERT_TRUE(test::waitUntil([&] { return (card = question.card()) && card->isVisible(); }));
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(card);
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(element->role(), QAccessible::Dialog);
        EXPECT_TRUE(element->state().modal);
        EXPECT_EQ(element->text(QAccessible::Name), question.title);
        EXPECT_NE(element->text(QAccessible::Description), "modal");
        question.close();
        ASSERT_TRUE(test::waitUntil([&] { return !question.card() || !question.card()->isVisible(); }));
        ASSERT_TRUE(test::waitUntil([] { return !root->veiled() && !test::veilBlurOf(*root).animating(); }));
    }
}

// After Save or Discard in the unsaved-edits question, the keyboard is on
// the file again, on its Edit button once editing has ended, not on the
// window's first control; a reader hears that button.
TEST_F(AccessibilityWindowTest, AnsweringTheUnsavedEditsQuestionLeavesTheKeysOnTheFile)
{
    const Node folder = showFolderOf("Answered", {{NodeKind::page, "Beside"}});
    QTemporaryDir files;
    ASSERT_TRUE(files.isValid());
    ASSERT_TRUE(test::writeFile(files.filePath(QStringLiteral("answers.txt")), "Bring water.\n"));
    const QStringList added = Library::shared().addFiles({files.filePath(QStringLiteral("answers.txt"))}, folder.id,
                                                         true, {}, QPointF(0, 300));
    ASSERT_EQ(added.size(), 1);
    for (const bool save : {true, false}) {
        SCOPED_TRACE(save ? "Save" : "Discard");
        canvas().setSelection({added[0]});
        screen()->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(test::waitUntil([] { return screen()->hasFocus(); }));
        // Return opens the card the keys are on, once it is drawn selected.
        ASSERT_TRUE(test::waitUntil([&] {
            const QList<CardSlot>& drawn = screen()->drawnSlots();
            return std::any_of(drawn.cbegin(), drawn.cend(),
                               [&](const CardSlot& slot) { return slot.key() == added[0] && slot.selected; });
        })) << "the file's card was not drawn selected";
        QCoreApplication::processEvents();
        press(Qt::Key_Return);
        ViewerScreen* viewer = nullptr;
        const auto button = [&](const QString& name) {
            return viewer ? test::shownNamed<QAbstractButton>(*viewer, name) : nullptr;
        };
        ASSERT_TRUE(test::waitUntil(
            [&] {
                viewer = shownChild<ViewerScreen>();
                QAbstractButton* edit = button(QStringLiteral("Edit"));
                return edit && edit->isVisible();
            },
            10s));
        QAbstractButton* edit = button(QStringLiteral("Edit"));
        QTest::mouseClick(edit, Qt::LeftButton, {}, edit->rect().center());
        ASSERT_TRUE(test::waitUntil([&] {
            auto* text = qobject_cast<QPlainTextEdit*>(QApplication::focusWidget());
            return text && !text->isReadOnly() && viewer->isAncestorOf(text);
        })) << "the file's editor took no keyboard";
        const QString path = *Library::shared().url(*Library::shared().node(added[0]));
        const QByteArray before = test::readFile(path);
        for (const char letter : QByteArray("more ")) QTest::keyClick(root->windowHandle(), letter);
        ASSERT_TRUE(test::waitUntil([] { return FileEdit::shared().dirty(); }));
        QAbstractButton* done = button(QStringLiteral("Done"));
        ASSERT_TRUE(done);
        QTest::mouseClick(done, Qt::LeftButton, {}, done->rect().center());
        UnsavedDialog* card = nullptr;
        ASSERT_TRUE(test::waitUntil([&] {
            auto* layer = root->findChild<UnsavedDialogLayer*>();
            card = layer ? layer->dialog() : nullptr;
            QWidget* focus = QApplication::focusWidget();
            return card && card->isVisible() && (focus == card || card->isAncestorOf(focus));
        })) << "the question did not take the keyboard";
        if (save) {
            // Return answers Save.
            press(Qt::Key_Return);
        } else {
            for (int i = 0; i < 6 && QApplication::focusWidget() != card->discardButton(); ++i) press(Qt::Key_Tab);
            ASSERT_EQ(QApplication::focusWidget(), card->discardButton());
            press(Qt::Key_Space);
        }
        ASSERT_TRUE(test::waitUntil([] { return !FileEdit::shared().editing(); }, 10s));
        QWidget* landed = nullptr;
        EXPECT_TRUE(test::waitUntil([&] {
            landed = QApplication::focusWidget();
            QAbstractButton* again = button(QStringLiteral("Edit"));
            return again && landed == again;
        })) << "the keyboard is on " << (landed ? landed->metaObject()->className() : "nothing") << " '"
            << spokenName(landed).toStdString() << "'";
        // And stays there once the question's card has gone.
        ASSERT_TRUE(test::waitUntil([] {
            auto* layer = root->findChild<UnsavedDialogLayer*>();
            return !layer || layer->isHidden();
        }));
        QCoreApplication::processEvents();
        EXPECT_EQ(QApplication::focusWidget(), button(QStringLiteral("Edit")));
        const QByteArray after = test::readFile(path);
        EXPECT_EQ(after == before, !save) << after.toStdString();
        Viewer::shared().close();
        ASSERT_TRUE(test::waitUntil([] { return !shownChild<ViewerScreen>(); }, 10s));
    }
}

} // namespace
