#include "interface/AnimationClock.h"
#include "interface/Buttons.h"
#include "interface/FileGlyph.h"
#include "interface/FileGlyphView.h"
#include "interface/Fonts.h"
#include "interface/Glass.h"
#include "interface/MenuCenter.h"
#include "interface/MenuLayer.h"
#include "interface/PressStyle.h"
#include "interface/Theme.h"
#include "interface/ToastLayer.h"
#include "interface/Toasts.h"
#include "interface/TooltipCenter.h"
#include "interface/TooltipLayer.h"
#include "interface/WindowServices.h"
#include "interface/ZoomControl.h"
#include "support/HeldClock.h"
#include "support/NamedChild.h"
#include "support/TestSupport.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFontMetricsF>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <optional>
#include <gtest/gtest.h>

// GCC 12 under the sanitizers reports a copied std::optional<QString> as
// maybe uninitialized (a known false positive of the optional payload).
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

using namespace corbelia;

namespace {

// A stand-in for the window content: paper with a few coloured cards, so
// that glass and blur have something to show.
class Backdrop : public QWidget {
public:
    Backdrop()
    {
        resize(1000, 700);
        setWindowTitle(QStringLiteral("gallery"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(rect(), Theme::paper());
        int i = 0;
        for (NodeColor c : NodeColors::allCases) {
            const QRectF card(40 + (i % 5) * 190, 60 + (i / 5) * 300, 160, 220);
            p.setBrush(nodeQColor(c));
            p.setPen(Qt::NoPen);
            p.drawRoundedRect(card, 14, 14);
            ++i;
        }
        p.setPen(Theme::dot());
        for (int x = 0; x < width(); x += 22)
            for (int y = 0; y < height(); y += 22) p.drawPoint(x, y);
    }
};

MenuItem mi(const QString& id, std::optional<QString> icon, const QString& title)
{
    MenuItem m;
    m.id = id;
    m.icon = std::move(icon);
    m.title = title;
    return m;
}

QString shotPath(const QString& name)
{
    const QString dir = test::buildDir() + QStringLiteral("/shots");
    QDir().mkpath(dir);
    return dir + QLatin1Char('/') + name + QStringLiteral(".png");
}

QImage shoot(QWidget& w, const QString& name, QRect area = QRect())
{
    QApplication::processEvents();
    QImage img = w.grab(area.isNull() ? w.rect() : area).toImage();
    img.save(shotPath(name));
    return img;
}

class GalleryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setReduceMotionOverride(false);
        Toasts::shared().resetForTesting();
        window = std::make_unique<Backdrop>();
        WindowServices::setMainWindow(window.get());
        toasts = new ToastLayer(window.get());
        menus = new MenuLayer(window.get());
        tips = new TooltipLayer(window.get());
        window->show();
        window->activateWindow();
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override
    {
        MenuCenter::shared().close();
        TooltipCenter::shared().dismiss();
        Toasts::shared().resetForTesting();
        test::waitUntil([] { return !MenuCenter::shared().shown(); });
        WindowServices::setMainWindow(nullptr);
        window.reset();
        setReduceMotionOverride(std::nullopt);
    }
    std::unique_ptr<Backdrop> window;
    ToastLayer* toasts = nullptr;
    MenuLayer* menus = nullptr;
    TooltipLayer* tips = nullptr;
};

TEST_F(GalleryTest, GlassPillAndButtonsAtRestHoveredAndPressed)
{
    auto* pill = new GlassPill(false, false, window.get());
    auto* a = new GlassIconButton(QStringLiteral("magnifyingglass"), QStringLiteral("Search"), 36, 32, 13.6, false,
                                  QStringLiteral("Ctrl+K"), TooltipSide::bottom, {});
    auto* b = new GlassIconButton(QStringLiteral("plus"), QStringLiteral("New"), 36, 32, 13.6, false, std::nullopt,
                                  TooltipSide::bottom, {});
    auto* c = new GlassIconButton(QStringLiteral("trash"), QStringLiteral("Trash"), 36, 32, 13.6, true, std::nullopt,
                                  TooltipSide::bottom, {});
    pill->addItem(a);
    pill->addItem(b);
    pill->addItem(c);
    pill->move(60, 40);
    pill->resize(pill->sizeHint());
    pill->show();
    auto* compact = new GlassPill(false, true, window.get());
    compact->addItem(new GlassIconButton(QStringLiteral("minus"), QStringLiteral("Less"), 32, 28, 12, false,
                                         std::nullopt, TooltipSide::bottom, {}));
    compact->move(60, 120);
    compact->resize(compact->sizeHint());
    compact->show();
    auto* circle = new GlassCircle(QStringLiteral("xmark"), QStringLiteral("Close"), 15, false, std::nullopt, {},
                                   window.get());
    circle->move(300, 40);
    circle->show();

    EXPECT_EQ(pill->height(), 44);
    EXPECT_EQ(compact->height(), 35);
    EXPECT_EQ(a->width(), 40);  // 36 x 1.1, rounded
    EXPECT_EQ(a->x(), 4);       // 4.4 padding
    EXPECT_NEAR(b->x() - (a->x() + a->width()), 2.2, 1.0);
    EXPECT_EQ(circle->size(), QSize(44, 44));

    const QPoint mid = b->geometry().center();
    auto brightness = [&](const QImage& img, QPoint p) { return qGray(img.pixel(pill->mapTo(window.get(), p))); };
    const QImage rest = shoot(*window, QStringLiteral("glass_rest"));
    QTest::mouseMove(b, QPoint(8, b->height() / 2));
    EXPECT_TRUE(test::waitUntil([&] { return b->hovered(); }));
    const QImage hover = shoot(*window, QStringLiteral("glass_hover"));
    QTest::mousePress(b, Qt::LeftButton, {}, QPoint(8, b->height() / 2));
    const PressStyle* press = b->findChild<PressStyle*>();
    ASSERT_TRUE(press);
    EXPECT_DOUBLE_EQ(press->target(), 0.96);
    ASSERT_TRUE(test::waitUntil([&] { return !press->moving(); }));
    const QImage pressed = shoot(*window, QStringLiteral("glass_pressed"));
    QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(8, b->height() / 2));
    const QPoint probe = mid - b->geometry().topLeft() + b->geometry().topLeft() + QPoint(-12, 0);
    EXPECT_LT(brightness(rest, probe), brightness(hover, probe));
    EXPECT_LT(brightness(hover, probe), brightness(pressed, probe));
    EXPECT_EQ(c->fill(), Theme::glassLineStrong());  // active

