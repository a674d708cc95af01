#include "viewers/DocPictures.h"

#include "pages/DocPicture.h"

#include <QBuffer>
#include <QCache>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QHash>
#include <QImageReader>
#include <QMutex>
#include <QSet>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <utility>
#include <vector>

namespace corbelia {

namespace {

struct Waiter {
    QPointer<QObject> context;
    std::function<void()> ready;
};

// Everything here is touched on the main thread only, except the decoder,
// which the background decode reads under its lock.
struct Store {
    // Bitmaps are counted in KiB so that the cost fits QCache's int.
    QCache<QByteArray, QImage> cache{int(DocPictures::costLimit / 1024)};
    QHash<QByteArray, std::vector<Waiter>> waiting;
    QSet<QByteArray> undecodable;
    QObject* home = nullptr; // receives the finished decodes

    QMutex decoderLock;
    std::function<QImage(const QByteArray&)> decoder;

    static Store& shared()
    {
        static Store store;
        return store;
    }
};

QImage decodeWithDecoder(const QByteArray& bytes)
{
    Store& store = Store::shared();
    std::function<QImage(const QByteArray&)> decoder;
    {
        QMutexLocker lock(&store.decoderLock);
        decoder = store.decoder;
    }
    return decoder ? decoder(bytes) : DocPictures::decode(bytes);
}

void finished(const QByteArray& key, const QImage& decoded)
{
    Store& store = Store::shared();
    std::vector<Waiter> waiters = store.waiting.take(key);
    if (decoded.isNull()) {
        store.undecodable.insert(key);
        return;
    }
    const int cost = std::max(1, int(qint64(decoded.bytesPerLine()) * decoded.height() / 1024));
    store.cache.insert(key, new QImage(decoded), cost);
    for (Waiter& waiter : waiters)
        if (waiter.context && waiter.ready)
            waiter.ready();
}

} // namespace

QImage DocPictures::decode(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid()) {
        const double longest = std::max(size.width(), size.height());
        // The stored size is before the orientation is applied; the longer
        // side is the same either way.
        if (longest > longestSide)
            reader.setScaledSize((QSizeF(size) * (longestSide / longest)).toSize());
    }
    return reader.read();
}

std::optional<QImage> DocPictures::image(const DocPicture& picture, QObject* context, std::function<void()> ready)
{
    Q_ASSERT(QThread::currentThread() == qApp->thread());
    if (!picture.data)
        return std::nullopt;
    Store& store = Store::shared();
    const QByteArray key = QCryptographicHash::hash(*picture.data, QCryptographicHash::Sha1);
    if (QImage* cached = store.cache.object(key))
        return *cached;
    if (store.undecodable.contains(key))
        return std::nullopt;
    const bool underWay = store.waiting.contains(key);
    std::vector<Waiter>& waiters = store.waiting[key];
    // A view painted again while it waits is told once.
    const bool told = context && std::any_of(waiters.begin(), waiters.end(),
                                             [context](const Waiter& w) { return w.context == context; });
    if (!told)
        waiters.push_back(Waiter{context, std::move(ready)});
    if (underWay)
        return std::nullopt;
    if (!store.home)
        store.home = new QObject(qApp); // lives on the main thread until the application goes
    const QPointer<QObject> home(store.home);
    QThreadPool::globalInstance()->start([bytes = *picture.data, key, home] {
        const QImage decoded = decodeWithDecoder(bytes);
        if (home)
            QMetaObject::invokeMethod(home, [key, decoded] { finished(key, decoded); }, Qt::QueuedConnection);
    });
    return std::nullopt;
}

int DocPictures::decoding()
{
    return int(Store::shared().waiting.size());
}

void DocPictures::setDecoderForTesting(std::function<QImage(const QByteArray&)> decoder)
{
    Store& store = Store::shared();
    QMutexLocker lock(&store.decoderLock);
    store.decoder = std::move(decoder);
}

} // namespace corbelia
