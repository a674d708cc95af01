/*
 * Polls the preview until its page is drawn, it fails or the time runs out, and then closes the
 * watch in finish(). A found page goes through adopt(), which fixes the base width once, and
 * applyZoom() turns that base, the zoom and the present width into a column. update() leads to
 * reload(), which takes the old offset and a picture before the preview changes; finish() puts the
 * offset back before the picture is dropped. m_done tells a closed watch from a running one.
 */
#include "viewers/documents/ReadyQuickLookView.h"

#include "viewers/documents/DocumentView.h"
#include "viewers/pdf/PDFKitView.h"
#include "viewers/pdf/PDFPagesView.h"
#include "viewers/pdf/PDFState.h"
#include "viewers/documents/QuickLookView.h"

#include <QTimer>
#include <algorithm>
#include <cmath>

namespace corbelia {

ReadyQuickLookView::Column ReadyQuickLookView::column(int zoom, double base, double room)
{
    Column result;
    // The room caps the zoom: with base 800 and room 1000, zoom 50 gives width 400 at x 300 and
    // pageZoom 0.5, while zoom 150 asks for 1200, gets 1000 at x 0, and pageZoom is 1.25.
    const double target = std::min(std::round(zoom / 100.0 * base), room);
    result.width = int(target);
    result.x = int(std::round((room - target) * 0.5));
    result.pageZoom = base > 0 ? target / base : 1;
    return result;
}

ReadyQuickLookView::ReadyQuickLookView(const Inputs& inputs, QWidget* parent)
    : QWidget(parent)
    , m_inputs(inputs)
{
    m_preview = new QuickLookView(inputs.url, inputs.version, this);
    if (inputs.find) m_preview->lendFind(inputs.find, inputs.viewerTop);
    m_timer = new QTimer(this);
    m_timer->setInterval(pollMillis);
    connect(m_timer, &QTimer::timeout, this, &ReadyQuickLookView::poll);
    // A conversion that outlasts the watch still shows when it lands.
    connect(m_preview, &QuickLookView::settled, this, [this] {
        if (!m_done) return;
        if (m_preview->pdfView())
            adopt(m_preview->pdfView());
        else if (m_preview->unavailable())
            Q_EMIT noPage();
    });
    if (m_inputs.place) {
        const QPointer<ReadyQuickLookView> self(this);
        // The place is shared and can outlive this view, so the closure holds a QPointer and
        // answers with no value once the view is gone.
        m_inputs.place->reading = [self](std::function<void(std::optional<double>)> done) {
            done(self ? self->readPlace() : std::nullopt);
        };
    }
    watchLoad();
}

ReadyQuickLookView::~ReadyQuickLookView()
{
    m_timer->stop();
    if (m_inputs.place)
        m_inputs.place->reading = [](std::function<void(std::optional<double>)> done) { done(std::nullopt); };
}

void ReadyQuickLookView::update(const Inputs& inputs)
{
    // The comparisons come before the copies below, which overwrite the old values. The zooms flag
    // and the find keep what the constructor was given.
    const bool newFile = inputs.url != m_inputs.url;
    const bool newVersion = inputs.version != m_inputs.version;
    const bool newZoom = inputs.zoom != m_inputs.zoom;
    const std::shared_ptr<DocPlace> place = m_inputs.place;
    m_inputs.url = inputs.url;
    m_inputs.version = inputs.version;
    m_inputs.zoom = inputs.zoom;
    m_inputs.viewerTop = inputs.viewerTop;
    if (inputs.place != place) {
        m_inputs.place = inputs.place;
        if (m_inputs.place) {
            const QPointer<ReadyQuickLookView> self(this);
            m_inputs.place->reading = [self](std::function<void(std::optional<double>)> done) {
                done(self ? self->readPlace() : std::nullopt);
            };
        }
    }
    if (newZoom) applyZoom();
    if (newFile || newVersion) reload(newFile);
}

void ReadyQuickLookView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_preview->setGeometry(rect());
    applyZoom();
}

void ReadyQuickLookView::watchLoad()
{
    // Starts a fresh watch, also when one is running: the clock goes back to zero and m_done opens
    // again, so the next finish() takes effect.
    m_started.start();
    m_done = false;
    ++m_rounds;
    m_timer->start();
}

void ReadyQuickLookView::poll()
{
    const double elapsed = m_started.elapsed() / 1000.0;
    if (elapsed > giveUpSeconds) {
        finish();
        return;
    }
    PDFKitView* page = m_preview->pdfView();
    if (!page) {
        // The preview said it cannot show this file: what it shows stays.
        if (m_preview->unavailable()) finish();
        return;
    }
    // A page without a width is not laid out yet, so it waits for a later tick. Adopting does not
    // end the watch, because the page can exist before its document is read.
    if (page->width() > 0) adopt(page);
    const PDFState* state = m_preview->pdfState();
    if (state && state->failed()) {
        finish();
        return;
    }
    // Drawn: read, and placed at its top once more on the turn after it
    // was read (a scroll before that is undone).
    if (state && state->loaded() && state->view() && state->view()->updatesEnabled()) finish();
}

