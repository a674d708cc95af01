/*
 * Drives the shared navigation history with real model, viewer and input events and checks which
 * places it keeps, skips or refuses. The fixture gives each test a fresh canvas model attached to
 * that history, over a library of plain folders, one page and one file. A test makes its changes
 * through a helper that waits for the history to catch up, then steps with back, forward or a key
 * or mouse event and reads the model and the stacks. History, viewer, library and shortcuts are
 * singletons, so setup resets them and teardown lets go of the model.
 */
#include "app/NavHistory.h"
#include "app/ShortcutKeys.h"
#include "canvas/model/CanvasModel.h"
#include "library/Library.h"
#include "platform/Defaults.h"
#include "palette/Palette.h"
#include "support/TestSupport.h"
#include "AppTestSupport.h"
#include "viewers/Viewer.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <gtest/gtest.h>
#include <memory>

using namespace corbelia;
using corbelia::test::makeNode;
using Place = NavHistory::Place;

namespace {

class NavHistoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Ids run from f0 to f119, enough for the test that visits f1 to f110 without running out
        // of folders.
        QHash<QString, Node> nodes;
        for (int i = 0; i < 120; ++i) {
            const QString id = QStringLiteral("f%1").arg(i);
            nodes.insert(id, makeNode(id, NodeKind::folder));
        }
        nodes.insert("page", makeNode("page", NodeKind::page, QString("f0")));
        nodes.insert("file", makeNode("file", NodeKind::file, QString("f0")));
        Library::shared().setNodes(nodes);
        // A file left open in the viewer would count as the current place, and the tests start
        // from the top level.
        Viewer::shared().close();
        // Removed before the load, so that a binding stored by an earlier test is not read back.
        Defaults::shared().remove("shortcutKeys");
        ShortcutKeys::shared().load();
        model = std::make_unique<CanvasModel>(Library::shared());
        history().attach(model.get());
    }
    void TearDown() override
    {
        Viewer::shared().close();
        // The history holds a raw pointer and outlives the fixture, so it is detached before the
        // model is destroyed.
        history().attach(nullptr);
    }
    static NavHistory& history() { return NavHistory::shared(); }
    // Makes a change and waits until the history has taken it in.
    void visit(const std::function<void()>& change)
    {
        // A change that leaves the place as it was passes the wait at once, which is why repeats
        // can go through here too. A failed wait ends this helper but not the test that called it.
        change();
        ASSERT_TRUE(test::waitUntil([&] { return history().current() == NavHistory::currentPlace(*model); }));
        QCoreApplication::processEvents();
    }
    void trash(const QString& id)
    {
        // Works on a copy and puts it back; the id must be in the library, since the lookup is
        // dereferenced unchecked.
        Node n = *Library::shared().node(id);
        n.deletedAt = Date(1.0);
        Library::shared().setNode(n);
    }
    std::unique_ptr<CanvasModel> model;
};

} // namespace

TEST_F(NavHistoryTest, RecordsVisitsAndNotRepeats)
{
    EXPECT_EQ(history().summary(), "current folder (top) back 0 forward 0");
    visit([&] { model->show(QString("f1")); });
    visit([&] { model->show(QString("f1")); });
    EXPECT_EQ(history().backStack().size(), 1u);
    visit([&] { model->setOpenPage(Library::shared().node(QString("page"))); });
    // The page stays open over the trash, so the place is still the page and nothing is added: the
    // back stack holds the top level and f1.
    visit([&] { model->setShowTrash(true); });
    EXPECT_EQ(history().summary(), "current page page back 2 forward 0");
    EXPECT_EQ(history().backStack().back(), Place::folder(QString("f1")));
}

TEST_F(NavHistoryTest, BackThenForwardReturnsAndANewVisitEmptiesForward)
{
    visit([&] { model->show(QString("f1")); });
    visit([&] { model->show(QString("f2")); });
    ASSERT_TRUE(history().back());
    EXPECT_EQ(model->folderID(), QString("f1"));
    // The model has already moved when back() returns; the stacks are read after pending events
    // have run.
    QCoreApplication::processEvents();
    EXPECT_EQ(history().forwardStack().size(), 1u);
    ASSERT_TRUE(history().forward());
    EXPECT_EQ(model->folderID(), QString("f2"));
    ASSERT_TRUE(history().back());
    QCoreApplication::processEvents();
    visit([&] { model->show(QString("f3")); });
    EXPECT_TRUE(history().forwardStack().empty());
    // The top level and f1: f2 was waiting in the forward stack and went with it when f3 was
    // visited.
    EXPECT_EQ(history().backStack().size(), 2u);
}

