// The first-run screen, the shortcuts sheet, the move dialog, the palette's
// filters, a website that could not be captured and the coworker's memory,
// heard as a screen reader hears them and walked with the keys.

#include "AccessibilityWindowSuite.h"

#include "app/ChangeableKeys.h"
#include "app/Sheets.h"
#include "app/ShortcutsSheet.h"
#include "coworker/memory/MemoryRow.h"
#include "coworker/memory/MemoryStore.h"
#include "library/SQLite.h"
#include "onboarding/Onboarding.h"
#include "onboarding/OnboardingLayer.h"
#include "onboarding/OnboardingPieces.h"
#include "onboarding/OnboardingScreen.h"
#include "onboarding/ReviewRow.h"
#include "interface/LateFocus.h"
#include "pages/editor/PageTextView.h"
#include "palette/PaletteControls.h"
#include "panes/MoveDialog.h"
#include "panes/MoveDialogLayer.h"
#include "websites/LinkCapture.h"
#include "websites/LinkScreen.h"
#include "panes/ItemDetails.h"
#include "viewers/screen/ViewerScreen.h"
#include "panes/ItemDetails.h"
#include "viewers/pictures/ImageFileView.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>

using namespace corbelia;
using namespace std::chrono_literals;

namespace {

// The widgets under `region` that Tab stops on, in the focus chain's order.
QList<QWidget*> tabStopsIn(QWidget* region)
{
    QList<QWidget*> stops;
    for (QWidget* at = region->nextInFocusChain(); at && at != region; at = at->nextInFocusChain())
        if (region->isAncestorOf(at) && (at->focusPolicy() & Qt::TabFocus) && at->isVisible() && at->isEnabled() &&
            !at->focusProxy())
            stops << at;
    return stops;
}

QString nameOf(QAccessibleInterface* element)
{
    return element ? element->text(QAccessible::Name).trimmed() : QString();
}

// The elements under `widget` with the role, by name.
QStringList namesWithRole(QWidget* widget, QAccessible::Role role)
{
    QStringList names;
    std::function<void(QAccessibleInterface*, int)> visit = [&](QAccessibleInterface* element, int depth) {
        if (!element || depth > 60) return;
        if (element->role() == role && !element->state().invisible) names << nameOf(element);
        for (int i = 0; i < element->childCount(); ++i) visit(element->child(i), depth + 1);
    };
    visit(QAccessible::queryAccessibleInterface(widget), 0);
    return names;
}

// The names of the focus events heard, with their roles.
QStringList heardFocus()
{
    QStringList names;
    for (const Heard& one : Listener::of(QAccessible::Focus))
        names << QStringLiteral("%1 (%2)").arg(one.name).arg(int(one.role));
    return names;
}

bool isTextInputWidget(const QWidget* widget)
{
    return qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QTextEdit*>(widget) ||
           qobject_cast<const QPlainTextEdit*>(widget);
}

QString focusOf(const QString& name, QAccessible::Role role)
{
    return QStringLiteral("%1 (%2)").arg(name).arg(int(role));
}

class AccessibilityDialogsTest : public AccessibilityWindowTest {
protected:
    static OnboardingScreen* onboarding() { return shownChild<OnboardingScreen>(); }
    // The first-run screen's page of `step`, once it is up and has given the
    // keyboard to one of its controls.
    static QWidget* pageOf(Onboarding::Step step)
    {
        QWidget* page = nullptr;
        const bool up = test::waitUntil([&] {
            OnboardingScreen* screen = onboarding();
            page = screen ? screen->page() : nullptr;
            return page && page->isVisible() && Onboarding::shared().step() == step &&
                   page->isAncestorOf(QApplication::focusWidget());
        });
        return up ? page : nullptr;
    }
};

// The first-run pages read as headings, sentences and radio buttons that
// say which is chosen; a new step is heard once, on its first control; the
// arrows choose, and the chosen row takes the keyboard, heard once for each
// move; every Tab stop has a name, and Skip is a plain button.
TEST_F(AccessibilityDialogsTest, TheFirstRunPagesReadAsHeadingsTextAndRadioButtonsTheArrowsChoose)
{
    Onboarding& setup = Onboarding::shared();
    Listener listener;
    setup.start();
    const auto closed = qScopeGuard([&] { setup.close(); });
    QWidget* page = pageOf(Onboarding::Step::profile);
    ASSERT_NE(page, nullptr) << "the first page takes the keyboard";
    EXPECT_EQ(spokenName(QApplication::focusWidget()), "Your name");
    EXPECT_FALSE(namesWithRole(page, QAccessible::StaticText).contains("Your name"))
        << "the field's caption is heard beside the field of that name";
    if (setup.name().trimmed().isEmpty())
        for (const char letter : QByteArray("Ada")) QTest::keyClick(root->windowHandle(), letter);

    Listener::heard().clear();
    press(Qt::Key_Return);
    page = pageOf(Onboarding::Step::use);
    ASSERT_NE(page, nullptr) << "the next page takes the keyboard";
    const QStringList expected = {"For work", "For school", "For personal life"};
    EXPECT_EQ(namesWithRole(page, QAccessible::RadioButton), expected);
    EXPECT_EQ(namesWithRole(page, QAccessible::CheckBox), QStringList()) << "no check box chooses one of many";
    EXPECT_EQ(namesWithRole(page, QAccessible::Heading), QStringList{"How do you want to use Corbelia?"});
    EXPECT_TRUE(namesWithRole(page, QAccessible::StaticText).contains("This helps set up your first page."));
    EXPECT_TRUE(namesWithRole(onboarding(), QAccessible::StaticText).contains("Step 2 of 4"))
        << "the step is read as text";
    EXPECT_FALSE(namesWithRole(onboarding(), QAccessible::Client).contains("Step 2 of 4"));
    ASSERT_TRUE(test::waitUntil([] { return !Listener::of(QAccessible::Focus).isEmpty(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(heardFocus(), QStringList{focusOf("For work", QAccessible::RadioButton)}) << "heard once, on its first row";

    // With nothing chosen Down picks the first row, where the keyboard is;
    // each move on is heard once, on the row chosen, which says so.
    const struct {
        Qt::Key key;
        const char* chosen;
        bool heard;
    } moves[] = {{Qt::Key_Down, "For work", false},
                 {Qt::Key_Down, "For school", true},
                 {Qt::Key_Right, "For personal life", true},
                 {Qt::Key_Down, "For personal life", false},
                 {Qt::Key_Up, "For school", true}};
    for (const auto& move : moves) {
        Listener::heard().clear();
        press(move.key);
        QWidget* focus = QApplication::focusWidget();
        EXPECT_EQ(spokenName(focus), move.chosen);
        QAccessibleInterface* row = QAccessible::queryAccessibleInterface(focus);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->role(), QAccessible::RadioButton);
        EXPECT_TRUE(row->state().checked) << move.chosen;
        EXPECT_EQ(heardFocus(),
                  move.heard ? QStringList{focusOf(move.chosen, QAccessible::RadioButton)} : QStringList())
            << move.chosen;
    }
    EXPECT_EQ(setup.use(), Onboarding::Use::school);
    int checked = 0;
    for (OptionRow* row : page->findChildren<OptionRow*>())
        checked += QAccessible::queryAccessibleInterface(row)->state().checked;
    EXPECT_EQ(checked, 1) << "one row of the group is checked";
    page->grab().save(test::shotPath("onboarding-use-keyboard"));

    QStringList nameless;
    for (QWidget* stop : tabStopsIn(onboarding()))
        if (spokenName(stop).isEmpty()) nameless << QString::fromLatin1(stop->metaObject()->className());
    EXPECT_EQ(nameless, QStringList()) << "Tab stops a reader hears no name for";
    auto* skip = onboarding()->findChild<GlassTextButton*>();
    ASSERT_NE(skip, nullptr);
    QAccessibleInterface* skipped = QAccessible::queryAccessibleInterface(skip);
    EXPECT_EQ(skipped->role(), QAccessible::Button);
    EXPECT_FALSE(skipped->state().checkable) << "Skip switches nothing";

    // Continue: the start page is heard once, on its chosen row.
    Listener::heard().clear();
    press(Qt::Key_Return);
    page = pageOf(Onboarding::Step::start);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(namesWithRole(page, QAccessible::RadioButton), QStringList({"Look through folders", "Start fresh"}));
    QCoreApplication::processEvents();
    EXPECT_EQ(heardFocus(), QStringList{focusOf("Look through folders", QAccessible::RadioButton)});
    Listener::heard().clear();
    press(Qt::Key_Right);
    EXPECT_EQ(setup.choice(), 1);
    EXPECT_EQ(heardFocus(), QStringList{focusOf("Start fresh", QAccessible::RadioButton)});
}

// Each first-run choice is one Tab stop, its chosen row (the first while
// none is chosen): Tab goes from it past the other rows, Shift+Tab comes
// back onto it, and the arrows move the choice and the stop with it.
TEST_F(AccessibilityDialogsTest, AFirstRunChoiceIsOneTabStopOnItsChosenRow)
{
    Onboarding& setup = Onboarding::shared();
    setup.start();
    const auto closed = qScopeGuard([&] { setup.close(); });
    QWidget* page = pageOf(Onboarding::Step::profile);
    ASSERT_NE(page, nullptr);
    if (setup.name().trimmed().isEmpty())
        for (const char letter : QByteArray("Ada")) QTest::keyClick(root->windowHandle(), letter);
    press(Qt::Key_Return);
    page = pageOf(Onboarding::Step::use);
    ASSERT_NE(page, nullptr);
    const auto rowStops = [&] {
        QStringList stops;
        for (QWidget* stop : tabStopsIn(page))
            if (qobject_cast<OptionRow*>(stop)) stops << spokenName(stop);
        return stops;
    };
    const QStringList rows = {"For work", "For school", "For personal life"};
    const QString chosen = setup.use() ? rows.at(int(*setup.use())) : rows.first();
    EXPECT_EQ(rowStops(), QStringList{chosen}) << "with " << chosen.toStdString() << " chosen";
    ASSERT_EQ(spokenName(QApplication::focusWidget()), chosen);
    // With none chosen the first Down chooses the first row, where the keyboard is.
    if (!setup.use()) press(Qt::Key_Down);
    press(setup.use() == Onboarding::Use::personal ? Qt::Key_Up : Qt::Key_Down);
    const QString moved = spokenName(QApplication::focusWidget());
    EXPECT_NE(moved, chosen) << "the arrows moved nothing";
    EXPECT_EQ(rowStops(), QStringList{moved});
    press(Qt::Key_Tab);
    EXPECT_FALSE(qobject_cast<OptionRow*>(QApplication::focusWidget()))
        << "Tab went on to " << spokenName(QApplication::focusWidget()).toStdString();
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(spokenName(QApplication::focusWidget()), moved) << "Shift+Tab comes back onto the chosen row";
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_FALSE(qobject_cast<OptionRow*>(QApplication::focusWidget()))
        << "Shift+Tab went on to " << spokenName(QApplication::focusWidget()).toStdString();

    press(Qt::Key_Return);
    page = pageOf(Onboarding::Step::start);
    ASSERT_NE(page, nullptr);
    const QStringList starts = {"Look through folders", "Start fresh"};
    EXPECT_EQ(rowStops(), QStringList{starts.at(setup.choice())});
    press(setup.choice() == 0 ? Qt::Key_Right : Qt::Key_Left);
    EXPECT_EQ(rowStops(), QStringList{starts.at(setup.choice())});
}

// However a first-run choice is made, each row whose check changed is heard
// once, saying its new state: never the old one, never twice, and the rows
// that kept theirs are not heard.
TEST_F(AccessibilityDialogsTest, AFirstRunChoiceIsHeardOnceOnEachRowItSwitchesWithItsNewState)
{
    Onboarding& setup = Onboarding::shared();
    Listener listener;
    setup.start();
    const auto closed = qScopeGuard([&] { setup.close(); });
    ASSERT_NE(pageOf(Onboarding::Step::profile), nullptr);
    setup.go(Onboarding::Step::use);
    QWidget* page = pageOf(Onboarding::Step::use);
    ASSERT_NE(page, nullptr);
    const auto rowNamed = [&](const QString& name) -> OptionRow* {
        for (OptionRow* row : page->findChildren<OptionRow*>())
            if (row->accessibleName() == name) return row;
        return nullptr;
    };
    ASSERT_NE(rowNamed("For work"), nullptr);
    if (setup.use() == Onboarding::Use::work) setup.setUse(Onboarding::Use::school);
    rowNamed("For work")->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(test::waitUntil([&] { return rowNamed("For work")->hasFocus(); }));
    QCoreApplication::processEvents();

    enum class Route { space, readerPress, click, arrow };
    const struct {
        Route route;
        const char* row;
        Qt::Key key;
        const char* chosen;
    } routes[] = {{Route::space, "For work", Qt::Key_unknown, "For work"},
                  {Route::readerPress, "For school", Qt::Key_unknown, "For school"},
                  {Route::click, "For personal life", Qt::Key_unknown, "For personal life"},
                  {Route::arrow, nullptr, Qt::Key_Up, "For school"},
                  {Route::readerPress, "For work", Qt::Key_unknown, "For work"},
                  {Route::arrow, nullptr, Qt::Key_Down, "For school"}};
    for (const auto& step : routes) {
        QStringList before;
        for (OptionRow* row : page->findChildren<OptionRow*>()) before << (row->on() ? row->accessibleName() : QString());
        Listener::heard().clear();
        OptionRow* target = step.row ? rowNamed(step.row) : nullptr;
        switch (step.route) {
        case Route::space: press(Qt::Key_Space); break;
        case Route::arrow: press(step.key); break;
        case Route::click: QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center()); break;
        case Route::readerPress:
            QAccessible::queryAccessibleInterface(target)->actionInterface()->doAction(
                QAccessibleActionInterface::pressAction());
            break;
        }
        ASSERT_TRUE(test::waitUntil([&] { return rowNamed(step.chosen)->on(); })) << step.chosen;
        QCoreApplication::processEvents();
        QStringList expected;
        for (OptionRow* row : page->findChildren<OptionRow*>()) {
            const bool was = before.contains(row->accessibleName());
            if (was != row->on()) expected << QStringLiteral("%1=%2").arg(row->accessibleName()).arg(int(row->on()));
        }
        QStringList changes;
        for (const Heard& one : Listener::of(QAccessible::StateChanged))
            if (qobject_cast<const OptionRow*>(one.object)) changes << QStringLiteral("%1=%2").arg(one.name).arg(int(one.checked));
        expected.sort();
        changes.sort();
        EXPECT_EQ(changes, expected) << "choosing " << step.chosen;
        for (OptionRow* row : page->findChildren<OptionRow*>())
            EXPECT_EQ(bool(QAccessible::queryAccessibleInterface(row)->state().checked), row->on())
                << row->accessibleName().toStdString();
    }
}

// Started from the command line over a folder still being laid out, the
// first-run screen keeps the keyboard on its name field: the canvas it
// covers, coming up under it, takes none of it, and typing goes into the
// name.
TEST_F(AccessibilityDialogsTest, TheFirstRunScreenStartedFromTheCommandLineKeepsTheKeyboard)
{
    const Node empty = showFolderOf("Before the launch", {});
    const Node launched = showFolderOf("Launched", {{NodeKind::page, "Launch notes"}, {NodeKind::folder, "Inner"}});
    canvas().show(empty.id);
    ASSERT_TRUE(test::waitUntil([&] { return canvas().folderID() == empty.id; }));
    Onboarding& setup = Onboarding::shared();
    const auto closed = qScopeGuard([&] { setup.close(); });
    QCoreApplication::processEvents();
    Listener listener;
    root->applyLaunchArguments({"corbelia", "--folder", launched.id, "--setup"});
    QWidget* page = pageOf(Onboarding::Step::profile);
    ASSERT_NE(page, nullptr) << "the first page takes the keyboard";
    ASSERT_TRUE(test::waitUntil([&] { return screen()->drawnSlots().size() == 2; })) << "the folder comes up under it";
    QCoreApplication::processEvents();
    EXPECT_EQ(spokenName(QApplication::focusWidget()), "Your name");
    QStringList canvasHeard;
    for (const Heard& one : Listener::of(QAccessible::Focus))
        if (one.name != u"Your name") canvasHeard << one.name;
    EXPECT_EQ(canvasHeard, QStringList()) << "heard under the first-run screen";
    const QString before = setup.name();
    QTest::keyClick(root->windowHandle(), 'z');
    EXPECT_EQ(setup.name(), before + u'z') << "the letter went elsewhere";
}

// Every step change of the first-run screen is heard once, from the new
// step and never from the canvas under it: a step with a control on the
// control the keyboard goes to, a step with none (the files being added,
// the space being readied) on its own progress, named by its heading. The
// canvas, which the adding fills, tells nothing and takes no keys.
TEST_F(AccessibilityDialogsTest, EachFirstRunStepIsHeardOnceFromItselfNotFromTheCanvas)
{
    // The space's top level, which the adding fills, shown with a card.
    ASSERT_TRUE(Library::shared().newNode(NodeKind::page, "Earlier page", std::nullopt, {0, 0}));
    Library::shared().undo().closeEventGroup();
    canvas().show(std::nullopt);
    ASSERT_TRUE(test::waitUntil([] { return !canvas().folderID() && !screen()->drawnSlots().isEmpty(); }));
    screen()->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(test::waitUntil([] { return screen()->hasFocus(); }));
    QTemporaryDir home;
    const QString picked = home.filePath(QStringLiteral("Documents"));
    for (const char* file : {"Reports/one.txt", "Reports/two.txt", "Trips/three.txt"}) {
        const QString path = picked + u'/' + QString::fromLatin1(file);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        ASSERT_TRUE(test::writeFile(path, "words"));
    }
    Onboarding& setup = Onboarding::shared();
    Listener listener;
    setup.start();
    const auto closed = qScopeGuard([&] { setup.close(); });
    ASSERT_NE(pageOf(Onboarding::Step::profile), nullptr);
    setup.go(Onboarding::Step::start);
    ASSERT_NE(pageOf(Onboarding::Step::start), nullptr);
    setup.lookThrough({picked});
    ASSERT_NE(pageOf(Onboarding::Step::review), nullptr);
    QCoreApplication::processEvents();

    const auto focusNow = [] {
        QWidget* focus = QApplication::focusWidget();
        QAccessibleInterface* element = focus ? QAccessible::queryAccessibleInterface(focus) : nullptr;
        return element ? focusOf(nameOf(element), element->role()) : QString();
    };

    // Space on a folder's row switches it once, heard as one change of its
    // check, whichever way it goes.
    ReviewRow* row = nullptr;
    for (ReviewRow* each : pageOf(Onboarding::Step::review)->findChildren<ReviewRow*>())
        if (!row && each->isEnabled()) row = each;
    ASSERT_NE(row, nullptr);
    row->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(test::waitUntil([&] { return row->hasFocus(); }));
    for (const bool kept : {false, true}) {
        QCoreApplication::processEvents();
        Listener::heard().clear();
        press(Qt::Key_Space);
        ASSERT_TRUE(test::waitUntil([&] { return row->on() == kept; })) << "kept " << kept;
        QCoreApplication::processEvents();
        int changes = 0;
        for (const Heard& one : Listener::of(QAccessible::StateChanged)) changes += one.object == row;
        EXPECT_EQ(changes, 1) << "kept " << kept;
        EXPECT_EQ(bool(QAccessible::queryAccessibleInterface(row)->state().checked), kept);
    }

    // Adding the folders: the step is heard by its progress, then the
    // coworker step by its first control, each once; the cards the adding
    // brings to the canvas are not heard, nor is the canvas.
    Listener::heard().clear();
    press(Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] { return setup.step() != Onboarding::Step::review; }));
    EXPECT_EQ(setup.step(), Onboarding::Step::adding);
    QWidget* page = pageOf(Onboarding::Step::coworker);
    ASSERT_NE(page, nullptr) << "the adding did not end on the coworker step";
    EXPECT_TRUE(namesWithRole(page, QAccessible::StaticText).contains("Coming soon"));
    QTest::qWait(300);
    EXPECT_EQ(heardFocus(), QStringList({focusOf("Adding your files…", QAccessible::ProgressBar), focusNow()}));
    EXPECT_FALSE(inCanvas(QApplication::focusWidget()));

    // Back from the coworker step: the start step, heard once on its chosen row.
    Listener::heard().clear();
    press(Qt::Key_BracketLeft, Qt::ControlModifier);
    page = pageOf(Onboarding::Step::start);
    ASSERT_NE(page, nullptr);
    QTest::qWait(300);
    EXPECT_EQ(heardFocus(), QStringList{focusOf("Look through folders", QAccessible::RadioButton)});
    EXPECT_EQ(focusNow(), focusOf("Look through folders", QAccessible::RadioButton));
}

// Finished, the first run opens its welcome page with the keyboard on the
// page's text (or its title, untitled), as a page opened from the canvas
// does, heard once there: not on the space's pill under the screen that
// was still going, nor on the finishing step again as it lets go.
TEST_F(AccessibilityDialogsTest, TheWelcomePageAfterTheFirstRunTakesTheKeyboardOnItsText)
{
    canvas().show(std::nullopt);
    ASSERT_TRUE(test::waitUntil([] { return !canvas().folderID(); }));
    Onboarding& setup = Onboarding::shared();
    setup.start();
    const auto closed = qScopeGuard([&] {
        setup.close();
        canvas().setOpenPage(std::nullopt);
    });
    ASSERT_NE(pageOf(Onboarding::Step::profile), nullptr);
    if (setup.name().trimmed().isEmpty())
        for (const char letter : QByteArray("Ada")) QTest::keyClick(root->windowHandle(), letter);
    Listener listener;
    setup.finish();
    PageScreen* welcome = nullptr;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            welcome = shownChild<PageScreen>();
            return welcome && canvas().openPage() && !onboarding();
        },
        10s))
        << "the welcome page did not open, or the first-run screen stayed";
    QWidget* place = nullptr;
    EXPECT_TRUE(test::waitUntil([&] {
        QWidget* focus = QApplication::focusWidget();
        const bool onPage = qobject_cast<PageTextView*>(focus) || qobject_cast<PageTitleField*>(focus);
        place = onPage && welcome->isAncestorOf(focus) ? focus : nullptr;
        return place != nullptr;
    })) << "the keyboard is on "
        << (QApplication::focusWidget() ? spokenName(QApplication::focusWidget()).toStdString()
                                        : std::string("nothing"));
    ASSERT_NE(place, nullptr);
    // The first-run layer fades out over the page and lets go of the
    // keyboard on the way; the page's text may take it once more as it is
    // laid out. Once all of that is over, the keyboard is still there.
    auto* layer = root->findChild<OnboardingLayer*>();
    ASSERT_NE(layer, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return !layer->isVisible() && !LateFocus::pending(place); }, 10s));
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), place) << "the keyboard moved on from the page";
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(place);
    ASSERT_NE(element, nullptr);
    int heardOnPlace = 0;
    for (const Heard& one : Listener::of(QAccessible::Focus)) heardOnPlace += one.object == place;
    EXPECT_EQ(heardOnPlace, 1) << heardFocus().join(" | ").toStdString();
    EXPECT_EQ(heardFocus().filter(QStringLiteral("My Space")), QStringList()) << "the pill was heard";
    EXPECT_EQ(heardFocus().constLast(), focusOf(nameOf(element), element->role())) << "heard after the page";
    // The finishing step is heard once as it comes, not again as the
    // keyboard leaves it.
    EXPECT_EQ(heardFocus().filter(QStringLiteral("Getting your space ready…")).size(), 1)
        << heardFocus().join(" | ").toStdString();
}

