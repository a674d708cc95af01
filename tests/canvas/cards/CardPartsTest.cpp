#include "canvas/cards/BoxBlur.h"
#include "canvas/cards/CardFaces.h"
#include "canvas/view/CardLayer.h"
#include "canvas/cards/CardPaint.h"
#include "canvas/cards/CardTitle.h"
#include "canvas/cards/CoverMask.h"
#include "canvas/view/DotGrid.h"
#include "canvas/cards/FanSpread.h"
#include "canvas/cards/FolderShapes.h"
#include "media/PaintBands.h"
#include "canvas/cards/RoundedUnion.h"
#include "canvas/cards/ShadowTiles.h"
#include "canvas/cards/SpreadCard.h"
#include "canvas/cards/TextPictures.h"
#include "interface/Fonts.h"
#include "interface/Theme.h"
#include "library/CardGeometry.h"
#include "platform/ByteSize.h"
#include "platform/Notifications.h"
#include "support/PinnedMotion.h"
#include "support/TestSupport.h"

#include <QPainter>
#include <QPainterPath>
#include <gtest/gtest.h>
#include <atomic>
#include <cmath>
#include <functional>
#include <optional>
#include <random>

namespace corbelia {
namespace {

TEST(ByteSize, LabelsByBand)
{
    const struct {
        qint64 bytes;
        const char* label;
    } cases[] = {{-5, "-5 B"},           {0, "0 B"},
                 {512, "512 B"},         {1023, "1023 B"},
                 {1024, "1 K"},          {1536, "2 K"},
                 {12288, "12 K"},        {1048575, "1024 K"},
                 {1048576, "1.0 M"},     {5242880, "5.0 M"},
                 {3565158, "3.4 M"},     {1073741823, "1024.0 M"},
                 {1073741824, "1.00 G"}, {1342177280, "1.25 G"}};
    for (const auto& c : cases) EXPECT_EQ(formatByteSize(c.bytes), QString::fromLatin1(c.label)) << c.bytes;
}

TEST(BoxBlur, BoxWidthsApproximateTheGaussian)
{
    BlurBoxes wide = blurBoxes(36);
    EXPECT_EQ(wide.widths[0], 71);
    EXPECT_EQ(wide.widths[1], 71);
    EXPECT_EQ(wide.widths[2], 73);
    BlurBoxes small = blurBoxes(1.5);
    for (int w : small.widths) EXPECT_EQ(w, 3);
    EXPECT_FALSE(boxBlur(QImage(4, 4, QImage::Format_ARGB32_Premultiplied), 0));
}

TEST(BoxBlur, SpreadsADotEvenlyAndKeepsItsWeight)
{
    QImage dot(41, 41, QImage::Format_ARGB32_Premultiplied);
    dot.fill(Qt::transparent);
    dot.setPixelColor(20, 20, QColor(0, 0, 0, 255));
    for (int y = 18; y <= 22; ++y)
        for (int x = 18; x <= 22; ++x) dot.setPixelColor(x, y, QColor(0, 0, 0, 255));
    const std::optional<QImage> blurred = boxBlur(dot, 2);
    ASSERT_TRUE(blurred);
    long before = 0, after = 0;
    for (int y = 0; y < 41; ++y)
        for (int x = 0; x < 41; ++x) {
            before += qAlpha(dot.pixel(x, y));
            after += qAlpha(blurred->pixel(x, y));
        }
    EXPECT_NEAR(after, before, before * 0.03);                                 // rounding only
    EXPECT_EQ(qAlpha(blurred->pixel(14, 20)), qAlpha(blurred->pixel(26, 20))); // symmetric
    EXPECT_EQ(qAlpha(blurred->pixel(20, 14)), qAlpha(blurred->pixel(20, 26)));
    EXPECT_LT(qAlpha(blurred->pixel(20, 20)), 255);
    EXPECT_GT(qAlpha(blurred->pixel(15, 20)), 0);
}

TEST(ShadowTiles, TileMeasuresAndIsKeptByKey)
{
    EXPECT_EQ(ShadowTiles::key(12, 8, 0.12), QStringLiteral("12.0|8.0|0.12"));
    const ShadowTiles::Tile& tile = ShadowTiles::tile(12, 8, 0.12);
    EXPECT_EQ(tile.pad, 12);
    EXPECT_EQ(tile.cap, 36);
    EXPECT_EQ(tile.image.width(), 222);
    EXPECT_EQ(tile.image.height(), 222);
    EXPECT_EQ(tile.image.devicePixelRatio(), 3);
    const qint64 cached = tile.image.cacheKey();
    EXPECT_EQ(ShadowTiles::tile(12, 8, 0.12).image.cacheKey(), cached);
    // The middle holds full shadow: the rectangle's opacity, blurred little.
    EXPECT_NEAR(qAlpha(tile.image.pixel(111, 111)), 0.12 * 255, 3);
    EXPECT_EQ(qAlpha(tile.image.pixel(0, 0)), 0);
    // No blur: the empty placeholder, kept.
    EXPECT_TRUE(ShadowTiles::tile(10, 0, 0.2).image.isNull());
    EXPECT_TRUE(ShadowTiles::cache().contains(QStringLiteral("10.0|0.0|0.2")));
}

TEST(ShadowTiles, BoxShadowPlacesTheGrownTile)
{
    // A file card's shadow: tile radius 4 (20 - 16), blur 40, pad 60.
    const BoxShadow file{20, 18, 40, -16, 0.18};
    EXPECT_EQ(file.imageRect(QRectF(0, 0, 176, 224)), QRectF(-44, -44 + 18, 264, 312));
    EXPECT_TRUE(ShadowTiles::cache().contains(QStringLiteral("4.0|40.0|0.18")));
    const BoxShadow negative{10, 0, 8, -12, 0.1};
    negative.imageRect(QRectF(0, 0, 10, 10));
    EXPECT_TRUE(ShadowTiles::cache().contains(QStringLiteral("0.0|8.0|0.1")));
    const BoxShadow grown{16, 3, 8, 2, 0.1}; // pad 12
    EXPECT_EQ(grown.imageRect(QRectF(0, 0, 176, 224)).size(), QSizeF(204, 252));
    EXPECT_EQ(grown.imageRect(QRectF(0, 0, 176, 224)).top(), -14 + 3);
}

TEST(ShadowTiles, PeekShadowBitmap)
{
    const PeekShadows::Shadow& shadow = PeekShadows::shadow(40, 30);
    EXPECT_EQ(PeekShadows::key(40, 30), QStringLiteral("40.0x30.0"));
    EXPECT_EQ(shadow.image.width(), 352);
    EXPECT_EQ(shadow.image.height(), 272);
    EXPECT_EQ(shadow.pad, 2);
    EXPECT_GT(qAlpha(shadow.image.pixel(176, 200)), 0);
}

TEST(FolderShapes, OutlinesIgnoreTheirFrameAndKeepTheirBounds)
{
    const QRectF back = FolderBackShape::path().boundingRect();
    EXPECT_NEAR(back.left(), 4, 1e-9);
    EXPECT_NEAR(back.top(), 8, 1e-9);
    EXPECT_NEAR(back.right(), 116, 1e-9);
    EXPECT_NEAR(back.bottom(), 96, 1e-9);
    const QRectF closed = FolderPocketShape{0}.path().boundingRect();
    EXPECT_EQ(closed, QRectF(QPointF(4, 24), QPointF(116, 96)));
    const QPainterPath open = FolderPocketShape{1}.path();
    EXPECT_NEAR(open.boundingRect().top(), 31, 1e-9);
    EXPECT_NEAR(open.boundingRect().left(), 1.3, 1e-9);
    EXPECT_NEAR(open.boundingRect().right(), 118.7, 1e-9);
    EXPECT_EQ(open.elementAt(0), QPointF(9.3, 31));
    EXPECT_EQ(open.elementAt(1), QPointF(110.7, 31));
    const QRectF mini = MiniFolderBack::path().boundingRect();
    EXPECT_NEAR(mini.top(), 0.5, 1e-9);
    EXPECT_NEAR(mini.width(), 40, 1e-9);
    EXPECT_NEAR(mini.bottom(), 30, 1e-9);
}

TEST(CardTitle, EnlargesUnderFarZoom)
{
    const struct {
        double zoom, size, width;
        bool enlarged;
    } cases[] = {{1, 15, 184, false},       {0.8, 15, 184, false}, {0.6667, 15, 184, false},
                 {0.6, 16.6667, 164, true}, {0.5, 20, 136, true},  {0.3, 33.3333, 80, true},
                 {0.2222, 45, 60, true},    {0.1, 45, 60, true},   {0, 45, 60, true}};
    for (const auto& c : cases) {
        CardTitle title{QStringLiteral("Reports"), 15, 184, c.zoom, FontWeight::semibold, 2, Qt::white, 1.2, -0.01};
        const CardTitle::Metrics m = title.metrics();
        EXPECT_NEAR(m.size, c.size, 1e-3) << c.zoom;
        EXPECT_EQ(m.width, c.width) << c.zoom;
        EXPECT_EQ(m.enlarged, c.enlarged) << c.zoom;
    }
    CardTitle tiny{QStringLiteral("x"), 15, 4, 0.1, FontWeight::semibold, 2, Qt::white, 1.2, 0};
    EXPECT_EQ(tiny.metrics().width, 4);
}

TEST(CardTitle, AWordTooWideStaysOnOneLine)
{
    CardTitle wrapping{QStringLiteral("a b c d e f g h"), 15, 184, 0.3, FontWeight::semibold, 2, Qt::white, 1.2, 0};
    EXPECT_TRUE(wrapping.metrics().fits);
    EXPECT_EQ(wrapping.metrics().lines, 2);
    CardTitle wide{QStringLiteral("Extraordinarily"), 15, 184, 0.3, FontWeight::semibold, 2, Qt::white, 1.2, 0};
    EXPECT_FALSE(wide.metrics().fits);
    EXPECT_EQ(wide.metrics().lines, 1);
    EXPECT_EQ(CardTitle::widestWord(QStringLiteral("   "), 15, FontWeight::semibold), 0);
    // The remembered widths start again past a few thousand words; a title
    // measured before then measures the same after.
    const QString title = QStringLiteral("Extraordinarily wide");
    const double widest = CardTitle::widestWord(title, 15, FontWeight::semibold);
    EXPECT_GT(widest, 0);
    {
        // While remembered, a band finds it without measuring.
        PaintBands::takeMissed();
        const PaintBands::InBand band;
        EXPECT_EQ(CardTitle::widestWord(title, 15, FontWeight::semibold), widest);
    }
    EXPECT_FALSE(PaintBands::takeMissed());
    for (int i = 0; i < 4100; ++i) CardTitle::widestWord(QStringLiteral("w%1").arg(i), 15, FontWeight::semibold);
    {
        // Forgotten once the widths started again: a band leaves it to the
        // main thread.
        const PaintBands::InBand band;
        EXPECT_EQ(CardTitle::widestWord(title, 15, FontWeight::semibold), 0);
    }
    EXPECT_TRUE(PaintBands::takeMissed());
    EXPECT_EQ(CardTitle::widestWord(title, 15, FontWeight::semibold), widest);
}

TEST(CardTitle, RenameSizes)
{
    EXPECT_EQ(renameFontSize(0.2, 13, 39), 39);
    EXPECT_EQ(renameFontSize(0.8, 13, 39), 13);
    EXPECT_EQ(renameFontSize(0.5, 13, 39), 20);
    EXPECT_EQ(renameFontSize(0, 13, 39), 39);
    EXPECT_EQ(renameFontSize(0.25, 16, 48), 40);
    EXPECT_EQ(renameFontSize(0.1, 15, 45), 45);
}

// A layout kept on a card is the one a look-up finds for the text as it is
// now: kept while the text and its numbers stay, laid out again when any
// of them changes, and drawn to the same pixels.
TEST(CardText, AKeptLayoutFollowsItsText)
{
    CardText text =
        CardText::line(QStringLiteral("Beans, tomatoes and sunflowers"), interFont(13, 400), Qt::black, 13, 1.5);
    text.lines = 1000;
    CardText::Kept kept;
    const struct {
        const char* change;
        std::function<void(CardText&, double&)> apply;
    } steps[] = {
        {"none", [](CardText&, double&) {}},
        {"the same again", [](CardText&, double&) {}},
        {"a longer text", [](CardText& t, double&) { t.text += QStringLiteral(" and what comes next week"); }},
        {"an equal text of its own", [](CardText& t, double&) { t.text = QString(t.text.constData(), t.text.size()); }},
        {"a narrower width", [](CardText&, double& width) { width = 60; }},
        {"fewer lines", [](CardText& t, double&) { t.lines = 1; }},
        {"a larger size", [](CardText& t, double&) { t.size = 20; }},
        {"another font", [](CardText& t, double&) { t.font = interFont(17, 700); }},
        {"no text", [](CardText& t, double&) { t.text.clear(); }},
        {"a text again", [](CardText& t, double&) { t.text = QStringLiteral("Notes"); }},
    };
    double width = 144;
    for (const auto& step : steps) {
        step.apply(text, width);
        const CardText::Laid looked = text.laidOut(width);
        const CardText::Laid fromKept = text.laidOut(width, kept);
        EXPECT_EQ(fromKept.height(), looked.height()) << step.change;
        const auto drawn = [&](const CardText::Laid& laid) {
            QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::white);
            QPainter p(&image);
            text.paint(p, QPointF(3, 4), laid);
            return image;
        };
        // Twice first, so that both are drawn as the text's picture.
        drawn(looked);
        drawn(looked);
        EXPECT_TRUE(drawn(fromKept) == drawn(looked)) << step.change;
    }
}

void expectSlot(const FanSpread::Slot& slot, double x, double y, double tilt)
{
    EXPECT_NEAR(slot.x, x, 0.01);
    EXPECT_NEAR(slot.y, y, 0.01);
    EXPECT_NEAR(slot.tilt, tilt, 1e-9);
}

TEST(FanSpread, ThreePagesInOneRow)
{
    const FanSpread::Layout layout = FanSpread::slots(QList<QSizeF>(3, QSizeF(176, 224)), QSizeF(1440, 900));
    EXPECT_EQ(layout.rows, 1);
    EXPECT_NEAR(layout.k, 1.54, 1e-9);
    EXPECT_NEAR(layout.top, 310.52, 0.01);
    ASSERT_EQ(layout.slots.size(), 3);
    expectSlot(layout.slots[0], 413.76, 486.3, -1.5);
    expectSlot(layout.slots[1], 720, 483, 0);
    expectSlot(layout.slots[2], 1026.24, 486.3, 1.5);
    EXPECT_NEAR(FanSpread::pillY(layout), 262.12, 0.01);
}

TEST(FanSpread, FivePicturesInTwoRows)
{
    const FanSpread::Layout layout = FanSpread::slots(QList<QSizeF>(5, QSizeF(229, 172)), QSizeF(1440, 900));
    EXPECT_EQ(layout.rows, 2);
    EXPECT_NEAR(layout.k, 1.54, 1e-9);
    EXPECT_NEAR(layout.top, 200.52, 0.01);
    EXPECT_NEAR(layout.slots[3].y - 3.3 * 0.25, 633.04, 0.01);
    EXPECT_NEAR(layout.slots[3].tilt, -0.75, 1e-9);
    EXPECT_NEAR(layout.slots[4].tilt, 0.75, 1e-9);
}

TEST(FanSpread, HeightDecidesAndTheSmallestScaleHolds)
{
    const FanSpread::Layout six = FanSpread::slots(QList<QSizeF>(6, QSizeF(176, 224)), QSizeF(800, 600));
    EXPECT_EQ(six.rows, 2);
    EXPECT_NEAR(six.k, 0.7402, 1e-4);

    const FanSpread::Layout thirty = FanSpread::slots(QList<QSizeF>(30, QSizeF(176, 224)), QSizeF(800, 600));
    EXPECT_EQ(thirty.rows, 4);
    EXPECT_NEAR(thirty.k, 0.66, 1e-9);
    EXPECT_NEAR(thirty.top, 136.4, 1e-9);
    EXPECT_NEAR(thirty.slots[0].tilt, -5, 1e-9);
    EXPECT_NEAR(thirty.slots[7].tilt, 5, 1e-9);
    // Full rows overlap evenly within the available width.
    EXPECT_NEAR(thirty.slots[0].x - 0.66 * 88, (800 - 624) / 2.0, 0.01);
    EXPECT_NEAR(thirty.slots[7].x + 0.66 * 88, (800 + 624) / 2.0, 0.01);
    EXPECT_NEAR(thirty.top + 4 * 0.66 * 224 + 3 * 35.2, 833.36, 0.01);
}

TEST(FanSpread, OneCardAndNone)
{
    const FanSpread::Layout one = FanSpread::slots({QSizeF(176, 224)}, QSizeF(1440, 900));
    expectSlot(one.slots[0], 720, 450 + 33, 0);
    const FanSpread::Layout none = FanSpread::slots({}, QSizeF(1440, 900));
    EXPECT_TRUE(none.slots.isEmpty());
    EXPECT_EQ(none.k, 1.1);
    EXPECT_EQ(FanSpread::pillY(none), 450 - 48.4);
    // Five cards: three and four rows deal alike; never an empty row.
    const FanSpread::Layout five = FanSpread::slots(QList<QSizeF>(5, QSizeF(600, 100)), QSizeF(1000, 2000));
    const int perRow = (5 + five.rows - 1) / five.rows;
    EXPECT_LT((five.rows - 1) * perRow, 5);
    EXPECT_NE(five.rows, 4);
}

TEST(SpreadCard, DelaysZoomsRingsAndCaptions)
{
    // Cards leave 0.03 s apart, more cards closer, the last never past 0.06 s.
    EXPECT_DOUBLE_EQ(SpreadCard::flyOutDelay(0, 1), 0);
    EXPECT_DOUBLE_EQ(SpreadCard::flyOutDelay(1, 2), 0.03);
    EXPECT_DOUBLE_EQ(SpreadCard::flyOutDelay(1, 5), 0.015);
    EXPECT_DOUBLE_EQ(SpreadCard::flyOutDelay(4, 5), 0.06);
    // The face keeps at least its canvas detail; the ring shows two screen
    // points, and only for a focus that came from the keys.
    struct Ring {
        double k, zoom, ring;
    };
    for (const Ring& r : {Ring{2.2, 2, 1}, Ring{0.55, 1, 4}, Ring{1.1, 1, 2}}) {
        SCOPED_TRACE(r.k);
        EXPECT_NEAR(SpreadCard::faceZoom(r.k), r.zoom, 1e-12);
        EXPECT_NEAR(SpreadCard::ringWidth(r.k, true, true), r.ring, 1e-12);
        EXPECT_EQ(SpreadCard::ringWidth(r.k, true, false), 0) << "the pointer's focus is the hover look";
    }
    // Caption widths between 220 and 396, kept 17.6 inside the view's edges.
    struct Caption {
        double w0, k, slotX, view, width, x;
    };
    for (const Caption& c : {Caption{176, 1, 500, 1000, 264, 500}, Caption{176, 0.5, 500, 1000, 220, 500},
                             Caption{440, 2, 500, 1000, 396, 500}, Caption{100, 1, 50, 250, 220, 125},
                             Caption{100, 1, 50, 1000, 220, 127.6}, Caption{100, 1, 990, 1000, 220, 872.4}}) {
        const SpreadCard::Caption got = SpreadCard::caption(QSizeF(c.w0, 200), c.k, QPointF(c.slotX, 300), c.view);
        EXPECT_NEAR(got.width, c.width, 1e-9);
        EXPECT_NEAR(got.centreX, c.x, 1e-9);
        EXPECT_NEAR(got.top, 300 + c.k * 100 + 11, 1e-9) << "11 under the scaled card";
    }
    Node untitled;
    EXPECT_EQ(SpreadCard::captionText(untitled), "Corbelia");
}

// A card's gestures by their length, with motion and without: a press that
// stays under 4 points is a click, a drop within 154 points springs back,
// past it the card is taken out (at once without motion, after a landing
// with it).
TEST(SpreadCard, DragsByTheirLength)
{
    struct Case {
        std::vector<double> moves; // vertical translations, in order
        bool reduce;
        SpreadCard::End end;
    };
    const Case cases[] = {
        {{3.9}, false, SpreadCard::End::click},
        {{10, 0}, false, SpreadCard::End::springBack}, // once past 4, a drag of 0 springs back
        {{154}, false, SpreadCard::End::springBack},
        {{154.1}, false, SpreadCard::End::land},
        {{154.1}, true, SpreadCard::End::takeOut},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.moves.back() << (c.reduce ? " reduced" : ""));
        SpreadCard::Place place;
        place.slot = QPointF(400, 300);
        place.tilt = 1.5;
        place.k = 1.54;
        SpreadCard card(place);
        card.flyOut(c.reduce);
        for (double dy : c.moves) card.dragChanged(QSizeF(0, dy));
        const SpreadCard::End end = card.dragEnded(QSizeF(0, c.moves.back()), c.reduce);
        EXPECT_EQ(end, c.end);
        EXPECT_EQ(card.landing(), c.end == SpreadCard::End::land);
        if (c.end == SpreadCard::End::land) {
            EXPECT_EQ(card.dragEnded(QSizeF(0, 200), c.reduce), SpreadCard::End::nothing) << "landing takes no more";
            EXPECT_EQ(card.dropTarget(QSizeF(0, 154.1)), QPointF(400, 454.1));
        }
    }
    // A card not out yet takes no gesture.
    SpreadCard resting;
    resting.dragChanged(QSizeF(0, 50));
    EXPECT_FALSE(resting.dragging());
    EXPECT_EQ(resting.dragEnded(QSizeF(0, 50), false), SpreadCard::End::nothing);
}