    // Switching an active button off under the pointer keeps it quiet.
    QTest::mouseMove(c, QPoint(10, 10));
    test::waitUntil([&] { return c->hovered(); });
    c->setActive(false);
    EXPECT_TRUE(c->quiet());
    EXPECT_EQ(c->fill().alpha(), 0);

    // The solid stand-in turns every glass surface opaque #474747.
    GlassProbe::shared().setStandIn(true);
    const QImage standIn = shoot(*window, QStringLiteral("glass_standin"));
    EXPECT_EQ(QColor(standIn.pixel(pill->mapTo(window.get(), QPoint(pill->width() - 3, 22)))).rgb() & 0xFFFFFF,
              0x474747u);
    GlassProbe::shared().setStandIn(false);

    EXPECT_EQ(pressedShape([](const QRectF& r) {
                  QPainterPath p;
                  p.addRect(r);
                  return p;
              },
                           QRectF(0, 0, 100, 40), 0.96)
                  .boundingRect(),
              QRectF(2, 0.8, 96, 38.4));
}

// Glass copied from its kept picture looks as glass drawn at each paint,
// in an active and an inactive window, with the stand-in and with the
// glass off, each state drawn after another.
TEST_F(GalleryTest, KeptGlassDrawsAsTheGlassDrawnEachTime)
{
    auto* active = new QWidget(window.get());
    active->setGeometry(100, 100, 300, 160);
    active->show();
    QWidget inactive;
    inactive.resize(300, 160);
    ASSERT_TRUE(active->window()->isActiveWindow());
    ASSERT_FALSE(inactive.isActiveWindow());
    QPainterPath shape;
    shape.addRoundedRect(QRectF(0, 0, 300, 160), 30.8, 30.8);
    const auto drawn = [&](QWidget* host, bool kept) {
        QImage image(300, 160, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(1);
        image.fill(QColor(180, 120, 60));
        QPainter p(&image);
        p.fillRect(QRectF(0, 0, 150, 80), QColor(20, 60, 200));
        if (kept) GlassBackground::paintKept(p, host, shape, QStringLiteral("test rounded"));
        else GlassBackground::paint(p, host, shape, false);
        return image;
    };
    const auto farthest = [](const QImage& a, const QImage& b) {
        int most = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) {
                const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
                most = std::max({most, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                 std::abs(qBlue(p) - qBlue(q))});
            }
        return most;
    };
    struct Case {
        const char* name;
        QWidget* host;
        bool standIn;
        bool off;
    };
    const Case cases[] = {{"active", active, false, false},       {"inactive", &inactive, false, false},
                          {"active stand-in", active, true, false}, {"active, glass off", active, false, true},
                          {"inactive, glass off", &inactive, false, true}, {"active again", active, false, false}};
    std::vector<QImage> shown;
    for (const Case& c : cases) {
        GlassProbe::shared().setStandIn(c.standIn);
        setGlassEnvironment(c.host, "glassOff", c.off);
        const QImage direct = drawn(c.host, false);
        EXPECT_LE(farthest(drawn(c.host, true), direct), 2) << c.name;
        // A second copy comes from the kept picture.
        EXPECT_LE(farthest(drawn(c.host, true), direct), 2) << c.name;
        shown.push_back(direct);
        setGlassEnvironment(c.host, "glassOff", false);
    }
    GlassProbe::shared().setStandIn(false);
    // The states differ from one another, so a picture kept across them shows.
    for (size_t i = 0; i + 1 < shown.size(); ++i) EXPECT_GT(farthest(shown[i], shown[i + 1]), 2) << cases[i].name;
}

// A surface that paints its kept glass within a part of itself, either
// handing the part over or clipping to it first.
class KeptGlassHost : public QWidget {
public:
    using QWidget::QWidget;
    QRegion part;
    bool handed = true;

    void paintOn(QPainter& p)
    {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 30.8, 30.8);
        if (handed) {
            GlassBackground::paintKept(p, this, shape, QStringLiteral("test parts"), part);
        } else {
            p.setClipRegion(part);
            GlassBackground::paintKept(p, this, shape, QStringLiteral("test parts"));
        }
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        paintOn(p);
    }
};

