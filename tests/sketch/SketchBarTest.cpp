// The drawing toolbar: its pens, panels and buttons act on the sketch.
#include "interface/Motion.h"
#include "interface/TooltipCenter.h"
#include "sketch/ColourSampler.h"
#include "sketch/FileSketch.h"
#include "sketch/SketchBar.h"
#include "support/HeardByReaders.h"
#include "support/TestSupport.h"

#include <QAccessible>
#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QDir>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QVariantAnimation>
#include <algorithm>
#include <tuple>
#include <gtest/gtest.h>

using namespace corbelia;

namespace {

// A colour as the desktop portal sends it: red, green and blue from 0 to 1.
struct PortalColour {
    double red = 0, green = 0, blue = 0;
};

} // namespace

Q_DECLARE_METATYPE(PortalColour)

QDBusArgument& operator<<(QDBusArgument& argument, const PortalColour& colour)
{
    argument.beginStructure();
    argument << colour.red << colour.green << colour.blue;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, PortalColour& colour)
{
    argument.beginStructure();
    argument >> colour.red >> colour.green >> colour.blue;
    argument.endStructure();
    return argument;
}

namespace {

// The desktop portal's colour picker, answering on the test's own session
// bus as the real one does: the request object named by our token, then
// its Response signal.
class FakePortal : public QDBusVirtualObject {
public:
    uint response = 0;
    PortalColour colour;
    int asked = 0;

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.member() != u"PickColor" || message.arguments().size() < 2) return false;
        ++asked;
        const QVariantMap options = qdbus_cast<QVariantMap>(message.arguments().at(1));
        QString sender = message.service().mid(1);
        sender.replace(u'.', u'_');
        const QString path = QStringLiteral("/org/freedesktop/portal/desktop/request/") + sender + u'/' +
                             options.value(QStringLiteral("handle_token")).toString();
        connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(path))));
        QDBusMessage answer =
            QDBusMessage::createSignal(path, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
        QVariantMap results;
        if (response == 0) results.insert(QStringLiteral("color"), QVariant::fromValue(colour));
        answer << response << results;
        connection.send(answer);
        return true;
    }
};

// Where a control is drawn, as the bar tells assistive technology.
std::optional<QRectF> placeOf(const SketchBar& bar, const QString& control)
{
    for (const SketchBar::Control& c : bar.controls())
        if (c.id == control) return c.box;
    return std::nullopt;
}

// How wide the bar draws the blue swatch of the colour panel; 0 when it
// shows none.
double swatchWidth(const SketchBar& bar)
{
    const std::optional<QRectF> box = placeOf(bar, QStringLiteral("swatch:#1c7ed6"));
    return box ? box->width() : 0;
}

// The bar as it is drawn now, on the grey the shots have behind it.
QImage drawn(SketchBar& bar)
{
    QImage image(bar.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0xd0, 0xd0, 0xd4));
    bar.render(&image);
    return image;
}

// How far `now` has gone from `without` towards `with` at the pixel where
// those two differ most, 0 to 1: how opaque something is drawn that the
// one drawing lacks and the other shows whole.
double shownBetween(const QImage& without, const QImage& with, const QImage& now)
{
    int most = 0;
    double shown = 0;
    for (int y = 0; y < without.height(); ++y)
        for (int x = 0; x < without.width(); ++x) {
            const QColor a = without.pixelColor(x, y), b = with.pixelColor(x, y), c = now.pixelColor(x, y);
            for (const auto& [from, to, at] : {std::tuple{a.red(), b.red(), c.red()}, std::tuple{a.green(), b.green(), c.green()},
                                               std::tuple{a.blue(), b.blue(), c.blue()}})
                if (std::abs(to - from) > most) {
                    most = std::abs(to - from);
                    shown = double(at - from) / (to - from);
                }
        }
    return shown;
}

// How opaque the bar draws the blue swatch, 0 to 1: the colour of its
// middle, between the bare capsule there (`bare`, drawn while no panel
// shows) and the swatch's own blue; 0 when it shows none.
double swatchOpacity(SketchBar& bar, const QImage& bare)
{
    const std::optional<QRectF> box = placeOf(bar, QStringLiteral("swatch:#1c7ed6"));
    if (!box) return 0;
    const QPoint at = box->center().toPoint();
    const QColor from = bare.pixelColor(at), to(0x1c, 0x7e, 0xd6), now = drawn(bar).pixelColor(at);
    // Read along the channel in which the blue stands out most.
    const int channels[3][3] = {{from.red(), to.red(), now.red()},
                                {from.green(), to.green(), now.green()},
                                {from.blue(), to.blue(), now.blue()}};
    const auto* widest = std::max_element(std::begin(channels), std::end(channels), [](const int* a, const int* b) {
        return std::abs(a[1] - a[0]) < std::abs(b[1] - b[0]);
    });
    return double((*widest)[2] - (*widest)[0]) / ((*widest)[1] - (*widest)[0]);
}

// Holds the bar's running animations where they stand, its width and the
// old panel's fade at their ends, so that only the panel coming in moves as
// the test steps it.
QVariantAnimation* holdAllButTheIncoming(SketchBar& bar)
{
    for (const char* name : {"bar-width", "panel-out"}) {
        auto* a = bar.findChild<QVariantAnimation*>(QLatin1String(name));
        if (a && a->state() == QAbstractAnimation::Running) {
            a->pause();
            a->setCurrentTime(a->duration());
        }
    }
    auto* in = bar.findChild<QVariantAnimation*>(QStringLiteral("panel-in"));
    if (in && in->state() == QAbstractAnimation::Running) in->pause();
    return in;
}

void tap(SketchBar& bar, const QString& control)
{
    const std::optional<QRectF> box = placeOf(bar, control);
    ASSERT_TRUE(box) << control.toStdString();
    QPoint at = box->center().toPoint();
    // Pens are hit from their top down: tap low on the slot.
    if (Ink::penID(control) || control == u"eraser") at.setY(int(box->bottom()) - 10);
    QTest::mouseClick(&bar, Qt::LeftButton, {}, at);
}

