/*
 * Lays out a document as a column of rows and supplies the measures around it. The rows function
 * walks the blocks once, asks spacing what each wants, and carries the lower wish of one block
 * down to the next. The heading key and the sheet measures stand apart from that walk and share no
 * state with it.
 */
#include "viewers/documents/DocFlow.h"

#include <QRegularExpression>
#include <algorithm>

namespace corbelia {

namespace {

bool spaceOrTab(QChar c) { return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space; }

// No-break spaces count as blank here, line feeds do not. Empty text is blank too, and so is a
// paragraph without inlines.
bool blankText(const QString& text)
{
    return std::all_of(text.begin(), text.end(), spaceOrTab);
}

bool blankParagraph(const DocBlock& block)
{
    return std::all_of(block.inlines.begin(), block.inlines.end(), [](const DocInline& run) {
        return run.kind == DocInline::Kind::text && blankText(run.text);
    });
}

} // namespace

std::pair<double, double> DocFlow::spacing(const DocBlock& block)
{
    using Kind = DocBlock::Kind;
    switch (block.kind) {
    case Kind::paragraph:
        switch (block.level) {
        case 1: return {28, 4};
        case 2: return {24, 2};
        case 3: return {16, 0};
        case 4:
        case 5:
        case 6: return {12, 0};
        default: return {0, 0};
        }
    case Kind::item:
    case Kind::continuation:
    case Kind::task: return {0, 0};
    case Kind::table: return {8, 16};
    case Kind::pre:
    case Kind::code: return {8, 8};
    case Kind::aside: return {0, 28};
    case Kind::quote: return {6, 6};
    case Kind::rule: return {12, 12};
    // The rows function never asks for this value: it has its own 36 for sections, so a change
    // here must be made there as well.
    case Kind::section: return {36, 0};
    }
    return {0, 0};
}

std::vector<DocFlow::Row> DocFlow::rows(std::vector<DocBlock> blocks)
{
    std::vector<Row> rows;
    rows.reserve(blocks.size());
    double carry = 0;
    bool first = true;
    bool afterBreak = false;
    int sections = 0;
    for (size_t i = 0; i < blocks.size(); ++i) {
        DocBlock& block = blocks[i];
        const qint64 id = qint64(i);
        if (block.kind == DocBlock::Kind::section) {
            ++sections;
            const double wanted = sections == 1 ? 0 : 36;
            rows.push_back({id, std::move(block), first ? 0 : std::max(carry, wanted), sections > 1});
            carry = 0;
            afterBreak = true;
            first = false;
        } else if (block.kind == DocBlock::Kind::paragraph && blankParagraph(block)) {
            // A blank paragraph gets no gap itself but hands on the one it would have had. After a
            // table (16 after), a blank paragraph and then a code block (8 before), the blank row
            // has gap 0 and the code block max(16, 8) = 16.
            const auto [before, after] = spacing(block);
            const double g = first ? 0 : std::max(carry, afterBreak ? 0 : before);
            rows.push_back({id, std::move(block), 0, false});
            carry = std::max(g, after);
            first = afterBreak = false;
        } else {
            const auto [before, after] = spacing(block);
            const double wanted = first || afterBreak ? 0 : before;
            rows.push_back({id, std::move(block), first ? 0 : std::max(carry, wanted), false});
            carry = after;
            first = afterBreak = false;
        }
    }
    return rows;
}

QString DocFlow::headingKey(const QString& text)
{
    static const QRegularExpression space(QStringLiteral("\\s+"));
    // Roman numerals need a dot or bracket, so that "mix colours" keeps its first word, while
    // digits do not: "2.1 Scope" and "IV. Scope" both become "scope". The text is lowercased
    // first, as the pattern knows only small letters.
    static const QRegularExpression outline(QStringLiteral("^([0-9]+[.)]?|[ivxlcdm]+[.)])+\\s+"));
    QString key = text.toLower().split(space, Qt::SkipEmptyParts).join(QLatin1Char(' '));
    return key.replace(outline, QString());
}

DocFlow::Sheet DocFlow::sheet(double width, double s)
{
    // For a width of 1200 at scale 2, u is 600, the column 588, the margin 42 and the text 504.
    const double u = width / s;
    const double column = std::clamp(u - 12, 120.0, 800.0);
    const double margin = std::clamp(0.07 * u, 24.0, 64.0);
    return {column, margin, column - 2 * margin};
}

} // namespace corbelia