TEST_F(GalleryTest, KeptGlassDrawnPartByPartDrawsAsThroughOneClip)
{
    // A sheet's glass beside a card that covers part of it, and a strip of
    // a field above: the kept picture copied a rectangle at a time must
    // leave the very pixels the one clip of many rectangles did, however
    // the surface is drawn.
    auto* host = new KeptGlassHost(window.get());
    host->setGeometry(40, 40, 301, 161);
    host->show();
    ASSERT_TRUE(host->window()->isActiveWindow()); // glass that lets the beneath show through
    // Odd edges, which fall inside pixels at a scale of 1.5.
    host->part = (QRegion(0, 31, 301, 130) - QRect(121, 51, 149, 89)) + QRect(31, 5, 199, 19);
    ASSERT_GT(host->part.rectCount(), 3);
    struct Case {
        const char* name;
        double ratio;                    // of the picture drawn into
        std::optional<QTransform> outer; // of a painter the surface is drawn through
    };
    const Case cases[] = {{"one pixel a point", 1, std::nullopt},
                          {"two pixels a point", 2, std::nullopt},
                          {"drawn through a painter", 1, QTransform()},
                          {"drawn through a painter on 1.5 pixels a point", 1.5, QTransform()},
                          {"drawn through a painter at 1.5", 1, QTransform::fromScale(1.5, 1.5)},
                          {"drawn through a turned painter", 1, QTransform().translate(90, 0).rotate(12)}};
    for (const Case& c : cases) {
        const auto drawn = [&](bool handed) {
            QImage image((QSizeF(480, 320) * c.ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(c.ratio);
            image.fill(QColor(180, 120, 60));
            QPainter p(&image);
            p.fillRect(QRectF(0, 0, 150, 80), QColor(20, 60, 200));
            host->handed = handed;
            if (c.outer) {
                p.setTransform(*c.outer);
                host->render(&p, QPoint(), QRegion(), QWidget::RenderFlags());
            } else {
                host->paintOn(p);
            }
            return image;
        };
        const QImage throughClip = drawn(false);
        EXPECT_EQ(drawn(true), throughClip) << c.name;
    }
    // Outside the part nothing is drawn; given no part at all, nothing.
    const auto alone = [&](const QRegion& part) {
        QImage image(QSize(300, 160), QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor(180, 120, 60));
        host->part = part;
        host->handed = true;
        QPainter p(&image);
        host->paintOn(p);
        return image;
    };
    EXPECT_EQ(alone(QRegion(0, 0, 10, 10) + QRect(200, 100, 10, 10)).pixelColor(150, 80), QColor(180, 120, 60));
    QImage untouched(QSize(300, 160), QImage::Format_ARGB32_Premultiplied);
    untouched.fill(QColor(180, 120, 60));
    EXPECT_EQ(alone(QRegion()), untouched);
}

TEST_F(GalleryTest, AnInactiveWindowsGlassShadowRunsPastTheSurfacesBox)
{
    // Between the backdrop's rows of cards, off its dots.
    auto* pill = new GlassPill(false, false, window.get());
    pill->addItem(new GlassIconButton(QStringLiteral("plus"), QStringLiteral("New"), 36, 32, 13.6, false,
                                      std::nullopt, TooltipSide::bottom, {}));
    pill->addItem(new GlassIconButton(QStringLiteral("trash"), QStringLiteral("Trash"), 36, 32, 13.6, false,
                                      std::nullopt, TooltipSide::bottom, {}));
    pill->move(401, 285);
    pill->resize(pill->sizeHint());
    pill->show();
    auto* circle = new GlassCircle(QStringLiteral("xmark"), QStringLiteral("Close"), 15, false, std::nullopt, {},
                                   window.get());
    circle->move(601, 285);
    circle->show();
    QWidget other;
    other.resize(120, 80);
    other.show();
    QApplication::setActiveWindow(&other);
    ASSERT_TRUE(test::waitUntil([&] { return !window->isActiveWindow(); }));
    const QImage img = shoot(*window, QStringLiteral("glass_inactive"));
    const int paper = qGray(Theme::paper().rgb());
    for (const QWidget* surface : {static_cast<const QWidget*>(pill), static_cast<const QWidget*>(circle)}) {
        const QRect box = surface->geometry();
        auto gray = [&](int x, int y) { return qGray(img.pixel(x, y)); };
        // The shadow falls below the surface, past its box...
        EXPECT_LT(gray(box.center().x() + 1, box.bottom() + 9), paper - 3) << surface->metaObject()->className();
        // ...and is not cut at the box's edge: just inside a lower corner
        // (outside the rounded shape) and just outside the box read alike.
        for (const int up : {3, 6}) {
            const int y = box.bottom() - up;
            EXPECT_NEAR(gray(box.left(), y), gray(box.left() - 1, y), 3) << up;
            EXPECT_NEAR(gray(box.right(), y), gray(box.right() + 1, y), 3) << up;
        }
    }
    // The shadow takes no clicks: a control below it still does.
    auto* under = new QPushButton(window.get());
    under->setGeometry(pill->x(), pill->geometry().bottom() + 6, pill->width(), 20);
    under->lower();
    under->show();
    int clicks = 0;
    QObject::connect(under, &QPushButton::clicked, [&] { ++clicks; });
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, under->geometry().center());
    EXPECT_EQ(clicks, 1);
}

// When the window stops being the active one, the substitute shadow is
// drawn on the screen whole, round at the surface's lower corners and past
// its box, not only where the surface itself is drawn again. Read from what
// the window shows, not from a fresh drawing of it; once more at two pixels
// a point, in a process of its own.
TEST_F(GalleryTest, AWindowLeftShowsTheWholeGlassShadowOnScreen)
{
    const auto makePill = [](QWidget* parent) {
        auto* pill = new GlassPill(false, false, parent);
        pill->addItem(new GlassIconButton(QStringLiteral("plus"), QStringLiteral("New"), 36, 32, 13.6, false,
                                          std::nullopt, TooltipSide::bottom, {}));
        pill->addItem(new GlassIconButton(QStringLiteral("trash"), QStringLiteral("Trash"), 36, 32, 13.6, false,
                                          std::nullopt, TooltipSide::bottom, {}));
        pill->resize(pill->sizeHint());
        return pill;
    };
    // Between the backdrop's rows of cards: one pill straight on the
    // window, one in a row of its own height, as a header holds its pills.
    GlassPill* alone = makePill(window.get());
    alone->move(60, 285);
    alone->show();
    auto* row = new QWidget(window.get());
    GlassPill* held = makePill(row);
    row->setGeometry(230, 285, 200, held->height());
    held->move(20, 0);
    row->show();
    ASSERT_TRUE(test::waitUntil([&] {
        QApplication::processEvents();
        return window->isActiveWindow();
    }));
    const auto onScreen = [&] {
        QApplication::processEvents();
        return window->screen()->grabWindow(window->winId()).toImage();
    };
    const QImage active = onScreen();
    // The offscreen screen hands back the window's first pixels only, as
    // many as it has points, at any scale: the surfaces stand within them.
    const double ratio = active.devicePixelRatio();
    const auto gray = [&](const QImage& img, double x, double y) {
        return qGray(img.pixel(int(std::floor(x * ratio)), int(std::floor(y * ratio))));
    };
    const int paper = qGray(Theme::paper().rgb());
    struct Case {
        const char* name;
        GlassPill* pill;
    };
    const Case cases[] = {{"on the window", alone}, {"in a row of its height", held}};
    const auto boxOf = [&](const QWidget* pill) {
        return QRect(pill->mapTo(window.get(), QPoint(0, 0)), pill->size());
    };
    for (const Case& c : cases) {
        const QRect read = boxOf(c.pill).adjusted(-4, -4, 4, 12);
        ASSERT_TRUE(active.rect().contains(QRect(read.topLeft() * ratio, read.size() * ratio))) << c.name;
        EXPECT_NEAR(gray(active, boxOf(c.pill).center().x() + 1, boxOf(c.pill).bottom() + 9), paper, 3)
            << c.name << ": no shadow while active";
    }
    QWidget other;
    other.resize(120, 80);
    other.move(900, 600);
    other.show();
    QApplication::setActiveWindow(&other);
    ASSERT_TRUE(test::waitUntil([&] { return !window->isActiveWindow(); }));
    QImage left;
    // The shadow below each surface, past its box.
    const auto shadowed = [&] {
        left = onScreen();
        for (const Case& c : cases)
            if (gray(left, boxOf(c.pill).center().x() + 1, boxOf(c.pill).bottom() + 9) >= paper - 3) return false;
        return true;
    };
    EXPECT_TRUE(test::waitUntil(shadowed));
    left.save(shotPath(QStringLiteral("glass_left_on_screen") + (ratio > 1 ? QStringLiteral("@2") : QString())));
    for (const Case& c : cases) {
        const QRect box = boxOf(c.pill);
        EXPECT_LT(gray(left, box.center().x() + 1, box.bottom() + 9), paper - 3) << c.name;
        // Just inside a lower corner, outside the rounded shape, the shadow
        // reads as just outside the box: no square where the box ends.
        for (const double up : {3.0, 6.0}) {
            const double y = box.bottom() + 1 - up;
            EXPECT_NEAR(gray(left, box.left() + 0.5, y), gray(left, box.left() - 1.5, y), 3) << c.name << ", " << up;
            EXPECT_NEAR(gray(left, box.right() + 0.5, y), gray(left, box.right() + 2.5, y), 3) << c.name << ", " << up;
        }
    }
    if (qEnvironmentVariableIsSet("QT_SCALE_FACTOR")) return;
    QProcess scaled;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
    scaled.setProcessEnvironment(environment);
    scaled.setProcessChannelMode(QProcess::MergedChannels);
    scaled.start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--gtest_filter=GalleryTest.AWindowLeftShowsTheWholeGlassShadowOnScreen")});
    ASSERT_TRUE(scaled.waitForFinished(120000));
    const QString said = QString::fromUtf8(scaled.readAll());
    EXPECT_EQ(scaled.exitCode(), 0) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("[  PASSED  ] 1 test"))) << said.toStdString();
}

