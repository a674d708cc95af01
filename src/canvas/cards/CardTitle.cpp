#include "canvas/cards/CardTitle.h"

#include "canvas/cards/BandText.h"
#include "canvas/cards/CardPaint.h"
#include "media/PaintBands.h"
#include "canvas/cards/TextPictures.h"
#include "platform/DecimalText.h"
#include "platform/MainThread.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QStaticText>
#include <QRegularExpression>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace corbelia {

namespace {

QFont tracked(QFont font, double size, double tracking)
{
    if (tracking != 0) font.setLetterSpacing(QFont::AbsoluteSpacing, size * tracking);
    font.setHintingPreference(QFont::PreferNoHinting); // the same shapes at every zoom
    return font;
}

struct Laid {
    std::unique_ptr<QTextLayout> layout;
    QList<QTextLine> lines;
    bool cut = false;
};

Laid layOut(const CardText& t, double width)
{
    Laid laid;
    const QFont font = tracked(t.font, t.size, t.tracking);
    QString text = t.text;
    text.replace(QLatin1Char('\n'), QChar::LineSeparator); // a line feed starts a new line
    laid.layout = std::make_unique<QTextLayout>(text, font);
    QTextOption option(t.alignment);
    option.setWrapMode(t.wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    laid.layout->setTextOption(option);
    laid.layout->beginLayout();
    for (;;) {
        QTextLine line = laid.layout->createLine();
        if (!line.isValid()) break;
        line.setLineWidth(t.wrap ? width : 1e6);
        if (static_cast<int>(laid.lines.size()) == t.lines) {
            laid.cut = true;
            break;
        }
        laid.lines.append(line);
    }
    laid.layout->endLayout();
    if (!laid.cut && !laid.lines.isEmpty() && t.wrap && laid.lines.back().naturalTextWidth() > width + 0.01)
        laid.cut = true;
    return laid;
}

} // namespace

CardText CardText::line(const QString& text, const QFont& font, const QColor& color, double size, double lineHeight)
{
    CardText made;
    made.text = text;
    made.font = font;
    made.color = color;
    made.size = size;
    made.lineHeight = lineHeight;
    return made;
}

double CardText::extraLeading() const
{
    if (extra) return *extra;
    return size * lineHeight - bandInkHeight(interFont(size, 400));
}

double CardText::pitch() const
{
    return extraLeading() + bandInkHeight(font);
}

// A text laid out once for its font and width: its lines ready to draw.
// Coloured text is drawn as one piece per run of one colour.
struct LaidText {
    struct Piece {
        int line = 0;
        double x = 0;
        QColor color; // invalid: the text's own colour
        QStaticText text;
        QSizeF size; // the text's, asked once
    };
    QList<QStaticText> lines;
    QList<QSizeF> sizes;    // each line's, asked once
    QList<QPointF> offsets; // x, and y from the top of the line box
    QList<Piece> pieces;    // instead of the lines, when coloured
    int count = 0;
    quint64 serial = 0; // names its pictures
    // The ink heights its pitch is made of, measured once (the font's, and
    // the regular face's at its size).
    double ink = 0, regularInk = 0;
};

namespace {

double extraOf(const CardText& t, const LaidText& laid)
{
    return t.extra ? *t.extra : t.size * t.lineHeight - laid.regularInk;
}

QString colorsKey(const QList<QTextLayout::FormatRange>& colors)
{
    QString key;
    for (const QTextLayout::FormatRange& r : colors)
        key += QString::number(r.start) + QLatin1Char(',') + QString::number(r.length) + QLatin1Char(',') +
               QString::number(r.format.foreground().color().rgba(), 16) + QLatin1Char(';');
    return key;
}

QStaticText preparedText(const QString& shown, const QFont& font)
{
    QStaticText text(shown);
    text.setTextFormat(Qt::PlainText);
    text.setPerformanceHint(QStaticText::AggressiveCaching);
    text.prepare(QTransform(), font);
    return text;
}

// The pieces of one line from `start` in the text: runs of one colour.
void addPieces(LaidText& made, int lineIndex, const QString& shown, int start,
               const QList<QTextLayout::FormatRange>& colors, const QFontMetricsF& metrics, const QFont& font)
{
    const int end = start + int(shown.size());
    int at = start;
    const auto add = [&](int from, int to, const QColor& color) {
        if (to <= from) return;
        const QString part = shown.mid(from - start, to - from);
        if (part.trimmed().isEmpty()) return;
        const double x = metrics.horizontalAdvance(shown.left(from - start));
        const QStaticText text = preparedText(part, font);
        made.pieces.append({lineIndex, x, color, text, text.size()});
    };
    for (const QTextLayout::FormatRange& r : colors) {
        const int from = std::max(r.start, start);
        const int to = std::min(r.start + r.length, end);
        if (to <= from) continue;
        add(at, from, QColor());
        add(from, to, r.format.foreground().color());
        at = to;
    }
    add(at, end, QColor());
}

// The widest digit's advance, and a line's width with every digit in a cell
// of it.
double widestDigit(const QFontMetricsF& metrics)
{
    double widest = 0;
    for (char c = '0'; c <= '9'; ++c) widest = std::max(widest, metrics.horizontalAdvance(QLatin1Char(c)));
    return widest;
}

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

double tabularWidth(const QString& shown, const QFontMetricsF& metrics)
{
    const double widest = widestDigit(metrics);
    double width = metrics.horizontalAdvance(shown);
    for (const QChar c : shown)
        if (isDigit(c)) width += widest - metrics.horizontalAdvance(c);
    return width;
}

// The pieces of one line whose digits are all one width: each digit centred
// in a cell of the widest digit's advance, the runs between them as they are.
void addTabularPieces(LaidText& made, int lineIndex, const QString& shown, const QFontMetricsF& metrics,
                      const QFont& font)
{
    const double widest = widestDigit(metrics);
    double x = 0;
    int from = 0;
    const auto run = [&](int to) {
        if (to <= from) return;
        const QString part = shown.mid(from, to - from);
        if (!part.trimmed().isEmpty()) {
            const QStaticText text = preparedText(part, font);
            made.pieces.append({lineIndex, x, QColor(), text, text.size()});
        }
        x += metrics.horizontalAdvance(part);
    };
    for (int i = 0; i < shown.size(); ++i) {
        if (!isDigit(shown.at(i))) continue;
        run(i);
        const QStaticText digit = preparedText(shown.mid(i, 1), font);
        made.pieces.append(
            {lineIndex, x + (widest - metrics.horizontalAdvance(shown.at(i))) / 2, QColor(), digit, digit.size()});
        x += widest;
        from = i + 1;
    }
    run(int(shown.size()));
}

// Looked up on every paint: a key of values (the text itself is shared,
// not copied), no text made.
struct PreparedKey {
    QString text;
    QFont font;
    double size = 0, tracking = 0, width = 0;
    int lines = 1;
    bool wrap = true;
    int alignment = 0;
    QString colors;
    bool tabular = false;
    bool operator==(const PreparedKey&) const = default;
};
size_t qHash(const PreparedKey& k, size_t seed = 0)
{
    return qHashMulti(seed, k.text, k.font, k.size, k.tracking, k.width, k.lines, k.wrap, k.alignment, k.colors,
                      k.tabular);
}

// A title's layout by the values it is made of: no font is hashed or
// compared, as a font's key is most of a text's look-up.
struct TitleKey {
    QString text;
    double base = 0, width = 0, tracking = 0;
    int weight = 0, lines = 1;
    bool operator==(const TitleKey&) const = default;
};
size_t qHash(const TitleKey& k, size_t seed = 0)
{
    return qHashMulti(seed, k.text, k.base, k.width, k.tracking, k.weight, k.lines);
}

template <typename Key> struct KeyHash {
    size_t operator()(const Key& key) const { return qHash(key); }
};

// Made on the main thread only; other bands look the same texts up at
// once. Full, the texts laid out are kept one more round before they go:
// a title's layout looked up for a card then stays good while the card
// lays out its other texts.
struct LaidTexts {
    std::unordered_map<PreparedKey, LaidText, KeyHash<PreparedKey>> texts, retired;
    std::unordered_map<TitleKey, const LaidText*, KeyHash<TitleKey>> titles;
    quint64 round = 0; // counts the times the texts went to `retired`

