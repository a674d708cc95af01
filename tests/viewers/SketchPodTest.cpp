#include "interface/Motion.h"
#include "sketch/FileSketch.h"
#include "sketch/SketchBar.h"
#include "support/TestSupport.h"
#include "viewers/SketchPod.h"
#include "viewers/ViewerFoot.h"

#include <QDir>
#include <QTest>
#include <QImage>
#include <QPointer>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

using namespace corbelia;
using test::waitUntil;

namespace {

// A stand-in for the drawing tools' toolbar: a bar of a given size.
class Bar : public QWidget {
public:
    Bar(QSize size, QWidget* parent)
        : QWidget(parent)
        , m_size(size)
    {
    }
    QSize sizeHint() const override { return m_size; }
    void setHint(QSize size)
    {
        m_size = size;
        updateGeometry();
    }

private:
    QSize m_size;
};

// Puts the stand-in toolbar in place for a test and takes it out after.
class SketchPodTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SketchPod::toolbarMaker() = [this](FileSketch*, double, QWidget* parent) {
            ++made;
            return new Bar(QSize(400, 52), parent);
        };
        setReduceMotionOverride(false);
        host.resize(900, 600);
        host.show();
    }
    void TearDown() override
    {
        SketchPod::toolbarMaker() = nullptr;
        setReduceMotionOverride(std::nullopt);
    }
    int made = 0;
    QWidget host;
};

} // namespace

// A pod made while drawing is on shows its toolbar at once; one made while
// it is off holds nothing until it turns on.
TEST_F(SketchPodTest, AppearsAsItIs)
{
    std::vector<QSizeF> trays;
    SketchPod on(nullptr, true, 900, [&](QSizeF size) { trays.push_back(size); }, &host);
    EXPECT_TRUE(on.mounted());
    EXPECT_TRUE(on.rest());
    EXPECT_EQ(on.shown(), 1.0);
    EXPECT_EQ(on.offset(), 0.0);
    ASSERT_TRUE(on.toolbar());
    // The toolbar's own size, without the room around it.
    EXPECT_EQ(trays, (std::vector<QSizeF>{QSizeF(400, 52)}));
    on.place(host.rect());
    EXPECT_EQ(on.geometry(), QRect((900 - 426) / 2, 600 - 65, 426, 65));
    EXPECT_EQ(on.toolbar()->geometry(), QRect(13, 0, 400, 52));

    SketchPod off(nullptr, false, 900, nullptr, &host);
    EXPECT_FALSE(off.mounted());
    EXPECT_FALSE(off.toolbar());
    EXPECT_EQ(made, 1);
}