void keep(SketchBar& bar, const QString& name)
{
    QDir().mkpath(test::buildDir() + QStringLiteral("/shots"));
    QImage shot(bar.size() * 2, QImage::Format_ARGB32_Premultiplied);
    shot.setDevicePixelRatio(2);
    shot.fill(QColor(0xd0, 0xd0, 0xd4));
    bar.render(&shot);
    shot.save(test::buildDir() + QStringLiteral("/shots/") + name + QStringLiteral(".png"));
}

// The bar as it is drawn with an animation pinned at `ms`.
void keepAt(SketchBar& bar, QVariantAnimation* animation, int ms, const QString& name)
{
    animation->setCurrentTime(ms);
    keep(bar, name);
}

} // namespace

TEST(SketchBar, OffersAllPensWhenWideAndFourWhenNarrow)
{
    FileSketch sketch;
    EXPECT_EQ(SketchBar(&sketch, 1200).pens().size(), 7);
    EXPECT_EQ(SketchBar(&sketch, 902).pens(),
              (QList<Ink::PenID>{Ink::PenID::pencil, Ink::PenID::pen, Ink::PenID::marker, Ink::PenID::highlighter}))
        << "902 ÷ 1.1 falls just short of 820";
    EXPECT_EQ(SketchBar(&sketch, 902.2).pens().size(), 7);

    // Shown smaller to fit the room inside the host's margin, never larger;
    // the controls follow the scale.
    SketchBar narrow(&sketch, 600);
    EXPECT_LT(narrow.scale(), 1);
    EXPECT_LE(narrow.sizeHint().width(), std::ceil(600 - SketchBar::margin));
    SketchBar roomy(&sketch, 3000);
    EXPECT_EQ(roomy.scale(), 1);
    tap(narrow, QStringLiteral("highlighter"));
    EXPECT_EQ(sketch.kit().tool.pen, Ink::PenID::highlighter);
}

TEST(SketchBar, PensPanelsAndButtonsActOnTheSketch)
{
    FileSketch sketch;
    sketch.setActive(true);
    SketchBar bar(&sketch, 1200);
    bar.show();
    keep(bar, QStringLiteral("sketch-bar-tools"));

    tap(bar, QStringLiteral("highlighter"));
    EXPECT_EQ(sketch.kit().tool.pen, Ink::PenID::highlighter);
    EXPECT_EQ(sketch.kit().color, QStringLiteral("#fff01f"));
    sketch.setTextTool(true);
    tap(bar, QStringLiteral("eraser"));
    EXPECT_TRUE(sketch.kit().tool.isEraser());
    EXPECT_FALSE(sketch.textTool()) << "picking a tool leaves the text tool";

    // Undo and Clear wait for something to act on.
    tap(bar, QStringLiteral("undo"));
    SketchStroke stroke;
    stroke.points = {{1, 1}, {9, 9}};
    sketch.add(stroke);
    tap(bar, QStringLiteral("undo"));
    EXPECT_TRUE(sketch.strokes().isEmpty());
    tap(bar, QStringLiteral("redo"));
    EXPECT_EQ(sketch.strokes().size(), 1);
    tap(bar, QStringLiteral("clear"));
    EXPECT_TRUE(sketch.strokes().isEmpty());

    // A colour taken while erasing puts the pen back in hand.
    tap(bar, QStringLiteral("colour"));
    EXPECT_EQ(sketch.panel(), FileSketch::Panel::ink);
    tap(bar, QStringLiteral("swatch:#1c7ed6"));
    EXPECT_EQ(sketch.kit().tool.pen, Ink::PenID::pen);
    EXPECT_EQ(sketch.kit().color, QStringLiteral("#1c7ed6"));
    keep(bar, QStringLiteral("sketch-bar-ink"));
    tap(bar, QStringLiteral("any"));
    EXPECT_EQ(sketch.panel(), FileSketch::Panel::spectrum);
    QLineEdit* hex = bar.findChild<QLineEdit*>();
    ASSERT_TRUE(hex && hex->isVisible());
    EXPECT_EQ(hex->text(), QStringLiteral("1C7ED6")) << "the field opens on the colour in hand";
    hex->selectAll();
    QTest::keyClicks(hex, QStringLiteral("A83129"));
    QTest::keyClick(hex, Qt::Key_Return);
    EXPECT_EQ(sketch.kit().color, QStringLiteral("#a83129"));
    tap(bar, QStringLiteral("back"));
    EXPECT_EQ(sketch.panel(), FileSketch::Panel::ink) << "back from the free colour to the swatches";
    tap(bar, QStringLiteral("back"));
    EXPECT_EQ(sketch.panel(), FileSketch::Panel::tools);

    // The sliders: the size's first half covers a quarter of its range.
    tap(bar, QStringLiteral("size"));
    EXPECT_EQ(sketch.panel(), FileSketch::Panel::brush);
    const QRectF size = *placeOf(bar, QStringLiteral("slider:size"));
    QTest::mouseClick(&bar, Qt::LeftButton, {}, QPointF(size.center().x(), size.bottom() - 11).toPoint());
    EXPECT_NEAR(sketch.kit().size, 1 + 79 * 0.25, 1.5);
    EXPECT_NEAR(sketch.kit().tuned.value(Ink::PenID::pen).size, sketch.kit().size, 1e-9);
    const QRectF opacity = *placeOf(bar, QStringLiteral("slider:opacity"));
    QTest::mouseClick(&bar, Qt::LeftButton, {}, QPointF(opacity.right() - 2, opacity.bottom() - 11).toPoint());
    EXPECT_DOUBLE_EQ(sketch.kit().opacity, 1);
    keep(bar, QStringLiteral("sketch-bar-brush"));

    tap(bar, QStringLiteral("text"));
    EXPECT_TRUE(sketch.textTool());
    tap(bar, QStringLiteral("done"));
    EXPECT_FALSE(sketch.active()) << "Done ends drawing";
    EXPECT_FALSE(sketch.textTool());
    EXPECT_EQ(sketch.panel(), FileSketch::Panel::tools);
}

