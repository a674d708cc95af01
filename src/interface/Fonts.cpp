#include "interface/Fonts.h"

#include "interface/FontsAhead.h"
#include "platform/MainThread.h"

#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QTextLayout>
#include <QThreadPool>
#include <QTimer>
#include <cmath>
#include <map>
#include <tuple>
#include <vector>

Q_GUI_EXPORT int qt_defaultDpiY();

namespace corbelia {

namespace {
const QString kInter = QStringLiteral("Inter");
const QString kMono = QStringLiteral("JetBrains Mono");
// The display serif: Linux Libertine (fonts-linuxlibertine) from the
// system, or the same files carried in the resources, by this prefix.
const QString kSerifPrefix = QStringLiteral("LinLibertine");
const QString kSerif = QStringLiteral("Linux Libertine O");
} // namespace

double fontPoints(double px)
{
    const int dpi = qt_defaultDpiY();
    return px * 72.0 / (dpi > 0 ? dpi : 96);
}

double nsFontWeight(FontWeight weight)
{
    switch (weight) {
    case FontWeight::ultraLight: return AppKitWeight::ultraLight;
    case FontWeight::thin: return AppKitWeight::thin;
    case FontWeight::light: return AppKitWeight::light;
    case FontWeight::medium: return AppKitWeight::medium;
    case FontWeight::semibold: return AppKitWeight::semibold;
    case FontWeight::bold: return AppKitWeight::bold;
    case FontWeight::heavy: return AppKitWeight::heavy;
    case FontWeight::black: return AppKitWeight::black;
    case FontWeight::regular: break;
    }
    return AppKitWeight::regular;
}

int cssWeight(double w)
{
    if (w == AppKitWeight::thin) return 100;
    if (w == AppKitWeight::ultraLight) return 200;
    if (w == AppKitWeight::light) return 300;
    if (w == AppKitWeight::medium) return 500;
    if (w == AppKitWeight::semibold) return 600;
    if (w == AppKitWeight::bold) return 700;
    if (w == AppKitWeight::heavy) return 800;
    if (w == AppKitWeight::black) return 900;
    return 400;
}

namespace {

// Asked for at every font made: the two families of the interface are
// looked up once.
bool hasFamily(const QString& family)
{
    static const bool inter = FontsAhead::hasFamily(kInter);
    static const bool mono = FontsAhead::hasFamily(kMono);
    if (family == kInter) return inter;
    if (family == kMono) return mono;
    return FontsAhead::hasFamily(family);
}

QFont sized(QFont f, double px)
{
    f.setPointSizeF(fontPoints(px));
    return f;
}

} // namespace

namespace {

// A font that shares no data with fonts of other threads. Copies of one
// QFont share its data, and every copy, draw and painter save counts it up
// and down; a font handed to the threads drawing bands of one picture at
// once would make them wait on each other's counts, and on the engines the
// font keeps for the thread that last drew with it. A size set away and
// back parts the font from the data it shared, changing nothing else.
QFont ownData(QFont font)
{
    const double points = font.pointSizeF();
    if (points > 0) {
        font.setPointSizeF(points + 1);
        font.setPointSizeF(points);
    } else {
        const int pixels = font.pixelSize();
        font.setPixelSize(pixels + 1);
        font.setPixelSize(pixels);
    }
    return font;
}

QFont makeInter(double size, int weight)
{
    if (hasFamily(kInter)) {
        QFont font(kInter);
        // Qt thickens any face it thinks lighter than bold once bold is
        // asked for, and takes the variable face's bold instance for one:
        // asked a hair below bold, it draws the bold face as it is.
        const int clamped = std::clamp(weight, 100, 900);
        font.setWeight(QFont::Weight(clamped == QFont::Bold ? QFont::Bold - 1 : clamped));
        font = sized(font, size);
        font.setKerning(true);
        return font;
    }
    QFont font = sized(QFontDatabase::systemFont(QFontDatabase::GeneralFont), size);
    font.setWeight(QFont::Normal);
    return ownData(font);
}

} // namespace

// Each thread keeps fonts of its own (see ownData): no lock, and no data
// shared with the threads drawing other bands of the same picture.
QFont interFont(double size, int weight)
{
    thread_local std::map<std::pair<double, int>, QFont> cache;
    const auto key = std::make_pair(size, weight);
    auto it = cache.find(key);
    if (it == cache.end()) it = cache.emplace(key, makeInter(size, weight)).first;
    return it->second;
}

QFont monoFont(bool bold, bool italic, double size)
{
    thread_local std::map<std::tuple<bool, bool, double>, QFont> cache;
    const auto key = std::make_tuple(bold, italic, size);
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
    QFont font = hasFamily(kMono) ? QFont(kMono) : ownData(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    font.setStyleHint(QFont::Monospace);
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    font.setItalic(italic);
    return cache.emplace(key, sized(font, size)).first->second;
}

QFont systemFont(double px, double weight, double scale, bool italic, bool mono)
{
    struct Key {
        double px, weight, scale;
        bool italic, mono;
        bool operator<(const Key& o) const
        {
            return std::tie(px, weight, scale, italic, mono) < std::tie(o.px, o.weight, o.scale, o.italic, o.mono);
        }
    };
    thread_local std::map<Key, QFont> cache;
    const Key key{px, weight, scale, italic, mono};
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
    QFont font = mono ? monoFont(weight >= AppKitWeight::semibold, italic, px * scale)
                      : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    if (!mono) {
        font.setWeight(QFont::Weight(cssWeight(weight)));
        font.setItalic(italic);
        // A uniform scale matrix draws the face larger by the same factor.
        font = ownData(sized(font, scale != 1.0 ? px * scale : px));
    }
    return cache.emplace(key, font).first->second;
}

double digitAdvance(const QFont& font)
{
    const QFontMetricsF m(font);
    double widest = 0;
    for (char c = '0'; c <= '9'; ++c) widest = std::max(widest, m.horizontalAdvance(QLatin1Char(c)));
    return widest;
}

namespace {

// The room each character of `text` takes after its glyph so that every
// digit sits centred in a cell of the widest digit's advance: half of a
// narrow digit's shortfall goes after the character before it, half after
// the digit itself. A digit at the very start has no character before it;
// its half is returned as `lead`, the room before the text.
std::vector<double> digitRoom(const QFont& font, const QString& text, double* lead)
{
    std::vector<double> room(size_t(text.size()), 0);
    const QFontMetricsF m(font);
    const double widest = digitAdvance(font);
    if (lead) *lead = 0;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) continue;
        const double extra = widest - m.horizontalAdvance(c);
        if (extra <= 0.001) continue;
        room[size_t(i)] += extra / 2;
        if (i > 0)
            room[size_t(i - 1)] += extra / 2;
        else if (lead)
            *lead = extra / 2;
        else
            room[size_t(i)] += extra / 2;
    }
    return room;
}

QList<QTextLayout::FormatRange> roomRanges(const std::vector<double>& room, int start)
{
    QList<QTextLayout::FormatRange> ranges;
    for (size_t i = 0; i < room.size(); ++i) {
        if (room[i] <= 0.001) continue;
        QTextLayout::FormatRange r;
        r.start = start + int(i);
        r.length = 1;
        r.format.setFontLetterSpacingType(QFont::AbsoluteSpacing);
        r.format.setFontLetterSpacing(room[i]);
        ranges << r;
    }
    return ranges;
}

} // namespace