void ReadyQuickLookView::adopt(QWidget* page)
{
    // poll() comes here on every tick with the same page, so only a change of page emits
    // pageFound().
    if (page == m_page) return;
    m_page = page;
    // The page's first width is its width at a magnification of 1.
    if (m_base <= 0) m_base = width();
    Q_EMIT pageFound();
    applyZoom();
}

void ReadyQuickLookView::applyZoom()
{
    // m_placing stops a second placement from starting inside setColumn(), should that lead back
    // here through a resize.
    if (!m_inputs.zooms || !m_page || m_base <= 0 || m_placing) return;
    m_placing = true;
    const double room = width();
    if (room != m_room) {
        m_room = room;
        // Told on the next turn, never from inside the placement.
        QTimer::singleShot(0, this, [this, room] { Q_EMIT roomChanged(room); });
    }
    const Column placed = column(m_inputs.zoom, m_base, room);
    m_preview->setColumn(std::pair{placed.x, placed.width});
    m_placing = false;
}

void ReadyQuickLookView::reload(bool newFile)
{
    Q_UNUSED(newFile)
    if (!m_page) {
        m_preview->update(m_inputs.url, m_inputs.version);
        watchLoad();
        return;
    }
    // The offset and the picture must be taken before m_preview->update(), while the old page is
    // still there to read and grab.
    if (!m_standingIn) {
        m_restoreY = scrollOffset();
        const QRectF frame = QRectF(m_page->mapTo(this, QPoint(0, 0)), QSizeF(m_page->size()));
        const QImage picture = m_page->grab().toImage();
        if (!picture.isNull()) {
            m_standingIn = true;
            Q_EMIT standIn(picture, frame);
        }
    }
    // A reload while the old page is already covered keeps the offset read
    // by the first.
    m_preview->update(m_inputs.url, m_inputs.version);
    watchLoad();
}

void ReadyQuickLookView::finish()
{
    // Both poll() and its timeout end here, and m_done makes a second call harmless. It is set
    // first, so that a later settled() is treated as a late arrival.
    if (m_done) return;
    m_done = true;
    m_timer->stop();
    if (PDFKitView* page = m_preview->pdfView()) adopt(page);
    if (!m_page) Q_EMIT noPage();
    m_standingIn = false;
    // The zoom is applied before the scroll so that the offset lands on the final column width,
    // and the picture is dropped only after both.
    if (m_restoreY && m_page) {
        applyZoom();
        restoreOffset(*m_restoreY);
    }
    Q_EMIT standInDropped();
    m_restoreY.reset();
    // A pending place comes last and so wins over the restored offset. It is used once, and
    // without a page it stays pending for a later round.
    if (m_inputs.place && m_inputs.place->pending && m_page) {
        const double fraction = *m_inputs.place->pending;
        m_inputs.place->pending.reset();
        applyZoom();
        goToPlace(fraction);
    }
    Q_EMIT ready();
}

namespace {

// Null until the document has loaded, which makes the readers below return no value and the
// setters do nothing.
PDFPagesView* pagesOf(const QuickLookView* preview)
{
    const PDFState* state = preview->pdfState();
    return state && state->loaded() ? state->view() : nullptr;
}

double scrollRange(const PDFPagesView& pages)
{
    // Asks the view to constrain a point far beyond any page, which yields the largest y it can
    // scroll to.
    return std::max(0.0, pages.constrain(QPointF(0, 1e12)).y());
}

} // namespace

std::optional<double> ReadyQuickLookView::scrollOffset() const
{
    const PDFPagesView* pages = pagesOf(m_preview);
    if (!pages) return std::nullopt;
    return pages->origin().y();
}

void ReadyQuickLookView::restoreOffset(double y)
{
    if (PDFPagesView* pages = pagesOf(m_preview)) pages->scrollTo(QPointF(pages->origin().x(), y));
}

std::optional<double> ReadyQuickLookView::readPlace() const
{
    const PDFPagesView* pages = pagesOf(m_preview);
    if (!pages) return std::nullopt;
    const double range = scrollRange(*pages);
    // A fraction of the range, not a distance, so it holds across widths: 300 of 1200 reads as
    // 0.25, and goToPlace() turns that into 500 where the range is 2000. A page that fits whole
    // reads as 0.
    return range > 0 ? pages->origin().y() / range : 0;
}

void ReadyQuickLookView::goToPlace(double fraction)
{
    if (PDFPagesView* pages = pagesOf(m_preview))
        pages->scrollTo(QPointF(pages->origin().x(), fraction * scrollRange(*pages)));
}

} // namespace corbelia
