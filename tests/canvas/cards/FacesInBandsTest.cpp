/*
 * Checks that a card face drawn inside a `PaintBands::InBand` scope gives the pixels of a plain
 * drawing on the main thread, or else reports a miss. The fixture fills a library with nodes,
 * wraps them in `CardSlot` values and draws them into images. A test first draws plainly until the
 * picture stands still, then draws the same card in a band and compares the two. The miss flag and
 * the `changes` count are shared by all drawings of a test, so they are read or reset between
 * steps for each check to see only its own drawing.
 */
#include "canvas/cards/CardFaces.h"
#include "canvas/cards/KindFaces.h"
#include "media/PaintBands.h"
#include "library/CardGeometry.h"
#include "library/LibraryFixture.h"
#include "pages/document/PageServices.h"
#include "support/PageDocs.h"
#include "support/TestSupport.h"
#include "media/ImageStore.h"
#include "support/ExcerptReads.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <gtest/gtest.h>
#include <functional>
#include <latch>
#include <thread>

namespace corbelia {
namespace {

// The page, folder and fan faces drawn as a band of a picture drawn on
// several threads draws them: they only read what the main thread set up,
// miss what they would have to make or start, and give its pixels.
class FacesInBands : public test::LibraryFixture {
protected:
    void SetUp() override
    {
        // The base set-up comes first because `library` is handed on as a raw pointer in the lines
        // below, both to the card geometry and to the environment.
        LibraryFixture::SetUp();
        PageServices::registerWithLibrary();
        CardGeometry::setLibrary(library.get());
        installKindFaces();
        env.library = library.get();
        // Counts the calls the faces make to say that something changed. The lambda holds `this`,
        // so the shared faces must let go of it before the fixture ends, which `TearDown` sees to.
        env.changed = [this] { ++changes; };
        env.clock = [] { return 1000.25; };
        env.fadeIn = false; // the clock stands still: a fade would never end
        CardFaces::shared().setEnvironment(env);
        // Drops a miss that may be left from earlier drawing, so that the first check in a test
        // speaks of that test alone.
        PaintBands::takeMissed();
    }
    void TearDown() override
    {
        // The steps undo `SetUp` while the library still exists. The environment with its raw
        // library pointer and its `this` is replaced first, then the work kept for later is run,
        // and only then does the geometry lose its library and the base class tear down.
        CardFaces::shared().retain({});
        CardFaces::shared().setEnvironment(CardEnv{});
        PaintBands::runLater();
        CardGeometry::setLibrary(nullptr);
        LibraryFixture::TearDown();
    }

    Node add(NodeKind kind, const QString& title, const std::optional<QString>& parent = std::nullopt,
             const std::optional<QString>& mime = std::nullopt)
    {
        // The order key is padded to four digits so that keys compare as text in the order of
        // creation: the second node gets a0002 and the twelfth a0012, where unpadded a12 would
        // sort before a2.
        const QString id = newNodeID();
        insertNode(id, parent, kind, title, QStringLiteral("a%1").arg(++order, 4, 10, QLatin1Char('0')));
        if (mime) library->db()->run(QStringLiteral("UPDATE nodes SET mime = ? WHERE id = ?"), {*mime, id});
        refresh();
        // Read back after the refresh, so the returned copy carries the mime type written by the
        // separate update.
        return *library->node(id);
    }
    Node page(const QString& title, const QString& doc, double stamp, const std::optional<QString>& parent = {})
    {
        const Node made = add(NodeKind::page, title, parent);
        // The same stamp goes into the page row, the node row and the card caches, so a new page
        // starts with all three in agreement. A test that wants a stale face then has to move them
        // on itself.
        library->db()->run(QStringLiteral("INSERT INTO pages (node_id, doc, updated_at) VALUES (?, ?, ?)"),
                           {made.id, doc, stamp});
        library->db()->run(QStringLiteral("UPDATE nodes SET updated_at = ? WHERE id = ?"), {stamp, made.id});
        library->cardCaches().setStamp(made.id, stamp);
        refresh();
        return *library->node(made.id);
    }
    // A folder holding a markdown file, a folder and a page.
    Node folder(const QString& title)
    {
        const Node made = add(NodeKind::folder, title);
        // Later code counts on these three children: one block passes a count of 3 and swaps the
        // first and third peek, which needs a list of at least three.
        add(NodeKind::file, QStringLiteral("notes.md"), made.id, QStringLiteral("text/markdown"));
        add(NodeKind::folder, QStringLiteral("Sub"), made.id);
        page(QStringLiteral("Inner"), doc(QStringLiteral("Inside the folder."), false), 5, made.id);
        return *library->node(made.id);
    }
    static QString doc(const QString& words, bool picture)
    {
        // One paragraph holding one run of text, followed by a picture block when asked for, so a
        // case can choose whether its page has a picture to load.
        QJsonArray content{QJsonObject{{"type", "paragraph"},
                                       {"content", QJsonArray{QJsonObject{{"type", "text"}, {"text", words}}}}}};
        if (picture) content.append(test::pictureBlock());
        return QString::fromUtf8(QJsonDocument(QJsonObject{{"type", "doc"}, {"content", content}}).toJson());
    }