TEST_F(NavHistoryTest, KeepsAtMostAHundredPlaces)
{
    // The 110 visits leave behind the top level and f1 to f109, 110 places in all. The oldest ten,
    // the top level and f1 to f9, are dropped, so f10 is in front.
    for (int i = 1; i <= 110; ++i) visit([&] { model->show(QStringLiteral("f%1").arg(i)); });
    EXPECT_EQ(history().backStack().size(), 100u);
    EXPECT_EQ(history().backStack().front(), Place::folder(QString("f10")));
}

TEST_F(NavHistoryTest, DeadPlacesAreSkippedAndDropped)
{
    visit([&] { model->show(QString("f1")); });
    visit([&] { model->show(QString("f2")); });
    visit([&] { model->show(QString("f3")); });
    trash("f2");
    // Behind f3 lie the top level, f1 and f2; one step passes over the trashed f2 and lands on f1.
    ASSERT_TRUE(history().back());
    EXPECT_EQ(model->folderID(), QString("f1"));
    QCoreApplication::processEvents();
    trash("f1");
    // Only the top level is left behind f1: it is live and taken.
    EXPECT_TRUE(history().back());
    EXPECT_EQ(model->folderID(), std::nullopt);
    QCoreApplication::processEvents();
    EXPECT_FALSE(history().back());
    EXPECT_TRUE(history().backStack().empty());
}

TEST_F(NavHistoryTest, FilePlacesDifferByRouting)
{
    const Node file = *Library::shared().node(QString("file"));
    visit([&] { Viewer::shared().open(file, std::nullopt, std::nullopt, std::nullopt, true, true); });
    // The same file opened with one flag changed is a new place, so the stack holds the top level
    // and the first opening.
    visit([&] { Viewer::shared().open(file, std::nullopt, std::nullopt, std::nullopt, false, true); });
    ASSERT_EQ(history().backStack().size(), 2u);
    EXPECT_EQ(history().backStack().back(), Place::file("file", true));
    EXPECT_NE(Place::file("file", true), Place::file("file", false));
    EXPECT_NE(Place::folder(std::nullopt), Place::folder(QString("f1")));
}

TEST_F(NavHistoryTest, KeysButtonsAndBlocking)
{
    visit([&] { model->show(QString("f1")); });
    visit([&] { model->show(QString("f2")); });
    QKeyEvent back(QEvent::KeyPress, Qt::Key_BracketLeft, Qt::ControlModifier, "[");
    QKeyEvent forward(QEvent::KeyPress, Qt::Key_BracketRight, Qt::ControlModifier, "]");
    QKeyEvent shifted(QEvent::KeyPress, Qt::Key_BraceRight, Qt::ControlModifier | Qt::ShiftModifier, "}");
    QKeyEvent bare(QEvent::KeyPress, Qt::Key_BracketRight, Qt::NoModifier, "]");
    QMouseEvent side(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), Qt::BackButton, Qt::BackButton,
                     Qt::NoModifier);
    QMouseEvent middle(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), Qt::MiddleButton, Qt::MiddleButton,
                       Qt::NoModifier);
    // Refused events must leave the history alone: the next back still finds f1 directly behind
    // f2.
    EXPECT_FALSE(history().handle(&shifted));
    EXPECT_FALSE(history().handle(&bare));
    EXPECT_FALSE(history().handle(&middle));
    EXPECT_TRUE(history().handle(&back));
    EXPECT_EQ(model->folderID(), QString("f1"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(history().handle(&forward));
    EXPECT_EQ(model->folderID(), QString("f2"));
    QCoreApplication::processEvents();

    Palette::shared().open();
    EXPECT_TRUE(history().isBlocked());
    EXPECT_FALSE(history().handle(&side));
    Palette::shared().close();

    // The same key went back a moment ago; while a shortcut is being recorded it is left to the
    // recorder.
    ShortcutKeys::shared().setRecording(ShortcutKeys::Command::search);
    EXPECT_FALSE(history().handle(&back));
    ShortcutKeys::shared().setRecording(std::nullopt);

    // Landing on f1 also shows that neither refused event used up a step.
    EXPECT_TRUE(history().handle(&side));
    EXPECT_EQ(model->folderID(), QString("f1"));
}

TEST_F(NavHistoryTest, BackBoundToReturnAlsoTakesKeypadEnter)
{
    visit([&] { model->show(QString("f1")); });
    ShortcutKeys::shared().set(ShortcutKeys::Command::back, ShortcutKeys::Combo{36, "\r", true, false, false, false});
    // Qt reports keypad Enter as Key_Enter with the keypad modifier, not as Key_Return, so both
    // differences have to be allowed for when the binding is matched.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier, "\r");
    EXPECT_TRUE(history().handle(&enter));
    EXPECT_EQ(model->folderID(), std::nullopt);
    ShortcutKeys::shared().resetAll();
}
