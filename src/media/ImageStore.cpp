#include "media/ImageStore.h"

#include "media/DocThumbRunner.h"
#include "platform/MainThread.h"
#include "platform/MemoryPressure.h"

#include <QGuiApplication>
#include <QTimer>
#include <QUrl>
#include <charconv>
#include <cmath>
#include <unistd.h>

namespace corbelia {

namespace {

qint64 physicalMemory()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long page = sysconf(_SC_PAGE_SIZE);
    return pages > 0 && page > 0 ? static_cast<qint64>(pages) * page : 0;
}

qint64 roundedHalfAway(double value)
{
    return static_cast<qint64>(std::llround(value));
}

constexpr int inactiveShrinkMs = 60'000;

} // namespace

ImageStore& ImageStore::shared()
{
    // Lives for the process with its workers; nothing is torn down.
    static ImageStore* instance = new ImageStore;
    return *instance;
}

ImageStore::ImageStore()
    : m_cache(PictureCache::limitFor(physicalMemory()))
    , m_workers(QStringLiteral("corbelia.images"), 4, QThread::NormalPriority)
    , m_thumbnailWorkers(QStringLiteral("corbelia.thumbnails"), 2, QThread::LowPriority)
    , m_cloudThumbnailWorkers(QStringLiteral("corbelia.cloud-thumbnails"), 8, QThread::NormalPriority)
{
    // The cache's own lock guards it, so the watch's thread shrinks it itself.
    MemoryPressure::observe(
        [this](MemoryPressure::Level level) { memoryPressure(level == MemoryPressure::Level::critical); });
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        QObject::connect(app, &QGuiApplication::applicationStateChanged, app, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationHidden) applicationHidden();
            else if (state == Qt::ApplicationActive) applicationBecameActive();
            else if (state == Qt::ApplicationInactive) applicationResignedActive();
        });
        // Nothing new starts once the quit begins; the application waits
        // for what runs after its quit steps (stopWork()).
        QObject::connect(app, &QCoreApplication::aboutToQuit, app, [this] { stopTaking(); });
    }
    // However the application object goes (a quit, or a program that
    // never runs its loop to the end), no worker is left drawing or writing
    // a picture past it: the process then takes down the image writers and
    // fonts that work uses. Done already when the quit's steps called it.
    qAddPostRoutine([] { shared().stopWork(); });
}

void ImageStore::stopTaking()
{
    m_stopping.store(true, std::memory_order_release);
    // A document drawn in a child ends with it rather than hold the quit.
    DocThumbRunner::shared().stop();
    m_thumbnailWorkers.stop();
    m_cloudThumbnailWorkers.stop();
    m_workers.stop();
}

void ImageStore::stopWork()
{
    stopTaking();
    m_thumbnailWorkers.waitForDone();
    m_cloudThumbnailWorkers.waitForDone();
    m_workers.waitForDone();
}

void ImageStore::waitForWork()
{
    for (int round = 0; round < 3; ++round) { // work may queue further work
        m_thumbnailWorkers.waitForDone();
        m_cloudThumbnailWorkers.waitForDone();
        m_workers.waitForDone();
    }
}

double ImageStore::sizeBucket(double value)
{
    if (!(value > 0) || !std::isfinite(value)) return 1;
    return std::pow(2.0, std::ceil(3 * std::log2(value)) / 3);
}

QString ImageStore::decimalText(double value)
{
    char text[64];
    const auto [end, error] = std::to_chars(text, text + sizeof text, value);
    if (error != std::errc()) return QStringLiteral("0.0");
    QString shown = QString::fromLatin1(text, static_cast<int>(end - text));
    if (!shown.contains(u'.') && !shown.contains(u'e') && !shown.contains(u'n') && !shown.contains(u'i'))
        shown += QStringLiteral(".0");
    return shown;
}

QString ImageStore::Request::key() const
{
    QString originalText;
    if (original) {
        originalText = (original->kind == Original::Kind::image ? QStringLiteral("image(") : QStringLiteral("pdf(")) +
                       QUrl::fromLocalFile(original->url).toString(QUrl::FullyEncoded) + u')';
    }
    const QString boxText = QString::number(roundedHalfAway(box.width() * 2)) + u'x' +
                            QString::number(roundedHalfAway(box.height() * 2));
    return version + u'|' + url + u'|' + originalText + u'|' + boxText + u'|' + decimalText(density) + u'|' +
           (fill ? QStringLiteral("true") : QStringLiteral("false")) + u'|' + decimalText(anchor.x()) + u',' +
           decimalText(anchor.y());
}

double ImageStore::Request::scale(double width, double height) const
{
    const double across = box.width() / width, down = box.height() / height;
    return fill ? std::max(across, down) : std::min(across, down);
}

QRectF ImageStore::Request::visibleRect(double width, double height) const
{
    if (!fill) return QRectF(0, 0, width, height);
    const double s = scale(width, height);
    const double shownWidth = box.width() / s, shownHeight = box.height() / s;
    const QRectF visible((width - shownWidth) * anchor.x(), (height - shownHeight) * anchor.y(), shownWidth,
                         shownHeight);
    return visible.intersected(QRectF(0, 0, width, height));
}

