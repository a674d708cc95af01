/*
 * Lays the pages out in one centred column, scrolls and zooms it, and paints the pictures
 * PDFPageRenderer makes. Page tops are kept at scale 1 and the scroll bars hold the position; the
 * rest of the geometry is computed from these on demand. A change of document, scale, insets, size
 * or position ends in afterMove(), which refreshes the visible pages, overlays and render
 * requests. Finished pictures come back through rendered(), which drops those that no longer fit,
 * and paintEvent() draws what is there.
 */
#include "viewers/pdf/PDFPagesView.h"

#include "sketch/FileSketch.h"
#include "viewers/pdf/PDFPagesAccessibility.h"
#include "viewers/pdf/PDFPageRenderer.h"
#include "viewers/pdf/PDFState.h"
#include "viewers/pdf/PagePictures.h"

#include <poppler-qt6.h>

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <algorithm>
#include <cmath>
#include <atomic>
#include <mutex>

namespace corbelia {

PDFPagesView::PDFPagesView(QWidget* parent)
    : QAbstractScrollArea(parent)
    , m_renderer(std::make_unique<PDFPageRenderer>(this))
{
    PDFPagesAccessibility::install();
    setFrameShape(QFrame::NoFrame);
    // The scroll bars work hidden: the wheel, keys and the state move them.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(40);
}

void PDFPagesView::prepare(const QString& path)
{
    m_renderer->prepare(path);
}

void PDFPagesView::setState(PDFState* state)
{
    m_state = state;
}

PDFState* PDFPagesView::state() const
{
    return m_state;
}

void PDFPagesView::setSketch(FileSketch* sketch)
{
    m_sketch = sketch;
    m_renderer->setStampsApart(m_sketch && m_document && m_document->saved);
}

PDFPagesView::~PDFPagesView()
{
    // The renderer's thread is let go, never waited for: a page caught in a
    // long drawing stops at its next check and its result is dropped.
    m_renderer.reset();
}

// The generation is raised before the renderer gets the new path, so an answer still on its way
// for the old document fails the check in rendered(). The layout must be rebuilt before
// afterMove(), which reads it.
void PDFPagesView::setDocument(std::shared_ptr<PDFDocument> document)
{
    for (const QPointer<QWidget>& overlay : std::as_const(m_overlays))
        if (overlay) overlay->deleteLater();
    m_overlays.clear();
    m_document = std::move(document);
    m_live.clear();
    m_asked.clear();
    m_highlights.clear();
    m_selection.reset();
    ++m_generation;
    // Own stamps no overlay draws (a file whose stamps could not be lifted
    // out) stay in the pages, as any reader shows them.
    m_renderer->setStampsApart(m_sketch && m_document && m_document->saved);
    m_renderer->setDocument(m_generation, m_document ? m_document->path : QString());
    relayout();
    afterMove();
    viewport()->update();
}

// Each page takes its height plus a margin above and below, and m_tops ends up one entry longer
// than the page list. Two pages 100 high give tops 8.8 and 126.4 and the closing entry 235.2;
// documentSize() adds one more margin, for 244 at scale 1 without insets.
void PDFPagesView::relayout()
{
    m_tops.clear();
    m_widest = 0;
    if (!m_document) {
        updateBars();
        return;
    }
    double y = pageMargin;
    for (const QSizeF& size : m_document->sizes) {
        m_tops.push_back(y);
        y += size.height() + 2 * pageMargin;
        m_widest = std::max(m_widest, size.width());
    }
    m_tops.push_back(y - pageMargin); // the end of the last page's margin
    updateBars();
}

QSizeF PDFPagesView::documentSize() const
{
    if (m_tops.empty()) return {static_cast<double>(viewport()->width()), 0};
    // Insets are added after scaling: they are view pixels and do not grow with the zoom.
    const double height = m_insetTop + (m_tops.back() + pageMargin) * m_scale + m_insetBottom;
    return {documentWidth(), height};
}

double PDFPagesView::documentWidth() const
{
    return std::max(m_widest * m_scale, static_cast<double>(viewport()->width()));
}

// With signals blocked, a value that setRange() pulls into the new range does not reach
// scrollContentsBy(). Callers therefore run afterMove() themselves once the bars are set.
void PDFPagesView::updateBars()
{
    const QSizeF size = documentSize();
    QScrollBar* v = verticalScrollBar();
    QScrollBar* h = horizontalScrollBar();
    const QSignalBlocker blockV(v), blockH(h);
    v->setRange(0, std::max(0, static_cast<int>(std::ceil(size.height() - viewport()->height()))));
    v->setPageStep(viewport()->height());
    h->setRange(0, std::max(0, static_cast<int>(std::ceil(size.width() - viewport()->width()))));
    h->setPageStep(viewport()->width());
}

void PDFPagesView::setScaleFactor(double scale)
{
    // Compared after clamping, so a zoom past a limit does nothing: at 20, asking for 25 gives 20
    // again and emits no signal.
    scale = std::clamp(scale, minimumScale, maximumScale);
    if (scale == m_scale) return;
    m_scale = scale;
    updateBars();
    afterMove();
    viewport()->update();
    Q_EMIT scaleChanged();
}

void PDFPagesView::setContentInsets(double top, double bottom)
{
    if (top == m_insetTop && bottom == m_insetBottom) return;
    m_insetTop = top;
    m_insetBottom = bottom;
    updateBars();
    afterMove();
    viewport()->update();
}

double PDFPagesView::pageTop(int page) const
{
    return m_insetTop + m_tops[static_cast<size_t>(page)] * m_scale;
}

QRectF PDFPagesView::pageRect(int page) const
{
    if (page < 0 || page >= pageCount()) return {};
    const QSizeF size = m_document->sizes[static_cast<size_t>(page)] * m_scale;
    const QPointF o = origin();
    // documentWidth() is at least the viewport's width, which is what centres narrow pages: a 600
    // wide page in an 800 wide viewport starts at x 100 before scrolling is taken off.
    const double x = (documentWidth() - size.width()) / 2;
    return {x - o.x(), pageTop(page) - o.y(), size.width(), size.height()};
}

QSizeF PDFPagesView::pageSize(int page) const
{
    if (page < 0 || page >= pageCount()) return {};
    return m_document->sizes[static_cast<size_t>(page)];
}

// Finds the page by binary search, counting its margins as part of it. With two pages 100 high at
// scale 1 and no insets, page 0 reaches to 117.6, so y 117 finds page 0 and y 118 page 1. Points
// above the first page find the first, points below the last find the last. Without nearest, the
// point must lie on the page itself, sideways too.
std::optional<int> PDFPagesView::pageAt(const QPointF& point, bool nearest) const
{
    const int n = pageCount();
    if (n == 0) return std::nullopt;
    const double y = point.y() + origin().y();
    // The first page whose bottom margin ends below the point.
    int low = 0, high = n - 1;
    while (low < high) {
        const int mid = (low + high) / 2;
        const double bottom = m_insetTop + (m_tops[static_cast<size_t>(mid)] + m_document->sizes[static_cast<size_t>(mid)].height() + pageMargin) * m_scale;
        if (bottom < y)
            low = mid + 1;
        else
            high = mid;
    }
    if (nearest) return low;
    return pageRect(low).contains(point) ? std::optional<int>(low) : std::nullopt;
}

// Not clamped: a point left of or above the page comes out negative.
QPointF PDFPagesView::convertToPage(const QPointF& point, int page) const
{
    const QRectF rect = pageRect(page);
    return (point - rect.topLeft()) / m_scale;
}

QPointF PDFPagesView::convertFromPage(const QPointF& point, int page) const
{
    return pageRect(page).topLeft() + point * m_scale;
}

QRectF PDFPagesView::convertRectFromPage(const QRectF& rect, int page) const
{
    return {convertFromPage(rect.topLeft(), page), rect.size() * m_scale};
}

std::vector<int> PDFPagesView::visiblePages() const
{
    std::vector<int> pages;
    const int n = pageCount();
    if (n == 0 || viewport()->height() <= 0) return pages;
    const QRectF bounds(0, 0, viewport()->width(), viewport()->height());
    // The page nearest the top edge may show only its margin; intersects() then leaves it out.
    // Pages run downwards, so the loop can stop at the first one below the viewport.
    const std::optional<int> first = pageAt(QPointF(0, 0), true);
    for (int page = first.value_or(0); page < n; ++page) {
        const QRectF rect = pageRect(page);
        if (rect.top() > bounds.bottom()) break;
        if (rect.intersects(bounds)) pages.push_back(page);
    }
    return pages;
}

std::optional<int> PDFPagesView::currentPage() const
{
    if (pageCount() == 0) return std::nullopt;
    const std::vector<int> visible = visiblePages();
    if (visible.empty()) return pageAt(QPointF(viewport()->width() / 2.0, 0), true);
    // The first shown page unless most of it has scrolled away.
    const int first = visible.front();
    const QRectF rect = pageRect(first);
    // The middle of the viewport decides: at 600 high, a first page ending at y 250 gives way to
    // the second, one ending at 350 stays current.
    if (visible.size() > 1 && rect.bottom() < viewport()->height() / 2.0) return visible[1];
    return first;
}

void PDFPagesView::goToPage(int page)
{
    if (page < 0 || page >= pageCount()) return;
    // The subtraction leaves the page's margin and the top inset in view above it.
    scrollTo(QPointF(origin().x(), pageTop(page) - pageMargin * m_scale - m_insetTop));
}

void PDFPagesView::goToSelection(const PDFSelection& selection)
{
    if (!selection.hasPage()) return;
    const QRectF box = convertRectFromPage(selection.bounds(), selection.page);
    const QPointF o = origin();
    // The box is in view coordinates, so the origin is added back. Its centre lands a third of the
    // way down, 200 pixels in a 600 high viewport, unless the scroll range ends sooner.
    scrollTo(QPointF(o.x(), o.y() + box.center().y() - viewport()->height() / 3.0));
}

QPointF PDFPagesView::origin() const
{
    return {static_cast<double>(horizontalScrollBar()->value()), static_cast<double>(verticalScrollBar()->value())};
}

QPointF PDFPagesView::constrain(const QPointF& point) const
{
    return {std::clamp(point.x(), 0.0, static_cast<double>(horizontalScrollBar()->maximum())),
            std::clamp(point.y(), 0.0, static_cast<double>(verticalScrollBar()->maximum()))};
}

void PDFPagesView::scrollTo(const QPointF& point)
{
    const QPointF target = constrain(point);
    horizontalScrollBar()->setValue(static_cast<int>(std::lround(target.x())));
    verticalScrollBar()->setValue(static_cast<int>(std::lround(target.y())));
}

void PDFPagesView::scrollContentsBy(int, int)
{
    afterMove();
    viewport()->update();
    Q_EMIT boundsChanged();
}

void PDFPagesView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateBars();
    afterMove();
    Q_EMIT frameChanged();
}

