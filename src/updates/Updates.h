#pragma once

#include "updates/ReleaseNotes.h"

#include <QObject>
#include <QString>
#include <optional>

namespace corbelia {

// The process-wide update controller as the window reads it: whether
// updates run, the phase, the update panel to show, the menu titles and the
// early-builds channel. No updater is built into this copy yet, so updates
// stay off and what needs one does nothing; the phase and the panel still
// follow the calls that set them. Main thread only.
class Updates : public QObject {
    Q_OBJECT
public:
    enum class Phase { idle, checking, downloading, ready, installing };
    // The update panel: a waiting update (offering to install it now), or
    // what is new after an upgrade.
    struct Panel {
        enum class Kind { ready, updated };
        Kind kind = Kind::ready;
        ReleaseNotes notes;
        bool operator==(const Panel&) const = default;
    };

    static Updates& shared();

    // Decides whether updates are on: a feed named in CORBELIA_FEED_URL, or
    // not a test run.
    void start();
    bool wanted() const { return m_wanted; }
    bool on() const { return m_on; }
    Phase phase() const { return m_phase; }
    bool isReady() const { return m_phase == Phase::ready; }
    const QString& version() const { return m_version; }
    QString menuTitle() const;
    // The update entry of the application's own menus.
    QString entryTitle() const;
    // Raises the ready panel, or starts a check the user asked for.
    void checkNow();
    void checkInBackground();
    bool userAsked() const { return m_userAsked; }
    // Only while an update is ready: the panel with its notes (or the
    // default notes of that version).
    void showReadyPanel();
    // Installs the waiting update and relaunches.
    void restartNow();
    // The ready or the updated panel for a version the application carries
    // notes for (the test driver's); nothing for another version.
    void preview(bool updated, const QString& version);
    // Early builds ("working-title"): CORBELIA_CHANNEL when set, else the
    // default "updates.workingTitle".
    bool channel() const;
    void setEarlyBuilds(bool on);
    const std::optional<Panel>& panel() const { return m_panel; }
    bool hasPanel() const { return m_panel.has_value(); }
    // The panel view closes it with none.
    void setPanel(const std::optional<Panel>& panel);
    static ReleaseNotes defaultNotes(const QString& version);

    void setPhaseForTesting(Phase phase, const QString& version = {});

Q_SIGNALS:
    void changed();

private:
    Updates() = default;
    void setPhase(Phase phase, const QString& version);
    void dismissToast();

    bool m_wanted = false;
    bool m_on = false;
    bool m_userAsked = false;
    std::optional<Panel> m_panel;
    std::optional<ReleaseNotes> m_waitingNotes;
    std::optional<QString> m_toast;
    Phase m_phase = Phase::idle;
    QString m_version;
};

} // namespace corbelia
