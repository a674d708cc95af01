#include "sketch/SketchExport.h"

#include "sketch/StrokeRenderer.h"

#include "platform/PdfObjects.h"
#include "platform/PoolShare.h"

#include <QHash>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QThread>
#include <QThreadPool>
#include <QUuid>
#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <map>
#include <set>
#include <stdexcept>
#include <charconv>
#include <cmath>
#include <exception>
#include <functional>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <libdeflate.h>

namespace corbelia::SketchExport {

namespace {

using Stamp = PdfObjects::Stamping::Stamp;

// `v` in tenths and a space, written at `to`; returns where it ends, at
// most 17 places on. Tenths are finer than the outlines' own grid of 0.1
// and a fifth of a pixel at 144 dpi.
char* put(char* to, double v)
{
    if (!std::isfinite(v) || std::abs(v) > 1e12) v = 0;
    long long tenths = std::llround(v * 10);
    if (tenths < 0) {
        *to++ = '-';
        tenths = -tenths;
    }
    char digits[20];
    int count = 0;
    long long whole = tenths / 10;
    do {
        digits[count++] = char('0' + whole % 10);
        whole /= 10;
    } while (whole > 0);
    while (count > 0) *to++ = digits[--count];
    if (tenths % 10) {
        *to++ = '.';
        *to++ = char('0' + tenths % 10);
    }
    *to++ = ' ';
    return to;
}

void number(std::string& out, double v)
{
    char text[32];
    out.append(text, size_t(put(text, v) - text));
}

// Outlines are drawn as fewer, longer quads where that changes the marks by
// less than this (page units): well inside the tenths they are written in.
constexpr double mergeTolerance = 0.03;

// The polygons in PDF operators, through `toPage`, filled under the
// non-zero rule.
void fillPolygons(std::string& out, const QList<Ink::Polygon>& polygons, const QTransform& toPage)
{
    // The numbers are most of a stamp's bytes: they are written into a
    // buffer here and appended a few kilobytes at a time, as appending each
    // on its own cost about as much as writing it.
    char chunk[4096];
    char* at = chunk;
    // Room for a point and its operator, or for the closing ones.
    const auto room = [&] {
        if (chunk + sizeof chunk - at >= 40) return;
        out.append(chunk, size_t(at - chunk));
        at = chunk;
    };
    bool any = false;
    for (const Ink::Polygon& polygon : polygons) {
        if (polygon.size() < 3) continue;
        any = true;
        for (qsizetype i = 0; i < polygon.size(); ++i) {
            room();
            const QPointF p = toPage.map(polygon[i]);
            at = put(put(at, p.x()), p.y());
            *at++ = i == 0 ? 'm' : 'l';
            *at++ = '\n';
        }
        room();
        *at++ = 'h';
        *at++ = '\n';
    }
    room();
    if (any) {
        *at++ = 'f';
        *at++ = '\n';
    }
    out.append(chunk, size_t(at - chunk));
}

// The path in PDF operators, through `toPage`, filled under the non-zero rule.
void fillPath(std::string& out, const QPainterPath& path, const QTransform& toPage)
{
    bool open = false;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        const QPointF p = toPage.map(QPointF(e.x, e.y));
        switch (e.type) {
        case QPainterPath::MoveToElement:
            if (open) out += "h\n";
            number(out, p.x()), number(out, p.y());
            out += "m\n";
            open = true;
            break;
        case QPainterPath::LineToElement:
            number(out, p.x()), number(out, p.y());
            out += "l\n";
            break;
        case QPainterPath::CurveToElement: {
            const QPainterPath::Element e2 = path.elementAt(i + 1), e3 = path.elementAt(i + 2);
            const QPointF p2 = toPage.map(QPointF(e2.x, e2.y)), p3 = toPage.map(QPointF(e3.x, e3.y));
            number(out, p.x()), number(out, p.y()), number(out, p2.x()), number(out, p2.y());
            number(out, p3.x()), number(out, p3.y());
            out += "c\n";
            i += 2;
            break;
        }
        case QPainterPath::CurveToDataElement: break;
        }
    }
    if (open) out += "h\nf\n";
}

void color(std::string& out, const QString& hex)
{
    const QColor c = sketchColor(hex);
    for (const float channel : {c.redF(), c.greenF(), c.blueF()})
        out += QByteArray::number(channel, 'f', 4).toStdString() + ' ';
    out += "rg\n";
}

// Deflates stamps, lightly: they are long runs of numbers, and a light
// deflate costs a fraction of a thorough one for a few per cent more bytes.
// libdeflate packs a whole buffer in one call, several times faster than
// zlib's stream at its lightest, into the same zlib format. The file's own
// streams are written as they came. One per thread, as a compressor serves
// one call at a time.
class Deflater {
public:
    Deflater() = default;
    ~Deflater() { libdeflate_free_compressor(m_packer); }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    // `bytes` deflated in one go into a buffer of the largest size it can
    // take, which the stream then holds as it is.
    QByteArray operator()(const std::string& bytes)
    {
        if (!m_packer) m_packer = libdeflate_alloc_compressor(level);
        if (!m_packer) throw std::bad_alloc();
        const size_t bound = libdeflate_zlib_compress_bound(m_packer, bytes.size());
        QByteArray packed(qsizetype(bound), Qt::Uninitialized);
        const size_t size = libdeflate_zlib_compress(m_packer, bytes.data(), bytes.size(), packed.data(), bound);
        if (size == 0) throw std::bad_alloc();
        packed.truncate(qsizetype(size));
        return packed;
    }

private:
    static constexpr int level = 1;
    libdeflate_compressor* m_packer = nullptr; // made at the first stamp
};

// Strokes are drawn in their own units, 1 ÷ their zoom a page unit.
double unitOf(const SketchStroke& stroke)
{
    return stroke.zoom > 0 && std::isfinite(stroke.zoom) ? 1 / stroke.zoom : 1;
}

// The stroke's outline as a stamp draws it, in its own units: a dot where
// it begins when it has none; nothing for an eraser or a stroke without
// points.
QList<Ink::Polygon> writtenOutline(const SketchStroke& stroke)
{
    if (stroke.erases()) return {};
    const QList<Ink::Point> points = StrokeRenderer::samples(stroke);
    if (points.isEmpty()) return {};
    QList<Ink::Polygon> outline;
    if (const std::optional<Ink::PenID> pen = Ink::penID(stroke.pen))
        outline = Ink::contours(points, Ink::options(*pen, stroke.size, stroke.shape), mergeTolerance / unitOf(stroke));
    if (std::none_of(outline.cbegin(), outline.cend(), [](const Ink::Polygon& p) { return p.size() >= 3; }))
        outline = {Ink::disc(QPointF(points[0].x, points[0].y), std::max(stroke.size / 2, 0.75))};
    return outline;
}

// The outlines of the strokes drawn as vectors, worked out by whoever asks
// first: the drawers start on them while the document is still being read,
// which needs none of them, and a page's drawer outlines what nobody has
// reached yet. Any thread.
class Outlines {
public:
    // The slots are made alongside the strokes rather than holding them: a
    // stroke made empty draws its id from the system's random source.
    explicit Outlines(std::vector<SketchStroke> strokes)
        : m_strokes(std::move(strokes))
        , m_states(m_strokes.size())
        , m_outlines(m_strokes.size())
        , m_failures(m_strokes.size())
    {
    }
    size_t size() const { return m_strokes.size(); }

