/*
 * Paints the first page of a text document or the top of a sheet onto a white canvas, in page
 * units that onPage() scales to pixels. Text is first cut to fit, by wrapLines() for a page and
 * truncateToWidth() for a cell, both through a Measure made from the very font that then draws it.
 * Nothing to show, a workbook that cannot be read or a canvas that cannot be made gives no
 * picture.
 */
#include "media/DocThumbnail.h"

#include "library/NodeText.h"
#include "office/document/DocPlainText.h"
#include "office/sheets/Workbook.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <cmath>

namespace corbelia::DocThumbnail {

namespace {

constexpr double pageScale = 1.3;
constexpr int mostLines = 40;
const QColor inkColor(28, 28, 30);
const QColor secondaryInkColor(72, 72, 74);
const QColor headerBandColor(244, 244, 247);
const QColor ruleColor(229, 229, 234);

QStringList characters(const QString& text) {
    QStringList out;
    // Cuts at grapheme boundaries, so that a letter with its combining accent or a joined emoji is
    // never split between lines. The finder returns -1 past the end, which stops the loop.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype last = 0;
    for (qsizetype next = finder.toNextBoundary(); next > 0; next = finder.toNextBoundary()) {
        out << text.mid(last, next - last);
        last = next;
    }
    return out;
}

// The top of a line is the top of its font's ascent and descent scaled to
// the point size.
double baselineBelowTop(const QFont& font) {
    const QFontMetricsF metrics(font);
    const double size = font.pixelSize();
    // With a pixel size of 30, an ascent of 27 and a descent of 9, the baseline lies 30 * 27 / 36
    // = 22.5 below the top. The font must have its size set in pixels, as titleFont() and
    // bodyFont() do; otherwise pixelSize() is -1.
    return metrics.ascent() * size / (metrics.ascent() + metrics.descent());
}

void drawLine(QPainter& painter, const QString& text, const QFont& font, const QColor& color, double x, double top) {
    painter.save();
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(QPointF(x, top + baselineBelowTop(font)), text);
    painter.restore();
}


// Page units, 1.3 pixels each, with smooth text.
void onPage(QPainter& painter) {
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    painter.scale(pageScale, pageScale);
}

} // namespace

QFont titleFont(int size) {
    // The system faces the layout names are not installed here; Inter, the
    // application's own face, stands in at the same weights.
    QFont font(QStringLiteral("Inter"));
    font.setWeight(QFont::Medium);
    font.setPixelSize(size);
    return font;
}

QFont bodyFont(int size) {
    QFont font(QStringLiteral("Inter"));
    font.setWeight(QFont::Normal);
    font.setPixelSize(size);
    return font;
}

QString plainText(const std::vector<DocBlock>& blocks) {
    return docPlainText(blocks);
}

double lineWidth(const QString& text, const QFont& font) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (!line.isValid()) {
        layout.endLayout();
        return 0;
    }
    // Wide enough that the text never wraps, so the natural width is that of the whole text.
    line.setLineWidth(1e9);
    layout.endLayout();
    return line.naturalTextWidth();
}

Measure measureWith(const QFont& font) {
    // The font is captured by value, so the measure may outlive the caller's font.
    return [font](const QString& text) { return lineWidth(text, font); };
}

