#include "interface/AnimationClock.h"
#include "interface/Fonts.h"
#include "interface/Motion.h"
#include "interface/TooltipCenter.h"
#include "interface/TooltipLayer.h"
#include "interface/ZoomControl.h"
#include "support/DrawnText.h"
#include "support/HeldClock.h"
#include "support/NamedChild.h"
#include "support/PinnedMotion.h"
#include "support/TestSupport.h"

#include <QEasingCurve>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <gtest/gtest.h>

#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

using namespace corbelia;
using test::waitUntil;

TEST(ZoomLevelTextTest, OnlyTheCharactersThatDifferFromTheEndRoll)
{
    setReduceMotionOverride(false);
    const struct {
        const char* from;
        const char* to;
        std::vector<int> rolling;
    } cases[] = {
        {"100%", "125%", {1, 2}},
        {"125%", "100%", {1, 2}},
        {"99%", "100%", {0, 1, 2}},  // the new leading digit rolls in; "%" stays
        {"1000%", "900%", {0}},  // the thousands digit only rolls out
        {"14 pt", "16 pt", {1}},
        {"100%", "1100%", {0}},
        // Words before the number stay from the start.
        {"Reading 9 files", "Reading 10 files", {8, 9}},
        {"By meaning: 41% ready", "By meaning: 42% ready", {13}},
    };
    // Half way through a change on a held clock, what rolls is drawn blurred
    // (as a picture) and what stays is drawn sharp, as text, one by one.
    const auto halfWay = [](const QString& from, const QString& to) {
        setAnimationClockOverride(100);
        ZoomLevelText level;
        level.set(from, 0, Animation::none());
        level.set(to, 1, Animation::timed(1, QEasingCurve(QEasingCurve::Linear)));
        setAnimationClockOverride(100.5);
        const QStringList drawn = test::drawnTexts(QSize(200, 40), [&](QPainter& p) {
            level.paint(p, QRectF(0, 0, 200, 40), interFont(14.3, 500), Qt::white);
        });
        setAnimationClockOverride(std::nullopt);
        return drawn;
    };
    for (const auto& c : cases) {
        const QString to = QString::fromLatin1(c.to);
        QStringList staying;
        for (qsizetype i = 0; i < to.size(); ++i)
            if (std::find(c.rolling.begin(), c.rolling.end(), int(i)) == c.rolling.end()) staying.append(to.mid(i, 1));
        EXPECT_EQ(halfWay(QString::fromLatin1(c.from), to), staying) << c.from << " -> " << c.to;
    }
    // With reduced motion the text only cross-fades: nothing rolls, both
    // texts are drawn whole and sharp, the old one first.
    setReduceMotionOverride(true);
    EXPECT_EQ(halfWay(QStringLiteral("100%"), QStringLiteral("125%")),
              (QStringList{"1", "0", "0", "%", "1", "2", "5", "%"}));
    setReduceMotionOverride(std::nullopt);
}

TEST(ZoomLevelTextTest, TheControlRollsItsLevelWithTheSpringOnlyWhenAsked)
{
    // What the control draws, step by step on a held clock.
    std::optional<test::PinnedMotion> motion(std::in_place, false);
    test::HeldClock clock;
    ZoomControl::Config config;
    config.percent = 100;
    ZoomControl rolling(config);
    rolling.setLevel(125, true, true);
    EXPECT_TRUE(test::namedChild<QAbstractButton>(rolling, QStringLiteral("125%, Reset zoom"))) << "named at once";
    EXPECT_FALSE(clock.restsNow(rolling)) << "its digits roll";
    clock.pass(0.25 * slowMotion() / 2);
    EXPECT_FALSE(clock.restsNow(rolling)) << "half way";
    clock.pass(0.25 * slowMotion() / 2);
    EXPECT_TRUE(clock.restsNow(rolling)) << "the spring's time is up";

    config.rolls = false;
    ZoomControl still(config);
    still.setLevel(125, true, true);
    EXPECT_TRUE(clock.restsNow(still));
    EXPECT_TRUE(test::namedChild<QAbstractButton>(still, QStringLiteral("125%, Reset zoom")));

    // Reduced motion: the spring is linear over 0 s, the level changes at once.
    motion.emplace(true);
    rolling.setLevel(150, true, true);
    EXPECT_TRUE(clock.restsNow(rolling));
    EXPECT_TRUE(test::namedChild<QAbstractButton>(rolling, QStringLiteral("150%, Reset zoom")));
}

TEST(TooltipRollTest, TextTurnsAboutItsMiddleLineAndMovesTenPoints)
{
    const QRectF row(100, 50, 80, 14);
    EXPECT_TRUE(tooltipRoll(row, 0).isIdentity());
    for (double t : {1.0, -1.0, 0.5}) {
        const QTransform m = tooltipRoll(row, t);
        const QPointF c = m.map(row.center());
        EXPECT_NEAR(c.x(), row.center().x(), 1e-9) << t;
        EXPECT_NEAR(c.y(), row.center().y() + 10 * t, 1e-9) << t;
        const QPointF tl = m.map(row.topLeft()), tr = m.map(row.topRight());
        const QPointF bl = m.map(row.bottomLeft()), br = m.map(row.bottomRight());
        // Shorter by the turn, and the edge turned away draws narrower.
        EXPECT_LT(bl.y() - tl.y(), row.height()) << t;
        if (t > 0) EXPECT_LT(tr.x() - tl.x(), br.x() - bl.x()) << "new text comes in tilted back";
        else EXPECT_GT(tr.x() - tl.x(), br.x() - bl.x()) << "old text leaves tilted forward";
    }
    EXPECT_NEAR(tooltipRoll(row, 1).map(row.topLeft()).y() - tooltipRoll(row, 1).map(row.center()).y(),
                -7 * std::cos(50 * M_PI / 180), 0.2);
}

TEST(TooltipRollTest, ANewLabelRollsWhileAMovedAnchorOnlySlides)
{
    const test::PinnedMotion pinned(false);
    QWidget window;
    window.resize(600, 400);
    auto* layer = new TooltipLayer(&window);
    window.show();
    TooltipCenter& center = TooltipCenter::shared();
    const QUuid a = QUuid::createUuid(), b = QUuid::createUuid();
    center.show({QStringLiteral("Zoom in"), QStringLiteral("+"), TooltipSide::top, QRectF(100, 300, 40, 30), a});
    ASSERT_TRUE(waitUntil([&] { return !layer->animating(); }));
    center.show({QStringLiteral("Zoom in"), QStringLiteral("+"), TooltipSide::top, QRectF(130, 300, 40, 30), a});
    EXPECT_FALSE(layer->rolling());
    EXPECT_TRUE(layer->animating());
    ASSERT_TRUE(waitUntil([&] { return !layer->animating(); }));
    center.show({QStringLiteral("Zoom out"), std::nullopt, TooltipSide::top, QRectF(180, 300, 40, 30), b});
    EXPECT_TRUE(layer->rolling());
    EXPECT_FALSE(window.grab().isNull());  // drawn half way through the roll
    ASSERT_TRUE(waitUntil([&] { return !layer->animating(); }));
    center.dismiss();
}