TEST(SpreadCard, FliesOutRestsAndFoldsBack)
{
    SpreadCard::Place place;
    place.node.mime = QStringLiteral("image/png");
    place.index = 1;
    place.count = 3;
    place.size = QSizeF(229, 172);
    place.k = 1.54;
    place.slot = QPointF(700, 400);
    place.tilt = -1.5;
    SpreadCard card(place);
    const QPointF origin(100, 100);
    // In the fan: on the fan card, at the canvas's scale, standing straight.
    SpreadCard::Look look = card.look(origin, 1.1, false);
    EXPECT_EQ(look.centre, origin);
    EXPECT_DOUBLE_EQ(look.scale, 1.1);
    EXPECT_DOUBLE_EQ(look.tilt, 0);

    card.flyOut(false);
    EXPECT_TRUE(card.out());
    EXPECT_FALSE(card.arrived());
    EXPECT_FALSE(card.captioned(1)) << "no caption before the card has arrived";
    ASSERT_TRUE(test::waitUntil([&] { return !card.running(); }));
    EXPECT_TRUE(card.arrived());
    look = card.look(origin, 1.1, false);
    EXPECT_EQ(look.centre, place.slot);
    EXPECT_DOUBLE_EQ(look.scale, 1.54);
    EXPECT_DOUBLE_EQ(look.tilt, -1.5);
    EXPECT_TRUE(card.captioned(1));
    EXPECT_FALSE(card.captioned(0)) << "only the focused picture";

    // Dragged, it stands straight and follows the pointer.
    card.dragChanged(QSizeF(30, 40));
    look = card.look(origin, 1.1, false);
    EXPECT_EQ(look.centre, place.slot + QPointF(30, 40));
    EXPECT_DOUBLE_EQ(look.tilt, 0);
    EXPECT_FALSE(card.focused(1)) << "a dragged card shows no focus";

    // Folding back clears the drag and heads for the fan card.
    card.foldBack(false);
    EXPECT_FALSE(card.out());
    EXPECT_FALSE(card.dragging());
    EXPECT_FALSE(card.arrived());
    ASSERT_TRUE(test::waitUntil([&] { return !card.running(); }));
    look = card.look(origin, 1.1, false);
    EXPECT_EQ(look.centre, origin);
    EXPECT_DOUBLE_EQ(look.scale, 1.1);

    // Folded before its flight ends, a card never counts as arrived.
    card.flyOut(false);
    card.foldBack(false);
    EXPECT_FALSE(card.arrived());

    // Without motion the card stays in its slot and only fades.
    SpreadCard still(place);
    still.flyOut(true);
    EXPECT_TRUE(still.arrived());
    look = still.look(origin, 1.1, true);
    EXPECT_EQ(look.centre, place.slot);
    EXPECT_DOUBLE_EQ(look.scale, 1.54);
    still.foldBack(true);
    ASSERT_TRUE(test::waitUntil([&] { return !still.running(); }));
    look = still.look(origin, 1.1, true);
    EXPECT_EQ(look.centre, place.slot);
    EXPECT_DOUBLE_EQ(look.opacity, 0);
}

