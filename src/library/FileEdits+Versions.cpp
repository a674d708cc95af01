// Versions of edited files and taking edits back: before the program
// replaces a file's content it keeps the content as a version, and putting a
// version back keeps the replaced content in turn, so that the same operation
// serves undo and redo. The saves and put-backs of one file take turns.

#include "library/FileEdits.h"

#include "library/Housekeeping.h"
#include "library/ItemFiles.h"
#include "library/Library.h"

#include "platform/PlatformWords.h"
#include "library/FileTask.h"
#include "platform/AtomicFile.h"
#include "platform/FileClone.h"
#include "platform/MainThread.h"

#include <atomic>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QUuid>
#include <algorithm>
#include <sys/stat.h>

namespace corbelia {

namespace {

QString notPutBack()
{
    return QStringLiteral("Couldn’t put the file back. Try again.");
}

QString changedSince(const QString& file)
{
    return QStringLiteral("“") + DiskPlan::name(file) +
           QStringLiteral("” changed since it was saved here, so it wasn’t put back.");
}

// Gives 0 for a file that cannot be read as well as for an empty one.
qint64 fileSize(const QString& path)
{
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? qint64(status.st_size) : 0;
}

// A SaveError brings its own sentence; the other kinds of failure, and an error without a
// sentence, get the general one.
QString describe(const FileEdits::SaveFailure& failure)
{
    if (const auto* error = std::get_if<FileEdits::SaveError>(&failure))
        return error->errorDescription().value_or(notPutBack());
    return notPutBack();
}

} // namespace

// ---- Versions ----

qint64& FileEdits::largeVersionSize()
{
    // In bytes: 100 × 1024 × 1024. It is handed out by reference, so the limit can be changed
    // while the program runs.
    static qint64 size = 104857600;
    return size;
}

QString FileEdits::newVersionURL(const QString& file, const QString& id, const QString& versions)
{
    // Versions are told apart and pruned by the order of their names, so two
    // made within one millisecond take the next one rather than leave their
    // order to the random part.
    static std::atomic<qint64> lastMs{0};
    qint64 ms = QDateTime::currentMSecsSinceEpoch();
    for (qint64 last = lastMs.load(); !lastMs.compare_exchange_weak(last, std::max(ms, last + 1));) {}
    ms = lastMs.load();
    // The parts have fixed widths and the time is UTC, so sorting names as text sorts them by
    // time, with no jump when local clocks change. Colons become hyphens: 10:20:30.123 is written
    // 10-20-30.123.
    QString name = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs).replace(u':', u'-');
    name += u' ' + QUuid::createUuid().toString(QUuid::WithoutBraces).left(6).toUpper();
    const QString fileName = DiskPlan::name(file);
    const qsizetype dot = fileName.lastIndexOf(u'.');
    // Keeps the last extension: “a.tar.gz” gives “.gz”. A leading dot (“.profile”) or a closing
    // one (“name.”) is not taken as an extension.
    if (dot > 0 && dot < fileName.size() - 1) name += fileName.mid(dot);
    const QString folder = placeInside(versions, id).value_or(versions + QStringLiteral("/unnamed"));
    return folder + u'/' + name;
}

// Tells two failures apart: false when the folder could not be made though the data folder is
// there, and an exception when the data folder itself is gone. keepVersion turns the first into an
// empty result and lets the second through.
bool FileEdits::makeDataFolder(const QString& dataDir, const QString& folder)
{
    if (makeFolderWithin(dataDir, folder)) return true;
    // Nothing kept there would last: the save is refused rather than made
    // without its version, and the folder is not built again.
    if (!QFileInfo(dataDir).isDir())
        throw SaveError(Library::dataFolderGoneSentence(QFileInfo(dataDir).dir().dirName()));
    return false;
}

