#pragma once

#include <QObject>
#include <QVariantMap>
#include <vector>

namespace corbelia {

// The usage-analytics client: queues named events with their properties
// unless this is a test run or the user turned sharing off. Main thread.
class Analytics : public QObject {
    Q_OBJECT
public:
    struct Event {
        QString name;
        QVariantMap properties;
    };

    static Analytics& shared();

    void track(const QString& name, const QVariantMap& properties = {});
    // Once per launch.
    void start();
    bool started() const { return m_started; }
    void discardPending();
    const std::vector<Event>& pending() const { return m_pending; }

    // Test runs (CORBELIA_LIBRARY or CORBELIA_DRIVER set) share nothing.
    bool allowed() const { return m_allowed; }
    void setAllowedForTesting(bool on) { m_allowed = on; }

Q_SIGNALS:
    void tracked(const QString& name, const QVariantMap& properties);

private:
    Analytics();
    std::vector<Event> m_pending;
    bool m_allowed = false;
    bool m_started = false;
};

// Records "feedback_opened".
void openFeedback();

} // namespace corbelia
