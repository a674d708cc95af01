// What a page view tells the coworker of its selection: the settled
// selection's plain text after a moment, taken back by the view that wrote
// it, and let go of when the view leaves its window.

#include "pages/PageInteriorSupport.h"

#include "pages/editor/PageSelectionContext.h"
#include "pages/tools/PageSlashMenu.h"
#include "pages/tools/PageSuggest.h"
#include "support/TestSupport.h"
#include "support/TimerWait.h"

#include <gtest/gtest.h>

namespace corbelia::test {
namespace {

struct Published {
    std::vector<std::optional<QString>> writes;
    Published() {
        PageSelectionContext::writer() = [this](const std::optional<QString>& text) { writes.push_back(text); };
    }
    ~Published() { PageSelectionContext::writer() = {}; }
};

TEST(PageSelectionContext, PublishesTheSettledSelectionAndTakesBackOnlyItsOwn) {
    Published published;
    WindowedPage page(pageOf({para("  first words  "), para("second line")}), {});
    PageTextView* view = page.view();
    view->setFocus();
    // Quick changes of the selection make one write, of the last one, trimmed.
    page.page.caret(0, 5);
    page.page.caret(0, 15);
    EXPECT_TRUE(published.writes.empty()) << "written only once the selection settles";
    ASSERT_TRUE(waitUntil([&] { return !published.writes.empty(); }));
    EXPECT_EQ(published.writes, (std::vector<std::optional<QString>>{QStringLiteral("first words")}));
    // A caret takes it back.
    page.page.caret(3);
    ASSERT_TRUE(waitUntil([&] { return published.writes.size() == 2; }));
    EXPECT_EQ(published.writes.back(), std::nullopt);
    // A view that wrote nothing leaves the context alone, and a view without
    // the focus writes nothing.
    const auto settle = [] {
        return waitPastTimers(std::chrono::milliseconds(PageSelectionContext::delayMs + 100));
    };
    page.page.caret(5);
    ASSERT_TRUE(settle());
    view->clearFocus();
    page.page.caret(17, 23);
    ASSERT_TRUE(settle());
    EXPECT_EQ(published.writes.size(), 2u);
}

TEST(PageSelectionContext, LeavingTheWindowLetsGoOfTheSelectionAndThePopover) {
    Published published;
    WindowedPage page(pageOf({para("some words"), para("")}), {});
    PageTextView* view = page.view();
    view->setFocus();
    page.page.caret(0, 4);
    ASSERT_TRUE(waitUntil([&] { return !published.writes.empty(); }));
    EXPECT_EQ(published.writes.back(), QStringLiteral("some"));
    page.page.caret(11);
    view->slash().open();
    ASSERT_EQ(PageSuggest::shared().owner(), view);
    view->setParent(nullptr);
    EXPECT_EQ(published.writes.back(), std::nullopt);
    EXPECT_NE(PageSuggest::shared().owner(), view);
    // The caret's withdrawal that was to come is gone with the window.
    const size_t writes = published.writes.size();
    ASSERT_TRUE(waitPastTimers(std::chrono::milliseconds(PageSelectionContext::delayMs + 100)));
    EXPECT_EQ(published.writes.size(), writes);
    // It can join a window again.
    view->setParent(&page.window);
    EXPECT_EQ(view->window(), &page.window);
}

// The coworker reads a selection's chips by their labels and its tables by
// their cells' text; pictures are left out.
TEST(PageSelectionContext, ASelectionReadsChipsByTheirLabelsAndTablesByTheirCells) {
    Published published;
    const QString table =
        QStringLiteral(R"({"type":"table","content":[{"type":"tableRow","content":[{"type":"tableCell","content":[)") +
        para("a") + QStringLiteral("]}]}]}");
    WindowedPage page(pageOf({
                          QStringLiteral(R"({"type":"paragraph","content":[{"type":"text","text":"see "},)"
                                         R"({"type":"mention","attrs":{"id":"n1","label":"Plans"}},{"type":"text","text":" now"}]})"),
                          table,
                          QStringLiteral(R"({"type":"image","attrs":{"src":"a.png"}})"),
                          para("end"),
                      }),
                      {});
    page.view()->setFocus();
    page.page.caret(page.page.doc()->characterCount() - 1, 0);
    ASSERT_TRUE(waitUntil([&] { return !published.writes.empty(); }));
    EXPECT_EQ(published.writes.back(), QStringLiteral("see Plans now\na\n\nend"));
}

} // namespace
} // namespace corbelia::test
