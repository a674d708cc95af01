#pragma once

#include "app/AppCommands.h"
#include "app/KeyRouting.h"
#include "app/RootView.h"
#include "app/Sheets.h"
#include "app/VeilBlur.h"
#include "canvas/view/Dock.h"
#include "interface/Glass.h"
#include "canvas/model/CanvasModel.h"
#include "interface/InterfaceServices.h"
#include "library/Library.h"
#include "library/Node.h"
#include "platform/Defaults.h"
#include "platform/UndoManager.h"
#include "support/TestSupport.h"

#include <QMenuBar>
#include <QTest>
#include <gtest/gtest.h>

namespace corbelia::test {

// A node of the in-memory library, titled with its id.
inline Node makeNode(const QString& id, NodeKind kind, const std::optional<QString>& parent = std::nullopt)
{
    Node n;
    n.id = id;
    n.kind = kind;
    n.parentID = parent;
    n.title = id;
    return n;
}

// A new, empty folder at the library's top, shown on the canvas.
inline Node showNewFolder(CanvasModel& canvas, const QString& title)
{
    Library& library = Library::shared();
    std::optional<Node> folder = library.newNode(NodeKind::folder, title, std::nullopt, {9000, 9000});
    EXPECT_TRUE(folder);
    if (!folder) return {};
    library.undo().closeEventGroup();
    canvas.show(folder->id);
    EXPECT_TRUE(waitUntil([&] { return canvas.folderID() == folder->id; }));
    return *folder;
}

// Whether the glass on the window's surface (the canvas's dock) draws its
// flat stand-in, as it does while the window has settled under its veil.
inline bool surfaceGlassStandsIn(const RootView& root)
{
    const auto* dock = root.findChild<Dock*>();
    EXPECT_TRUE(dock);
    return dock && GlassBackground::standsIn(dock);
}

// The blur the window lays over what fades under its veil.
inline VeilBlur& veilBlurOf(const RootView& root)
{
    auto* blur = root.findChild<VeilBlur*>();
    EXPECT_TRUE(blur);
    return *blur;
}

// The application's one window over the test library, as the application
// makes it (its key routing, and the menu bar with the commands and their
// keys), shown and with its library open, the first-run sheet kept away (a
// new library raises it), as a suite of window tests opens it once. The
// caller deletes it.
inline RootView* openTestWindow(QSize size = {})
{
    KeyRouting::install();
    InterfaceServices::registerWithLibrary(); // as the application does at start-up
    Sheets::registerWithPages();
    Defaults::shared().set("onboarded." + Library::shared().root(), true);
    auto* root = new RootView;
    AppCommands::install(new QMenuBar(root), root);
    if (size.isValid()) root->resize(size);
    root->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(root));
    EXPECT_TRUE(waitUntil([] { return Library::shared().db() != nullptr; }));
    return root;
}

// A suite of window tests over one window, opened for the suite; each test
// starts with it active, since keys reach only the active window and a
// window an earlier test showed and closed leaves none active.
class WindowSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() { root = openTestWindow({1200, 800}); }
    static void TearDownTestSuite()
    {
        delete root;
        root = nullptr;
    }
    void SetUp() override
    {
        root->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(root));
    }

    static inline RootView* root = nullptr;
};

} // namespace corbelia::test
