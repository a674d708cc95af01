/*
 * Turns the paragraphs of a text body into positioned lines and paints them with QPainter. Each
 * run is resolved to a font and a span of decorations, the runs of a paragraph are joined into one
 * string, and a QTextLayout breaks that string into lines, while line heights, baselines,
 * alignment and bullets are worked out here. The layout step records paragraph, line index, x and
 * baseline relative to the text area; drawing adds the area's origin and the anchor. Shrinking
 * text to fit repeats the whole layout at a smaller scale, since every line break may move.
 */
#include "office/slides/DeckTextLayout.h"

#include "office/slides/DeckFonts.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <algorithm>
#include <array>
#include <cmath>

namespace corbelia {

// Span offsets count characters of the layout's own text. The layout carries fonts and letter
// spacing, while colour, highlight, baseline shift, underline and strike stay in the spans, where
// drawLine reads them.
struct DeckTextLayout::Paragraph {
    std::unique_ptr<QTextLayout> layout;
    std::vector<Span> spans;
};

namespace {

// Fonts count in points; a device of 72 dots per inch makes them count in
// the slide's own units when text is measured.
const QPaintDevice* pointDevice()
{
    thread_local QImage device = [] {
        QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
        // 2835 dots per metre times 0.0254 is 72.009 dots per inch, so one pixel of this device is
        // one point.
        image.setDotsPerMeterX(2835);
        image.setDotsPerMeterY(2835);
        return image;
    }();
    return &device;
}

double spacingValue(const std::optional<DeckParaStyle::Spacing>& s, double size, double fontScale)
{
    // Percentages are fractions of a line taken as 1.2 times the text size: 0.5 at size 20 gives
    // 12. The size passed in already holds the font scale, so just the fixed points are multiplied
    // by it here.
    if (!s)
        return 0;
    if (const auto* p = std::get_if<DeckParaStyle::Percent>(&*s))
        return size * p->value * 1.2;
    return fontScale * std::get<DeckParaStyle::Points>(*s).value;
}

QString letters(qint64 value, bool upper)
{
    // Counts in base 26 without a zero digit, which is why n drops by one before each digit is
    // taken. 27 becomes 26, gives 'a' and leaves 1, which gives another 'a', so the result is
    // "aa". Values below 1 count as 1, so the string is never empty.
    qint64 n = std::max<qint64>(value, 1);
    QString out;
    while (n > 0) {
        --n;
        out.prepend(QChar(static_cast<char16_t>((upper ? u'A' : u'a') + n % 26)));
        n /= 26;
    }
    return out;
}

QString roman(qint64 value, bool upper)
{
    // The subtractive pairs stand in the table in descending order, so taking the largest value
    // that fits is enough: 1994 gives M, CM, XC, IV.
    static const std::pair<int, const char*> pairs[] = {{1000, "M"}, {900, "CM"}, {500, "D"}, {400, "CD"}, {100, "C"},
                                                        {90, "XC"},  {50, "L"},   {40, "XL"}, {10, "X"},   {9, "IX"},
                                                        {5, "V"},    {4, "IV"},   {1, "I"}};
    // The symbols stop at M, so values are held to 1 through 3999.
    qint64 n = std::clamp<qint64>(value, 1, 3999);
    QString out;
    for (const auto& [v, text] : pairs)
        while (n >= v) {
            out += QLatin1String(text);
            n -= v;
        }
    return upper ? out : out.toLower();
}

struct Built {
    QString text;
    std::vector<DeckTextLayout::Span> spans;
    void append(const DeckTextLayout::RunString& run)
    {
        // The span is placed at the end of the text gathered so far, so spans follow one another
        // without gaps or overlaps. Its length comes from the final run text, which upper-casing
        // may have made longer than the source.
        DeckTextLayout::Span span = run.span;
        span.start = static_cast<int>(text.size());
        span.length = static_cast<int>(run.text.size());
        text += run.text;
        spans.push_back(std::move(span));
    }
};

// The advance of one character cluster set alone in a font, measured the
// way paragraphs are typeset.
double clusterAdvance(const QString& cluster, const QFont& font)
{
    QTextLayout alone(cluster, font, pointDevice());
    QTextOption option;
    option.setUseDesignMetrics(true);
    alone.setTextOption(option);
    alone.beginLayout();
    QTextLine line = alone.createLine();
    // The line was given no width, so it is endLayout that lays it out; the width has to be read
    // after this call.
    alone.endLayout();
    return line.isValid() ? line.naturalTextWidth() : 0;
}

// Formats for a span whose characters stand apart by `kern` points. Qt
// multiplies an absolute letter spacing by the whole number of times the
// device's resolution holds 96 dpi, which at the 72 dpi of slide points is
// none, so the spacing is given as the percentage of each cluster's advance
// that adds the same amount after it.
void spacedFormats(QList<QTextLayout::FormatRange>& formats, const QString& text, const DeckTextLayout::Span& span)
{
    const QString part = text.mid(span.start, span.length);
    // Stepping by grapheme keeps a combining mark or surrogate pair in one range with its base, so
    // no spacing is put inside a visible character.
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, part);
    int from = 0;
    for (qsizetype to = clusters.toNextBoundary(); to > 0; to = clusters.toNextBoundary()) {
        QTextLayout::FormatRange range;
        range.start = span.start + from;
        range.length = static_cast<int>(to) - from;
        // The font must be set before the letter spacing, because setFont writes the spacing
        // properties too and would undo it.
        range.format.setFont(span.font);
        const double advance = clusterAdvance(part.mid(from, range.length), span.font);
        if (advance > 0) {
            range.format.setFontLetterSpacingType(QFont::PercentageSpacing);
            // With a kern of 2 and an advance of 10 this is 120 percent, two points more after the
            // cluster. A negative kern wider than the cluster stops at 0. Clusters without an
            // advance get no spacing, which also avoids dividing by zero.
            range.format.setFontLetterSpacing(std::max(0.0, 100 * (1 + span.kern / advance)));
        }
        formats.push_back(range);
        from = static_cast<int>(to);
    }
}

// Prepares text, fonts, tabs and wrapping but creates no lines; the caller runs beginLayout,
// createLine and endLayout, because the width of each line depends on its indent.
std::shared_ptr<DeckTextLayout::Paragraph> typeset(Built built, const DeckParaStyle& style, bool justify)
{
    auto p = std::make_shared<DeckTextLayout::Paragraph>();
    const QFont base = built.spans.empty() ? QFont() : built.spans.front().font;
    p->layout = std::make_unique<QTextLayout>(built.text, base, pointDevice());
    QList<QTextLayout::FormatRange> formats;
    for (const auto& span : built.spans) {
        if (span.kern != 0) {
            spacedFormats(formats, built.text, span);
            continue;
        }
        QTextLayout::FormatRange range;
        range.start = span.start;
        range.length = span.length;
        range.format.setFont(span.font);
        formats.push_back(range);
    }
    p->layout->setFormats(formats);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTabStopDistance(style.defaultTab.value_or(72));
    if (style.tabs) {
        QList<QTextOption::Tab> tabs;
        for (double pos : *style.tabs)
            tabs.push_back(QTextOption::Tab(pos, QTextOption::LeftTab));
        option.setTabs(tabs);
    }
    // Centred and right-aligned text is also laid out from the left, since layOut computes the x
    // of each line itself; aligning here as well would move it twice.
    option.setAlignment(justify ? Qt::AlignJustify : Qt::AlignLeft);
    option.setUseDesignMetrics(true);
    p->layout->setTextOption(option);
    p->spans = std::move(built.spans);
    return p;
}

struct Metrics {
    double size, ascent, descent;
};

Metrics lineMetrics(const QTextLine& line, double size)
{
    Metrics m{0, 0, 0};
    bool any = false;
    // Measures the glyphs actually chosen, so a substitute font with a taller ascent raises its
    // line. Pixel sizes equal points because of the 72 dpi device.
    for (const QGlyphRun& run : line.glyphRuns()) {
        const QRawFont font = run.rawFont();
        if (!font.isValid())
            continue;
        any = true;
        m.size = std::max(m.size, font.pixelSize());
        m.ascent = std::max(m.ascent, font.ascent());
        m.descent = std::max(m.descent, font.descent());
    }
    // A line without usable glyph runs still needs a height: size 20 gives an ascent of 16 and a
    // descent of 4.
    if (!any)
        return {size, 0.8 * size, 0.2 * size};
    return m;
}

} // namespace

