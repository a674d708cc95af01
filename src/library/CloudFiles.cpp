/*
 * Brings cloud-held files down to disk and keeps the state of each download for observers.
 * download() records the request on the main thread and hands the path to work(), which polls the
 * provider on a pool thread until the content arrives, stalls or is given up. The outcome is
 * queued back to finish(), which updates the sets, calls the waiters and signals. Progress and
 * network reports reach the main thread the same way, so the sets and hashes need no lock;
 * m_online and m_stopping are shared between threads and are guarded or atomic.
 */
#include "library/CloudFiles.h"

#include "platform/Log.h"
#include "library/DiskPlan.h"
#include "library/SearchIndexing.h"
#include "library/PictureStore.h"
#include "platform/CloudProvider.h"
#include "platform/MainThread.h"
#include "platform/SerialQueue.h"

#include <QFile>
#include <QMetaObject>
#include <cmath>
#include <sys/stat.h>

namespace corbelia {

namespace {

constexpr double kPollInterval = 0.15;
constexpr double kStallAfter = 4.0;    // seconds without progress while the network is down
constexpr double kGiveUpAfter = 120.0; // seconds without progress
// Seven polls of 0.15 s put about 1.05 s of pauses between these questions.
constexpr int kErrorCheckEvery = 7;    // polls between asking the provider for a download error

void forgetPicture(const QString& path)
{
    if (PictureStore* pictures = PictureStore::current()) pictures->forget(path);
}

// A file that came down has text to read now: that is the file indexer's
// pass, not the workspace index's.
void scheduleIndexer()
{
    if (TextIndexer* indexer = TextIndexer::current()) indexer->schedule();
}

} // namespace

bool isDataless(const QString& path)
{
    struct stat status;
    // A path whose status can't be read gives false, the same answer as for a file with its
    // content present.
    if (::stat(QFile::encodeName(path).constData(), &status) != 0) return false;
    return CloudProvider::current()->isPlaceholder(path);
}

CloudFiles::CloudFiles(QObject* parent)
    : QObject(parent)
{
    // Downloads wait on the provider for minutes; each gets a thread of its own.
    m_workers.setMaxThreadCount(64);
}

CloudFiles::~CloudFiles()
{
    // Set before the wait below, so that each polling loop ends after its current pause instead of
    // running on for up to two minutes.
    m_stopping = true;
    m_network.reset(); // its handler calls into this object
    const auto provider = CloudProvider::current();
    for (int token : std::as_const(m_subscriptions)) provider->stopWatchingProgress(token);
    m_workers.waitForDone();
}

CloudFiles& CloudFiles::shared()
{
    static CloudFiles* instance = new CloudFiles(); // lives for the process
    return *instance;
}

bool CloudFiles::online() const
{
    // Workers read this while the network queue writes it, hence the lock.
    std::lock_guard guard(m_onlineLock);
    return m_online;
}

void CloudFiles::setOnline(bool on)
{
    std::lock_guard guard(m_onlineLock);
    m_online = on;
}

void CloudFiles::background(std::function<void()> job)
{
    m_workers.start(std::move(job));
}

void CloudFiles::bumpLanded()
{
    ++m_landed;
    Q_EMIT landedChanged();
}

double CloudFiles::shownFraction(double value)
{
    // Written as a negation so that NaN also gives 0, as zero and negative values do.
    if (!(value > 0)) return 0;
    // The small allowance keeps 0.29 from showing as 0.28: 0.29 × 100 is
    // 28.999… in binary floating point.
    return std::floor(std::min(value, 1.0) * 100 + 1e-9) / 100;
}

bool CloudFiles::isInCloud(const std::optional<QString>& location, bool check)
{
    CORBELIA_ASSERT_MAIN();
    if (!location) return false;
    PictureStore* pictures = PictureStore::current();
    // With no picture store there is no cached fact, so the disk is asked even when `check` is
    // false.
    const bool cached = pictures ? pictures->inCloud(*location) : isDataless(*location);
    if (!check) return cached;
    const bool now = isDataless(*location);
    if (now != cached) {
        forgetPicture(*location);
        // Queued, so observers of landedChanged don't run inside this call while the caller is
        // still using the answer.
        QMetaObject::invokeMethod(
            this,
            [this] {
                bumpLanded();
                scheduleIndexer();
            },
            Qt::QueuedConnection);
    }
    return now;
}

void CloudFiles::download(const QString& location, Callback then)
{
    CORBELIA_ASSERT_MAIN();
    // Stored before the test below, so a caller that joins a running download is answered by that
    // download's finish().
    if (then) m_waiters[location].append(std::move(then));
    if (m_downloading.contains(location)) return; // the running download calls back
    watchNetwork();
    m_downloading.insert(location);
    Q_EMIT downloadingChanged();
    m_failed.remove(location);
    Q_EMIT failedChanged();
    m_offline.remove(location);
    subscribe(location);
    // Taken before the job is queued, so the logged time includes any wait for a free thread.
    const double started = CloudProvider::current()->now();
    background([this, location, started] { work(location, started); });
}

void CloudFiles::work(const QString& path, double started)
{
    const auto provider = CloudProvider::current();
    // Without a request the provider takes, reading the file makes it come down.
    if (!provider->startDownloading(path)) provider->readThrough(path);
    // Progress is judged by any change in the block count; each change restarts the idle time.
    qint64 blocks = provider->blocks(path);
    double lastProgress = provider->now();
    bool stalled = false;
    if (isDataless(path)) {
        for (int poll = 1; !m_stopping; ++poll) {
            provider->pause(kPollInterval);
            const qint64 now = provider->blocks(path);
            if (now != blocks) {
                blocks = now;
                lastProgress = provider->now();
            }
            const double idle = provider->now() - lastProgress;
            // Tested before the give-up limit: offline, a download ends after 4 s idle and is
            // marked for retry, while online it may idle for 120 s and then counts as a plain
            // failure.
            if (idle > kStallAfter && !online()) {
                stalled = true;
                break;
            }
            if ((poll % kErrorCheckEvery == 0 && provider->downloadFailed(path)) || idle > kGiveUpAfter) break;
            if (!isDataless(path)) break;
        }
    }
    // On shutdown nothing is reported, so finish() doesn't run and the waiters aren't called.
    if (m_stopping) return;
    // The disk is asked once more, so content that arrived just as the loop gave up still counts
    // as success.
    const bool cameDown = !isDataless(path);
    log(QStringLiteral("cloud: %@ %@ in %.1f s"), DiskPlan::name(path),
        cameDown ? QStringLiteral("came down") : QStringLiteral("didn't come down"), provider->now() - started);
    QMetaObject::invokeMethod(
        this, [this, path, cameDown, stalled] { finish(path, cameDown, stalled); }, Qt::QueuedConnection);
}

void CloudFiles::finish(const QString& path, bool cameDown, bool stalled)
{
    m_downloading.remove(path);
    Q_EMIT downloadingChanged();
    unsubscribe(path);
    if (!cameDown) {
        m_failed.insert(path);
        Q_EMIT failedChanged();
        if (stalled) m_offline.insert(path);
    }
    // Forgotten before the signal, so observers that ask the picture store again don't get the old
    // fact. Both steps happen after a failure too.
    forgetPicture(path);
    bumpLanded();
    // Taken out before the calls: a callback may ask for the same path again, which starts a new
    // download with its own list of waiters.
    const QList<Callback> waiting = m_waiters.take(path);
    for (const Callback& callback : waiting) callback(cameDown);
    if (cameDown) scheduleIndexer();
}

void CloudFiles::subscribe(const QString& path)
{
    if (m_subscriptions.contains(path)) return;
    const int token = CloudProvider::current()->watchProgress(path, [this, path](double value) {
        const double shown = shownFraction(value);
        QMetaObject::invokeMethod(
            this,
            [this, path, shown] {
                // A report queued before unsubscribe() can arrive after it and would otherwise put
                // back the fraction just removed.
                if (!m_downloading.contains(path)) return;
                const auto held = m_fractions.constFind(path);
                // Reports are compared after rounding down, so 0.291 followed by 0.298 signals
                // once, for 0.29.
                if (held != m_fractions.cend() && *held == shown) return;
                m_fractions.insert(path, shown);
                Q_EMIT fractionsChanged();
            },
            Qt::QueuedConnection);
    });
    m_subscriptions.insert(path, token);
}

void CloudFiles::unsubscribe(const QString& path)
{
    const auto found = m_subscriptions.constFind(path);
    if (found != m_subscriptions.cend()) {
        CloudProvider::current()->stopWatchingProgress(*found);
        m_subscriptions.erase(found);
    }
    m_fractions.remove(path);
    Q_EMIT fractionsChanged();
}

void CloudFiles::watchNetwork()
{
    // The provider is asked to watch once; later downloads reuse that watch.
    if (m_network) return;
    m_network = std::make_shared<SerialQueue>(QStringLiteral("app.corbelia.cloud-network"));
    // The monitor outlives this object; once the queue is gone (released
    // first when this object goes) its reports fall on the floor.
    std::weak_ptr<SerialQueue> network = m_network;
    CloudProvider::current()->watchNetwork([this, network](bool usable) {
        if (const auto queue = network.lock()) queue->async([this, usable] { networkChanged(usable); });
    });
}

void CloudFiles::networkChanged(bool usable)
{
    if (!usable) {
        setOnline(false);
        return;
    }
    bool wasOnline;
    {
        // The old value is read and replaced under one lock, so a change from offline to online is
        // noticed once. m_online starts true, so a first report of a usable network retries
        // nothing.
        std::lock_guard guard(m_onlineLock);
        wasOnline = m_online;
        m_online = true;
    }
    if (!wasOnline) QMetaObject::invokeMethod(this, [this] { retryOffline(); }, Qt::QueuedConnection);
}

void CloudFiles::retryOffline()
{
    CORBELIA_ASSERT_MAIN();
    // The set is emptied first because download() removes paths from m_offline, which must not
    // change under the loop. A path that stalls again is put back by finish().
    const QSet<QString> stalled = std::exchange(m_offline, {});
    for (const QString& path : stalled)
        if (m_failed.contains(path)) download(path);
}

} // namespace corbelia
