#include "canvas/CanvasScreenFixture.h"

#include "canvas/view/CanvasScreen.h"
#include "canvas/cards/CardFace.h"
#include "canvas/view/CardLayer.h"
#include "canvas/view/DotGrid.h"
#include "canvas/cards/Fans.h"
#include "media/PaintBands.h"
#include "canvas/view/ScreenPicture.h"
#include "canvas/view/ScreenPictureTarget.h"
#include "canvas/cards/TextPictures.h"
#include "library/CardGeometry.h"
#include "library/Library.h"
#include "platform/Defaults.h"
#include "platform/UndoManager.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPicture>
#include <QPixmap>
#include <QThread>
#include <atomic>
#include <functional>
#include <QTest>
#include <gtest/gtest.h>

namespace corbelia::test {

namespace {

// Where two pictures of one size differ, for the failure's message.
QString differences(const QImage& a, const QImage& b)
{
    QRect box;
    int count = 0, most = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (p == q) continue;
            ++count;
            box |= QRect(x, y, 1, 1);
            most = std::max({most, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                             std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    return QStringLiteral("%1 pixels in (%2, %3) %4 x %5, up to %6 levels")
        .arg(count)
        .arg(box.x())
        .arg(box.y())
        .arg(box.width())
        .arg(box.height())
        .arg(most);
}

// Pictures drawn whole are drawn in bands, or on one thread, while one
// lives; then as before.
struct DrawnInBands {
    explicit DrawnInBands(bool on = true)
        : was(ScreenPicture::drawsInBands())
    {
        ScreenPicture::setDrawsInBands(on);
    }
    ~DrawnInBands() { ScreenPicture::setDrawsInBands(was); }
    DrawnInBands(const DrawnInBands&) = delete;
    DrawnInBands& operator=(const DrawnInBands&) = delete;
    bool was;
};

} // namespace

// 48 cards of every kind packed over each other, at a zoom that puts card
// edges between pixels.
class ScreenPictureTest : public CanvasScreenTest {
protected:
    void SetUp() override
    {
        CanvasScreenTest::SetUp();
        addPackedCards();
        render(1);
    }
    // One frame of the screen as a paint event draws it.
    QImage render(double ratio)
    {
        QImage image(QSize(1000, 700) * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        screen->render(&painter, QPoint(), QRegion(), QWidget::DrawWindowBackground);
        return image;
    }
    int draws() const { return screen->picture().wholeDraws() + screen->picture().partDraws(); }
    // Whole frames until two in a row change nothing of what faces draw:
    // the faces' loads have arrived, and their text pictures and the dot
    // field's are made (each on its second draw).
    void settleFrames(double ratio)
    {
        int unchanged = 0;
        for (int i = 0; i < 10 && unchanged < 2; ++i) {
            PageCardView::waitForLoads();
            QCoreApplication::processEvents();
            ScreenPicture::lookChanged();
            const quint64 before = ScreenPicture::revision();
            render(ratio);
            unchanged = ScreenPicture::revision() == before ? unchanged + 1 : 0;
        }
        EXPECT_EQ(unchanged, 2) << "the frames never settled";
    }
    QPointF centreOf(const CardSlot& slot) const { return at(CardLayer::centre(*model, slot)); }
    // A drag's pan over the paper, by `travel` points.
    void pan(QPointF travel)
    {
        CanvasModelState::spaceHeld = true;
        const QPointF from(500, 350);
        model->canvasDragChanged(from, from + travel);
        model->endCanvasDrag(from + travel);
        CanvasModelState::spaceHeld = false;
    }
};

// After each change, the frame drawn from the kept picture (with the parts
// that changed drawn again) is the frame drawing everything gives, at one
// pixel a point and two; a frame in which nothing changed draws nothing.
TEST_F(ScreenPictureTest, DrawsWhatDrawingEverythingDraws)
{
    const QList<CardSlot> slots = screen->drawnSlots();
    ASSERT_EQ(slots.size(), 48);
    const QString front = slots.back().key();
    const QPointF frontMiddle = centreOf(slots.back());
    // The top-left card shows its top-left corner; the rest of it is behind.
    const CardSlot& back = slots.front();
    const QPointF backCorner =
        at(CardLayer::centre(*model, back) - QPointF(back.size.width() / 2 - 12, back.size.height() / 2 - 12));
    // `moved`: the kept picture moved, and parts drawn; `movedAtTwo`: so at
    // two pixels a point, where the move is whole pixels, and drawn whole
    // at one.
    enum class Drawn { nothing, parts, moved, movedAtTwo, whole };
    struct Step {
        const char* name;
        std::function<void()> change;
        Drawn drawn;
    };
    // Each phase starts from its camera, settled.
    struct Phase {
        Camera camera;
        QList<Step> steps;
    };
    const Phase phases[] = {
        {{0, 0, 0.83},
         {
             {"nothing changed", [] {}, Drawn::nothing},
             {"the pointer over the front card", [&] { mouse(QEvent::MouseMove, frontMiddle, Qt::NoButton); },
              Drawn::parts},
             {"the pointer over a card behind", [&] { mouse(QEvent::MouseMove, backCorner, Qt::NoButton); },
              Drawn::parts},
             {"the front card selected", [&] { model->select({front}, true); }, Drawn::parts},
             {"the pointer off the cards", [&] { mouse(QEvent::MouseMove, QPointF(990, 690), Qt::NoButton); },
              Drawn::parts},
             {"the selection let go", [&] { model->select({}, false); }, Drawn::parts},
             {"a card behind selected, so drawn in front", [&] { model->select({back.key()}, true); }, Drawn::whole},
             {"the camera moved",
              [&] {
                  model->moveCamera(Camera{10.3, -4.1, 0.83}, false, std::nullopt);
              },
              Drawn::whole},
         }},
        // At zoom 1 with the cards over the view's left and top edges, which
        // the pans' strips cut again.
        {{220, 150, 1},
         {
             {"panned right", [&] { pan(QPointF(3, 0)); }, Drawn::moved},
             {"panned left", [&] { pan(QPointF(-5, 0)); }, Drawn::moved},
             {"panned down", [&] { pan(QPointF(0, 2)); }, Drawn::moved},
             {"panned up", [&] { pan(QPointF(0, -7)); }, Drawn::moved},
             {"panned on a slant", [&] { pan(QPointF(4, -3)); }, Drawn::moved},
             {"panned past a period of the dots", [&] { pan(QPointF(150, 40)); }, Drawn::moved},
             {"panned with the front card selected in the frame",
              [&] { pan(QPointF(-6, 5)), model->select({front}, true); }, Drawn::moved},
             {"panned by half a point", [&] { pan(QPointF(0.5, 0)); }, Drawn::movedAtTwo},
             {"panned by a fraction of a pixel", [&] { pan(QPointF(1.3, 0.2)); }, Drawn::whole},
             {"the camera moved by whole points",
              [&] {
                  const Camera c = model->camera();
                  model->moveCamera(Camera{c.x - 10 / 1.1, c.y + 5 / 1.1, 1}, false, std::nullopt);
              },
              Drawn::moved},
         }},
    };
    for (const double ratio : {1.0, 2.0})
        for (const Phase& phase : phases) {
            model->select({}, false);
            model->moveCamera(phase.camera, false, std::nullopt);
            settleFrames(ratio);
            for (const Step& step : phase.steps) {
                const int whole = screen->picture().wholeDraws(), parts = screen->picture().partDraws();
                const int moves = screen->picture().moves();
                step.change();
                const QImage kept = render(ratio);
                const Drawn drawn = step.drawn != Drawn::movedAtTwo ? step.drawn
                                    : ratio == 2                    ? Drawn::moved
                                                                    : Drawn::whole;
                switch (drawn) {
                case Drawn::nothing: EXPECT_EQ(draws(), whole + parts) << step.name; break;
                case Drawn::parts:
                case Drawn::moved:
                case Drawn::movedAtTwo:
                    EXPECT_EQ(screen->picture().wholeDraws(), whole) << step.name << " at " << ratio;
                    EXPECT_EQ(screen->picture().partDraws(), parts + 1) << step.name << " at " << ratio;
                    EXPECT_EQ(screen->picture().moves(), moves + (drawn == Drawn::moved ? 1 : 0))
                        << step.name << " at " << ratio;
                    break;
                case Drawn::whole:
                    EXPECT_EQ(screen->picture().wholeDraws(), whole + 1) << step.name << " at " << ratio;
                    break;
                }
                ScreenPicture::lookChanged();
                const QImage everything = render(ratio);
                EXPECT_EQ(screen->picture().wholeDraws(), whole + (drawn == Drawn::whole ? 2 : 1)) << step.name;
                if (kept != everything) {
                    kept.save(buildDir() + QStringLiteral("/shots/canvas-kept-picture-mismatch@%1x.png").arg(ratio));
                    everything.save(buildDir() + QStringLiteral("/shots/canvas-kept-picture-whole@%1x.png").arg(ratio));
                }
                EXPECT_TRUE(kept == everything)
                    << step.name << " at " << ratio << ": "
                    << (kept == everything ? QString() : differences(kept, everything)).toStdString();
                settleFrames(ratio);
            }
        }
    model->moveCamera({0, 0, 0.83}, false, std::nullopt);
    // The hover and the selection did reach the cards drawn.
    model->select({front}, true);
    render(1);
    EXPECT_TRUE(screen->drawnSlots().back().ringed);
}

// The paper drawn under the cards keeps its copies to the pixels no card
// hides: the picture is the one of drawing all the paper first.
TEST_F(ScreenPictureTest, PaperUnderTheCardsIsLeftOutWhereTheyHideIt)
{
    const QList<CardSlot> slots = screen->drawnSlots();
    ASSERT_EQ(slots.size(), 48);
    const Camera camera = model->camera();
    for (const double ratio : {1.0, 2.0}) {
        const auto draw = [&](bool under) {
            QImage image(QSize(1000, 700) * ratio, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(ratio);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            const auto paper = [&](QPainter& p) { paintPaper(p, camera, QSizeF(1000, 700), true); };
            if (!under) paper(painter);
            CardLayer::paint(painter, *model, slots, true, under ? paper : std::function<void(QPainter&)>());
            return image;
        };
        // The dot field is copied from its picture from its second draw.
        draw(false);
        draw(false);
        const QImage left = draw(true);
        const QImage all = draw(false);
        EXPECT_TRUE(left == all) << ratio << ": " << (left == all ? QString() : differences(left, all)).toStdString();
    }
}

// Drawn whole in bands of rows at once on several threads, each under its
// clip from one plan, the frame is the one drawing it whole on one thread
// gives, byte for byte: over cards of every kind, a website waiting for its
// picture, a selection's rings, a fan, with dots and without, pending
// cards' placeholders, at one pixel a point and two (a view whose rows are
// no multiple of a band's). A card lifted in a drag, drawn turned, has its
// frames drawn on one thread.
TEST_F(ScreenPictureTest, BandsDrawWhatOneThreadDraws)
{
    const QList<CardSlot> packed = screen->drawnSlots();
    ASSERT_EQ(packed.size(), 48);
    QString link;
    for (const CardSlot& slot : packed)
        if (slot.node.kind == NodeKind::link) link = slot.key();
    StandInWebsites websites;
    websites.pendingIDs = {link};
    const ScopedProvider<CanvasWebsites> guard(&websites);
    const QString front = packed.back().key();
    bool dragging = false;
    struct Step {
        const char* name;
        std::function<void()> change;
        bool inBands = true;
    };
    // Each step keeps what those before it changed.
    const Step steps[] = {
        {"packed cards, a website waiting", [] {}},
        {"a card selected and one behind",
         [&] {
             model->select({front, packed[9].key()}, true);
         }},
        {"a fan over the cards",
         [&] {
             ASSERT_TRUE(Fans::shared().make({packed[20].key(), packed[21].key(), packed[22].key()}, QString(),
                                             QPointF(120, 60)));
             library->undo().closeEventGroup();
             model->refreshCards();
         }},
        {"a card lifted in a drag",
         [&] {
             const QPointF from = centreOf(screen->drawnSlots().back());
             mouse(QEvent::MouseButtonPress, from);
             mouse(QEvent::MouseMove, from + QPointF(30, 10));
             mouse(QEvent::MouseMove, from + QPointF(160, 90));
             dragging = true;
             ASSERT_TRUE(model->drag() && model->drag()->moved);
             // The lifted card turns as it is taken up: drawn once it stands.
             ASSERT_TRUE(waitUntil([&] {
                 screen->grab();
                 const QList<CardSlot> now = screen->drawnSlots();
                 return std::any_of(now.cbegin(), now.cend(), [](const CardSlot& slot) {
                     return slot.dragging && slot.fanLeadMotion.value_or(1) == 1;
                 });
             }));
             // ...and has come to rest under the pointer: frames drawn while
             // it still glides and turns differ from each other, whoever
             // draws them. Three frames in a row, several ticks apart.
             QImage last;
             int still = 0;
             ASSERT_TRUE(waitUntil([&] {
                 QTest::qWait(40);
                 const QImage now = render(1);
                 still = now == last ? still + 1 : 0;
                 last = now;
                 return still >= 2;
             }));
         },
         false}, // turned, the lifted card is drawn on one thread
        {"let go",
         [&] {
             mouse(QEvent::MouseButtonRelease, centreOf(screen->drawnSlots().back()), Qt::NoButton);
             dragging = false;
             // The card turns back as it is put down.
             ASSERT_TRUE(waitUntil([&] {
                 screen->grab();
                 const QList<CardSlot> now = screen->drawnSlots();
                 return std::none_of(now.cbegin(), now.cend(), CardLayer::turnsOrScales);
             }));
         }},
        {"without dots", [] { Defaults::shared().set(QStringLiteral("showDots"), false); }},
    };
    // The bands' cuts: learnt from the bands' times, then at rows that cut
    // the cards elsewhere, in turn: a few uneven bands, and many thin ones
    // (more than the threads that draw them). Each has a cut a few rows
    // below the edge of the fan's turned members, which the bands keep
    // their cuts out of.
    QList<double> thin;
    for (int i = 1; i < 40; ++i) thin.append(i / 40.0 + 0.0031 * (i % 3));
    const double byTheFan = 954.01 / 1400;
    thin.insert(27, byTheFan);
    const QList<QList<double>> cuts = {{0.013, 0.377, 0.39, 0.61, byTheFan, 0.97}, thin, {0.5, byTheFan}};
    qsizetype compared = 0;
    // Whole frames drawn by one thread and then in bands.
    const auto compare = [&](const char* name, double ratio, bool inBands = true) {
        QImage one;
        {
            const DrawnInBands off(false);
            ScreenPicture::lookChanged();
            one = render(ratio);
        }
        int bands = screen->picture().bandDraws();
        const int misses = screen->picture().bandMisses();
        for (const QList<double>& at : {QList<double>(), cuts[compared++ % cuts.size()]}) {
            QImage banded;
            {
                const DrawnInBands on;
                ScreenPicture::cutBandsAt(at);
                ScreenPicture::lookChanged();
                banded = render(ratio);
                ScreenPicture::cutBandsAt({});
            }
            const QString where =
                at.isEmpty() ? QStringLiteral("learnt cuts") : QStringLiteral("%1 cuts").arg(at.size());
            EXPECT_EQ(screen->picture().bandDraws(), bands + (inBands ? 1 : 0)) << name;
            EXPECT_EQ(screen->picture().bandMisses(), misses) << name << ": settled, nothing is missed";
            bands = screen->picture().bandDraws();
            if (one != banded) {
                QDir().mkpath(buildDir() + QStringLiteral("/shots"));
                one.save(buildDir() + QStringLiteral("/shots/canvas-one-thread@%1x.png").arg(ratio));
                banded.save(buildDir() + QStringLiteral("/shots/canvas-bands-mismatch@%1x.png").arg(ratio));
            }
            EXPECT_TRUE(one == banded) << name << " at " << ratio << ", " << where.toStdString() << ": "
                                       << (one == banded ? QString() : differences(one, banded)).toStdString();
        }
    };
    for (const Step& step : steps) {
        step.change();
        // The bands' edges cut the cards at other rows as the camera moves.
        for (const double down : {0.0, 7.3, 20.9})
            for (const double ratio : {1.0, 2.0}) {
                model->moveCamera({0, down, 0.83}, false, std::nullopt);
                settleFrames(ratio);
                compare(step.name, ratio, step.inBands);
            }
    }
    EXPECT_FALSE(dragging);
    Defaults::shared().set(QStringLiteral("showDots"), true);
    // Zoomed out, the cards not drawn yet show as placeholders (the frames
    // drawn here place none of them).
    QList<QPointF> far;
    for (int i = 0; i < 20; ++i) far.append(QPointF(10000 + (i % 5) * 190 - 380, (i / 5) * 240 - 360));
    addMany(NodeKind::page, far);
    model->moveCamera({10000, 0, 0.5}, false, std::nullopt);
    ASSERT_TRUE(model->zoomedOut());
    ASSERT_FALSE(model->pending().isEmpty());
    for (const double ratio : {1.0, 2.0}) {
        for (int i = 0; i < 3; ++i) render(ratio);
        compare("pending cards", ratio);
    }
    EXPECT_FALSE(model->pending().isEmpty());
}

// Put down by copying its rows into the target's own pixels (on the
// threads, where pictures are drawn in bands), or through the painter as
// before, the frame is the same, byte for byte: drawn whole in bands, a
// part drawn again, the picture moved by a pan; into a whole image, a paint
// event's region of two rectangles (put at its own offset), the painter's
// clip rectangle, a clip of an ellipse (put down through the painter), an
// image of opaque pixels as a window's backing store often is, one of
// another format (through the painter), and a part grabbed into a pixmap.
TEST_F(ScreenPictureTest, PutsDownIntoTheTargetWhatThePainterWould)
{
    const QRect part(130, 90, 500, 333);
    const auto into = [&](double ratio, QImage::Format format, const std::function<void(QPainter&)>& clip,
                          const QRegion& region) {
        QImage image(QSize(1000, 700) * ratio, format);
        image.setDevicePixelRatio(ratio);
        image.fill(QColor(10, 200, 30)); // what is left outside the clip
        QPainter painter(&image);
        if (clip) clip(painter);
        screen->render(&painter, QPoint(), region, QWidget::DrawWindowBackground);
        return image;
    };
    constexpr auto plain = QImage::Format_ARGB32_Premultiplied;
    struct Target {
        const char* name;
        std::function<QImage(double)> render;
        bool atTwo = true; // a pixmap's ratio is the screen's
    };
    const Target targets[] = {
        {"a whole image", [&](double r) { return into(r, plain, {}, QRegion()); }},
        {"a paint event's region",
         [&](double r) { return into(r, plain, {}, QRegion(part) + QRegion(QRect(700, 400, 120, 200))); }},
        {"the painter's clip rectangle",
         [&](double r) { return into(r, plain, [&](QPainter& p) { p.setClipRect(part); }, {}); }},
        {"the painter's clip of an ellipse",
         [&](double r) {
             return into(r, plain,
                         [&](QPainter& p) {
                             QPainterPath ellipse;
                             ellipse.addEllipse(QRectF(part));
                             p.setClipPath(ellipse);
                         },
                         {});
         }},
        {"an image of opaque pixels", [&](double r) { return into(r, QImage::Format_RGB32, {}, QRegion()); }},
        {"an image of another format", [&](double r) { return into(r, QImage::Format_ARGB32, {}, QRegion()); }},
        {"a part grabbed", [&](double) { return screen->grab(part).toImage(); }, false},
    };
    const QString front = screen->drawnSlots().back().key();
    enum class Drawn { bands, parts, moved };
    struct Step {
        const char* name;
        std::function<void()> change;
        Drawn drawn;
    };
    const Step steps[] = {
        {"drawn whole", [] { ScreenPicture::lookChanged(); }, Drawn::bands},
        {"the front card selected", [&] { model->select({front}, true); }, Drawn::parts},
        {"panned", [&] { pan(QPointF(3, -2)); }, Drawn::moved},
        {"the selection let go", [&] { model->select({}, false); }, Drawn::parts},
        {"panned back", [&] { pan(QPointF(-5, 4)); }, Drawn::moved},
    };
    const DrawnInBands on;
    for (const double ratio : {1.0, 2.0})
        for (const Target& target : targets) {
            if (ratio != 1 && !target.atTwo) continue;
            model->moveCamera({220, 150, 1}, false, std::nullopt);
            settleFrames(ratio);
            ASSERT_TRUE(QRectF(0, 0, 1000, 700).contains(centreOf(screen->drawnSlots().back())));
            target.render(ratio);
            for (const Step& step : steps) {
                const ScreenPicture& picture = screen->picture();
                const int bands = picture.bandDraws(), parts = picture.partDraws(), moves = picture.moves();
                step.change();
                const QImage kept = target.render(ratio);
                EXPECT_EQ(picture.bandDraws(), bands + (step.drawn == Drawn::bands ? 1 : 0))
                    << target.name << ", " << step.name << " at " << ratio;
                EXPECT_EQ(picture.partDraws(), parts + (step.drawn == Drawn::bands ? 0 : 1))
                    << target.name << ", " << step.name << " at " << ratio;
                EXPECT_EQ(picture.moves(), moves + (step.drawn == Drawn::moved ? 1 : 0))
                    << target.name << ", " << step.name << " at " << ratio;
                QImage through;
                {
                    const DrawnInBands off(false);
                    ScreenPicture::lookChanged();
                    through = target.render(ratio);
                }
                if (kept != through) {
                    QDir().mkpath(buildDir() + QStringLiteral("/shots"));
                    kept.save(buildDir() + QStringLiteral("/shots/canvas-put-down-mismatch@%1x.png").arg(ratio));
                    through.save(buildDir() + QStringLiteral("/shots/canvas-put-through@%1x.png").arg(ratio));
                }
                EXPECT_TRUE(kept == through)
                    << target.name << ", " << step.name << " at " << ratio << ": "
                    << (kept == through ? QString() : differences(kept, through)).toStdString();
                // The next step starts from a frame of its own.
                target.render(ratio);
            }
        }
}

// Where a painter's pixels can be written straight, and which of them: a
// raster image's (or a pixmap's) of the picture's format, inside the
// painter's clip where that is of whole rectangles.
TEST(ScreenPictureTarget, TakesRasterImagesOfThePicturesFormat)
{
    const QImage picture(400, 300, QImage::Format_ARGB32_Premultiplied);
    struct Case {
        const char* name;
        std::function<void(QPainter&)> clip;
        QImage::Format format = QImage::Format_ARGB32_Premultiplied;
        std::optional<QList<QRect>> expected;
    };
    const QList<QRect> all{QRect(0, 0, 400, 300)};
    const Case cases[] = {
        {"no clip", {}, QImage::Format_ARGB32_Premultiplied, all},
        {"a clip rectangle", [](QPainter& p) { p.setClipRect(QRect(10, 20, 30, 40)); },
         QImage::Format_ARGB32_Premultiplied, QList<QRect>{QRect(20, 40, 60, 80)}},
        {"a clip past the image", [](QPainter& p) { p.setClipRect(QRect(150, -10, 400, 50)); },
         QImage::Format_ARGB32_Premultiplied, QList<QRect>{QRect(300, 0, 100, 80)}},
        {"a clip of two rectangles",
         [](QPainter& p) { p.setClipRegion(QRegion(0, 0, 10, 10) + QRegion(100, 100, 5, 5)); },
         QImage::Format_ARGB32_Premultiplied, QList<QRect>{QRect(0, 0, 20, 20), QRect(200, 200, 10, 10)}},
        {"a clip of a rectangle between pixels", [](QPainter& p) { p.setClipRect(QRectF(10.25, 20, 30, 40)); },
         QImage::Format_ARGB32_Premultiplied, std::nullopt},
        {"two clip rectangles, one half a point over",
         [](QPainter& p) {
             p.setClipRect(QRect(10, 20, 30, 40));
             p.translate(0.5, 0);
             p.setClipRect(QRect(20, 0, 30, 40), Qt::IntersectClip);
             p.resetTransform();
         },
         QImage::Format_ARGB32_Premultiplied, std::nullopt},
        {"two clip rectangles met",
         [](QPainter& p) {
             p.setClipRect(QRect(10, 20, 30, 40));
             p.setClipRect(QRect(20, 0, 30, 40), Qt::IntersectClip);
         },
         QImage::Format_ARGB32_Premultiplied, QList<QRect>{QRect(40, 40, 40, 40)}},
        {"a clip of an ellipse",
         [](QPainter& p) {
             QPainterPath ellipse;
             ellipse.addEllipse(QRectF(10, 10, 50, 30));
             p.setClipPath(ellipse);
         },
         QImage::Format_ARGB32_Premultiplied, std::nullopt},
        {"opaque pixels, as a window's backing store", {}, QImage::Format_RGB32, all},
        {"another format", {}, QImage::Format_ARGB32, std::nullopt},
        {"another depth", {}, QImage::Format_RGB16, std::nullopt},
    };
    for (const Case& c : cases) {
        QImage image(400, 300, c.format); // two pixels a point
        image.setDevicePixelRatio(2);
        QPainter painter(&image);
        if (c.clip) c.clip(painter);
        const std::optional<ScreenPictureTarget> target = ScreenPictureTarget::of(painter, picture, QPoint());
        ASSERT_EQ(target.has_value(), c.expected.has_value()) << c.name;
        if (target) {
            EXPECT_EQ(target->clip(), *c.expected) << c.name;
        }
    }
    // A pixmap's painter paints a raster image; a recording is no image.
    QPixmap pixmap(400, 300);
    pixmap.fill(Qt::transparent); // of the picture's format
    {
        QPainter painter(&pixmap);
        EXPECT_TRUE(ScreenPictureTarget::of(painter, picture, QPoint()).has_value()) << "a pixmap";
    }
    QPicture recording;
    QPainter painter(&recording);
    EXPECT_FALSE(ScreenPictureTarget::of(painter, picture, QPoint()).has_value()) << "a recording";
}

// What the faces draw from outside their slots draws the screen whole at
// the next frame, and only then.
TEST_F(ScreenPictureTest, ChangesOutsideTheSlotsDrawEverything)
{
    const QString first = screen->drawnSlots().front().key();
    struct Case {
        const char* name;
        std::function<void()> change;
    };
    quint64 text = 1ull << 60; // serial numbers no card text has
    const Case cases[] = {
        {"a face's content", [] { CardFaces::shared().notifyChanged(); }},
        {"a face asking to be drawn again", [] { CardFaces::shared().environment().changedNow(); }},
        {"the library", [&] { library->rename(first, QStringLiteral("Renamed")); }},
        {"a picture found unreadable", [&] { CardGeometryUnreadable::shared().insert(first); }},
        {"and readable again", [&] { CardGeometryUnreadable::shared().remove(first); }},
        {"a text picture made elsewhere",
         [&] {
             for (int i = 0; i < 2; ++i)
                 TextPictures::shared().picture({text, qRgb(0, 0, 0), 2}, QRectF(0, 0, 10, 10),
                                                [](QPainter& p) { p.fillRect(QRectF(0, 0, 5, 5), Qt::black); });
             ++text;
         }},
    };
    settleFrames(2);
    for (const Case& c : cases) {
        const int whole = screen->picture().wholeDraws();
        c.change();
        QCoreApplication::processEvents();
        render(2);
        EXPECT_EQ(screen->picture().wholeDraws(), whole + 1) << c.name;
        settleFrames(2);
    }
    // A painter that turns cannot take the picture: the screen draws itself.
    const int before = draws();
    QImage image(1000, 700, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.rotate(1);
    screen->render(&painter, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    EXPECT_EQ(draws(), before);
}

// The parts drawn again are where cards changed, moved (where they were and
// where they are) or move with the clock: each frame drawn from the kept
// picture is the frame drawn whole, at one pixel a point and at 1.5.
TEST(ScreenPicture, DrawsAgainWhereCardsChanged)
{
    const auto slot = [](int i) {
        CardSlot made;
        made.node.id = QStringLiteral("card%1").arg(i);
        made.node.kind = NodeKind::page;
        made.size = QSizeF(60, 80);
        return made;
    };
    ScreenPicture::Scene start;
    for (int i = 0; i < 12; ++i) {
        start.slots.append(slot(i));
        start.centres.append(QPointF((i % 4) * 150 - 230, (i / 4) * 140 - 150.5));
    }
    start.camera = {3.3, -1.7, 0.9};
    start.view = QSizeF(800, 600);
    start.dots = false; // drawn plain
    int clock = 0;
    // Each card a box in a colour of its state; the clock's colour while it loads.
    const auto drawScene = [&](const ScreenPicture::Scene& scene) {
        return [&scene, &clock](QPainter& p) {
            p.fillRect(QRectF(QPointF(0, 0), scene.view), QColor(247, 247, 247));
            const double k = scene.camera.scale();
            p.save();
            p.setRenderHint(QPainter::Antialiasing);
            p.translate(scene.view.width() / 2 - k * scene.camera.x, scene.view.height() / 2 - k * scene.camera.y);
            p.scale(k, k);
            for (qsizetype i = 0; i < scene.slots.size(); ++i) {
                const CardSlot& s = scene.slots[i];
                const QColor colour = CardLayer::timed(s) ? QColor::fromHsv(clock * 40 % 360, 200, 200)
                                      : s.hover           ? QColor(200, 80, 80, 200)
                                                          : QColor(80, 80, 200, 160);
                p.fillRect(QRectF(scene.centres[i] - QPointF(s.size.width() / 2, s.size.height() / 2), s.size), colour);
            }
            p.restore();
        };
    };
    struct Step {
        const char* name;
        std::function<void(ScreenPicture::Scene&)> change;
        bool whole;
    };
    const Step steps[] = {
        {"one card pointed", [](ScreenPicture::Scene& s) { s.slots[5].hover = true; }, false},
        {"the pointer moves on", [](ScreenPicture::Scene& s) { s.slots[5].hover = false, s.slots[6].hover = true; },
         false},
        {"a card moved", [](ScreenPicture::Scene& s) { s.centres[2] += QPointF(31.7, 12.2); }, false},
        {"a card moved far", [](ScreenPicture::Scene& s) { s.centres[2] = QPointF(-300, 240); }, false},
        {"a card loading", [](ScreenPicture::Scene& s) { s.slots[9].loading = true; }, false},
        {"the clock runs", [](ScreenPicture::Scene&) {}, false},
        {"cards in another order", [](ScreenPicture::Scene& s) { std::swap(s.slots[0], s.slots[1]); }, true},
        {"the camera moved", [](ScreenPicture::Scene& s) { s.camera.x += 1; }, true},
        // 6 points: whole pixels at one pixel a point and at 1.5.
        {"the camera moved by whole pixels", [](ScreenPicture::Scene& s) { s.camera.x -= 6 / s.camera.scale(); },
         false},
        {"and with a card changed",
         [](ScreenPicture::Scene& s) {
             s.camera.y += 4 / s.camera.scale();
             s.slots[3].hover = true;
         },
         false},
        {"a card went",
         [](ScreenPicture::Scene& s) {
             s.slots.removeAt(7);
             s.centres.removeAt(7);
         },
         false},
        {"a card came, with the camera moved",
         [&](ScreenPicture::Scene& s) {
             s.slots.insert(4, slot(40));
             s.centres.insert(4, QPointF(-280, 200));
             s.camera.x -= 2 / s.camera.scale();
         },
         false},
        {"the camera moved past the screen", [](ScreenPicture::Scene& s) { s.camera.y += 900 / s.camera.scale(); },
         true},
    };
    for (const double ratio : {1.0, 1.5}) {
        const auto frame = [&](ScreenPicture& picture, const ScreenPicture::Scene& scene) {
            QImage image(QSize(800, 600) * ratio, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(ratio);
            QPainter painter(&image);
            EXPECT_TRUE(picture.paint(painter, scene, drawScene(scene)));
            return image;
        };
        ScreenPicture kept;
        ScreenPicture::Scene scene = start;
        frame(kept, scene);
        for (const Step& step : steps) {
            ++clock;
            step.change(scene);
            const int whole = kept.wholeDraws(), parts = kept.partDraws();
            const QImage image = frame(kept, scene);
            EXPECT_EQ(kept.wholeDraws(), whole + (step.whole ? 1 : 0)) << step.name;
            EXPECT_EQ(kept.partDraws(), parts + (step.whole ? 0 : 1)) << step.name;
            ScreenPicture fresh;
            const QImage everything = frame(fresh, scene);
            EXPECT_TRUE(image == everything)
                << step.name << " at " << ratio << ": "
                << (image == everything ? QString() : differences(image, everything)).toStdString();
        }
    }
}

} // namespace corbelia::test

namespace corbelia::test {

// A band that needs what it may not make there (here a picture first made
// on the main thread) has the frame drawn whole again on the main thread:
// the pixels of drawing it so from the start. Work a band keeps for later
// is done on the main thread once every band is drawn, and what a band
// that missed put down is put down again. The first frame and
// a frame at a new zoom, which would miss in every band, are drawn whole on
// the main thread from the start.
TEST(ScreenPicture, ABandThatMissesIsDrawnWholeOnTheMainThread)
{
    ScreenPicture::Scene scene;
    scene.view = QSizeF(640, 437); // rows no multiple of a band's
    scene.dots = false;
    bool wanted = false, made = false; // main thread only
    std::atomic<int> bands{0};
    QList<int> keptAfter;
    bool keptOnMain = true;
    const QRectF box(90.5, 201.25, 300, 40);    // reached by a band or two
    const QRectF below(200.5, 480.25, 150, 30); // in view once the camera moves down
    const ScreenPicture::Draw draw = [&](QPainter& p) {
        if (PaintBands::inBand()) {
            ++bands;
            PaintBands::later([&] {
                keptAfter.append(bands.load());
                keptOnMain = keptOnMain && QThread::currentThread() == QCoreApplication::instance()->thread();
            });
        }
        p.fillRect(QRectF(QPointF(0, 0), scene.view), QColor(240, 238, 232));
        // The rest moves with the camera.
        const Camera still;
        p.translate(scene.camera.originX(scene.view.width()) - still.originX(scene.view.width()),
                    scene.camera.originY(scene.view.height()) - still.originY(scene.view.height()));
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(QColor(60, 90, 200, 150));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QRectF(20.3, 10.7, 600, 410));
        if (!wanted) return;
        if (!made &&
            (!p.hasClipping() || p.clipBoundingRect().intersects(box) || p.clipBoundingRect().intersects(below))) {
            if (PaintBands::inBand()) {
                PaintBands::missed();
                return;
            }
            made = true;
        }
        if (made) p.fillRect(box, QColor(200, 60, 60, 180)), p.fillRect(below, QColor(60, 160, 60, 200));
    };
    const DrawnInBands on;
    // Into a whole image and under a clip, which the bands' own copies
    // into the image keep to.
    for (const bool clipped : {false, true})
        for (const double ratio : {1.0, 1.5}) {
            const auto frame = [&](ScreenPicture& picture) {
                QImage image((scene.view * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
                image.setDevicePixelRatio(ratio);
                image.fill(QColor(10, 200, 30));
                QPainter painter(&image);
                if (clipped) painter.setClipRect(QRect(50, 120, 400, 200));
                EXPECT_TRUE(picture.paint(painter, scene, draw));
                return image;
            };
            wanted = made = false;
            scene.camera = Camera{};
            ScreenPicture kept;
            frame(kept);
            EXPECT_EQ(kept.bandDraws(), 0) << "the first frame";
            wanted = true;
            keptAfter.clear();
            bands = 0;
            ScreenPicture::lookChanged();
            const QImage missing = frame(kept);
            EXPECT_TRUE(made) << ratio;
            EXPECT_EQ(kept.wholeDraws(), 2);
            EXPECT_EQ(kept.bandDraws(), 1);
            EXPECT_EQ(kept.bandMisses(), 1);
            ASSERT_GT(bands.load(), 2) << "drawn in bands";
            EXPECT_EQ(keptAfter, QList<int>(bands.load(), bands.load())) << "kept work waits for every band";
            EXPECT_TRUE(keptOnMain);
            ScreenPicture plain;
            const QImage one = frame(plain);
            EXPECT_EQ(plain.bandDraws(), 0);
            EXPECT_TRUE(missing == one) << ratio << ": "
                                        << (missing == one ? QString() : differences(missing, one)).toStdString();
            // Made, nothing is missed: the bands' own pixels are the frame.
            ScreenPicture::lookChanged();
            const QImage found = frame(kept);
            EXPECT_EQ(kept.bandDraws(), 2);
            EXPECT_EQ(kept.bandMisses(), 1);
            EXPECT_TRUE(found == one) << ratio << ": "
                                      << (found == one ? QString() : differences(found, one)).toStdString();
            // Panned, the strip left bare is drawn in bands: where one
            // misses, the strip is drawn again on the main thread.
            made = false;
            scene.camera.y += 200 / scene.camera.scale();
            const QImage panned = frame(kept);
            EXPECT_TRUE(made);
            EXPECT_EQ(kept.moves(), 1);
            EXPECT_EQ(kept.partDraws(), 1);
            EXPECT_EQ(kept.wholeDraws(), 3);
            EXPECT_EQ(kept.bandMisses(), 2);
            ScreenPicture fresh;
            const QImage whole = frame(fresh);
            EXPECT_TRUE(panned == whole) << ratio << ": "
                                         << (panned == whole ? QString() : differences(panned, whole)).toStdString();
            // At a new zoom the frame is drawn on the main thread.
            scene.camera.zoom = 1.25;
            frame(kept);
            EXPECT_EQ(kept.wholeDraws(), 4);
            EXPECT_EQ(kept.bandDraws(), 2);
        }
}

} // namespace corbelia::test
