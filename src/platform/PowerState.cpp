/*
 * Tells whether the power-saver profile is active, asked over the system D-Bus, and whether a
 * thermal zone has reached one of its limits, read from sysfs. Both look afresh at each call,
 * block the calling thread while they do, and answer false when they cannot find out.
 */
#include "platform/PowerState.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDir>
#include <QFile>

namespace corbelia {

namespace {

QString readTrimmed(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromLatin1(file.readAll()).trimmed();
}

} // namespace

bool lowPowerMode()
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) return false;
    QDBusInterface properties(QStringLiteral("net.hadess.PowerProfiles"), QStringLiteral("/net/hadess/PowerProfiles"),
                              QStringLiteral("org.freedesktop.DBus.Properties"), bus);
    if (!properties.isValid()) return false;
    // In milliseconds: a service that does not answer holds the caller for half a second at most.
    properties.setTimeout(500);
    const QDBusReply<QVariant> reply = properties.call(QStringLiteral("Get"), QStringLiteral("net.hadess.PowerProfiles"),
                                                       QStringLiteral("ActiveProfile"));
    return reply.isValid() && reply.value().toString() == u"power-saver";
}

bool runsHot()
{
    const QDir zones(QStringLiteral("/sys/class/thermal"));
    for (const QString& zone : zones.entryList({QStringLiteral("thermal_zone*")}, QDir::Dirs | QDir::System)) {
        const QString base = zones.filePath(zone) + u'/';
        bool ok = false;
        // Sysfs gives temperatures and limits in thousandths of a degree Celsius, so 95000 against
        // a limit of 90000 counts as hot.
        const qint64 temp = readTrimmed(base + QStringLiteral("temp")).toLongLong(&ok);
        if (!ok || temp <= 0) continue;
        for (int trip = 0; trip < 32; ++trip) {
            const QString type = readTrimmed(base + QStringLiteral("trip_point_%1_type").arg(trip));
            // Trip points are numbered from 0, so the first one without a type ends the list.
            if (type.isEmpty()) break;
            // Other types, such as "active", which turns on a fan, do not count as hot.
            if (type != u"passive" && type != u"hot" && type != u"critical") continue;
            const qint64 limit = readTrimmed(base + QStringLiteral("trip_point_%1_temp").arg(trip)).toLongLong(&ok);
            if (ok && limit > 0 && temp >= limit) return true;
        }
    }
    return false;
}

} // namespace corbelia