TEST(SketchBar, TheScreenSamplerTakesTheDesktopPortalsColourAndDoesNothingWithoutOne)
{
    qDBusRegisterMetaType<PortalColour>();
    const struct {
        double red, green, blue;
        std::optional<QString> hex;
    } cases[] = {
        {1, 240 / 255.0, 31 / 255.0, QStringLiteral("#fff01f")},
        {0.5, 0.999, 0, QStringLiteral("#7ffe00")}, // cut toward zero, not rounded
        {0, 0, 0, QStringLiteral("#000000")},
        {1.2, 0, 0, std::nullopt},
        {std::nan(""), 0, 0, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ColourSampler::hexOf(c.red, c.green, c.blue), c.hex) << c.red;

    setReduceMotionOverride(true);
    FileSketch sketch;
    sketch.setActive(true);
    SketchBar bar(&sketch, 1200);
    bar.show();
    tap(bar, QStringLiteral("colour"));
    tap(bar, QStringLiteral("any"));
    QLineEdit* hex = bar.findChild<QLineEdit*>();
    ASSERT_TRUE(hex);
    EXPECT_EQ(hex->text(), QStringLiteral("111111")) << "the field opens on the colour in hand";
    keep(bar, QStringLiteral("sketch-bar-spectrum"));

    QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(bus.isConnected());
    FakePortal portal;
    ASSERT_TRUE(bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
    ASSERT_TRUE(bus.registerVirtualObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal));

    // Cancelled at the portal: nothing changes.
    portal.response = 1;
    // The screen colour picker behind "sample".
    auto* sampler = bar.findChild<ColourSampler*>();
    ASSERT_TRUE(sampler);
    tap(bar, QStringLiteral("sample"));
    ASSERT_TRUE(test::waitUntil([&] { return portal.asked == 1 && !sampler->picking(); }));
    EXPECT_EQ(sketch.kit().color, QStringLiteral("#111111"));

    // Picked: the colour goes into the kit and the field.
    portal.response = 0;
    portal.colour = {0.2, 0.6, 1.0};
    tap(bar, QStringLiteral("sample"));
    ASSERT_TRUE(test::waitUntil([&] { return sketch.kit().color == u"#3399ff"; }))
        << sketch.kit().color.toStdString();
    EXPECT_EQ(hex->text(), QStringLiteral("3399FF"));
    EXPECT_FALSE(sampler->picking());

    bus.unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
    bus.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));

    // Without a portal nothing happens: no window comes up, the colour and
    // the field stay as they were and the button lets go.
    const QWidgetList before = QApplication::topLevelWidgets();
    QSignalSpy finished(sampler, &ColourSampler::finished);
    tap(bar, QStringLiteral("sample"));
    ASSERT_TRUE(finished.count() == 1 || finished.wait(8000));
    EXPECT_FALSE(sampler->picking());
    EXPECT_EQ(sketch.kit().color, QStringLiteral("#3399ff"));
    EXPECT_EQ(hex->text(), QStringLiteral("3399FF"));
    EXPECT_EQ(QApplication::topLevelWidgets(), before);
    setReduceMotionOverride(std::nullopt);
}

TEST(SketchBar, PensRiseIntoTheHandUnlessMotionIsReducedAndAPanelFadesIn)
{
    struct Case {
        bool reduced;
        bool moves; // the pen is still at rest right after the tap
    };
    for (const Case c : {Case{false, true}, Case{true, false}}) {
        setReduceMotionOverride(c.reduced);
        FileSketch sketch;
        sketch.setActive(true);
        SketchBar bar(&sketch, 1200);
        bar.show();
        QCoreApplication::processEvents(); // a turn on screen, after which panels animate
        EXPECT_DOUBLE_EQ(bar.penOffset(QStringLiteral("pen")), -13.2) << "the pen starts in hand";
        EXPECT_DOUBLE_EQ(bar.penOffset(QStringLiteral("marker")), 6.6);
        tap(bar, QStringLiteral("marker"));
        EXPECT_EQ(bar.penOffset(QStringLiteral("marker")) == 6.6, c.moves) << c.reduced;
        EXPECT_TRUE(test::waitUntil([&] {
            return bar.penOffset(QStringLiteral("marker")) == -13.2 && bar.penOffset(QStringLiteral("pen")) == 6.6;
        })) << c.reduced;
        tap(bar, QStringLiteral("colour"));
        ASSERT_EQ(sketch.panel(), FileSketch::Panel::ink);
        // It fades in either way; only without reduced motion does it grow
        // too, its controls drawn smaller until it is in.
        QVariantAnimation* in = holdAllButTheIncoming(bar);
        ASSERT_TRUE(in && in->state() == QAbstractAnimation::Paused) << c.reduced;
        in->setCurrentTime(0);
        const QImage bare = drawn(bar);
        in->setCurrentTime(in->duration() / 2);
        const double half = swatchOpacity(bar, bare);
        EXPECT_GT(half, 0.1) << c.reduced;
        EXPECT_LT(half, 0.98) << c.reduced;
        const double early = swatchWidth(bar);
        in->setCurrentTime(in->duration());
        EXPECT_NEAR(swatchOpacity(bar, bare), 1, 0.02) << c.reduced;
        EXPECT_EQ(early < swatchWidth(bar) - 0.1, c.moves) << c.reduced;
    }
    setReduceMotionOverride(std::nullopt);
}

