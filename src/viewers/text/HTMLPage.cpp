#include "viewers/text/HTMLPage.h"

#include "interface/DisplayTicker.h"
#include "interface/Motion.h"
#include "interface/WebView.h"
#include "viewers/text/HTMLPageServer.h"
#include "viewers/slides/SlidesWebView.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QPainter>
#include <QThreadPool>
#include <QTimer>

namespace corbelia {

namespace {

// The scripts of the page's own message world: the web channel's client,
// then the "ready" handler the ready script posts to, which waits for the
// channel to be up before it passes the message on.
QString messageScripts()
{
    return WebView::channelScript() + QStringLiteral(R"JS(
(function () {
  if (window.webkit && window.webkit.messageHandlers) return;
  var bridge = null, queue = [];
  if (typeof QWebChannel !== 'undefined' && window.qt && qt.webChannelTransport) {
    new QWebChannel(qt.webChannelTransport, function (channel) {
      bridge = channel.objects.ready;
      queue.splice(0).forEach(function (m) { bridge.post(m); });
    });
  }
  window.webkit = { messageHandlers: { ready: { postMessage: function (body) {
    var m = { body: body };
    if (bridge) bridge.post(m); else queue.push(m);
  } } } };
})();
)JS");
}

std::optional<QString> withoutFragment(const QUrl& url)
{
    if (!url.isValid()) return std::nullopt;
    return url.adjusted(QUrl::RemoveFragment).toString();
}

HTMLPage::NavigationKind kindOf(WebView::Navigation type)
{
    switch (type) {
    case WebView::Navigation::link: return HTMLPage::NavigationKind::link;
    case WebView::Navigation::form: return HTMLPage::NavigationKind::form;
    case WebView::Navigation::backForward: return HTMLPage::NavigationKind::backForward;
    case WebView::Navigation::reload: return HTMLPage::NavigationKind::reload;
    case WebView::Navigation::redirect:
    case WebView::Navigation::typed:
    case WebView::Navigation::other: return HTMLPage::NavigationKind::other;
    }
    return HTMLPage::NavigationKind::other;
}

} // namespace

QString HTMLPage::resolved(const QString& path)
{
    const QString clean = QDir::cleanPath(path);
    const QString canonical = QFileInfo(clean).canonicalFilePath();
    return canonical.isEmpty() ? clean : canonical;
}

HTMLPage::Answer HTMLPage::serve(const QString& requestPath, const QString& page, const QString& folder)
{
    const QString path = resolved(requestPath);
    if (path == page) return {Answer::Kind::page, QString(), QByteArrayLiteral("text/html; charset=utf-8")};
    const QString extension = QFileInfo(path).suffix().toLower();
    const QMimeType mime = QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    const QString name = mime.isValid() && !mime.isDefault() ? mime.name() : QString();
    const bool media = name.startsWith(QLatin1String("image/")) || name.startsWith(QLatin1String("audio/")) ||
                       name.startsWith(QLatin1String("video/")) || name.startsWith(QLatin1String("font/")) ||
                       mime.inherits(QStringLiteral("application/x-font-ttf")) ||
                       mime.inherits(QStringLiteral("application/x-font-otf")) ||
                       name == QLatin1String("application/font-woff");
    const bool code = extension == u"css" || extension == u"js" || extension == u"mjs";
    if (!media && !code) return {};
    if (!path.startsWith(folder + u'/')) return {};
    QByteArray type;
    if (media) type = name.toUtf8();
    else type = extension == u"css" ? QByteArrayLiteral("text/css") : QByteArrayLiteral("text/javascript");
    return {Answer::Kind::file, path, type};
}

bool HTMLPage::allows(NavigationKind kind, bool mainFrame, const QUrl& url, const std::optional<QUrl>& address)
{
    if (!mainFrame) return kind == NavigationKind::other;
    if (address && withoutFragment(url) == withoutFragment(*address)) {
        if (kind == NavigationKind::other) return true;
        if (kind == NavigationKind::link) return url.hasFragment();
        return false;
    }
    return kind == NavigationKind::other &&
           (url.isEmpty() || url.scheme() == QLatin1String("about") || url.scheme() == QLatin1String("data"));
}

bool HTMLPage::mayLoad(const QUrl& url, const std::optional<QUrl>& address)
{
    const QString s = url.scheme();
    if (s == QLatin1String("data") || s == QLatin1String("about")) return true;
    if (!address || !url.isValid() || s != address->scheme() || url.host() != address->host() ||
        url.port() != address->port() || !url.userInfo().isEmpty())
        return false;
    // The token: the first segment of the page's path.
    const QString path = address->path();
    const qsizetype second = path.indexOf(u'/', 1);
    return second > 1 && url.path().startsWith(path.left(second + 1));
}

// The ground laid over the page while it fades in; it lets every event
// through and hides once the page is fully there.
class HTMLPageVeil : public QWidget {
public:
    explicit HTMLPageVeil(HTMLPage* page)
        : QWidget(page)
        , m_page(page)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const double shown = m_page->m_fade.value();
        if (shown >= 1) {
            QMetaObject::invokeMethod(this, &QWidget::hide, Qt::QueuedConnection);
            return;
        }
        QPainter painter(this);
        QColor ground = m_page->m_ground;
        ground.setAlphaF(float(ground.alphaF() * (1 - shown)));
        painter.fillRect(rect(), ground);
    }

private:
    HTMLPage* m_page;
};