TEST_F(GalleryTest, AStackOfThreeToastsOneWithAnAction)
{
    Toasts& model = Toasts::shared();
    const QString a = model.show(QStringLiteral("Couldn’t save the website"), QStringLiteral("Try adding it again."),
                                 QStringLiteral("exclamationmark.circle"));
    const QString b = model.show(QStringLiteral("Saved to Reading"));
    const QString c = model.show(QStringLiteral("Moved 3 items to the Trash"), std::nullopt, QStringLiteral("trash"),
                                 Toasts::Action{QStringLiteral("Undo"), [] {}});
    ASSERT_TRUE(test::waitUntil([&] { return model.items().back().arrived && !toasts->animating(); }));
    const QRectF front = toasts->cardFrame(c), middle = toasts->cardFrame(b), back = toasts->cardFrame(a);
    shoot(*window, QStringLiteral("toasts_collapsed"));
    // The newest sits 22 from the left and bottom edges; with an action and
    // one line it is exactly 44 tall.
    EXPECT_NEAR(front.left(), 22, 0.01);
    EXPECT_NEAR(front.bottom(), 700 - 22, 0.01);
    EXPECT_NEAR(front.height(), 44, 0.01);
    EXPECT_NEAR(front.top() - middle.top(), 15.4, 0.01);
    EXPECT_NEAR(front.top() - back.top(), 30.8, 0.01);
    EXPECT_NEAR(middle.width(), front.width() * 0.95, 0.01);
    EXPECT_NEAR(back.width(), front.width() * 0.90, 0.01);
    EXPECT_NEAR(toasts->contentOpacity(b), 0, 1e-3);

    // Hovering spreads the cards upward 15.4 apart and pauses the timers.
    model.setExpanded(true);
    ASSERT_TRUE(test::waitUntil([&] { return !toasts->animating(); }));
    shoot(*window, QStringLiteral("toasts_expanded"));
    EXPECT_NEAR(toasts->cardFrame(c).top() - toasts->cardFrame(b).bottom(), 15.4, 0.01);
    EXPECT_NEAR(toasts->cardFrame(b).top() - toasts->cardFrame(a).bottom(), 15.4, 0.01);
    // A card with a one-line title and no action: 20.02 + 2 x 12.1.
    EXPECT_NEAR(toasts->cardFrame(b).height(), 44.22, 0.01);
    model.setExpanded(false);

    // Clicking the action runs it once and removes the toast.
    int ran = 0;
    model.show(QStringLiteral("Moved 3 items to the Trash"), std::nullopt, QStringLiteral("trash"),
               Toasts::Action{QStringLiteral("Undo"), [&] { ++ran; }}, c);
    ASSERT_TRUE(test::waitUntil([&] { return !toasts->animating(); }));
    const QRectF card = toasts->cardFrame(c);
    const ToastView view(model.items().back());
    EXPECT_NEAR(card.right() - (view.actionRect().right() + card.left()), 6.6, 0.01);
    // Only the cards take the pointer: a control under the layer's corner
    // but beside the stack or above it is clicked as if no toast showed.
    auto* under = new QPushButton(QStringLiteral("Under"), window.get());
    under->resize(24, 24);
    under->show();
    toasts->raiseCards();
    int underClicks = 0;
    QObject::connect(under, &QPushButton::clicked, [&] { ++underClicks; });
    const QRectF stack = toasts->cardFrame(a).united(toasts->cardFrame(b)).united(toasts->cardFrame(c));
    const QPoint beside(int(stack.right()) + 20, int(stack.center().y()));
    const QPoint left(6, int(stack.center().y()));
    const QPoint above(int(stack.center().x()), int(stack.top()) - 16);
    for (const QPoint p : {beside, left, above}) {
        ASSERT_TRUE(toasts->geometry().contains(p));
        under->move(p - QPoint(12, 12));
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, p);
    }
    EXPECT_EQ(underClicks, 3);
    EXPECT_EQ(model.items().size(), 3u);
    // Clicking the action runs it once and removes the toast.
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {},
                      (view.actionRect().center() + card.topLeft()).toPoint());
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(model.items().size(), 2u);
}

