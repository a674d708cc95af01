/*
 * Reads delimited text into a SheetData: csv() settles the delimiter, splits the text into records
 * up to the row limit, and then pads and shortens them into rows. csvDelimiter guesses from a
 * sample when neither a "sep=" line nor the caller names one. Records past the limit are counted
 * by csvRecordCount without being split, so the sheet can still report its rows. Line breaks are
 * folded to "\n" before any of this.
 */
#include "office/sheets/Workbook.h"

#include "platform/Characters.h"

namespace corbelia {

namespace {

constexpr qsizetype guessSample = 4096;
constexpr qsizetype fallbackSample = 1024;
constexpr int sampleLines = 10;
const QChar candidates[] = {u',', u';', u'\t', u'|'};
// Rank of the candidate at the same index, higher winning a tie: comma, tab, semicolon, then bar.
constexpr int fallbackPriority[] = {3, 1, 2, 0}; // in the order of candidates

int candidateIndex(QChar c) {
    for (int i = 0; i < 4; ++i)
        if (candidates[i] == c)
            return i;
    return -1;
}

// Spaces of other scripts count too, such as the no-break space. Empty text is blank.
bool isBlank(QStringView text) {
    for (QChar c : text)
        if (c != u' ' && c != u'\t' && c.category() != QChar::Separator_Space)
            return false;
    return true;
}

// One record as the parser keeps it: the first fields (all a sheet can
// show) and the position of its last non-empty field.
struct Record {
    QStringList fields;
    // Trailing empty fields raise count but not width, so they do not widen the sheet.
    qint64 width = 0;
    qint64 count = 0;
};

} // namespace

// Prefers a candidate that occurs equally often, and at least once, in each sampled line; if there
// is none, it takes the most frequent one near the start.
QChar Workbook::csvDelimiter(QStringView sample, bool whole) {
    std::vector<std::array<int, 4>> lines;
    std::array<int, 4> counts{};
    bool content = false, inQuotes = false, decimalComma = false;
    const qsizetype n = sample.size();
    qsizetype i = 0;
    for (; i < n && int(lines.size()) < sampleLines; ++i) {
        const QChar c = sample[i];
        if (c == u'"') {
            inQuotes = !inQuotes;
            content = true;
            continue;
        }
        if (!inQuotes && (c == u'\n' || c == u'\r')) {
            if (content)
                lines.push_back(counts);
            counts = {};
            content = false;
            continue;
        }
        if (!c.isSpace())
            content = true;
        if (inQuotes)
            continue;
        if (const int k = candidateIndex(c); k >= 0) {
            ++counts[k];
            if (k == 0 && i > 0 && i + 1 < n && sample[i - 1].isNumber() && sample[i + 1].isNumber())
                decimalComma = true;
        }
    }
    // A last line without a line break is used only when the sample is the whole text; otherwise
    // it may be cut short and have too few delimiters.
    if (i >= n && whole && content && int(lines.size()) < sampleLines)
        lines.push_back(counts);

    int best = -1;
    for (int k = 0; k < 4 && !lines.empty(); ++k) {
        const int per = lines[0][k];
        bool steady = per > 0;
        for (const auto& line : lines)
            steady = steady && line[k] == per;
        if (!steady)
            continue;
        // The higher count wins, and a tie keeps the earlier candidate unless that is a comma seen
        // between digits. With "1,5;2" on each line both occur once, and the semicolon is chosen
        // because the comma looks like a decimal one.
        if (best < 0 || per > lines[0][best] || (per == lines[0][best] && best == 0 && decimalComma))
            best = k;
    }
    if (best >= 0)
        return candidates[best];

    // No candidate was steady, so totals outside quotes decide, with ties settled by
    // fallbackPriority.
    std::array<int, 4> total{};
    inQuotes = false;
    for (QChar c : sample.left(fallbackSample)) {
        if (c == u'"')
            inQuotes = !inQuotes;
        else if (!inQuotes)
            if (const int k = candidateIndex(c); k >= 0)
                ++total[k];
    }
    int chosen = -1;
    for (int k = 0; k < 4; ++k)
        if (total[k] > 0 && (chosen < 0 || total[k] > total[chosen] ||
                             (total[k] == total[chosen] && fallbackPriority[k] > fallbackPriority[chosen])))
            chosen = k;
    return chosen < 0 ? QChar(u',') : candidates[chosen];
}

// Expects to start outside quotes and with "\r\n" already folded, or such a break would count
// twice.
qint64 Workbook::csvRecordCount(QStringView rest) {
    qsizetype end = rest.size();
    while (end > 0 && (rest[end - 1] == u' ' || rest[end - 1] == u'\t' || rest[end - 1] == u'\r' || rest[end - 1] == u'\n'))
        --end;
    if (end == 0)
        return 0;
    // Starts at 1 for the last record, whose closing break was trimmed: "a\nb\n\n" is cut to
    // "a\nb" and gives 2.
    qint64 count = 1;
    bool inQuotes = false;
    for (qsizetype i = 0; i < end - 1; ++i) {
        const QChar c = rest[i];
        if (c == u'"')
            inQuotes = !inQuotes;
        else if (!inQuotes && (c == u'\n' || c == u'\r'))
            ++count;
    }
    return count;
}

QString Workbook::csvCell(const QString& field) {
    // Numbers are let through before the date test, so a plain number is not rewritten as a date.
    if (field.isEmpty() || isBlank(field) || field == u"TRUE" || field == u"FALSE" || numberValue(field))
        return field;
    if (const auto date = textDate(field))
        return formatDate(*date, QStringLiteral("m/d/yy"));
    return field;
}

SheetData Workbook::csv(const QString& input, bool inputCut, std::optional<QChar> delimiter, qint64 rows) {
    QString text = input;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const qsizetype n = text.size();

    QChar delim;
    qsizetype start = 0;
    // A leading "sep=" line wins over the caller's delimiter and is not shown. For "sep=;\na;b"
    // reading starts at index 6.
    if (text.startsWith(u"sep=") && n >= 6) {
        delim = text[4];
        start = text[5] == u'\n' ? 6 : 5;
    } else if (delimiter) {
        delim = *delimiter;
    } else {
        delim = csvDelimiter(QStringView(text).left(guessSample), n <= guessSample);
    }

    std::vector<Record> records;
    Record record;
    bool fieldOpen = false, quoted = false, inQuotes = false;
    qsizetype fieldStart = start;
    qsizetype afterLastRecord = start;
    auto endField = [&](qsizetype end) {
        ++record.count;
        if (record.count > columnLimit) {
            // Past the shown columns a field only widens the sheet.
            if (end > fieldStart)
                record.width = record.count;
            return;
        }
        QString field = text.mid(fieldStart, end - fieldStart);
        // The outer quotes go only if the field ends with one; then a""b becomes a"b.
        if (quoted && field.size() >= 2 && field.front() == u'"' && field.back() == u'"') {
            field = field.mid(1, field.size() - 2);
            field.replace(QStringLiteral("\"\""), QStringLiteral("\""));
        }
        field = csvCell(field);
        if (!field.isEmpty())
            record.width = record.count;
        record.fields << field;
    };
    auto endRecord = [&] {
        records.push_back(std::move(record));
        record = Record();
    };

    qsizetype i = start;
    for (; i < n && qint64(records.size()) < rows; ++i) {
        const QChar c = text[i];
        if (!fieldOpen) {
            fieldOpen = true;
            fieldStart = i;
            // Only a quote as the first character makes a field quoted; later ones in an unquoted
            // field are plain text.
            quoted = c == u'"';
        }
        if (c == u'"' && quoted) {
            // A doubled quote switches twice and so leaves the field open, which keeps delimiters
            // and line breaks after it inside.
            inQuotes = !inQuotes;
        } else if (inQuotes) {
            continue;
        } else if (c == delim) {
            endField(i);
            fieldOpen = quoted = false;
        } else if (c == u'\n' || c == u'\r') {
            endField(i);
            endRecord();
            fieldOpen = quoted = false;
            afterLastRecord = i + 1;
        }
    }
    qint64 remaining = 0;
    if (qint64(records.size()) >= rows) {
        // Counting starts just after the last record's line break, hence outside quotes.
        remaining = csvRecordCount(QStringView(text).mid(afterLastRecord));
    } else if (!inputCut && (fieldOpen || record.count > 0)) {
        endField(n);
        endRecord();
    }
    // Empty records at the end are dropped only if nothing follows them; otherwise they are blank
    // rows in the middle of the sheet.
    if (remaining == 0)
        while (!records.empty() && records.back().width == 0)
            records.pop_back();

    SheetData sheet;
    for (const Record& r : records)
        sheet.totalColumns = std::max(sheet.totalColumns, r.width);
    sheet.columnCount = std::min<qint64>(sheet.totalColumns, columnLimit);
    sheet.totalRows = qint64(records.size()) + remaining;
    bool cut = false;
    sheet.rows.reserve(records.size());
    for (const Record& r : records) {
        QStringList row;
        // Short records are padded with empty texts, so that all rows have the same length.
        for (qint64 c = 0; c < sheet.columnCount; ++c) {
            QString cell = c < r.fields.size() ? r.fields[c] : QString();
            if (cell.size() > cellCharacters) {
                const QString kept = firstCharacters(cell, cellCharacters);
                // Compared by length, so a cell that comes back whole does not mark the sheet as
                // cut.
                cut = cut || kept.size() < cell.size();
                cell = kept;
            }
            row << cell;
        }
        sheet.rows.push_back(std::move(row));
    }
    sheet.truncated = inputCut || remaining > 0 || sheet.totalColumns > columnLimit || cut;
    sheet.atLeast = inputCut;
    return sheet;
}

} // namespace corbelia
