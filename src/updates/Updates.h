#pragma once

#include <QObject>
#include <QString>
#include <optional>

namespace corbelia {

// The process-wide updater as the menus read it: whether it runs, its
// phase, the menu title, the early-builds channel. Main thread only.
class Updates : public QObject {
    Q_OBJECT
public:
    enum class Phase { idle, checking, downloading, ready, installing };

    static Updates& shared();

    // Decides whether updates are on: a feed named in CORBELIA_FEED_URL, or
    // not a test run.
    void start();
    bool wanted() const { return m_wanted; }
    bool on() const { return m_on; }
    Phase phase() const { return m_phase; }
    const QString& version() const { return m_version; }
    QString menuTitle() const;
    void checkNow();
    bool userAsked() const { return m_userAsked; }
    // Early builds ("working-title"): CORBELIA_CHANNEL when set, else the
    // default "updates.workingTitle".
    bool channel() const;
    void setEarlyBuilds(bool on);
    // A panel the updater wants shown.
    bool hasPanel() const { return m_panel; }

    void setPhaseForTesting(Phase phase, const QString& version = {});

Q_SIGNALS:
    void changed();

private:
    Updates() = default;
    bool m_wanted = false;
    bool m_on = false;
    bool m_userAsked = false;
    bool m_panel = false;
    Phase m_phase = Phase::idle;
    QString m_version;
};

} // namespace corbelia
