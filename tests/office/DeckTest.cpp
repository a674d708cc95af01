/*
 * Builds small presentation packages in memory, or opens the charts.pptx fixture, and checks what
 * Deck reports of slides, sizes, relationships, themes and pictures. A Package maps part paths to
 * bytes; rels() and presentation() write the XML, basic() joins them into a deck that opens, and a
 * test then erases or replaces the part it is about before it calls bytes(). The picture checks
 * compare QImage cache keys to tell a cached image from a new decoding, so the order of their
 * picture() calls matters. The last test shares one deck among six threads.
 */
#include "office/slides/Deck.h"
#include "support/SourcePlaces.h"

#include "platform/ZipWriter.h"
#include "support/TestSupport.h"

#include <QBuffer>
#include <QImageWriter>

#include <atomic>
#include <latch>
#include <map>
#include <set>
#include <thread>

#include <gtest/gtest.h>

using namespace corbelia;

namespace {

const char* relsNS = "http://schemas.openxmlformats.org/package/2006/relationships";
const char* officeDocument = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument";
const char* slideType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/slide";

// Values go in unescaped, so they must already be valid inside an XML attribute. The extra text
// follows the items raw, which lets a test write what the tuples can't express, such as a
// TargetMode or a Relationship with no Target.
QByteArray rels(const QList<std::tuple<QString, QString, QString>>& items, const QString& extra = {})
{
    QString xml = QString("<Relationships xmlns=\"%1\">").arg(relsNS);
    for (const auto& [id, type, target] : items)
        xml += QString("<Relationship Id=\"%1\" Type=\"%2\" Target=\"%3\"/>").arg(id, type, target);
    return (xml + extra + "</Relationships>").toUtf8();
}

// The root is a qualified name, prefix included. Only p and r are declared as prefixes, so a root
// with another prefix needs the declaration renamed afterwards.
QByteArray presentation(const QString& inner, const QString& root = "p:presentation",
                        const QString& ns = "http://schemas.openxmlformats.org/presentationml/2006/main")
{
    // The namespace is bound both to p and as the default, so inner elements belong to it with or
    // without the prefix.
    return QString("<%1 xmlns:p=\"%2\" xmlns=\"%2\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">%3</%1>")
        .arg(root, ns, inner)
        .toUtf8();
}

// A map, so that a test can overwrite or erase one part by its path. Each call of bytes() zips the
// parts as they are then; later changes don't reach bytes already taken.
struct Package {
    std::map<QString, QByteArray> parts;
    QByteArray bytes() const
    {
        ZipWriter w;
        for (const auto& [path, data] : parts)
            w.add(path, data);
        return w.finish();
    }
};

// A package with the given main part and two slides listed.
Package basic(const QString& inner = "<p:sldIdLst><p:sldId id=\"256\" r:id=\"rId2\"/><p:sldId id=\"257\" r:id=\"rId3\"/></p:sldIdLst>")
{
    // The inner XML replaces the default slide list, so a caller that passes its own must list
    // rId2 or rId3 again if the deck is to open.
    Package p;
    p.parts["_rels/.rels"] = rels({{"rId1", officeDocument, "ppt/presentation.xml"}});
    p.parts["ppt/presentation.xml"] = presentation(inner);
    // One target is relative to ppt/ and the other starts at the package root, so decks built here
    // pass through both ways of resolving a path.
    p.parts["ppt/_rels/presentation.xml.rels"] = rels({{"rId2", slideType, "slides/slide1.xml"}, {"rId3", slideType, "/ppt/slides/slide2.xml"}});
    p.parts["ppt/slides/slide1.xml"] = presentation("", "p:sld");
    p.parts["ppt/slides/slide2.xml"] = presentation("", "p:sld");
    return p;
}

QString fixture(const char* name)
{
    return test::sourcePath(u"tests/office/fixtures/") + QString::fromLatin1(name);
}

QByteArray png(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    // The buffer writes straight into this array, so it holds the whole PNG once the writer has
    // run.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "PNG");
    // Small on disk, however large decoded: pictures past the deck's part
    // cap are never decoded at all.
    writer.setQuality(0);
    writer.write(image);
    return bytes;
}

} // namespace

TEST(DeckTest, OpensWhatProducersWrite)
{
    const auto deck = Deck::open(fixture("charts.pptx"));
    ASSERT_TRUE(deck);
    EXPECT_EQ(deck->slides().size(), 7);
    EXPECT_EQ(deck->slides().first(), "ppt/slides/slide1.xml");
    EXPECT_NEAR(deck->size().width(), 720, 0.01);
    EXPECT_NEAR(deck->size().height(), 405, 0.01);
    // Each step looks up the relationships of the part found by the step before: slide to layout,
    // layout to master, master to theme. The assertions stop the test before an empty result is
    // dereferenced.
    const auto layout = deck->related(deck->slides().first(), "slideLayout");
    ASSERT_TRUE(layout);
    const auto master = deck->related(*layout, "slideMaster");
    ASSERT_TRUE(master);
    const auto themePath = deck->related(*master, "theme");
    ASSERT_TRUE(themePath);
    EXPECT_TRUE(deck->theme(*themePath).colors.contains("accent1"));
    EXPECT_TRUE(deck->part(*master));
    EXPECT_EQ(deck->part(*master), deck->part(*master)); // cached
    // readPart() goes round the cache that part() uses, so two calls give two different results.
    EXPECT_NE(deck->readPart(*master), deck->readPart(*master));

    // The picture slide holds the LibreOffice EMF: it decodes through the metafile player.
    const auto media = deck->relations(deck->slides().last());
    QString emf;
    for (const auto& r : media)
        if (r.target.endsWith(".emf"))
            emf = r.target;
    ASSERT_FALSE(emf.isEmpty());
    // 300 rounds up to a decoding size of 512. A metafile is drawn to that size, so its longer
    // side is exactly 512, whichever side that is.
    const QImage picture = deck->picture(emf, 300);
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(std::max(picture.width(), picture.height()), 512);
}

// A deck opens when the main part's root is a presentation element in one of the two known
// namespaces and at least one listed slide resolves.
TEST(DeckTest, OpeningRules)
{
    Package noRels = basic();
    // With no package relationships to name the main part, the deck must still open from
    // ppt/presentation.xml.
    noRels.parts.erase("_rels/.rels");
    EXPECT_TRUE(Deck::open(noRels.bytes()));

    for (const char* ns : {"http://schemas.openxmlformats.org/presentationml/2006/main", "http://purl.oclc.org/ooxml/presentationml/main"}) {
        Package p = basic();
        // The root carries the prefix x and the list has none, so this passes only if elements are
        // matched by namespace and local name, not by the letter p.
        p.parts["ppt/presentation.xml"] = presentation("<sldIdLst><sldId r:id=\"rId2\"/></sldIdLst>", "x:presentation", ns)
                                              .replace("xmlns:p=", "xmlns:x=");
        EXPECT_TRUE(Deck::open(p.bytes())) << ns;
    }
    Package other = basic();
    other.parts["ppt/presentation.xml"] = presentation("<p:sldIdLst><p:sldId r:id=\"rId2\"/></p:sldIdLst>", "p:presentation", "urn:other");
    EXPECT_FALSE(Deck::open(other.bytes()));
    Package wrongName = basic();
    wrongName.parts["ppt/presentation.xml"] = presentation("<p:sldIdLst><p:sldId r:id=\"rId2\"/></p:sldIdLst>", "p:document");
    EXPECT_FALSE(Deck::open(wrongName.bytes()));

    EXPECT_FALSE(Deck::open(QByteArray("not a zip at all")));
    // rId9 has no relationship and the second entry has no id, so no slide resolves and the deck
    // is refused.
    EXPECT_FALSE(Deck::open(basic("<p:sldIdLst><p:sldId r:id=\"rId9\"/><p:sldId/></p:sldIdLst>").bytes()));

    // Unresolved ids are skipped, the rest keep their order.
    const auto some = Deck::open(basic("<p:sldIdLst><p:sldId r:id=\"rId3\"/><p:sldId r:id=\"rId9\"/><p:sldId r:id=\"rId2\"/></p:sldIdLst>").bytes());
    ASSERT_TRUE(some);
    EXPECT_EQ(some->slides(), QStringList({"ppt/slides/slide2.xml", "ppt/slides/slide1.xml"}));

    // XML that breaks off after the slide list still opens.
    Package broken = basic();
    broken.parts["ppt/presentation.xml"] = presentation("<p:sldIdLst><p:sldId r:id=\"rId2\"/></p:sldIdLst><p:sldSz cx=").left(330);
    broken.parts["ppt/presentation.xml"].chop(0);
    const QByteArray cut = presentation("<p:sldIdLst><p:sldId r:id=\"rId2\"/></p:sldIdLst><p:notesSz");
    // Keeps six characters of the last tag, so the text ends in the middle of "<p:not", after the
    // slide list has been closed.
    broken.parts["ppt/presentation.xml"] = cut.left(cut.indexOf("<p:notesSz") + 6);
    const auto partial = Deck::open(broken.bytes());
    ASSERT_TRUE(partial);
    EXPECT_EQ(partial->slides().size(), 1);
}

TEST(DeckTest, SlideSizes)
{
    // Sizes are stored in EMU, 12,700 to the point: 12192000 / 12700 = 960. With no size element
    // the slide is 720 by 540, an absent attribute takes its own default, and zero or negative
    // values become 1. The fractional cx must give exactly 720, which is also the default width.
    const std::tuple<const char*, double, double> cases[] = {
        {"", 720, 540},
        {"<p:sldSz cx=\"12192000\" cy=\"6858000\"/>", 960, 540},
        {"<p:sldSz cx=\"0\" cy=\"6858000\"/>", 1, 540},
        {"<p:sldSz cx=\"9144000.5\" cy=\"1270000\"/>", 720, 100},
        {"<p:sldSz cy=\"-5\"/>", 720, 1},
    };
    for (const auto& [size, w, h] : cases) {
        const auto deck = Deck::open(basic(QString("<p:sldIdLst><p:sldId r:id=\"rId2\"/></p:sldIdLst>") + size).bytes());
        ASSERT_TRUE(deck) << size;
        EXPECT_DOUBLE_EQ(deck->size().width(), w) << size;
        EXPECT_DOUBLE_EQ(deck->size().height(), h) << size;
    }
}

TEST(DeckTest, RelationshipsAndPaths)
{
    Package p = basic();
    // Targets resolve against the folder of the part that owns them, here ppt/slides, so
    // "../media/image1.png" becomes "ppt/media/image1.png". Empty and "." segments drop out, as
    // rId3 shows.
    p.parts["ppt/slides/_rels/slide1.xml.rels"] =
        rels({{"rId1", "http://x/image", "../media/image1.png"}, {"rId2", "http://x/slideLayout", "/ppt/slideLayouts/l.xml"},
              {"rId3", "a", "media//./a.png"}, {"rId1", "http://x/image", "../media/image2.png"}},
             "<Relationship Id=\"rId4\" Type=\"http://x/hyperlink\" Target=\"https://example.com/a b\" TargetMode=\"External\"/>"
             "<Relationship Id=\"rId5\"/><Other Id=\"rId6\" Target=\"x.xml\"/>");
    const auto deck = Deck::open(p.bytes());
    ASSERT_TRUE(deck);
    const Deck::Relations r = deck->relations("ppt/slides/slide1.xml");
    EXPECT_EQ(r.value("rId1").target, "ppt/media/image2.png"); // the later one wins
    EXPECT_EQ(r.value("rId2").target, "ppt/slideLayouts/l.xml");
    EXPECT_EQ(r.value("rId3").target, "ppt/slides/media/a.png");
    // An external target is kept as written, space included, and not resolved as a path.
    EXPECT_EQ(r.value("rId4").target, "https://example.com/a b");
    // An entry without a target is dropped, while rId6 is kept with an empty type although its
    // element is not named Relationship.
    EXPECT_FALSE(r.contains("rId5"));
    EXPECT_EQ(r.value("rId6").target, "ppt/slides/x.xml");
    EXPECT_EQ(r.value("rId6").type, "");
    EXPECT_EQ(deck->related("ppt/slides/slide1.xml", "slideLayout"), QString("ppt/slideLayouts/l.xml"));
    // A type is matched by its whole last segment, so "layout" doesn't find ".../slideLayout".
    EXPECT_EQ(deck->related("ppt/slides/slide1.xml", "layout"), std::nullopt);
    EXPECT_TRUE(deck->relations("ppt/slides/slide2.xml").isEmpty());
    EXPECT_FALSE(deck->part("ppt/missing.xml"));
    // A theme part that doesn't exist still gives a full set of twelve colours, so callers need no
    // special case.
    EXPECT_EQ(deck->theme("ppt/theme/none.xml").colors.size(), 12);

    const std::tuple<const char*, const char*> paths[] = {
        {"ppt/presentation.xml", "ppt/_rels/presentation.xml.rels"},
        {"slide.xml", "_rels/slide.xml.rels"},
        {"ppt/slides/slide1.xml", "ppt/slides/_rels/slide1.xml.rels"},
    };
    for (const auto& [part, want] : paths)
        EXPECT_EQ(Deck::relationshipsPath(part), want);
    // The first ".." reaches the package root and the second has nothing left to climb, so it is
    // ignored.
    EXPECT_EQ(Deck::resolvePath("../../x.xml", "ppt"), "x.xml");
    EXPECT_EQ(Deck::resolvePath("/ppt/media/image1.png", "a/b"), "ppt/media/image1.png");
}

TEST(DeckTest, PictureSizesAndTheirCache)
{
    // The size asked for rounds up to a power of two, and to 64 at least: 64 stays 64, 65 becomes
    // 128.
    const std::pair<int, int> sizes[] = {{0, 64}, {1, 64}, {10, 64}, {64, 64}, {65, 128}, {100, 128}, {1024, 1024}, {1025, 2048}};
    for (const auto& [pixels, want] : sizes)
        EXPECT_EQ(Deck::decodingSize(pixels), want) << pixels;

    // Three pictures of about 40 MiB each once decoded, and one of 100 MiB.
    Package p = basic();
    p.parts["ppt/media/a.png"] = png(3300, 3300);
    p.parts["ppt/media/b.png"] = png(3300, 3300);
    p.parts["ppt/media/big.png"] = png(5200, 5200);
    // If the file were past the part limit it would not be decoded, and the budget check at the
    // end would have nothing to work on.
    ASSERT_LT(p.parts["ppt/media/big.png"].size(), Deck::partLimit);
    p.parts["ppt/media/small.png"] = png(300, 200);
    p.parts["ppt/media/junk.png"] = QByteArray("\x89PNG\r\n\x1a\n broken", 16);
    p.parts["ppt/media/text.bin"] = QByteArray(200, 'z');
    const auto deck = Deck::open(p.bytes());
    ASSERT_TRUE(deck);

    const QImage small = deck->picture("ppt/media/small.png", 100);
    // 100 rounds up to 128 for the longer side; the other follows in proportion, 200 * 128 / 300 =
    // 85.
    EXPECT_EQ(small.size(), QSize(128, 85)); // decoded straight to the size asked
    // 65 also rounds to 128, so it meets the same cache entry. Copies of one QImage share a cache
    // key, and a new decoding has another.
    EXPECT_EQ(deck->picture("ppt/media/small.png", 65).cacheKey(), small.cacheKey());
    const QImage whole = deck->picture("ppt/media/small.png", 4096);
    EXPECT_TRUE(whole.size() == QSize(300, 200)); // never enlarged
    EXPECT_NE(whole.cacheKey(), small.cacheKey());
    EXPECT_EQ(deck->picture("ppt/media/small.png", 3000).cacheKey(), whole.cacheKey());
    EXPECT_TRUE(deck->picture("ppt/media/junk.png", 100).isNull());
    EXPECT_TRUE(deck->picture("ppt/media/text.bin", 100).isNull());
    EXPECT_TRUE(deck->picture("ppt/media/missing.png", 100).isNull());

    // A picture served again is the one decoded before while the cache
    // holds it, and a new decoding once it was let go.
    const QImage a = deck->picture("ppt/media/a.png", 4096);
    ASSERT_FALSE(a.isNull());
    const QImage b = deck->picture("ppt/media/b.png", 4096); // evicts everything older
    ASSERT_FALSE(b.isNull());
    // Asked for before the evicted pictures, because each new decoding below may push something
    // out of the cache.
    EXPECT_EQ(deck->picture("ppt/media/b.png", 4096).cacheKey(), b.cacheKey());
    EXPECT_NE(deck->picture("ppt/media/small.png", 100).cacheKey(), small.cacheKey());
    EXPECT_NE(deck->picture("ppt/media/a.png", 4096).cacheKey(), a.cacheKey());
    const QImage big = deck->picture("ppt/media/big.png", 8192);
    ASSERT_FALSE(big.isNull());
    // 5200 * 5200 pixels of four bytes make 108,160,000 bytes, more than the whole budget; a
    // picture this large must still be kept while it is the newest.
    EXPECT_GT(qint64(big.sizeInBytes()), Deck::pictureBudget);
    EXPECT_EQ(deck->picture("ppt/media/big.png", 8192).cacheKey(), big.cacheKey()); // alone over the budget, kept
}

TEST(DeckTest, OneDeckServesManyThreads)
{
    const auto deck = Deck::open(fixture("charts.pptx"));
    ASSERT_TRUE(deck);
    QString emf;
    for (const auto& r : deck->relations(deck->slides().last()))
        if (r.target.endsWith(".emf"))
            emf = r.target;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    // The decodings each thread was given, by size.
    std::vector<std::map<int, std::set<qint64>>> served(6);
    // All of them ask for the first size at once, so that several decode it
    // side by side.
    std::latch start(6);
    // The thread number is captured by value because the loop goes on changing it. The rest is
    // captured by reference and outlives the threads, which are joined below.
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&, t] {
            // The latch count must equal the number of threads; with fewer arrivals all of them
            // would wait here for good.
            start.arrive_and_wait();
            for (int i = 0; i < 20; ++i) {
                // Adding the thread number starts the threads on different slides, so different
                // parts are read at the same moment.
                const QString slide = deck->slides().at((t + i) % deck->slides().size());
                const auto layout = deck->related(slide, "slideLayout");
                if (!layout || !deck->part(*layout) || !deck->theme("ppt/theme/theme1.xml").colors.contains("accent1"))
                    ++failures;
                // Runs through 64, 128, 256 and 512, which are decoding sizes already, so each
                // size stands for one cache entry. Twenty rounds ask for each of them five times.
                const int size = 64 << (i % 4);
                const QImage picture = deck->picture(emf, size);
                if (picture.isNull())
                    ++failures;
                // Each thread writes only to its own map, and the vector never grows, so no lock
                // is needed.
                served[t][size].insert(picture.cacheKey());
            }
        });
    // The maps are read without a lock further down, so the threads must have ended first.
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
    // Each size was one decoding for every thread, the one still cached:
    // one decoded alongside it was given to nobody and replaced nothing.
    for (int i = 0; i < 4; ++i) {
        const int size = 64 << i;
        std::set<qint64> given;
        for (const auto& keys : served) given.insert(keys.at(size).begin(), keys.at(size).end());
        EXPECT_EQ(given, std::set<qint64>{deck->picture(emf, size).cacheKey()}) << size;
    }
}
