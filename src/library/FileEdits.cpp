// Saving edited files: a file outside the library is edited through a copy
// in the data folder, every write keeps the earlier content as a version
// first and is refused when another program changed the file, and what the
// library knows of the file is brought up to date at once after the
// program's own write.

#include "library/FileEdits.h"

#include "library/EditRecord.h"
#include "library/Library.h"

#include "platform/Log.h"
#include "platform/PlatformWords.h"
#include "library/DiskSync.h"
#include "library/FileTask.h"
#include "library/SearchIndexing.h"
#include "library/PictureStore.h"
#include "library/CanvasHost.h"
#include "library/SQLite.h"
#include "platform/AtomicFile.h"
#include "platform/Bookmark.h"
#include "library/VouchedPlaces.h"
#include "platform/FileClone.h"
#include "platform/FileIdentity.h"
#include "platform/MainThread.h"
#include "platform/Notifications.h"
#include "platform/SerialQueue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QUuid>
#include <cerrno>
#include <cmath>
#include <sys/stat.h>
#include <time.h>

namespace corbelia {

namespace {

// A node whose stored path begins with this shows a kept copy instead of the file it was made
// from. hasEditOriginal, editOriginalURL and restoreFinderVersion turn away nodes with any other
// path before they query edit_originals.
const QString editsPrefix = QStringLiteral(".corbelia/edits/");

std::optional<quint64> fileIdentifier(const QString& path)
{
    if (const std::optional<FileIdentity> identity = FileIdentity::of(path)) return identity->fileIdentifier();
    return std::nullopt;
}

// Whether `found`, where the bookmark of a linked original led, is that
// same file renamed or moved: the bookmark was made of the place the person
// linked, and the file found has the device and inode it recorded. A
// bookmark naming any other place, as a library made elsewhere may hold,
// leads nowhere.
bool isLinkedFileMoved(const QByteArray& bookmark, const QString& linked, const QString& found)
{
    const std::optional<Bookmark> made = Bookmark::read(bookmark);
    // Both paths are cleaned first, so that "/a/./b" and "/a/b" count as the same place.
    if (!made || QDir::cleanPath(made->path) != QDir::cleanPath(linked) || !VouchedPlaces::covers(linked)) return false;
    // A fresh bookmark is made of the file found and read back, so both sides of the comparison
    // come from the same kind of record. Inode numbers repeat between disks, so the device has to
    // match as well.
    const std::optional<QByteArray> here = Bookmark::data(found);
    const std::optional<Bookmark> now = here ? Bookmark::read(*here) : std::nullopt;
    return now && now->device == made->device && now->inode == made->inode;
}

QString keepCopyFailure()
{
    return QStringLiteral("Couldn’t keep a copy of this file to edit. Try again.");
}

} // namespace

FileEdits::FileEdits(Library& library)
    : m_library(library)
{
}

// lstat looks at the entry itself, so a symbolic link whose target is gone still counts as
// existing.
bool FileEdits::entryExists(const QString& path)
{
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0;
}

// Leads a save through a symbolic link to the file behind it, so that the version kept and the
// content written belong to the same file. A path that is no link comes back as given, and so does
// a link with no target, for which canonicalFilePath is empty.
QString FileEdits::resolvedFile(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isSymLink()) return path;
    const QString target = info.canonicalFilePath();
    return target.isEmpty() ? path : target;
}

// ---- Errors ----

FileEdits::SaveError::SaveError(std::optional<QString> description)
    : m_description(std::move(description)), m_what(m_description.value_or(QString()).toUtf8())
{
}

// Turns the exception being handled into a value that can be handed to another thread or to a
// completion. Call it only inside a catch block: a bare throw with nothing in flight ends the
// program. SaveError and ChangedElsewhere are tried first, so they come through as themselves and
// not as mere text.
FileEdits::SaveFailure FileEdits::currentFailure()
{
    try {
        throw;
    } catch (const SaveError& error) {
        return error;
    } catch (const ChangedElsewhere& changed) {
        return changed;
    } catch (const std::exception& other) {
        return OtherFailure{QString::fromUtf8(other.what())};
    } catch (...) {
        return OtherFailure{};
    }
}

QString FileEdits::ChangedElsewhere::description()
{
    return QStringLiteral("This file was changed by another app while it was being saved, so it wasn’t written over.");
}

const char* FileEdits::ChangedElsewhere::what() const noexcept
{
    // what() gives out a bare pointer, so the bytes behind it have to outlive the call.
    static const QByteArray text = description().toUtf8();
    return text.constData();
}

