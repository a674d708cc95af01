#include "canvas/CanvasScreenFixture.h"

#include "canvas/cards/CardTitle.h"
#include "canvas/cards/PageCardView.h"
#include "canvas/cards/TextHeads.h"
#include "canvas/cards/TextPictures.h"
#include "canvas/view/CardLayer.h"
#include "interface/Fonts.h"
#include "library/CardGeometry.h"
#include "library/SQLite.h"
#include "media/ImageStore.h"
#include "pages/document/PageServices.h"
#include "platform/MemoryPressure.h"
#include "support/PageDocs.h"
#include "support/PixelPaths.h"

#include <QDirIterator>
#include <QFile>
#include <QFontDatabase>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace corbelia::test {

namespace {

// A page's document: a heading, `paragraphs` paragraphs (long ones wrap
// past the card's foot, where it fades), and a picture when asked.
QString pageDoc(const QString& heading, int paragraphs, bool longOnes, bool picture)
{
    const auto text = [](const QString& words) { return QJsonArray{QJsonObject{{"type", "text"}, {"text", words}}}; };
    QJsonArray content{
        QJsonObject{{"type", "heading"}, {"attrs", QJsonObject{{"level", 2}}}, {"content", text(heading)}}};
    for (int i = 0; i < paragraphs; ++i) {
        QString words = QStringLiteral("Beans, tomatoes and sunflowers %1; watered at 06:%2.").arg(i).arg(10 + i);
        if (longOnes) words += QStringLiteral(" What was planted, watered and picked this week, and what comes next.");
        content.append(QJsonObject{{"type", "paragraph"}, {"content", text(words)}});
    }
    if (picture) content.append(test::pictureBlock());
    return QString::fromUtf8(QJsonDocument(QJsonObject{{"type", "doc"}, {"content", content}}).toJson());
}

bool sameBits(const QImage& a, const QImage& b)
{
    if (a.size() != b.size() || a.format() != b.format()) return false;
    for (int y = 0; y < a.height(); ++y)
        if (std::memcmp(a.constScanLine(y), b.constScanLine(y), size_t(a.width()) * 4) != 0) return false;
    return true;
}

// Where two drawings differ, in words; empty when their bits are the same.
std::string differing(const QImage& a, const QImage& b)
{
    if (a.size() != b.size()) return "sizes differ";
    QRect box;
    int pixels = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* p = reinterpret_cast<const quint32*>(a.constScanLine(y));
        const auto* q = reinterpret_cast<const quint32*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            if (p[x] != q[x]) {
                box |= QRect(x, y, 1, 1);
                ++pixels;
            }
    }
    if (pixels == 0) return {};
    return QStringLiteral("%1 pixels in %2 x %3 from (%4, %5)")
        .arg(pixels)
        .arg(box.width())
        .arg(box.height())
        .arg(box.x())
        .arg(box.y())
        .toStdString();
}

// Lays out more texts than the laid-out texts keep, `times` over: each time
// they are all let go of and laid out again as they are drawn next, under
// new numbers, so that the text pictures are made again too.
void layOutOtherTexts(int times)
{
    const QFont font = interFont(11, 400);
    for (int i = 0; i < times * 8002; ++i) {
        CardText text = CardText::line(QStringLiteral("other %1").arg(i), font, Qt::black, 11, 1.3);
        (void)text.laidOut(100);
    }
}

} // namespace

// Twelve page cards and twelve file cards, every kind of content they
// show, packed so that their edges and shadows overlap, two lifted and
// three selected: drawn at zoom 1 at one and two pixels a point (1.1 and
// 2.2 pixels a canvas unit).
class CardViewPaths : public CanvasScreenTest {
protected:
    void SetUp() override
    {
        CanvasScreenTest::SetUp();
        PageServices::registerWithLibrary(); // pages' excerpts read from their documents
        CardGeometry::setLibrary(library.get());
        ImageStore::setTopFolder(dir.path() + QStringLiteral("/card-shots"));
        for (int i = 0; i < 24; ++i) {
            const QPointF at((i % 6 - 2.5) * 160, (i / 6 - 1.5) * 200);
            if (i % 2 == 0)
                addPage(i / 2, at);
            else
                addFile(i / 2, at);
        }
        refresh();
        model->setViewport(view);
        model->moveCamera({0, 0, 1}, false, std::nullopt);
        settle();
        screen->resize(view.toSize());
        ASSERT_EQ(model->cards().size(), 24);
        model->select({pages[1].id, pages[4].id, files[2].id}, true);
    }
    void TearDown() override
    {
        ImageStore::shared().waitForWork();
        QCoreApplication::processEvents();
        ImageStore::setTopFolder(QString());
        CardGeometry::setLibrary(nullptr);
        CanvasScreenTest::TearDown();
    }

