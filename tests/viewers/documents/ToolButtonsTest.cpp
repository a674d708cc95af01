/*
 * Checks tool icons, text buttons, their tooltips and the loading placeholder by state and by
 * drawn pixels. Hovering is simulated with a sent enter event, so the real pointer plays no part.
 * Buttons are drawn over white, which lets the tests tell a lit capsule from none by the colour
 * near its top edge, away from the symbol. The placeholder test depends on real time: it looks
 * before the delay is over, waits for the display, and then checks that hiding early cancels it.
 */
#include "interface/Fonts.h"
#include "interface/TooltipCenter.h"
#include "support/TestSupport.h"
#include "viewers/PreviewUnavailable.h"
#include "viewers/documents/ToolButtons.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <QPainter>
#include <QCoreApplication>
#include <QWidget>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace corbelia;

namespace {

// No leave event follows, so the widget goes on counting as hovered.
void hover(QWidget& widget)
{
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(&widget, &enter);
}

} // namespace

// An icon lights up while active or under the pointer, but not under the
// pointer while disabled; an active disabled one stays lit and is drawn at 0.4.
TEST(ToolButtons, IconsLightUpByTheirState)
{
    // An active icon is lit whether or not it is disabled. For the last fill, 0.4 * 242 + 0.6 *
    // 255 = 249.8 gives fa, and 0.4 * 247 + 0.6 * 255 = 251.8 gives fc.
    const struct {
        const char* name;
        bool disabled;
        bool active;
        bool hovered;
        bool onTray;
        bool lit;
        const char* fill; // at the circle's top edge, inside it
    } cases[] = {
        {"plain", false, false, false, false, false, "#ffffff"},
        {"hovered", false, false, true, false, true, "#f2f2f7"},
        {"active on a tray", false, true, false, true, true, "#e5e5ea"},
        {"disabled and hovered", true, false, true, false, false, "#ffffff"},
        // 0.4 of the light fill over white.
        {"disabled and active", true, true, false, false, true, "#fafafc"},
    };
    for (const auto& c : cases) {
        int clicks = 0;
        ToolIcon icon(QStringLiteral("magnifyingglass"), QStringLiteral("Find"), c.disabled, c.active, c.onTray, 12.5,
                      QFont::Medium, [&] { ++clicks; });
        icon.setToggle(true);
        // Without a layout the icon has to be given its natural size by hand, or the pixel
        // position used below would not match.
        icon.resize(icon.sizeHint());
        if (c.hovered) hover(icon);
        EXPECT_EQ(icon.highlighted(), c.lit) << c.name;
        EXPECT_EQ(icon.isEnabled(), !c.disabled) << c.name;
        EXPECT_EQ(icon.isChecked(), c.active) << c.name << ": active reads as selected";
        QImage drawn(icon.size(), QImage::Format_ARGB32);
        // Rendering leaves out the window background, so this white is what shows where the icon
        // draws nothing.
        drawn.fill(Qt::white);
        {
            // The inner block ends the painter before the image is read.
            QPainter painter(&drawn);
            icon.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
        }
        // The icon is 31 wide, so 15 is its middle, and 3 down is inside the circle but above the
        // symbol.
        const QColor got = drawn.pixelColor(15, 3);
        const QColor want(QString::fromLatin1(c.fill));
        // Compares the sum of the three channel differences, so rounding in the blending does not
        // fail the test.
        EXPECT_LE(std::abs(got.red() - want.red()) + std::abs(got.green() - want.green()) +
                      std::abs(got.blue() - want.blue()),
                  3)
            << c.name << ": " << got.name().toStdString();
        icon.click();
        EXPECT_EQ(clicks, c.disabled ? 0 : 1) << c.name;
        // A checkable Qt button would flip itself on a click. This one must not: it goes on
        // showing the state it was given until the caller changes it.
        EXPECT_EQ(icon.isChecked(), c.active) << c.name << ": a click leaves the mode to the caller";
    }
    // No label and no action are both allowed.
    ToolIcon icon(QStringLiteral("magnifyingglass"), std::nullopt, false, false, false, 12.5, QFont::Medium, nullptr);
    EXPECT_EQ(icon.sizeHint(), QSize(31, 31));
    // Disabled under the pointer, the light goes.
    hover(icon);
    EXPECT_TRUE(icon.highlighted());
    // No leave event is sent, so the light has to go out through the change of state itself.
    icon.setDisabled(true);
    EXPECT_FALSE(icon.highlighted());
}

