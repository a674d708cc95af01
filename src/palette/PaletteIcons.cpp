#include "palette/PaletteIcons.h"

#include "interface/FileGlyph.h"
#include "interface/KeptLines.h"
#include "interface/Fonts.h"
#include "interface/LineHeight.h"
#include "interface/Symbols.h"
#include "interface/Theme.h"
#include "library/Library.h"
#include "pages/document/PageEmoji.h"
#include "pages/document/SymbolCatalogue.h"
#include "platform/MimeTypes.h"
#include "media/ImageStore.h"

#include <QApplication>
#include <QCache>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <algorithm>
#include <bit>
#include <memory>
#include <QThreadPool>
#include <QTimer>

namespace corbelia {

namespace {

int graphemeCount(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() != -1) ++count;
    return text.isEmpty() ? 0 : count - 0;
}

QString trimBlanksOf(const QString& text)
{
    qsizetype start = 0, end = text.size();
    while (start < end && (text[start] == u' ' || text[start] == u'\t')) ++start;
    while (end > start && (text[end - 1] == u' ' || text[end - 1] == u'\t')) --end;
    return text.mid(start, end - start);
}

// Shaping is most of what drawing a row costs, and the next letter typed
// mostly brings back rows already drawn: a line's layout is kept by all it
// depends on, its text, its marks, its face, its colour of marks and its
// room, for the few hundred lines the palette last drew.
struct Laid {
    std::unique_ptr<QTextLayout> layout;
    int made = 0;
    // A line cut at its end is drawn from the line as first shaped: the
    // glyphs of the part it keeps, then the ellipsis, each placed from the
    // layout's origin and drawn in the mark colour or the text's.
    struct Run {
        QGlyphRun glyphs;
        QPointF offset;
        bool marked = false;
    };
    std::optional<std::vector<Run>> cut;
};

// Where a shaped single line is cut to end in an ellipsis within `room`:
// before the first character that would reach past the room the ellipsis
// leaves, as the font metrics' eliding cuts, but measured on the line as
// drawn, its marks in their heavier face included. -1 when not even the
// ellipsis fits.
int cutAtEnd(const QTextLayout& layout, const QTextLine& line, double room, double ellipsis)
{
    const double available = room - ellipsis;
    if (available < 0) return -1;
    const int length = int(layout.text().size());
    std::vector<int> ends; // of each character as the cursor steps over it
    for (int at = 0; at < length;) {
        at = layout.nextCursorPosition(at);
        ends.push_back(at);
    }
    // The first character whose end reaches the room is where the cut falls.
    const auto reach = std::partition_point(ends.begin(), ends.end(), [&](int end) {
        return end < length && line.cursorToX(end) < available;
    });
    return reach == ends.begin() ? 0 : *(reach - 1);
}

// What the ellipsis of a cut line is shaped from: the kept character it is
// set beside and the ellipsis, in the line's face and, when that character
// is marked, the marks' face, laid out as the line was.
struct TailKey {
    QString text;
    QFont face;
    std::optional<QFont> markFace;
    double pad = 0;
    QTextOption::WrapMode wrap = QTextOption::NoWrap;
    bool operator==(const TailKey&) const = default;
};

size_t qHash(const TailKey& key, size_t seed = 0)
{
    return qHashMulti(seed, key.text, key.face, key.markFace ? qHash(*key.markFace) : 0, key.pad, int(key.wrap));
}

// The runs that draw a shaped single line cut to end in an ellipsis within
// `room`, without shaping it a second and a third time to measure and lay
// out the cut text. `pad` and `option` as the line was laid out.
std::vector<Laid::Run> cutLine(const QTextLayout& layout, const QFont& regular, double room, double pad,
                               const QTextOption& option)
{
    std::vector<Laid::Run> runs;
    // The ellipsis and its width, measured once a face (the font itself is
    // the key: spelling out its description costs more than the lookup).
    thread_local QHash<QFont, std::pair<QString, double>> ellipses;
    auto known = ellipses.constFind(regular);
    if (known == ellipses.constEnd()) {
        const QFontMetricsF metrics(regular);
        const QString ellipsis = metrics.inFont(QChar(0x2026)) ? QString(QChar(0x2026)) : QStringLiteral("...");
        known = ellipses.insert(regular, {ellipsis, metrics.horizontalAdvance(ellipsis)});
    }
    const auto& [ellipsis, ellipsisWidth] = *known;
    const QTextLine first = layout.lineAt(0);
    const int end = cutAtEnd(layout, first, room, ellipsisWidth);
    if (end < 0) return runs;
    const auto keep = [&](int from, int to, bool marked) {
        if (to <= from) return;
        for (QGlyphRun& glyphs : layout.glyphRuns(from, to - from)) runs.push_back({std::move(glyphs), {}, marked});
    };
    int at = 0;
    for (const QTextLayout::FormatRange& range : layout.formats()) {
        const int start = std::clamp(range.start, at, end);
        const int stop = std::clamp(range.start + range.length, start, end);
        keep(at, start, false);
        keep(start, stop, true);
        at = stop;
    }
    keep(at, end, false);
    // The ellipsis sits after the last kept character as it would in the
    // cut text laid out whole: set beside that character in its face, the
    // pair kerned as one, and not kerned to the character it hides. Only a
    // character shaped alone as in its word is set again so: elsewhere (a
    // cluster, a script whose letters take their shapes from their
    // neighbours) the ellipsis follows the kept part as it was shaped.
    const int before = end > 0 ? layout.previousCursorPosition(end) : end;
    const bool alone = end - before == 1 && layout.text().at(before).unicode() < 0x0300;
    const int last = alone ? before : end;
    TailKey key{layout.text().mid(last, end - last) + ellipsis, regular, std::nullopt, pad, option.wrapMode()};
    for (const QTextLayout::FormatRange& range : layout.formats())
        if (range.start <= last && last < range.start + range.length && last < end) key.markFace = range.format.font();
    // The same few characters end most cut lines, in the same faces: their
    // ellipsis is shaped once for all of them. Kept past the application's
    // end, as the laid lines are: glyphs outliving its fonts are never freed.
    static auto& tails = *new QHash<TailKey, QList<QGlyphRun>>;
    auto shaped = tails.constFind(key);
    if (shaped == tails.constEnd()) {
        QTextLayout tail(key.text, regular);
        for (const QTextLayout::FormatRange& range : layout.formats()) {
            if (range.start <= last && last < range.start + range.length && last < end) {
                QTextLayout::FormatRange marked = range;
                marked.start = 0;
                marked.length = end - last;
                tail.setFormats({marked});
            }
        }
        tail.setTextOption(option);
        tail.beginLayout();
        QTextLine line = tail.createLine();
        if (line.isValid()) {
            line.setLineWidth(1e6);
            line.setPosition(QPointF(0, pad));
        }
        tail.endLayout();
        if (tails.size() >= 512) tails.clear();
        shaped = tails.insert(key, tail.glyphRuns(end - last, int(ellipsis.size())));
    }
    const QPointF after(first.cursorToX(last), 0);
    for (const QGlyphRun& glyphs : *shaped) runs.push_back({glyphs, after, false});
    return runs;
}

// A number's bits as four characters: exact, and cheaper than its digits.
void appendBits(QString& key, quint64 bits)
{
    for (int shift = 0; shift < 64; shift += 16) key += QChar(char16_t(bits >> shift));
}

void appendBits(QString& key, double value)
{
    appendBits(key, std::bit_cast<quint64>(value));
}

// The numbers first, then the text's length, so that no text and query run
// into another pair.
QString widthKey(const Highlighted& h)
{
    QString key;
    key.reserve(h.text.size() + h.query.size() + 12);
    appendBits(key, h.size);
    appendBits(key, quint64(h.weight) << 32 | quint64(h.text.size()));
    key += h.text;
    key += h.query;
    return key;
}

QString layoutKey(const Highlighted& h, const QRectF& box, int lines, bool middle)
{
    QString key;
    key.reserve(h.text.size() + h.query.size() + 28);
    appendBits(key, h.size);
    appendBits(key, h.multiple());
    appendBits(key, box.width());
    appendBits(key, quint64(h.match.rgba64()));
    appendBits(key, quint64(h.weight) << 48 | quint64(lines) << 33 | quint64(middle) << 32 | quint64(h.text.size()));
    key += h.text;
    key += h.query;
    return key;
}

QCache<QString, Laid>& laidLines()
{
    // Kept past the application's end: layouts outliving its fonts are never freed.
    static auto* cache = new QCache<QString, Laid>(600);
    return *cache;
}

QHash<QString, double>& naturalWidths()
{
    static auto* widths = new QHash<QString, double>;
    return *widths;
}

} // namespace

