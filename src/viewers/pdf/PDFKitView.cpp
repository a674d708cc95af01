/*
 * Joins a poppler document, the page view that paints it and a PDFState that follows it.
 * Everything shown goes through load(): a pool thread builds a Loaded, a queued call brings it to
 * the main thread, and showLoaded() or swap() puts it into m_view. A turn number, m_loadTurn,
 * decides whether a result is still wanted when it arrives. Signals of m_view drive the other
 * direction, passing page and scale changes to the state and starting refits. Callbacks that may
 * run late hold QPointers or use this object as context, because the view can go before they run.
 */
#include "viewers/pdf/PDFKitView.h"

#include "viewers/pdf/PDFTextPick.h"

#include "chrome/CanvasPanes.h"
#include "interface/LiveResize.h"
#include "library/ReaderTrials.h"

#include "platform/Log.h"
#include "sketch/FileSketch.h"
#include "sketch/SketchPageView.h"
#include "viewers/pdf/PDFFind.h"
#include "viewers/pdf/PDFPageRenderer.h"
#include "viewers/pdf/PDFPagesView.h"
#include "viewers/pdf/PDFState.h"
#include "viewers/pdf/PagePictures.h"
#include "viewers/pdf/SavedMarks.h"
#include "viewers/ViewerServices.h"

#include <poppler-form.h>
#include <poppler-qt6.h>

#include <QApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QResizeEvent>
#include <QThreadPool>
#include <QTimer>

namespace corbelia {

// The environment is asked once, on the first call; a change to the variable later in the process
// has no effect. A variable that is set but empty still counts as on.
bool PDFKitView::driverLogging()
{
    static const bool on = qEnvironmentVariableIsSet("CORBELIA_DRIVER");
    return on;
}

// Seconds on the wall clock, with millisecond steps. The deadlines kept in m_ring and
// m_holdCoversUntil and the mark in m_pageNoted are made from it, so compare them with this clock
// only.
double PDFKitView::now()
{
    return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

namespace {

// Turns of 90 degrees, from 0 to 3: Seascape gives 3, which is 270 degrees. Portrait leaves the
// switch and shares the final 0 with any value outside the four cases.
int quarterTurns(Poppler::Page::Orientation orientation)
{
    switch (orientation) {
    case Poppler::Page::Landscape:
        return 1;
    case Poppler::Page::UpsideDown:
        return 2;
    case Poppler::Page::Seascape:
        return 3;
    case Poppler::Page::Portrait:
        break;
    }
    return 0;
}

} // namespace

// Runs on a worker thread, so it touches nothing of the view. An unreadable or locked file gives a
// Loaded whose document is null, with millis still filled in.
PDFKitView::Loaded PDFKitView::Loaded::read(const QString& path, bool stampsApart)
{
    QElapsedTimer clock;
    clock.start();
    Loaded loaded;
    // The person opened it, so it is read even when it ended the process
    // before; marked, so that should it do so again the background readers
    // leave it alone.
    const ReaderTrials::Trial trial = ReaderTrials::mark(path);
    std::unique_ptr<Poppler::Document> document = Poppler::Document::load(path);
    // A locked (encrypted) file is no document we can show.
    if (document && !document->isLocked()) {
        auto shown = std::make_shared<PDFDocument>();
        shown->path = path;
        const int count = document->numPages();
        shown->sizes.reserve(static_cast<size_t>(std::max(count, 0)));
        for (int index = 0; index < count; ++index) {
            const std::unique_ptr<Poppler::Page> page = document->page(index);
            // A page that cannot be opened, or has an empty size, still gets an entry of 612 by
            // 792 points, so that sizes and turns stay indexed by page number.
            const QSizeF size = page ? page->pageSizeF() : QSizeF(612, 792);
            shown->sizes.push_back(size.isValid() && !size.isEmpty() ? size : QSizeF(612, 792));
            shown->turns.push_back(page ? quarterTurns(page->orientation()) : 0);
            if (!page || index >= measuredPages) continue;
            // Uses the size as read. widest starts at 1, so an invalid width of -1 leaves it
            // alone, while widths of 595 and 842 end as 842. Pages from index measuredPages on are
            // not counted.
            loaded.widest = std::max(loaded.widest, size.width());
            // Form fields can't be edited in the viewer. Only this copy in
            // memory changes; the file on disk is never written.
            for (const std::unique_ptr<Poppler::FormField>& field : page->formFields())
                if (!field->isReadOnly()) field->setReadOnly(true);
        }
        shown->document = std::move(document);
        if (stampsApart) shown->saved = SavedMarks::read(path, measuredPages);
        loaded.document = std::move(shown);
    }
    loaded.millis = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    return loaded;
}

PDFKitView::PDFKitView(const Inputs& inputs, QWidget* parent)
    : QWidget(parent)
    , m_view(new PDFPagesView(this))
{
    LiveResize::watch();
    logLine = [](const QString& line) {
        if (driverLogging()) log(line);
    };
    m_view->setState(inputs.state);
    m_view->setSketch(inputs.sketch);
    m_sketch = inputs.sketch;
    m_state = inputs.state;
    m_nodeID = inputs.nodeID;
    m_rings = inputs.ring;
    m_shownRequest = inputs.request;
    m_version = inputs.version;
    // Whether pages get overlays is settled here, before the first load: update() does not look at
    // the sketch in its inputs.
    if (m_sketch) {
        m_view->overlayForPage = [this](int page) { return overlayFor(page); };
        m_view->willDisplayOverlay = [this](QWidget* overlay, int page) { willDisplay(overlay, page); };
    }
    observe();
    if (m_state) m_state->setView(m_view);
    // Only starts the work. The read comes back through a queued call, so nothing is shown before
    // the constructor has returned and the insets below are set in time.
    load(inputs.url, false, inputs.page, inputs.focus, false);
    m_insetTop = inputs.insetTop;
    m_insetBottom = inputs.insetBottom;
    QPointer<PDFKitView> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self) return;
        self->m_view->setContentInsets(self->m_insetTop, self->m_insetBottom);
        if (self->m_state) self->m_state->refit(false);
    });
}

