#include "interface/DisplayTicker.h"
#include "interface/ToastLayer.h"

#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

using namespace corbelia;

TEST(DisplayTickerTest, FrameRatesAndClampedSteps)
{
    EXPECT_EQ(frameRateRangeForRate(60), (FrameRateRange{60, 60, 60}));
    EXPECT_EQ(frameRateRangeForRate(120), (FrameRateRange{80, 120, 120}));
    EXPECT_EQ(frameRateRangeForRate(144), (FrameRateRange{80, 144, 144}));
    EXPECT_EQ(frameRateRangeForRate(75), (FrameRateRange{75, 75, 75}));
    EXPECT_EQ(frameRateRangeForRate(30), (FrameRateRange{60, 60, 60}));
    EXPECT_EQ(frameRateRangeForRate(0), (FrameRateRange{60, 60, 60}));

    std::vector<double> steps;
    DisplayTicker ticker([&](double dt) { steps.push_back(dt); });
    QWidget view;
    ticker.start(&view);
    // First frame: one frame's duration; a 300 ms stall: 0.05; time going
    // back: 0.
    ticker.frame(10.0 + 1.0 / 60, 10.0);
    // Started again while running, it keeps its link and its last frame, so
    // the next step is no first frame.
    ticker.start(&view);
    EXPECT_EQ(ticker.findChildren<QTimer*>().size(), 1);
    ticker.frame(10.0 + 1.0 / 60 + 0.3, 10.3);
    ticker.frame(10.2, 10.2);
    ticker.frame(10.21, 10.2);
    ASSERT_EQ(steps.size(), 4u);
    EXPECT_NEAR(steps[0], 1.0 / 60, 1e-9);
    EXPECT_DOUBLE_EQ(steps[1], 0.05);
    EXPECT_DOUBLE_EQ(steps[2], 0);
    EXPECT_NEAR(steps[3], 0.01, 1e-9);
    // Stopped and started again: a new link, and a first-frame step again.
    ticker.stop();
    EXPECT_FALSE(ticker.running());
    ticker.start(&view);
    EXPECT_TRUE(ticker.running());
    ticker.frame(20.0 + 1.0 / 60, 20.0);
    EXPECT_NEAR(steps.back(), 1.0 / 60, 1e-9);
    ticker.stop();
}

TEST(ToastInsetTest, TheStackRisesAboveADockOrZoomAtTheBottomLeft)
{
    const auto chrome = [](std::optional<QRectF> dock, std::optional<QRectF> zoom, bool covered = false) {
        ToastCanvasChrome c;
        if (dock) c.frames.insert(QStringLiteral("dock"), *dock);
        if (zoom) c.frames.insert(QStringLiteral("zoom"), *zoom);
        c.covered = covered;
        return std::optional<ToastCanvasChrome>(c);
    };
    struct Row {
        std::optional<ToastCanvasChrome> chrome;
        double height, inset;
    };
    const Row rows[] = {
        // Dock top at 800 in a 900-high window: the stack's bottom at 789.
        {chrome(QRectF(20, 800, 300, 60), std::nullopt), 900, 900 - 800 + 11 - 22},
        // A dock further right than the widest card does not lift it.
        {chrome(QRectF(500, 800, 300, 60), std::nullopt), 900, 0},
        {chrome(QRectF(431.2, 800, 300, 60), std::nullopt), 900, 0},
        // A zoom control above the dock, at the left: the stack clears it.
        {chrome(QRectF(20, 800, 300, 60), QRectF(20, 740, 100, 40)), 900, 900 - 740 + 11 - 22},
        // A zoom control within a point of the dock's top, or to the right,
        // changes nothing.
        {chrome(QRectF(20, 800, 300, 60), QRectF(20, 799.5, 100, 40)), 900, 89},
        {chrome(QRectF(20, 800, 300, 60), QRectF(440, 740, 100, 40)), 900, 89},
        // With the dock to the right, a zoom control at the left lifts it.
        {chrome(QRectF(500, 800, 300, 60), QRectF(20, 740, 100, 40)), 900, 900 - 740 + 11 - 22},
        // No dock, a covered canvas, no canvas, no window: nothing.
        {chrome(std::nullopt, QRectF(20, 740, 100, 40)), 900, 0},
        {chrome(QRectF(20, 800, 300, 60), std::nullopt, true), 900, 0},
        {std::nullopt, 900, 0},
        {chrome(QRectF(20, 800, 300, 60), std::nullopt), 0, 0},
        // Never negative.
        {chrome(QRectF(20, 895, 300, 60), std::nullopt), 900, 0},
    };
    for (const Row& r : rows) EXPECT_DOUBLE_EQ(ToastLayer::bottomInset(r.chrome, r.height), r.inset) << &r - rows;
}