    // Outlines strokes nobody has taken, in order, until none is left or
    // they are no longer wanted.
    void fill()
    {
        for (size_t i = m_next++; i < m_strokes.size() && !m_stopped; i = m_next++) take(i);
    }
    // Once the pages are drawn, the outlines nobody has taken are not wanted.
    void stop() { m_stopped = true; }
    // Outlines once written are freed by the drawer that wrote them, beside
    // the others, rather than all at the end. Each is written once.
    void release(size_t first, size_t count)
    {
        for (size_t i = first; i < first + count; ++i) m_outlines[i] = {};
    }

    // The outline of stroke `i`, worked out here unless another thread has
    // taken it, which this one then waits for; throws what working it out threw.
    const QList<Ink::Polygon>& operator[](size_t i)
    {
        if (!take(i)) {
            std::unique_lock<std::mutex> hold(m_hold);
            m_done.wait(hold, [&] { return m_states[i] == done; });
        }
        if (m_failures[i]) std::rethrow_exception(m_failures[i]);
        return m_outlines[i];
    }

private:
    enum State { open, taken, done };

    // Works the outline out when nobody has taken it yet; false when another has.
    bool take(size_t i)
    {
        int expected = open;
        if (!m_states[i].compare_exchange_strong(expected, taken)) return expected == done;
        try {
            m_outlines[i] = writtenOutline(m_strokes[i]);
        } catch (...) {
            m_failures[i] = std::current_exception();
        }
        {
            const std::lock_guard<std::mutex> hold(m_hold);
            m_states[i] = done;
        }
        m_done.notify_all();
        return true;
    }

