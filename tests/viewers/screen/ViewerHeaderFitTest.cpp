#include "library/Node.h"
#include "platform/ByteSize.h"
#include "viewers/screen/ViewerHeaderFit.h"
#include "viewers/screen/ViewerScreen.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>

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

// Over a canvas the trail gets what the pill leaves, and the pill tucks as
// soon as the trail would keep less than 242 points.
TEST(ViewerHeaderFit, TheTrailHeaderSharesItsRowWithThePill)
{
    const double inf = std::numeric_limits<double>::infinity();
    // In a window the lead is 106 (clear of the window buttons), then 13.2
    // trailing and 26.4 between: 145.6 of every row is taken.
    const struct {
        const char* name;
        Room room;
        bool fullScreen;
        Trail current;
        Trail expected;
        double reserve = 0; // a menu bar in the window's top strip
    } cases[] = {
        {"pill not measured", {1000, 0, 0, 0, 0, 0}, false, {}, {inf, false}},
        {"first pill sets the room at once", {1000, 200, 0, 0, 0, 200}, false, {}, {654.4, false}},
        {"half a point is jitter", {1000.4, 200, 0, 0, 0, 200}, false, {654.4, false}, {654.4, false}},
        {"more moves it", {1001, 200, 0, 0, 0, 200}, false, {654.4, false}, {655.4, false}},
        {"full screen leads by 13.2", {1000, 200, 0, 0, 0, 200}, true, {}, {747.2, false}},
        // 587.6 − 145.6 − 200 = 242: the trail keeps its 242.
        {"just room", {587.6, 200, 0, 0, 0, 200}, false, {}, {242, false}},
        {"tucks below 242", {587.5, 200, 0, 0, 0, 200}, false, {}, {241.9, true}},
        // Tucked, the pill shrank to 120; the untucked 200 decides.
        {"stays tucked", {587.5, 120, 0, 0, 0, 200}, false, {241.9, true}, {321.9, true}},
        {"untucks with room for the whole pill", {600, 120, 0, 0, 0, 200}, false, {321.9, true}, {334.4, false}},
        {"unmeasured row", {0, 200, 0, 0, 0, 200}, false, {300, true}, {inf, true}},
        // A menu bar ending further right than the window buttons leads instead.
        {"a menu bar leads past the buttons", {1000, 200, 0, 0, 0, 200}, false, {}, {584.4, false}, 176},
        {"a short menu bar leaves the buttons' lead", {1000, 200, 0, 0, 0, 200}, false, {}, {654.4, false}, 90},
        {"full screen still clears the menu bar", {1000, 200, 0, 0, 0, 200}, true, {}, {584.4, false}, 176},
    };
    for (const auto& c : cases) {
        const Trail fit = refitTrail(c.room, c.fullScreen, c.current, c.reserve);
        EXPECT_EQ(fit.tucked, c.expected.tucked) << c.name;
        if (std::isinf(c.expected.room)) EXPECT_TRUE(std::isinf(fit.room)) << c.name;
        else EXPECT_NEAR(fit.room, c.expected.room, 1e-9) << c.name;
    }
}