PDFKitView::~PDFKitView()
{
    // Makes the turn of any running load stale, so its result is dropped.
    ++m_loadTurn;
    cancelFreshRead();
    if (m_state) m_state->find().reset();
    m_sketch = nullptr;
    // m_view is a child widget and is deleted by the base class, after this object's own members
    // are gone. The hooks capture this, so they are emptied while it is still whole.
    m_view->overlayForPage = nullptr;
    m_view->willDisplayOverlay = nullptr;
}

void PDFKitView::write(const QString& line)
{
    if (logLine) logLine(line);
}

void PDFKitView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_view->setGeometry(rect());
}

void PDFKitView::observe()
{
    connect(m_view, &PDFPagesView::visiblePagesChanged, this, &PDFKitView::pagesSeen);
    connect(m_view, &PDFPagesView::boundsChanged, this, [this] {
        pagesSeen();
        notePage();
    });
    connect(m_view, &PDFPagesView::pageChanged, this, &PDFKitView::notePage);
    connect(m_view, &PDFPagesView::scaleChanged, this, &PDFKitView::scaleChanged);
    connect(m_view, &PDFPagesView::frameChanged, this, &PDFKitView::refit);
}

void PDFKitView::update(const Inputs& inputs)
{
    PDFState* state = m_state ? m_state.data() : inputs.state;
    const bool same = m_url == inputs.url;
    // The same node under another path, with a document on screen, counts as a moved file and is
    // swapped in place. This has to be worked out before m_nodeID is overwritten below.
    const bool moved = !same && inputs.nodeID && m_nodeID && *inputs.nodeID == *m_nodeID && m_view->document();
    m_nodeID = inputs.nodeID;
    m_rings = inputs.ring;
    if (inputs.insetTop != m_insetTop || inputs.insetBottom != m_insetBottom) {
        m_insetTop = inputs.insetTop;
        m_insetBottom = inputs.insetBottom;
        m_view->setContentInsets(m_insetTop, m_insetBottom);
    }
    if (!same && !moved) {
        m_version = inputs.version;
        m_shownPage.reset();
        m_shownRequest = inputs.request;
        if (state) state->setLoaded(false);
        load(inputs.url, false, inputs.page, false, false);
    } else if (same && inputs.version == m_version) {
        if (!inputs.page) return;
        // Repeated inputs must not pull the reader back. With page 4 shown for request 7, the same
        // pair again does nothing, while page 4 with request 8 scrolls there again.
        if (inputs.page == m_shownPage && inputs.request == m_shownRequest) return;
        // Leaves before the request is noted, so a later update with the same inputs can still
        // show the page once the state is loaded.
        if (!state || !state->loaded()) return;
        m_shownRequest = inputs.request;
        showPage(inputs.page);
    } else {
        // The file changed or moved, so pictures kept under the old path are dropped. load()
        // replaces m_url, hence the order.
        if (!m_url.isEmpty()) PagePictures::shared().forget(m_url);
        m_version = inputs.version;
        if (m_view->document())
            load(inputs.url, true, std::nullopt, false, false);
        else
            load(inputs.url, false, inputs.page, inputs.focus, false);
    }
}

