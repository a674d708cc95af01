/*
 * Judges the spelling of a stored path without touching the disk, and hands the questions that
 * need the disk to a StoredPlaces made for that one call, so nothing resolved is kept between
 * calls.
 */
#include "library/StoredPlace.h"

#include "library/StoredPlaces.h"

namespace corbelia {

namespace {

bool isPlainName(QStringView name) {
    return !name.isEmpty() && name != u"." && name != u"..";
}

} // namespace

bool StoredPlace::isPlainRelative(const QString& path) {
    if (path.isEmpty() || path.startsWith(u'/')) return false;
    // One pass over the characters: a pass over every item of a library
    // asks this of each stored path.
    const QStringView all(path);
    qsizetype from = 0;
    // The loop goes one step past the end so that the last component is checked too: "a/b" is
    // checked at 1 and at 3, and "a/" is refused at 2 for its empty last component.
    for (qsizetype i = 0; i <= all.size(); ++i) {
        if (i < all.size() && all[i] != u'/') {
            if (all[i].isNull()) return false;
            continue;
        }
        if (!isPlainName(all.sliced(from, i - from))) return false;
        from = i + 1;
    }
    return true;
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