// Of the palette's filters, "Title only" switches and says whether it is
// on; "Type" and "In" open a menu and read as buttons that do: they have a
// pop-up, collapsed until the menu shows, expanded while it does.
TEST_F(AccessibilityDialogsTest, ThePalettesTypeAndInAreButtonsThatOpenAMenu)
{
    Library& library = Library::shared();
    ASSERT_TRUE(library.newNode(NodeKind::folder, "Filtered", std::nullopt, {9000, 3600}));
    library.undo().closeEventGroup();
    Palette& palette = Palette::shared();
    palette.setShowFilters(true);
    press(Qt::Key_K, Qt::ControlModifier);
    ASSERT_TRUE(palette.isOpen());
    const auto back = qScopeGuard([&] {
        if (MenuCenter::shared().current()) press(Qt::Key_Escape);
        press(Qt::Key_Escape);
        palette.setShowFilters(false);
    });
    PaletteSheet* sheet = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return (sheet = shownChild<PaletteSheet>()) != nullptr; }));
    QHash<QString, QAccessibleInterface*> pills;
    ASSERT_TRUE(test::waitUntil([&] {
        pills.clear();
        for (PaletteControl* pill : sheet->findChildren<PaletteControl*>())
            if (pill->isVisible()) pills.insert(pill->text(), QAccessible::queryAccessibleInterface(pill));
        return pills.contains("Type") && pills.contains("In") && pills.contains("Title only");
    }));
    const struct {
        const char* text;
        QAccessible::Role role;
        bool checkable;
    } cases[] = {{"Type", QAccessible::ButtonMenu, false},
                 {"In", QAccessible::ButtonMenu, false},
                 {"Title only", QAccessible::CheckBox, true}};
    for (const auto& pill : cases) {
        QAccessibleInterface* element = pills.value(pill.text);
        EXPECT_EQ(element->role(), pill.role) << pill.text;
        EXPECT_EQ(nameOf(element), pill.text);
        EXPECT_EQ(bool(element->state().checkable), pill.checkable) << pill.text;
        const bool menu = pill.role == QAccessible::ButtonMenu;
        EXPECT_EQ(bool(element->state().hasPopup), menu) << pill.text;
        EXPECT_EQ(bool(element->state().expandable), menu) << pill.text;
        EXPECT_EQ(bool(element->state().collapsed), menu) << pill.text;
        EXPECT_FALSE(element->state().expanded) << pill.text;
    }
    // Pressed as a reader presses it, "Type" opens its menu, and is then
    // expanded, while "In" stays collapsed.
    QAccessibleActionInterface* actions = pills.value("Type")->actionInterface();
    ASSERT_NE(actions, nullptr);
    ASSERT_FALSE(actions->actionNames().isEmpty());
    actions->doAction(actions->actionNames().first());
    EXPECT_TRUE(menuAtRest()) << "no menu opened";
    EXPECT_TRUE(pills.value("Type")->state().expanded);
    EXPECT_FALSE(pills.value("Type")->state().collapsed);
    EXPECT_FALSE(pills.value("In")->state().expanded);
    press(Qt::Key_Escape);
    EXPECT_TRUE(test::waitUntil([] { return !MenuCenter::shared().current(); }));
    EXPECT_TRUE(pills.value("Type")->state().collapsed);
}

