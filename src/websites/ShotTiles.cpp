#include "websites/ShotTiles.h"

#include "platform/SerialQueue.h"
#include "media/ImageStore.h"

#include <QColorSpace>
#include <QImageReader>
#include <QMetaObject>
#include <QCoreApplication>
#include <QMutexLocker>
#include <QPainter>

namespace corbelia {

ShotTiles& ShotTiles::shared()
{
    static ShotTiles* tiles = new ShotTiles();
    return *tiles;
}

ShotTiles::ShotTiles()
    : m_queue(std::make_unique<SerialQueue>(QStringLiteral("corbelia.shots")))
{
    m_cache.setMaxCost(costLimit);
}

ShotTiles::~ShotTiles() = default;

QString ShotTiles::key(const QString& file)
{
    // Read from the disk, not from the image store's remembered facts: those
    // may have been read while the picture was being written
    // and be re-read between a cut and the look for it, which would leave
    // the tiles under a version nobody asks for again.
    return file + u'@' + ImageStore::decimalText(ImageStore::statFacts(file).modified);
}

std::optional<ShotTiles::Tiles> ShotTiles::cached(const QString& file)
{
    const QString k = key(file);
    QMutexLocker locked(&m_lock);
    if (const Box* box = m_cache.object(k)) return box->tiles;
    return std::nullopt;
}

void ShotTiles::prepare(const QString& file)
{
    if (!cached(file)) load(file);
}

void ShotTiles::load(const QString& file, Done done)
{
    const QString k = key(file);
    {
        QMutexLocker locked(&m_lock);
        const auto under = m_waiting.find(k);
        if (under != m_waiting.end()) {
            if (done) under->append(std::move(done));
            return;
        }
        m_waiting.insert(k, done ? QList<Done>{std::move(done)} : QList<Done>{});
    }
    m_queue->async([this, file, k] { finish(file, k); });
}

void ShotTiles::finish(const QString& file, const QString& asked)
{
    // The version read just before the cut names the tiles: a file replaced
    // since the request is then cut and kept as what it now is.
    const QString version = key(file);
    const auto [tiles, cost] = cut(file);
    ++m_cuts;
    QList<Done> waiting;
    {
        QMutexLocker locked(&m_lock);
        if (!tiles.isEmpty()) m_cache.insert(version, new Box{tiles}, cost);
        waiting = m_waiting.take(asked);
    }
    for (const Done& done : waiting)
        if (done) done(tiles);
}

void ShotTiles::tiles(const QString& file, Done done)
{
    if (const std::optional<Tiles> got = cached(file)) {
        done(*got);
        return;
    }
    load(file, [done](const Tiles& tiles) {
        QMetaObject::invokeMethod(QCoreApplication::instance(), [done, tiles] { done(tiles); }, Qt::QueuedConnection);
    });
}

std::pair<ShotTiles::Tiles, qint64> ShotTiles::cut(const QString& file)
{
    QImageReader reader(file);
    reader.setAllocationLimit(1024);
    const QImage decoded = reader.read();
    if (decoded.isNull() || decoded.height() < 1) return {};
    // Opaque strips in the picture's own colour space (Qt's are all RGB), else sRGB, over white.
    QImage bitmap(decoded.size(), QImage::Format_RGB32);
    const QColorSpace space = decoded.colorSpace();
    bitmap.setColorSpace(space.isValid() ? space : QColorSpace(QColorSpace::SRgb));
    bitmap.fill(Qt::white);
    {
        QPainter painter(&bitmap);
        painter.drawImage(QPoint(0, 0), decoded);
    }
    Tiles tiles;
    qint64 cost = 0;
    const qsizetype rowBytes = bitmap.bytesPerLine();
    for (int y = 0; y < bitmap.height();) {
        const int rows = std::min(bitmap.height() - y, tileRows);
        // Each tile owns a copy of its rows.
        QImage tile = bitmap.copy(0, y, bitmap.width(), rows);
        if (tile.isNull()) return {};
        tiles.append(tile);
        cost += rows * rowBytes;
        y += rows;
    }
    return {tiles, cost};
}

} // namespace corbelia