// Copies the file's present content into its version folder, then deletes the oldest versions
// beyond the limit. `sparing` names a version about to be put back, which must outlive this
// pruning; `at` is a path chosen beforehand. The result is empty when there is no file or the copy
// could not be made.
std::optional<QString> FileEdits::keepVersion(const QString& file, const QString& id, const QString& versions,
                                            const std::optional<QString>& sparing, const std::optional<QString>& at)
{
    if (!entryExists(file)) return std::nullopt;
    const QString version = at.value_or(newVersionURL(file, id, versions));
    const QString folder = QFileInfo(version).path();
    {
        // Held over both steps, so that no other holder of this lock can act on the folder between
        // its making and the copy into it. Pruning happens after it is released.
        std::lock_guard<std::mutex> lock(Housekeeping::versionFolders());
        if (!makeDataFolder(QFileInfo(versions).path(), folder)) return std::nullopt;
        if (FileClone::copy(file, version) != 0) return std::nullopt;
    }
    struct stat status {};
    const bool sized = ::stat(QFile::encodeName(version).constData(), &status) == 0;
    // The size of the version just made decides for the whole folder: above the limit only that
    // one is kept, otherwise ten. If its size cannot be read, ten are kept.
    const qsizetype keep = sized && qint64(status.st_size) > largeVersionSize() ? 1 : 10;
    const QString spared = sparing ? DiskPlan::name(*sparing) : QString();
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    // Names taken out here are neither deleted nor counted, so the spared version comes on top of
    // the limit.
    names.erase(std::remove_if(names.begin(), names.end(),
                               [&](const QString& name) {
                                   return name.startsWith(u'.') || name.startsWith(QStringLiteral("restoring-")) ||
                                          name == spared;
                               }),
                names.end());
    // The version just made is always among those kept, whatever its name.
    names.removeAll(QFileInfo(version).fileName());
    std::sort(names.begin(), names.end());
    // The new version takes one of the places. With a limit of 10 and 12 others, i + 9 < 12 holds
    // for 0, 1 and 2: the three oldest go and nine stay beside the new one. With a limit of 1,
    // every name left in the list goes.
    for (qsizetype i = 0; i + keep - 1 < names.size(); ++i) QFile::remove(folder + u'/' + names[i]);
    return version;
}

// ---- Taking file edits back ----

QHash<QString, FileEdits::FileTurn>& FileEdits::fileTurns()
{
    static QHash<QString, FileTurn> turns;
    return turns;
}

// Removes the entry only if it still belongs to this turn. If a later put-back has taken it over,
// removing it would let the next one start without waiting.
void FileEdits::endFileTurn(const QString& id, const QString& turn)
{
    const auto found = fileTurns().constFind(id);
    if (found != fileTurns().constEnd() && found->turn == turn) fileTurns().remove(id);
}

void FileEdits::removeIfPresent(const std::optional<QString>& path)
{
    if (path) QFile::remove(*path);
}

// A path that cannot be read counts as another volume, which sends putVersionBack along its
// background route.
bool FileEdits::sameVolume(const QString& a, const QString& b)
{
    struct stat first {};
    struct stat second {};
    if (::stat(QFile::encodeName(a).constData(), &first) != 0) return false;
    if (::stat(QFile::encodeName(b).constData(), &second) != 0) return false;
    return first.st_dev == second.st_dev;
}

// Throws before anything is touched. A file with no saved stamp is not tested for changes, and a
// difference of up to sameTime passes as unchanged.
void FileEdits::checkPutBack(const QString& file, const QString& version)
{
    const auto stamp = savedStamps().constFind(file);
    if (stamp != savedStamps().constEnd() && std::abs(modificationTime(file) - *stamp) > sameTime)
        throw SaveError(changedSince(file));
    if (!entryExists(version)) throw SaveError(QStringLiteral("That version of the file is no longer kept."));
}

void FileEdits::putFileBack(const QString& from, const QString& to)
{
    // Writes to the resolved path, the same one whose content is given to keepVersion, so that
    // what is kept and what is replaced are one file.
    if (AtomicFile::replace(resolvedFile(to), from) != 0) throw SaveError(notPutBack());
}

void FileEdits::putBackInBackground(const QString& file, const QString& id, const QString& versions,
                                  const QString& version, const QString& keepAt, double stamp)
{
    // The present content must be kept first; if that fails the file is left as it is.
    if (!keepVersion(resolvedFile(file), id, versions, version, keepAt)) throw SaveError(notPutBack());
    try {
        try {
            // Tested after the copy, which may take long, and right before the replacement, so
            // that a change made meanwhile is not overwritten.
            checkUnchanged(file, stamp);
        } catch (const ChangedElsewhere&) {
            throw SaveError(changedSince(file));
        }
        putFileBack(version, file);
    } catch (...) {
        // The file was not replaced, so the version kept for this attempt is of no use and is
        // removed before the failure goes on.
        removeIfPresent(keepAt);
        throw;
    }
}