// A label is the tooltip and the accessible name; without one there is
// neither. Text buttons keep their insets and height with or without a
// symbol, carry no tooltip and light up under the pointer.
TEST(ToolButtons, LabelsTooltipsAndInsets)
{
    ToolIcon labelled(QStringLiteral("pencil"), QStringLiteral("Edit"), false, false, false, 12.5, QFont::Medium,
                      nullptr);
    // The tooltip is a child object of the button, so finding one or none shows whether a label
    // was applied.
    const auto* tip = labelled.findChild<TooltipAttachment*>();
    ASSERT_TRUE(tip);
    EXPECT_EQ(tip->label(), QStringLiteral("Edit"));
    EXPECT_EQ(tip->side(), TooltipSide::bottom);
    EXPECT_FALSE(tip->shortcut());
    EXPECT_EQ(labelled.accessibleName(), QStringLiteral("Edit"));
    ToolIcon bare(QStringLiteral("pencil"), std::nullopt, false, false, false, 12.5, QFont::Medium, nullptr);
    EXPECT_FALSE(bare.findChild<TooltipAttachment*>());
    EXPECT_TRUE(bare.accessibleName().isEmpty());

    // The modifier on its own: a tooltip without naming, or nothing at all.
    QWidget cell;
    // The flag decides whether the label also becomes the accessible name. Without a label, as in
    // the next case, the flag has no effect.
    OptionalTooltip{QStringLiteral("A long cell"), false}.apply(&cell);
    ASSERT_TRUE(cell.findChild<TooltipAttachment*>());
    EXPECT_TRUE(cell.accessibleName().isEmpty());
    QWidget plainCell;
    OptionalTooltip{std::nullopt, true}.apply(&plainCell);
    EXPECT_FALSE(plainCell.findChild<TooltipAttachment*>());

    int clicks = 0;
    ToolButton plain(QStringLiteral("Wrap"), std::nullopt, false, false, [&] { ++clicks; });
    ToolButton symbol(QStringLiteral("Wrap"), QStringLiteral("arrow.turn.down.left"), false, false, nullptr);
    EXPECT_EQ(plain.sizeHint().height(), 31);
    EXPECT_EQ(symbol.sizeHint().height(), 31);
    // The symbol adds its own width and a gap, 17.05 together. The tolerance covers size hints in
    // whole pixels.
    EXPECT_NEAR(symbol.sizeHint().width() - plain.sizeHint().width(), 12.65 + 4.4, 1.0);
    EXPECT_FALSE(plain.findChild<TooltipAttachment*>()) << "text buttons carry no tooltip";
    EXPECT_EQ(plain.accessibleName(), QStringLiteral("Wrap"));
    plain.click();
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(plain.highlighted());
    hover(plain);
    EXPECT_TRUE(plain.highlighted());

    // A new title and symbol take their width; the accessible name follows.
    symbol.setTitle(QStringLiteral("Copied"));
    // Removing the symbol has to give back its width too, so the result is compared with a button
    // built without one.
    symbol.setSymbol(std::nullopt);
    EXPECT_EQ(symbol.title(), QStringLiteral("Copied"));
    EXPECT_EQ(symbol.accessibleName(), QStringLiteral("Copied"));
    ToolButton copied(QStringLiteral("Copied"), std::nullopt, false, false, nullptr);
    EXPECT_EQ(symbol.sizeHint(), copied.sizeHint());
}