    const std::vector<SketchStroke> m_strokes;
    std::vector<std::atomic<int>> m_states; // State
    std::vector<QList<Ink::Polygon>> m_outlines;
    std::vector<std::exception_ptr> m_failures;
    std::atomic<size_t> m_next{0};
    std::atomic<bool> m_stopped{false};
    std::mutex m_hold;
    std::condition_variable m_done;
};

// A note's text as outlines, laid out by the thread that draws its page
// and written out wherever its stamp is drawn, and its colour.
struct LaidOutNote {
    QPainterPath text;
    QString color;
};

// What one stamp draws, made without the document so that the stamps of
// several pages can be drawn at once: its content and the graphics states
// it names, in the order they were first named. Any thread.
struct Drawing {
    std::string content;
    std::vector<std::pair<double, bool>> states; // /G0, /G1, …: an alpha and whether it multiplies
    QHash<QString, std::string> names;

    // The graphics state of an alpha and a blend, named once per stamp.
    std::string state(double alpha, bool multiply)
    {
        const QString key = QString::number(alpha, 'g', 6) + (multiply ? u'm' : u'n');
        if (const auto found = names.constFind(key); found != names.cend()) return *found;
        const std::string name = "/G" + std::to_string(names.size());
        states.emplace_back(alpha, multiply);
        names.insert(key, name);
        return name;
    }

    // The strokes of `list`, whose outlines are those from `first` on.
    void strokes(const QList<SketchStroke>& list, Outlines& outlines, size_t first, const QTransform& toPage,
                 bool multiply)
    {
        for (qsizetype k = 0; k < list.size(); ++k) {
            const SketchStroke& stroke = list[k];
            const QList<Ink::Polygon>& outline = outlines[first + size_t(k)];
            if (outline.isEmpty()) continue;
            const double unit = unitOf(stroke);
            content += "q " + state(stroke.opacity, multiply) + " gs\n";
            color(content, stroke.color);
            fillPolygons(content, outline, QTransform::fromScale(unit, unit) * toPage);
            content += "Q\n";
        }
    }

    // A note's text outlines, through `toPage`, in full colour.
    void note(const LaidOutNote& laid, const QTransform& toPage)
    {
        content += "q " + state(1, false) + " gs\n";
        color(content, laid.color);
        fillPath(content, laid.text, toPage);
        content += "Q\n";
    }
};

// One stamp as it joins the document: its drawing, the pictures it draws
// and, once done, its name and deflated content.
struct Appearance {
    Appearance(Deflater& deflater, Drawing made = {})
        : packer(deflater)
        , drawing(std::move(made))
    {
    }
    Deflater& packer;
    Drawing drawing;
    QList<PdfObjects::Stamping::Picture> pictures;
    QByteArray packed; // the drawing's content deflated, when done ahead

