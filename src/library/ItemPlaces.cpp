// Files and folders on disk, and the stored paths that follow them.

#include "library/ItemPlaces.h"

#include "library/ItemEditWrite.h"
#include "library/ItemFiles.h"
#include "library/Library.h"

#include "platform/Log.h"
#include "platform/PlatformWords.h"
#include "library/SQLite.h"
#include "library/SafeFileName.h"
#include "library/StoredPlace.h"
#include "platform/Volume.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corbelia {

namespace {
// Declared ahead because moveOnDisk uses it before its definition.
bool isSameFile(const QString& a, const QString& b);
} // namespace

// The bytes are made from the member, as the parameter has been moved from by then; this relies on
// m_description being declared before m_what. They are kept because what() hands out a pointer
// into them.
FileError::FileError(Code code, QString description)
    : m_code(code)
    , m_description(std::move(description))
    , m_what(m_description.toUtf8())
{
}

namespace {

QByteArray fsPath(const QString& path)
{
    return QFile::encodeName(path);
}

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Whether anything, a dangling symbolic link included, occupies the path.
bool occupied(const QString& path)
{
    struct stat st;
    return ::lstat(fsPath(path).constData(), &st) == 0;
}

FileError ioError(const QString& what, int error)
{
    return FileError(FileError::Code::io, what + QStringLiteral(": ") + errnoText(error));
}

// Copies a file, folder or link to a place that does not exist yet, without
// following links; used only when a move crosses volumes.
void copyTree(const QString& from, const QString& to)
{
    const QFileInfo info(from);
    // Asked before isDir, which follows links: a link to a folder would otherwise be copied as the
    // whole folder. symLinkTarget gives an absolute path, so a relative link still leads to the
    // same place from its new folder.
    if (info.isSymLink()) {
        if (!QFile::link(info.symLinkTarget(), to)) throw ioError(QStringLiteral("copy ") + from, EIO);
        return;
    }
    if (!info.isDir()) {
        // Qt's copy reports only success or failure, so a general input/output error stands in for
        // the cause.
        if (!QFile::copy(from, to)) throw ioError(QStringLiteral("copy ") + from, EIO);
        return;
    }
    // Fails when the folder exists already, so a copy is not merged into something else.
    if (::mkdir(fsPath(to).constData(), 0755) != 0) throw ioError(QStringLiteral("mkdir ") + to, errno);
    // Hidden and System bring in dot files, dangling links and special files. What the listing
    // left out would be lost when moveItem removes the source.
    QDirIterator it(from, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        copyTree(it.filePath(), to + u'/' + it.fileName());
    }
}


// The file manager's move: never replaces what is at the destination.
void moveItem(const QString& from, const QString& to)
{
    const QByteArray f = fsPath(from);
    const QByteArray t = fsPath(to);
    // The kernel checks the destination and moves in one step, so nothing can appear there in
    // between.
    if (::renameat2(AT_FDCWD, f.constData(), AT_FDCWD, t.constData(), RENAME_NOREPLACE) == 0) return;
    int error = errno;
    if (error == EINVAL || error == ENOSYS) { // a file system without the flag
        // Plain rename replaces an existing file, so the destination has to be looked at first.
        if (occupied(to)) throw FileError(FileError::Code::fileWriteFileExists, to);
        if (::rename(f.constData(), t.constData()) == 0) return;
        error = errno;
    }
    if (error == EEXIST) throw FileError(FileError::Code::fileWriteFileExists, to);
    // Only a move between volumes goes on to copying; other errors end here with the source
    // untouched.
    if (error != EXDEV) throw ioError(QStringLiteral("move ") + from + QStringLiteral(" to ") + to, error);
    try {
        copyTree(from, to);
    } catch (...) {
        // A half-made copy is cleared away and the source is still complete. The source is removed
        // only after the whole copy succeeded.
        removeItem(to);
        throw;
    }
    removeItem(from);
}

bool startsWithFolder(const QString& path, const QString& folder)
{
    // Strictly below the folder: /a/b/c is below /a/b, but /a/bc and /a/b itself are not. The size
    // test comes first because it keeps the index within the path.
    return path.size() > folder.size() && path.startsWith(folder) && path[folder.size()] == u'/';
}

// The description of a failure of an edit's database or file work.
QString failureDescription(const std::exception& error)
{
    if (const auto* failure = dynamic_cast<const SQLite::Failure*>(&error)) return failure->description();
    if (const auto* file = dynamic_cast<const FileError*>(&error)) return file->description();
    return QString::fromUtf8(error.what());
}

// Whether a move may put an item at `location`: inside the library folder
// (its parent folders resolved) or inside a linked folder's own tree.
bool isAllowedTarget(const QString& location, const QString& root, const QHash<QString, Node>& nodes)
{
    const QString relative = relativePath(location, root);
    // relativePath gives back the cleaned path unchanged when it isn't below the root, so a
    // difference means the target lies in the library. The root itself counts as no target here.
    if (relative != QDir::cleanPath(location))
        return StoredPlace::inside(root, relative, QStringLiteral("move")).has_value();
    // Outside the library only linked folders that aren't in the Trash accept items, at the folder
    // itself or anywhere below it.
    for (const Node& node : nodes)
        if (node.isLinked() && node.kind == NodeKind::folder && !node.deletedAt &&
            (location == *node.path || startsWithFolder(location, *node.path)))
            return true;
    log(QStringLiteral("move: refused the destination ") + location + QStringLiteral(", outside the library"));
    return false;
}

} // namespace