QString DeckTextLayout::Line::text() const
{
    const QTextLine line = paragraph->layout->lineAt(index);
    return paragraph->layout->text().mid(line.textStart(), line.textLength());
}

double DeckTextLayout::Line::width() const
{
    return paragraph->layout->lineAt(index).naturalTextWidth();
}

bool DeckTextLayout::isSymbolFont(const QString& name)
{
    const QString n = name.toLower();
    // The two prefixes also take numbered variants such as "Wingdings 2", while "symbol" must
    // match in full so that other fonts beginning with that word stay ordinary text fonts.
    return n.startsWith(QLatin1String("wingdings")) || n == u"symbol" || n.startsWith(QLatin1String("webdings"));
}

QString DeckTextLayout::bulletNumber(qint64 value, const QString& scheme)
{
    // The start of the scheme name picks the digits and its end the punctuation, independently:
    // value 4 in "romanUcParenBoth" gives "(IV)". Unknown starts use decimal digits and unknown
    // ends a full stop.
    QString digits;
    if (scheme.startsWith(QLatin1String("alphaLc")))
        digits = letters(value, false);
    else if (scheme.startsWith(QLatin1String("alphaUc")))
        digits = letters(value, true);
    else if (scheme.startsWith(QLatin1String("romanLc")))
        digits = roman(value, false);
    else if (scheme.startsWith(QLatin1String("romanUc")))
        digits = roman(value, true);
    else
        digits = QString::number(value);
    if (scheme.endsWith(QLatin1String("ParenBoth")))
        return QLatin1Char('(') + digits + QLatin1Char(')');
    if (scheme.endsWith(QLatin1String("ParenR")))
        return digits + QLatin1Char(')');
    if (scheme.endsWith(QLatin1String("Plain")))
        return digits;
    if (scheme.endsWith(QLatin1String("Minus")))
        return QStringLiteral("- ") + digits + QStringLiteral(" -");
    return digits + QLatin1Char('.');
}

