#include "platform/DistributedNotifications.h"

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
    return bus.send(signal);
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
    // Only processes of this user may make the library reload.
    QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusConnectionInterface* busInterface = bus.interface();
    if (!busInterface) return;
    QDBusReply<uint> uid = busInterface->serviceUid(message.service());
    if (!uid.isValid() || uid.value() != static_cast<uint>(getuid())) return;
    Q_EMIT received(args[0].toString(), args[1].toString());
}

} // namespace corbelia
