#include "library/StoredPlace.h"

#include "platform/Log.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>

namespace corbelia {

namespace {

bool isPlainName(QStringView name) {
    return !name.isEmpty() && name != u"." && name != u".." && !name.contains(QChar(0));
}

// The real path of the deepest existing folder on the way to `location`,
// with the components below it that do not exist appended as they are.
std::optional<QString> resolved(const QString& location) {
    QString existing = location;
    QStringList rest;
    for (;;) {
        char real[PATH_MAX];
        if (::realpath(QFile::encodeName(existing).constData(), real)) {
            QString path = QFile::decodeName(real);
            for (auto part = rest.crbegin(); part != rest.crend(); ++part) {
                if (!path.endsWith(u'/')) path += u'/';
                path += *part;
            }
            return path;
        }
        if (errno != ENOENT) return std::nullopt;
        // Only what is not there at all is taken as a name still to be made:
        // a dangling link would lead wherever it points once made.
        struct stat status;
        if (::lstat(QFile::encodeName(existing).constData(), &status) == 0) return std::nullopt;
        const qsizetype slash = existing.lastIndexOf(u'/');
        if (slash <= 0) return std::nullopt;
        rest.push_back(existing.mid(slash + 1));
        existing.truncate(slash);
    }
}

bool within(const QString& path, const QString& folder) {
    if (path == folder) return true;
    if (folder == u"/") return path.startsWith(u'/');
    return path.size() > folder.size() && path.startsWith(folder) && path[folder.size()] == u'/';
}

} // namespace

bool StoredPlace::isPlainRelative(const QString& path) {
    if (path.isEmpty() || path.startsWith(u'/')) return false;
    for (QStringView part : QStringView(path).split(u'/'))
        if (!isPlainName(part)) return false;
    return true;
}

std::optional<QString> StoredPlace::inside(const QString& folder, const QString& relative,
                                           const QString& what) {
    const auto refuse = [&](const char* why) -> std::optional<QString> {
        log(what + QStringLiteral(": refused the stored path “") + relative + QStringLiteral("”: ") +
            QString::fromLatin1(why));
        return std::nullopt;
    };
    if (!isPlainRelative(relative)) return refuse("it is not a plain path inside its folder");
    const QString base = QDir::cleanPath(folder);
    const qsizetype slash = relative.lastIndexOf(u'/');
    if (slash > 0) {
        const std::optional<QString> top = resolved(base);
        if (!top) return refuse("its folder cannot be reached");
        const std::optional<QString> real = resolved(*top + u'/' + relative.left(slash));
        if (!real || !within(*real, *top)) return refuse("a folder on its way leads outside");
    }
    // The place keeps the folder's own spelling, which callers compare with.
    return base == u"/" ? u'/' + relative : base + u'/' + relative;
}

std::optional<QString> StoredPlace::readable(const QString& folder, const QString& relative,
                                             const QString& what) {
    std::optional<QString> place = inside(folder, relative, what);
    if (!place) return place;
    struct stat status;
    // A missing item is for its reader to find missing.
    if (::lstat(QFile::encodeName(*place).constData(), &status) != 0 || !S_ISLNK(status.st_mode)) return place;
    const std::optional<QString> top = resolved(QDir::cleanPath(folder));
    char real[PATH_MAX];
    if (top && ::realpath(QFile::encodeName(*place).constData(), real) &&
        within(QFile::decodeName(real), *top))
        return place;
    log(what + QStringLiteral(": refused to read “") + relative +
        QStringLiteral("”: it is a link that leads outside its folder"));
    return std::nullopt;
}

bool StoredPlace::leadsOutside(const QString& folder, const QString& relative) {
    const std::optional<QString> place = inside(folder, relative, QStringLiteral("link check"));
    if (!place) return false;
    struct stat status;
    if (::lstat(QFile::encodeName(*place).constData(), &status) != 0 || !S_ISLNK(status.st_mode)) return false;
    const std::optional<QString> top = resolved(QDir::cleanPath(folder));
    char real[PATH_MAX];
    return !top || !::realpath(QFile::encodeName(*place).constData(), real) || !within(QFile::decodeName(real), *top);
}

} // namespace corbelia
