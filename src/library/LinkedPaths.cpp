/*
 * Compares, walks and respells absolute paths as plain text; realPath alone asks the file system.
 * Folder tests work on whole components, so a shared beginning of a name does not count as
 * containment.
 */
#include "library/LinkedPaths.h"

#include "library/DiskPlan.h"

#include <QFile>
#include <climits>
#include <cstdlib>

namespace corbelia {

namespace {

constexpr int longestWalk = 512;

} // namespace

bool isInside(const QString& path, const QString& folder)
{
    const QByteArray p = path.toUtf8();
    const QByteArray f = folder.toUtf8();
    // The size test comes first, so the index is valid and a folder is not inside itself. "/a/bc"
    // is not inside "/a/b", as its byte 4 is "c".
    return f.size() < p.size() && p.startsWith(f) && p[f.size()] == '/';
}

std::optional<QString> nearestAncestor(const QString& path, const std::function<bool(const QString&)>& test)
{
    QString current = path;
    for (int step = 0; step < longestWalk; ++step) {
        const qsizetype slash = current.lastIndexOf(u'/');
        // "/a/b/c" offers "/a/b", then "/a"; the slash at 0 then ends the walk.
        if (slash <= 0) return std::nullopt; // the text before a leading "/" is never tried
        current.truncate(slash);
        if (test(current)) return current;
    }
    return std::nullopt;
}

std::optional<QString> nearestAncestor(const QString& path, const QSet<QString>& among)
{
    if (among.isEmpty()) return std::nullopt;
    return nearestAncestor(path, [&among](const QString& candidate) { return among.contains(candidate); });
}

QStringList pathKeys(const QSet<QString>& paths, const QString& real, const QString& root, bool ignoresCase)
{
    QStringList keys;
    keys.reserve(paths.size());
    const QString prefix = real + u'/';
    for (const QString& path : paths) {
        // Cutting at real.size() keeps the slash: with real "/m/x" and root "/l", "/m/x/f" becomes
        // "/l/f".
        const QString spelled = path.startsWith(prefix) ? root + path.mid(real.size()) : path;
        keys.push_back(DiskPlan::pathKey(spelled, ignoresCase));
    }
    return keys;
}

QStringList joinedPaths(const QSet<QString>& names, const QString& root)
{
    QStringList joined;
    joined.reserve(names.size());
    for (const QString& name : names) joined.push_back(root + u'/' + name);
    return joined;
}

QString realPath(const QString& path)
{
    char buffer[PATH_MAX];
    if (!::realpath(QFile::encodeName(path).constData(), buffer)) return path;
    return QFile::decodeName(buffer);
}

} // namespace corbelia
