// What a page view tells the coworker of its selection: the settled
// selection's plain text after a moment, taken back by the view that wrote
// it, and let go of when the view leaves its window.

#include "pages/PageInteriorSupport.h"

#include "pages/editor/PageSelectionContext.h"
#include "pages/tools/PageSlashMenu.h"
#include "pages/tools/PageSuggest.h"
#include "support/TestSupport.h"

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
    EXPECT_TRUE(view->selectionContext().pending());
    ASSERT_TRUE(waitUntil([&] { return !published.writes.empty(); }));
    EXPECT_EQ(published.writes, (std::vector<std::optional<QString>>{QStringLiteral("first words")}));
    EXPECT_TRUE(view->selectionContext().wrote());
    // A caret takes it back.
    page.page.caret(3);
    ASSERT_TRUE(waitUntil([&] { return published.writes.size() == 2; }));
    EXPECT_EQ(published.writes.back(), std::nullopt);
    EXPECT_FALSE(view->selectionContext().wrote());
    // A view that wrote nothing leaves the context alone, and a view without
    // the focus writes nothing.
    page.page.caret(5);
    view->selectionContext().write();
    view->clearFocus();
    page.page.caret(17, 23);
    view->selectionContext().write();
    EXPECT_EQ(published.writes.size(), 2u);
}

TEST(PageSelectionContext, LeavingTheWindowLetsGoOfTheSelectionAndThePopover) {
    Published published;
    WindowedPage page(pageOf({para("some words"), para("")}), {});
    PageTextView* view = page.view();
    view->setFocus();
    page.page.caret(0, 4);
    view->selectionContext().write();
    EXPECT_EQ(published.writes.back(), QStringLiteral("some"));
    page.page.caret(11);
    view->slash().open();
    ASSERT_EQ(PageSuggest::shared().owner(), view);
    view->setParent(nullptr);
    EXPECT_EQ(published.writes.back(), std::nullopt);
    EXPECT_FALSE(view->selectionContext().pending());
    EXPECT_NE(PageSuggest::shared().owner(), view);
    // It can join a window again.
    view->setParent(&page.window);
    EXPECT_EQ(view->window(), &page.window);
}

} // namespace
} // namespace corbelia::test