    // Strokes with erasers as one picture of the page at three times its
    // size: an eraser removes only marks of its own stamp, never the page.
    void raster(const QList<SketchStroke>& list, double width, double height, const QRectF& box, bool multiply)
    {
        constexpr double scale = 3;
        const QSize pixels(std::max(1, int(std::lround(width * scale))), std::max(1, int(std::lround(height * scale))));
        QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.scale(scale, scale);
            StrokeRenderer::drawStrokes(painter, list);
        }
        image = image.convertToFormat(QImage::Format_ARGB32);
        std::string rgb, alpha;
        rgb.reserve(size_t(pixels.width()) * pixels.height() * 3);
        alpha.reserve(size_t(pixels.width()) * pixels.height());
        for (int y = 0; y < image.height(); ++y) {
            const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                rgb += char(qRed(row[x]));
                rgb += char(qGreen(row[x]));
                rgb += char(qBlue(row[x]));
                alpha += char(qAlpha(row[x]));
            }
        }
        const std::string name = "/P" + std::to_string(pictures.size());
        pictures.append({pixels.width(), pixels.height(), packer(rgb), packer(alpha)});
        std::string& content = drawing.content;
        content += "q " + drawing.state(1, multiply) + " gs\n";
        number(content, width), content += "0 0 ", number(content, height);
        number(content, box.left()), number(content, box.top());
        content += "cm " + name + " Do\nQ\n";
    }

    Stamp stamp(const QString& name, const QRectF& box)
    {
        return {name, box, packed.isNull() ? packer(drawing.content) : packed, drawing.states, pictures};
    }
};

// Random (version 4) UUIDs for the stamps' names, from a generator seeded
// once from the system's: its own source costs a hardware draw a word.
class StampNames {
public:
    StampNames()
        : m_random(seeded())
    {
    }
    QUuid next()
    {
        std::array<quint32, 4> words;
        m_random.fillRange(words.data(), qsizetype(words.size()));
        QByteArray bytes(reinterpret_cast<const char*>(words.data()), 16);
        bytes[6] = char((bytes[6] & 0x0f) | 0x40); // version 4
        bytes[8] = char((bytes[8] & 0x3f) | 0x80); // the RFC's variant
        return QUuid::fromRfc4122(bytes);
    }

private:
    static QRandomGenerator seeded()
    {
        std::array<quint32, 8> seed;
        QRandomGenerator::system()->fillRange(seed.data(), qsizetype(seed.size()));
        return QRandomGenerator(seed.data(), qsizetype(seed.size()));
    }

    QRandomGenerator m_random;
};

QString stampName(StampNames& names, bool highlights)
{
    return QStringLiteral("%1-%2").arg(highlights ? QStringLiteral("corbelia-highlights")
                                                  : QStringLiteral("corbelia-ink"),
                                       names.next().toString(QUuid::WithoutBraces).toUpper());
}

// One page's share of the drawings and what its stamps draw.
struct PageWork {
    size_t index = 0;
    QRectF box;
    QTransform toPage;
    int turns = 0;
    bool erasers = false;
    QList<SketchStroke> ink, glow;
    size_t inkAt = 0, glowAt = 0;   // where their outlines begin, on a page without erasers
    QList<SketchNote> noted;        // the page's notes, even ones that draw nothing
    std::vector<LaidOutNote> notes; // the notes that draw something, in order, once laid out
    Drawing highlights, inks;
    QByteArray packedHighlights, packedInks;
};

// The outlines of the page's notes, laid out by whichever thread draws the
// page: Qt keeps its fonts' caches per thread, which the drawers keep from
// one save to the next.
void layOutNotes(PageWork& page)
{
    for (const SketchNote& note : std::as_const(page.noted)) {
        QPainterPath text = notePath(note, page.turns, noteRoom(note, page.box.size(), page.turns));
        if (!text.isEmpty()) page.notes.push_back({std::move(text), note.color});
    }
}

// Pages handed from the helpers that draw to the thread that reads the
// document, which waits for a page to be drawn. Once given up (a failure on
// either side), nobody waits any more.
class Relay {
public:
    explicit Relay(size_t pages)
        : m_drawn(pages)
    {
    }
    void drawn(size_t page)
    {
        {
            const std::lock_guard<std::mutex> hold(m_hold);
            m_drawn[page] = 1;
        }
        m_changed.notify_all();
    }
    // Whether the page is drawn, false when given up first.
    bool waitDrawn(size_t page)
    {
        std::unique_lock<std::mutex> hold(m_hold);
        m_changed.wait(hold, [&] { return m_drawn[page] || m_given; });
        return m_drawn[page] && !m_given;
    }
    bool isDrawn(size_t page)
    {
        const std::lock_guard<std::mutex> hold(m_hold);
        return m_drawn[page];
    }
    void giveUp()
    {
        {
            const std::lock_guard<std::mutex> hold(m_hold);
            m_given = true;
        }
        m_changed.notify_all();
    }

private:
    std::mutex m_hold;
    std::condition_variable m_changed;
    std::vector<char> m_drawn;
    bool m_given = false;
};

