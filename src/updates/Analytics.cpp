#include "updates/Analytics.h"

#include "platform/Defaults.h"

namespace corbelia {

Analytics::Analytics()
{
    m_allowed = qEnvironmentVariableIsEmpty("CORBELIA_LIBRARY") && !qEnvironmentVariableIsSet("CORBELIA_DRIVER");
}

Analytics& Analytics::shared()
{
    static Analytics* analytics = new Analytics;
    return *analytics;
}

void Analytics::track(const QString& name, const QVariantMap& properties)
{
    if (!m_allowed || Defaults::shared().boolean(QStringLiteral("shareUsageOff"), false)) return;
    m_pending.push_back({name, properties});
    Q_EMIT tracked(name, properties);
}

void Analytics::start()
{
    m_started = true;
}

void Analytics::discardPending()
{
    m_pending.clear();
}

void openFeedback()
{
    Analytics::shared().track(QStringLiteral("feedback_opened"));
}

} // namespace corbelia