// The shortcuts sheet is a dialog named by its title, with headings for its
// title and sections; it opens onto its first shortcut's keys, each named
// with its keys as "Ctrl+Shift+N"; the keys, Restore defaults and Close are
// Tab stops in the order drawn, and Space and Return press them.
TEST_F(AccessibilityDialogsTest, TheShortcutsSheetIsADialogWhoseKeysAreTabStopsThatTheKeysPress)
{
    ShortcutKeys& keys = ShortcutKeys::shared();
    Listener listener;
    Sheets::shared().showShortcuts();
    const auto closed = qScopeGuard([&] {
        keys.setRecording(std::nullopt);
        Sheets::shared().close();
    });
    ShortcutsSheet* sheet = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        sheet = shownChild<ShortcutsSheet>();
        return sheet && sheet->isAncestorOf(QApplication::focusWidget());
    })) << "the sheet gives the keyboard to one of its controls";
    QAccessibleInterface* dialog = QAccessible::queryAccessibleInterface(sheet);
    EXPECT_EQ(dialog->role(), QAccessible::Dialog);
    EXPECT_EQ(nameOf(dialog), "Keyboard shortcuts");
    const QStringList headings = namesWithRole(sheet, QAccessible::Heading);
    EXPECT_TRUE(headings.contains("Keyboard shortcuts")) << headings.join(" | ").toStdString();
    EXPECT_TRUE(headings.contains("Anywhere")) << headings.join(" | ").toStdString();
    // The keys nobody changes are words to read, joined as the changeable
    // keys' names join theirs.
    const QStringList words = namesWithRole(sheet, QAccessible::StaticText);
    for (const char* fixed : {"Ctrl+Ctrl", "Ctrl+F", "Space+Drag", "Esc"})
        EXPECT_TRUE(words.contains(QString::fromLatin1(fixed))) << fixed << " in " << words.join(" | ").toStdString();
    for (const QString& filler : namesWithRole(sheet, QAccessible::Client))
        EXPECT_FALSE(filler.contains(u"Ctrl")) << "the keys " << filler.toStdString() << " read as a filler";
    EXPECT_EQ(spokenName(QApplication::focusWidget()), "Search: Ctrl+K. Change");
    EXPECT_TRUE(heardFocusedButtons().contains("Search: Ctrl+K. Change")) << heardFocus().join(" | ").toStdString();

    const QList<QWidget*> stops = tabStopsIn(sheet);
    QStringList names;
    for (QWidget* stop : stops) names << spokenName(stop);
    EXPECT_TRUE(names.contains("New folder: Ctrl+Shift+N. Change")) << names.join(" | ").toStdString();
    ASSERT_FALSE(stops.isEmpty());
    EXPECT_EQ(stops.last(), sheet->closeButton()) << "Close comes last";
    EXPECT_FALSE(names.contains(QString())) << "an unnamed Tab stop";
    EXPECT_EQ(sheet->findChildren<ChangeableKeys*>().size() + 1, stops.size()) << names.join(" | ").toStdString();

    // Tab walks the stops as listed, from the first.
    for (int i = 1; i < stops.size(); ++i) {
        press(Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), stops[i]) << "stop " << i << ": " << names[i].toStdString();
    }
    sheet->grab().save(test::shotPath("shortcuts-close-focused"));

    // Back on a key button, Space and Return start recording it; Escape
    // leaves it as it is, and the button keeps the keyboard.
    for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return}) {
        stops.first()->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(stops.first()->hasFocus());
        press(key);
        EXPECT_EQ(keys.recording(), ShortcutKeys::Command::search) << "key " << key;
        press(Qt::Key_Escape);
        EXPECT_FALSE(keys.recording().has_value());
        EXPECT_TRUE(Sheets::shared().shortcuts()) << "Escape ends the recording first";
    }
    // With a key changed, Restore defaults shows; Space and Return press it.
    for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return}) {
        stops.first()->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
        Listener::heard().clear();
        press(Qt::Key_Space);
        press(Qt::Key_J, Qt::ControlModifier | Qt::ShiftModifier);
        ASSERT_FALSE(keys.changed().empty()) << "the recording took Ctrl+Shift+J";
        // A reader hears each rename: the recording renames only the
        // button it changed, once for each change of its words.
        QStringList renamed;
        for (const Heard& one : Listener::of(QAccessible::NameChanged)) {
            if (one.kind != u"corbelia::ChangeableKeys") continue;
            EXPECT_EQ(one.object, stops.first()) << "renamed as well: " << one.name.toStdString();
            EXPECT_TRUE(renamed.isEmpty() || renamed.last() != one.name) << "renamed again: " << one.name.toStdString();
            renamed << one.name;
        }
        EXPECT_EQ(renamed, QStringList{"Search: Ctrl+Shift+J. Change"});
        QPushButton* restore = nullptr;
        for (QPushButton* button : sheet->findChildren<QPushButton*>())
            if (button->text() == u"Restore defaults") restore = button;
        ASSERT_NE(restore, nullptr);
        ASSERT_TRUE(test::waitUntil([&] { return restore->isVisible(); }));
        restore->setFocus(Qt::TabFocusReason);
        press(key);
        EXPECT_TRUE(keys.changed().empty()) << "key " << key << " did not press Restore defaults";
    }
    // Return on Close closes the sheet, and Close is not heard again as it
    // lets go of the keyboard.
    sheet->closeButton()->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    Listener::heard().clear();
    press(Qt::Key_Return);
    EXPECT_TRUE(test::waitUntil([] { return !Sheets::shared().shortcuts(); })) << "Return did not press Close";
    const QPointer<ShortcutsSheet> gone(sheet);
    EXPECT_TRUE(test::waitUntil([&] {
        QWidget* focus = QApplication::focusWidget();
        return focus && !(gone && (focus == gone || gone->isAncestorOf(focus)));
    })) << "the keyboard goes back";
    EXPECT_FALSE(heardFocus().contains(focusOf("Close", QAccessible::Button)))
        << heardFocus().join(" | ").toStdString();
}

