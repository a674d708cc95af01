/*
 * Decides whether the application updates itself, runs the updater when it does, and turns its
 * reports into a phase, a panel and toasts. start() comes first: until it succeeds there is no
 * updater, and checks and restarts do nothing. An update waiting for the quit arrives through
 * holdForQuit(), which keeps the install callback and announces the version; the toast leads to
 * the ready panel, and restartNow() runs the callback. Views follow one signal, changed(), and
 * read the state again on it.
 */
#include "updates/Updates.h"

#include "interface/Toasts.h"
#include "platform/Defaults.h"
#include "platform/Log.h"
#include "platform/MainThread.h"
#include "updates/Analytics.h"
#include "updates/BuildSettings.h"
#include "updates/SystemFacts.h"
#include "updates/UpdateDriver.h"
#include "updates/Updater.h"

#include <QCoreApplication>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>

namespace corbelia {

namespace {

const QString earlyChannel = QStringLiteral("working-title");
const QString toastID = QStringLiteral("updates");

// A variable set to an empty string counts as unset here, unlike in the contains() tests on
// CORBELIA_DRIVER, which an empty value passes.
bool presentAndFilled(const QProcessEnvironment& env, const char* name)
{
    return !env.value(QLatin1String(name)).isEmpty();
}

} // namespace

std::optional<QByteArray> Updates::drivenKey() const
{
    // Only a run under the test driver may name another key: the tests sign
    // their feeds with a pair of their own, and no build needs to carry it.
    if (!m_env.contains(QStringLiteral("CORBELIA_DRIVER"))) return std::nullopt;
    // An unset variable decodes to an empty array, and fromBase64 skips characters outside its
    // alphabet instead of failing, so the length test below is what turns down a missing or
    // cut-off key. A full key is 44 characters with its padding.
    const QByteArray key = QByteArray::fromBase64(m_env.value(QStringLiteral("CORBELIA_UPDATE_KEY")).toLatin1());
    if (key.size() != 32) return std::nullopt;
    return key;
}

Updates& Updates::shared()
{
    // Allocated once and not deleted, so the destructor doesn't run while the process tears down
    // its statics. The environment is a snapshot from the first call.
    static Updates* updates = new Updates(QProcessEnvironment::systemEnvironment());
    return *updates;
}

Updates::Updates(const QProcessEnvironment& environment, QObject* parent)
    : QObject(parent)
    , m_env(environment)
{
}

// Defined here because the unique_ptr members need Driver and Updater as complete types, and the
// header only declares them.
Updates::~Updates() = default;

Updates::Host& Updates::host()
{
    // One host serves every controller. Its callbacks may be empty, so callers test each one
    // before calling it.
    static Host held;
    return held;
}

void Updates::setHost(Host host)
{
    // The parameter hides the function of the same name, hence the qualified call.
    Updates::host() = std::move(host);
}

void Updates::setOn(bool on)
{
    if (m_on == on) return;
    m_on = on;
    Q_EMIT changed();
}

void Updates::start()
{
    CORBELIA_ASSERT_MAIN();
    // With the library override or the test driver, updates run only when
    // a feed is named.
    const bool feed = presentAndFilled(m_env, "CORBELIA_FEED_URL");
    // With none of the three variables set, updates run. CORBELIA_LIBRARY alone turns them off,
    // and adding a filled CORBELIA_FEED_URL turns them on again.
    setOn(feed || (!presentAndFilled(m_env, "CORBELIA_LIBRARY") && !m_env.contains(QStringLiteral("CORBELIA_DRIVER"))));
    if (!m_on) return;
    // Driver and updater stay in locals until start() has succeeded, so a failed start leaves
    // m_updater null. The updater holds references to the driver and is declared after it, here
    // and among the members, so that it is destroyed first.
    auto driver = std::make_unique<Driver>(*this);
    Updater::Settings settings;
    settings.feed = BuildSettings::updateFeedURL();
    // A key from the test setup wins, then one named by a driven run, then the one built in.
    settings.publicKey = !m_setup.publicKey.isEmpty() ? m_setup.publicKey : drivenKey().value_or(BuildSettings::updatePublicKey());
    settings.build = SystemFacts::mainBundle().build.value_or(QString());
    settings.downloads = !m_setup.downloads.isEmpty()
                             ? m_setup.downloads
                             : QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/updates");
    using Kind = UpdateInstaller::Target::Kind;
    settings.target = m_setup.target
                          ? UpdateInstaller::Target{m_setup.packaged ? Kind::package : Kind::swap, *m_setup.target}
                          : UpdateInstaller::target(m_env, QCoreApplication::applicationFilePath());
    settings.quit = m_setup.quit;
    auto updater = std::make_unique<Updater>(std::move(settings), *driver, *this);
    if (const std::optional<QString> error = updater->start()) {
        // Views were already told that updates are on, so this tells them otherwise.
        setOn(false);
        log(QStringLiteral("Updates: ") + Updater::name() + QStringLiteral(" didn't start: ") + *error);
        return;
    }
    m_driver = std::move(driver);
    m_updater = std::move(updater);
    noteVersion();
}

// Leaving out the version or the fraction clears it, so a caller that wants to keep the version
// passes m_version again. The comparison keeps repeated reports from emitting changed().
void Updates::setPhase(Phase phase, const QString& version, std::optional<double> fraction)
{
    if (m_phase == phase && m_version == version && m_fraction == fraction) return;
    m_phase = phase;
    m_version = version;
    m_fraction = fraction;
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
    // Outside the ready phase this differs from menuTitle() only in the small "u" of "updates".
    return isReady() ? menuTitle() : QStringLiteral("Check for updates…");
}

void Updates::checkNow()
{
    if (!m_updater) return;
    if (isReady()) {
        showReadyPanel();
        return;
    }
    // Set before the call, so that a report made during the check already finds asked() true.
    // Background checks leave it alone.
    m_asked = true;
    m_updater->checkForUpdates();
}

void Updates::checkInBackground()
{
    if (m_updater) m_updater->checkForUpdatesInBackground();
}

void Updates::showReadyPanel()
{
    if (!isReady()) return;
    dismissToast();
    setPanel(Panel{Panel::Kind::ready, m_waitingNotes.value_or(defaultNotes(m_version))});
}

void Updates::restartNow()
{
    if (!m_updater) return;
    log(QStringLiteral("Updates: restart asked (immediate ") +
        (m_installNow ? QStringLiteral("true") : QStringLiteral("false")) + u')');
    setPanel(std::nullopt);
    // The version stays: a package manager's copy is then told the command
    // that installs it, by name.
    setPhase(Phase::installing, m_version);
    if (m_installNow) {
        // The member is emptied before the callback runs, so a second restartNow() can't run the
        // same install twice; the local keeps the function alive during the call.
        const std::function<void()> install = std::exchange(m_installNow, nullptr);
        install();
        return;
    }
    // No install is held, so there is nothing to run yet: the updater checks again, with the wish
    // to restart noted first.
    m_restartAsked = true;
    m_updater->checkForUpdates();
}

void Updates::preview(bool updated, const QString& version)
{
    const std::optional<ReleaseNotes> notes = ReleaseNotes::find(version);
    if (!notes) return;
    if (updated) {
        setPanel(Panel{Panel::Kind::updated, *notes});
        return;
    }
    setPhase(Phase::ready, version);
    // Kept so that showReadyPanel() brings up the same notes after the panel has been closed.
    m_waitingNotes = notes;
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

bool Updates::channel() const
{
    // The variable's presence decides, not its content: set but empty, it means no early builds
    // whatever the stored default says. While it is set, setChannel() still stores the choice but
    // channel() doesn't follow it.
    if (m_env.contains(QStringLiteral("CORBELIA_CHANNEL")))
        return m_env.value(QStringLiteral("CORBELIA_CHANNEL")) == earlyChannel;
    return Defaults::shared().boolean(QStringLiteral("updates.workingTitle"), false);
}

void Updates::setChannel(bool on)
{
    Defaults::shared().set(QStringLiteral("updates.workingTitle"), on);
    Q_EMIT changed();
    // Only from idle, so that a download or a waiting update isn't disturbed. Turning the channel
    // off starts no check.
    if (on && m_on && m_phase == Phase::idle && m_updater) m_updater->checkForUpdatesInBackground();
}

QSet<QString> Updates::allowedChannels()
{
    return channel() ? QSet<QString>{earlyChannel} : QSet<QString>{};
}

std::optional<QString> Updates::feedAddress()
{
    const QString feed = m_env.value(QStringLiteral("CORBELIA_FEED_URL"));
    if (feed.isEmpty()) return std::nullopt;
    return feed;
}

bool Updates::shouldRelaunch()
{
    const QString library = m_env.value(QStringLiteral("CORBELIA_LIBRARY"));
    if (library.isEmpty()) return true;
    // With a library override, the answer is yes only if the bundle's own environment names the
    // same library. A run on /tmp/a whose bundle names none, or /tmp/b, gets false.
    const QMap<QString, QString> launched = SystemFacts::mainBundle().environment;
    return launched.contains(QStringLiteral("CORBELIA_LIBRARY")) && launched.value(QStringLiteral("CORBELIA_LIBRARY")) == library;
}

bool Updates::holdForQuit(const UpdateItem& item, std::function<void()> installNow)
{
    const std::optional<ReleaseNotes> notes = ReleaseNotes::fromHTML(item.description, item.displayVersion);
    // The callback and the notes are stored before announceReady(), which emits changed() and
    // takes the toast's text from the notes.
    m_installNow = std::move(installNow);
    if (notes) m_waitingNotes = notes;
    announceReady(item.displayVersion);
    return true;
}

void Updates::installByHand(const QString& command)
{
    // A package manager's copy is replaced by the package manager: the
    // update stays ready, and the toast says what installs it.
    log(QStringLiteral("Updates: install with ") + command);
    setPhase(Phase::ready, m_version);
    showToast(QStringLiteral("Install Corbelia ") + m_version + QStringLiteral(" in a terminal"), command,
              QStringLiteral("arrow.down.circle"));
}

void Updates::announceReady(const QString& version)
{
    setPhase(Phase::ready, version);
    // One toast per version, though the phase above is set each time. While onboarding is showing,
    // m_announced stays as it was, so a later report of the same version can still raise the
    // toast.
    if (m_announced == version) return;
    if (host().onboardingShown && host().onboardingShown()) return;
    m_announced = version;
    const QString title = version.isEmpty() ? QStringLiteral("Corbelia is ready")
                                            : QStringLiteral("Corbelia ") + version + QStringLiteral(" is ready");
    showToast(title, m_waitingNotes ? m_waitingNotes->headline : QStringLiteral("It goes in when you quit, or now."),
              QStringLiteral("arrow.down.circle"), QStringLiteral("See What’s New"), [self = QPointer<Updates>(this)] {
                  if (self) self->showReadyPanel();
              });
}

void Updates::showToast(const QString& title, const std::optional<QString>& description, const QString& icon,
                        const std::optional<QString>& actionTitle, std::function<void()> action)
{
    std::optional<Toasts::Action> shownAction;
    if (actionTitle) shownAction = Toasts::Action{*actionTitle, std::move(action)};
    // The identifier of the toast already up is passed again, so a newer update toast goes under
    // the same one; the first uses toastID.
    m_toast = Toasts::shared().show(title, description, icon, std::move(shownAction), m_toast.value_or(toastID));
}

void Updates::dismissToast()
{
    if (!m_toast) return;
    Toasts::shared().dismiss(*m_toast);
    m_toast.reset();
}

QString Updates::lastVersionKey() const
{
    // Runs on a library override keep their own record, so they don't disturb the build remembered
    // for ordinary runs.
    return presentAndFilled(m_env, "CORBELIA_LIBRARY") ? QStringLiteral("updates.lastVersion.test")
                                                       : QStringLiteral("updates.lastVersion");
}

void Updates::noteVersion()
{
    const SystemFacts::Bundle bundle = SystemFacts::mainBundle();
    const QString build = bundle.build.value_or(QString());
    // Read before the line below overwrites it. The new build is stored ahead of the early
    // returns, so each upgrade is reported once.
    const QVariant stored = Defaults::shared().value(lastVersionKey());
    Defaults::shared().set(lastVersionKey(), build);
    // On a first launch nothing is stored, the type isn't a string, and no upgrade is reported.
    if (stored.typeId() != QMetaType::QString) return;
    const QString last = stored.toString();
    // Going back to an earlier build reports nothing, but that build is now the stored one, and
    // the next upgrade is measured from it.
    if (last == build || UpdateFeed::buildValue(last) >= UpdateFeed::buildValue(build)) return;
    const QString shown = bundle.shortVersion.value_or(build);
    Analytics::shared().track(QStringLiteral("app_updated"),
                              {{QStringLiteral("from_build"), last}, {QStringLiteral("to_version"), shown}});
    QPointer<Updates> self(this);
    QTimer::singleShot(1200, this, [self, shown] {
        if (self) self->showUpdated(shown);
    });
}

void Updates::showUpdated(const QString& version)
{
    // A sheet in the way drops the news for good, since noteVersion() has already stored the new
    // build.
    if (host().anySheetShown && host().anySheetShown()) return;
    if (const std::optional<ReleaseNotes> notes = ReleaseNotes::find(version)) {
        setPanel(Panel{Panel::Kind::updated, *notes});
        return;
    }
    // This toast isn't recorded in m_toast, so dismissToast() leaves it up. Its action holds a
    // copy of the version and calls a static function, so it doesn't depend on the controller.
    Toasts::shared().show(QStringLiteral("Updated to Corbelia ") + version, std::nullopt, QStringLiteral("checkmark"),
                          Toasts::Action{QStringLiteral("What’s New"), [version] { openReleaseNotes(version); }});
}

QUrl Updates::releaseNotesURL(const QString& version)
{
    static const QUrl general(BuildSettings::websiteAddress() + QStringLiteral("/release-notes"));
    // Version 2.1 gives "/release-notes#v2.1" on the website; one with a space, such as "2.1
    // beta", falls back to the general page.
    const QUrl url(BuildSettings::websiteAddress() + QStringLiteral("/release-notes#v") + version, QUrl::StrictMode);
    return url.isValid() && !version.contains(u' ') ? url : general;
}

void Updates::openReleaseNotes(const QString& version)
{
    if (host().openURL) host().openURL(releaseNotesURL(version));
}

QString Updates::versionLabel() const
{
    QString label = SystemFacts::mainBundle().shortVersion.value_or(QStringLiteral("?"));
    if (channel()) label += QStringLiteral(" (Working Title)");
    return label;
}

} // namespace corbelia
