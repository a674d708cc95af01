// Any bytes as CSV text, complete and cut: the sheet keeps its limits.
#include "office/sheets/Workbook.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    // The same text is read under both flags, and the limits hold for either.
    for (const bool cut : {false, true}) {
        const corbelia::SheetData sheet = corbelia::Workbook::csv(text, cut, std::nullopt);
        // totalRows may exceed the rows kept: 1000 rows out of 5000 pass, 1000 out of 999 abort.
        if (sheet.rows.size() > 1000 || sheet.columnCount > 40 || sheet.totalRows < qint64(sheet.rows.size()))
            std::abort();
        for (const QStringList& row : sheet.rows)
            if (row.size() != sheet.columnCount)
                std::abort();
    }
    return 0;
}