// Seconds with their fraction, so 1700000000 s and 250000000 ns give 1700000000.25. Links are
// followed. A file that cannot be read gives 0, which lies far from any recent time, so
// checkUnchanged takes a vanished file for a changed one.
double FileEdits::modificationTime(const QString& path)
{
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0) return 0;
    return double(status.st_mtim.tv_sec) + double(status.st_mtim.tv_nsec) / 1e9;
}

// ---- File facts after a write ----

QHash<QString, double>& FileEdits::savedStamps()
{
    // Keyed by the file's location, not by node id. The map has no lock of its own;
    // refreshFileFacts fills it on the main thread.
    static QHash<QString, double> stamps;
    return stamps;
}

// Runs after the content is on disk and brings the node, the identity and time maps, the database
// row, the cached pictures and the text index in line with it. The size comes from the caller,
// while identity and time are read from the disk.
void FileEdits::refreshFileFacts(const QString& id, qint64 byteSize)
{
    CORBELIA_ASSERT_MAIN();
    const Date now = Date::now();
    const Node* present = m_library.nodePtr(id);
    // Stays empty when the node is gone or has no place on disk. The identity and time are then
    // dropped below instead of keeping those of the earlier content.
    std::optional<QString> file;
    if (present) {
        Node changed = *present;
        changed.byteSize = byteSize;
        changed.updatedAt = now;
        file = m_library.url(changed);
        m_library.setNode(changed);
    }
    m_library.bumpEditRevision();
    std::optional<quint64> identifier;
    std::optional<double> modified;
    if (file) {
        struct stat status {};
        if (::stat(QFile::encodeName(*file).constData(), &status) == 0) {
            identifier = fileIdentifier(*file);
            modified = double(status.st_mtim.tv_sec) + double(status.st_mtim.tv_nsec) / 1e9;
        }
    }
    if (identifier)
        m_library.m_fileIDs.insert(id, *identifier);
    else
        m_library.m_fileIDs.remove(id);
    if (modified)
        m_library.m_fileTimes.insert(id, *modified);
    else
        m_library.m_fileTimes.remove(id);
    if (file) savedStamps().insert(*file, modificationTime(*file));
    if (m_library.db()) {
        // Identities seen before this write wait on their queue to be stored;
        // written after these facts they would put the older time back.
        m_library.work().seen().sync([] {});
        try {
            m_library.db()->transaction([&] { writeFileFacts(id, byteSize, now, identifier, modified); });
        } catch (const SQLite::Failure& failure) {
            // The file has been written by now, so a database failure is only logged and the facts
            // in memory stand.
            log(QStringLiteral("file facts: ") + failure.description());
        }
    }
    // The thumbnail shows the earlier content. It goes from the disk and from the picture store,
    // since either one left behind could bring the old picture back.
    const QString thumb = m_library.thumbURL(id);
    QFile::remove(thumb);
    PictureStore* pictures = PictureStore::current();
    if (file) {
        if (pictures) pictures->forget(*file);
        if (CanvasHost* canvas = CanvasHost::current()) canvas->forgetTextHead(*file);
    }
    if (pictures) pictures->forget(thumb);
    m_library.bumpRevision();
    if (TextIndexer* indexer = TextIndexer::current()) indexer->schedule();
}

// Meant to run inside the caller's transaction, so that the new facts and the removal of the old
// text take effect together.
void FileEdits::writeFileFacts(const QString& id, qint64 byteSize, Date updatedAt, std::optional<quint64> fileID,
                             std::optional<double> fileModified)
{
    if (!m_library.db()) return;
    m_library.db()->run(QStringLiteral("UPDATE nodes SET byte_size = ?, updated_at = ?, file_id = ?, file_modified = ? WHERE id = ?"),
              {byteSize, updatedAt, fileID, fileModified, id});
    // This text was taken from the earlier content. refreshFileFacts schedules the indexer once
    // the row is gone.
    m_library.db()->run(QStringLiteral("DELETE FROM node_text WHERE node_id = ?"), {id});
}

// ---- Kept copies of files outside the library ----

bool FileEdits::hasEditOriginal(const QString& id) const
{
    // Tells only whether an original is on record, not whether it can still be found;
    // editOriginalURL answers that. A failed query counts as no.
    const Node* n = m_library.nodePtr(id);
    if (!n || !n->path || !n->path->startsWith(editsPrefix) || !m_library.db()) return false;
    try {
        return !m_library.db()->query<int>(QStringLiteral("SELECT 1 FROM edit_originals WHERE node_id = ?"), {id},
                                 [](SQLite::Statement&) { return 1; })
                    .empty();
    } catch (const SQLite::Failure&) {
        return false;
    }
}

