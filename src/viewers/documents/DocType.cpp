/*
 * Turns a paragraph's runs into one measuring string with a font per run, lays it out with
 * QTextLayout and reports where lines end. A request first looks in a process-wide cache under a
 * key of all that affects the measurement; on a miss the text is laid out greedily, narrowed
 * further for balanced wrapping, and the result stored. Forced breaks are already in the string,
 * so only the added line ends are reported.
 */
#include "viewers/documents/DocType.h"

#include "interface/Fonts.h"

#include <QFontMetricsF>
#include <QHash>
#include <QMutex>
#include <QTextLine>
#include <algorithm>

namespace corbelia::DocType {

namespace {

struct BreakCache {
    QMutex lock;
    QHash<BreakKey, std::vector<int>> entries;
};

BreakCache& cache()
{
    // Allocated once and not deleted, so no destructor runs at exit while another thread may still
    // be using it.
    static BreakCache* made = new BreakCache; // shared to the end of the process
    return *made;
}

constexpr qsizetype mostBreaks = 4001;

// A line's width with the spaces that end it (the layout leaves them out).
double typographicWidth(const QTextLayout& layout, const QTextLine& line)
{
    const QString& text = layout.text();
    double width = line.naturalTextWidth();
    const QList<QTextLayout::FormatRange> formats = layout.formats();
    // Walks back from the line's end over its spaces, adding each at the width of its own run's
    // font; where format ranges overlap, the later one decides.
    for (int at = line.textStart() + line.textLength() - 1; at >= line.textStart() && text.at(at) == u' '; --at) {
        QFont font = layout.font();
        for (const QTextLayout::FormatRange& range : formats)
            if (at >= range.start && at < range.start + range.length) font = range.format.font();
        width += QFontMetricsF(font).horizontalAdvance(u' ');
    }
    return width;
}

// A greedy pass at width `w` over the laid-out text: the end of every line,
// the last being the text's end.
std::vector<int> greedyPass(QTextLayout& layout, double w, const DocStyle& style, double s)
{
    // The layout is rebuilt on each call, so one layout can be passed again with another width.
    // The result is never empty and ends with the text's length, which the caller relies on when
    // it drops the last entry.
    const QString& text = layout.text();
    const int length = int(text.size());
    std::vector<int> ends;
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(w);
        int n = line.textLength();
        const int i = line.textStart();
        if (n < 1) {
            // Every line advances, whatever the layout suggests.
            line.setNumColumns(1);
            n = std::max(line.textLength(), 1);
        }
        // With a width of 100, a line of 98 plus a trailing space of 4 measures 102, so it is set
        // again at 96 and its last word can move down. The last line is exempt, as nothing follows
        // it.
        if (style.editor && i + n < length && text.at(i + n - 1) == u' ' &&
            typographicWidth(layout, line) > w + 0.01) {
            // A line that only overflows by its trailing space is broken
            // earlier, as the editor's text view would.
            const double space = QFontMetricsF(systemFont(style.size, AppKitWeight::regular)).horizontalAdvance(u' ');
            line.setLineWidth(std::max(w - s * space, 1.0));
            n = std::max(line.textLength(), 1);
        }
        ends.push_back(i + n);
        if (i + n >= length) break;
    }
    layout.endLayout();
    if (ends.empty() || ends.back() < length) ends.push_back(length);
    return ends;
}

QString weightText(double weight)
{
    // Seventeen significant digits tell any two different doubles apart, so distinct weights never
    // share a key.
    return QString::number(weight, 'g', 17);
}

} // namespace

size_t qHash(const BreakKey& key, size_t seed)
{
    return qHashMulti(seed, key.text, key.size, key.weight, key.editor, key.tracking, key.s, key.width,
                      int(key.wrap));
}

QString keyText(const std::vector<DocInline>& inlines)
{
    QString key;
    for (const DocInline& run : inlines) {
        switch (run.kind) {
        case DocInline::Kind::text:
            // The mark letters stand before the U+0001 that opens the run's text, which keeps a
            // bold "x" apart from a plain "bx".
            if (run.marks.bold) key += u'b';
            if (run.marks.italic) key += u'i';
            if (run.marks.code) key += u'c';
            if (run.marks.sup || run.marks.sub) key += u's';
            key += QChar(0x0001) + run.text + QChar(0x0002);
            break;
        case DocInline::Kind::checkbox: key += run.checked ? QChar(0x2611) : QChar(0x2610); break;
        case DocInline::Kind::lineBreak: key += u'\n'; break;
        case DocInline::Kind::picture: break;
        }
    }
    return key;
}

QFont runFont(const DocMarks& marks, bool code, const DocStyle& style, double s)
{
    double px = style.size;
    // Both reductions apply to raised code: size 15 becomes 15 × 0.83 × 0.86, about 10.7. Code
    // takes neither the italic mark nor the style's weight.
    if (marks.sup || marks.sub) px *= 0.83;
    if (code) return systemFont(px * 0.86, marks.bold ? AppKitWeight::semibold : AppKitWeight::regular, s, false, true);
    return systemFont(px, marks.bold ? AppKitWeight::semibold : style.weight, s, marks.italic);
}