TEST(FolderParts, SlotsHairAndTwinColours)
{
    EXPECT_TRUE(FolderIconView::slots(0).isEmpty());
    EXPECT_EQ(FolderIconView::slots(2), (QList<Slot>{{66, 9, 4}, {40, 7, -4}}));
    EXPECT_EQ(FolderIconView::slots(3)[2], (Slot{88, 7, 5}));
    EXPECT_TRUE(FolderIconView::slots(5).isEmpty());
    EXPECT_EQ(FolderIconView::hairFor(0), 110);
    EXPECT_EQ(FolderIconView::hairFor(4), 1.5);
    EXPECT_NEAR(FolderIconView::hairFor(0.5), 2.2, 1e-12);
    // A sub-folder the colour of its folder takes its twin; one sliding in keeps its own.
    EXPECT_EQ(PeekItem::folderColor(NodeColor::blue, NodeColor::blue), colorFromHex(0xC8A766));
    EXPECT_EQ(PeekItem::folderColor(NodeColor::blue, std::nullopt), colorFromHex(0x6E83A6));
    EXPECT_EQ(PeekItem::folderColor(NodeColor::pink, NodeColor::pink), colorFromHex(0x6F8C72));
    EXPECT_EQ(FolderCardView::countText(1), QStringLiteral("1 item"));
    EXPECT_EQ(FolderCardView::countText(0), QStringLiteral("0 items"));
    FolderPeek json{QStringLiteral("j"), NodeKind::file, NodeColor::gray, QStringLiteral("application/json"), {}, {}};
    EXPECT_TRUE(PeekItem::isTextLike(json));
    json.mime = QString();
    EXPECT_FALSE(PeekItem::isTextLike(json));
}

