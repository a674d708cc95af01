#include "interface/Buttons.h"
#include "interface/Motion.h"
#include "support/TestSupport.h"
#include "viewers/FileEdit.h"
#include "viewers/screen/UnsavedDialog.h"
#include "viewers/screen/UnsavedDialogLayer.h"
#include "viewers/Viewer.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

using namespace corbelia;
using test::waitUntil;

namespace {

// Something to dim: a page of text standing in for the viewer.
class Ground : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        p.setPen(QColor(28, 28, 30));
        for (int y = 40; y < height(); y += 24) p.drawText(40, y, QStringLiteral("Some text of the file being edited."));
    }
};

struct Shown {
    Ground window;
    DialogLayer* layer;
    UnsavedDialog* card;
    int saves = 0, discards = 0, keeps = 0, dims = 0;

    explicit Shown(const QString& filename)
    {
        window.resize(900, 600);
        layer = new DialogLayer(&window);
        layer->onDim = [this] { ++dims; };
        card = new UnsavedDialog(filename);
        card->onSave = [this] { ++saves; };
        card->onDiscard = [this] { ++discards; };
        card->onKeep = [this] { ++keeps; };
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        layer->show(card);
    }
    bool settled() const { return layer->dim() >= 1.0; }
};

QString shotPath(const QString& name)
{
    const QString dir = test::buildDir() + QStringLiteral("/shots");
    QDir().mkpath(dir);
    return dir + QLatin1Char('/') + name + QStringLiteral(".png");
}

class UnsavedDialogTest : public ::testing::Test {
protected:
    void SetUp() override { setReduceMotionOverride(false); }
    void TearDown() override { setReduceMotionOverride(std::nullopt); }
};

} // namespace

