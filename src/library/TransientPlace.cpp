#include "library/TransientPlace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <sys/statvfs.h>

namespace corbelia {

namespace {

// The real path of a folder with a trailing "/", or none when it is missing.
QString folderPrefix(const QString& folder)
{
    if (folder.isEmpty()) return {};
    const QString real = QFileInfo(folder).canonicalFilePath();
    return (real.isEmpty() ? QDir::cleanPath(folder) : real) + u'/';
}

bool onReadOnlyVolume(const QString& path)
{
    struct statvfs info;
    return ::statvfs(QFile::encodeName(path).constData(), &info) == 0 && (info.f_flag & ST_RDONLY) != 0;
}

} // namespace

bool isTransientPlace(const QString& path)
{
    const QString resolved = QFileInfo(path).canonicalFilePath();
    const QString real = resolved.isEmpty() ? QDir::cleanPath(path) : resolved;
    if (real.startsWith(folderPrefix(QDir::tempPath()))) return true;
    // The freedesktop trash: the home trash lies in the data folder below;
    // other volumes keep "$top/.Trash/$uid" or "$top/.Trash-$uid".
    if (real.contains(QStringLiteral("/.Trash/")) || real.contains(QStringLiteral("/.Trash-"))) return true;
    const QString home = folderPrefix(QDir::homePath());
    for (const QString& own : {QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation),
                               QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation),
                               home + QStringLiteral(".local/share"), home + QStringLiteral(".config")})
        if (!own.isEmpty() && real.startsWith(folderPrefix(own))) return true;
    return onReadOnlyVolume(real);
}

} // namespace corbelia