bool PDFPagesView::viewportEvent(QEvent* event)
{
    // Pinch and Ctrl-wheel zooms are not handled here; the wheel scrolls.
    return QAbstractScrollArea::viewportEvent(event);
}

// Callbacks run from syncOverlays() may scroll or zoom the view; m_moving makes such nested calls
// return at once. The signals go out after the flag is cleared, so a slot that scrolls gets a full
// pass. m_visible has to be stored before syncOverlays() and requestRenders(), which read it.
void PDFPagesView::afterMove()
{
    if (m_moving) return;
    m_moving = true;
    const std::vector<int> visible = visiblePages();
    const bool visibleChanged = visible != m_visible;
    m_visible = visible;
    syncOverlays();
    requestRenders();
    const std::optional<int> current = currentPage();
    const bool pageMoved = current != m_current;
    m_current = current;
    m_moving = false;
    if (visibleChanged) Q_EMIT visiblePagesChanged();
    if (pageMoved) Q_EMIT pageChanged();
}

void PDFPagesView::syncOverlays()
{
    const std::set<int> shown(m_visible.begin(), m_visible.end());
    for (auto it = m_overlays.begin(); it != m_overlays.end();) {
        if (!it.value() || !shown.count(it.key())) {
            if (it.value()) it.value()->deleteLater();
            it = m_overlays.erase(it);
        } else {
            ++it;
        }
    }
    for (int page : m_visible) {
        QPointer<QWidget>& overlay = m_overlays[page];
        const bool fresh = !overlay;
        if (fresh) {
            // No empty entry stays behind for a page without an overlay, so the provider is asked
            // again on the next pass.
            if (!overlayForPage) {
                m_overlays.remove(page);
                continue;
            }
            QWidget* made = overlayForPage(page);
            if (!made) {
                m_overlays.remove(page);
                continue;
            }
            made->setParent(viewport());
            overlay = made;
        }
        // Kept overlays are placed again too, since a scroll or zoom moves their page. Rounding
        // outwards to whole pixels lets the overlay cover all of it.
        overlay->setGeometry(pageRect(page).toAlignedRect());
        if (fresh) {
            // setParent() leaves the widget hidden, so show() is needed. The callback then gets an
            // overlay that already has its place and size.
            overlay->show();
            if (willDisplayOverlay) willDisplayOverlay(overlay, page);
        }
    }
}