void ItemIcon::paint(QPainter& painter, const QRectF& box, const Node& node, double size, const QColor& tint)
{
    const QRectF square(box.center() - QPointF(size / 2, size / 2), QSizeF(size, size));
    switch (node.kind) {
    case NodeKind::folder:
        Symbols::draw(painter, square, QStringLiteral("folder"), nodeQColor(node.color), size * 0.82);
        return;
    case NodeKind::file:
        paintFileGlyph(painter, square, mimeType(node.title, std::optional<QString>(node.mime)), node.title, size, tint, false);
        return;
    case NodeKind::page: {
        const std::optional<QString> icon = node.icon;
        if (icon && PageEmoji::isEmoji(*icon)) {
            painter.save();
            painter.setFont(emojiFont(size * 0.82));
            painter.setPen(Qt::black);
            painter.drawText(square, Qt::AlignCenter, *icon);
            painter.restore();
            return;
        }
        const QString symbol = icon ? SymbolCatalogue::symbolName(*icon).value_or(QStringLiteral("doc.text")) : QStringLiteral("doc.text");
        Symbols::draw(painter, square, symbol, tint, size * 0.82);
        return;
    }
    case NodeKind::link: Symbols::draw(painter, square, QStringLiteral("globe"), tint, size * 0.82); return;
    }
}

