#pragma once

#include <QCache>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QTimer;
namespace Poppler {
class Document;
}

namespace corbelia {

class SerialQueue;

// Finished pictures of PDF pages, kept in memory as JPEG, so that a page
// shows at once while the live page draws and a re-read document can be
// swapped in under pictures. Pictures are made one at a time on the
// "corbelia.page-pictures" queue, which keeps one document open between
// renders. Everything is dropped when the application hides, when no PDF
// view is on screen any more, or after two minutes without use. The public
// operations run on the main thread.
class PagePictures : public QObject {
    Q_OBJECT
public:
    struct Picture {
        QByteArray data;
        int width = 0;
    };

    static PagePictures& shared();
    ~PagePictures() override;

    // path "@" version "#" page: the width is not part of the key.
    static QString key(const QString& path, double version, int page);
    // The version as the shortest decimal text of a double, always with a
    // fraction or exponent ("3.0").
    static QString versionText(double version);
    // Ahead-of-need pictures are made at 3/4 width; every target lies
    // within 200 to 1600 pixels.
    static int targetWidth(int width, bool full);

    // Decodes the cached picture off the main thread and hands it over on
    // the main thread; on a miss `done` gets a null image before this
    // returns.
    void cover(const QString& path, double version, int page, std::function<void(const QImage&)> done);
    bool has(const QString& path, double version, int page) const;
    // Asks for a picture; `done` runs once the request is settled (at once
    // when a good enough picture is cached or one is being made).
    void make(const QString& path, double version, int page, int width, bool full, std::function<void()> done = {});
    // A full-width picture, waiting at most `within` seconds; `done` runs
    // exactly once.
    void ready(const QString& path, double version, int page, int width, double within, std::function<void()> done);
    // Drops the held document when it is this file's.
    void forget(const QString& path);
    void purge();

    // Renders one page at `width` pixels (height from the page's turned
    // size), or a null image when the page can't be drawn or would pass
    // the pixel limit; with `stampsApart`, without the program's own stamps,
    // which the page's overlay draws. The drawing stops, with a null image,
    // at the render budget or once `cancelled` (read throughout) is set.
    // Any thread, on a document no other thread uses.
    static QImage render(Poppler::Document& document, int page, int width, bool stampsApart = true,
                         const std::atomic<bool>* cancelled = nullptr);
    // A one-channel copy when no pixel has colour, else none.
    static std::optional<QImage> greyCopy(const QImage& image);
    static QByteArray jpeg(const QImage& image);
    static constexpr qint64 pixelLimit = 29999999;
    static constexpr int costLimit = 33554432;

    // Test seams.
    bool holding() const { return m_holding; }
    // The held document's path and uses, read on the render queue.
    std::pair<std::optional<QString>, int> held();
    // A visible window holds a PDF view whose ancestors are all shown.
    static bool pdfViewShown();
    // What counts as a PDF view on screen: pdfViewShown unless replaced.
    std::function<bool()> pdfOnScreen;

private:
    PagePictures();
    void touch();
    void scheduleCheck();
    void checkIdle();
    QByteArray renderJob(const QString& path, int page, int width);
    void storePicture(const QString& key, const QByteArray& data, int width);

    QCache<QString, Picture> m_cache;
    std::unique_ptr<SerialQueue> m_queue;
    QSet<QString> m_making;
    bool m_holding = false;
    double m_lastUse = -1e18;
    QTimer* m_check = nullptr;

    // Touched on the render queue only.
    std::optional<QString> m_heldPath;
    std::unique_ptr<Poppler::Document> m_heldDocument;
    int m_heldUses = 0;
};

} // namespace corbelia
