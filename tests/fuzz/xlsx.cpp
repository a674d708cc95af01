// Any bytes as an XLSX package: every sheet is read, and every row holds
// exactly the shown columns.
#include "office/sheets/Xlsx.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto zip = corbelia::ZipArchive::open(bytes);
    if (!zip)
        return 0;
    const auto reader = corbelia::Xlsx::open(*zip);
    if (!reader)
        return 0;
    for (const auto& sheet : reader->sheets())
        if (const auto read = reader->sheet(sheet.name))
            for (const QStringList& row : read->rows)
                if (row.size() != read->columnCount || read->columnCount > 40)
                    std::abort();
    return 0;
}