QList<QTextLayout::FormatRange> monospacedDigits(const QFont& font, const QString& text, int start)
{
    return roomRanges(digitRoom(font, text, nullptr), start);
}

TabularLine tabularLine(const QString& text, const QFont& font)
{
    TabularLine l{std::make_unique<QTextLayout>(text, font), {}};
    double lead = 0;
    l.layout->setFormats(roomRanges(digitRoom(font, text, &lead), 0));
    l.layout->beginLayout();
    l.line = l.layout->createLine();
    l.layout->endLayout();
    // The line starts after the first digit's half of its room, so drawing
    // the layout (or the line) and cursorToX include it.
    if (l.line.isValid()) l.line.setPosition(QPointF(lead, 0));
    return l;
}

void drawTabular(QPainter& painter, const QRectF& rect, Qt::Alignment alignment, const QString& text,
                 const QFont& font)
{
    const TabularLine l = tabularLine(text, font);
    if (!l.line.isValid()) return;
    const double w = l.width();
    const double h = l.line.height();
    const double x = alignment & Qt::AlignRight     ? rect.right() - w
                     : alignment & Qt::AlignHCenter ? rect.center().x() - w / 2
                                                    : rect.left();
    const double y = alignment & Qt::AlignBottom    ? rect.bottom() - h
                     : alignment & Qt::AlignVCenter ? rect.center().y() - h / 2
                                                    : rect.top();
    l.layout->draw(&painter, QPointF(x, y));
}