// Reduced motion stills the shimmer but not the spinner: a loading card
// keeps being drawn anew, and its spokes turn with the clock.
TEST(FanParts, TheSpinnerTurnsUnderReducedMotion)
{
    const test::PinnedMotion reduced(true);
    CardSlot loading;
    loading.node.kind = NodeKind::link;
    loading.loading = true;
    EXPECT_TRUE(CardLayer::timed(loading));
    loading.waiting = true;
    EXPECT_FALSE(CardLayer::timed(loading)) << "waiting shows no spinner";
    const auto drawnAt = [](double seconds) {
        QImage image(240, 150, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter p(&image);
        CardEnv env;
        env.reduceMotion = true;
        env.clock = [seconds] { return seconds; };
        LoadingSite::paint(p, QRectF(0, 0, 240, 150), false, false, env);
        return image;
    };
    const QImage early = drawnAt(100.0);
    const QImage later = drawnAt(100.0 + 3.0 / 12);
    // The text stands still; the spinner's spokes, left of it, do not.
    const int textLeft = 120 - int(QFontMetricsF(interFont(13, 500)).horizontalAdvance("Loading website") / 2 - 11);
    int spokes = 0, text = 0;
    for (int y = 0; y < 150; ++y)
        for (int x = 0; x < 240; ++x)
            if (early.pixel(x, y) != later.pixel(x, y)) ++(x < textLeft ? spokes : text);
    EXPECT_GT(spokes, 10);
    EXPECT_EQ(text, 0);
}

TEST(FanParts, PosesSpinnerAndRenamePlaces)
{
    const FanCardView::Pose open = FanCardView::pose(1, FanCardView::spreadFactor(true, true, false));
    EXPECT_NEAR(open.rotation, -9, 1e-12);
    EXPECT_NEAR(open.x, -12.6, 1e-12);
    EXPECT_NEAR(open.y, 7.2, 1e-12);
    const FanCardView::Pose deep = FanCardView::pose(5, 1.8);
    EXPECT_NEAR(deep.rotation, 7.2, 1e-12);
    EXPECT_NEAR(deep.x, 14.4, 1e-12);
    EXPECT_EQ(FanCardView::spreadFactor(true, true, true), 1);
    EXPECT_EQ(FanCardView::spreadFactor(false, false, false), 0);
    EXPECT_EQ(LoadingSite::spokeOpacity(3, 3), 1);
    EXPECT_NEAR(LoadingSite::spokeOpacity(2, 3), 0.2 + 0.8 * 10 / 11, 1e-12);
    EXPECT_NEAR(LoadingSite::spokeOpacity(4, 3), 0.2, 1e-12);
    Node folder;
    folder.kind = NodeKind::folder;
    EXPECT_EQ(renameLook(folder, QSizeF(224, 176), 0.8, false).size, 15);
    EXPECT_EQ(renameLook(folder, QSizeF(224, 176), 0.25, false).size, 40);
    Node page;
    page.kind = NodeKind::page;
    EXPECT_EQ(renameLook(page, QSizeF(176, 224), 0.1, false).size, 48);
    EXPECT_EQ(renameLook(page, QSizeF(176, 224), 1, true).size, 13);
    EXPECT_TRUE(PageCardView::isNameless(QStringLiteral("   ")));
    EXPECT_TRUE(PageCardView::isNameless(QStringLiteral("Corbelia")));
    EXPECT_FALSE(PageCardView::isNameless(QStringLiteral(" Corbelia ")));
}

// Covered cells are only those wholly inside a shape; what is left is the
// bounding rectangle of the open cells, cut to the asked rectangle.
TEST(CoverMask, KeepsWhatShowsAndDropsWhatIsHidden)
{
    struct Case {
        const char* name;
        QList<QRect> covers;
        QRect asked;
        QRect left; // empty: all hidden
        QRect area = QRect(0, 0, 100, 100);
    };
    const Case cases[] = {
        {"nothing covered", {}, QRect(10, 10, 30, 20), QRect(10, 10, 30, 20)},
        {"wholly covered", {QRect(0, 0, 64, 64)}, QRect(8, 8, 40, 40), QRect()},
        // A cover that misses a cell by one pixel leaves that cell open.
        {"partial cells stay open", {QRect(1, 0, 63, 64)}, QRect(0, 0, 64, 64), QRect(0, 0, 8, 64)},
        {"right half hidden", {QRect(32, 0, 100, 100)}, QRect(0, 0, 64, 64), QRect(0, 0, 32, 64)},
        // Two covers leave an L whose bounds are the whole asked rectangle.
        {"an L keeps its bounds", {QRect(16, 16, 100, 100)}, QRect(0, 0, 64, 64), QRect(0, 0, 64, 64)},
        {"a band below is kept", {QRect(0, 0, 200, 40)}, QRect(0, 0, 64, 64), QRect(0, 40, 64, 24)},
        // Beyond the area nothing is drawn: what is asked there shows nothing.
        {"off the area", {}, QRect(300, 10, 20, 20), QRect()},
        {"cut to the area", {}, QRect(-10, -10, 30, 30), QRect(0, 0, 20, 20)},
        // Cells past the area's ragged edge count once covered up to it.
        {"ragged edge", {QRect(96, 0, 4, 50)}, QRect(96, 0, 4, 48), QRect()},
        // Across a 64-column word boundary.
        {"wide rows", {QRect(0, 0, 512, 8)}, QRect(0, 0, 600, 16), QRect(0, 0, 600, 16), QRect(0, 0, 700, 100)},
        {"wide band covered", {QRect(0, 0, 700, 8)}, QRect(0, 0, 600, 16), QRect(0, 8, 600, 8), QRect(0, 0, 700, 100)},
    };
    for (const Case& c : cases) {
        CoverMask mask(c.area);
        for (const QRect& cover : c.covers) mask.cover(cover);
        EXPECT_EQ(mask.uncovered(c.asked), c.left) << c.name;
    }
}

// The uncovered cells as rectangles apart from each other: runs of open
// cells row by row, a run going on unchanged below growing its rectangle;
// together they hold the bounding rectangle's open pixels, and past `most`
// rectangles there are none.
TEST(CoverMask, ShowsTheOpenCellsAsRectanglesApart)
{
    struct Case {
        const char* name;
        QList<QRect> covers;
        QRect asked;
        QList<QRect> parts;
        int most = 8;
    };
    const QRect area(0, 0, 700, 100);
    const Case cases[] = {
        {"nothing covered", {}, QRect(10, 10, 30, 20), {QRect(10, 10, 30, 20)}},
        {"wholly covered", {QRect(0, 0, 64, 64)}, QRect(8, 8, 40, 40), {}},
        {"an L", {QRect(16, 16, 100, 100)}, QRect(0, 0, 64, 64), {QRect(0, 0, 64, 16), QRect(0, 16, 16, 48)}},
        {"a window",
         {QRect(16, 16, 32, 32)},
         QRect(0, 0, 64, 64),
         {QRect(0, 0, 64, 16), QRect(0, 16, 16, 32), QRect(48, 16, 16, 32), QRect(0, 48, 64, 16)}},
        // Runs across a 64-column word boundary stay one; a cell partly covered stays open.
        {"across words", {QRect(0, 0, 500, 8)}, QRect(0, 0, 600, 16), {QRect(496, 0, 104, 8), QRect(0, 8, 600, 8)}},
        // Only a run going on from the row just above grows its part: the
        // same run after other rows, or after a hidden row, starts another.
        {"a row comes back",
         {QRect(16, 16, 48, 16)},
         QRect(0, 0, 64, 48),
         {QRect(0, 0, 64, 16), QRect(0, 16, 16, 16), QRect(0, 32, 64, 16)}},
        {"a hidden row between",
         {QRect(0, 16, 64, 8)},
         QRect(0, 0, 64, 40),
         {QRect(0, 0, 64, 16), QRect(0, 24, 64, 16)}},
        {"too many", {QRect(8, 0, 8, 64), QRect(24, 0, 8, 64), QRect(40, 0, 8, 64)}, QRect(0, 0, 64, 64), {}, 3},
        {"too many further down",
         {QRect(0, 0, 64, 32), QRect(8, 32, 8, 32), QRect(24, 32, 8, 32), QRect(40, 32, 8, 32)},
         QRect(0, 0, 64, 64),
         {},
         3},
        {"cut to the area", {}, QRect(690, 90, 30, 30), {QRect(690, 90, 10, 10)}},
    };
    for (const Case& c : cases) {
        CoverMask mask(area);
        for (const QRect& cover : c.covers) mask.cover(cover);
        const QList<QRect> parts = mask.uncoveredParts(c.asked, c.most);
        EXPECT_EQ(parts, c.parts) << c.name;
        if (parts.isEmpty()) continue;
        QRect bounds;
        for (qsizetype i = 0; i < parts.size(); ++i) {
            bounds |= parts[i];
            for (qsizetype j = i + 1; j < parts.size(); ++j) EXPECT_FALSE(parts[i].intersects(parts[j])) << c.name;
        }
        EXPECT_EQ(bounds, mask.uncovered(c.asked)) << c.name;
    }
}

// Against a plain grid of cells on many shapes and asked rectangles, over
// areas with ragged edges and rows of several words: what is left is the
// bounding rectangle of the open cells, and its parts are the same whether
// sought within the asked rectangle or within what is left of it.
TEST(CoverMask, MatchesAPlainGridOfCells)
{
    std::mt19937 random(21);
    const auto upTo = [&](int n) { return int(random() % unsigned(n)); };
    const QRect areas[] = {QRect(0, 0, 700, 100), QRect(-13, 5, 517, 83), QRect(3, -7, 64, 64)};
    for (const QRect& area : areas) {
        for (int round = 0; round < 40; ++round) {
            const int cell = 8;
            const int columns = (area.width() + cell - 1) / cell, rows = (area.height() + cell - 1) / cell;
            std::vector<bool> covered(size_t(columns * rows));
            CoverMask mask(area, cell);
            for (int shape = upTo(12); shape > 0; --shape) {
                const QRect r(area.left() - 20 + upTo(area.width() + 40), area.top() - 20 + upTo(area.height() + 40),
                              upTo(area.width() / 2 + 20), upTo(area.height() / 2 + 20));
                mask.cover(r);
                // A cell past the area's edge counts as covered up to it.
                for (int c = 0; c < columns; ++c)
                    for (int w = 0; w < rows; ++w) {
                        const QRect cellRect =
                            QRect(area.left() + c * cell, area.top() + w * cell, cell, cell).intersected(area);
                        if (!r.isEmpty() && r.contains(cellRect)) covered[size_t(w * columns + c)] = true;
                    }
            }
            for (int ask = 0; ask < 8; ++ask) {
                const QRect asked(area.left() - 30 + upTo(area.width() + 40),
                                  area.top() - 30 + upTo(area.height() + 40), 1 + upTo(area.width()),
                                  1 + upTo(area.height()));
                QRect open;
                for (int c = 0; c < columns; ++c)
                    for (int w = 0; w < rows; ++w) {
                        const QRect cellRect(area.left() + c * cell, area.top() + w * cell, cell, cell);
                        if (!covered[size_t(w * columns + c)] && cellRect.intersects(asked & area)) open |= cellRect;
                    }
                const QRect left = mask.uncovered(asked);
                EXPECT_EQ(left, open & asked & area) << round << " " << ask;
                // Asked for both at once: the same bounds, and parts that
                // hold exactly the open cells' pixels of the asked rectangle.
                for (const int most : {2, 12}) {
                    QList<QRect> parts;
                    EXPECT_EQ(mask.uncovered(asked, parts, most), left) << round << " " << ask << " " << most;
                    EXPECT_EQ(parts, mask.uncoveredParts(asked, most)) << round << " " << ask << " " << most;
                    // Asked again, the same parts follow those already held.
                    QList<QRect> twice = parts;
                    mask.uncovered(asked, twice, most);
                    EXPECT_EQ(twice, parts + parts) << round << " " << ask << " " << most;
                    if (parts.isEmpty()) continue;
                    QRect bounds;
                    for (const QRect& part : std::as_const(parts)) bounds |= part;
                    EXPECT_EQ(bounds, left) << round << " " << ask << " " << most;
                    for (int c = 0; c < columns; ++c)
                        for (int w = 0; w < rows; ++w) {
                            const QRect cellRect =
                                QRect(area.left() + c * cell, area.top() + w * cell, cell, cell) & asked & area;
                            if (cellRect.isEmpty()) continue;
                            int holding = 0;
                            for (const QRect& part : std::as_const(parts)) holding += part.contains(cellRect) ? 1 : 0;
                            const bool hidden = covered[size_t(w * columns + c)];
                            EXPECT_EQ(holding, hidden ? 0 : 1) << round << " " << ask << " " << c << "," << w;
                            if (!hidden) continue;
                            for (const QRect& part : std::as_const(parts))
                                EXPECT_FALSE(part.intersects(cellRect)) << round << " " << ask;
                        }
                }
                if (left.isEmpty()) continue;
                EXPECT_EQ(mask.uncoveredParts(left, 12), mask.uncoveredParts(asked, 12)) << round << " " << ask;
            }
        }
    }
}

// The overview leaves out outlines that add nothing to their group's shape:
// those off the screen, and those wholly inside the middles of the outlines
// kept. The group's filled union stays the same, pixel for pixel.
TEST(OverviewPaths, LeavesOutOutlinesThatAddNothing)
{
    QTransform toDevice; // zoom 0.3 at two pixels a point
    toDevice.scale(0.66, 0.66);
    const QRect screen(0, 0, 640, 480);
    const QRectF card(0, 0, 176, 224);
    const struct {
        const char* name;
        QList<QRectF> outlines;
        QList<int> kept;
    } cases[] = {
        {"alone", {card.translated(100, 100)}, {0}},
        {"inside another's middle", {QRectF(0, 0, 600, 600), QRectF(200, 200, 100, 100)}, {0}},
        // Each is weighed against those kept before it and all those after it.
        {"small, then one around it", {QRectF(200, 200, 100, 100), QRectF(0, 0, 600, 600)}, {1}},
        {"reaching past the middle", {QRectF(0, 0, 600, 600), QRectF(500, 200, 200, 100)}, {0, 1}},
        // Inside the other's outline but in its rounded corner: it adds the corner's pixels.
        {"in a corner", {QRectF(0, 0, 600, 600), QRectF(0, 0, 40, 40)}, {0, 1}},
        {"off the screen", {card.translated(2000, 0), card}, {1}},
        {"side by side", {card, card.translated(200, 0)}, {0, 1}},
    };
    for (const auto& c : cases) {
        QList<QRectF> expected;
        for (int i : c.kept) expected.append(c.outlines[i]);
        EXPECT_EQ(OverviewPaths::contributing(c.outlines, toDevice, screen), expected) << c.name;
    }

    // A packed grid, as a crowded canvas seen from far away.
    QList<QRectF> packed;
    for (int i = 0; i < 400; ++i) packed.append(card.translated((i % 20) * 40, (i / 20) * 30));
    const QList<QRectF> kept = OverviewPaths::contributing(packed, toDevice, screen);
    EXPECT_LT(kept.size(), packed.size() / 3);
    const auto fill = [&](const QList<QRectF>& outlines) {
        QImage image(screen.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setTransform(toDevice);
        QPainterPath shape;
        shape.setFillRule(Qt::WindingFill);
        for (const QRectF& r : outlines) shape.addRoundedRect(r, 16, 16);
        p.fillPath(shape, QColor(110, 131, 166, 230));
        return image;
    };
    EXPECT_TRUE(fill(kept) == fill(packed));
}

// The shapes over nothing, as the card layer lays them over a cleared band.
void drawUnion(QImage& image, QPoint origin, const std::vector<RoundedUnion::Group>& groups, double radius)
{
    image.fill(Qt::transparent);
    RoundedUnion(groups, radius).layOver(image, origin);
}

// The overview's own fill of rounded boxes gives the raster engine's
// picture: each group's boxes filled as one winding path, the groups laid
// in order. The engine draws arcs as chords, a little inside them, so on
// the arcs ours is nearer a finely drawn picture than the engine's.
TEST(RoundedUnion, FillsAsTheRasterEngineFillsTheOutlines)
{
    using Groups = std::vector<RoundedUnion::Group>;
    const QColor blue(110, 131, 166, 230), grey(110, 110, 115, 230);
    const auto group = [](const QList<QRectF>& boxes, const QColor& colour) {
        return RoundedUnion::Group{boxes, colour.rgba64().premultiplied().toArgb32()};
    };
    // The engine's fill at `scale` times the size, averaged back.
    const auto engine = [](const Groups& groups, double radius, QSize size, int scale) {
        QImage big(size * scale, QImage::Format_ARGB32_Premultiplied);
        big.fill(Qt::transparent);
        {
            QPainter p(&big);
            p.setRenderHint(QPainter::Antialiasing);
            p.scale(scale, scale);
            for (const RoundedUnion::Group& g : groups) {
                QPainterPath shape;
                shape.setFillRule(Qt::WindingFill);
                for (const QRectF& box : g.boxes) shape.addRoundedRect(box, radius, radius);
                p.fillPath(shape, QColor::fromRgba(qUnpremultiply(g.colour)));
            }
        }
        return scale == 1 ? big : big.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    };
    const auto difference = [](QRgb a, QRgb b) {
        return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b)),
                         std::abs(qAlpha(a) - qAlpha(b))});
    };
    QList<QRectF> packed;
    for (int i = 0; i < 300; ++i) packed.append(QRectF(3.3 + (i % 20) * 19.37, 2.1 + (i / 20) * 14.71, 77.4, 98.6));
    QList<QRectF> apart;
    for (int i = 0; i < 12; ++i) apart.append(QRectF(40.5 + (i % 4) * 100, 60.25 + (i / 4) * 120.5, 60, 90));
    const struct {
        const char* name;
        Groups groups;
        double radius;
    } cases[] = {
        {"one box between pixels", {group({QRectF(10.3, 20.7, 117.2, 148.9)}, blue)}, 10.56},
        {"on whole pixels", {group({QRectF(10, 20, 100, 80)}, blue)}, 16},
        {"overlapping in a corner", {group({QRectF(10.5, 10.5, 100, 100), QRectF(95.25, 95.75, 100, 100)}, blue)}, 12},
        {"a box within another's corner", {group({QRectF(10, 10, 200, 200), QRectF(9.5, 9.5, 44, 44)}, blue)}, 20},
        {"no corners", {group({QRectF(5.5, 5.25, 50, 30)}, blue)}, 0},
        {"packed", {group(packed, grey)}, 10.56},
        {"two groups, in order", {group(packed, grey), group(apart, blue)}, 10.56},
        {"off the picture's edges", {group({QRectF(-30.5, -20.25, 100, 80), QRectF(560.5, 420.5, 100, 100)}, blue)}, 8},
    };
    const QSize size(620, 500);
    for (const auto& c : cases) {
        QImage ours(size, QImage::Format_ARGB32_Premultiplied);
        drawUnion(ours, QPoint(0, 0), c.groups, c.radius);
        // Off the arcs the same to a level; on them, nearer the fine picture.
        const QImage coarse = engine(c.groups, c.radius, size, 1);
        QImage arcs(size, QImage::Format_Grayscale8); // the corners' squares, a pixel wider
        arcs.fill(0);
        {
            QPainter p(&arcs);
            for (const RoundedUnion::Group& g : c.groups)
                for (const QRectF& box : g.boxes) {
                    const QSizeF corner(c.radius + 2, c.radius + 2);
                    for (const QPointF& at : {box.topLeft(), box.topRight() - QPointF(corner.width(), 0),
                                              box.bottomLeft() - QPointF(0, corner.height()),
                                              box.bottomRight() - QPointF(corner.width(), corner.height())})
                        p.fillRect(QRectF(at + QPointF(-1, -1), corner + QSizeF(2, 2)).toAlignedRect(), Qt::white);
                }
        }
        int worst = 0, worstOnArc = 0;
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x) {
                int& kept = qGray(arcs.pixel(x, y)) ? worstOnArc : worst;
                kept = std::max(kept, difference(ours.pixel(x, y), coarse.pixel(x, y)));
            }
        EXPECT_LE(worst, 2) << c.name;
        EXPECT_LE(worstOnArc, 40) << c.name;
    }
    // A single box against the engine's picture drawn eight times finer.
    const Groups one{group({QRectF(10.3, 20.7, 117.2, 148.9)}, blue)};
    QImage ours(QSize(140, 180), QImage::Format_ARGB32_Premultiplied);
    drawUnion(ours, QPoint(0, 0), one, 10.56);
    const QImage fine = engine(one, 10.56, ours.size(), 8);
    const QImage coarse = engine(one, 10.56, ours.size(), 1);
    int ourWorst = 0, engineWorst = 0;
    for (int y = 0; y < ours.height(); ++y)
        for (int x = 0; x < ours.width(); ++x) {
            ourWorst = std::max(ourWorst, difference(ours.pixel(x, y), fine.pixel(x, y)));
            engineWorst = std::max(engineWorst, difference(coarse.pixel(x, y), fine.pixel(x, y)));
        }
    EXPECT_LE(ourWorst, 4);
    EXPECT_LT(ourWorst, engineWorst);

    // Moved by whole pixels, the same picture moves.
    QImage here(200, 150, QImage::Format_ARGB32_Premultiplied), there = here;
    drawUnion(here, QPoint(0, 0), {group(apart, blue)}, 10.56);
    drawUnion(there, QPoint(-7, -3), {group(apart, blue)}, 10.56);
    EXPECT_TRUE(here.copy(0, 0, 190, 140) == there.copy(7, 3, 190, 140));
}

