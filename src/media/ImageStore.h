#pragma once

#include "media/NewestFirst.h"
#include "media/PictureCache.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <atomic>
#include <QUuid>
#include <functional>
#include <mutex>
#include <optional>

namespace corbelia {

// The picture store: every picture the application draws from a file comes
// from here, decoded off the main thread at the size it is shown, joined per
// key, cached within a memory budget and answered on the main thread. It also
// remembers file facts and pixel sizes, and makes thumbnails and card tops on
// disk. One for the process; any thread unless a line says otherwise.
// Decoding needs no display, so the library's tests use it headless.
class ImageStore {
public:
    static ImageStore& shared();

    // The full-size source that a smaller picture was made from.
    struct Original {
        enum class Kind { image, pdf };
        Kind kind = Kind::image;
        QString url;
        bool operator==(const Original&) const = default;
    };

    // A file's facts: size in bytes (-1 when missing), modification time in
    // seconds since 1970, and whether its content is only in the cloud.
    struct Facts {
        qint64 size = -1;
        double modified = 0;
        bool cloud = false;
        bool operator==(const Facts&) const = default;
    };

    // One picture at one size: the file, what it was made from, the box in
    // points, the pixels per point (a step of the ladder), fill or fit, the
    // unit point that places a crop, and the caller's version text (empty:
    // derived from the files' modification times).
    struct Request {
        QString url;
        std::optional<Original> original;
        QSizeF box;
        double density = 1;
        bool fill = true;
        QPointF anchor{0.5, 0.5};
        QString version;
        bool operator==(const Request&) const = default;

        QString key() const;
        // Box over picture, the larger ratio when filling.
        double scale(double width, double height) const;
        // The part of a width x height picture that shows in the box.
        QRectF visibleRect(double width, double height) const;
    };

    // Steps of the cube root of two, rounded up; 1 for what is not above 0.
    static double sizeBucket(double value);
    // The shortest decimal that reads back as the same double, always with
    // a fraction part ("2.0", "0.5").
    static QString decimalText(double value);

    QString versionKey(const QString& url, const std::optional<Original>& original);
    QString cacheKey(const Request& request);
    PictureCache& cache() { return m_cache; }
    // A cached picture of the same request a few ladder steps away.
    std::optional<QImage> nearestCached(const Request& request);
    // A hit answers at once on this thread; a miss later on the main thread.
    // One token waits for one key at a time: a new request replaces its wish.
    void requestImage(const Request& request, const QUuid& token,
                      std::function<void(const std::optional<QImage>&)> done);
    void cancelImage(const QUuid& token);

    // Memory given back: a warning halves the cache, a critical event or a
    // hidden application empties it, and a minute inactive quarters it.
    void memoryPressure(bool critical);
    void applicationHidden();
    void applicationResignedActive(); // main thread
    void applicationBecameActive();   // main thread

    // Pixel sizes and decoding (ImageStore+Facts.cpp).
    static std::optional<QSizeF> pixelSize(const QString& url);
    static std::optional<QImage> downsampledImage(const QString& url, int maxPixels);
    static std::optional<QImage> renderSVG(const QString& url, int maxPixels);
    static bool isSVG(const QString& url);
    static Facts statFacts(const QString& path);

    Facts facts(const QString& url);
    // Whether the file is there: its remembered facts, or read again from the
    // disk when `recheck` and it was missing (not while only known facts count).
    bool exists(const QString& url, bool recheck);
    // Counts the changes to remembered facts (a path's first read is none:
    // it answers what the disk would have): an answer kept with the count it
    // was read under holds while the count stays. Any thread.
    quint64 factsRevision() const { return m_factsRevision.load(std::memory_order_acquire); }
    void forget(const QString& url);
    // The re-check of exists() done on the store's workers instead: the path
    // is read from the disk again while its remembered facts still answer,
    // which the new ones then replace. `done` hears on the main thread
    // whether the path is there; re-checks of one path at once are joined.
    void recheckSoon(const QString& url, std::function<void(bool)> done);
    void refreshFacts();
    void recheckCloud();
    std::optional<QSizeF> cachedPixelSize(const QString& url);
    std::optional<QImage> makeImage(const Request& request);
    // While one lives on a thread, facts() there answers only what the store
    // remembers, reads no disk and remembers nothing new: a path it does not
    // know answers as missing and marks the reader, which can then tell that
    // its answer may be wrong. For drawing that may only read what is shared
    // while other threads read it too. Nests: an inner reader's unknown paths
    // mark the outer one as well. One thread.
    class KnownOnly {
    public:
        KnownOnly();
        ~KnownOnly();
        KnownOnly(const KnownOnly&) = delete;
        KnownOnly& operator=(const KnownOnly&) = delete;
        bool unknown() const { return m_unknown; }

