/*
 * Shows the page of a converted presentation in a web view and keeps track of the slide being
 * read. The constructor sets up the request and navigation checks, adds the page script and the
 * message channel, then has the coordinator load the page. Messages run from the script through
 * the handler to receive; requests for a slide run the other way, through go and run, or wait in
 * restore until finished hears that the load is done. The checks share the folder string with the
 * view, so load fills it in before the engine asks for the page.
 */
#include "viewers/slides/SlidesWebView.h"

#include "interface/MenuCenter.h"
#include "interface/MenuEntry.h"
#include "interface/WebView.h"
#include "platform/Log.h"
#include "platform/Notifications.h"
#include "viewers/slides/SlideColumn.h"
#include "viewers/ViewerServices.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QKeySequence>
#include <QTimer>

#include <cmath>

namespace corbelia {

namespace {

bool driverLogging()
{
    static const bool on = qEnvironmentVariableIsSet("CORBELIA_DRIVER");
    return on;
}

// Gives paths one form for the prefix comparison in mayLoad, with dots removed and symbolic links
// followed. canonicalFilePath is empty for a file that does not exist, and the cleaned path is
// then used.
QString resolved(const QString& path)
{
    const QString clean = QDir::cleanPath(path);
    const QString canonical = QFileInfo(clean).canonicalFilePath();
    return canonical.isEmpty() ? clean : canonical;
}

QString shortest(double v)
{
    return QString::number(v, 'g', QLocale::FloatingPointShortest);
}

} // namespace

LeakFreeHandler::LeakFreeHandler(QObject* target, QObject* parent) : QObject(parent), m_target(target) {}

void LeakFreeHandler::post(const QVariantMap& message)
{
    // The target may be gone while the channel still holds this object, or deliver may not be set
    // yet; the message is then dropped.
    if (m_target && deliver)
        deliver(m_target, message);
}

SlidesWebView::Navigation SlidesWebView::navigation(const QUrl& url, bool clicked, const QString& folder)
{
    const QString scheme = url.scheme().toLower();
    // A click on another scheme is settled here. A load nobody clicked, such as a redirect to
    // http, goes on to the file check below and is refused there.
    if (clicked && !scheme.isEmpty() && scheme != u"file") {
        // Only web and mail addresses leave the page; a scheme that would
        // start a program is not handed to the system.
        if (scheme == u"http" || scheme == u"https" || scheme == u"mailto")
            return Navigation::openOutside;
        return Navigation::refuse;
    }
    // mayLoad also passes data and about as resources, so the local file test is what keeps the
    // page from navigating to them.
    if (url.isLocalFile() && mayLoad(url, folder))
        return Navigation::allow;
    return Navigation::refuse;
}

bool SlidesWebView::mayLoad(const QUrl& url, const QString& folder)
{
    const QString scheme = url.scheme();
    if (scheme == u"data" || scheme == u"about" || scheme == u"qrc")
        return scheme != u"qrc" || url.path() == u"/qtwebchannel/qwebchannel.js";
    if (!url.isLocalFile() || folder.isEmpty())
        return false;
    const QString path = resolved(url.toLocalFile());
    // The added slash makes the prefix end at a folder name: with /tmp/a as the folder,
    // /tmp/a/1.png passes and /tmp/ab/1.png does not. The folder must already be in resolved form,
    // as load stores it.
    return path.startsWith(folder + QLatin1Char('/'));
}

QString SlidesWebView::pageScript()
{
    // Messages posted before the channel is up wait in queue and go out in order. fit takes the
    // smaller ratio: a 960 by 540 slide in a 1280 by 800 window gets 1232/960 = 1.28, not 752/540
    // = 1.39. corbeliaGo leaves a slide's top 24 pixels down, and the key handler's limits of 25
    // and 23 lie around that value: a slide resting there is current and Left goes to the one
    // before it, while Left from further down a slide first returns to its own top. report counts
    // slides from 1, corbeliaGo from 0.
    return QStringLiteral(R"JS((function () {
  if (window.corbeliaGo) return;
  var bridge = null, queue = [];
  function post(m) { if (bridge) bridge.post(m); else queue.push(m); }
  if (typeof QWebChannel !== 'undefined' && window.qt && qt.webChannelTransport) {
    new QWebChannel(qt.webChannelTransport, function (channel) {
      bridge = channel.objects.slides;
      queue.splice(0).forEach(function (m) { bridge.post(m); });
    });
  }
  var style = document.createElement('style');
  style.textContent =
    'html, body { background: #F4F4F7 !important; margin: 0; padding: 0; }' +
    'body { padding: 24px 0 24px; }' +
    'div.slide { margin: 0 auto 16px !important; box-shadow: 0 0 0 1px rgba(0,0,0,0.06), 0 1px 3px rgba(0,0,0,0.08) !important; }' +
    'div.slide:last-of-type { margin-bottom: 0 !important; }' +
    'div.loading-slide { display: none !important; }';
  (document.head || document.documentElement).appendChild(style);
  function slides() { return document.querySelectorAll('div.slide'); }
  function zoom() { return parseFloat(document.body.style.zoom) || 1; }
  // A slide's top edge from the top of the viewport, in window pixels.
  function top(el) { return el.getBoundingClientRect().top * zoom(); }
  function fit() {
    var all = slides();
    if (!all.length) return;
    var w = parseFloat(getComputedStyle(all[0]).width) || all[0].offsetWidth;
    var h = parseFloat(getComputedStyle(all[0]).height) || all[0].offsetHeight;
    if (!w || !h) return;
    var scale = Math.min((window.innerWidth - 48) / w, (window.innerHeight - 48) / h);
    document.body.style.zoom = Math.max(scale, 0.1);
  }
  var last = 0, pending = false;
  function report() {
    pending = false;
    var all = slides(), n = 0, line = window.innerHeight / 2;
    for (var i = 0; i < all.length; i++) {
      if (top(all[i]) <= line) n = i + 1; else break;
    }
    n = Math.max(n, 1);
    if (n !== last) { last = n; post({page: n, count: all.length}); }
  }
  function schedule() {
    if (pending) return;
    pending = true;
    requestAnimationFrame(report);
  }
  window.addEventListener('scroll', schedule, {passive: true});
  window.addEventListener('resize', function () { fit(); schedule(); });
  window.corbeliaGo = function (n) {
    var all = slides();
    if (!all.length) return;
    n = Math.max(0, Math.min(all.length - 1, Math.floor(n)));
    all[n].scrollIntoView({block: 'start'});
    window.scrollBy(0, -24);
  };
  window.addEventListener('keydown', function (e) {
    if (e.metaKey || e.ctrlKey || e.altKey) return;
    if (e.key !== 'ArrowLeft' && e.key !== 'ArrowRight') return;
    var all = slides(), current = 0, currentTop = 0;
    for (var i = 0; i < all.length; i++) {
      var t = top(all[i]);
      if (t <= 25) { current = i; currentTop = t; } else break;
    }
    e.preventDefault();
    if (e.key === 'ArrowRight') window.corbeliaGo(current + 1);
    else window.corbeliaGo(currentTop < 23 ? current : current - 1);
  });
  document.addEventListener('selectionchange', function () {
    var s = document.getSelection();
    post({picked: !!s && !s.isCollapsed});
  });
  fit();
  report();
})();)JS");
}

