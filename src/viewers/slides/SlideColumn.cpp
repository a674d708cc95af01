/*
 * Shows a deck as one scrolling column of slides, painting pictures that background jobs draw into
 * a shared cache. Scrolling, zooming and resizing lead to fillTiles, which keeps tiles around the
 * visible part, fills them from the cache and queues renders for the rest. A job posts its picture
 * back to finish on the main thread, which stores it and repaints. Positions are in column units
 * at magnification 1, while the scroll bars count magnified pixels. The SlidePlace in the inputs
 * carries scroll position, last requested page and keyboard focus beyond one column's life.
 */
#include "viewers/slides/SlideColumn.h"

#include "interface/MenuCenter.h"
#include "interface/MenuEntry.h"
#include "interface/Motion.h"
#include "office/ReadGate.h"
#include "office/slides/Deck.h"
#include "platform/Log.h"
#include "platform/Notifications.h"
#include "platform/PlatformWords.h"
#include "viewers/OpenWith.h"
#include "viewers/ViewerServices.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMutex>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPointer>
#include <QRunnable>
#include <QScrollBar>
#include <QTimer>
#include <QUrl>
#include <QVariantAnimation>
#include <QWindow>

#include <cmath>

namespace corbelia {

// What a render job and its column share: whether the column gave it up,
// and whether a rendering thread took it off the queue (from then on the
// column never touches the job, which deletes itself when it ends).
struct SlideRenderState {
    // Set by the column and read by the job before and after drawing. It also feeds the read
    // gate's GiveUp, so a job waiting to read can stop early.
    std::atomic<bool> cancelled{false};
    // Set as the very first step of run. Once true, the job's pointer may dangle at any moment,
    // because the thread pool deletes the job when run returns.
    std::atomic<bool> started{false};
};

namespace {

// Guards renderGate, which is set by one thread and read by the rendering threads.
QMutex gateLock;
std::function<void(int)> renderGate;

bool driverLogging()
{
    // Read once per process; setting the variable later changes nothing.
    static const bool on = qEnvironmentVariableIsSet("CORBELIA_DRIVER");
    return on;
}

// One slide drawn on a rendering thread; the result goes back to the
// column on the main thread, which outlives every job it started.
class RenderJob : public QRunnable {
public:
    using State = std::shared_ptr<SlideRenderState>;
    // The job shares ownership of the deck, so the deck stays alive while drawing. The target is a
    // bare pointer, which holds only because the column's destructor waits for the queue to
    // finish.
    RenderJob(std::shared_ptr<const Deck> deck, int slide, int pixels, State state, SlideScroller* target)
        : m_deck(std::move(deck)), m_slide(slide), m_pixels(pixels), m_state(std::move(state)), m_target(target)
    {
    }
    void run() override
    {
        m_state->started.store(true);
        std::function<void(int)> gate;
        {
            QMutexLocker lock(&gateLock);
            // Copied under the lock and called outside it, so a gate that blocks does not also
            // block setRenderGateForTesting or the other rendering thread.
            gate = renderGate;
        }
        if (gate)
            gate(m_slide);
        // Checked after the gate, so a job held there and cancelled meanwhile ends without reading
        // the deck.
        if (m_state->cancelled.load())
            return;
        QElapsedTimer timer;
        timer.start();
        // A column that closes waits for its jobs: one still waiting its turn
        // to read is given up then, rather than waited for behind other
        // files' reads.
        const ReadGate::GiveUp giveUp(m_state->cancelled);
        const QImage image = m_deck->image(m_slide, m_pixels);
        const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        // A cancelled job delivers nothing. If it posted a null picture, finish would list the
        // slide as failed and this column would never draw it again.
        if (m_state->cancelled.load())
            return;
        // The queued call runs finish in the column's own thread, so the tiles and the maps of
        // pending slides need no lock. Calls still queued when the column is destroyed are dropped
        // by Qt.
        QMetaObject::invokeMethod(
            m_target, [target = m_target, slide = m_slide, pixels = m_pixels, image, ms] { target->finish(slide, pixels, image, ms); },
            Qt::QueuedConnection);
    }

private:
    std::shared_ptr<const Deck> m_deck;
    int m_slide, m_pixels;
    State m_state;
    SlideScroller* m_target;
};

// Every column alive, for the file viewer's menu to find the one under the
// pointer. Main thread.
std::vector<QPointer<SlideScroller>>& allScrollers()
{
    static std::vector<QPointer<SlideScroller>> all;
    return all;
}

} // namespace

// Nothing is laid out or rendered here, since the viewport has no real size yet. The opening
// position is only noted, and the first layOut uses it.
SlideScroller::SlideScroller(const Inputs& inputs, QWidget* parent) : QAbstractScrollArea(parent), m_in(inputs)
{
    if (!m_in.place)
        m_in.place = std::make_shared<SlidePlace>();
    m_opened.start();
    // Taken now because fillTiles overwrites the place's anchor as soon as slides are laid out.
    m_opening = m_in.place->anchor;
    // A requested page counts once per place. A column built again with the same place and the
    // same page goes back to the saved anchor instead of jumping to that page again.
    if (m_in.page && m_in.place->asked != m_in.page) {
        m_openAt = m_in.page;
        m_in.place->asked = m_in.page;
    }
    // At most two slides are drawn at once; the rest wait in the queue, where fillTiles can still
    // reorder or withdraw them.
    m_queue.setMaxThreadCount(2);
    m_queue.setObjectName(QStringLiteral("slides"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setAutoFillBackground(false);
    // Commands arrive as word lists and are ignored unless the third word is a number. For
    // example, "slides", "goto", "3" calls goTo(2), as goTo counts from zero.
    Notifications::shared().observe(QStringLiteral("app.corbelia.test-driver-verb"), this, [this](const QVariant& object) {
        const QStringList words = object.toStringList();
        if (words.size() < 3 || words[0] != u"slides")
            return;
        bool ok = false;
        const double n = words[2].toDouble(&ok);
        if (!ok)
            return;
        if (words[1] == u"scroll") {
            scrollBy(n, words.size() > 3 && words[3] == u"smooth");
        } else if (words[1] == u"goto") {
            goTo(static_cast<int>(n) - 1);
        } else if (words[1] == u"window" && words.size() > 3) {
            const double h = words[3].toDouble(&ok);
            if (ok && window())
                window()->resize(static_cast<int>(n), static_cast<int>(h));
        }
    });
    if (m_in.nodeID && m_page >= 1) ReadingRecord::record(*m_in.nodeID, m_page);
    auto& all = allScrollers();
    std::erase_if(all, [](const QPointer<SlideScroller>& s) { return !s; });
    all.emplace_back(this);
}

// The order matters: mark the jobs cancelled, empty the queue, wake readers waiting at the gate so
// that they notice, then wait. Waking before cancelling could let a reader go back to waiting and
// hold up the close.
SlideScroller::~SlideScroller()
{
    std::erase_if(allScrollers(), [this](const QPointer<SlideScroller>& s) { return !s || s == this; });
    // Remembers that the keyboard was in this column, so the next column shown with the same place
    // takes the focus back in showEvent.
    if (m_in.place && (hasFocus() || (QApplication::focusWidget() && isAncestorOf(QApplication::focusWidget()))))
        m_in.place->hadKeys = true;
    for (auto& [slide, pending] : m_pending)
        cancel(pending);
    m_queue.clear();
    ReadGate::wake();
    m_queue.waitForDone();
}

void SlideScroller::update(const std::optional<QString>& url, const std::optional<QString>& nodeID,
                           std::optional<int> page)
{
    m_in.url = url;
    if (nodeID != m_in.nodeID) {
        m_in.nodeID = nodeID;
        // report records only when the page changes, so a new node needs the current page recorded
        // here.
        if (nodeID && m_page >= 1) ReadingRecord::record(*nodeID, m_page);
    }
    if (page && m_in.place->asked != page) {
        m_in.place->asked = page;
        // Before the first layout there is no slide height to scroll by, so the page waits in
        // m_openAt for layOut.
        if (m_slide.width() > 0)
            goTo(*page);
        else
            m_openAt = page;
    }
}

double SlideScroller::backing() const
{
    // An explicit scale wins over the window's own. Without a native window yet, 2 is assumed.
    if (backingScale)
        return *backingScale;
    if (const QWindow* w = window() ? window()->windowHandle() : nullptr)
        return w->devicePixelRatio();
    return 2;
}

int SlideScroller::pixelWidth() const
{
    return SlideLayout::pixelWidth(backing(), m_slide.width(), m_magnification);
}

// The visible part in column units: a viewport 800 wide at magnification 2 shows 400 units.
QRectF SlideScroller::visibleRect() const
{
    const QSize v = viewport()->size();
    return QRectF(m_origin, QSizeF(v.width() / m_magnification, v.height() / m_magnification));
}

// The frame is one unit larger than the slide on each side, for the border; paintEvent takes that
// unit off again to place the picture. The left edge is rounded to a whole unit.
QRectF SlideScroller::tileFrame(int slide) const
{
    const double columnWidth = std::max(viewport()->width() / m_magnification, 1.0);
    const double x = std::round((columnWidth - m_slide.width()) / 2);
    return QRectF(x, m_in.top + pitch() * slide, m_slide.width(), m_slide.height()).adjusted(-1, -1, 1, 1);
}

void SlideScroller::syncScrollBars()
{
    const QSize v = viewport()->size();
    const double m = m_magnification;
    // Ranges are in magnified pixels: a column 3000 high at 1.25 in a viewport 600 high gives 3750
    // - 600 = 3150.
    verticalScrollBar()->setRange(0, std::max(0, static_cast<int>(std::ceil(m_columnHeight * m - v.height()))));
    verticalScrollBar()->setPageStep(v.height());
    verticalScrollBar()->setSingleStep(44);
    // The column is as wide as the viewport, so there is nothing to scroll sideways at
    // magnification 1.
    horizontalScrollBar()->setRange(0, std::max(0, static_cast<int>(std::ceil(v.width() * m - v.width()))));
    horizontalScrollBar()->setPageStep(v.width());
}

// Takes a position in column units and holds it inside the bar's range, so callers may pass values
// beyond either end. The range must be up to date first, which is why syncScrollBars runs before
// it after a change of size or zoom.
void SlideScroller::scrollTo(double y)
{
    QScrollBar* bar = verticalScrollBar();
    bar->setValue(std::clamp(static_cast<int>(std::lround(y * m_magnification)), bar->minimum(), bar->maximum()));
    // The bar stays silent when its value does not change, yet after a zoom the same value means
    // another position. The origin is therefore set here too, from the bar's rounded value.
    m_origin.setY(bar->value() / m_magnification);
}

// Fits the slides to the viewport and keeps the reading position in slides rather than pixels.
// With top 20 and pitch 500, y 1270 is anchor 2.5; at a new pitch of 400 it becomes 20 + 2.5 * 400
// = 1020.
void SlideScroller::layOut()
{
    const QSize v = viewport()->size();
    if (v.width() <= 0 || v.height() <= 0 || !m_in.deck || m_in.deck->size().width() <= 0)
        return;
    const int n = static_cast<int>(m_in.deck->slides().size());
    const double ratio = m_in.deck->size().height() / m_in.deck->size().width();
    const QSizeF size = SlideLayout::slideSize(v.width(), v.height(), m_in.top, ratio);
    const double height = SlideLayout::columnHeight(n, size.height(), m_in.top);
    if (size == m_slide && height == m_columnHeight)
        return;
    const bool first = m_slide.isEmpty();
    // Must be computed before m_slide takes the new size, since it divides by the old pitch.
    const double anchor = first ? m_opening : (m_origin.y() - m_in.top) / (m_slide.height() + SlideLayout::gap);
    m_slide = size;
    m_columnHeight = height;
    syncScrollBars();
    // A requested page wins over the saved anchor, and is cleared so that later resizes keep the
    // reader's place instead.
    if (first && m_openAt) {
        const int at = *m_openAt;
        m_openAt.reset();
        goTo(at);
    } else if (anchor > 0) {
        // Keeping the place through a new size is no travel: the slides
        // ahead stay the ones the person was heading for.
        m_keepingPlace = true;
        scrollTo(m_in.top + anchor * pitch());
        m_keepingPlace = false;
    }
    fillTiles();
}

// Brings tiles, cache and render queue in line with the current position and size. It is safe to
// call repeatedly: tiles already there stay, and render recognises work that is already pending.
void SlideScroller::fillTiles()
{
    if (!m_in.deck || m_slide.height() <= 0)
        return;
    const int n = static_cast<int>(m_in.deck->slides().size());
    if (n == 0)
        return;
    const QRectF v = visibleRect();
    const auto [first, last] = SlideLayout::visible(v.top(), v.bottom(), m_in.top, pitch(), n);
    // The direction of travel changes only when the top edge really moved, so a call caused by a
    // finished timer keeps the last direction.
    if (v.top() != m_lastY) {
        if (!m_keepingPlace)
            m_ahead = v.top() > m_lastY ? 1 : -1;
        m_lastY = v.top();
    }
    // Tiles cover the visible slides and two on either side. With slides 4 and 5 visible of 20,
    // that is 2 to 7.
    const int lo = std::max(first - 2, 0), hi = std::min(last + 2, n - 1);
    const int x = pixelWidth();
    for (auto it = m_tiles.begin(); it != m_tiles.end();) {
        if (it->first < lo || it->first > hi) {
            m_standing.erase(it->first);
            it = m_tiles.erase(it);
        } else {
            ++it;
        }
    }
    SlideImages& cache = SlideImages::shared();
    for (int i = lo; i <= hi; ++i) {
        if (m_tiles.count(i))
            continue;
        Tile tile;
        if (auto exact = cache.image(m_in.stamp, i, x)) {
            tile.image = exact, tile.pixels = x;
        } else if (auto near = cache.nearest(m_in.stamp, i, x)) {
            tile.image = near, tile.pixels = near->width();
        } else if (m_in.standIn) {
            if (auto stand = cache.nearest(*m_in.standIn, i, x)) {
                tile.image = stand, tile.pixels = stand->width();
                // Marks the picture as borrowed: it may be shown, but never counts as this deck's
                // own, so the slide is still rendered.
                m_standing.insert(i);
            }
        }
        m_tiles[i] = tile;
    }
    m_in.place->anchor = (v.top() - m_in.top) / pitch();
    report(SlideLayout::current(v.center().y(), m_in.top, pitch(), n));
    // Happens once per column. Visible slides with no picture of their own stay blank until all of
    // them have finished, or 600 ms have passed, so that they appear together rather than one by
    // one.
    if (!m_held) {
        m_held = true;
        std::set<int> holding;
        for (int i = first; i <= last; ++i)
            if (!cache.hasAny(m_in.stamp, i))
                holding.insert(i);
        if (!holding.empty()) {
            m_holding = holding;
            QTimer::singleShot(600, this, &SlideScroller::releaseHold);
        }
    }
    std::vector<std::pair<int, Priority>> plan;
    for (int i = first; i <= last; ++i)
        plan.emplace_back(i, veryHigh);
    for (int i = lo; i <= hi; ++i)
        if (i < first || i > last)
            plan.emplace_back(i, high);
    // Two more slides are drawn ahead in the direction of travel. With 4 and 5 visible these are 8
    // and 9 going down, or 1 and 0 going up. They have no tile, so their pictures only go into the
    // cache.
    for (int k : {3, 4}) {
        const int i = m_ahead > 0 ? last + k : first - k;
        if (i >= 0 && i < n)
            plan.emplace_back(i, normal);
    }
    // Slides that left the plan lose their jobs, so a fast scroll does not leave a queue of slides
    // already passed.
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        const int slide = it->first;
        if (std::none_of(plan.begin(), plan.end(), [slide](const auto& p) { return p.first == slide; })) {
            cancel(it->second);
            it = m_pending.erase(it);
        } else {
            ++it;
        }
    }
    for (const auto& [i, priority] : plan) {
        auto tile = m_tiles.find(i);
        const bool counts = tile != m_tiles.end() && tile->second.image && !m_standing.count(i);
        if (counts && SlideLayout::goodEnough(tile->second.pixels, x))
            continue;
        std::optional<QImage> cached = cache.image(m_in.stamp, i, x);
        if (!cached)
            if (auto near = cache.nearest(m_in.stamp, i, x); near && SlideLayout::goodEnough(near->width(), x))
                cached = near;
        if (cached) {
            // A held slide keeps its tile unchanged here; releaseHold fetches its picture from the
            // cache later.
            if (tile != m_tiles.end() && !(m_holding && m_holding->count(i))) {
                tile->second.image = cached;
                tile->second.pixels = cached->width();
            }
            m_standing.erase(i);
            continue;
        }
        // While a resize or a pinch runs, a slide that shows something, or
        // has any picture to show, waits for the end rather than being
        // drawn again at every step.
        if (live() && (counts || cache.hasAny(m_in.stamp, i)))
            continue;
        render(i, x, priority);
    }
    viewport()->update();
}

// Withdraws a job. One still queued is taken back and deleted here; one already running sees the
// flag and ends by itself. The caller removes the entry from m_pending.
void SlideScroller::cancel(Pending& pending)
{
    pending.state->cancelled.store(true);
    // A job not yet started is still on the queue, so its pointer is good.
    if (pending.job && !pending.state->started.load() && m_queue.tryTake(pending.job))
        delete pending.job;
    pending.job = nullptr;
}

// Keeps at most one pending entry per slide. A request that the pending width already satisfies
// only changes the priority; otherwise the old job is cancelled and replaced.
void SlideScroller::render(int slide, int pixels, Priority priority)
{
    // A slide that failed once is not tried again by this column, which keeps each scroll step
    // from queueing it anew.
    if (m_failed.count(slide))
        return;
    if (auto it = m_pending.find(slide); it != m_pending.end()) {
        Pending& pending = it->second;
        if (SlideLayout::goodEnough(pending.pixels, pixels)) {
            // The same render, wanted sooner or later than before: a job
            // still waiting moves to its new place in the queue.
            if (pending.priority != priority && pending.job && !pending.state->started.load() &&
                m_queue.tryTake(pending.job)) {
                m_queue.start(pending.job, priority);
                pending.priority = priority;
            }
            return;
        }
        cancel(pending);
        m_pending.erase(it);
    }
    auto state = std::make_shared<SlideRenderState>();
    auto* job = new RenderJob(m_in.deck, slide, pixels, state, this);
    m_pending[slide] = Pending{state, job, pixels, priority};
    m_queue.start(job, priority);
}

void SlideScroller::setRenderGateForTesting(std::function<void(int slide)> gate)
{
    QMutexLocker lock(&gateLock);
    renderGate = std::move(gate);
}

// Takes over a job's result on the main thread. A null picture means the slide could not be drawn.
void SlideScroller::finish(int slide, int pixels, const QImage& image, double ms)
{
    // The width is compared because a result already posted can arrive after its job was replaced;
    // the newer job's entry must then stay.
    if (auto it = m_pending.find(slide); it != m_pending.end() && it->second.pixels == pixels)
        m_pending.erase(it);
    if (!m_firstShown && driverLogging()) {
        const int top = std::max(0, static_cast<int>(std::floor((visibleRect().top() - m_in.top) / pitch())));
        if (slide == top) {
            m_firstShown = true;
            log(QStringLiteral("viewer: first slide on screen %1 ms after the view was made")
                    .arg(QString::number(static_cast<double>(m_opened.nsecsElapsed()) / 1e6, 'f', 0)));
        }
    }
    // A failed slide leaves the hold as well, so it does not keep the others blank until the timer
    // runs out.
    const bool held = m_holding && m_holding->erase(slide) > 0;
    if (!image.isNull()) {
        if (driverLogging())
            log(QStringLiteral("viewer: slide %1 drawn in %2 ms (%3 px)")
                    .arg(slide + 1)
                    .arg(QString::number(ms, 'f', 0))
                    .arg(pixels));
        // Stored even when no tile wants it now, which is how slides drawn ahead are ready once
        // they scroll into reach.
        SlideImages::shared().store(image, m_in.stamp, slide, pixels);
        if (held) {
            if (m_holding->empty())
                releaseHold();
        } else if (auto tile = m_tiles.find(slide); tile != m_tiles.end()) {
            tile->second.image = image;
            tile->second.pixels = pixels;
            m_standing.erase(slide);
            viewport()->update();
        }
    } else {
        m_failed.insert(slide);
        // A borrowed picture is removed when the deck's own slide fails, leaving a blank white
        // slide.
        if (m_standing.erase(slide))
            if (auto tile = m_tiles.find(slide); tile != m_tiles.end())
                tile->second = Tile{};
        if (held && m_holding->empty())
            releaseHold();
        viewport()->update();
        if (m_in.deck && m_in.deck->refused())
            Q_EMIT refused();
    }
}

// Ends the hold, called by the last held slide or by the timer, whichever is first; the later call
// finds nothing to do. Tiles that are empty or borrowed then take what the cache has, and a
// borrowed picture with no replacement becomes visible as it is.
void SlideScroller::releaseHold()
{
    if (!m_holding)
        return;
    m_holding.reset();
    const int x = pixelWidth();
    for (auto& [slide, tile] : m_tiles) {
        if (tile.image && !m_standing.count(slide))
            continue;
        std::optional<QImage> picture = SlideImages::shared().image(m_in.stamp, slide, x);
        if (!picture)
            picture = SlideImages::shared().nearest(m_in.stamp, slide, x);
        if (picture) {
            tile.image = picture;
            tile.pixels = picture->width();
            m_standing.erase(slide);
        }
    }
    viewport()->update();
}

void SlideScroller::report(int page)
{
    if (page == m_page)
        return;
    m_page = page;
    if (m_in.nodeID) ReadingRecord::record(*m_in.nodeID, page);
    if (driverLogging())
        log(QStringLiteral("viewer: slide %1 of %2").arg(page).arg(m_in.deck ? m_in.deck->slides().size() : 0));
    Q_EMIT pageChanged(page);
}

// Gives what is really painted, so a held slide counts as showing nothing even if its tile has a
// picture.
std::optional<QImage> SlideScroller::shown(int slide) const
{
    const auto it = m_tiles.find(slide);
    if (it == m_tiles.end() || (m_holding && m_holding->count(slide)))
        return std::nullopt;
    return it->second.image;
}

// Counts slides from zero and clamps, so -1 goes to the first slide and n to the last. Scrolling
// to pitch times the index leaves the top margin visible above the slide.
void SlideScroller::goTo(int slide)
{
    const int n = m_in.deck ? static_cast<int>(m_in.deck->slides().size()) : 0;
    if (n == 0)
        return;
    scrollTo(pitch() * std::clamp(slide, 0, n - 1));
    fillTiles();
}

QEasingCurve SlideScroller::scrollCurve()
{
    return timingCurve(0.42, 0, 0.58, 1);
}

void SlideScroller::scrollBy(double distance, bool animated)
{
    // A new step adds to where the running glide was heading, not to where it is now. Two steps of
    // 44 in quick succession from 0 therefore end at 88.
    const double from = m_glide ? m_glide->endValue().toDouble() : m_origin.y();
    if (m_glide) {
        m_glide->stop();
        m_glide->deleteLater();
        m_glide = nullptr;
    }
    const Animation glide = animated ? motionCurve(0.3, scrollCurve()) : Animation::none();
    if (!glide.animates()) {
        scrollTo(from + distance);
        fillTiles();
        return;
    }
    // The glide ends where the column allows: the target is held inside the
    // scrollable range before it starts.
    QScrollBar* bar = verticalScrollBar();
    const double to = std::clamp((from + distance) * m_magnification, double(bar->minimum()), double(bar->maximum())) /
                      m_magnification;
    m_glide = new QVariantAnimation(this);
    m_glide->setStartValue(m_origin.y());
    m_glide->setEndValue(to);
    m_glide->setDuration(std::max(1, static_cast<int>(glide.seconds * 1000)));
    m_glide->setEasingCurve(glide.curve);
    connect(m_glide, &QVariantAnimation::valueChanged, this, [this](const QVariant& y) { scrollTo(y.toDouble()); });
    // Runs only when the glide reaches its end, not when scrollBy stops it midway. deleteLater is
    // used because the animation is still emitting this signal.
    connect(m_glide, &QVariantAnimation::finished, this, [this] {
        m_glide->deleteLater();
        m_glide = nullptr;
        fillTiles();
    });
    m_glide->start();
}

bool SlideScroller::gliding() const
{
    return m_glide != nullptr;
}

// Each call restarts the timer, so the flag falls and the slides are redrawn only once settleMs
// have passed since the last step. The lambda keeps a reference to the flag, so it must be a
// member of this column; the timer is a child and dies with it.
void SlideScroller::settleLater(bool& flag, QTimer*& timer)
{
    flag = true;
    if (!timer) {
        timer = new QTimer(this);
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, this, [this, &flag] {
            flag = false;
            fillTiles();
        });
    }
    timer->start(settleMs);
}

void SlideScroller::zoom(double magnification)
{
    const double m = std::clamp(magnification, 1.0, 4.0);
    if (std::abs(m - m_magnification) <= 0.001)
        return;
    // Read before the magnification changes, because visibleRect depends on it.
    const QPointF centre = visibleRect().center();
    m_magnification = m;
    syncScrollBars();
    const QSize v = viewport()->size();
    // Keeps the centre in place. In a viewport 800 wide with its centre at 400, zooming from 1 to
    // 2 shows 400 units, so the left edge is 200 and the bar goes to 400.
    horizontalScrollBar()->setValue(static_cast<int>(std::lround((centre.x() - v.width() / m / 2) * m)));
    m_origin.setX(horizontalScrollBar()->value() / m);
    scrollTo(centre.y() - v.height() / m / 2);
    fillTiles();
}

// Returns whether the key was used; keyPressEvent passes the others to the base class.
bool SlideScroller::handleKey(int key, Qt::KeyboardModifiers modifiers)
{
    const int n = m_in.deck ? static_cast<int>(m_in.deck->slides().size()) : 0;
    if (n == 0 || m_slide.height() <= 0)
        return false;
    const bool command = modifiers & (Qt::ControlModifier | Qt::MetaModifier);
    if (command) {
        if (modifiers & Qt::AltModifier)
            return false;
        switch (key) {
        case Qt::Key_Equal:
        case Qt::Key_Plus: zoom(m_magnification * 1.25); return true;
        case Qt::Key_Minus:
        case Qt::Key_Underscore: zoom(m_magnification / 1.25); return true;
        case Qt::Key_0: zoom(1); return true;
        case Qt::Key_Down: goTo(n - 1); return true;
        case Qt::Key_Up: goTo(0); return true;
        default: return false;
        }
    }
    const QRectF v = visibleRect();
    const double p = pitch();
    // The extra unit absorbs the rounding of the scroll bar: at pitch 500, a top of 999.6 counts
    // as slide 2.
    const int i = static_cast<int>(std::floor((v.top() + 1) / p));
    // Going back first returns to the start of a slide that is partly scrolled past. At pitch 500,
    // a top of 1250 gives 2, while a top of 1000 gives 1.
    const int prev = p * i + 1 < v.top() ? i : i - 1;
    // Paging moves by whole slides only when unmagnified and the viewport has room for about one
    // slide; otherwise it moves by the visible height less 44, so some content stays in view.
    const bool bySlide = m_magnification < 1.01 && v.height() - 1 <= m_slide.height() + SlideLayout::gap + m_in.top;
    const double step = v.height() - 44;
    const bool shift = modifiers & Qt::ShiftModifier;
    switch (key) {
    case Qt::Key_Home: goTo(0); return true;
    case Qt::Key_End: goTo(n - 1); return true;
    case Qt::Key_PageUp: bySlide ? goTo(prev) : scrollBy(-step); return true;
    case Qt::Key_PageDown: bySlide ? goTo(i + 1) : scrollBy(step); return true;
    case Qt::Key_Left: goTo(prev); return true;
    case Qt::Key_Right: goTo(i + 1); return true;
    case Qt::Key_Up: scrollBy(-44); return true;
    case Qt::Key_Down: scrollBy(44); return true;
    case Qt::Key_Space:
        if (bySlide)
            goTo(shift ? prev : i + 1);
        else
            scrollBy(shift ? -step : step);
        return true;
    default: return false;
    }
}

std::optional<int> SlideScroller::slideAt(QPoint point) const
{
    const QPointF at = m_origin + QPointF(point) / m_magnification;
    if (!visibleRect().contains(at))
        return std::nullopt;
    for (const auto& [slide, tile] : m_tiles)
        if (tileFrame(slide).contains(at))
            return slide;
    return std::nullopt;
}

MenuEntry SlideScroller::copyEntry(int slide) const
{
    MenuItem copy;
    copy.id = freshMenuID();
    copy.icon = QStringLiteral("document.on.document");
    copy.title = QStringLiteral("Copy slide");
    // The menu can outlive the column, so the action holds a guarded pointer and does nothing once
    // the column is gone.
    copy.action = [self = QPointer<SlideScroller>(const_cast<SlideScroller*>(this)), slide] {
        if (self)
            self->copySlide(slide);
    };
    return MenuEntry::makeItem(std::move(copy));
}

// Takes a global screen position and returns the copy entry of the first visible column with a
// slide there.
std::optional<MenuEntry> SlideScroller::menuEntry(QPoint screenPoint)
{
    for (const QPointer<SlideScroller>& scroller : allScrollers()) {
        if (!scroller || !scroller->isVisible() || !scroller->window())
            continue;
        if (!scroller->window()->frameGeometry().contains(screenPoint))
            continue;
        const QPoint local = scroller->viewport()->mapFromGlobal(screenPoint);
        if (!scroller->viewport()->rect().contains(local))
            continue;
        if (const std::optional<int> slide = scroller->slideAt(local))
            return scroller->copyEntry(*slide);
    }
    return std::nullopt;
}

std::vector<MenuEntry> SlideScroller::fileRows(const QString& path)
{
    std::vector<MenuEntry> entries;
    for (const OpenWith::App& app : OpenWith::apps(path)) {
        MenuItem open;
        open.id = freshMenuID();
        open.icon = QStringLiteral("arrow.up.right.square");
        open.title = OpenWith::label(app);
        open.action = [path, app] { OpenWith::open(path, app); };
        entries.push_back(MenuEntry::makeItem(std::move(open)));
    }
    MenuItem show;
    show.id = freshMenuID();
    show.icon = QStringLiteral("folder");
    show.title = platformWords(QStringLiteral("Show in Finder"));
    show.action = [path] { QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath())); };
    entries.push_back(MenuEntry::makeItem(std::move(show)));
    return entries;
}

