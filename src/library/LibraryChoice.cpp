// Which library folder opens, and the switch to another one.

#include "library/LibraryChoice.h"

#include "library/AppControl.h"
#include "library/Library.h"
#include "platform/Defaults.h"
#include "platform/RunFlags.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace corbelia {

namespace {

// Set by switchLibrary, emptied by cancelLibrarySwitch or relaunchForLibrary. While it is empty, a
// quit starts no new copy.
std::optional<QString> pendingSwitchTarget;

// Only a leading "~" alone or "~/" is expanded: "~/Books" becomes the home path plus "/Books",
// while "~ann/Books" comes back unchanged.
QString expandTilde(const QString& path)
{
    if (path == u"~") return QDir::homePath();
    if (path.startsWith(QStringLiteral("~/"))) return QDir::homePath() + path.mid(1);
    return path;
}

// Compares by text only: "/a/b/" and "/a/./b" both give "/a/b", but symbolic links are not
// resolved, so two routes to one folder can still differ.
QString standardized(const QString& path)
{
    QString clean = QDir::cleanPath(path);
    return clean;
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
    // A root named by the environment is never reported missing, whatever is on disk.
    if (!qEnvironmentVariable("CORBELIA_LIBRARY").isEmpty()) return false;
    if (standardized(m_root) == standardized(defaultFolder())) return false;
    QFileInfo info(m_root);
    // A folder that is there still counts as missing when it holds other files and no library
    // database.
    if (info.exists() && info.isDir()) return !canHoldLibrary(m_root);
    return true;
}

bool Library::canHoldLibrary(const QString& folder)
{
    if (standardized(folder) == standardized(defaultFolder())) return true;
    if (QFileInfo::exists(folder + QStringLiteral("/.corbelia/library.sqlite"))) return true;
    QDir dir(folder);
    if (dir.exists() && QFileInfo(folder).isReadable()) {
        // Hidden entries are listed but tolerated, so a folder holding only ".DS_Store" passes,
        // while one "notes.txt" rules it out.
        const QStringList entries =
            dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QString& e : entries)
            if (!e.startsWith(u'.')) return false;
        return true;
    }
    // A listing that fails: only a folder still to be made can hold a library.
    return !QFileInfo::exists(folder) && !QFileInfo(folder).isSymLink();
}

std::optional<QString> pendingLibrarySwitch()
{
    return pendingSwitchTarget;
}

void Library::switchLibrary(const std::optional<QString>& folder)
{
    // Stored before the quit is asked for, because relaunchForLibrary reads it on the way out.
    pendingSwitchTarget = folder ? *folder : defaultFolder();
    if (AppControl* app = AppControl::current())
        app->requestTerminate();
    else
        QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
}

void cancelLibrarySwitch()
{
    pendingSwitchTarget.reset();
}

void relaunchForLibrary()
{
    if (!pendingSwitchTarget) return;
    const QString target = *pendingSwitchTarget;
    // Emptied once copied, so a second call returns at the check above and starts no second copy.
    pendingSwitchTarget.reset();
    // The default folder is stored as no key at all, which lets defaultLibraryRoot fall through to
    // it.
    if (standardized(target) == standardized(Library::defaultFolder()))
        Defaults::shared().remove(QStringLiteral("libraryPath"));
    else
        Defaults::shared().set(QStringLiteral("libraryPath"), target);
    // Written out now, since the new copy reads the choice from its own process.
    Defaults::shared().sync();
    // CORBELIA_LIBRARY would win over the stored choice in defaultLibraryRoot, so the new copy
    // must not inherit it.
    const QString opener = isBackgroundRun()
                               ? QStringLiteral("env -u CORBELIA_DRIVER -u CORBELIA_LIBRARY CORBELIA_BACKGROUND=1")
                               : QStringLiteral("env -u CORBELIA_LIBRARY");
    // "kill -0" sends no signal and only tests that the process exists, so the shell polls every
    // 0.1 s until this copy is gone. The application path arrives as "$0", so spaces in it need no
    // escaping.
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