// Turning drawing on brings the toolbar in from 13.2 below, on the next
// turn; turning it off takes it out and then out of the hierarchy; off and
// on again before it has gone leaves it shown.
TEST_F(SketchPodTest, ComesInRisingAndGoesOutSinking)
{
    SketchPod pod(nullptr, false, 900, nullptr, &host);
    pod.place(host.rect());
    pod.setOn(true);
    EXPECT_TRUE(pod.mounted());
    EXPECT_FALSE(pod.rest()) << "in the hierarchy, not yet in place";
    EXPECT_EQ(pod.shown(), 0.0);
    EXPECT_DOUBLE_EQ(pod.offset(), 13.2);
    ASSERT_TRUE(waitUntil([&] { return pod.rest(); }));
    ASSERT_TRUE(waitUntil([&] { return pod.shown() == 1.0; }));
    EXPECT_EQ(pod.offset(), 0.0);

    QPointer<QWidget> bar = pod.toolbar();
    pod.setOn(false);
    EXPECT_FALSE(pod.rest());
    EXPECT_TRUE(pod.mounted()) << "it stays while it goes";
    ASSERT_TRUE(waitUntil([&] { return !pod.mounted(); }));
    EXPECT_FALSE(bar) << "the toolbar left the hierarchy";

    pod.setOn(true);
    ASSERT_TRUE(waitUntil([&] { return pod.shown() == 1.0; }));
    pod.setOn(false);
    pod.setOn(true);
    ASSERT_TRUE(waitUntil([&] { return pod.rest() && pod.shown() == 1.0; }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(pod.mounted());
    EXPECT_EQ(made, 2) << "the toolbar that had not gone yet stayed";
}

// The durations and curves of coming and going; with reduced motion the
// toolbar only fades, linearly, and never moves.
TEST_F(SketchPodTest, MotionAndReducedMotion)
{
    const struct {
        bool reduce;
        double in, out;
        QEasingCurve curve;
    } cases[] = {
        {false, 0.22 * slowMotion(), 0.15 * slowMotion(), curveA()},
        {true, 0.12, 0.12, QEasingCurve(QEasingCurve::Linear)},
    };
    for (const auto& c : cases) {
        setReduceMotionOverride(c.reduce);
        EXPECT_DOUBLE_EQ(SketchPod::showing().seconds, c.in) << c.reduce;
        EXPECT_DOUBLE_EQ(SketchPod::hiding().seconds, c.out) << c.reduce;
        EXPECT_EQ(SketchPod::showing().curve, c.curve) << c.reduce;
        EXPECT_EQ(SketchPod::hiding().curve, c.curve) << c.reduce;
    }
    setReduceMotionOverride(true);
    SketchPod pod(nullptr, false, 900, nullptr, &host);
    pod.setOn(true);
    EXPECT_EQ(pod.shown(), 0.0);
    EXPECT_EQ(pod.offset(), 0.0) << "in place from the start, transparent";
}

// The tray's size is told again whenever the toolbar's changes; the foot
// lifts its controls above a tray in their way only while drawing is on.
TEST_F(SketchPodTest, TheFootLeavesRoomForTheTray)
{
    Bar controls(QSize(300, 36), nullptr);
    ViewerFoot foot(&controls, &host);
    foot.setWidth(900);
    foot.place(host.rect());
    EXPECT_DOUBLE_EQ(foot.target().lift, 13.2) << "no sketch, no lift";
    FileSketch sketch;
    foot.setSketch(&sketch);
    ASSERT_TRUE(foot.pod());
    EXPECT_FALSE(foot.pod()->mounted());
    EXPECT_DOUBLE_EQ(foot.target().lift, 13.2) << "drawing is off";
    foot.setMarking(true);
    // 900 − 13.2 − 300 is within 8.8 of the centred 400-wide tray's edge.
    EXPECT_DOUBLE_EQ(foot.target().lift, 52 + 8.8 + 13.2);
    auto* bar = static_cast<Bar*>(foot.pod()->toolbar());
    ASSERT_TRUE(bar);
    bar->setHint(QSize(1000, 60));
    ASSERT_TRUE(waitUntil([&] { return foot.pod()->traySize() == QSizeF(1000, 60); }));
    // Wider than the room: scaled down to 900 − 26.4.
    EXPECT_NEAR(foot.target().lift, 60 * (900 - 26.4) / 1000 + 8.8 + 13.2, 1e-9);
    foot.setMarking(false);
    EXPECT_DOUBLE_EQ(foot.target().lift, 13.2);
    foot.setSketch(nullptr);
    EXPECT_FALSE(foot.pod());
}

// Until the drawing tools register their toolbar the pod holds nothing and
// takes no room.
TEST(SketchPod, HoldsNothingWithoutTheDrawingTools)
{
    QWidget host;
    host.resize(600, 400);
    SketchPod pod(nullptr, true, 600, nullptr, &host);
    pod.place(host.rect());
    EXPECT_TRUE(pod.mounted());
    EXPECT_FALSE(pod.toolbar());
    EXPECT_TRUE(pod.size().isEmpty());
    EXPECT_TRUE(pod.traySize().isEmpty());
}

// The drawing tools' own toolbar floats on soft shadows that fade with it.
TEST(SketchPod, TheToolbarCastsItsShadowsBelowIt)
{
    setReduceMotionOverride(true);
    SketchPod::toolbarMaker() = nullptr;
    SketchPod::offerDrawingToolbar();
    QWidget host;
    host.resize(1300, 300);
    host.setAutoFillBackground(true);
    QPalette palette = host.palette();
    palette.setColor(QPalette::Window, QColor(0xec, 0xec, 0xee));
    host.setPalette(palette);
    host.show();
    FileSketch sketch;
    SketchPod pod(&sketch, true, 1300, nullptr, &host);
    pod.place(host.rect());
    pod.show();
    ASSERT_TRUE(pod.toolbar());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    const QImage shot = host.grab().toImage();
    QDir().mkpath(test::buildDir() + QStringLiteral("/shots"));
    shot.save(test::buildDir() + QStringLiteral("/shots/sketch-toolbar-pod.png"));
    auto* sketchBar = qobject_cast<SketchBar*>(pod.toolbar());
    ASSERT_TRUE(sketchBar);
    // The capsule, inside the room the widget keeps for its shadows.
    const QRect bar = pod.toolbar()->geometry().marginsRemoved(sketchBar->shadowMargins()).translated(pod.pos());
    const QColor ground = shot.pixelColor(5, 5);
    const QColor under = shot.pixelColor(bar.center().x(), bar.bottom() + 6);
    EXPECT_LT(under.lightness(), ground.lightness() - 3) << "a shadow just below the bar";
    EXPECT_EQ(shot.pixelColor(bar.center().x(), bar.top() - 8), ground) << "none above it";
    // The viewer's edge comes before the far, faint end of the shadows: they
    // fade out by it instead of being cut off in a line there.
    ASSERT_GT(pod.geometry().bottom(), host.height() - 1);
    const QColor edge = shot.pixelColor(bar.center().x(), host.height() - 1);
    EXPECT_LE(std::abs(edge.lightness() - ground.lightness()), 1) << "faded out at the edge";
    EXPECT_LT(shot.pixelColor(bar.center().x(), host.height() - 6).lightness(), ground.lightness())
        << "and still there just before it";
    SketchPod::toolbarMaker() = nullptr;
    setReduceMotionOverride(std::nullopt);
}

namespace {

// Where the bar draws its text tool, as it tells assistive technology.
QRectF textPlace(const SketchBar& bar)
{
    for (const SketchBar::Control& c : bar.controls())
        if (c.id == u"text") return c.box;
    ADD_FAILURE() << "no text tool";
    return {};
}

// The page under the pod: it counts what reaches it.
class Page : public QWidget {
public:
    using QWidget::QWidget;
    int presses = 0;
    int wheels = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
    void wheelEvent(QWheelEvent*) override { ++wheels; }
};

} // namespace

// Only the drawing toolbar's capsule takes the pointer: a click or the wheel
// in its shadows or the pod's padding around it reaches the page below.
TEST(SketchPod, AroundTheToolbarThePointerReachesThePage)
{
    setReduceMotionOverride(true);
    SketchPod::toolbarMaker() = nullptr;
    SketchPod::offerDrawingToolbar();
    QWidget host;
    host.resize(1300, 300);
    auto* page = new Page(&host);
    page->setGeometry(host.rect());
    FileSketch sketch;
    sketch.setActive(true);
    SketchPod pod(&sketch, true, 1300, nullptr, &host);
    pod.place(host.rect());
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    auto* bar = qobject_cast<SketchBar*>(pod.toolbar());
    ASSERT_TRUE(bar);
    const QRect capsule = bar->geometry().marginsRemoved(bar->shadowMargins()).translated(pod.pos());
    const QPoint text = bar->mapTo(&host, textPlace(*bar).center().toPoint());
    const struct {
        const char* where;
        QPoint at;
        bool reachesPage;
    } cases[] = {
        {"on the text tool", text, false},
        {"in the shadow below", {capsule.center().x(), capsule.bottom() + 8}, true},
        {"in the padding beside", {capsule.left() - 6, capsule.center().y()}, true},
        {"outside the rounded end", {capsule.left() + 4, capsule.top() + 4}, true},
        {"just above", {capsule.center().x(), capsule.top() - 2}, true},
        {"on the capsule before Undo", {capsule.left() + 6, capsule.center().y()}, false},
    };
    ASSERT_TRUE(pod.geometry().contains(cases[1].at) && pod.geometry().contains(cases[2].at));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        const int presses = page->presses;
        const bool tool = sketch.textTool();
        QTest::mouseClick(host.windowHandle(), Qt::LeftButton, {}, c.at);
        EXPECT_EQ(page->presses, presses + (c.reachesPage ? 1 : 0));
        EXPECT_EQ(sketch.textTool(), c.at == text ? !tool : tool);
    }
    // The wheel scrolls the page from under the shadows too.
    const QPoint below(capsule.center().x(), capsule.bottom() + 8);
    QWheelEvent wheel(below, host.mapToGlobal(below), {}, {0, -120}, Qt::NoButton, {}, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(host.windowHandle(), &wheel);
    EXPECT_EQ(page->wheels, 1);
    SketchPod::toolbarMaker() = nullptr;
    setReduceMotionOverride(std::nullopt);
}

// A viewer made narrower scales the drawing toolbar down to the room left
// inside the pod's padding, in its compact layout, rather than cutting it;
// made wide again it is back at full size with every pen.
TEST(SketchPod, TheToolbarScalesToAViewerResizedUnderIt)
{
    setReduceMotionOverride(true);
    SketchPod::toolbarMaker() = nullptr;
    SketchPod::offerDrawingToolbar();
    QWidget host;
    host.resize(1300, 300);
    host.show();
    FileSketch sketch;
    SketchPod pod(&sketch, true, 1300, nullptr, &host);
    pod.place(host.rect());
    pod.show();
    auto* bar = qobject_cast<SketchBar*>(pod.toolbar());
    ASSERT_TRUE(bar);
    struct Case {
        int width;
        size_t pens;
    };
    for (const Case& c : {Case{1300, 7}, Case{600, 4}, Case{420, 4}, Case{1300, 7}}) {
        SCOPED_TRACE(c.width);
        host.resize(c.width, 300);
        pod.setWidth(c.width);
        pod.place(host.rect());
        EXPECT_EQ(size_t(bar->pens().size()), c.pens);
        const double room = c.width - 2 * SketchPod::padding;
        EXPECT_NEAR(bar->scale(), std::min(room / bar->natural(), 1.0), 1e-9);
        // All of the bar is in its widget, and the widget inside the padding.
        const int capsule = bar->width() - bar->shadowMargins().left() - bar->shadowMargins().right();
        EXPECT_GE(capsule, int(std::floor(bar->natural() * bar->scale())));
        EXPECT_LE(capsule, int(std::ceil(room)));
        EXPECT_GE(pod.geometry().left(), 0);
        EXPECT_LE(pod.geometry().right(), c.width);
        if (c.width == 420) {
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
            QDir().mkpath(test::buildDir() + QStringLiteral("/shots"));
            host.grab().save(test::buildDir() + QStringLiteral("/shots/sketch-toolbar-narrow.png"));
        }
    }
    SketchPod::toolbarMaker() = nullptr;
    setReduceMotionOverride(std::nullopt);
}