void PDFKitView::load(const QString& url, bool replace, std::optional<int> page, bool focus, bool fresh)
{
    m_url = url;
    // A newer load raises m_loadTurn. When an older one finishes, its captured turn no longer
    // matches and it ends without showing anything or emitting loadFinished.
    const int turn = ++m_loadTurn;
    cancelFreshRead();
    m_seenSinceFresh = 0;
    QElapsedTimer started;
    started.start();
    // Waits for the read and, for a first load of a file with drawings, for
    // the start page's picture (at most 0.15 s): read first, then picture.
    auto waiting = std::make_shared<int>(1);
    auto result = std::make_shared<Loaded>();
    QPointer<PDFKitView> self(this);
    auto finish = [self, turn, replace, page, focus, fresh, result, started, url] {
        if (!self || turn != self->m_loadTurn) return;
        if (!self->m_state) return;
        if (replace)
            self->swap(*result, fresh);
        else
            self->showLoaded(*result, page, focus);
        self->write(formatLine(QStringLiteral("viewer: pdf %@ %d pages read %.0f ms, shown %.0f ms after asked"),
                               {QFileInfo(url).fileName(),
                                result->document ? result->document->pageCount() : 0, result->millis,
                                static_cast<double>(started.nsecsElapsed()) / 1e6}));
        Q_EMIT self->loadFinished();
    };
    auto settle = [waiting, finish] {
        if (--*waiting == 0) finish();
    };
    if (!replace && m_sketch) {
        // Raised to 2 before the picture is asked for, so that an answer given at once brings the
        // count to 1 and cannot run finish() ahead of the read.
        ++*waiting;
        PagePictures::shared().ready(url, m_version, page.value_or(0), 1600, 0.15, settle);
    }
    m_view->prepare(url);
    // Taken here because m_sketch belongs to the main thread and must not be looked at from the
    // pool.
    const bool stampsApart = m_sketch != nullptr;
    QThreadPool::globalInstance()->start([self, url, result, settle, stampsApart]() mutable {
        Loaded loaded = Loaded::read(url, stampsApart);
        // The view may go while this runs, so the hand-over goes through
        // the application object and asks after the view on the main
        // thread; a view checked here could be gone before the post. The
        // holds go with it, so that only the main thread lets go of them.
        QCoreApplication* app = QCoreApplication::instance();
        if (!app) return;
        QMetaObject::invokeMethod(
            app,
            [self = std::move(self), result = std::move(result), settle = std::move(settle),
             loaded = std::move(loaded)]() mutable {
                if (!self) return;
                *result = std::move(loaded);
                settle();
            },
            Qt::QueuedConnection);
    });
}