QString elidedTabular(const QString& text, const QFont& font, double width)
{
    if (tabularLine(text, font).width() <= width) return text;
    // The metrics cut by plain advances; the digits' cells are wider, so
    // the cut is asked of less room until its laid-out line fits.
    const QFontMetricsF metrics(font);
    for (double room = width; room > 0; room -= 1) {
        const QString cut = metrics.elidedText(text, Qt::ElideRight, room);
        if (cut.isEmpty()) break;
        if (tabularLine(cut, font).width() <= width) return cut;
    }
    return {};
}

QString displaySerifFamily()
{
    return kSerif;
}

QFont emojiFont(double size)
{
    QFont f(QStringLiteral("Noto Color Emoji"));
    return sized(f, size);
}

namespace {
int g_inkMeasurements = 0;

// Asked for on every paint of card text: a key of values, no text made.
struct InkKey {
    QString family;
    double points = 0;
    int pixels = 0;
    int weight = 0;
    bool italic = false;
    bool operator==(const InkKey&) const = default;
};
size_t qHash(const InkKey& key, size_t seed = 0)
{
    return qHashMulti(seed, key.family, key.points, key.pixels, key.weight, key.italic);
}

QHash<InkKey, double>& inkHeights()
{
    static QHash<InkKey, double> cache;
    return cache;
}

InkKey inkKey(const QFont& font)
{
    return InkKey{font.family(), font.pointSizeF(), font.pixelSize(), font.weight(), font.italic()};
}

} // namespace

std::optional<double> knownInkHeight(const QFont& font)
{
    const QHash<InkKey, double>& cache = inkHeights();
    const auto it = cache.constFind(inkKey(font));
    if (it == cache.constEnd()) return std::nullopt;
    return *it;
}

double inkHeight(const QFont& font)
{
    CORBELIA_ASSERT_MAIN();
    QHash<InkKey, double>& cache = inkHeights();
    const InkKey key = inkKey(font);
    auto it = std::as_const(cache).constFind(key);
    if (it != cache.constEnd()) return *it;
    ++g_inkMeasurements;
    QTextLayout layout(QStringLiteral("Hg"), font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    double h = line.isValid() ? std::ceil(line.height() * 8.0) / 8.0 : 0;
    if (!(h > 0)) {
        const QFontMetricsF m(font);
        h = std::ceil(m.ascent() + m.descent() + m.leading());
    }
    cache.insert(key, h);
    return h;
}

int inkHeightMeasurements()
{
    return g_inkMeasurements;
}

void registerBundledFonts()
{
    QStringList files;
    for (const QString& folder : {QStringLiteral(":/fonts"), QStringLiteral(":/")}) {
        QDir dir(folder);
        for (const QString& name : dir.entryList({QStringLiteral("*.ttf")}, QDir::Files, QDir::Name))
            files << dir.filePath(name);
    }
    if (files.isEmpty()) return;
    // Fontconfig's configuration may still be read, and made current, on
    // its own thread: a font added to the one it replaces would be lost.
    FontsAhead::waitForConfiguration();
    for (const QString& path : files) {
        const QString name = QFileInfo(path).fileName();
        if (name.startsWith(QLatin1String("InterWeb")) || name.startsWith(kSerifPrefix))
            QFontDatabase::addApplicationFont(path);
    }
}

QString fontWarmupSample()
{
    return QString::fromUtf8(
        "Aa Āā Ơơ Ωω ἀ Жж ⌘⇧⌥⌃⏎⎋⌫ →←↑↓ “”‘’ …·•✓× № ⁄ 中 🙂");
}

void warmFonts()
{
    QTimer::singleShot(1500, qApp, [] {
        QThreadPool::globalInstance()->start([] {
            const QString sample = fontWarmupSample();
            for (double base : {12.0, 13.0, 14.0, 16.0, 22.0})
                for (int weight : {400, 500, 600, 700}) {
                    const QFont font = interFont(base * 1.1, weight);
                    QTextLayout layout(sample, font);
                    layout.beginLayout();
                    QTextLine line = layout.createLine();
                    layout.endLayout();
                    (void)line.naturalTextWidth();
                }
        });
    });
}

} // namespace corbelia