bool removeItem(const QString& path)
{
    const QFileInfo info(path);
    // A link to a folder is removed as a link, leaving the folder it points at alone. A path with
    // nothing there gives false.
    if (info.isDir() && !info.isSymLink()) return QDir(path).removeRecursively();
    return QFile::remove(path);
}

QString failureSentence(const QStringList& titles, const QString& one, const QString& many)
{
    if (titles.size() == 1) return one.arg(titles.front());
    return many.arg(titles.size());
}

std::optional<QString> placeInside(const QString& folder, const QString& name)
{
    // Each of these would name the folder itself, the one above it, something deeper, or, with a
    // null character, a path cut short in system calls.
    if (name.isEmpty() || name == u"." || name == u".." || name.contains(u'/') || name.contains(QChar(0)))
        return std::nullopt;
    const QString place = QDir::cleanPath(folder + u'/' + name);
    // Checked again after cleaning: for the folder /d/Trash and the name a1, the parent of
    // /d/Trash/a1 must be /d/Trash.
    if (QFileInfo(place).path() != QDir::cleanPath(folder)) return std::nullopt;
    return place;
}

bool makeFolderWithin(const QString& dataDir, const QString& folder)
{
    const QString data = QDir::cleanPath(dataDir);
    const QString target = QDir::cleanPath(folder);
    // The slash keeps a neighbour with a longer name, such as .corbelia2 beside .corbelia, from
    // counting as inside. Outside the data folder, all missing folders are simply made.
    if (!target.startsWith(data + u'/')) return QDir().mkpath(target) && QFileInfo(target).isDir();
    // One folder at a time below the data folder and never the data folder
    // itself, so that a removal between two of them still refuses.
    QString made = data;
    // For Trash/a1 this makes Trash, then Trash/a1. If the data folder is gone, the first mkdir
    // fails because its parent is missing.
    for (const QString& part : target.mid(data.size() + 1).split(u'/', Qt::SkipEmptyParts)) {
        made += u'/' + part;
        if (::mkdir(fsPath(made).constData(), 0777) != 0 && errno != EEXIST) {
            const int error = errno;
            // mkdir may give another error for a folder that is already there, for instance on a
            // read-only volume; that is no failure. The check itself can change errno, which is
            // why the value was saved.
            if (!QFileInfo(made).isDir()) {
                errno = error; // the caller words what mkdir said
                return false;
            }
        }
    }
    // Also catches a plain file in the folder's place, which mkdir reported as EEXIST and the loop
    // let through.
    return QFileInfo(target).isDir();
}

