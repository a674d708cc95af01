#include "interface/LayerPop.h"
#include "interface/Motion.h"
#include "interface/WindowServices.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QVariantAnimation>
#include <gtest/gtest.h>

using namespace corbelia;
using test::waitUntil;

namespace {

// Slow enough to catch an animation half way, fast enough for the suite.
const bool slowed = [] {
    qputenv("CORBELIA_SLOWMO", "2");
    return true;
}();

class Fill : public QWidget {
public:
    Fill(QColor color, QWidget* parent = nullptr)
        : QWidget(parent)
        , m_color(color)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), m_color); }

private:
    QColor m_color;
};

class LayerPopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(slowed);
        setReduceMotionOverride(false);
        window.resize(600, 400);
        below = new Fill(Qt::white, &window);
        below->setGeometry(window.rect());
        pop = new LayerPopView(&window);
        pop->setGeometry(window.rect());
        window.show();
        pop->show();
    }
    void TearDown() override { setReduceMotionOverride(std::nullopt); }

    LayerPop make(bool shown, const LayerPopMotion& motion = LayerPopMotion::pop())
    {
        LayerPop p;
        p.shown = shown;
        p.motion = motion;
        p.origin = origin;
        p.gone = [this] {
            ++goneCalls;
            goneAt = clock.isValid() ? clock.elapsed() : -1;
            phaseAtGone = pop->phase();
        };
        if (!content) content = new Fill(QColor(220, 40, 40));
        p.content = content;
        return p;
    }
    bool waitPhase(LayerPopView::Phase phase)
    {
        return waitUntil([&] { return pop->phase() == phase; });
    }
    static int ms(double seconds) { return int(std::lround(seconds * slowMotion() * 1000)); }
    // The animation that moves the layer's opacity or scale now, or holds
    // it at its end, as the view's object tree names it; none at rest.
    const QVariantAnimation* moving(const char* name) const
    {
        return pop->findChild<QVariantAnimation*>(QLatin1String(name), Qt::FindDirectChildrenOnly);
    }
    const QVariantAnimation* fading() const { return moving("fade"); }
    const QVariantAnimation* scaling() const { return moving("scale"); }

    QWidget window;
    Fill* below = nullptr;
    LayerPopView* pop = nullptr;
    QWidget* content = nullptr;
    std::optional<QPointF> origin;
    int goneCalls = 0;
    qint64 goneAt = -1;
    std::optional<LayerPopView::Phase> phaseAtGone;
    QElapsedTimer clock;
};

} // namespace

TEST(LayerPopMotionTest, Presets)
{
    struct Row {
        const LayerPopMotion& m;
        double scaleIn, scaleOut, fadeIn, growIn, fadeOut, sinkOut;
    };
    for (const Row& r : {Row{LayerPopMotion::pop(), 0.96, 0.97, 0.15, 0.19, 0.11, 0.11},
                         Row{LayerPopMotion::screen(), 0.92, 1.0, 0.22, 0.22, 0, 0},
                         Row{LayerPopMotion::panel(), 0.96, 0.97, 0.19, 0.19, 0.11, 0.11}}) {
        EXPECT_DOUBLE_EQ(r.m.scaleIn, r.scaleIn);
        EXPECT_DOUBLE_EQ(r.m.scaleOut, r.scaleOut);
        EXPECT_DOUBLE_EQ(r.m.fadeIn.seconds, r.fadeIn);
        EXPECT_DOUBLE_EQ(r.m.growIn.seconds, r.growIn);
        EXPECT_DOUBLE_EQ(r.m.fadeOut.seconds, r.fadeOut);
        EXPECT_DOUBLE_EQ(r.m.sinkOut.seconds, r.sinkOut);
    }
    // Curves A and B as the shared motion has them; the screen's exit is linear.
    for (double t : {0.1, 0.3, 0.7}) {
        EXPECT_NEAR(LayerPopMotion::pop().fadeIn.curve.valueForProgress(t), curveA().valueForProgress(t), 1e-6);
        EXPECT_NEAR(LayerPopMotion::pop().growIn.curve.valueForProgress(t), curveB().valueForProgress(t), 1e-6);
        EXPECT_NEAR(LayerPopMotion::panel().fadeIn.curve.valueForProgress(t), curveB().valueForProgress(t), 1e-6);
    }
    EXPECT_EQ(LayerPopMotion::screen().fadeOut.curve.type(), QEasingCurve::Linear);
    // The same numbers as the shared pop transition.
    setReduceMotionOverride(false);
    EXPECT_DOUBLE_EQ(popTransition().insertion.scale, LayerPopMotion::pop().scaleIn);
    EXPECT_DOUBLE_EQ(popTransition().removal.scale, LayerPopMotion::pop().scaleOut);
    setReduceMotionOverride(std::nullopt);
}