TEST(SketchBar, EveryControlIsAButtonNamedByItsLabelAndTheToolInHandIsChecked)
{
    setReduceMotionOverride(true);
    FileSketch sketch;
    sketch.setActive(true);
    SketchBar bar(&sketch, 1200);
    bar.show();
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(&bar);
    ASSERT_TRUE(access);
    EXPECT_EQ(access->role(), QAccessible::ToolBar);
    auto find = [&](const QString& name) -> QAccessibleInterface* {
        for (int i = 0; i < access->childCount(); ++i)
            if (QAccessibleInterface* child = access->child(i); child && child->text(QAccessible::Name) == name)
                return child;
        return nullptr;
    };
    QStringList names;
    for (int i = 0; i < access->childCount(); ++i) names << access->child(i)->text(QAccessible::Name);
    for (const char* name : {"Undo", "Redo", "Clear drawing", "Pencil", "Pen", "Highlighter", "Eraser", "Size & opacity",
                             "Colour", "Text", "Done"})
        EXPECT_TRUE(names.contains(QString::fromUtf8(name))) << name << " in " << names.join(u',').toStdString();

    QAccessibleInterface* undo = find(QStringLiteral("Undo"));
    ASSERT_TRUE(undo);
    EXPECT_TRUE(undo->state().disabled) << "nothing to undo";
    EXPECT_TRUE(find(QStringLiteral("Pen"))->state().checked);
    QAccessibleInterface* eraser = find(QStringLiteral("Eraser"));
    ASSERT_TRUE(eraser);
    EXPECT_FALSE(eraser->state().checked);
    // Pressed the way a screen reader presses it.
    eraser->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(sketch.kit().tool.isEraser());
    EXPECT_TRUE(find(QStringLiteral("Eraser"))->state().checked);
    EXPECT_FALSE(find(QStringLiteral("Pen"))->state().checked);

    // However a tool is taken up (Space, a reader's press, a click), the
    // tool taken up and the one it replaces are each heard once as a change
    // of their check; the tool already in hand tells nothing.
    test::HeardByReaders reader;
    bar.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&bar));
    bar.setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(bar.hasFocus());
    const auto lightUp = [&](const QString& name) {
        const auto lit = [&] { return access->focusChild() && access->focusChild()->text(QAccessible::Name) == name; };
        for (const Qt::Key key : {Qt::Key_Left, Qt::Key_Right})
            for (int step = 0; step < 40 && !lit(); ++step) QTest::keyClick(&bar, key);
        return lit();
    };
    enum class Way { space, readersPress, click };
    const struct {
        Way way;
        const char* tool;
        QStringList heard;
    } presses[] = {
        {Way::space, "Eraser", {}},
        {Way::space, "Pencil", {"Eraser", "Pencil"}},
        {Way::readersPress, "Pen", {"Pen", "Pencil"}},
        {Way::readersPress, "Pen", {}},
        {Way::click, "Eraser", {"Eraser", "Pen"}},
        {Way::click, "Eraser", {}},
        {Way::space, "Pen", {"Eraser", "Pen"}},
    };
    for (const auto& press : presses) {
        const QString tool = QString::fromUtf8(press.tool);
        SCOPED_TRACE(press.tool);
        SCOPED_TRACE(int(press.way));
        if (press.way == Way::space) {
            ASSERT_TRUE(lightUp(tool));
        }
        reader.clear();
        QAccessibleInterface* control = find(tool);
        ASSERT_TRUE(control);
        if (press.way == Way::space) QTest::keyClick(&bar, Qt::Key_Space);
        if (press.way == Way::readersPress)
            control->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        if (press.way == Way::click)
            QTest::mouseClick(&bar, Qt::LeftButton, {}, bar.mapFromGlobal(control->rect().center()));
        EXPECT_TRUE(find(tool)->state().checked);
        QStringList changed;
        for (const test::HeardByReaders::Event& event : reader.of(QAccessible::StateChanged)) changed << event.name;
        changed.sort();
        EXPECT_EQ(changed, press.heard);
    }
    EXPECT_TRUE(find(QStringLiteral("Pen"))->state().checked);

    const QRect box = find(QStringLiteral("Done"))->rect();
    EXPECT_TRUE(QRect(bar.mapToGlobal(QPoint(0, 0)), bar.size()).contains(box.center()));
    EXPECT_EQ(access->childAt(box.center().x(), box.center().y()), find(QStringLiteral("Done")));
    setReduceMotionOverride(std::nullopt);
}

// Every measurement is kept by layout and panel for the bars made later,
// and the room is the offered width less the margin: 0.6 of the bar's own
// width gives a scale of 0.6; a width that is not positive and finite, 1.
TEST(SketchBar, RemembersItsWidthByLayoutAndPanelAndFitsTheRoomOffered)
{
    struct Case {
        double width;
        FileSketch::Panel panel;
    };
    const Case cases[] = {{1200, FileSketch::Panel::tools}, {700, FileSketch::Panel::tools},
                          {1200, FileSketch::Panel::ink},   {700, FileSketch::Panel::ink},
                          {1200, FileSketch::Panel::brush}, {700, FileSketch::Panel::spectrum}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        FileSketch sketch;
        sketch.setPanel(c.panel);
        SketchBar bar(&sketch, c.width);
        ASSERT_GT(bar.natural(), 0);
        EXPECT_EQ(SketchBar::knownWidth(bar.wide(), c.panel), bar.natural());
        // A later bar for the same layout and panel has that size from its start.
        SketchBar again(&sketch, c.width);
        EXPECT_EQ(again.natural(), bar.natural());
        EXPECT_EQ(again.sizeHint(), bar.sizeHint());

        const double natural = bar.natural();
        bar.setOfferedWidth(natural * 0.6 + SketchBar::margin);
        if (bar.natural() == natural) { // the same layout at that width
            EXPECT_NEAR(bar.scale(), 0.6, 1e-9);
        }
        bar.setOfferedWidth(natural + 2000);
        EXPECT_EQ(bar.scale(), 1);
        for (const double odd : {0.0, -5.0, SketchBar::margin, std::numeric_limits<double>::infinity(),
                                 std::numeric_limits<double>::quiet_NaN()}) {
            bar.setOfferedWidth(odd);
            EXPECT_EQ(bar.scale(), 1) << odd;
        }
    }
    // The wide and compact layouts of a panel are told apart.
    EXPECT_NE(SketchBar::knownWidth(true, FileSketch::Panel::tools), SketchBar::knownWidth(false, FileSketch::Panel::tools));
}

namespace {

QAccessibleInterface* childNamed(QAccessibleInterface* access, const QString& name)
{
    for (int i = 0; i < access->childCount(); ++i)
        if (QAccessibleInterface* child = access->child(i); child && child->text(QAccessible::Name) == name) return child;
    return nullptr;
}

} // namespace