TEST_F(GalleryTest, AMenuWithRowsASeparatorASubmenuAndSwatches)
{
    MenuCenter& center = MenuCenter::shared();
    std::optional<NodeColor> picked;
    MenuItem open = mi(QStringLiteral("open"), QStringLiteral("doc.text"), QStringLiteral("Open"));
    open.hint = QStringLiteral("Ctrl+O");
    MenuItem rename = mi(QStringLiteral("rename"), QStringLiteral("pencil"), QStringLiteral("Rename"));
    rename.detail = QStringLiteral("Report.pdf");
    MenuItem move = mi(QStringLiteral("move"), QStringLiteral("folder"), QStringLiteral("Move to"));
    MenuItem projects = mi(QStringLiteral("s2"), std::nullopt, QStringLiteral("Projects"));
    projects.checked = true;
    move.submenu = std::vector<MenuEntry>{
        MenuEntry::makeItem(mi(QStringLiteral("s1"), std::nullopt, QStringLiteral("Reading"))),
        MenuEntry::makeItem(projects),
    };
    MenuItem pin = mi(QStringLiteral("pin"), QStringLiteral("star"), QStringLiteral("Keep on top"));
    pin.toggle = true;
    pin.keepsOpen = true;
    MenuItem trash = mi(QStringLiteral("trash"), QStringLiteral("trash"), QStringLiteral("Move to Trash"));
    trash.danger = true;
    MenuItem off = mi(QStringLiteral("off"), QStringLiteral("link"), QStringLiteral("Copy link"));
    off.disabled = true;
    const QRectF anchor(300, 120, 120, 30);
    center.open(QStringLiteral("card:1"), anchor, MenuPlacement::bottomStart, 220,
                {MenuEntry::makeItem(open), MenuEntry::makeItem(rename), MenuEntry::makeItem(move),
                 MenuEntry::makeItem(pin), MenuEntry::makeItem(off), MenuEntry::separator(QStringLiteral("sep")),
                 MenuEntry::swatches(NodeColor::blue, [&](NodeColor c) { picked = c; }),
                 MenuEntry::separator(QStringLiteral("sep2")), MenuEntry::makeItem(trash)});
    ASSERT_TRUE(test::waitUntil([&] { return !menus->animating(); }));
    MenuPanel* panel = menus->mainPanel();
    const QRectF frame = center.panelFrame();
    EXPECT_NEAR(frame.width(), 242, 0.01);
    EXPECT_NEAR(frame.left(), anchor.left(), 0.6);
    EXPECT_NEAR(frame.top(), anchor.bottom() + 8.8, 0.6);
    EXPECT_TRUE(panel->slot());
    EXPECT_NEAR(panel->rows()[0].frame.height(), 35.2, 1e-9);
    EXPECT_NEAR(panel->rows()[0].frame.top(), 6.6, 1e-9);

    // The pointer rests on "Move to": its submenu opens beside it.
    ASSERT_TRUE(center.rowFrames().contains(QStringLiteral("move")));
    const QRectF moveRow = center.rowFrames().value(QStringLiteral("move"));
    QTest::mouseMove(panel, (moveRow.center() - QPointF(panel->pos())).toPoint() + QPoint(0, 1));
    QTest::mouseMove(panel, (moveRow.center() - QPointF(panel->pos())).toPoint());
    ASSERT_TRUE(test::waitUntil([&] { return center.sub().has_value() && !menus->animating(); }));
    EXPECT_EQ(center.highlighted(), QStringLiteral("move"));
    const QRectF sub = center.subFrame();
    EXPECT_NEAR(sub.left(), frame.right() + 4.4, 0.6);
    EXPECT_NEAR(sub.top(), moveRow.top() - 6.6, 0.6);
    EXPECT_NEAR(sub.width(), 242, 0.01);
    const QImage shot = shoot(*window, QStringLiteral("menu"));
    // The panel is dark glass over the light paper.
    EXPECT_LT(qGray(shot.pixel(frame.center().toPoint() + QPoint(60, 20))), 120);

    // Choosing a swatch closes the menu first, then passes the colour.
    center.closeSub(QString());
    const MenuRowFrame& swatchRow = panel->rows()[6];
    const double cw = (swatchRow.frame.width() - 4.4) / 9;
    const QPointF red = frame.topLeft() + QPointF(swatchRow.frame.left() + 2.2 + cw * 8.5, swatchRow.frame.top() + 35.2 + 14.3);
    const QPoint local = (red - QPointF(panel->pos())).toPoint();
    QTest::mouseMove(panel, local + QPoint(1, 0));
    QTest::mouseMove(panel, local);
    QTest::mouseClick(panel, Qt::LeftButton, {}, local);
    EXPECT_EQ(picked, NodeColor::red);
    EXPECT_FALSE(center.current());
}

