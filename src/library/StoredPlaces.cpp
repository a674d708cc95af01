#include "library/StoredPlaces.h"

#include "library/StoredPlace.h"
#include "library/VouchedPlaces.h"
#include "platform/Log.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QStringList>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <sys/stat.h>

namespace corbelia {

namespace {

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

bool isLink(const QString& place) {
    struct stat status;
    return ::lstat(QFile::encodeName(place).constData(), &status) == 0 && S_ISLNK(status.st_mode);
}

} // namespace

StoredPlaces::StoredPlaces(const QString& folder) : m_base(QDir::cleanPath(folder)) {}

const std::optional<QString>& StoredPlaces::top() {
    if (!m_top) m_top = resolved(m_base);
    return *m_top;
}

const char* StoredPlaces::refusedFolder(const QString& relative) {
    const qsizetype slash = relative.lastIndexOf(u'/');
    if (slash <= 0) return nullptr;
    const QString folder = relative.left(slash);
    auto known = m_folders.constFind(folder);
    if (known != m_folders.constEnd()) return *known;
    const char* why = nullptr;
    if (!top()) {
        why = "its folder cannot be reached";
    } else {
        const std::optional<QString> real = resolved(*top() + u'/' + folder);
        if (!real || !within(*real, *top())) why = "a folder on its way leads outside";
    }
    m_folders.insert(folder, why);
    return why;
}

bool StoredPlaces::linkStaysInside(const QString& place) {
    char real[PATH_MAX];
    return top() && ::realpath(QFile::encodeName(place).constData(), real) && within(QFile::decodeName(real), *top());
}

std::optional<QString> StoredPlaces::inside(const QString& relative, const QString& what) {
    const char* why = StoredPlace::isPlainRelative(relative) ? refusedFolder(relative)
                                                             : "it is not a plain path inside its folder";
    if (why) {
        log(what + QStringLiteral(": refused the stored path “") + relative + QStringLiteral("”: ") +
            QString::fromLatin1(why));
        return std::nullopt;
    }
    // The place keeps the folder's own spelling, which callers compare with.
    return m_base == u"/" ? u'/' + relative : m_base + u'/' + relative;
}

std::optional<QString> StoredPlaces::readable(const QString& relative, const QString& what) {
    return readable(relative, what, nullptr);
}

std::optional<QString> StoredPlaces::readable(const QString& relative, const QString& what,
                                              std::optional<struct stat>* status) {
    std::optional<QString> place = inside(relative, what);
    if (!place) return place;
    struct stat own;
    const bool there = ::lstat(QFile::encodeName(*place).constData(), &own) == 0;
    // A missing item is for its reader to find missing.
    if (!there || !S_ISLNK(own.st_mode)) {
        if (status && there) *status = own;
        return place;
    }
    if (linkStaysInside(*place)) {
        if (status && ::stat(QFile::encodeName(*place).constData(), &own) == 0) *status = own;
        return place;
    }
    log(what + QStringLiteral(": refused to read “") + relative +
        QStringLiteral("”: it is a link that leads outside its folder"));
    return std::nullopt;
}

std::optional<QString> StoredPlaces::url(const QString& path, const QString& what) {
    std::optional<struct stat> status;
    return url(path, what, status);
}

std::optional<QString> StoredPlaces::url(const QString& path, const QString& what,
                                         std::optional<struct stat>& status) {
    // Where a stored path leads for reading what the item holds: a relative
    // path only when it stays inside the library, through an item that is
    // itself a link too.
    if (!path.startsWith(u'/')) return readable(path, what, &status);
    // A linked item keeps its own place, when the user linked that place on
    // this computer; any other absolute path in the database is no file here.
    if (VouchedPlaces::covers(path)) {
        struct stat own;
        if (::stat(QFile::encodeName(path).constData(), &own) == 0) status = own;
        return path;
    }
    static std::mutex lock;
    static QSet<QString> told;
    const std::lock_guard hold(lock);
    if (told.size() < 1000 && !told.contains(path)) {
        told.insert(path);
        log(what + QStringLiteral(": refused the stored path “") + path +
            QStringLiteral("”: no place linked on this computer holds it"));
    }
    return std::nullopt;
}

bool StoredPlaces::folderInside(const QString& relative) {
    return StoredPlace::isPlainRelative(relative) && !refusedFolder(relative);
}

bool StoredPlaces::leadsOutside(const QString& relative) {
    const std::optional<QString> place = inside(relative, QStringLiteral("link check"));
    return place && isLink(*place) && !linkStaysInside(*place);
}

} // namespace corbelia