SlidesWebView::Coordinator::Coordinator(SlidesWebView& web) : QObject(&web), m_web(web)
{
    asked.start();
}

void SlidesWebView::Coordinator::load(const QUrl& url)
{
    // A new version of the page returns to the slide the reader was on.
    if (page)
        restore = slide;
    // On the first load page was still unset, so a restore value the constructor took from its
    // inputs is kept. A later load takes the last reported slide; 0, when none was reported, is
    // passed over by finished.
    page = url;
    loaded = false;
    *m_web.m_folder = resolved(QFileInfo(url.toLocalFile()).path());
    if (m_web.m_web) m_web.m_web->load(url);
}

void SlidesWebView::Coordinator::go(std::optional<int> index)
{
    // A repeated index does nothing, so the viewer can hand in the same inputs again without
    // pulling the reader back from where they scrolled.
    if (!index || index == shownSlide)
        return;
    shownSlide = index;
    // Index 4 runs corbeliaGo(4) on a loaded page. Before that it is kept as restore = 5, counted
    // from 1, and finished turns it back into corbeliaGo(4).
    if (loaded)
        m_web.run(QStringLiteral("window.corbeliaGo(%1)").arg(*index));
    else
        restore = *index + 1;
}

void SlidesWebView::Coordinator::finished()
{
    if (driverLogging())
        log(QStringLiteral("viewer: slides shown %1 ms after the web view was made")
                .arg(QString::number(static_cast<double>(asked.nsecsElapsed()) / 1e6, 'f', 0)));
    // Slide 1 is where a page starts.
    if (restore && *restore >= 2)
        m_web.run(QStringLiteral("window.corbeliaGo(%1)").arg(*restore - 1));
    restore.reset();
    loaded = true;
    // Focus is taken at the first finished load and not again, so a reload does not pull it away
    // from where the user has gone since.
    if (focus && !focused) {
        focused = true;
        m_web.setFocus(Qt::OtherFocusReason);
    }
    if (onShown)
        onShown();
}