// The move dialog is a dialog named by its title; its rows are list items
// a reader presses, and each move of the highlight is heard once, on the
// row, while the keyboard stays in the search field; the list is no Tab
// stop, and the dialog has no unnamed one.
TEST_F(AccessibilityDialogsTest, TheMoveDialogsRowsAreListItemsHeardOnceForEachMove)
{
    const Node folder = showFolderOf("Moving", {{NodeKind::page, "Moved page"},
                                                {NodeKind::folder, "Archive"},
                                                {NodeKind::folder, "Drafts"},
                                                {NodeKind::folder, ""}});
    MoveDialog& dialog = MoveDialog::shared();
    Listener listener;
    dialog.open(Library::shared(), {shownTitled("Moved page")}, folder.id);
    const auto closed = qScopeGuard([&] { dialog.close(); });
    auto* layer = root->findChild<MoveDialogLayer*>();
    ASSERT_NE(layer, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return layer->searchField()->hasFocus(); }));
    QAccessibleInterface* card = QAccessible::queryAccessibleInterface(layer->card());
    EXPECT_EQ(card->role(), QAccessible::Dialog);
    EXPECT_EQ(nameOf(card), layer->title());
    EXPECT_TRUE(layer->title().startsWith("Move ")) << layer->title().toStdString();

    QStringList rows = namesWithRole(layer->card(), QAccessible::ListItem);
    EXPECT_TRUE(rows.contains("Archive") && rows.contains("Drafts")) << rows.join(" | ").toStdString();
    EXPECT_TRUE(rows.contains("Corbelia"))
        << "the untitled folder, by the name its row shows: " << rows.join(" | ").toStdString();
    EXPECT_FALSE(rows.contains(QString())) << "an unnamed row";
    QStringList nameless;
    for (QWidget* stop : tabStopsIn(layer->card()))
        if (spokenName(stop).isEmpty()) nameless << QString::fromLatin1(stop->metaObject()->className());
    EXPECT_EQ(nameless, QStringList()) << "Tab stops a reader hears no name for";

    QStringList heard;
    for (int move = 0; move < int(rows.size()) + 1; ++move) {
        Listener::heard().clear();
        press(Qt::Key_Down);
        const QList<Heard> focus = Listener::of(QAccessible::Focus);
        if (move == int(rows.size())) {
            EXPECT_TRUE(focus.isEmpty()) << "past the last row nothing moves";
            break;
        }
        ASSERT_EQ(focus.size(), 1) << "move " << move + 1 << ": " << heardFocus().join(" | ").toStdString();
        EXPECT_EQ(focus[0].role, QAccessible::ListItem);
        EXPECT_TRUE(focus[0].focused);
        heard << focus[0].name;
        EXPECT_EQ(spokenName(QApplication::focusWidget()), focus[0].name) << "the keyboard is on the row heard";
    }
    EXPECT_EQ(heard, rows);

    // The keys are in the list: the row the pointer lights is the list's
    // current one, heard once as the highlight moves there.
    const auto focusedRows = [&] {
        QStringList focused;
        std::function<void(QAccessibleInterface*, int)> visit = [&](QAccessibleInterface* element, int depth) {
            if (!element || depth > 60) return;
            if (element->role() == QAccessible::ListItem && element->state().focused) focused << nameOf(element);
            for (int i = 0; i < element->childCount(); ++i) visit(element->child(i), depth + 1);
        };
        visit(card, 0);
        return focused;
    };
    EXPECT_EQ(focusedRows(), QStringList{rows.last()});
    QWidget* firstRow = nullptr;
    for (QWidget* row : layer->card()->findChildren<QWidget*>(QStringLiteral("MoveRow")))
        if (row->accessibleName() == rows.first()) firstRow = row;
    ASSERT_NE(firstRow, nullptr);
    Listener::heard().clear();
    QTest::mouseMove(root->windowHandle(), firstRow->mapTo(root->window(), firstRow->rect().center()));
    ASSERT_TRUE(test::waitUntil([&] { return layer->highlighted() == 0; })) << "the pointer lights the first row";
    EXPECT_EQ(focusedRows(), QStringList{rows.first()});
    EXPECT_EQ(heardFocusedListItems(), QStringList{rows.first()}) << heardFocus().join(" | ").toStdString();
    EXPECT_EQ(QApplication::focusWidget(), firstRow);

    // Typing after the arrows is heard back in the field.
    press(Qt::Key_Down);
    Listener::heard().clear();
    QTest::keyClick(root->windowHandle(), 'a');
    EXPECT_EQ(heardFocus(), QStringList{focusOf("Search folders", QAccessible::EditableText)});
    QTest::keyClick(root->windowHandle(), Qt::Key_Backspace);

    // Pressed as a reader presses it, a row moves the page there.
    QAccessibleInterface* archive = nullptr;
    std::function<void(QAccessibleInterface*, int)> find = [&](QAccessibleInterface* element, int depth) {
        if (!element || depth > 60 || archive) return;
        if (element->role() == QAccessible::ListItem && nameOf(element) == "Archive") archive = element;
        for (int i = 0; i < element->childCount(); ++i) find(element->child(i), depth + 1);
    };
    find(card, 0);
    ASSERT_NE(archive, nullptr);
    archive->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    const QString archiveID = shownTitled("Archive");
    EXPECT_TRUE(test::waitUntil([&] {
        const std::optional<Node> moved = Library::shared().node(idTitled("Moved page"));
        return moved && moved->parentID == archiveID;
    })) << "pressing the row did not move the page";

    // Escape: the keyboard goes back to where it was, without the field
    // heard again on the way.
    ASSERT_TRUE(test::waitUntil([&] { return !dialog.isOpen() && !layer->searchField()->hasFocus(); }));
    ASSERT_TRUE(test::waitUntil([] { return QApplication::focusWidget() != nullptr; }));
    QWidget* before = QApplication::focusWidget();
    dialog.open(Library::shared(), {shownTitled("Drafts")}, folder.id);
    ASSERT_TRUE(test::waitUntil([&] { return layer->searchField()->hasFocus(); }));
    QCoreApplication::processEvents();
    Listener::heard().clear();
    press(Qt::Key_Escape);
    ASSERT_TRUE(test::waitUntil([&] { return !dialog.isOpen(); }));
    EXPECT_TRUE(test::waitUntil([&] { return QApplication::focusWidget() == before; }))
        << "the keyboard is on "
        << (QApplication::focusWidget() ? spokenName(QApplication::focusWidget()).toStdString() : "nothing");
    EXPECT_FALSE(heardFocus().contains(focusOf("Search folders", QAccessible::EditableText)))
        << heardFocus().join(" | ").toStdString();
}