DeckTextLayout::RunString DeckTextLayout::runString(const QString& text, const DeckRunStyle& run,
                                                    const DeckTheme& theme, const DeckParaStyle&, double fontScale)
{
    RunString out;
    double size = std::max(run.size.value_or(18) * fontScale, 1.0);
    double shift = 0;
    if (run.baseline && *run.baseline != 0) {
        // The shift is taken from the full size before the text is reduced: size 18 with a
        // baseline of 0.3 is raised by 5.4 and set at 12.06. Positive values move up, as drawLine
        // subtracts the shift from y.
        shift = size * *run.baseline;
        size *= 0.67;
    }
    QString name = run.font.value_or(QStringLiteral("+mn-lt"));
    if (name.startsWith(QLatin1String("+mj")))
        name = theme.majorFont;
    else if (name.startsWith(QLatin1String("+mn")))
        name = theme.minorFont;
    out.span.font = DeckFonts::font(name, size, run.bold.value_or(false), run.italic.value_or(false));
    out.text = (run.caps == u"all" || run.caps == u"small") ? text.toUpper() : text;
    out.span.color = run.color.value_or(DeckColor{0, 0, 0, 1});
    if (run.spacing && *run.spacing != 0)
        out.span.kern = fontScale * *run.spacing;
    out.span.shift = shift;
    // The explicit "none" values are dropped here, so drawLine can take the mere presence of an
    // underline or strike as an order to draw it.
    if (run.underline && *run.underline != u"none")
        out.span.underline = run.underline;
    if (run.strike && *run.strike != u"noStrike")
        out.span.strike = run.strike;
    out.span.highlight = run.highlight;
    return out;
}

bool DeckTextLayout::hasText(const DeckNode& body)
{
    // Line breaks alone do not count as text, nor do runs whose text is empty.
    for (const DeckNode* p : body.childrenNamed(QStringLiteral("a:p")))
        for (const auto& c : p->children)
            if (c->name == u"a:r" || c->name == u"a:fld")
                if (const DeckNode* t = c->child(QStringLiteral("a:t")); t && !t->text.isEmpty())
                    return true;
    return false;
}