TEST(SketchBar, SwatchesAreSpokenByTheirNamesInRowsAndTheHexFieldKeepsSixDigits)
{
    setReduceMotionOverride(true);
    FileSketch sketch;
    sketch.setActive(true);
    SketchKit kit = sketch.kit();
    kit.setColor(QStringLiteral("#1C7ED6"));
    sketch.setKit(kit);
    sketch.setPanel(FileSketch::Panel::ink);
    SketchBar bar(&sketch, 1200);
    bar.show();
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(&bar);
    ASSERT_TRUE(access);
    QStringList spoken;
    for (int i = 0; i < access->childCount(); ++i)
        if (access->child(i)->role() == QAccessible::RadioButton && access->child(i)->state().checkable)
            spoken << access->child(i)->text(QAccessible::Name);
    EXPECT_EQ(spoken, (QStringList{"Black", "Dark grey", "Grey", "White", "Dark red", "Red", "Orange", "Amber", "Yellow",
                                   "Lime", "Green", "Teal", "Cyan", "Blue", "Indigo", "Violet", "Purple", "Pink"}));
    ASSERT_TRUE(childNamed(access, QStringLiteral("Blue")));
    EXPECT_TRUE(childNamed(access, QStringLiteral("Blue"))->state().checked) << "colours match whatever their case";
    EXPECT_FALSE(childNamed(access, QStringLiteral("Dark red"))->state().checked);
    EXPECT_TRUE(childNamed(access, QStringLiteral("Any colour")));
    EXPECT_EQ(SketchBar::inkName(QStringLiteral("#123abc")), QStringLiteral("#123ABC")) << "a colour with no name";
    // One row when wide; two of nine when compact.
    EXPECT_EQ(placeOf(bar, QStringLiteral("swatch:#ffd43b"))->top(), placeOf(bar, QStringLiteral("swatch:#74b816"))->top());
    SketchBar compact(&sketch, 800);
    EXPECT_EQ(placeOf(compact, QStringLiteral("swatch:#111111"))->top(), placeOf(compact, QStringLiteral("swatch:#ffd43b"))->top());
    EXPECT_GT(placeOf(compact, QStringLiteral("swatch:#74b816"))->top(), placeOf(compact, QStringLiteral("swatch:#ffd43b"))->top());
    EXPECT_EQ(placeOf(compact, QStringLiteral("swatch:#74b816"))->left(), placeOf(compact, QStringLiteral("swatch:#111111"))->left());
    keep(bar, QStringLiteral("sketch-colour-panel"));

    tap(bar, QStringLiteral("any"));
    ASSERT_EQ(sketch.panel(), FileSketch::Panel::spectrum);
    QAccessibleInterface* field = childNamed(access, QStringLiteral("Hex colour"));
    ASSERT_TRUE(field) << "the field is among the bar's controls";
    EXPECT_EQ(field->role(), QAccessible::EditableText);
    QLineEdit* hex = bar.hexField();
    EXPECT_EQ(hex->text(), QStringLiteral("1C7ED6"));
    EXPECT_TRUE(hex->placeholderText().isEmpty());
    // Every digit takes the same room: the six stand still as they change.
    const QFontMetricsF letters(hex->font());
    for (const QChar c : QStringLiteral("123456789ABCDEF"))
        EXPECT_DOUBLE_EQ(letters.horizontalAdvance(c), letters.horizontalAdvance(u'0')) << QString(c).toStdString();
    keep(bar, QStringLiteral("sketch-colour-spectrum"));
    // On a bar scaled down to fit, the field shrinks with its well.
    {
        SketchBar small(&sketch, 500);
        small.show();
        ASSERT_LT(small.scale(), 0.9);
        // It stays on the capsule, clear of the sampler beside it.
        const QRectF field(small.hexField()->geometry());
        const QRectF sampler = *placeOf(small, QStringLiteral("sample"));
        EXPECT_LE(field.right(), sampler.left()) << field.right() << " over " << sampler.left();
        EXPECT_TRUE(small.hits(QPointF(field.left(), field.center().y())));
        EXPECT_TRUE(small.hits(QPointF(field.right(), field.center().y())));
        keep(small, QStringLiteral("sketch-colour-spectrum-small"));
    }
    struct Entry {
        const char* typed;
        bool paste;
        const char* shown;
        const char* applied;
    };
    const Entry entries[] = {
        {"a1b2c", false, "A1B2C", "#1c7ed6"}, // five digits apply nothing
        {"a1b2c3", false, "A1B2C3", "#a1b2c3"},
        {"a1b2c3d", false, "A1B2C3", "#a1b2c3"}, // a seventh digit is dropped
        {"#ff8800", true, "FF8800", "#ff8800"},
        {"zz9q", false, "9", "#ff8800"},
    };
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.typed);
        hex->clear();
        if (e.paste) hex->insert(QString::fromUtf8(e.typed));
        else QTest::keyClicks(hex, QString::fromUtf8(e.typed));
        EXPECT_EQ(hex->text(), QString::fromUtf8(e.shown));
        EXPECT_EQ(sketch.kit().color, QString::fromUtf8(e.applied));
    }
    QTest::keyClick(hex, Qt::Key_Return);
    EXPECT_EQ(sketch.kit().color, QStringLiteral("#ff8800")) << "Return with fewer than six digits does nothing";

    // The field opens on the kit's colour and applies it: with the eraser in
    // hand, the pen comes back.
    ASSERT_EQ(sketch.panel(), FileSketch::Panel::spectrum);
    tap(bar, QStringLiteral("back"));
    ASSERT_EQ(sketch.panel(), FileSketch::Panel::ink);
    tap(bar, QStringLiteral("back"));
    tap(bar, QStringLiteral("eraser"));
    ASSERT_TRUE(sketch.kit().tool.isEraser());
    tap(bar, QStringLiteral("colour"));
    tap(bar, QStringLiteral("any"));
    EXPECT_EQ(hex->text(), QStringLiteral("FF8800"));
    EXPECT_EQ(sketch.kit().tool.pen, Ink::PenID::pen);
    setReduceMotionOverride(std::nullopt);
}

