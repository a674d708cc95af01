// Any bytes as a Word package: read whole into blocks or refused, never a
// crash, however deep or amplified its parts; and measured by the check
// made before a package goes to the converter, which inflates each part a
// piece at a time.
#include "office/word/DocxReader.h"
#include "office/word/PackageCheck.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const auto opened = corbelia::DocxReader::open(bytes))
        (void)corbelia::DocxReader::blocks(*opened);
    (void)corbelia::PackageCheck::refusesBytes(bytes);
    return 0;
}
