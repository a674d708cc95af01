#include "office/slides/MetaCanvas.h"
#include "support/SourcePlaces.h"

#include "support/TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QRandomGenerator>
#include <QtEndian>

#include <gtest/gtest.h>

using namespace corbelia;

namespace {

QString fixture(const char* name)
{
    return test::sourcePath(u"tests/office/fixtures/") + QString::fromLatin1(name);
}

void saveShot(const QImage& image, const char* name)
{
    QDir().mkpath(test::buildDir() + "/shots");
    image.save(test::buildDir() + "/shots/" + name);
}

// Writes metafile records by hand, for the records and the damage no
// producer writes on purpose.
class Writer {
public:
    void u32(quint32 v) { append<quint32>(v); }
    void i32(qint32 v) { append<qint32>(v); }
    void u16(quint16 v) { append<quint16>(v); }
    void i16(qint16 v) { append<qint16>(v); }
    void f32(float v)
    {
        quint32 bits;
        std::memcpy(&bits, &v, 4);
        u32(bits);
    }
    void raw(const QByteArray& b) { data += b; }
    QByteArray data;

private:
    template <typename T>
    void append(T v)
    {
        char b[sizeof(T)];
        qToLittleEndian<T>(v, b);
        data.append(b, sizeof(T));
    }
};

// An EMF whose frame is its bounds (no millimetre sizes): 0,0 to w-1,h-1.
class Emf {
public:
    explicit Emf(int w = 100, int h = 50)
    {
        m_w.u32(1);
        m_w.u32(88);
        for (int v : {0, 0, w - 1, h - 1, 0, 0, 0, 0})
            m_w.i32(v);
        m_w.u32(0x464D4520);
        m_w.u32(0x10000);
        m_w.u32(0); // bytes, patched
        m_w.u32(0);
        m_w.u16(0);
        m_w.u16(0);
        for (int i = 0; i < 3; ++i)
            m_w.u32(0);
        for (int i = 0; i < 4; ++i)
            m_w.i32(0); // device and millimetre sizes: unusable
    }
    Emf& rec(quint32 type, std::initializer_list<qint64> words)
    {
        m_w.u32(type);
        m_w.u32(quint32(8 + 4 * words.size()));
        for (qint64 v : words)
            m_w.u32(quint32(v));
        return *this;
    }
    Emf& bytes(const QByteArray& record)
    {
        m_w.raw(record);
        return *this;
    }
    QByteArray finish()
    {
        rec(14, {0, 0, 20});
        QByteArray d = m_w.data;
        qToLittleEndian<quint32>(quint32(d.size()), d.data() + 48);
        return d;
    }

private:
    Writer m_w;
};

// A placeable WMF with the given bounding box.
class Wmf {
public:
    Wmf(qint16 right = 100, qint16 bottom = 50)
    {
        m_w.u32(0x9AC6CDD7);
        m_w.u16(0);
        for (qint16 v : {qint16(0), qint16(0), right, bottom})
            m_w.i16(v);
        m_w.u16(1440);
        m_w.u32(0);
        m_w.u16(0);
        m_w.u16(1);
        m_w.u16(9); // header size in words
        m_w.u16(0x300);
        m_w.u32(0);
        m_w.u16(0);
        m_w.u32(0);
        m_w.u16(0);
    }
    Wmf& rec(quint16 function, std::initializer_list<qint64> words)
    {
        m_w.u32(quint32(3 + words.size()));
        m_w.u16(function);
        for (qint64 v : words)
            m_w.u16(quint16(v));
        return *this;
    }
    QByteArray finish()
    {
        rec(0, {});
        return m_w.data;
    }

private:
    Writer m_w;
};

quint32 rgb(int r, int g, int b)
{
    return quint32(r) | quint32(g) << 8 | quint32(b) << 16;
}

QRgb at(const QImage& image, int x, int y)
{
    return image.pixel(x, y);
}

constexpr QRgb red = 0xFFFF0000, white = 0xFFFFFFFF, black = 0xFF000000;

// A 2 x 2 24-bit bitmap: a BITMAPINFOHEADER and its bits.
std::pair<QByteArray, QByteArray> tinyBitmap(QRgb colour)
{
    Writer info;
    info.u32(40);
    info.i32(2);
    info.i32(2);
    info.u16(1);
    info.u16(24);
    for (int i = 0; i < 6; ++i)
        info.u32(0);
    QByteArray bits;
    for (int row = 0; row < 2; ++row) {
        for (int i = 0; i < 2; ++i)
            {
                bits.append(char(qBlue(colour)));
                bits.append(char(qGreen(colour)));
                bits.append(char(qRed(colour)));
            }
        bits += QByteArray(2, '\0');
    }
    return {info.data, bits};
}

} // namespace