QList<std::pair<int, int>> Highlighted::marks(const QString& text, const QString& query)
{
    QList<std::pair<int, int>> found;
    const QString needle = trimBlanksOf(query).toLower();
    if (needle.isEmpty()) return found;
    const QString hay = text.toLower();
    // Positions are found in the lower-cased copy and marked in the text:
    // only safe when both have the same characters one for one.
    const bool ascii = std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
    if (!ascii && (hay.size() != text.size() || graphemeCount(hay) != graphemeCount(text))) return found;
    qsizetype from = 0;
    while (found.size() < 48) {
        const qsizetype at = hay.indexOf(needle, from);
        if (at < 0) break;
        found.append({static_cast<int>(at), static_cast<int>(needle.size())});
        from = at + needle.size();
    }
    return found;
}

double Highlighted::multiple() const
{
    if (lineHeight) return *lineHeight;
    if (size >= 14) return 1.5;
    if (size >= 13) return 1.45;
    return 1.4;
}

QList<QTextLayout::FormatRange> Highlighted::formats(const QString& shown) const
{
    QList<QTextLayout::FormatRange> found;
    const QList<std::pair<int, int>> marked = marks(shown, query);
    if (marked.isEmpty()) return found;
    // Made once for each face and colour: setting a font on a format sets
    // each of its properties.
    thread_local QHash<std::pair<quint64, quint64>, QTextCharFormat> kept;
    const std::pair<quint64, quint64> key{std::bit_cast<quint64>(size), quint64(match.rgba64())};
    auto format = kept.constFind(key);
    if (format == kept.constEnd()) {
        if (kept.size() >= 64) kept.clear();
        QTextCharFormat made;
        made.setFont(interFont(size * 1.1, 600));
        made.setForeground(match);
        format = kept.insert(key, made);
    }
    for (const auto& [at, length] : marked) {
        QTextLayout::FormatRange range;
        range.start = at;
        range.length = length;
        range.format = *format;
        found.append(range);
    }
    return found;
}

double Highlighted::width() const
{
    // Measured by the same shaping that draws the line, marked runs in
    // their heavier face included: the font's own advances come out a
    // little narrower, and a line given only that much room was cut.
    const QString key = widthKey(*this);
    QHash<QString, double>& widths = naturalWidths();
    if (const auto it = widths.constFind(key); it != widths.constEnd()) return *it;
    if (widths.size() >= 600) widths.clear();
    QString shown = text;
    shown.replace(u'\n', u' ');
    QTextLayout layout(shown, interFont(size * 1.1, weight));
    layout.setFormats(formats(shown));
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    double natural = 0;
    if (line.isValid()) {
        line.setLineWidth(1e6);
        natural = line.naturalTextWidth();
    }
    layout.endLayout();
    widths.insert(key, natural + 1);
    return natural + 1;
}

