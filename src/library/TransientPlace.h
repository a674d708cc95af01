#pragma once

#include <QString>

namespace corbelia {

// Whether the item at `path` lies where things do not stay: the temporary
// folder, a trash, the user's own data and settings folders (~/.local/share,
// ~/.config) or a read-only volume. Adding files copies such items into the
// library instead of linking them where they are. Symbolic links are
// resolved first. Any thread; never fails.
bool isTransientPlace(const QString& path);

} // namespace corbelia
