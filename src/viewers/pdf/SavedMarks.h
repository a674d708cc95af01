#pragma once

#include <QCache>
#include <QImage>
#include <QSize>
#include <QString>
#include <map>
#include <memory>
#include <set>
#include <utility>

namespace Poppler {
class Document;
class Page;
} // namespace Poppler

namespace corbelia {

// The drawings that earlier saves wrote into a PDF as the program's own
// stamps (a highlights stamp and an ink stamp a page), taken out of the
// shown pages and drawn by the pages' overlays instead, as marks of their
// own beneath the drawings still being made: the highlights multiplied onto
// the page, the ink over them. Someone else's annotations stay in the page.
class SavedMarks {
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
    // within the render budget, which is not tried again: this runs on the
    // main thread.
    QImage picture(int page, bool highlights, const QSize& pixels, const QRect& part);

private:
    struct Kind {
        std::unique_ptr<Poppler::Document> document; // one page for each page that has stamps of the kind
        std::map<int, int> pages;                     // page of the file -> page of `document`
    };
    Kind m_highlights, m_ink;
    QCache<QString, QImage> m_pictures{64 * 1024 * 1024};
    std::set<std::pair<int, bool>> m_failed; // page, highlights
};

} // namespace corbelia
