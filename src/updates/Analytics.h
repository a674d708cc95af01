#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QProcessEnvironment>
#include <QUrl>
#include <QVariantMap>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace corbelia {

// The usage-analytics client: stamps each event with the installation's id,
// the time and the super properties, queues it, and posts the queue as one
// JSON batch: at 30 events, 20 seconds after the oldest unsent one, and at
// quit (waiting at most a second). Nothing is sent in automated runs or once
// the user switched sharing off; every failure is silent. Main thread.
class Analytics : public QObject {
    Q_OBJECT
public:
    // Arms the one-shot flush timer and returns what cancels it. The main
    // loop's timers by default; tests pass a clock they move by hand.
    using ArmTimer = std::function<std::function<void()>(std::chrono::milliseconds, std::function<void()>)>;

    static Analytics& shared();
    // An instance for `environment`; the application uses shared().
    explicit Analytics(const QProcessEnvironment& environment, QObject* parent = nullptr);
    ~Analytics() override;

    // Once per run: "app_opened", and the flush at quit.
    void start();
    void track(const QString& name, const QVariantMap& properties = {});
    // Sends the whole queue as one batch; `sync` waits for the reply, at most
    // a second.
    void flush(bool sync);
    void discardPending();

    QJsonObject superProperties() const;
    QString installID();
    static bool optedIn();

    bool allowed() const { return m_allowed; }
    bool started() const { return m_started; }
    const QJsonArray& queue() const { return m_queue; }
    QString session() const { return m_session; }

    void setBatchURL(const QUrl& url) { m_batchURL = url; }
    void setArmTimer(ArmTimer arm) { m_armTimer = std::move(arm); }
    // Lets a test of a caller see its events in the shared instance's queue.
    void setAllowedForTesting(bool on) { m_allowed = on; }

    static constexpr int batchSize = 30;
    static constexpr std::chrono::seconds flushDelay{20};
    static constexpr std::chrono::seconds sendTimeout{10};
    static constexpr std::chrono::seconds quitWait{1};

private:
    static QString loadInstallID();
    void cancelTimer();

    bool m_allowed = false;
    QJsonArray m_queue;
    std::function<void()> m_cancelTimer;
    QString m_session;
    bool m_started = false;
    std::optional<QString> m_installID;
    QUrl m_batchURL;
    ArmTimer m_armTimer;
    QNetworkAccessManager* m_network = nullptr;
};

} // namespace corbelia