// The overview gathers its outlines again only when a node changed, or
// when picture shapes were measured since: those change cards' sizes
// without changing their nodes.
TEST(OverviewPaths, GathersTheOutlinesAgainWhenNodesChangeOrShapesAreMeasured)
{
    QList<Node> nodes;
    for (int i = 0; i < 3; ++i) {
        Node node;
        node.id = QStringLiteral("n%1").arg(i);
        node.kind = NodeKind::page;
        node.x = i * 300;
        nodes.append(node);
    }
    OverviewPaths overview;
    overview.paths(nodes);
    overview.paths(nodes);
    EXPECT_EQ(overview.builds(), 1);
    Notifications::shared().post(CardGeometry::shapesMeasured);
    overview.paths(nodes);
    EXPECT_EQ(overview.builds(), 2);
    nodes[1].title = QStringLiteral("Renamed");
    EXPECT_EQ(overview.paths(nodes).value(-1).size(), 3);
    EXPECT_EQ(overview.builds(), 3);
}

// Laid over a picture's own pixels, the overview's fill gives just what the
// raster engine gives laying the fill's picture over them: over opaque
// paper with dots and over translucent pixels alike. Laid band by band of
// rows on the helpers' threads, or from a pixel away from the boxes'
// origin, the same pixels come out.
TEST(RoundedUnion, LaidOverPixelsAsTheEngineLaysItsPicture)
{
    const auto group = [](const QList<QRectF>& boxes, const QColor& colour) {
        return RoundedUnion::Group{boxes, colour.rgba64().premultiplied().toArgb32()};
    };
    QList<QRectF> packed;
    for (int i = 0; i < 300; ++i) packed.append(QRectF(3.3 + (i % 20) * 19.37, 2.1 + (i / 20) * 14.71, 77.4, 98.6));
    QList<QRectF> apart;
    for (int i = 0; i < 12; ++i) apart.append(QRectF(40.5 + (i % 4) * 100, 60.25 + (i / 4) * 120.5, 60, 90));
    const std::vector<RoundedUnion::Group> groups = {group(packed, QColor(110, 110, 115, 230)),
                                                     group(apart, QColor(110, 131, 166, 230)),
                                                     group({QRectF(300.5, 20.25, 90, 70)}, QColor(201, 121, 86))};
    const double radius = 10.56;
    const QSize size(620, 500);
    QImage fill(size, QImage::Format_ARGB32_Premultiplied);
    drawUnion(fill, QPoint(0, 0), groups, radius);
    // Paper with dots, and pixels of every alpha.
    QImage paper(size, QImage::Format_RGB32);
    paper.fill(QColor(247, 247, 247));
    QImage translucent(size, QImage::Format_ARGB32_Premultiplied);
    translucent.fill(Qt::transparent);
    {
        QPainter p(&paper);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 26));
        for (double y = -1.3; y < size.height(); y += 13.2)
            for (double x = -2.9; x < size.width(); x += 13.2) p.drawEllipse(QRectF(x, y, 2.42, 2.42));
        QPainter q(&translucent);
        QLinearGradient across(0, 0, size.width(), size.height());
        across.setColorAt(0, QColor(250, 0, 0, 0));
        across.setColorAt(1, QColor(0, 40, 250, 255));
        q.fillRect(QRect(QPoint(0, 0), size), across);
    }
    const RoundedUnion shapes(groups, radius);
    for (const QImage& under : {paper, translucent}) {
        QImage expected = under.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        {
            QPainter p(&expected);
            p.drawImage(0, 0, fill);
        }
        QImage ours = under;
        shapes.layOver(ours, QPoint(0, 0));
        EXPECT_TRUE(ours.convertToFormat(QImage::Format_ARGB32_Premultiplied) == expected) << under.format();

        // In bands of seven rows at once, from the bottom up as the helpers pick them.
        QImage banded = under;
        uchar* const bits = banded.bits(); // its own copy, made here
        const int bands = (size.height() + 6) / 7;
        PaintBands::run(bands, [&](int k) {
            const int top = (bands - 1 - k) * 7;
            QImage rows(bits + top * banded.bytesPerLine(), size.width(), std::min(7, size.height() - top),
                        banded.bytesPerLine(), banded.format());
            shapes.layOver(rows, QPoint(0, top));
        });
        EXPECT_TRUE(banded == ours) << under.format();

        QImage part = under.copy(150, 100, 300, 200);
        shapes.layOver(part, QPoint(150, 100));
        EXPECT_TRUE(part == ours.copy(150, 100, 300, 200)) << under.format();
    }
}