std::vector<MenuEntry> SlideScroller::menuEntries(std::optional<int> slide) const
{
    std::vector<MenuEntry> entries;
    if (slide)
        entries.push_back(copyEntry(*slide));
    if (m_in.url) {
        if (!entries.empty())
            entries.push_back(MenuEntry::separator(freshMenuID()));
        for (MenuEntry& row : fileRows(*m_in.url))
            entries.push_back(std::move(row));
    }
    return entries;
}

void SlideScroller::copySlide(int slide)
{
    std::optional<QImage> best = SlideImages::shared().largest(m_in.stamp, slide);
    // A cached picture at least 2048 wide is copied as it is. Otherwise the slide is drawn now on
    // the calling thread, and if that fails the smaller picture is still used.
    if (!best || best->width() < 2048) {
        const QImage fresh = m_in.deck ? m_in.deck->image(slide, 2048) : QImage();
        if (!fresh.isNull())
            best = fresh;
    }
    if (best)
        QApplication::clipboard()->setImage(*best);
}

void SlideScroller::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), QColor(244, 244, 247));
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.scale(m_magnification, m_magnification);
    painter.translate(-m_origin);
    for (const auto& [slide, tile] : m_tiles) {
        const QRectF frame = tileFrame(slide);
        painter.fillRect(frame.translated(0, 1), QColor(0, 0, 0, 20)); // the soft shadow under the frame
        painter.fillRect(frame, QColor(0, 0, 0, 15));
        const QRectF content = frame.adjusted(1, 1, -1, -1);
        painter.fillRect(content, Qt::white);
        if (tile.image && !(m_holding && m_holding->count(slide)))
            painter.drawImage(content, *tile.image);
    }
}