std::optional<QString> FileEdits::editOriginalURL(const QString& id) const
{
    // Finds the original in two ways: through its bookmark, which can follow a file that was
    // moved, and failing that through the stored path. A place found either way still has to pass
    // the checks below.
    const Node* n = m_library.nodePtr(id);
    if (!m_library.db() || !n || n->kind != NodeKind::file || !n->path || !n->path->startsWith(editsPrefix))
        return std::nullopt;
    using Row = std::pair<QString, std::optional<QByteArray>>;
    // A failed query leaves this empty, which ends the same way as having no original on record.
    std::vector<Row> rows;
    try {
        rows = m_library.db()->query<Row>(QStringLiteral("SELECT path, bookmark FROM edit_originals WHERE node_id = ?"), {id},
                                [](SQLite::Statement& s) { return Row(s.string(0), s.data(1)); });
    } catch (const SQLite::Failure&) {
    }
    if (rows.empty()) return std::nullopt;
    const auto& [stored, bookmark] = rows.front();
    std::optional<QString> location;
    // Say /Docs/a.txt was linked and later moved to /Old/a.txt. The bookmark leads to /Old/a.txt,
    // which no vouched place may cover; it is then accepted only if isLinkedFileMoved finds the
    // device and inode of the linked file there.
    if (bookmark)
        if (const auto resolved = Bookmark::resolve(*bookmark)) location = QDir::cleanPath(resolved->path);
    if (!location) location = Library::url(stored, m_library.root(), QStringLiteral("edited original"));
    // The original is read and written back only in a place linked on this
    // computer, or where the person took that same file since.
    if (!location || (location->startsWith(u'/') && !VouchedPlaces::covers(*location) &&
                      !(bookmark && isLinkedFileMoved(*bookmark, stored, *location))))
        return std::nullopt;
    // A bookmark can follow its file into the trash, so a file that exists there is still treated
    // as gone.
    if (location->contains(QStringLiteral("/.Trash/")) || location->contains(QStringLiteral("/.Trashes/")) ||
        !entryExists(*location))
        return std::nullopt;
    return location;
}

// Decides where a save goes, without copying anything. For a linked file at /Docs/plan.txt with id
// 7 it gives the url edits/7/plan.txt in the data folder, with copyOf set to /Docs/plan.txt. For
// other files copyOf is empty and the url is the file's own place. Throws SaveError when there is
// no place to save to.
FileEdits::SaveTarget FileEdits::saveTarget(const QString& id) const
{
    const Node* n = m_library.nodePtr(id);
    const std::optional<QString> file = n ? m_library.url(*n) : std::nullopt;
    if (!file) throw SaveError(platformWords(QStringLiteral("This file isn’t on this Mac.")));
    if (n->isLinked()) {
        if (!m_library.db() || !entryExists(*file))
            throw SaveError(platformWords(QStringLiteral("Can’t find “") + DiskPlan::name(*file) +
                                          QStringLiteral("” on this Mac.")));
        // A folder for each node id keeps linked files of the same name apart.
        const std::optional<QString> folder = placeInside(m_library.dataDir() + QStringLiteral("/edits"), id);
        if (!folder) throw SaveError(keepCopyFailure());
        return {*folder + u'/' + DiskPlan::name(*file), *file};
    }
    return {*file, std::nullopt};
}

namespace {

// Edit folder name -> when copyToEdit last made or took it up; guarded by
// editFolders().
QHash<QString, double>& takenUp()
{
    static QHash<QString, double> moments;
    return moments;
}

} // namespace

// One lock for the whole process. copyToEdit holds it from stamping a folder until the copy is in
// place, so whoever holds it never sees a folder halfway through being taken up.
std::mutex& FileEdits::editFolders()
{
    static std::mutex mutex;
    return mutex;
}

// Takes no lock itself, so the caller must hold editFolders(). The folder name is the last part of
// its path, and a stamp equal to `since` counts. A folder that copyToEdit has not stamped in this
// run gives false.
bool FileEdits::takenUpSince(const QString& folderName, double since)
{
    const auto at = takenUp().constFind(folderName);
    return at != takenUp().constEnd() && *at >= since;
}

