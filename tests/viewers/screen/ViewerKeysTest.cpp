// Which viewer on screen gets the keys, and what the viewer keys do there.
#include "viewers/PDFTestSupport.h"
#include "library/VouchedPlaces.h"
#include "viewers/ViewerStandIns.h"

#include "canvas/model/CanvasKeys.h"
#include "canvas/model/CanvasModel.h"
#include "library/Library.h"
#include "library/LibraryFixture.h"

#include "sketch/FileSketch.h"
#include "viewers/documents/DocFind.h"
#include "viewers/FileEdit.h"
#include "viewers/screen/ViewerKeys.h"
#include "viewers/screen/ViewerScreen.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace corbelia;

namespace {

Node textFile(const QTemporaryDir& dir, const QString& name)
{
    const QString path = dir.filePath(name);
    test::writeFile(path, "alpha beta\n");
    Node node;
    node.id = name;
    node.title = name;
    node.path = path;
    VouchedPlaces::vouch({*node.path}); // linked on this computer
    node.kind = NodeKind::file;
    return node;
}

// A window holding a full-window screen on the left and a pane's screen on
// the right, as the root view and a pane put them side by side.
struct TwoViewers {
    QWidget window;
    FileEdit mainEdit;
    FileSketch mainSketch;
    FileEdit paneEdit;
    FileSketch paneSketch;
    ViewerScreen* main;
    ViewerScreen* pane;
    TwoViewers(const Node& left, const Node& right)
    {
        window.resize(1200, 700);
        main = new ViewerScreen(Library::shared(), {left, false, false, std::nullopt}, &mainEdit, &mainSketch, &window);
        main->setGeometry(0, 0, 700, 700);
        pane = new ViewerScreen(Library::shared(), {right, true, false, std::nullopt}, &paneEdit, &paneSketch, &window);
        pane->setGeometry(700, 0, 500, 700);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    void click(QPoint at) { QTest::mouseClick(window.windowHandle(), Qt::LeftButton, Qt::NoModifier, at); }
    void key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QTest::keyClick(window.windowHandle(), key, mods);
    }
};

} // namespace

// A click moves the keys to the viewer under it; a click outside every
// viewer leaves none with them, and the keys then pass on.
TEST(ViewerKeys, AClickChoosesTheViewerThatGetsTheKeys)
{
    QTemporaryDir dir;
    TwoViewers two(textFile(dir, QStringLiteral("left.txt")), textFile(dir, QStringLiteral("right.txt")));
    ViewerKeys& keys = ViewerKeys::shared();
    EXPECT_EQ(keys.focused(), &two.main->keys()) << "the full-window viewer takes the keys when it comes";
    two.click({900, 300});
    EXPECT_EQ(keys.focused(), &two.pane->keys());
    two.click({300, 300});
    EXPECT_EQ(keys.focused(), &two.main->keys());

    // A viewer not laid out yet may be the one clicked: the focus stays.
    two.pane->setGeometry(700, 0, 400, 600);
    FileEdit edit;
    FileSketch sketch;
    auto* fresh =
        new ViewerScreen(Library::shared(), {textFile(dir, QStringLiteral("new.txt")), true, false, std::nullopt},
                         &edit, &sketch, &two.window);
    fresh->hide();
    two.click({1150, 650});
    EXPECT_EQ(keys.focused(), &two.main->keys());
    delete fresh;

    // Outside every viewer: none has the keys.
    two.click({1150, 650});
    EXPECT_EQ(keys.focused(), nullptr);
    EXPECT_FALSE(keys.hasFocus());

    // Panes give the keys back to the full-window viewer when they close.
    keys.focusFullWindow();
    EXPECT_EQ(keys.focused(), &two.main->keys());
    keys.focus(&two.paneEdit);
    EXPECT_EQ(keys.focused(), &two.pane->keys());
    EXPECT_EQ(keys.paneEdit(QStringLiteral("right.txt")), nullptr) << "the pane's session is not editing";
    two.paneEdit.beginEditing();
    EXPECT_EQ(keys.paneEdit(QStringLiteral("right.txt")), &two.paneEdit);
    two.paneEdit.end();
}

