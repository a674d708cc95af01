#pragma once

#include "updates/ReleaseNotes.h"
#include "updates/UpdaterReports.h"

#include <QObject>
#include <QProcessEnvironment>
#include <QSet>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

namespace corbelia {

class Updater;

// The application's update controller: whether updates run at all, the
// updater and its driver, the phase of an update, the update panel to show,
// the menu titles, the update toasts, the early-builds channel, and after an
// upgrade the "app_updated" event and what is new. Main thread only.
class Updates : public QObject, public UpdaterDelegate {
    Q_OBJECT
public:
    class Driver;
    enum class Phase { idle, checking, downloading, ready, installing };
    // The update panel: a waiting update (offering to install it now), or
    // what is new after an upgrade.
    struct Panel {
        enum class Kind { ready, updated };
        Kind kind = Kind::ready;
        ReleaseNotes notes;
        bool operator==(const Panel&) const = default;
    };
    // What the controller needs of the window it lives in; the application
    // shell fills it in at start-up.
    struct Host {
        std::function<bool()> anySheetShown;
        std::function<bool()> onboardingShown;
        std::function<void(const QUrl&)> openURL;
    };

    static Updates& shared();
    // A controller for `environment`; the application uses shared().
    explicit Updates(const QProcessEnvironment& environment, QObject* parent = nullptr);
    ~Updates() override;

    static void setHost(Host host);

    // Once after launch: decides whether updates run, and starts the
    // updater when they do.
    void start();
    bool on() const { return m_on; }
    Phase phase() const { return m_phase; }
    bool isReady() const { return m_phase == Phase::ready; }
    // The version of a download or of a ready update.
    const QString& version() const { return m_version; }
    // How much of the download has arrived, once its length is known.
    std::optional<double> fraction() const { return m_fraction; }
    void setPhase(Phase phase, const QString& version = {}, std::optional<double> fraction = std::nullopt);
    QString menuTitle() const;
    // The update entry of the application's own menus.
    QString entryTitle() const;
    // Raises the ready panel, or starts a check the user asked for.
    void checkNow();
    void checkInBackground();
    // Only while an update is ready: the panel with its notes (or the
    // default notes of that version).
    void showReadyPanel();
    // Installs the waiting update now, and relaunches.
    void restartNow();
    // The ready or the updated panel for a version the application carries
    // notes for (the test driver's); nothing for another version.
    void preview(bool updated, const QString& version);
    // Early builds ("working-title"): CORBELIA_CHANNEL when set, else the
    // default "updates.workingTitle".
    bool channel() const;
    void setChannel(bool on);
    const std::optional<Panel>& panel() const { return m_panel; }
    bool hasPanel() const { return m_panel.has_value(); }
    // The panel view closes it with none.
    void setPanel(const std::optional<Panel>& panel);
    static ReleaseNotes defaultNotes(const QString& version);
    static QUrl releaseNotesURL(const QString& version);
    static void openReleaseNotes(const QString& version);
    QString versionLabel() const;

    // What the driver and the updater reach.
    void announceReady(const QString& version);
    void showToast(const QString& title, const std::optional<QString>& description, const QString& icon,
                   const std::optional<QString>& actionTitle = std::nullopt, std::function<void()> action = {});
    void dismissToast();
    void noteVersion();
    void showUpdated(const QString& version);
    QString lastVersionKey() const;
    bool asked() const { return m_asked; }
    std::optional<QString> announced() const { return m_announced; }
    Driver* driver() const { return m_driver.get(); }

    // The updater's questions.
    QSet<QString> allowedChannels() override;
    std::optional<QString> feedAddress() override;
    bool shouldRelaunch() override;
    bool holdForQuit(const UpdateItem& item, std::function<void()> installNow) override;
    void installByHand(const QString& command) override;

    // Where downloads are kept and what an install replaces (tests point
    // them into a temporary folder); and the updater's ending of the run.
    struct Setup {
        QString downloads;
        std::optional<QString> target;
        bool packaged = false; // the target is a package manager's copy
        QByteArray publicKey;
        std::function<void(bool relaunch)> quit;
    };
    void setSetupForTesting(Setup setup) { m_setup = std::move(setup); }
    void setPhaseForTesting(Phase phase, const QString& version = {}) { setPhase(phase, version); }

Q_SIGNALS:
    void changed();

private:
    friend class Driver;
    static Host& host();
    void setOn(bool on);
    // The key a driven run names in CORBELIA_UPDATE_KEY (base64), if any.
    std::optional<QByteArray> drivenKey() const;

    std::optional<Panel> m_panel;
    std::optional<ReleaseNotes> m_waitingNotes;
    Phase m_phase = Phase::idle;
    QString m_version;
    std::optional<double> m_fraction;
    bool m_on = false;
    std::unique_ptr<Driver> m_driver;
    std::unique_ptr<Updater> m_updater;
    std::function<void()> m_installNow;
    bool m_restartAsked = false;
    bool m_asked = false;
    std::optional<QString> m_toast;
    quint64 m_expected = 0;
    quint64 m_received = 0;
    std::optional<QString> m_announced;
    QProcessEnvironment m_env;
    Setup m_setup;
};

} // namespace corbelia
