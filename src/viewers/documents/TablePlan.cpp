/*
 * Plans a table's grid: the constructor places each cell in a slot, gathers a least and a
 * comfortable width for each column, and settles on widths between the two for the space given.
 * Cell widths come from the caller's measure or from measureBlocks, which goes through blocks and
 * measureInlines and builds another plan for a nested table, so the two recurse together. stretch
 * can widen the finished columns afterwards, and width adds up those a slot covers.
 */
#include "viewers/documents/TablePlan.h"

#include "interface/Fonts.h"
#include "office/document/DocPicture.h"

#include <QFontMetricsF>

#include <algorithm>
#include <limits>
#include <numeric>

namespace corbelia {

TablePlan::TablePlan(const std::vector<DocRow>& rows, bool boxed, double width,
                     const std::optional<std::pair<DocStyle, DocStyle>>& styles, const Pad& pad, const Measure& measure) {
    m_rowCount = qint64(rows.size());
    // Only the unbroken run of header rows at the top is the head; a header row further down
    // counts as body.
    while (m_headCount < m_rowCount && rows[size_t(m_headCount)].header)
        ++m_headCount;

    // Placement: each cell takes the first free grid column from where the
    // cell before it ended, skipping what row spans from above hold.
    std::vector<std::vector<bool>> taken(rows.size());
    qint64 columns = 0;
    for (qint64 r = 0; r < m_rowCount; ++r) {
        qint64 c = 0;
        for (const DocCell& cell : rows[size_t(r)].cells) {
            const auto& line = taken[size_t(r)];
            while (c < qint64(line.size()) && line[size_t(c)])
                ++c;
            Slot slot;
            slot.row = r;
            slot.column = c;
            // A span is cut at the last row and is at least 1: in row 3 of 4 rows (counted from 0)
            // a span of 5 becomes 1. The marking loop below relies on this to stay inside taken.
            slot.rowSpan = std::max<qint64>(std::min(cell.rowSpan, m_rowCount - r), 1);
            slot.colSpan = std::max<qint64>(cell.colSpan, 1);
            slot.cell = cell;
            slot.head = r < m_headCount;
            // Marks the whole rectangle, so with a cell at column 0 spanning two rows, the next
            // row's first cell lands in column 1.
            for (qint64 y = r; y < r + slot.rowSpan; ++y) {
                auto& marks = taken[size_t(y)];
                if (qint64(marks.size()) < c + slot.colSpan)
                    marks.resize(size_t(c + slot.colSpan), false);
                std::fill(marks.begin() + c, marks.begin() + c + slot.colSpan, true);
            }
            c += slot.colSpan;
            columns = std::max(columns, c);
            m_slots.push_back(std::move(slot));
        }
    }

    std::vector<double> least(size_t(columns), 0.0), comfortable(size_t(columns), 0.0);
    // Pointers into m_slots, which must not grow from here on.
    std::vector<const Slot*> bySpan;
    for (const Slot& slot : m_slots)
        bySpan.push_back(&slot);
    // Narrow cells go first, so a spanning cell adds only what its columns still lack. The stable
    // sort keeps row order among equal spans.
    std::stable_sort(bySpan.begin(), bySpan.end(), [](const Slot* a, const Slot* b) { return a->colSpan < b->colSpan; });
    for (const Slot* slot : bySpan) {
        const DocStyle& style = slot->head ? (styles ? styles->first : DocStyle::tableHead())
                                           : (styles ? styles->second : DocStyle::tableCell());
        // The caller's measure may also decline a cell by returning nothing.
        std::optional<Measured> pair = measure ? measure(*slot) : std::nullopt;
        if (!pair)
            pair = measureBlocks(slot->cell.blocks, style);
        const double padding = pad ? pad(*slot, columns) : (slot->head ? 24 : (boxed ? 26 : 24));
        const auto begin = size_t(slot->column), end = size_t(slot->column + slot->colSpan);
        const double haveLeast = std::accumulate(least.begin() + begin, least.begin() + end, 0.0);
        const double haveComfort = std::accumulate(comfortable.begin() + begin, comfortable.begin() + end, 0.0);
        const double needLeast = pair->min + padding, needComfort = pair->max + padding;
        // The shortfall is shared equally: columns of 30 and 50 under a cell needing 100 become 40
        // and 60.
        if (needLeast > haveLeast)
            for (size_t i = begin; i < end; ++i)
                least[i] += (needLeast - haveLeast) / double(slot->colSpan);
        if (needComfort > haveComfort)
            for (size_t i = begin; i < end; ++i)
                comfortable[i] += (needComfort - haveComfort) / double(slot->colSpan);
    }
    // The two widths grow separately, so comfortable can end up below least: with least at 30 and
    // 50, comfortable at 30 and 200 and a spanning cell needing 100 for both, the first column has
    // least 40 but comfortable 30.
    for (size_t i = 0; i < comfortable.size(); ++i)
        comfortable[i] = std::max(comfortable[i], least[i]);
    const double leastTotal = std::accumulate(least.begin(), least.end(), 0.0);
    const double comfortTotal = std::accumulate(comfortable.begin(), comfortable.end(), 0.0);
    if (comfortTotal <= width) {
        m_widths = comfortable;
    } else if (width <= leastTotal) {
        // Below the least total the table stays wider than the space rather than breaking words.
        m_widths = least;
    } else {
        // Each column goes the same share of the way: with totals of 200 and 400 and a width of
        // 300, t is 0.5 and a column of 50 to 150 gets 100.
        const double t = (width - leastTotal) / std::max(comfortTotal - leastTotal, 0.001);
        for (size_t i = 0; i < least.size(); ++i)
            m_widths.push_back(least[i] + t * (comfortable[i] - least[i]));
    }
}

double TablePlan::width(const Slot& slot) const {
    // Both ends are clamped to the known columns, so a slot outside the grid gives 0.
    const auto begin = std::min(size_t(std::max<qint64>(slot.column, 0)), m_widths.size());
    const auto end = std::min(size_t(std::max<qint64>(slot.column + slot.colSpan, 0)), m_widths.size());
    return begin < end ? std::accumulate(m_widths.begin() + begin, m_widths.begin() + end, 0.0) : 0.0;
}

void TablePlan::stretch(double target) {
    const double sum = std::accumulate(m_widths.begin(), m_widths.end(), 0.0);
    if (sum <= 0 || sum >= target)
        return;
    // In proportion, so columns of 100 and 300 stretched to 600 become 150 and 450. A table
    // already as wide as the target is left alone.
    for (double& w : m_widths)
        w += (target - sum) * w / sum;
}

QFont TablePlan::measuringFont(const DocMarks& marks, const DocStyle& style) {
    const double size = style.size * (marks.sup || marks.sub ? 0.83 : 1.0);
    double weight = AppKitWeight::regular;
    // Bold text and a semibold style give the same weight, and both win over medium.
    if (marks.bold || style.weight == AppKitWeight::semibold)
        weight = AppKitWeight::semibold;
    else if (style.weight == AppKitWeight::medium)
        weight = AppKitWeight::medium;
    return systemFont(size, weight, 1.0, marks.italic);
}

// The least width is the widest piece between spaces, the greatest the widest line without
// wrapping. A word may run over several inlines: "ab cd" followed by a bold "ef" counts as "ab"
// and "cdef", each part measured in its own font.
TablePlan::Measured TablePlan::measureInlines(const std::vector<DocInline>& inlines, const DocStyle& style) {
    double line = 0, widestLine = 0, word = 0, widestWord = 0;
    for (const DocInline& in : inlines) {
        switch (in.kind) {
        case DocInline::Kind::text: {
            const QFontMetricsF metrics(measuringFont(in.marks, style));
            line += metrics.horizontalAdvance(in.text);
            const QStringList pieces = in.text.split(u' ');
            for (qsizetype i = 0; i < pieces.size(); ++i) {
                const double w = metrics.horizontalAdvance(pieces[i]);
                if (i == 0) {
                    word += w;
                } else {
                    widestWord = std::max(widestWord, word);
                    word = w;
                }
            }
            break;
        }
        case DocInline::Kind::picture:
            // A picture widens the line but not the least width, and it ends the word before it.
            line += in.picture ? in.picture->width : 0;
            widestWord = std::max(widestWord, word);
            word = 0;
            break;
        case DocInline::Kind::checkbox:
            // A checkbox counts as one font size and sticks to the word beside it.
            word += style.size;
            line += style.size;
            break;
        case DocInline::Kind::lineBreak:
            widestLine = std::max(widestLine, line);
            widestWord = std::max(widestWord, word);
            line = word = 0;
            break;
        }
    }
    return {std::max(widestWord, word), std::max(widestLine, line)};
}

TablePlan::Measured TablePlan::measureBlocks(const std::vector<DocBlock>& blocks, const DocStyle& style) {
    Measured total;
    // Blocks stack, so the widest one decides each width.
    const auto add = [&total](const Measured& m) {
        total.min = std::max(total.min, m.min);
        total.max = std::max(total.max, m.max);
    };
    for (const DocBlock& b : blocks) {
        switch (b.kind) {
        case DocBlock::Kind::paragraph:
            add(measureInlines(b.inlines, b.level >= 1 && b.level <= 6 ? DocStyle::heading(b.level, style).first : style));
            break;
        case DocBlock::Kind::item:
        case DocBlock::Kind::continuation:
        case DocBlock::Kind::task: {
            const Measured m = measureInlines(b.inlines, style);
            // 24 for each level, the first included: depth 0 indents by 24, depth 2 by 72.
            const double indent = double(b.depth + 1) * 24;
            add({m.min + indent, m.max + indent});
            break;
        }
        case DocBlock::Kind::table: {
            // With unlimited width the nested plan takes its comfortable widths, and using their
            // sum for both values keeps the outer column from squeezing it.
            const TablePlan nested(b.rows, !style.markdown, std::numeric_limits<double>::max());
            const double w = std::accumulate(nested.widths().begin(), nested.widths().end(), 0.0) + 12;
            add({w, w});
            break;
        }
        case DocBlock::Kind::pre:
        case DocBlock::Kind::aside:
            add(measureInlines({DocInline::textInline(b.text)}, style));
            break;
        case DocBlock::Kind::code: {
            DocMarks code;
            code.code = true;
            const double m = measureInlines({DocInline::textInline(b.text, code)}, style).max + 28;
            // Long code asks for no more than 160 at least: a text of 400 gives 160 and 428, one
            // of 72 gives 100 for both.
            add({std::min(m, 160.0), m});
            break;
        }
        case DocBlock::Kind::quote: {
            const Measured m = measureBlocks(b.children, style);
            add({m.min + 19, m.max + 19});
            break;
        }
        // These ask for no width of their own.
        case DocBlock::Kind::section:
        case DocBlock::Kind::rule:
            break;
        }
    }
    return total;
}

} // namespace corbelia