DeckTextLayout DeckTextLayout::layOut(const DeckNode& body, const DeckParaStyle::Levels& levels,
                                      const DeckBodyStyle& style, const DeckTheme& theme, const DeckPalette& palette,
                                      int number, double width)
{
    DeckTextLayout out;
    // Without wrapping, lines get a width so large that they end just at explicit breaks;
    // alignment below then has to use the real width instead.
    const double wrapWidth = style.wrap ? width : 100000;
    const double fontScale = style.fontScale;
    // Numbering state for each of the nine list levels, carried from paragraph to paragraph. The
    // counter holds how many numbered paragraphs the present list has had.
    std::array<int, 9> counters{};
    std::array<std::optional<QString>, 9> schemes;
    const std::vector<const DeckNode*> paragraphs = body.childrenNamed(QStringLiteral("a:p"));
    double y = 0;
    for (size_t i = 0; i < paragraphs.size(); ++i) {
        const DeckNode& para = *paragraphs[i];
        const DeckNode* pPr = para.child(QStringLiteral("a:pPr"));
        const int lvl = static_cast<int>(std::clamp<qint64>(deckInt(pPr, QStringLiteral("lvl")).value_or(0), 0, 8));
        // A copy of the level's defaults is overlaid with the paragraph's own properties, and
        // later with each run's, so the nearest setting wins and the shared levels stay unchanged.
        DeckParaStyle ps = levels[static_cast<size_t>(lvl)];
        ps.overlay(DeckParaStyle::read(pPr, palette));

        Built built;
        std::optional<DeckRunStyle> lead;
        for (const auto& c : para.children) {
            QString text;
            if (c->name == u"a:r") {
                const DeckNode* t = c->child(QStringLiteral("a:t"));
                text = t ? t->text : QString();
            } else if (c->name == u"a:fld") {
                const DeckNode* t = c->child(QStringLiteral("a:t"));
                text = c->attr(QStringLiteral("type")) == u"slidenum" ? QString::number(number) : t ? t->text : QString();
            } else if (c->name == u"a:br") {
                // A line separator breaks the line inside the same QTextLayout, so the text after
                // it starts at the left margin and gets neither a new bullet nor paragraph
                // spacing.
                text = QString(QChar::LineSeparator);
            } else {
                continue;
            }
            DeckRunStyle run = ps.run;
            run.overlay(DeckRunStyle::read(c->child(QStringLiteral("a:rPr")), palette));
            // The theme's link colour replaces the run's own, but the underline is added just
            // where none was specified, so an explicit "none" holds.
            if (run.link) {
                const auto it = theme.colors.constFind(palette.map.value(QStringLiteral("hlink"), QStringLiteral("hlink")));
                if (it != theme.colors.constEnd())
                    run.color = *it;
                if (!run.underline)
                    run.underline = QStringLiteral("sng");
            }
            // The first run with text sets the size used for spacing and the look of the bullet.
            // It is stored after the link changes, so a bullet before a link takes the link colour
            // too.
            if (!lead && c->name != u"a:br" && !text.isEmpty())
                lead = run;
            built.append(runString(text, run, theme, ps, fontScale));
        }
        DeckRunStyle end = ps.run;
        end.overlay(DeckRunStyle::read(para.child(QStringLiteral("a:endParaRPr")), palette));
        const bool empty = built.text.isEmpty();
        // An empty paragraph is measured with one space in the end-of-paragraph style, so it takes
        // up a line's height. It gets no bullet and records no line to draw.
        if (empty)
            built.append(runString(QStringLiteral(" "), end, theme, ps, fontScale));
        const DeckRunStyle base = lead.value_or(end);
        const double size = base.size.value_or(18) * fontScale;
        if (i > 0)
            y += spacingValue(ps.before, size, fontScale);
        const double marL = ps.marL.value_or(0), indent = ps.indent.value_or(0), indentPos = marL + indent;

        std::shared_ptr<Paragraph> bullet;
        double bulletWidth = 0;
        if (!empty) {
            std::optional<QString> bulletText;
            const auto& kind = ps.bullet;
            if (const auto* ch = kind ? std::get_if<DeckParaStyle::CharBullet>(&*kind) : nullptr) {
                bulletText = DeckFonts::symbolText(ch->character, ps.bulletFont);
            } else if (const auto* num = kind ? std::get_if<DeckParaStyle::NumberBullet>(&*kind) : nullptr) {
                // A new scheme restarts the count. With startAt 3 the first paragraph raises the
                // counter to 1 and shows 3 + 1 - 1 = 3, the next shows 4.
                auto& scheme = schemes[static_cast<size_t>(lvl)];
                auto& counter = counters[static_cast<size_t>(lvl)];
                if (scheme != num->scheme) {
                    scheme = num->scheme;
                    counter = 0;
                }
                ++counter;
                bulletText = bulletNumber(static_cast<qint64>(num->startAt) + counter - 1, num->scheme);
            } else {
                // A paragraph with text but neither kind of bullet ends the list at its level. A
                // character bullet leaves the count as it is, and so does an empty paragraph.
                counters[static_cast<size_t>(lvl)] = 0;
            }
            if (bulletText) {
                DeckRunStyle bs = base;
                bs.underline.reset();
                bs.strike.reset();
                bs.baseline.reset();
                bs.spacing.reset();
                bs.highlight.reset();
                // For a symbol font the character has already gone through symbolText, so the
                // bullet keeps the font of the text.
                if (ps.bulletFont && !ps.bulletFont->isEmpty() && !isSymbolFont(*ps.bulletFont))
                    bs.font = *ps.bulletFont;
                if (ps.bulletColor && *ps.bulletColor)
                    bs.color = **ps.bulletColor;
                double bsize = base.size.value_or(18);
                if (ps.bulletSize && *ps.bulletSize) {
                    if (const auto* pts = std::get_if<DeckParaStyle::Points>(&**ps.bulletSize))
                        bsize = pts->value;
                    else
                        bsize *= std::get<DeckParaStyle::Percent>(**ps.bulletSize).value;
                }
                // The size is left unscaled here, because runString applies the font scale;
                // scaling it twice would shrink bullets faster than their text.
                bs.size = bsize;
                Built b;
                b.append(runString(*bulletText, bs, theme, ps, fontScale));
                bullet = typeset(std::move(b), ps, false);
                bullet->layout->beginLayout();
                QTextLine line = bullet->layout->createLine();
                line.setLineWidth(100000);
                line.setPosition(QPointF(0, 0));
                bullet->layout->endLayout();
                bulletWidth = line.horizontalAdvance();
            }
        }
        // Returning to a shallower level ends the lists below it, so after 1, a, b, 2 the next
        // sublist starts at a again.
        for (int deeper = lvl + 1; deeper < 9; ++deeper) {
            counters[static_cast<size_t>(deeper)] = 0;
            schemes[static_cast<size_t>(deeper)].reset();
        }

        const double gap = size * 0.25;
        // The text starts at the margin unless the bullet reaches past it. At size 20, with margin
        // 27 and the bullet at 0, a bullet 10 wide leaves the text at 27, while one 30 wide pushes
        // it to 30 + 5 = 35.
        const double firstStart = !bullet ? indentPos
            : (marL < indentPos + bulletWidth ? indentPos + bulletWidth + gap : marL);
        const QString align = ps.align.value_or(QStringLiteral("l"));
        const bool justify = style.wrap && (align == u"just" || align == u"dist");
        std::shared_ptr<Paragraph> typeset_ = typeset(std::move(built), ps, justify);
        QTextLayout& layout = *typeset_->layout;
        layout.beginLayout();
        std::vector<std::pair<int, std::pair<double, double>>> placed;
        for (int k = 0;; ++k) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            const double offset = k == 0 ? firstStart : marL;
            const double avail = std::max(wrapWidth - offset, 1.0);
            // Setting the width is what decides how much text the line takes, so the metrics and
            // natural width below must be read after it.
            line.setLineWidth(avail);
            line.setPosition(QPointF(0, 0));
            const Metrics m = lineMetrics(line, size);
            double h = 0, descentFactor = 1;
            if (ps.lineSpacing && std::holds_alternative<DeckParaStyle::Points>(*ps.lineSpacing)) {
                // A fixed spacing ignores both the glyph heights and the line reduction; it
                // follows the font scale alone.
                h = fontScale * std::get<DeckParaStyle::Points>(*ps.lineSpacing).value;
            } else {
                const double p = ps.lineSpacing ? std::get<DeckParaStyle::Percent>(*ps.lineSpacing).value : 1.0;
                const double f = std::max(p - style.lineReduction, 0.1);
                // At size 20 with ascent 18 and descent 5 the full height is 24, and a factor of
                // 0.9 makes it 21.6. The descent shrinks by the same factor, so the baseline lies
                // 21.6 - 4.5 = 17.1 below the line's top. Factors above 1 leave the descent whole
                // and add their space above the text.
                h = f * std::max(1.2 * m.size, m.ascent + m.descent);
                descentFactor = std::min(f, 1.0);
            }
            const double w = line.naturalTextWidth();
            double x = offset;
            if (align == u"ctr")
                x = style.wrap ? offset + (avail - w) / 2 : offset + (width - offset - w) / 2;
            else if (align == u"r")
                x = style.wrap ? offset + avail - w : width - w;
            const double baseline = y + h - m.descent * descentFactor;
            y += h;
            // The bullet shares the first line's baseline. It moves along with centred text, but
            // otherwise stays at the indent, even when the text is aligned right.
            if (k == 0 && bullet)
                out.bullets.push_back({bullet, 0, align == u"ctr" ? x - bulletWidth - gap : indentPos, baseline});
            if (!empty)
                placed.push_back({k, {x, baseline}});
        }
        layout.endLayout();
        for (const auto& [k, at] : placed)
            out.lines.push_back({typeset_, k, at.first, at.second});
        if (i + 1 < paragraphs.size())
            y += spacingValue(ps.after, size, fontScale);
    }
    out.height = y;
    return out;
}

