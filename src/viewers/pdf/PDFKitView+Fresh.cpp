/*
 * Counts the pages that come into view, covers them with stored pictures and, once enough have
 * been seen, loads the file again. pagesSeen() compares the visible pages with the last set, calls
 * cover() for new ones and starts the timer behind freshRead(). That either reloads, when every
 * visible page has a picture, or covers the missing pages and tries again with one attempt fewer.
 * m_seenSinceFresh returns to zero only when a reload starts, so a read that was held or given up
 * stays due.
 */
#include "platform/Log.h"
#include "sketch/FileSketch.h"
#include "sketch/SketchPageView.h"
#include "viewers/pdf/PDFFind.h"
#include "viewers/pdf/PDFKitView.h"
#include "viewers/pdf/PDFPagesView.h"
#include "viewers/pdf/PDFState.h"
#include "viewers/pdf/PagePictures.h"

#include <QPointer>
#include <QStringList>
#include <QTimer>

// Cover pictures and fresh reads of the PDF view: pages show ready-made
// pictures while they render, and a long-read file is read again from disk
// and swapped in under those pictures.

namespace corbelia {

void PDFKitView::cover(SketchPageView* overlay)
{
    if (m_url.isEmpty() || !overlay) return;
    const int page = overlay->page();
    // Noted at once, whether or not a picture turns up, so pagesSeen() doesn't ask again while the
    // page stays in view.
    m_covered.insert(page);
    const double hold = m_holdCoversUntil > now() ? 1.6 : 0.7;
    QPointer<PDFKitView> self(this);
    QPointer<SketchPageView> target(overlay);
    const QString url = m_url;
    const double version = m_version;
    PagePictures::shared().cover(url, version, page, [self, target, page, hold](const QImage& picture) {
        bool shown = false;
        // The overlay and the visible pages are checked again here, so a picture is not put on a
        // page that has left the view.
        if (self && target && target->isVisible() && !picture.isNull() && page < self->m_view->pageCount()) {
            const std::vector<int> visible = self->m_view->visiblePages();
            if (std::find(visible.begin(), visible.end(), page) != visible.end()) {
                target->showCover(picture, hold);
                shown = true;
            }
        }
        if (!self) return;
        self->write(formatLine(QStringLiteral("viewer: pdf cover page %d: %@"),
                               {page + 1, shown ? QStringLiteral("picture") : QStringLiteral("none")}));
    });
    // Rendering a new picture waits 350 ms and is dropped if the overlay is gone or hidden by
    // then.
    QTimer::singleShot(350, this, [self, target, url, version, page] {
        if (!self || !target || !target->isVisible() || page >= self->m_view->pageCount()) return;
        const QSizeF size = self->m_view->document()->sizes[static_cast<size_t>(page)];
        const double backing = target->window() && target->window()->windowHandle()
                                   ? target->window()->devicePixelRatioF()
                                   : 2.0;
        // Points times zoom times screen density: a page 600 points wide at scale 1.5 on a 2.0
        // display asks for 1800 pixels.
        const int width = static_cast<int>(size.width() * self->m_view->scaleFactor() * backing);
        PagePictures::shared().make(url, version, page, width, false);
    });
}

void PDFKitView::pagesSeen()
{
    if (!m_view->document()) return;
    const std::vector<int> list = m_view->visiblePages();
    const std::set<int> shown(list.begin(), list.end());
    std::set<int> newly;
    for (int page : shown)
        if (!m_visible.count(page)) newly.insert(page);
    m_visible = shown;
    // Pages out of view are forgotten, so they get a cover again when they return.
    for (auto it = m_covered.begin(); it != m_covered.end();)
        it = shown.count(*it) ? std::next(it) : m_covered.erase(it);
    for (SketchPageView* overlay : overlayViews())
        if (newly.count(overlay->page()) && !m_covered.count(overlay->page())) cover(overlay);
    const int before = m_seenSinceFresh;
    m_seenSinceFresh += static_cast<int>(newly.size());
    if (m_seenSinceFresh < pagesBeforeFresh) return;
    // Logged only by the call that crosses the limit, though the count goes on rising.
    if (before < pagesBeforeFresh)
        write(formatLine(QStringLiteral("viewer: pdf %d pages seen, fresh read due"), {m_seenSinceFresh}));
    // Each call past the limit restarts the 0.8 second wait. Left alone, the first try comes at
    // 0.8 seconds and six more follow at 0.5 second steps, the last at about 3.8.
    scheduleFreshRead(6, 0.8);
}

void PDFKitView::scheduleFreshRead(int attempts, double after)
{
    cancelFreshRead();
    m_freshWork = new QTimer(this);
    m_freshWork->setSingleShot(true);
    connect(m_freshWork, &QTimer::timeout, this, [this, attempts] {
        m_freshWork->deleteLater();
        // Cleared before freshRead(), which may schedule the next timer and store it in this same
        // field.
        m_freshWork = nullptr;
        freshRead(attempts);
    });
    m_freshWork->start(static_cast<int>(after * 1000));
}

void PDFKitView::cancelFreshRead()
{
    if (!m_freshWork) return;
    m_freshWork->stop();
    m_freshWork->deleteLater();
    m_freshWork = nullptr;
}

void PDFKitView::freshRead(int attempts)
{
    if (m_url.isEmpty() || !m_view->document() || !isVisible() || !m_state) {
        write(QStringLiteral("viewer: pdf fresh read skipped (no view)"));
        return;
    }
    const bool sketching = m_sketch && m_sketch->active();
    const bool finding = m_state->find().isOpen();
    const bool zooming = m_state->heading().has_value();
    const bool selecting = selectionPicked();
    // A reload would disturb any of these, so it is held. No timer is set here; the next
    // pagesSeen() starts one.
    if (sketching || finding || zooming || selecting) {
        write(formatLine(QStringLiteral("viewer: pdf fresh read held (sketch %d, find %d, selection %d)"),
                         {sketching ? 1 : 0, finding ? 1 : 0, selecting ? 1 : 0}));
        return;
    }
    std::vector<int> missing;
    for (int page : m_view->visiblePages())
        if (!PagePictures::shared().has(m_url, m_version, page)) missing.push_back(page);
    // Every visible page has a picture to show during the swap, so the reload can go ahead and
    // counting starts afresh.
    if (missing.empty()) {
        m_seenSinceFresh = 0;
        load(m_url, true, std::nullopt, false, true);
        return;
    }
    for (SketchPageView* overlay : overlayViews())
        if (std::find(missing.begin(), missing.end(), overlay->page()) != missing.end()) cover(overlay);
    if (attempts <= 0) {
        QStringList pages;
        for (int page : missing) pages << QString::number(page);
        write(formatLine(QStringLiteral("viewer: pdf fresh read gave up (pages %@ had no picture)"),
                         {QStringLiteral("[") + pages.join(QStringLiteral(", ")) + QStringLiteral("]")}));
        return;
    }
    scheduleFreshRead(attempts - 1, 0.5);
}

} // namespace corbelia