QStringList wrapLines(const QString& text, double width, const Measure& measure) {
    QStringList lines;
    for (const QString& paragraph : text.split(u'\n')) {
        // The limit bounds the work on a long text rather than the exact count: the line being
        // built may still follow the fortieth. wordPageThumbnail() cuts the list to the lines it
        // has room for.
        if (lines.size() >= mostLines)
            return lines;
        bool blank = true;
        for (QChar c : paragraph)
            blank = blank && (c == u' ' || c == u'\t');
        if (blank) {
            lines << QString();
            continue;
        }
        QString current;
        static const QRegularExpression space(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
        for (const QString& word : paragraph.split(space, Qt::SkipEmptyParts)) {
            if (lines.size() >= mostLines)
                break;
            const QString candidate = current.isEmpty() ? word : current + u' ' + word;
            if (measure(candidate) <= width) {
                current = candidate;
                continue;
            }
            if (!current.isEmpty())
                lines << current;
            if (measure(word) <= width) {
                current = word;
                continue;
            }
            // A word wider than a line is cut by characters. With room for 10 equal characters,
            // one of 25 gives two full lines, and the last 5 stay in current, where the next word
            // may join them.
            QString piece;
            for (const QString& c : characters(word)) {
                if (lines.size() >= mostLines)
                    return lines;
                if (measure(piece + c) > width) {
                    lines << piece;
                    piece = c;
                } else {
                    piece += c;
                }
            }
            current = piece;
        }
        if (!current.isEmpty())
            lines << current;
    }
    return lines;
}

QString truncateToWidth(const QString& text, const Measure& measure, double width) {
    if (measure(text) <= width)
        return text;
    const QStringList chars = characters(text);
    const QString ellipsis = QStringLiteral("\u2026");
    qsizetype low = 0, high = chars.size();
    while (low < high) {
        // Searches for the longest beginning that fits with the ellipsis. Rounding up makes low
        // move when the two are neighbours; rounding down would loop forever. With characters and
        // ellipsis 1 wide and a width of 5, "abcdefgh" tries 4, 6 and 5 and keeps "abcd". When
        // nothing fits, the ellipsis stands alone.
        const qsizetype mid = (low + high + 1) / 2;
        if (measure(chars.mid(0, mid).join(QString()) + ellipsis) <= width)
            low = mid;
        else
            high = mid - 1;
    }
    return chars.mid(0, low).join(QString()) + ellipsis;
}

std::optional<QImage> thumbnailCanvas() {
    QImage image(pixelWidth, pixelHeight, QImage::Format_RGB32);
    if (image.isNull())
        return std::nullopt;
    image.fill(Qt::white);
    return image;
}

std::optional<QImage> wordPageThumbnail(const QString& text) {
    if (text.isEmpty())
        return std::nullopt;
    auto canvas = thumbnailCanvas();
    if (!canvas)
        return std::nullopt;
    QPainter painter(&*canvas);
    onPage(painter);

    const qsizetype feed = text.indexOf(u'\n');
    QString first = feed < 0 ? text : text.left(feed);
    while (!first.isEmpty() && (first.front() == u' ' || first.front() == u'\t'))
        first.remove(0, 1);
    while (!first.isEmpty() && (first.back() == u' ' || first.back() == u'\t'))
        first.chop(1);

    double y = 64;
    QString body;
    // A first line of up to 90 characters becomes the title, at most three lines of it. A longer
    // or blank one leaves the whole text, that line included, to the body.
    if (!first.isEmpty() && characterCount(first) <= 90) {
        const QFont font = titleFont(44);
        for (const QString& line : wrapLines(first, 672, measureWith(font)).mid(0, 3)) {
            drawLine(painter, line, font, inkColor, 64, y);
            y += 56;
        }
        y += 18;
        if (feed >= 0) {
            body = text.mid(feed + 1);
            qsizetype start = 0;
            while (start < body.size() && body[start].isSpace())
                ++start;
            body = body.mid(start);
        }
    } else {
        body = text;
    }
    const QFont font = bodyFont(30);
    // Whole body lines left above 1000: after a title of one line y is 64 + 56 + 18 = 138, which
    // leaves room for 18; without a title y is 64 and 20 fit.
    const int room = std::max(0, int(std::floor((1000 - y) / 46)));
    for (const QString& line : wrapLines(body, 672, measureWith(font)).mid(0, room)) {
        drawLine(painter, line, font, secondaryInkColor, 64, y);
        y += 46;
    }
    // Ended by hand, because the returned canvas is made before the painter's destructor would
    // run.
    painter.end();
    return canvas;
}

std::optional<QImage> sheetThumbnail(const QString& path) {
    std::optional<SheetData> sheet;
    try {
        const Workbook::Opened opened = Workbook::open(path);
        if (opened.names.isEmpty())
            return std::nullopt;
        sheet = opened.read(opened.names.front());
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (!sheet)
        return std::nullopt;
    std::vector<QStringList> rows;
    // Only the first 15 rows and 6 columns are looked at. Empty rows are dropped and the rest move
    // up without being replaced from further down; a row filled only from the seventh column on
    // counts as empty.
    for (size_t r = 0; r < sheet->rows.size() && r < 15; ++r) {
        const QStringList cells = sheet->rows[r].mid(0, 6);
        bool empty = true;
        for (const QString& cell : cells)
            empty = empty && cell.isEmpty();
        if (!empty)
            rows.push_back(cells);
    }
    if (rows.empty())
        return std::nullopt;
    auto canvas = thumbnailCanvas();
    if (!canvas)
        return std::nullopt;
    QPainter painter(&*canvas);
    onPage(painter);
    painter.fillRect(QRectF(0, 0, 800, 64), headerBandColor);
    // Each rule is 2 thick and straddles the foot of its 64 high row: the first runs from 63 to
    // 65.
    for (size_t k = 1; k <= rows.size(); ++k)
        painter.fillRect(QRectF(0, 64.0 * k - 1, 800, 2), ruleColor);
    for (size_t r = 0; r < rows.size(); ++r) {
        // The first row that is not empty is drawn as the header, whatever its place in the sheet.
        const QFont font = r == 0 ? titleFont(24) : bodyFont(24);
        const QColor color = r == 0 ? secondaryInkColor : inkColor;
        const Measure measure = measureWith(font);
        for (qsizetype c = 0; c < rows[r].size(); ++c) {
            if (rows[r][c].isEmpty())
                continue;
            // The cut to 1024 characters bounds the measuring of a huge cell. Columns are 133
            // apart and text starts 16 in, so a width of 105 ends 12 before the next column.
            const QString shown = truncateToWidth(firstCharacters(rows[r][c], 1024), measure, 105);
            drawLine(painter, shown, font, color, 133.0 * c + 16, 64.0 * r + 32 - 24 / 2.0);
        }
    }
    painter.end();
    return canvas;
}

} // namespace corbelia::DocThumbnail