// The overview laid straight over the paper's pixels makes the frame that
// drawing the paper first and laying the overview over it makes, dots and
// all, whether the painter's clip lets all of it through or a part.
TEST(OverviewPaths, LaidOnThePaperAsOverIt)
{
    QList<Node> nodes;
    for (int i = 0; i < 400; ++i) {
        Node node;
        node.id = QStringLiteral("n%1").arg(i);
        node.kind = i % 7 == 3 ? NodeKind::folder : NodeKind::page;
        node.color = i % 2 ? NodeColor::blue : NodeColor::orange;
        node.x = (i % 20) * 86.3 - 800;
        node.y = (i / 20) * 66.1 - 600;
        nodes.append(node);
    }
    const QSizeF view(500, 400);
    const Camera camera{31.7, -12.4, 0.3};
    OverviewPaths overview;
    const auto frame = [&](bool onPaper, const QRect& clip) {
        QImage image(1000, 800, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        image.fill(Qt::red);
        QPainter painter(&image);
        if (!clip.isNull()) painter.setClipRect(clip);
        const PaperFrame paper(painter, camera, view, true);
        EXPECT_TRUE(!onPaper || paper.copied());
        if (!onPaper) paper.paint(painter);
        overview.paint(painter, camera, view, nodes, onPaper ? &paper : nullptr);
        return image;
    };
    frame(false, QRect()); // the field is drawn directly the first time, and pictured the next
    for (const QRect& clip : {QRect(), QRect(30, 40, 200, 150)}) {
        const QImage over = frame(false, clip);
        EXPECT_TRUE(frame(true, clip) == over) << clip.width();
    }
}

// Text pictures: made the second time a text is drawn at one scale, drawn
// once and then only copied; the scales a zoom passes through make none;
// a full budget lets go only of pictures drawn in neither the current
// frame nor the one before.
TEST(TextPictures, MadeOnTheSecondDrawWithinTheirBudget)
{
    const QRectF bounds(0, 0, 50, 20); // 100 x 40 pixels at a scale of 2: 16,000 bytes
    TextPictures pictures(40000);
    int drawn = 0;
    const auto ask = [&](quint64 text, double scale) {
        return pictures.picture({text, qRgb(0, 0, 0), scale}, bounds, [&](QPainter& p) {
            ++drawn;
            // Ink in two corners: the picture keeps all of its box.
            p.fillRect(QRectF(0, 0, 10, 10), Qt::black);
            p.fillRect(QRectF(48, 18, 2, 2), Qt::black);
        });
    };
    EXPECT_EQ(ask(1, 2), nullptr);
    const TextPictures::Picture* made = ask(1, 2);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->image.size(), QSize(100, 40));
    EXPECT_EQ(qAlpha(made->image.pixel(5, 5)), 255);
    EXPECT_EQ(qAlpha(made->image.pixel(30, 5)), 0);
    EXPECT_EQ(ask(1, 2), made);
    EXPECT_EQ(drawn, 1);

    for (int step = 0; step < 10; ++step) EXPECT_EQ(ask(1, 2.1 + step * 0.01), nullptr);
    EXPECT_EQ(pictures.count(), 1);

    // Room for two: the third is not made while the first two were drawn
    // in this frame or the last.
    ask(2, 2);
    ASSERT_NE(ask(2, 2), nullptr);
    ask(3, 2);
    EXPECT_EQ(ask(3, 2), nullptr);
    pictures.frameDone();
    ASSERT_NE(ask(2, 2), nullptr);
    EXPECT_EQ(ask(3, 2), nullptr);
    EXPECT_EQ(pictures.count(), 2);
    // A frame later the first, undrawn since, makes room.
    pictures.frameDone();
    ASSERT_NE(ask(2, 2), nullptr);
    ASSERT_NE(ask(3, 2), nullptr);
    EXPECT_EQ(pictures.count(), 2);
    EXPECT_LE(pictures.bytes(), 40000);
    ask(1, 2);
    EXPECT_EQ(ask(1, 2), nullptr); // the first went; 2 and 3 were drawn in this frame
}