// While a pane asks about its unsaved edits, the keys answer it wherever
// the focus was: Return saves, Ctrl+Backspace discards, Escape keeps
// editing, Ctrl+Q still quits, and other keys type nothing behind it.
TEST(ViewerKeys, TheUnsavedQuestionTakesTheKeys)
{
    QTemporaryDir dir;
    TwoViewers two(textFile(dir, QStringLiteral("main.txt")), textFile(dir, QStringLiteral("asking.txt")));
    ViewerKeys& keys = ViewerKeys::shared();
    ASSERT_EQ(keys.focused(), &two.main->keys());
    const struct {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        bool used;
        bool stillAsking;
    } cases[] = {
        {"Escape keeps editing", Qt::Key_Escape, Qt::NoModifier, true, false},
        {"a letter is swallowed", Qt::Key_X, Qt::NoModifier, true, true},
        {"Ctrl+Q passes on", Qt::Key_Q, Qt::ControlModifier, false, true},
        {"Return saves", Qt::Key_Return, Qt::NoModifier, true, false},
        {"Ctrl+Backspace discards", Qt::Key_Backspace, Qt::ControlModifier, true, false},
    };
    for (const auto& c : cases) {
        two.paneEdit.beginEditing();
        two.paneEdit.setDirty(true);
        two.paneEdit.setConfirm(FileEdit::Confirm::done);
        ASSERT_TRUE(two.paneEdit.confirm());
        QKeyEvent press(QEvent::KeyPress, c.key, c.mods);
        EXPECT_EQ(keys.handleKey(&press), c.used) << c.name;
        EXPECT_EQ(keys.focused(), &two.pane->keys()) << c.name << ": the asking viewer takes the keys";
        EXPECT_EQ(two.paneEdit.confirm().has_value(), c.stillAsking) << c.name;
        two.paneEdit.setConfirm(std::nullopt);
        two.paneEdit.end();
        keys.focusFullWindow();
    }

    // Tab reaches the question's buttons, but not a text field behind it.
    two.paneEdit.beginEditing();
    two.paneEdit.setConfirm(FileEdit::Confirm::done);
    QPushButton button(QStringLiteral("Save"), two.pane);
    button.show();
    button.setFocus();
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    EXPECT_FALSE(keys.handleKey(&tab));
    QLineEdit field(two.pane);
    field.show();
    field.setFocus();
    EXPECT_TRUE(keys.handleKey(&tab));
    two.paneEdit.setConfirm(std::nullopt);
    two.paneEdit.end();
}

// The zoom hook takes "+" and "=" alike, "-" and "0", with Ctrl or Shift
// but not with Alt or Meta; a replaced viewer cannot take away its
// successor's hook.
TEST(ViewerKeys, ZoomKeysStepTheViewersZoom)
{
    QTemporaryDir dir;
    TwoViewers two(textFile(dir, QStringLiteral("zoom.txt")), textFile(dir, QStringLiteral("other.txt")));
    ViewerKeys::Entry& entry = two.main->keys();
    std::vector<int> steps;
    const int first = entry.zoom.attach([&](int step) { steps.push_back(step); });
    const int second = entry.zoom.attach([&](int step) { steps.push_back(10 * step); });
    entry.zoom.detach(first);
    ASSERT_TRUE(entry.zoom.step) << "an old installer leaves the new hook";
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        QString text;
        std::optional<int> step;
    } cases[] = {
        {Qt::Key_Plus, Qt::NoModifier, QStringLiteral("+"), 10},
        {Qt::Key_Equal, Qt::NoModifier, QStringLiteral("="), 10},
        {Qt::Key_Minus, Qt::NoModifier, QStringLiteral("-"), -10},
        {Qt::Key_0, Qt::NoModifier, QStringLiteral("0"), 0},
        {Qt::Key_Plus, Qt::ControlModifier, QStringLiteral("+"), 10},
        {Qt::Key_Plus, Qt::ShiftModifier, QStringLiteral("+"), 10},
        {Qt::Key_Plus, Qt::AltModifier, QStringLiteral("+"), std::nullopt},
        {Qt::Key_Plus, Qt::MetaModifier, QStringLiteral("+"), std::nullopt},
    };
    for (const auto& c : cases) {
        steps.clear();
        QKeyEvent press(QEvent::KeyPress, c.key, c.mods, c.text);
        const bool used = ViewerKeys::shared().handleKey(&press);
        EXPECT_EQ(used, c.step.has_value()) << c.text.toStdString() << " " << int(c.mods);
        if (c.step) {
            EXPECT_EQ(steps, std::vector<int>{*c.step});
        }
    }
    entry.zoom.detach(second);
    EXPECT_FALSE(entry.zoom.step);
}