// The stamps of a page without erasers, drawn and deflated: the work that
// needs no document, so pages are drawn side by side. The notes come last
// in the ink stamp. Any thread.
void draw(PageWork& work, Outlines& outlines, Deflater& deflate)
{
    if (!work.glow.isEmpty()) {
        work.highlights.strokes(work.glow, outlines, work.glowAt, work.toPage, true);
        outlines.release(work.glowAt, size_t(work.glow.size()));
        work.packedHighlights = deflate(work.highlights.content);
        // Freed by the drawer that made it, not by the thread that stamps.
        std::string().swap(work.highlights.content);
    }
    if (!work.ink.isEmpty() || !work.noted.isEmpty()) {
        work.inks.strokes(work.ink, outlines, work.inkAt, work.toPage, false);
        outlines.release(work.inkAt, size_t(work.ink.size()));
        layOutNotes(work);
        for (const LaidOutNote& laid : work.notes) work.inks.note(laid, work.toPage);
        work.packedInks = deflate(work.inks.content);
        std::string().swap(work.inks.content);
    }
}

// The threads that draw the pages of an export side by side, as many as the
// machine has to spare up to seven; exports at once share them.
QThreadPool& drawers()
{
    static QThreadPool* pool = [] {
        auto* made = new QThreadPool; // lives for the process, as exports may start at any time
        made->setObjectName(QStringLiteral("corbelia.sketch-pdf-pages"));
        made->setMaxThreadCount(std::clamp(QThread::idealThreadCount() - 1, 0, 7));
        // Kept between saves, with the fonts each has laid notes out in.
        made->setExpiryTimeout(-1);
        return made;
    }();
    return *pool;
}

// Draws the pages without erasers, notes and all, on a few drawers, while
// this thread hands each page to `take` in order as soon as it is drawn,
// drawing pages itself while it would wait. Returns once the drawers are
// done, throwing what one of them threw or `take` did.
void sideBySide(std::vector<PageWork>& pages, Outlines& outlines, const std::function<void(PageWork&)>& take)
{
    std::vector<size_t> drawn; // the pages helpers draw, in order
    for (size_t i = 0; i < pages.size(); ++i)
        if (!pages[i].erasers) drawn.push_back(i);
    Relay relay(pages.size());
    std::atomic<size_t> next{0};
    std::mutex failing;
    std::exception_ptr failure;
    auto fail = [&](std::exception_ptr thrown) {
        {
            const std::lock_guard<std::mutex> hold(failing);
            if (!failure) failure = thrown;
        }
        next = drawn.size(); // the rest is not wanted now
        relay.giveUp();
    };
    // Draws the next page nobody has taken yet; false when none is left or
    // the work was given up.
    auto drawNext = [&](Deflater& deflater) {
        const size_t i = next++;
        if (i >= drawn.size()) return false;
        try {
            draw(pages[drawn[i]], outlines, deflater);
            relay.drawn(drawn[i]);
        } catch (...) {
            fail(std::current_exception());
            return false;
        }
        return true;
    };
    auto work = [&] {
        Deflater deflater;
        while (drawNext(deflater)) {
        }
    };
    // However this thread stops, it gives up what it has not handed over;
    // a drawer the pool starts only after that does nothing.
    const auto hand = [&] {
        try {
            // Rather than wait for a page, this thread draws pages nobody has
            // taken yet (all of them when no drawer has started).
            Deflater deflater;
            for (size_t i = 0; i < pages.size(); ++i) {
                PageWork& page = pages[i];
                if (page.erasers)
                    layOutNotes(page);
                else {
                    while (!relay.isDrawn(i) && drawNext(deflater)) {
                    }
                    if (!relay.waitDrawn(i)) break;
                }
                take(page);
            }
        } catch (...) {
            fail(std::current_exception());
        }
    };
    PoolShare::run(drawers(), int(drawn.size()), work, hand);
    if (failure) std::rethrow_exception(failure);
}

