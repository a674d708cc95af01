#include "platform/PlatformWords.h"

#include <QList>
#include <utility>

namespace corbelia {

QString platformWords(const QString& text)
{
    static const QList<std::pair<QString, QString>> table = {
        {QStringLiteral("Use Finder’s Version"), QStringLiteral("Use the Version in Files")},
        {QStringLiteral("Show in Finder"), QStringLiteral("Show in Files")},
        {QStringLiteral("open it from Finder"), QStringLiteral("open it from Files")},
        {QStringLiteral("in Finder’s Get Info"), QStringLiteral("in its Properties in Files")},
        {QStringLiteral("Finder’s version"), QStringLiteral("the version in Files")},
        {QStringLiteral("in Finder"), QStringLiteral("in Files")},
        {QStringLiteral("Finder"), QStringLiteral("Files")},
        {QStringLiteral("from iCloud"), QStringLiteral("from the cloud")},
        {QStringLiteral("the Mac"), QStringLiteral("this computer")},
        {QStringLiteral("this Mac"), QStringLiteral("this computer")},
        {QStringLiteral("This Mac"), QStringLiteral("This computer")},
        {QStringLiteral("⌘Z"), QStringLiteral("Ctrl+Z")},
        {QStringLiteral("⌘ + scroll"), QStringLiteral("Ctrl + scroll")},
        {QStringLiteral("⌘-click"), QStringLiteral("Ctrl-click")},
    };
    QString out = text;
    for (const auto& [from, to] : table) out.replace(from, to);
    return out;
}

} // namespace corbelia
