#pragma once

#include <QHash>
#include <QImage>
#include <QString>
#include <mutex>
#include <optional>

namespace corbelia {

// Decoded pictures by key, bounded by their byte cost: past the limit the
// least recently used go first, down to nine tenths of it. Every store and
// hit takes a new stamp of one clock, so the order of use is total. Any
// thread; one lock of its own.
class PictureCache {
public:
    explicit PictureCache(qint64 limit);

    // The picture of a key; a hit counts as a use.
    std::optional<QImage> image(const QString& key);
    void insert(const QImage& image, const QString& key, qint64 cost);
    // Removes the least recently used until at most `target` bytes remain.
    void trim(qint64 target);
    // Trims to a fraction of what it holds now.
    void shrink(double fraction);

    qint64 total() const;
    qint64 limit() const { return m_limit; }
    int count() const;
    bool contains(const QString& key) const;

    // The limit for a machine with `physical` bytes of memory: a sixty-fourth
    // of it, within 96 MiB and 256 MiB.
    static qint64 limitFor(qint64 physical);

private:
    struct Entry {
        QImage image;
        qint64 cost = 0;
        quint64 used = 0;
    };
    void trimLocked(qint64 target);

    mutable std::mutex m_mutex;
    QHash<QString, Entry> m_entries;
    qint64 m_total = 0;
    quint64 m_clock = 0;
    const qint64 m_limit;
};

} // namespace corbelia
