#include "library/StoredPlace.h"

#include "library/StoredPlaces.h"


namespace corbelia {

namespace {

bool isPlainName(QStringView name) {
    return !name.isEmpty() && name != u"." && name != u".." && !name.contains(QChar(0));
}

} // namespace

bool StoredPlace::isPlainRelative(const QString& path) {
    if (path.isEmpty() || path.startsWith(u'/')) return false;
    // Component by component in place: a pass over every item of a library
    // asks this of each stored path.
    const QStringView all(path);
    for (qsizetype from = 0;;) {
        const qsizetype slash = all.indexOf(u'/', from);
        if (!isPlainName(all.sliced(from, (slash < 0 ? all.size() : slash) - from))) return false;
        if (slash < 0) return true;
        from = slash + 1;
    }
}

std::optional<QString> StoredPlace::inside(const QString& folder, const QString& relative,
                                           const QString& what) {
    return StoredPlaces(folder).inside(relative, what);
}

std::optional<QString> StoredPlace::readable(const QString& folder, const QString& relative,
                                             const QString& what) {
    return StoredPlaces(folder).readable(relative, what);
}

bool StoredPlace::leadsOutside(const QString& folder, const QString& relative) {
    return StoredPlaces(folder).leadsOutside(relative);
}

} // namespace corbelia