void SlidesWebView::Coordinator::receive(const QVariantMap& message)
{
    if (const QVariant p = message.value(QStringLiteral("picked")); p.typeId() == QMetaType::Bool)
        picked = p.toBool();
    const QVariant p = message.value(QStringLiteral("page"));
    bool ok = false;
    const double number = p.toDouble(&ok);
    // QVariant would turn true into 1 and the string "3" into 3, so both types are ruled out by
    // name; 2.5 fails the floor comparison.
    if (!p.isValid() || !ok || number != std::floor(number) || p.typeId() == QMetaType::Bool ||
        p.typeId() == QMetaType::QString)
        return;
    slide = static_cast<int>(number);
    if (!nodeID)
        return;
    ReadingRecord::record(*nodeID, slide);
    if (driverLogging()) {
        const QVariant c = message.value(QStringLiteral("count"));
        bool whole = false;
        const double count = c.toDouble(&whole);
        log(QStringLiteral("viewer: slide %1 of %2")
                .arg(slide)
                .arg(whole && count == std::floor(count) && c.typeId() != QMetaType::QString ? static_cast<int>(count) : 0));
    }
}

std::vector<MenuEntry> SlidesWebView::Coordinator::menuEntries() const
{
    std::vector<MenuEntry> entries;
    if (picked) {
        MenuItem copy;
        copy.id = freshMenuID();
        copy.icon = QStringLiteral("document.on.document");
        copy.title = QStringLiteral("Copy");
        copy.hint = QKeySequence(QKeySequence::Copy).toString(QKeySequence::NativeText);
        copy.action = [web = QPointer<SlidesWebView>(&m_web)] {
            if (web && web->m_web) web->m_web->copy();
        };
        entries.push_back(MenuEntry::makeItem(std::move(copy)));
        entries.push_back(MenuEntry::separator(freshMenuID()));
    }
    if (deck)
        for (MenuEntry& row : SlideScroller::fileRows(*deck))
            entries.push_back(std::move(row));
    return entries;
}

