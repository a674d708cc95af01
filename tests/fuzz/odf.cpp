// Any bytes as an OpenDocument text or presentation: the text preview reads
// it or refuses it, never a crash, however deep its content nests, and stays
// bounded.
#include "viewers/documents/DocPreview.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const char* kind : {"odt", "odp"}) {
        const auto blocks = corbelia::DocPreview::previewBlocks(bytes, QString::fromLatin1(kind));
        // A note, and at most one section and title beside each slide's paragraphs.
        if (blocks && blocks->size() > size_t(1 + corbelia::DocPreview::slidesShown * (2 + corbelia::DocPreview::paragraphsShown)))
            std::abort();
    }
    return 0;
}
