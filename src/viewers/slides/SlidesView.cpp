/*
 * Shows a presentation by the best means that works: slides drawn here, a converted web page, or a
 * plain preview. start() reads the deck on a pool thread or asks for a conversion, and opened() or
 * converted() takes the result on the main thread and swaps the child widget. Each start raises
 * m_run, and a result carrying an older number is dropped. A deck that cannot be read falls back
 * to conversion, while one refused as hostile goes straight to the failure panel.
 */
#include "viewers/slides/SlidesView.h"

#include "office/slides/Deck.h"
#include "platform/Defaults.h"
#include "platform/Log.h"
#include "viewers/PreviewUnavailable.h"
#include "viewers/documents/QuickLookView.h"
#include "viewers/slides/SlideColumn.h"
#include "viewers/slides/SlideConversion.h"
#include "viewers/slides/SlidesWebView.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QPainter>
#include <QThreadPool>

namespace corbelia {

namespace {

bool driverLogging()
{
    static const bool on = qEnvironmentVariableIsSet("CORBELIA_DRIVER");
    return on;
}

QMutex memoLock;
// Holds the last deck opened, shared by all views in the process. Pool threads reach it, so
// memoLock must be held.
std::optional<SlidesView::Opened>& memo()
{
    static std::optional<SlidesView::Opened> last;
    return last;
}

QString shortest(double v)
{
    return QString::number(v, 'g', QLocale::FloatingPointShortest);
}

} // namespace

bool SlidesView::drawsNatively(const QString& path)
{
    // The extension decides first, then the environment variable, then the stored setting. A
    // setting that is not a real boolean is ignored and the slides are drawn here.
    const QString extension = QFileInfo(path).suffix().toLower();
    if (extension != u"pptx" && extension != u"ppsx" && extension != u"potx")
        return false;
    if (qEnvironmentVariableIsSet("CORBELIA_SLIDES_WEB"))
        return false;
    const QVariant value = Defaults::shared().value(QStringLiteral("nativeSlides"));
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    return true;
}

std::optional<SlidesView::Opened> SlidesView::openDeck(const QString& path)
{
    // The stamp is taken before the file is read. If the file changes meanwhile, the deck is
    // remembered under the old stamp and the next call reads it again.
    const QString stamp = SlideConversion::stamp(path);
    {
        QMutexLocker lock(&memoLock);
        if (memo() && memo()->stamp == stamp)
            return memo();
    }
    // Opened without the lock, so a slow read does not hold up other views; two threads may read
    // the same file, and the later one fills the memo.
    auto deck = Deck::open(path);
    if (!deck)
        return std::nullopt;
    const QFileInfo info(path);
    Opened opened{deck, stamp};
    QMutexLocker lock(&memoLock);
    // A file of 64 MiB or more is not remembered, and the deck remembered before it is let go as
    // well.
    if (info.exists() && info.size() >= 67'108'864)
        memo().reset();
    else
        memo() = opened;
    return opened;
}

SlidesView::SlidesView(const Inputs& inputs, QWidget* parent)
    : QWidget(parent), m_in(inputs), m_place(std::make_shared<SlidePlace>())
{
    m_loading = new PreviewLoading(QStringLiteral("Loading preview…"), this);
    QPalette ground = m_loading->palette();
    ground.setColor(QPalette::Window, QColor(244, 244, 247));
    m_loading->setPalette(ground);
    start();
}

SlidesView::~SlidesView()
{
    if (m_waiting)
        m_waiting->cancel();
}

void SlidesView::update(const Inputs& inputs)
{
    // The old inputs are copied because m_in is replaced before the comparison below. Only a new
    // url or version starts a new read; a changed slide request or node is passed to the child
    // already on screen.
    const Inputs old = m_in;
    m_in = inputs;
    if (m_column)
        m_column->update(m_in.url, m_in.nodeID, m_in.page);
    if (m_web && m_web->coordinator().page)
        showPage(m_web->coordinator().page->toLocalFile());
    if (old.url != inputs.url || old.version != inputs.version)
        start();
    layOutParts();
}

void SlidesView::start()
{
    // The number must rise before the cancel below. Cancelling calls converted() at once with an
    // empty page, and only the run check there stops it from putting up the plain preview.
    const int run = ++m_run;
    if (m_waiting) {
        m_waiting->cancel();
        m_waiting.reset();
    }
    m_identity = m_in.url + QLatin1Char('#') + shortest(m_in.version);
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    if (!drawsNatively(m_in.url)) {
        convertNow(run);
        return;
    }
    // The pool thread only carries this pointer; it is tested on the main thread, where the view
    // lives. The path is copied for the same reason, since m_in may change during the read.
    QPointer<SlidesView> self(this);
    const QString path = m_in.url;
    QThreadPool::globalInstance()->start([self, run, path, timer] {
        std::optional<Opened> result = openDeck(path);
        QMetaObject::invokeMethod(qApp, [self, run, result, timer] {
            if (self)
                self->opened(run, result, static_cast<double>(timer->nsecsElapsed()) / 1e6);
        });
    });
}

void SlidesView::opened(int run, std::optional<Opened> result, double ms)
{
    if (run != m_run)
        return;
    if (result && result->deck->refused()) {
        // Refused when it was read before: the same end as a slide refused
        // on screen.
        showRefused();
        return;
    }
    if (result) {
        // This must come before m_stamp is overwritten: the column made for the new version is
        // given the stamp of the one it replaces as its standIn.
        if (m_stage == Stage::native && m_stamp != result->stamp)
            m_standIn = m_stamp;
        m_deck = result->deck;
        // When the version on screen is read again, the present column is kept instead of being
        // rebuilt.
        const bool same = m_stage == Stage::native && m_stamp == result->stamp;
        m_stamp = result->stamp;
        m_stage = Stage::native;
        if (driverLogging())
            log(QStringLiteral("viewer: slides %1 read in %2 ms (%3 slides, drawn here)")
                    .arg(QFileInfo(m_in.url).fileName(), QString::number(ms, 'f', 0))
                    .arg(m_deck->slides().size()));
        if (!same)
            showNative();
        Q_EMIT stageChanged();
        return;
    }
    if (m_stage == Stage::native)
        return; // an earlier version stays on screen
    convertNow(run);
}

void SlidesView::convertNow(int run)
{
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    QPointer<SlidesView> self(this);
    // The callback comes from the event loop or from a cancel, not from inside convert(), so
    // m_waiting is set before converted() clears it.
    m_waiting = SlideConversion::convert(m_in.url, [self, run, timer](const QString& document) {
        if (self)
            self->converted(run, document, static_cast<double>(timer->nsecsElapsed()) / 1e6);
    });
}

void SlidesView::showPage(const QString& page)
{
    SlidesWebView::Inputs inputs;
    inputs.page = page;
    inputs.deck = m_in.url;
    inputs.nodeID = m_in.nodeID;
    inputs.slide = m_in.page;
    inputs.focus = m_in.focus;
    const QPointer<SlidesView> self(this);
    inputs.onShown = [self] {
        if (self)
            self->pageShown();
    };
    // The failure panel takes the web view's place once the engine's
    // signal has returned, since the panel deletes the view.
    inputs.onFailed = [self] {
        if (!self)
            return;
        QMetaObject::invokeMethod(
            self, [self] {
                if (self)
                    self->showNoPreview();
            },
            Qt::QueuedConnection);
    };
    // An existing web view is reused, so a new version or slide request loads in place and m_shown
    // keeps the placeholder away.
    if (m_web) {
        m_web->update(inputs);
        return;
    }
    clearContent();
    m_web = new SlidesWebView(inputs, this);
    m_web->show();
}

void SlidesView::pageShown()
{
    if (m_shown)
        return;
    // Shown once, the page stays in sight: a later version loads in place.
    m_shown = true;
    layOutParts();
}

void SlidesView::converted(int run, const QString& page, double ms)
{
    if (run != m_run)
        return;
    m_waiting.reset();
    // An empty page means failure or a wait that ran out. The plain preview then stays up even if
    // the conversion finishes later, until a new start finds it in the cache.
    if (!page.isEmpty()) {
        m_stage = Stage::slides;
        showPage(page);
    } else {
        clearContent();
        m_stage = Stage::quickLook;
        m_quickLook = new QuickLookView(m_in.url, m_in.version, this);
        m_quickLook->show();
    }
    if (driverLogging())
        log(QStringLiteral("viewer: slides %1 ready in %2 ms (%3)")
                .arg(QFileInfo(m_in.url).fileName(), QString::number(ms, 'f', 0),
                     m_stage == Stage::quickLook ? QStringLiteral("Quick Look") : QStringLiteral("slides")));
    layOutParts();
    Q_EMIT stageChanged();
}

void SlidesView::showRefused()
{
    // Blank slides would pass for the document, and what the reader refused
    // as hostile is never handed to the converter: the plain preview's
    // failure panel shows at once.
    if (m_unavailable)
        return; // every refused slide tells
    // Drops any read or conversion still under way, so a late result cannot replace the failure
    // panel; as in start(), it must precede the cancel.
    ++m_run;
    if (m_waiting) {
        m_waiting->cancel();
        m_waiting.reset();
    }
    m_deck.reset();
    if (driverLogging())
        log(QStringLiteral("viewer: slides %1 refused as hostile").arg(QFileInfo(m_in.url).fileName()));
    showNoPreview();
}

void SlidesView::showNoPreview()
{
    clearContent();
    m_stage = Stage::quickLook;
    m_unavailable = QuickLookView::noPreview(m_in.url, this);
    m_unavailable->show();
    layOutParts();
    Q_EMIT stageChanged();
}

void SlidesView::clearContent()
{
    // The children are deleted at once, so this must not run inside a signal or callback from one
    // of them. The pointers are cleared because layOutParts() and update() test them.
    delete m_column;
    m_column = nullptr;
    delete m_web;
    m_web = nullptr;
    delete m_quickLook;
    m_quickLook = nullptr;
    delete m_unavailable;
    m_unavailable = nullptr;
    m_loading->hide();
}

void SlidesView::showNative()
{
    clearContent();
    SlideScroller::Inputs inputs;
    inputs.deck = m_deck;
    inputs.stamp = m_stamp;
    inputs.url = m_in.url;
    inputs.nodeID = m_in.nodeID;
    // The place outlives the column, so a rebuilt one carries on from the same reading position.
    inputs.place = m_place;
    inputs.standIn = m_standIn;
    inputs.page = m_in.page;
    inputs.focus = m_in.focus;
    inputs.top = std::max(m_in.viewerTop, 26.4);
    m_column = new SlideScroller(inputs, this);
    // Queued because showRefused() deletes the column that sends the signal; a direct call would
    // destroy it in the middle of its own emit.
    connect(m_column, &SlideScroller::refused, this, &SlidesView::showRefused, Qt::QueuedConnection);
    layOutParts();
    m_column->show();
}

void SlidesView::layOutParts()
{
    const QRect area = rect();
    m_loading->setGeometry(area);
    // The column fills the whole area and receives the header's height as its top inset, so slides
    // can scroll beneath it. The other views are moved down by viewerTop instead, cut to whole
    // pixels: 38.5 becomes 38.
    if (m_column)
        m_column->setGeometry(area);
    if (m_web) {
        m_web->setGeometry(area.adjusted(0, static_cast<int>(m_in.viewerTop), 0, 0));
        // Until its first load the page stays out of sight under the
        // placeholder, which covers it with the ground.
        m_loading->setAutoFillBackground(true);
        m_loading->setVisible(!m_shown);
        // The web view is created after the placeholder and so stacks above it; without the raise
        // the unfinished page would show.
        m_loading->raise();
    }
    if (m_quickLook)
        m_quickLook->setGeometry(area.adjusted(0, static_cast<int>(m_in.viewerTop), 0, 0));
    if (m_unavailable)
        m_unavailable->setGeometry(area.adjusted(0, static_cast<int>(m_in.viewerTop), 0, 0));
}

void SlidesView::resizeEvent(QResizeEvent*)
{
    layOutParts();
}

void SlidesView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The grey matches the placeholder's ground, so nothing flashes as one gives way to the other;
    // the plain preview stands on white.
    painter.fillRect(rect(), m_stage == Stage::quickLook ? QColor(Qt::white) : QColor(244, 244, 247));
}

} // namespace corbelia
