#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace corbelia {

class SerialQueue;

// Whether the file's content is still in the cloud: its status can be read
// and the cloud provider calls it a placeholder. Any thread.
bool isDataless(const QString& path);

// The download state of files whose content is still in the cloud: which are
// coming down, how far, which failed or stalled for want of network; starts
// downloads on request and ahead of use, and starts stalled ones again when
// the network returns. One for the process; used on the main thread.
class CloudFiles : public QObject {
    Q_OBJECT
public:
    using Callback = std::function<void(bool cameDown)>;

    // Limits of fetching ahead.
    static constexpr qint64 keepFree = 10'737'418'240;     // bytes left free after a fetch
    static constexpr qint64 selectedLimit = 1'073'741'824; // one selected file
    static constexpr qint64 addedLimit = 104'857'600;      // each added file
    static constexpr qint64 addedBudget = 2'147'483'648;   // one batch of added files

    explicit CloudFiles(QObject* parent = nullptr);
    ~CloudFiles() override; // stops the workers and waits for them

    static CloudFiles& shared();

    // Observed fields.
    int landed() const { return m_landed; }
    const QSet<QString>& downloading() const { return m_downloading; }
    const QSet<QString>& failed() const { return m_failed; }
    const QHash<QString, double>& fractions() const { return m_fractions; }
    bool online() const;

    // Whether the file is in the cloud: the picture store's cached fact, or,
    // with `check`, the disk's answer now (refreshing what depends on it when
    // the two differ).
    bool isInCloud(const std::optional<QString>& location, bool check);
    // Brings the file down; `then` (main thread) is told whether it came down.
    // One download runs per path; later callers wait for the same one.
    void download(const QString& location, Callback then = nullptr);

    // Fetching ahead.
    void downloadIfRoomy(const QString& location);
    void fetchAdded(const QStringList& paths, const QString& root);
    void enqueue(const QStringList& locations, bool first);
    void fetchNext();
    // Waits until the background work started so far has ended. For tests.
    void waitForBackground() { m_workers.waitForDone(); }

    // A fraction completed as shown: 0 to 1 in whole hundredths.
    static double shownFraction(double value);
    // Whether files with this extension (lower case, no dot) are worth
    // fetching ahead, and whether they are pictures.
    static bool isWorthFetching(const QString& extension);
    static bool isPicture(const QString& extension);

    // Internal steps, public for the network handler and tests.
    void subscribe(const QString& path);
    void unsubscribe(const QString& path);
    void watchNetwork();
    void retryOffline();
    void networkChanged(bool usable); // on the network queue

Q_SIGNALS:
    void landedChanged();
    void downloadingChanged();
    void failedChanged();
    void fractionsChanged();

private:
    void work(const QString& path, double started);
    void finish(const QString& path, bool cameDown, bool stalled);
    void bumpLanded();
    void setOnline(bool on);
    void background(std::function<void()> job);
    qint64 roomAt(const QString& location) const;

    int m_landed = 0;
    QSet<QString> m_downloading;
    QSet<QString> m_failed;
    QHash<QString, double> m_fractions;
    QHash<QString, int> m_subscriptions;
    QHash<QString, QList<Callback>> m_waiters;
    QSet<QString> m_offline;
    std::shared_ptr<SerialQueue> m_network; // the network monitor's queue, made by the first download
    QStringList m_toFetch;
    bool m_fetchingOne = false;

    mutable std::mutex m_onlineLock;
    bool m_online = true;
    std::atomic<bool> m_stopping{false};
    QThreadPool m_workers; // downloads and the tests of what to fetch; joined on release
};

} // namespace corbelia
