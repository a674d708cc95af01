#include "StandInWallet.h"

#include <QDBusConnection>
#include <QMetaObject>

namespace corbelia::test {

namespace {

const QString connectionName = QStringLiteral("corbelia-stand-in-wallet");
const QString serviceName = QStringLiteral("org.kde.kwalletd5");
const QString objectPath = QStringLiteral("/modules/kwalletd5");

QString place(const QString& folder, const QString& key)
{
    return folder + u'/' + key;
}

} // namespace

StandInWallet::StandInWallet() : m_service(std::make_unique<Service>())
{
    m_thread.setObjectName(QStringLiteral("stand-in wallet"));
    m_thread.start();
    m_service->moveToThread(&m_thread);
    // A connection of its own: its calls are answered on the stand-in's thread.
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName);
    // The object goes up before the name, so whoever sees the name finds the object behind it.
    // Only slots are exported, which keeps write() off the bus.
    m_serving = bus.isConnected() && bus.registerObject(objectPath, m_service.get(), QDBusConnection::ExportAllSlots) &&
                bus.registerService(serviceName);
}

StandInWallet::~StandInWallet()
{
    {
        // The inner scope lets go of this handle before the disconnect, as the connection closes
        // only with its last reference.
        QDBusConnection bus(connectionName);
        bus.unregisterService(serviceName);
        bus.unregisterObject(objectPath);
    }
    QDBusConnection::disconnectFromBus(connectionName);
    m_thread.quit();
    // A QThread must not be destroyed while it runs; the service object goes after this too, when
    // no slot can be running.
    m_thread.wait();
}

std::optional<QByteArray> StandInWallet::value(const QString& folder, const QString& key) const
{
    const std::lock_guard hold(m_service->lock);
    const auto found = m_service->entries.constFind(place(folder, key));
    if (found == m_service->entries.constEnd()) return std::nullopt;
    return found->value;
}

int StandInWallet::calls() const
{
    const std::lock_guard hold(m_service->lock);
    return m_service->calls;
}

QString StandInWallet::Service::networkWallet()
{
    const std::lock_guard hold(lock);
    ++calls;
    return QStringLiteral("kdewallet");
}

int StandInWallet::Service::open(const QString&, qlonglong, const QString&)
{
    const std::lock_guard hold(lock);
    ++calls;
    // The other slots ignore the handle they are given.
    return 7;
}

int StandInWallet::Service::close(int, bool, const QString&)
{
    const std::lock_guard hold(lock);
    ++calls;
    return 0;
}

bool StandInWallet::Service::hasFolder(int, const QString&, const QString&)
{
    const std::lock_guard hold(lock);
    ++calls;
    // Folders are not kept on their own, only as the front of an entry's place, so any folder is
    // said to exist.
    return true;
}

bool StandInWallet::Service::createFolder(int, const QString&, const QString&)
{
    const std::lock_guard hold(lock);
    ++calls;
    return true;
}

int StandInWallet::Service::entryType(int, const QString& folder, const QString& key, const QString&)
{
    const std::lock_guard hold(lock);
    ++calls;
    const auto found = entries.constFind(place(folder, key));
    return found == entries.constEnd() ? 0 : found->type;
}

QByteArray StandInWallet::Service::readEntry(int, const QString& folder, const QString& key, const QString&)
{
    const std::lock_guard hold(lock);
    ++calls;
    // A missing entry reads as empty bytes, the same as an empty one; entryType() tells them apart
    // with 0.
    return entries.value(place(folder, key)).value;
}

QString StandInWallet::Service::readPassword(int, const QString& folder, const QString& key, const QString&)
{
    const std::lock_guard hold(lock);
    ++calls;
    return QString::fromUtf8(entries.value(place(folder, key)).value);
}

int StandInWallet::Service::writeEntry(int, const QString& folder, const QString& key, const QByteArray& value, const QString&)
{
    // Takes no lock here: write() does, and a std::mutex cannot be locked twice by one thread.
    return write(folder, key, value, 2);
}

int StandInWallet::Service::writePassword(int, const QString& folder, const QString& key, const QString& value,
                                          const QString&)
{
    return write(folder, key, value.toUtf8(), 1);
}

int StandInWallet::Service::removeEntry(int, const QString& folder, const QString& key, const QString&)
{
    const std::lock_guard hold(lock);
    ++calls;
    return entries.remove(place(folder, key)) ? 0 : -1;
}

int StandInWallet::Service::write(const QString& folder, const QString& key, const QByteArray& value, int type)
{
    const std::lock_guard hold(lock);
    ++calls;
    // Replaces value and type together: a password written again through writeEntry() turns from
    // type 1 to 2.
    entries.insert(place(folder, key), Entry{value, type});
    return 0;
}

} // namespace corbelia::test
