// Plays any bytes as a metafile at a small size; the sanitizers watch every read.
#include "office/slides/MetaCanvas.h"

#include <QGuiApplication>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    (void)corbelia::MetaCanvas::draw(bytes, 64);
    return 0;
}