TEST(MetaCanvasTest, RecognitionAndFrames)
{
    EXPECT_TRUE(MetaCanvas::draw(QByteArray(39, 'x'), 100).isNull());
    QByteArray key(40, '\0');
    qToLittleEndian<quint32>(0x9AC6CDD7, key.data());
    EXPECT_TRUE(MetaCanvas::draw(key, 100).isNull()); // a WMF attempt with an empty box
    QByteArray notEmf = Emf().finish();
    notEmf[40] = 'X';
    EXPECT_TRUE(MetaCanvas::draw(notEmf, 100).isNull());
    EXPECT_TRUE(MetaCanvas::draw(QByteArray(200, '\x02'), 100).isNull());

    // Bounds 0,0 to 99,49 widen to a 100 x 50 frame; sizes keep 16...4096.
    const std::tuple<int, int, int, int, int> sizes[] = {
        {100, 50, 1000, 1000, 500}, {200, 100, 1000, 1000, 500}, {200, 100, 5000, 4096, 2048},
        {200, 100, 8, 16, 8},       {100, 50, 100, 100, 50},
    };
    for (const auto& [w, h, target, wantW, wantH] : sizes) {
        const QImage image = MetaCanvas::draw(Emf(w, h).finish(), target);
        EXPECT_EQ(image.size(), QSize(wantW, wantH)) << w << "x" << h << " at " << target;
        EXPECT_EQ(at(image, 0, 0), 0u) << "unpainted areas stay transparent";
    }
    EXPECT_EQ(MetaCanvas::draw(Wmf(200, 100).finish(), 1000).size(), QSize(1000, 500));
}

TEST(MetaCanvasTest, RecordLoopStopsAtBadRecords)
{
    Emf emf;
    emf.rec(39, {1, 0, rgb(255, 0, 0)}).rec(37, {1}).rec(43, {0, 0, 40, 50});
    // A record claiming 4 bytes ends playback; the next rectangle never draws.
    Writer bad;
    bad.u32(43);
    bad.u32(4);
    emf.bytes(bad.data).rec(43, {60, 0, 100, 50});
    const QImage image = MetaCanvas::draw(emf.finish(), 100);
    EXPECT_EQ(at(image, 20, 25), red);
    EXPECT_EQ(at(image, 80, 25), 0u);

    // A record running past the end of the data.
    Emf past;
    past.rec(39, {1, 0, rgb(255, 0, 0)}).rec(37, {1});
    Writer longer;
    longer.u32(43);
    longer.u32(1000);
    QByteArray data = past.finish();
    data.chop(20);
    data += longer.data;
    EXPECT_EQ(at(MetaCanvas::draw(data, 100), 20, 25), 0u);
}

