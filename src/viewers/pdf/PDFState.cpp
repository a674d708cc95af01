/*
 * Turns zoom and page requests into calls on the attached view and publishes what results through
 * change signals. The zoom commands all end in zoomTo, which records the target as the heading and
 * then calls apply, once or for each frame of a glide; refit calls apply directly when the view's
 * width changes. The view counts pages from zero, while m_page and goTo count from one. Every path
 * that moves the view does nothing without one, and didLoad must supply the widest page before a
 * width fit means anything.
 */
#include "viewers/pdf/PDFState.h"

#include "interface/Motion.h"
#include "viewers/pdf/PDFFind.h"
#include "viewers/pdf/PDFPagesView.h"
#include "interface/ZoomGlide.h"

#include <QTimer>

#include <cmath>

namespace corbelia {

PDFState::PDFState()
    : m_find(std::make_unique<PDFFind>())
{
    // The qualified name is needed: inside the class, a plain reduceMotion is the member being
    // assigned.
    reduceMotion = [] { return corbelia::reduceMotion(); };
    QPointer<PDFState> self(this);
    m_find->readingPage = [self] { return self ? self->m_page : 1; };
}

// Defined here because destroying the unique_ptr members needs PDFFind and ZoomGlide as complete
// types.
PDFState::~PDFState() = default;

PDFPagesView* PDFState::view() const
{
    return m_view;
}

void PDFState::setPage(int page)
{
    if (m_page == page) return;
    m_page = page;
    Q_EMIT pageChanged();
}

void PDFState::setScale(double scale)
{
    if (m_scale == scale) return;
    m_scale = scale;
    Q_EMIT scaleChanged();
}

void PDFState::setFitWidth(bool on)
{
    if (m_fitWidth == on) return;
    m_fitWidth = on;
    Q_EMIT fitWidthChanged();
}

void PDFState::setLoaded(bool loaded)
{
    if (m_loaded == loaded) return;
    m_loaded = loaded;
    Q_EMIT loadedChanged();
}

void PDFState::setFailed(bool failed)
{
    if (m_failed == failed) return;
    m_failed = failed;
    Q_EMIT failedChanged();
}

void PDFState::setView(PDFPagesView* view)
{
    // Told before the equality check, so the search gets the view even when it is unchanged, and
    // before viewChanged is emitted.
    m_find->setView(view);
    if (m_view == view) return;
    m_view = view;
    Q_EMIT viewChanged();
}

void PDFState::setHeading(const std::optional<double>& heading)
{
    if (m_heading == heading) return;
    m_heading = heading;
    Q_EMIT headingChanged();
}

int PDFState::percentFromScale(double scale)
{
    return static_cast<int>(std::round(scale / 1.1 / 1.3333333333333333 * 100));
}

double PDFState::scaleFromPercent(double percent)
{
    // 100 gives 1.4667, and 10 is raised to 25, giving 0.3667. From 400 up the constant is
    // returned exactly.
    if (percent < 400) return std::max(percent, 25.0) / 100 * 1.3333333333333333 * 1.1;
    return ceilingScale;
}

int PDFState::percent() const
{
    // During a glide the target counts, not the passing scale, so quick steps add up: 1.25 twice
    // from 100 gives 125, then 156.
    return percentFromScale(m_heading.value_or(m_scale));
}

void PDFState::zoom(double factor)
{
    if (!m_view) return;
    const double target = std::round(factor * percent());
    // Must be off, or the next refit would replace the chosen scale.
    setFitWidth(false);
    zoomTo(scaleFromPercent(target));
    Q_EMIT zoomStepped();
}

void PDFState::actualSize()
{
    if (!m_view || !m_view->document()) return;
    setFitWidth(false);
    zoomTo(baseScale);
    Q_EMIT zoomStepped();
}

void PDFState::fitToWidth()
{
    if (!m_view || !m_view->document()) return;
    setFitWidth(true);
    const double available = m_view->width() - sideRoom;
    // The fit stays switched on without room, so a later refit can carry it out.
    if (available <= 0) return;
    // Stored before the glide starts, so that an unforced refit at this width returns early
    // instead of jumping to the end.
    m_fittedWidth = available;
    zoomTo(scaleFromPercent(available / m_widest / 1.1 / 1.3333333333333333 * 100));
    Q_EMIT zoomStepped();
}

void PDFState::zoomTo(double target)
{
    if (!m_view) return;
    if (m_glide) m_glide->stop();
    setHeading(target);
    if ((reduceMotion && reduceMotion()) || std::abs(m_view->scaleFactor() - target) <= 0.0005) {
        apply(target, false);
        setHeading(std::nullopt);
        return;
    }
    const double start = m_view->scaleFactor();
    QPointer<PDFState> self(this);
    QPointer<PDFPagesView> view(m_view);
    m_glide = std::make_unique<ZoomGlide>(0.32 * slowMotion(), ZoomGlide::Curve{0.22, 1.0, 0.36, 1.0},
                                          [self, view, start, target](double e) {
                                              if (!self || !view) return;
                                              self->apply(start + e * (target - start), true);
                                              if (e >= 1.0) {
                                                  self->setHeading(std::nullopt);
                                                  // The glide is still in its frame: let it go after.
                                                  QTimer::singleShot(0, self.data(), [self] {
                                                      // A heading set by now belongs to a newer zoom,
                                                      // whose glide must not be destroyed.
                                                      if (self && !self->m_heading) self->m_glide.reset();
                                                  });
                                              }
                                          });
    m_glide->start(m_view);
}

void PDFState::apply(double scale, bool keepCentre, const std::optional<QPointF>& anchor)
{
    PDFPagesView* view = m_view;
    if (!view) return;
    std::optional<QPointF> point = anchor;
    if (!point && keepCentre) point = QPointF(view->width() / 2.0, view->height() / 2.0);
    std::optional<int> page;
    QPointF onPage;
    if (point) {
        // The page point under the anchor is taken at the old scale, before the layout changes.
        page = view->pageAt(*point, true);
        if (page) onPage = view->convertToPage(*point, *page);
    }
    m_setScale = scale;
    view->setScaleFactor(scale);
    // Read back, since the view has the last word on its scale.
    m_setScale = view->scaleFactor();
    setScale(view->scaleFactor());
    if (page) {
        const QPointF moved = view->convertFromPage(onPage, *page);
        // Scrolls by the distance the page point moved, which puts it back under the anchor.
        view->scrollTo(view->origin() + (moved - *point));
    }
}

void PDFState::refit(bool force)
{
    PDFPagesView* view = m_view;
    if (!m_fitWidth || !view || !view->document()) return;
    const double available = view->width() - sideRoom;
    if (available <= 0) return;
    if (!force && std::abs(available - m_fittedWidth) <= 0.5) return;
    m_fittedWidth = available;
    // With 880 available and a widest page of 600, this is 100 percent, a scale of 1.4667.
    const double scale = scaleFromPercent(available / m_widest / 1.1 / 1.3333333333333333 * 100);
    if (force) {
        apply(scale, false);
    } else if (std::abs(view->origin().y() - view->constrain(QPointF(view->origin().x(), -1e9)).y()) <= 1.0) {
        apply(scale, false);
        scrollToTop(view);
    } else {
        // Away from the top, the point just below the view's upper edge is held, so the reader
        // keeps their place.
        apply(scale, false, QPointF(view->width() / 2.0, 26.4));
    }
    view->scrollTo(view->constrain(view->origin()));
}

void PDFState::go(int delta)
{
    PDFPagesView* view = m_view;
    if (!view || !view->document()) return;
    const int current = readingPage(view).value_or(m_page - 1);
    const int target = std::max(std::min(current + delta, view->pageCount() - 1), 0);
    // Fails only for a document without pages, where the target is 0.
    if (target < view->pageCount()) view->goToPage(target);
}

void PDFState::goTo(int number)
{
    PDFPagesView* view = m_view;
    // The count check also keeps std::clamp's upper bound from falling below its lower one.
    if (!view || !view->document() || view->pageCount() < 1) return;
    view->goToPage(std::clamp(number - 1, 0, view->pageCount() - 1));
}

void PDFState::didLoad(int count, double widest)
{
    if (m_count != count) {
        m_count = count;
        Q_EMIT countChanged();
    }
    // Kept at 1 or more because the fits divide by it.
    m_widest = std::max(widest, 1.0);
    // Forgets the last fit, so the next refit runs even at an unchanged width.
    m_fittedWidth = 0;
    setLoaded(true);
}

void PDFState::scrollToTop(PDFPagesView* view)
{
    if (!view) return;
    view->scrollTo(view->constrain(QPointF(view->origin().x(), -1e9)));
}

std::optional<int> PDFState::pageBelow(PDFPagesView* view, double depth)
{
    if (!view) return std::nullopt;
    return view->pageAt(QPointF(view->width() / 2.0, depth), true);
}

std::optional<int> PDFState::readingPage(PDFPagesView* view)
{
    if (!view || view->pageCount() == 0) return std::nullopt;
    const double third = view->height() / 3.0;
    const std::optional<int> page = pageBelow(view, third);
    if (!page) return view->currentPage();
    // With pages this short several may show at once, so one nearer the top is preferred: in a
    // view 900 high, a page under 300.
    if (view->pageRect(*page).height() < third) {
        if (const std::optional<int> near = pageBelow(view, 52.8)) return near;
    }
    return page;
}

} // namespace corbelia
