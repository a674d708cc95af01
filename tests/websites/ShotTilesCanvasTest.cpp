#include "CanvasScreenFixture.h"

#include "library/Library.h"
#include "support/TestSupport.h"
#include "websites/LinkCapture.h"
#include "websites/ShotTiles.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <gtest/gtest.h>

namespace corbelia::test {

namespace {

class ShotTilesOnCanvas : public CanvasScreenTest {
protected:
    void SetUp() override
    {
        CanvasScreenTest::SetUp();
        // The canvas's way to the tiles, as the application hands it over.
        LinkCapture::registerWithCanvas();
        screen->show();
        showTopLevel();
    }
    void TearDown() override
    {
        LinkCapture::shared().resetForTesting();
        CanvasScreenTest::TearDown();
    }

    // A website card with a picture 5,000 rows tall in the library.
    Node website(QPointF at, const QString& title)
    {
        const Node node = add(NodeKind::link, at, std::nullopt, title);
        QImage picture(1440, 5000, QImage::Format_RGB32);
        picture.fill(QColor(40, 120, 200));
        const QString file = library->shotURL(node.id);
        QDir().mkpath(QFileInfo(file).path());
        EXPECT_TRUE(picture.save(file, QFileInfo(file).suffix().toUtf8().constData()));
        return node;
    }
    bool cut(const Node& node) { return ShotTiles::shared().cached(library->shotURL(node.id)).has_value(); }
};

} // namespace

// The canvas has a website's picture cut into tiles while the pointer rests
// on its card, and when the card is pressed, so that its screen opens with
// the whole picture; a card the pointer only passes over is left alone.
TEST_F(ShotTilesOnCanvas, RestingOnOrPressingAWebsiteCardCutsItsPicture)
{
    const Node passed = website({-300, -120}, QStringLiteral("Passed"));
    const Node rested = website({0, -120}, QStringLiteral("Rested"));
    const Node pressed = website({300, -120}, QStringLiteral("Pressed"));
    const Node page = add(NodeKind::page, {0, 150}, std::nullopt, QStringLiteral("Notes"));
    settle();
    ASSERT_FALSE(cut(passed) || cut(rested) || cut(pressed));

    // Over one card and off it again within the same moment, then onto
    // another, where the pointer stays.
    mouse(QEvent::MouseMove, at({-300, -120}), Qt::NoButton);
    EXPECT_EQ(model->hover(), passed.id);
    mouse(QEvent::MouseMove, at({-300, 300}), Qt::NoButton);
    mouse(QEvent::MouseMove, at({0, -120}), Qt::NoButton);
    EXPECT_EQ(model->hover(), rested.id);
    ASSERT_TRUE(waitUntil([&] { return cut(rested); }, std::chrono::seconds(30)));
    const std::optional<ShotTiles::Tiles> tiles = ShotTiles::shared().cached(library->shotURL(rested.id));
    ASSERT_TRUE(tiles);
    ASSERT_EQ(tiles->size(), 3);
    EXPECT_EQ(tiles->at(2).height(), 904);
    // The check of the card passed over came first, and its cut would have
    // run before the one that has just ended.
    EXPECT_FALSE(cut(passed)) << "a card the pointer passed over is not cut";

    // Resting on a card that is not a website cuts nothing.
    const int cuts = ShotTiles::shared().cuts();
    mouse(QEvent::MouseMove, at({0, 150}), Qt::NoButton);
    EXPECT_EQ(model->hover(), page.id);

    // A press with no rest before it: the pointer never stood on the card.
    mouse(QEvent::MouseButtonPress, at({300, -120}));
    EXPECT_NE(model->hover(), pressed.id);
    mouse(QEvent::MouseButtonRelease, at({300, -120}), Qt::NoButton);
    ASSERT_TRUE(waitUntil([&] { return cut(pressed); }, std::chrono::seconds(30)));
    EXPECT_EQ(ShotTiles::shared().cuts(), cuts + 1) << "only the pressed website was cut";
    EXPECT_FALSE(cut(passed));
}

} // namespace corbelia::test