void PDFKitView::showLoaded(const Loaded& loaded, std::optional<int> page, bool focus)
{
    PDFState* state = m_state;
    // Painting stays off until the queued call at the end, so the steps between the new document
    // and its final scroll position are not seen.
    m_view->setUpdatesEnabled(false);
    // Emptied before setDocument: willDisplay() covers a page only when its number is not in this
    // set, so a leftover number would leave that page of the new document uncovered.
    m_covered.clear();
    m_view->setDocument(loaded.document);
    state->setFailed(!loaded.document);
    if (state->find().isOpen()) state->find().searchSoon();
    state->didLoad(loaded.document ? loaded.document->pageCount() : 0, loaded.widest);
    state->refit(true);
    if (!page)
        PDFState::scrollToTop(m_view);
    else
        showPage(page);
    // Pages count from 0 here and from 1 in the record: page 4 is recorded as 5, and no page as 1.
    if (m_nodeID) ReadingRecord::record(*m_nodeID, page ? *page + 1 : 1);
    if (focus) m_view->setFocus(Qt::OtherFocusReason);
    QPointer<PDFPagesView> view(m_view);
    QTimer::singleShot(0, this, [view, page] {
        if (!view) return;
        if (!page) PDFState::scrollToTop(view);
        view->setUpdatesEnabled(true);
    });
}

bool PDFKitView::selectionPicked() const
{
    const std::optional<PDFSelection>& picked = m_view->currentSelection();
    return picked && !picked->text.isEmpty();
}

void PDFKitView::swap(const Loaded& loaded, bool fresh)
{
    // A fresh read only renews what is already shown, so it is given up while the person draws or
    // has text selected. A swap for a changed file goes ahead regardless.
    if (fresh && ((m_sketch && m_sketch->active()) || selectionPicked())) return;
    // When the new read fails, the document on screen stays.
    if (!loaded.document) return;
    QElapsedTimer clock;
    clock.start();
    // Scale, fit mode and origin are taken before setDocument and put back after it. The scroll
    // comes after the scale, since changing the scale can move the origin.
    const double scale = m_view->scaleFactor();
    const bool autoScales = m_view->autoScales();
    const QPointF origin = m_view->origin();
    QWidget* focused = QApplication::focusWidget();
    const bool focusInside = focused && (focused == m_view || m_view->isAncestorOf(focused));
    if (fresh) m_holdCoversUntil = now() + 0.6;
    m_covered.clear();
    m_view->setDocument(loaded.document);
    if (m_sketch) m_sketch->letGoSoon();
    if (m_state->find().isOpen()) m_state->find().searchSoon();
    m_view->setAutoScales(autoScales);
    if (!autoScales) m_state->apply(scale, false);
    m_view->scrollTo(origin);
    m_state->didLoad(loaded.document->pageCount(), loaded.widest);
    // The focused widget may have been an overlay that went with the old document. Focus is taken
    // back only if it was inside before and is no longer, so a widget that kept it is not
    // disturbed.
    QWidget* after = QApplication::focusWidget();
    if (focusInside && !(after && (after == m_view || m_view->isAncestorOf(after)))) m_view->setFocus();
    if (fresh)
        write(formatLine(QStringLiteral("viewer: pdf read afresh, swap %.0f ms on the main thread"),
                         {static_cast<double>(clock.nsecsElapsed()) / 1e6}));
}