TEST_F(UnsavedDialogTest, TheCardAsksWithItsThreeAnswersAndKeepsItsWidth)
{
    Shown shown(QStringLiteral("notes.txt"));
    ASSERT_TRUE(waitUntil([&] { return shown.settled(); }));
    EXPECT_EQ(shown.card->width(), 462);
    EXPECT_EQ(shown.card->messageLabel()->accessibleName(),
              QStringLiteral("Your edits to “notes.txt” aren’t saved to the file yet. They stay on this device until "
                             "you save or discard them."));
    // The red answer stands alone at the leading edge; the other two sit
    // together at the trailing one, Save last.
    const QRect discard = shown.card->discardButton()->geometry();
    const QRect keep = shown.card->keepButton()->geometry();
    const QRect save = shown.card->saveButton()->geometry();
    EXPECT_NEAR(discard.left(), 26, 1);
    EXPECT_NEAR(save.right() + 1, 462 - 26, 1);
    EXPECT_NEAR(save.left() - keep.right() - 1, 9, 1);
    EXPECT_GT(keep.left() - discard.right(), 40);
    EXPECT_EQ(save.height(), 44);
    shown.window.grab().save(shotPath(QStringLiteral("unsaved-dialog")));

    QTest::mouseClick(shown.card->discardButton(), Qt::LeftButton);
    QTest::mouseClick(shown.card->keepButton(), Qt::LeftButton);
    QTest::mouseClick(shown.card->saveButton(), Qt::LeftButton);
    EXPECT_EQ(std::tuple(shown.discards, shown.keeps, shown.saves), std::tuple(1, 1, 1));
    // Return answers Save; a click on the dimmed ground keeps editing.
    QTest::keyClick(shown.card, Qt::Key_Return);
    EXPECT_EQ(shown.saves, 2);
    QTest::mouseClick(shown.layer, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(shown.dims, 1);
    EXPECT_EQ(shown.keeps, 1);
}

TEST_F(UnsavedDialogTest, ALongNameWrapsInsideTheCardAndSavingStaysPressable)
{
    const QString name = QStringLiteral("A very long file name that goes on and on well past the card's width.txt");
    Shown shown(name);
    ASSERT_TRUE(waitUntil([&] { return shown.settled(); }));
    EXPECT_EQ(shown.card->width(), 462);
    EXPECT_LE(shown.card->messageLabel()->geometry().right(), 462 - 26 + 1);
    EXPECT_GE(shown.card->messageLabel()->height(), 3 * 20) << "the message wraps onto more lines";

    shown.card->setSaving(true);
    EXPECT_EQ(shown.card->saveButton()->title(), QStringLiteral("Saving…"));
    EXPECT_TRUE(shown.card->saveButton()->isEnabled());
    QApplication::processEvents();
    shown.window.grab().save(shotPath(QStringLiteral("unsaved-dialog-saving")));
    QTest::mouseClick(shown.card->saveButton(), Qt::LeftButton);
    EXPECT_EQ(shown.saves, 1);
    shown.card->setSaving(false);
    EXPECT_EQ(shown.card->saveButton()->title(), QStringLiteral("Save"));
}

TEST_F(UnsavedDialogTest, TheLayerFadesOutLettingClicksThroughAndCanShowAgain)
{
    Shown shown(QStringLiteral("notes.txt"));
    ASSERT_TRUE(waitUntil([&] { return shown.settled(); }));
    shown.layer->hide();
    // Told to hide, the card is gone at once and the layer takes no click
    // while it fades.
    EXPECT_EQ(shown.layer->card(), nullptr);
    EXPECT_TRUE(shown.layer->testAttribute(Qt::WA_TransparentForMouseEvents));
    ASSERT_TRUE(waitUntil([&] { return shown.layer->isHidden(); }));
    EXPECT_EQ(shown.layer->dim(), 0);

    // A new question while the old card is still leaving replaces it.
    auto* first = new UnsavedDialog(QStringLiteral("a.txt"));
    shown.layer->show(first);
    shown.layer->hide();
    auto* second = new UnsavedDialog(QStringLiteral("b.txt"));
    shown.layer->show(second);
    EXPECT_EQ(shown.layer->card(), second);
    ASSERT_TRUE(waitUntil([&] { return shown.settled(); }));
    EXPECT_TRUE(shown.layer->isVisible());
    EXPECT_TRUE(second->isVisible());
}

// The window's question about the full-window viewer's edits shows exactly
// while the session asks and the viewer shows an item; the answers reach the
// session once, and the dim keeps editing.
TEST_F(UnsavedDialogTest, TheWindowAsksOnlyWhileTheViewerShowsAnItem)
{
    Ground window;
    window.resize(900, 600);
    FileEdit edit;
    int discards = 0;
    edit.discard = [&] { ++discards; };
    auto* layer = new UnsavedDialogLayer(&window, &edit);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // A question with nothing in the viewer shows nothing.
    edit.setConfirm(FileEdit::Confirm::close);
    EXPECT_FALSE(layer->dialog());
    Node node;
    node.id = QStringLiteral("asked");
    node.kind = NodeKind::file;
    node.title = QStringLiteral("Field notes.md");
    Viewer::shared().open(node, std::nullopt, std::nullopt, std::nullopt, false, false);
    // Opening ends the shared session, not this one: it still asks.
    ASSERT_TRUE(edit.confirm());
    ASSERT_TRUE(layer->dialog());
    EXPECT_TRUE(layer->dialog()->messageLabel()->accessibleName().contains(QStringLiteral("“Field notes.md”")));
    ASSERT_TRUE(waitUntil([&] { return layer->dim() >= 1.0; }));
    window.grab().save(shotPath(QStringLiteral("unsaved-dialog-layer")));

    // Keep editing: the question goes and the layer with it.
    QTest::mouseClick(layer->dialog()->keepButton(), Qt::LeftButton);
    EXPECT_FALSE(edit.confirm());
    EXPECT_FALSE(layer->dialog());
    // The dim does the same.
    edit.setConfirm(FileEdit::Confirm::close);
    ASSERT_TRUE(layer->dialog());
    ASSERT_TRUE(waitUntil([&] { return layer->dim() >= 1.0; }));
    QTest::mouseClick(layer, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_FALSE(edit.confirm());
    // Discard answers once; a second click finds no question.
    edit.setConfirm(FileEdit::Confirm::close);
    ASSERT_TRUE(layer->dialog());
    UnsavedDialog* card = layer->dialog();
    card->onDiscard();
    card->onDiscard();
    EXPECT_EQ(discards, 1);
    EXPECT_FALSE(edit.confirm());
    // Closing the viewer takes a pending question's card away.
    edit.setConfirm(FileEdit::Confirm::close);
    ASSERT_TRUE(layer->dialog());
    Viewer::shared().close();
    EXPECT_FALSE(layer->dialog());
    edit.setConfirm(std::nullopt);
}
