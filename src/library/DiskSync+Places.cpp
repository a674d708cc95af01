// The grid places of the cards that arrive in folders, below what is there.

#include "library/DiskSync.h"

#include "library/Library.h"

namespace corbelia {

QPointF DiskSync::nextSpot(const std::optional<QString>& in, SpotCounts& counts, SpotOrigins& origins) const
{
    const QString key = in.value_or(QString());
    const int index = counts.value(key, 0);
    counts.insert(key, index + 1);
    auto origin = origins.find(key);
    if (origin == origins.end()) origin = origins.insert(key, m_library.freeSpot(in));
    return gridSpot(index, *origin);
}

} // namespace corbelia
