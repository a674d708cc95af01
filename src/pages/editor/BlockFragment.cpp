/*
 * Paints what surrounds one paragraph's text, taking positions from its finished layout and
 * shifting them by the point given to the constructor. The constructor reads kind, depth, first
 * line and list number once; the drawing methods then read the block's layout again for its lines.
 * drawUnder belongs before the text and drawOver after it. Neither changes the document, and a
 * fragment describes the layout as it stood when built, so it must not outlive a new layout or an
 * edit.
 */
#include "pages/editor/BlockFragment.h"
#include "pages/document/CheckBoxMark.h"

#include "interface/Fonts.h"

#include "pages/document/PageKeys.h"
#include "pages/document/PageTextBridge.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <cmath>

namespace corbelia {

namespace {

// Stands in for a paragraph that has no laid-out lines, and is also the least height of the band a
// check box is centred on.
constexpr double defaultLineHeight = 28.05;

// A missing depth counts as 0 and a negative one is raised to 0, so the modulo and indent sums
// below never see a negative value.
qint64 depthOf(const QTextBlock& block) {
    const QVariant v = block.blockFormat().property(PageTextBridge::property(PageKey::depth));
    return v.isValid() ? std::max<qint64>(v.toLongLong(), 0) : 0;
}

// Kept optional so that an item without a start differs from one that starts at 0.
std::optional<qint64> listStartOf(const QTextBlock& block) {
    const QVariant v = block.blockFormat().property(PageTextBridge::property(PageKey::listStart));
    if (!v.isValid()) return std::nullopt;
    return v.toLongLong();
}

bool hasKind(const QTextBlock& block) {
    return block.blockFormat().hasProperty(PageTextBridge::property(PageKey::block));
}

// Tells which trailing characters to trim, so that underlines and strikes end at the last visible
// character of a line.
bool isBreakSpace(QChar c) {
    const char16_t u = c.unicode();
    return c.isSpace() || (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

} // namespace

BlockFragment::BlockFragment(const QTextBlock& block, QPointF point, double rightEdge)
    : m_block(block)
    , m_point(point)
    , m_rightEdge(rightEdge)
    , m_kind(PageStyle::block(block))
    , m_depth(depthOf(block))
    , m_first(0, 0, 0, defaultLineHeight) {
    const QTextLayout* layout = block.layout();
    // Without lines m_first keeps its default box, so textStartX and midY still give usable
    // positions for an empty layout.
    if (layout && layout->lineCount() > 0) {
        const QTextLine line = layout->lineAt(0);
        m_first = QRectF(line.x(), line.y(), line.naturalTextWidth(), line.height());
    }
    if (m_kind == Block::ol) m_number = countedNumber(block);
}

QRectF BlockFragment::lineBox(const QTextBlock& block, const QTextLine& line) {
    const QTextBlockFormat format = block.blockFormat();
    if (format.lineHeightType() != QTextBlockFormat::FixedHeight)
        return QRectF(line.x(), line.y(), line.naturalTextWidth(), line.height());
    // The baseline lies at y + ascent + leading, with a negative leading counted as 0, and the box
    // is placed so that four fifths of its height are above it. With y 0, ascent 20, leading 0 and
    // a fixed height of 30, the top is 20 - 24 = -4.
    const double height = format.lineHeight();
    const double top = line.y() + line.ascent() + std::max(line.leading(), 0.0) - height * 4 / 5;
    return QRectF(line.x(), top, line.naturalTextWidth(), height);
}

// Walks back to the head of the list run, counting items at the same depth. Each start found
// replaces the one before, so the one nearest the head wins. For the third item of a run whose
// first item starts at 3, count is 2 and the result 5; with no start anywhere it is 1 + 2 = 3. The
// cost grows with the length of the run.
qint64 BlockFragment::countedNumber(const QTextBlock& block) {
    const qint64 mine = depthOf(block);
    qint64 start = listStartOf(block).value_or(1);
    qint64 count = 0;
    for (QTextBlock b = block.previous(); b.isValid(); b = b.previous()) {
        // A block without a kind property ends the run, whatever its depth.
        if (!hasKind(b)) break;
        const qint64 d = depthOf(b);
        // This test must come before the next: deeper blocks of any kind are passed over, while at
        // the same depth anything but an ordered item ends the run, as does any shallower block.
        if (d > mine) continue;
        if (PageStyle::block(b) != Block::ol || d < mine) break;
        ++count;
        if (const auto s = listStartOf(b)) start = *s;
    }
    return start + count;
}

std::pair<double, double> BlockFragment::textLinesSpan(double emptyBottom) const {
    const QTextLayout* layout = m_block.layout();
    std::optional<double> top;
    std::optional<double> bottom;
    const int n = layout ? layout->lineCount() : 0;
    for (int i = 0; i < n; ++i) {
        const QTextLine line = layout->lineAt(i);
        if (line.textLength() == 0) continue;
        if (!top) top = line.y();
        bottom = line.y() + line.height();
    }
    // When lines exist but none holds text, the first line's bottom serves, and the top falls back
    // to 0. The caller's value is used only when there are no lines at all.
    if (!bottom) bottom = n > 0 ? layout->lineAt(0).y() + layout->lineAt(0).height() : emptyBottom;
    return {top.value_or(0), *bottom};
}

void BlockFragment::drawUnder(QPainter& p, const PageStyle::Palette& palette) const {
    if (m_kind != Block::code) return;
    const double frameHeight = m_block.layout() ? m_block.layout()->boundingRect().height() : defaultLineHeight;
    const auto [firstTop, bottom] = textLinesSpan(frameHeight);
    // The box reaches 15.4 beyond the text on the left, above and below, hence 30.8 added to the
    // height: text from 0 to 56.1 gets a box from -15.4 to 71.5. On the right it ends at the
    // column edge, and the width is held at 0 if the text starts past that.
    const double x = textStartX() - 15.4;
    const QRectF box(x, m_point.y() + firstTop - 15.4, std::max(m_rightEdge - x, 0.0), bottom - firstTop + 30.8);
    QPainterPath path;
    path.addRoundedRect(box, 13.2, 13.2);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(path, palette.code);
    p.setPen(QPen(palette.codeEdge, 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    p.restore();
}

void BlockFragment::drawOver(QPainter& p, const PageStyle::Palette& palette, const Host& host) const {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    drawLinks(p);
    if (m_kind == Block::done) drawDoneStrike(p, palette.fg4);
    drawMarker(p, palette, host);
    // Paragraphs of other kinds inside a quote, such as list items, get the bar as well as their
    // own marker.
    const bool inQuote = m_block.blockFormat().property(PageTextBridge::property(PageKey::inQuote)).toBool();
    if (m_kind == Block::quote || inQuote) drawQuoteBar(p, palette);
    p.restore();
}

void BlockFragment::drawLinks(QPainter& p) const {
    const QTextLayout* layout = m_block.layout();
    if (!layout) return;
    const int linkProperty = PageTextBridge::property(PageKey::link);
    struct Run {
        int start;
        int end;
        double offset;
    };
    // Runs are gathered first in block-relative offsets, because a link can wrap over several
    // lines and a line can hold several links.
    std::vector<Run> runs;
    for (auto it = m_block.begin(); !it.atEnd(); ++it) {
        const QTextFragment f = it.fragment();
        const QTextCharFormat format = f.charFormat();
        const QVariant href = format.property(linkProperty);
        if (!href.isValid() || href.toString().isEmpty()) continue;
        const int start = f.position() - m_block.position();
        // pointSizeF is not positive for a font sized in pixels, so the pixel size is taken then.
        // The drop below the baseline is 13 % of the size but at least 2.2: size 20 gives 2.6,
        // drawn at 3 after rounding; size 16 gives 2.08, raised to 2.2 and drawn at 2.
        const double size = format.font().pointSizeF() > 0 ? format.font().pointSizeF() : format.font().pixelSize();
        const double offset = std::max(0.13 * size, 2.2);
        // Formatting inside a link splits it into fragments; touching ones are joined so the
        // underline has no seams or steps. The joined run keeps the first fragment's offset.
        if (!runs.empty() && runs.back().end == start)
            runs.back().end = start + f.length();
        else
            runs.push_back(Run{start, start + f.length(), offset});
    }
    if (runs.empty()) return;
    QColor colour(0, 113, 227);
    colour.setAlphaF(0.35f);
    const QString text = m_block.text();
    for (int i = 0; i < layout->lineCount(); ++i) {
        const QTextLine line = layout->lineAt(i);
        const double baseline = m_point.y() + line.y() + line.ascent();
        const int lineStart = line.textStart();
        const int lineEnd = lineStart + line.textLength();
        for (const Run& r : runs) {
            const int s = std::max(r.start, lineStart);
            // The run is clipped to this line and then loses its trailing white space. An empty
            // remainder means the run lies on another line or shows nothing here.
            int e = std::min(r.end, lineEnd);
            while (e > s && isBreakSpace(text.at(e - 1))) --e;
            if (e <= s) continue;
            const double x1 = line.cursorToX(s);
            const double x2 = line.cursorToX(e);
            p.fillRect(QRectF(m_point.x() + x1, baseline + std::round(r.offset), std::max(x2 - x1, 0.0), 1), colour);
        }
    }
}

void BlockFragment::drawDoneStrike(QPainter& p, const QColor& colour) const {
    const QTextLayout* layout = m_block.layout();
    if (!layout) return;
    const QString text = m_block.text();
    for (int i = 0; i < layout->lineCount(); ++i) {
        const QTextLine line = layout->lineAt(i);
        const int s = line.textStart();
        int e = s + line.textLength();
        while (e > s && isBreakSpace(text.at(e - 1))) --e;
        if (e <= s) continue;
        // The first fragment's font sets the strike for all lines, so it keeps one height and
        // thickness across mixed formats. A block without fragments falls back to its own
        // character format.
        const QTextCharFormat format = m_block.begin().atEnd() ? m_block.charFormat()
                                                               : m_block.begin().fragment().charFormat();
        const QFontMetricsF metrics(format.font());
        const double thickness = std::max(metrics.lineWidth(), 1.0);
        // strikeOutPos is measured upwards from the baseline, so it is subtracted; half the
        // thickness more centres the bar on that position. Rounding puts it on a whole coordinate.
        const double y = std::round(m_point.y() + line.y() + line.ascent() - metrics.strikeOutPos() - thickness / 2);
        const double x1 = line.cursorToX(s);
        const double x2 = line.cursorToX(e);
        p.fillRect(QRectF(m_point.x() + x1, y, std::max(x2 - x1, 0.0), std::round(thickness)), colour);
    }
}

void BlockFragment::drawMarker(QPainter& p, const PageStyle::Palette& palette, const Host& host) const {
    const double startX = textStartX();
    const double mid = midY();
    switch (m_kind) {
    case Block::ul: {
        // Bullets repeat every three depths: a disc at 0, a ring at 1, a square at 2, a disc again
        // at 3. The square is smaller, and (5.5 - 4.95) / 2 = 0.275 centres it in the same 5.5
        // wide slot.
        const qint64 r = m_depth % 3;
        const double s = r == 2 ? 4.95 : 5.5;
        const double x = startX - 15.95 + (5.5 - s) / 2;
        const double y = mid - s / 2;
        if (r == 0) {
            p.setPen(Qt::NoPen);
            p.setBrush(palette.fg);
            p.drawEllipse(QRectF(x, y, 5.5, 5.5));
        } else if (r == 1) {
            p.setPen(QPen(palette.fg, 1));
            p.setBrush(Qt::NoBrush);
            // Inset by half the pen's width, so the ring's outer edge matches the disc's size.
            p.drawEllipse(QRectF(x, y, 5.5, 5.5).adjusted(0.5, 0.5, -0.5, -0.5));
        } else {
            p.fillRect(QRectF(x, y, 4.95, 4.95), palette.fg);
        }
        break;
    }
    case Block::ol: {
        qint64 n = m_number;
        // The host's number goes first; the one counted in the constructor remains when there is
        // no callback or it has no entry for this paragraph.
        if (host.orderedNumber) {
            if (const auto cached = host.orderedNumber(m_block.position())) n = *cached;
        }
        const QString marker = PageStyle::listMarker(n, m_depth) + u'.';
        p.setPen(palette.fg2);
        if (host.look.family == PageSettings::Font::standard) {
            // Digits of one width, so the numbers of a list line up.
            const QFont font = systemFont(PageStyle::bodySize(host.look), AppKitWeight::regular, PageStyle::textScale);
            const TabularLine line = tabularLine(marker, font);
            const QFontMetricsF m(font);
            // Both branches end the marker 5.5 left of the text, so longer numbers grow leftwards.
            // A text line is drawn from its top, whereas drawText below takes the baseline and
            // therefore adds the ascent.
            line.line.draw(&p, QPointF(startX - 5.5 - line.width(), mid - m.height() / 2));
        } else {
            const QFont font = PageStyle::font(m_kind, false, false, false, host.look);
            const QFontMetricsF m(font);
            p.setFont(font);
            p.drawText(QPointF(startX - 5.5 - m.horizontalAdvance(marker), mid - m.height() / 2 + m.ascent()), marker);
        }
        break;
    }
    case Block::todo:
    case Block::done: {
        // The overlay is drawing this box; painting it here too would show the settled box beneath
        // the animation.
        if (host.popping && *host.popping == m_block.position()) break;
        // The box centres on a band at least a check-box row high from the
        // top of the first line's box: on a short line it sits a little below
        // the line's middle, as the row's spacing below the line makes room.
        const QTextLayout* layout = m_block.layout();
        const QRectF box = layout && layout->lineCount() > 0 ? lineBox(m_block, layout->lineAt(0)) : m_first;
        // A first line box 22 high centres the check box at 14.025 instead of 11, while a box
        // taller than 28.05 uses its own middle.
        const double c = m_point.y() + box.y() + std::max(box.height(), defaultLineHeight) / 2;
        CheckBoxMark::draw(p, QRectF(startX - 26.4, c - 9.35, 18.7, 18.7), m_kind == Block::done, palette);
        break;
    }
    case Block::hr:
        p.fillRect(QRectF(startX, std::round(mid - 0.5), std::max(m_rightEdge - startX, 0.0), 1), palette.line2);
        break;
    default:
        break;
    }
}

void BlockFragment::drawQuoteBar(QPainter& p, const PageStyle::Palette& palette) const {
    const QTextLayout* layout = m_block.layout();
    const bool lines = layout && layout->lineCount() > 0;
    double top = m_point.y() + (lines ? m_first.y() : 0);
    // A quote of several paragraphs shows one bar: each reaches up over the
    // space that parts it from the quoted paragraph above.
    const QTextBlock above = m_block.previous();
    // The bar is joined only to a quoted paragraph directly above, at the same depth and already
    // laid out; otherwise it starts at this paragraph's first line.
    if (above.isValid() && above.layout() && above.layout()->lineCount() > 0 && layout &&
        (PageStyle::block(above) == Block::quote ||
         above.blockFormat().property(PageTextBridge::property(PageKey::inQuote)).toBool()) &&
        depthOf(above) == m_depth) {
        const QTextLine last = above.layout()->lineAt(above.layout()->lineCount() - 1);
        // Layout positions are in document coordinates, and the shift turns them into the
        // painter's. With this layout at 200 and the point at 50, the shift is 150; a paragraph
        // above at 160 whose last line ends at 28 gives 38, so the bar starts there instead of at
        // 50.
        const double shift = layout->position().y() - m_point.y();
        top = std::min(top, above.layout()->position().y() - shift + last.y() + last.height());
    }
    double bottom = 0;
    if (lines) {
        bottom = m_point.y() + textLinesSpan(0).second;
    } else {
        // Without lines a quote still shows a bar one default line high, and other quoted
        // paragraphs use their layout's height.
        bottom = m_point.y() + (m_kind == Block::quote ? defaultLineHeight
                                                        : (layout ? layout->boundingRect().height() : 0));
    }
    // The paragraph's own indent is its left margin; bars of nested quotes
    // step right by one indent from the unindented edge.
    const double headIndent = m_block.blockFormat().leftMargin();
    const double x = double(m_depth) * 26.4 + textStartX() - headIndent;
    p.fillRect(QRectF(x, top, 3.3, bottom - top), palette.line2);
}

} // namespace corbelia
