/*
 * Tries the plain name, then numbered ones, until neither a file nor a link lies there.
 */
#include "platform/FreeName.h"

#include <QDir>
#include <QFileInfo>

namespace corbelia {

QString freeFileName(const QString& folder, const QString& name)
{
    const QDir dir(folder);
    // Only the last dot counts, and not a leading one: "a.tar.gz" becomes "a.tar (1).gz", while
    // ".profile" has no extension and becomes ".profile (1)".
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString base = dot > 0 ? name.left(dot) : name;
    const QString extension = dot > 0 ? name.mid(dot + 1) : QString();
    QString candidate = dir.filePath(name);
    // A dangling link counts as taken: writing there would follow it.
    for (int n = 1; QFileInfo::exists(candidate) || QFileInfo(candidate).isSymLink(); ++n)
        candidate = dir.filePath(base + QStringLiteral(" (") + QString::number(n) + QLatin1Char(')') +
                                 (extension.isEmpty() ? QString() : QLatin1Char('.') + extension));
    return candidate;
}

} // namespace corbelia
