// Where the keyboard lands as screens and tools come and go, shown where a
// person sees it and heard as a screen reader hears it, through the
// window's own keys and pointer.

#include "AccessibilityWindowSuite.h"

#include "app/SheetLayer.h"
#include "pages/blocks/PageImageView.h"
#include "sketch/SketchBar.h"
#include "sketch/SketchPageView.h"
#include "support/PageDocs.h"
#include "viewers/screen/ViewerScreen.h"
#include "support/TimerWait.h"
#include "viewers/SketchPod.h"
#include "viewers/pictures/ZoomingImage.h"
#include "websites/LinkCapture.h"
#include "websites/LinkScreen.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QTemporaryDir>

using namespace corbelia;
using namespace std::chrono_literals;

namespace {

QWindow* windowOf(const QWidget* widget)
{
    return widget->window()->windowHandle();
}

QPoint inWindow(const QWidget* widget, QPointF at)
{
    return widget->mapTo(widget->window(), at.toPoint());
}

// A click where the pointer is, as the window system hands it over: the
// window picks the widget under it.
void clickAt(const QWidget* widget, QPointF at)
{
    QTest::mouseClick(windowOf(widget), Qt::LeftButton, {}, inWindow(widget, at));
    QCoreApplication::processEvents();
}

// The brightest of a widget's pixels in a small square, as the window shows it.
int brightestAround(QWidget* window, const QWidget* widget, QPoint at)
{
    const QImage shot = window->grab().toImage();
    int most = 0;
    const QPoint centre = inWindow(widget, at) * shot.devicePixelRatio();
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const QColor c = shot.pixelColor(centre + QPoint(dx, dy));
            most = std::max(most, (c.red() + c.green() + c.blue()) / 3);
        }
    return most;
}

} // namespace

// A glass button that holds the keyboard shows it: Tab puts a light ring
// along its edge, which goes when the keyboard moves on, and a click on a
// button leaves no ring behind, as the pointer's controls show none.
TEST_F(AccessibilityWindowTest, AGlassButtonTheKeyboardIsOnDrawsItsRing)
{
    showFolderOf("Ringed", {{NodeKind::page, "Some page"}});
    GlassButton* button = nullptr;
    // The header's first button, and one of the zoom control's at the foot.
    for (const QString& name : {QStringLiteral("My Space"), QStringLiteral("Zoom in")}) {
        SCOPED_TRACE(name.toStdString());
        screen()->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(test::waitUntil([] { return screen()->hasFocus(); }));
        button = nullptr;
        for (int tabs = 0; tabs < 40 && !button; ++tabs) {
            press(Qt::Key_Tab);
            auto* glass = qobject_cast<GlassButton*>(QApplication::focusWidget());
            if (glass && spokenName(glass) == name) button = glass;
        }
        ASSERT_TRUE(button) << "Tab never reached the button";
        // Along the capsule's leading edge, half way down: where the ring runs.
        const QPoint edge(2, button->height() / 2);
        ASSERT_TRUE(test::waitUntil([&] { return button->ringShown(); }));
        const int ringed = brightestAround(root, button, edge);
        root->grab().save(test::shotPath(QStringLiteral("glass-button-focus-ring-") + name.section(u' ', -1)));
        press(Qt::Key_Tab);
        ASSERT_FALSE(button->hasFocus());
        const int plain = brightestAround(root, button, edge);
        EXPECT_GT(ringed, plain + 80) << "ringed " << ringed << ", plain " << plain;
        press(Qt::Key_Tab, Qt::ShiftModifier);
        ASSERT_TRUE(button->hasFocus());
        EXPECT_GT(brightestAround(root, button, edge), plain + 80) << "the ring is back with the keyboard";
        if (name != u"Zoom in") continue;
        clickAt(button, button->rect().center());
        EXPECT_FALSE(button->ringShown());
        EXPECT_LT(brightestAround(root, button, edge), plain + 40) << "a click leaves no ring";
    }
}