std::optional<QString> removablePlace(const QString& dataDir, const QString& folder, const QString& name)
{
    // A lexical check is not enough: a folder of the data folder swapped for
    // a link would lead the removal to the files it points at.
    const QString data = QFileInfo(dataDir).canonicalFilePath();
    const QString real = QFileInfo(dataDir + u'/' + folder).canonicalFilePath();
    // canonicalFilePath is empty for a path that doesn't exist, so a missing folder gives none.
    // With the slash in the test, the data folder itself is refused too.
    if (data.isEmpty() || real.isEmpty() || !real.startsWith(data + u'/')) return std::nullopt;
    // The last component isn't followed, so when the item's place is a link, the link is what gets
    // removed.
    return placeInside(real, name);
}

QString dataPlace(const QString& folder, const QString& id, const QString& extension)
{
    // The launch checks ask this of thousands of items: an id of letters,
    // digits and dashes in a clean absolute folder is one more component of
    // it, the place the general check below would give.
    const auto plainID = [&] {
        // The test for an empty id is needed because all_of is true for an empty range.
        return !id.isEmpty() && std::all_of(id.cbegin(), id.cend(), [](QChar c) {
            return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-' ||
                   c == u'_';
        });
    };
    const auto cleanAbsolute = [&] {
        return folder.size() > 1 && folder.startsWith(u'/') && !folder.endsWith(u'/') && !folder.endsWith(u"/.") &&
               !folder.endsWith(u"/..") && !folder.contains(u"//") && !folder.contains(u"/./") &&
               !folder.contains(u"/../");
    };
    if (plainID() && !extension.contains(u'/') && cleanAbsolute()) return folder + u'/' + id + extension;
    if (std::optional<QString> place = placeInside(folder, id + extension)) return *place;
    log(QStringLiteral("data folder: the id “") + id + QStringLiteral("” is not a plain name; kept inside ") + folder);
    // Dots and slashes are encoded as well, so nothing in the id can act as a path: ../x with the
    // extension .jpg becomes %2E%2E%2Fx.jpg.
    return folder + u'/' + QString::fromLatin1(QUrl::toPercentEncoding(id, {}, "./")) + extension;
}

QString thumbPlace(const QString& dataDir, const QString& id)
{
    return dataPlace(dataDir + QStringLiteral("/thumbs"), id, QStringLiteral(".jpg"));
}

ItemPlaces::ItemPlaces(Library& library) : m_library(library) {}

bool ItemPlaces::volumeIgnoresCase() const
{
    // Asked of the volume once and then kept, because uniqueName and missingSpaceFolder need it
    // often.
    if (!m_volumeIgnoresCase) {
        if (!QFileInfo(m_library.dataDir()).isDir()) return false; // asked again once the library is open
        m_volumeIgnoresCase = Volume::ignoresCase(m_library.dataDir());
    }
    return *m_volumeIgnoresCase;
}