TEST(SketchBar, SlidersReadTheirValuesStepByATwentiethAndFollowTheKnobsCentre)
{
    setReduceMotionOverride(true);
    FileSketch sketch;
    sketch.setActive(true);
    SketchKit kit = sketch.kit();
    kit.size = 6.5;
    kit.opacity = 0.125;
    sketch.setKit(kit);
    sketch.setPanel(FileSketch::Panel::brush);
    SketchBar bar(&sketch, 1200);
    bar.show();
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(&bar);
    QAccessibleInterface* size = childNamed(access, QStringLiteral("Size"));
    QAccessibleInterface* opacity = childNamed(access, QStringLiteral("Opacity"));
    ASSERT_TRUE(size && opacity);
    EXPECT_EQ(size->role(), QAccessible::Slider);
    EXPECT_EQ(size->text(QAccessible::Value), QStringLiteral("7"));
    EXPECT_EQ(opacity->text(QAccessible::Value), QStringLiteral("13%"));
    keep(bar, QStringLiteral("sketch-brush-panel"));

    // Near the end a step stops at the end.
    kit = sketch.kit();
    kit.size = 1 + 79 * 0.98 * 0.98;
    sketch.setKit(kit);
    size->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
    EXPECT_DOUBLE_EQ(sketch.kit().size, 80);
    size->actionInterface()->doAction(QAccessibleActionInterface::decreaseAction());
    EXPECT_NEAR(sketch.kit().size, 1 + 79 * 0.95 * 0.95, 1e-9);
    EXPECT_NEAR(sketch.kit().tuned.value(Ink::PenID::pen).size, sketch.kit().size, 1e-9);

    // The knob's centre under the pointer: the middle of the track is half
    // the travel, a quarter of the range with the size's curve.
    const QRectF track = *placeOf(bar, QStringLiteral("slider:size"));
    QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(int(std::lround(track.center().x())), int(track.bottom() - 8)));
    EXPECT_NEAR(sketch.kit().size, 20.75, 0.6);
    // A press just outside the track still takes the knob.
    QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(int(track.left() - 8), int(track.bottom() - 8)));
    EXPECT_DOUBLE_EQ(sketch.kit().size, 1);

    // The eraser has only its size, up to 120.
    kit = sketch.kit();
    kit.select(SketchKit::Tool::eraser());
    sketch.setKit(kit);
    EXPECT_FALSE(childNamed(access, QStringLiteral("Opacity")));
    size = childNamed(access, QStringLiteral("Size"));
    ASSERT_TRUE(size);
    for (int i = 0; i < 30; ++i) size->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
    EXPECT_DOUBLE_EQ(sketch.kit().eraserSize, 120);
    EXPECT_EQ(size->text(QAccessible::Value), QStringLiteral("120"));
    keep(bar, QStringLiteral("sketch-brush-eraser"));
    setReduceMotionOverride(std::nullopt);
}

TEST(SketchBar, TooltipsShowAboveTheControlWithTheirShortcut)
{
    setReduceMotionOverride(true);
    FileSketch sketch;
    sketch.setActive(true);
    SketchBar bar(&sketch, 1200);
    bar.show();
    struct Tip {
        const char* control;
        const char* label;
        std::optional<QString> shortcut;
    };
    const Tip tips[] = {
        {"undo", "Undo", QStringLiteral("Ctrl+Z")},   {"redo", "Redo", QStringLiteral("Ctrl+Shift+Z")},
        {"clear", "Clear drawing", std::nullopt},       {"highlighter", "Highlighter", QStringLiteral("H")},
        {"eraser", "Eraser", QStringLiteral("E")},      {"size", "Size & opacity", std::nullopt},
        {"colour", "Colour", std::nullopt},            {"text", "Text", QStringLiteral("T")},
        {"done", "Done", QStringLiteral("Esc")},
    };
    for (const Tip& t : tips) {
        SCOPED_TRACE(t.control);
        const QRectF box = *placeOf(bar, QString::fromLatin1(t.control));
        QPoint at = box.center().toPoint();
        if (Ink::penID(QString::fromLatin1(t.control)) || QString::fromLatin1(t.control) == u"eraser")
            at.setY(int(box.bottom()) - 10);
        QTest::mouseMove(&bar, at);
        ASSERT_TRUE(test::waitUntil([&] {
            const std::optional<TooltipCenter::Tip>& shown = TooltipCenter::shared().shown();
            return shown && shown->label == QString::fromUtf8(t.label);
        }));
        const TooltipCenter::Tip shown = *TooltipCenter::shared().shown();
        EXPECT_EQ(shown.shortcut, t.shortcut);
        EXPECT_EQ(shown.side, TooltipSide::top);
        EXPECT_NEAR(shown.anchor.width(), box.width(), 1);
    }
    QTest::mouseMove(&bar, QPoint(2, 2));
    TooltipCenter::shared().dismiss();
    setReduceMotionOverride(std::nullopt);
}

