/*
 * Picks a unit by comparing the raw count, then divides and rounds.
 */
#include "platform/ByteSize.h"

namespace corbelia {

QString formatByteSize(qint64 bytes)
{
    constexpr qint64 kilo = 1024, mega = kilo * 1024, giga = mega * 1024;
    if (bytes < kilo) return QString::number(bytes) + QStringLiteral(" B");
    const double count = static_cast<double>(bytes);
    // Rounding comes after the choice of band, so 1048575 bytes read "1024 K".
    if (bytes < mega) return QString::asprintf("%.0f K", count / kilo);
    if (bytes < giga) return QString::asprintf("%.1f M", count / kilo / kilo);
    return QString::asprintf("%.2f G", count / kilo / kilo / kilo);
}

} // namespace corbelia