// Makes the copy only if there is none yet; an existing one is left as it is and counts as
// success. Throws SaveError when the folder or the copy cannot be made.
void FileEdits::copyToEdit(const QString& from, const QString& to)
{
    int error = 0;
    {
        std::lock_guard<std::mutex> lock(editFolders());
        const QFileInfo folder(QFileInfo(to).path());
        struct timespec now {};
        // The coarse clock moves in ticks and can lag the precise one by some milliseconds. A time
        // compared with these stamps should come from the same clock, or a stamp made just after
        // it could seem older.
        clock_gettime(CLOCK_REALTIME_COARSE, &now);
        // Stamped before any disk work, so a folder with an earlier copy is marked as taken up
        // too. For /lib/.corbelia/edits/7/a.txt the key is "7", and the data folder worked out
        // below is /lib/.corbelia.
        takenUp().insert(folder.fileName(), double(now.tv_sec) + double(now.tv_nsec) / 1e9);
        // An edit copy is <data>/edits/<id>/<name>.
        const QString dataDir = QFileInfo(folder.path()).path();
        // makeDataFolder may fail with errno still 0, which would read as success; EIO takes its
        // place.
        error = makeDataFolder(dataDir, folder.filePath()) ? 0 : (errno ? errno : EIO);
        if (error == 0 && entryExists(to)) return; // an earlier copy holds the edits made so far
        if (error == 0) error = FileClone::copy(from, to);
        // A copy that appeared after the check above is kept just like one found by it.
        if (error == EEXIST) return;
    }
    if (error == 0) return;
    const std::error_code failure(error, std::generic_category());
    log(QStringLiteral("copy to edit: ") + QString::fromStdString(failure.message()));
    if (isOutOfSpace(failure)) throw SaveError(saveErrorText(failure, from));
    throw SaveError(keepCopyFailure());
}

// Moves a linked node over to its copy, which must already be on disk. A node that is not linked
// is left alone, so a second call does nothing. The database comes first: if it fails, the node
// stays linked, and the copy on disk is taken up again by the next copyToEdit.
void FileEdits::adoptEditCopy(const QString& id, const QString& copy, const std::optional<QByteArray>& bookmark,
                            std::optional<quint64> fileID)
{
    CORBELIA_ASSERT_MAIN();
    const Node* n = m_library.nodePtr(id);
    if (!m_library.db() || !n || !n->isLinked()) return;
    const QString copyPath = relativePath(copy, m_library.root());
    const QString original = *n->path;
    try {
        m_library.db()->transaction([&] { recordEditCopy(*m_library.db(), copyPath, id, original, bookmark, fileID); });
    } catch (const SQLite::Failure& failure) {
        log(QStringLiteral("copy to edit: ") + failure.description());
        throw SaveError(keepCopyFailure());
    }
    Node changed = *n;
    changed.path = copyPath;
    m_library.setNode(changed);
    // Comes after setNode, because the node no longer counts among the linked files.
    m_library.linkSync().watchLinkedRoots();
}

// Gives a place that can be written at once, on the main thread. A linked node is moved to its
// copy here, before any new content exists.
QString FileEdits::writableURL(const QString& id)
{
    const SaveTarget target = saveTarget(id);
    if (target.copyOf) {
        copyToEdit(*target.copyOf, target.url);
        adoptEditCopy(id, target.url, Bookmark::data(*target.copyOf), fileIdentifier(*target.copyOf));
    }
    return target.url;
}

// The statements belong in one transaction, which the caller opens. The bookmark moves from
// link_bookmarks to the edit_originals row, and recordFinderVersion takes all of this back. OR
// IGNORE and OR REPLACE let a path or node already on record pass without an error.
void FileEdits::recordEditCopy(SQLite& db, const QString& copyPath, const QString& id, const QString& originalPath,
                             const std::optional<QByteArray>& bookmark, std::optional<quint64> fileID)
{
    db.run(QStringLiteral("UPDATE nodes SET path = ? WHERE id = ?"), {copyPath, id});
    db.run(QStringLiteral("INSERT OR IGNORE INTO forgotten_links (path) VALUES (?)"), {originalPath});
    db.run(QStringLiteral("INSERT OR REPLACE INTO edit_originals (node_id, path, bookmark, file_id) VALUES (?, ?, ?, ?)"),
           {id, originalPath, bookmark, fileID});
    db.run(QStringLiteral("DELETE FROM link_bookmarks WHERE node_id = ?"), {id});
}

// The reverse of recordEditCopy, to be run in one transaction as well. Without a bookmark the node
// is linked by its path alone.
void FileEdits::recordFinderVersion(SQLite& db, const QString& originalPath, const QString& title, const QString& id,
                                  const std::optional<QByteArray>& bookmark)
{
    db.run(QStringLiteral("UPDATE nodes SET path = ?, title = ? WHERE id = ?"), {originalPath, title, id});
    db.run(QStringLiteral("DELETE FROM forgotten_links WHERE path = ?"), {originalPath});
    db.run(QStringLiteral("DELETE FROM edit_originals WHERE node_id = ?"), {id});
    if (bookmark)
        db.run(QStringLiteral("INSERT OR REPLACE INTO link_bookmarks (node_id, bookmark) VALUES (?, ?)"), {id, *bookmark});
}