TEST_F(LayerPopTest, ArrivesOneTurnLateFirstThenShowsAndLeavesLettingClicksThrough)
{
    EXPECT_EQ(pop->phase(), LayerPopView::Phase::out);
    EXPECT_EQ(window.childAt(300, 200), below);  // an absent pop-over takes no clicks
    pop->set(make(true));
    EXPECT_EQ(pop->phase(), LayerPopView::Phase::arriving);
    EXPECT_EQ(pop->turn(), 1);
    // Just added to the window: the animation starts a turn later.
    EXPECT_FALSE(pop->settled());
    EXPECT_EQ(fading(), nullptr);
    EXPECT_DOUBLE_EQ(pop->presentationOpacity(), 0);
    ASSERT_TRUE(waitUntil([&] { return fading() != nullptr; }));
    EXPECT_TRUE(pop->settled());
    EXPECT_EQ(fading()->duration(), ms(0.15));
    ASSERT_NE(scaling(), nullptr);
    EXPECT_EQ(scaling()->duration(), ms(0.19));
    EXPECT_DOUBLE_EQ(scaling()->startValue().toDouble(), 0.96);
    EXPECT_EQ(window.childAt(300, 200), content);
    EXPECT_NE(pop->host()->graphicsEffect(), nullptr) << "the arrival draws the host faded and scaled";
    ASSERT_TRUE(waitPhase(LayerPopView::Phase::shown));
    // At rest the host paints straight: under an effect, later updates of
    // its children would reach the backing store but not the screen.
    EXPECT_EQ(pop->host()->graphicsEffect(), nullptr);
    // Finished and not held: the model values show.
    EXPECT_EQ(fading(), nullptr);
    EXPECT_DOUBLE_EQ(pop->presentationOpacity(), 1);
    EXPECT_DOUBLE_EQ(pop->presentationScale(), 1);
    QDir().mkpath(test::buildDir() + "/shots");
    window.grab().save(test::buildDir() + "/shots/layerpop-shown.png");
    EXPECT_EQ(window.grab().toImage().pixelColor(300, 200), QColor(220, 40, 40));

    // Once settled, an arrival after a departure starts at once.
    clock.start();
    pop->set(make(false));
    EXPECT_EQ(pop->phase(), LayerPopView::Phase::leaving);
    EXPECT_EQ(fading()->duration(), ms(0.11));
    EXPECT_DOUBLE_EQ(scaling()->endValue().toDouble(), 0.97);
    EXPECT_EQ(window.childAt(300, 200), below);  // clicks reach the views below
    pop->set(make(false));                       // no change while leaving
    EXPECT_EQ(pop->turn(), 2);
    ASSERT_TRUE(waitPhase(LayerPopView::Phase::out));
    EXPECT_FALSE(pop->host()->isVisible());
    ASSERT_TRUE(waitUntil([&] { return goneCalls == 1; }));
    // Gone is told a while after the departure ends, never with it. Timers
    // never fire early, so only lower bounds hold on a loaded machine, and
    // they count from the departure's start, which the test itself makes.
    EXPECT_EQ(phaseAtGone, LayerPopView::Phase::out);
    EXPECT_GE(goneAt, ms(0.11) + ms(0.15) - 5);

    pop->set(make(true));
    EXPECT_NE(fading(), nullptr);
    EXPECT_DOUBLE_EQ(fading()->startValue().toDouble(), 0);
}

TEST_F(LayerPopTest, TurningRoundStartsFromWhatIsOnScreenAndCancelsGone)
{
    pop->set(make(true));
    ASSERT_TRUE(waitUntil([&] { return pop->presentationOpacity() > 0.2 && pop->presentationOpacity() < 0.9; }));
    const double opacity = pop->presentationOpacity();
    const double scale = pop->presentationScale();
    EXPECT_LT(scale, 1);
    EXPECT_GT(scale, 0.96);
    // The arrival is still running, so a mid-way image is scaled: the
    // content no longer reaches the pop-over's corner.
    const QImage mid = window.grab().toImage();
    window.grab().save(test::buildDir() + "/shots/layerpop-arriving.png");
    EXPECT_EQ(mid.pixelColor(1, 1), QColor(Qt::white));
    EXPECT_NE(mid.pixelColor(300, 200), QColor(Qt::white));

    pop->set(make(false));
    EXPECT_EQ(pop->phase(), LayerPopView::Phase::leaving);
    EXPECT_DOUBLE_EQ(fading()->startValue().toDouble(), opacity);
    EXPECT_DOUBLE_EQ(scaling()->startValue().toDouble(), scale);

    // Back before the departure ends: the arrival starts again from 0, and
    // the interrupted departure never reports.
    pop->set(make(true));
    EXPECT_EQ(pop->phase(), LayerPopView::Phase::arriving);
    EXPECT_DOUBLE_EQ(fading()->startValue().toDouble(), 0);
    ASSERT_TRUE(waitPhase(LayerPopView::Phase::shown));
    pop->set(make(false));
    ASSERT_TRUE(waitUntil([&] { return goneCalls > 0; }));
    EXPECT_EQ(goneCalls, 1);
    EXPECT_EQ(pop->turn(), 4);
}