void SlideScroller::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // The first size is no live resize: the column has nothing yet.
    if (event->oldSize().isValid() && !m_slide.isEmpty())
        settleLater(m_liveResize, m_resizeSettle);
    layOut();
    // layOut returns early when the slide size is unchanged, yet the viewport may have changed, so
    // ranges and tiles are refreshed here in any case.
    syncScrollBars();
    fillTiles();
}

void SlideScroller::scrollContentsBy(int, int)
{
    // The position is read from the bars and the deltas are ignored, so rounding errors cannot add
    // up.
    m_origin = QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value()) / m_magnification;
    fillTiles();
}

void SlideScroller::keyPressEvent(QKeyEvent* event)
{
    if (handleKey(event->key(), event->modifiers()))
        return;
    QAbstractScrollArea::keyPressEvent(event);
}

void SlideScroller::mousePressEvent(QMouseEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    QAbstractScrollArea::mousePressEvent(event);
}

void SlideScroller::contextMenuEvent(QContextMenuEvent* event)
{
    std::vector<MenuEntry> entries = menuEntries(slideAt(event->pos()));
    if (entries.empty() || !window())
        return;
    const QPointF at = viewport()->mapTo(window(), event->pos());
    MenuCenter::shared().open(QStringLiteral("slides-context"), QRectF(at.x(), at.y() + 6.6, 0, 0), MenuPlacement::at,
                              260, std::move(entries));
}