// Moves the file first, then writes the paths and `body` in one transaction, then updates the
// model. If the transaction throws, the file goes back and the error is passed on. Without a
// database, node or stored path it returns without running `body`, so callers pass a destination
// only for items that have a file.
void ItemPlaces::moveOnDisk(const QString& id, const QString& destination, const std::function<void()>& body)
{
    if (!m_library.db()) return;
    const Node* node = m_library.nodePtr(id);
    if (!node || !node->path) return;
    const QString oldPath = *node->path;
    const bool isFolder = node->kind == NodeKind::folder;
    // An absolute stored path marks a linked item, whose file stays where its owner keeps it.
    if (oldPath.startsWith(u'/'))
        throw FileError(FileError::Code::fileWriteNoPermission, QStringLiteral("linked item ") + oldPath);
    const std::optional<QString> stored = StoredPlace::inside(m_library.root(), oldPath, QStringLiteral("move"));
    if (!stored)
        throw FileError(FileError::Code::fileWriteNoPermission,
                        QStringLiteral("the stored path leads outside the library: ") + oldPath);
    const QString source = QDir::cleanPath(*stored);
    const QString target = QDir::cleanPath(destination);
    if (!isAllowedTarget(target, m_library.root(), m_library.nodes()))
        throw FileError(FileError::Code::fileWriteNoPermission,
                        QStringLiteral("the destination leads outside the library: ") + destination);
    // Remembers which step was taken on disk, so that a failed transaction reverses exactly that
    // one.
    enum class DiskMove { none, posixRename, moved } done = DiskMove::none;
    // With equal places only the disk work is skipped; `body` still runs below.
    if (source != target) {
        // Has to come before the parent folders are made, since making them would bring back an
        // empty space folder in place of the missing one.
        if (std::optional<Space> space = missingSpaceFolder(target))
            throw FileError(FileError::Code::fileNoSuchFile, QStringLiteral("missing space folder ") + space->folder);
        const QString parent = QFileInfo(target).path();
        if (!makeFolderWithin(m_library.dataDir(), parent))
            throw FileError(FileError::Code::io, QStringLiteral("couldn’t create ") + parent);
        if (occupied(target)) {
            // An occupied target is allowed only when it is the item itself, as when notes.txt
            // becomes Notes.txt on a volume that ignores case. The move that refuses existing
            // targets would turn this down, so plain rename is used.
            if (!isSameFile(source, target) || ::rename(fsPath(source).constData(), fsPath(target).constData()) != 0)
                throw FileError(FileError::Code::fileWriteFileExists, target);
            done = DiskMove::posixRename;
        } else {
            moveItem(source, target);
            done = DiskMove::moved;
        }
    }
    const QString newPath = relativePath(target, m_library.root());
    try {
        m_library.db()->transaction([&] {
            rewriteStoredPaths(id, isFolder, oldPath, newPath);
            body();
        });
    } catch (...) {
        // Going back meets the same occupied name, so it needs plain rename too.
        if (done == DiskMove::posixRename) {
            ::rename(fsPath(target).constData(), fsPath(source).constData());
        } else if (done == DiskMove::moved) {
            try {
                moveItem(target, source);
            } catch (const FileError& error) {
                // Only logged, so that the caller gets the error that stopped the edit and not
                // this second one.
                log(QStringLiteral("move back: ") + error.description());
            }
        }
        throw;
    }
    // Reached after the commit, so the model takes the new paths only when the database has them.
    applyMovedPaths(id, isFolder, oldPath, newPath);
}

bool ItemPlaces::writeEdit(const QString& tag, const QString& id, const std::optional<QString>& destination,
                        const std::function<void()>& body)
{
    // Drops the difference between a read-only and any other failure, for callers that only need
    // to know whether the edit was made.
    return writeItemEdit(m_library, tag, id, destination, body) == EditWritten::done;
}

EditWritten writeItemEdit(Library& library, const QString& tag, const QString& id,
                          const std::optional<QString>& destination, const std::function<void()>& body)
{
    try {
        // With a destination, `body` runs inside the transaction of moveOnDisk; without one it
        // gets its own. Either way it is rolled back if it throws.
        if (destination)
            library.itemPlaces().moveOnDisk(id, *destination, body);
        else
            library.db()->transaction(body);
        return EditWritten::done;
    } catch (const SQLite::Failure& failure) {
        // This handler stands before the general one so that a read-only database keeps its own
        // result, which callers word differently.
        log(tag + QStringLiteral(": ") + failure.description());
        return failure.readOnly() ? EditWritten::readOnly : EditWritten::failed;
    } catch (const std::exception& error) {
        log(tag + QStringLiteral(": ") + failureDescription(error));
        return EditWritten::failed;
    }
}

QString ItemPlaces::freePlace(const QString& folder, const QString& storedPath) const
{
    // Only the file name of the stored path is used: .corbelia/Trash/a1/Notes.pdf becomes
    // Notes.pdf in `folder`, or a numbered name if that is taken.
    return folder + u'/' + uniqueName(QFileInfo(storedPath).fileName(), folder);
}

void ItemPlaces::rewriteStoredPaths(const QString& id, bool isFolder, const QString& from, const QString& to)
{
    if (from == to) return;
    // A folder's rows are its own and those below it. “0” follows “/” in ASCII, so the range from
    // Work/A/ up to Work/A0 holds Work/A/x.pdf but not Work/AB. Moved to Home/A, substr keeps
    // /x.pdf and the row becomes Home/A/x.pdf.
    if (isFolder)
        m_library.db()->run(QStringLiteral("UPDATE nodes SET path = ?1 || substr(path, length(?2) + 1) WHERE path = ?2 OR "
                                 "(path >= ?2 || '/' AND path < ?2 || '0')"),
                  {to, from});
    else
        m_library.db()->run(QStringLiteral("UPDATE nodes SET path = ? WHERE id = ?"), {to, id});
}