    void makeRoom()
    {
        if (texts.size() <= 8000) return; // bounded, like the word widths
        retired = std::move(texts);
        texts.clear();
        titles.clear();
        ++round;
    }
    static LaidTexts& shared()
    {
        static LaidTexts kept;
        return kept;
    }
};

LaidText layOutText(const CardText& t, double width)
{
    const Laid laid = layOut(t, width);
    const QFont font = tracked(t.font, t.size, t.tracking);
    const QFontMetricsF metrics(font);
    static quint64 serials = 0;
    LaidText made;
    made.serial = ++serials;
    made.ink = inkHeight(t.font);
    made.regularInk = inkHeight(interFont(t.size, 400));
    made.count = std::max(1, static_cast<int>(laid.lines.size()));
    // Digits of one width are drawn as pieces, every line then among them.
    const bool tabular = t.tabularDigits && t.colors.isEmpty() && std::any_of(t.text.cbegin(), t.text.cend(), isDigit);
    for (qsizetype i = 0; i < laid.lines.size(); ++i) {
        const QTextLine& line = laid.lines[i];
        const bool last = i + 1 == laid.lines.size();
        QString shown = t.text.mid(line.textStart(), line.textLength());
        if (last && laid.cut && t.wrap) {
            // The rest of the text goes into the last line, cut at its tail.
            shown = metrics.elidedText(t.text.mid(line.textStart()).simplified(), Qt::ElideRight, width);
        }
        while (shown.endsWith(QLatin1Char('\n')) || shown.endsWith(QChar::LineSeparator)) shown.chop(1);
        double x = 0;
        if (t.alignment & Qt::AlignHCenter)
            x = (width - (tabular ? tabularWidth(shown, metrics) : metrics.horizontalAdvance(shown))) / 2;
        if (!t.colors.isEmpty()) addPieces(made, int(i), shown, line.textStart(), t.colors, metrics, font);
        if (tabular) addTabularPieces(made, int(i), shown, metrics, font);
        made.lines.append(t.colors.isEmpty() && !tabular ? preparedText(shown, font) : QStaticText());
        made.sizes.append(made.lines.back().size());
        made.offsets.append(QPointF(x, line.ascent() - metrics.ascent()));
    }
    return made;
}

// In a band, where other bands look the same texts up at once, a text not
// laid out yet is a miss: none.
const LaidText* prepared(const CardText& t, double width)
{
    LaidTexts& kept = LaidTexts::shared();
    PreparedKey key{t.text,
                    t.font,
                    t.size,
                    t.tracking,
                    width,
                    t.lines,
                    t.wrap,
                    static_cast<int>(t.alignment),
                    t.colors.isEmpty() ? QString() : colorsKey(t.colors),
                    t.tabularDigits};
    if (const auto found = std::as_const(kept.texts).find(key); found != kept.texts.cend()) return &found->second;
    if (PaintBands::inBand()) {
        PaintBands::missed();
        return nullptr;
    }
    CORBELIA_ASSERT_MAIN();
    kept.makeRoom();
    LaidText made = layOutText(t, width);
    return &kept.texts.emplace(std::move(key), std::move(made)).first->second;
}

} // namespace

struct FoundTexts {
    static FoundText make(const LaidText& text, const TextPictures::Picture* picture, QPoint at, QPointF topLeft,
                          double extra, const QColor& color, std::optional<QFont> font)
    {
        FoundText found;
        found.m_text = &text;
        found.m_picture = picture;
        found.m_at = at;
        found.m_topLeft = topLeft;
        found.m_extra = extra;
        found.m_color = color;
        found.m_font = std::move(font);
        return found;
    }
};

namespace {

// Where a laid-out text's line `i` is placed from its origin (a static
// text by its top-left corner).
QPointF lineOrigin(const LaidText& laid, double extra, qsizetype i)
{
    const QPointF at = laid.offsets[i];
    return QPointF(at.x(), extra / 2 + double(i) * (extra + laid.ink) + at.y());
}

// Draws a laid-out text's lines from `from`, glyph by glyph.
void drawLaid(QPainter& p, const QPointF& from, const LaidText& laid, double extra, const QColor& color,
              const QFont& font)
{
    p.save();
    p.setPen(color);
    p.setFont(font);
    if (!laid.pieces.isEmpty()) {
        for (const LaidText::Piece& piece : laid.pieces) {
            p.setPen(piece.color.isValid() ? piece.color : color);
            drawSharedStaticText(p, from + lineOrigin(laid, extra, piece.line) + QPointF(piece.x, 0), piece.text);
        }
    } else {
        for (qsizetype i = 0; i < laid.lines.size(); ++i)
            drawSharedStaticText(p, from + lineOrigin(laid, extra, i), laid.lines[i]);
    }
    p.restore();
}

// Looks a laid-out text's picture up for a paint from `topLeft`: the
// picture when one is kept, else the font to draw its lines in. `fontOf`
// gives the text's font, only asked for when the text is drawn. `ground`,
// when not 0, is the opaque colour the text's box lies on.
template <typename FontOf> FoundText findLaid(QPainter& painter, const QPointF& topLeft, const LaidText& laid,
                                              double extra, const QColor& color, double size, QRgb ground,
                                              const FontOf& fontOf)
{
    const TextPictures::Picture* picture = nullptr;
    const QTransform& device = painter.deviceTransform();
    const std::optional<double> scale = evenDeviceScale(device);
    if (scale && painter.compositionMode() == QPainter::CompositionMode_SourceOver) {
        // Under an opacity the ground lets what is below it through: the
        // text is blended then.
        if (painter.opacity() != 1) ground = 0;
        // The lines' boxes, and room for ink standing outside them.
        QRectF bounds;
        if (!laid.pieces.isEmpty())
            for (const LaidText::Piece& piece : laid.pieces)
                bounds |= QRectF(lineOrigin(laid, extra, piece.line) + QPointF(piece.x, 0), piece.size);
        else
            for (qsizetype i = 0; i < laid.lines.size(); ++i)
                bounds |= QRectF(lineOrigin(laid, extra, i), laid.sizes[i]);
        bounds.adjust(-size / 2, -size / 2, size / 2, size / 2);
        picture = TextPictures::shared().picture({laid.serial, color.rgba(), *scale, ground}, bounds, [&](QPainter& q) {
            drawLaid(q, QPointF(0, 0), laid, extra, color, fontOf());
        });
    }
    if (!picture) return FoundTexts::make(laid, nullptr, QPoint(), topLeft, extra, color, fontOf());
    // At the nearest whole pixel, as the card bodies are.
    const QPointF at = device.map(topLeft);
    return FoundTexts::make(laid, picture, QPoint(qRound(at.x()), qRound(at.y())) + picture->offset, topLeft, extra,
                            color, std::nullopt);
}

// Draws a laid-out text from `topLeft`: its picture copied when one is
// kept, else its lines.
template <typename FontOf> double paintLaid(QPainter& painter, const QPointF& topLeft, const LaidText& laid,
                                            double extra, const QColor& color, double size, QRgb ground,
                                            const FontOf& fontOf)
{
    findLaid(painter, topLeft, laid, extra, color, size, ground, fontOf).put(painter);
    return laid.count * (extra + laid.ink);
}

} // namespace

CardText::Laid CardText::laidOut(double width) const
{
    Laid laid;
    if (text.isEmpty()) return laid;
    laid.m_text = prepared(*this, width);
    if (!laid.m_text) return laid; // a band's miss: the frame is drawn again
    laid.m_height = laid.m_text->count * (extraOf(*this, *laid.m_text) + laid.m_text->ink);
    return laid;
}

CardText::Laid CardText::laidOut(double width, Kept& kept) const
{
    if (text.isEmpty()) return Laid();
    // The text is most often the very string kept: no characters are
    // compared then.
    if (kept.laid && colors.isEmpty() && kept.round == LaidTexts::shared().round && kept.width == width &&
        kept.size == size && kept.tracking == tracking && kept.lines == lines &&
        kept.alignment == static_cast<int>(alignment) && kept.wrap == wrap && kept.tabular == tabularDigits &&
        (kept.text.isSharedWith(text) || kept.text == text) && kept.font == font) {
        Laid laid;
        laid.m_text = kept.laid;
        laid.m_height = laid.m_text->count * (extraOf(*this, *laid.m_text) + laid.m_text->ink);
        return laid;
    }
    const Laid laid = laidOut(width);
    if (laid.m_text && colors.isEmpty() && !PaintBands::inBand()) {
        CORBELIA_ASSERT_MAIN();
        kept.text = text;
        kept.font = font;
        kept.size = size;
        kept.tracking = tracking;
        kept.width = width;
        kept.lines = lines;
        kept.alignment = static_cast<int>(alignment);
        kept.wrap = wrap;
        kept.tabular = tabularDigits;
        kept.laid = laid.m_text;
        kept.round = LaidTexts::shared().round;
    }
    return laid;
}

void CardText::paint(QPainter& painter, const QPointF& topLeft, const Laid& laid) const
{
    if (!laid.m_text) return;
    paintLaid(painter, topLeft, *laid.m_text, extraOf(*this, *laid.m_text), color, size, ground,
              [&] { return tracked(font, size, tracking); });
}

FoundText CardText::find(QPainter& painter, const QPointF& topLeft, const Laid& laid) const
{
    if (!laid.m_text) return FoundText();
    return findLaid(painter, topLeft, *laid.m_text, extraOf(*this, *laid.m_text), color, size, ground,
                    [&] { return tracked(font, size, tracking); });
}

QRect FoundText::reach() const
{
    return m_picture ? reachOf(m_picture->parts).translated(m_at) : QRect();
}

void FoundText::put(QPainter& painter) const
{
    if (m_picture)
        copyDeviceParts(painter, m_at, m_picture->image, m_picture->parts);
    else if (m_text && m_font)
        drawLaid(painter, m_topLeft, *m_text, m_extra, m_color, *m_font);
}

double CardText::height(double width) const
{
    return laidOut(width).height();
}

double CardText::paint(QPainter& painter, const QPointF& topLeft, double width) const
{
    const Laid laid = laidOut(width);
    paint(painter, topLeft, laid);
    return laid.height();
}

namespace {

QHash<QString, double>& wordWidths()
{
    static QHash<QString, double> widths;
    return widths;
}

} // namespace

double CardTitle::widestWord(const QString& text, double size, FontWeight weight)
{
    const QString key =
        decimalText(size) + QLatin1Char('|') + QString::number(static_cast<int>(weight)) + QLatin1Char('|') + text;
    auto found = std::as_const(wordWidths()).constFind(key);
    if (found != wordWidths().constEnd()) return *found;
    if (PaintBands::inBand()) {
        // Measured on the main thread, where the frame is drawn again.
        PaintBands::missed();
        return 0;
    }
    CORBELIA_ASSERT_MAIN();
    const QFontMetricsF metrics(interFont(size, cssWeight(nsFontWeight(weight))));
    double widest = 0;
    for (const QString& word : text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
        widest = std::max(widest, metrics.horizontalAdvance(word));
    if (wordWidths().size() > 4000) wordWidths().clear();
    wordWidths().insert(key, widest);
    return widest;
}

CardTitle::Metrics CardTitle::metrics() const
{
    Metrics m;
    const double t = zoom > 0.0001 ? 10 / zoom : 100000;
    m.size = std::min(std::max(base, t), 3 * base);
    m.lines = lines;
    m.width = room;
    if (m.size <= base) {
        m.size = base;
        return m;
    }
    m.enlarged = true;
    m.width = std::max(std::floor(base * room / m.size * 0.25) * 4, 4.0);
    m.fits = widestWord(text, base, weight) <= m.width;
    m.lines = m.fits ? lines : 1;
    return m;
}

CardText CardTitle::text_() const
{
    CardText t;
    t.text = text;
    t.size = base;
    t.font = interFont(base, cssWeight(nsFontWeight(weight)));
    t.color = color;
    t.lineHeight = leading;
    t.tracking = tracking;
    t.lines = lines;
    return t;
}

CardTitle::Laid CardTitle::laidOut() const
{
    Laid laid;
    laid.m_title = this;
    laid.m_metrics = metrics();
    if (text.isEmpty()) return laid;
    const int css = cssWeight(nsFontWeight(weight));
    LaidTexts& kept = LaidTexts::shared();
    TitleKey key{text, base, laid.m_metrics.width, tracking, css, laid.m_metrics.lines};
    if (const auto found = std::as_const(kept.titles).find(key); found != kept.titles.cend()) {
        laid.m_text = found->second;
        return laid;
    }
    CardText t = text_();
    t.lines = laid.m_metrics.lines;
    laid.m_text = prepared(t, laid.m_metrics.width); // in a band only looked up
    if (laid.m_text && !PaintBands::inBand()) kept.titles.emplace(std::move(key), laid.m_text);
    return laid;
}

CardTitle::Laid CardTitle::laidOut(Kept& kept) const
{
    const Metrics m = metrics();
    const int css = cssWeight(nsFontWeight(weight));
    // The title's text is most often the very string kept: no characters
    // are compared then.
    if (kept.laid && kept.round == LaidTexts::shared().round && kept.base == base && kept.width == m.width &&
        kept.tracking == tracking && kept.weight == css && kept.lines == m.lines &&
        (kept.text.isSharedWith(text) || kept.text == text)) {
        Laid laid;
        laid.m_title = this;
        laid.m_metrics = m;
        laid.m_text = kept.laid;
        return laid;
    }
    Laid laid = laidOut();
    if (laid.m_text && !PaintBands::inBand()) {
        CORBELIA_ASSERT_MAIN();
        kept.text = text;
        kept.base = base;
        kept.width = m.width;
        kept.tracking = tracking;
        kept.weight = css;
        kept.lines = m.lines;
        kept.laid = laid.m_text;
        kept.round = LaidTexts::shared().round;
    }
    return laid;
}

double CardTitle::Laid::extra() const
{
    return m_title->base * m_title->leading - m_text->regularInk;
}

double CardTitle::Laid::height() const
{
    if (!m_text) return 0; // empty, or a band's miss
    return m_text->count * (extra() + m_text->ink) * (m_metrics.size / m_title->base);
}

double CardTitle::Laid::paint(QPainter& painter, const QPointF& topLeft) const
{
    if (!m_text) return 0;
    const CardTitle& t = *m_title;
    const auto font = [&] { return tracked(interFont(t.base, cssWeight(nsFontWeight(t.weight))), t.base, t.tracking); };
    if (!m_metrics.enlarged) return paintLaid(painter, topLeft, *m_text, extra(), t.color, t.base, t.ground, font);
    const double scale = m_metrics.size / t.base;
    painter.save();
    painter.translate(topLeft);
    painter.scale(scale, scale);
    const double taken = paintLaid(painter, QPointF(0, 0), *m_text, extra(), t.color, t.base, t.ground, font);
    painter.restore();
    return taken * scale;
}

double CardTitle::height() const
{
    return laidOut().height();
}

double CardTitle::paint(QPainter& painter, const QPointF& topLeft) const
{
    return laidOut().paint(painter, topLeft);
}

double renameFontSize(double titleZoom, double low, double high)
{
    if (titleZoom <= 0.0001) return high;
    return std::min(std::max(10 / titleZoom, low), high);
}

} // namespace corbelia