// A panel coming in waits 0.06 s, then over 0.52 s grows from 0.86 and fades
// in along its curve; a swatch taken up grows, rises and shows its check
// mark over 0.2 s while the one put down goes back. Time is pinned on the
// animations themselves.
TEST(SketchBar, APanelGrowsInAndAPickedSwatchStandsOutAlongTheirCurves)
{
    setReduceMotionOverride(false);
    FileSketch sketch;
    sketch.setActive(true);
    SketchBar bar(&sketch, 1200);
    bar.show();
    QCoreApplication::processEvents(); // a turn on screen, after which panels animate
    const double colourWidth = placeOf(bar, QStringLiteral("colour"))->width();
    auto* in = bar.findChild<QVariantAnimation*>(QStringLiteral("panel-in"));
    auto* pick = bar.findChild<QVariantAnimation*>(QStringLiteral("swatch-pick"));
    ASSERT_TRUE(in && pick);
    tap(bar, QStringLiteral("colour"));
    ASSERT_EQ(in->state(), QAbstractAnimation::Running);
    EXPECT_EQ(in->duration(), int(std::lround(580 * slowMotion())));
    holdAllButTheIncoming(bar);
    in->setCurrentTime(0);
    const QImage bare = drawn(bar);
    in->setCurrentTime(in->duration());
    const double full = swatchWidth(bar); // drawn as laid out once grown in
    const QEasingCurve curve = timingCurve(0.22, 0.9, 0.16, 1);
    struct At {
        double ms;    // after the change, at normal speed
        double grown; // the curve's progress
    };
    for (const At at : {At{0, 0}, At{60, 0}, At{60 + 130, curve.valueForProgress(0.25)},
                        At{60 + 260, curve.valueForProgress(0.5)}, At{580, 1}}) {
        SCOPED_TRACE(at.ms);
        in->setCurrentTime(int(std::lround(at.ms * slowMotion())));
        EXPECT_NEAR(swatchOpacity(bar, bare), at.grown, 0.02);
        EXPECT_NEAR(swatchWidth(bar) / full, 0.86 + 0.14 * at.grown, 0.01);
    }
    keepAt(bar, in, int(std::lround(130 * slowMotion())), QStringLiteral("sketch-bar-ink-growing"));
    in->setCurrentTime(in->duration());

    const QString was = sketch.kit().color.toLower();
    ASSERT_TRUE(placeOf(bar, QStringLiteral("swatch:") + was));
    tap(bar, QStringLiteral("swatch:#1c7ed6"));
    ASSERT_EQ(pick->state(), QAbstractAnimation::Running);
    EXPECT_EQ(pick->duration(), int(std::lround(200 * slowMotion())));
    pick->pause();
    pick->setCurrentTime(pick->duration() / 2);
    const double half = timingCurve(0.19, 1, 0.22, 1).valueForProgress(0.5);
    EXPECT_NEAR(bar.swatchShown(QStringLiteral("#1c7ed6")), half, 0.02);
    EXPECT_NEAR(bar.swatchShown(was), 1 - half, 0.02);
    keepAt(bar, pick, pick->duration() / 2, QStringLiteral("sketch-bar-swatch-picking"));
    pick->setCurrentTime(pick->duration());
    EXPECT_EQ(bar.swatchShown(QStringLiteral("#1C7ED6")), 1);
    EXPECT_EQ(bar.swatchShown(was), 0);

    // With reduced motion the swatch changes at once and the panel only fades.
    setReduceMotionOverride(true);
    tap(bar, QStringLiteral("swatch:#e03131"));
    EXPECT_EQ(bar.swatchShown(QStringLiteral("#e03131")), 1);
    EXPECT_EQ(bar.swatchShown(QStringLiteral("#1c7ed6")), 0);
    tap(bar, QStringLiteral("back"));
    EXPECT_DOUBLE_EQ(placeOf(bar, QStringLiteral("colour"))->width(), colourWidth) << "drawn at its size at once";
    EXPECT_EQ(in->state(), QAbstractAnimation::Running) << "it fades in";
    setReduceMotionOverride(std::nullopt);
}

// A new panel takes up its width over 0.34 s from the old one's, the text
// pod riding on the capsule's right end, while the old panel fades out where
// it stood over 0.15 s; its controls no longer answer.
TEST(SketchBar, AChangeOfPanelMovesTheWidthAndFadesTheOldPanelOut)
{
    setReduceMotionOverride(false);
    FileSketch sketch;
    sketch.setActive(true);
    SketchBar bar(&sketch, 1200);
    bar.show();
    QCoreApplication::processEvents();
    auto* width = bar.findChild<QVariantAnimation*>(QStringLiteral("bar-width"));
    auto* out = bar.findChild<QVariantAnimation*>(QStringLiteral("panel-out"));
    auto* in = bar.findChild<QVariantAnimation*>(QStringLiteral("panel-in"));
    ASSERT_TRUE(width && out && in);
    const double tools = bar.natural();
    // Where Done stands from the widget's middle: the host keeps that still.
    auto doneFromMiddle = [&] { return placeOf(bar, QStringLiteral("done"))->center().x() - bar.width() / 2.0; };
    const double doneBefore = doneFromMiddle();
    tap(bar, QStringLiteral("colour"));
    const double ink = bar.natural();
    ASSERT_GT(ink, tools + 50);
    for (QVariantAnimation* a : {width, out, in}) {
        ASSERT_EQ(a->state(), QAbstractAnimation::Running) << a->objectName().toStdString();
        a->pause();
    }
    // A second bar taken through the same change, its old panel gone at
    // once: the first as it is drawn without the old panel.
    FileSketch twin;
    twin.setActive(true);
    SketchBar without(&twin, 1200);
    without.show();
    QCoreApplication::processEvents();
    tap(without, QStringLiteral("colour"));
    auto* twinWidth = without.findChild<QVariantAnimation*>(QStringLiteral("bar-width"));
    auto* twinIn = without.findChild<QVariantAnimation*>(QStringLiteral("panel-in"));
    ASSERT_TRUE(twinWidth && twinIn);
    twinWidth->pause();
    twinIn->pause();
    twinIn->setCurrentTime(0);
    holdAllButTheIncoming(without);
    ASSERT_EQ(without.size(), bar.size());
    EXPECT_EQ(width->duration(), int(std::lround(340 * slowMotion())));
    EXPECT_EQ(out->duration(), int(std::lround(150 * slowMotion())));
    EXPECT_EQ(bar.width(), int(std::ceil(ink)) + bar.shadowMargins().left() + bar.shadowMargins().right())
        << "room for the wider of the two";
    const QEasingCurve widening = timingCurve(0.19, 1, 0.22, 1);
    const QEasingCurve easeOut = timingCurve(0, 0, 0.58, 1);
    const struct {
        double ms;
        double widened;
        double leaving;
    } steps[] = {
        {0, 0, 1},
        {50, widening.valueForProgress(50 / 340.0), 1 - easeOut.valueForProgress(50 / 150.0)},
        {100, widening.valueForProgress(100 / 340.0), 1 - easeOut.valueForProgress(100 / 150.0)},
        {170, widening.valueForProgress(0.5), 0},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.ms);
        const int at = int(std::lround(step.ms * slowMotion()));
        width->setCurrentTime(at);
        twinWidth->setCurrentTime(at);
        twinIn->setCurrentTime(in->currentTime());
        const QImage gone = drawn(without);
        if (step.ms < 150) {
            // The old panel drawn whole at this width, then as it fades.
            out->setCurrentTime(0);
            const QImage whole = drawn(bar);
            out->setCurrentTime(at);
            EXPECT_NEAR(shownBetween(gone, whole, drawn(bar)), step.leaving, 0.02);
        } else {
            out->setCurrentTime(out->duration());
            EXPECT_EQ(drawn(bar), gone) << "the old panel has gone";
        }
        EXPECT_NEAR(bar.shownWidth(), tools + (ink - tools) * step.widened, 0.5);
        // Done rides on the right end of the capsule.
        EXPECT_NEAR(doneFromMiddle(), doneBefore + (ink - tools) * step.widened / 2, 1);
        if (step.ms == 0) {
            // The old panel's pens are gone from under the pointer while they fade.
            for (const SketchBar::Control& c : bar.controls()) EXPECT_NE(c.id, QStringLiteral("pen"));
        }
        if (step.ms == 50) {
            in->setCurrentTime(int(std::lround(130 * slowMotion())));
            keep(bar, QStringLiteral("sketch-bar-panel-changing"));
        }
    }
    width->setCurrentTime(width->duration());
    out->setCurrentTime(out->duration());
    in->setCurrentTime(in->duration());
    twinWidth->setCurrentTime(twinWidth->duration());
    twinIn->setCurrentTime(twinIn->duration());
    EXPECT_EQ(bar.shownWidth(), ink);
    EXPECT_EQ(drawn(bar), drawn(without)) << "nothing of the old panel is drawn";
    EXPECT_EQ(bar.width(), int(std::ceil(ink)) + bar.shadowMargins().left() + bar.shadowMargins().right());

    // Narrowing, the widget keeps the old width's room until the capsule is in.
    tap(bar, QStringLiteral("back"));
    ASSERT_EQ(width->state(), QAbstractAnimation::Running);
    EXPECT_EQ(bar.width(), int(std::ceil(ink)) + bar.shadowMargins().left() + bar.shadowMargins().right());
    width->setCurrentTime(width->duration());
    EXPECT_EQ(bar.width(), int(std::ceil(tools)) + bar.shadowMargins().left() + bar.shadowMargins().right());

    // With reduced motion the width changes at once and the old panel fades.
    setReduceMotionOverride(true);
    tap(bar, QStringLiteral("colour"));
    EXPECT_NE(width->state(), QAbstractAnimation::Running);
    EXPECT_EQ(bar.shownWidth(), ink);
    EXPECT_EQ(out->state(), QAbstractAnimation::Running);
    setReduceMotionOverride(std::nullopt);
}