// The buttons as a toolbar shows them: plain, hovered, active, disabled and
// on a tray.
TEST(ToolButtons, Shot)
{
    // The bar owns the layout and the buttons, which is why they are created with new and not
    // deleted here.
    QWidget bar;
    bar.setAutoFillBackground(true);
    QPalette palette = bar.palette();
    // A fixed white background, because the checks below compare pixels with white whatever the
    // system's theme is.
    palette.setColor(QPalette::Window, Qt::white);
    bar.setPalette(palette);
    auto* row = new QHBoxLayout(&bar);
    row->setContentsMargins(13, 8, 13, 8);
    row->setSpacing(2);
    auto* hovered = new ToolIcon(QStringLiteral("chevron.left"), QStringLiteral("Previous page"), false, false, false,
                                 12.5, QFont::Medium, nullptr, &bar);
    row->addWidget(hovered);
    auto* disabled = new ToolIcon(QStringLiteral("chevron.right"), QStringLiteral("Next page"), true, false, false,
                                  12.5, QFont::Medium, nullptr, &bar);
    row->addWidget(disabled);
    auto* active = new ToolIcon(QStringLiteral("arrow.turn.down.left"), QStringLiteral("Wrap lines"), false, true,
                                false, 12.5, QFont::Medium, nullptr, &bar);
    row->addWidget(active);
    auto* onTray = new ToolIcon(QStringLiteral("pencil"), QStringLiteral("Edit"), false, true, true, 12.5,
                                QFont::Medium, nullptr, &bar);
    row->addWidget(onTray);
    auto* plain = new ToolButton(QStringLiteral("Source"), std::nullopt, false, false, nullptr, &bar);
    row->addWidget(plain);
    auto* copy = new ToolButton(QStringLiteral("Copy text"), QStringLiteral("doc.on.doc"), false, false, nullptr, &bar);
    row->addWidget(copy);
    // The first flag of a ToolButton lights it, whereas the first flag of a ToolIcon disables it.
    // Mixing up the two orders compiles without complaint.
    auto* previous = new ToolButton(QStringLiteral("Previous"), std::nullopt, true, false, nullptr, &bar);
    row->addWidget(previous);
    row->addStretch(1);
    // 47 is the button height of 31 plus the margins of 8 above and below, so the layout has no
    // need to squeeze or stretch the buttons.
    bar.resize(520, 47);
    // Showing the bar runs the layout; before that the geometries read below would not be set.
    bar.show();
    hover(*hovered);
    hover(*copy);
    const QImage shot = bar.grab().toImage();
    ASSERT_TRUE(shot.save(test::shotPath(QStringLiteral("viewer-tool-buttons"))));
    // The hovered icon's circle, and the hovered text button's capsule.
    const QPoint icon = hovered->geometry().center();
    EXPECT_EQ(shot.pixelColor(icon.x(), hovered->geometry().top() + 2).name(), QStringLiteral("#f2f2f7"));
    // The capsule's rounded end takes about half its height, 15.5, so 16 from the left is on the
    // straight part of the top edge.
    EXPECT_EQ(shot.pixelColor(copy->geometry().left() + 16, copy->geometry().top() + 3).name(),
              QStringLiteral("#f2f2f7"));

    // Every other state: where the capsule is, and how dark the ink is.
    const auto capsule = [&](QWidget* button) {
        return shot.pixelColor(button->geometry().center().x(), button->geometry().top() + 3);
    };
    // Finds the lowest lightness in the button's box, which is its ink: the smaller the number,
    // the darker the drawing.
    const auto darkest = [&](QWidget* button) {
        int least = 255;
        const QRect box = button->geometry();
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x) least = std::min(least, shot.pixelColor(x, y).lightness());
        return least;
    };
    EXPECT_EQ(capsule(active).name(), QStringLiteral("#f2f2f7")) << "an active icon is lit without the pointer";
    EXPECT_NE(capsule(onTray), Qt::white) << "an active icon on a tray has the tray's capsule";
    EXPECT_NE(capsule(onTray).name(), QStringLiteral("#f2f2f7"));
    EXPECT_EQ(capsule(disabled), Qt::white) << "a disabled icon has no capsule";
    EXPECT_EQ(capsule(plain), Qt::white);
    EXPECT_NE(capsule(previous), Qt::white) << "an active text button keeps its capsule";
    // Compared with another icon and not with a fixed value, so the check holds for small
    // differences in how glyphs are rendered.
    EXPECT_GT(darkest(disabled), darkest(hovered) + 40) << "a disabled icon is drawn faint";
    EXPECT_LT(darkest(plain), 160) << "a text button's words are drawn";
}

// The loading placeholder keeps out of sight for its first 0.2 s, then
// shows its spinner and label; one taken away in time never shows.
TEST(PreviewLoading, ShowsOnlyAfterItsWait)
{
    PreviewLoading loading(QStringLiteral("Loading preview…"));
    loading.resize(400, 200);
    loading.show();
    // Looks for dark pixels that are not transparent. Without the alpha test an untouched pixel,
    // which reads as black, would count as ink.
    const auto inked = [&] {
        const QImage image = loading.grab().toImage();
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) > 0 && qGray(image.pixel(x, y)) < 200) return true;
        return false;
    };
    // Checked right after showing, before the delay can have run out.
    EXPECT_FALSE(loading.shown());
    EXPECT_FALSE(inked());
    ASSERT_TRUE(test::waitUntil([&] { return loading.shown(); }));
    EXPECT_TRUE(inked());
    ASSERT_TRUE(loading.grab().save(test::shotPath(QStringLiteral("viewer-preview-loading"))));
    auto* label = loading.findChild<QLabel*>();
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), QStringLiteral("Loading preview…"));
    EXPECT_EQ(label->font(), interFont(14.3, 500));

    PreviewLoading quick(QStringLiteral("Reading sheet…"));
    quick.show();
    // Hidden again before the event loop has run, so the pending display has to be cancelled by
    // the hiding.
    quick.hide();
    // Waits for twice the delay, so a display that was still pending would have appeared by now.
    QTest::qWait(400);
    EXPECT_FALSE(quick.shown());
}