void PDFKitView::showPage(std::optional<int> page)
{
    // A page out of range changes nothing, not even m_shownPage: with 10 pages, 0 to 9 pass.
    if (!page || *page < 0 || *page >= m_view->pageCount()) return;
    m_shownPage = page;
    m_view->goToPage(*page);
    if (m_rings) {
        // Kept with its deadline for an overlay that is not laid yet: willDisplay() rings for the
        // time left, so an overlay laid 1 s later rings for 1.4 s.
        m_ring = std::make_pair(*page, now() + 2.4);
        if (auto* overlay = qobject_cast<SketchPageView*>(m_view->overlay(*page))) overlay->ring(2.4);
    }
    QPointer<PDFPagesView> view(m_view);
    const int index = *page;
    // Goes there a second time from the event loop, once layout work already queued has had its
    // turn.
    QTimer::singleShot(0, this, [view, index] {
        if (view) view->goToPage(index);
    });
}

QWidget* PDFKitView::overlayFor(int page)
{
    if (!m_sketch) return nullptr;
    auto* overlay = new SketchPageView(m_sketch, page);
    QPointer<PDFPagesView> view(m_view);
    // The stamps earlier saves wrote, from whichever read of the file is
    // shown. They are drawn on a thread of the overlay's own, so that
    // neither the window nor the pages' drawing waits for them: the overlay
    // is told when they come, and its going lets the thread go.
    QPointer<SketchPageView> told(overlay);
    // A std::function must be copyable and a unique_ptr is not, so the renderer sits in a shared
    // box. Copies of the callback use the same renderer, and it is released with the last of them.
    auto drawer = std::make_shared<std::unique_ptr<PDFPageRenderer>>();
    overlay->savedMarks = [view, page, told, drawer](bool highlights, const QSize& pixels,
                                                      const QRect& part) -> std::optional<QImage> {
        // Asked anew on each call, so that after a swap the stamps come from the new document.
        const std::shared_ptr<PDFDocument> shown = view ? view->document() : nullptr;
        if (!shown || !shown->saved || !shown->saved->has(page)) return QImage();
        // Made on first need, because constructing a renderer starts a thread; a page without
        // saved stamps never gets that far.
        if (!*drawer) *drawer = std::make_unique<PDFPageRenderer>(view.data());
        return shown->saved->shown(**drawer, page, highlights, pixels, part, [told] {
            if (told) told->savedMarksDrawn();
        });
    };
    // Read when a highlighter stroke ends, so the page's words are current.
    overlay->textWords = [view, page] {
        QList<TextLines::Word> words;
        if (!view) return words;
        for (const PDFTextPick::Word& word : *view->pageWords(page)) words.append({word.box, word.text, 0, word.lineGoesOn});
        TextLines::groupLines(words);
        return words;
    };
    return overlay;
}

void PDFKitView::willDisplay(QWidget* widget, int page)
{
    auto* overlay = qobject_cast<SketchPageView*>(widget);
    if (!overlay) return;
    // Page units are the page's points: strokes keep their place on the page
    // whatever the zoom they were drawn at.
    const std::shared_ptr<PDFDocument> shown = m_view->document();
    // The page's size and turns are set before syncScale(), so that the overlay is not scaled by
    // those of an earlier document.
    overlay->setPageSize(m_view->pageSize(page), shown ? shown->turnsOf(page) : 0);
    overlay->syncScale();
    if (m_ring && m_ring->first == page && m_ring->second > now()) overlay->ring(m_ring->second - now());
    if (!m_covered.count(page)) cover(overlay);
}

std::vector<SketchPageView*> PDFKitView::overlayViews() const
{
    std::vector<SketchPageView*> list;
    for (QWidget* widget : m_view->overlays())
        if (auto* overlay = qobject_cast<SketchPageView*>(widget)) list.push_back(overlay);
    return list;
}

