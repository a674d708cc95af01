#pragma once

#include <QCache>
#include <QHash>
#include <QImage>
#include <QMultiHash>
#include <QSizeF>
#include <QString>
#include <QUuid>
#include <functional>
#include <mutex>
#include <optional>

class QThreadPool;

namespace corbelia {

// The picture store: reading picture files (pixel sizes and scaled-down
// pictures, orientation applied), cached file facts, thumbnails made on
// demand, the card pieces of website pictures, and a memory cache of decoded
// pictures for the card faces. Decoding only, through QImageReader, so it
// needs no display. State is under one lock; any thread unless a line says
// otherwise. Completions run on the main thread.
class ImageStore {
public:
    static ImageStore& shared();

    // What a sharper picture may be cut from.
    struct Original {
        enum class Kind { image, pdf };
        Kind kind = Kind::image;
        QString path;
        bool operator==(const Original&) const = default;
    };

    // A file's facts: size in bytes (below 0 when it does not exist), its
    // modification time in seconds since 1970, and whether its content is
    // only in the cloud.
    struct Facts {
        qint64 size = -1;
        double modified = 0;
        bool cloud = false;
        bool operator==(const Facts&) const = default;
    };

    // Width and height in pixels; zero for a file whose content is still in
    // the cloud; an SVG scaled up so that its longer side is at least 512;
    // none when the file cannot be measured.
    std::optional<QSizeF> pixelSize(const QString& path) const;

    // The picture scaled down so that its longer side is at most `maxPixels`
    // (at least 1); none when the file cannot be decoded.
    std::optional<QImage> downsampledImage(const QString& path, int maxPixels) const;

    // Cached facts of a path, read from the file system when not cached.
    Facts facts(const QString& path);
    // The cached facts give a size of 0 or more; with `recheck`, a "no" is
    // asked of the file system again.
    bool exists(const QString& path, bool recheck);
    // Drops the cached facts (and decoded pictures) of a path.
    void forget(const QString& path);
    // Drops every cached fact.
    void recheckFiles();

    // A thumbnail exists, or its ".none" marker says none can be made and is
    // not older than the source.
    bool hasThumbnail(const QString& thumb, const std::optional<QString>& source);
    // Makes the thumbnail of `source` into `thumb` (one job per destination;
    // later callers wait for it). `done` runs on the main thread with
    // whether it was written, unless its token is cancelled first.
    void requestThumbnail(const QString& source, const QString& thumb, const std::optional<QUuid>& token,
                          std::function<void(bool)> done);
    void cancelThumbnail(const QUuid& token);

    // Density rounded up to the ladder of cube roots of two.
    static double sizeBucket(double density);

    // The card piece of a website picture, and whether it exists.
    QString cardShotURL(const QString& picture);
    std::optional<QString> cardShot(const QString& picture);
    // Cuts the top of the picture (at most 1440 px wide, 0.8 × its width tall)
    // into the card piece; `done` on the main thread with the result.
    void cutCardShot(const QString& picture, std::function<void(bool)> done);
    // Where the card pieces go (the user's cache folder unless set by tests).
    static void setCardShotFolder(const QString& folder);

    // A decoded picture for a box: the key names path, density, fill and version.
    struct PictureRequest {
        QString path;
        double pixels = 0;      // the length wanted for the box's longer side
        QSizeF box;             // points
        bool fill = true;       // fill (cropped by the painter) or fit
        std::optional<Original> original;
        int redrawn = 0;
        QString key(); // touches the facts of `original`
    };
    // The cached picture, or one of a neighbouring density; none when nothing
    // is cached yet.
    std::optional<QImage> cachedPicture(PictureRequest request);
    // Decodes the picture on the picture workers (one job per key); `done`
    // on the main thread, with a null image when it cannot be decoded.
    void loadPicture(PictureRequest request, std::function<void(const QImage&)> done);

    // Waits for the store's workers (tests and benchmarks).
    void waitForWork();

private:
    ImageStore();
    void finishThumbnail(const QString& thumb, bool made);
    std::optional<Facts> cachedFacts(const QString& path);

    struct Waiter {
        std::optional<QUuid> token;
        std::function<void(bool)> done;
    };

    std::mutex m_mutex;
    QHash<QString, Facts> m_facts;
    QHash<QString, QList<Waiter>> m_thumbnails;            // destination -> waiters
    QHash<QString, QList<std::function<void(bool)>>> m_cuts; // piece -> waiters
    QHash<QString, QList<std::function<void(const QImage&)>>> m_decoding; // key -> waiters
    QCache<QString, QImage> m_pictures;                   // key -> picture, cost in kilobytes
    QMultiHash<QString, QString> m_keysByPath;
    QThreadPool* m_thumbWorkers;
    QThreadPool* m_cloudWorkers;
    QThreadPool* m_pictureWorkers;
};

} // namespace corbelia
