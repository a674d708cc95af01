// The drawing toolbar: its pens, panels and buttons act on the sketch.
#include "sketch/FileSketch.h"
#include "sketch/SketchBar.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

using namespace corbelia;

namespace {

void tap(SketchBar& bar, const QString& control)
{
    const std::optional<QRectF> box = bar.placeOf(control);
    ASSERT_TRUE(box) << control.toStdString();
    QPoint at = box->center().toPoint();
    // Pens are hit from their top down: tap low on the slot.
    if (Ink::penID(control) || control == u"eraser") at.setY(bar.height() - 10);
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

} // namespace

TEST(SketchBar, OffersAllPensWhenWideAndFourWhenNarrow)
{
    FileSketch sketch;
    EXPECT_EQ(SketchBar(&sketch, 1200).pens().size(), 7);
    EXPECT_EQ(SketchBar(&sketch, 902).pens(),
              (QList<Ink::PenID>{Ink::PenID::pencil, Ink::PenID::pen, Ink::PenID::marker, Ink::PenID::highlighter}))
        << "902 ÷ 1.1 falls just short of 820";
    EXPECT_EQ(SketchBar(&sketch, 902.2).pens().size(), 7);

    // Shown smaller to fit, never larger; the controls follow the scale.
    SketchBar narrow(&sketch, 600);
    EXPECT_LT(narrow.scale(), 1);
    EXPECT_LE(narrow.sizeHint().width(), 600);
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
    QTest::keyClicks(hex, QStringLiteral("A83129"));
    QTest::keyClick(hex, Qt::Key_Return);
    EXPECT_EQ(sketch.kit().color, QStringLiteral("#a83129"));
    tap(bar, QStringLiteral("back"));
    EXPECT_EQ(sketch.panel(), FileSketch::Panel::tools);

    // The sliders: the size's first half covers a quarter of its range.
    tap(bar, QStringLiteral("size"));
    EXPECT_EQ(sketch.panel(), FileSketch::Panel::brush);
    const QRectF size = *bar.placeOf(QStringLiteral("slider:size"));
    QTest::mouseClick(&bar, Qt::LeftButton, {}, QPointF(size.center().x(), size.bottom() - 11).toPoint());
    EXPECT_NEAR(sketch.kit().size, 1 + 79 * 0.25, 1.5);
    EXPECT_NEAR(sketch.kit().tuned.value(Ink::PenID::pen).size, sketch.kit().size, 1e-9);
    const QRectF opacity = *bar.placeOf(QStringLiteral("slider:opacity"));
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
