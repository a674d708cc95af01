// Preparing, locking and opening the library folder.

#include "library/Library.h"

#include "library/EarlySnapshot.h"
#include "library/Housekeeping.h"
#include "library/KeptConnection.h"
#include "library/Upkeep.h"

#include "platform/Log.h"
#include "library/SearchIndexing.h"
#include "library/LinkCaptures.h"
#include "library/SQLite.h"
#include "library/UndoJournal.h"
#include "platform/Defaults.h"
#include "platform/FolderClaim.h"
#include "platform/RunFlags.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>
#include <QUuid>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corbelia {

namespace {

int lockDescriptor = -1;

// Takes the one-copy lock. None means the caller may go on; a value is the
// process id of the copy that holds it (0 when it cannot be read).
std::optional<qint32> takeLibraryLock(const QString& dataDir)
{
    if (lockDescriptor >= 0) return std::nullopt;
    const QByteArray path = QFile::encodeName(dataDir + QStringLiteral("/app.lock"));
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return std::nullopt;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        if (::ftruncate(fd, 0) == 0) {
            const QByteArray pid = QByteArray::number(static_cast<int>(::getpid())) + '\n';
            ssize_t written = ::pwrite(fd, pid.constData(), static_cast<size_t>(pid.size()), 0);
            (void)written;
        }
        lockDescriptor = fd;
        return std::nullopt;
    }
    const int error = errno;
    char buffer[16];
    const ssize_t n = ::pread(fd, buffer, sizeof buffer, 0);
    ::close(fd);
    if (error != EWOULDBLOCK) return std::nullopt;
    const QString text = QString::fromUtf8(buffer, n > 0 ? static_cast<qsizetype>(n) : 0).trimmed();
    if (text.isEmpty()) return 0;
    // A decimal 32-bit integer with an optional sign, digits only.
    qsizetype i = 0;
    if (text[0] == u'+' || text[0] == u'-') i = 1;
    if (i >= text.size()) return 0;
    for (qsizetype j = i; j < text.size(); ++j)
        if (text[j] < u'0' || text[j] > u'9') return 0;
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? value : 0;
}

bool makeFolder(const QString& path)
{
    return QDir().mkpath(path) && QFileInfo(path).isDir();
}

// The root held a library the person has: the one last chosen, one a
// running window holds open, or one whose space folder is still there. The
// last answers where neither the settings nor the session bus are at hand
// (a tool server started by a service, over ssh, in a container).
bool isKnownLibrary(const QString& root)
{
    const QString chosen = Defaults::shared().string(QStringLiteral("libraryPath"));
    if (!chosen.isEmpty() && QDir::cleanPath(chosen) == QDir::cleanPath(root)) return true;
    const QFileInfo space(root + QStringLiteral("/My Space"));
    if (space.isDir() && !space.isSymLink()) return true;
    return FolderClaim::isClaimed(root);
}

} // namespace

bool Library::hasDatabase() const
{
    return QFileInfo::exists(databasePath());
}

void Library::readAhead()
{
    if (m_db || isToolServer()) return;
    m_early = std::make_unique<EarlySnapshot>(databasePath(), &m_work->pool());
}