    private:
        friend class ImageStore;
        KnownOnly* m_outer;
        bool m_unknown = false;
    };

    // Called on the main thread when a refresh or re-check found changed facts.
    void setFactsChanged(std::function<void()> changed);

    // Thumbnails and card tops (ImageStore+Thumbnails.cpp).
    static QString noneMarkerURL(const QString& thumb);
    bool hasThumbnail(const QString& thumb, const std::optional<QString>& source);
    void requestThumbnail(const QString& source, const QString& thumb, const std::optional<QUuid>& token,
                          std::function<void(bool)> done);
    void cancelThumbnail(const QUuid& token);
    // Thumbnails asked for whose drawing has not yet ended; any thread.
    int thumbnailsPending();
    // Draws a thumbnail of `source` into `thumb` now, on this thread: the
    // document drawer, or the general one for a file not of the drawer's
    // kinds, once more if a placeholder's content arrived meanwhile.
    // `placeholder` tells whether it still is one.
    static bool drawThumbnail(const QString& source, const QString& thumb, bool* placeholder = nullptr);
    // The general thumbnail: pictures and first PDF pages within 1024 x 1320.
    static bool quickLookThumbnail(const QString& source, const QString& thumb);

    QString topURL(const QString& picture);
    std::optional<QString> existingTop(const QString& picture);
    void cutTop(const QString& picture, std::function<void(bool)> done);
    static bool writeTop(const QString& picture, const QString& top);
    static QString topFolder();
    static void setTopFolder(const QString& folder); // tests

    // Fills the library's hooks into the store (pixel sizes, thumbnails,
    // forgetting); the application and the test main call it once.
    static void registerServices();
    // Waits for the store's workers (tests and benchmarks).
    void waitForWork();
    // Ends the workers' work for good: what waits is dropped, what runs is
    // waited for. The application calls it once its quit steps are done,
    // while the fonts and screens its thumbnails draw with are still there;
    // when the quit begins, the store only stops taking work. The
    // application object's going calls it too, for every program.
    void stopWork();
    void stopTaking();

private:
    ImageStore();
    using Answer = std::function<void(const std::optional<QImage>&)>;
    void pictureJob(const QString& key, const Request& request);
    // On the main thread: whether an answer to the token's request `ask` is
    // still wanted; it is the last one the token hears for that request.
    bool answerArrives(const QUuid& token, quint64 ask);
    void thumbnailJob(const QString& source, const QString& thumb);
    static std::optional<QImage> cut(const QString& from, const Request& request, double width, double height);
    static std::optional<QImage> cutPDF(const QString& from, const Request& request, double width, double height);

    struct Waiter {
        std::optional<QUuid> token;
        std::function<void(bool)> done;
    };

    PictureCache m_cache;
    std::mutex m_mutex; // guards every map below, never held with the cache's lock
    QHash<QString, QHash<QUuid, Answer>> m_waiting;
    QHash<QUuid, QString> m_waitsFor;
    QHash<QUuid, quint64> m_asking; // each token's latest request still unanswered
    quint64 m_asks = 0;
    QHash<QString, QSizeF> m_sizes;
    QHash<QString, Facts> m_facts;
    std::atomic<quint64> m_factsRevision = 0; // raised under m_mutex after each change to m_facts
    std::atomic<bool> m_stopping = false; // the quit has begun: a drawing cut short says nothing of its file
    bool m_rechecking = false;
    QHash<QString, QList<Waiter>> m_making;
    QHash<QString, QList<std::function<void(bool)>>> m_cutting;
    QHash<QString, QList<std::function<void(bool)>>> m_rechecks;
    std::function<void()> m_factsChanged;
    int m_inactive = 0; // counts resignations, so a stale delayed shrink does nothing
    NewestFirst m_workers;
    NewestFirst m_thumbnailWorkers;
    NewestFirst m_cloudThumbnailWorkers;
};

} // namespace corbelia