QWidget* PDFPagesView::overlay(int page) const
{
    return m_overlays.value(page);
}

std::vector<QWidget*> PDFPagesView::overlays() const
{
    std::vector<QWidget*> list;
    for (const QPointer<QWidget>& overlay : m_overlays)
        if (overlay) list.push_back(overlay);
    return list;
}

// Width in device pixels, which tells whether a picture fits the current zoom: 612 points at scale
// 1.5 and ratio 2 make 1836. Needs a document and a valid page.
int PDFPagesView::pixelWidth(int page) const
{
    const double ratio = devicePixelRatioF();
    return std::max(1, static_cast<int>(std::lround(m_document->sizes[static_cast<size_t>(page)].width() * m_scale * ratio)));
}

void PDFPagesView::requestRenders()
{
    if (!m_document || m_visible.empty()) {
        m_renderer->setWanted({});
        return;
    }
    // The shown pages and one on either side.
    std::set<int> wanted(m_visible.begin(), m_visible.end());
    if (m_visible.front() > 0) wanted.insert(m_visible.front() - 1);
    if (m_visible.back() + 1 < pageCount()) wanted.insert(m_visible.back() + 1);
    m_renderer->setWanted(wanted);
    for (auto it = m_live.begin(); it != m_live.end();) {
        // Pictures near the first shown page are kept for scrolling back: with page 10 first, page
        // 6 stays and page 5 goes.
        if (!wanted.count(it.key()) && std::abs(it.key() - m_visible.front()) > 4)
            it = m_live.erase(it);
        else
            ++it;
    }
    for (int page : wanted) {
        const int width = pixelWidth(page);
        const auto live = m_live.constFind(page);
        // A picture of another width stays in m_live and is painted stretched until the new one
        // arrives.
        if (live != m_live.constEnd() && live->width == width) continue;
        if (m_asked.count({page, width})) continue;
        // Each move comes through here, so m_asked keeps a page still being drawn from being asked
        // for twice at the same width.
        m_asked.insert({page, width});
        m_renderer->render(m_generation, page, width);
    }
}

