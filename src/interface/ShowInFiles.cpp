/*
 * Asks the file manager over the session bus to select the files, falling back to opening a
 * folder.
 */
#include "interface/ShowInFiles.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace corbelia {

void showInFiles(const QStringList& paths)
{
    QStringList urls;
    for (const QString& path : paths) urls.append(QUrl::fromLocalFile(path).toString());
    // The freedesktop file manager interface shows the items selected in one window.
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << urls << QString();
    // Blocks the caller for up to 3000 ms; an error or a timeout comes back as another message
    // type. An empty list has no first path to fall back on.
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 3000);
    if (reply.type() == QDBusMessage::ReplyMessage || paths.isEmpty()) return;
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(paths.front()).absolutePath()));
}

} // namespace corbelia