// While a part of a frame is drawn again, pictures are only looked up, so
// the part's text is drawn as the rest of the frame was: none is made, and a
// text first drawn then still needs its two draws afterwards.
TEST(TextPictures, OnlyLookedUpWhileAPartIsDrawnAgain)
{
    const QRectF bounds(0, 0, 50, 20);
    TextPictures pictures(1 << 20);
    const auto ask = [&](quint64 text) {
        return pictures.picture({text, qRgb(0, 0, 0), 2}, bounds,
                                [](QPainter& p) { p.fillRect(QRectF(0, 0, 10, 10), Qt::black); });
    };
    ask(1); // seen once
    ask(2);
    const TextPictures::Picture* two = ask(2); // made
    ASSERT_NE(two, nullptr);
    const quint64 changes = pictures.changes();
    {
        const TextPictures::LookUpOnly lookUpOnly(pictures);
        EXPECT_EQ(ask(1), nullptr); // its second draw makes nothing
        EXPECT_EQ(ask(3), nullptr); // never seen: not counted as seen either
        EXPECT_EQ(ask(3), nullptr);
        EXPECT_EQ(ask(2), two);
        EXPECT_EQ(pictures.count(), 1);
        EXPECT_EQ(pictures.changes(), changes);
    }
    EXPECT_NE(ask(1), nullptr);
    EXPECT_EQ(ask(3), nullptr);
    EXPECT_NE(ask(3), nullptr);
    EXPECT_EQ(pictures.changes(), changes + 2);
}

// A text's picture keeps only its ink: cut to the rows and columns that
// hold any, one part per line, placed where the whole box would have put it.
TEST(TextPictures, KeepOnlyTheirInk)
{
    TextPictures pictures(1 << 20);
    const auto lines = [](QPainter& p) {
        p.fillRect(QRectF(10, 5, 30, 4), Qt::black);  // a line
        p.fillRect(QRectF(12, 15, 10, 4), Qt::black); // and a shorter one, 6 points below
    };
    const QRectF bounds(-5, -5, 60, 30);
    pictures.picture({7, qRgb(0, 0, 0), 2}, bounds, lines);
    const TextPictures::Picture* made = pictures.picture({7, qRgb(0, 0, 0), 2}, bounds, lines);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->offset, QPoint(20, 10));
    EXPECT_EQ(made->image.size(), QSize(60, 28));
    EXPECT_EQ(made->parts, (QList<QRect>{QRect(0, 0, 60, 8), QRect(4, 20, 20, 8)}));
    EXPECT_EQ(pictures.bytes(), 60 * 28 * 4);

    // Nothing but clear pixels: an empty picture, kept so it is not made again.
    const auto nothing = [](QPainter&) {};
    pictures.picture({8, qRgb(0, 0, 0), 2}, bounds, nothing);
    const TextPictures::Picture* empty = pictures.picture({8, qRgb(0, 0, 0), 2}, bounds, nothing);
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->image.isNull());
    EXPECT_TRUE(empty->parts.isEmpty());
    EXPECT_EQ(pictures.picture({8, qRgb(0, 0, 0), 2}, bounds, nothing), empty);
}

namespace {

// A ground of opaque pixels of every colour, so that any pixel blended
// differently shows.
QImage noisyGround(QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    quint32 seed = 12345;
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            line[x] = 0xFF000000u | (seed >> 8);
        }
    }
    return image;
}

// A picture made as the faces keep them: `draw` in units from `bounds`' top
// left at `scale`, the whole picture then copied at the nearest whole pixel.
void copyWhole(QPainter& p, const QRectF& bounds, double scale, const std::function<void(QPainter&)>& draw)
{
    const QPoint offset(qFloor(bounds.left() * scale), qFloor(bounds.top() * scale));
    QImage picture(QSize(qCeil(bounds.right() * scale) - offset.x(), qCeil(bounds.bottom() * scale) - offset.y()),
                   QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    {
        QPainter q(&picture);
        q.setRenderHint(QPainter::Antialiasing);
        q.translate(-offset);
        q.scale(scale, scale);
        draw(q);
    }
    const QPointF origin = p.deviceTransform().map(QPointF(0, 0));
    p.save();
    p.resetTransform();
    p.drawImage(QPoint(qRound(origin.x()), qRound(origin.y())) + offset, picture);
    p.restore();
}

} // namespace

// The kept pictures of card parts (rounded fills and outlines, shadows, fixed
// drawings) are put down in parts: corners and edges copied, opaque middles
// filled, clear parts left out. The pixels are those of copying each picture
// whole, at every scale and place, inside a clip too.
TEST(CardPaint, PartsGiveThePixelsOfTheWholePicture)
{
    const QRectF card(0, 0, 176, 224);
    const BoxShadow shadow{16, 18, 40, -16, 0.18};
    BoxShadow seeThrough = shadow;
    seeThrough.opaqueContent = false;
    const auto wholeShadow = [&](QPainter& p, const BoxShadow& box, double s) {
        const QRectF target = box.imageRect(card);
        const ShadowTiles::Tile& tile = ShadowTiles::tile(0, 40, 0.18);
        QImage stretched(QSize(qCeil(target.width() * s), qCeil(target.height() * s)),
                         QImage::Format_ARGB32_Premultiplied);
        stretched.fill(Qt::transparent);
        {
            QPainter q(&stretched);
            q.scale(s, s);
            ShadowTiles::paint(q, QRectF(QPointF(0, 0), target.size()), tile);
        }
        const QPointF at = p.deviceTransform().map(target.topLeft());
        p.save();
        p.resetTransform();
        p.drawImage(QPoint(qRound(at.x()), qRound(at.y())), stretched);
        p.restore();
    };
    const QColor line(0, 0, 0, 18);
    // White fading in, as a page card's lines end, over a white card with a
    // line of text on it, and over the ground beside the card.
    const auto paintFade = [](QPainter& p, bool whole) {
        p.fillRect(QRectF(0, 0, 90, 70), Qt::white);
        p.fillRect(QRectF(10, 40, 50, 6), QColor(60, 60, 67));
        const QRectF bounds(0, 0, 120, 60);
        const auto fade = [&](QPainter& q) {
            QLinearGradient gradient(QPointF(0, 0), QPointF(0, 60));
            gradient.setColorAt(0, QColor(255, 255, 255, 0));
            gradient.setColorAt(1, QColor(255, 255, 255, 255));
            q.fillRect(bounds, gradient);
        };
        if (whole)
            copyWhole(p, bounds, p.deviceTransform().m11(), fade);
        else
            paintPictured(p, Pictured::pageFade, qRgb(4, 5, 6), bounds, fade);
    };
    struct Part {
        const char* name;
        std::function<void(QPainter&)> parts;
        std::function<void(QPainter&, double)> whole;
        // What a card on top hides, and two pixels around it (the shadow and
        // the card each go to their own nearest whole pixel): not compared.
        std::optional<QRectF> hidden = std::nullopt;
    };
    const QList<Part> shapes = {
        {"an opaque card", [&](QPainter& p) { fillRounded(p, card, 16, Qt::white); },
         [&](QPainter& p, double s) {
             copyWhole(p, card, s, [&](QPainter& q) {
                 q.setPen(Qt::NoPen);
                 q.setBrush(Qt::white);
                 q.drawRoundedRect(card, 16, 16);
             });
         }},
        {"a translucent tile",
         [&](QPainter& p) { fillRounded(p, QRectF(0, 0, 164, 134), 14, QColor(40, 80, 120, 128)); },
         [&](QPainter& p, double s) {
             copyWhole(p, QRectF(0, 0, 164, 134), s, [&](QPainter& q) {
                 q.setPen(Qt::NoPen);
                 q.setBrush(QColor(40, 80, 120, 128));
                 q.drawRoundedRect(QRectF(0, 0, 164, 134), 14, 14);
             });
         }},
        {"an outline", [&](QPainter& p) { strokeInside(p, QRectF(0, 0, 164, 134), 14, line); },
         [&](QPainter& p, double s) {
             copyWhole(p, QRectF(0, 0, 164, 134), s, [&](QPainter& q) {
                 QPainterPath ring;
                 ring.setFillRule(Qt::OddEvenFill);
                 ring.addRoundedRect(QRectF(0, 0, 164, 134), 14, 14);
                 ring.addRoundedRect(QRectF(1, 1, 162, 132), 13, 13);
                 q.fillPath(ring, line);
             });
         }},
        {"a shadow alone", [&](QPainter& p) { seeThrough.paint(p, card); },
         [&](QPainter& p, double s) { wholeShadow(p, seeThrough, s); }},
        {"a shadow under its card",
         [&](QPainter& p) {
             shadow.paint(p, card);
             fillRounded(p, card, 16, Qt::white);
         },
         [&](QPainter& p, double s) {
             wholeShadow(p, shadow, s);
             fillRounded(p, card, 16, Qt::white);
         },
         card},
        {"a fixed drawing",
         [&](QPainter& p) {
             paintPictured(p, Pictured::pageFade, qRgb(1, 2, 3), QRectF(0, 0, 120, 60), [](QPainter& q) {
                 q.setRenderHint(QPainter::Antialiasing);
                 q.setPen(Qt::NoPen);
                 q.setBrush(QColor(200, 40, 40, 200));
                 q.drawEllipse(QRectF(20, 10, 40, 20));
                 q.drawEllipse(QRectF(70, 40, 30, 15));
             });
         },
         [&](QPainter& p, double s) {
             copyWhole(p, QRectF(0, 0, 120, 60), s, [](QPainter& q) {
                 q.setPen(Qt::NoPen);
                 q.setBrush(QColor(200, 40, 40, 200));
                 q.drawEllipse(QRectF(20, 10, 40, 20));
                 q.drawEllipse(QRectF(70, 40, 30, 15));
             });
         }},
        {"a white fade over a white card and past it", [&](QPainter& p) { paintFade(p, false); },
         [&](QPainter& p, double) { paintFade(p, true); }},
    };
    const QImage ground = noisyGround(QSize(760, 900));
    for (const Part& shape : shapes)
        for (const double scale : {1.0, 1.1, 2.0, 2.2, 3.0})
            for (const bool clipped : {false, true}) {
                const auto draw = [&](bool whole) {
                    QImage image = ground;
                    QPainter p(&image);
                    p.setRenderHint(QPainter::Antialiasing);
                    p.translate(17.3, 61.6);
                    p.scale(scale, scale);
                    if (clipped) p.setClipRect(QRectF(30, -20, 100, 150));
                    if (whole)
                        shape.whole(p, scale);
                    else
                        shape.parts(p);
                    if (shape.hidden) {
                        const QRect hidden = p.deviceTransform().mapRect(*shape.hidden).toAlignedRect();
                        p.resetTransform();
                        p.setClipping(false);
                        p.fillRect(hidden.adjusted(-2, -2, 2, 2), Qt::black);
                    }
                    return image;
                };
                EXPECT_TRUE(draw(false) == draw(true)) << shape.name << " at " << scale << (clipped ? ", clipped" : "");
            }
}

