/*
 * Checks the values behind the interface's motion: the shape of the curve and the spring, and what
 * transitions and animations become when motion is reduced. The helpers follow the override in
 * force when they are called, so each value is fetched after the switch it belongs to.
 */
#include "interface/Motion.h"

#include <gtest/gtest.h>

using namespace corbelia;

TEST(MotionTest, CurvesAndSprings)
{
    const QEasingCurve a = curveA();
    EXPECT_NEAR(a.valueForProgress(0), 0, 1e-6);
    EXPECT_NEAR(a.valueForProgress(1), 1, 1e-6);
    // A fast-out curve: well past half way at a quarter of the time.
    EXPECT_GT(a.valueForProgress(0.25), 0.6);
    const Animation s = Animation::spring(0.3);
    // Exactly 1 at its full duration, so an animation ends on its target without a last jump.
    EXPECT_DOUBLE_EQ(s.progress(0.3), 1.0);
    EXPECT_LT(s.progress(0.05), s.progress(0.1));
    for (double t = 0; t <= 0.3; t += 0.01) EXPECT_LE(s.progress(t), 1.0);  // no overshoot
}

TEST(MotionTest, ReducedMotionGivesFadesAndNoMoves)
{
    setReduceMotionOverride(true);
    const Transition faded = popTransition(); // it only fades
    EXPECT_EQ(faded.insertion.scale, 1);
    EXPECT_EQ(faded.removal.scale, 1);
    EXPECT_EQ(faded.insertion.offsetY, 0);
    EXPECT_EQ(faded.removal.offsetY, 0);
    EXPECT_FALSE(motionSpring().animates());
    EXPECT_FALSE(motionEase().animates());
    EXPECT_FALSE(motionCurve(0.2, curveA()).animates());
    setReduceMotionOverride(false);
    const Transition pop = popTransition();
    EXPECT_DOUBLE_EQ(pop.insertion.scale, 0.96);
    EXPECT_DOUBLE_EQ(pop.removal.scale, 0.97);
    // Durations are multiplied by slowMotion(), so the expected seconds are too.
    EXPECT_NEAR(pop.insertion.move.seconds, 0.19 * slowMotion(), 1e-9);
    EXPECT_NEAR(motionEase().seconds, 0.32 * slowMotion(), 1e-9);
    setReduceMotionOverride(std::nullopt);
}