// Returns the path where the replaced content is kept; passing that path back in reverses the
// step. On the direct route the work is done on return and failures are thrown. On the queued
// route the path comes back before the file exists there, and later failures go to onFailure and a
// message.
std::optional<QString> FileEdits::putVersionBack(const QString& id, const QString& version,
                                               std::function<void()> onFailure)
{
    CORBELIA_ASSERT_MAIN();
    const Node* n = m_library.nodePtr(id);
    const std::optional<QString> file = n ? m_library.url(*n) : std::nullopt;
    if (!file) throw SaveError(platformWords(QStringLiteral("This file isn’t on this Mac.")));
    if (n->isLinked())
        throw SaveError(
            platformWords(QStringLiteral("“") + DiskPlan::name(*file) +
                          QStringLiteral("” shows Finder’s version now, so the edit can’t be undone.")));
    const QString versions = m_library.dataDir() + QStringLiteral("/versions");
    const std::shared_ptr<FileTask> previous = pendingFileTask(id);
    // With an earlier put-back pending the tests must wait: it may still change the file, or have
    // yet to make the very version asked for here, as when undo and redo follow each other
    // quickly.
    if (!previous) {
        checkPutBack(*file, version);
        if (sameVolume(*file, m_library.dataDir())) {
            const std::optional<QString> kept = keepVersion(resolvedFile(*file), id, versions, version, std::nullopt);
            putFileBack(version, *file);
            refreshFileFacts(id, fileSize(*file));
            return kept;
        }
    }
    // Chosen now rather than in the background, because the caller needs the path at once.
    const QString keepAt = newVersionURL(*file, id, versions);
    const QString turn = QUuid::createUuid().toString(QUuid::WithoutBraces);
    auto task = std::make_shared<FileTask>();
    QPointer<Library> guard(&m_library);
    // The flag passed in is ignored: this put-back runs whether the one before it succeeded or
    // not. If the library is gone, the task still finishes, so that those waiting on it are not
    // held up.
    auto run = [guard, id, turn, task, file = *file, version, keepAt, checked = !previous, onFailure](bool) {
        if (guard)
            guard->fileEdits().runQueuedPutBack(id, turn, task, file, version, keepAt, checked, onFailure);
        else
            task->finish(false);
    };
    if (previous)
        previous->then(run);
    else
        onMain([run] { run(true); });
    fileTurns().insert(id, {turn, task});
    return keepAt;
}

void FileEdits::runQueuedPutBack(const QString& id, const QString& turn, const std::shared_ptr<FileTask>& task,
                               const QString& file, const QString& version, const QString& keepAt, bool checked,
                               const std::function<void()>& onFailure)
{
    CORBELIA_ASSERT_MAIN();
    QPointer<Library> guard(&m_library);
    // The one way out for failures. The turn ends and the task finishes even without the library;
    // only the message needs it.
    auto fail = [guard, id, turn, task, onFailure](const SaveFailure& failure) {
        if (onFailure) onFailure();
        if (guard) guard->reportFailure(describe(failure));
        endFileTurn(id, turn);
        task->finish(false);
    };
    // The tests left out by putVersionBack for a put-back that had to wait, made now that the
    // earlier one is over.
    if (!checked) {
        try {
            checkPutBack(file, version);
        } catch (...) {
            return fail(currentFailure());
        }
    }
    // Read before the work leaves for the pool; putBackInBackground compares against it to notice
    // a change made in between.
    const double stamp = modificationTime(file);
    const QString versions = m_library.dataDir() + QStringLiteral("/versions");
    detachFileWork<std::optional<SaveFailure>>(
        m_library.work().pool(),
        [=]() -> std::optional<SaveFailure> {
            // A failure is passed on as a value, because an exception thrown on the pool would not
            // reach the function that handles the result.
            try {
                putBackInBackground(file, id, versions, version, keepAt, stamp);
                return std::nullopt;
            } catch (...) {
                return currentFailure();
            }
        },
        [guard, id, turn, task, file, fail](const std::optional<SaveFailure>& failure) {
            if (failure) return fail(*failure);
            // The file has been put back even if the library is gone by now; only refreshing its
            // facts is skipped.
            if (guard) guard->fileEdits().refreshFileFacts(id, fileSize(file));
            endFileTurn(id, turn);
            task->finish(true);
        });
}

} // namespace corbelia
