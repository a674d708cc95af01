#pragma once

#include "office/sheets/SheetData.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <functional>
#include <optional>

namespace corbelia {

// Spreadsheet files read as display texts, formatted the way a spreadsheet
// shows them: the opening of CSV, TSV and XLSX files with their size limits,
// serial dates, number format codes, the recognisers of typed numbers and
// dates, and the CSV parser. Every function is pure or reads only the file
// it is given, so all of them run on any thread.
class Workbook {
public:
    Workbook() = delete;

    // An opened workbook: its sheet names and a reader of any sheet, which
    // keeps the file's bytes alive as long as it lives.
    struct Opened {
        QStringList names; // the first 100 sheets
        qint64 sheetCount = 0;
        std::function<std::optional<SheetData>(const QString& name)> read;
    };

    // Opens a CSV or TSV file (by extension) or, for any other extension,
    // an XLSX package. Throws Library::SaveError with the sentence to show.
    // A sheet keeps up to `textRows` rows (a reader of its whole text
    // takes more than a preview shows).
    static Opened open(const QString& path, qint64 textRows = rowLimit);

    static constexpr qint64 largestWorkbook = 20'971'520;
    static constexpr qint64 textBytesRead = 20'971'520;
    static constexpr int namesListed = 100;
    static constexpr int rowLimit = 1000;
    static constexpr int columnLimit = 40;
    static constexpr int cellCharacters = 2000;
    static const QString& tooLargeMessage();
    static const QString& damagedMessage();

    // Dates and times.
    static DateParts serialDate(double value, bool date1904);
    static QString formatDate(const DateParts& parts, const QString& code);
    static QString elapsed(double days, const QString& code);

    // Number format codes.
    static QString formatNumber(double value, const QString& code, bool date1904);
    static QString general(double value);
    static QString insertLiterals(const QString& text, const QStringList& literals);
    static QString significant(double value, int digits);
    static QString scientific(double value, int decimals);
    static QString trimZeros(const QString& text);
    static QString tidyExponent(const QString& text);
    static const QHash<int, QString>& builtinFormats();

    // Numbers and dates typed as text.
    static std::optional<double> numberValue(const QString& text);
    static std::optional<DateParts> textDate(const QString& text);
    static std::optional<DateParts> dateParts(qint64 year, qint64 month, qint64 day);

    // CSV and TSV text.
    static SheetData csv(const QString& text, bool inputCut, std::optional<QChar> delimiter, qint64 rows = rowLimit);
    static QChar csvDelimiter(QStringView sample, bool whole);
    static qint64 csvRecordCount(QStringView rest);
    static QString csvCell(const QString& field);
};

} // namespace corbelia