    CardSlot slotOf(const Node& node)
    {
        // The count and the peeks are taken here, once. Children have to be added and the library
        // refreshed before the slot is built, as later changes do not reach it.
        CardSlot slot;
        slot.node = node;
        slot.size = CardGeometry::size(node);
        slot.count = library->childCount(node.id);
        slot.peeks = library->folderPeeks(node.id);
        return slot;
    }
    CardSlot fanOf(const QList<Node>& members)
    {
        CardSlot slot;
        Fans::Fan fan;
        // The id is the same for each call, so two slots with different members stand for one fan
        // whose members changed. A later test relies on this by passing the same two pages in
        // swapped order.
        fan.id = QStringLiteral("fan-1");
        for (const Node& member : members) fan.memberIDs.append(member.id);
        slot.node.id = QStringLiteral("fan:") + fan.id;
        slot.fan = fan;
        slot.members = members;
        // Sizes are appended in the order of the members, so both lists share their indexes. The
        // fan takes the size of its first member, which means `members` must not be empty.
        for (const Node& member : members) slot.memberSizes.append(CardGeometry::size(member));
        slot.size = slot.memberSizes.front();
        return slot;
    }

    // One drawing at 2.2 pixels a canvas unit, on the calling thread; only
    // inside `clip` (in pixels) when there is one.
    static QImage draw(const QSizeF& size, const std::function<void(QPainter&)>& paint,
                       const std::optional<QRect>& clip = std::nullopt)
    {
        constexpr double scale = 2.2, margin = 30;
        // The margin is in canvas units and lies on both sides. A card of 176 x 224 gives (176 +
        // 60) * 2.2 = 519.2 and (224 + 60) * 2.2 = 624.8, rounded up to an image of 520 x 625, so
        // no part of a pixel is lost at the far edges.
        QImage image(QSize(qCeil((size.width() + 2 * margin) * scale), qCeil((size.height() + 2 * margin) * scale)),
                     QImage::Format_ARGB32_Premultiplied);
        image.fill(paper());
        QPainter p(&image);
        // Set before the painter is scaled, because a clip rectangle is read in the coordinates in
        // force at the call. After the scaling the same numbers would mean canvas units instead of
        // pixels.
        if (clip) p.setClipRect(*clip);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(scale, scale);
        // Moved after scaling, so the 30 units become 66 pixels and the card's corner lands at
        // (66, 66), with room around it for what a face draws beyond its edges.
        p.translate(margin, margin);
        paint(p);
        return image;
    }
    static QImage draw(const CardSlot& slot)
    {
        return draw(slot.size, [&](QPainter& p) { CardFaces::shared().face(slot).paint(p, slot); });
    }
    static QImage drawInBand(const QSizeF& size, const std::function<void(QPainter&)>& paint)
    {
        // The scope must have a name: an unnamed one would end with its own statement, before the
        // drawing. This one lasts until the image has been made, and it marks the calling thread's
        // drawing as a band's, so a test needs no second thread to try one.
        const PaintBands::InBand band;
        return draw(size, paint);
    }
    static QImage drawInBand(const CardSlot& slot)
    {
        const PaintBands::InBand band;
        return draw(slot);
    }
    static void finishLoads()
    {
        // Waits for the workers first and handles events afterwards, so results handed over as
        // events find their way to the faces. The second pass gives a turn to events that the
        // first one brought about.
        ImageStore::shared().waitForWork();
        PageCardView::waitForLoads();
        CardGeometry::queue().waitForDone();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    // Drawn on the main thread until the face's loads are all in and it
    // draws the same twice (text and shapes kept as pictures once drawn
    // again are drawn as they will be from then on).
    QImage settle(const QSizeF& size, const std::function<void(QPainter&)>& paint)
    {
        QImage image;
        // Ends when a round brought no change and its picture equals the one before. The first
        // round is compared with a null image, so at least two drawings are made. After twelve
        // rounds the last picture is returned as it is. `changes` keeps what it counted here, so
        // tests set it to zero before counting anew.
        for (int round = 0; round < 12; ++round) {
            const int before = changes;
            QImage drawn = draw(size, paint);
            finishLoads();
            const bool same = drawn == image;
            image = std::move(drawn);
            if (changes == before && same) break;
        }
        return image;
    }
    QImage settle(const CardSlot& slot)
    {
        return settle(slot.size, [&](QPainter& p) { CardFaces::shared().face(slot).paint(p, slot); });
    }

    // Where two drawings differ, in words; empty when they are the same.
    static std::string differing(const QImage& a, const QImage& b)
    {
        if (a.size() != b.size()) return "sizes differ";
        QRect box;
        // Grows one rectangle around the pixels that differ; a null rectangle at the end means
        // there were none. If only (3, 4) and (10, 6) differ, the text is "8 x 3 pixels from (3,
        // 4)".
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                if (a.pixel(x, y) != b.pixel(x, y)) box |= QRect(x, y, 1, 1);
        if (box.isNull()) return {};
        return QStringLiteral("%1 x %2 pixels from (%3, %4)")
            .arg(box.width())
            .arg(box.height())
            .arg(box.x())
            .arg(box.y())
            .toStdString();
    }

    // An opaque ground under each drawing. The clip test fills its expected image with the same
    // colour, so the area outside the clip matches too.
    static QColor paper() { return QColor(0xF7, 0xF6, 0xF3); }
    CardEnv env;
    // Calls of `env.changed` since a test last set this to zero.
    int changes = 0;
    // Number of nodes made by `add`, whatever their parent. It starts again with each test, since
    // each test gets a fixture of its own.
    int order = 0;
};

TEST_F(FacesInBands, ACardNewToItsFaceMissesInABandUntilTheMainThreadDrawsIt)
{
    const Node shown = page(QStringLiteral("Garden"), doc(QStringLiteral("Beans and tomatoes."), true), 10);
    const Node held = folder(QStringLiteral("Box"));
    const struct {
        const char* name;
        CardSlot slot;
    } cases[] = {{"page", slotOf(shown)}, {"folder", slotOf(held)}, {"fan", fanOf({shown, held})}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken before the bands draw, so the comparison below shows whether they caused an
        // excerpt to be read.
        const int statements = test::ExcerptReads::count();
        for (int i = 0; i < 2; ++i) {
            drawInBand(c.slot);
            EXPECT_TRUE(PaintBands::takeMissed()) << "a band makes no view, so it misses every time";
        }
        finishLoads();
        EXPECT_EQ(changes, 0) << "nothing was asked for";
        EXPECT_EQ(test::ExcerptReads::count(), statements);

        // From here the main thread has drawn the card. The fan comes last in the list and must
        // still miss at first, although its two members were already drawn as cards of their own.
        const QImage whole = settle(c.slot);
        EXPECT_FALSE(PaintBands::takeMissed());
        const QImage banded = drawInBand(c.slot);
        EXPECT_FALSE(PaintBands::takeMissed()) << "the main thread made the view";
        EXPECT_EQ(differing(banded, whole), "");
        // Settling counted the loads of this card, while the next case expects zero after its own
        // bands.
        changes = 0;
    }
}

// Faces leave out what falls outside the painter's clip (a band of rows, or
// the part of a card the cards in front leave bare): under any clip they draw
// there exactly what they draw whole.
TEST_F(FacesInBands, UnderAClipAFaceDrawsInsideItWhatItDrawsWhole)
{
    const Node shown = page(QStringLiteral("Garden"), doc(QStringLiteral("Beans and tomatoes."), true), 10);
    const Node plain =
        page(QStringLiteral("Seeds to order before the frost"), doc(QStringLiteral("Beans."), false), 11);
    const Node held = folder(QStringLiteral("Box"));
    const Node empty = add(NodeKind::folder, QStringLiteral("A folder with a name long enough for two lines"));
    CardSlot far = slotOf(held);
    far.zoom = 0.5; // an enlarged name and no count
    // Small clips only where nothing is cut to an outline: the raster engine
    // cuts an outline under a narrower clip a pixel row differently.
    const struct {
        const char* name;
        CardSlot slot;
        bool corners;
    } cases[] = {{"page", slotOf(shown), false},
                 {"page without pictures", slotOf(plain), true},
                 {"folder", slotOf(held), false},
                 {"empty folder", slotOf(empty), true},
                 {"folder far out", far, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Brings in the loads and makes the view, so a miss further down could only come from the
        // clip. Its rectangle also serves as the clip that lets everything through.
        const QImage settled = settle(c.slot);
        ASSERT_FALSE(PaintBands::takeMissed());
        // Drawn under a clip that lets all through, as every card is drawn
        // on the screen (the raster engine cuts outlines otherwise without one).
        const auto paint = [&](QPainter& p) { CardFaces::shared().face(c.slot).paint(p, c.slot); };
        const QImage whole = draw(c.slot.size, paint, settled.rect());
        // Bands of rows of a few heights, and small corners as a card left
        // bare by the cards in front of it shows.
        QList<QRect> clips;
        // For an image 625 pixels high, 13 gives 49 bands and 61 gives 11. The last band may reach
        // past the lower edge, which does no harm as nothing lies there to draw or copy.
        for (const int height : {13, 61})
            for (int y = 0; y < whole.height(); y += height) clips.append(QRect(0, y, whole.width(), height));
        // `c.corners` stands in the loop's condition, so cases without it add no tiles. An image
        // of 520 x 625 would get 10 across and 16 down, 160 in all.
        for (int y = 0; c.corners && y < whole.height(); y += 41)
            for (int x = 0; x < whole.width(); x += 53) clips.append(QRect(x, y, 53, 41));
        for (const QRect& clip : clips) {
            SCOPED_TRACE(QStringLiteral("clip %1, %2, %3 x %4")
                             .arg(clip.x())
                             .arg(clip.y())
                             .arg(clip.width())
                             .arg(clip.height())
                             .toStdString());
            QImage expected(whole.size(), whole.format());
            expected.fill(paper());
            {
                QPainter q(&expected);
                // Copies the pixels as they are instead of blending them over the paper, so inside
                // the clip the expected image is exactly the whole drawing.
                q.setCompositionMode(QPainter::CompositionMode_Source);
                q.drawImage(clip, whole, clip);
            }
            const PaintBands::InBand band;
            const QImage clipped = draw(c.slot.size, paint, clip);
            ASSERT_FALSE(PaintBands::takeMissed());
            ASSERT_EQ(differing(clipped, expected), "");
        }
    }
}

TEST_F(FacesInBands, WhatABandWouldStartIsLeftToTheMainThread)
{
    const QSizeF pageSize(176, 224), folderSize(224, 176);
    {
        SCOPED_TRACE("a page whose stamp changed reads its lines again, on the main thread");
        Node node = page(QStringLiteral("Notes"), doc(QStringLiteral("The first words."), false), 10);
        PageCardView face;
        // The node is captured by reference, so the stamp set on it further down reaches the same
        // view at the next drawing.
        const auto paint = [&](QPainter& p) { face.paint(p, QRectF(QPointF(), pageSize), node, 1, false, env); };
        const QImage before = settle(pageSize, paint);
        library->db()->run(QStringLiteral("UPDATE pages SET doc = ?, updated_at = 20 WHERE node_id = ?"),
                           {doc(QStringLiteral("Other words entirely, and more of them."), false), node.id});
        library->cardCaches().setStamp(node.id, 20);
        // With the kept lines dropped, the new words can only come from another read, which the
        // statement count then shows.
        library->cardCaches().forgetLines(node.id);
        node.updatedAt = Date::fromSeconds(20);
        const int statements = test::ExcerptReads::count();
        changes = 0;
        drawInBand(pageSize, paint);
        EXPECT_TRUE(PaintBands::takeMissed());
        finishLoads();
        EXPECT_EQ(test::ExcerptReads::count(), statements) << "a band reads nothing";
        EXPECT_EQ(changes, 0);
        const QImage after = settle(pageSize, paint);
        // Settling draws several times, yet the count may rise by just one: the lines are read
        // once for the new stamp and then reused.
        EXPECT_EQ(test::ExcerptReads::count(), statements + 1);
        EXPECT_NE(after, before) << "the new lines show";
        EXPECT_EQ(differing(drawInBand(pageSize, paint), after), "");
        EXPECT_FALSE(PaintBands::takeMissed());
    }
    {
        SCOPED_TRACE("an item dragged over a folder slides in, started on the main thread");
        const Node box = folder(QStringLiteral("Box"));
        const Node sheet = add(NodeKind::file, QStringLiteral("sheet.txt"), std::nullopt, QStringLiteral("text/plain"));
        const FolderPeek incoming{sheet.id, NodeKind::file, NodeColor::gray, QStringLiteral("text/plain"), sheet.title,
                                  {}};
        const QList<FolderPeek> peeks = library->folderPeeks(box.id);
        FolderCardView face;
        std::optional<FolderPeek> over;
        const auto paint = [&](QPainter& p) {
            face.paint(p, QRectF(QPointF(), folderSize), box, 3, peeks, 1, 0, false, 0, env, over);
        };
        // Settled with nothing held over the folder, so the view exists and the miss after `over`
        // is set comes from the slide alone.
        settle(folderSize, paint);
        over = incoming;
        changes = 0;
        drawInBand(folderSize, paint);
        EXPECT_TRUE(PaintBands::takeMissed());
        EXPECT_EQ(changes, 0) << "a band starts no slide, which would ask for its frames";
        // A single plain drawing instead of `settle`, which would go on drawing and might see the
        // slide through before the band below is tried.
        draw(folderSize, paint);
        ASSERT_GT(changes, 0) << "the main thread starts it";
        // While it moves a band misses (its place moves with the clock);
        // once it stands, bands draw it where the main thread does.
        drawInBand(folderSize, paint);
        EXPECT_TRUE(PaintBands::takeMissed());
        ASSERT_TRUE(test::waitUntil([&] {
            // Each try takes its own miss, so one from an earlier try cannot spoil the next, and
            // the wait ends at the first band that draws without one.
            drawInBand(folderSize, paint);
            return !PaintBands::takeMissed();
        }));
        EXPECT_EQ(differing(drawInBand(folderSize, paint), draw(folderSize, paint)), "");
        EXPECT_FALSE(PaintBands::takeMissed());
    }
    {
        SCOPED_TRACE("a folder whose peeks changed, and a fan whose members changed, keep their views");
        const Node box = folder(QStringLiteral("Crate"));
        // Kept in a variable that the painter captures by reference; the swap below changes what
        // the existing view is asked to draw without making a new one. The fan further down works
        // the same way.
        QList<FolderPeek> peeks = library->folderPeeks(box.id);
        FolderCardView folderFace;
        const auto paintFolder = [&](QPainter& p) {
            folderFace.paint(p, QRectF(QPointF(), folderSize), box, 3, peeks, 1, 0, false, 0, env);
        };
        settle(folderSize, paintFolder);
        const Node first = page(QStringLiteral("One"), doc(QStringLiteral("First."), false), 3);
        const Node second = page(QStringLiteral("Two"), doc(QStringLiteral("Second."), false), 4);
        CardSlot fan = fanOf({first, second});
        FanCardView fanFace;
        const auto paintFan = [&](QPainter& p) {
            fanFace.paint(p, QRectF(QPointF(), fan.size), *fan.fan, fan.members, fan.memberSizes, fan.size, 1, 1, false,
                          env);
        };
        settle(fan.size, paintFan);

        std::swap(peeks[0], peeks[2]);
        fan = fanOf({second, first});
        // Wrapping both painters in `std::function` gives the pairs one type, which the braced
        // list needs. The wrapped copies still refer to the swapped peeks and the new fan.
        for (const auto& [size, paint] : {std::pair{folderSize, std::function<void(QPainter&)>(paintFolder)},
                                          std::pair{fan.size, std::function<void(QPainter&)>(paintFan)}}) {
            drawInBand(size, paint);
            EXPECT_TRUE(PaintBands::takeMissed());
            const QImage whole = settle(size, paint);
            EXPECT_EQ(differing(drawInBand(size, paint), whole), "");
            EXPECT_FALSE(PaintBands::takeMissed());
        }
    }
}

TEST_F(FacesInBands, APeekInABandReadsOnlyWhatThePictureStoreKnowsAndLooksAgainLater)
{
    ImageStore::setTopFolder(dir.path() + QStringLiteral("/card-shots"));
    const Node box = add(NodeKind::folder, QStringLiteral("Trip"));
    QImage photo(QSize(400, 300), QImage::Format_RGB32);
    photo.fill(QColor(0xC8, 0xA7, 0x66));
    ASSERT_TRUE(photo.save(root + QStringLiteral("/photo.png")));
    const QString photoID = newNodeID();
    // Inserted directly because `add` has no argument for the file name that ties the node to the
    // picture just saved. The mime type therefore needs its own update.
    insertNode(photoID, box.id, NodeKind::file, QStringLiteral("photo.png"), QStringLiteral("a1"),
               QStringLiteral("photo.png"));
    library->db()->run(QStringLiteral("UPDATE nodes SET mime = 'image/png' WHERE id = ?"), {photoID});
    const Node site = add(NodeKind::link, QStringLiteral("Site"), box.id);
    library->cardCaches().addNativeShot(site.id);
    refresh();
    const CardSlot slot = slotOf(*library->node(box.id));
    // Both children must show as peeks, or the steps below would compare drawings that never
    // involve the photo or the website.
    ASSERT_EQ(slot.peeks.size(), 2);
    const QImage before = settle(slot);

    // A fact the store forgot is read on the main thread, not in a band.
    ImageStore::shared().forget(library->thumbURL(photoID));
    drawInBand(slot);
    EXPECT_TRUE(PaintBands::takeMissed());
    EXPECT_EQ(differing(settle(slot), before), "");

    // The website's picture arrives: a band draws what was known (none) and
    // keeps the look for it, which finds it once the bands are done.
    const QString shot = library->shotURL(site.id);
    // Saving an image does not make missing folders, so the path has to exist first.
    QDir().mkpath(QFileInfo(shot).absolutePath());
    QImage page(QSize(640, 900), QImage::Format_RGB32);
    page.fill(QColor(0x2F, 0x6F, 0xB5));
    ASSERT_TRUE(page.save(shot, "JPEG"));
    changes = 0;
    EXPECT_EQ(differing(drawInBand(slot), before), "");
    EXPECT_FALSE(PaintBands::takeMissed());
    finishLoads();
    EXPECT_EQ(changes, 0) << "nothing looked yet";
    PaintBands::runLater();
    ASSERT_TRUE(test::waitUntil([&] {
        // Running the kept look may only start a load, so each try lets the store finish its work
        // before it checks whether the change has been reported.
        ImageStore::shared().waitForWork();
        return changes > 0;
    }));
    EXPECT_NE(differing(settle(slot), before), "") << "the picture shows";
    ImageStore::setTopFolder(QString());
}

TEST_F(FacesInBands, TwoThreadsDrawingTheSameCardGiveTheMainThreadsPixels)
{
    const QString words = QStringLiteral("Beans, tomatoes and a row of sunflowers along the fence.");
    const Node shown = page(QStringLiteral("Garden"), doc(words, true), 10);
    const Node held = folder(QStringLiteral("Box"));
    // A title of blanks only, so the threads also draw a page whose title has nothing to show.
    const Node other = page(QStringLiteral("   "), doc(QStringLiteral("Ask about the water butt."), false), 11);
    const struct {
        const char* name;
        CardSlot slot;
    } cases[] = {{"page", slotOf(shown)}, {"folder", slotOf(held)}, {"fan", fanOf({shown, held, other})}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage whole = settle(c.slot);
        // Each thread writes to its own row and the rows are read after both joins, so the images
        // need no lock.
        QImage drawn[2][3];
        // Holds both threads until each has arrived, so that their drawings overlap. A latch can
        // be used only once, hence a new one for each case.
        std::latch start(2);
        const auto band = [&](int thread) {
            start.arrive_and_wait();
            for (QImage& image : drawn[thread]) image = drawInBand(c.slot);
        };
        std::thread one(band, 0), two(band, 1);
        // Both threads refer to locals of this loop, so they must end before it moves on. The miss
        // flag is also read only now, when no band can still be drawing.
        one.join();
        two.join();
        EXPECT_FALSE(PaintBands::takeMissed());
        for (const auto& thread : drawn)
            for (const QImage& image : thread) EXPECT_EQ(differing(image, whole), "");
        // Whatever the bands put off is run and loaded before the last drawing, so a lasting
        // effect of theirs would show up in its pixels.
        PaintBands::runLater();
        finishLoads();
        EXPECT_EQ(differing(draw(c.slot), whole), "") << "the bands changed nothing the main thread draws from";
    }
}

} // namespace
} // namespace corbelia
