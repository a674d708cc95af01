/*
 * Forwards each call to the exiv2 module's table, with a fallback for each when there is none.
 */
#include "platform/PictureExif.h"

#include "platform/Modules.h"

namespace corbelia::PictureExif {

namespace {

const ExifCalls* exiv2()
{
    // The first result is kept for the process, null included, so a failed load is not tried
    // again.
    static const ExifCalls* const calls = Modules::calls<ExifCalls>("corbelia_exiv2", CORBELIA_EXIV2_ENTRY);
    return calls;
}

} // namespace

std::optional<Facts> read(const QString& path)
{
    const ExifCalls* calls = exiv2();
    Facts facts;
    // Facts filled in before a failed read are dropped with it.
    if (!calls || !calls->read(path, facts)) return std::nullopt;
    return facts;
}

QByteArray uprightBlock(const Source& source, QSize size)
{
    const ExifCalls* calls = exiv2();
    return calls ? calls->uprightBlock(source.bytes, source.block, size) : QByteArray();
}

QByteArray withUpright(const QByteArray& drawn, const Source& source, QSize size)
{
    const ExifCalls* calls = exiv2();
    return calls ? calls->withUpright(drawn, source.bytes, source.block, size) : drawn;
}

} // namespace corbelia::PictureExif
