#include "sketch/SketchModel.h"

#include "interface/Fonts.h"
#include "sketch/StrokeRenderer.h"

#include <QGlyphRun>
#include <QHash>
#include <QMutex>
#include <QPainter>
#include <QRawFont>
#include <QTextLayout>
#include <cmath>

namespace corbelia {

QColor sketchColor(const QString& hex)
{
    QStringView digits(hex);
    while (digits.startsWith(u'#')) digits = digits.sliced(1);
    while (digits.endsWith(u'#')) digits.chop(1);
    if (digits.startsWith(u'+')) digits = digits.sliced(1);
    // Hex digits only, read by hand: a number parser would also take
    // spaces, a "0x" and a second sign. More than 32 bits, or anything but
    // hex digits, reads as black.
    quint64 value = 0;
    bool ok = !digits.isEmpty();
    for (const QChar c : digits) {
        const char16_t u = c.unicode();
        const int digit = u >= '0' && u <= '9'   ? u - '0'
                          : u >= 'a' && u <= 'f' ? u - 'a' + 10
                          : u >= 'A' && u <= 'F' ? u - 'A' + 10
                                                 : -1;
        if (digit >= 0) value = value << 4 | quint64(digit);
        if (digit < 0 || value > 0xFFFFFFFFull) {
            ok = false;
            break;
        }
    }
    const quint32 rgb = ok ? static_cast<quint32>(value) : 0;
    return QColor::fromRgb((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

QFont noteFont(double size)
{
    QFont font = interFont(12, 400);
    font.setPixelSize(std::max(1, int(std::lround(size))));
    return font;
}

namespace {

// Breaks the text into lines no wider than `width` and hands each to
// `visit` with its layout when the line is a whole paragraph laid out on its
// own (it may then be drawn from that layout), else with none.
template <typename Visit>
void breakLines(const QString& text, const QFont& font, double width, Visit&& visit)
{
    for (const QString& paragraph : text.split(u'\n')) {
        if (paragraph.isEmpty() || !(width > 0)) {
            visit(paragraph, nullptr);
            continue;
        }
        QTextLayout layout(paragraph, font);
        layout.setCacheEnabled(true);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        // Word boundaries first, anywhere inside a word wider than the
        // note, and always at least one character a line.
        QList<std::pair<int, int>> spans;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            spans.append({line.textStart(), std::max(line.textLength(), 1)});
        }
        layout.endLayout();
        if (spans.size() == 1 && spans[0].first == 0 && spans[0].second == paragraph.size()) {
            const QTextLine whole = layout.lineAt(0);
            visit(paragraph, &whole);
            continue;
        }
        for (const auto& [start, length] : std::as_const(spans)) visit(paragraph.mid(start, length), nullptr);
    }
}

} // namespace

QStringList noteLines(const QString& text, const QFont& font, double width)
{
    QStringList lines;
    breakLines(text, font, width, [&](const QString& line, const QTextLine*) { lines.append(line); });
    return lines;
}

namespace {

// Where a glyph's outline comes from: the face at its size and the glyph.
struct GlyphKey {
    QString family, style;
    double pixelSize;
    int weight;
    int slant;
    quint32 glyph;
    bool operator==(const GlyphKey&) const = default;
};

size_t qHash(const GlyphKey& key, size_t seed = 0)
{
    return qHashMulti(seed, key.family, key.style, key.pixelSize, key.weight, key.slant, key.glyph);
}

// The outline of a glyph at the origin. Loading an outline from the font
// file costs far more than laying the text out, and notes are drawn again on
// every repaint and on every save, so each is loaded once. Any thread.
QPainterPath glyphOutline(const QRawFont& font, const GlyphKey& key)
{
    static QMutex lock;
    static QHash<GlyphKey, QPainterPath> outlines;
    {
        const QMutexLocker locked(&lock);
        if (const auto found = outlines.constFind(key); found != outlines.cend()) return *found;
    }
    const QPainterPath outline = font.pathForGlyph(key.glyph);
    const QMutexLocker locked(&lock);
    // A few scripts' worth of glyphs; past that, start again.
    if (outlines.size() >= 4096) outlines.clear();
    outlines.insert(key, outline);
    return outline;
}

// The glyph outlines of a laid-out line, its baseline moved to `baseline`;
// false when the line is not of one font running left to right, whose
// placing addText does its own way.
bool addRuns(QPainterPath& into, const QTextLine& laid, double baseline)
{
    const QList<QGlyphRun> runs = laid.glyphRuns();
    if (runs.size() != 1 || runs[0].isRightToLeft()) return false;
    const double shift = baseline - (laid.y() + laid.ascent());
    const QGlyphRun& run = runs[0];
    const QRawFont face = run.rawFont();
    GlyphKey key{face.familyName(), face.styleName(), face.pixelSize(), face.weight(), int(face.style()), 0};
    const QList<quint32> glyphs = run.glyphIndexes();
    const QList<QPointF> positions = run.positions();
    for (qsizetype i = 0; i < glyphs.size() && i < positions.size(); ++i) {
        key.glyph = glyphs[i];
        const QPainterPath outline = glyphOutline(face, key);
        if (!outline.isEmpty()) into.addPath(outline.translated(positions[i].x(), positions[i].y() + shift));
    }
    return true;
}

// One line's glyph outlines with its baseline at `baseline`, placed exactly
// as QPainterPath::addText places them: from the cached outlines where the
// line is of one font running left to right, else (a tab, right-to-left
// text, fallback fonts) through addText itself.
void addLine(QPainterPath& into, const QString& line, const QFont& font, double baseline, const QTextLine* laid)
{
    if (line.contains(u'\t')) {
        into.addText(QPointF(0, baseline), font, line);
        return;
    }
    if (laid && addRuns(into, *laid, baseline)) return;
    QTextLayout layout(line, font);
    layout.setCacheEnabled(true);
    layout.beginLayout();
    const QTextLine own = layout.createLine();
    layout.endLayout();
    if (!own.isValid() || !addRuns(into, own, baseline)) into.addText(QPointF(0, baseline), font, line);
}

} // namespace

QPainterPath notePath(const SketchNote& note, int quarterTurns, double maxWidth)
{
    QPainterPath out;
    if (!(note.size > 0) || !std::isfinite(note.size)) return out;
    // Laid out at a fixed large size and scaled, so fractional sizes keep
    // their proportions exactly.
    constexpr double laidOut = 100;
    const double scale = note.size / laidOut;
    const QFont font = noteFont(laidOut);
    QPainterPath text;
    int row = 0;
    breakLines(note.text, font, maxWidth / scale, [&](const QString& line, const QTextLine* laid) {
        if (!line.isEmpty()) addLine(text, line, font, 0.99 * laidOut + double(row) * 1.25 * laidOut, laid);
        ++row;
    });
    QTransform place;
    place.translate(note.x, note.y);
    // Turned with the page as shown, so it reads upright there.
    place.rotate(-90.0 * ((quarterTurns % 4 + 4) % 4));
    place.scale(scale, scale);
    out = place.map(text);
    out.setFillRule(Qt::WindingFill);
    return out;
}

void drawNote(QPainter& painter, const SketchNote& note, int quarterTurns, double maxWidth)
{
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(sketchColor(note.color));
    painter.drawPath(notePath(note, quarterTurns, maxWidth));
    painter.restore();
}

double noteRoom(const SketchNote& note, const QSizeF& pageSize, int quarterTurns)
{
    switch ((quarterTurns % 4 + 4) % 4) {
    case 1:
        return note.y;
    case 2:
        return note.x;
    case 3:
        return pageSize.height() - note.y;
    default:
        return pageSize.width() - note.x;
    }
}

void paintMarks(QPainter& painter, const QList<SketchStroke>& strokes, const QList<SketchNote>& notes, int page,
                const QSizeF& pageSize, int quarterTurns, const SketchStroke* extra, Ink::Live* live)
{
    QList<SketchStroke> onPage;
    for (const SketchStroke& stroke : strokes)
        if (stroke.onPage() == page) onPage.append(stroke);
    const auto [ink, glow] = StrokeRenderer::splitLayers(onPage);
    const bool extraGlows = extra && !extra->erases() && Ink::penID(extra->pen) &&
                            Ink::pen(*Ink::penID(extra->pen)).multiply;
    const QPainter::CompositionMode mode = painter.compositionMode();
    painter.setRenderHint(QPainter::Antialiasing);
    if (!glow.isEmpty() || extraGlows) {
        painter.setCompositionMode(QPainter::CompositionMode_Multiply);
        StrokeRenderer::drawStrokes(painter, glow, extra && (extraGlows || extra->erases()) ? extra : nullptr, live);
        painter.setCompositionMode(mode);
    }
    if (!ink.isEmpty() || (extra && !extraGlows)) StrokeRenderer::drawStrokes(painter, ink, extraGlows ? nullptr : extra, live);
    painter.setRenderHint(QPainter::TextAntialiasing);
    for (const SketchNote& note : notes)
        if (note.page == page && !note.isBlank())
            drawNote(painter, note, quarterTurns, noteRoom(note, pageSize, quarterTurns));
}

} // namespace corbelia