TEST_F(LayerPopTest, ReducedMotionOnlyFades)
{
    setReduceMotionOverride(true);
    pop->set(make(true));
    ASSERT_TRUE(waitUntil([&] { return fading() != nullptr; }));
    EXPECT_EQ(scaling(), nullptr);
    ASSERT_TRUE(waitPhase(LayerPopView::Phase::shown));
    pop->set(make(false));
    EXPECT_NE(fading(), nullptr);
    EXPECT_EQ(scaling(), nullptr);
    EXPECT_DOUBLE_EQ(pop->presentationScale(), 1);
    ASSERT_TRUE(waitUntil([&] { return goneCalls == 1; }));
}

TEST_F(LayerPopTest, ScreensVanishAtOnceAndReportGoneLater)
{
    pop->set(make(true, LayerPopMotion::screen()));
    ASSERT_TRUE(waitPhase(LayerPopView::Phase::shown));
    clock.start(); // before the departure, so that the bound below holds however late this thread runs
    pop->set(make(false, LayerPopMotion::screen()));
    EXPECT_EQ(pop->phase(), LayerPopView::Phase::out);
    EXPECT_FALSE(pop->host()->isVisible());
    EXPECT_EQ(goneCalls, 0);
    ASSERT_TRUE(waitUntil([&] { return goneCalls == 1; }));
    EXPECT_GE(goneAt, ms(0.15) - 5);
}

TEST_F(LayerPopTest, ScalesAboutTheOriginOrTheMarkedSurface)
{
    pop->set(make(true));
    ASSERT_TRUE(waitPhase(LayerPopView::Phase::shown));
    auto* sheet = new Fill(Qt::blue, content);
    sheet->setGeometry(100, 50, 200, 100);
    layerPopSurface(sheet);
    sheet->show();
    ASSERT_TRUE(pop->anchor().frame);
    EXPECT_EQ(*pop->anchor().frame, QRectF(100, 50, 200, 100));
    EXPECT_EQ(pop->scaleTransform(0.5).map(QPointF(200, 100)), QPointF(200, 100));
    EXPECT_EQ(pop->scaleTransform(0.5).map(QPointF(100, 50)), QPointF(150, 75));
    sheet->move(120, 50);
    EXPECT_EQ(*pop->anchor().frame, QRectF(120, 50, 200, 100));

    // An origin wins over the surface: the page grows out of its card.
    origin = QPointF(0.25, 0.5);
    pop->set(make(true));
    EXPECT_EQ(pop->scaleTransform(0.5).map(QPointF(150, 200)), QPointF(150, 200));

    // Frames measured inside the content are the window's own.
    pop->setGeometry(40, 30, 500, 300);
    EXPECT_EQ(pop->placement(), QPointF(40, 30));
    EXPECT_EQ(content->size(), QSize(500, 300));
    EXPECT_EQ(WindowServices::windowFrame(sheet), QRectF(160, 80, 200, 100));
}

TEST_F(LayerPopTest, DismantlingDropsTheContentWithoutGone)
{
    pop->set(make(true));
    ASSERT_TRUE(waitPhase(LayerPopView::Phase::shown));
    QPointer<QWidget> held(content);
    pop->set(make(false));
    pop->dismantle();
    EXPECT_TRUE(held.isNull());
    EXPECT_FALSE(waitUntil([&] { return goneCalls > 0; }, std::chrono::milliseconds(ms(0.11 + 0.15) + 150)));
}

TEST(LayerPopFollowTest, FollowsAMovingParentAndASurfaceInsideAMovingGroup)
{
    QWidget window;
    window.resize(600, 400);
    auto* slide = new QWidget(&window);  // a container that slides in
    slide->setGeometry(0, 0, 600, 400);
    auto* pop = new LayerPopView(slide);
    pop->setGeometry(20, 10, 500, 300);
    auto* content = new QWidget;
    auto* group = new QWidget(content);
    group->setGeometry(50, 40, 300, 200);
    auto* sheet = new QWidget(group);
    sheet->setGeometry(10, 10, 100, 50);
    LayerPop p;
    p.shown = true;
    p.content = content;
    pop->set(p);
    window.show();
    layerPopSurface(sheet);
    ASSERT_EQ(pop->placed(), QPointF(20, 10));
    ASSERT_EQ(pop->anchor().frame, QRectF(60, 50, 100, 50));

    slide->move(33, 7);
    EXPECT_EQ(pop->placed(), QPointF(53, 17));
    group->move(80, 40);
    EXPECT_EQ(pop->anchor().frame, QRectF(90, 50, 100, 50));
    // A new parent chain is followed too.
    auto* other = new QWidget(&window);
    other->setGeometry(100, 100, 400, 300);
    other->show();
    pop->setParent(other);
    pop->show();
    const QPointF before = pop->placement();
    other->move(110, 100);
    EXPECT_EQ(pop->placement(), before + QPointF(10, 0));
    EXPECT_EQ(pop->placed(), pop->placement());
}