TEST_F(GalleryTest, ATooltipBelowItsControlKeptInsideTheWindow)
{
    TooltipCenter& center = TooltipCenter::shared();
    const QRectF anchor(480, 300, 40, 40);
    center.show({QStringLiteral("Search"), QStringLiteral("Ctrl+K"), TooltipSide::bottom, anchor, QUuid::createUuid()});
    ASSERT_TRUE(test::waitUntil([&] { return !tips->animating(); }));
    const QRectF bubble = tips->bubbleFrame();
    shoot(*window, QStringLiteral("tooltip"), QRect(380, 260, 240, 140));
    EXPECT_NEAR(bubble.center().x(), anchor.center().x(), 0.01);
    EXPECT_NEAR(bubble.top(), anchor.bottom() + 11, 0.01);
    EXPECT_NEAR(bubble.height(), 18.7 + 7.7 + 8.8, 0.01);
    EXPECT_NEAR(tips->bubbleOpacity(), 1, 1e-6);
    // At the left edge it keeps 10 inside the window.
    const QPointF left = tooltipBubbleCenter({QStringLiteral("Search"), std::nullopt, TooltipSide::bottom,
                                              QRectF(0, 100, 20, 20), {}},
                                             120, 30.25, 1000);
    EXPECT_NEAR(left.x() - 60, 10, 1e-9);
    // Wider than the window less 20: its right edge sits 10 inside.
    const QPointF wide = tooltipBubbleCenter({QStringLiteral("x"), std::nullopt, TooltipSide::top, QRectF(0, 100, 20, 20), {}},
                                             990, 30.25, 1000);
    EXPECT_NEAR(wide.x() + 495, 990, 1e-9);
    // Before it is measured: as if 30.25 high; left/right tips start 13.2 out.
    EXPECT_NEAR(tooltipBubbleCenter({QStringLiteral("x"), std::nullopt, TooltipSide::top, QRectF(100, 100, 20, 20), {}}, 0, 0, 1000).y(),
                100 - 11 - 15.125, 1e-9);
    EXPECT_NEAR(tooltipBubbleCenter({QStringLiteral("x"), std::nullopt, TooltipSide::right, QRectF(100, 100, 20, 20), {}}, 0, 0, 1000).x(),
                133.2, 1e-9);
}

