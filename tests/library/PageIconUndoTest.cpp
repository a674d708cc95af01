// A page's icon changes are undone on the page's own history, the one the
// open-pages registry makes for it, once the page services are registered.

#include "LibraryFixture.h"

#include "pages/document/OpenPages.h"
#include "pages/document/PageServices.h"
#include "platform/UndoManager.h"

namespace corbelia::test {

namespace {

class PageIconUndoTest : public LibraryFixture {
protected:
    void SetUp() override
    {
        PageServices::registerWithLibrary();
        LibraryFixture::SetUp();
        insertNode(page, std::nullopt, NodeKind::page, QStringLiteral("Plan"), QStringLiteral("a0"));
        refresh();
    }
    void TearDown() override
    {
        OpenPages::shared().remove(page);
        LibraryFixture::TearDown();
    }
    const QString page = QStringLiteral("page-icon");
};

} // namespace

TEST_F(PageIconUndoTest, ChangeAndRemoveIconAreStepsOfThePagesHistory)
{
    EXPECT_EQ(OpenPages::shared().undoManager(page), nullptr); // none until first asked for
    library->setIcon(page, QStringLiteral("🌱"));
    UndoManager* history = OpenPages::shared().undoManager(page);
    ASSERT_NE(history, nullptr);
    EXPECT_EQ(history, &OpenPages::shared().history(page)); // one history per page
    EXPECT_TRUE(history->groupsByEvent());
    history->closeEventGroup();
    EXPECT_EQ(history->undoActionName(), QStringLiteral("Change Icon"));

    library->setIcon(page, std::nullopt);
    history->closeEventGroup();
    EXPECT_EQ(history->undoActionName(), QStringLiteral("Remove Icon"));

    history->undo();
    EXPECT_EQ(library->node(page)->icon, QStringLiteral("🌱"));
    history->undo();
    EXPECT_FALSE(library->node(page)->icon);
    history->redo();
    EXPECT_EQ(library->node(page)->icon, QStringLiteral("🌱"));

    // Forgetting the history drops its steps; the next change starts a new one.
    OpenPages::shared().remove(page);
    EXPECT_EQ(OpenPages::shared().undoManager(page), nullptr);
    library->setIcon(page, QStringLiteral("📌"));
    ASSERT_NE(OpenPages::shared().undoManager(page), nullptr);
    OpenPages::shared().undoManager(page)->closeEventGroup();
    EXPECT_EQ(OpenPages::shared().undoManager(page)->undoCount(), 1);

    // A page's history keeps its newest 100 steps.
    for (int i = 0; i < 100; ++i) {
        library->setIcon(page, i % 2 ? QStringLiteral("📌") : QStringLiteral("🌱"));
        OpenPages::shared().undoManager(page)->closeEventGroup();
    }
    EXPECT_EQ(OpenPages::shared().undoManager(page)->undoCount(), 100);
}

} // namespace corbelia::test
