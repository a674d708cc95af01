/*
 * Reads an XLSX package in two stages. Opening parses the workbook part, its relationships, the
 * shared strings and the styles under one budget, and fills the member lists that later reads
 * index by position. Reading a sheet then streams that one worksheet row by row, turns each cell
 * into display text through those lists, and gathers the texts sparsely before cutting them to a
 * rectangular grid. Reading a sheet changes no member, so everything it gathers lives in locals.
 * Limits at opening refuse the whole file, while limits within a sheet only shorten the result and
 * mark it truncated.
 */
#include "office/sheets/Xlsx.h"

#include "platform/Characters.h"
#include "office/ReadGate.h"
#include "office/XNode.h"
#include "office/sheets/NumberFormat.h"
#include "office/sheets/Workbook.h"

#include <QMap>

#include <charconv>
#include <cmath>
#include <limits>

namespace corbelia {

namespace {

// Absent text, text that is no integer and a value beyond 64 bits all give none, so each caller
// picks its own fallback, such as 0 for a style or the next row for a row number.
std::optional<qint64> decimal(const std::optional<QString>& text) {
    if (!text)
        return std::nullopt;
    bool ok = false;
    const qint64 value = text->toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

// Whether `text` is written -D+(.D+)?([eE][+-]?D+)?, as nearly every stored
// number is: one every conversion reads alike.
bool plainDecimal(const char* text, qsizetype n) {
    // One cursor is shared by all the steps. The lambda advances it over a run of digits and
    // reports whether there was at least one, so "-12.5e+3" passes while ".5", "5." and "1e" fail.
    qsizetype i = 0;
    auto digits = [&] {
        const qsizetype from = i;
        while (i < n && text[i] >= '0' && text[i] <= '9')
            ++i;
        return i > from;
    };
    if (i < n && text[i] == '-')
        ++i;
    if (!digits())
        return false;
    // The comma steps over the point before the digits after it are required.
    if (i < n && text[i] == '.' && (++i, !digits()))
        return false;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < n && (text[i] == '+' || text[i] == '-'))
            ++i;
        if (!digits())
            return false;
    }
    // Anything left over, such as a trailing space, makes the text not plain.
    return i == n;
}

// A cell's stored number, finite. The plain form is read without the locale
// machinery; anything else (spaces, a sign, a number out of range) takes the
// general conversion, so both read alike.
std::optional<double> storedNumber(const QString& text) {
    // The copy needs no terminating zero because from_chars is given its end. Text of 64
    // characters or more skips the copy and goes to the general conversion.
    char plain[64];
    const qsizetype n = text.size();
    bool ascii = n < qsizetype(sizeof plain);
    for (qsizetype i = 0; ascii && i < n; ++i) {
        // The loop stops at the first character outside ASCII, before its narrowed value could
        // pass for a digit.
        ascii = text[i].unicode() < 0x80;
        plain[i] = char(text[i].unicode());
    }
    if (ascii && plainDecimal(plain, n)) {
        double value = 0;
        const auto [end, error] = std::from_chars(plain, plain + n, value);
        if (error == std::errc() && end == plain + n && std::isfinite(value))
            return value;
    }
    // Reached for "+5" or " 5 ", and also when from_chars reports a value out of range. An
    // infinite or NaN result counts as no number, so formatting only meets finite values.
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

} // namespace

std::optional<Xlsx> Xlsx::open(ZipArchive zip) {
    Xlsx reader(std::move(zip));
    // Weighed from the reader's archive, since the argument has been moved from by now. The pass
    // is held until this function returns and so covers all four parts.
    const ReadGate::Pass pass(ReadGate::weightOf(
        reader.m_zip, {QStringLiteral("xl/workbook.xml"), QStringLiteral("xl/_rels/workbook.xml.rels"),
                       QStringLiteral("xl/sharedStrings.xml"), QStringLiteral("xl/styles.xml")}));
    // One budget for the parts read at opening: a workbook past it, or
    // nested past the tree's depth, is refused as a whole.
    ReadBudget budget;
    const auto workbookPart = reader.part(QStringLiteral("xl/workbook.xml"), budget);
    const auto workbook = workbookPart ? XNode::parse(*workbookPart, XNode::Naming::word(), &budget) : nullptr;
    if (!workbook)
        return std::nullopt;
    reader.read(*workbook, budget);
    // The helpers return nothing when a limit is hit; they only mark the budget. Without this
    // check a refused workbook would open with strings or styles missing.
    if (budget.spent())
        return std::nullopt;
    return reader;
}

std::optional<QByteArray> Xlsx::part(const QString& path, ReadBudget& budget) const {
    // Asking for one byte more than the limit tells a part of exactly the limit, which is
    // accepted, from a longer one. A missing part returns none without touching the budget, so
    // optional parts may be absent.
    std::optional<QByteArray> bytes = m_zip.data(path, partLimit + 1);
    if (bytes && bytes->size() > partLimit) {
        budget.refuse();
        return std::nullopt;
    }
    return bytes;
}

void Xlsx::read(const XNode& workbook, ReadBudget& budget) {

    // Relationship id to part path, with targets resolved against the folder of the workbook part.
    // It must be filled before the sheets are listed, because they look their paths up here.
    QHash<QString, QString> targets;
    if (const auto rels = part(QStringLiteral("xl/_rels/workbook.xml.rels"), budget))
        if (const auto root = XNode::parse(*rels, XNode::Naming::word(), &budget))
            for (const XNode* r : root->descendants(QStringLiteral("relationships:Relationship"))) {
                const auto id = r->attr(QStringLiteral("Id"));
                const auto target = r->attr(QStringLiteral("Target"));
                if (id && target)
                    targets.insert(*id, resolvePartPath(*target, QStringLiteral("xl")));
            }

    if (const XNode* properties = workbook.child(QStringLiteral("x:workbookPr"))) {
        const auto flag = properties->attr(QStringLiteral("date1904"));
        // A missing flag, or any value but these two, leaves the 1900 date system in force.
        m_date1904 = flag && (*flag == u"1" || *flag == u"true");
    }
    if (const XNode* sheets = workbook.child(QStringLiteral("x:sheets")))
        for (const auto& child : sheets->children) {
            if (child->name != u"x:sheet")
                continue;
            const QString name = child->attr(QStringLiteral("name")).value_or(QStringLiteral("Sheet"));
            const QString id = child->attr(QStringLiteral("r:id")).value_or(QString());
            // A sheet whose relationship is missing falls back to the conventional path by its
            // place in the list: the third one becomes xl/worksheets/sheet3.xml.
            const QString path = targets.value(
                id, QStringLiteral("xl/worksheets/sheet%1.xml").arg(qint64(m_sheets.size()) + 1));
            m_sheets.push_back({name, path});
        }

    if (const auto shared = part(QStringLiteral("xl/sharedStrings.xml"), budget)) {
        // A broken part keeps the items read before the break; one with more
        // strings than a workbook holds refuses the file.
        XNode::stream(*shared, {QStringLiteral("x:si")}, [&](const std::shared_ptr<XNode>& item) {
            // Checked before appending, so a workbook with exactly the limit is still accepted.
            if (m_strings.size() >= sharedStringLimit) {
                budget.refuse();
                return false;
            }
            // An item without text is appended as well, because cells refer to strings by position
            // and a skipped item would shift all the later ones.
            m_strings << itemText(*item);
            return true;
        }, XNode::Naming::word(), &budget);
    }

    if (const auto stylesPart = part(QStringLiteral("xl/styles.xml"), budget))
        if (const auto styles = XNode::parse(*stylesPart, XNode::Naming::word(), &budget)) {
            // Codes defined by the file, by id. They are collected first because they take
            // precedence over the built-in code of the same id.
            QHash<qint64, QString> custom;
            if (const XNode* numFmts = styles->child(QStringLiteral("x:numFmts")))
                for (const auto& f : numFmts->children) {
                    const auto id = decimal(f->attr(QStringLiteral("numFmtId")));
                    const auto code = f->attr(QStringLiteral("formatCode"));
                    if (id && code)
                        custom.insert(*id, *code);
                }
            if (const XNode* cellXfs = styles->child(QStringLiteral("x:cellXfs")))
                for (const auto& xf : cellXfs->children) {
                    if (xf->name != u"x:xf")
                        continue;
                    const qint64 id = decimal(xf->attr(QStringLiteral("numFmtId"))).value_or(0);
                    QString code = custom.value(id);
                    // The built-in table is keyed by int, so the range is checked before the cast:
                    // an id of 4294967310 would otherwise wrap to 14 and take that format. Unknown
                    // ids show as General.
                    if (!custom.contains(id))
                        code = id >= 0 && id <= std::numeric_limits<int>::max()
                                   ? Workbook::builtinFormats().value(int(id), QStringLiteral("General"))
                                   : QStringLiteral("General");
                    // One entry for each x:xf, in order, since a cell's style number is an index
                    // into this list.
                    m_formats << code;
                }
        }
}

// Joins the plain text and the text of rich runs in document order, so runs "Hel" and "lo" give
// "Hello". Other children are passed over, which keeps phonetic hints out of the cell. Shared and
// inline strings both come through here.
QString Xlsx::itemText(const XNode& item) {
    QString text;
    for (const auto& child : item.children) {
        if (child->name == u"x:t") {
            text += child->allText();
        } else if (child->name == u"x:r") {
            for (const auto& part : child->children)
                if (part->name == u"x:t")
                    text += part->allText();
        }
    }
    return text;
}

std::optional<Xlsx::Position> Xlsx::cellPosition(const QString& reference) {
    // Low enough that one more step, times 26 plus 26 for a letter or times 10 plus 9 for a digit,
    // cannot overflow.
    constexpr qint64 most = std::numeric_limits<qint64>::max() / 26 - 26;
    qint64 column = 0, row = 0;
    bool digits = false;
    for (QChar c : reference.toUpper()) {
        if (c == u'$')
            continue;
        // A letter after a digit matches neither branch and rejects the reference, so "A1B" is no
        // position.
        if (c >= u'A' && c <= u'Z' && !digits) {
            if (column > most)
                return std::nullopt;
            // Letters count from 1 in base 26 without a zero: for "AB", A gives 1 and B gives 1 *
            // 26 + 2 = 28, which the return turns into column 27.
            column = column * 26 + (c.unicode() - u'A' + 1);
        } else if (c >= u'0' && c <= u'9') {
            digits = true;
            if (row > most)
                return std::nullopt;
            row = row * 10 + (c.unicode() - u'0');
        } else {
            return std::nullopt;
        }
    }
    // Rejects references lacking letters or digits, and row 0, so the result is never negative.
    if (column < 1 || row < 1)
        return std::nullopt;
    return Position{row - 1, column - 1};
}

// The header does not include Workbook.h and writes its default as a plain number; this stops the
// build if the two drift apart.
static_assert(Workbook::rowLimit == 1000, "the header's default row count is the preview's");

std::optional<SheetData> Xlsx::sheet(const QString& name, qint64 rows) const {
    const Sheet* found = nullptr;
    for (const Sheet& s : m_sheets)
        if (s.name == name) {
            found = &s;
            break;
        }
    if (!found)
        return std::nullopt;
    // Capped because no more than this much of the worksheet is read, however large the part is.
    const ReadGate::Pass pass(std::min(ReadGate::weightOf(m_zip, {found->path}), worksheetBytes));
    const auto part = m_zip.data(found->path, worksheetBytes);
    if (!part)
        return std::nullopt;

    // Zero-based, with -1 for none yet. The highest values give the sheet's extent, and currentRow
    // is the last row met.
    qint64 highestRow = -1, highestColumn = -1, currentRow = -1;
    // Sparse by row and column, so a lone cell far to the right costs one entry and not a row of
    // blanks.
    QMap<qint64, QHash<qint64, QString>> cells;
    // Each style's format is read at its first cell, not at every cell.
    QHash<qint64, NumberFormat> formats;
    const bool complete = XNode::stream(*part, {QStringLiteral("x:dimension"), QStringLiteral("x:row")},
                                        [&](const std::shared_ptr<XNode>& node) {
        if (node->name == u"x:dimension") {
            const QStringList pieces = node->attr(QStringLiteral("ref")).value_or(QString()).split(u':', Qt::SkipEmptyParts);
            // The last corner of the range gives the extent: "A1:D20" sets row 19 and column 3,
            // and a single "A1" works too. Cells met later can only widen it. It lets the totals
            // count rows that the limit keeps from being read.
            if (!pieces.isEmpty())
                if (const auto last = cellPosition(pieces.last())) {
                    highestRow = last->row;
                    highestColumn = last->column;
                }
            return true;
        }
        const auto numbered = decimal(node->attr(QStringLiteral("r")));
        // A row without a usable number follows the one before it. The comparison keeps the
        // subtraction from overflowing at the smallest 64-bit value.
        const qint64 rowIndex = numbered && *numbered > std::numeric_limits<qint64>::min() ? *numbered - 1 : currentRow + 1;
        currentRow = rowIndex;
        // The current row is recorded before this stop, so a sheet whose first row already lies
        // past the limit comes back empty and truncated, not as unreadable.
        if (rowIndex > rows - 1)
            return false;
        qint64 column = -1;
        for (const auto& cell : node->children) {
            if (cell->name != u"x:c")
                continue;
            const auto at = cell->attr(QStringLiteral("r"));
            const auto position = at ? cellPosition(*at) : std::nullopt;
            // Settled before any of the skips below, so a cell that shows nothing still holds its
            // place and an unnumbered neighbour lands in the next column.
            column = position ? position->column : column + 1;
            const QString type = cell->attr(QStringLiteral("t")).value_or(QStringLiteral("n"));
            const qint64 style = decimal(cell->attr(QStringLiteral("s"))).value_or(0);
            const XNode* v = cell->child(QStringLiteral("x:v"));
            const std::optional<QString> value = v ? std::optional<QString>(v->allText()) : std::nullopt;
            QString text;
            if (type == u"s") {
                const auto index = decimal(value);
                // An index outside the shared strings leaves the cell blank instead of failing the
                // sheet.
                if (!index || *index < 0 || *index >= m_strings.size())
                    continue;
                text = m_strings[*index];
            } else if (type == u"inlineStr") {
                const XNode* inline_ = cell->child(QStringLiteral("x:is"));
                if (!inline_)
                    continue;
                text = itemText(*inline_);
            } else if (type == u"str" || type == u"e" || type == u"d") {
                if (!value)
                    continue;
                text = *value;
            } else if (type == u"b") {
                text = value && *value == u"1" ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
            } else {
                if (!value)
                    continue;
                const auto number = storedNumber(*value);
                if (!number)
                    continue;
                // Every style outside the list shares the key -1, and with it a single General
                // format.
                const qint64 known = style >= 0 && style < m_formats.size() ? style : -1;
                auto format = formats.constFind(known);
                if (format == formats.constEnd())
                    format = formats.insert(known, NumberFormat(known >= 0 ? m_formats[known] : QStringLiteral("General")));
                text = format->format(*number, m_date1904);
            }
            // A blank text is not stored and does not widen the extent, so cells that carry only a
            // style add no rows or columns.
            if (text.isEmpty())
                continue;
            cells[rowIndex][column] = text;
            highestRow = std::max(highestRow, rowIndex);
            highestColumn = std::max(highestColumn, column);
        }
        return true;
    });
    // A break after the first row keeps what was read and marks it truncated. A break before any
    // row means there is nothing to show.
    if (!complete && currentRow == -1)
        return std::nullopt;

    const qint64 rowCount = highestRow + 1, columnCount = highestColumn + 1;
    const qint64 shownColumns = std::min<qint64>(columnCount, Workbook::columnLimit);
    bool truncated = false;
    qint64 shownRows = rowCount;
    if (rowCount > rows) {
        truncated = true;
        shownRows = rows;
    } else {
        truncated = !complete || columnCount > Workbook::columnLimit;
    }

    SheetData sheet;
    qint64 used = 0;
    for (qint64 r = 0; r < shownRows && used < sheetCharacters; ++r) {
        const auto rowCells = cells.value(r);
        QStringList row;
        row.reserve(shownColumns);
        for (qint64 c = 0; c < shownColumns; ++c) {
            const QString stored = rowCells.value(c);
            // A cell gets its own limit or what is left for the sheet, whichever is less: with
            // 1,999,500 characters used, the next cell keeps at most 500.
            const qint64 room = std::min<qint64>(Workbook::cellCharacters, sheetCharacters - used);
            const QString kept = firstCharacters(stored, room);
            if (kept.size() < stored.size())
                truncated = true;
            used += characterCount(kept);
            // Added even when empty, so each row has the same number of columns, also where the
            // budget runs out midway.
            row << kept;
        }
        sheet.rows.push_back(std::move(row));
    }
    sheet.columnCount = shownColumns;
    // The totals describe the extent before cutting, so a caller can tell how much is not shown.
    sheet.totalRows = rowCount;
    sheet.totalColumns = columnCount;
    // The loop also ends when the characters run out; fewer rows than planned is the sign of that.
    sheet.truncated = truncated || qint64(sheet.rows.size()) < shownRows;
    return sheet;
}

} // namespace corbelia