void Library::open()
{
    // Taken at once, so that it ends with this open however it ends.
    const std::unique_ptr<EarlySnapshot> early = std::move(m_early);
    const QString libraryName = name();
    // The tool server never makes a data folder: only a window sets a
    // library up. Where the root held a library the person has, its folder
    // was removed, and an empty database in its place would answer as an
    // empty library and take the tool server's changes to nowhere; any other
    // root is no library yet, and the tools find nothing in it. Asked before
    // the root is judged missing, which a root with its own folders but no
    // database is.
    if (isToolServer() && !QFileInfo::exists(m_dataDir) && !QFileInfo(m_dataDir).isSymLink()) {
        if (QFileInfo(m_root).isDir() && isKnownLibrary(m_root))
            setLoadError(dataFolderGoneSentence(libraryName));
        else if (isMissing())
            setLoadError(QStringLiteral("Can’t find the library “") + libraryName + QStringLiteral("”."));
        return;
    }
    if (isMissing()) {
        setLoadError(QStringLiteral("Can’t find the library “") + libraryName + QStringLiteral("”."));
        return;
    }
    const auto fail = [&](const QString& why) {
        setLoadError(QStringLiteral("Couldn’t open the library “") + libraryName + QStringLiteral("”."));
        log(QStringLiteral("Library failed to open: ") + why);
    };
    // Nor a database: a data folder without one held a library whose
    // database file alone went (removed by hand, or by a sync tool), and a
    // new empty one would answer as an empty library. Each call asks again,
    // so a database put back opens.
    if (isToolServer() && !hasDatabase()) {
        fail(QStringLiteral("its database is missing"));
        return;
    }
    if (!makeFolder(m_dataDir)) {
        fail(QStringLiteral("couldn’t create ") + m_dataDir);
        return;
    }
    ::chmod(QFile::encodeName(m_dataDir).constData(), 0700);
    if (!isToolServer()) {
        if (std::optional<qint32> holder = takeLibraryLock(m_dataDir)) {
            setHeldBy(holder);
            setLoadError(QStringLiteral("“") + libraryName + QStringLiteral("” is open in another copy of Corbelia."));
            return;
        }
    }
    for (const char* sub : {"thumbs", "shots", "Trash"}) {
        const QString folder = m_dataDir + u'/' + QString::fromLatin1(sub);
        if (!makeFolder(folder)) {
            fail(QStringLiteral("couldn’t create ") + folder);
            return;
        }
    }
    std::unique_ptr<SQLite> connection;
    try {
        connection = std::make_unique<SQLite>(databasePath());
        makeSchema(*connection);
        if (!isToolServer()) {
            auto rows = connection->query<QString>(QStringLiteral("SELECT id FROM spaces LIMIT 1"), {},
                                                   [](SQLite::Statement& s) { return s.string(0); });
            if (rows.empty()) {
                const QString folder = m_root + QStringLiteral("/My Space");
                if (!makeFolder(folder)) {
                    fail(QStringLiteral("couldn’t create ") + folder);
                    return;
                }
                connection->run(QStringLiteral("INSERT INTO spaces (id, slug, name, mode, folder, created_at) "
                                               "VALUES (?, ?, ?, 'local', ?, ?)"),
                                {QUuid::createUuid().toString(QUuid::WithoutBraces).toLower(), "personal", "My Space",
                                 "My Space", Date::now()});
            }
        }
    } catch (const SQLite::Failure& failure) {
        fail(failure.description());
        return;
    }
    m_db = std::move(connection);
    Q_EMIT dbChanged();
    QStringList lockFiles;
    QSet<QString> editCopies;
    try {
        // The load reads on a connection of its own, which one thread at a
        // time uses: no column of its rows then takes the lock of a
        // connection that threads share. Nothing is written on the
        // library's connection in between, so both see the same rows.
        // It reads the file just opened, never one kept from before; the
        // rows read ahead count only while that file is the one read and
        // nothing was committed to it since.
        m_mainReader->reset();
        std::optional<Snapshot> read = early ? early->take(databasePath()) : std::nullopt;
        if (!read) {
            SQLite* reader = m_mainReader->get(databasePath());
            read = Snapshot::read(reader ? *reader : *m_db, &m_work->pool());
        }
        Snapshot snapshot = std::move(*read);
        lockFiles = std::move(snapshot.lockFiles);
        editCopies = std::move(snapshot.editCopies);
        reload(std::move(snapshot));
    } catch (const SQLite::Failure& failure) {
        fail(failure.description());
        return;
    }
    m_cardCaches.readNativeShots(m_dataDir + QStringLiteral("/shots"));
    setLoadError(std::nullopt);
    if (!isToolServer()) startServices(lockFiles, editCopies);
}

void Library::startServices(const QStringList& lockFiles, const QSet<QString>& editCopies)
{
    // Told on the bus as well as by the lock file, which goes if the data
    // folder is removed under the window.
    FolderClaim::claim(m_root);
    UndoJournal::shared().start(*this);
    m_upkeep->removeLockFiles(lockFiles);
    m_upkeep->checkOfficeThumbnails();
    m_upkeep->startUpkeep();
    m_housekeeping->runHousekeeping(true, editCopies);
    if (SearchIndexing* index = SearchIndexing::current()) index->start(*this);
    startWatching();
    if (LinkCaptures* captures = LinkCaptures::current()) captures->resumeMissing();
}

} // namespace corbelia