TEST(MetaCanvasTest, PointListsAreLimitedByTheRecord)
{
    // A polygon claiming 1000 points in a record holding 4.
    Emf lying;
    lying.rec(39, {1, 0, rgb(255, 0, 0)}).rec(37, {1}).rec(8 - 5, {0, 0, 0, 0, 1000, 10, 10, 90, 10, 90, 40, 10, 40});
    const QImage one = MetaCanvas::draw(lying.finish(), 100);
    EXPECT_EQ(at(one, 50, 25), red);

    // Counts [3, 50, 4] with 7 points: the 50-point list is skipped.
    Emf lists;
    lists.rec(39, {1, 0, rgb(255, 0, 0)}).rec(37, {1});
    lists.rec(8, {0, 0, 0, 0, 3, 7, 3, 50, 4, 2, 2, 30, 2, 2, 30, 60, 10, 90, 10, 90, 40, 60, 40});
    const QImage two = MetaCanvas::draw(lists.finish(), 100);
    EXPECT_EQ(at(two, 8, 8), red);
    EXPECT_EQ(at(two, 75, 25), red);

    // One point draws nothing; a bezier of five points uses four.
    Emf small;
    small.rec(3, {0, 0, 0, 0, 1, 50, 25});
    EXPECT_EQ(at(MetaCanvas::draw(small.finish(), 100), 50, 25), 0u);
}

TEST(MetaCanvasTest, MappingAndWorldTransforms)
{
    // MM_ISOTROPIC with window (100, 100) and viewport (200, -50): scales 0.5 and -0.5.
    Emf iso;
    iso.rec(17, {7}).rec(9, {100, 100}).rec(11, {200, -50}).rec(12, {0, 50});
    iso.rec(39, {1, 0, rgb(255, 0, 0)}).rec(37, {1}).rec(43, {0, 0, 40, 40});
    const QImage a = MetaCanvas::draw(iso.finish(), 100);
    EXPECT_EQ(at(a, 10, 40), red); // y flipped up from the viewport origin
    EXPECT_EQ(at(a, 30, 40), 0u);

    // MM_LOMETRIC draws as MM_TEXT.
    Emf metric;
    metric.rec(17, {2}).rec(9, {1000, 1000}).rec(39, {1, 0, rgb(255, 0, 0)}).rec(37, {1}).rec(43, {0, 0, 20, 20});
    const QImage b = MetaCanvas::draw(metric.finish(), 100);
    EXPECT_EQ(at(b, 10, 10), red);
    EXPECT_EQ(at(b, 30, 30), 0u);

    // Left-multiplying a translation by 10 under a scale of 2: x = 1 lands at 22.
    Writer xf;
    auto xform = [&](Writer& w, float a, float b, float c, float d, float e, float f) {
        for (float v : {a, b, c, d, e, f})
            w.f32(v);
    };
    Writer set;
    set.u32(35);
    set.u32(32);
    xform(set, 2, 0, 0, 2, 0, 0);
    Writer modify;
    modify.u32(36);
    modify.u32(36);
    xform(modify, 1, 0, 0, 1, 10, 0);
    modify.u32(2);
    Emf world;
    world.bytes(set.data).bytes(modify.data).rec(39, {1, 0, rgb(255, 0, 0)}).rec(37, {1}).rec(8 - 5, {0, 0, 0, 0, 4, 1, 0, 5, 0, 5, 10, 1, 10});
    const QImage c = MetaCanvas::draw(world.finish(), 100);
    EXPECT_EQ(at(c, 26, 10), red); // x 1...5 lands at 22...30
    EXPECT_EQ(at(c, 20, 10), 0u);
}

