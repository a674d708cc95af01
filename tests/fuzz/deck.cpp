// Any bytes as a presentation: every slide is drawn small, or refused,
// never a crash, however deep its groups or amplified its parts.
#include "office/slides/Deck.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto deck = corbelia::Deck::open(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!deck)
        return 0;
    for (int i = 0; i < std::min<int>(deck->slides().size(), 4); ++i)
        (void)deck->image(i, 48);
    return 0;
}