// Records the same as recordEditCopy and also puts back the title, which recordFinderVersion may
// have changed.
void FileEdits::recordEditedCopyBack(SQLite& db, const QString& copyPath, const QString& title, const QString& id,
                                   const QString& originalPath, const std::optional<QByteArray>& bookmark,
                                   std::optional<quint64> fileID)
{
    db.run(QStringLiteral("UPDATE nodes SET path = ?, title = ? WHERE id = ?"), {copyPath, title, id});
    db.run(QStringLiteral("INSERT OR IGNORE INTO forgotten_links (path) VALUES (?)"), {originalPath});
    db.run(QStringLiteral("INSERT OR REPLACE INTO edit_originals (node_id, path, bookmark, file_id) VALUES (?, ?, ?, ?)"),
           {id, originalPath, bookmark, fileID});
    db.run(QStringLiteral("DELETE FROM link_bookmarks WHERE node_id = ?"), {id});
}

// ---- Saving ----

void FileEdits::saveFile(const QString& id, const QByteArray& data, std::optional<double> expecting, SaveCompletion done)
{
    CORBELIA_ASSERT_MAIN();
    // The save takes its turn in the file's queue, so that a put-back asked
    // for meanwhile waits for it instead of replacing the file under it.
    const QString turn = QUuid::createUuid().toString(QUuid::WithoutBraces);
    auto task = std::make_shared<FileTask>();
    // Has to be read before the insert below, which replaces the entry; afterwards the save would
    // find its own task and wait for itself.
    const std::shared_ptr<FileTask> previous = pendingFileTask(id);
    fileTurns().insert(id, {turn, task});
    // The library may be gone by the time the turn comes or the background work returns, so both
    // places test this first.
    QPointer<Library> guard(&m_library);
    // The single way out of a save. Each path through the code below must reach it once: without
    // it the turn is never ended and saves waiting on this task would not start.
    auto finish = [id, turn, task, done](const std::optional<SaveFailure>& failure) {
        endFileTurn(id, turn);
        task->finish(!failure);
        if (done) done(failure);
    };
    // The result of the task before is ignored, so a failed save does not hold up the next. The
    // target is worked out only now, because that task may have changed it: after a first save of
    // a linked file the node shows its copy, and a second save writes there directly.
    auto start = [guard, id, data, expecting, finish](bool) {
        if (!guard) return finish(SaveError(platformWords(QStringLiteral("This file isn’t on this Mac."))));
        SaveTarget target;
        try {
            target = guard->fileEdits().saveTarget(id);
        } catch (...) {
            return finish(currentFailure());
        }
        // Read here so that the work on the pool gets plain copies of what it needs and does not
        // touch the library.
        const QString versions = guard->dataDir() + QStringLiteral("/versions");
        const QString root = guard->root();
        using Saved = std::variant<SavedInBackground, SaveFailure>;
        detachFileWork<Saved>(
            guard->work().pool(),
            [=]() -> Saved {
                // A failure travels back as a value, so nothing is thrown out of the pool's work.
                try {
                    return saveInBackground(target, expecting, versions, id, data, root);
                } catch (...) {
                    return currentFailure();
                }
            },
            [guard, id, target, size = data.size(), finish](const Saved& outcome) {
                if (const auto* failure = std::get_if<SaveFailure>(&outcome)) return finish(*failure);
                const SavedInBackground& saved = std::get<SavedInBackground>(outcome);
                // The content is already on disk, so this counts as success although there is no
                // library left to update.
                if (!guard) return finish(std::nullopt);
                try {
                    // The node moves to the copy only after the write succeeded, so a save that
                    // fails leaves it linked. It must happen before recordFileEdit, which looks up
                    // the node's place to read the new facts.
                    if (target.copyOf) guard->fileEdits().adoptEditCopy(id, target.url, saved.bookmark, saved.fileID);
                } catch (...) {
                    return finish(currentFailure());
                }
                guard->fileEdits().recordFileEdit(id, size, saved.version);
                finish(std::nullopt);
            });
    };
    if (previous)
        previous->then(start);
    else
        start(true);
}