    void addPage(int i, QPointF at)
    {
        const Node made = add(NodeKind::page, at, std::nullopt,
                              i == 5 ? QStringLiteral("A title long enough to wrap onto a second line")
                                     : QStringLiteral("Page %1").arg(i));
        setDoc(made.id, pageDoc(QStringLiteral("Week %1").arg(i), i % 5, i % 4 == 1, i % 3 == 0), 10 + i);
        pages.append(made);
    }
    void setDoc(const QString& id, const QString& doc, double stamp)
    {
        SQLite& db = *library->db();
        db.run(QStringLiteral("INSERT OR REPLACE INTO pages (node_id, doc, updated_at) VALUES (?, ?, ?)"),
               {id, doc, stamp});
        db.run(QStringLiteral("UPDATE nodes SET updated_at = ? WHERE id = ?"), {stamp, id});
        library->cardCaches().setStamp(id, stamp);
    }
    void addFile(int i, QPointF at)
    {
        static const struct {
            const char* name;
            const char* mime;
            QByteArray bytes;
        } kinds[] = {
            {"notes.txt", "text/plain", "Line one of the notes\nline two\n\tand an indented third\n"},
            {"plan.md", "text/markdown", "# Plan\n\n- beds along the fence\n- beans, peas\n\n**Water** at 06:30\n"},
            {"yield.csv", "text/csv", "week,beans,peas\n1,12,30\n2,15,28\n3,19,31\n"},
            {"data.bin", "application/octet-stream", QByteArray(300, 'x')},
        };
        const auto& kind = kinds[i % 4];
        const QString name = QStringLiteral("%1-%2").arg(i).arg(QLatin1String(kind.name));
        QFile file(root + QLatin1Char('/') + name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(kind.bytes.repeated(1 + i % 3));
        file.close();
        const Node made = add(NodeKind::file, at, std::nullopt, name);
        library->db()->run(QStringLiteral("UPDATE nodes SET path = ?, mime = ?, byte_size = ? WHERE id = ?"),
                           {name, QString::fromLatin1(kind.mime), file.size(), made.id});
        files.append(made);
    }

    // The loads asked for in the last frame: those a turn of the main loop
    // sends off, then their answers, which come back through it.
    void finishLoads()
    {
        QCoreApplication::processEvents();
        ImageStore::shared().waitForWork();
        PageCardView::waitForLoads();
        TextHeads::waitForLoads();
        CardGeometry::queue().waitForDone();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    // The cards drawn as the screen draws them, at `ratio` device pixels a
    // screen point; the screen drawn first sets up their slots and faces.
    QImage draw(double ratio)
    {
        {
            QImage shown(view.toSize(), QImage::Format_ARGB32_Premultiplied);
            QPainter painter(&shown);
            screen->render(&painter, QPoint(), QRegion(), QWidget::DrawWindowBackground);
        }
        QList<CardSlot> slots = screen->drawnSlots();
        EXPECT_EQ(slots.size(), 24);
        // A page and a file lifted: drawn faded over their shadows.
        for (const qsizetype k : {qsizetype(6), qsizetype(9)})
            if (k < slots.size()) slots[k].dragging = true;
        QImage image((view * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(QColor(0xF7, 0xF6, 0xF3));
        QPainter painter(&image);
        CardLayer::paint(painter, CardLayer::plan(painter, *model, slots), slots);
        painter.end();
        TextPictures::shared().frameDone();
        return image;
    }
    // Drawn until the faces' loads are in and two frames in a row give the
    // same bits: the text drawn again is kept as pictures from then on.
    QImage settled(double ratio)
    {
        QImage last;
        for (int round = 0; round < 12; ++round) {
            finishLoads();
            QImage image = draw(ratio);
            if (round > 0 && sameBits(image, last)) return image;
            last = std::move(image);
        }
        ADD_FAILURE() << "the faces never drew the same twice";
        return last;
    }

    const QSizeF view{1100, 950};
    QList<Node> pages, files;
};

// Each faster path draws the faces to the plain path's bits, the text
// pictures made on it too: the laid-out texts let go of first, their
// pictures are made again under new numbers.
TEST_F(CardViewPaths, EveryPathDrawsThePlainPathsFaces)
{
    const std::vector<PixelPath> faster = fasterPixelPaths();
    if (faster.empty()) GTEST_SKIP() << "this processor has only the plain path";
    const double ratios[] = {1.0, 2.0};
    std::vector<QImage> plain;
    {
        const ScopedPixelPath on(PixelPath::plain);
        layOutOtherTexts(1);
        for (const double ratio : ratios) plain.push_back(settled(ratio));
    }
    for (const PixelPath path : faster) {
        const ScopedPixelPath on(path);
        layOutOtherTexts(1);
        for (size_t i = 0; i < std::size(ratios); ++i)
            EXPECT_EQ(differing(settled(ratios[i]), plain[i]), "") << nameOf(path) << " at " << ratios[i];
    }
}

// Whatever the caches the faces draw from let go of, the cards are drawn
// again to the same bits; and a page's text changed after that shows as
// the new text: what a card kept of its old lines' layouts is not read,
// the cards drawn as new faces draw it the same.
TEST_F(CardViewPaths, CardsDrawnAgainAfterTheirCachesAreEmptiedAreTheSameAndShowNewText)
{
    // Qt lets go of its fonts' engines and glyph caches when an application
    // font comes or goes: one of the machine's fonts, added and taken away.
    QByteArray fontBytes;
    for (const QString& name : {QStringLiteral("DejaVuSans.ttf"), QStringLiteral("*.ttf")})
        for (QDirIterator it(QStringLiteral("/usr/share/fonts"), {name}, QDir::Files, QDirIterator::Subdirectories);
             it.hasNext() && fontBytes.isEmpty();) {
            QFile file(it.next());
            if (file.open(QIODevice::ReadOnly)) fontBytes = file.readAll();
        }
    const struct {
        const char* name;
        std::function<void()> empty;
    } emptyings[] = {
        {"a critical memory pressure word", [] { MemoryPressure::post(MemoryPressure::Level::critical); }},
        {"Qt's font caches emptied",
         [&] {
             if (fontBytes.isEmpty()) return; // no font to add here: nothing is emptied
             const int id = QFontDatabase::addApplicationFontFromData(fontBytes);
             ASSERT_GE(id, 0);
             EXPECT_TRUE(QFontDatabase::removeApplicationFont(id));
         }},
        // Twice over: the layouts a card kept are freed, not only retired.
        {"the laid-out texts let go of twice", [] { layOutOtherTexts(2); }},
        {"the faces' kept state let go of", [] { CardFaces::shared().retain({}); }},
        {"drawn at another scale between", [&] { settled(2); }},
    };
    QImage before = settled(1);
    int edit = 0;
    for (const auto& e : emptyings) {
        SCOPED_TRACE(e.name);
        e.empty();
        EXPECT_EQ(differing(settled(1), before), "");
        // Emptied again, then a page's lines and another's heading change.
        e.empty();
        ++edit;
        QString lines = pageDoc(QStringLiteral("Week 0"), 2, false, false);
        lines.replace(QStringLiteral("Beans"), QStringLiteral("Peas %1").arg(edit));
        ASSERT_TRUE(library->savePage(pages[0].id, lines));
        ASSERT_TRUE(library->savePage(pages[3].id, pageDoc(QStringLiteral("Edited %1").arg(edit), 3, false, true)));
        // Until the cards drawn are of the pages as saved.
        ASSERT_TRUE(waitUntil([&] {
            library->waitForPageWrites();
            draw(1);
            for (const CardSlot& slot : screen->drawnSlots())
                if (slot.node.id == pages[0].id || slot.node.id == pages[3].id)
                    if (slot.node.updatedAt != library->node(slot.node.id)->updatedAt) return false;
            return true;
        }));
        const QImage changed = settled(1);
        EXPECT_NE(differing(changed, before), "");
        CardFaces::shared().retain({});
        before = settled(1);
        EXPECT_EQ(differing(changed, before), "") << "the cards drawn again as new faces";
    }
}

} // namespace corbelia::test