void PDFPagesView::rendered(int generation, int page, int width, const QImage& image)
{
    // Checked first: m_asked belongs to the current document, and an answer for an older one must
    // not remove an entry with the same page and width.
    if (generation != m_generation) return;
    // Removed even when the picture is null, so a later move can ask for the page again.
    m_asked.erase({page, width});
    if (image.isNull()) return;
    if (!m_document || page >= pageCount() || width != pixelWidth(page)) return;
    Live& live = m_live[page];
    live.image = image;
    live.image.setDevicePixelRatio(devicePixelRatioF());
    live.width = width;
    live.drawn = false;
    viewport()->update(pageRect(page).toAlignedRect());
}

bool PDFPagesView::pageDrawnLive(int page) const
{
    const auto live = m_live.constFind(page);
    return live != m_live.constEnd() && live->drawn && live->width == pixelWidth(page);
}

void PDFPagesView::setHighlightedSelections(std::vector<PDFSelection> selections)
{
    m_highlights = std::move(selections);
    viewport()->update();
}

void PDFPagesView::setCurrentSelection(const std::optional<PDFSelection>& selection)
{
    m_selection = selection;
    viewport()->update();
}

void PDFPagesView::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    painter.fillRect(event->rect(), QColor(244, 244, 247));
    if (!m_document) return;
    std::vector<int> drawnNow;
    for (int page : m_visible) {
        const QRectF rect = pageRect(page);
        if (!rect.intersects(event->rect())) continue;
        // A soft shadow under the page, then the page.
        for (int i = 3; i >= 1; --i) {
            // Three faint layers, each inside the one before, add up to a darker edge near the
            // page. The widest reaches 1.5 pixels to each side and 2.5 below, the narrowest 0.5
            // and 1.5.
            painter.fillRect(rect.adjusted(-i / 2.0, -i / 4.0 + 1, i / 2.0, i / 2.0 + 1), QColor(0, 0, 0, 10));
        }
        const auto live = m_live.find(page);
        if (live != m_live.end() && !live->image.isNull()) {
            painter.setRenderHint(QPainter::SmoothPixmapTransform, live->width != pixelWidth(page));
            painter.drawImage(rect, live->image);
            if (live->width == pixelWidth(page) && !live->drawn) {
                live->drawn = true;
                drawnNow.push_back(page);
            }
        } else {
            painter.fillRect(rect, Qt::white);
        }
    }
    painter.setRenderHint(QPainter::Antialiasing);
    auto paintSelection = [&](const PDFSelection& selection, const QColor& fallback) {
        if (!selection.hasPage()) return;
        const QColor color = selection.color.value_or(fallback);
        for (const QRectF& box : selection.boxes)
            painter.fillRect(convertRectFromPage(box, selection.page).adjusted(-1, -1, 1, 1), color);
    };
    for (const PDFSelection& selection : m_highlights) paintSelection(selection, QColor::fromRgbF(1.0, 0.87, 0.2, 0.5));
    if (m_selection) paintSelection(*m_selection, QColor(0, 122, 255, 70));
    painter.end();
    // Sent after painting has ended and the loop over m_visible is done, so a slot may change the
    // pages or pictures.
    for (int page : drawnNow) Q_EMIT livePageDrawn(page);
}

