// Any bytes as a ZIP archive: opening and reading every entry must neither
// crash nor hand out more than its bound.
#include "platform/ZipArchive.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const auto zip = corbelia::ZipArchive::open(bytes))
        for (const QString& path : zip->paths()) {
            // A limit keeps a legitimately large entry from slowing the run.
            if (const auto entry = zip->data(path, 1 << 20); entry && entry->size() > (1 << 20))
                std::abort();
        }
    return 0;
}
