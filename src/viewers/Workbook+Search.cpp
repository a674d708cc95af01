/*
 * Gives text extraction a way to read workbooks through a callback that opens a path and returns
 * the sheet names with a reader for the rows of one sheet.
 */
#include "viewers/Workbook.h"

#include "library/Library.h"
#include "search/TextExtraction.h"

#include <memory>

namespace corbelia {

void Workbook::registerWithSearch()
{
    TextExtraction::setWorkbookOpener([](const QString& path) -> std::optional<TextExtraction::Workbook> {
        std::shared_ptr<const Opened> opened;
        try {
            opened = std::make_shared<const Opened>(open(path));
        } catch (const Library::SaveError&) {
            return std::nullopt;
        }
        // The reader shares ownership of the opened workbook, which therefore lives on after this
        // callback returns.
        return TextExtraction::Workbook{opened->names, [opened](const QString& name) {
                                            std::optional<std::vector<QStringList>> rows;
                                            if (std::optional<SheetData> sheet = opened->read(name)) rows = sheet->rows;
                                            return rows;
                                        }};
    });
}

} // namespace corbelia
