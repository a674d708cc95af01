// Any bytes as RTF: the text preview never crashes and stays bounded.
#include "viewers/documents/DocPreview.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    if (corbelia::DocPreview::rtfText(bytes).size() > 2 * corbelia::DocPreview::charactersShown)
        std::abort();
    return 0;
}
