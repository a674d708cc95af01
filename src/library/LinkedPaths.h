#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace corbelia {

// Small functions of absolute path texts that the linked-items code shares.
// Paths compare exactly (Linux names are bytes); letter case is folded only
// through the path key, where the library's volume ignores case.

// The parent of a path is DiskPlan::parentPath.
// Whether `path` lies strictly inside `folder`, comparing UTF-8 bytes.
bool isInside(const QString& path, const QString& folder);
// The nearest proper ancestor of `path` that `among` holds (or that passes
// `test`); "/" and the empty text are never offered. At most 512 steps.
std::optional<QString> nearestAncestor(const QString& path, const QSet<QString>& among);
std::optional<QString> nearestAncestor(const QString& path, const std::function<bool(const QString&)>& test);
// Event paths under a root's real path, spelled under the root's stored path
// and turned into path keys, one per path.
QStringList pathKeys(const QSet<QString>& paths, const QString& real, const QString& root, bool ignoresCase);
// root + "/" + name for each name.
QStringList joinedPaths(const QSet<QString>& names, const QString& root);
// The system's real path (links, "." and ".." resolved), or `path` itself
// when it cannot be resolved.
QString realPath(const QString& path);

} // namespace corbelia
