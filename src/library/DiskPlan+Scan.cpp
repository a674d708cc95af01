#include "library/DiskPlan.h"

#include "platform/FileIdentity.h"

#include <QFile>
#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace corbelia {

namespace {

bool isAlwaysGenerated(const QString& name)
{
    return name == u"node_modules" || name == u"__pycache__" || name == u"Pods" || name == u"DerivedData";
}

bool holdsVenvMarker(const QByteArray& location)
{
    // Any kind of item of that name marks the folder.
    struct stat status;
    return ::lstat((location + "/pyvenv.cfg").constData(), &status) == 0;
}

bool isGeneratedAt(const QString& name, const QByteArray& location)
{
    return isAlwaysGenerated(name) || (name == u"venv" && holdsVenvMarker(location));
}

QString joinedPath(const QString& folder, const QString& below)
{
    // The top of a tree of relative paths is the empty path, whose items are
    // their bare names.
    if (folder.isEmpty()) return below;
    if (folder.endsWith(u'/')) return folder + below;
    return folder + u'/' + below;
}

QByteArray joinedLocation(const QByteArray& folder, const QByteArray& below)
{
    if (below.isEmpty()) return folder;
    if (folder.endsWith('/')) return folder + (below.startsWith('/') ? below.mid(1) : below);
    return folder + '/' + below;
}

QByteArray folderLocation(const QString& root, const QString& path)
{
    return joinedLocation(QFile::encodeName(root), QFile::encodeName(path));
}

// The entry of an item whose status is read; none when the volume gives it
// no identity. `location` is the item's place on disk, asked for only by a
// folder whose name the generated-folder rule must look into.
// Folders, files and links, as they are. A pipe, a socket or a device is no
// file to keep, nor a link to one: reading it blocks for ever or never
// ends, and every reader of the library's files would do so in the
// background.
bool admitted(const struct statx& status, const QByteArray& location)
{
    const auto plain = [](mode_t mode) { return S_ISDIR(mode) || S_ISREG(mode) || S_ISLNK(mode); };
    if (!plain(status.stx_mode)) return false;
    if (!S_ISLNK(status.stx_mode)) return true;
    struct statx target;
    if (::statx(AT_FDCWD, location.constData(), 0, STATX_TYPE, &target) != 0) return true; // a dangling link
    return S_ISDIR(target.stx_mode) || S_ISREG(target.stx_mode);
}

std::optional<DiskPlan::Entry> entryFromStatus(const QString& name, const struct statx& status, QString path,
                                              const QByteArray& location)
{
    if (!admitted(status, location)) return std::nullopt;
    const quint64 identifier = FileIdentity::of(status).fileIdentifier();
    if (identifier == 0) return std::nullopt;
    DiskPlan::Entry entry;
    entry.path = std::move(path);
    entry.folder = S_ISDIR(status.stx_mode);
    entry.inode = identifier;
    entry.size = entry.folder ? 0 : static_cast<qint64>(status.stx_size);
    entry.modified = (status.stx_mask & STATX_MTIME)
                         ? Date{static_cast<double>(status.stx_mtime.tv_sec) + status.stx_mtime.tv_nsec / 1e9}
                         : Date::distantPast();
    entry.generated = entry.folder && isGeneratedAt(name, location);
    return entry;
}

constexpr unsigned kStatusFields = STATX_TYPE | STATX_MODE | STATX_INO | STATX_SIZE | STATX_MTIME | STATX_BTIME;

bool readStatus(int folder, const char* name, struct statx& status)
{
    return ::statx(folder, name, AT_SYMLINK_NOFOLLOW, kStatusFields, &status) == 0;
}

// The entries of one open folder, in the order the file system lists them.
// Hidden (dot) names are skipped unread, as they are junk.
template <typename Each>
bool readFolder(const QByteArray& location, const QString& path, Each&& each)
{
    const int fd = ::open(location.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    while (const dirent* item = ::readdir(dir)) {
        if (item->d_name[0] == '.') continue;
        const QString name = QFile::decodeName(item->d_name);
        if (DiskPlan::isJunk(name)) continue;
        struct statx status;
        if (!readStatus(fd, item->d_name, status)) continue;
        const QByteArray raw(item->d_name);
        auto entry = entryFromStatus(name, status, joinedPath(path, name), joinedLocation(location, raw));
        if (entry) each(std::move(*entry), raw);
    }
    ::closedir(dir);
    return true;
}

bool isFolderAt(const QByteArray& location)
{
    struct stat status;
    return ::lstat(location.constData(), &status) == 0 && S_ISDIR(status.st_mode);
}

} // namespace

bool DiskPlan::isJunk(const QString& name)
{
    if (name.startsWith(u'.')) return true;
    if (name.startsWith(u"~$")) return true;
    if (name.endsWith(u'~')) return true;
    if (name == QStringLiteral("Icon\r")) return true;
    if (name.contains(u".sb-")) return true;
    const QString extension = pathExtension(name).toLower();
    return extension == u"tmp" || extension == u"crdownload" || extension == u"download" || extension == u"part"
           || extension == u"partial";
}

bool DiskPlan::isGenerated(const QString& name, const QString& location)
{
    return isGeneratedAt(name, QFile::encodeName(location));
}

bool DiskPlan::isInsideGenerated(QStringView relativePath, const QString& root)
{
    QList<QStringView> components;
    for (QStringView part : relativePath.split(u'/'))
        if (!part.isEmpty()) components.append(part);
    if (components.isEmpty()) return false;
    components.removeLast(); // the item itself is not tested
    QString ancestor = root;
    for (QStringView component : components) {
        ancestor += u'/';
        ancestor += component;
        const QString name = component.toString();
        if (isAlwaysGenerated(name)) return true;
        if (name == u"venv" && holdsVenvMarker(QFile::encodeName(ancestor))) return true;
    }
    return false;
}

std::optional<DiskPlan::Entry> DiskPlan::entry(const QString& location, const QString& path)
{
    if (isJunk(name(location))) return std::nullopt;
    return facts(location, path);
}

std::optional<DiskPlan::Entry> DiskPlan::facts(const QString& location, const QString& path)
{
    const QString itemName = name(location);
    const QByteArray raw = QFile::encodeName(location);
    struct statx status;
    if (!readStatus(AT_FDCWD, raw.constData(), status)) return std::nullopt;
    return entryFromStatus(itemName, status, path, raw);
}

DiskPlan::Listing DiskPlan::list(const QSet<QString>& folders, const QString& root)
{
    Listing listing;
    for (const QString& folder : folders) {
        if (folder.isEmpty()) continue;
        const QByteArray location = folderLocation(root, folder);
        if (!isFolderAt(location)) continue;
        if (isGeneratedAt(name(folder), location)) continue;
        QList<Entry> entries;
        const bool read = readFolder(location, folder, [&](Entry&& entry, const QByteArray&) {
            entries.append(std::move(entry));
        });
        if (read) listing.insert(folder, std::move(entries));
    }
    return listing;
}

DiskPlan::Listing DiskPlan::walk(const QStringList& folders, const QString& root)
{
    Listing listing;
    for (const QString& top : folders) {
        const QByteArray topLocation = folderLocation(root, top);
        if (!isFolderAt(topLocation)) continue;
        listing.insert(top, {});
        // Each folder is read whole and closed before its subfolders are
        // entered, so a deep tree never holds more than one folder open.
        struct Pending {
            QByteArray location;
            QString path;
        };
        std::vector<Pending> pending{{topLocation, top}};
        while (!pending.empty()) {
            Pending folder = std::move(pending.back());
            pending.pop_back();
            auto list = listing.find(folder.path);
            const size_t firstChild = pending.size();
            const bool read = readFolder(folder.location, folder.path, [&](Entry&& entry, const QByteArray& raw) {
                const bool enter = entry.folder && !entry.generated;
                if (enter) {
                    pending.push_back({joinedLocation(folder.location, raw), entry.path});
                    if (!listing.contains(entry.path)) {
                        listing.insert(entry.path, {});
                        list = listing.find(folder.path); // the insertion may have moved the table
                    }
                }
                list->append(std::move(entry));
            });
            if (!read) {
                // A folder that could not be read counts as not read, while
                // its own entry stays in its parent's list.
                listing.remove(folder.path);
                continue;
            }
            // Visit subfolders in listing order.
            std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(firstChild), pending.end());
        }
    }
    return listing;
}

} // namespace corbelia