// However the move dialog opens, from the card's menu by the keys or the
// pointer or from elsewhere, its search field is heard once as it takes the
// keyboard, and nothing else is heard taking it.
TEST_F(AccessibilityDialogsTest, TheMoveDialogIsHeardOnceHoweverItOpens)
{
    const Node folder = showFolderOf(
        "Opened from", {{NodeKind::page, "Start"}, {NodeKind::page, "Carried"}, {NodeKind::folder, "Shelf"}});
    const QString carried = shownTitled("Carried");
    MoveDialog& dialog = MoveDialog::shared();
    auto* layer = root->findChild<MoveDialogLayer*>();
    ASSERT_NE(layer, nullptr);
    // The keyboard on the card, as the arrows put it there.
    const auto onCarried = [&] {
        canvas().setSelection({shownTitled("Start")});
        screen()->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(test::waitUntil([] { return screen()->hasFocus(); }));
        press(Qt::Key_Right);
        ASSERT_TRUE(test::waitUntil([&] { return canvas().selection() == QSet<QString>{carried}; }));
    };
    // Down the card's menu to its "Move…" row, then Return.
    const auto moveRow = [&] {
        ASSERT_TRUE(menuAtRest()) << "no menu opened";
        ASSERT_EQ(MenuCenter::shared().current()->id, "card:" + carried);
        std::optional<QString> move;
        for (const MenuItem& item : enabledMenuItems())
            if (item.title == u"Move…") move = item.id;
        ASSERT_TRUE(move);
        for (int i = 0; i < 20 && MenuCenter::shared().highlighted() != move; ++i) press(Qt::Key_Down);
        ASSERT_EQ(MenuCenter::shared().highlighted(), move);
        press(Qt::Key_Return);
    };
    const struct {
        const char* name;
        std::function<void()> open;
    } ways[] = {
        {"the Menu key",
         [&] {
             onCarried();
             press(Qt::Key_Menu);
             moveRow();
         }},
        {"Shift+F10",
         [&] {
             onCarried();
             press(Qt::Key_F10, Qt::ShiftModifier);
             moveRow();
         }},
        {"a right-click",
         [&] {
             onCarried();
             const QPoint at = screen()->mapTo(root, canvas().screenRect(carried)->center().toPoint());
             QTest::mouseClick(root->windowHandle(), Qt::RightButton, {}, at);
             moveRow();
         }},
        {"the canvas's own call", [&] { dialog.open(Library::shared(), {carried}, folder.id); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
        QCoreApplication::processEvents();
        Listener listener;
        way.open();
        const auto closed = qScopeGuard([&] {
            dialog.close();
            test::waitUntil([&] { return !layer->isVisible(); });
        });
        ASSERT_TRUE(test::waitUntil([&] { return dialog.isOpen() && layer->searchField()->hasFocus(); }));
        // Long enough for the menu's and the layer's own turns to have run.
        QTest::qWait(200);
        // The menu's own rows are heard on the way; what comes after them is
        // the dialog's.
        QStringList focus, all;
        for (const Heard& one : Listener::heard()) {
            all << QStringLiteral("%1 %2").arg(int(one.type), 0, 16).arg(focusOf(one.name, one.role));
            if (one.type != QAccessible::Focus) continue;
            if (one.role == QAccessible::MenuItem || one.role == QAccessible::PopupMenu)
                focus.clear();
            else
                focus << focusOf(one.name, one.role);
        }
        EXPECT_EQ(focus, QStringList{focusOf("Search folders", QAccessible::EditableText)})
            << all.join(" | ").toStdString();
        // Nor is the field told over again once it has the keyboard, by a
        // rename, a state or its text set anew.
        QStringList told;
        bool focused = false;
        for (const Heard& one : Listener::heard()) {
            if (one.object != layer->searchField()) continue;
            if (focused) told << QString::number(int(one.type), 16);
            focused = focused || one.type == QAccessible::Focus;
        }
        EXPECT_EQ(told, QStringList()) << all.join(" | ").toStdString();
    }
}

// Closed by Escape with the keys on a row, the move dialog leaves the
// reader's tree: no row of it still says it has the keyboard, and what is
// focused is what the keyboard went back to.
TEST_F(AccessibilityDialogsTest, TheMoveDialogClosedByEscapeLeavesNoFocusedRowBehind)
{
    const Node folder = showFolderOf("Left behind", {{NodeKind::page, "Carried"}, {NodeKind::folder, "Shelf"}});
    const QString carried = shownTitled("Carried");
    MoveDialog& dialog = MoveDialog::shared();
    auto* layer = root->findChild<MoveDialogLayer*>();
    ASSERT_NE(layer, nullptr);
    canvas().setSelection({carried});
    // Tabbed onto, the canvas puts the keyboard on its selected card.
    screen()->clearFocus();
    screen()->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(test::waitUntil([&] { return screen()->hasFocus() && canvas().keyboardCard() == carried; }));
    Listener listener;
    dialog.open(Library::shared(), {carried}, folder.id);
    const auto closed = qScopeGuard([&] { dialog.close(); });
    ASSERT_TRUE(test::waitUntil([&] { return layer->searchField()->hasFocus(); }));
    press(Qt::Key_Down);
    ASSERT_TRUE(layer->keysInList());

    // Every element of the window's tree that says it is focused, and
    // whether the dialog's layer is in the tree at all.
    const auto focusedInTree = [&](bool& layerInTree) {
        QStringList focused;
        layerInTree = false;
        std::function<void(QAccessibleInterface*, int)> visit = [&](QAccessibleInterface* element, int depth) {
            if (!element || depth > 60) return;
            const QObject* object = element->object();
            if (object == layer) layerInTree = true;
            if (element->state().focused && !element->state().invisible)
                focused << focusOf(nameOf(element), element->role());
            for (int i = 0; i < element->childCount(); ++i) visit(element->child(i), depth + 1);
        };
        visit(QAccessible::queryAccessibleInterface(root->window()), 0);
        return focused;
    };
    const auto rowsFocused = [&] {
        QStringList focused;
        for (QWidget* row : layer->card()->findChildren<QWidget*>(QStringLiteral("MoveRow")))
            if (QAccessible::queryAccessibleInterface(row)->state().focused) focused << row->accessibleName();
        return focused;
    };
    ASSERT_EQ(rowsFocused().size(), 1) << "the arrow put the keys on a row";

    Listener::heard().clear();
    press(Qt::Key_Escape);
    ASSERT_TRUE(test::waitUntil([&] { return !dialog.isOpen(); }));
    EXPECT_EQ(rowsFocused(), QStringList()) << "as the dialog goes";
    EXPECT_FALSE(layer->keysInList());
    ASSERT_TRUE(test::waitUntil([&] { return !layer->isVisible(); }));
    ASSERT_TRUE(test::waitUntil([] { return screen()->hasFocus(); }));
    // A reader hears where the keyboard went back to: the card it left.
    EXPECT_TRUE(test::waitUntil([] { return heardFocus().join(u'|').contains(u"Carried"); }, 2s))
        << "heard: " << heardFocus().join(" | ").toStdString();
    QCoreApplication::processEvents();
    EXPECT_EQ(rowsFocused(), QStringList()) << "once it is gone";
    bool layerInTree = true;
    const QStringList focused = focusedInTree(layerInTree);
    EXPECT_FALSE(layerInTree) << "the closed dialog is still in the tree";
    QAccessibleInterface* canvasElement = QAccessible::queryAccessibleInterface(screen());
    QStringList outsideCanvas;
    for (const QString& one : focused) {
        bool mine = one == focusOf(nameOf(canvasElement), canvasElement->role());
        for (int i = 0; !mine && i < canvasElement->childCount(); ++i) {
            QAccessibleInterface* child = canvasElement->child(i);
            mine = child && one == focusOf(nameOf(child), child->role());
        }
        if (!mine) outsideCanvas << one;
    }
    EXPECT_EQ(outsideCanvas, QStringList()) << "focused beside the canvas: " << focused.join(" | ").toStdString();
}

// In the move dialog one element says it is focused at a time, the one
// that holds the keyboard: the field as it opens, the row the arrows light,
// the field again once typing takes the keys back, and whatever Tab and
// Shift+Tab reach from a row. Typing on a row goes on in the field.
TEST_F(AccessibilityDialogsTest, TheMoveDialogSaysOneThingIsFocusedAtATime)
{
    const Node folder =
        showFolderOf("One at a time", {{NodeKind::page, "Carried"}, {NodeKind::folder, "Shelf"}, {NodeKind::folder, "Box"}});
    const QString carried = shownTitled("Carried");
    MoveDialog& dialog = MoveDialog::shared();
    auto* layer = root->findChild<MoveDialogLayer*>();
    ASSERT_NE(layer, nullptr);
    Listener listener;
    dialog.open(Library::shared(), {carried}, folder.id);
    const auto closed = qScopeGuard([&] { dialog.close(); });
    ASSERT_TRUE(test::waitUntil([&] { return layer->searchField()->hasFocus(); }));
    // Every element of the card that says it is focused.
    const auto focused = [&] {
        QStringList said;
        walk(QAccessible::queryAccessibleInterface(layer->card()), [&](QAccessibleInterface* element, QWidget*) {
            if (element->state().focused && !element->state().invisible)
                said << focusOf(nameOf(element), element->role());
        });
        return said;
    };
    const QString field = focusOf("Search folders", QAccessible::EditableText);
    EXPECT_EQ(focused(), QStringList{field}) << "as it opens";
    press(Qt::Key_Down);
    const QString first = spokenName(QApplication::focusWidget());
    EXPECT_EQ(focused(), QStringList{focusOf(first, QAccessible::ListItem)}) << "on the first row";
    press(Qt::Key_Down);
    const QString second = spokenName(QApplication::focusWidget());
    EXPECT_NE(second, first);
    EXPECT_EQ(focused(), QStringList{focusOf(second, QAccessible::ListItem)}) << "on the second row";
    // Tab and Shift+Tab from the row: the one stop they reach is the one focused.
    for (const auto& [key, modifiers] : {std::pair{Qt::Key_Tab, Qt::KeyboardModifiers{}},
                                         std::pair{Qt::Key_Backtab, Qt::KeyboardModifiers{Qt::ShiftModifier}}}) {
        SCOPED_TRACE(key == Qt::Key_Tab ? "Tab" : "Shift+Tab");
        press(Qt::Key_Down);
        ASSERT_TRUE(layer->keysInList());
        press(key, modifiers);
        QWidget* now = QApplication::focusWidget();
        ASSERT_TRUE(now && layer->card()->isAncestorOf(now)) << "the keyboard left the dialog";
        EXPECT_FALSE(layer->keysInList());
        QAccessibleInterface* reached = QAccessible::queryAccessibleInterface(now);
        EXPECT_EQ(focused(), QStringList{focusOf(nameOf(reached), reached->role())});
        if (now != layer->searchField()) {
            press(Qt::Key_Backtab, Qt::ShiftModifier);
            if (!layer->searchField()->hasFocus()) press(Qt::Key_Tab);
        }
        ASSERT_TRUE(layer->searchField()->hasFocus());
        EXPECT_EQ(focused(), QStringList{field});
    }
    // A letter typed on a row is the field's, which has the keyboard again.
    press(Qt::Key_Down);
    ASSERT_TRUE(layer->keysInList());
    Listener::heard().clear();
    QTest::keyClick(root->windowHandle(), 'b');
    EXPECT_EQ(layer->searchField()->text(), "b");
    EXPECT_EQ(focused(), QStringList{field});
    EXPECT_EQ(heardFocus(), QStringList{field});
}

// The row the pointer lights as the move dialog opens under it is drawn
// lit but not heard, the field keeps the reader while the person types; the
// first arrow brings the keys into the list on that row, heard there, and
// from then on every move of the highlight, by keys or by the pointer, is
// heard once on its row. Typing takes the keys back to the field, where the
// pointer lights rows unheard again.
TEST_F(AccessibilityDialogsTest, TheRowThePointerLightsIsHeardOnceTheKeysComeIntoTheMoveList)
{
    // Names no other folder of the library has, for the search below.
    showFolderOf("Pointed at", {{NodeKind::page, "Carried"},
                                {NodeKind::folder, "Quince"},
                                {NodeKind::folder, "Quartz"},
                                {NodeKind::folder, "Umber"}});
    const QString carried = shownTitled("Carried");
    MoveDialog& dialog = MoveDialog::shared();
    auto* layer = root->findChild<MoveDialogLayer*>();
    ASSERT_NE(layer, nullptr);
    const auto closed = qScopeGuard([&] { dialog.close(); });
    const auto rowNamed = [&](const QString& name) -> QWidget* {
        for (QWidget* row : layer->card()->findChildren<QWidget*>(QStringLiteral("MoveRow")))
            if (row->isVisible() && row->accessibleName() == name) return row;
        return nullptr;
    };
    const auto centreOf = [&](const QString& name) {
        QWidget* row = rowNamed(name);
        return row ? row->mapTo(root->window(), row->rect().center()) : QPoint();
    };
    const auto focusedRows = [&] {
        QStringList focused;
        walk(QAccessible::queryAccessibleInterface(layer->card()), [&](QAccessibleInterface* element, QWidget*) {
            if (element->role() == QAccessible::ListItem && element->state().focused) focused << nameOf(element);
        });
        return focused;
    };
    // The card's menu by the Menu key, down to "Move…", Return.
    const auto openByKeys = [&] {
        canvas().setSelection({carried});
        screen()->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(test::waitUntil([] { return screen()->hasFocus(); }));
        press(Qt::Key_Menu);
        ASSERT_TRUE(menuAtRest()) << "no menu opened";
        std::optional<QString> move;
        for (const MenuItem& item : enabledMenuItems())
            if (item.title == u"Move…") move = item.id;
        ASSERT_TRUE(move);
        for (int i = 0; i < 20 && MenuCenter::shared().highlighted() != move; ++i) press(Qt::Key_Down);
        press(Qt::Key_Return);
        ASSERT_TRUE(test::waitUntil([&] { return dialog.isOpen() && layer->searchField()->hasFocus(); }));
        ASSERT_TRUE(test::waitUntil([] { return !MenuCenter::shared().shown(); }));
    };

    // Where the rows come up, to rest the pointer there before they do.
    openByKeys();
    const QPoint quartz = centreOf("Quartz");
    const QPoint quince = centreOf("Quince");
    ASSERT_FALSE(quartz.isNull() || quince.isNull());
    press(Qt::Key_Escape);
    ASSERT_TRUE(test::waitUntil([&] { return !dialog.isOpen() && !layer->isVisible(); }));
    QTest::mouseMove(root->windowHandle(), quartz);
    QCursor::setPos(root->windowHandle()->mapToGlobal(quartz));
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);

    Listener listener;
    openByKeys();
    ASSERT_TRUE(test::waitUntil([&] { return layer->highlighted().has_value(); }))
        << "the row under the pointer is not lit";
    QWidget* lit = rowNamed("Quartz");
    ASSERT_NE(lit, nullptr);
    const int quartzRow = *layer->highlighted();
    QTest::qWait(100);
    EXPECT_EQ(heardFocusedListItems(), QStringList()) << "the pointer took the reader from the field";
    EXPECT_EQ(focusedRows(), QStringList());
    root->grab().save(test::shotPath("move-dialog-opened-under-the-pointer"));

    // Each key: what the highlight is then, and the one row heard.
    const struct {
        Qt::Key key;
        const char* lit;
    } keys[] = {{Qt::Key_Down, "Quartz"}, {Qt::Key_Down, "Umber"}, {Qt::Key_Up, "Quartz"}};
    for (const auto& key : keys) {
        Listener::heard().clear();
        press(key.key);
        EXPECT_EQ(heardFocusedListItems(), QStringList{key.lit}) << heardFocus().join(" | ").toStdString();
        EXPECT_EQ(focusedRows(), QStringList{key.lit});
        EXPECT_EQ(QApplication::focusWidget(), rowNamed(key.lit)) << "the keyboard is on the lit row";
    }
    EXPECT_EQ(layer->highlighted(), quartzRow) << "the first Down did not start on the lit row";

    // The pointer moves the highlight with the keys in the list: heard.
    Listener::heard().clear();
    QTest::mouseMove(root->windowHandle(), quince);
    ASSERT_TRUE(test::waitUntil([&] { return focusedRows() == QStringList{"Quince"}; }))
        << focusedRows().join(" | ").toStdString();
    EXPECT_EQ(heardFocusedListItems(), QStringList{"Quince"}) << heardFocus().join(" | ").toStdString();

    // Typing takes the keys back to the field; the pointer then lights a
    // row unheard, and Down comes into the list on it.
    for (const char letter : {'q', 'u'}) QTest::keyClick(root->windowHandle(), letter);
    ASSERT_TRUE(test::waitUntil([&] { return !rowNamed("Umber") && rowNamed("Quince"); }));
    QTest::qWait(50);
    Listener::heard().clear();
    QTest::mouseMove(root->windowHandle(), centreOf("Quartz"));
    ASSERT_TRUE(test::waitUntil([&] {
        QWidget* row = rowNamed("Quartz");
        return row && layer->highlighted() && row->underMouse();
    })) << "the pointer does not light the row";
    QTest::qWait(50);
    EXPECT_EQ(heardFocusedListItems(), QStringList()) << "the pointer took the reader from the field";
    EXPECT_EQ(focusedRows(), QStringList());
    press(Qt::Key_Down);
    EXPECT_EQ(heardFocusedListItems(), QStringList{"Quartz"}) << heardFocus().join(" | ").toStdString();
}

// A website whose picture could not be taken says why in the tree, where the
// card draws it, and its screen opens onto a named place; the Notes of its
// details are named "Notes".
TEST_F(AccessibilityDialogsTest, AWebsiteThatCouldNotBeCapturedSaysSoAndOpensOntoANamedPlace)
{
    Library& library = Library::shared();
    // Saved with no picture and none being taken: the capture was given up.
    std::optional<Node> site = library.newNode(NodeKind::link, "Closed site", std::nullopt, {9000, 4800});
    ASSERT_TRUE(site);
    library.undo().closeEventGroup();
    library.db()->run(QStringLiteral("UPDATE nodes SET url = ? WHERE id = ?"),
                      {QStringLiteral("http://127.0.0.1:9/"), site->id});
    library.refresh();
    ASSERT_FALSE(LinkCapture::shared().pending().contains(site->id));
    canvas().open(*library.node(site->id), std::nullopt);
    const auto closed = qScopeGuard([] { canvas().setOpenLink(std::nullopt); });
    LinkScreen* screen = nullptr;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            screen = shownChild<LinkScreen>();
            return screen && screen->status() == LinkScreen::Status::failed &&
                   screen->isAncestorOf(QApplication::focusWidget());
        },
        20s))
        << "the screen opens, its capture given up, with the keyboard";
    const QString said = QString::fromUtf8("This page couldn’t be shown. The link is saved.");
    EXPECT_TRUE(namesWithRole(screen, QAccessible::StaticText).contains(said))
        << namesWithRole(screen, QAccessible::StaticText).join(" | ").toStdString();
    EXPECT_FALSE(spokenName(QApplication::focusWidget()).isEmpty())
        << "the keyboard is on an unnamed " << QApplication::focusWidget()->metaObject()->className();
    auto* notes = screen->findChild<PageTextView*>();
    ASSERT_TRUE(test::waitUntil([&] { return (notes = screen->findChild<PageTextView*>()) && notes->isVisible(); }));
    EXPECT_EQ(spokenName(notes), "Notes");

    // Every Tab stop is named (the details' scroll area is none), and Tab
    // goes on from the title to the notes rather than typing into it.
    QStringList nameless;
    for (QWidget* stop : tabStopsIn(screen))
        if (spokenName(stop).isEmpty()) nameless << QString::fromLatin1(stop->metaObject()->className());
    EXPECT_EQ(nameless, QStringList()) << "Tab stops a reader hears no name for";
    auto* title = screen->findChild<QPlainTextEdit*>(QStringLiteral("Title"));
    ASSERT_NE(title, nullptr);
    title->setFocus(Qt::TabFocusReason);
    const QString before = title->toPlainText();
    bool reached = false;
    for (int i = 0; i < 3 && !reached; ++i) {
        press(Qt::Key_Tab);
        reached = notes->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == notes;
    }
    EXPECT_TRUE(reached) << "Tab from the title stopped on "
                         << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className()
                                                         : "nothing");
    EXPECT_EQ(title->toPlainText(), before) << "Tab typed into the title";
}