void PDFPagesView::keyPressEvent(QKeyEvent* event)
{
    if (!m_state) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    const Qt::KeyboardModifiers mods = event->modifiers();
    const QString text = event->text();
    const bool option = mods & Qt::AltModifier;
    const bool anyCommand = mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const int key = event->key();
    if (mods == Qt::ControlModifier && key == Qt::Key_C && copySelection()) return;
    // Typed text and key code are both tested, since keyboard layouts differ in how they produce
    // these characters. Ctrl may be held, Alt may not. The two zoom factors, 1.25 and 0.8,
    // multiply to 1.
    if (!option && (text == QLatin1String("=") || text == QLatin1String("+") || key == Qt::Key_Equal || key == Qt::Key_Plus)) {
        m_state->zoom(1.25);
        return;
    }
    if (!option && (text == QLatin1String("-") || text == QLatin1String("_") || key == Qt::Key_Minus || key == Qt::Key_Underscore)) {
        m_state->zoom(0.8);
        return;
    }
    if (!option && (text == QLatin1String("0") || key == Qt::Key_0)) {
        m_state->fitToWidth();
        return;
    }
    // Only bare keys turn pages; with Ctrl, Alt or Meta held they go to the base class, as Up and
    // Down do, which scroll by the 40 pixel step.
    if (!anyCommand && (key == Qt::Key_PageUp || key == Qt::Key_Left)) {
        m_state->go(-1);
        return;
    }
    if (!anyCommand && (key == Qt::Key_PageDown || key == Qt::Key_Right)) {
        m_state->go(1);
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void PDFPagesView::contextMenuEvent(QContextMenuEvent* event)
{
    // No menu of the page view's own: the enclosing view's right click applies.
    event->ignore();
}

} // namespace corbelia