TEST(MetaCanvasTest, PensStockObjectsAndTheStack)
{
    // A red pen, then the stock null pen: nothing strokes; then the black pen.
    Emf pens;
    pens.rec(38, {1, 0, 4, 0, rgb(255, 0, 0)}).rec(37, {1}).rec(37, {0x80000005});
    pens.rec(37, {0x80000008}).rec(27, {0, 10}).rec(54, {100, 10});
    pens.rec(37, {0x80000007}).rec(27, {0, 30}).rec(54, {100, 30});
    const QImage a = MetaCanvas::draw(pens.finish(), 100);
    EXPECT_EQ(qAlpha(at(a, 50, 10)), 0);
    EXPECT_GT(qAlpha(at(a, 50, 30)), 100);
    EXPECT_LT(qRed(at(a, 50, 30)), 40);

    // A pen of width 10 under a world scale of 2 is 20 wide.
    Writer set;
    set.u32(35);
    set.u32(32);
    for (float v : {2.f, 0.f, 0.f, 2.f, 0.f, 0.f})
        set.f32(v);
    Emf wide;
    wide.bytes(set.data).rec(38, {1, 0, 10, 0, rgb(255, 0, 0)}).rec(37, {1}).rec(27, {0, 12}).rec(54, {50, 12});
    const QImage b = MetaCanvas::draw(wide.finish(), 100);
    EXPECT_EQ(at(b, 50, 15), red);
    EXPECT_EQ(at(b, 50, 33), red);
    EXPECT_EQ(qAlpha(at(b, 50, 36)), 0);

    // EXTCREATEPEN with a null brush draws nothing.
    Emf ext;
    ext.rec(95, {1, 0, 0, 0, 0, 0, 5, 1, rgb(255, 0, 0)}).rec(37, {1}).rec(27, {0, 10}).rec(54, {100, 10});
    EXPECT_EQ(qAlpha(at(MetaCanvas::draw(ext.finish(), 100), 50, 10)), 0);

    // RestoreDC -1 after two saves returns to the second state, 1 to the first.
    for (const auto& [restore, want] : {std::pair<qint32, QRgb>{-1, 0xFF00FF00}, {1, red}}) {
        Emf stack;
        stack.rec(39, {1, 0, rgb(255, 0, 0)}).rec(39, {2, 0, rgb(0, 255, 0)}).rec(39, {3, 0, rgb(0, 0, 255)});
        stack.rec(37, {1}).rec(33, {}).rec(37, {2}).rec(33, {}).rec(37, {3}).rec(34, {quint32(restore)});
        stack.rec(37, {0x80000008}).rec(43, {0, 0, 100, 50});
        EXPECT_EQ(at(MetaCanvas::draw(stack.finish(), 100), 50, 25), want) << restore;
    }
}

