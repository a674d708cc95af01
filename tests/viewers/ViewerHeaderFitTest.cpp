#include "library/Node.h"
#include "platform/ByteSize.h"
#include "viewers/ViewerHeaderFit.h"
#include "viewers/ViewerScreen.h"

#include <gtest/gtest.h>

using namespace corbelia;
using namespace corbelia::ViewerHeaderFit;

TEST(ViewerHeaderFit, TheHeaderShowsWhatFitsItsRow)
{
    const Where window{false, false, false};
    const Where pane{true, false, false};
    const Where titled{true, true, false};
    const struct {
        const char* name;
        Room room;
        Where where;
        Decision expected;
    } cases[] = {
        // Not measured yet: everything, nothing cut.
        {"first layout", {0, 120, 200, 120, 0, 0}, window, {Fit::all, false, false}},
        // 8.8 × 4 + (200 + 39.6) + 120 + 120 = 514.8.
        {"all fits", {515, 120, 200, 120, 0, 0}, window, {Fit::all, false, false}},
        {"details do not", {514, 120, 200, 120, 0, 0}, window, {Fit::named, false, false}},
        {"nor the name", {300, 120, 200, 120, 0, 0}, window, {Fit::least, true, false}},
        {"without reduced details", {400, 120, 200, 120, 0, 0}, window, {Fit::named, false, false}},
        // A pane narrower than 462 never shows everything, below 440 never the name's details.
        {"pane under 462", {461, 60, 100, 40, 0, 0}, pane, {Fit::named, false, false}},
        {"pane under 440", {439, 60, 100, 40, 20, 0}, pane, {Fit::least, false, false}},
        // A pane's own title has no glyph and is never cut here.
        {"pane title", {100, 60, 300, 40, 0, 0}, titled, {Fit::least, false, true}},
        // Tucking follows the untucked pill's width, so it does not flip.
        {"tucks", {300, 80, 200, 0, 0, 200}, pane, {Fit::least, true, true}},
        {"stays untucked", {300, 80, 200, 0, 0, 0}, pane, {Fit::least, true, false}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(refit(c.room, c.where, Decision{}), c.expected) << c.name;
}

TEST(ViewerHeaderFit, FactsNameTheKindAndTheSize)
{
    Node node;
    node.title = QStringLiteral("Report.final.pdf");
    node.byteSize = 2'400'000;
    EXPECT_EQ(ViewerScreen::facts(node), QStringLiteral("PDF · ") + formatByteSize(2'400'000));
    node.byteSize.reset();
    EXPECT_EQ(ViewerScreen::facts(node), QStringLiteral("PDF"));
    node.title = QStringLiteral("Notes");
    EXPECT_EQ(ViewerScreen::facts(node), QString());
}