HTMLPage::HTMLPage(const QString& html, const QString& file, QWidget* parent, std::optional<double> scroll)
    : QWidget(parent)
    , m_file(file)
    , m_server(new HTMLPageServer(file, this))
{
    if (m_server->listening()) m_address = m_server->address();
    WebView::Setup setup;
    setup.parent = this;
    // Every request of the page passes the confinement: anything but the
    // page's own server, data and about (the network, files, other schemes,
    // other servers of this computer) is blocked before it is made.
    setup.mayRequest = [address = m_address](const QUrl& url) { return mayLoad(url, address); };
    setup.mayNavigate = [address = m_address](const QUrl& url, WebView::Navigation type, bool mainFrame) {
        return allows(kindOf(type), mainFrame, url, address);
    };
    m_web = WebView::make(setup);
    m_limit = new QTimer(this);
    m_limit->setSingleShot(true);
    m_limit->setInterval(std::chrono::milliseconds(qint64(loadSeconds * 1000)));
    if (m_web) {
        // The ready script's message comes through a channel in the
        // scripts' own world; the handler holds the page weakly.
        auto* handler = new LeakFreeHandler(this, this);
        handler->deliver = [](QObject* target, const QVariantMap&) {
            auto* page = static_cast<HTMLPage*>(target);
            Q_EMIT page->readyPosted();
            page->becomeReady();
        };
        m_web->share(QStringLiteral("ready"), handler);
        connect(m_limit, &QTimer::timeout, this, [this] {
            m_web->stop();
            becomeReady();
        });
        m_web->loadFinished = [this](bool) {
            m_limit->stop();
            becomeReady();
        };
        m_web->processEnded = [this] {
            m_limit->stop();
            Q_EMIT engineFailed();
        };
        m_web->urlChanged = [this] {
            QPointer<HTMLPage> self(this);
            QTimer::singleShot(250, this, [self] {
                if (self) self->becomeReady();
            });
        };
    } else {
        // Without the engine nothing will be drawn: told as a page process
        // that did not start, once whoever made the page listens.
        QTimer::singleShot(0, this, [this] { Q_EMIT engineFailed(); });
    }
    m_veil = new HTMLPageVeil(this);
    m_veil->hide();
    m_pump = new AnimationPump(m_veil, [this] { return m_fade.running(); });
    m_shown = m_latest = html;
    if (m_web) {
        m_web->widget()->setVisible(false);
        load(scroll);
    }
}

double HTMLPage::scrollTop() const
{
    return m_web ? m_web->scrollTop() : 0;
}

HTMLPage::~HTMLPage() = default;

QWidget* HTMLPage::web() const
{
    return m_web ? m_web->widget() : nullptr;
}

void HTMLPage::find(const QString& text, bool backwards, std::function<void(int)> done)
{
    if (!m_web) return;
    // Once the place the page was made again at is no longer kept: the
    // find's scroll is the reader's.
    QPointer<HTMLPage> self(this);
    m_web->run(QStringLiteral("if (window.stopKeeping) stopKeeping(); 0"),
               [self, text, backwards, done = std::move(done)](const QVariant&) mutable {
                   if (self && self->m_web) self->m_web->find(text, backwards, std::move(done));
               });
}

