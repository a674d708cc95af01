/*
 * Queues usage events in memory and posts them as JSON batches. track() builds an event in full,
 * id and time included, appends it to the queue, and then either flushes at the size limit or arms
 * a timer if none is pending. flush() is the one way out to the network: it cancels that timer,
 * takes the whole queue and posts it without looking at the outcome. The queue and the pending
 * cancel function are shared by these paths without a lock, so they belong to the main thread.
 */
#include "updates/Analytics.h"

#include "platform/Defaults.h"
#include "platform/JSONWriter.h"
#include "platform/MainThread.h"
#include "updates/BuildSettings.h"
#include "updates/SystemFacts.h"
#include "updates/Updates.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QUuid>

namespace corbelia {

namespace {

const QString installKey = QStringLiteral("analyticsInstallID");

QString newUUID()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
}

// A one-shot timer on the main loop.
std::function<void()> armMainTimer(std::chrono::milliseconds wait, std::function<void()> fire)
{
    // The timer has no parent and frees itself, either after firing or through the returned cancel
    // function.
    auto* timer = new QTimer;
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, fire = std::move(fire)] {
        // deleteLater only posts the deletion, so the timer and the captured `fire` outlive the
        // call below.
        timer->deleteLater();
        fire();
    });
    timer->start(wait);
    // The pointer turns null once the timer is gone, so cancelling after it fired and was deleted
    // does nothing.
    QPointer<QTimer> held(timer);
    return [held] {
        if (held) {
            held->stop();
            held->deleteLater();
        }
    };
}

} // namespace

Analytics& Analytics::shared()
{
    // Never deleted, so its destructor does not run during static teardown, when the Qt
    // application may already be gone.
    static Analytics* analytics = new Analytics(QProcessEnvironment::systemEnvironment());
    return *analytics;
}

Analytics::Analytics(const QProcessEnvironment& environment, QObject* parent)
    : QObject(parent)
    , m_session(newUUID())
    , m_batchURL(BuildSettings::analyticsBatchURL())
    , m_armTimer(armMainTimer)
{
    // Automated runs (the test driver, a library named from outside) never
    // report, whatever the variables hold.
    m_allowed = !environment.contains(QStringLiteral("CORBELIA_LIBRARY")) &&
                !environment.contains(QStringLiteral("CORBELIA_DRIVER")) &&
                !environment.contains(QStringLiteral("CORBELIA_NO_ANALYTICS"));
}

Analytics::~Analytics()
{
    cancelTimer();
}

bool Analytics::optedIn()
{
    return !Defaults::shared().boolean(QStringLiteral("shareUsageOff"), false);
}

QString Analytics::loadInstallID()
{
    const QVariant stored = Defaults::shared().value(installKey);
    // Anything but a string counts as no id and is overwritten, the same test start() uses for a
    // first launch.
    if (stored.typeId() == QMetaType::QString) return stored.toString();
    const QString made = newUUID();
    Defaults::shared().set(installKey, made);
    return made;
}

QString Analytics::installID()
{
    if (!m_installID) m_installID = loadInstallID();
    return *m_installID;
}

QJsonObject Analytics::superProperties() const
{
    const SystemFacts::Bundle bundle = SystemFacts::mainBundle();
    const SystemFacts::OSVersion os = SystemFacts::osVersion();
    return QJsonObject{
        {QStringLiteral("$lib"), QStringLiteral("corbelia-mac")},
        {QStringLiteral("$process_person_profile"), false},
        {QStringLiteral("$geoip_disable"), true},
        {QStringLiteral("$session_id"), m_session},
        {QStringLiteral("app_version"), bundle.shortVersion.value_or(QString())},
        {QStringLiteral("build"), bundle.build.value_or(QString())},
        {QStringLiteral("os_version"), QString::number(os.major) + u'.' + QString::number(os.minor)},
        {QStringLiteral("channel"), Updates::shared().channel() ? QStringLiteral("early") : QStringLiteral("stable")},
        {QStringLiteral("language"), SystemFacts::languageCode()},
    };
}

void Analytics::start()
{
    CORBELIA_ASSERT_MAIN();
    if (m_started) return;
    m_started = true;
    // Read before anything of this run can make the id.
    const bool firstLaunch = Defaults::shared().value(installKey).typeId() != QMetaType::QString;
    track(QStringLiteral("app_opened"), {{QStringLiteral("first_launch"), firstLaunch}});
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [this] { flush(true); });
}

void Analytics::track(const QString& name, const QVariantMap& properties)
{
    CORBELIA_ASSERT_MAIN();
    if (!m_allowed || !optedIn()) return;
    QJsonObject merged = superProperties();
    // insert replaces an existing key, so an event's own property wins over a super property of
    // the same name.
    for (auto it = properties.begin(); it != properties.end(); ++it)
        merged.insert(it.key(), QJsonValue::fromVariant(it.value()));
    m_queue.append(QJsonObject{
        {QStringLiteral("event"), name},
        {QStringLiteral("distinct_id"), installID()},
        {QStringLiteral("timestamp"), QDateTime::currentDateTimeUtc().toString(Qt::ISODate)},
        {QStringLiteral("properties"), merged},
    });
    // The 30th queued event sends at once; flush() then also disarms the timer an earlier event
    // started.
    if (m_queue.size() >= batchSize) {
        flush(false);
    } else if (!m_cancelTimer) {
        // An armed timer stays as it is: the oldest unsent event leaves
        // at most this long after it was queued.
        m_cancelTimer = m_armTimer(flushDelay, [this] {
            CORBELIA_ASSERT_MAIN();
            // This timer has fired, so its cancel function is dropped first; the next event can
            // then arm a new one.
            m_cancelTimer = nullptr;
            flush(false);
        });
    }
}

void Analytics::cancelTimer()
{
    if (!m_cancelTimer) return;
    // Moved out and cleared before the call, so the member already reads as unarmed while the
    // cancel function runs; a moved-from std::function is not guaranteed to be empty.
    const std::function<void()> cancel = std::move(m_cancelTimer);
    m_cancelTimer = nullptr;
    cancel();
}

void Analytics::flush(bool sync)
{
    CORBELIA_ASSERT_MAIN();
    // Without this, an event queued after a size-triggered flush would find the old timer armed
    // and leave early.
    cancelTimer();
    if (m_queue.isEmpty()) return;
    // Taken events are never queued again, whatever becomes of the send.
    const QJsonArray batch = std::exchange(m_queue, QJsonArray());
    const std::optional<QByteArray> body = JSONWriter::data(QJsonObject{
        {QStringLiteral("api_key"), BuildSettings::analyticsProjectKey()},
        {QStringLiteral("batch"), batch},
    });
    if (!body) return;
    QNetworkRequest request(m_batchURL);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setTransferTimeout(int(std::chrono::milliseconds(sendTimeout).count()));
    if (!m_network) m_network = new QNetworkAccessManager(this);
    QNetworkReply* reply = m_network->post(request, *body);
    connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    if (!sync) return;
    // At quit: wait for the reply, but never hold the quit longer than this.
    QEventLoop wait;
    connect(reply, &QNetworkReply::finished, &wait, &QEventLoop::quit);
    QTimer::singleShot(std::chrono::milliseconds(quitWait), &wait, &QEventLoop::quit);
    // The reply may have finished already; entering the loop then would just wait out the full
    // second.
    if (reply->isRunning()) wait.exec(QEventLoop::ExcludeUserInputEvents);
}

void Analytics::discardPending()
{
    CORBELIA_ASSERT_MAIN();
    m_queue = QJsonArray();
    cancelTimer();
}

} // namespace corbelia