SlidesWebView::SlidesWebView(const Inputs& inputs, QWidget* parent)
    : QWidget(parent)
{
    WebView::Setup setup;
    setup.parent = this;
    setup.localCanReachFiles = true;
    setup.navigateOnDrop = false;
    // Every request of the page passes the confinement before it is made.
    setup.mayRequest = [folder = m_folder](const QUrl& url) { return mayLoad(url, *folder); };
    // Both checks hold the shared string itself, so the folder a later load writes into it is seen
    // without setting them up again.
    setup.mayNavigate = [folder = m_folder](const QUrl& url, WebView::Navigation type, bool) {
        switch (navigation(url, type == WebView::Navigation::link, *folder)) {
        case Navigation::allow: return true;
        case Navigation::openOutside: QDesktopServices::openUrl(url); return false;
        case Navigation::refuse: return false;
        }
        return false;
    };
    setup.contextMenu = [this](QPoint at) { openMenu(at); };
    m_web = WebView::make(setup);
    m_coordinator = new Coordinator(*this);
    if (m_web) {
        setFocusProxy(m_web->widget());
        // The page script's own world: the page cannot see or replace what
        // it defines, and the channel to the view is offered only there.
        m_web->addScript(QStringLiteral("corbelia-channel"), WebView::channelScript(),
                         WebView::Injection::documentCreation);
        m_web->addScript(QStringLiteral("corbelia-slides"), pageScript(), WebView::Injection::documentReady);
        auto* handler = new LeakFreeHandler(m_coordinator, this);
        handler->deliver = [](QObject* target, const QVariantMap& message) {
            static_cast<Coordinator*>(target)->receive(message);
        };
        m_web->share(QStringLiteral("slides"), handler);
        // A load the engine could not finish (its page process gone, a stop)
        // shows nothing: no slide to return to is used up, nothing is focused.
        QPointer<Coordinator> coordinator(m_coordinator);
        m_web->loadFinished = [coordinator](bool ok) {
            if (ok && coordinator) coordinator->finished();
        };
        m_web->processEnded = [coordinator] {
            if (coordinator && coordinator->onFailed) coordinator->onFailed();
        };
    } else {
        // Without the engine nothing is shown: the viewer hears it as it
        // would of a page process that did not start.
        QTimer::singleShot(0, m_coordinator, [this] {
            // Runs from the event loop, after the constructor has stored onFailed further down; a
            // direct call here would find it empty. With the coordinator as context, the call is
            // dropped if the view goes first.
            if (m_coordinator->onFailed) m_coordinator->onFailed();
        });
    }

    m_coordinator->nodeID = inputs.nodeID;
    m_coordinator->deck = inputs.deck;
    m_coordinator->onShown = inputs.onShown;
    m_coordinator->onFailed = inputs.onFailed;
    m_coordinator->focus = inputs.focus;
    // Slide 3 gives shownSlide 3 and restore 4: finished scrolls there, and an update that repeats
    // 3 is ignored by go.
    if (inputs.slide) {
        m_coordinator->shownSlide = inputs.slide;
        m_coordinator->restore = *inputs.slide + 1;
    }
    Notifications::shared().observe(QStringLiteral("app.corbelia.test-driver-verb"), this, [this](const QVariant& object) {
        const QStringList words = object.toStringList();
        if (words.size() < 3 || words[0] != u"slides" || words[1] != u"scroll")
            return;
        bool ok = false;
        const double d = words[2].toDouble(&ok);
        if (!ok)
            return;
        if (words.size() > 3 && words[3] == u"smooth")
            run(QStringLiteral("window.scrollBy({top: %1, behavior: 'smooth'})").arg(shortest(d)));
        else
            run(QStringLiteral("window.scrollBy(0, %1)").arg(shortest(d)));
    });
    m_coordinator->load(QUrl::fromLocalFile(inputs.page));
}

// Defined here, where WebView is a complete type, which the unique_ptr member needs to delete it.
SlidesWebView::~SlidesWebView() = default;

QWidget* SlidesWebView::web() const
{
    return m_web ? m_web->widget() : nullptr;
}

void SlidesWebView::resizeEvent(QResizeEvent*)
{
    if (m_web) m_web->widget()->setGeometry(rect());
}

void SlidesWebView::update(const Inputs& inputs)
{
    m_coordinator->nodeID = inputs.nodeID;
    m_coordinator->deck = inputs.deck;
    m_coordinator->onShown = inputs.onShown;
    m_coordinator->onFailed = inputs.onFailed;
    const QUrl url = QUrl::fromLocalFile(inputs.page);
    // load comes before go because it clears loaded: a slide asked for together with a new page
    // then waits for that page, taking the place of the reader's slide in restore, and is not run
    // on the old one.
    if (m_coordinator->page != url)
        m_coordinator->load(url);
    m_coordinator->go(inputs.slide);
}

void SlidesWebView::run(const QString& script, std::function<void(const QVariant&)> done)
{
    if (m_web) m_web->run(script, std::move(done));
}

void SlidesWebView::openMenu(QPoint at)
{
    // The engine's own menu never opens; the program's menu does, when it
    // has rows.
    QWidget* top = window();
    if (!top)
        return;
    std::vector<MenuEntry> entries = m_coordinator->menuEntries();
    if (entries.empty())
        return;
    // The point arrives in this widget's coordinates and is mapped to the window's. The menu opens
    // on a later turn of the event loop, once the engine's context menu call has returned.
    const QPointF place = mapTo(top, at);
    QTimer::singleShot(0, this, [at = place, entries = std::move(entries)]() mutable {
        MenuCenter::shared().open(QStringLiteral("slides-context"), QRectF(at.x(), at.y() + 6.6, 0, 0),
                                  MenuPlacement::at, 260, std::move(entries));
    });
}

} // namespace corbelia
