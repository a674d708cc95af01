#include "library/FolderFailure.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <unistd.h>

namespace corbelia {

QString unchangeableIn(const QString& folder, const QString& sentence)
{
    // The promise of a retry, which cannot help, is taken off.
    static const QLatin1StringView retry(" Try again.");
    static const QString keepTrying = QStringLiteral(" It’ll keep trying while the page is open.");
    const QString said = sentence.endsWith(retry)        ? sentence.chopped(retry.size())
                         : sentence.endsWith(keepTrying) ? sentence.chopped(keepTrying.size())
                                                         : sentence;
    return said + QStringLiteral(" The folder “") + QDir(folder).dirName() + QStringLiteral("” can’t be changed.");
}

QString failureIn(const QString& folder, const QString& sentence)
{
    // Asked after the failure, of the folder itself: a full disk or a
    // moment's trouble leaves it writable, and the sentence as it was.
    if (folder.isEmpty() || ::access(QFile::encodeName(folder).constData(), W_OK) == 0 ||
        (errno != EROFS && errno != EACCES))
        return sentence;
    return unchangeableIn(folder, sentence);
}

} // namespace corbelia