void ItemPlaces::applyMovedPaths(const QString& id, bool isFolder, const QString& from, const QString& to)
{
    if (from == to) return;
    const auto setPath = [this](const QString& nodeID, const QString& path) {
        const Node* n = m_library.nodePtr(nodeID);
        // A path that is already right isn't set again.
        if (!n || n->path == path) return;
        Node changed = *n;
        changed.path = path;
        m_library.setNode(changed);
    };
    if (!isFolder) {
        setPath(id, to);
        return;
    }
    // The rows already carry the new paths, so they are read back under `to`, and the model
    // repeats what the database holds.
    if (m_library.db()) {
        try {
            const auto rows = m_library.db()->query<std::pair<QString, QString>>(
                QStringLiteral("SELECT id, path FROM nodes WHERE path = ?1 OR (path >= ?1 || '/' AND path < ?1 || '0')"),
                {to}, [](SQLite::Statement& s) { return std::pair(s.string(0), s.string(1)); });
            for (const auto& [nodeID, path] : rows) setPath(nodeID, path);
            return;
        } catch (const SQLite::Failure&) {
            // Computed in memory below.
        }
    }
    const QByteArray oldBytes = from.toUtf8();
    // Collected first and applied afterwards, because setNode changes the nodes this loop goes
    // through.
    QList<std::pair<QString, QString>> moved;
    for (const Node& n : std::as_const(m_library.nodes())) {
        if (!n.path) continue;
        if (*n.path == from) {
            moved.push_back({n.id, to});
        } else if (startsWithFolder(*n.path, from)) {
            const QByteArray bytes = n.path->toUtf8();
            // Cuts the old folder off and keeps the slash: with A moved to B/A, A/x gives /x and
            // then B/A/x.
            moved.push_back({n.id, to + QString::fromUtf8(bytes.mid(oldBytes.size()))});
        }
    }
    for (const auto& [nodeID, path] : moved) setPath(nodeID, path);
}

QString relativePath(const QString& url, const QString& root)
{
    const QString base = QDir::cleanPath(root);
    const QString path = QDir::cleanPath(url);
    // With the root /L, /L/Work/a.txt becomes Work/a.txt. The root itself and paths outside come
    // back cleaned but absolute.
    if (startsWithFolder(path, base)) return path.mid(base.size() + 1);
    return path;
}

QString ItemPlaces::uniqueName(const QString& title, const QString& folder, const std::optional<QString>& except) const
{
    // Case matters only for comparing with `except`. Whether a name is taken is asked of the file
    // system, which applies its own rule.
    return uniqueName(title, folder, except, except && volumeIgnoresCase());
}

QString ItemPlaces::uniqueName(const QString& title, const QString& folder, const std::optional<QString>& except,
                            bool fold)
{
    const auto comparable = [fold](const QString& path) {
        const QString clean = QDir::cleanPath(path);
        return fold ? clean.toLower() : clean;
    };
    const QString free = except ? comparable(*except) : QString();
    // Tries one numbered name after another until a place is free.
    for (int n = 1;; ++n) {
        const QString candidate = numberedFileName(title, n);
        const QString place = folder + u'/' + candidate;
        if (!occupied(place)) return candidate;
        // The item's own present place counts as free. On a volume that ignores case, Notes.txt is
        // occupied by notes.txt, yet the folded paths are equal and the new spelling is accepted.
        if (except && comparable(place) == free) return candidate;
    }
}

bool ItemPlaces::isOnDisk(const Node& node) const
{
    if (!node.path || node.isLinked()) return false;
    const std::optional<QString> place = StoredPlace::inside(m_library.root(), *node.path, QStringLiteral("item ") + node.id);
    // A file missing from its stored place gives false, so edits then change the row without
    // trying to move anything.
    return place && occupied(*place);
}

