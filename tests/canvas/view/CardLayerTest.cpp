#include "canvas/CanvasScreenFixture.h"

#include "canvas/view/CanvasScreen.h"
#include "canvas/view/CardLayer.h"
#include "canvas/cards/CardPaint.h"
#include "canvas/cards/PageCardView.h"
#include "canvas/cards/PainterReset.h"
#include "canvas/view/ScreenPicture.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <functional>
#include <gtest/gtest.h>

namespace corbelia::test {

namespace {

// The cards as planned, each under a save and restore of its own: what
// the layer's own loop must match.
void paintEachSaved(QPainter& painter, const CardLayer::Plan& plan, const QList<CardSlot>& slots)
{
    const std::optional<QRect> clip =
        painter.hasClipping() ? std::optional(painter.clipBoundingRect().toAlignedRect()) : std::nullopt;
    const CardLayer::Shown seen = plan.skipCovered ? CardLayer::shownIn(painter, plan) : CardLayer::Shown();
    for (qsizetype i = 0; i < slots.size(); ++i) {
        const QRect& shown = plan.skipCovered ? seen.rects[i] : QRect();
        if (plan.skipCovered && shown.isEmpty()) continue;
        if (clip && !clip->intersects(
                        plan.skipCovered ? shown : CardLayer::outerRect(slots[i], plan.centres[i], plan.toScreen)))
            continue;
        painter.save();
        if (plan.skipCovered) painter.setClipRect(shown, Qt::IntersectClip);
        std::optional<ShownParts> held;
        if (const std::span<const QRect> mine = seen.pieces.of(i); !mine.empty()) held.emplace(painter, mine);
        painter.setTransform(plan.toScreen, true);
        painter.translate(plan.centres[i]);
        CardLayer::paintSlot(painter, slots[i]);
        painter.restore();
    }
}

} // namespace

// Cards of every kind packed over each other.
class CardLayerTest : public CanvasScreenTest {
protected:
    void SetUp() override
    {
        CanvasScreenTest::SetUp();
        addPackedCards();
    }
    // Frames until the faces' loads have arrived and their pictures are made.
    void settleFaces()
    {
        for (int i = 0; i < 4; ++i) {
            PageCardView::waitForLoads();
            QCoreApplication::processEvents();
            ScreenPicture::lookChanged();
            QImage image(QSize(1000, 700), QImage::Format_ARGB32_Premultiplied);
            QPainter painter(&image);
            screen->render(&painter, QPoint(), QRegion(), QWidget::DrawWindowBackground);
        }
    }
};

// One painter drawing the cards in turn, putting back by hand what each
// card changed, gives the pixels of each card drawn under a save of its
// own (a few lifted and ringed among them): under no clip, a band of rows, an ellipse (a clip of many parts),
// covered parts skipped or not, at one pixel a point and two.
TEST_F(CardLayerTest, CardsDrawnInTurnMatchEachDrawnUnderItsOwnSave)
{
    settleFaces();
    const QList<CardSlot> packed = screen->drawnSlots();
    ASSERT_EQ(packed.size(), 48);
    model->select({packed.back().key(), packed[9].key(), packed[17].key()}, true);
    settleFaces();
    QList<CardSlot> slots = screen->drawnSlots();
    // Lifted cards among the rest, drawn faded over their shadow, a card
    // and a folder.
    for (const qsizetype k : {3, 12}) slots[k].dragging = true;
    ASSERT_TRUE(std::any_of(slots.cbegin(), slots.cend(), [](const CardSlot& s) { return s.ringed; }));
    struct Clip {
        const char* name;
        std::function<void(QPainter&)> set;
    };
    const Clip clips[] = {
        {"no clip", [](QPainter&) {}},
        {"a band of rows",
         [](QPainter& p) {
             const DevicePixels pixels(p);
             p.setClipRect(QRect(0, 173, 3000, 251));
         }},
        {"an ellipse",
         [](QPainter& p) {
             QPainterPath ellipse;
             ellipse.addEllipse(QRectF(90, 40, 800, 560));
             p.setClipPath(ellipse);
         }},
    };
    // Pictures the faces make on a later draw are made before comparing.
    const auto warm = [&](double ratio) {
        for (int i = 0; i < 3; ++i) {
            QImage image(QSize(1000, 700) * ratio, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(ratio);
            QPainter painter(&image);
            paintEachSaved(painter, CardLayer::plan(painter, *model, slots), slots);
        }
    };
    for (const double ratio : {1.0, 2.0})
        for (const bool skipCovered : {true, false})
            for (const Clip& clip : clips) {
                warm(ratio);
                const auto draw = [&](bool inTurn) {
                    QImage image(QSize(1000, 700) * ratio, QImage::Format_ARGB32_Premultiplied);
                    image.setDevicePixelRatio(ratio);
                    image.fill(Qt::transparent);
                    QPainter painter(&image);
                    clip.set(painter);
                    const CardLayer::Plan plan = CardLayer::plan(painter, *model, slots, skipCovered);
                    if (inTurn)
                        CardLayer::paint(painter, plan, slots);
                    else
                        paintEachSaved(painter, plan, slots);
                    // The painter is left as it was found.
                    EXPECT_EQ(painter.worldTransform(), QTransform()) << clip.name;
                    EXPECT_EQ(painter.hasClipping(), clip.name != std::string("no clip")) << clip.name;
                    return image;
                };
                const QImage inTurn = draw(true), saved = draw(false);
                EXPECT_TRUE(inTurn == saved) << clip.name << ", skipping covered " << skipCovered << ", at " << ratio;
            }
}

// What the code between changes comes back, each thing alone and all at
// once, and a painter left as it was taken is left alone.
TEST(PainterReset, PutsBackWhatTheCodeBetweenChanged)
{
    QImage image(QSize(40, 30), QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.setPen(QPen(Qt::red, 3));
    painter.setBrush(QColor(10, 20, 30));
    painter.setFont(QFont(QStringLiteral("Sans"), 11));
    painter.translate(3, 4);
    const auto change = std::to_array<std::function<void(QPainter&)>>({
        [](QPainter&) {},
        [](QPainter& p) { p.scale(2, 3); },
        [](QPainter& p) { p.setOpacity(0.25); },
        [](QPainter& p) { p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform); },
        [](QPainter& p) { p.setCompositionMode(QPainter::CompositionMode_Source); },
        [](QPainter& p) { p.setBrushOrigin(5, 6); },
        [](QPainter& p) { p.setPen(Qt::NoPen); },
        [](QPainter& p) { p.setBrush(Qt::NoBrush); },
        [](QPainter& p) { p.setFont(QFont(QStringLiteral("Serif"), 20)); },
    });
    const auto all = [&](QPainter& p) {
        for (const auto& each : change) each(p);
    };
    const QTransform world = painter.worldTransform();
    const QPen pen = painter.pen();
    const QBrush brush = painter.brush();
    const QFont font = painter.font();
    const QPainter::RenderHints hints = painter.renderHints();
    for (size_t k = 0; k <= change.size(); ++k) {
        {
            PainterReset kept(painter);
            if (k < change.size())
                change[k](painter);
            else
                all(painter);
            kept.reset();
            EXPECT_EQ(painter.worldTransform(), world) << k;
            // Put back twice: after the first, nothing differs.
            if (k < change.size()) change[k](painter);
        }
        EXPECT_EQ(painter.worldTransform(), world) << k;
        EXPECT_EQ(painter.opacity(), 1.0) << k;
        EXPECT_EQ(painter.renderHints(), hints) << k;
        EXPECT_EQ(painter.compositionMode(), QPainter::CompositionMode_SourceOver) << k;
        EXPECT_EQ(painter.brushOrigin(), QPointF()) << k;
        EXPECT_EQ(painter.pen(), pen) << k;
        EXPECT_EQ(painter.brush(), brush) << k;
        EXPECT_EQ(painter.font(), font) << k;
    }
}

} // namespace corbelia::test
