#include "library/FolderFailure.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <unistd.h>

namespace corbelia {

QString failureIn(const QString& folder, const QString& sentence)
{
    // Asked after the failure, of the folder itself: a full disk or a
    // moment's trouble leaves it writable, and the sentence as it was.
    if (folder.isEmpty() || ::access(QFile::encodeName(folder).constData(), W_OK) == 0 ||
        (errno != EROFS && errno != EACCES))
        return sentence;
    static const QLatin1StringView retry(" Try again.");
    const QString said = sentence.endsWith(retry) ? sentence.chopped(retry.size()) : sentence;
    return said + QStringLiteral(" The folder “") + QDir(folder).dirName() + QStringLiteral("” can’t be changed.");
}

} // namespace corbelia
