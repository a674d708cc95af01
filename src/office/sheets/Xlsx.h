#pragma once

#include "platform/ZipArchive.h"
#include "office/sheets/SheetData.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace corbelia {

class XNode;
class ReadBudget;

// The part of an XLSX workbook a read-only preview needs: the sheet list,
// the shared strings, each style's number format and the date system, and
// one sheet at a time as display texts. Formulas, merges, widths, fonts and
// drawings are left alone. Read-only after construction, so sheets may be
// read from several threads at once.
class Xlsx {
public:
    struct Sheet {
        QString name;
        QString path; // the worksheet part, e.g. xl/worksheets/sheet1.xml
        bool operator==(const Sheet&) const = default;
    };
    struct Position {
        qint64 row = 0;
        qint64 column = 0;
    };

    // None when the workbook part is missing or broken (the workbook
    // reader reports that as damaged).
    static std::optional<Xlsx> open(ZipArchive zip);

    const std::vector<Sheet>& sheets() const { return m_sheets; }
    const QStringList& strings() const { return m_strings; }
    const QStringList& formats() const { return m_formats; }
    bool date1904() const { return m_date1904; }

    // The first sheet of that exact name, or none when there is none or
    // its part is missing or unreadable from the start; up to `rows` rows
    // (a preview's thousand unless a reader of the whole text asks more).
    std::optional<SheetData> sheet(const QString& name, qint64 rows = 1000) const;

    static QString itemText(const XNode& item);
    // "A1" is (0, 0), "$AB$12" is (11, 27); none for anything else.
    static std::optional<Position> cellPosition(const QString& reference);

    static constexpr qint64 worksheetBytes = 67'108'864;
    // The parts read whole at opening are refused past this, as Word parts are.
    static constexpr qint64 partLimit = 67'108'864;
    static constexpr qsizetype sharedStringLimit = 2'000'000;
    static constexpr qint64 sheetCharacters = 2'000'000;

private:
    explicit Xlsx(ZipArchive zip) : m_zip(std::move(zip)) {}
    void read(const XNode& workbook, ReadBudget& budget);
    std::optional<QByteArray> part(const QString& path, ReadBudget& budget) const;

    ZipArchive m_zip;
    std::vector<Sheet> m_sheets;
    QStringList m_strings;
    QStringList m_formats;
    bool m_date1904 = false;
};

} // namespace corbelia