// Works from its arguments alone, off the main thread. The order matters: check the file, make the
// copy if one is needed, keep the earlier content as a version, then write.
FileEdits::SavedInBackground FileEdits::saveInBackground(const SaveTarget& target, std::optional<double> expecting,
                                                     const QString& versions, const QString& id,
                                                     const QByteArray& data, const QString& root)
{
    SavedInBackground saved;
    if (target.copyOf) {
        // The expected time belongs to the original the person opened, so it is compared with that
        // file and not with the copy.
        checkUnchanged(*target.copyOf, expecting);
        copyToEdit(*target.copyOf, target.url);
        saved.bookmark = Bookmark::data(*target.copyOf);
        saved.fileID = fileIdentifier(*target.copyOf);
        expecting.reset(); // the copy was just made from the file checked above
    }
    checkUnchanged(target.url, expecting);
    const QString file = resolvedFile(target.url);
    // Must come before the write, which replaces the content it keeps. An empty result does not
    // stop the save; recordFileEdit then records no undo step.
    saved.version = keepVersion(file, id, versions, std::nullopt, std::nullopt);
    try {
        writeChecked(data, file, expecting, root);
    } catch (const ChangedElsewhere&) {
        // Passed on unchanged, or the last catch would turn it into the general message and the
        // caller could not tell a conflict from a failed write.
        throw;
    } catch (const std::system_error& failure) {
        throw SaveError(saveErrorText(failure.code(), target.url));
    } catch (...) {
        throw SaveError(saveErrorText({}, target.url));
    }
    return saved;
}

// Without an expected time nothing is checked. An older time counts as a change just like a newer
// one, for instance when an earlier file was put back; differences up to sameTime are let through.
void FileEdits::checkUnchanged(const QString& file, std::optional<double> expecting)
{
    if (expecting && std::fabs(modificationTime(file) - *expecting) > sameTime) throw ChangedElsewhere();
}

// Expects a path that resolvedFile has been through, so a link inside the library that leads out
// of it is refused too. That refusal is EACCES, which saveErrorText words as a read-only file.
void FileEdits::writeChecked(const QByteArray& data, const QString& file, std::optional<double> expecting,
                           const QString& root)
{
    // The program writes content only inside the library folder.
    if (relativePath(file, root).startsWith(u'/')) throw std::system_error(EACCES, std::generic_category());
    // Looks once more right before the write, since keeping a version takes time in which another
    // program may have saved.
    checkUnchanged(file, expecting);
    if (const int error = AtomicFile::write(file, data)) throw std::system_error(error, std::generic_category());
}

bool FileEdits::isReadOnlyError(const std::error_code& failure)
{
    // The same number can mean something else in another category, so only those that carry errno
    // values are compared.
    if (failure.category() != std::generic_category() && failure.category() != std::system_category()) return false;
    const int code = failure.value();
    return code == EACCES || code == EPERM || code == EROFS;
}

bool FileEdits::isOutOfSpace(const std::error_code& failure)
{
    if (failure.category() != std::generic_category() && failure.category() != std::system_category()) return false;
    return failure.value() == ENOSPC || failure.value() == EDQUOT;
}

// Picks the sentence shown to the person from the error code. An empty code, as saveInBackground
// passes for failures of unknown kind, matches none of the cases and ends at the general message.
QString FileEdits::saveErrorText(const std::error_code& failure, const QString& file)
{
    const QString name = DiskPlan::name(file);
    if (isReadOnlyError(failure))
        return platformWords(QStringLiteral("“") + name +
                             QStringLiteral("” is read-only, so it can’t be saved. Allow changes to it in Finder’s "
                                            "Get Info, then try again."));
    if (failure && failure.value() == ENOENT &&
        (failure.category() == std::generic_category() || failure.category() == std::system_category()))
        return platformWords(QStringLiteral("Can’t find “") + name + QStringLiteral("” on this Mac."));
    if (isOutOfSpace(failure))
        return QStringLiteral("There isn’t enough space on the disk to save “") + name +
               QStringLiteral("”. Free up some space, then try again.");
    return QStringLiteral("Couldn’t save this file. Try again.");
}

// Follows a successful write. The facts are refreshed even when no version was kept; only the undo
// step depends on one.
void FileEdits::recordFileEdit(const QString& id, qint64 size, const std::optional<QString>& version)
{
    CORBELIA_ASSERT_MAIN();
    refreshFileFacts(id, size);
    if (!version) return; // without the earlier content the save cannot be undone
    const Node* n = m_library.nodePtr(id);
    const std::optional<QString> file = n ? m_library.url(*n) : std::nullopt;
    // Read after the write, so it is the time of the content this save left behind.
    const std::optional<double> stamp = file ? std::optional(modificationTime(*file)) : std::nullopt;
    recordFileEditStep(id, relativePath(*version, m_library.root()), stamp);
}