QString ImageStore::versionKey(const QString& url, const std::optional<Original>& original)
{
    QString version = decimalText(facts(url).modified);
    if (original) version += u',' + decimalText(facts(original->url).modified);
    return version;
}

QString ImageStore::cacheKey(const Request& request)
{
    if (!request.version.isEmpty()) return request.key();
    return versionKey(request.url, request.original) + u'|' + request.key();
}

std::optional<QImage> ImageStore::nearestCached(const Request& request)
{
    if (!(request.density > 0) || !std::isfinite(request.density)) return std::nullopt;
    const int k = static_cast<int>(std::lround(3 * std::log2(request.density)));
    for (const int step : {k - 1, k + 1, k - 2, k + 2, k - 3, k + 3, k - 4, k - 5, k - 6}) {
        Request near = request;
        near.density = std::pow(2.0, step / 3.0);
        if (std::optional<QImage> hit = m_cache.image(cacheKey(near))) return hit;
    }
    return std::nullopt;
}

void ImageStore::requestImage(const Request& request, const QUuid& token,
                              std::function<void(const std::optional<QImage>&)> done)
{
    const QString key = cacheKey(request);
    if (std::optional<QImage> hit = m_cache.image(key)) {
        // The hit is the token's latest wish: what it asked for before is dropped.
        cancelImage(token);
        done(hit);
        return;
    }
    // The stored answer hands over to the main thread in a turn of its own,
    // and is heard only if the token has asked for nothing since and was not
    // cancelled: a picture already on its way still counts as waited for.
    {
        std::lock_guard lock(m_mutex);
        const quint64 ask = ++m_asks;
        m_asking.insert(token, ask);
        Answer answer = [this, token, ask, done = std::move(done)](const std::optional<QImage>& image) {
            onMain([this, token, ask, done, image] {
                if (answerArrives(token, ask)) done(image);
            });
        };
        const auto earlier = m_waitsFor.constFind(token);
        if (earlier != m_waitsFor.constEnd() && *earlier != key) {
            auto entry = m_waiting.find(*earlier);
            if (entry != m_waiting.end()) entry->remove(token);
        }
        m_waitsFor.insert(token, key);
        auto entry = m_waiting.find(key);
        if (entry != m_waiting.end()) {
            entry->insert(token, std::move(answer));
            return;
        }
        m_waiting.insert(key, {{token, std::move(answer)}});
    }
    m_workers.add([this, key, request] { pictureJob(key, request); });
}

void ImageStore::pictureJob(const QString& key, const Request& request)
{
    {
        std::lock_guard lock(m_mutex);
        const auto entry = m_waiting.constFind(key);
        if (entry == m_waiting.constEnd() || entry->isEmpty()) {
            m_waiting.remove(key);
            return;
        }
    }
    const std::optional<QImage> image = makeImage(request);
    if (image) m_cache.insert(*image, key, static_cast<qint64>(image->bytesPerLine()) * image->height());
    QHash<QUuid, Answer> answers;
    {
        std::lock_guard lock(m_mutex);
        answers = m_waiting.take(key);
        for (auto it = answers.cbegin(); it != answers.cend(); ++it) {
            const auto waits = m_waitsFor.constFind(it.key());
            if (waits != m_waitsFor.constEnd() && *waits == key) m_waitsFor.remove(it.key());
        }
    }
    for (const Answer& answer : std::as_const(answers)) answer(image);
}

bool ImageStore::answerArrives(const QUuid& token, quint64 ask)
{
    std::lock_guard lock(m_mutex);
    const auto asking = m_asking.find(token);
    if (asking == m_asking.end() || *asking != ask) return false;
    m_asking.erase(asking);
    return true;
}

void ImageStore::cancelImage(const QUuid& token)
{
    std::lock_guard lock(m_mutex);
    m_asking.remove(token);
    const std::optional<QString> key = m_waitsFor.contains(token) ? std::optional(m_waitsFor.take(token)) : std::nullopt;
    if (!key) return;
    auto entry = m_waiting.find(*key);
    if (entry != m_waiting.end()) entry->remove(token);
}

void ImageStore::memoryPressure(bool critical)
{
    m_cache.shrink(critical ? 0 : 0.5);
}

void ImageStore::applicationHidden()
{
    m_cache.shrink(0);
}

void ImageStore::applicationResignedActive()
{
    CORBELIA_ASSERT_MAIN();
    const int resignation = ++m_inactive;
    QTimer::singleShot(inactiveShrinkMs, QCoreApplication::instance(), [this, resignation] {
        if (m_inactive == resignation) m_cache.shrink(0.25);
    });
}

void ImageStore::applicationBecameActive()
{
    CORBELIA_ASSERT_MAIN();
    ++m_inactive; // the pending shrink, if any, is cancelled
    recheckCloud();
}

} // namespace corbelia