// Where the file's last cross-reference section begins, from the
// "startxref" near its end; none when it names no place inside the file.
std::optional<qsizetype> lastSection(const QByteArray& data)
{
    const qsizetype at = data.lastIndexOf("startxref", data.size());
    if (at < 0 || data.size() - at > 1024) return std::nullopt;
    qsizetype i = at + 9;
    while (i < data.size() && std::isspace(static_cast<unsigned char>(data[i]))) ++i;
    qsizetype offset = 0, digits = 0;
    for (; i < data.size() && std::isdigit(static_cast<unsigned char>(data[i])) && digits < 15; ++i, ++digits)
        offset = offset * 10 + (data[i] - '0');
    if (digits == 0 || offset <= 0 || offset >= at) return std::nullopt;
    return offset;
}

// The drawn pages' stamps joined to the document read from `data`, which
// keeps of `drafts` the pages it has, and the file written with them.
QByteArray stamped(const QByteArray& data, std::vector<PageWork>& drafts, Outlines& outlines, const PlaceLimits& limits)
{
    const Failure unreadable("Couldn’t read the file.");
    const std::unique_ptr<PdfObjects::Stamping> pdf = PdfObjects::stamping(data);
    if (!pdf) throw unreadable;
    const std::vector<PdfObjects::Stamping::Page> pages = pdf->pages();
    // Where each page lies and how it turns, read from the document here;
    // whoever draws a page lays out its notes.
    std::vector<PageWork> work;
    for (PageWork& page : drafts) {
        if (page.index >= pages.size() || !pages[page.index].crop) continue;
        const PdfObjects::Stamping::Page& facts = pages[page.index];
        page.box = *facts.crop;
        page.turns = int(((facts.rotate / 90) % 4 + 4) % 4);
        // Drawing space is y down from the crop box's top-left corner.
        page.toPage = QTransform(1, 0, 0, -1, page.box.left(), page.box.bottom());
        work.push_back(std::move(page));
    }
    // An update can be appended to a file that was read as it stands:
    // not one the reader had to mend, and not an encrypted one, whose
    // new strings and streams would need its key.
    const std::optional<qsizetype> previous = pdf->unmended() ? lastSection(data) : std::nullopt;
    const int oldest = previous ? pdf->highestObject() : 0;
    // The stamps join the document in page order, highlights first, each
    // page as soon as it is drawn.
    Deflater deflater;
    StampNames names;
    sideBySide(work, outlines, [&](PageWork& page) {
        const double width = page.box.width(), height = page.box.height();
        std::vector<Stamp> stamps;
        if (!page.glow.isEmpty()) {
            Appearance look(deflater, std::move(page.highlights));
            // Erasers remove only marks of their own stamp: its strokes as a picture.
            if (page.erasers) look.raster(page.glow, width, height, page.box, true);
            look.packed = page.packedHighlights;
            stamps.push_back(look.stamp(stampName(names, true), page.box));
        }
        if (!page.ink.isEmpty() || !page.noted.isEmpty()) {
            Appearance look(deflater, std::move(page.inks));
            if (page.erasers) {
                if (!page.ink.isEmpty()) look.raster(page.ink, width, height, page.box, false);
                for (const LaidOutNote& laid : page.notes) look.drawing.note(laid, page.toPage);
            }
            look.packed = page.packedInks;
            stamps.push_back(look.stamp(stampName(names, false), page.box));
        }
        if (!pdf->stamp(page.index, stamps)) throw unreadable;
    });
    // Room for the stamps, with some to spare for the dictionaries.
    qsizetype room = 4096;
    for (const PageWork& page : work)
        for (const QByteArray* packed : {&page.packedHighlights, &page.packedInks})
            if (!packed->isNull()) room += packed->size() + 1024;
    // The drawings as an update appended to the file as it came: the new
    // stamps, their appearances and pictures, and the pages (or the lists
    // of annotations) that now name them, then a cross-reference section
    // of their own that points back at the file's last one. Nothing of
    // the file is read out or written again, so a long file costs what
    // its new marks do, and whatever the file carries (signatures,
    // object streams, odd structure) stays byte for byte. The section
    // takes the form of the one before it, a table or a stream, as
    // readers expect. When the update would reach past the places that
    // form can name, the file is written anew.
    const auto fits = [&limits](quint64 file, quint64 update, bool table) {
        return pdfWrite(file, update, table ? CrossReference::table : CrossReference::stream, limits) ==
               PdfWrite::appended;
    };
    if (previous && oldest > 0)
        if (std::optional<QByteArray> out = pdf->appended(data, *previous, oldest, fits, room)) return std::move(*out);
    QByteArray written = pdf->written(data.size() + data.size() / 8 + room);
    if (written.isEmpty()) throw unreadable;
    return written;
}

} // namespace

