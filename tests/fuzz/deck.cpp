// Any bytes as a presentation: its first slides are drawn small, or the
// deck is refused, never a crash, however deep its groups or amplified its
// parts.
#include "office/slides/Deck.h"

#include <QGuiApplication>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Slides lay out their text with the font database, which needs an
    // application.
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
    const auto deck = corbelia::Deck::open(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!deck)
        return 0;
    for (int i = 0; i < std::min<int>(int(deck->slides().size()), 4); ++i)
        (void)deck->image(i, 48);
    return 0;
}