QString runText(const QString& text, bool code)
{
    return code ? QChar(0x2009) + text + QChar(0x2009) : text;
}

Measuring measuring(const std::vector<DocInline>& inlines, const DocStyle& style, double tracking, double s)
{
    Measuring made;
    const auto add = [&](const QString& piece, const QTextCharFormat& format) {
        if (piece.isEmpty()) return;
        // The range starts at the string's length before the piece is appended, so the format must
        // be recorded first.
        made.formats.push_back({int(made.text.size()), int(piece.size()), format});
        made.text += piece;
    };
    QTextCharFormat plain;
    plain.setFont(runFont({}, false, style, s));
    for (const DocInline& run : inlines) {
        switch (run.kind) {
        case DocInline::Kind::text: {
            QTextCharFormat format;
            format.setFont(runFont(run.marks, run.marks.code, style, s));
            if (tracking != 0) {
                format.setFontLetterSpacingType(QFont::AbsoluteSpacing);
                // Tracking is a fraction of the style's size, not of a raised run's smaller one:
                // -0.02 at size 26 and scale 1 gives -0.52.
                format.setFontLetterSpacing(tracking * style.size * s);
            }
            QString piece = runText(run.text, run.marks.code);
            // One unit replaces one unit, so offsets into the string do not shift.
            piece.replace(u'\n', QChar::LineSeparator); // the layout's forced break
            add(piece, format);
            break;
        }
        case DocInline::Kind::checkbox: add(QString(run.checked ? QChar(0x2611) : QChar(0x2610)), plain); break;
        case DocInline::Kind::lineBreak: add(QString(QChar::LineSeparator), plain); break;
        case DocInline::Kind::picture: break;
        }
    }
    return made;
}

std::vector<int> measureBreaks(const std::vector<DocInline>& inlines, const DocStyle& style, Wrap wrap,
                               double tracking, double s, double width)
{
    if (wrap == Wrap::pretty || width <= 0) return {};
    const Measuring text = measuring(inlines, style, tracking, s);
    if (text.text.isEmpty()) return {};
    QTextLayout layout(text.text, runFont({}, false, style, s));
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.setFormats(text.formats);

    std::vector<int> ends = greedyPass(layout, width, style, s);
    const auto count = qsizetype(ends.size());
    // A text with forced breaks is left greedy. For three lines at width 600 the search starts
    // between 200 and 600, and fourteen halvings leave a gap of about 0.02. The upper bound always
    // holds a width that needs no more lines than before, so the final pass uses that and not the
    // last width tried.
    if (wrap == Wrap::balance && count >= 2 && count <= 6 && !text.text.contains(QChar::LineSeparator)) {
        // The narrowest width that keeps the line count: even lines.
        double lo = width / double(count), hi = width;
        for (int step = 0; step < 14; ++step) {
            const double mid = (hi + lo) / 2;
            if (qsizetype(greedyPass(layout, mid, style, s).size()) > count)
                lo = mid;
            else
                hi = mid;
        }
        ends = greedyPass(layout, hi, style, s);
    }
    ends.pop_back(); // the end of the text
    std::vector<int> kept;
    // A line ending just after a separator is broken by the text itself. For "a", separator, "b"
    // the ends are 2 and 3: 3 goes as the text's end and 2 is dropped here, leaving none.
    for (int p : ends)
        if (p >= 1 && text.text.at(p - 1) != QChar::LineSeparator) kept.push_back(p);
    return kept;
}

std::vector<int> breaks(const std::vector<DocInline>& inlines, const DocStyle& style, Wrap wrap, double tracking,
                        double s, double width)
{
    if (wrap == Wrap::pretty || width <= 0) return {};
    // Colour and the other context flags are left out because measuring does not read them. A
    // style field that starts to affect fonts or wrapping must be added here, to the key's type
    // and to its hash, or stale breaks are returned.
    BreakKey key{keyText(inlines), style.size, weightText(style.weight), style.editor, tracking, s, width, wrap};
    BreakCache& shared = cache();
    {
        // The lock is released before measuring, so a slow layout does not hold up other threads.
        // Two threads may then measure the same key; the second insert replaces the first with an
        // equal result.
        const QMutexLocker locked(&shared.lock);
        if (const auto found = shared.entries.constFind(key); found != shared.entries.constEnd()) return *found;
    }
    std::vector<int> made = measureBreaks(inlines, style, wrap, tracking, s, width);
    const QMutexLocker locked(&shared.lock);
    // Checked before inserting: the insert after the 4001st entry empties the cache and leaves
    // one.
    if (shared.entries.size() >= mostBreaks) shared.entries.clear();
    shared.entries.insert(std::move(key), made);
    return made;
}

int cachedBreaks()
{
    const QMutexLocker locked(&cache().lock);
    return int(cache().entries.size());
}

void clearBreakCache()
{
    const QMutexLocker locked(&cache().lock);
    cache().entries.clear();
}

} // namespace corbelia::DocType
