/*
 * Checks item links and passes them between running copies as the text "<pid> <link>" in a
 * notification. Sender and receiver both check the link through itemID, so a change to the
 * accepted form affects both ends. fromArguments returns the whole link rather than its id, the
 * form handOver takes.
 */
#include "app/ItemLinks.h"

#include "platform/DistributedNotifications.h"

#include <QCoreApplication>
#include <QUrl>

namespace corbelia {

std::optional<QString> ItemLinks::itemID(const QString& link)
{
    if (link.size() > 64 + longestID * 3) return std::nullopt;
    const QUrl url(link, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QStringLiteral("corbelia") || url.host() != QStringLiteral("item") ||
        !url.userInfo().isEmpty() || url.port() != -1 || url.hasQuery() || url.hasFragment())
        return std::nullopt;
    // Decoded before the checks below, so "a%2Fb" becomes "a/b" and is refused for its slash.
    const QString path = url.path(QUrl::FullyDecoded);
    if (!path.startsWith(u'/')) return std::nullopt;
    const QString id = path.mid(1);
    if (id.isEmpty() || id.size() > longestID || id == QStringLiteral(".") || id == QStringLiteral("..") ||
        !id.isValidUtf16())
        return std::nullopt;
    for (const QChar c : id)
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format || c.isSpace() ||
            c == u'/' || c == u'\\')
            return std::nullopt;
    return id;
}

std::optional<QString> ItemLinks::fromArguments(const QStringList& arguments)
{
    for (qsizetype i = 1; i < arguments.size(); ++i)
        if (arguments[i].startsWith(QStringLiteral("corbelia:")) && itemID(arguments[i])) return arguments[i];
    return std::nullopt;
}

bool ItemLinks::handOver(qint32 pid, const QString& link)
{
    if (pid < 1 || !itemID(link)) return false;
    return DistributedNotifications::shared().post(QString::fromLatin1(openNotification),
                                                   QString::number(pid) + u' ' + link);
}

void ItemLinks::listen(QObject* context, std::function<void(const QUrl& link)> open)
{
    const QString self = QString::number(QCoreApplication::applicationPid());
    DistributedNotifications::shared().observe(
        QString::fromLatin1(openNotification), context, [self, open = std::move(open)](const QString& object) {
            // "<pid> <link>": another copy of this user may have sent anything.
            const qsizetype space = object.indexOf(u' ');
            if (space < 0 || object.left(space) != self) return;
            const QString link = object.mid(space + 1);
            if (itemID(link)) open(QUrl(link, QUrl::StrictMode));
        });
}

} // namespace corbelia
