#include "updates/Updates.h"

#include "platform/Defaults.h"

namespace corbelia {

Updates& Updates::shared()
{
    static Updates* updates = new Updates;
    return *updates;
}

void Updates::start()
{
    m_wanted = !qEnvironmentVariableIsEmpty("CORBELIA_FEED_URL") ||
               (qEnvironmentVariableIsEmpty("CORBELIA_LIBRARY") && !qEnvironmentVariableIsSet("CORBELIA_DRIVER"));
    // No updater is built into this copy yet, so updates stay off.
    m_on = false;
    Q_EMIT changed();
}

QString Updates::menuTitle() const
{
    if (m_phase == Phase::ready)
        return m_version.isEmpty() ? QStringLiteral("Update Corbelia…")
                                   : QStringLiteral("Update to Corbelia ") + m_version + QStringLiteral("…");
    return QStringLiteral("Check for Updates…");
}

void Updates::checkNow()
{
    if (!m_on) return;
    m_userAsked = true;
}

bool Updates::channel() const
{
    if (qEnvironmentVariableIsSet("CORBELIA_CHANNEL"))
        return qEnvironmentVariable("CORBELIA_CHANNEL") == QStringLiteral("working-title");
    return Defaults::shared().boolean(QStringLiteral("updates.workingTitle"), false);
}

void Updates::setEarlyBuilds(bool on)
{
    Defaults::shared().set(QStringLiteral("updates.workingTitle"), on);
    Q_EMIT changed();
}

void Updates::setPhaseForTesting(Phase phase, const QString& version)
{
    m_phase = phase;
    m_version = version;
    Q_EMIT changed();
}

} // namespace corbelia
