#include "canvas/CanvasScreenFixture.h"

#include "canvas/view/Breadcrumb.h"
#include "canvas/view/CanvasChrome.h"
#include "canvas/view/CanvasScreen.h"
#include "canvas/cards/CardFaces.h"
#include "canvas/cards/KindFaces.h"
#include "canvas/view/Dock.h"
#include "canvas/view/RenameField.h"
#include "canvas/cards/Fans.h"
#include "chrome/CrumbTitle.h"
#include "chrome/ChromeServices.h"
#include "chrome/UpdateChip.h"
#include "interface/TooltipCenter.h"
#include "interface/Glass.h"
#include "interface/ZoomControl.h"
#include "library/Library.h"
#include "library/SQLite.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>
#include <cmath>

namespace corbelia::test {

namespace {

constexpr double inf = ChromeLayout::unbounded;

// The canvas screen with its chrome.
class CanvasChromeTest : public CanvasScreenTest {
protected:
    using CanvasScreenTest::click;
    // A chain of folders, each inside the one before; returns their ids.
    QStringList chain(const QStringList& titles)
    {
        QStringList ids;
        std::optional<QString> parent;
        for (const QString& title : titles) {
            const Node n = add(NodeKind::folder, QPointF(0, 0), parent, title);
            ids.append(n.id);
            parent = n.id;
        }
        return ids;
    }
    void show(QSize size = QSize(1000, 700))
    {
        screen->resize(size);
        screen->show();
        model->setViewport(QSizeF(size));
        model->moveCamera({0, 0, 1}, false, std::nullopt);
        settle();
        screen->chrome().layout();
    }
    void click(QWidget* widget)
    {
        const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
        QMouseEvent press(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(widget, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(widget, &release);
    }
};

} // namespace

TEST(ChromeLayoutRules, WidthsDecideWhatFits)
{
    struct Case {
        double width;
        bool fullScreen;
        double crumbRoom;
        bool home, back, lifts, compact;
    };
    // Actions 100, dock 300, zoom 160 wide; room = width - inset - 13.2 - 26.4 - 100.
    // Home needs a room of 246.4, Back 123.2; the dock is compact up to 770;
    // the zoom pill lifts over the dock's band below a width of 664, where
    // its left edge, 13.2 + 160 + 8.8 from the right, meets the dock's
    // right edge at (300 + width) / 2.
    const Case cases[] = {
        {0, false, inf, true, true, false, false},              // before the first pass
        {1000, false, 1000 - 106 - 139.6, true, true, false, false},
        {106 + 139.6 + 246.5, false, 246.5, true, true, true, true}, // Home just fits
        {106 + 139.6 + 246.3, false, 246.3, false, true, true, true},
        {106 + 139.6 + 123.3, false, 123.3, false, true, true, true}, // Back just fits
        {106 + 139.6 + 123.1, false, 123.1, false, false, true, true},
        {663.9, false, 663.9 - 245.6, true, true, true, true},
        {664.1, false, 664.1 - 245.6, true, true, false, true}, // just past where the edges meet
        {770, false, 770 - 245.6, true, true, false, true},    // compact dock at 770
        {770.5, false, 770.5 - 245.6, true, true, false, false},
        {1000, true, 1000 - 13.2 - 139.6, true, true, false, false},
        {600, true, 600 - 13.2 - 139.6, true, true, true, true},
    };
    for (const Case& c : cases) {
        const ChromeLayout l = ChromeLayout::make(c.width, c.fullScreen, true, c.width > 0 ? 100 : 0, 300, 160);
        if (std::isinf(c.crumbRoom))
            EXPECT_TRUE(std::isinf(l.crumbRoom)) << c.width;
        else
            EXPECT_NEAR(l.crumbRoom, c.crumbRoom, 1e-9) << c.width;
        EXPECT_EQ(l.showsHome, c.home) << c.width;
        EXPECT_EQ(l.showsBack, c.back) << c.width;
        EXPECT_EQ(l.compactDock, c.compact) << c.width;
        EXPECT_EQ(l.liftsZoom, c.lifts) << c.width;
    }
    // The count keeps left of the dock; the space pill gives up the crumbs' reserve.
    const ChromeLayout l = ChromeLayout::make(1000, false, true, 100, 300, 160);
    EXPECT_NEAR(l.countMaxWidth, (1000 - 300) / 2.0 - 17.6 - 8.8, 1e-9);
    EXPECT_NEAR(l.spaceRoom, l.crumbRoom - 61.6 - 52.8, 1e-9);
    EXPECT_NEAR(ChromeLayout::make(1000, false, false, 100, 300, 160).spaceRoom, l.crumbRoom, 1e-9);
    EXPECT_EQ(ChromeLayout::make(300, false, false, 100, 300, 160).countMaxWidth, 0);
}

TEST(BreadcrumbFit, FoldsTheMiddleLevelsFirst)
{
    const QStringList five = {"Work", "Clients", "Acme", "Projects", "Launch"};
    const auto w = [](const QString& t, double cap) {
        return std::clamp(Breadcrumb::crumbTextWidth(t) + 21.6, 52.8, cap);
    };
    double all = 0;
    for (qsizetype i = 0; i < five.size(); ++i) all += w(five[i], i == 4 ? 352 : 198);
    all += 8.8 * 4;
    const double ellipsis = std::max(52.8, Breadcrumb::crumbTextWidth("…") + 21.6);
    // Everything fits: nothing hidden.
    EXPECT_EQ(Breadcrumb::fit(five, all), Breadcrumb::Fit{});
    // One point short: "Clients" folds first.
    EXPECT_EQ(Breadcrumb::fit(five, all - 1).hidden, std::optional(std::pair(1, 1)));
    // Only the top-most, "…" and the shown folder.
    const double last = w("Work", 198) + ellipsis + w("Launch", 352) + 2 * 8.8;
    EXPECT_EQ(Breadcrumb::fit(five, last).hidden, std::optional(std::pair(1, 3)));
    // Too narrow even for that: only the current folder.
    EXPECT_TRUE(Breadcrumb::fit(five, 100).onlyCurrent);
    // Two levels never fold; no width means nothing hidden.
    EXPECT_EQ(Breadcrumb::fit({"A", "B"}, 10), Breadcrumb::Fit{});
    EXPECT_EQ(Breadcrumb::fit(five, 0), Breadcrumb::Fit{});
}

TEST_F(CanvasChromeTest, CountReadsItemsOrTheSelection)
{
    show();
    EXPECT_EQ(screen->chrome().countText(), "0 items");
    const Node one = add(NodeKind::page, QPointF(0, 0));
    EXPECT_EQ(screen->chrome().countText(), "1 item");
    add(NodeKind::page, QPointF(300, 0));
    const Node three = add(NodeKind::page, QPointF(600, 0));
    model->select({one.id, three.id}, true);
    EXPECT_EQ(screen->chrome().countText(), "2 selected");
    EXPECT_EQ(screen->chrome().spaceName(), library->space()->name);
}

TEST_F(CanvasChromeTest, FramesAreReportedUnderTheirKeys)
{
    show();
    const QHash<QString, QRectF> frames = model->chromeFrames();
    for (const char* key : {"dock", "upload", "zoom", "actions", "space", "count"})
        EXPECT_TRUE(frames.contains(QString::fromLatin1(key))) << key;
    EXPECT_FALSE(frames.contains("home")); // the top level shows no crumbs
    // The dock is centred along the bottom, 13.2 up.
    const QRectF dock = frames.value("dock");
    EXPECT_NEAR(dock.center().x(), 500, 1);
    EXPECT_NEAR(dock.bottom(), 700 - 13.2, 1);
    shoot(*screen, "chrome-dock");
    // A compact window shows the dock's symbols only.
    show(QSize(760, 600));
    EXPECT_TRUE(screen->chrome().dock().compact());
    EXPECT_LT(model->chromeFrames().value("dock").width(), dock.width());
    shoot(*screen, "chrome-dock-compact");
}

TEST_F(CanvasChromeTest, BreadcrumbFoldsADeepTrailAndNavigates)
{
    const QStringList ids = chain({"Work", "Clients", "Acme Corporation", "Projects 2026", "Spring launch campaign",
                                   "Drafts"});
    model->show(ids.last());
    show(QSize(820, 600));
    Breadcrumb& trail = screen->chrome().breadcrumb();
    const QStringList titles = trail.shownTitles();
    ASSERT_GE(titles.size(), 3);
    EXPECT_EQ(titles.first(), "Work");
    EXPECT_EQ(titles.last(), "Drafts");
    EXPECT_TRUE(titles.contains("…"));
    EXPECT_TRUE(model->chromeFrames().contains("trail"));
    EXPECT_TRUE(model->chromeFrames().contains("crumb:" + ids.first()));
    shoot(*screen, "chrome-breadcrumb-folded");
    // A click on the top-most crumb shows that folder; Home the top level.
    auto* top = trail.findChild<QWidget*>("crumb:" + ids.first());
    ASSERT_TRUE(top);
    click(top);
    EXPECT_EQ(model->folderID(), ids.first());
    click(&screen->chrome().home());
    EXPECT_FALSE(model->folderID());
}

TEST_F(CanvasChromeTest, RenamingTheShownFolderInItsCrumb)
{
    const QStringList ids = chain({"Trips"});
    model->show(ids.first());
    show();
    CrumbTitle* title = screen->chrome().breadcrumb().titleCrumb();
    ASSERT_TRUE(title);
    EXPECT_EQ(title->shownTitle(), "Trips");
    title->startEditing();
    ASSERT_TRUE(title->field());
    EXPECT_EQ(title->field()->text(), "Trips");
    // Once the field has the keyboard, typed keys replace the whole title.
    ASSERT_TRUE(waitUntil([&] { return title->field()->hasFocus(); }));
    EXPECT_EQ(title->field()->selectedText(), "Trips");
    title->field()->setText("   ");
    title->commit();
    EXPECT_EQ(library->node(ids.first())->title, "Trips"); // spaces only: nothing saved
    title->startEditing();
    title->field()->setText("Summer trips");
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(title->field(), &escape);
    EXPECT_FALSE(title->editing());
    EXPECT_EQ(library->node(ids.first())->title, "Trips");
    title->startEditing();
    EXPECT_EQ(title->field()->text(), "Trips"); // starts again from the title, not the abandoned text
    title->field()->setText("Summer trips");
    Q_EMIT title->field()->returnPressed();
    EXPECT_EQ(library->node(ids.first())->title, "Summer trips");
}

TEST_F(CanvasChromeTest, NewPageFromTheDockOpensItsTitleField)
{
    show();
    GlassButton* page = screen->chrome().dock().button(1);
    ASSERT_TRUE(page);
    click(page);
    ASSERT_EQ(library->children(std::nullopt).size(), 1);
    const Node made = library->children(std::nullopt).first();
    EXPECT_EQ(made.kind, NodeKind::page);
    EXPECT_EQ(model->renaming(), made.id);
    EXPECT_EQ(model->selection(), QSet<QString>{made.id});
    ASSERT_TRUE(screen->renameField());
    ASSERT_TRUE(waitUntil([&] { return screen->renameField()->isVisible(); }));
    shoot(*screen, "canvas-rename-card");
    EXPECT_EQ(model->renaming(), made.id);
    // The new page is nameless: its field starts empty under the prompt, so
    // typed keys make the whole title.
    EXPECT_EQ(made.title, "Corbelia");
    EXPECT_EQ(screen->renameField()->text(), QString());
    EXPECT_EQ(screen->renameField()->placeholderText(), "Corbelia");
    screen->renameField()->setText("Plans");
    Q_EMIT screen->renameField()->returnPressed();
    EXPECT_EQ(library->node(made.id)->title, "Plans");
    EXPECT_FALSE(model->renaming());
}

TEST_F(CanvasChromeTest, ACardsTitleFieldStartsFromTheTitleItsCardShows)
{
    const struct {
        NodeKind kind;
        const char* title;
        const char* initial;
    } cases[] = {
        {NodeKind::page, "Corbelia", ""},
        {NodeKind::page, " \t ", ""},
        {NodeKind::page, "Plans", "Plans"},
        {NodeKind::folder, "New folder", "New folder"},
        {NodeKind::link, "example.org", "example.org"},
    };
    QStringList ids;
    for (const auto& c : cases) ids.append(add(c.kind, {ids.size() * 300.0, 0}, std::nullopt, c.title).id);
    show();
    for (qsizetype i = 0; i < ids.size(); ++i) {
        model->setRenaming(ids[i]);
        ASSERT_TRUE(waitUntil([&] { return screen->renameField() && screen->renameField()->key() == ids[i]; }));
        EXPECT_EQ(screen->renameField()->text(), QString::fromUtf8(cases[i].initial)) << cases[i].title;
        // Typed keys replace the whole title.
        ASSERT_TRUE(waitUntil([&] { return screen->renameField()->hasFocus(); })) << cases[i].title;
        EXPECT_EQ(screen->renameField()->selectedText(), QString::fromUtf8(cases[i].initial)) << cases[i].title;
        model->setRenaming(std::nullopt);
        ASSERT_TRUE(waitUntil([&] { return !screen->renameField(); }));
    }
}

// A file's title field picks its name without the extension, so that what
// is typed keeps the extension; a name that is all extension, or has none,
// is picked whole.
TEST_F(CanvasChromeTest, AFilesTitleFieldPicksTheNameBeforeItsExtension)
{
    const struct {
        const char* name;
        const char* picked;
        const char* renamed;
    } cases[] = {
        {"Report.pdf", "Report", "Summary.pdf"},
        {"Photo.JPG", "Photo", "Summary.JPG"},
        {"archive.tar.gz", "archive.tar", "Summary.gz"},
        {"README", "README", "Summary"},
        {".pdf", ".pdf", "Summary"},
    };
    QStringList ids;
    for (const auto& c : cases) {
        const QString name = QString::fromUtf8(c.name);
        ASSERT_TRUE(test::writeFile(root + u'/' + name, "contents"));
        ids.append(insertNode(newNodeID(), std::nullopt, NodeKind::file, name,
                              QStringLiteral("a%1").arg(ids.size()), name));
    }
    refresh();
    show();
    for (qsizetype i = 0; i < ids.size(); ++i) {
        model->select({ids[i]}, true);
        model->setRenaming(ids[i]);
        ASSERT_TRUE(waitUntil([&] { return screen->renameField() && screen->renameField()->key() == ids[i]; }));
        RenameField* field = screen->renameField();
        ASSERT_TRUE(waitUntil([&] { return field->hasFocus() && field->selectedText() == cases[i].picked; }))
            << cases[i].name << " picked " << field->selectedText().toStdString();
        QTest::keyClicks(field, QStringLiteral("Summary"));
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_EQ(library->node(ids[i])->title, QString::fromUtf8(cases[i].renamed)) << cases[i].name;
        ASSERT_TRUE(waitUntil([&] { return !screen->renameField(); })) << cases[i].name;
    }
}

// An untitled fan's field prompts with the name its card shows.
TEST_F(CanvasChromeTest, AnUntitledFansTitleFieldPromptsFan)
{
    QStringList ids;
    for (int i = 0; i < 2; ++i) ids.append(add(NodeKind::page, {i * 300.0, 0}, std::nullopt, "Plans").id);
    const std::optional<QString> fan = Fans::shared().make(ids, QString(), QPointF(0, 0));
    ASSERT_TRUE(fan);
    show();
    model->refreshCards();
    model->setRenaming(CanvasModel::fanKey(*fan));
    ASSERT_TRUE(waitUntil([&] { return screen->renameField() != nullptr; }));
    EXPECT_EQ(screen->renameField()->text(), QString());
    EXPECT_EQ(screen->renameField()->placeholderText(), "Fan");
    model->setRenaming(ids.first());
    ASSERT_TRUE(waitUntil([&] { return screen->renameField() && screen->renameField()->key() == ids.first(); }));
    EXPECT_EQ(screen->renameField()->placeholderText(), "Corbelia");
}

TEST_F(CanvasChromeTest, DraggingADockButtonPlacesTheItemWhereItIsDropped)
{
    show();
    GlassButton* folder = screen->chrome().dock().button(0);
    const auto send = [&](QEvent::Type type, QPointF inScreen, Qt::MouseButtons buttons) {
        const QPointF local = folder->mapFrom(screen.get(), inScreen);
        QMouseEvent e(type, local, folder->mapToGlobal(local), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      buttons, Qt::NoModifier);
        QApplication::sendEvent(folder, &e);
    };
    const QPointF start = folder->mapTo(screen.get(), QPointF(folder->width() / 2.0, folder->height() / 2.0));
    send(QEvent::MouseButtonPress, start, Qt::LeftButton);
    send(QEvent::MouseMove, QPointF(300, 250), Qt::LeftButton);
    ASSERT_TRUE(screen->chrome().dock().placing());
    shoot(*screen, "chrome-dock-placing");
    send(QEvent::MouseButtonRelease, QPointF(300, 250), Qt::NoButton);
    EXPECT_FALSE(screen->chrome().dock().placing());
    ASSERT_TRUE(waitUntil([&] { return library->children(std::nullopt).size() == 1; }));
    const Node made = library->children(std::nullopt).first();
    EXPECT_EQ(made.kind, NodeKind::folder);
    const QPointF expected = model->canvasPoint(QPointF(300, 250));
    EXPECT_NEAR(made.x, expected.x(), 1);
    EXPECT_NEAR(made.y, expected.y(), 1);
    // The click that ends the drag makes no second folder.
    QCoreApplication::processEvents();
    EXPECT_EQ(library->children(std::nullopt).size(), 1);
}

} // namespace corbelia::test

namespace corbelia::test {

// From the paper to the database: make a folder and a page, open the
// folder with a click on its card, make and name a page inside it in place,
// rename the folder's card in place from the top level, and go back with
// the breadcrumb, reading the database after each step.
TEST_F(CanvasChromeTest, MakeOpenRenameAndGoBackEndToEnd)
{
    const auto row = [&](const QString& id) {
        SQLite db(root + QStringLiteral("/.corbelia/library.sqlite"));
        std::pair<QString, std::optional<QString>> found;
        db.query<int>(QStringLiteral("SELECT title, parent_id FROM nodes WHERE id = ?"), {id},
                      [&](SQLite::Statement& s) {
                          found = {s.string(0), s.text(1)};
                          return 0;
                      });
        return found;
    };
    const Node folder = add(NodeKind::folder, QPointF(-200, 0), std::nullopt, QStringLiteral("Projects"));
    const Node page = add(NodeKind::page, QPointF(200, 0), std::nullopt, QStringLiteral("Notes"));
    show();
    EXPECT_EQ(row(folder.id).first, "Projects");
    EXPECT_EQ(row(page.id).first, "Notes");

    // A click on the folder's card opens it.
    const QPointF onFolder = model->viewPoint(QPointF(-200, 0));
    QMouseEvent press(QEvent::MouseButtonPress, onFolder, screen->mapToGlobal(onFolder), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(screen.get(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, onFolder, screen->mapToGlobal(onFolder), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(screen.get(), &release);
    ASSERT_TRUE(waitUntil([&] { return model->folderID() == folder.id; }));
    screen->chrome().layout();
    EXPECT_TRUE(screen->showsEmptyMessage());

    // New page from the dock, named in place.
    click(screen->chrome().dock().button(1));
    ASSERT_TRUE(model->renaming());
    const QString inner = *model->renaming();
    EXPECT_EQ(row(inner).second, folder.id);
    ASSERT_TRUE(waitUntil([&] { return screen->renameField() != nullptr; }));
    screen->renameField()->setText("Kick-off");
    Q_EMIT screen->renameField()->returnPressed();
    EXPECT_EQ(row(inner).first, "Kick-off");
    shoot(*screen, "e2e-inside-folder");

    // Back with the breadcrumb's Back circle: the top level again.
    click(&screen->chrome().back());
    ASSERT_TRUE(waitUntil([&] { return !model->folderID(); }));

    // Renaming the folder's card in place.
    model->setRenaming(folder.id);
    ASSERT_TRUE(waitUntil([&] { return screen->renameField() != nullptr; }));
    EXPECT_EQ(screen->renameField()->text(), "Projects");
    screen->renameField()->setText("Projects 2027");
    Q_EMIT screen->renameField()->returnPressed();
    EXPECT_EQ(row(folder.id).first, "Projects 2027");
    EXPECT_EQ(row(page.id).first, "Notes");
    shoot(*screen, "e2e-back-at-top");
}

namespace {

// The chrome with a stand-in updater behind the chip.
class UpdateChipTest : public CanvasChromeTest {
protected:
    void SetUp() override
    {
        // The chip hears of the updater from the moment it is made.
        m_guards.emplace(&surfaces, &updates);
        CanvasChromeTest::SetUp();
    }
    void TearDown() override
    {
        CanvasChromeTest::TearDown();
        m_guards.reset();
    }
    test::StandInSurfaces surfaces;
    test::StandInUpdates updates{surfaces};

private:
    struct Guards {
        Guards(CanvasSurfaces* s, ChromeUpdates* u) : surfaces(s), updates(u) {}
        ScopedProvider<CanvasSurfaces> surfaces;
        ScopedProvider<ChromeUpdates> updates;
    };
    std::optional<Guards> m_guards;
};

} // namespace

TEST_F(UpdateChipTest, ShowsOnlyWhileAnUpdateIsReadyAndRaisesItsPanel)
{
    show();
    UpdateChip& chip = screen->chrome().updateChip();
    const QRectF actionsAlone = model->chromeFrames().value("actions");
    EXPECT_TRUE(chip.isHidden());

    updates.isReady = true;
    updates.shownVersion = QStringLiteral("2.4");
    updates.changed();
    ASSERT_FALSE(chip.isHidden());
    const QRect pill = screen->chrome().actionsPill().geometry();
    EXPECT_EQ(chip.geometry().right() + 1, pill.left() - 9) << "8.8 apart, on whole points";
    EXPECT_EQ(chip.geometry().center().y(), pill.center().y());
    EXPECT_EQ(chip.button().title(), QStringLiteral("Update"));
    auto* tip = chip.button().findChild<TooltipAttachment*>();
    ASSERT_TRUE(tip);
    EXPECT_EQ(tip->label(), QStringLiteral("Corbelia 2.4 is ready"));
    EXPECT_EQ(tip->side(), TooltipSide::bottom);
    EXPECT_EQ(UpdateChip::tip({}), QStringLiteral("A new version is ready"));
    // The trail makes room for the chip with the actions.
    const QRectF actions = model->chromeFrames().value("actions");
    EXPECT_NEAR(actions.right(), actionsAlone.right(), 0.02);
    EXPECT_LT(actions.left(), actionsAlone.left() - chip.width());
    EXPECT_FALSE(chip.button().active());
    shoot(*screen, "chrome-update-chip");

    click(&chip.button());
    EXPECT_EQ(updates.raised, 1);
    EXPECT_TRUE(chip.button().active()) << "lit while its panel is up";

    // Covered by a screen, the top row goes and the chip with it.
    model->setShowTrash(true);
    screen->chrome().layout();
    EXPECT_FALSE(chip.isVisible());
    model->setShowTrash(false);
    screen->chrome().layout();
    EXPECT_TRUE(chip.isVisible());

    updates.isReady = false;
    surfaces.updatePanel = false;
    updates.changed();
    EXPECT_TRUE(chip.isHidden());
    EXPECT_NEAR(model->chromeFrames().value("actions").left(), actionsAlone.left(), 0.02);
}

} // namespace corbelia::test