// Saves before it returns and throws SaveError on failure. Unlike saveFile, it moves a linked node
// to its copy before writing, so after a failed write the node shows the copy, still with its
// earlier content.
void FileEdits::saveFileNow(const QString& id, const QByteArray& data)
{
    CORBELIA_ASSERT_MAIN();
    const QString location = writableURL(id);
    const QString file = resolvedFile(location);
    const std::optional<QString> version =
        keepVersion(file, id, m_library.dataDir() + QStringLiteral("/versions"), std::nullopt, std::nullopt);
    // ChangedElsewhere cannot arise here, because no expected time is passed.
    try {
        writeChecked(data, file, std::nullopt, m_library.root());
    } catch (const std::system_error& failure) {
        throw SaveError(saveErrorText(failure.code(), location));
    }
    recordFileEdit(id, data.size(), version);
}

void FileEdits::recordFileEditStep(const QString& id, const QString& version, std::optional<double> stamp)
{
    recordEdit(m_library, UndoJournal::FileEdit{id, version, stamp});
    UndoJournal::shared().setActionName(QStringLiteral("Edit File"));
}

// Gives the task queued last for this file, or null when none is pending. Since each save waits
// for the one before it, waiting for this task covers the earlier ones too.
std::shared_ptr<FileTask> FileEdits::pendingFileTask(const QString& id) const
{
    const auto found = fileTurns().constFind(id);
    return found == fileTurns().constEnd() ? nullptr : found->task;
}

// ---- Between an edited copy and the file it came from ----

namespace {

void announceFileChanged(const QString& id)
{
    Notifications::shared().post(filesChangedOnDiskNotification(), QVariant::fromValue(QSet<QString>{id}));
}

// The changed-file entry of a file the node shows again; none when its facts
// cannot be read.
std::optional<DiskPlan::Entry> changedEntry(const QString& path, const QString& stored)
{
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0) return std::nullopt;
    const std::optional<FileIdentity> identity = FileIdentity::of(path);
    if (!identity) return std::nullopt;
    DiskPlan::Entry entry;
    // The path as the node stores it, which may differ from the place read above: backToEditedCopy
    // passes one relative to the library, restoreFinderVersion the same absolute path twice.
    entry.path = stored;
    entry.inode = identity->fileIdentifier();
    entry.size = qint64(status.st_size);
    entry.modified = Date(double(status.st_mtim.tv_sec) + double(status.st_mtim.tv_nsec) / 1e9);
    return entry;
}

} // namespace

// Links the node to its original again. The edited copy stays on disk and its path goes into the
// undo step, so backToEditedCopy can return to it. Returns false without a message when the node
// shows no edit copy, and reports the other failures to the person.
bool FileEdits::restoreFinderVersion(const QString& id)
{
    CORBELIA_ASSERT_MAIN();
    const Node* n = m_library.nodePtr(id);
    if (!m_library.db() || !n || !n->path || !n->path->startsWith(editsPrefix)) return false;
    const std::optional<QString> original = editOriginalURL(id);
    if (!original) {
        m_library.reportFailure(platformWords(QStringLiteral("Can’t find the file “") + n->title +
                                    QStringLiteral("” came from in Finder. It may have been deleted, or be on a disk "
                                                   "that isn’t connected.")));
        return false;
    }
    const std::optional<QByteArray> bookmark = Bookmark::data(*original);
    // The bookmark as it was stored, for the undo step; the one above is made fresh for the place
    // found now. It has to be read before the transaction, which deletes its row.
    std::optional<QByteArray> kept;
    try {
        const auto rows = m_library.db()->query<std::optional<QByteArray>>(
            QStringLiteral("SELECT bookmark FROM edit_originals WHERE node_id = ?"), {id},
            [](SQLite::Statement& s) { return s.data(0); });
        if (!rows.empty()) kept = rows.front();
    } catch (const SQLite::Failure&) {
    }
    // Both are needed for the undo step at the end, after setNode has put the new path and title
    // in place.
    const QString copy = *n->path;
    const QString oldTitle = n->title;
    const QString title = titleAfterRename(oldTitle, copy, *original);
    try {
        m_library.db()->transaction([&] { recordFinderVersion(*m_library.db(), *original, title, id, bookmark); });
    } catch (const SQLite::Failure& failure) {
        log(QStringLiteral("finder's version: ") + failure.description());
        m_library.reportFailure(platformWords(QStringLiteral("Couldn’t go back to Finder’s version. Try again.")));
        return false;
    }
    // Perhaps found where the person renamed or moved it: shown from there on.
    VouchedPlaces::vouch({*original});
    Node changed = *n;
    changed.path = *original;
    changed.title = title;
    m_library.setNode(changed);
    // These belong to the copy. They are cleared first, so nothing of it lingers when the
    // original's facts cannot be read and the refresh below is skipped.
    m_library.m_fileIDs.remove(id);
    m_library.m_fileTimes.remove(id);
    m_library.bumpTreeRevision();
    if (const std::optional<DiskPlan::Entry> entry = changedEntry(*original, *original))
        m_library.refreshChangedFiles({{id, *entry}}, QHash<QString, QSizeF>());
    m_library.bumpRevision();
    if (TextIndexer* indexer = TextIndexer::current()) indexer->schedule();
    announceFileChanged(id);
    m_library.linkSync().watchLinkedRoots();
    // Recorded last, so a switch that failed on the way leaves no step to undo.
    recordFinderVersionStep(id, copy, *original, kept, oldTitle);
    return true;
}