std::optional<Space> ItemPlaces::missingSpaceFolder(const QString& url) const
{
    const bool fold = volumeIgnoresCase();
    const auto comparable = [fold](const QString& text) {
        // Composed first, because “é” may be one character in the stored name and a letter with an
        // accent mark in the path; unlike forms would not match.
        const QString composed = text.normalized(QString::NormalizationForm_C);
        return fold ? composed.toLower() : composed;
    };
    const QString path = comparable(relativePath(url, m_library.root()));
    for (const Space& space : m_library.spaces()) {
        const QString folder = comparable(space.folder);
        // The space's folder itself or something below it: for Work, that is Work and Work/a but
        // not Workshop.
        if (path != folder && !startsWithFolder(path, folder)) continue;
        // The disk is asked for the folder under its stored spelling, not the folded one.
        if (!QFileInfo(m_library.root() + u'/' + space.folder).isDir()) return space;
    }
    return std::nullopt;
}

// Reports the missing folder itself, so a caller that gets false can stop without adding a report.
bool ItemPlaces::checkSpaceFolder(const QString& url)
{
    const std::optional<Space> space = missingSpaceFolder(url);
    if (!space) return true;
    m_library.reportFailure(platformWords(QStringLiteral("Can’t find “") + space->folder +
                                QStringLiteral("” in the library folder. If it was renamed or moved in Finder, put "
                                               "it back as it was.")));
    return false;
}

namespace {

bool isSameFile(const QString& a, const QString& b)
{
    struct stat first;
    struct stat second;
    if (::stat(fsPath(a).constData(), &first) != 0 || ::stat(fsPath(b).constData(), &second) != 0) return false;
    // Inode numbers are unique only within one device, so both must match. stat follows links, so
    // a link and its target count as the same file.
    return first.st_ino == second.st_ino && first.st_dev == second.st_dev;
}

} // namespace

// Gives a path in every case, falling back to the first space's folder. It can also make a folder
// on disk and store its path, so node pointers taken earlier shouldn't be relied on after the
// call.
QString ItemPlaces::folderURL(const std::optional<QString>& parent)
{
    if (const Node* n = parent ? m_library.nodePtr(*parent) : nullptr) {
        if (n->isLinked()) {
            // A linked item without a drop folder falls through to the space's folder.
            if (std::optional<QString> drop = m_library.linkSync().linkedDropFolder(n->id)) return *drop;
        } else if (n->path) {
            // A folder whose stored path leads outside takes nothing: its
            // items go to the space's own folder instead.
            if (StoredPlace::inside(m_library.root(), *n->path, QStringLiteral("folder ") + n->id))
                return QDir::cleanPath(m_library.root() + u'/' + *n->path);
        } else if (n->kind == NodeKind::folder && !m_library.isTrashed(n->id)) {
            // Copied, because making the folder changes the model that `n` points into.
            const Node folder = *n;
            if (std::optional<QString> made = makeFolderOnDisk(folder)) return *made;
        }
    }
    const QString first = m_library.spaces().empty() ? QStringLiteral("My Space") : m_library.spaces().front().folder;
    return QDir::cleanPath(m_library.root() + u'/' + first);
}

std::optional<QString> ItemPlaces::makeFolderOnDisk(const Node& node)
{
    if (!m_library.db()) return std::nullopt;
    // folderURL calls back here for a parent without a path, so missing folders are made from the
    // top down: with B inside A, A gets its folder first.
    const QString parent = folderURL(node.parentID);
    // mkpath would otherwise make the missing space folder anew, empty.
    if (missingSpaceFolder(parent)) return std::nullopt;
    const QString folder = parent + u'/' + uniqueName(node.title, parent);
    try {
        if (!QDir().mkpath(folder)) throw FileError(FileError::Code::io, QStringLiteral("couldn’t create ") + folder);
        const QString path = relativePath(folder, m_library.root());
        // Stored only once the folder exists, so the row doesn't name a folder that couldn't be
        // made. When this write fails, the result is none and folderURL uses the space's folder.
        m_library.db()->run(QStringLiteral("UPDATE nodes SET path = ? WHERE id = ?"), {path, node.id});
        if (const Node* present = m_library.nodePtr(node.id)) {
            Node changed = *present;
            changed.path = path;
            m_library.setNode(changed);
        }
    } catch (const FileError& error) {
        log(QStringLiteral("mkdir: ") + error.description());
        return std::nullopt;
    } catch (const SQLite::Failure& failure) {
        log(QStringLiteral("mkdir: ") + failure.description());
        return std::nullopt;
    }
    return folder;
}

} // namespace corbelia