double Highlighted::paint(QPainter& painter, const QRectF& box, int lines, bool middle) const
{
    const double s = size * 1.1;
    const QFont regular = interFont(s, weight);
    const double line = lineBox();
    const double pad = LineHeight::spacing(s, multiple()) / 2;
    QString shown = text;
    shown.replace(u'\n', u' ');
    QTextOption option;
    option.setWrapMode(lines == 1 ? QTextOption::NoWrap : QTextOption::WrapAtWordBoundaryOrAnywhere);
    const auto lay = [&](QTextLayout& layout) {
        // Kept shaped after the layout ends, for every later draw.
        layout.setCacheEnabled(true);
        layout.setFormats(formats(shown));
        layout.setTextOption(option);
        layout.beginLayout();
        int made = 0;
        double y = 0;
        while (made < lines) {
            QTextLine next = layout.createLine();
            if (!next.isValid()) break;
            next.setLineWidth(box.width());
            // Each line takes its box; the ink sits in its middle.
            next.setPosition(QPointF(0, y + pad));
            y += line;
            ++made;
        }
        layout.endLayout();
        return made;
    };
    const QString key = layoutKey(*this, box, lines, middle);
    Laid* laid = laidLines().object(key);
    if (!laid) {
        // A line is shaped once, marked runs in their heavier face included.
        // One that does not fit is cut from that shaping; only one cut in its
        // middle, or read right to left, is cut and shaped again.
        auto layout = std::make_unique<QTextLayout>(shown, regular);
        int made = lay(*layout);
        std::optional<std::vector<Laid::Run>> cut;
        if (lines == 1 && made == 1 && layout->lineAt(0).naturalTextWidth() + 1 > box.width()) {
            if (!middle && leftToRight(shown)) {
                // A single character is never cut, only clipped.
                if (shown.size() > 1) cut = cutLine(*layout, regular, box.width() - 8, pad, option);
            } else {
                shown = QFontMetricsF(regular).elidedText(shown, middle ? Qt::ElideMiddle : Qt::ElideRight,
                                                          box.width() - 8);
                layout = std::make_unique<QTextLayout>(shown, regular);
                made = lay(*layout);
            }
        }
        laid = new Laid{std::move(layout), made, std::move(cut)};
        laidLines().insert(key, laid);
    }
    const QTextLayout* layout = laid->layout.get();
    const int made = laid->made;
    painter.save();
    painter.setPen(color);
    painter.setClipRect(box.adjusted(0, 0, 0, 2), Qt::IntersectClip);
    // The text starts half the leading below the box's top.
    const double baselineShift = pad - (QFontMetricsF(regular).ascent() - inkHeight(regular));
    const QPointF origin = box.topLeft() + QPointF(0, baselineShift - pad);
    if (laid->cut) {
        for (const Laid::Run& run : *laid->cut) {
            painter.setPen(run.marked ? match : color);
            painter.drawGlyphRun(origin + run.offset, run.glyphs);
        }
    } else {
        layout->draw(&painter, origin);
    }
    painter.restore();
    return made * line;
}

PaletteThumbs& PaletteThumbs::shared()
{
    static PaletteThumbs* thumbs = new PaletteThumbs;
    return *thumbs;
}

std::optional<QImage> PaletteThumbs::image(const Node& node)
{
    if (auto it = m_images.constFind(node.id); it != m_images.cend()) return *it;
    if (m_asked.contains(node.id)) return std::nullopt;
    m_asked.insert(node.id);
    const std::optional<QString> url = Library::shared().url(node);
    if (!url) return std::nullopt;
    QPointer<PaletteThumbs> self(this);
    const QString id = node.id;
    const QString path = *url;
    QThreadPool::globalInstance()->start([self, id, path] {
        std::optional<QImage> picture = ImageStore::downsampledImage(path, 120);
        QTimer::singleShot(0, qApp, [self, id, picture = std::move(picture)] {
            if (!self || !picture) return;
            self->m_images.insert(id, *picture);
            Q_EMIT self->ready(id);
        });
    });
    return std::nullopt;
}

void PaletteThumbs::paint(QPainter& painter, const QRectF& box, const Node& node)
{
    const std::optional<QImage> picture = shared().image(node);
    if (!picture) {
        ItemIcon::paint(painter, box, node, 22, QColor::fromRgbF(1, 1, 1, 0.8f));
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath shape;
    shape.addRoundedRect(box, 7.7, 7.7);
    painter.setClipPath(shape);
    const QSizeF fill = QSizeF(picture->size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
    painter.drawImage(QRectF(box.center() - QPointF(fill.width() / 2, fill.height() / 2), fill), *picture);
    painter.setClipping(false);
    painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.1f), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 7.2, 7.2);
    painter.restore();
}

} // namespace corbelia