// The way back from restoreFinderVersion, with the values its undo step kept. It goes ahead only
// if the node still shows that original and the copy still exists; otherwise it reports that and
// changes nothing.
void FileEdits::backToEditedCopy(const QString& id, const QString& copyPath, const QString& originalPath,
                               const std::optional<QByteArray>& bookmark, const QString& title)
{
    CORBELIA_ASSERT_MAIN();
    const Node* n = m_library.nodePtr(id);
    const std::optional<QString> copyPlace = Library::url(copyPath, m_library.root(), QStringLiteral("edited copy"));
    if (!m_library.db() || !n || n->path != originalPath || !copyPlace || !entryExists(*copyPlace)) {
        m_library.reportFailure(QStringLiteral("Corbelia’s copy of this file is no longer kept, so it can’t come back."));
        return;
    }
    // The identity of the original, which the node still shows here. It goes into the
    // edit_originals row and must be read before the map entry is removed below.
    const std::optional<quint64> fileID =
        m_library.m_fileIDs.contains(id) ? std::optional(m_library.m_fileIDs.value(id)) : std::nullopt;
    try {
        m_library.db()->transaction(
            [&] { recordEditedCopyBack(*m_library.db(), copyPath, title, id, originalPath, bookmark, fileID); });
    } catch (const SQLite::Failure& failure) {
        log(QStringLiteral("edited copy back: ") + failure.description());
        m_library.reportFailure(QStringLiteral("Couldn’t go back to the edited copy. Try again."));
        return;
    }
    Node changed = *n;
    changed.path = copyPath;
    changed.title = title;
    m_library.setNode(changed);
    m_library.m_fileIDs.remove(id);
    m_library.m_fileTimes.remove(id);
    m_library.bumpTreeRevision();
    if (const std::optional<DiskPlan::Entry> entry = changedEntry(*copyPlace, copyPath))
        m_library.refreshChangedFiles({{id, *entry}}, QHash<QString, QSizeF>());
    m_library.bumpRevision();
    if (TextIndexer* indexer = TextIndexer::current()) indexer->schedule();
    announceFileChanged(id);
    m_library.linkSync().watchLinkedRoots();
}

// The bookmark and title are those from before the switch, as backToEditedCopy needs them.
void FileEdits::recordFinderVersionStep(const QString& id, const QString& copy, const QString& original,
                                      const std::optional<QByteArray>& bookmark, const QString& title)
{
    recordEdit(m_library, UndoJournal::FinderVersion{id, copy, original, bookmark, title});
    UndoJournal::shared().setActionName(platformWords(QStringLiteral("Use Finder’s Version")));
}

// This and the Library methods below only pass the call on to FileEdits, so its thread rules and
// exceptions apply to their callers too.
void Library::saveFile(const QString& id, const QByteArray& data, std::optional<double> expecting,
                       SaveCompletion done)
{
    m_fileEdits->saveFile(id, data, expecting, std::move(done));
}

void Library::saveFileNow(const QString& id, const QByteArray& data)
{
    m_fileEdits->saveFileNow(id, data);
}

bool Library::hasEditOriginal(const QString& id) const
{
    return m_fileEdits->hasEditOriginal(id);
}

std::optional<QString> Library::editOriginalURL(const QString& id) const
{
    return m_fileEdits->editOriginalURL(id);
}

bool Library::restoreFinderVersion(const QString& id)
{
    return m_fileEdits->restoreFinderVersion(id);
}

} // namespace corbelia