void HTMLPage::clearFound()
{
    if (m_web) m_web->run(QStringLiteral("window.getSelection().removeAllRanges()"), {}, true);
}

QString HTMLPage::readyScript(std::optional<double> scroll)
{
    QString source = QStringLiteral("(function () { ");
    if (scroll) {
        // The page may be laid out before its view has its size (a hidden
        // view keeps the engine's first one until it shows), and the engine
        // keeps the paragraph at the top in place when the layout changes,
        // not the offset: the place is taken again after every move of the
        // layout's own (a new size, the load, pictures, fonts), until the
        // reader touches the page or something else scrolls it at a layout
        // that did not change. The reader's input ends it as it comes, since
        // a scroll is told only at the next frame, by when the layout may
        // have changed too; a find ends it before it moves (stopKeeping),
        // since on a page whose own scripts keep changing it the find's
        // scroll would look like the layout's; and it ends once the page has
        // been seen for five seconds without a new size or load, so that
        // such a page does not hold its own scrolling back for good, while a
        // view kept hidden still takes the place when it shows.
        source +=
            QStringLiteral("var y = %1, at = null, seen = '', ends = 0; "
                           "function laid() { var d = document.documentElement; return [innerWidth, innerHeight, "
                           "d.scrollWidth, d.scrollHeight].join(' '); } "
                           "function stop() { y = null; clearTimeout(ends); } "
                           "function take() { if (y === null) return; scrollTo(0, y); at = scrollY; seen = laid(); } "
                           "function settle() { if (y === null) return; take(); clearTimeout(ends); "
                           "if (!document.hidden) ends = setTimeout(stop, 5000); } window.stopKeeping = stop; "
                           "document.addEventListener('visibilitychange', settle); "
                           "settle(); ['keydown', 'wheel', 'pointerdown', 'touchstart'].forEach(function (e) { "
                           "addEventListener(e, stop, {capture: true, passive: true}); }); "
                           "addEventListener('scroll', function () { if (y === null || scrollY === at) return; "
                           "if (laid() === seen) stop(); else take(); }); addEventListener('resize', settle); "
                           "addEventListener('load', settle);")
                .arg(QString::number(*scroll, 'g', 17));
    }
    return source + QStringLiteral(" webkit.messageHandlers.ready.postMessage(0); })();");
}

void HTMLPage::load(std::optional<double> scroll)
{
    // The old place is taken up again as soon as the page is there, and
    // kept while the page settles, unless the reader scrolled.
    m_web->clearScripts();
    m_web->addScript(QStringLiteral("messages"), messageScripts(), WebView::Injection::documentCreation);
    m_web->addScript(QStringLiteral("ready"), readyScript(scroll), WebView::Injection::documentReady);
    // The engine gives a page that never answers no end of its own.
    m_limit->start();
    if (m_address) {
        m_server->html = m_shown;
        m_web->load(*m_address);
    } else {
        m_web->setHtml(m_shown);
    }
}

void HTMLPage::setHTML(const QString& html)
{
    m_latest = html;
    refresh();
}

void HTMLPage::refresh()
{
    // Only real changes reload.
    if (m_latest == m_shown || !m_web) return;
    m_shown = m_latest;
    QPointer<HTMLPage> self(this);
    m_web->run(
        QStringLiteral("window.scrollY"),
        [self](const QVariant& result) {
            if (!self) return;
            bool ok = false;
            const double y = result.toDouble(&ok);
            self->load(ok ? std::optional<double>(y) : std::nullopt);
        },
        true);
}

void HTMLPage::becomeReady()
{
    if (m_ready) return;
    m_ready = true;
    if (m_web) m_web->widget()->setVisible(true);
    // The fade is not one the reduced-motion setting takes away: the page
    // only appears, nothing moves.
    m_veil->setGeometry(rect());
    m_veil->show();
    m_veil->raise();
    m_fade.set(1, Animation::timed(fadeSeconds * slowMotion(), curveA()));
    m_pump->poke();
    Q_EMIT readyChanged();
}

void HTMLPage::setGround(const QColor& ground)
{
    m_ground = ground;
    m_veil->update();
}

void HTMLPage::resizeEvent(QResizeEvent*)
{
    if (m_web) m_web->widget()->setGeometry(rect());
    m_veil->setGeometry(rect());
}

} // namespace corbelia