// While a panel grows in, a click lands on the control drawn under it, not
// on the one its settled layout would put there.
TEST(SketchBar, ClicksDuringAPanelsGrowthGoWhereItIsDrawn)
{
    setReduceMotionOverride(false);
    FileSketch sketch;
    sketch.setActive(true);
    sketch.setPanel(FileSketch::Panel::ink);
    SketchBar settled(&sketch, 1200);
    const QString last = QStringLiteral("swatch:") + SketchBar::palette().constLast();
    const QPointF laidOut = placeOf(settled, last)->center();
    sketch.setPanel(FileSketch::Panel::tools);
    SketchBar bar(&sketch, 1200);
    bar.show();
    QCoreApplication::processEvents();
    tap(bar, QStringLiteral("colour"));
    auto* width = bar.findChild<QVariantAnimation*>(QStringLiteral("bar-width"));
    auto* in = bar.findChild<QVariantAnimation*>(QStringLiteral("panel-in"));
    width->pause();
    width->setCurrentTime(width->duration());
    in->pause();
    in->setCurrentTime(int(std::lround(100 * slowMotion())));
    ASSERT_LT(placeOf(bar, last)->width(), 0.95 * placeOf(settled, last)->width()) << "drawn smaller while it grows";
    ASSERT_EQ(placeOf(bar, QStringLiteral("undo")), placeOf(settled, QStringLiteral("undo")));
    QImage seen(bar.size(), QImage::Format_ARGB32_Premultiplied);
    seen.fill(Qt::white);
    bar.render(&seen);
    seen.save(test::shotPath(QStringLiteral("sketch-bar-growing-clicks")));
    auto tinted = [&](const QPointF& at) {
        const QColor c = seen.pixelColor(at.toPoint());
        return std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()}) > 40;
    };
    const QPointF drawn = placeOf(bar, last)->center();
    ASSERT_TRUE(tinted(drawn)) << "the swatch is drawn here";
    ASSERT_FALSE(tinted(laidOut)) << "and not where it will settle";
    const QString before = sketch.kit().color;
    QTest::mouseClick(&bar, Qt::LeftButton, {}, laidOut.toPoint());
    EXPECT_EQ(sketch.kit().color, before) << "nothing is drawn there";
    QTest::mouseClick(&bar, Qt::LeftButton, {}, drawn.toPoint());
    EXPECT_EQ(sketch.kit().color, SketchBar::palette().constLast());
    setReduceMotionOverride(std::nullopt);
}

// The capsule casts its shadows below and a little to the sides, in room the
// widget keeps around it, while the capsule and its controls stay where the
// margins put them.
TEST(SketchBar, TheCapsuleCastsItsShadowsInsideTheWidget)
{
    setReduceMotionOverride(true);
    FileSketch sketch;
    sketch.setActive(true);
    for (const double width : {1200.0, 600.0}) {
        SCOPED_TRACE(width);
        SketchBar bar(&sketch, width);
        bar.show();
        const QMargins m = bar.shadowMargins();
        EXPECT_GT(m.bottom(), m.top());
        EXPECT_EQ(bar.size(), bar.sizeHint().grownBy(m));
        const QRect capsule = bar.rect().marginsRemoved(m);
        // The undo button stands 13.2 in from the capsule's left end.
        EXPECT_NEAR(placeOf(bar, QStringLiteral("undo"))->left(), capsule.left() + 13.2 * bar.scale(), 0.01);
        QImage shot(bar.size(), QImage::Format_ARGB32_Premultiplied);
        shot.fill(Qt::white);
        bar.render(&shot);
        const int x = capsule.center().x();
        EXPECT_LT(shot.pixelColor(x, capsule.bottom() + 1 + int(6 * bar.scale())).lightness(), 250)
            << "a shadow under the capsule";
        EXPECT_GE(shot.pixelColor(x, 0).lightness(), 253) << "hardly any above it";
        EXPECT_GE(shot.pixelColor(x, shot.height() - 1).lightness(), 253) << "faded out within the widget";
        if (width == 1200) keep(bar, QStringLiteral("sketch-bar-shadows"));
    }
    setReduceMotionOverride(std::nullopt);
}