// An outline clip is held for as long as its object lives, cut once however
// often it is asked, and nested clips keep it held until the outermost goes.
TEST(CardPaint, OutlineClipsAreHeldWhileTheyLive)
{
    QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    const QPainterPath outline = roundedPath(QRectF(2, 2, 30, 30), 6);
    EXPECT_FALSE(OutlineClip::held());
    {
        OutlineClip later(p);
        EXPECT_FALSE(OutlineClip::held());
        EXPECT_FALSE(p.hasClipping());
        later.cut(outline);
        later.cut(outline);
        EXPECT_TRUE(OutlineClip::held());
        EXPECT_TRUE(p.hasClipping());
        {
            const OutlineClip inner(p, roundedPath(QRectF(4, 4, 20, 20), 4));
            EXPECT_TRUE(OutlineClip::held());
        }
        EXPECT_TRUE(OutlineClip::held());
    }
    EXPECT_FALSE(OutlineClip::held());
}

// Drawing in a band keeps what changes shared state for the main thread,
// in order, and a miss is told once; outside a band the work is done at once.
TEST(PaintBands, BandsKeepTheirWorkForLaterAndTellTheirMisses)
{
    QStringList done;
    EXPECT_FALSE(PaintBands::inBand());
    PaintBands::later([&] { done << QStringLiteral("now"); });
    EXPECT_EQ(done, QStringList{QStringLiteral("now")});
    done.clear();
    std::atomic<int> inBands{0};
    PaintBands::run(6, [&](int k) {
        const PaintBands::InBand band;
        if (PaintBands::inBand()) ++inBands;
        if (k == 4) PaintBands::missed();
        PaintBands::later([&done, k] { done << QString::number(k); });
    });
    EXPECT_EQ(inBands.load(), 6);
    EXPECT_FALSE(PaintBands::inBand());
    EXPECT_TRUE(done.isEmpty());
    PaintBands::runLater();
    done.sort();
    EXPECT_EQ(done, (QStringList{"0", "1", "2", "3", "4", "5"}));
    EXPECT_TRUE(PaintBands::takeMissed());
    EXPECT_FALSE(PaintBands::takeMissed());
    {
        const PaintBands::InBand band;
        PaintBands::later([&] { done << QStringLiteral("kept"); });
    }
    EXPECT_EQ(done.size(), 6);
    PaintBands::runLater();
    EXPECT_EQ(done.constLast(), QStringLiteral("kept"));
}

} // namespace
} // namespace corbelia

namespace corbelia {

// A copy pixel for pixel under any world transform lands on whole pixels,
// and its first row (column) shows when it is the last the clip lets
// through: the painter's pixels are taken exactly, not a hair past them.
TEST(DevicePixels, ACopyOnTheClipsLastRowShows)
{
    QImage source(24, 6, QImage::Format_ARGB32_Premultiplied);
    source.fill(qRgb(200, 30, 30));
    struct Case {
        double ratio;
        QTransform world;
    };
    const Case cases[] = {
        {2, QTransform::fromTranslate(223.77, 269.5).scale(0.83, 0.83).translate(-88.4, -112.3)},
        {2, QTransform::fromTranslate(0.1, 0.3).scale(1.1, 1.1)},
        {1, QTransform::fromTranslate(17.3, 61.9).scale(0.7, 0.7).translate(3.01, -5.7)},
        {1.5, QTransform::fromTranslate(12.2, 40.4).scale(0.9, 0.9)},
    };
    for (const Case& c : cases) {
        for (int last = 30; last < 90; ++last) {
            QImage image(QSize(160, 120), QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(c.ratio);
            image.fill(Qt::white);
            QPainter p(&image);
            {
                const DevicePixels pixels(p);
                p.setClipRect(QRect(0, 0, last + 1, last + 1));
            }
            p.setWorldTransform(c.world);
            {
                const DevicePixels pixels(p);
                copyPixels(p, QPoint(last, last - 3), source);  // its first column on the clip's last
                copyPixels(p, QPoint(last - 10, last), source); // its first row on the clip's last
            }
            p.end();
            ASSERT_EQ(image.pixel(last, last - 2), qRgb(200, 30, 30)) << c.ratio << " column " << last;
            ASSERT_EQ(image.pixel(last - 5, last), qRgb(200, 30, 30)) << c.ratio << " row " << last;
        }
    }
}

} // namespace corbelia

namespace corbelia {
namespace {

// A page's excerpt longer than its card's body is cut at the body's edge
// in every frame: drawn glyph by glyph under the clip in the first ones,
// and copied from the kept pictures once they are made, where a line whose
// copy lies inside the body's whole pixels is put down without the clip.
// Nothing of a line stands in the card's padding below the body, however
// the card falls on the pixels.
TEST(PageFaces, AnExcerptIsCutAtTheBodyInEveryFrame)
{
    struct Case {
        const char* name;
        double scale;
        QPointF at; // the card's place, points
    };
    const Case cases[] = {
        {"one pixel a point", 1, {0, 0}},
        {"on whole pixels at 1.1", 1.1, {0, 0}},
        {"between pixels at 1.1", 1.1, {3.37, 5.71}},
        {"between pixels at 2.2", 2.2, {0.45, 1.2}},
        {"between pixels at 1.5", 1.5, {2.2, 0.3}},
    };
    Node node;
    node.id = QStringLiteral("cut-page");
    node.kind = NodeKind::page;
    node.title = QStringLiteral("Notes");
    const CardEnv env;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Lines of one row each, of each case's own so that their pictures
        // are made anew: the last drawn begins just above the body's end.
        const int index = int(&c - cases);
        PageCardView::Excerpt excerpt{{Block::h2, QStringLiteral("Heading %1").arg(index)}};
        for (int i = 0; i < 12; ++i) excerpt.append({Block::p, QStringLiteral("Line %1 gjpqy %2").arg(i).arg(index)});
        PageCardView face(excerpt, PageCardView::Pictures{});
        const quint64 changes = TextPictures::shared().changes();
        for (int frame = 0; frame < 4; ++frame) {
            SCOPED_TRACE(frame);
            QImage image((QSizeF(200, 250) * c.scale).toSize(), QImage::Format_ARGB32_Premultiplied);
            image.fill(QColor(90, 120, 150));
            {
                QPainter p(&image);
                p.setRenderHint(QPainter::Antialiasing);
                p.scale(c.scale, c.scale);
                face.paint(p, QRectF(c.at, QSizeF(176, 224)), node, 1, false, env);
            }
            TextPictures::shared().frameDone();
            // The padding below the body (from 208 points down), inside the
            // card's straight sides and short of its antialiased bottom edge.
            const int left = qCeil((c.at.x() + 18) * c.scale), right = qFloor((c.at.x() + 158) * c.scale);
            const int top = qCeil((c.at.y() + 208) * c.scale) + 1, bottom = qFloor((c.at.y() + 223) * c.scale) - 1;
            int inked = 0;
            for (int y = top; y <= bottom; ++y)
                for (int x = left; x <= right; ++x)
                    if (image.pixel(x, y) != 0xffffffff) ++inked;
            EXPECT_EQ(inked, 0);
        }
        EXPECT_GT(TextPictures::shared().changes(), changes) << "the lines came to be copied";
    }
}

} // namespace
} // namespace corbelia
