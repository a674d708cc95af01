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

QString Updates::entryTitle() const
{
    return isReady() ? menuTitle() : QStringLiteral("Check for updates…");
}

void Updates::checkNow()
{
    // Without an updater there is nothing to check with.
    if (!m_on) return;
    if (isReady()) {
        showReadyPanel();
        return;
    }
    m_userAsked = true;
}

void Updates::checkInBackground()
{
    // Only an updater checks; there is none while updates are off.
}

void Updates::showReadyPanel()
{
    if (!isReady()) return;
    dismissToast();
    setPanel(Panel{Panel::Kind::ready, m_waitingNotes.value_or(defaultNotes(m_version))});
}

void Updates::restartNow()
{
    // Installing needs the updater that downloaded the update.
    if (!m_on) return;
}

void Updates::preview(bool updated, const QString& version)
{
    const std::optional<ReleaseNotes> notes = ReleaseNotes::find(version);
    if (!notes) return;
    if (updated) {
        setPanel(Panel{Panel::Kind::updated, *notes});
        return;
    }
    m_waitingNotes = notes;
    setPhase(Phase::ready, version);
    setPanel(Panel{Panel::Kind::ready, *notes});
}

void Updates::setPanel(const std::optional<Panel>& panel)
{
    if (m_panel == panel) return;
    m_panel = panel;
    Q_EMIT changed();
}

ReleaseNotes Updates::defaultNotes(const QString& version)
{
    ReleaseNotes notes;
    notes.version = version;
    notes.headline = QStringLiteral("A new version of Corbelia");
    notes.items = {{QStringLiteral("arrow.down.circle"), QStringLiteral("Ready to install"),
                    QStringLiteral("It’s downloaded and checked. Everything it changes is on the website’s What’s New.")}};
    return notes;
}

void Updates::dismissToast()
{
    // The controller's toasts come with its updater; none is shown yet.
    m_toast.reset();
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

void Updates::setPhase(Phase phase, const QString& version)
{
    if (m_phase == phase && m_version == version) return;
    m_phase = phase;
    m_version = version;
    Q_EMIT changed();
}

void Updates::setPhaseForTesting(Phase phase, const QString& version)
{
    setPhase(phase, version);
}

} // namespace corbelia