TEST_F(GalleryTest, TheZoomControlAndFileGlyphs)
{
    ZoomControl::Config config;
    config.percent = 125;
    config.canZoomOut = false;
    auto* zoom = new ZoomControl(config, window.get());
    zoom->move(40, 600);
    zoom->resize(zoom->sizeHint());
    zoom->show();
    ZoomControl::Config textConfig;
    textConfig.percent = 14;
    textConfig.unit = QStringLiteral("pt");
    auto* text = new ZoomControl(textConfig, window.get());
    text->move(300, 600);
    text->resize(text->sizeHint());
    text->show();
    ZoomControl::Config bigConfig;
    bigConfig.percent = 1600;
    auto* big = new ZoomControl(bigConfig, window.get());
    big->move(600, 600);
    big->resize(big->sizeHint());
    big->show();
    QApplication::processEvents();
    EXPECT_EQ(zoom->height(), 44);
    // The buttons as accessibility names them: the level is also the reset.
    QAbstractButton* zoomLevel = test::namedChild<QAbstractButton>(*zoom, QStringLiteral("125%, Reset zoom"));
    QAbstractButton* bigLevel = test::namedChild<QAbstractButton>(*big, QStringLiteral("1600%, Reset zoom"));
    ASSERT_TRUE(zoomLevel && bigLevel);
    EXPECT_GE(zoomLevel->width(), 61);
    EXPECT_EQ(zoomLevel->height(), 35);
    EXPECT_GT(bigLevel->width(), zoomLevel->width());
    ASSERT_TRUE(test::namedChild<QAbstractButton>(*zoom, QStringLiteral("Zoom out")));
    EXPECT_FALSE(test::namedChild<QAbstractButton>(*zoom, QStringLiteral("Zoom out"))->isEnabled());
    EXPECT_TRUE(test::namedChild<QAbstractButton>(*zoom, QStringLiteral("Zoom in"))->isEnabled());
    EXPECT_EQ(zoom->levelString(), QStringLiteral("125%"));
    EXPECT_EQ(text->levelString(), QStringLiteral("14 pt"));
    EXPECT_TRUE(test::namedChild<QAbstractButton>(*text, QStringLiteral("Smaller text")));
    EXPECT_TRUE(test::namedChild<QAbstractButton>(*text, QStringLiteral("Larger text")));
    ASSERT_TRUE(test::waitUntil([&] {
        return test::HeldClock().restsNow(*zoom) && test::HeldClock().restsNow(*text) &&
               test::HeldClock().restsNow(*big);
    }));

    // A row of file glyphs beside them.
    struct G {
        const char* mime;
        const char* name;
    };
    const G glyphs[] = {{"", "report.pdf"}, {"", "letter.docx"}, {"", "sheet.xlsx"}, {"", "slides.pptx"},
                        {"", "photo.jpg"}, {"", "data.tsv"}, {"", "notes.md"}, {"", "script.py"}};
    int x = 40;
    for (const G& g : glyphs) {
        auto* v = new FileGlyphView(QString::fromLatin1(g.mime), QString::fromLatin1(g.name), 48, Theme::inkMuted(), false,
                                    window.get());
        v->setGeometry(x, 520, 48, 48);
        v->show();
        x += 64;
    }
    shoot(*window, QStringLiteral("zoom_and_glyphs"), QRect(0, 500, 1000, 200));
}

// The columns a button's title inks: from the first to the last column that
// holds a pixel of `ink`'s kind (white for the accent button's title, dark
// for the secondary button's), or 0 when none does. Only the title's band
// counts, where the capsule covers the whole width and no corner shows what
// lies behind the button.
int inkedWidth(QWidget& button, bool light)
{
    const QImage seen = button.grab().toImage();
    int first = -1, last = -1;
    const int middle = seen.height() / 2;
    for (int x = 2; x < seen.width() - 2; ++x)
        for (int y = middle - 7; y <= middle + 7; ++y) {
            const QColor c = seen.pixelColor(x, y);
            if (c.alpha() > 200 && (light ? std::min({c.red(), c.green(), c.blue()}) > 200 : c.lightness() < 90)) {
                if (first < 0) first = x;
                last = x;
                break;
            }
        }
    return first < 0 ? 0 : last - first + 1;
}

// The accent button letters its title in Inter 14.3 semibold, the secondary
// one in 14.3 medium; a new accent title rolls in over the old one instead of
// replacing it at once, on the animation clock.
TEST_F(GalleryTest, AccentAndSecondaryButtonTitlesAndTheAccentTitlesRoll)
{
    const QString title = QStringLiteral("Continue to the library");
    const auto tight = [&](const QFont& font, const QString& text) {
        return QFontMetricsF(font).tightBoundingRect(text).width();
    };
    auto* accent = new AccentButton(title, QColor(0, 113, 227), true, {}, window.get());
    auto* secondary = new GlassSecondaryButton(title, QColor(28, 28, 30), true, {}, window.get());
    accent->move(40, 40);
    secondary->move(40, 100);
    accent->show();
    secondary->show();
    QApplication::processEvents();
    EXPECT_NEAR(inkedWidth(*accent, true), tight(interFont(14.3, 600), title), 2.5);
    EXPECT_NEAR(inkedWidth(*secondary, false), tight(interFont(14.3, 500), title), 2.5);
    shoot(*window, QStringLiteral("accent_and_secondary_buttons"), QRect(0, 0, 400, 160));

    // From a short title to the long one: as the roll starts the short one
    // still shows, in the button already widened for the long one.
    setAnimationClockOverride(40);
    accent->setTitle(QStringLiteral("Save"));
    setAnimationClockOverride(45);
    const double before = tight(interFont(14.3, 600), QStringLiteral("Save"));
    ASSERT_NEAR(inkedWidth(*accent, true), before, 2.5);
    setAnimationClockOverride(50);
    accent->setTitle(title);
    EXPECT_EQ(accent->accessibleName(), title);
    EXPECT_NEAR(inkedWidth(*accent, true), before, 6) << "the old title still shows as the roll starts";
    setAnimationClockOverride(55);
    EXPECT_NEAR(inkedWidth(*accent, true), tight(interFont(14.3, 600), title), 2.5);
    setAnimationClockOverride(std::nullopt);
}