// Tab walks a screen with an item's details as it is drawn, whenever its
// controls were made, from the header's first control along the header and
// on into what it floats over: a website that could not be captured into
// the column and on to the details, Title then Notes; in the picture and
// SVG viewers to the picture, heard by its file's name, the zoom controls,
// then the details' Title and Notes; in the text viewer along its bar to
// the text, heard by its file's name, and its size controls. No unnamed
// stop comes between.
TEST_F(AccessibilityDialogsTest, TabGoesAsTheDetailsScreensAreDrawn)
{
    ItemDetails::registerWithViewers(); // as the application does at start-up
    Library& library = Library::shared();
    QTemporaryDir files;
    ASSERT_TRUE(files.isValid());
    const QString png = files.filePath(QStringLiteral("cyan.png"));
    const QString svg = files.filePath(QStringLiteral("mark.svg"));
    ASSERT_TRUE(test::writeFile(png, test::pngOf(640, 480, 0x008B8B)));
    ASSERT_TRUE(test::writeFile(svg, "<svg xmlns='http://www.w3.org/2000/svg' width='64' height='48'>"
                                     "<rect width='64' height='48' fill='teal'/></svg>"));
    const QString text = files.filePath(QStringLiteral("notes.txt"));
    ASSERT_TRUE(test::writeFile(text, "A line to read\n"));
    const QString failed = QString::fromUtf8("This page couldn’t be shown. The link is saved.");
    const struct {
        const char* name;
        QString file; // none: a website
        const char* from;
        QStringList stops;
    } cases[] = {
        {"website",
         {},
         "My Space",
         {"My Space", "Home", "Back", "Tabbed website", "Unshown site", "Website options", failed, "Try again", "Title",
          "Notes"}},
        {"picture", png, "My Space", {"My Space", "Home", "Back", "Tabbed picture", "cyan.png", "Sketch",
          "Browse references", "More", "Open in its app", "Download", "Close preview", "cyan.png", "Zoom out",
          "100%, Actual size", "Zoom in", "Fit", "Title", "Notes"}},
        {"svg", svg, "My Space", {"My Space", "Home", "Back", "Tabbed svg", "mark.svg", "Sketch",
          "Browse references", "More", "Open in its app", "Download", "Close preview", "mark.svg", "Zoom out",
          "100%, Actual size", "Zoom in", "Fit", "Title", "Notes"}},
        {"text", text, "My Space", {"My Space", "Home", "Back", "Tabbed text", "notes.txt", "Edit",
          "Browse references", "Open in its app", "Download", "Close preview", "Wrap lines", "Copy text", "notes.txt",
          "Smaller text", "13 pt, Default size", "Larger text"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Node folder = showFolderOf(QStringLiteral("Tabbed ") + QString::fromLatin1(c.name), {});
        QWidget* shown = nullptr;
        if (c.file.isEmpty()) {
            std::optional<Node> site = library.newNode(NodeKind::link, "Unshown site", folder.id, {0, 0});
            ASSERT_TRUE(site);
            library.undo().closeEventGroup();
            library.db()->run(QStringLiteral("UPDATE nodes SET url = ? WHERE id = ?"),
                              {QStringLiteral("http://127.0.0.1:9/"), site->id});
            library.refresh();
            ASSERT_TRUE(test::waitUntil([] { return screen()->drawnSlots().size() == 1; }));
            canvas().setSelection({site->id});
            press(Qt::Key_Return);
            ASSERT_TRUE(test::waitUntil(
                [&] {
                    auto* link = shownChild<LinkScreen>();
                    shown = link;
                    return link && link->grown() && link->status() == LinkScreen::Status::failed &&
                           link->isAncestorOf(QApplication::focusWidget());
                },
                20s));
        } else {
            ASSERT_EQ(library.addFiles({c.file}, folder.id, true, {}, QPointF(0, 0)).size(), 1);
            ASSERT_TRUE(test::waitUntil([] { return screen()->drawnSlots().size() == 1; }));
            canvas().setSelection({library.children(folder.id).value(0).id});
            press(Qt::Key_Return);
            ASSERT_TRUE(test::waitUntil(
                [&] {
                    shown = shownChild<ViewerScreen>();
                    return shown && shown->isAncestorOf(QApplication::focusWidget());
                },
                10s));
        }
        if (c.stops.contains(QStringLiteral("Notes"))) {
            PageTextView* notes = nullptr;
            ASSERT_TRUE(
                test::waitUntil([&] { return (notes = shown->findChild<PageTextView*>()) && notes->isVisible(); }));
        }
        QTest::qWait(100);
        const auto closed = qScopeGuard([&] {
            if (c.file.isEmpty())
                canvas().setOpenLink(std::nullopt);
            else
                Viewer::shared().close();
        });
        QWidget* from = nullptr;
        for (QWidget* stop : tabStopsIn(shown))
            if (spokenName(stop) == QString::fromUtf8(c.from) && !from) from = stop;
        ASSERT_NE(from, nullptr) << c.from;
        from->setFocus(Qt::TabFocusReason);
        QStringList walked = {spokenName(QApplication::focusWidget())};
        QWidget* beforeLast = nullptr;
        for (int i = 1; i < int(c.stops.size()); ++i) {
            if (i == int(c.stops.size()) - 1) beforeLast = QApplication::focusWidget();
            press(Qt::Key_Tab);
            QWidget* now = QApplication::focusWidget();
            walked << (now && shown->isAncestorOf(now) ? spokenName(now) : QStringLiteral("(outside)"));
        }
        EXPECT_EQ(walked, c.stops);
        // And Shift+Tab walks it back to the header's first control, from
        // the stop before the last (the notes keep Shift+Tab for their lists).
        ASSERT_NE(beforeLast, nullptr);
        beforeLast->setFocus(Qt::BacktabFocusReason);
        QStringList back = {spokenName(QApplication::focusWidget())};
        for (int i = 2; i < int(c.stops.size()); ++i) {
            press(Qt::Key_Backtab, Qt::ShiftModifier);
            QWidget* now = QApplication::focusWidget();
            back.prepend(now && shown->isAncestorOf(now) ? spokenName(now) : QStringLiteral("(outside)"));
        }
        EXPECT_EQ(back, c.stops.mid(0, c.stops.size() - 1));
        shown->grab().save(test::shotPath(QStringLiteral("details-tab-") + QString::fromLatin1(c.name)));
    }
}

// The details' Notes keep Tab for their lists; Ctrl+Tab goes on to the next
// control and Ctrl+Shift+Tab back to the one before, as their description
// says, and Escape out of them leaves the keyboard on the control before
// them, never on nothing.
TEST_F(AccessibilityDialogsTest, TheNotesAreLeftByCtrlTabAndEscapeOntoTheControlBefore)
{
    ItemDetails::registerWithViewers(); // as the application does at start-up
    Library& library = Library::shared();
    QTemporaryDir files;
    ASSERT_TRUE(files.isValid());
    const QString png = files.filePath(QStringLiteral("teal.png"));
    ASSERT_TRUE(test::writeFile(png, test::pngOf(320, 240, 0x008080)));
    const Node folder = showFolderOf("Noted", {});
    ASSERT_EQ(library.addFiles({png}, folder.id, true, {}, QPointF(0, 0)).size(), 1);
    ASSERT_TRUE(test::waitUntil([] { return screen()->drawnSlots().size() == 1; }));
    canvas().setSelection({library.children(folder.id).value(0).id});
    press(Qt::Key_Return);
    QWidget* shown = nullptr;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            shown = shownChild<ViewerScreen>();
            return shown && shown->isAncestorOf(QApplication::focusWidget());
        },
        10s));
    const auto closed = qScopeGuard([] { Viewer::shared().close(); });
    PageTextView* notes = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return (notes = shown->findChild<PageTextView*>()) && notes->isVisible(); }));
    EXPECT_EQ(spokenName(notes), "Notes");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(notes)->text(QAccessible::Description),
              "Ctrl+Tab goes to the next control, Ctrl+Shift+Tab to the one before");
    QWidget* title = nullptr;
    for (QWidget* stop : tabStopsIn(shown))
        if (spokenName(stop) == u"Title") title = stop;
    ASSERT_NE(title, nullptr);
    const auto onNotes = [&] {
        title->setFocus(Qt::TabFocusReason);
        press(Qt::Key_Tab);
        return QApplication::focusWidget() == notes;
    };
    ASSERT_TRUE(onNotes()) << "Tab from Title reaches the notes";

    // Tab stays in the notes; Ctrl+Shift+Tab leaves them for Title, Ctrl+Tab
    // for the stop after them.
    press(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), notes) << "Tab left the notes";
    press(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), title)
        << "Ctrl+Shift+Tab went to " << spokenName(QApplication::focusWidget()).toStdString();
    ASSERT_TRUE(onNotes());
    press(Qt::Key_Tab, Qt::ControlModifier);
    QWidget* after = QApplication::focusWidget();
    EXPECT_TRUE(after && after != notes && after != title && (after->focusPolicy() & Qt::TabFocus))
        << "Ctrl+Tab went to " << (after ? spokenName(after).toStdString() : "nothing");
    // Where Tab would go from the last stop: never onto the canvas the
    // viewer covers, which is out of the reader's tree and takes no keys.
    EXPECT_FALSE(after && (after == screen() || screen()->isAncestorOf(after)))
        << "Ctrl+Tab went onto the covered canvas, " << spokenName(after).toStdString();

    // Escape lets go of the notes onto Title, heard there once.
    ASSERT_TRUE(onNotes());
    Listener listener;
    press(Qt::Key_Escape);
    EXPECT_EQ(QApplication::focusWidget(), title)
        << "the keyboard is on "
        << (QApplication::focusWidget() ? spokenName(QApplication::focusWidget()).toStdString() : "nothing");
    QStringList heard;
    for (const Heard& one : Listener::of(QAccessible::Focus)) heard << one.name;
    EXPECT_EQ(heard, QStringList{"Title"});
    EXPECT_TRUE(Viewer::shared().node().has_value()) << "the Escape closed the viewer too";
}