QRectF DeckTextLayout::textArea(const QRectF& frame, const DeckBodyStyle& style)
{
    QRectF rect = frame;
    const auto& v = style.vertical;
    // Vertical text is laid out in a frame with its sides swapped about the same centre, which the
    // quarter turn in draw brings back over the original. A 100 by 40 frame at the origin becomes
    // 40 by 100 at (30, -30). The insets therefore apply in the direction of the text.
    if (v && (*v == u"vert" || *v == u"eaVert" || *v == u"vert270" || *v == u"wordArtVert"))
        rect = QRectF(frame.center().x() - frame.height() / 2, frame.center().y() - frame.width() / 2, frame.height(),
                      frame.width());
    QRectF area(rect.x() + style.left, rect.y() + style.top, rect.width() - style.left - style.right,
                rect.height() - style.top - style.bottom);
    // Insets larger than the frame would give a negative size, so at least one unit is kept for
    // layout.
    area.setWidth(std::max(area.width(), 1.0));
    area.setHeight(std::max(area.height(), 1.0));
    return area;
}

void DeckTextLayout::draw(const DeckNode& body, const DeckParaStyle::Levels& levels, const DeckBodyStyle& style,
                          const DeckTheme& theme, const DeckPalette& palette, int number, QPainter& painter,
                          const QRectF& frame)
{
    const QRectF area = textArea(frame, style);
    DeckBodyStyle fitted = style;
    DeckTextLayout block = layOut(body, levels, fitted, theme, palette, number, area.width());
    // Each step cuts the font scale by a tenth and line spacing by 0.05, up to 0.2, then wraps
    // anew. Two percent of overflow is tolerated. After ten steps, at about 0.35 of the starting
    // scale, the text is drawn even if it is still too tall.
    if (style.shrink)
        for (int step = 0; step < 10 && block.height > 1.02 * area.height(); ++step) {
            fitted.fontScale *= 0.9;
            fitted.lineReduction = std::min(fitted.lineReduction + 0.05, 0.2);
            block = layOut(body, levels, fitted, theme, palette, number, area.width());
        }
    double top = area.top();
    // Text taller than the area gives a negative remainder, so centred blocks overflow evenly at
    // both ends and bottom-anchored ones upwards.
    if (style.anchor == u"ctr")
        top = area.top() + (area.height() - block.height) / 2;
    else if (style.anchor == u"b")
        top = area.bottom() - block.height;
    painter.save();
    const QPointF c = frame.center();
    const auto& v = style.vertical;
    double turn = 0;
    if (v && (*v == u"vert" || *v == u"eaVert" || *v == u"wordArtVert"))
        turn = 90;
    else if (v && *v == u"vert270")
        turn = -90;
    turn += style.rotation;
    if (turn != 0) {
        // Turns about the frame's centre, the point textArea swapped the sides around; any other
        // pivot would move vertical text out of its frame.
        painter.translate(c);
        painter.rotate(turn);
        painter.translate(-c);
    }
    for (const Line& b : block.bullets)
        drawLine(b, painter, area.left() + b.x, top + b.baseline);
    for (const Line& l : block.lines)
        drawLine(l, painter, area.left() + l.x, top + l.baseline);
    painter.restore();
}

