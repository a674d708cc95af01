#pragma once

#include <QCache>
#include <QImage>
#include <QSize>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <utility>

namespace Poppler {
class Document;
class Page;
} // namespace Poppler

namespace corbelia {

class PDFPageRenderer;

// The drawings that earlier saves wrote into a PDF as the program's own
// stamps (a highlights stamp and an ink stamp a page), taken out of the
// shown pages and drawn by the pages' overlays instead, as marks of their
// own beneath the drawings still being made: the highlights multiplied onto
// the page, the ink over them. Someone else's annotations stay in the page.
//
// The marks belong to the main thread; only their drawing runs elsewhere,
// on the view's page renderer, one thread at a time.
class SavedMarks : public std::enable_shared_from_this<SavedMarks> {
    friend class SavedMarksProbe;

public:
    // The own stamps of the file's first `pageLimit` pages, read off the main
    // thread; none when it has none or cannot be read.
    static std::shared_ptr<SavedMarks> read(const QString& path, int pageLimit);
    // Hides the page's own stamps from its render, which the overlay draws.
    // Any thread, on a document no other thread uses.
    static void hide(Poppler::Page& page);

    ~SavedMarks();
    bool has(int page) const { return m_highlights.pages.count(page) || m_ink.pages.count(page); }
    // The page's highlights or ink stamps, the page as shown drawn on a clear
    // picture of `pixels`, of which only `part` (its pixels, within it) is
    // made: at a high zoom the whole page would be hundreds of megabytes. A
    // null picture when the page has none, or when they could not be drawn
    // within the render budget, which is not tried again. Drawn now, on the
    // calling thread, for a caller that may wait that long.
    QImage picture(int page, bool highlights, const QSize& pixels, const QRect& part);
    // The same picture for a page's overlay, which must not wait: once drawn
    // it is given at once; until then none, while `renderer`'s thread draws
    // it, and `drawn` runs on the main thread when it has come (not when the
    // renderer went first). A part asked for again while it is drawn is
    // drawn once, and only the first asker is told, unless the first
    // asker's renderer has gone: whatever that drawing had reached, it
    // brings nothing, so the part is drawn afresh on `renderer` and this
    // asker is told. One that is no longer the last asked for its page and
    // kind when its turn comes is not drawn.
    std::optional<QImage> shown(PDFPageRenderer& renderer, int page, bool highlights, const QSize& pixels,
                                const QRect& part, std::function<void()> drawn);

private:
    struct Ask {
        int page = 0;
        bool highlights = false;
        QSize pixels;
        QRect box; // the part, within the picture
        QString key;
    };
    // The part asked for as drawn, none when there is nothing to draw.
    std::optional<Ask> askOf(int page, bool highlights, const QSize& pixels, const QRect& part) const;
    // What is known of a part already: its picture, a null one for none.
    std::optional<QImage> known(const Ask& ask);
    // Draws on the calling thread; a null picture past the budget.
    QImage draw(const Ask& ask, const std::atomic<bool>* cancelled);
    void keep(const Ask& ask, const QImage& image);
    // The drawing `job` of the part has ended; a later one may stand in its place.
    void ended(const Ask& ask, const std::shared_ptr<void>& job);
    bool lastAsked(const Ask& ask);

    struct Kind {
        std::unique_ptr<Poppler::Document> document; // one page for each page that has stamps of the kind
        std::map<int, int> pages;                     // page of the file -> page of `document`
    };
    Kind m_highlights, m_ink;
    std::mutex m_drawing; // the documents, on whichever thread draws
    // Main thread.
    QCache<QString, QImage> m_pictures{64 * 1024 * 1024};
    std::set<std::pair<int, bool>> m_failed; // page, highlights
    struct Asked {
        std::weak_ptr<void> job;            // alive while the job or its answer is
        std::weak_ptr<const void> renderer; // the renderer that brings it back
    };
    std::map<QString, Asked> m_asked; // parts being drawn
    std::mutex m_lastMutex;
    std::map<std::pair<int, bool>, QString> m_last; // under m_lastMutex: the part last asked for
};

} // namespace corbelia