PdfWrite pdfWrite(quint64 file, quint64 update, CrossReference form, const PlaceLimits& limits)
{
    const quint64 furthest = form == CrossReference::table ? limits.table : limits.stream;
    return update <= furthest && file <= furthest - update ? PdfWrite::appended : PdfWrite::whole;
}

QByteArray pdf(const QByteArray& data, const QList<SketchStroke>& strokes, const QList<SketchNote>& notes,
               const PlaceLimits& limits)
{
    const Failure unreadable("Couldn’t read the file.");
    try {
        // What each page has, from the drawings alone: the outlines of the
        // pages drawn as vectors need nothing of the document, so the
        // drawers work them out while it is being read.
        std::map<int, PageWork> drafts;
        for (const SketchStroke& stroke : strokes) drafts[stroke.onPage()].ink.append(stroke);
        for (const SketchNote& note : notes)
            if (!note.isBlank()) drafts[note.page].noted.append(note);
        std::vector<PageWork> work;
        std::vector<SketchStroke> outlined;
        for (auto& [index, page] : drafts) {
            if (index < 0) continue;
            page.index = size_t(index);
            page.erasers =
                std::any_of(page.ink.cbegin(), page.ink.cend(), [](const SketchStroke& s) { return s.erases(); });
            std::tie(page.ink, page.glow) = StrokeRenderer::splitLayers(page.ink);
            if (!page.erasers) {
                page.glowAt = outlined.size();
                outlined.insert(outlined.end(), page.glow.cbegin(), page.glow.cend());
                page.inkAt = outlined.size();
                outlined.insert(outlined.end(), page.ink.cbegin(), page.ink.cend());
            }
            work.push_back(std::move(page));
        }
        Outlines outlines(std::move(outlined));
        QByteArray out;
        const auto own = [&] {
            // Once the pages are drawn, no outline is wanted, nor after a failure.
            const std::unique_ptr<Outlines, void (*)(Outlines*)> stopping(&outlines, [](Outlines* o) { o->stop(); });
            out = stamped(data, work, outlines, limits);
        };
        const auto help = [&] { outlines.fill(); };
        PoolShare::run(drawers(), int(outlines.size()), help, own);
        return out;
    } catch (const Failure&) {
        throw;
    } catch (const std::exception&) {
        throw unreadable;
    }
}

StampKind stampKind(const StampFacts& annotation, const QRectF& pageBox)
{
    auto unslashed = [](QString text) {
        while (text.startsWith(u'/')) text.remove(0, 1);
        while (text.endsWith(u'/')) text.chop(1);
        return text;
    };
    if (unslashed(annotation.subtype) != u"Stamp") return StampKind::foreign;
    const QRectF a = annotation.bounds.normalized(), p = pageBox.normalized();
    if (std::abs(a.left() - p.left()) >= 1 || std::abs(a.top() - p.top()) >= 1 ||
        std::abs(a.width() - p.width()) >= 1 || std::abs(a.height() - p.height()) >= 1)
        return StampKind::foreign;
    if (annotation.name.startsWith(u"corbelia-ink")) return StampKind::ink;
    if (annotation.name.startsWith(u"corbelia-highlights")) return StampKind::highlights;
    if (!annotation.name.isEmpty()) return StampKind::foreign;
    // A full-page stamp without a name and with the default icon.
    return unslashed(annotation.icon.value_or(QString())) == u"Draft" ? StampKind::ink : StampKind::foreign;
}

} // namespace corbelia::SketchExport
