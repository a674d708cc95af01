#include "viewers/documents/DocPictures.h"

#include "office/document/DocPicture.h"
#include "platform/PictureRead.h"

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

// What the cache knows of a picture: its key and, when nothing is left to
// decode, the answer (the bitmap, or none for no data or bad bytes).
struct Lookup {
    QByteArray key;
    bool done = true;
    std::optional<QImage> image;
};

Lookup lookUp(const DocPicture& picture)
{
    Q_ASSERT(QThread::currentThread() == qApp->thread());
    if (!picture.data)
        return {};
    Store& store = Store::shared();
    Lookup found{QCryptographicHash::hash(*picture.data, QCryptographicHash::Sha1), false, std::nullopt};
    if (QImage* cached = store.cache.object(found.key)) {
        found.done = true;
        found.image = *cached;
    } else if (store.undecodable.contains(found.key)) {
        found.done = true;
    }
    return found;
}

} // namespace

QImage DocPictures::decode(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    QSize scaled;
    if (size.isValid()) {
        const double longest = std::max(size.width(), size.height());
        // The stored size is before the orientation is applied; the longer
        // side is the same either way.
        if (longest > longestSide) scaled = (QSizeF(size) * (longestSide / longest)).toSize();
    }
    return PictureRead::scaled(reader, scaled);
}

std::optional<QImage> DocPictures::image(const DocPicture& picture, QObject* context, std::function<void()> ready)
{
    const Lookup found = lookUp(picture);
    if (found.done)
        return found.image;
    Store& store = Store::shared();
    const QByteArray key = found.key;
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

std::optional<QImage> DocPictures::imageNow(const DocPicture& picture)
{
    const Lookup found = lookUp(picture);
    if (found.done)
        return found.image;
    const QByteArray key = found.key;
    const QImage decoded = decodeWithDecoder(*picture.data);
    // Views waiting on a decode under way are told now; its own result,
    // when it comes, finds the entry there and only replaces it.
    finished(key, decoded);
    if (decoded.isNull())
        return std::nullopt;
    return decoded;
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