void SlideScroller::wheelEvent(QWheelEvent* event)
{
    if (event->modifiers() & Qt::ControlModifier) {
        // A run of zoom steps by the wheel or the touchpad is one live
        // magnification.
        settleLater(m_liveMagnify, m_magnifySettle);
        // The live flag is already set at this point, so the fillTiles inside zoom leaves slides
        // that have a picture for later.
        zoom(m_magnification * (event->angleDelta().y() > 0 ? 1.1 : 1 / 1.1));
        return;
    }
    QAbstractScrollArea::wheelEvent(event);
}

bool SlideScroller::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::NativeGesture) {
        const auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            settleLater(m_liveMagnify, m_magnifySettle);
            zoom(m_magnification * (1 + gesture->value()));
            return true;
        }
        // The end of a pinch is known here, so the sharp redraw starts at once instead of waiting
        // for the timer.
        if (gesture->gestureType() == Qt::EndNativeGesture && m_liveMagnify) {
            m_magnifySettle->stop();
            m_liveMagnify = false;
            fillTiles();
            return true;
        }
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void SlideScroller::showEvent(QShowEvent* event)
{
    QAbstractScrollArea::showEvent(event);
    SlidePlace& place = *m_in.place;
    // The focus is taken once per place when the inputs ask for it, and again whenever the
    // previous column had the keyboard.
    if ((m_in.focus && !place.focused) || place.hadKeys) {
        place.focused = true;
        // Deferred to the next turn of the event loop, after the show has been handled; the timer
        // is dropped if the column goes first.
        QTimer::singleShot(0, this, [this] {
            m_in.place->hadKeys = false;
            setFocus(Qt::OtherFocusReason);
        });
    }
}

} // namespace corbelia