TEST(MetaCanvasTest, ClipsAndRasterFills)
{
    auto fullRed = [](Emf& e) { e.rec(39, {1, 0, rgb(255, 0, 0)}).rec(37, {1}).rec(37, {0x80000008}).rec(43, {0, 0, 100, 50}); };
    // Excluding a rectangle from an unclipped context clips to the rest.
    Emf exclude;
    exclude.rec(29, {0, 0, 50, 50});
    fullRed(exclude);
    const QImage a = MetaCanvas::draw(exclude.finish(), 100);
    EXPECT_EQ(qAlpha(at(a, 25, 25)), 0);
    EXPECT_EQ(at(a, 75, 25), red);

    // RGN_OR into an unclipped context leaves it unclipped.
    Emf orClip;
    orClip.rec(75, {36, 2, 32, 1, 1, 16, 0, 0, 0, 0, 0, 0, 10, 10}); // one 10 x 10 region rectangle
    fullRed(orClip);
    EXPECT_EQ(at(MetaCanvas::draw(orClip.finish(), 100), 75, 25), red);

    // RGN_COPY of a region, then a zero-length region with RGN_COPY removes the clip.
    Emf region;
    region.rec(75, {36, 5, 32, 1, 1, 16, 0, 0, 0, 0, 0, 0, 10, 10});
    fullRed(region);
    const QImage b = MetaCanvas::draw(region.finish(), 100);
    EXPECT_EQ(at(b, 5, 5), red);
    EXPECT_EQ(qAlpha(at(b, 50, 25)), 0);
    Emf removed;
    removed.rec(75, {36, 5, 32, 1, 1, 16, 0, 0, 0, 0, 0, 0, 10, 10}).rec(75, {0, 1}).rec(75, {0, 5});
    fullRed(removed);
    EXPECT_EQ(at(MetaCanvas::draw(removed.finish(), 100), 50, 25), red);

    // BITBLT with no bitmap: WHITENESS paints, SRCCOPY paints nothing.
    auto blt = [](quint32 rop) {
        Emf e;
        std::initializer_list<qint64> words = {0, 0, 0, 0, 10, 10, 30, 30, rop, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        e.rec(76, words);
        return MetaCanvas::draw(e.finish(), 100);
    };
    EXPECT_EQ(at(blt(0x00FF0062), 20, 20), white);
    EXPECT_EQ(at(blt(0x00000042), 20, 20), black);
    EXPECT_EQ(qAlpha(at(blt(0x00CC0020), 20, 20)), 0);
}

TEST(MetaCanvasTest, BitmapsInRecords)
{
    const auto [info, bits] = tinyBitmap(0xFF00FF00);
    EXPECT_EQ(MetaCanvas::bmpFile(info, QByteArray(100, '\0')).size(), 154);
    EXPECT_EQ(qFromLittleEndian<quint32>(MetaCanvas::bmpFile(info, QByteArray(100, '\0')).constData() + 10), 54u);
    EXPECT_EQ(MetaCanvas::bitmapImage(info, bits).size(), QSize(2, 2));

    // STRETCHDIBITS into 10,10 to 50,40: the header at 80, the bits after it.
    Writer rec;
    rec.u32(81);
    rec.u32(quint32(80 + info.size() + bits.size()));
    for (int v : {0, 0, 0, 0, 10, 10, 0, 0, 2, 2}) // bounds, dest, src x y cx cy
        rec.i32(v);
    rec.u32(80);
    rec.u32(quint32(info.size()));
    rec.u32(quint32(80 + info.size()));
    rec.u32(quint32(bits.size()));
    rec.u32(0);
    rec.u32(0x00CC0020);
    rec.i32(40);
    rec.i32(30);
    rec.raw(info);
    rec.raw(bits);
    const QImage image = MetaCanvas::draw(Emf().bytes(rec.data).finish(), 100);
    EXPECT_EQ(at(image, 30, 25), 0xFF00FF00);
    EXPECT_EQ(qAlpha(at(image, 5, 5)), 0);

    // A PNG carried as the bits of a DIB.
    QImage png(3, 3, QImage::Format_ARGB32);
    png.fill(Qt::blue);
    QByteArray pngBytes;
    QBuffer buffer(&pngBytes);
    png.save(&buffer, "PNG");
    QByteArray pngInfo = info;
    qToLittleEndian<quint32>(5, pngInfo.data() + 16);
    EXPECT_EQ(MetaCanvas::bitmapImage(pngInfo, pngBytes).pixel(1, 1), 0xFF0000FF);

    // A packed DIB with 8 bits and no used count has its bits 40 + 1024 in.
    Writer packed;
    packed.u32(40);
    packed.i32(1);
    packed.i32(1);
    packed.u16(1);
    packed.u16(8);
    for (int i = 0; i < 6; ++i)
        packed.u32(0);
    QByteArray table(1024, '\0');
    table[0] = char(0x00);
    table[1] = char(0x00);
    table[2] = char(0xFF); // palette entry 0 is red
    packed.raw(table);
    packed.raw(QByteArray(4, '\0'));
    Wmf wmf;
    QByteArray w = wmf.finish();
    w.chop(6);
    Writer stretch;
    const QByteArray dib = packed.data;
    stretch.u32(quint32((6 + 22 + dib.size()) / 2));
    stretch.u16(0x0F43);
    for (qint16 v : {qint16(0), qint16(0), qint16(0), qint16(1), qint16(1), qint16(0), qint16(0), qint16(50),
                     qint16(100), qint16(0), qint16(0)}) // rop (two words), usage, src h w y x, dest h w y x
        stretch.i16(v);
    stretch.raw(dib);
    w += stretch.data;
    w += QByteArray::fromHex("030000000000");
    const QImage fromWmf = MetaCanvas::draw(w, 100);
    EXPECT_EQ(at(fromWmf, 50, 25), red);
}

TEST(MetaCanvasTest, WmfObjectsTakeTheLowestFreeIndex)
{
    // A pen (0), a region placeholder (1) and a brush (2); selecting 2 is the brush.
    Wmf wmf;
    wmf.rec(0x02FA, {0, 1, 0, 0, 0}).rec(0x06FF, {}).rec(0x02FC, {0, 0x00FF, 0}).rec(0x012D, {2});
    wmf.rec(0x041B, {50, 100, 0, 0});
    const QImage a = MetaCanvas::draw(wmf.finish(), 100);
    EXPECT_EQ(at(a, 50, 25), red);

    // After deleting index 0 the next brush takes index 0 again.
    Wmf reuse;
    reuse.rec(0x02FC, {0, 0xFF00, 0}).rec(0x02FC, {0, 0x00FF, 0}).rec(0x01F0, {0}).rec(0x02FC, {0, 0, 0xFF});
    reuse.rec(0x012D, {0}).rec(0x041B, {50, 100, 0, 0});
    EXPECT_EQ(at(MetaCanvas::draw(reuse.finish(), 100), 50, 25), 0xFF0000FF);

    // A window extent of (100, -50) flips the picture within the box.
    Wmf flip;
    flip.rec(0x020B, {50, 0}).rec(0x020C, {quint16(-50), 100}).rec(0x02FC, {0, 0x00FF, 0}).rec(0x012D, {0});
    flip.rec(0x041B, {10, 100, 0, 0}); // rows 0...10 of the file land at the bottom
    const QImage c = MetaCanvas::draw(flip.finish(), 100);
    EXPECT_EQ(at(c, 50, 45), red);
    EXPECT_EQ(qAlpha(at(c, 50, 5)), 0);
}

TEST(MetaCanvasTest, TextAndTheSymbolFont)
{
    EXPECT_EQ(MetaCanvas::symbolText("abc2"), QString::fromUtf8("αβχ2"));
    EXPECT_EQ(MetaCanvas::symbolCharacter(0xF061), U'α');
    EXPECT_EQ(MetaCanvas::symbolCharacter(0xF0B7), U'•');
    EXPECT_EQ(MetaCanvas::symbolCharacter(U'é'), U'⎡'); // through its Windows-1252 byte 0xE9
    EXPECT_EQ(MetaCanvas::symbolCharacter(U'一'), U'一');
    EXPECT_EQ(MetaCanvas::cp1252(QByteArray("\x80\x93x", 3)), QString::fromUtf8("€“x"));
    EXPECT_EQ(MetaCanvas::cp1252(QByteArray("\x81\xE9", 2)), QString::fromUtf8("\u0081é")); // undefined: Latin-1

    // EXTTEXTOUTW: "Hi" in red, 40 high, at (10, 5), left and top aligned.
    auto textRecord = [](const QString& s, quint32 count, std::vector<qint32> advances) {
        Writer r;
        const quint32 stringAt = 76, advancesAt = advances.empty() ? 0 : 76 + ((2 * s.size() + 3) / 4) * 4;
        const quint32 size = (advancesAt ? advancesAt + 4 * quint32(advances.size()) : 76 + quint32((2 * s.size() + 3) / 4) * 4);
        r.u32(84);
        r.u32(size);
        for (int i = 0; i < 4; ++i)
            r.i32(0);
        r.u32(1);
        r.f32(0);
        r.f32(0);
        r.i32(10);
        r.i32(5);
        r.u32(count);
        r.u32(stringAt);
        r.u32(0);
        for (int i = 0; i < 4; ++i)
            r.i32(0);
        r.u32(advancesAt);
        for (QChar c : s)
            r.u16(c.unicode());
        while (r.data.size() % 4)
            r.u16(0);
        for (qint32 a : advances)
            r.i32(a);
        return r.data;
    };
    Writer font;
    font.u32(82);
    font.u32(12 + 92);
    font.u32(1);
    font.i32(-40);
    font.i32(0);
    font.i32(0);
    font.i32(0);
    font.i32(700);
    font.u32(0);
    font.u32(0);
    const QString face = "Liberation Sans";
    for (int i = 0; i < 32; ++i)
        font.u16(i < face.size() ? face.at(i).unicode() : 0);
    Emf emf(200, 50);
    emf.bytes(font.data).rec(37, {1}).rec(24, {rgb(255, 0, 0)});
    emf.bytes(textRecord("Hi", 2, {}));
    const QImage image = MetaCanvas::draw(emf.finish(), 200);
    saveShot(image, "metafile-text.png");
    int redPixels = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            redPixels += qRed(image.pixel(x, y)) > 200 && qAlpha(image.pixel(x, y)) > 200;
    EXPECT_GT(redPixels, 100);
    EXPECT_EQ(qAlpha(at(image, 5, 2)), 0);

    // A character count of 5000 reads at most what the record holds, never beyond.
    Emf many(200, 50);
    many.bytes(font.data).rec(37, {1}).bytes(textRecord("abc", 5000, {}));
    EXPECT_FALSE(MetaCanvas::draw(many.finish(), 200).isNull());
}

TEST(MetaCanvasTest, LibreOfficeMetafilesPlay)
{
    for (const char* name : {"libreoffice-shapes.emf", "libreoffice-shapes.wmf"}) {
        const QByteArray data = test::readFile(fixture(name));
        ASSERT_FALSE(data.isEmpty()) << name;
        const QImage image = MetaCanvas::draw(data, 800);
        ASSERT_FALSE(image.isNull()) << name;
        saveShot(image, QString("metafile-%1.png").arg(QString(name).section('.', 1)).toUtf8().constData());
        // The producer frames the drawn content, about 375 x 215 of the 400 x 240 drawing.
        EXPECT_NEAR(double(image.width()) / image.height(), 1.73, 0.05) << name;
        EXPECT_EQ(image.width(), 800) << name;
        // The blue rectangle, the orange ellipse, the green triangle and the empty right middle.
        auto px = [&](double x, double y) { return image.pixel(int(x * image.width()), int(y * image.height())); };
        EXPECT_EQ(px(0.2, 0.2), 0xFF4472C4) << name;
        EXPECT_EQ(px(0.76, 0.2), 0xFFED7D31) << name;
        EXPECT_EQ(px(0.22, 0.8), 0xFF70AD47) << name;
        EXPECT_EQ(qAlpha(px(0.95, 0.55)), 0) << name;
        int dark = 0; // the text
        for (int y = int(0.58 * image.height()); y < int(0.68 * image.height()); ++y)
            for (int x = int(0.55 * image.width()); x < int(0.8 * image.width()); ++x)
                dark += qGray(image.pixel(x, y)) < 60 && qAlpha(image.pixel(x, y)) > 200;
        EXPECT_GT(dark, 200) << name;
    }
}

TEST(MetaCanvasTest, DamagedMetafilesNeverReadOutside)
{
    // A bounded mutation loop over the LibreOffice files and a hand-made one:
    // flipped bytes, lying sizes and counts, truncation. The sanitizers watch.
    QRandomGenerator random(38);
    std::vector<QByteArray> seeds = {test::readFile(fixture("libreoffice-shapes.emf")),
                                     test::readFile(fixture("libreoffice-shapes.wmf"))};
    for (const QByteArray& seed : seeds) {
        const QImage whole = MetaCanvas::draw(seed, 64);
        ASSERT_FALSE(whole.isNull()) << "the undamaged files draw";
        EXPECT_LE(std::max(whole.width(), whole.height()), 64);
    }
    int drawn = 0;
    for (int round = 0; round < 400; ++round) {
        QByteArray data = seeds[size_t(round) % seeds.size()];
        const int edits = 1 + int(random.bounded(8));
        for (int e = 0; e < edits; ++e) {
            const int at = int(random.bounded(data.size()));
            switch (random.bounded(4)) {
            case 0: data[at] = char(random.bounded(256)); break;
            case 1: data[at] = char(0xFF); break;
            case 2:
                if (at + 4 <= data.size())
                    qToLittleEndian<quint32>(random.generate(), data.data() + at);
                break;
            default: data.truncate(std::max(at, 40)); break;
            }
        }
        // Whatever survives is drawn at the size asked, never larger.
        const QImage image = MetaCanvas::draw(data, 64);
        if (!image.isNull()) {
            ++drawn;
            EXPECT_LE(std::max(image.width(), image.height()), 64) << "round " << round;
        }
    }
    // Most single flips leave a drawable file: the loop reached the players.
    EXPECT_GT(drawn, 40);
}
