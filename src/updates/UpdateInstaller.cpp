/*
 * Decides whether the running copy is a single file that can be swapped or belongs to the package
 * manager, and carries out or words the matching step. target makes that choice; swap then
 * replaces the file, while packageFile and packageCommand supply the name and the command for the
 * other case.
 */
#include "updates/UpdateInstaller.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include <cstdio>

namespace corbelia {

UpdateInstaller::Target UpdateInstaller::target(const QProcessEnvironment& environment, const QString& program)
{
    const QString image = environment.value(QStringLiteral("APPIMAGE"));
    if (!image.isEmpty() && QFileInfo(image).isAbsolute()) return {Target::Kind::swap, image};
    QDir folder = QFileInfo(program).absoluteDir();
    // Looks in the program's own folder and up to three above it, stopping early when there is no
    // parent to go to.
    for (int up = 0; up < 4; ++up) {
        if (folder.exists(QStringLiteral("CMakeCache.txt"))) return {Target::Kind::swap, QFileInfo(program).absoluteFilePath()};
        if (!folder.cdUp()) break;
    }
    return {Target::Kind::package, {}};
}

std::optional<QString> UpdateInstaller::swap(const QString& update, const QString& path)
{
    const QFileInfo old(path);
    // The staged copy lies in the same folder, since a rename replaces a file in one step only
    // within one file system: /opt/app is staged as /opt/.app.update.
    const QString staged = old.absolutePath() + QStringLiteral("/.") + old.fileName() + QStringLiteral(".update");
    // QFile::copy refuses to overwrite, so a leftover from an interrupted attempt would block this
    // one.
    QFile::remove(staged);
    if (!QFile::copy(update, staged)) return QStringLiteral("The update couldn’t be written beside ") + path + u'.';
    const QFileDevice::Permissions permissions =
        old.exists() ? QFile::permissions(path)
                     : (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                        QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                        QFileDevice::ExeOther);
    QFile::setPermissions(staged, permissions);
    // QFile::rename would refuse an existing target; std::rename replaces it on this platform.
    if (std::rename(QFile::encodeName(staged).constData(), QFile::encodeName(path).constData()) != 0) {
        QFile::remove(staged);
        return QStringLiteral("The update couldn’t take the place of ") + path + u'.';
    }
    return std::nullopt;
}

QString UpdateInstaller::packageCommand(const QString& update)
{
    // Quoted for a shell: the person pastes it into a terminal.
    QString quoted = update;
    // A single quote cannot stand inside single quotes, so each closes the string, adds an escaped
    // quote and opens it again: it's becomes 'it'\''s'.
    quoted.replace(u'\'', QStringLiteral("'\\''"));
    quoted = u'\'' + quoted + u'\'';
    // The update is a Debian package: apt installs what it depends on too,
    // dpkg alone where there is no apt.
    if (!QStandardPaths::findExecutable(QStringLiteral("apt")).isEmpty()) return QStringLiteral("sudo apt install ") + quoted;
    return QStringLiteral("sudo dpkg -i ") + quoted;
}

std::optional<QString> UpdateInstaller::packageFile(const QString& version)
{
    // The version comes from the feed and becomes part of a path.
    static const QRegularExpression debian(QStringLiteral("^[0-9][A-Za-z0-9.+~-]*$"));
    // No slash passes the pattern, so the name stays within one folder: "1.5" is taken, "../x" and
    // an empty version are not.
    if (!debian.match(version).hasMatch()) return std::nullopt;
    return QStringLiteral(CORBELIA_PACKAGE_NAME "_") + version + QStringLiteral("_" CORBELIA_PACKAGE_ARCH ".deb");
}

} // namespace corbelia
