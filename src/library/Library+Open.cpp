// Choosing, preparing, locking and opening the library folder.

#include "library/Library.h"

#include "library/Housekeeping.h"
#include "library/Upkeep.h"

#include "platform/Log.h"
#include "library/LibraryServices.h"
#include "library/SQLite.h"
#include "library/UndoJournal.h"
#include "platform/Defaults.h"
#include "platform/RunFlags.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QProcess>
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
std::optional<QString> pendingSwitchTarget;

QString expandTilde(const QString& path)
{
    if (path == u"~") return QDir::homePath();
    if (path.startsWith(QStringLiteral("~/"))) return QDir::homePath() + path.mid(1);
    return path;
}

QString standardized(const QString& path)
{
    QString clean = QDir::cleanPath(path);
    return clean;
}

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

} // namespace

QString defaultLibraryRoot()
{
    const QString env = qEnvironmentVariable("CORBELIA_LIBRARY");
    if (!env.isEmpty()) return QDir::cleanPath(expandTilde(env));
    const QString chosen = Defaults::shared().string(QStringLiteral("libraryPath"));
    if (!chosen.isEmpty()) return QDir::cleanPath(chosen);
    return Library::defaultFolder();
}

QString Library::defaultFolder()
{
    return QDir::homePath() + QStringLiteral("/Corbelia");
}

bool Library::isMissing() const
{
    if (!qEnvironmentVariable("CORBELIA_LIBRARY").isEmpty()) return false;
    if (standardized(m_root) == standardized(defaultFolder())) return false;
    QFileInfo info(m_root);
    if (info.exists() && info.isDir()) return !canHoldLibrary(m_root);
    return true;
}

bool Library::canHoldLibrary(const QString& folder)
{
    if (standardized(folder) == standardized(defaultFolder())) return true;
    if (QFileInfo::exists(folder + QStringLiteral("/.corbelia/library.sqlite"))) return true;
    QDir dir(folder);
    if (dir.exists() && QFileInfo(folder).isReadable()) {
        const QStringList entries =
            dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QString& e : entries)
            if (!e.startsWith(u'.')) return false;
        return true;
    }
    // A listing that fails: only a folder still to be made can hold a library.
    return !QFileInfo::exists(folder) && !QFileInfo(folder).isSymLink();
}

bool Library::hasDatabase() const
{
    return QFileInfo::exists(databasePath());
}

void Library::open()
{
    const QString libraryName = name();
    if (isMissing()) {
        setLoadError(QStringLiteral("Can’t find the library “") + libraryName + QStringLiteral("”."));
        return;
    }
    const auto fail = [&](const QString& why) {
        setLoadError(QStringLiteral("Couldn’t open the library “") + libraryName + QStringLiteral("”."));
        log(QStringLiteral("Library failed to open: ") + why);
    };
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
    try {
        refresh();
    } catch (const SQLite::Failure& failure) {
        fail(failure.description());
        return;
    }
    m_nativeShots.clear();
    const QStringList shots = QDir(m_dataDir + QStringLiteral("/shots")).entryList(QDir::Files | QDir::Hidden);
    for (const QString& shot : shots)
        if (shot.endsWith(QStringLiteral(".jpg")) && !shot.startsWith(u'.')) m_nativeShots.insert(shot.chopped(4));
    setLoadError(std::nullopt);
    if (!isToolServer()) startServices();
}

void Library::startServices()
{
    UndoJournal::shared().start(*this);
    m_upkeep->removeLockFiles();
    checkOfficeThumbnails();
    m_upkeep->startUpkeep();
    m_housekeeping->runHousekeeping(true);
    if (auto& start = LibraryServices::shared().startIndex) start(*this);
    startWatching();
    if (auto& resume = LibraryServices::shared().resumeMissingLinks) resume();
}

void Library::checkOfficeThumbnails()
{
    const QString key = QStringLiteral("officeThumbnails.v3.") + m_root;
    if (Defaults::shared().boolean(key)) return;
    QStringList thumbs;
    for (const Node& n : std::as_const(m_nodes)) {
        if (n.kind != NodeKind::file) continue;
        if (n.hasExtension(QLatin1StringView("docx")) || n.hasExtension(QLatin1StringView("xlsx")) ||
            n.hasExtension(QLatin1StringView("pptx")))
            thumbs.push_back(thumbURL(n.id));
    }
    m_work->pool().start([thumbs, key] {
        for (const QString& thumb : thumbs) {
            QFileInfo info(thumb);
            if (!info.exists()) continue;
            if (info.size() == 0) {
                QFile::remove(thumb);
                continue;
            }
            QImageReader reader(thumb);
            const QSize size = reader.size();
            if (size.isValid() && size.width() != 1040) QFile::remove(thumb);
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [key] { Defaults::shared().set(key, true); }, Qt::QueuedConnection);
    });
}

std::optional<QString> Library::pendingSwitch()
{
    return pendingSwitchTarget;
}

void Library::switchLibrary(const std::optional<QString>& folder)
{
    pendingSwitchTarget = folder ? *folder : defaultFolder();
    if (const auto& terminate = LibraryServices::shared().requestTerminate)
        terminate();
    else
        QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
}

void Library::cancelSwitch()
{
    pendingSwitchTarget.reset();
}

void Library::relaunchForLibrary()
{
    if (!pendingSwitchTarget) return;
    const QString target = *pendingSwitchTarget;
    pendingSwitchTarget.reset();
    if (standardized(target) == standardized(defaultFolder()))
        Defaults::shared().remove(QStringLiteral("libraryPath"));
    else
        Defaults::shared().set(QStringLiteral("libraryPath"), target);
    Defaults::shared().sync();
    const QString opener = isBackgroundRun()
                               ? QStringLiteral("env -u CORBELIA_DRIVER -u CORBELIA_LIBRARY CORBELIA_BACKGROUND=1")
                               : QStringLiteral("env -u CORBELIA_LIBRARY");
    const QString script = QStringLiteral("while kill -0 ") + QString::number(QCoreApplication::applicationPid()) +
                           QStringLiteral(" 2>/dev/null; do sleep 0.1; done; ") + opener + QStringLiteral(" \"$0\"");
    // The new copy outlives this one and whatever started it, so it keeps
    // none of its standard channels (a closed pipe would end it).
    QProcess relaunch;
    relaunch.setProgram(QStringLiteral("/bin/sh"));
    relaunch.setArguments({QStringLiteral("-c"), script, QCoreApplication::applicationFilePath()});
    relaunch.setStandardInputFile(QProcess::nullDevice());
    relaunch.setStandardOutputFile(QProcess::nullDevice());
    relaunch.setStandardErrorFile(QProcess::nullDevice());
    relaunch.startDetached();
}

} // namespace corbelia