// An icon button drawn active (while its menu is open) is a plain button to
// assistive technologies, with no selected or checked state to tell; its
// look and what a click does stay with `active`, which only its owner
// changes.
TEST_F(GalleryTest, AnActiveIconButtonReadsAsAPlainButtonAndAClickLeavesItSo)
{
    auto* pill = new GlassPill(false, false, window.get());
    int clicks = 0;
    const bool actives[] = {false, true};
    std::vector<GlassIconButton*> buttons;
    for (const bool active : actives) {
        auto* button = new GlassIconButton(QStringLiteral("ellipsis"), QStringLiteral("Page options"), 36, 32, 13.6,
                                           active, std::nullopt, TooltipSide::bottom, [&] { ++clicks; });
        pill->addItem(button);
        buttons.push_back(button);
    }
    pill->move(60, 40);
    pill->resize(pill->sizeHint());
    pill->show();
    const auto stateless = [](QAccessibleInterface* element) {
        const QAccessible::State state = element->state();
        return !state.selectable && !state.selected && !state.checkable && !state.checked;
    };
    for (size_t i = 0; i < buttons.size(); ++i) {
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(buttons[i]);
        ASSERT_TRUE(element) << i;
        EXPECT_EQ(element->text(QAccessible::Name), QStringLiteral("Page options")) << i;
        EXPECT_EQ(element->role(), QAccessible::Button) << i;
        EXPECT_TRUE(stateless(element)) << i;
        EXPECT_EQ(buttons[i]->fill(), actives[i] ? Theme::glassLineStrong() : QColor(Qt::transparent)) << i;
        // A click runs the action and changes nothing else.
        QTest::mouseClick(buttons[i], Qt::LeftButton);
        EXPECT_EQ(clicks, int(i) + 1);
        EXPECT_EQ(buttons[i]->active(), actives[i]) << i;
    }
    buttons[0]->setActive(true);
    buttons[1]->setActive(false);
    EXPECT_TRUE(stateless(QAccessible::queryAccessibleInterface(buttons[0])));
    EXPECT_TRUE(stateless(QAccessible::queryAccessibleInterface(buttons[1])));
}

TEST_F(GalleryTest, GlassTextAndAccentButtonsInTheirStates)
{
    const double title = std::ceil(QFontMetricsF(interFont(14.3, 500)).horizontalAdvance(QStringLiteral("Done")));
    struct Case {
        std::optional<QString> symbol;
        bool disabled;
        bool active;
        double width;
    };
    const Case cases[] = {
        {std::nullopt, false, false, title + 22},
        {QStringLiteral("pencil"), false, false, title + 22 + 18.7 + 6.6},
        {std::nullopt, true, false, title + 22},
        {QStringLiteral("pencil"), false, true, title + 22 + 18.7 + 6.6},
    };
    auto* pill = new GlassPill(false, false, window.get());
    std::vector<GlassTextButton*> buttons;
    int clicks = 0;
    for (const Case& c : cases) {
        auto* button = new GlassTextButton(QStringLiteral("Done"), c.symbol, c.disabled, c.active, [&] { ++clicks; });
        // The active one switches something on and off; the others act.
        button->setToggles(c.active);
        buttons.push_back(button);
        pill->addItem(button);
        EXPECT_EQ(button->width(), int(std::round(c.width))) << c.symbol.value_or(QStringLiteral("none")).toStdString();
        EXPECT_EQ(button->height(), 35);
        EXPECT_EQ(button->isEnabled(), !c.disabled);
        // A toggle reads as checked while active, and a click does not
        // switch it off; a button that only acts is no check box.
        EXPECT_EQ(button->isCheckable(), c.active);
        EXPECT_EQ(button->isChecked(), c.active);
    }
    pill->move(60, 40);
    pill->resize(pill->sizeHint());
    pill->show();
    QTest::mouseClick(buttons[3], Qt::LeftButton);
    QTest::mouseClick(buttons[2], Qt::LeftButton);
    EXPECT_EQ(clicks, 1) << "a disabled button does nothing";
    EXPECT_TRUE(buttons[3]->isChecked());
    buttons[3]->setActive(false);
    EXPECT_FALSE(buttons[3]->isChecked());
    buttons[3]->setActive(true);

    // The accent button's label is its height less 12, never below 0.
    for (const auto& [height, label] : {std::pair(40.0, 28.0), std::pair(10.0, 0.0), std::pair(35.2, 23.2)})
        EXPECT_DOUBLE_EQ(GlassAccentButton::labelHeight(height), label) << height;
    auto* save = new GlassAccentButton(QStringLiteral("Save"), false, 35.2, [&] { ++clicks; }, window.get());
    auto* saving = new GlassAccentButton(QStringLiteral("Save"), true, 35.2, {}, window.get());
    EXPECT_EQ(save->height(), 35);
    EXPECT_EQ(save->focusPolicy(), Qt::NoFocus);
    save->move(pill->geometry().right() + 20, 44);
    saving->move(save->geometry().right() + 12, 44);
    save->show();
    saving->show();
    QTest::mouseClick(save, Qt::LeftButton);
    EXPECT_EQ(clicks, 2);
    shoot(*window, QStringLiteral("glass_text_and_accent_buttons"), QRect(0, 0, 1000, 140));
}

} // namespace