void DeckTextLayout::drawLine(const Line& entry, QPainter& painter, double x, double baseline)
{
    const QTextLine line = entry.paragraph->layout->lineAt(entry.index);
    const int from = line.textStart(), to = from + line.textLength();
    // The line was laid out at position (0, 0), where its baseline lies one ascent down; taking
    // that off puts the baseline at the requested y.
    const QPointF origin(x, baseline - line.ascent());
    // Highlights are filled for the whole line before any glyph is drawn, so one span's background
    // cannot cover glyphs reaching over from its neighbour. Spans are clipped to the line, as a
    // wrapped span is drawn in pieces.
    for (const Span& span : entry.paragraph->spans) {
        const int s = std::max(span.start, from), e = std::min(span.start + span.length, to);
        if (s >= e || !span.highlight)
            continue;
        const QFontMetricsF fm(span.font, pointDevice());
        const double x0 = line.cursorToX(s), x1 = line.cursorToX(e);
        painter.fillRect(QRectF(x + x0, baseline - fm.ascent(), x1 - x0, fm.ascent() + fm.descent()),
                         span.highlight->toQColor());
    }
    for (const Span& span : entry.paragraph->spans) {
        const int s = std::max(span.start, from), e = std::min(span.start + span.length, to);
        if (s >= e)
            continue;
        const QPointF at = origin - QPointF(0, span.shift);
        if (span.color.a > 0) {
            painter.setPen(span.color.toQColor());
            for (const QGlyphRun& run : line.glyphRuns(s, e - s))
                painter.drawGlyphRun(at, run);
        }
        if (!span.underline && !span.strike)
            continue;
        const QFontMetricsF fm(span.font, pointDevice());
        const double t = std::max(fm.lineWidth(), 0.5);
        const double x0 = x + line.cursorToX(s), x1 = x + line.cursorToX(e);
        const double y = baseline - span.shift;
        // Fully transparent text draws no glyphs, yet its underline and strike are still painted,
        // in opaque black.
        const QColor bar = (span.color.a > 0 ? span.color : DeckColor{0, 0, 0, 1}).toQColor();
        if (span.underline) {
            const double yu = y + fm.underlinePos();
            painter.fillRect(QRectF(x0, yu - 0.5 * t, x1 - x0, t), bar);
            // Double bars are t thick and t apart: the first ends at 0.5 t and the second begins
            // at 1.5 t. Styles without the "dbl" prefix come out as one plain bar.
            if (span.underline->startsWith(QLatin1String("dbl")))
                painter.fillRect(QRectF(x0, yu + 1.5 * t, x1 - x0, t), bar);
        }
        if (span.strike) {
            const double ys = y - 0.5 * fm.xHeight();
            painter.fillRect(QRectF(x0, ys - 0.5 * t, x1 - x0, t), bar);
            if (*span.strike == u"dblStrike")
                painter.fillRect(QRectF(x0, ys + 1.5 * t, x1 - x0, t), bar);
        }
    }
}

} // namespace corbelia
