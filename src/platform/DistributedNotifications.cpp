#include "platform/DistributedNotifications.h"

#include "platform/Log.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <unistd.h>

namespace corbelia {

DistributedNotifications& DistributedNotifications::shared()
{
    static DistributedNotifications* instance = new DistributedNotifications;
    return *instance;
}

bool DistributedNotifications::post(const QString& name, const QString& object)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(path), QString::fromLatin1(interface),
                                                     QString::fromLatin1(member));
    signal << name << object;
    if (!bus.send(signal)) return false;
    m_posted = true;
    return true;
}

bool DistributedNotifications::flush(int timeoutMs)
{
    if (!m_posted) return true;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    // The bus handles one connection's messages in their order, so once it
    // has answered this call it has already passed on every signal sent
    // before it.
    const QDBusMessage ping = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping"));
    const QDBusMessage reply = bus.call(ping, QDBus::Block, timeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage) {
        m_posted = false;
        return true;
    }
    log(QStringLiteral("notifications: the bus did not confirm the last notices: ") + reply.errorMessage());
    return false;
}

bool DistributedNotifications::observe(const QString& name, QObject* context,
                                       std::function<void(const QString&)> handler)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    if (!m_listening) {
        m_listening = bus.connect(QString(), QString::fromLatin1(path), QString::fromLatin1(interface),
                                  QString::fromLatin1(member), this, SLOT(onMessage(QDBusMessage)));
        if (!m_listening) return false;
    }
    connect(this, &DistributedNotifications::received, context,
            [name, handler = std::move(handler)](const QString& n, const QString& object) {
                if (n == name) handler(object);
            });
    return true;
}

void DistributedNotifications::onMessage(const QDBusMessage& message)
{
    const QList<QVariant> args = message.arguments();
    if (args.size() != 2 || args[0].userType() != QMetaType::QString || args[1].userType() != QMetaType::QString)
        return;
    // A process of another user may not make the library reload. A sender
    // that has left the bus already (a tool server ends the moment it has
    // answered) can no longer be asked; the session bus is this user's own,
    // and a needless reload costs little where a lost one leaves a change
    // unseen, so its notice counts.
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (QDBusConnectionInterface* busInterface = bus.interface()) {
        const QDBusReply<uint> uid = busInterface->serviceUid(message.service());
        if (uid.isValid() && uid.value() != static_cast<uint>(getuid())) {
            log(QStringLiteral("notifications: ignored a notice from user %@"), uid.value());
            return;
        }
    }
    Q_EMIT received(args[0].toString(), args[1].toString());
}

} // namespace corbelia
