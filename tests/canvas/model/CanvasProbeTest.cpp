/*
 * Pins down the slow-pass probe, from its text setting to its life inside a canvas model. The
 * first two tests call static functions with tables of inputs, so they need neither a model nor a
 * clock. The last one swaps in a pass source under the test's control and starts the model's probe
 * without and then with the driver variable. It plays passes by calling the stored handler with
 * true to open one and false to close it.
 */
#include "canvas/CanvasFixture.h"
#include "canvas/model/CanvasProbe.h"

#include <gtest/gtest.h>

using namespace corbelia;

namespace {

TEST(CanvasProbe, TheThresholdIsReadAsADecimalNumberElse25)
{
    // A set "0" counts as a number and stays 0, while unset, empty or partly numeric text such as
    // "12ms" falls back to 25.
    const std::pair<std::optional<QString>, double> cases[] = {
        {std::nullopt, 25}, {QStringLiteral("5"), 5}, {QStringLiteral("0"), 0}, {QStringLiteral("2.5"), 2.5},
        {QStringLiteral("fast"), 25}, {QStringLiteral(""), 25}, {QStringLiteral("12ms"), 25},
    };
    for (const auto& [text, threshold] : cases)
        EXPECT_EQ(CanvasProbe::threshold(text), threshold) << text.value_or(QStringLiteral("(unset)")).toStdString();
}

TEST(CanvasProbe, OnlyPassesAboveTheThresholdAreWrittenWithTheCanvasState)
{
    struct Case {
        double elapsed;
        double threshold;
        const char* line; // none: not written
    };
    // The comparison is strict and uses the unrounded time: 25.1 over 25 is written although it
    // prints as 25, and 25.0 is not. The printed time is the nearest whole number, so 6.6 gives 7
    // and 0.01 gives 0.
    const Case cases[] = {
        {25.0, 25, nullptr},
        {25.1, 25, "canvas slow pass 25 ms (zoom 0.15, cards 40, overview on): cull; cards 40"},
        {3, 25, nullptr},
        {0.01, 0, "canvas slow pass 0 ms (zoom 0.15, cards 40, overview on): cull; cards 40"},
        {0, 0, nullptr},
        {6.6, 5, "canvas slow pass 7 ms (zoom 0.15, cards 40, overview on): cull; cards 40"},
    };
    for (const Case& c : cases) {
        const std::optional<QString> line = CanvasProbe::slowPassLine(c.elapsed, c.threshold, 0.15, 40, true,
                                                                      {QStringLiteral("cull"), QStringLiteral("cards 40")});
        if (c.line)
            EXPECT_EQ(line, QString::fromUtf8(c.line)) << c.elapsed;
        else
            EXPECT_FALSE(line) << c.elapsed;
    }
    EXPECT_EQ(CanvasProbe::slowPassLine(30, 25, 1, 0, false, {}),
              QStringLiteral("canvas slow pass 30 ms (zoom 1.00, cards 0, overview off): "));
}

class CanvasProbeModel : public test::CanvasFixture {};

// A pass observer that keeps the handlers it is given, and a clock a test moves.
class HeldPasses final : public LoopPasses {
public:
    double clock = 100;
    std::vector<std::function<void(bool)>> observers;
    void observe(std::function<void(bool)> handler) override { observers.push_back(std::move(handler)); }
    double threadCPU() override { return clock; }
};

// Without the driver nothing is observed; with it one observer measures the
// passes, and the notes of a pass never reach the next one.
TEST_F(CanvasProbeModel, TheProbeObservesPassesOnlyInDrivenRunsAndStartsEachPassAfresh)
{
    HeldPasses passes;
    const ScopedProvider<LoopPasses> guard(&passes);
    double& clock = passes.clock;
    const std::vector<std::function<void(bool)>>& observers = passes.observers;

    const QByteArray saved = qgetenv("CORBELIA_DRIVER");
    qunsetenv("CORBELIA_DRIVER");
    model->probe().start(model.get());
    EXPECT_TRUE(observers.empty());
    model->probe().note(QStringLiteral("cull"));
    EXPECT_TRUE(model->probe().notes().isEmpty());

    qputenv("CORBELIA_DRIVER", "/nowhere/commands");
    model->probe().start(model.get());
    // A second start must not add a second observer, or each pass would be handled twice.
    model->probe().start(model.get());
    // A null value means the variable was unset, which differs from set but empty. It is put back
    // before the assertion below, which leaves the test at once when it fails.
    if (saved.isNull())
        qunsetenv("CORBELIA_DRIVER");
    else
        qputenv("CORBELIA_DRIVER", saved);
    ASSERT_EQ(observers.size(), 1u);

    observers[0](true);
    model->probe().note(QStringLiteral("cull"));
    EXPECT_EQ(model->probe().notes(), QStringList{QStringLiteral("cull")});
    clock += 40;
    observers[0](false);
    EXPECT_TRUE(model->probe().notes().isEmpty());
    observers[0](true);
    EXPECT_TRUE(model->probe().notes().isEmpty());

    // A released model is not called.
    model.reset();
    observers[0](false);
}

} // namespace