// With an entry lit by the arrows, the keyboard is on it: a reader hears
// it, as a list item, and Return opens it rather than pressing Back. Each
// move of the keyboard is heard once, on what the keys then act on: Back
// as the view opens from the ask field, the entry's row when Escape puts
// its edit away, where Return opens it again.
TEST_F(AccessibilityDialogsTest, ReturnOpensTheMemoryEntryTheArrowsLit)
{
    showFolderOf("Remembering", {{NodeKind::page, "Anything"}});
    const std::optional<MemoryEntry> first = CoworkerMemory::store().save(
        std::nullopt, MemoryKind::profile, QStringLiteral("Likes short answers"), QStringLiteral("In a line"), {});
    const std::optional<MemoryEntry> second = CoworkerMemory::store().save(
        std::nullopt, MemoryKind::topic, QStringLiteral("Garden plans"), QStringLiteral("Beans in May"), {});
    ASSERT_TRUE(first && second);
    CoworkerMemory& memory = CoworkerMemory::shared();
    CoworkerLayer* const layer = openOnANewConversation();
    ASSERT_NE(layer, nullptr) << "the panel opens onto its ask field";
    const auto closed = qScopeGuard([&] {
        closeMemoryAndPanel();
        CoworkerMemory::store().forget(first->id);
        CoworkerMemory::store().forget(second->id);
    });
    const auto heardNames = [] {
        QStringList names;
        for (const Heard& one : Listener::of(QAccessible::Focus)) names << one.name;
        return names;
    };
    Listener listener;
    memory.showView();
    ASSERT_TRUE(test::waitUntil([&] {
        MemoryPanel* panel = layer->panel()->memoryPanel();
        return panel && panel->rows().size() >= 2 &&
               spokenName(QApplication::focusWidget()) == "Back to the conversation";
    })) << "the memory view opens onto Back";
    QTest::qWait(100);
    EXPECT_EQ(heardNames(), QStringList{"Back to the conversation"}) << heardFocus().join(" | ").toStdString();

    for (const QString& lit : {first->title, second->title}) {
        Listener::heard().clear();
        press(Qt::Key_Down);
        EXPECT_EQ(memory.highlight(), lit == first->title ? first->id : second->id);
        EXPECT_EQ(spokenName(QApplication::focusWidget()), lit) << "the keyboard follows the highlight";
        EXPECT_EQ(heardFocusedListItems(), QStringList{lit}) << heardFocus().join(" | ").toStdString();
    }
    press(Qt::Key_Up);
    EXPECT_EQ(spokenName(QApplication::focusWidget()), first->title);
    press(Qt::Key_Return);
    EXPECT_TRUE(memory.viewShown()) << "Return went to Back";
    EXPECT_TRUE(test::waitUntil([&] { return memory.editing() == first->id; })) << "Return did not open the lit entry";
    ASSERT_TRUE(test::waitUntil([&] {
        return layer->panel()->memoryPanel()->isAncestorOf(QApplication::focusWidget()) &&
               isTextInputWidget(QApplication::focusWidget());
    })) << "the editor has the keyboard in a field";

    Listener::heard().clear();
    press(Qt::Key_Escape);
    ASSERT_TRUE(test::waitUntil([&] { return !memory.editing(); })) << "Escape put the edit away";
    EXPECT_TRUE(memory.viewShown()) << "the first Escape leaves the view";
    ASSERT_TRUE(test::waitUntil([&] { return spokenName(QApplication::focusWidget()) == first->title; }))
        << "the keyboard is on " << spokenName(QApplication::focusWidget()).toStdString();
    QTest::qWait(100);
    EXPECT_EQ(heardNames(), QStringList{first->title}) << heardFocus().join(" | ").toStdString();
    EXPECT_EQ(memory.highlight(), first->id) << "the row with the keyboard is the lit one";
    press(Qt::Key_Return);
    EXPECT_TRUE(test::waitUntil([&] { return memory.editing() == first->id; })) << "Return opens it again";
}

