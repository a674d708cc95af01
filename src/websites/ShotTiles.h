#pragma once

#include <QCache>
#include <QHash>
#include <QImage>
#include <QList>
#include <QMutex>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace corbelia {

class SerialQueue;

// Cuts tall website pictures into strips of at most 2048 rows, once per
// version of the file, and keeps the strips in a memory cache of at most
// 128 MiB, so that the link screen never draws one picture taller than a
// tile. Cuts run one at a time on the queue "corbelia.shots"; loads of a
// picture under way join its cut. Any thread.
class ShotTiles {
public:
    using Tiles = QList<QImage>;
    using Done = std::function<void(const Tiles&)>;

    static constexpr int tileRows = 2048;
    static constexpr qint64 costLimit = 0x8000000;

    static ShotTiles& shared();
    ShotTiles();
    ~ShotTiles();

    // The file's path, "@" and the version of its contents on the disk now.
    static QString key(const QString& file);
    // The cached tiles of the file's current version, or none; never loads.
    std::optional<Tiles> cached(const QString& file);
    // Cuts the file when its tiles are not cached, for a screen about to open.
    void prepare(const QString& file);
    // Starts the cut of the file, or joins one under way; `done` runs on the
    // cutting queue. The cache is not looked at.
    void load(const QString& file, Done done = nullptr);
    // Cached tiles at once, on the caller's thread; otherwise cut and handed
    // to the main thread.
    void tiles(const QString& file, Done done);

    // The strips of a decoded picture, over opaque white, and their bytes.
    static std::pair<Tiles, qint64> cut(const QString& file);
    // How many cuts ran (tests).
    int cuts() const { return m_cuts; }

private:
    struct Box {
        Tiles tiles;
    };
    void finish(const QString& file, const QString& asked);

    QMutex m_lock; // guards the cache and `waiting`
    QCache<QString, Box> m_cache;
    QHash<QString, QList<Done>> m_waiting;
    std::unique_ptr<SerialQueue> m_queue;
    std::atomic<int> m_cuts = 0;
};

} // namespace corbelia
