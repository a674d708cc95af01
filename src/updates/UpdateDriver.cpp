/*
 * Receives the updater's callbacks and turns them into the state of the Updates object it refers
 * to: the phase, the toasts, the waiting notes and the download counters. The driver keeps no
 * state of its own, so two flags of that object steer it: m_asked lets outcomes and progress show
 * as toasts, and m_restartAsked lets a downloaded update be installed. A fresh find is answered
 * with install and downloads; once ready it is answered with dismiss and announced. A later find
 * of the same download installs it if a restart was asked for, or announces it again.
 */
#include "updates/UpdateDriver.h"

#include "platform/Log.h"
#include "platform/MainThread.h"

#include <cmath>

namespace corbelia {

namespace {

QString yes(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

const QString downloadIcon = QStringLiteral("arrow.down.circle");

} // namespace

void Updates::Driver::showUpdatePermissionRequest(std::function<void(UpdatePermission)> reply)
{
    CORBELIA_ASSERT_MAIN();
    reply(UpdatePermission{true, false});
}

void Updates::Driver::showUserInitiatedUpdateCheck()
{
    CORBELIA_ASSERT_MAIN();
    log(QStringLiteral("Updates: checking (asked)"));
    // With a restart asked for, the phase and any toast stay as they are; showUpdateFound uses up
    // the flag when the downloaded update is found again.
    if (m_owner.m_restartAsked) return;
    m_owner.setPhase(Phase::checking);
    m_owner.showToast(QStringLiteral("Checking for updates…"), std::nullopt,
                      QStringLiteral("arrow.trianglehead.2.clockwise"));
}

void Updates::Driver::showUpdateFound(const UpdateItem& item, const UpdateState& state,
                                      std::function<void(UpdateChoice)> reply)
{
    CORBELIA_ASSERT_MAIN();
    const QString& version = item.displayVersion;
    log(QStringLiteral("Updates: found ") + version + QStringLiteral(", stage ") + QString::number(state.stage) +
        QStringLiteral(", user ") + yes(state.userInitiated));
    // The waiting notes are replaced when the description can be read as notes; otherwise those of
    // an earlier find stay.
    if (const std::optional<ReleaseNotes> notes = ReleaseNotes::fromHTML(item.description, version))
        m_owner.m_waitingNotes = notes;
    // Stage 0 has nothing downloaded yet. The phase and version are set before the reply, so
    // callbacks set off by it already find Phase::downloading, which the progress methods test.
    if (state.stage == 0) {
        m_owner.setPhase(Phase::downloading, version);
        reply(UpdateChoice::install);
        return;
    }
    if (!m_owner.m_restartAsked) {
        // Already downloaded: its ready toast shows again, even for a
        // version announced before.
        reply(UpdateChoice::dismiss);
        m_owner.m_asked = false;
        m_owner.m_announced.reset();
        m_owner.announceReady(version);
        return;
    }
    // The request is used up here, so one restart request answers one find with install.
    // Phase::installing also outlasts dismissUpdateInstallation.
    m_owner.m_restartAsked = false;
    m_owner.setPhase(Phase::installing);
    m_owner.dismissToast();
    reply(UpdateChoice::install);
}

void Updates::Driver::showUpdateNotFound(const QString&, std::function<void()> acknowledge)
{
    CORBELIA_ASSERT_MAIN();
    log(QStringLiteral("Updates: not found"));
    // The flag must be read before it is cleared below; a check nobody asked for ends without a
    // toast.
    if (m_owner.m_asked)
        m_owner.showToast(QStringLiteral("Corbelia is up to date"),
                          QStringLiteral("You have ") + m_owner.versionLabel() + QStringLiteral(", the newest version."),
                          QStringLiteral("checkmark"));
    m_owner.m_asked = false;
    m_owner.setPhase(Phase::idle);
    acknowledge();
}

void Updates::Driver::showUpdaterError(const QString& error, std::function<void()> acknowledge)
{
    CORBELIA_ASSERT_MAIN();
    log(QStringLiteral("Updates: ") + error);
    // Either a check or a restart the person asked for deserves an answer. The updater's own
    // wording goes to the log, while the toast has fixed text.
    if (m_owner.m_asked || m_owner.m_restartAsked)
        m_owner.showToast(QStringLiteral("Couldn’t update Corbelia"),
                          QStringLiteral("Check your connection, then choose Check for Updates… again."),
                          QStringLiteral("exclamationmark.triangle"));
    m_owner.m_asked = false;
    m_owner.m_restartAsked = false;
    m_owner.setPhase(Phase::idle);
    acknowledge();
}

void Updates::Driver::showDownloadToast(const std::optional<QString>& description)
{
    m_owner.showToast(QStringLiteral("Downloading Corbelia ") + m_owner.m_version + QStringLiteral("…"), description,
                      downloadIcon);
}

void Updates::Driver::showDownloadInitiated()
{
    CORBELIA_ASSERT_MAIN();
    log(QStringLiteral("Updates: download started"));
    // Both counters start again, or the bytes of an earlier download would count towards this
    // one's fraction.
    m_owner.m_expected = 0;
    m_owner.m_received = 0;
    if (m_owner.m_phase == Phase::downloading && m_owner.m_asked) showDownloadToast(std::nullopt);
}

void Updates::Driver::showDownloadDidReceiveExpectedContentLength(quint64 length)
{
    CORBELIA_ASSERT_MAIN();
    m_owner.m_expected = length;
}

void Updates::Driver::showDownloadDidReceiveData(quint64 length)
{
    CORBELIA_ASSERT_MAIN();
    const quint64 expected = m_owner.m_expected;
    const auto tenths = [expected](double done) { return static_cast<qint64>(std::floor(done / double(expected) * 10)); };
    // The tenth reached so far has to be taken before the new bytes are added. With 1000 expected,
    // 180 received and 75 more arriving, it goes from 1 to 2 and the toast says "25%".
    const qint64 before = expected != 0 ? tenths(double(m_owner.m_received)) : 0;
    m_owner.m_received += length;
    // Bytes are counted even when no progress can be shown: with an expected length of 0 there is
    // nothing to divide by.
    if (expected == 0 || m_owner.m_phase != Phase::downloading) return;
    const double fraction = std::min(double(m_owner.m_received) / double(expected), 1.0);
    m_owner.setPhase(Phase::downloading, m_owner.m_version, fraction);
    // One toast per tenth crossed, updated in place.
    if (m_owner.m_asked && static_cast<qint64>(std::floor(fraction * 10)) != before)
        showDownloadToast(QString::number(static_cast<qint64>(std::floor(fraction * 100))) + u'%');
}

void Updates::Driver::showReadyToInstallAndRelaunch(std::function<void(UpdateChoice)> reply)
{
    CORBELIA_ASSERT_MAIN();
    log(QStringLiteral("Updates: ready to install"));
    // Read before the reply: if that brings on dismissUpdateInstallation, a downloading phase is
    // idle afterwards and the version would be left empty.
    const QString version = m_owner.m_phase == Phase::downloading ? m_owner.m_version : QString();
    reply(UpdateChoice::dismiss);
    m_owner.m_asked = false;
    m_owner.announceReady(version);
}

void Updates::Driver::showInstallingUpdate(bool applicationTerminated)
{
    CORBELIA_ASSERT_MAIN();
    log(QStringLiteral("Updates: installing, app terminated ") + yes(applicationTerminated));
    m_owner.setPhase(Phase::installing);
}

void Updates::Driver::showUpdateInstalledAndRelaunched(bool relaunched, std::function<void()> acknowledge)
{
    CORBELIA_ASSERT_MAIN();
    log(QStringLiteral("Updates: installed, relaunched ") + yes(relaunched));
    acknowledge();
}

void Updates::Driver::showUpdateInFocus()
{
    log(QStringLiteral("Updates: in focus"));
}

void Updates::Driver::dismissUpdateInstallation()
{
    CORBELIA_ASSERT_MAIN();
    log(QStringLiteral("Updates: dismissed"));
    // A ready or installing update outlasts the end of the updater's session; from other phases
    // the controller goes back to idle.
    if (m_owner.m_phase != Phase::ready && m_owner.m_phase != Phase::installing) m_owner.setPhase(Phase::idle);
    m_owner.m_asked = false;
}

} // namespace corbelia