// Escape in a find bar's field is the bar's; in a pane viewer it passes on
// to the pane; in the full-window viewer it closes the viewer.
TEST(ViewerKeys, EscapeGoesWhereItBelongs)
{
    QTemporaryDir dir;
    TwoViewers two(textFile(dir, QStringLiteral("esc.txt")), textFile(dir, QStringLiteral("pane.txt")));
    ViewerKeys& keys = ViewerKeys::shared();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    keys.focus(&two.paneEdit);
    EXPECT_FALSE(keys.handleKey(&escape)) << "a pane handles its own Escape";
    two.paneEdit.beginEditing();
    EXPECT_TRUE(keys.handleKey(&escape));
    EXPECT_FALSE(two.paneEdit.editing()) << "Escape leaves edit mode";
    // A one-line field takes Escape as leaving the field.
    QLineEdit field(two.pane);
    field.show();
    field.setFocus();
    ASSERT_EQ(QApplication::focusWidget(), &field);
    EXPECT_TRUE(keys.handleKey(&escape));
    EXPECT_NE(QApplication::focusWidget(), &field);
}

// While an overlay of the window is up the viewers stand aside: their keys
// pass on and a click moves no keys.
TEST(ViewerKeys, AnOverlayOfTheWindowTakesTheKeysFromTheViewers)
{
    QTemporaryDir dir;
    TwoViewers two(textFile(dir, QStringLiteral("under.txt")), textFile(dir, QStringLiteral("pane.txt")));
    ViewerKeys::Entry& entry = two.main->keys();
    int steps = 0;
    const int hook = entry.zoom.attach([&](int) { ++steps; });
    test::StandInViewerWindow window;
    const ScopedProvider<ViewerWindow> guard(&window);
    window.overlay = true;
    QKeyEvent plus(QEvent::KeyPress, Qt::Key_Plus, Qt::NoModifier, QStringLiteral("+"));
    EXPECT_FALSE(ViewerKeys::shared().handleKey(&plus));
    two.click({900, 300});
    EXPECT_EQ(ViewerKeys::shared().focused(), &entry);
    window.overlay = false;
    EXPECT_TRUE(ViewerKeys::shared().handleKey(&plus));
    EXPECT_EQ(steps, 1);
    entry.zoom.detach(hook);
}

namespace {

class ViewerKeysOverCanvas : public test::LibraryFixture {};

} // namespace

// A viewer holding the viewer keys keeps them from the canvas; the canvas
// taking the keyboard back leaves no viewer holding them, until a click on
// a viewer gives them to it again.
TEST_F(ViewerKeysOverCanvas, AViewerWithTheKeysKeepsThemFromTheCanvas)
{
    CanvasModel canvas(*library);
    ASSERT_TRUE(CanvasKeys::canvasOwnsKeys(canvas));
    QTemporaryDir files;
    TwoViewers two(textFile(files, QStringLiteral("left.txt")), textFile(files, QStringLiteral("right.txt")));
    ASSERT_TRUE(ViewerKeys::shared().hasFocus());
    EXPECT_FALSE(CanvasKeys::canvasOwnsKeys(canvas)) << "the full-window viewer took the keys";
    canvas.focusCanvas();
    EXPECT_FALSE(ViewerKeys::shared().hasFocus());
    EXPECT_TRUE(CanvasKeys::canvasOwnsKeys(canvas));
    two.click({900, 300});
    EXPECT_EQ(ViewerKeys::shared().focused(), &two.pane->keys());
    EXPECT_FALSE(CanvasKeys::canvasOwnsKeys(canvas));
}