// The memory editor's Kind, Forget and Done follow the note in the Tab
// order, both ways, and Space and Return press them through the window.
// Kind is heard by the kind it shows, as a button that opens a menu; its
// menu, opened from the keys, starts on its first row and the keys choose.
TEST_F(AccessibilityDialogsTest, TheMemoryEditorsButtonsAreTabStopsTheKeysPress)
{
    showFolderOf("Kinds of notes", {{NodeKind::page, "Anything"}});
    const std::optional<MemoryEntry> entry = CoworkerMemory::store().save(
        std::nullopt, MemoryKind::topic, QStringLiteral("Garden plans"), QStringLiteral("Beans in May"), {});
    ASSERT_TRUE(entry);
    CoworkerMemory& memory = CoworkerMemory::shared();
    CoworkerLayer* const layer = openOnANewConversation();
    ASSERT_NE(layer, nullptr) << "the panel opens onto its ask field";
    const auto closed = qScopeGuard([&] {
        MenuCenter::shared().close();
        closeMemoryAndPanel();
        CoworkerMemory::store().forget(entry->id);
    });
    memory.showView();
    const auto editing = [&] {
        memory.setEditing(entry->id);
        return test::waitUntil([&] {
            return layer->panel()->memoryPanel() &&
                   layer->panel()->memoryPanel()->isAncestorOf(QApplication::focusWidget()) &&
                   isTextInputWidget(QApplication::focusWidget());
        });
    };
    ASSERT_TRUE(editing()) << "the editor has the keyboard in its note";
    const auto keyboardOn = [] { return spokenName(QApplication::focusWidget()); };

    Listener listener;
    QStringList forward;
    for (int i = 0; i < 3; ++i) {
        press(Qt::Key_Tab);
        forward << keyboardOn();
    }
    EXPECT_EQ(forward, QStringList({"Topic", "Forget", "Done"}));
    QStringList heard;
    for (const Heard& one : Listener::of(QAccessible::Focus)) heard << one.name;
    EXPECT_EQ(heard, forward) << "each stop is heard once as it takes the keyboard";
    QStringList back;
    for (int i = 0; i < 2; ++i) {
        press(Qt::Key_Backtab, Qt::ShiftModifier);
        back << keyboardOn();
    }
    EXPECT_EQ(back, QStringList({"Forget", "Topic"}));
    QAccessibleInterface* kind = QAccessible::queryAccessibleInterface(QApplication::focusWidget());
    ASSERT_NE(kind, nullptr);
    EXPECT_EQ(kind->role(), QAccessible::ButtonMenu);
    EXPECT_TRUE(kind->state().hasPopup) << "Kind is heard to open a menu";
    EXPECT_EQ(kind->text(QAccessible::Description), "Choose what kind of note it is");

    // Space opens the menu on its first row; Down and Return choose the
    // second kind, and Kind is heard by it.
    const auto kindStored = [&](MemoryKind wanted) {
        return test::waitUntil([&] {
            const std::optional<MemoryEntry> stored = CoworkerMemory::store().entry(entry->id);
            return stored && stored->kind == wanted;
        });
    };
    press(Qt::Key_Space);
    ASSERT_TRUE(menuAtRest()) << "Space opened no menu";
    EXPECT_TRUE(MenuCenter::shared().current()->id.startsWith("memory-kind:"));
    ASSERT_TRUE(MenuCenter::shared().highlighted());
    EXPECT_EQ(*MenuCenter::shared().highlighted(), enabledMenuItems().front().id) << "the first row is lit";
    EXPECT_TRUE(kind->state().expanded);
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    press(Qt::Key_Return);
    EXPECT_TRUE(kindStored(MemoryKind::area)) << "the keys did not choose Area";
    EXPECT_TRUE(test::waitUntil([] { return !MenuCenter::shared().current(); }));
    EXPECT_EQ(spokenName(QApplication::focusWidget()), "Area") << "Kind is named by the kind it shows";
    // Return opens it too, and Escape closes it choosing nothing.
    press(Qt::Key_Return);
    ASSERT_TRUE(menuAtRest()) << "Return opened no menu";
    press(Qt::Key_Escape);
    EXPECT_TRUE(test::waitUntil([] { return !MenuCenter::shared().current(); }));
    EXPECT_TRUE(memory.editing()) << "the menu's Escape put the edit away";

    // Return on Done puts the edit away.
    press(Qt::Key_Tab);
    press(Qt::Key_Tab);
    ASSERT_EQ(keyboardOn(), "Done");
    press(Qt::Key_Return);
    EXPECT_TRUE(test::waitUntil([&] { return !memory.editing(); })) << "Return did not press Done";

    // Space on Forget forgets the note.
    ASSERT_TRUE(editing());
    press(Qt::Key_Tab);
    press(Qt::Key_Tab);
    ASSERT_EQ(keyboardOn(), "Forget");
    press(Qt::Key_Space);
    EXPECT_TRUE(test::waitUntil([&] { return !CoworkerMemory::store().entry(entry->id); }))
        << "Space did not press Forget";
}

} // namespace
