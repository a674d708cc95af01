#pragma once

#include <QStringList>
#include <optional>
#include <vector>

namespace corbelia {

// The readable part of one sheet: display texts row by row, within the
// preview's limits, and what was left out.
struct SheetData {
    std::vector<QStringList> rows; // each holds exactly columnCount texts
    qint64 columnCount = 0;        // the sheet's columns, at most 40
    qint64 totalRows = 0;          // as far as the reader could tell
    qint64 totalColumns = 0;
    bool truncated = false; // rows, columns or characters were cut, or the sheet was not read to its end
    bool atLeast = false;   // totalRows is a lower bound: only the start of a text file was read
    bool operator==(const SheetData&) const = default;
};

// Calendar components of a spreadsheet date; absent ones count as 0 (year,
// hour, minute, second) or 1 (month, day) when shown.
struct DateParts {
    std::optional<qint64> year;
    std::optional<qint64> month;
    std::optional<qint64> day;
    std::optional<qint64> hour;
    std::optional<qint64> minute;
    std::optional<qint64> second;
    bool operator==(const DateParts&) const = default;
};

} // namespace corbelia