void PDFKitView::notePage()
{
    if (m_pendingPage) return;
    // Keeps page notes at least 0.1 s apart; calls made while the timer is pending fold into it.
    // If the last note was 0.03 s ago the timer runs 70 ms, and for the first one, with
    // m_pageNoted at -1e18, it runs 0.
    const double delay = std::max(0.0, 0.1 - (now() - m_pageNoted));
    m_pendingPage = new QTimer(this);
    m_pendingPage->setSingleShot(true);
    connect(m_pendingPage, &QTimer::timeout, this, &PDFKitView::syncPage);
    m_pendingPage->start(static_cast<int>(delay * 1000));
}

void PDFKitView::syncPage()
{
    if (m_pendingPage) {
        // This usually runs from the timer's own timeout signal, so the timer is left to the event
        // loop to delete.
        m_pendingPage->deleteLater();
        m_pendingPage = nullptr;
    }
    m_pageNoted = now();
    if (!m_state || m_view->pageCount() < 1) return;
    const std::optional<int> reading = PDFState::readingPage(m_view);
    if (!reading) return;
    const int n = *reading + 1;
    m_state->setPage(n);
    if (m_nodeID) ReadingRecord::record(*m_nodeID, n);
}

void PDFKitView::scaleChanged()
{
    if (!m_state) return;
    m_state->setScale(m_view->scaleFactor());
    // The tolerance absorbs rounding: a difference of 0.0003 keeps fit to width on, while 0.01, as
    // after a zoom by hand, turns it off.
    if (m_state->fitWidth() && std::abs(m_view->scaleFactor() - m_state->setScale()) > 0.0005)
        m_state->setFitWidth(false);
    for (SketchPageView* overlay : overlayViews()) overlay->settle(false);
}

void PDFKitView::refit()
{
    // While a pane divider is dragged or the window resized live the width
    // changes on every move: the page keeps its scale until that ends.
    if (!m_state || m_state->heading() || askProvider(&CanvasPanes::resizing) || LiveResize::active(this)) {
        deferRefit();
        return;
    }
    const double before = m_view->scaleFactor();
    m_state->refit(false);
    const double after = m_view->scaleFactor();
    // Only a real change of scale needs new covers, and only on pages in sight; a difference of
    // 0.001 or less leaves the overlays as they are.
    if (std::abs(after - before) > 0.001 && m_view->document()) {
        const std::vector<int> visible = m_view->visiblePages();
        for (SketchPageView* overlay : overlayViews())
            if (std::find(visible.begin(), visible.end(), overlay->page()) != visible.end()) cover(overlay);
    }
}

// Waits out a divider drag, a live resize and a gliding zoom, in that order. Each wait ends by
// calling this again, so all three are checked anew before the refit. m_fitPending folds repeated
// calls into one.
void PDFKitView::deferRefit()
{
    if (m_fitPending) return;
    m_fitPending = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared first, or the calls to deferRefit() made from the waits below would return at
        // once.
        m_fitPending = false;
        CanvasPanes* panes = CanvasPanes::current();
        if (panes && panes->resizing()) {
            // One listener is enough: without this flag, each refit asked for during a drag would
            // add another.
            if (m_awaitingPanes) return;
            m_awaitingPanes = true;
            // The handle is known only after the connecting call returns, so the callback reaches
            // it through this shared holder to disconnect itself after one run.
            auto once = std::make_shared<QMetaObject::Connection>();
            *once = panes->whenResizingChanges(this, [this, once] {
                disconnect(*once);
                QTimer::singleShot(0, this, [this] {
                    m_awaitingPanes = false;
                    deferRefit();
                });
            });
            return;
        }
        if (LiveResize::active(this)) {
            if (m_awaitingResize) return;
            m_awaitingResize = true;
            LiveResize::whenEnded(this, this, [this] {
                QTimer::singleShot(0, this, [this] {
                    m_awaitingResize = false;
                    deferRefit();
                });
            });
            return;
        }
        if (m_state && m_state->heading()) {
            // A zoom is gliding: try again once it has settled.
            QTimer::singleShot(50, this, &PDFKitView::deferRefit);
            return;
        }
        if (m_state) m_state->refit(false);
    });
}

} // namespace corbelia
